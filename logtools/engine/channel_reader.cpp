/*
 * Serves a log's data file to its channel readers and works out which depths have records. LogFile
 * opens a regular file and keeps its length from then on. It reads either bytes, through one
 * cached 64 KiB block, or fixed-size records, through up to sixteen blocks of 1024 records that
 * are reused least recently found first. A failed pread aborts the file, closing it and emptying
 * both caches, so each later read fails. ReadingDepths turns the file's length, step and log mode
 * into a depth window, and ClearMaskWithoutReadings clears a channel's mask bit in records outside
 * such a window.
 */
#include "logtools/engine/channel_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files/regular_file.h"

namespace qv {

namespace {
constexpr std::size_t kBlockSize = 64 * 1024;
constexpr std::size_t kRecordsPerBlock = 1024;
// More than the readers that share one file (twelve channels and the walk
// of a depth shift), so that no reader's block is dropped while it is in it.
constexpr std::size_t kRecordBlocks = 16;
}  // namespace

LogFile::~LogFile() {
  Abort();
}

bool LogFile::Open(const std::string& path) {
  // Closes any file opened before and drops its cached bytes and records, so nothing of the
  // earlier file is served.
  Abort();
  struct stat st {};
  fd_ = OpenRegularFile(path, 0, &st);
  length_ = fd_ >= 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  return fd_ >= 0;
}

void LogFile::Abort() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  cached_ = false;
  block_.clear();
  records_.clear();
  // Cleared along with the blocks, because otherwise the inline Record path would read through a
  // pointer into the emptied records_.
  lastBlock_ = nullptr;
}

long long LogFile::ReadAt(std::uint64_t offset, void* buf, std::size_t size) {
  if (fd_ < 0) return -1;
  auto* out = static_cast<unsigned char*>(buf);
  std::size_t done = 0;
  while (done < size) {
    std::uint64_t pos = offset + done;
    if (!cached_ || pos < blockStart_ || pos >= blockStart_ + block_.size()) {
      // Example: a 100000-byte file caches its last block from 65536 with 34464 bytes, so a read
      // at 100000 stops here without another pread.
      if (cached_ && pos >= blockStart_ + block_.size() && block_.size() < kBlockSize) {
        break;  // the cached block already ends at the end of the file
      }
      std::uint64_t start = pos - pos % kBlockSize;
      block_.resize(kBlockSize);
      ssize_t n;
      do {
        n = pread(fd_, block_.data(), kBlockSize, static_cast<off_t>(start));
      } while (n < 0 && errno == EINTR);
      if (n < 0) {
        Abort();
        return -1;
      }
      block_.resize(static_cast<std::size_t>(n));
      blockStart_ = start;
      cached_ = true;
      if (pos >= blockStart_ + block_.size()) break;  // past the end
    }
    std::size_t from = static_cast<std::size_t>(pos - blockStart_);
    std::size_t n = std::min(size - done, block_.size() - from);
    std::memcpy(out + done, block_.data() + from, n);
    done += n;
  }
  return static_cast<long long>(done);
}

