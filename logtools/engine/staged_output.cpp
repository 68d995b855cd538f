#include "logtools/engine/staged_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "logdoc/document/disk_causes.h"
#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/files/regular_file.h"
#include "platform/files/stage_record.h"
#include "platform/text/cnum.h"
#include "platform/text/strings.h"
#include "platform/trace/trace.h"

namespace qv {

namespace {

std::mutex g_hookMutex;
OutputFaultHook g_hook;

constexpr std::size_t kCopyBufferSize = 64 * 1024;

// "'%s' is written, but the disk did not confirm its folder '%s' ..."
constexpr unsigned kStrFolderNotConfirmed = 37083;
// "The earlier '%s' could not be put back under its name: it waits as '%s' ..."
constexpr unsigned kStrEarlierFileWaits = 37245;
// "The earlier '%s' is not put back: '%s', kept for it, is no longer the file kept there ..."
constexpr unsigned kStrEarlierFileChanged = 37246;

thread_local OutputFailureWatch* t_watch = nullptr;

// The output a file of a staging folder stands for: the file of its name in
// the staging folder's own folder.
std::string TargetOf(const std::string& path) {
  const std::string folder = FolderPart(path);
  if (!FileNamePart(folder).starts_with(kStageFolderPrefix)) return path;
  return JoinPath(FolderPart(folder), FileNamePart(path));
}

}  // namespace

OutputFailureWatch::OutputFailureWatch() : outer_(t_watch) {
  t_watch = this;
}

OutputFailureWatch::~OutputFailureWatch() {
  t_watch = outer_;
}

void NoteOutputFailure(const std::string& path, int error, bool inPlace) {
  if (t_watch == nullptr || t_watch->failure_.error != 0) return;
  t_watch->failure_.path = TargetOf(path);
  t_watch->failure_.error = error != 0 ? error : EIO;
  t_watch->failure_.inPlace = inPlace;
}

void NoteOutputKeptAside(const std::string& target, const std::string& kept, bool changed) {
  if (t_watch == nullptr || !t_watch->failure_.keptTarget.empty()) return;
  t_watch->failure_.keptTarget = target;
  t_watch->failure_.keptFile = kept;
  t_watch->failure_.keptChanged = changed;
}

std::string OutputFailureText(const OutputFailure& f) {
  if (f.error == 0) return {};
  std::string text;
  if (f.inPlace) {
    const std::string folder = FolderPart(f.path).empty() ? std::string(".") : FolderPart(f.path);
    text = MarkFileNames(FormatC(LoadString(kStrFolderNotConfirmed).c_str(), f.path.c_str(), folder.c_str()));
  } else {
    text = DiskCauseText(f.error, f.path);
  }
  // Where the earlier file of a target waits, when the roll-back could not
  // (or would not) put it back.
  if (!f.keptTarget.empty()) {
    const unsigned id = f.keptChanged ? kStrEarlierFileChanged : kStrEarlierFileWaits;
    text += "\n\n" + MarkFileNames(FormatC(LoadString(id).c_str(), f.keptTarget.c_str(), f.keptFile.c_str()));
  }
  return text;
}

void SetOutputFaultHook(OutputFaultHook hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_hook = std::move(hook);
}

bool OutputFault(std::string_view step, const std::string& path) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  return g_hook && g_hook(step, path);
}

StagedOutput::~StagedOutput() {
  if (!folder_.empty() && !keepFolder_) RemoveStageFolder(folder_);
}

bool StagedOutput::HoldName(const std::string& finalPath) {
  const std::string stem = LogStemOf(finalPath);
  for (const auto& name : names_)
    if (name->Holds(stem)) return true;
  auto name = std::make_unique<LogNameLock>();
  if (!ClaimLogNameForWrite(name.get(), stem)) {
    Trace("%s is not written: another program holds the log's name", finalPath.c_str());
    nameHeld_ = true;
    return false;
  }
  if (name->Held()) names_.push_back(std::move(name));
  return true;
}

std::string StagedOutput::Stage(const std::string& finalPath, const std::string& stagedName) {
  if (committed_ || !HoldName(finalPath)) return {};
  if (folder_.empty()) {
    if (!OutputFault("open", finalPath)) folder_ = MakeStageFolder(FolderPart(finalPath));
    if (folder_.empty()) {
      NoteOutputFailure(finalPath, errno);
      Trace("staging folder for %s not made: %s", finalPath.c_str(), std::strerror(errno));
      return {};
    }
  }
  std::string staged = folder_ + "/" + (stagedName.empty() ? FileNamePart(finalPath) : stagedName);
  entries_.push_back({staged, finalPath});
  return staged;
}

