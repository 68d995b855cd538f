#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/sync/sync.h"

using namespace std::chrono_literals;
using qv::Event;
using qv::WaitResult;

namespace {
// Waits (up to 30 s) for done.
template <typename F>
bool WaitUntil(F done) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  return done();
}

// Starts n threads that each wait once on ev, with a time-out no loaded
// machine reaches, and returns once all of them are inside Wait.
struct Waiters {
  std::vector<std::thread> threads;
  std::atomic<int> released{0};
  Event* ev = nullptr;
  int n = 0;
  bool Start(Event& e, int count) {
    ev = &e, n = count;
    for (int i = 0; i < n; ++i)
      threads.emplace_back([this] {
        if (ev->Wait(120000) == WaitResult::Signaled) ++released;
      });
    return WaitUntil([&] { return ev->Waiting() == static_cast<unsigned>(n); });
  }
  // True once exactly `count` waiters were released and the others still wait.
  bool Released(int count) {
    return WaitUntil([&] { return released == count && ev->Waiting() == static_cast<unsigned>(n - count); });
  }
  // Lets those still waiting go (one Set each for an auto-reset event) and joins them all.
  void Join() {
    WaitUntil([&] {
      if (ev->Waiting() == 0) return true;
      if (!ev->IsSet()) ev->Set();
      return false;
    });
    for (auto& t : threads) t.join();
    threads.clear();
    ev->Reset();
  }
  ~Waiters() {
    if (!threads.empty()) Join();
  }
};
}  // namespace

TEST(Event, PulseWakesOnlyCurrentWaiters) {
  struct Case {
    bool manual;
    int waiters;
    int expectReleased;
  } cases[] = {{true, 0, 0}, {true, 3, 3}, {false, 0, 0}, {false, 3, 1}};
  for (const auto& c : cases) {
    Event ev(c.manual);
    Waiters w;
    ASSERT_TRUE(w.Start(ev, c.waiters));
    ev.Pulse();
    EXPECT_TRUE(w.Released(c.expectReleased)) << "manual=" << c.manual << " waiters=" << c.waiters;
    // A pulse leaves the event reset: a later waiter is not released by it.
    EXPECT_FALSE(ev.IsSet());
    EXPECT_EQ(ev.Wait(20), WaitResult::Timeout);
    EXPECT_EQ(w.released, c.expectReleased) << "manual=" << c.manual << " waiters=" << c.waiters;
    w.Join();
  }
}

TEST(Event, SetAndResetSemantics) {
  Event manual(true);
  manual.Set();
  EXPECT_EQ(manual.Wait(0), WaitResult::Signaled);
  EXPECT_EQ(manual.Wait(0), WaitResult::Signaled);  // stays set
  manual.Reset();
  EXPECT_EQ(manual.Wait(10), WaitResult::Timeout);

  Event autoEv(false);
  autoEv.Set();  // no waiter: stays set for the next one
  EXPECT_EQ(autoEv.Wait(0), WaitResult::Signaled);
  EXPECT_EQ(autoEv.Wait(10), WaitResult::Timeout);  // reset itself

  Event one(false);
  Waiters w;
  ASSERT_TRUE(w.Start(one, 3));
  one.Set();
  EXPECT_TRUE(w.Released(1));
  EXPECT_FALSE(one.IsSet());  // the waiter it released reset it
  EXPECT_EQ(w.released, 1);
  w.Join();
}

TEST(RecursiveTimedMutex, RecursionAndTimedOutGuardLeavesOwnerLock) {
  qv::RecursiveTimedMutex m;
  ASSERT_TRUE(m.Lock(0));
  ASSERT_TRUE(m.Lock(0));  // recursive
  std::atomic<bool> guardAcquired{true};
  std::thread other([&] {
    qv::MutexGuard g(m, 30);
    guardAcquired = g.Acquired();
    EXPECT_FALSE(m.Unlock());  // not the owner: refused
  });  // the guard's destructor must not release the owner's lock
  other.join();
  EXPECT_FALSE(guardAcquired);
  EXPECT_TRUE(m.OwnedByCaller());
  EXPECT_TRUE(m.Unlock());
  EXPECT_TRUE(m.OwnedByCaller());  // one level still held
  EXPECT_TRUE(m.Unlock());
  EXPECT_FALSE(m.OwnedByCaller());
  std::thread taker([&] {
    qv::MutexGuard g(m, 1000);
    EXPECT_TRUE(g.Acquired());
  });
  taker.join();
  EXPECT_TRUE(m.Lock(0));
  m.Unlock();
}

