#include "logdoc/acquisition/record_pipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/files/atomic_file.h"
#include "platform/trace/trace.h"

namespace qv {

namespace {
// A disk that has written nothing for this long while records wait is taken
// for one that no longer answers (a slow one writes a half within seconds).
constexpr std::uint32_t kWriterSilenceMs = 30000;
}  // namespace

RecordPipeline::RecordPipeline(std::size_t recordSize, std::size_t recordsPerHalf, std::size_t maxQueuedHalves)
    : recordSize_(recordSize == 0 ? 1 : recordSize),
      recordsPerHalf_(recordsPerHalf == 0 ? 1 : recordsPerHalf),
      maxQueued_(maxQueuedHalves == 0 ? 1 : maxQueuedHalves),
      silenceLimitMs_(kWriterSilenceMs) {
  current_.resize(recordSize_ * recordsPerHalf_);
}

RecordPipeline::~RecordPipeline() {
  Finish();
}

RecordPipeline::Core::~Core() {
  if (fd >= 0) ::close(fd);
}

void RecordPipeline::SetSilenceLimit(std::uint32_t ms) {
  silenceLimitMs_ = ms ? ms : kWriterSilenceMs;
}

bool RecordPipeline::Open(const std::string& path, WriteOpen how) {
  Finish();
  const int fd = OpenFileForWriting(path, how);
  if (fd < 0) return false;
  const std::size_t size = recordSize_;
  // Appends whole halves. A short write (a full disk) is cut back to the
  // last whole record: every record that reached the disk whole stays.
  const bool opened = Open(
      [fd, size, path](std::span<const std::uint8_t> bytes) {
        if (FileFaultInjected("append", path)) return false;
        const off_t start = ::lseek(fd, 0, SEEK_END);
        std::size_t done = 0;
        while (done < bytes.size()) {
          const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) {
            const int err = n == 0 ? ENOSPC : errno;
            const off_t whole = static_cast<off_t>(done / size * size);
            if (start >= 0 && ::ftruncate(fd, start + whole) != 0)
              Trace("record file: could not cut back a failed write");
            errno = err;
            return false;
          }
          done += static_cast<std::size_t>(n);
        }
        return true;
      },
      [fd, path] { return SyncDataFile(fd, path); });
  if (!opened) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return false;
  }
  // The writer closes the file when it ends.
  std::lock_guard<std::mutex> lock(core_->m);
  core_->fd = fd;
  return true;
}

bool RecordPipeline::Open(AppendFunction append, SyncFunction sync) {
  if (IsOpen()) Finish();
  // A fresh core: a writer given up by the last Finish keeps the old one.
  core_ = std::make_shared<Core>();
  core_->append = std::move(append);
  core_->sync = std::move(sync);
  core_->hook = hook_;
  core_->firstCommit = firstCommit_;
  notWritten_ = 0;
  givenUp_ = false;
  currentFill_ = 0;
  if (!StartWriter()) return false;
  std::lock_guard<std::mutex> lock(core_->m);
  open_ = true;
  return true;
}

bool RecordPipeline::StartWriter() {
  writer_ = std::make_unique<Thread>();
  const std::size_t size = recordSize_;
  return writer_->Start([core = core_, size](Event&) { return WriterBody(core, size); }, false,
                        ThreadPriority::TimeCritical, "log writer");
}

std::uint64_t RecordPipeline::SteadyMs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

std::uint64_t RecordPipeline::NowMs() const {
  return clockMs_ ? clockMs_() : SteadyMs();
}

void RecordPipeline::SetHandOverAge(std::uint32_t ms, std::function<std::uint64_t()> clockMs) {
  handOverMs_ = ms;
  clockMs_ = std::move(clockMs);
}