bool StagedOutput::Commit() {
  if (folder_.empty() || committed_) return false;
  // Keep each file about to be replaced in the staging folder, so that a
  // failed rename can put it back: as a second link while the target stays in
  // place, or, on file systems without links (FAT media), moved aside just
  // before its replacement goes in.
  const std::size_t n = entries_.size();
  std::vector<std::string> backups(n);
  std::vector<bool> linked(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    if (!FileExists(entries_[i].staged)) return false;
    if (!FileExists(entries_[i].final)) continue;
    backups[i] = folder_ + "/.old" + std::to_string(i);
    // A fault injected here stands for a file system without links.
    const int rc = OutputFault("link", entries_[i].final) ? (errno = EPERM, -1)
                                                          : link(entries_[i].final.c_str(), backups[i].c_str());
    if (rc == 0) {
      linked[i] = true;
    } else if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS && errno != EXDEV) {
      NoteOutputFailure(entries_[i].final, errno);
      Trace("cannot keep %s for a roll-back: %s", entries_[i].final.c_str(), std::strerror(errno));
      return false;
    }
  }
  // What each kept file, and each new file put where none was, is once the
  // step that last touched it is done: a roll-back takes back, or removes,
  // only that file.
  std::vector<FileIdentity> kept(n), placed(n);
  // A file that cannot be put back stays in the staging folder, which is
  // then kept, and the box says where: recorded data is never deleted.
  auto putBack = [&](std::size_t j) {
    const bool changed = ChangeOf(backups[j], kept[j]) != FileChange::kSame;
    if (changed || rename(backups[j].c_str(), entries_[j].final.c_str()) != 0) {
      Trace("cannot put %s back; the old file stays in %s", entries_[j].final.c_str(), folder_.c_str());
      NoteOutputKeptAside(entries_[j].final, backups[j], changed);
      keepFolder_ = true;
    }
  };
  auto rollBack = [&](std::size_t upTo) {
    for (std::size_t j = upTo; j-- > 0;) {
      if (!backups[j].empty())
        putBack(j);
      else if (ChangeOf(entries_[j].final, placed[j]) == FileChange::kSame)
        unlink(entries_[j].final.c_str());
    }
  };
  for (std::size_t i = 0; i < n; ++i) {
    const Entry& e = entries_[i];
    if (!backups[i].empty() && !linked[i]) {
      if (rename(e.final.c_str(), backups[i].c_str()) != 0) {
        NoteOutputFailure(e.final, errno);
        Trace("cannot move %s aside: %s", e.final.c_str(), std::strerror(errno));
        rollBack(i);
        return false;
      }
      IdentityOf(backups[i], &kept[i]);
    }
    if (OutputFault("rename", e.final) || rename(e.staged.c_str(), e.final.c_str()) != 0) {
      NoteOutputFailure(e.final, errno);
      Trace("cannot put %s in place: %s", e.final.c_str(), std::strerror(errno));
      if (!backups[i].empty() && !linked[i]) putBack(i);
      rollBack(i);
      return false;
    }
    // The replaced name's link is gone: a kept link's count (and so its
    // change time) moved with it.
    if (!backups[i].empty()) IdentityOf(backups[i], &kept[i]);
    IdentityOf(e.final, &placed[i]);
  }
  committed_ = true;
  // Renames the disk did not flush may be undone by a power cut: the output
  // is not one the user can count on.
  if (!SyncFolder(FolderPart(entries_.front().final))) {
    NoteOutputFailure(entries_.front().final, errno, true);
    Trace("the folder of %s could not be flushed: %s", entries_.front().final.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
}

bool OutputFile::Open(const std::string& path) {
  path_ = path;
  failed_ = false;
  buffer_.resize(kBufferSize);
  used_ = 0;
  if (OutputFault("open", path)) {
    NoteOutputFailure(path, errno);
    return false;
  }
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) NoteOutputFailure(path, errno);
  return fd_ >= 0;
}

bool OutputFile::WriteThrough(const void* data, std::size_t size) {
  if (!ok()) return false;
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    std::size_t n = std::min(size, kBufferSize - used_);
    std::memcpy(buffer_.data() + used_, p, n);
    used_ += n;
    p += n;
    size -= n;
    if (used_ == kBufferSize && !Flush()) return false;
  }
  return true;
}

std::uint8_t* OutputFile::Claim(std::size_t size) {
  if (!ok() || size > kBufferSize) return nullptr;
  if (size > kBufferSize - used_ && !Flush()) return nullptr;
  return buffer_.data() + used_;
}

bool OutputFile::Flush() {
  if (used_ == 0) return !failed_;
  if (OutputFault("write", path_)) {
    NoteOutputFailure(path_, errno);
    failed_ = true;
    return false;
  }
  std::size_t done = 0;
  while (done < used_) {
    ssize_t n = ::write(fd_, buffer_.data() + done, used_ - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      NoteOutputFailure(path_, n == 0 ? ENOSPC : errno);
      Trace("write to %s failed: %s", path_.c_str(), std::strerror(errno));
      failed_ = true;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  used_ = 0;
  return true;
}

bool OutputFile::Close() {
  if (fd_ < 0) return false;
  bool good = ok() && Flush();
  if (good && (OutputFault("sync", path_) || fsync(fd_) != 0)) {
    NoteOutputFailure(path_, errno);
    good = false;
  }
  if (close(fd_) != 0) {
    NoteOutputFailure(path_, errno);
    good = false;
  }
  fd_ = -1;
  return good;
}

bool CopyWholeFile(const std::string& from, const std::string& to) {
  // Only a regular file: a FIFO or device would block or never end.
  int in = OpenRegularFile(from);
  if (in < 0) return false;
  OutputFile out;
  bool good = out.Open(to);
  std::vector<unsigned char> buf(kCopyBufferSize);
  while (good) {
    ssize_t n = read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) good = false;
    if (n <= 0) break;
    good = out.Write(buf.data(), static_cast<std::size_t>(n));
  }
  close(in);
  return out.Close() && good;
}

}  // namespace qv
