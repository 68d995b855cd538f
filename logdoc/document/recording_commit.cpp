#include "logdoc/document/recording_commit.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "header/header.h"
#include "header/section_access.h"
#include "logdoc/document/replaced_log.h"
#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/profile/profile.h"

namespace qv {

std::uint64_t HeaderWriteOrder::Next() {
  // Never waits for a write: the user-interface thread takes places too.
  return next_.fetch_add(1);
}

bool HeaderWriteOrder::Write(std::uint64_t place, const std::string& path, const std::string& bytes, bool mayGiveUp) {
  std::lock_guard<std::mutex> writing(writing_);
  if (place < Written(path)) return true;
  // Asked before the write and again once the disk has the new file, just
  // before its rename (from then on the write is past giving up): a write
  // given up while the disk held it never replaces the file.
  const auto wanted = [this, place, &path, &bytes, mayGiveUp](bool renaming) {
    std::lock_guard<std::mutex> lock(m_);
    const auto given = givenUp_.find(path);
    if (mayGiveUp && given != givenUp_.end() && place <= given->second) return false;
    if (renaming) {
      renaming_[path] = place;
      landing_[path] = bytes;
    }
    return true;
  };
  int error = ECANCELED;
  bool ok = false;
  if (wanted(false)) {
    AtomicFile file(path);
    ok = file.Open() && file.Write(bytes) && file.Commit([&wanted] { return wanted(true); });
    if (!ok) error = errno;
  }
  std::lock_guard<std::mutex> lock(m_);
  renaming_.erase(path);
  landing_.erase(path);
  if (!ok) {
    if (error != ECANCELED) refused_[path] = error;
    errno = error;
    return false;
  }
  written_[path] = place;
  onDisk_[path] = bytes;
  refused_.erase(path);
  return true;
}

bool HeaderWriteOrder::Landing(const std::string& path, std::string* bytes) const {
  std::lock_guard<std::mutex> lock(m_);
  for (const auto* known : {&landing_, &onDisk_}) {
    const auto it = known->find(path);
    if (it == known->end()) continue;
    *bytes = it->second;
    return true;
  }
  return false;
}

bool HeaderWriteOrder::GiveUp(const std::string& path, std::uint64_t place) {
  std::lock_guard<std::mutex> lock(m_);
  const auto written = written_.find(path);
  if (written != written_.end() && written->second >= place) return false;
  const auto renaming = renaming_.find(path);
  if (renaming != renaming_.end() && renaming->second >= place) return false;
  std::uint64_t& given = givenUp_[path];
  given = std::max(given, place);
  return true;
}

int HeaderWriteOrder::Refusal(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_);
  const auto it = refused_.find(path);
  return it == refused_.end() ? 0 : it->second;
}

std::uint64_t HeaderWriteOrder::Written(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_);
  const auto it = written_.find(path);
  return it == written_.end() ? 0 : it->second;
}

int WritePlacingSections(const std::string& data, const HeaderInfo& info, int scale, int toolKind, bool live) {
  HeaderInfo copy = info;
  if (live && (toolKind == 8 || toolKind == 10)) WriteDataFileDirectory(data, &copy);
  return WriteHeaderInfo(data, &copy, &scale);
}

RecordingCommit::RecordingCommit(std::string data, std::shared_ptr<const ProfileFile> header, int scale, int toolKind,
                                 std::shared_ptr<HeaderWriteOrder> order, std::shared_ptr<ReplacedLog> replaced)
    : data_(std::move(data)),
      header_(std::move(header)),
      scale_(scale),
      toolKind_(toolKind),
      order_(std::move(order)),
      place_(order_->Next()),
      replaced_(std::move(replaced)) {}

void RecordingCommit::Place(const HeaderInfo& info) {
  std::lock_guard<std::mutex> lock(m_);
  placed_ = info;
}

bool RecordingCommit::Run(const std::function<bool()>& appendFirst, const std::function<bool()>& flushData) {
  HeaderInfo info;
  {
    std::lock_guard<std::mutex> lock(m_);
    if (!placed_) {
      // Records without the header that places them would be no log.
      errno = EIO;
      return false;
    }
    info = *placed_;
  }
  std::string bytes;
  {
    // Composed in memory on this thread: the numbers that place the records
    // come first in the section, whatever a text of it may hold.
    ProfileInMemory memory(*header_);
    WritePlacingSections(data_, info, scale_, toolKind_, true);
    bytes = memory.File().Serialize();
  }
  // The records wait for this header: it is never given up.
  const bool placed = order_->Write(place_, header_->path(), bytes, false);
  const int placeError = errno;
  if (!appendFirst()) return false;
  if (!placed) {
    errno = placeError;
    return false;
  }
  if (!flushData()) return false;
  if (replaced_ && replaced_->Holding()) return replaced_->DropOld();
  return SyncFolder(FolderPart(data_));
}

}  // namespace qv