LogFile::RecordBlock* LogFile::LoadBlock(std::uint64_t first, std::size_t recordSize) {
  RecordBlock* block = nullptr;
  // Blocks are added until there are kRecordBlocks of them; after that, the one with the smallest
  // lastUse is reloaded in place.
  if (records_.size() < kRecordBlocks) {
    records_.reserve(kRecordBlocks);  // blocks never move
    block = &records_.emplace_back();
  } else {
    block = &records_.front();
    for (RecordBlock& b : records_)
      if (b.lastUse < block->lastUse) block = &b;
  }
  block->first = first;
  block->recordSize = recordSize;
  block->count = 0;
  block->bytes.resize(kRecordsPerBlock * recordSize);
  std::size_t got = 0;
  // Record 2050 of 64-byte records lies in the block from record 2048, which is read from byte
  // 131072.
  const std::uint64_t offset = first * recordSize;
  while (got < block->bytes.size()) {
    const ssize_t n =
        pread(fd_, block->bytes.data() + got, block->bytes.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Abort();
      return nullptr;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  block->count = got / recordSize;  // a trailing partial record is no record
  return block;
}

const std::uint8_t* LogFile::FindRecord(std::uint64_t index, std::size_t recordSize) {
  if (fd_ < 0 || recordSize == 0) return nullptr;
  const std::uint64_t first = index - index % kRecordsPerBlock;
  RecordBlock* block = nullptr;
  for (RecordBlock& b : records_)
    if (b.first == first && b.recordSize == recordSize) block = &b;
  if (block == nullptr && (block = LoadBlock(first, recordSize)) == nullptr) return nullptr;
  // lastBlock_ feeds the inline path in Record, and the rising use count ranks blocks for reuse in
  // LoadBlock.
  lastBlock_ = block;
  block->lastUse = ++uses_;
  const auto at = static_cast<std::size_t>(index - first);
  // An index past the whole records of its block, beyond the file's last record, gives null.
  return at < block->count ? &block->bytes[at * recordSize] : nullptr;
}

void ChannelReader::Init(LogFile* file, int depthA, int depthB, int step, int channel, int logMode, int twelveChannel) {
  file_ = file;
  step_ = step;
  channel_ = channel;
  logMode_ = logMode;
  twelveChannel_ = twelveChannel;
  minDepth_ = std::min(depthA, depthB);
  maxDepth_ = std::max(depthA, depthB);
  lastDistance_ = -1;
}

std::pair<long long, long long> ChannelReader::ReadingDepths() const {
  const bool usable = file_ != nullptr && (logMode_ == 11 || logMode_ == 12) && channel_ >= 1 &&
                      channel_ <= (twelveChannel_ ? 12 : 6) && step_ > 0;
  const std::uint64_t records =
      usable ? file_->Length() / (twelveChannel_ ? kTwelveChannelRecord : kSixChannelRecord) : 0;
  // With no usable set-up or no record, the window is empty: lowest is above highest.
  if (records == 0) return {0, -1};
  // Example: 100 records at step 10 reach 999; mode 11 counts from a maxDepth of 5000, giving
  // {4001, 5000} unless minDepth is higher.
  const long long reach = static_cast<long long>(std::min<std::uint64_t>(records, 1ULL << 40)) * step_ - 1;
  if (logMode_ == 11) return {std::max<long long>(minDepth_, maxDepth_ - reach), maxDepth_};
  return {minDepth_, std::min<long long>(maxDepth_, minDepth_ + reach)};
}

void ClearMaskWithoutReadings(std::uint8_t* records, std::size_t size, int channel,
                              std::pair<long long, long long> reading, long long first, long long depthStep,
                              std::size_t count) {
  if (channel < 1 || channel > 12) return;
  const std::uint32_t bit = 1u << (channel - 1);
  // The depths walk one way, so those inside READING are one run of
  // records, [inFrom, inTo): worked out at once, and only the records
  // outside it are touched.
  std::size_t inFrom = 0, inTo = 0;
  // A step of 0 puts every record at FIRST, so the records are either all inside or all outside.
  if (depthStep == 0) {
    if (first >= reading.first && first <= reading.second) inTo = count;
  } else {
    // How far along the walk the window's near and far ends lie.
    const long long s = depthStep > 0 ? depthStep : -depthStep;
    // Example: FIRST 1000, DEPTH_STEP -10 and READING {900, 950} give nearEnd 50 and farEnd 100,
    // so records 5 to 10, at depths 950 to 900, lie inside.
    const long long nearEnd = depthStep > 0 ? reading.first - first : first - reading.second;
    const long long farEnd = depthStep > 0 ? reading.second - first : first - reading.first;
    // An empty window, or one lying wholly behind FIRST, leaves the run empty, so every record is
    // cleared.
    if (reading.first <= reading.second && farEnd >= 0) {
      // Rounds up, so a record that falls just short of the near end stays outside the run.
      const long long from = nearEnd <= 0 ? 0 : (nearEnd + s - 1) / s;
      const long long to = farEnd / s + 1;
      inFrom = static_cast<std::size_t>(std::min<long long>(from, static_cast<long long>(count)));
      inTo = static_cast<std::size_t>(std::min<long long>(to, static_cast<long long>(count)));
      if (inTo < inFrom) inTo = inFrom;
    }
  }
  auto clear = [&](std::size_t from, std::size_t to) {
    for (std::size_t j = from; j < to; ++j) {
      // The channel mask is the 32-bit word at byte 8 of each record.
      std::uint8_t* mask = records + j * size + 8;
      le::PutU32(mask, le::GetU32(mask) & ~bit);
    }
  };
  clear(0, inFrom);
  clear(inTo, count);
}

}  // namespace qv
