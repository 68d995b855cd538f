// The chart recorder's port as a FIFO that the test reads, as a recorder
// would: what was read is the paper.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/parallel/parallel.h"
#include "tests/support/test_files.h"

namespace qvtest {

// The reader can stop taking data (paper out, a cable pulled) and take it
// again. Installed as every LPT port while it lives.
class PaperFifo {
 public:
  explicit PaperFifo(const std::string& dir) : path_(qv::test::MakeFifo(dir, "lpt1")) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(fd_, 0) << path_;
    reader_ = std::thread([this] { Read(); });
    qv::SetParallelPortOpener([path = path_](int) { return qv::OpenParallelPath(path, false); });
  }
  ~PaperFifo() {
    qv::SetParallelPortOpener({});
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    reader_.join();
    ::close(fd_);
  }
  void TakeData(bool take) {
    {
      std::lock_guard lock(mutex_);
      taking_ = take;
    }
    changed_.notify_all();
  }
  // The paper of the charts whose recorders have gone (all they sent, once
  // the reader has met the end of it), and a fresh sheet for the next. The
  // reader meets an end whenever no writer has the port open, also while a
  // chart made after another waits for its turn to open it: only an end met
  // once every writer has let the port go ends the paper.
  std::string TakePaper() {
    TakeData(true);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (qv::AnyParallelPortInUse() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(qv::AnyParallelPortInUse()) << "a chart still holds the port";
    std::unique_lock lock(mutex_);
    const int ends = ends_;
    EXPECT_TRUE(changed_.wait_for(lock, std::chrono::seconds(60), [&] { return ends_ > ends; }));
    return std::exchange(paper_, {});
  }
  // How many times the reader has met the end of what was sent with no
  // recorder left on the port; it counts on while none is.
  int Ends() {
    std::lock_guard lock(mutex_);
    return ends_;
  }

 private:
  void Read() {
    char buffer[4096];
    std::unique_lock lock(mutex_);
    while (!quit_) {
      if (!taking_) {
        changed_.wait(lock, [this] { return taking_ || quit_; });
        continue;
      }
      lock.unlock();
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, 5);
      const ssize_t n = ready > 0 ? ::read(fd_, buffer, sizeof buffer) : 0;
      lock.lock();
      if (n > 0) {
        paper_.append(buffer, static_cast<size_t>(n));
      } else if (ready > 0) {  // read all, and no writer (between two charts)
        ++ends_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::milliseconds(2));
      }
    }
  }

  std::string path_;
  int fd_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool taking_ = true;
  bool quit_ = false;
  int ends_ = 0;  // reads that met the end of what was sent
  std::string paper_;
  std::thread reader_;
};

}  // namespace qvtest
