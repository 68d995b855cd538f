/*
 * Builds timed, recursive, event and semaphore primitives on std::mutex and condition variables.
 * Each keeps its flags under an inner mutex and notifies only after releasing it. Thread
 * priorities map to Linux nice values. A worker Thread shares a reference-counted State with its
 * body, so the body can outlive the object. The GUI wait markers are atomics and callbacks
 * installed by another layer, and the interprocess lock and shared memory rest on flock over a
 * file or a POSIX shm segment.
 */
#include "sync.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/trace/trace.h"

namespace qv {

namespace {
using Clock = std::chrono::steady_clock;

// Waits on cv until pred holds or the time-out passes; kInfinite waits forever.
template <class Pred>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lk, uint32_t timeoutMs, Pred pred) {
  // Passing kInfinite to wait_for would mean about 49.7 days, so the untimed wait is used instead;
  // it returns only once pred holds.
  if (timeoutMs == kInfinite) {
    cv.wait(lk, pred);
    return true;
  }
  // wait_for with a predicate returns the predicate's final value, so a wake right at the deadline
  // where pred holds still counts as success.
  return cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), pred);
}
}  // namespace

uint32_t TickCount() {
  // The first call fixes the origin, so it returns 0 and later calls count from that moment.
  static const Clock::time_point start = Clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  // The narrowing keeps the value modulo 2^32: at 4294967296 ms the tick reads 0 again.
  return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

// --------------------------------------------------------------------------
void TimedMutex::lock() {
  QV_LOCK_NOTE(__tsan_mutex_pre_lock(Tag(), 0));
  {
    std::unique_lock lk(m_);
    // The count lets unlock skip notify when nobody waits.
    ++waiting_;
    // The predicate is rechecked after each wake, so a spurious wake or another thread taking the
    // lock first sends this one back to waiting.
    cv_.wait(lk, [&] { return !held_; });
    --waiting_;
    held_ = true;
  }
  QV_LOCK_NOTE(__tsan_mutex_post_lock(Tag(), 0, 0));
}

bool TimedMutex::try_lock() {
  return TryLockFor(std::chrono::nanoseconds::zero());
}

bool TimedMutex::TryLockFor(std::chrono::nanoseconds wait) {
  QV_LOCK_NOTE(__tsan_mutex_pre_lock(Tag(), __tsan_mutex_try_lock));
  bool got = false;
  {
    std::unique_lock lk(m_);
    if (!held_) {
      got = true;
    } else if (wait > std::chrono::nanoseconds::zero()) {
      ++waiting_;
      got = cv_.wait_for(lk, wait, [&] { return !held_; });
      --waiting_;
    }
    if (got) held_ = true;
  }
  // A failed attempt carries the failed flag, so the sanitizer does not treat the lock as taken.
  QV_LOCK_NOTE(__tsan_mutex_post_lock(
      Tag(), got ? __tsan_mutex_try_lock : __tsan_mutex_try_lock | __tsan_mutex_try_lock_failed, 0));
  return got;
}

void TimedMutex::unlock() {
  QV_LOCK_NOTE(__tsan_mutex_pre_unlock(Tag(), 0));
  bool wake;
  {
    std::lock_guard lk(m_);
    held_ = false;
    wake = waiting_ > 0;
  }
  // The notify comes after m_ is released so the woken thread can take m_ at once; one waiter is
  // enough because only one can win.
  if (wake) cv_.notify_one();
  QV_LOCK_NOTE(__tsan_mutex_post_unlock(Tag(), 0));
}

unsigned TimedMutex::Waiting() const {
  std::lock_guard lk(m_);
  return waiting_;
}

bool RecursiveTimedMutex::Lock(uint32_t timeoutMs) {
  const auto self = std::this_thread::get_id();
  // Only this thread ever stores its own id: reading it means it owns the mutex.
  if (owner_.load(std::memory_order_relaxed) == self) {
    // depth_ is touched only by the owner, so nested locks skip the inner mutex.
    ++depth_;
    return true;
  }
  std::unique_lock lk(m_);
  if (held_) {
    ++waiting_;
    const bool free = WaitFor(cv_, lk, timeoutMs, [&] { return !held_; });
    --waiting_;
    if (!free) return false;
  }
  held_ = true;
  owner_.store(self, std::memory_order_relaxed);
  depth_ = 1;
  return true;
}

bool RecursiveTimedMutex::Unlock() {
  if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) return false;
  // Example: after two Locks depth is 2; the first Unlock leaves 1 and keeps ownership, the second
  // reaches 0 and frees the mutex.
  if (--depth_ > 0) return true;
  // The owner is cleared while held_ is still true; clearing it after would let a new owner's
  // stored id be wiped by this store.
  owner_.store(std::thread::id{}, std::memory_order_relaxed);
  bool wake;
  {
    std::lock_guard lk(m_);
    held_ = false;
    wake = waiting_ > 0;
  }
  if (wake) cv_.notify_one();
  return true;
}

