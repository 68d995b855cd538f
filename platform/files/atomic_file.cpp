#include "atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "paths.h"
#include "regular_file.h"
#include "stage_record.h"

namespace qv {
namespace {

std::mutex g_hookMutex;
FileFaultHook g_hook;

bool Fault(std::string_view step, const std::string& path) {
  FileFaultHook h;
  {
    std::lock_guard lk(g_hookMutex);
    h = g_hook;
  }
  return h && h(step, path);
}

std::atomic<unsigned> g_counter{0};

}  // namespace

bool SyncFolder(const std::string& folder) {
  const std::string path = folder.empty() ? "." : folder;
  if (Fault("sync", path)) return false;
  const int d = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return false;
  // A file system that can not sync a folder (EINVAL) keeps its entries its
  // own way: nothing more can be done for them.
  const bool synced = ::fsync(d) == 0 || errno == EINVAL;
  ::close(d);
  return synced;
}

std::string MakeStageFolder(const std::string& parent, std::string_view tag) {
  std::string name = (parent.empty() ? std::string(".") : parent) + "/";
  name.append(kStageFolderPrefix).append(tag).append("XXXXXX");
  if (::mkdtemp(name.data()) == nullptr) return {};
  // Written by its maker alone, whatever its folder lets others do there
  // (a shared folder's write for all, its sticky bit): another user who
  // could add, remove or rename files in it could swap a file a put-back
  // would take for the one set aside. Read and entered by whom its folder
  // lets read: another user's program sees that a log waits there, whose,
  // and whether a recording holds it, and a reader may still read the old
  // log that waits (one that has it open keeps its open file anyway).
  struct stat st {};
  const mode_t mode = ::stat(parent.empty() ? "." : parent.c_str(), &st) == 0 ? (st.st_mode & 0755) | 0700 : 0700;
  // A file system that keeps no modes (FAT media) shows every folder alike:
  // one that lets no other user change more in it than beside it will do.
  if (::chmod(name.c_str(), mode) != 0 && OwnerOfStage(name) == StageOwner::kOpenToOthers) {
    const int error = errno;
    ::rmdir(name.c_str());
    errno = error;
    return {};
  }
  return name;
}

void RemoveStageFolder(const std::string& folder) {
  ForEachFolderEntry(folder, [&folder](std::string_view name) {
    ::unlink(JoinPath(folder, std::string(name)).c_str());
    return true;
  });
  ::rmdir(folder.c_str());
}

void SetFileFaultHook(FileFaultHook hook) {
  std::lock_guard lk(g_hookMutex);
  g_hook = std::move(hook);
}

bool FileFaultInjected(std::string_view step, const std::string& path) {
  errno = 0;
  if (!Fault(step, path)) return false;
  if (errno == 0) errno = EIO;
  return true;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return !Fault("rename", to) && ::rename(from.c_str(), to.c_str()) == 0;
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {}

AtomicFile::~AtomicFile() {
  Abandon();
}

bool AtomicFile::Open() {
  Abandon();
  failed_ = false;
  if (Fault("open", path_)) {
    failed_ = true;
    return false;
  }
  const std::string stem = JoinPath(FolderPart(path_), "." + FileNamePart(path_) + ".");
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    const std::string name = stem + std::to_string(::getpid()) + "-" + std::to_string(g_counter++) + ".tmp";
    // Created with the usual permissions (umask applies), never over an existing file.
    fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0)
      temp_ = name;
    else if (errno != EEXIST)
      break;
  }
  if (fd_ < 0) {
    failed_ = true;
    return false;
  }
  // The replacement keeps the old file's permissions.
  struct stat st;
  if (::stat(path_.c_str(), &st) == 0) ::fchmod(fd_, st.st_mode & 07777);
  return true;
}

bool AtomicFile::Write(std::string_view bytes) {
  if (!ok()) return false;
  if (Fault("write", path_)) {
    failed_ = true;
    return false;
  }
  if (!WriteFully(fd_, bytes.data(), bytes.size())) failed_ = true;
  return !failed_;
}

bool AtomicFile::WriteFrom(int fd, off_t offset, std::size_t size) {
  if (!ok()) return false;
  if (Fault("write", path_)) {
    failed_ = true;
    return false;
  }
  // The kernel copies between the two files' pages; where it cannot (another
  // file system, an old kernel), the bytes come through a buffer.
  while (size > 0) {
    loff_t from = offset;
    const ssize_t n = ::copy_file_range(fd, &from, fd_, nullptr, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    offset += n;
    size -= static_cast<std::size_t>(n);
  }
  char buffer[1 << 14];
  while (size > 0) {
    const std::size_t len = std::min(size, sizeof buffer);
    const ssize_t n = ::pread(fd, buffer, len, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !WriteFully(fd_, buffer, static_cast<std::size_t>(n))) {
      failed_ = true;
      return false;
    }
    offset += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool AtomicFile::WriteAt(off_t offset, std::string_view bytes) {
  if (!ok()) return false;
  if (Fault("write", path_)) {
    failed_ = true;
    return false;
  }
  const char* p = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const ssize_t n = ::pwrite(fd_, p, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return false;
    }
    p += n;
    offset += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool AtomicFile::Commit(const std::function<bool()>& stillWanted) {
  if (!ok()) {
    Abandon();
    return false;
  }
  if (Fault("sync", path_) || ::fsync(fd_) != 0) {
    Abandon();
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    Abandon();
    return false;
  }
  if (stillWanted && !stillWanted()) {
    Abandon();
    errno = ECANCELED;
    return false;
  }
  if (keepBackup_) {
    struct stat st;
    if (::stat(path_.c_str(), &st) == 0) {
      const std::string bak = path_ + ".bak";
      ::unlink(bak.c_str());
      if (::link(path_.c_str(), bak.c_str()) != 0) {
        Abandon();
        return false;
      }
    }
  }
  if (Fault("rename", path_) || ::rename(temp_.c_str(), path_.c_str()) != 0) {
    Abandon();
    return false;
  }
  temp_.clear();
  // A rename the disk did not flush may be undone by a power cut: the
  // replacement is not one the caller can count on.
  return SyncFolder(FolderPart(path_));
}

void AtomicFile::Abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  failed_ = true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
  AtomicFile f(path);
  return f.Open() && f.Write(bytes) && f.Commit();
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::uint64_t maxBytes, bool knownRegular) {
  // Only a regular file: a FIFO or device would block or never end.
  struct stat st {};
  const int fd = OpenRegularFile(path, O_RDONLY, &st, knownRegular);
  if (fd < 0) return false;
  if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    errno = EFBIG;
    return false;
  }
  // One read takes the whole file as it was opened; a file that grows
  // meanwhile is read on, as far as the bound.
  std::string out(static_cast<size_t>(st.st_size) + 1, '\0');
  size_t have = 0;
  for (;;) {
    if (have == out.size()) {
      if (have > maxBytes) {
        ::close(fd);
        errno = EFBIG;
        return false;
      }
      const std::uint64_t cap = maxBytes == UINT64_MAX ? maxBytes : maxBytes + 1;
      out.resize(static_cast<size_t>(std::min<std::uint64_t>(out.size() * 2 + 65536, cap)));
    }
    const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    have += static_cast<size_t>(n);
  }
  ::close(fd);
  if (have > maxBytes) {
    errno = EFBIG;
    return false;
  }
  out.resize(have);
  bytes = std::move(out);
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace qv
