#include "userfunc/user_function_library.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/paths.h"
#include "platform/sync/sync.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "userfunc/host_protocol.h"
#include "userfunc/user_function_check.h"
#include "userfunc/user_function_files.h"

extern char** environ;

namespace qv {

namespace {

using Clock = std::chrono::steady_clock;
using FileId = std::pair<std::uint64_t, std::uint64_t>;

constexpr unsigned kDefaultHangLimitMs = 3000;
// How long a host may take to start and load its library: the check has
// already seen the library load, so this only bounds a machine under load.
constexpr unsigned kStartLimitMs = 15000;
constexpr unsigned kStrUnloadable = 36405;
constexpr unsigned kStrStageInit = 36411;
constexpr unsigned kStrStageWaveforms = 36412;
constexpr unsigned kStrHowCrashed = 36422;
constexpr unsigned kStrHowAborted = 36423;
constexpr unsigned kStrHowExited = 36424;
constexpr unsigned kStrHowHung = 36425;
constexpr unsigned kStrHowLost = 36426;
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Never destroyed: a host whose caller was not waited for (a worker given up
// by its dialog) can still end while the program's statics are torn down.
std::mutex g_lock;
std::string& g_hostPath = *new std::string;
std::atomic<unsigned> g_hangLimitMs{kDefaultHangLimitMs};
std::map<FileId, int>& g_inUse = *new std::map<FileId, int>;  // hosts running each file

bool IdOf(const std::string& path, FileId* id) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  *id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return true;
}

std::string AbsoluteLibraryPath(const std::string& path) {
  std::string p = FindFileNoCase(FromStoredPath(path));
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(p, ec);
  return ec ? p : absolute.string();
}

// When a call must be answered: the hang limit after it was sent, or, while
// the host reports rows done in its progress block, after the last row it
// was seen to finish (a long call that moves on is no hung one).
class Deadline {
 public:
  explicit Deadline(unsigned ms, const ufhost::SharedBlock* progress = nullptr)
      : at_(Clock::now() + std::chrono::milliseconds(ms)), progress_(progress) {}
  bool Passed(Clock::time_point now) {
    if (progress_) {
      const std::uint32_t done =
          std::atomic_ref<std::uint32_t>(const_cast<std::uint32_t&>(progress_->done)).load(std::memory_order_acquire);
      if (done != seen_) {
        seen_ = done;
        at_ = now + std::chrono::milliseconds(UserFunctionHangLimit());
      }
    }
    return now >= at_;
  }
  // How long to wait before looking again.
  int WaitMs(Clock::time_point now) const {
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(at_ - now).count();
    if (progress_) wait = std::min<long long>(wait, std::max(1u, UserFunctionHangLimit() / 8));
    return static_cast<int>(std::max<long long>(wait, 0));
  }

 private:
  Clock::time_point at_;
  const ufhost::SharedBlock* progress_;
  std::uint32_t seen_ = 0;
};

std::atomic<unsigned> g_guiExchanges{0};

// Counts what the GUI thread would wait for itself: none, once every such
// wait is handed to the hand-off thread.
void CountIfOnGuiThread() {
  if (OnGuiThread()) ++g_guiExchanges;
}

// Where the GUI thread's exchanges with a host (and its loads) run: it waits
// for them with its event loop turning, so a function that takes the hang
// limit to fail freezes no window. One thread serves every request in turn;
// it never asks the GUI thread for anything, so the wait always ends with the
// exchange, which its own limits bound. Never destroyed, like the registries
// above: it may still be waiting for work while the program's statics go.
class GuiHandOff {
 public:
  static GuiHandOff& Get() {
    static GuiHandOff* handOff = new GuiHandOff;
    return *handOff;
  }

