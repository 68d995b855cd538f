#include "tools/televiewer/image_rows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace qv {

const std::array<std::uint32_t, kBhtvColours> BhtvColourTable = {
    0x120000, 0x140000, 0x170000, 0x1A0000, 0x1D0000, 0x200000, 0x250000, 0x2B0000,  //
    0x300000, 0x350000, 0x3A0000, 0x3F0000, 0x430000, 0x480000, 0x4C0000, 0x500000,  //
    0x550000, 0x550000, 0x580000, 0x5C0000, 0x600000, 0x640000, 0x680000, 0x6B0000,  //
    0x6F0000, 0x730000, 0x770000, 0x7B0000, 0x7F0100, 0x830200, 0x830200, 0x880300,  //
    0x8B0500, 0x8B0500, 0x8F0800, 0x920B00, 0x960E00, 0x960E00, 0x981200, 0x9B1600,  //
    0x9D1A00, 0x9F1E00, 0xA12200, 0xA12200, 0xA22700, 0xA42B00, 0xA52F00, 0xA73300,  //
    0xA83700, 0xAA3A00, 0xAB3E00, 0xAD4100, 0xAE4500, 0xAF4800, 0xB14B00, 0xB14B00,  //
    0xB24F00, 0xB35200, 0xB45500, 0xB45500, 0xB55800, 0xB65B00, 0xB85E00, 0xB96100,  //
    0xBA6400, 0xBB6800, 0xBD6C00, 0xBF7000, 0xBF7000, 0xBF7000, 0xC17400, 0xC37900,  //
    0xC57E00, 0xC78300, 0xC98800, 0xCB8D00, 0xCD9200, 0xCF9600, 0xD19B00, 0xD39F00,  //
    0xD5A300, 0xD5A300, 0xD7A800, 0xD9AC00, 0xDAB000, 0xDCB400, 0xDEB800, 0xE0BC00,  //
    0xE1BF00, 0xE4C600, 0xE6CA00, 0xE7CD00, 0xE9D000, 0xECD700, 0xECD700, 0xEDDA00,  //
    0xEFDD00, 0xF0E000, 0xF1E300, 0xF3E600, 0xF4EA00, 0xF6ED02, 0xF9F309, 0xFAF50E,  //
    0xFAF50E, 0xFBF814, 0xFBF814, 0xFCF91C, 0xFDFC2D, 0xFDFD36, 0xFDFD3F, 0xFEFE49,  //
    0xFEFE5A, 0xFEFE63, 0xFEFE6B, 0xFEFE74, 0xFEFE86, 0xFEFE8F, 0xFEFE98, 0xFEFE98,  //
    0xFEFEA0, 0xFEFEB1, 0xFEFEB8, 0xFEFEB8, 0xFEFEC0, 0xFEFECF, 0xFEFEDA, 0xFEFEEF,  //
    0xFFFFFF,
};

std::array<std::uint32_t, TeleviewerImageStore::kWidth> BhtvColourBar() {
  std::array<std::uint32_t, TeleviewerImageStore::kWidth> bar{};
  std::copy_n(BhtvColourTable.begin(), bar.size(), bar.begin());
  return bar;
}

namespace {

// The mark checks read entries 98 to 102 around the newest row.
constexpr int kLeastRows = TeleviewerRowBuilder::kNewest + 3;

int Mean(const std::array<int, TeleviewerRowImage::kStatistics>& a) {
  int sum = 0;
  for (int v : a) sum += v;
  return sum / TeleviewerRowImage::kStatistics;
}

// A sample scaled against the running statistics, truncated, at most top.
int Normalise(int v, int meanMin, int span, int scale, int top) {
  const int above = std::max(v - meanMin, 0);
  return std::min(static_cast<int>(above * static_cast<double>(scale) / span), top);
}

void Age(std::array<int, TeleviewerRowImage::kStatistics>& a) {
  std::copy_backward(a.begin(), a.end() - 1, a.end());
}

}  // namespace

TeleviewerRowImage::TeleviewerRowImage() {
  maxA_.fill(63);
  maxT_.fill(127);
}

void TeleviewerRowImage::Reset() {
  minA_.fill(0);
  maxA_.fill(0);
  minT_.fill(0);
  maxT_.fill(0);
}

