#include "platform/files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/text/cnum.h"
#include "platform/text/strings.h"
#include "platform/trace/trace.h"

namespace qv {
namespace {

constexpr unsigned kStrNotAFile = 36500;
constexpr unsigned kStrReadOnlyFolder = 36501;
// "'%s' belongs to another user, and its folder '%s' lets only a file's owner replace or remove it ..."
constexpr unsigned kStrStickyFolder = 37082;

// Whether PATH is in a folder this user may write but whose sticky bit
// keeps anyone but a file's owner (and the folder's) from replacing or
// removing a file, and is not this user's own file: a shared folder, not a
// read-only one. (A write that names the log, not the file of it that was
// refused, names a file that may not be there.)
bool StickyForOthersFile(const std::string& path) {
  const std::string folder = FolderPart(path).empty() ? std::string(".") : FolderPart(path);
  struct stat file {};
  struct stat dir {};
  const uid_t me = ::geteuid();
  const bool mine = ::lstat(path.c_str(), &file) == 0 && file.st_uid == me;
  return !mine && ::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) != 0 && dir.st_uid != me &&
         ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

constexpr unsigned kStrDiskFull = 36502;

}  // namespace

int OpenRegularFile(const std::string& path, int flags, struct stat* st, bool knownRegular) {
  // The path is looked at before it is opened, so that no device is opened
  // at all (opening some has effects); the descriptor is checked again, as
  // the path may have changed in between.
  if (!knownRegular && ::stat(path.c_str(), st) == 0 && !S_ISREG(st->st_mode)) {
    if (!S_ISDIR(st->st_mode)) Trace("%s is not a regular file: refused", path.c_str());
    errno = EINVAL;
    return -1;
  }
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  // O_NONBLOCK stays: reads and writes of a regular file never return early
  // for it, and clearing it would cost two more system calls a file.
  return fd;
}

int OpenRegularFile(const std::string& path, int flags) {
  struct stat st {};
  return OpenRegularFile(path, flags, &st);
}

std::FILE* OpenRegularFileStream(const std::string& path, const char* mode) {
  const bool append = mode[0] == 'a';
  const int fd = OpenRegularFile(path, append ? O_WRONLY | O_APPEND | O_CREAT : O_RDONLY);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, mode);
  if (!f) ::close(fd);
  return f;
}

int OpenFileForWriting(const std::string& path, WriteOpen how, bool readBack) {
  // As for reading, a name held by something other than a regular file is
  // refused before it is opened, and the descriptor checked again. Nothing is
  // emptied before it is known to be a regular file (O_TRUNC is not given to
  // open).
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    Trace("%s is not a regular file: not written", path.c_str());
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  if (FileFaultInjected("open", path)) return -1;
  int flags = (readBack ? O_RDWR : O_WRONLY) | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  if (how == WriteOpen::kAppend) flags |= O_APPEND;
  if (how == WriteOpen::kCreateNew) flags |= O_EXCL;
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    // A FIFO made after the check and without a reader answers ENXIO.
    if (errno == ENXIO) errno = EINVAL;
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  if (how == WriteOpen::kReplace && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  // O_NONBLOCK changes nothing for a regular file; it stays set.
  return fd;
}

std::string FileErrorText(int error, const std::string& path) {
  switch (error) {
    case EINVAL:
    case EISDIR:
    case ENXIO:
      return TextNaming(kStrNotAFile, path);
    case EROFS:
    case EACCES:
    case EPERM: {
      const std::string folder = FolderPart(path);
      if (StickyForOthersFile(path))
        return MarkFileNames(FormatC(LoadString(kStrStickyFolder).c_str(), path.c_str(),
                                     folder.empty() ? "." : folder.c_str()));
      return MarkFileNames(FormatC(LoadString(kStrReadOnlyFolder).c_str(), folder.empty() ? "." : folder.c_str(),
                                   FileNamePart(path).c_str()));
    }
    case ENOSPC:
    case EDQUOT:
      return TextNaming(kStrDiskFull, path);
    default:
      return {};
  }
}

bool WriteFully(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace qv
