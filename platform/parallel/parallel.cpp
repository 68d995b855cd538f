#include "parallel.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "platform/profile/profile.h"
#include "platform/sync/sync.h"
#include "platform/trace/trace.h"

namespace qv {
namespace {

std::atomic<uint32_t> g_timeoutMs{kParallelWriteTimeoutMs};
std::mutex g_openerMutex;
ParallelPortOpener g_opener;
thread_local const ParallelStallWait* t_stallWait = nullptr;
// The LPT whose port the calling thread writes to or waits for (0: a port
// opened by its path alone).
thread_local int t_lpt = 0;
// How often a wait for the port looks whether its writer was cancelled.
constexpr uint32_t kCancelSliceMs = 100;

// How long LPT's recorder has taken no data, and that it took some now.
std::uint32_t LptIdleMs(int lpt);
void NoteTaken(int lpt);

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
    uint32_t start = 0, taken = 0;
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
        if (timing) {
          taken = TickCount();
          NoteTaken(t_lpt);
        }
        continue;
      }
      if (!timing) {
        start = taken = TickCount();
        timing = true;
      }
      if (w < 0 && errno != EAGAIN && errno != EINTR) {
        Trace("parallel: writing to %s failed: %s\n", path_.c_str(), std::strerror(errno));
        return false;
      }
      const uint32_t spent = TickCount() - start;
      if (spent >= timeout) {
        // How long the recorder took nothing: on its LPT whoever wrote,
        // else since this write last sent a byte.
        const uint32_t idle = t_lpt != 0 ? LptIdleMs(t_lpt) : TickCount() - taken;
        if (!ParallelStallGoesOn(idle)) {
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
      // the loop waits a little instead of spinning. A cancelled writer
      // (the program ends) hears of it within a slice of the wait.
      if (readyButRefused) ::usleep(1000);
      if (const ParallelTally* tally = CurrentParallelTally(); tally && tally->cancelled.load()) {
        Trace("parallel: the write to %s is given up\n", path_.c_str());
        return false;
      }
      pollfd p{fd_, POLLOUT, 0};
      const int r = ::poll(&p, 1, static_cast<int>(std::min<uint32_t>(timeout - spent, kCancelSliceMs)));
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

// The line of writers of each LPT, process-wide: whether a port holds it,
// the writers waiting for it in the order they asked, and when its recorder
// last took data.
struct PortLine {
  bool held = false;
  std::deque<std::uint64_t> waiting;
  std::uint32_t taken = 0;
};
struct PortHolders {
  std::mutex mutex;
  std::condition_variable freed;
  std::map<int, PortLine> lines;
  std::uint64_t nextTicket = 1;
};
PortHolders& Holders() {
  static PortHolders* holders = new PortHolders;  // outlives every writer
  return *holders;
}

std::uint32_t LptIdleMs(int lpt) {
  PortHolders& h = Holders();
  std::lock_guard lock(h.mutex);
  const auto at = h.lines.find(lpt);
  return at == h.lines.end() ? 0 : TickCount() - at->second.taken;
}

void NoteTaken(int lpt) {
  if (lpt == 0) return;
  PortHolders& h = Holders();
  std::lock_guard lock(h.mutex);
  h.lines[lpt].taken = TickCount();
}

std::uint64_t JoinLine(int lpt) {
  PortHolders& h = Holders();
  std::lock_guard lock(h.mutex);
  const std::uint64_t ticket = h.nextTicket++;
  h.lines[lpt].waiting.push_back(ticket);
  return ticket;
}

void LeaveLine(int lpt, std::uint64_t ticket) {
  PortHolders& h = Holders();
  {
    std::lock_guard lock(h.mutex);
    std::erase(h.lines[lpt].waiting, ticket);
  }
  h.freed.notify_all();
}

// Waits for TICKET's turn on LPT and holds the port; the place in the line
// is left either way. The wait is bounded: one write deadline, or as long as
// the thread's ParallelStallWait says while the port's recorder takes data
// within it. The thread that holds the port (a chart's worker) never waits
// for the user-interface thread: a plain wait, which leaves a worker's
// question asked meanwhile waiting for the user, not answered with its
// default.
bool HoldPort(int lpt, std::uint64_t ticket, std::string* error) {
  PortHolders& h = Holders();
  std::unique_lock lock(h.mutex);
  auto turn = [&] {
    const PortLine& line = h.lines[lpt];
    return !line.held && !line.waiting.empty() && line.waiting.front() == ticket;
  };
  bool held = true;
  const ParallelTally* tally = CurrentParallelTally();
  const auto cancelled = [tally] { return tally && tally->cancelled.load(); };
  for (;;) {
    // A deadline at a time, looking for a cancel in slices of it.
    const std::uint32_t start = TickCount();
    bool got = false;
    for (std::uint32_t spent = 0; !(got = turn()) && !cancelled() && spent < ParallelWriteTimeoutMs();
         spent = TickCount() - start)
      h.freed.wait_for(lock, std::chrono::milliseconds(std::min(kCancelSliceMs, ParallelWriteTimeoutMs() - spent)));
    if (got) break;
    const std::uint32_t idle = TickCount() - h.lines[lpt].taken;
    lock.unlock();
    const int outer = std::exchange(t_lpt, lpt);
    const bool keep = ParallelStallGoesOn(idle);
    t_lpt = outer;
    lock.lock();
    if (turn()) break;
    if (!keep) {
      held = false;
      break;
    }
  }
  PortLine& line = h.lines[lpt];
  std::erase(line.waiting, ticket);
  if (held) {
    line.held = true;
    line.taken = TickCount();
    return true;
  }
  lock.unlock();
  h.freed.notify_all();
  Trace("parallel: LPT%d still sends an earlier chart\n", lpt);
  if (error) *error = "LPT" + std::to_string(lpt) + " still sends an earlier chart";
  return false;
}

void LetGoOfPort(int lpt) {
  PortHolders& h = Holders();
  {
    std::lock_guard lock(h.mutex);
    h.lines[lpt].held = false;
  }
  h.freed.notify_all();
}

// A port that holds its LPT number while it lives, and tells the line when
// its recorder took data.
class HeldPort final : public ParallelPort {
 public:
  HeldPort(std::unique_ptr<ParallelPort> port, int lpt) : port_(std::move(port)), lpt_(lpt) {}
  ~HeldPort() override {
    port_.reset();  // closed before the next writer opens it
    LetGoOfPort(lpt_);
  }
  bool Write(const uint8_t* data, size_t n) override {
    ParallelTally* tally = CurrentParallelTally();
    if (tally && tally->cancelled.load()) return false;
    const int outer = std::exchange(t_lpt, lpt_);
    const bool sent = port_->Write(data, n);
    t_lpt = outer;
    if (!sent) return false;
    NoteTaken(lpt_);
    if (tally) tally->sent.fetch_add(n);
    return true;
  }

 private:
  std::unique_ptr<ParallelPort> port_;
  int lpt_;
};

// Opens LPT for the writer at TICKET, once it holds the port.
std::unique_ptr<ParallelPort> OpenHeld(int lpt, std::uint64_t ticket, std::string* error) {
  ParallelPortOpener opener;
  {
    std::lock_guard lk(g_openerMutex);
    opener = g_opener;
  }
  if (!HoldPort(lpt, ticket, error)) return nullptr;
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

}  // namespace

ParallelStallWait::ParallelStallWait(std::function<bool(std::uint32_t)> keepWaiting,
                                     std::shared_ptr<ParallelTally> tally)
    : keepWaiting_(std::move(keepWaiting)), tally_(std::move(tally)), outer_(t_stallWait) {
  t_stallWait = this;
}

ParallelStallWait::~ParallelStallWait() {
  t_stallWait = outer_;
}

bool ParallelStallGoesOn(std::uint32_t idleMs) {
  const ParallelStallWait* w = t_stallWait;
  if (w == nullptr || !w->keepWaiting_) return false;
  if (w->tally_ && w->tally_->cancelled.load()) return false;
  return w->keepWaiting_(idleMs);
}

ParallelTally* CurrentParallelTally() {
  const ParallelStallWait* w = t_stallWait;
  return w ? w->tally_.get() : nullptr;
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
  return ParallelPortTurn(lpt).Open(error);
}

ParallelPortTurn::ParallelPortTurn(int lpt) : lpt_(lpt), ticket_(JoinLine(lpt)) {}

ParallelPortTurn::~ParallelPortTurn() {
  Leave();
}

ParallelPortTurn::ParallelPortTurn(ParallelPortTurn&& other) noexcept
    : lpt_(other.lpt_), ticket_(std::exchange(other.ticket_, 0)) {}

ParallelPortTurn& ParallelPortTurn::operator=(ParallelPortTurn&& other) noexcept {
  if (this != &other) {
    Leave();
    lpt_ = other.lpt_;
    ticket_ = std::exchange(other.ticket_, 0);
  }
  return *this;
}

void ParallelPortTurn::Leave() {
  if (ticket_ != 0) LeaveLine(lpt_, std::exchange(ticket_, 0));
}

bool ParallelPortTurn::Now() const {
  if (ticket_ == 0) return false;
  PortHolders& h = Holders();
  std::lock_guard lock(h.mutex);
  const PortLine& line = h.lines[lpt_];
  return !line.held && !line.waiting.empty() && line.waiting.front() == ticket_;
}

std::unique_ptr<ParallelPort> ParallelPortTurn::Open(std::string* error) {
  if (ticket_ == 0) {
    if (error) *error = "LPT" + std::to_string(lpt_) + ": no place in its line";
    return nullptr;
  }
  // The place is used up whatever becomes of the opening.
  return OpenHeld(lpt_, std::exchange(ticket_, 0), error);
}

bool AnyParallelPortInUse() {
  PortHolders& h = Holders();
  std::lock_guard lock(h.mutex);
  return std::any_of(h.lines.begin(), h.lines.end(),
                     [](const auto& l) { return l.second.held || !l.second.waiting.empty(); });
}

ParallelPortOpener SetParallelPortOpener(ParallelPortOpener opener) {
  std::lock_guard lk(g_openerMutex);
  std::swap(opener, g_opener);
  return opener;
}

}  // namespace qv