  void Run(const std::function<void()>& work) {
    Job job;
    job.work = &work;
    bool handed = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (!started_) {
        try {
          std::thread([this] { Serve(); }).detach();
          started_ = true;
        } catch (const std::system_error&) {
        }
      }
      if (started_) {
        queue_.push_back(&job);
        queued_.fetch_add(1, std::memory_order_release);
      }
      handed = started_;
    }
    if (!handed) {
      work();  // no thread to hand it to: the wait is the exchange's own
      return;
    }
    ready_.notify_one();
    // Paints, timers and posted calls go on meanwhile; what must not start
    // or end under the exchange sees the turn.
    GuiTurnScope turning;
    SpinFor([&job] { return job.done.load(std::memory_order_acquire); });
    std::unique_lock<std::mutex> guard(lock_);
    while (!done_.wait_for(guard, kTurn, [&job] { return job.done.load(); })) {
      guard.unlock();
      PumpGuiEvents();
      guard.lock();
    }
    if (job.error) std::rethrow_exception(job.error);
  }

 private:
  struct Job {
    const std::function<void()>* work = nullptr;
    std::atomic<bool> done{false};
    std::exception_ptr error;
  };
  // How long the GUI thread waits between two turns of its event loop.
  static constexpr std::chrono::milliseconds kTurn{10};
  // Most exchanges take well under a millisecond: both threads look for the
  // other's part that long before they sleep, so that a batch does not pay
  // two wake-ups on top of the host's.
  static constexpr std::chrono::microseconds kSpin{1000};

  template <class Ready>
  static void SpinFor(Ready ready) {
    const auto until = Clock::now() + kSpin;
    while (!ready() && Clock::now() < until) std::this_thread::yield();
  }

  void Serve() {
    NeverWaitForGui never;
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      if (queue_.empty()) {
        guard.unlock();
        SpinFor([this] { return queued_.load(std::memory_order_acquire) > 0; });
        guard.lock();
      }
      ready_.wait(guard, [this] { return !queue_.empty(); });
      Job* job = queue_.front();
      queue_.pop_front();
      queued_.fetch_sub(1, std::memory_order_relaxed);
      guard.unlock();
      try {
        (*job->work)();
      } catch (...) {
        job->error = std::current_exception();
      }
      guard.lock();
      job->done.store(true, std::memory_order_release);
      done_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable ready_;
  std::condition_variable done_;
  std::deque<Job*> queue_;
  std::atomic<int> queued_{0};  // the queue's length, for a look without the lock
  bool started_ = false;
};

// Runs WORK here, or, on the GUI thread, on the hand-off thread while the
// GUI thread's event loop turns.
template <class Work>
auto OffGuiThread(Work&& work) -> decltype(work()) {
  if (!OnGuiThread()) return work();
  decltype(work()) result{};
  GuiHandOff::Get().Run([&] { result = work(); });
  return result;
}

}  // namespace

unsigned UserFunctionExchangesOnGuiThread() {
  return g_guiExchanges;
}

// The host process of one loaded library and the socket to it. Calls from
// several threads take turns; each waits for the host at most the hang limit.
class UserFunctionHost {
 public:
  UserFunctionHost(const std::string& library, FileId id) : id_(id), name_(UserFunctionDisplayName(library)) {}
  ~UserFunctionHost();

  // Starts the host on LIBRARY; the exports it found as functions, or
  // nothing with WHY set.
  bool Start(const std::string& library, std::uint32_t* exports, std::string* why);
  bool Init() { return Simple({ufhost::kInit, 0, 0, 0}, kStrStageInit); }
  bool Waveforms(const std::int16_t* w1, const std::int16_t* w2, const std::int16_t* w3, const std::int16_t* w4,
                 int points);
  bool Call(const double* in, double* out, std::size_t rows, bool chained = false);
  bool Failed() const { return failed_; }
  std::string TakeMessage() {
    std::lock_guard<std::mutex> guard(messageLock_);
    return std::exchange(message_, {});
  }
  void SetHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> guard(messageLock_);
    handler_ = std::move(handler);
  }

