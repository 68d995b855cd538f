#include "parallel.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/profile/profile.h"
#include "platform/sync/sync.h"
#include "platform/trace/trace.h"

namespace qv {
namespace {

std::atomic<uint32_t> g_timeoutMs{kParallelWriteTimeoutMs};
std::mutex g_openerMutex;
ParallelPortOpener g_opener;
thread_local const ParallelStallWait* t_stallWait = nullptr;

// A write to a pipe whose reader went away raises SIGPIPE, which would end
// the program. The signal is ignored for the whole process, once, when the
// first port opens (unless the program already handles it): the write
// itself then fails with EPIPE. Done once instead of around every raster
// line, which would cost more system calls than the line's own write.
void IgnoreSigpipeOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      ::sigaction(SIGPIPE, &ignore, nullptr);
    }
  });
}

class PosixParallelPort : public ParallelPort {
 public:
  PosixParallelPort(int fd, std::string path) : fd_(fd), path_(std::move(path)) { IgnoreSigpipeOnce(); }
  ~PosixParallelPort() override { ::close(fd_); }

  bool Write(const uint8_t* data, size_t n) override {
    // The clock starts with the first write that does not take everything:
    // a line the device takes at once costs one system call.
    uint32_t timeout = ParallelWriteTimeoutMs();
    uint32_t start = 0;
    bool timing = false;
    size_t done = 0;
    bool readyButRefused = false;
    bool stalled = false;  // the deadline passed and the writer waits on
    while (done < n) {
      const ssize_t w = ::write(fd_, data + done, n - done);
      if (w > 0) {
        done += static_cast<size_t>(w);
        readyButRefused = false;
        if (stalled) Trace("parallel: %s takes data again\n", path_.c_str());
        stalled = false;
        continue;
      }
      if (!timing) {
        start = TickCount();
        timing = true;
      }
      if (w < 0 && errno != EAGAIN && errno != EINTR) {
        Trace("parallel: writing to %s failed: %s\n", path_.c_str(), std::strerror(errno));
        return false;
      }
      const uint32_t spent = TickCount() - start;
      if (spent >= timeout) {
        if (!ParallelStallGoesOn()) {
          Trace("parallel: %s took no data for %u ms\n", path_.c_str(), timeout);
          return false;
        }
        // The writer waits on for the port, a deadline at a time.
        if (!stalled) Trace("parallel: %s takes no data; the write waits for it\n", path_.c_str());
        stalled = true;
        timeout = ParallelWriteTimeoutMs();
        start = TickCount();
        continue;
      }
      // A device whose driver cannot be polled reports ready at once: then
      // the loop waits a little instead of spinning.
      if (readyButRefused) ::usleep(1000);
      pollfd p{fd_, POLLOUT, 0};
      const int r = ::poll(&p, 1, static_cast<int>(timeout - spent));
      if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLOUT)) {
        Trace("parallel: %s has gone\n", path_.c_str());
        return false;
      }
      readyButRefused = r > 0;
    }
    return true;
  }

 private:
  int fd_;
  std::string path_;
};

bool UnderDev(const std::string& path) {
  return path.rfind("/dev/", 0) == 0;
}

// The ports held now, by LPT number, process-wide.
struct PortHolders {
  std::mutex mutex;
  std::condition_variable freed;
  std::set<int> held;
};
PortHolders& Holders() {
  static PortHolders holders;
  return holders;
}

// Waits for LPT to be free (at most one write deadline) and holds it.
bool HoldPort(int lpt, std::string* error) {
  // The wait is bounded, and the thread that holds the port (a chart's
  // worker) never waits for the user-interface thread: a plain wait, which
  // leaves a worker's question asked meanwhile waiting for the user, not
  // answered with its default.
  PortHolders& h = Holders();
  std::unique_lock lock(h.mutex);
  if (!h.freed.wait_for(lock, std::chrono::milliseconds(ParallelWriteTimeoutMs()),
                        [&] { return h.held.count(lpt) == 0; })) {
    Trace("parallel: LPT%d still sends an earlier chart\n", lpt);
    if (error) *error = "LPT" + std::to_string(lpt) + " still sends an earlier chart";
    return false;
  }
  h.held.insert(lpt);
  return true;
}

void LetGoOfPort(int lpt) {
  PortHolders& h = Holders();
  {
    std::lock_guard lock(h.mutex);
    h.held.erase(lpt);
  }
  h.freed.notify_all();
}

// A port that holds its LPT number while it lives.
class HeldPort final : public ParallelPort {
 public:
  HeldPort(std::unique_ptr<ParallelPort> port, int lpt) : port_(std::move(port)), lpt_(lpt) {}
  ~HeldPort() override {
    port_.reset();  // closed before the next writer opens it
    LetGoOfPort(lpt_);
  }
  bool Write(const uint8_t* data, size_t n) override { return port_->Write(data, n); }

 private:
  std::unique_ptr<ParallelPort> port_;
  int lpt_;
};

}  // namespace

ParallelStallWait::ParallelStallWait(std::function<bool()> keepWaiting)
    : keepWaiting_(std::move(keepWaiting)), outer_(t_stallWait) {
  t_stallWait = this;
}

ParallelStallWait::~ParallelStallWait() {
  t_stallWait = outer_;
}

bool ParallelStallGoesOn() {
  const ParallelStallWait* w = t_stallWait;
  return w != nullptr && w->keepWaiting_ && w->keepWaiting_();
}

void SetParallelWriteTimeoutMs(uint32_t ms) {
  g_timeoutMs = ms ? ms : kParallelWriteTimeoutMs;
}
uint32_t ParallelWriteTimeoutMs() {
  return g_timeoutMs;
}

ParallelDevice ParallelDevicePath(int lpt) {
  const std::string key = "LPT" + std::to_string(lpt);
  const std::string named = GetProfileText(WinIniFile(), "ParallelDevices", key, "", 1024);
  if (!named.empty()) return {named, !UnderDev(named)};
  return {"/dev/lp" + std::to_string(lpt - 1), false};
}

std::unique_ptr<ParallelPort> OpenParallelPath(const std::string& path, bool mayCreate, std::string* error) {
  int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // A capture file takes what a recorder on the port would: every chart,
  // and every command sent between charts, follows what came before.
  if (mayCreate && !UnderDev(path)) flags |= O_CREAT | O_APPEND;
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    // ENXIO: a FIFO that nobody reads.
    if (error) *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<PosixParallelPort>(fd, path);
}

std::unique_ptr<ParallelPort> OpenParallelPort(int lpt, std::string* error) {
  ParallelPortOpener opener;
  {
    std::lock_guard lk(g_openerMutex);
    opener = g_opener;
  }
  if (!HoldPort(lpt, error)) return nullptr;
  std::unique_ptr<ParallelPort> port;
  if (opener) {
    port = opener(lpt);
  } else {
    const ParallelDevice d = ParallelDevicePath(lpt);
    port = OpenParallelPath(d.path, d.mayCreate, error);
  }
  if (!port) {
    LetGoOfPort(lpt);
    return nullptr;
  }
  return std::make_unique<HeldPort>(std::move(port), lpt);
}

ParallelPortOpener SetParallelPortOpener(ParallelPortOpener opener) {
  std::lock_guard lk(g_openerMutex);
  std::swap(opener, g_opener);
  return opener;
}

}  // namespace qv