// A thread waiting with a time-out wakes when the owner releases its last
// level (not before), and a second waiter when the first lets go in turn:
// both are in long before their time-outs would have let them in.
TEST(RecursiveTimedMutex, WaitersWithTimeOutsWakeAtEachRelease) {
  qv::RecursiveTimedMutex m;
  ASSERT_TRUE(m.Lock(0));
  ASSERT_TRUE(m.Lock(0));
  std::atomic<int> acquired{0};
  auto waiter = [&] {
    if (!m.Lock(30000)) return;
    ++acquired;
    m.Unlock();
  };
  std::thread a(waiter), b(waiter);
  for (int i = 0; i < 10000 && m.Waiting() < 2; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(m.Waiting(), 2u);
  EXPECT_TRUE(m.Unlock());
  EXPECT_EQ(acquired, 0) << "one level is still held";
  EXPECT_TRUE(m.Unlock());
  for (int i = 0; i < 10000 && acquired < 2; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(acquired, 2);
  a.join();
  b.join();
  EXPECT_EQ(m.Waiting(), 0u);
}

// A timed lock times out while another thread holds the mutex, and a thread
// waiting with a time-out takes it as soon as the holder lets go.
TEST(TimedMutex, ATimedLockTimesOutWhileHeldAndTakesItOnceFree) {
  qv::TimedMutex m;
  std::unique_lock held(m);
  std::atomic<bool> refused{false};
  std::atomic<int> taken{-1};
  std::thread other([&] {
    std::unique_lock lock(m, std::defer_lock);
    EXPECT_FALSE(lock.try_lock());
    EXPECT_FALSE(lock.try_lock_for(20ms));
    refused = true;
    taken = lock.try_lock_for(120s) ? 1 : 0;
  });
  EXPECT_TRUE(WaitUntil([&] { return refused && m.Waiting() == 1; }));
  EXPECT_EQ(taken, -1);
  held.unlock();
  other.join();
  EXPECT_EQ(taken, 1);
  EXPECT_TRUE(m.try_lock());
  m.unlock();
}

TEST(Semaphore, CountsToItsMaximumAndTimesOut) {
  qv::Semaphore s(0, 2);
  EXPECT_EQ(s.Wait(10), WaitResult::Timeout);
  EXPECT_TRUE(s.Release());
  EXPECT_TRUE(s.Release());
  EXPECT_FALSE(s.Release());  // would exceed the maximum
  EXPECT_EQ(s.Count(), 2);
  EXPECT_EQ(s.Wait(0), WaitResult::Signaled);
  EXPECT_EQ(s.Wait(0), WaitResult::Signaled);
  EXPECT_EQ(s.Wait(10), WaitResult::Timeout);
  // Releases made while nobody waits are kept (unlike a pulse).
  std::thread producer([&] { s.Release(); });
  producer.join();
  EXPECT_EQ(s.Wait(1000), WaitResult::Signaled);
}

TEST(Thread, SuspendedResumeAndCooperativeStop) {
  std::atomic<int> runs{0};
  {
    qv::Thread t;
    ASSERT_TRUE(t.Start([&](Event&) { return ++runs, 6; }, true, qv::ThreadPriority::TimeCritical));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(runs, 0);  // suspended
    t.Resume();
    ASSERT_TRUE(t.Join(30000));
    EXPECT_EQ(t.ExitCode(), 6);
    EXPECT_EQ(runs, 1);
  }
  {
    qv::Thread t;  // stopped before it ever ran: the body never runs
    ASSERT_TRUE(t.Start([&](Event&) { return ++runs; }, true));
    EXPECT_TRUE(t.Stop(30000));
    EXPECT_EQ(runs, 1);
  }
  {
    qv::Thread t;  // a sleeping worker wakes on the stop at once
    ASSERT_TRUE(t.Start([](Event& stop) {
      while (!qv::SleepOrStop(600000, stop)) {
      }
      return 0;
    }));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(t.Join(20));  // still running: a join times out
    EXPECT_TRUE(t.Stop(60000));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 120s);  // well inside the 10 min sleep
  }
}

// A body that does not heed its stop holds its owner's end at most the end
// limit; it then runs on with what it captured and ends on its own.
TEST(Thread, TheDestructorWaitsAtMostItsEndLimit) {
  auto release = std::make_shared<Event>(true, false);
  auto started = std::make_shared<Event>(true, false);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  {
    qv::Thread t;
    t.SetEndLimit(0);
    ASSERT_TRUE(t.Start([release, started, ended](Event&) {
      started->Set();
      release->Wait();
      *ended = true;
      return 0;
    }));
    ASSERT_EQ(started->Wait(30000), WaitResult::Signaled);
  }
  EXPECT_FALSE(*ended);  // the destructor came back while the body still waited
  release->Set();
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!*ended && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(*ended);
}

TEST(Priorities, RefusalIsNeverFatal) {
  // Whether raising is allowed depends on the user; lowering always is.
  qv::SetProcessPriorityClass(qv::ProcessPriorityClass::High);
  qv::SetProcessPriorityClass(qv::ProcessPriorityClass::Normal);
  std::thread t([] { EXPECT_TRUE(qv::SetCurrentThreadPriority(qv::ThreadPriority::Idle)); });
  t.join();
}

namespace {
std::string LockFolder() {
  std::string d = "/tmp/qv_lock_test_" + std::to_string(getpid());
  mkdir(d.c_str(), 0700);
  return d;
}
}  // namespace

TEST(NamedLock, ExclusiveInProcessAndFreedWhenTheHolderIsKilled) {
  const std::string folder = LockFolder();
  {
    qv::NamedLock a, b;
    EXPECT_EQ(a.Acquire("LBDLLINUSE", folder), qv::NamedLock::Result::Acquired);
    EXPECT_EQ(b.Acquire("LBDLLINUSE", folder), qv::NamedLock::Result::HeldElsewhere);
    a.Release();
    EXPECT_EQ(b.Acquire("LBDLLINUSE", folder), qv::NamedLock::Result::Acquired);
  }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    qv::NamedLock held;
    const char ok = held.Acquire("LBDLLINUSE", folder) == qv::NamedLock::Result::Acquired ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    for (;;) pause();
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  qv::NamedLock mine;
  EXPECT_EQ(mine.Acquire("LBDLLINUSE", folder), qv::NamedLock::Result::HeldElsewhere);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(mine.Acquire("LBDLLINUSE", folder), qv::NamedLock::Result::Acquired);
  EXPECT_EQ(qv::NamedLock().Acquire("x", "/nonexistent/folder"), qv::NamedLock::Result::Error);
}

TEST(SharedMemory, SeenByASecondProcessAndFreshAfterACrash) {
  const std::string name = "qv_shm_test_" + std::to_string(getpid());
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    qv::SharedMemory shm;
    char r = 'n';
    if (shm.Open(name, 4096) && !shm.ExistedBefore()) {
      std::memcpy(shm.Data(), "terminate=0", 12);
      r = 'y';
    }
    (void)!write(ready[1], &r, 1);
    char c;
    (void)!read(done[0], &c, 1);
    _exit(std::memcmp(shm.Data(), "terminate=1", 12) == 0 ? 0 : 3);
  }
  char r = 0;
  ASSERT_EQ(read(ready[0], &r, 1), 1);
  ASSERT_EQ(r, 'y');
  {
    qv::SharedMemory second;
    ASSERT_TRUE(second.Open(name, 4096));
    EXPECT_TRUE(second.ExistedBefore());
    EXPECT_STREQ(static_cast<const char*>(second.Data()), "terminate=0");  // not zeroed
    std::memcpy(second.Data(), "terminate=1", 12);
    (void)!write(done[1], "x", 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Every user is gone (as after a crash): the next one starts afresh.
  qv::SharedMemory again;
  ASSERT_TRUE(again.Open(name, 4096));
  EXPECT_FALSE(again.ExistedBefore());
  EXPECT_EQ(static_cast<const char*>(again.Data())[0], 0);
  again.Close();
  shm_unlink(("/" + name).c_str());
  shm_unlink(("/" + name + ".guard").c_str());
}
