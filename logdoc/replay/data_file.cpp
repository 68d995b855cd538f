/*
 * Reads fixed-size records from a regular file and keeps a block of whole records read ahead of a
 * byte position. Open sets the record size and resets the position. NextRecord, NextRecords and
 * ReadRecord refill the block through Fill whenever the position lies outside it, then hand back
 * pointers into that block, which the next fill overwrites. Seek only moves the position, so the
 * next read refills unless the block still covers it. ReadAt reads at absolute offsets and changes
 * neither the position nor the block.
 */
#include "logdoc/replay/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files/regular_file.h"

namespace qv {

bool ReplayDataFile::Open(const std::string& path, std::size_t recordSize) {
  // Closing first releases any descriptor already held and drops its block before a new file is
  // opened.
  Close();
  // A FIFO or device would block the open or the reads for good.
  const int fd = OpenRegularFile(path);
  if (fd < 0) return false;
  fd_ = fd;
  path_ = path;
  recordSize_ = recordSize;
  position_ = 0;
  block_.clear();
  return true;
}

void ReplayDataFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  block_.clear();
}

namespace {
std::uint64_t LengthOf(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size < 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}
}  // namespace

std::uint64_t ReplayDataFile::Records() const {
  return recordSize_ == 0 ? 0 : LengthOf(fd_) / recordSize_;
}

bool ReplayDataFile::HasPartialRecord() const {
  return recordSize_ != 0 && LengthOf(fd_) % recordSize_ != 0;
}

bool ReplayDataFile::ReadAt(std::uint64_t offset, void* out, std::size_t size) const {
  if (fd_ < 0) return false;
  auto* p = static_cast<char*>(out);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd_, p + done, size - done, static_cast<off_t>(offset + done));
    // A read interrupted by a signal is retried; zero bytes means the file ended before size bytes
    // came, so the call fails.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

namespace {
// About 64 KiB of records: a sonic record is 2 KiB or more, a six-channel one 14 bytes.
constexpr std::size_t kBlockBytes = 64 * 1024;
}  // namespace

int ReplayDataFile::Fill() {
  block_.clear();
  blockStart_ = position_;
  const std::uint64_t usable = UsableLength();
  // Example: record size 14, usable length 28, position 28: 28 + 14 > 28, so no whole record is
  // there and 0 is returned.
  if (recordSize_ == 0 || position_ + recordSize_ > usable) return 0;
  // With 14-byte records, 65536 / 14 = 4681 records, cut to the whole records left; a record
  // larger than the block still gets one.
  const std::uint64_t records =
      std::min<std::uint64_t>(std::max<std::size_t>(kBlockBytes / recordSize_, 1), (usable - position_) / recordSize_);
  block_.resize(static_cast<std::size_t>(records) * recordSize_);
  std::size_t done = 0;
  while (done < block_.size()) {
    const ssize_t n = ::pread(fd_, block_.data() + done, block_.size() - done, static_cast<off_t>(position_ + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Cut between the length and the read: keep the whole records that came.
  block_.resize(done - done % recordSize_);
  // -1 when not even one whole record arrived, from a failed read or a file cut short.
  return block_.empty() ? -1 : 1;
}

bool ReplayDataFile::RecordAvailable() {
  if (fd_ < 0 || recordSize_ == 0) return false;
  return Buffered() || position_ + recordSize_ <= UsableLength();
}

int ReplayDataFile::NextRecord(const std::uint8_t** record) {
  if (fd_ < 0) return -1;
  if (recordSize_ == 0) return 0;
  if (!Buffered()) {
    const int r = Fill();
    if (r != 1) return r;
  }
  *record = block_.data() + (position_ - blockStart_);
  position_ += recordSize_;
  return 1;
}

long long ReplayDataFile::NextRecords(const std::uint8_t** first, std::size_t max) {
  if (fd_ < 0) return -1;
  if (recordSize_ == 0 || max == 0) return 0;
  if (!Buffered()) {
    const int r = Fill();
    if (r != 1) return r;
  }
  const std::size_t at = static_cast<std::size_t>(position_ - blockStart_);
  // Capped at the records left in the block, so this may return fewer than max even when the file
  // holds more.
  const std::size_t n = std::min(max, (block_.size() - at) / recordSize_);
  *first = block_.data() + at;
  position_ += n * recordSize_;
  return static_cast<long long>(n);
}

int ReplayDataFile::ReadRecord(void* out) {
  const std::uint8_t* record = nullptr;
  const int r = NextRecord(&record);
  if (r == 1) std::memcpy(out, record, recordSize_);
  return r;
}

}  // namespace qv
