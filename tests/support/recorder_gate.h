// A gate a fake chart recorder's rows wait at, as at a port that takes
// nothing (paper out, a cable pulled): a test closes it, sees a batch come to
// it, and opens it again.
#pragma once

#include <condition_variable>
#include <mutex>

namespace qvtest {

class RecorderGate {
 public:
  // Closes it; Waited() then tells of batches that come to it from now on.
  void Close() {
    std::lock_guard lock(m_);
    closed_ = true;
    waited_ = 0;
  }
  void Open() {
    {
      std::lock_guard lock(m_);
      closed_ = false;
    }
    released_.notify_all();
  }
  // On the recorder's thread: waits while the gate is closed.
  void Pass() {
    std::unique_lock lock(m_);
    if (closed_) ++waited_;
    released_.wait(lock, [this] { return !closed_; });
  }
  // A batch has come to the closed gate.
  bool Waited() {
    std::lock_guard lock(m_);
    return waited_ > 0;
  }

 private:
  std::mutex m_;
  std::condition_variable released_;
  bool closed_ = false;
  int waited_ = 0;
};

}  // namespace qvtest
