#include "tools/waveform/vdl_engine.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "core/paper_scale.h"
#include "core/statistics/statistics.h"

namespace qv::vdl {
namespace {

// A delay beyond this many rows comes from a corrupt offset; it is held here
// so that the store stays a sane size.
constexpr int kMaxDelayRows = 10000;
// The display histories and the image hold their rows this many times over:
// their rows are copied back once every (copies - 1) x rows lines.
constexpr int kScrollCopies = 4;

// The samples of a segment as the tools send them.
constexpr int kToolSegmentSamples = 48;

int ClampDelay(double rows) {
  if (!(rows >= 0.0)) return 0;
  return static_cast<int>(std::min(rows, static_cast<double>(kMaxDelayRows)));
}

// A row of signed samples as grey levels: sample + 128, which is the
// sample's byte with its top bit flipped; sixteen samples at a time as one
// vector (a row is hundreds of samples, and a refresh maps a row a line),
// then eight, then one by one.
void GreyRow(std::uint8_t* out, const std::int8_t* in, int n) {
  using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
  constexpr std::uint64_t kTopBits = 0x8080808080808080u;
  int k = 0;
  for (; k + 16 <= n; k += 16) {
    Bytes16 v;
    std::memcpy(&v, in + k, sizeof v);
    v ^= 0x80;
    std::memcpy(out + k, &v, sizeof v);
  }
  for (; k + 8 <= n; k += 8) {
    std::uint64_t w;
    std::memcpy(&w, in + k, sizeof w);
    w ^= kTopBits;
    std::memcpy(out + k, &w, sizeof w);
  }
  for (; k < n; ++k) out[k] = static_cast<std::uint8_t>(in[k] + 128);
}

// Lines FIRST..LAST of an image of rows BYTES wide, all the grey levels of
// one row: the last line mapped, the others copied from it (a row is under
// a kilobyte, so every copy reads it from the first-level cache).
void FillLines(std::uint8_t* image, std::size_t bytes, int first, int last, const std::int8_t* row) {
  std::uint8_t* const mapped = image + static_cast<std::size_t>(last) * bytes;
  GreyRow(mapped, row, static_cast<int>(bytes));
  for (int line = first; line < last; ++line)
    std::memcpy(image + static_cast<std::size_t>(line) * bytes, mapped, bytes);
}

// std::llround of the running count of lines due: the count only grows from
// zero, so below 2^52 the fraction is exact and a half rounds up as llround
// rounds it; the call into the library cost as much as the rest of a
// record's bookkeeping.
long long RoundLinesDue(double x) {
  if (!(x >= 0.0 && x < 4503599627370496.0)) return std::llround(x);
  const auto whole = static_cast<long long>(x);
  return x - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

// Two doubles as one 16-byte vector, loaded and stored at any alignment.
using Pair = double __attribute__((vector_size(16)));
using PairMask = std::int64_t __attribute__((vector_size(16)));
constexpr Pair kPairOnes = {1.0, 1.0};

Pair LoadPair(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void StorePair(double* p, Pair v) {
  std::memcpy(p, &v, sizeof v);
}
// The pair's readings: V where it is one, else +0.
Pair Readings(Pair v, PairMask reading) {
  return reinterpret_cast<Pair>(reinterpret_cast<PairMask>(v) & reading);
}

// A line's curve values are averaged over its records, two curves at a
// time, without a branch a curve (six curves, as a rule). A value that is
// NaN holds no reading: it adds +0 to the sum and nothing to the count. The
// sums start at +0 and never reach -0, so a +0 leaves them as they are to
// the bit.
//
// A record's readings into the sums, and their number into the counts.
[[gnu::always_inline]] inline void AddReadings(double* sums, double* counts, const double* values, int n) {
  int c = 0;
  for (; c + 2 <= n; c += 2) {
    const Pair v = LoadPair(values + c);
    const PairMask reading = v == v;
    StorePair(sums + c, LoadPair(sums + c) + Readings(v, reading));
    StorePair(counts + c, LoadPair(counts + c) + Readings(kPairOnes, reading));
  }
  for (; c < n; ++c) {
    const bool reading = !std::isnan(values[c]);
    sums[c] += reading ? values[c] : 0.0;
    counts[c] += reading ? 1.0 : 0.0;
  }
}

// A line's values, from the sums of its earlier records and the last
// record's VALUES: the mean of the readings, or the record's value where it
// is the line's only record; the sums and counts then start again.
void TakeMeans(double* shown, double* sums, double* counts, const double* values, int n) {
  int c = 0;
  for (; c + 2 <= n; c += 2) {
    const Pair v = LoadPair(values + c), k = LoadPair(counts + c);
    const PairMask reading = v == v;
    const Pair mean = (LoadPair(sums + c) + Readings(v, reading)) / (k + Readings(kPairOnes, reading));
    const PairMask earlier = k > 0.0;
    StorePair(shown + c, reinterpret_cast<Pair>((reinterpret_cast<PairMask>(mean) & earlier) |
                                                (reinterpret_cast<PairMask>(v) & ~earlier)));
    StorePair(sums + c, Pair{0.0, 0.0});
    StorePair(counts + c, Pair{0.0, 0.0});
  }
  for (; c < n; ++c) {
    const double v = values[c];
    const bool reading = !std::isnan(v);
    const double mean = (sums[c] + (reading ? v : 0.0)) / (counts[c] + (reading ? 1.0 : 0.0));
    shown[c] = counts[c] > 0.0 ? mean : v;
    sums[c] = 0.0;
    counts[c] = 0.0;
  }
}

}  // namespace

VdlEngine::VdlEngine(const VdlGeometry& geometry)
    : g_(geometry), image_(std::max(g_.imageHeight, 1), static_cast<std::size_t>(g_.RowWidth()), 0, kScrollCopies) {
  sums_.assign(static_cast<std::size_t>(g_.curves), 0.0);
  shown_.assign(static_cast<std::size_t>(std::max(g_.curves, 0)), 0.0);
  summed_.assign(static_cast<std::size_t>(g_.curves), 0.0);
  curveDelay_.assign(static_cast<std::size_t>(g_.curves), 0);
  Resize(std::max(g_.minimumHistory, g_.imageHeight + 1), MarginRows());
}

int VdlEngine::MarginRows() const {
  const int expansion = static_cast<int>(std::min(pixelsPerSample_, 1000.0) + 0.5);
  const int curveMargin = curveDelay_.empty() ? 0 : *std::max_element(curveDelay_.begin(), curveDelay_.end());
  return std::max(nearDelay_, farDelay_) + curveMargin + scroll_.maxFilterWindow / 2 + expansion + 2;
}

void VdlEngine::Resize(int history, int margin) {
  history_ = history;
  PlaceRows();
  low_ = std::max(top_ - margin, 0);
  kept_ = history_ - low_;
  const auto h = static_cast<std::size_t>(kept_);
  // New buffers, not assigned ones: a store that shrinks gives its memory back.
  std::vector<std::int8_t>(h * static_cast<std::size_t>(g_.RowWidth()), 0).swap(rows_);
  std::vector<int>(h, 0).swap(counts_);
  std::vector<int>(h, 0).swap(totals_);
  std::vector<std::vector<double>>(static_cast<std::size_t>(g_.curves), std::vector<double>(h, 0.0)).swap(working_);
  dirtySlots_.clear();
  allDirty_ = false;
  historyShifts_ = 0;
  linesInHistories_ = 0;
  displayRowsWithData_.assign(static_cast<std::size_t>(g_.curves), 0);
  rowBase_ = histBase_ = 0;
  // calloc: the front rows' pages are never written, so they take no memory.
  const auto top = static_cast<std::size_t>(top_);
  const auto imageRows = static_cast<std::size_t>(history_ - top_);
  marks_.reset(static_cast<std::uint8_t*>(std::calloc(top + kScrollCopies * imageRows, 1)));
  if (!marks_) throw std::bad_alloc();
  marksOrigin_ = top + (kScrollCopies - 1) * imageRows;
  display_.clear();
  display_.resize(static_cast<std::size_t>(g_.curves));
  for (DisplayRows& d : display_) {
    d.buffer.reset(static_cast<double*>(std::calloc(top + kScrollCopies * imageRows, sizeof(double))));
    if (!d.buffer) throw std::bad_alloc();
    d.origin = top + (kScrollCopies - 1) * imageRows;
  }
  PlaceEntries();
}

// Only ever more rows: the rows a smaller margin leaves above its lowest
// still hold waveforms and values on their way to the image.
void VdlEngine::KeepRows(int margin) {
  const int low = std::max(top_ - margin, 0);
  if (low >= low_) return;
  const int kept = history_ - low;
  const auto w = static_cast<std::size_t>(g_.RowWidth());
  std::vector<std::int8_t> rows(static_cast<std::size_t>(kept) * w);
  std::vector<int> counts(static_cast<std::size_t>(kept)), totals(static_cast<std::size_t>(kept));
  std::vector<std::vector<double>> working(working_.size(), std::vector<double>(static_cast<std::size_t>(kept)));
  for (int i = 0; i < kept; ++i) {
    const auto to = static_cast<std::size_t>(i);
    const auto row = static_cast<std::size_t>(RowSlot(low + i)), hist = static_cast<std::size_t>(HistSlot(low + i));
    std::memcpy(rows.data() + to * w, rows_.data() + row * w, w);
    counts[to] = counts_[row];
    totals[to] = totals_[row];
    for (std::size_t c = 0; c < working.size(); ++c) working[c][to] = working_[c][hist];
  }
  for (int& slot : dirtySlots_) slot = HistRow(slot) - low;
  rows_.swap(rows);
  counts_.swap(counts);
  totals_.swap(totals);
  working_.swap(working);
  low_ = low;
  kept_ = kept;
  rowBase_ = histBase_ = 0;
}

void VdlEngine::PlaceRows() {
  top_ = history_ - g_.imageHeight;
  bottom_ = std::clamp(top_ + shownRows_, top_, history_ - 1);
}

void VdlEngine::PlaceEntries() {
  entryOffset_.assign(static_cast<std::size_t>(std::max(g_.curves, 0)), -1);
  const int entry = top_ - scroll_.maxFilterWindow / 2;  // a curve's row without a delay
  for (int c = 0; c < g_.curves; ++c) {
    const int x = entry - (depthScaled_ ? curveDelay_[static_cast<std::size_t>(c)] : 0);
    if (x >= 0 && x < history_) entryOffset_[static_cast<std::size_t>(c)] = std::max(x - low_, 0);
  }
}

void VdlEngine::SetMinuteSource(std::function<bool()> take) {
  std::lock_guard<IntakeLock> intake(intakeLock_);
  takeMinute_ = std::move(take);
}

void VdlEngine::SetClientRows(int shownRows) {
  std::lock_guard<qv::TimedMutex> display(displayLock_);
  std::lock_guard<IntakeLock> intake(intakeLock_);
  shownRows_ = std::max(shownRows, 0);
  PlaceRows();
}

void VdlEngine::ResetScroll(const VdlScroll& scroll) {
  std::lock_guard<qv::TimedMutex> display(displayLock_);
  std::lock_guard<IntakeLock> intake(intakeLock_);
  scroll_ = scroll;
  scroll_.maxFilterWindow = std::max(scroll.maxFilterWindow, 51);
  const int n = std::max(scroll.depthScale, 1);
  depthScaled_ = scroll.depthMode && !scroll.testMode;
  const double halfWindow = scroll_.maxFilterWindow / 2.0;
  // A record's lines are the lines of paper of its step, from its depth's
  // line on (the chart's depth numbers follow the same rule). Without a
  // usable scale every record gets one line, as the curves' rows do.
  pixelsPerSample_ = scroll.depthScale > 0
                         ? qv::PaperLines(std::abs(static_cast<double>(scroll.depthStep)), scroll.imperial, n)
                         : 1.0;
  if (scroll.imperial)
    displayOffset_ = static_cast<int>(halfWindow * 0.41666666 * n);
  else
    displayOffset_ = static_cast<int>(halfWindow * 0.127 * n);
  accumulated_ = 0.0;
  emittedCompressed_ = emittedExpanded_ = 0;
  std::fill(summed_.begin(), summed_.end(), 0.0);
  recordsInRow_ = 0;
  newLines_ = newRows_ = 0;
  unkept_ = 0;
  minuteLine_ = -1;
  wiggleCarry_ = 0;
  ClearChartLines();
  std::fill(sums_.begin(), sums_.end(), 0.0);

  // A waveform row holds a whole firing (delayStepFactor records); it waits
  // for its sensor and for the curves' filter window (the display offset).
  nearDelay_ = farDelay_ = 0;
  const double stepUnits = scroll.depthStep * static_cast<double>(g_.delayStepFactor);
  if (scroll.depthMode && stepUnits != 0.0) {
    nearDelay_ = ClampDelay(std::abs((AlignmentDelay(scroll.nearOffset) + displayOffset_) / stepUnits) + 0.5);
    farDelay_ = ClampDelay(std::abs((AlignmentDelay(scroll.farOffset) + displayOffset_) / stepUnits) + 0.5);
  }
  filtering_ = false;
  for (int c = 0; c < g_.curves; ++c) {
    if (c < static_cast<int>(scroll.curves.size()) && scroll.curves[static_cast<std::size_t>(c)].filterType != 0)
      filtering_ = true;
    int d = 0;
    if (c < static_cast<int>(scroll.curves.size()) && scroll.depthStep != 0)
      d = ClampDelay(
          std::round(std::abs(static_cast<double>(AlignmentDelay(scroll.curves[static_cast<std::size_t>(c)].offset)) /
                              scroll.depthStep * pixelsPerSample_)));
    curveDelay_[static_cast<std::size_t>(c)] = d;
  }
  // The rows above the image hold the delayed waveforms and curve values and
  // the filter window until they reach the newest shown row.
  const int margin = MarginRows();
  const int wanted = std::max(g_.minimumHistory, g_.imageHeight + margin);
  if (wanted != history_) {
    Resize(wanted, margin);
  } else {
    KeepRows(margin);
    ClearMarks();
    PlaceEntries();  // Resize places them itself
  }
}

void VdlEngine::Clear() {
  std::lock_guard<qv::TimedMutex> display(displayLock_);
  std::lock_guard<IntakeLock> intake(intakeLock_);
  std::fill(rows_.begin(), rows_.end(), 0);
  std::fill(counts_.begin(), counts_.end(), 0);
  std::fill(totals_.begin(), totals_.end(), 0);
  for (auto& h : working_) std::fill(h.begin(), h.end(), 0.0);
  const auto imageRows = static_cast<std::size_t>(history_ - top_);
  for (DisplayRows& d : display_) std::fill_n(d.buffer.get() + top_, kScrollCopies * imageRows, 0.0);
  dirtySlots_.clear();
  allDirty_ = false;
  linesInHistories_ = 0;
  std::fill(displayRowsWithData_.begin(), displayRowsWithData_.end(), 0);
  ClearMarks();
  image_.Fill(0);
}

void VdlEngine::ClearMarks() {
  const auto top = static_cast<std::size_t>(top_);
  std::fill_n(marks_.get() + top, kScrollCopies * static_cast<std::size_t>(history_ - top_), 0);
}

void VdlEngine::ClearImage() {
  std::lock_guard<qv::TimedMutex> display(displayLock_);
  image_.Fill(0);
  wiggleCarry_ = 0;
}

int VdlEngine::AlignmentDelay(int offset) const {
  if (!scroll_.depthMode) return 0;
  const long long o = offset;
  const long long d = scroll_.upward ? o : std::max(0LL, std::abs(static_cast<long long>(scroll_.sondeLength)) - o);
  return static_cast<int>(std::clamp<long long>(d, INT_MIN / 2, INT_MAX / 2));
}

// What the newest shown row holds was read where the sensors were the longest
// delay (the filter window's half and, logging down, the sonde's length) ago.
void VdlEngine::SetDepth(int depth) {
  std::lock_guard<IntakeLock> intake(intakeLock_);
  const long long lag = displayOffset_ + static_cast<long long>(AlignmentDelay(0));
  const long long d = scroll_.upward ? depth + static_cast<long long>(displayOffset_) : depth - lag;
  depth_ = static_cast<int>(std::clamp<long long>(d, INT_MIN, INT_MAX));
}

const std::int8_t* VdlEngine::Row(int index) const {
  if (index < 0 || index >= history_) return nullptr;
  return rows_.data() + static_cast<std::size_t>(RowSlot(index)) * static_cast<std::size_t>(g_.RowWidth());
}

int VdlEngine::LineCount(int index) const {
  return index < 0 || index >= history_ ? 0 : counts_[static_cast<std::size_t>(RowSlot(index))];
}

double VdlEngine::WorkingValue(int curve, int index) const {
  if (curve < 0 || curve >= g_.curves || index < 0 || index >= history_) return 0.0;
  return working_[static_cast<std::size_t>(curve)][static_cast<std::size_t>(HistSlot(index))];
}

const double* VdlEngine::DisplayHistory(int curve) const {
  if (curve < 0 || curve >= g_.curves) return nullptr;
  const DisplayRows& d = display_[static_cast<std::size_t>(curve)];
  return d.buffer.get() + (d.origin - static_cast<std::size_t>(top_));
}

int VdlEngine::DisplayRowsWithData(int curve) const {
  if (curve < 0 || curve >= g_.curves) return 0;
  return displayRowsWithData_[static_cast<std::size_t>(curve)];
}

// Every row moves one down; the lowest kept row keeps its bytes (it is the
// ring's new slot, so its content is copied from the row below it).
void VdlEngine::ShiftRows() {
  rowBase_ = rowBase_ == 0 ? kept_ - 1 : rowBase_ - 1;
  const auto s0 = static_cast<std::size_t>(rowBase_), s1 = static_cast<std::size_t>(Wrap(rowBase_ + 1));
  const auto w = static_cast<std::size_t>(g_.RowWidth());
  std::memcpy(rows_.data() + s0 * w, rows_.data() + s1 * w, w);
  counts_[s0] = counts_[s1];
  totals_[s0] = totals_[s1];
}

void VdlEngine::NoteDirty(int slot) {
  if (allDirty_) return;
  // Past a whole history's worth the copy takes every slot anyway.
  if (static_cast<int>(dirtySlots_.size()) >= kept_) {
    allDirty_ = true;
    dirtySlots_.clear();
    return;
  }
  // The curves of a line mostly write the same slot: it is copied once.
  if (!dirtySlots_.empty() && dirtySlots_.back() == slot) return;
  dirtySlots_.push_back(slot);
}

inline void VdlEngine::Intake(bool newRow, std::uint8_t flags, std::span<const std::int8_t> samples,
                              std::span<const double> values, bool reading) {
  const int linesBefore = newLines_;
  const int n = flags & 15;
  const bool far = (flags & 0x80) != 0;
  const int r = top_;
  if (newRow) {
    // The firing is done with the newest row: the chart's lines on it take it.
    if (chartOpenLines_ > 0) KeepOpenRow();
    ++newRows_;
    recordsInRow_ = 0;
    ShiftRows();
    counts_[static_cast<std::size_t>(RowSlot(r))] = 0;
    totals_[static_cast<std::size_t>(RowSlot(r))] = 0;
    // Without a reading the rows entering each receiver's half stay blank:
    // nothing of an earlier waveform is carried into them.
    if (!reading)
      for (const bool half : {false, true}) {
        const int row = r - (half ? farDelay_ : nearDelay_);
        if (row >= 0 && row < history_)
          std::memset(RowPtr(row) + (half ? g_.samplesPerReceiver : 0), 0,
                      static_cast<std::size_t>(g_.samplesPerReceiver));
      }
  }
  ++recordsInRow_;
  const int seg = g_.segmentSamples;
  if (reading && n >= g_.firstSegment && n <= g_.lastSegment && static_cast<int>(samples.size()) >= seg &&
      (n + 1) * seg <= g_.samplesPerReceiver) {
    const int row = r - (far ? farDelay_ : nearDelay_);
    if (row >= 0 && row < history_) {
      std::int8_t* const to = RowPtr(row) + (far ? g_.samplesPerReceiver : 0) + seg * n;
      // Both tools send segments of 48 samples: a copy of a known length is
      // a few moves, where one of any length is a call into the library.
      if (seg == kToolSegmentSamples)
        std::memcpy(to, samples.data(), kToolSegmentSamples);
      else
        std::memcpy(to, samples.data(), static_cast<std::size_t>(seg));
    }
  }
  accumulated_ += pixelsPerSample_;
  if (depthScaled_) {
    const long long due = RoundLinesDue(accumulated_);
    if (pixelsPerSample_ < 1.0) {
      if (emittedCompressed_ < due) {
        EmitLines(values, true, 1);  // takes the sums and starts them again
        emittedCompressed_ = due;
      } else {
        const int curves = std::min(g_.curves, static_cast<int>(values.size()));
        AddReadings(sums_.data(), summed_.data(), values.data(), curves);
      }
    } else {
      if (emittedExpanded_ < due) {
        EmitLines(values, false, static_cast<int>(std::min<long long>(due - emittedExpanded_, INT_MAX)));
        emittedExpanded_ = due;
      }
    }
  } else {
    EmitLines(values, false, 1);
  }
  if (filtering_) Filter();
  if (keepChart_ && newLines_ > linesBefore) KeepMadeLines(linesBefore, newLines_ - linesBefore);
  // Only the intake moves the depth, under the intake lock as SetDepth does:
  // a plain load and store, not a locked add, which cost a record as much as
  // the rest of its bookkeeping. The sum wraps as the atomic add did, where a
  // plain int's would be undefined on a runaway depth.
  const auto moved =
      static_cast<unsigned>(depth_.load(std::memory_order_relaxed)) + static_cast<unsigned>(depthPerRecord_);
  depth_.store(static_cast<int>(moved), std::memory_order_relaxed);
}

// The lines go out as the record left them, its filter's statistic
// included: the rows of the newest lines, the newest on top. A row holds a
// reading once the curve's first value has come down to it (the rows below
// are not drawn on the screen either).
void VdlEngine::KeepMadeLines(int first, int count) {
  if (!ChartRoom(count)) return;
  const int curves = g_.curves;
  const std::size_t line0 = chart_.minutes.size();
  chart_.values.resize((line0 + static_cast<std::size_t>(count)) * static_cast<std::size_t>(curves),
                       std::numeric_limits<double>::quiet_NaN());
  chart_.minutes.resize(line0 + static_cast<std::size_t>(count), 0);
  double* const out = chart_.values.data() + line0 * static_cast<std::size_t>(curves);
  for (int c = 0; c < curves; ++c) {
    if (entryOffset_[static_cast<std::size_t>(c)] < 0) continue;
    const long long filled =
        linesInHistories_ - (depthScaled_ ? curveDelay_[static_cast<std::size_t>(c)] : 0) - scroll_.maxFilterWindow / 2;
    const double* const h = working_[static_cast<std::size_t>(c)].data();
    for (int i = 0; i < count; ++i) {
      const int below = count - 1 - i;  // rows below the newest line's
      if (below >= filled) continue;
      out[static_cast<std::size_t>(i) * static_cast<std::size_t>(curves) + static_cast<std::size_t>(c)] =
          h[HistSlot(std::min(top_ + below, history_ - 1))];
    }
  }
  if (minuteLine_ >= first) chart_.minutes[line0 + static_cast<std::size_t>(minuteLine_ - first)] = 1;
  // The lines show the newest row, as it stands once the firing is done
  // with it (or when they are taken, as the screen shows it then).
  chartOpenLines_ += count;
  // Past an eighth of the bound the chart is asked to take them: a display
  // held up does not come for them.
  if (unkept_ == 0) chartKeep_.AskPull();
}

std::size_t VdlEngine::ChartBytesHeld() const {
  return chart_.values.size() * sizeof(double) + chart_.minutes.size() + chart_.samples.size() +
         chart_.runs.size() * sizeof(int) +
         (chartOpenLines_ > 0 ? static_cast<std::size_t>(g_.RowWidth()) + sizeof(int) : 0);
}

bool VdlEngine::ChartRoom(int count) {
  if (!chartKeep_.Counts()) return true;
  // As many bytes as the chart's hand-over of the lines holds: each line's
  // values and minute, the samples of the row they show, and a line's worth
  // of values more a hand-over (the one after its last line).
  const std::size_t values =
      static_cast<std::size_t>(std::max(g_.curves, budget_->lineValues.load(std::memory_order_relaxed))) *
      sizeof(double);
  const std::size_t add = static_cast<std::size_t>(count) * (values + 1) +
                          (chartOpenLines_ > 0 ? 0 : static_cast<std::size_t>(g_.RowWidth()) + sizeof(int)) +
                          (chartSegment_ ? 0 : values);
  if (chartKeep_.TryKeep(add)) {
    chartSegment_ = true;
    return true;
  }
  if (!chartKeep_.InGap()) {
    // The lines before the gap end their run here.
    KeepOpenRow();
    chartSegment_ = false;
  }
  chartKeep_.GiveUp(count, chart_.Lines());
  return false;
}

void VdlEngine::KeepOpenRow() {
  const int count = chartOpenLines_;
  chartOpenLines_ = 0;
  if (count <= 0) return;
  // Lines of a row that has not changed since the last run join it, so a
  // stall keeps a row a firing, not a row a line; never across a gap.
  const std::int8_t* const row = RowPtr(top_);
  const auto width = static_cast<std::size_t>(g_.RowWidth());
  const auto& gaps = chartKeep_.Gaps();
  const bool afterGap = !gaps.empty() && gaps.back().first == chart_.Lines() - count;
  if (!chart_.runs.empty() && !afterGap &&
      std::memcmp(chart_.samples.data() + chart_.samples.size() - width, row, width) == 0) {
    chart_.runs.back() += count;
    return;
  }
  chart_.samples.insert(chart_.samples.end(), row, row + width);
  chart_.runs.push_back(count);
}

void VdlEngine::ClearChartLines() {
  chartKeep_.Clear();
  chart_ = {};
  chartSegment_ = false;
  chartOpenLines_ = 0;
}

void VdlEngine::KeepChartLines(bool keep) {
  std::lock_guard<IntakeLock> intake(intakeLock_);
  // The lines the display has not taken yet were made before: the chart
  // has them as the display gives them.
  if (keep && !keepChart_) unkept_ = newLines_;
  keepChart_ = keep;
  // Stopped, the memory a long hold-up took goes back.
  if (!keep) ClearChartLines();
}

void VdlEngine::SetChartBudget(std::shared_ptr<VdlChartBudget> budget) {
  std::lock_guard<IntakeLock> intake(intakeLock_);
  // The lines kept count against the hold of the chart that takes them.
  budget_ = std::move(budget);
  chartKeep_.SetBudget(budget_);
}

VdlChartLines VdlEngine::TakeChartLines() {
  std::lock_guard<IntakeLock> intake(intakeLock_);
  KeepOpenRow();
  VdlChartLines out = std::exchange(chart_, {});
  qv::logview::ChartKeep::Taken kept = chartKeep_.Take();
  out.gaps = std::move(kept.gaps);
  out.bytes = kept.bytes;
  chartSegment_ = false;
  return out;
}

std::size_t VdlEngine::ChartBytes() {
  std::lock_guard<IntakeLock> intake(intakeLock_);
  return ChartBytesHeld();
}

void VdlEngine::AddDepthRow(std::uint8_t flags, std::span<const std::int8_t> samples, std::span<const double> values) {
  std::lock_guard<IntakeLock> intake(intakeLock_);
  Intake((flags & 15) == 0 && (flags & 0x80) != 0, flags, samples, values, true);
}

void VdlEngine::Drain() {
  std::lock_guard<IntakeLock> intake(intakeLock_);
  // A waveform row waits for its receiver's delay in rows, then shows while
  // it is the newest row (a firing's records); a curve value waits for its
  // delay and the filter window's half in lines.
  const int perRow = std::max(g_.delayStepFactor, 1);
  const int rowDelay = std::max(nearDelay_, farDelay_);
  long long lineDelay = scroll_.maxFilterWindow / 2;
  if (depthScaled_ && !curveDelay_.empty()) lineDelay += *std::max_element(curveDelay_.begin(), curveDelay_.end());
  const double linesPerRecord = depthScaled_ ? pixelsPerSample_ : 1.0;
  const long long limit = static_cast<long long>(rowDelay + 2) * perRow +
                          static_cast<long long>((static_cast<double>(lineDelay) + 2) / std::max(linesPerRecord, 1e-3));
  const std::vector<double> none(static_cast<std::size_t>(g_.curves), std::numeric_limits<double>::quiet_NaN());
  const long long firstLine = linesInHistories_;
  int rows = 0;
  for (long long k = 0; k < limit; ++k) {
    const bool rowsOut = rowDelay == 0 || (rows >= rowDelay && recordsInRow_ >= perRow);
    if (rowsOut && linesInHistories_ - firstLine >= lineDelay) break;
    const bool newRow = recordsInRow_ >= perRow;
    if (newRow) ++rows;
    Intake(newRow, 0, {}, none, false);
  }
}

inline void VdlEngine::FillRing(double* ring, int from, int n, double value) const {
  if (n == 1) {  // the usual case at most scales
    ring[from] = value;
    return;
  }
  if (n <= 4 && from + n <= kept_) {
    // A few lines a record (1:20): two pairs of slots, overlapping where N
    // is 3, cover them with no loop.
    const Pair pair = {value, value};
    StorePair(ring + from, pair);
    StorePair(ring + from + n - 2, pair);
    return;
  }
  const int head = std::min(n, kept_ - from);
  for (int k = 0; k < head; ++k) ring[from + k] = value;
  for (int k = 0; k < n - head; ++k) ring[k] = value;
}

void VdlEngine::EmitLines(std::span<const double> values, bool average, int count) {
  // Lines past the ring's size go one at a time.
  if (count > 1 && count >= kept_) {
    for (int line = 0; line < count; ++line) EmitLines(values, average, 1);
    return;
  }
  // The lines at once (at 1:20 a firing spreads over some eighty). Each line
  // moves the histories down one row, the lowest kept row's slot becoming
  // the ring's new base and holding what it held, so the COUNT new base
  // slots all hold the old base's value. Each curve writes at the same
  // offset from the base on every line: its writes fill COUNT slots in a
  // run. A write at offset 0 lands on the line's new base, which the next
  // line copies on, so the run covers those slots with the value all the
  // same. Where a record spreads over nearly as many lines as the ring
  // keeps, a curve's run wraps onto the slots just above its entry row:
  // those are written again before any line reads them.
  const int newBase = Wrap(histBase_ + kept_ - count);
  const int curves = std::min(g_.curves, static_cast<int>(values.size()));
  // The values of all the curves first: their divisions then run side by
  // side instead of one waiting for the store of the one before.
  double* const shown = shown_.data();
  if (average) {
    TakeMeans(shown, sums_.data(), summed_.data(), values.data(), curves);
    if (curves < g_.curves) {  // curves the record holds no value for
      std::fill(sums_.begin() + curves, sums_.end(), 0.0);
      std::fill(summed_.begin() + curves, summed_.end(), 0.0);
    }
  } else {
    std::copy_n(values.data(), curves, shown);
  }
  // Each curve: the new base slots take the old base's value, then the
  // curve's value goes in at its entry row (where the geometry puts one).
  // The entry row lies at least half the filter window (25 rows) above the
  // image, and a row above the image reaches it only among the rows the next
  // copy takes as entered, so no write here is marked for the copy; the
  // filter marks what it writes.
  const auto histories = static_cast<int>(working_.size());
  const int oldBase = histBase_;
  const int* const entries = entryOffset_.data();
  for (int c = 0; c < histories; ++c) {
    double* const h = working_[static_cast<std::size_t>(c)].data();
    FillRing(h, newBase, count, h[oldBase]);
    const int to = c < curves ? entries[c] : -1;
    if (to >= 0) FillRing(h, Wrap(newBase + to), count, shown[c]);
  }
  histBase_ = newBase;
  const int r = top_;
  // The minute flag is taken as each line closes.
  if (takeMinute_)
    for (int line = 0; line < count; ++line)
      if (takeMinute_()) minuteLine_ = newLines_ + line;
  newLines_ += count;
  historyShifts_ += count;
  linesInHistories_ += count;
  const auto slot = static_cast<std::size_t>(RowSlot(r));
  counts_[slot] += count;
  totals_[slot] += count;
}

double VdlEngine::HistoryStatistic(const std::vector<double>& h, int type, int n, int from) const {
  // Every record asks for it, so the rows are walked slot by slot rather
  // than looked up one by one (the rows above the lowest kept one all lie
  // in its slot, the rows from it on in the slots that follow). A row
  // without a reading is NaN: the filter of a reading takes in only the
  // readings around it, as every filter of a reading does.
  const double* const ring = h.data();
  int slot = HistSlot(from);
  double window[kMaxStatisticWindow];
  for (int i = 0; i < n; ++i) {
    window[i] = ring[slot];
    if (from + i >= low_ && ++slot == kept_) slot = 0;
  }
  const double* rows[1] = {window};
  return WindowStatisticRow(type, n, rows, n / 2, 0);
}

void VdlEngine::Filter() {
  // The statistic goes where the newest rows come in: on top, logged up or down.
  const int m = top_;
  for (int c = 0; c < g_.curves && c < static_cast<int>(scroll_.curves.size()); ++c) {
    const VdlCurve& f = scroll_.curves[static_cast<std::size_t>(c)];
    if (f.filterType == 0) continue;
    const int n = std::clamp(f.filterWidth, 1, kMaxStatisticWindow);
    if (m - n / 2 < 0 || m - n / 2 + n > history_) continue;
    auto& h = working_[static_cast<std::size_t>(c)];
    const double v = HistoryStatistic(h, f.filterType, n, m - n / 2);
    // A row without a reading (NaN) stays as it is.
    if (std::isnan(v)) continue;
    int k = 0;
    if (depthScaled_ && pixelsPerSample_ >= 1.0) k = static_cast<int>(std::min(pixelsPerSample_, 1000.0) + 0.5);
    for (int row = std::max(m - k, 0); row <= m + k && row < history_; ++row) {
      h[static_cast<std::size_t>(HistSlot(row))] = v;
      MarkDirty(HistSlot(row));
    }
  }
}

int VdlEngine::ConsumeLines(int lines, int rows, bool drawImage, std::vector<std::int8_t>* out) {
  const int w = g_.RowWidth();
  const auto rowBytes = static_cast<std::size_t>(w);
  const int height = g_.imageHeight;
  if (drawImage) image_.ScrollDown(std::min(lines, height));
  std::uint8_t* image = image_.Data();
  if (out) out->resize(static_cast<std::size_t>(lines) * rowBytes);
  const int r = top_;
  int q = std::min(r + rows, history_ - 1);
  int slot = RowSlot(q);
  // The lines go out newest row last, a run of lines a row: a row gives as
  // many lines as it still counts (at least one), the top row all that are
  // left. A run's image lines are one row's grey levels: mapped once, then
  // copied.
  for (int b = lines - 1; b >= 0;) {
    const std::int8_t* row = rows_.data() + static_cast<std::size_t>(slot) * rowBytes;
    int& count = counts_[static_cast<std::size_t>(slot)];
    const int run = q > r ? std::min(std::max(count, 1), b + 1) : b + 1;
    count -= run;
    const int last = b - run + 1;  // the run is lines last..b
    if (drawImage && last < height) FillLines(image, rowBytes, last, std::min(b, height - 1), row);
    if (out)
      for (int k = b; k >= last; --k)
        std::memcpy(out->data() + static_cast<std::size_t>(lines - 1 - k) * rowBytes, row, rowBytes);
    b = last - 1;
    if (count < 1 && q > r) {
      --q;
      slot = slot == 0 ? kept_ - 1 : slot - 1;
    }
  }
  return q;
}

void VdlEngine::DrawWiggle(int lines, int rows, std::vector<std::vector<int>>* traces) {
  const int w = g_.RowWidth();
  const int height = g_.imageHeight;
  const int s = std::min(lines, height);
  image_.ScrollDown(s);
  std::uint8_t* image = image_.Data();
  std::fill(image, image + static_cast<std::ptrdiff_t>(std::max(s, 0)) * w, 0);
  const int r = top_;
  long long y = static_cast<long long>(lines) - wiggleCarry_ + 100;
  const int stride = std::max(g_.wiggleStride, 1);
  const int points = w / stride;
  std::vector<int> xy(static_cast<std::size_t>(2 * points));
  for (int q = std::min(r + rows + 1, history_ - 1); q >= r + 1; --q) {
    const int count = totals_[static_cast<std::size_t>(RowSlot(q))];
    const double scale = count / 270.0;
    const std::int8_t* row = RowPtr(q);
    for (int k = 0; k < points; ++k) {
      xy[static_cast<std::size_t>(2 * k)] = stride * k;
      const long long py = y - static_cast<long long>((row[stride * k] + 128) * scale);
      xy[static_cast<std::size_t>(2 * k + 1)] = static_cast<int>(std::clamp<long long>(py, -1, height));
    }
    DrawPolyline8(image, w, height, xy, 255);
    if (traces) {
      std::vector<int>& t = traces->emplace_back(static_cast<std::size_t>(points));
      for (int k = 0; k < points; ++k) t[static_cast<std::size_t>(k)] = xy[static_cast<std::size_t>(2 * k + 1)];
    }
    y -= count;
    if (y < 100) break;
  }
  wiggleCarry_ = static_cast<int>(std::clamp<long long>(100 - y, -1000000, 1000000));
}

// The image's rows move LINES rows down: row i holds what row i - LINES held.
void VdlEngine::ScrollDisplay(DisplayRows& d, int lines) const {
  const auto top = static_cast<std::size_t>(top_);
  const auto imageRows = static_cast<std::size_t>(history_ - top_);
  const auto s = static_cast<std::size_t>(lines);
  if (d.origin >= top + s) {
    d.origin -= s;
    return;
  }
  double* const buffer = d.buffer.get();
  const std::size_t back = top + (kScrollCopies - 1) * imageRows;
  std::memmove(buffer + back + s, buffer + d.origin, (imageRows - s) * sizeof(double));
  d.origin = back;
}

void VdlEngine::CopyHistories() {
  const int lines = historyShifts_;
  historyShifts_ = 0;
  const bool whole = allDirty_ || lines >= history_ - top_;
  // The rows that entered the image (all of them after a long pause), then
  // the image's rows written since, found once for every curve.
  const int entered = whole ? history_ - top_ : lines;
  const int firstSlot = HistSlot(top_);
  written_.clear();
  if (!whole)
    for (const int slot : dirtySlots_) {
      const int row = HistRow(slot);
      if (row >= top_ + entered) written_.emplace_back(row, slot);
    }
  for (int c = 0; c < g_.curves; ++c) {
    // A curve's values enter the histories at its row above the image and
    // move down one row a line: the rows from there down, as many as lines
    // went in, hold them.
    const long long entry =
        top_ - (depthScaled_ ? curveDelay_[static_cast<std::size_t>(c)] : 0) - scroll_.maxFilterWindow / 2;
    displayRowsWithData_[static_cast<std::size_t>(c)] =
        static_cast<int>(std::clamp<long long>(entry + linesInHistories_ - top_, 0, std::max(history_ - top_, 0)));
    const double* const src = working_[static_cast<std::size_t>(c)].data();
    DisplayRows& d = display_[static_cast<std::size_t>(c)];
    if (!whole) ScrollDisplay(d, lines);
    double* const rows = d.buffer.get() + (d.origin - static_cast<std::size_t>(top_));
    // The entered rows lie in the ring from firstSlot on, in at most two runs.
    const int head = std::min(entered, kept_ - firstSlot);
    std::memcpy(rows + top_, src + firstSlot, static_cast<std::size_t>(std::max(head, 0)) * sizeof(double));
    if (entered > head) std::memcpy(rows + top_ + head, src, static_cast<std::size_t>(entered - head) * sizeof(double));
    for (const auto& [row, slot] : written_) rows[row] = src[slot];
  }
  dirtySlots_.clear();
  allDirty_ = false;
}

void VdlEngine::SetMarks(int lines, int minuteLine, int labelDepth) {
  const bool up = scroll_.upward;
  const int shift = std::min(lines, history_);
  // The marks move down with the rows they mark: the newest line is the top
  // row whichever way the log runs (logging down, the deepest). The rows
  // above the image never carry a mark: the rows the move brings in there
  // and the new lines' rows start without one.
  const auto top = static_cast<std::size_t>(top_);
  const auto imageRows = static_cast<std::size_t>(history_ - top_);
  const auto s = static_cast<std::size_t>(std::max(shift, 0));
  if (s < imageRows) {
    if (marksOrigin_ >= top + s) {
      marksOrigin_ -= s;
    } else {
      const std::size_t back = top + (kScrollCopies - 1) * imageRows;
      std::memmove(marks_.get() + back + s, marks_.get() + marksOrigin_, imageRows - s);
      std::fill(marks_.get() + top, marks_.get() + back, 0);
      marksOrigin_ = back;
    }
  }
  std::uint8_t* const marks = marks_.get() + (marksOrigin_ - top);
  const int cleared = std::min(shift, history_ - top_);
  if (cleared > 0) std::fill_n(marks + top_, cleared, 0);
  const int n = std::max(scroll_.depthScale, 1);
  double d, e;
  long long k;
  if (scroll_.imperial) {
    d = labelDepth * 12.0;
    e = n * 5.0;
    k = n * 1000LL;
  } else {
    d = labelDepth * 10.0;
    e = n * 1.27;
    k = n * 100LL;
  }
  const long long k10 = k / 10, k2 = k / 2;
  // A remainder R (|v % m|, the distance past the multiple of m nearer
  // zero) is near the multiple where R < e or R > m - e. The bounds are
  // whole numbers worked out once, with the same comparisons in doubles, so
  // that each line compares integers.
  long long within = static_cast<long long>(std::ceil(e));  // the largest R < e
  while (!(static_cast<double>(within) < e)) --within;
  while (static_cast<double>(within + 1) < e) ++within;
  auto beyond = [e](long long m) {  // the smallest R > m - e
    long long r = static_cast<long long>(std::floor(static_cast<double>(m) - e));
    while (!(static_cast<double>(r) > static_cast<double>(m) - e)) ++r;
    while (static_cast<double>(r - 1) > static_cast<double>(m) - e) --r;
    return r;
  };
  const long long beyond10 = beyond(k10), beyond2 = beyond(k2), beyondK = beyond(k);
  auto near = [within](long long depth, long long m, long long over) {
    const long long r = std::llabs(depth % m);
    return r <= within || r >= over;
  };
  // The depth's remainder by k / 10 (0 to k / 10 - 1) follows the depth from
  // line to line, a step of about e each (less than k / 10 - 1): one
  // division for the first line, then at most one wrap a line.
  long long v = static_cast<long long>(d + 0.5);
  long long rem = (v % k10 + k10) % k10;
  const double step = up ? e : -e;
  const int end = top_ < 0 ? 0 : std::min(lines, history_ - top_);
  for (int g = 0; g < end; ++g) {
    const int row = top_ + g;
    const long long next = static_cast<long long>(d + 0.5);
    rem += next - v;
    rem -= rem >= k10 ? k10 : 0;
    rem += rem < 0 ? k10 : 0;
    v = next;
    // A depth near a multiple of k / 2 or k is near one of k / 10 (they are
    // multiples of it, and e is below k / 10): most lines need no division.
    const long long r10 = v >= 0 || rem == 0 ? rem : k10 - rem;
    if (r10 <= within || r10 >= beyond10) {
      std::uint8_t kind = kMarkMinor;
      if (near(v, k2, beyond2)) kind = kMarkMedium;
      if (near(v, k, beyondK)) kind = kMarkMajor;
      // A kind is kept off the two rows either side of another.
      const std::uint8_t* const around = marks + row;
      bool free;
      if (row >= 2 && row + 2 < history_) {
        free = ((around[-2] | around[-1] | around[1] | around[2]) & 0x0F) == 0;
      } else {
        free = true;
        for (int o : {-2, -1, 1, 2}) {
          const int q = row + o;
          if (q >= 0 && q < history_ && (marks[static_cast<std::size_t>(q)] & 0x0F) != 0) free = false;
        }
      }
      if (free)
        marks[static_cast<std::size_t>(row)] =
            static_cast<std::uint8_t>((marks[static_cast<std::size_t>(row)] & kMarkMinute) | kind);
    }
    if (g == minuteLine) marks[static_cast<std::size_t>(row)] |= kMarkMinute;
    d += step;
  }
}

bool VdlEngine::TakePending(VdlRefresh& out) {
  const int lines = newLines_, rows = newRows_;
  if (lines < 0 || rows < 1) return false;
  out.lines = lines;
  out.rows = rows;
  out.minuteLine = minuteLine_ < 0 ? -1 : lines - minuteLine_ - 1;
  out.labelDepth = depth_;
  out.unkept = std::min(unkept_, lines);
  unkept_ = 0;
  newLines_ = newRows_ = 0;
  minuteLine_ = -1;
  return true;
}

VdlRefresh VdlEngine::Refresh(bool wiggle, bool collectLines, int waitMs) {
  VdlRefresh out;
  std::unique_lock<qv::TimedMutex> display(displayLock_, std::defer_lock);
  // Mostly free: the clock is read only when the lock has to be waited for.
  if (!display.try_lock() && !display.try_lock_for(std::chrono::milliseconds(waitMs))) return out;
  std::lock_guard<IntakeLock> intake(intakeLock_);
  if (!collectLines && keepChart_) {
    keepChart_ = false;
    ClearChartLines();
  }
  if (!TakePending(out)) return out;
  if (wiggle) DrawWiggle(out.lines, out.rows, collectLines ? &out.traces : nullptr);
  ConsumeLines(out.lines, out.rows, !wiggle, collectLines ? &out.lineSamples : nullptr);
  CopyHistories();
  SetMarks(out.lines, out.minuteLine, out.labelDepth);
  out.done = true;
  return out;
}

VdlRefresh VdlEngine::TakeLines() {
  VdlRefresh out;
  std::lock_guard<qv::TimedMutex> display(displayLock_);
  std::lock_guard<IntakeLock> intake(intakeLock_);
  if (!TakePending(out)) return out;
  ConsumeLines(out.lines, out.rows, false, &out.lineSamples);
  CopyHistories();
  out.done = true;
  return out;
}

void DrawPolyline8(std::uint8_t* image, int width, int height, std::span<const int> xy, std::uint8_t value) {
  auto plot = [&](int x, int y) {
    if (x >= 0 && x < width && y >= 0 && y < height)
      image[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = value;
  };
  const std::size_t points = xy.size() / 2;
  for (std::size_t i = 0; i + 1 < points; ++i) {
    int x0 = xy[2 * i], y0 = xy[2 * i + 1];
    const int x1 = xy[2 * i + 2], y1 = xy[2 * i + 3];
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (x0 != x1 || y0 != y1) {
      plot(x0, y0);
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y0 += sy;
      }
    }
  }
  if (points > 0) plot(xy[2 * (points - 1)], xy[2 * (points - 1) + 1]);
}

}  // namespace qv::vdl