void TeleviewerRowImage::Convert(const TeleviewerSweep& sweep, const RowOptions& o, TeleviewerImageRow& r) {
  const int meanMinA = Mean(minA_), spanA = std::max(Mean(maxA_) - meanMinA, 5);
  const int meanMinT = Mean(minT_), spanT = std::max(Mean(maxT_) - meanMinT, 5);
  Age(minA_);
  Age(maxA_);
  Age(minT_);
  Age(maxT_);
  int rawMinA = 255, rawMaxA = 0, rawMinT = 255, rawMaxT = 0, second = 0;
  for (int j = 0; j < kRowSamples; ++j) {
    const std::uint16_t w = sweep.word[1 + j];
    int a = (w >> 8) & 0x3F;
    rawMinA = std::min(rawMinA, a);
    rawMaxA = std::max(rawMaxA, a);
    if (o.normaliseAmplitude) a = Normalise(a, meanMinA, spanA, 64, 63);
    r.amplitude[j] = static_cast<std::uint8_t>(o.invert ? 64 - a : a);

    int t = (w & 0xFF) >> 1;
    if (t == 0) t = 127;
    rawMinT = std::min(rawMinT, t);
    if (t > rawMaxT)
      rawMaxT = t;
    else if (t > second)
      second = t;
    if (o.normaliseTransit) t = Normalise(t, meanMinT, spanT, 128, 127);
    r.transit[j] = static_cast<std::uint8_t>(o.invert ? 128 - t : t);
  }
  minA_[0] = rawMinA;
  maxA_[0] = rawMaxA;
  minT_[0] = rawMinT;
  maxT_[0] = rawMaxT - second > 5 ? second : rawMaxT;
}

TeleviewerRowBuilder::TeleviewerRowBuilder(int height)
    : capacity_(std::max(height, kLeastRows)),
      rows_(static_cast<std::size_t>(capacity_)),
      history_(capacity_, 1, 0),
      depths_(capacity_, sizeof(std::int32_t), 0) {
  // A sweep may wait for the marks of the sweeps after it up to twice the
  // marker's wait.
  held_.reserve(2 * DepthMarker::kMarkWaitSweeps + 2);
  // As the marker's, until a reset says the log's unit.
  way_.Reset(DepthMarker::RepeatDistance(false));
}

void TeleviewerRowBuilder::Reset(int depthStep, bool imperial) {
  std::lock_guard<std::mutex> lock(m_);
  image_.Reset();
  history_.Fill(0);
  depths_.Fill(0);
  historyWhole_ = true;
  rows_.assign(static_cast<std::size_t>(capacity_), TeleviewerImageRow{});
  rows_.shrink_to_fit();
  pending_ = 0;
  // A new log: the rows kept for the chart of the last one go with it.
  chartKeep_.Clear();
  chartRows_.clear();
  held_.clear();
  marker_.Reset(depthStep, imperial);
  way_.Reset(DepthMarker::RepeatDistance(imperial));
}

void TeleviewerRowBuilder::SetDepth(int depth) {
  std::lock_guard<std::mutex> lock(m_);
  marker_.SetDepth(depth);
}

DepthTrackRecord TeleviewerRowBuilder::Depth() const {
  std::lock_guard<std::mutex> lock(m_);
  DepthTrackRecord d;
  d.currentDepth = marker_.Depth();
  d.depthStep = marker_.Step();
  return d;
}

int TeleviewerRowBuilder::Pending() const {
  std::lock_guard<std::mutex> lock(m_);
  return pending_;
}

void TeleviewerRowBuilder::KeepChartRows(std::shared_ptr<qv::logview::ChartBudget> budget) {
  std::lock_guard<std::mutex> lock(m_);
  keepChartRows_ = budget != nullptr;
  chartKeep_.Clear();
  chartKeep_.SetBudget(std::move(budget));
  chartRows_.clear();
  chartRows_.shrink_to_fit();
}

TeleviewerRowBuilder::ChartRows TeleviewerRowBuilder::TakeChartRows() {
  std::lock_guard<std::mutex> lock(m_);
  ChartRows out;
  out.rows.swap(chartRows_);
  out.kept = chartKeep_.Take();
  return out;
}

void TeleviewerRowBuilder::Convert(const TeleviewerSweep& sweep, bool minuteMark, const RowOptions& o) {
  std::function<void(int)> startDepth;
  int startAt = 0;
  {
    std::lock_guard<std::mutex> lock(m_);
    TeleviewerImageRow r{};
    image_.Convert(sweep, o, r);
    if (minuteMark) r.marks |= kRowNewMinute;
    const std::uint16_t w = sweep.depthStep;
    if (SweepSteps(w, o.logType) != 0 && o.recorder && firstDepthPending_ && startDepth_) {
      // The depth before this sweep moves it.
      const int depth = marker_.Depth();
      startDepth = startDepth_;
      startAt = SweepWentDown(w) ? depth - 1000 : depth;
      firstDepthPending_ = false;
    }
    const int before = marker_.Depth();
    marker_.Add(w, o.logType);
    way_.Add(o.winch, before, marker_.Depth());
    held_.push_back(r);
    Release();
  }
  if (startDepth) startDepth(startAt);  // outside the lock: the recorder is the caller's
}