bool RecordPipeline::QueueCurrent(bool evenWhenFull) {
  Core& c = *core_;
  {
    std::lock_guard<std::mutex> lock(c.m);
    if (!evenWhenFull && QueueFull()) return false;
    current_.resize(currentFill_ * recordSize_);
    c.queuedBytes += current_.size();
    c.queue.push_back(std::move(current_));
    c.queuedSince.push_back(currentSinceSteady_);
    current_.clear();
    if (!c.spare.empty()) {
      current_ = std::move(c.spare.back());
      c.spare.pop_back();
    }
  }
  c.cv.notify_all();
  current_.resize(recordSize_ * recordsPerHalf_);
  currentFill_ = 0;
  return true;
}

bool RecordPipeline::Store(std::span<const std::uint8_t> record) {
  if (record.size() != recordSize_) return false;
  {
    std::lock_guard<std::mutex> lock(core_->m);
    if (!open_) return false;
    // Records wait in memory for the disk as long as the writer's silence
    // limit, and no longer: a crash loses what waits there.
    const bool overdue = WaitedLocked() >= silenceLimitMs_;
    if (core_->finishing || core_->failed || overdue || (currentFill_ + 1 == recordsPerHalf_ && QueueFull())) {
      // A record of the recording that never reaches its file.
      core_->refused = true;
      return false;
    }
    ++core_->stored;
  }
  if (currentFill_ == 0) {
    currentSinceMs_ = NowMs();
    currentSinceSteady_ = SteadyMs();
  }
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
    std::lock_guard<std::mutex> lock(core_->m);
    if (!open_ || core_->finishing) return;
  }
  // With the queue full the records wait for the writer in the half, which
  // still goes when it is full.
  QueueCurrent(false);
}

bool RecordPipeline::Append(Core& c, const std::vector<std::uint8_t>& half) {
  return (!c.hook || c.hook(half.size())) && c.append(half);
}

bool RecordPipeline::CommitFirst(Core& c, const SyncFunction& appendFirst) {
  const SyncFunction flush = [&c] { return !c.sync || c.sync(); };
  if (c.firstCommit) return c.firstCommit(appendFirst, flush);
  return appendFirst() && flush();
}

int RecordPipeline::WriterBody(const std::shared_ptr<Core>& core, std::size_t recordSize) {
  Core& c = *core;
  std::unique_lock<std::mutex> lock(c.m);
  for (;;) {
    c.cv.wait(lock, [&c] { return !c.queue.empty() || c.finishing; });
    if (c.queue.empty()) break;  // finishing and drained
    std::vector<std::uint8_t> half = std::move(c.queue.front());
    c.queue.pop_front();
    c.queuedBytes -= half.size();
    c.writingSince = c.queuedSince.front();
    c.queuedSince.pop_front();
    c.writing = true;
    const bool failedBefore = c.failed;
    lock.unlock();
    // The first records go to the disk in the commit's order, the header
    // that places them first: the log this recording replaces goes only
    // once they are there (a power cut until then keeps the old log whole).
    // A flush the disk refuses fails the writer: the kernel reports a lost
    // write-back once, so a later flush that succeeds proves nothing of
    // these records.
    bool ok = false, onDisk = false, refused = false;
    int err = 0;
    if (!failedBefore) {
      errno = 0;
      if (c.firstOnDisk) {
        ok = Append(c, half);
      } else {
        onDisk = CommitFirst(c, [&c, &half, &ok] { return ok = Append(c, half); });
        refused = ok && !onDisk;
      }
      if (!ok || refused) err = errno ? errno : EIO;
    }
    lock.lock();
    c.writing = false;
    if (ok) {
      c.written += half.size() / recordSize;
      c.firstOnDisk = c.firstOnDisk || onDisk;
    }
    if ((!ok || refused) && !c.failed) {
      c.failed = true;
      c.failureError = err;
      c.flushRefused = refused;
    }
    c.spare.push_back(std::move(half));
    c.cv.notify_all();
  }
  // The flush and the close wait on the disk too: here, never on the
  // thread that finishes.
  const int fd = std::exchange(c.fd, -1);
  const bool any = c.written > 0;
  // Only the writer changes these: read here without the lock.
  const bool commit = any && !c.firstOnDisk && !c.failed;
  lock.unlock();
  bool flushed = commit ? CommitFirst(c, [] { return true; }) : !c.sync || c.sync();
  if (fd >= 0 && ::close(fd) != 0) flushed = false;
  lock.lock();
  c.done = true;
  c.flushFailed = !flushed;
  c.flushRefused = c.flushRefused || !flushed;
  c.firstOnDisk = c.firstOnDisk || (flushed && any && !c.failed);
  c.cv.notify_all();
  // What waits for this writer runs here, in order, after its last step.
  for (;;) {
    std::vector<std::function<void()>> after = std::exchange(c.after, {});
    if (after.empty()) break;
    lock.unlock();
    for (auto& step : after) step();
    lock.lock();
  }
  c.ended = true;
  return 2;
}

