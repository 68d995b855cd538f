#include "logdoc/document/replaced_log.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <vector>

#include "header/hed_file.h"
#include "logdoc/records/records.h"
#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/trace/trace.h"

namespace qv {
namespace {

constexpr std::string_view kStageTag = "rec-";
// Step 2: present once every old file is in the staging folder.
constexpr const char* kMovedMark = "moved";

// The staging folder open and locked; -1 when a live recording holds it (or
// it is gone).
int LockFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool RemoveFile(const std::string& path) {
  return !FileFaultInjected("remove", path) && ::unlink(path.c_str()) == 0;
}

// One old file from FROM back to its name TO, never over a file that took
// TO meanwhile.
bool ReturnFile(const std::string& from, const std::string& to) {
  if (FileFaultInjected("rename", to)) return false;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system that can not refuse to replace: looked at first.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// Every old file in FOLDER back into PARENT (the mark is gone, or was never
// made); the folder goes once it is empty. A file that can not go back stays
// there, for the next recovery: recorded data is never removed here.
bool ReturnOldFiles(const std::string& folder, const std::string& parent) {
  bool all = true;
  for (const std::string& name : FolderEntries(folder)) {
    if (name == kMovedMark) continue;
    if (!ReturnFile(JoinPath(folder, name), JoinPath(parent, name))) {
      Trace("log: '%s' could not go back beside its log; it stays in %s", name.c_str(), folder.c_str());
      all = false;
    }
  }
  SyncFolder(parent);
  if (all) ::rmdir(folder.c_str());
  return all;
}

// The old log's files go, the mark last, then the folder.
void DropOldFiles(const std::string& folder) {
  bool all = true;
  for (const std::string& name : FolderEntries(folder))
    if (name != kMovedMark && !RemoveFile(JoinPath(folder, name))) all = false;
  if (!all) {
    Trace("log: the replaced log's files in %s are not all removed; the next recovery there removes them",
          folder.c_str());
    return;
  }
  if (RemoveFile(JoinPath(folder, kMovedMark))) ::rmdir(folder.c_str());
}

// The old log back under its names, once the new log's files are gone: the
// mark goes first (and that reaches the disk), so that whatever is of the
// name beside the folder from now on is the old log's.
bool UnmarkThenReturnOld(const std::string& folder, const std::string& parent) {
  const std::string mark = JoinPath(folder, kMovedMark);
  if (!RemoveFile(mark) && errno != ENOENT) {
    Trace("log: the replaced log in %s could not be put back; the next recovery there does it", folder.c_str());
    return false;
  }
  SyncFolder(folder);
  return ReturnOldFiles(folder, parent);
}

// The new log named STEM beside FOLDER is dropped: its files go, and the old
// log is back under its names. When one of them can not be removed, the old
// log waits in FOLDER for the next recovery.
bool DropNewThenReturnOld(const std::string& folder, const std::string& parent, const std::string& stem) {
  bool gone = true;
  for (const std::string& f : LogFilesOf(stem, true)) gone = RemoveFile(f) && gone;
  SyncFolder(parent);
  if (gone) return UnmarkThenReturnOld(folder, parent);
  Trace("log: the files of %s that recorded nothing are not all removed; the log it replaced waits in %s", stem.c_str(),
        folder.c_str());
  return false;
}

// Whether the new log named STEM is whole, as a replay would read it: its
// header is there and every one of its data files holds a whole first
// record (a waveform log's .LOG and .CBL/.VDL parts both). A data file
// written in part (a kill between the two parts of a waveform record, a
// power cut that kept a torn record or none) is no log to keep.
bool NewLogWhole(const std::string& stem) {
  HedFile header;
  if (header.Load(FindFileNoCase(stem + "hed")) != HedFile::LoadResult::kLoaded) return false;
  const int comStd = header.GetInt("WellInfo", "ComStd", "0");
  const std::vector<std::string> data = LogFilesOf(stem, false);
  if (data.empty()) return false;
  for (const std::string& f : data) {
    const std::size_t size = DataFileRecordSize(f.substr(f.rfind('.') + 1), comStd);
    struct stat st {};
    if (size == 0 || ::stat(f.c_str(), &st) != 0 || WholeRecords(static_cast<std::uint64_t>(st.st_size), size) == 0)
      return false;
  }
  return true;
}

// A header temporary (".WELL.hed.<pid>-<n>.tmp") of a process that has ended.
bool StaleTemporary(std::string_view name) {
  if (name.size() <= 5 || name.front() != '.' || !name.ends_with(".tmp")) return false;
  name = name.substr(1, name.size() - 5);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || !IsLogFileName(name.substr(0, dot))) return false;
  const std::string_view number = name.substr(dot + 1);
  int pid = 0;
  const char* const last = number.data() + number.size();
  const auto [end, ec] = std::from_chars(number.data(), last, pid);
  if (ec != std::errc() || end == last || *end != '-' || pid <= 0) return false;
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Finishes the protocol a recording left at some step in the staging folder
// FOLDER of PARENT.
void FinishStaged(const std::string& parent, const std::string& folder) {
  const int lock = LockFolder(folder);
  if (lock < 0) return;  // a recording that runs decides for itself
  std::vector<std::string> old;
  bool marked = false;
  for (std::string& name : FolderEntries(folder)) {
    if (name == kMovedMark)
      marked = true;
    else
      old.push_back(std::move(name));
  }
  if (!marked) {
    // Cut short in step 1: nothing of the new log was made yet.
    ReturnOldFiles(folder, parent);
  } else if (old.empty()) {
    DropOldFiles(folder);  // cut short while the old files were being dropped
  } else {
    // Every file of the name beside the folder is the new log's: whole, it
    // replaces the old log; else it goes and the old log is back.
    const std::string& any = old.front();
    const std::string stem = JoinPath(parent, any.substr(0, any.rfind('.') + 1));
    const bool whole = NewLogWhole(stem);
    Trace("log: a recording over the log %s was cut short; %s", stem.c_str(),
          whole ? "the new log is kept" : "the old log is put back");
    if (whole)
      DropOldFiles(folder);
    else
      DropNewThenReturnOld(folder, parent, stem);
  }
  ::close(lock);
}

}  // namespace

ReplacedLog::~ReplacedLog() {
  Release();
}

void ReplacedLog::Release() {
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}

bool ReplacedLog::SetAside(const std::string& stem) {
  Release();
  const std::vector<std::string> files = LogFilesOf(stem, true);
  if (files.empty()) return true;
  parent_ = FolderPart(files.front());
  stem_ = JoinPath(parent_, FileNamePart(stem));
  folder_ = MakeStageFolder(parent_, kStageTag);
  if (folder_.empty()) return false;
  lock_ = LockFolder(folder_);
  if (lock_ < 0) {
    const int error = errno;
    ::rmdir(folder_.c_str());
    errno = error;
    return false;
  }
  bool moved = true;
  for (const std::string& f : files)
    if (!(moved = RenameFile(f, JoinPath(folder_, FileNamePart(f))))) break;
  if (moved) {
    const std::string mark = JoinPath(folder_, kMovedMark);
    const int fd =
        FileFaultInjected("open", mark) ? -1 : ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    moved = fd >= 0 && ::close(fd) == 0;
  }
  // The mark and the moves reach the disk before anything of the new log is
  // made: a power cut later finds the old log set aside whole.
  moved = moved && SyncFolder(folder_) && SyncFolder(parent_);
  if (!moved) {
    const int error = errno;
    UnmarkThenReturnOld(folder_, parent_);
    Release();
    errno = error;
    return false;
  }
  return true;
}

void ReplacedLog::DropOld() {
  if (!Holding()) return;
  // The new log's header and data files are named in the folder on the disk
  // before the last of the old log goes.
  if (SyncFolder(parent_))
    DropOldFiles(folder_);
  else
    Trace("log: the folder of %s could not be flushed; the log it replaces waits in %s for the next recovery",
          stem_.c_str(), folder_.c_str());
  Release();
}

bool ReplacedLog::ReturnOld() {
  if (!Holding()) return false;
  const bool back = DropNewThenReturnOld(folder_, parent_, stem_);
  Release();
  return back;
}

std::vector<std::string> ReplacedLogsWaiting(const std::string& folder) {
  std::vector<std::string> waiting;
  const std::string parent = FindFileNoCase(folder);
  for (const std::string& name : FolderEntries(parent)) {
    if (!name.starts_with(std::string(kStageFolderPrefix).append(kStageTag))) continue;
    const std::string stage = JoinPath(parent, name);
    struct stat st {};
    if (::lstat(stage.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    const int lock = LockFolder(stage);
    if (lock < 0) continue;  // a recording that runs decides for itself
    ::close(lock);
    bool marked = false;
    std::string old;
    for (std::string& entry : FolderEntries(stage)) {
      if (entry == kMovedMark)
        marked = true;
      else if (old.empty())
        old = std::move(entry);
    }
    if (old.empty()) continue;
    // Old files beside a whole new log only wait to be removed.
    if (marked && NewLogWhole(JoinPath(parent, old.substr(0, old.rfind('.') + 1)))) continue;
    waiting.push_back(stage);
  }
  return waiting;
}

void RecoverInterruptedRecordings(const std::string& folder) {
  const std::string parent = FindFileNoCase(folder);
  for (const std::string& name : FolderEntries(parent)) {
    const std::string path = JoinPath(parent, name);
    if (name.starts_with(std::string(kStageFolderPrefix).append(kStageTag))) {
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) FinishStaged(parent, path);
    } else if (StaleTemporary(name)) {
      ::unlink(path.c_str());
    }
  }
}

}  // namespace qv