 private:
  // Sends REQUEST with its payload and reads the reply and its payload, all
  // within the hang limit; a host that does not keep to that is ended and
  // failed with ENTRY (what the user is told was running).
  bool Exchange(const ufhost::Request& request, std::span<const iovec> payload, void* answer, std::size_t answerSize,
                const std::string& entry, const ufhost::SharedBlock* progress = nullptr);
  bool Simple(const ufhost::Request& request, unsigned entryId) {
    if (failed_) return false;
    MutexGuard guard(lock_, UserFunctionHangLimit() + 1000);
    if (!guard.Acquired()) return false;
    return Exchange(request, {}, nullptr, 0, LoadString(entryId));
  }
  bool Transfer(bool sending, const iovec* vectors, int count, Deadline& deadline);
  void Fail(bool hung, const std::string& entry);
  // Ends the host's process group and reaps the host; its status when it
  // could be reaped.
  std::optional<int> End(bool kill);

  const FileId id_;
  const std::string name_;
  // A mutex of our own rather than std::timed_mutex, whose timed lock the
  // thread sanitizer of this compiler does not see (it reports every unlock).
  RecursiveTimedMutex lock_;
  int fd_ = -1;
  pid_t pid_ = -1;
  ufhost::SharedBlock* block_ = nullptr;  // shared with the host; null when it could not be made
  std::atomic<bool> failed_{false};
  const std::int16_t* waves_[4] = {};
  std::uint32_t points_ = 0;  // samples of each waveform sent before a call; 0: none
  std::mutex messageLock_;
  std::string message_;
  std::function<void()> handler_;
};

UserFunctionHost::~UserFunctionHost() {
  End(false);
  if (block_) ::munmap(block_, sizeof(ufhost::SharedBlock));
  std::lock_guard<std::mutex> guard(g_lock);
  if (--g_inUse[id_] <= 0) g_inUse.erase(id_);
}

bool UserFunctionHost::Start(const std::string& library, std::uint32_t* exports, std::string* why) {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_inUse[id_];
  }
  CountIfOnGuiThread();
  *why = LoadString(kStrUnloadable);
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, sv[1], STDIN_FILENO);
  // Whoever started the program may read its output streams: nothing of the
  // library reaches them. The host keeps what the library writes in a file
  // of its own, cut at a size (host_protocol.h).
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // The shared block: a host without one still works, through the socket alone.
  const int shared = ::memfd_create("quorva-ufhost", MFD_CLOEXEC);
  if (shared >= 0 && ::ftruncate(shared, sizeof(ufhost::SharedBlock)) == 0) {
    void* block = ::mmap(nullptr, sizeof(ufhost::SharedBlock), PROT_READ | PROT_WRITE, MAP_SHARED, shared, 0);
    if (block != MAP_FAILED) block_ = static_cast<ufhost::SharedBlock*>(block);
  }
  if (block_) ::posix_spawn_file_actions_adddup2(&actions, shared, ufhost::kBlockFd);
  ::posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGCHLD);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setsigdefault(&attr, &defaults);
  ::posix_spawnattr_setpgroup(&attr, 0);  // a group of its own: ending it ends what the library started
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const std::string host = UserFunctionHostPath();
  const std::string parent = std::to_string(::getpid());
  const std::string blockFd = std::to_string(ufhost::kBlockFd);
  std::vector<char*> argv = {const_cast<char*>(host.c_str()), const_cast<char*>(library.c_str()),
                             const_cast<char*>(parent.c_str())};
  if (block_) argv.push_back(const_cast<char*>(blockFd.c_str()));
  argv.push_back(nullptr);
  const int rc = ::posix_spawn(&pid_, host.c_str(), &actions, &attr, argv.data(), environ);
  if (shared >= 0) ::close(shared);  // the mapping stays
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  ::close(sv[1]);
  fd_ = sv[0];
  if (rc != 0) {
    pid_ = -1;
    return false;
  }
  ufhost::Reply hello;
  iovec v{&hello, sizeof hello};
  Deadline deadline(std::max(kStartLimitMs, UserFunctionHangLimit()));
  if (!Transfer(false, &v, 1, deadline) || hello.status != 0) {
    End(true);
    return false;
  }
  *exports = hello.rows;
  why->clear();
  return true;
}