bool RecordPipeline::Finish(const std::function<void()>& whileWaiting) {
  Core& c = *core_;
  {
    std::lock_guard<std::mutex> lock(c.m);
    if (!open_) return !c.failed && notWritten_ == 0;
  }
  if (currentFill_ > 0) QueueCurrent(true);
  std::unique_lock<std::mutex> lock(c.m);
  c.finishing = true;
  c.cv.notify_all();
  // As long as the writer writes, it is waited for.
  const auto silence = std::chrono::milliseconds(silenceLimitMs_);
  const auto slice = whileWaiting ? std::min(silence, std::chrono::milliseconds(20)) : silence;
  std::uint64_t seen = c.written;
  auto quietSince = std::chrono::steady_clock::now();
  while (!c.cv.wait_for(lock, slice, [&c] { return c.done; })) {
    const auto now = std::chrono::steady_clock::now();
    if (c.written != seen) {
      seen = c.written;
      quietSince = now;
    } else if (now - quietSince >= silence) {
      break;
    }
    if (whileWaiting) {
      lock.unlock();
      whileWaiting();
      lock.lock();
    }
  }
  open_ = false;
  const bool done = c.done;
  // A writer given up with every record written only has the flush left:
  // the kernel holds the records, and the writer closes the file.
  const bool ok = !c.failed && !c.flushFailed && c.written == c.stored;
  if (!done) notWritten_ = c.stored - c.written;
  lock.unlock();
  if (!done || !writer_->Join(silenceLimitMs_)) {
    Trace("record file: the disk wrote nothing for %u ms; %llu record(s) wait for it", silenceLimitMs_,
          static_cast<unsigned long long>(notWritten_));
    writer_->SetEndLimit(0);
    givenUp_ = true;
  }
  writer_.reset();
  return ok;
}

bool RecordPipeline::AfterGivenUpWriter(std::function<void()> step) {
  if (!givenUp_) return false;
  std::lock_guard<std::mutex> lock(core_->m);
  if (core_->ended) return false;
  core_->after.push_back(std::move(step));
  return true;
}

std::uint64_t RecordPipeline::WaitedLocked() const {
  const Core& c = *core_;
  if (!c.writing && c.queuedSince.empty()) return 0;
  const std::uint64_t since = c.writing ? c.writingSince : c.queuedSince.front();
  const std::uint64_t now = SteadyMs();
  return now > since ? now - since : 0;
}

std::uint64_t RecordPipeline::RecordsWaitedMs() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return open_ ? WaitedLocked() : 0;
}

bool RecordPipeline::IsOpen() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return open_;
}

bool RecordPipeline::Failed() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return core_->failed;
}

int RecordPipeline::FailureError() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return core_->failureError;
}

std::uint64_t RecordPipeline::RecordsStored() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return core_->stored;
}

std::uint64_t RecordPipeline::RecordsWritten() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return core_->written;
}

bool RecordPipeline::MayHaveLostRecords() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return core_->failed || core_->refused;
}

bool RecordPipeline::FlushRefused() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return core_->flushRefused;
}

bool RecordPipeline::FirstRecordOnDisk() const {
  std::lock_guard<std::mutex> lock(core_->m);
  return core_->firstOnDisk;
}

bool SyncDataFile(int fd, const std::string& path) {
  return !FileFaultInjected("sync", path) && (::fdatasync(fd) == 0 || errno == EINVAL);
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
