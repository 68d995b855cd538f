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
#include "logdoc/document/disk_causes.h"
#include "logdoc/document/strings.h"
#include "platform/files/atomic_file.h"
#include "platform/files/log_name_lock.h"
#include "platform/files/paths.h"
#include "platform/files/stage_record.h"
#include "platform/text/cnum.h"
#include "platform/text/strings.h"
#include "platform/trace/trace.h"

namespace qv {
namespace {

constexpr std::string_view kStageTag = "rec-";
// Step 2: present once every old file is in the staging folder.
constexpr const char* kMovedMark = "moved";
// Step 4: present once the recording decided, with the new log flushed
// whole, that the old log goes.
constexpr const char* kKeptMark = "kept";
// The marks, and the record of what was set aside (StageRecord): none is a
// file of the old log.
bool IsMark(std::string_view name) {
  return name == kMovedMark || name == kKeptMark || name == StageRecord::kFileName;
}

// The old log's files in FOLDER: what is in it but the marks.
std::vector<std::string> OldFileNames(const std::string& folder) {
  std::vector<std::string> names = FolderEntries(folder);
  std::erase_if(names, [](const std::string& n) { return IsMark(n); });
  return names;
}

// A staging folder with nothing of the old log left goes, its record last.
void RemoveEmptiedFolder(const std::string& folder) {
  ::unlink(JoinPath(folder, StageRecord::kFileName).c_str());
  ::rmdir(folder.c_str());
}

// How often a recording makes its staging folder afresh when another
// program's recovery takes the empty folder it made before it could lock it.
constexpr int kStageAttempts = 8;

// The staging folder open and locked; -1 (errno set) when a live recording
// holds it (or it is gone).
int LockFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  if (!TryLockFile(fd, folder)) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// Whether the logs named A and B (stems of one folder, either empty for no
// name) have one name, as their lock has.
bool SameLogName(const std::string& a, const std::string& b) {
  return a.empty() == b.empty() && SameFileName(FileNamePart(a), FileNamePart(b));
}

// Whether ERROR, met making a name's lock file, says that the folder can
// not be written: no recording can make a file there either.
bool FolderNotWritable(int error) {
  return error == EACCES || error == EROFS || error == EPERM;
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
// there, for the next recovery: recorded data is never removed here. Only
// the files RECORD says were set aside go back, and only all of them: a log
// is never put back in part, nor with a file that took the place of one of
// its own (false, errno EPERM, nothing moved).
bool ReturnOldFiles(const std::string& folder, const std::string& parent, const StageRecord& record) {
  const std::vector<std::string> old = OldFileNames(folder);
  if (const StageRecord::Finding f = record.Check(old, parent); f.kind != StageRecord::Finding::kAsSetAside) {
    Trace("log: '%s' in %s is not the file set aside there; nothing there is put back", f.name.c_str(),
          folder.c_str());
    errno = EPERM;
    return false;
  }
  bool all = true;
  for (const std::string& name : old) {
    if (!ReturnFile(JoinPath(folder, name), JoinPath(parent, name))) {
      Trace("log: '%s' could not go back beside its log; it stays in %s", name.c_str(), folder.c_str());
      all = false;
    }
  }
  SyncFolder(parent);
  if (all) RemoveEmptiedFolder(folder);
  return all;
}

// The old log's files go (its drop is decided), the marks last, then the
// folder. Only files RECORD says were set aside there go: anything else
// stays, and so does the folder.
void DropOldFiles(const std::string& folder, const std::string& parent, const StageRecord& record) {
  bool all = true;
  for (const std::string& name : OldFileNames(folder)) {
    if (!record.Holds(name)) {
      Trace("log: '%s' in %s is not the file set aside there; it is left there", name.c_str(), folder.c_str());
      all = false;
    } else if (!RemoveFile(JoinPath(folder, name))) {
      all = false;
    }
  }
  if (!all) {
    Trace("log: the replaced log's files in %s are not all removed; the next recovery there removes them",
          folder.c_str());
    return;
  }
  for (const char* mark : {kMovedMark, kKeptMark})
    if (!RemoveFile(JoinPath(folder, mark)) && errno != ENOENT) return;
  RemoveEmptiedFolder(folder);
  SyncFolder(parent);
}

// The old log back under its names, once the new log's files are gone: the
// mark goes first (and that reaches the disk), so that whatever is of the
// name beside the folder from now on is the old log's.
bool UnmarkThenReturnOld(const std::string& folder, const std::string& parent, const StageRecord& record) {
  for (const char* mark : {kKeptMark, kMovedMark}) {
    if (!RemoveFile(JoinPath(folder, mark)) && errno != ENOENT) {
      const int error = errno;
      Trace("log: the replaced log in %s could not be put back; the next recovery there does it", folder.c_str());
      errno = error;
      return false;
    }
  }
  SyncFolder(folder);
  return ReturnOldFiles(folder, parent, record);
}

// The new log named STEM beside FOLDER is dropped: its files go, and the old
// log is back under its names. When one of them can not be removed (errno
// says why), the old log waits in FOLDER for the next recovery.
bool DropNewThenReturnOld(const std::string& folder, const std::string& parent, const std::string& stem,
                          const StageRecord& record) {
  int error = 0;
  for (const std::string& f : LogFilesOf(stem, true))
    if (!RemoveFile(f) && error == 0) error = errno;
  SyncFolder(parent);
  if (error == 0) return UnmarkThenReturnOld(folder, parent, record);
  Trace("log: the files of %s that recorded nothing are not all removed; the log it replaced waits in %s", stem.c_str(),
        folder.c_str());
  errno = error;
  return false;
}

// The files of the log named STEM, and its folder PARENT, flushed to the
// disk: what a recovery keeps is on the disk before the log it replaces goes.
bool FlushLog(const std::string& stem, const std::string& parent) {
  for (const std::string& f : LogFilesOf(stem, true)) {
    const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && !FileFaultInjected("sync", f) && (::fsync(fd) == 0 || errno == EINVAL);
    if (fd >= 0) ::close(fd);
    if (!synced) return false;
  }
  return SyncFolder(parent);
}

// Where a staging folder's recording stopped, as its entries show.
enum class Staged {
  kSettingAside,  // no "moved": cut short in step 1, nothing of the new log was made
  kUndecided,     // set aside, the drop not decided: the new log beside it goes, the old comes back
  kDecided,       // the drop decided: the old files go
  kDropped,       // no old file left: only the marks and the folder go
};
struct StagedLog {
  Staged state = Staged::kSettingAside;
  std::string stem;  // the log's folder and name, from its first old file; empty when none is left
};

// The one reading of a staging folder FOLDER of PARENT.
StagedLog ClassifyStaged(const std::string& parent, const std::string& folder) {
  bool moved = false, kept = false;
  std::string old;
  for (std::string& name : FolderEntries(folder)) {
    if (name == kMovedMark)
      moved = true;
    else if (name == kKeptMark)
      kept = true;
    else if (old.empty() && !IsMark(name))
      old = std::move(name);
  }
  StagedLog log;
  if (!old.empty()) log.stem = JoinPath(parent, old.substr(0, old.rfind('.') + 1));
  if (old.empty() && (moved || kept))
    log.state = Staged::kDropped;
  else if (!moved)
    log.state = Staged::kSettingAside;
  else
    log.state = kept ? Staged::kDecided : Staged::kUndecided;
  return log;
}

// A staging folder FOLDER of PARENT held to be judged or looked at: the lock
// of its log's name, then its own, and what it holds read under both.
struct HeldStage {
  int lock = -1;
  LogNameLock name;
  StagedLog log;
  ~HeldStage() {
    if (lock >= 0) ::close(lock);
  }
};

// FOLDER's own lock for HELD, whose log's name NAME (empty for a folder that
// holds no old file) is held already, and what the folder holds read under
// it; false when a recording holds the folder, or it is no longer of that
// name.
bool LockStage(const std::string& parent, const std::string& folder, const std::string& name, HeldStage* held) {
  held->lock = LockFolder(folder);
  if (held->lock < 0) return false;
  held->log = ClassifyStaged(parent, folder);
  return SameLogName(held->log.stem, name);
}

enum class Hold {
  kJudge,  // to finish what its recording left
  kLook,   // to tell of it: in a folder where no lock file can be made
           // (nor any file: no recording can run there), under its own lock alone
};

// Every lock of a log's names is taken in one order: the name's lock, then
// any staging folder of that name. A recording holds its name from before
// it makes its staging folder to its stop, so a folder of a name is judged
// only by the holder of that name's lock, never under a recording that
// runs, nor beside one that started while the folder waited. The name is
// read first, without a lock, from the folder's old files; a folder that
// holds none (just made, or emptied) has no name and only its own lock.
bool HoldStage(const std::string& parent, const std::string& folder, Hold how, HeldStage* held) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const std::string name = ClassifyStaged(parent, folder).stem;
  // Only to be told of: where no lock can be had for want of locks, nothing
  // can hold the folder either.
  const auto lookAnyway = [how](int error) {
    return how == Hold::kLook && (FolderNotWritable(error) || error == ENOLCK);
  };
  if (!name.empty() && !held->name.Take(name) && !lookAnyway(errno)) return false;
  if (LockStage(parent, folder, name, held)) return true;
  if (held->lock >= 0 || errno != ENOLCK || !lookAnyway(errno)) return false;
  held->log = ClassifyStaged(parent, folder);
  return SameLogName(held->log.stem, name);
}

bool IsStageFolderName(std::string_view name) {
  return name.starts_with(std::string(kStageFolderPrefix).append(kStageTag));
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

// Finishes the protocol the recording of LOG left at some step in the
// staging folder FOLDER of PARENT, for the holder of both locks. False
// (errno set) when the old log still waits there undecided: the files of its
// name beside it could not all be removed, or the folder is not this user's
// to judge.
bool FinishStaged(const std::string& parent, const std::string& folder, const StagedLog& log) {
  // Only a folder this user may change, and no other user more than the
  // log's own files, is judged: in one that other users could write (an
  // earlier version made them as open as their folder), or that is another
  // user's, neither the files nor the marks need be what the recording
  // left. It stays as it is, and is told of (TellLogsLeftAside). Its log's
  // name stays held: the recovery its owner runs later would take a new
  // log recorded beside it for the one it cut short, and remove it.
  if (OwnerOfStage(folder) != StageOwner::kThisUser) {
    Trace("log: %s is not this user's to judge; it is left as it is", folder.c_str());
    errno = EWOULDBLOCK;
    return false;
  }
  const StageRecord record = StageRecord::Load(folder);
  switch (log.state) {
    case Staged::kSettingAside:
      ReturnOldFiles(folder, parent, record);
      break;
    case Staged::kDropped:
      DropOldFiles(folder, parent, record);
      break;
    case Staged::kDecided:
      // The new log is flushed again before the old one goes: a program
      // killed after its decision may have left the last flushes undone.
      Trace("log: a recording over the log %s was cut short after it recorded; the new log is kept", log.stem.c_str());
      if (FlushLog(log.stem, parent))
        DropOldFiles(folder, parent, record);
      else
        Trace("log: %s could not be flushed; the log it replaces waits in %s", log.stem.c_str(), folder.c_str());
      break;
    case Staged::kUndecided:
      Trace(
          "log: a recording over the log %s was cut short before its first record was on the disk; the old log "
          "is put back",
          log.stem.c_str());
      if (!DropNewThenReturnOld(folder, parent, log.stem, record)) {
        const int error = errno;
        if (StagedOldFilesAllMoved(folder)) {
          errno = error;
          return false;
        }
      }
      break;
  }
  return true;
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
  // Another program's recovery may lock, or remove, the empty staging folder
  // between its making and its lock (it holds no old file, so no name): one
  // that is not this recording's once locked is made again.
  for (int attempt = 0; attempt < kStageAttempts && lock_ < 0; ++attempt) {
    folder_ = MakeStageFolder(parent_, kStageTag);
    if (folder_.empty()) return false;
    const int lock = LockFolder(folder_);
    if (lock < 0) {
      const int error = errno;
      ::rmdir(folder_.c_str());
      if (error == EWOULDBLOCK || error == ENOENT) continue;
      errno = error;
      return false;
    }
    if (StillNamed(lock, folder_))
      lock_ = lock;
    else
      ::close(lock);
  }
  if (lock_ < 0) {
    errno = EWOULDBLOCK;
    return false;
  }
  // What each old file is, noted as it lands in the folder: a put-back takes
  // back only these files. The record is on the disk before the mark, for a
  // recovery to judge them by.
  bool moved = record_.Begin(folder_);
  for (const std::string& f : files) {
    if (!moved) break;
    moved = RenameFile(f, JoinPath(folder_, FileNamePart(f)));
    if (moved && !record_.Add(FileNamePart(f))) {
      // Not noted (it can not be looked at): the put-back takes what the
      // folder, which no other user may change, holds.
      record_ = StageRecord();
      moved = false;
    }
  }
  moved = moved && record_.Save();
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
    UnmarkThenReturnOld(folder_, parent_, record_);
    Release();
    errno = error;
    return false;
  }
  return true;
}

bool ReplacedLog::DropOld() {
  if (!Holding()) return true;
  // The new log's header and data files are named in the folder on the disk
  // before the decision is: a recovery that finds it keeps a whole log.
  if (!SyncFolder(parent_)) {
    const int error = errno;
    Trace("log: the folder of %s could not be flushed; the log it replaces stays", stem_.c_str());
    errno = error;
    return false;
  }
  const std::string mark = JoinPath(folder_, kKeptMark);
  const int fd =
      FileFaultInjected("open", mark) ? -1 : ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  bool decided = fd >= 0 && ::close(fd) == 0;
  decided = decided && SyncFolder(folder_);
  if (!decided) {
    const int error = errno;
    // A decision not on the disk is none: the mark goes, should it be there.
    ::unlink(mark.c_str());
    Trace("log: the decision to drop the log %s replaces could not be flushed; it stays", stem_.c_str());
    errno = error;
    return false;
  }
  DropOldFiles(folder_, parent_, record_);
  Release();
  return true;
}

bool ReplacedLog::ReturnOld() {
  if (!Holding()) return false;
  // The folder under that name is still the one this recording made and
  // locked, and no other user could change it.
  if (!StillNamed(lock_, folder_) || OwnerOfStage(folder_) != StageOwner::kThisUser) {
    Trace("log: %s is no longer the staging folder this recording made; nothing is put back from it", folder_.c_str());
    Release();
    errno = EPERM;
    return false;
  }
  const bool back = DropNewThenReturnOld(folder_, parent_, stem_, record_);
  Release();
  return back;
}

std::vector<std::string> ReplacedLogsWaiting(const std::string& folder) {
  std::vector<std::string> waiting;
  const std::string parent = FindFileNoCase(folder);
  for (const std::string& name : FolderEntries(parent)) {
    if (!IsStageFolderName(name)) continue;
    const std::string stage = JoinPath(parent, name);
    HeldStage held;
    if (!HoldStage(parent, stage, Hold::kLook, &held)) {
      // A folder only the user whose recording made it may open (an earlier
      // version made them so): what it holds waits for that user.
      if (StagedForAnotherUser(stage)) waiting.push_back(stage);
      continue;
    }
    if (held.log.stem.empty()) continue;
    // Old files whose drop is decided only wait to be removed, unless no
    // recovery may judge them: a folder others could change, a file in it
    // that is not one set aside.
    const StageOwner owner = OwnerOfStage(stage);
    if (held.log.state != Staged::kDecided || owner == StageOwner::kOpenToOthers ||
        (owner == StageOwner::kThisUser &&
         StagedFilesFinding(stage).kind != StageRecord::Finding::kAsSetAside))
      waiting.push_back(stage);
  }
  return waiting;
}

std::vector<std::string> StagedOldFileNames(const std::string& stage) {
  return OldFileNames(stage);
}

StageRecord::Finding StagedFilesFinding(const std::string& stage) {
  const std::string parent = FolderPart(stage);
  // Files whose drop is decided go one by one: those gone are no news.
  const Staged state = ClassifyStaged(parent, stage).state;
  const bool dropping = state == Staged::kDecided || state == Staged::kDropped;
  return StageRecord::Load(stage).Check(OldFileNames(stage), parent, dropping);
}

bool StagedForAnotherUser(const std::string& stage) {
  // Write is the maker's alone: only a folder this user may not look into
  // is one it can not tell of.
  struct stat st {};
  return ::lstat(stage.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid != ::geteuid() &&
         ::faccessat(AT_FDCWD, stage.c_str(), R_OK | X_OK, AT_EACCESS) != 0;
}

bool StagedOldFilesAllMoved(const std::string& stage) {
  const std::vector<std::string> entries = FolderEntries(stage);
  return std::find(entries.begin(), entries.end(), kMovedMark) != entries.end();
}

void RecoverInterruptedRecordings(const std::string& folder) {
  const std::string parent = FindFileNoCase(folder);
  for (const std::string& name : FolderEntries(parent)) {
    const std::string path = JoinPath(parent, name);
    if (IsStageFolderName(name)) {
      HeldStage held;
      if (HoldStage(parent, path, Hold::kJudge, &held)) FinishStaged(parent, path, held.log);
    } else if (StaleTemporary(name)) {
      ::unlink(path.c_str());
    } else if (name.starts_with(kLogNameLockPrefix)) {
      // A name lock no process holds goes (its taker removes it).
      LogNameLock stale;
      if (stale.Take(JoinPath(parent, name.substr(kLogNameLockPrefix.size()) + "."))) stale.Release();
    }
  }
}

bool ClaimLogNames(LogNameLock* lock, const std::string& stem, bool overwrite, int waitMs) {
  if (!lock->Take(stem, waitMs)) {
    // Where the file system keeps no locks, no recovery can lock (and so
    // judge) anything either, and a new log's data file is made only where
    // none is: it is recorded as it always was. A log set aside there would
    // have nothing to keep another program's recording of its name off it.
    return errno == ENOLCK && !overwrite;
  }
  // As the holder of the name, the recording finishes what recordings of
  // that name cut short left, before it makes a file: no staging folder of
  // its name waits undecided beside it, to take its files for those of the
  // recording cut short.
  const std::string parent = FolderPart(stem);
  int error = 0;
  for (const std::string& name : FolderEntries(parent)) {
    if (!IsStageFolderName(name)) continue;
    const std::string stage = JoinPath(parent, name);
    const std::string staged = ClassifyStaged(parent, stage).stem;
    if (staged.empty() || !SameLogName(staged, stem)) continue;
    HeldStage held;
    if (!LockStage(parent, stage, staged, &held)) {
      // Locked by another while this recording holds its name, or no
      // longer of that name (emptied): only the first is in the way.
      if (held.lock < 0 && errno != ENOENT) error = EWOULDBLOCK;
      continue;
    }
    if (!FinishStaged(parent, stage, held.log) && error == 0) error = errno;
  }
  // A log put back under the name since it was chosen as a free one (by
  // this, or by the recovery the lock waited for) is not recorded over
  // unasked.
  if (error == 0 && !overwrite && LogFilesExist(stem)) error = EWOULDBLOCK;
  if (error != 0) {
    lock->Release();
    errno = error;
    return false;
  }
  return true;
}

std::string LogNameRefusal(int error, const std::string& /*stem*/, const std::string& title) {
  const DiskCause cause = DiskCauseOf(error);
  return cause == DiskCause::kNameHeld || cause == DiskCause::kNoLocks ? DiskCauseText(error, title) : std::string();
}

}  // namespace qv