void TeleviewerRowBuilder::EndOfSweeps() {
  std::lock_guard<std::mutex> lock(m_);
  marker_.Finish();
  Release();
}

void TeleviewerRowBuilder::Release() {
  const std::size_t n = std::min(marker_.Ready(), held_.size());
  for (std::size_t i = 0; i < n; ++i) {
    const SweepMarks m = marker_.Take();
    TeleviewerImageRow& r = held_[i];
    r.depth = m.depth;
    r.markDepth = m.markDepth;
    if (m.wholeUnit) r.marks |= kRowDepthTick | (m.direction == 0 ? kRowLoggingDown : kRowLoggingUp);
    Commit(r, m.tick);
  }
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(n));
}

void TeleviewerRowBuilder::Commit(const TeleviewerImageRow& row, std::uint8_t tick) {
  if (keepChartRows_) {
    // The chart's row, if it fits in what the chart may hold; else it is
    // given up, and the chart's paper says so where it would have been.
    if (chartKeep_.TryKeep(sizeof row)) {
      chartRows_.push_back(row);
      chartKeep_.AskPull();
    } else {
      chartKeep_.GiveUp(1, static_cast<int>(chartRows_.size()));
    }
  }
  if (pending_ >= capacity_) {
    // No flush took the rows: the oldest gives way. The history moves on
    // with every row all the same, so that each entry stays with its row.
    const int last = capacity_ - 1;
    std::memmove(rows_.data(), rows_.data() + (pending_ - last),
                 static_cast<std::size_t>(last) * sizeof(TeleviewerImageRow));
    pending_ = last;
  }
  rows_[static_cast<std::size_t>(pending_)] = row;
  // The entries move one older; the first keeps its mark.
  history_.ScrollDown(1);
  depths_.ScrollDown(1);
  movedSinceTake_ = std::min(movedSinceTake_ + 1, capacity_);
  std::uint8_t* h = history_.Data();
  h[0] = h[1];
  // Ticks keep two rows apart, but a tick gives way only to one at least as
  // large: the labels are counted tick by tick, so a label's tick is never
  // dropped for a smaller one beside it.
  const int beside =
      std::max({h[kNewest - 1] & 0x0F, h[kNewest - 2] & 0x0F, h[kNewest + 1] & 0x0F, h[kNewest + 2] & 0x0F});
  if (tick != kTickNone && beside < tick) h[kNewest] = static_cast<std::uint8_t>((h[kNewest] & 0xF0) | tick);
  if (row.marks & kRowNewMinute) h[kNewest] |= kHistoryMinute;
  const std::int32_t rowDepth = row.markDepth;
  std::memcpy(depths_.Data() + kNewest * sizeof rowDepth, &rowDepth, sizeof rowDepth);
  ++pending_;
}

FlushedRows TeleviewerRowBuilder::MakeFlushedRows() const {
  FlushedRows f;
  f.rows.resize(static_cast<std::size_t>(capacity_));
  f.history = ScrollingRows(capacity_, 1, 0);
  f.depths = ScrollingRows(capacity_, sizeof(std::int32_t), 0);
  return f;
}

namespace {

// Every take has a number of its own, whichever builder made it.
std::uint64_t NextTake() {
  static std::atomic<std::uint64_t> takes{0};
  return ++takes;
}

// Moves COPY by MOVED entries and copies the first CHANGED entries of FROM
// (all of them: no move). An entry is a row of COPY's stride.
void UpdateHistory(ScrollingRows& copy, const ScrollingRows& from, int moved, std::size_t changed) {
  if (changed < static_cast<std::size_t>(copy.Rows())) copy.ScrollDown(moved);
  std::memcpy(copy.Data(), from.Data(), std::min(changed * copy.Stride(), copy.Size()));
}

// COPY made the size of FROM (a whole copy follows).
void Resize(ScrollingRows& copy, const ScrollingRows& from) {
  if (copy.Size() != from.Size()) copy = ScrollingRows(from.Rows(), from.Stride(), 0);
}

}  // namespace

int RowDepthAt(const ScrollingRows& depths, int i) {
  std::int32_t d = 0;
  if (i >= 0 && i < depths.Rows()) std::memcpy(&d, depths.Data() + static_cast<std::size_t>(i) * sizeof d, sizeof d);
  return d;
}

int NearestDepthLabel(int depth) {
  return TeleviewerMarkNumber(depth, 500);
}

int FlushedRows::DepthAt(int i) const {
  return RowDepthAt(depths, i);
}

