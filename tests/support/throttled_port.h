// The chart recorder's port as a test drives it: a recorder that takes its
// data at a set rate on a clock of its own, or takes nothing while the test
// holds it (paper out). Installed as every LPT port while it lives; what it
// took is the paper.
//
// It behaves as the port does: a write takes what the recorder takes of it
// and waits for the rest; a write that got nothing for its deadline fails,
// unless the writing thread waits on (ParallelStallWait: asked with how long
// the recorder has taken nothing), and a cancelled one fails then too.
// Running, the recorder takes RATE bytes a second of its own clock: the
// clock moves on by what each write takes, so a write never waits in real
// time for its bytes however slow the rate; a test sees how long the paper
// took on that clock. It may run for a BUDGET of bytes and then hold again.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/parallel/parallel.h"

namespace qvtest {

class ThrottledPort {
 public:
  static constexpr std::uint64_t kNoBudget = std::numeric_limits<std::uint64_t>::max();

  ThrottledPort() : s_(std::make_shared<Shared>()) {
    qv::SetParallelPortOpener([s = s_](int) {
      {
        std::lock_guard lock(s->mutex);
        ++s->opened;
      }
      return std::make_unique<Port>(s);
    });
  }
  ~ThrottledPort() {
    qv::SetParallelPortOpener({});
    Run(1e9);  // a writer still there goes on and ends
  }
  ThrottledPort(const ThrottledPort&) = delete;
  ThrottledPort& operator=(const ThrottledPort&) = delete;

  // The recorder takes nothing from now on.
  void Hold() {
    std::lock_guard lock(s_->mutex);
    s_->budget = 0;
  }
  // It takes BYTESPERSECOND, BUDGET bytes more at most, then holds.
  void Run(double bytesPerSecond, std::uint64_t budget = kNoBudget) {
    {
      std::lock_guard lock(s_->mutex);
      s_->rate = bytesPerSecond;
      s_->budget = budget;
    }
    s_->changed.notify_all();
  }
  // What reached the paper, and how many bytes.
  std::string Paper() const {
    std::lock_guard lock(s_->mutex);
    return s_->paper;
  }
  std::uint64_t Taken() const {
    std::lock_guard lock(s_->mutex);
    return s_->paper.size();
  }
  // The bytes of the writes that went whole.
  std::uint64_t WholeWrites() const {
    std::lock_guard lock(s_->mutex);
    return s_->whole;
  }
  // The recorder's clock: seconds it spent taking what it took.
  double Seconds() const {
    std::lock_guard lock(s_->mutex);
    return s_->seconds;
  }
  // Writes that waited for the recorder (it took nothing of them for a
  // while), and writes made on THREAD.
  int Waited() const {
    std::lock_guard lock(s_->mutex);
    return s_->waited;
  }
  int WritesOn(std::thread::id thread) const {
    std::lock_guard lock(s_->mutex);
    const auto at = s_->writers.find(thread);
    return at == s_->writers.end() ? 0 : at->second;
  }
  // Ports opened and closed (a chart's recorder opens one).
  int Opened() const {
    std::lock_guard lock(s_->mutex);
    return s_->opened;
  }
  int Closed() const {
    std::lock_guard lock(s_->mutex);
    return s_->closed;
  }

 private:
  struct Shared {
    mutable std::mutex mutex;
    std::condition_variable changed;
    double rate = 1e9;
    std::uint64_t budget = kNoBudget;
    std::string paper;
    std::uint64_t whole = 0;
    double seconds = 0;
    int waited = 0, opened = 0, closed = 0;
    std::map<std::thread::id, int> writers;
  };

  class Port final : public qv::ParallelPort {
   public:
    explicit Port(std::shared_ptr<Shared> s) : s_(std::move(s)) {}
    ~Port() override {
      std::lock_guard lock(s_->mutex);
      ++s_->closed;
    }
    bool Write(const std::uint8_t* data, std::size_t n) override {
      std::unique_lock lock(s_->mutex);
      ++s_->writers[std::this_thread::get_id()];
      std::size_t done = 0;
      auto since = std::chrono::steady_clock::now();  // the recorder last took a byte
      bool waited = false;
      while (done < n) {
        const std::uint64_t take = std::min<std::uint64_t>(s_->budget, n - done);
        if (take > 0) {
          s_->paper.append(reinterpret_cast<const char*>(data + done), take);
          if (s_->budget != kNoBudget) s_->budget -= take;
          s_->seconds += static_cast<double>(take) / s_->rate;
          done += take;
          since = std::chrono::steady_clock::now();
          continue;
        }
        if (!waited) ++s_->waited;
        waited = true;
        // A deadline at a time; at each one without a byte taken the writer
        // says whether it waits on (asked without the port's lock, as the
        // port asks).
        if (s_->changed.wait_for(lock, std::chrono::milliseconds(qv::ParallelWriteTimeoutMs()),
                                 [&] { return s_->budget > 0; }))
          continue;
        const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
        lock.unlock();
        const bool on = qv::ParallelStallGoesOn(static_cast<std::uint32_t>(idle.count()));
        lock.lock();
        if (!on) return false;
      }
      s_->whole += n;
      return true;
    }

   private:
    std::shared_ptr<Shared> s_;
  };

  std::shared_ptr<Shared> s_;
};

}  // namespace qvtest
