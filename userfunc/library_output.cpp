#include "userfunc/library_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "userfunc/host_protocol.h"

namespace qv::ufhost {

namespace {

// Whether the drain thread has read the streams to their end. Never
// destroyed: the thread is not joined, and may read on while the process's
// statics are torn down.
struct Drained {
  std::mutex mutex;
  std::condition_variable ended;
  bool capturing = false;
  bool done = false;
};
Drained& g_drained = *new Drained;

// The library's path without its extension, and its file name without it.
std::pair<std::string, std::string> Stem(const std::string& library) {
  std::string path = library;
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  return {path, slash == std::string::npos ? path : path.substr(slash + 1)};
}

// A new file made in place of PATH (a file, FIFO or link there is replaced,
// never written through); -1 when the folder takes no file.
int CreateInPlaceOf(const std::string& path, mode_t mode) {
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fchmod(fd, mode) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    ::close(fd);
    return -1;
  }
  return fd;
}

int OpenOutput(const std::string& library) {
  const int fd = CreateInPlaceOf(LibraryOutputPath(library), 0644);
  // Only its owner reads what a library wrote into the shared temporary folder.
  return fd >= 0 ? fd : CreateInPlaceOf(TemporaryOutputPath(library), 0600);
}

// Reads what the library writes from FROM and keeps the first kOutputLimit
// bytes of it; the rest is read and dropped, so the library never waits on
// its own output.
void DrainOutput(int from, std::string library) {
  std::vector<char> buffer(65536);
  int to = -1;
  bool opened = false;
  std::size_t kept = 0;
  for (;;) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (to >= 0) ::close(to);
      std::lock_guard<std::mutex> lock(g_drained.mutex);
      g_drained.done = true;
      g_drained.ended.notify_all();
      return;
    }
    if (kept >= kOutputLimit) continue;
    if (!opened) {
      opened = true;
      to = OpenOutput(library);
    }
    if (to < 0) continue;
    const char* p = buffer.data();
    std::size_t left = std::min(static_cast<std::size_t>(n), kOutputLimit - kept);
    kept += left;
    while (left > 0) {
      const ssize_t w = ::write(to, p, left);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        kept = kOutputLimit;  // a file that takes nothing more gets nothing more
        break;
      }
      p += w;
      left -= static_cast<std::size_t>(w);
    }
  }
}

}  // namespace

std::string LibraryOutputPath(const std::string& library) {
  return Stem(library).first + kOutputExt;
}

std::string TemporaryOutputPath(const std::string& library) {
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char c : library) hash = (hash ^ c) * 1099511628211ull;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016" PRIx64, hash);
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/quorva-ufhost-" + Stem(library).second + "-" + digits + kOutputExt;
}

bool CaptureLibraryOutput(const std::string& library) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return false;
  try {
    std::thread(DrainOutput, pipe[0], library).detach();
  } catch (const std::system_error&) {
    ::close(pipe[0]);
    ::close(pipe[1]);
    return false;
  }
  ::dup2(pipe[1], STDOUT_FILENO);
  ::dup2(pipe[1], STDERR_FILENO);
  ::close(pipe[1]);
  std::lock_guard<std::mutex> lock(g_drained.mutex);
  g_drained.capturing = true;
  return true;
}

void FinishLibraryOutput(unsigned waitMs) {
  {
    std::lock_guard<std::mutex> lock(g_drained.mutex);
    if (!g_drained.capturing) return;
  }
  std::fflush(nullptr);
  const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere < 0) return;
  ::dup2(nowhere, STDOUT_FILENO);
  ::dup2(nowhere, STDERR_FILENO);
  ::close(nowhere);
  std::unique_lock<std::mutex> lock(g_drained.mutex);
  g_drained.ended.wait_for(lock, std::chrono::milliseconds(waitMs), [] { return g_drained.done; });
}

}  // namespace qv::ufhost
