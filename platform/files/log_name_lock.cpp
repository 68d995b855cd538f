#include "platform/files/log_name_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"

namespace qv {
namespace {

// "The log '%s' is in use by another program ...: nothing of it is written now."
constexpr unsigned kStrLogInUse = 36620;

// The lock file of the log named STEM ("D/WELL.", any letter case).
std::string NameLockPath(const std::string& stem) {
  std::string name = FileNamePart(stem);
  if (!name.empty() && name.back() == '.') name.pop_back();
  return JoinPath(FolderPart(stem), std::string(kLogNameLockPrefix) + FoldFileName(name));
}

// Whether this user may make files in FOLDER.
bool FolderWritable(const std::string& folder) {
  return ::faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// A name's lock file: every user of the folder may open it to lock it.
constexpr mode_t kLockFileMode = 0644;

// "The log '%s' is locked by the file '%s', which another user's program made for that user alone ..."
constexpr unsigned kStrOthersLockFile = 37080;
// "%s already exists. Do you want to replace it?"
constexpr unsigned kStrReplaceFile = 37081;
// "The log '%s' is still being written by this program: ..."
constexpr unsigned kStrOwnLogFinishing = 37260;

// The lock files of names this process holds for a stopped log's last
// writes (LogNameLock::MarkFinishing).
std::mutex g_finishingMutex;
std::set<std::string> g_finishing;

bool FinishingHere(const std::string& lockFile) {
  std::lock_guard<std::mutex> lock(g_finishingMutex);
  return g_finishing.count(lockFile) != 0;
}

// Whether the lock file at PATH is another user's that this user may not
// open, in a folder this user may write.
bool OthersLockFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid() &&
         ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0 && errno == EACCES &&
         FolderWritable(FolderPart(path));
}

}  // namespace

bool StillNamed(int fd, const std::string& path) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

std::string LogStemOf(const std::string& path) {
  const std::string name = FileNamePart(path);
  const std::size_t dot = name.rfind('.');
  return path.substr(0, path.size() - name.size() + (dot == std::string::npos ? name.size() : dot)) + ".";
}

bool TryLockFile(int fd, const std::string& path) {
  if (!FileFaultInjected("lock", path) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) errno = ENOLCK;
  return false;
}

bool LogNameLock::Holds(const std::string& stem) const {
  return Held() && path_ == NameLockPath(stem);
}

bool LogNameLock::Take(const std::string& stem, int waitMs) {
  Release();
  const std::string path = NameLockPath(stem);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  const auto waitMore = [&until] {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
  };
  bool vanished = false;
  for (;;) {
    // Read access is all a lock needs: a lock file that another user account
    // left behind (readable by others) never blocks the name. It is made
    // here only when it is not there, so that it is known whose it is.
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    bool made = true;
    int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, kLockFileMode);
    // Readable by every user of the folder whatever the maker's umask: a
    // lock file another user can not open would keep that user off the name
    // for good.
    if (fd >= 0) ::fchmod(fd, kLockFileMode);
    if (fd < 0 && errno == EEXIST) {
      made = false;
      fd = FileFaultInjected("reopen", path) ? -1 : ::open(path.c_str(), kFlags);
      // Its holder let it go between the two opens (and removed it): the
      // name is free, and the next try makes the file anew. Once: a name
      // that comes and goes again is in use.
      if (fd < 0 && errno == ENOENT && !vanished) {
        vanished = true;
        continue;
      }
      // Another user's program made it for itself alone (an earlier version
      // under a strict umask) in a folder this user may write: no wait frees
      // the name, and LogInUseText says what the file is.
      if (fd < 0 && errno == EACCES && FolderWritable(FolderPart(path))) {
        errno = EWOULDBLOCK;
        return false;
      }
      if (fd < 0 && errno == ENOENT) {
        if (waitMore()) continue;
        errno = EWOULDBLOCK;
        return false;
      }
    }
    if (fd < 0) return false;
    if (TryLockFile(fd, path)) {
      if (StillNamed(fd, path)) {
        path_ = path;
        fd_ = fd;
        return true;
      }
      ::close(fd);
      continue;
    }
    const int error = errno;
    // A lock file made for a lock the file system refused is none: it goes,
    // so that no try leaves one behind.
    if (made && error != EWOULDBLOCK) ::unlink(path.c_str());
    ::close(fd);
    if (error != EWOULDBLOCK || !waitMore()) {
      errno = error;
      return false;
    }
  }
}

void LogNameLock::MarkFinishing() {
  if (fd_ < 0) return;
  std::lock_guard<std::mutex> lock(g_finishingMutex);
  g_finishing.insert(path_);
  finishing_ = true;
}

void LogNameLock::Release() {
  if (fd_ < 0) return;
  {
    // Out of the list before the name is free: a writer that then finds it
    // held meets another holder.
    std::lock_guard<std::mutex> lock(g_finishingMutex);
    if (finishing_) g_finishing.erase(path_);
    finishing_ = false;
  }
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

bool ClaimLogNameForWrite(LogNameLock* lock, const std::string& stem) {
  if (lock->Holds(stem) || lock->Take(stem)) return true;
  return errno != EWOULDBLOCK;
}

bool IsLogFileName(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  for (std::string_view ext : kLogFileExtensions)
    if (EqualNoCase(name.substr(dot + 1), ext)) return true;
  return false;
}

bool ClaimFileNameForWrite(LogNameLock* lock, const std::string& path) {
  return !IsLogFileName(FileNamePart(path)) || ClaimLogNameForWrite(lock, LogStemOf(path));
}

bool ClaimChosenFile(LogNameLock* lock, const std::string& path) {
  if (ClaimFileNameForWrite(lock, path)) return true;
  ShowMessageBox(LogInUseText(path), {}, MB_OK | MB_ICONEXCLAMATION);
  return false;
}

std::string ChooseFileToWrite(const std::function<std::string()>& ask, LogNameLock* lock, bool askReplace) {
  for (;;) {
    const std::string typed = ask();
    if (typed.empty()) return typed;
    // The file the write replaces is the one the program finds under that
    // name, in any letter case: the lock, the question and the write all
    // take that one.
    const std::string path = FindFileNoCase(typed);
    if (!ClaimChosenFile(lock, path)) continue;
    struct stat st {};
    if (!askReplace || ::lstat(path.c_str(), &st) != 0) return path;
    const std::string question = MarkFileNames(FormatC(LoadString(kStrReplaceFile).c_str(), path.c_str()));
    if (ShowMessageText(kStrReplaceFile, question, MB_YESNO | MB_ICONQUESTION) == IDYES) return path;
    lock->Release();
  }
}

std::string LogInUseText(const std::string& path) {
  std::string title = LogStemOf(path);
  title.pop_back();
  const std::string lockFile = NameLockPath(title + ".");
  if (FinishingHere(lockFile))
    return MarkFileNames(FormatC(LoadString(kStrOwnLogFinishing).c_str(), title.c_str()));
  if (OthersLockFile(lockFile))
    return MarkFileNames(FormatC(LoadString(kStrOthersLockFile).c_str(), title.c_str(), lockFile.c_str()));
  return MarkFileNames(FormatC(LoadString(kStrLogInUse).c_str(), title.c_str()));
}

}  // namespace qv