bool RecursiveTimedMutex::OwnedByCaller() const {
  return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

unsigned RecursiveTimedMutex::Waiting() const {
  std::lock_guard lk(m_);
  return waiting_;
}

MutexGuard::MutexGuard(RecursiveTimedMutex& m, uint32_t timeoutMs) : m_(m), acquired_(m.Lock(timeoutMs)) {}

MutexGuard::~MutexGuard() { Release(); }

// acquired_ is cleared so a manual Release followed by the destructor unlocks only once, and a
// guard whose Lock timed out never unlocks.
void MutexGuard::Release() {
  if (acquired_) {
    m_.Unlock();
    acquired_ = false;
  }
}

// --------------------------------------------------------------------------
Event::Event(bool manualReset, bool initialState) : manual_(manualReset), signaled_(initialState) {}

void Event::Set() {
  {
    std::lock_guard lk(m_);
    signaled_ = true;
  }
  // An auto-reset waiter consumes signaled_ inside its predicate, so one notify suffices; manual
  // reset releases everyone.
  if (manual_)
    cv_.notify_all();
  else
    cv_.notify_one();
}

void Event::Reset() {
  std::lock_guard lk(m_);
  signaled_ = false;
}

void Event::Pulse() {
  {
    std::lock_guard lk(m_);
    signaled_ = false;
    // With no waiters a pulse has no one to release and leaves only the event reset.
    if (waiters_ == 0) return;
    // Bumping the generation limits the release to threads that were already waiting: example,
    // three manual waiters get three tokens, and a thread arriving afterwards records the new
    // generation and cannot take one.
    ++pulseGen_;
    pulseTokens_ = manual_ ? waiters_ : 1;
  }
  cv_.notify_all();
}

WaitResult Event::Wait(uint32_t timeoutMs) {
  std::unique_lock lk(m_);
  // The generation is read before this thread counts as a waiter, so only later pulses can release
  // it.
  const uint64_t gen = pulseGen_;
  ++waiters_;
  bool released = false;
  const bool ok = WaitFor(cv_, lk, timeoutMs, [&] {
    if (signaled_) {
      // Clearing under m_ in the predicate makes exactly one auto-reset waiter pass per Set.
      if (!manual_) signaled_ = false;
      return released = true;
    }
    if (pulseGen_ != gen && pulseTokens_ > 0) {
      --pulseTokens_;
      return released = true;
    }
    return false;
  });
  --waiters_;
  // Tokens left by a pulse whose waiters timed out are dropped once nobody waits.
  if (waiters_ == 0) pulseTokens_ = 0;
  // released is set only when the predicate let this thread through, so a time-out reports Timeout
  // even if ok were true.
  return ok && released ? WaitResult::Signaled : WaitResult::Timeout;
}

bool Event::IsSet() const {
  std::lock_guard lk(m_);
  return signaled_;
}

unsigned Event::Waiting() const {
  std::lock_guard lk(m_);
  return waiters_;
}

// --------------------------------------------------------------------------
Semaphore::Semaphore(long initial, long maximum) : count_(initial), max_(maximum) {}

bool Semaphore::Release(long count) {
  {
    std::lock_guard lk(m_);
    // Example: initial 0, maximum 2: Release(3) fails and the count stays 0; Release(2) makes it
    // 2.
    if (count <= 0 || count_ + count > max_) return false;
    count_ += count;
  }
  // All waiters are woken because a release of several units may satisfy several of them.
  cv_.notify_all();
  return true;
}

WaitResult Semaphore::Wait(uint32_t timeoutMs) {
  std::unique_lock lk(m_);
  if (!WaitFor(cv_, lk, timeoutMs, [&] { return count_ > 0; })) return WaitResult::Timeout;
  --count_;
  return WaitResult::Signaled;
}

long Semaphore::Count() const {
  std::lock_guard lk(m_);
  return count_;
}

// --------------------------------------------------------------------------
namespace {
std::atomic<bool> g_priorityRefusalTraced{false};

void TraceRefusalOnce(const char* what) {
  // exchange returns the old flag, so only the first refusal of either kind is traced per process.
  if (!g_priorityRefusalTraced.exchange(true))
    Trace("%s refused (%s); running at the default priority", what, std::strerror(errno));
}

// Linux nice values stand in for the relative thread priorities; an ordinary
// user may lower but not raise them.
int NiceFor(ThreadPriority p) {
  switch (p) {
    case ThreadPriority::Idle: return 19;
    case ThreadPriority::Lowest: return 10;
    case ThreadPriority::BelowNormal: return 5;
    case ThreadPriority::Normal: return 0;
    case ThreadPriority::AboveNormal: return -5;
    case ThreadPriority::Highest: return -10;
    case ThreadPriority::TimeCritical: return -15;
  }
  // Reached only for values outside the enumerators.
  return 0;
}
}  // namespace

bool SetCurrentThreadPriority(ThreadPriority p) {
  // On Linux setpriority(PRIO_PROCESS, tid) applies to the one thread.
  const auto tid = static_cast<id_t>(gettid());
  // Negative nice values usually need privilege; a refusal is traced and reported as false.
  if (setpriority(PRIO_PROCESS, tid, NiceFor(p)) != 0) {
    TraceRefusalOnce("thread priority");
    return false;
  }
  return true;
}

bool SetProcessPriorityClass(ProcessPriorityClass c) {
  const int nice = c == ProcessPriorityClass::High ? -10 : 0;
  // The caller's process group is tried first, and the process alone only when that is refused.
  if (setpriority(PRIO_PGRP, 0, nice) != 0 && setpriority(PRIO_PROCESS, 0, nice) != 0) {
    TraceRefusalOnce("process priority class");
    return false;
  }
  return true;
}

// Thread's stop event is manual-reset, so this wait does not consume it and later checks still see
// it.
bool SleepOrStop(uint32_t ms, Event& stop) { return stop.Wait(ms) == WaitResult::Signaled; }

// --------------------------------------------------------------------------
namespace {
std::atomic<int> g_guiWaits{0};
std::atomic<bool (*)()> g_guiThreadTest{nullptr};
// Per-thread, so marking one worker never affects another.
thread_local bool t_neverWaitForGui = false;
}  // namespace

void SetGuiThreadTest(bool (*test)()) { g_guiThreadTest = test; }

GuiWaitScope::GuiWaitScope() {
  bool (*test)() = g_guiThreadTest.load();
  // The test runs once here; counted_ lets the destructor undo exactly what was added, even if the
  // installed test changes meanwhile.
  counted_ = test != nullptr && test();
  if (counted_) ++g_guiWaits;
}

GuiWaitScope::~GuiWaitScope() {
  if (counted_) --g_guiWaits;
}

// Saving the previous value lets nested markers unwind without clearing an outer one.
NeverWaitForGui::NeverWaitForGui() : previous_(t_neverWaitForGui) { t_neverWaitForGui = true; }

NeverWaitForGui::~NeverWaitForGui() { t_neverWaitForGui = previous_; }

bool GuiWaitsForWorkers() { return t_neverWaitForGui || g_guiWaits.load() > 0; }

bool OnGuiThread() {
  bool (*test)() = g_guiThreadTest.load();
  return test != nullptr && test();
}

namespace {
std::atomic<void (*)()> g_guiEventPump{nullptr};
std::atomic<int> g_guiTurns{0};
}  // namespace

void SetGuiEventPump(void (*pump)()) {
  g_guiEventPump = pump;
}

void PumpGuiEvents() {
  // Without an installed pump this is a no-op.
  if (void (*pump)() = g_guiEventPump.load()) pump();
}

GuiTurnScope::GuiTurnScope() {
  ++g_guiTurns;
}

GuiTurnScope::~GuiTurnScope() {
  --g_guiTurns;
}

bool GuiTurnsForWorker() {
  return g_guiTurns.load() > 0;
}

// --------------------------------------------------------------------------
struct Thread::State {
  // Manual reset and initially clear: once set, every check by the body sees it.
  Event stop{true, false};
  std::mutex m;
  std::condition_variable cv;
  bool resumed = false;
  bool finished = false;
  int exitCode = -1;
  ThreadPriority pendingPriority = ThreadPriority::Normal;
  bool priorityChanged = false;
  // Stays 0 until the thread records its id; SetPriority checks it.
  pid_t tid = 0;
};

Thread::~Thread() {
  if (!state_) return;
  // With an end limit of 0 the wait just reports whether the body has already finished.
  if (Stop(endLimitMs_) || !thread_.joinable()) return;
  // The body holds its own captures and the state they share with this
  // object, so it runs on safely after this object goes.
  Trace("thread: a thread did not end within %u ms and is left to end on its own", endLimitMs_);
  // Destroying a joinable std::thread terminates the program, so one that did not end in time is
  // detached.
  thread_.detach();
}

bool Thread::Start(Body body, bool suspended, ThreadPriority priority, std::string name) {
  // A Thread starts once; a second Start fails even after the body has ended.
  if (state_) return false;
  auto st = std::make_shared<State>();
  st->resumed = !suspended;
  st->pendingPriority = priority;
  try {
    thread_ = std::thread([st, body = std::move(body), name = std::move(name)]() mutable {
      // Linux thread names hold 15 characters plus the terminator; longer names are refused, so
      // the name is cut.
      if (!name.empty()) pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      {
        std::unique_lock lk(st->m);
        // The id is recorded before the suspended wait, so SetPriority can reach the thread once
        // it is resumed.
        st->tid = gettid();
        st->cv.wait(lk, [&] { return st->resumed; });
      }
      // Applied only after resume, so a priority changed while suspended takes effect here.
      SetCurrentThreadPriority(st->pendingPriority);
      int rc = 0;
      // A stop requested before resume skips the body, and the exit code is 0.
      if (!st->stop.IsSet()) rc = body(st->stop);
      std::lock_guard lk(st->m);
      st->exitCode = rc;
      st->finished = true;
      // notify_all wakes every Join waiting on this state.
      st->cv.notify_all();
    });
  } catch (const std::system_error&) {
    // std::thread throws when no thread can be created; state_ stays empty, so Start may be tried
    // again.
    return false;
  }
  state_ = st;
  return true;
}

void Thread::Resume() {
  if (!state_) return;
  {
    std::lock_guard lk(state_->m);
    state_->resumed = true;
  }
  state_->cv.notify_all();
}

void Thread::SetPriority(ThreadPriority p) {
  if (!state_) return;
  std::lock_guard lk(state_->m);
  state_->pendingPriority = p;
  // Only a running thread is changed now; otherwise the pending value is applied at start, and a
  // finished thread's id may by then belong to another thread.
  if (state_->resumed && state_->tid != 0 && !state_->finished) {
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(state_->tid), NiceFor(p)) != 0)
      TraceRefusalOnce("thread priority");
  }
}

