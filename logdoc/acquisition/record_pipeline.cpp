#include "logdoc/acquisition/record_pipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/files/atomic_file.h"
#include "platform/trace/trace.h"

namespace qv {

RecordPipeline::RecordPipeline(std::size_t recordSize, std::size_t recordsPerHalf, std::size_t maxQueuedHalves)
    : recordSize_(recordSize == 0 ? 1 : recordSize),
      recordsPerHalf_(recordsPerHalf == 0 ? 1 : recordsPerHalf),
      maxQueued_(maxQueuedHalves == 0 ? 1 : maxQueuedHalves) {
  current_.resize(recordSize_ * recordsPerHalf_);
}

RecordPipeline::~RecordPipeline() {
  Finish();
}

bool RecordPipeline::Open(const std::string& path, WriteOpen how) {
  Finish();
  const int fd = OpenFileForWriting(path, how);
  if (fd < 0) return false;
  fd_ = fd;
  const std::size_t size = recordSize_;
  // Appends whole halves. A short write (a full disk) is cut back to the
  // last whole record: every record that reached the disk whole stays.
  const bool opened = Open([this, size, path](std::span<const std::uint8_t> bytes) {
    if (FileFaultInjected("append", path)) return false;
    const off_t start = ::lseek(fd_, 0, SEEK_END);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int err = n == 0 ? ENOSPC : errno;
        const off_t whole = static_cast<off_t>(done / size * size);
        if (start >= 0 && ::ftruncate(fd_, start + whole) != 0) Trace("record file: could not cut back a failed write");
        errno = err;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  });
  if (opened) return true;
  const int err = errno;
  ::close(std::exchange(fd_, -1));
  errno = err;
  return false;
}

bool RecordPipeline::Open(AppendFunction append) {
  if (IsOpen()) Finish();
  {
    std::lock_guard<std::mutex> lock(m_);
    append_ = std::move(append);
    queue_.clear();
    queuedBytes_ = 0;
    open_ = true;
    finishing_ = false;
    failed_ = false;
    failureError_ = 0;
    stored_ = 0;
    written_ = 0;
  }
  currentFill_ = 0;
  if (StartWriter()) return true;
  std::lock_guard<std::mutex> lock(m_);
  open_ = false;
  return false;
}

bool RecordPipeline::StartWriter() {
  writer_ = std::make_unique<Thread>();
  return writer_->Start([this](Event& stop) { return WriterBody(stop); }, false, ThreadPriority::TimeCritical,
                        "log writer");
}

std::uint64_t RecordPipeline::NowMs() const {
  if (clockMs_) return clockMs_();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void RecordPipeline::SetHandOverAge(std::uint32_t ms, std::function<std::uint64_t()> clockMs) {
  handOverMs_ = ms;
  clockMs_ = std::move(clockMs);
}

bool RecordPipeline::QueueCurrent(bool evenWhenFull) {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (!evenWhenFull && QueueFull()) return false;
    current_.resize(currentFill_ * recordSize_);
    queuedBytes_ += current_.size();
    queue_.push_back(std::move(current_));
    current_.clear();
    if (!spare_.empty()) {
      current_ = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  cv_.notify_all();
  current_.resize(recordSize_ * recordsPerHalf_);
  currentFill_ = 0;
  return true;
}

bool RecordPipeline::Store(std::span<const std::uint8_t> record) {
  if (record.size() != recordSize_) return false;
  {
    std::lock_guard<std::mutex> lock(m_);
    if (!open_ || finishing_ || failed_) return false;
    if (currentFill_ + 1 == recordsPerHalf_ && QueueFull()) return false;
    ++stored_;
  }
  if (currentFill_ == 0) currentSinceMs_ = NowMs();
  std::memcpy(current_.data() + currentFill_ * recordSize_, record.data(), recordSize_);
  ++currentFill_;
  if (currentFill_ == recordsPerHalf_)
    QueueCurrent(true);  // room was checked above
  else
    HandOverIfDue();
  return true;
}

void RecordPipeline::HandOverIfDue() {
  if (currentFill_ == 0 || NowMs() - currentSinceMs_ < handOverMs_) return;
  {
    std::lock_guard<std::mutex> lock(m_);
    if (!open_ || finishing_) return;
  }
  // With the queue full the records wait for the writer in the half, which
  // still goes when it is full.
  QueueCurrent(false);
}

int RecordPipeline::WriterBody(Event&) {
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    cv_.wait(lock, [this] { return !queue_.empty() || finishing_; });
    if (queue_.empty()) return 2;  // finishing and drained
    std::vector<std::uint8_t> half = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= half.size();
    const bool failedBefore = failed_;
    lock.unlock();
    errno = 0;
    const bool ok = !failedBefore && (!hook_ || hook_(half.size())) && append_(half);
    const int err = ok ? 0 : errno;
    lock.lock();
    if (ok) {
      written_ += half.size() / recordSize_;
    } else if (!failed_) {
      failed_ = true;
      failureError_ = err;
    }
    spare_.push_back(std::move(half));
    cv_.notify_all();
  }
}

bool RecordPipeline::Finish() {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (!open_) return !failed_;
  }
  if (currentFill_ > 0) QueueCurrent(true);
  {
    std::lock_guard<std::mutex> lock(m_);
    finishing_ = true;
  }
  cv_.notify_all();
  if (writer_) writer_->Join();
  writer_.reset();
  bool ok;
  {
    std::lock_guard<std::mutex> lock(m_);
    open_ = false;
    ok = !failed_ && written_ == stored_;
    queue_.clear();
    queuedBytes_ = 0;
  }
  if (fd_ >= 0) {
    if (::fsync(fd_) != 0 && errno != EINVAL) ok = false;
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
  }
  return ok;
}

bool RecordPipeline::IsOpen() const {
  std::lock_guard<std::mutex> lock(m_);
  return open_;
}

bool RecordPipeline::Failed() const {
  std::lock_guard<std::mutex> lock(m_);
  return failed_;
}

int RecordPipeline::FailureError() const {
  std::lock_guard<std::mutex> lock(m_);
  return failureError_;
}

std::uint64_t RecordPipeline::RecordsStored() const {
  std::lock_guard<std::mutex> lock(m_);
  return stored_;
}

std::uint64_t RecordPipeline::RecordsWritten() const {
  std::lock_guard<std::mutex> lock(m_);
  return written_;
}

std::string NextChainStem(const std::string& previousStem, int index) {
  if (index <= 0) return previousStem;
  std::string base = previousStem;
  if (!base.empty() && base.back() == '.') base.pop_back();
  if (index > 1) {
    const std::string previousNumber = std::to_string(index - 1);
    if (base.size() >= previousNumber.size() &&
        base.compare(base.size() - previousNumber.size(), previousNumber.size(), previousNumber) == 0)
      base.erase(base.size() - previousNumber.size());
  }
  return base + std::to_string(index) + ".";
}

}  // namespace qv