void FollowHistory(ScrollingRows& copy, ScrollingRows& depths, std::uint64_t& copyTake, const FlushedRows& from) {
  const bool whole = from.basis == 0 || copyTake != from.basis || copy.Size() != from.history.Size() ||
                     depths.Size() != from.depths.Size();
  Resize(copy, from.history);
  Resize(depths, from.depths);
  const std::size_t changed = whole ? static_cast<std::size_t>(copy.Rows()) : from.historyChanged;
  UpdateHistory(copy, from.history, from.historyMoved, changed);
  UpdateHistory(depths, from.depths, from.historyMoved, changed);
  copyTake = from.take;
}

bool TeleviewerRowBuilder::Take(int threshold, FlushedRows& out) {
  std::lock_guard<std::mutex> lock(m_);
  const int n = pending_;
  if (n <= threshold) return false;
  if (out.rows.size() < static_cast<std::size_t>(n)) out.rows.resize(static_cast<std::size_t>(n));
  std::copy_n(rows_.begin(), n, out.rows.begin());
  // The entries a conversion writes are the newest one and the one at
  // kNewest; moved on, they span the first kNewest + moved entries.
  const std::size_t size = history_.Size();
  std::size_t changed = static_cast<std::size_t>(kNewest) + static_cast<std::size_t>(movedSinceTake_);
  const bool whole = historyWhole_ || out.take == 0 || out.take != lastTake_ || out.history.Size() != size ||
                     out.depths.Size() != depths_.Size();
  if (whole) changed = size;
  Resize(out.history, history_);
  Resize(out.depths, depths_);
  changed = std::min(changed, size);
  UpdateHistory(out.history, history_, movedSinceTake_, changed);
  UpdateHistory(out.depths, depths_, movedSinceTake_, changed);
  out.historyMoved = movedSinceTake_;
  out.historyChanged = changed;
  out.basis = whole ? 0 : out.take;
  out.take = lastTake_ = NextTake();
  movedSinceTake_ = 0;
  historyWhole_ = false;
  out.count = n;
  out.shownDepth = rows_[static_cast<std::size_t>(n - 1)].depth;
  out.up = way_.Way() != LogWay::kDown;
  out.moved = way_.Way() != LogWay::kUnknown;
  pending_ = 0;
  return true;
}

// The buffer of each image holds it this many times over: the image moves as
// a whole once in that many heights' rows scrolled.
constexpr int kImageCopies = 4;

TeleviewerImageStore::TeleviewerImageStore(int height)
    : height_(std::max(height, TeleviewerRowBuilder::kNewest + 3)),
      amplitude_(height_, kWidth, kWhite, kImageCopies),
      transit_(height_, kWidth, kWhite, kImageCopies) {}

void TeleviewerImageStore::Clear() {
  amplitude_.Fill(kWhite);
  transit_.Fill(kWhite);
}

bool TeleviewerImageStore::Apply(std::span<const TeleviewerImageRow> rows, int waitMs) {
  std::unique_lock<TimedMutex> lock(lock_, std::chrono::milliseconds(waitMs));
  if (!lock.owns_lock()) return false;
  const std::size_t n = rows.size();
  const std::size_t h = static_cast<std::size_t>(height_);
  const std::size_t shift = std::min(n, h);
  // The rows above the newest are never written and stay white; of the rows
  // a scroll brings in at the top, those are whitened and the others take
  // the new rows below.
  const std::size_t white = std::min<std::size_t>(shift, TeleviewerRowBuilder::kNewest);
  for (auto* image : {&amplitude_, &transit_}) {
    image->ScrollDown(static_cast<int>(shift));
    if (shift < h) std::fill_n(image->Data(), white * kWidth, kWhite);
  }
  // Row i (oldest first) lands n - 1 - i rows below the newest; the rows
  // that fall below the image are not drawn.
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t y = TeleviewerRowBuilder::kNewest + (n - 1 - i);
    if (y >= h) continue;
    std::uint8_t* a = amplitude_.Data() + y * kWidth;
    std::uint8_t* t = transit_.Data() + y * kWidth;
    for (int j = 0; j < kWidth; ++j) {
      a[j] = static_cast<std::uint8_t>(2 * rows[i].amplitude[j]);
      t[j] = rows[i].transit[j];
    }
  }
  // The next flush whitens the rows just before the images' first. In a tall
  // image those rows were last touched a whole image ago and have long left
  // the cache: asked for now, they are at hand when it comes, and a flush
  // costs what its rows cost however tall the image.
  const std::size_t ahead = std::min<std::size_t>(std::max<std::size_t>(2 * shift, 8), 32);
  for (auto* image : {&amplitude_, &transit_}) {
    const std::size_t rowsAhead = std::min(ahead, image->RowsBefore());
    const std::uint8_t* first = image->Data();
    for (std::size_t k = 1; k <= rowsAhead; ++k)
      for (std::size_t b = 0; b < kWidth; b += 64) __builtin_prefetch(first - k * kWidth + b, 1, 3);
  }
  return true;
}

}  // namespace qv