void Thread::RequestStop() {
  if (state_) state_->stop.Set();
}

bool Thread::Join(uint32_t timeoutMs) {
  if (!state_) return true;
  // On the user-interface thread this marks the wait, so workers that ask that thread for
  // something get their fallback instead of deadlocking.
  GuiWaitScope waiting;
  {
    // A thread still suspended only ends once resumed or stopped (Stop does both).
    std::unique_lock lk(state_->m);
    // On time-out the thread stays joinable for a later Join or the destructor.
    if (!WaitFor(state_->cv, lk, timeoutMs, [&] { return state_->finished; })) return false;
  }
  // finished is set just before the body's wrapper returns, so this join blocks only briefly; the
  // check keeps a second Join from joining twice.
  if (thread_.joinable()) thread_.join();
  return true;
}

bool Thread::Stop(uint32_t timeoutMs) {
  RequestStop();
  Resume();  // a suspended thread sees the stop and ends without running
  return Join(timeoutMs);
}

bool Thread::Running() const {
  if (!state_) return false;
  std::lock_guard lk(state_->m);
  return !state_->finished;
}

Event& Thread::StopEvent() {
  // One static, never-set event is shared by every Thread that was never started.
  static Event never(true, false);
  return state_ ? state_->stop : never;
}

int Thread::ExitCode() const {
  if (!state_) return -1;
  std::lock_guard lk(state_->m);
  return state_->exitCode;
}