bool UserFunctionHost::Waveforms(const std::int16_t* w1, const std::int16_t* w2, const std::int16_t* w3,
                                 const std::int16_t* w4, int points) {
  if (failed_) return false;
  MutexGuard guard(lock_, UserFunctionHangLimit() + 1000);
  if (!guard.Acquired()) return false;
  // Every waveform the caller has goes to the library, and a null pointer for
  // each it lacks (a sonde of two or three waveforms).
  const bool sized = points > 0 && static_cast<std::uint32_t>(points) <= ufhost::kMaxPoints;
  const std::int16_t* const given[4] = {w1, w2, w3, w4};
  std::uint32_t present = 0;
  for (std::uint32_t k = 0; k < 4; ++k) {
    waves_[k] = sized ? given[k] : nullptr;
    if (waves_[k]) present |= 1u << k;
  }
  points_ = present ? static_cast<std::uint32_t>(points) : 0;
  const ufhost::Request r{ufhost::kWaveforms, 0, static_cast<std::uint32_t>(std::max(points, 0)), present};
  return Exchange(r, {}, nullptr, 0, LoadString(kStrStageWaveforms));
}

bool UserFunctionHost::Call(const double* in, double* out, std::size_t rows, bool chained) {
  std::optional<MutexGuard> guard;
  bool ok = !failed_;
  if (ok) {
    guard.emplace(lock_, UserFunctionHangLimit() + 1000);
    ok = guard->Acquired();
  }
  std::size_t done = 0;
  while (ok && done < rows) {
    const std::size_t n = std::min<std::size_t>(rows - done, ufhost::kMaxRows);
    double* answer = out + done * ufhost::kValues;
    const std::size_t bytes = n * ufhost::kValues * sizeof(double);
    if (chained && done > 0) std::copy_n(answer - 4, 4, answer + 12);
    std::vector<iovec> payload;
    for (int w = 0; w < 4 && points_; ++w)
      if (waves_[w]) payload.push_back({const_cast<std::int16_t*>(waves_[w]), points_ * sizeof(std::int16_t)});
    std::uint32_t flags = chained ? ufhost::kChained : 0u;
    if (block_) {
      // The rows go through the shared block; the socket carries only the request.
      std::memcpy(block_->in, in + done * ufhost::kValues, bytes);
      std::memcpy(block_->out, answer, bytes);  // what the caller's outputs held
      std::atomic_ref<std::uint32_t>(block_->done).store(0, std::memory_order_release);
      flags |= ufhost::kInBlock;
    } else {
      payload.push_back({const_cast<double*>(in + done * ufhost::kValues), bytes});
      // What the caller's outputs held: a function that leaves one alone leaves it as it was.
      payload.push_back({answer, bytes});
    }
    const ufhost::Request r{ufhost::kCall, static_cast<std::uint32_t>(n), points_, flags};
    ok = Exchange(r, payload, block_ ? nullptr : answer, block_ ? 0 : bytes, "UserFunction()", block_);
    if (ok && block_) std::memcpy(answer, block_->out, bytes);
    if (!ok && block_) {
      // The rows the host finished before it failed keep what it made of
      // them; that row and every later one hold no value.
      const std::size_t finished =
          std::min<std::size_t>(n, std::atomic_ref<std::uint32_t>(block_->done).load(std::memory_order_acquire));
      std::copy_n(block_->out, finished * ufhost::kValues, answer);
      done += finished;
      break;
    }
    if (ok) done += n;
  }
  if (!ok) std::fill(out + done * ufhost::kValues, out + rows * ufhost::kValues, kNone);
  return ok;
}

bool UserFunctionHost::Exchange(const ufhost::Request& request, std::span<const iovec> payload, void* answer,
                                std::size_t answerSize, const std::string& entry, const ufhost::SharedBlock* progress) {
  if (failed_) return false;
  CountIfOnGuiThread();
  Deadline deadline(UserFunctionHangLimit(), progress);
  std::vector<iovec> out = {{const_cast<ufhost::Request*>(&request), sizeof request}};
  out.insert(out.end(), payload.begin(), payload.end());
  ufhost::Reply reply;
  iovec head{&reply, sizeof reply};
  bool ok = Transfer(true, out.data(), static_cast<int>(out.size()), deadline) && Transfer(false, &head, 1, deadline);
  if (ok && reply.status == 0 && answerSize) {
    iovec body{answer, answerSize};
    ok = reply.rows == request.rows && Transfer(false, &body, 1, deadline);
  }
  if (ok) return reply.status == 0;
  Fail(deadline.Passed(Clock::now()), entry);
  return false;
}

