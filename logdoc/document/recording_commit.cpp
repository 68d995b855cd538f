#include "logdoc/document/recording_commit.h"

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

bool HeaderWriteOrder::Write(std::uint64_t place, const std::string& path, const std::string& bytes) {
  std::lock_guard<std::mutex> writing(writing_);
  if (place < Written(path)) return true;
  if (!WriteFileAtomically(path, bytes)) {
    const int error = errno;
    {
      std::lock_guard<std::mutex> lock(m_);
      refused_[path] = error;
    }
    errno = error;
    return false;
  }
  std::lock_guard<std::mutex> lock(m_);
  written_[path] = place;
  refused_.erase(path);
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
  const bool placed = order_->Write(place_, header_->path(), bytes);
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