// --------------------------------------------------------------------------
std::string NamedLock::DefaultFolder() {
  const char* rt = std::getenv("XDG_RUNTIME_DIR");
  // An empty XDG_RUNTIME_DIR counts as unset.
  if (rt && *rt) return rt;
  return "/tmp";
}

NamedLock::Result NamedLock::Acquire(const std::string& name, const std::string& folder) {
  // Dropping any earlier hold first keeps a repeated Acquire from conflicting with this object's
  // own lock.
  Release();
  const std::string path = (folder.empty() ? DefaultFolder() : folder) + "/" + name + ".lock";
  // The lock file is created when missing and never removed; 0666 is narrowed by the umask.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int err = errno;
    Trace("named lock %s: cannot open %s: %s", name.c_str(), path.c_str(), std::strerror(err));
    // errno is restored because Trace may change it.
    errno = err;  // the caller tells the user why
    return Result::Error;
  }
  // Non-blocking: a lock held through another open file description fails at once with
  // EWOULDBLOCK.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? Result::HeldElsewhere : Result::Error;
  }
  fd_ = fd;
  return Result::Acquired;
}

void NamedLock::Release() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }
}

NamedLock::~NamedLock() { Release(); }

// --------------------------------------------------------------------------
// Every process that maps the segment holds a shared flock on it. A process
// that can take the lock exclusively is alone with it (any earlier holder has
// ended, perhaps by crashing), so it starts the segment afresh.
bool SharedMemory::Open(const std::string& name, size_t size) {
  // Closing first releases any earlier mapping and the shared hold that marks this process as a
  // user.
  Close();
  // Openings of one name are serialised by a guard segment, so that the check
  // "am I alone" and the fresh start cannot interleave with another process.
  const std::string guardName = "/" + name + ".guard";
  // The guard segment is created on demand and never removed; only its exclusive flock matters.
  const int guard = ::shm_open(guardName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (guard < 0 || ::flock(guard, LOCK_EX) != 0) {
    Trace("shared memory %s: guard: %s", name.c_str(), std::strerror(errno));
    if (guard >= 0) ::close(guard);
    return false;
  }
  const bool ok = OpenLocked("/" + name, size);
  ::close(guard);  // releases the guard's lock
  return ok;
}

bool SharedMemory::OpenLocked(const std::string& shmName, size_t size) {
  const int fd = ::shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    Trace("shared memory %s: %s", shmName.c_str(), std::strerror(errno));
    return false;
  }
  auto fail = [&] {
    ::close(fd);
    return false;
  };
  // The exclusive lock succeeds only when no other process holds its shared lock on the segment.
  const bool alone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  existed_ = !alone;
  if (alone) {
    // Truncating to 0 and back discards stale contents, so the fresh segment reads as zeros.
    if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) return fail();
  } else {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail();
    // An existing segment smaller than requested is grown, never shrunk.
    if (static_cast<size_t>(st.st_size) < size && ::ftruncate(fd, static_cast<off_t>(size)) != 0) return fail();
  }
  // The shared hold marks this process as a user of the segment.
  if (::flock(fd, LOCK_SH) != 0) return fail();
  // Only size bytes are mapped, even when the segment is larger.
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return fail();
  // Members are set only on success; fail() closes the descriptor, which drops its flock too.
  fd_ = fd;
  data_ = p;
  size_ = size;
  return true;
}

void SharedMemory::Close() {
  if (data_) ::munmap(data_, size_);
  // Closing the descriptor drops this process's shared hold, so once every user has closed, the
  // next opener finds itself alone and starts the segment afresh.
  if (fd_ >= 0) ::close(fd_);
  data_ = nullptr;
  fd_ = -1;
  size_ = 0;
}

SharedMemory::~SharedMemory() { Close(); }

}  // namespace qv