bool UserFunctionHost::Transfer(bool sending, const iovec* vectors, int count, Deadline& deadline) {
  std::vector<iovec> left(vectors, vectors + count);
  std::size_t first = 0;
  while (first < left.size()) {
    if (left[first].iov_len == 0) {
      ++first;
      continue;
    }
    const auto now = Clock::now();
    if (deadline.Passed(now)) return false;
    pollfd p{fd_, static_cast<short>(sending ? POLLOUT : POLLIN), 0};
    const int ready = ::poll(&p, 1, deadline.WaitMs(now));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready == 0) continue;  // the deadline decides
    ssize_t n;
    if (sending) {
      msghdr m{};
      m.msg_iov = left.data() + first;
      m.msg_iovlen = left.size() - first;
      n = ::sendmsg(fd_, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
    } else {
      n = ::readv(fd_, left.data() + first, static_cast<int>(left.size() - first));
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;  // the host is gone
    auto done = static_cast<std::size_t>(n);
    while (done > 0) {
      const std::size_t take = std::min(done, left[first].iov_len);
      left[first].iov_base = static_cast<char*>(left[first].iov_base) + take;
      left[first].iov_len -= take;
      done -= take;
      if (left[first].iov_len == 0) ++first;
    }
  }
  return true;
}

void UserFunctionHost::Fail(bool hung, const std::string& entry) {
  if (failed_.exchange(true)) return;
  const std::optional<int> status = End(hung);
  std::string how;
  if (hung) {
    how = FormatC(LoadString(kStrHowHung).c_str(), entry.c_str(), UserFunctionHangLimit() / 1000.0);
  } else if (status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGABRT) {
    how = FormatC(LoadString(kStrHowAborted).c_str(), entry.c_str());
  } else if (status && WIFSIGNALED(*status)) {
    const char* signal = ::strsignal(WTERMSIG(*status));
    how = FormatC(LoadString(kStrHowCrashed).c_str(), entry.c_str(), signal ? signal : "?");
  } else if (status && WIFEXITED(*status)) {
    how = FormatC(LoadString(kStrHowExited).c_str(), entry.c_str(), WEXITSTATUS(*status));
  } else {
    how = FormatC(LoadString(kStrHowLost).c_str(), entry.c_str());
  }
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> guard(messageLock_);
    message_ = FormatC(LoadString(kStrUserFunctionFailed).c_str(), name_.c_str(), how.c_str());
    handler = handler_;
  }
  if (handler) handler();
}

std::optional<int> UserFunctionHost::End(bool kill) {
  if (fd_ >= 0) ::close(fd_);  // a host that is well ends at this
  fd_ = -1;
  if (pid_ <= 0) return std::nullopt;
  std::optional<int> status;
  // A host that ended by itself has done so by the time its socket closed;
  // one that has not is ended (a stop gives it a moment to finish first).
  const auto grace = Clock::now() + std::chrono::milliseconds(kill ? 0 : 200);
  const auto limit = Clock::now() + std::chrono::seconds(5);
  bool killed = false;
  for (;;) {
    int st = 0;
    const pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status = st;
      break;
    }
    if (r < 0 && errno != EINTR) break;
    const auto now = Clock::now();
    if (!killed && (kill || now >= grace)) {
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      killed = true;
      if (kill) continue;
    }
    if (now >= limit) break;  // left to the kernel; never waited on for good
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(-pid_, SIGKILL);  // whatever the library started goes with it
  pid_ = -1;
  return status;
}

std::string UserFunctionHostPath() {
  {
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_hostPath.empty()) return g_hostPath;
  }
  return JoinPath(HelperProgramFolder(), "quorva-ufhost");
}

void SetUserFunctionHostPath(std::string path) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_hostPath = std::move(path);
}

void SetUserFunctionHangLimit(unsigned ms) {
  g_hangLimitMs = ms ? ms : kDefaultHangLimitMs;
}

unsigned UserFunctionHangLimit() {
  return g_hangLimitMs;
}

}  // namespace qv

bool UserFunctionEntryCall::operator()(double* in, double* out) const {
  if (!host_) return false;
  return qv::OffGuiThread([&] { return host_->Call(in, out, 1); });
}

bool UserInitCall::operator()() const {
  return host_ && qv::OffGuiThread([&] { return host_->Init(); });
}

bool UserInitWaveformsCall::operator()(const std::int16_t* w1, const std::int16_t* w2, const std::int16_t* w3,
                                       const std::int16_t* w4, int points) const {
  return host_ && qv::OffGuiThread([&] { return host_->Waveforms(w1, w2, w3, w4, points); });
}

bool UserFunctionLibrary::Load(const std::string& path, UserFunctionCaller caller, bool tell) {
  Unload();
  path_ = path.empty() ? std::string() : qv::AbsoluteLibraryPath(path);
  qv::FileId id;
  bool accepted = !path_.empty() && qv::IdOf(path_, &id);
  std::string why;
  std::uint32_t exports = 0;
  if (accepted) {
    // The check and the host's start may take seconds: the GUI thread does
    // not wait for them with its window frozen.
    std::shared_ptr<qv::UserFunctionHost> host;
    const std::string library = path_;
    accepted = qv::OffGuiThread([&] {
      // The library runs in a check process first: one that fails there on
      // the inputs it is tried with is never started for a log.
      qv::CountIfOnGuiThread();
      const qv::UserFunctionVerdict verdict = qv::CheckUserFunctionLibrary(library);
      why = verdict.what;
      if (!verdict.passed) return false;
      host = std::make_shared<qv::UserFunctionHost>(library, id);
      return host->Start(library, &exports, &why);
    });
    host_ = std::move(host);
  }
  if (accepted) {
    namespace h = qv::ufhost;
    const bool waves = caller != UserFunctionCaller::kChannelDocument && caller != UserFunctionCaller::kFlowmeter &&
                       (exports & h::kExportsInitWaveforms);
    if (exports & h::kExportsUserFunction) userFunction.host_ = host_;
    if (exports & h::kExportsInit) init.host_ = host_;
    if (waves) initWaveforms.host_ = host_;
    accepted = userFunction && (caller != UserFunctionCaller::kLasExport || init) &&
               (caller != UserFunctionCaller::kSonicDocument || initWaveforms);
  }
  if (accepted) return true;
  Unload();
  refusal_ = why;
  if (tell && caller != UserFunctionCaller::kLasExport)
    qv::ShowMessageText(kStrUserProcessRefused, RefusalText(), qv::MB_OK);
  return false;
}

std::string UserFunctionLibrary::RefusalText() const {
  const std::string text = qv::LoadString(kStrUserProcessRefused);
  return refusal_.empty() ? text : text + "\n" + refusal_;
}

void UserFunctionLibrary::Unload() {
  refusal_.clear();
  userFunction = {};
  init = {};
  initWaveforms = {};
  host_.reset();
}

bool UserFunctionLibrary::CallRows(const double* in, double* out, std::size_t rows, bool chained) const {
  if (!userFunction) return false;
  return qv::OffGuiThread([&] { return host_->Call(in, out, rows, chained); });
}

bool UserFunctionLibrary::Failed() const {
  return host_ && host_->Failed();
}

std::string UserFunctionLibrary::TakeFailureMessage() {
  return host_ ? host_->TakeMessage() : std::string();
}

void UserFunctionLibrary::SetFailureHandler(std::function<void()> handler) {
  if (host_) host_->SetHandler(std::move(handler));
}

bool UserFunctionLibraryInUse(const std::string& path) {
  qv::FileId id;
  if (!qv::IdOf(path, &id)) return false;
  std::lock_guard<std::mutex> guard(qv::g_lock);
  return qv::g_inUse.count(id) != 0;
}
