#include "logview/model/history.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/paper_scale.h"

namespace qv::logview {

void CurveRows::Configure(const std::vector<int>& physicalChannels, const RowSettings& settings) {
  std::scoped_lock lock(displayMutex_, sampleMutex_);
  settings_ = settings;
  settings_.screenHeight = std::clamp(settings_.screenHeight, 0, kHistoryLength);
  channels_ = physicalChannels;
  const int n = static_cast<int>(channels_.size());
  row_.assign(static_cast<size_t>(n), 0.0);
  sums_.assign(static_cast<size_t>(n), 0.0);
  waiting_.Clear();
  waiting_.width = n;
  waitingDepth_.clear();
  ClearChartRows();
  configured_ = true;
  shown_.Reset(n, kHistoryLength);
  shownDepth_.Reset(1, kHistoryLength);
  marks_.Reset(1, kHistoryLength);
  pending_ = 0;
  minuteRow_ = -1;
}

RowSettings CurveRows::Settings() const {
  std::lock_guard lock(sampleMutex_);
  return settings_;
}

int CurveRows::Anchor() const {
  return settings_.upward ? kHistoryLength - settings_.screenHeight : settings_.screenHeight;
}

void CurveRows::ResetScroll(int depthStep, int depthScale) {
  std::scoped_lock lock(displayMutex_, sampleMutex_);
  depthStep_ = depthStep;
  settings_.depthScale = depthScale;
  pixelAccumulator_ = 0.0;
  rowsAveraged_ = rowsStretched_ = samplesInRow_ = 0;
  pending_ = 0;
  minuteRow_ = -1;
  // A record's rows are the lines of paper of its step, from its depth's
  // line on (the chart's rows, and the depth numbers it prints, follow the
  // same rule). Without a usable scale every record gets one row, as in a
  // time log, rather than rows that never come.
  pixelsPerSample_ =
      depthScale > 0 ? qv::PaperLines(std::abs(static_cast<double>(depthStep)), settings_.imperial, depthScale) : 1.0;
  std::fill(sums_.begin(), sums_.end(), 0.0);
  marks_.Clear();
  waiting_.Clear();
  waitingDepth_.clear();
  ClearChartRows();
}

double CurveRows::PixelsPerSample() const {
  std::lock_guard lock(sampleMutex_);
  return pixelsPerSample_;
}

void CurveRows::EmitRow(const double* row) {
  if (!configured_) return;
  if (keepChartRows_) {
    // The chart's row, if it fits in what the chart may hold; else it is
    // given up, and the chart's paper says so where it would have been.
    chartKeptLast_ = chartKeep_.TryKeep(ChartRowBytes(waiting_.width));
    if (chartKeptLast_) {
      chartRows_.values.insert(chartRows_.values.end(), row, row + waiting_.width);
      chartRows_.minute.push_back(0);
      chartKeep_.AskPull();
    } else {
      chartKeep_.GiveUp(1, chartRows_.Count());
    }
  }
  if (waiting_.Count() >= 2 * kHistoryLength) {
    // Nobody wants more than the screen holds: the oldest rows go, a
    // history's worth at a time, so a row costs the same however long the
    // display is held up.
    const int drop = waiting_.Count() - kHistoryLength;
    const auto width = static_cast<std::ptrdiff_t>(waiting_.width);
    waiting_.values.erase(waiting_.values.begin(), waiting_.values.begin() + drop * width);
    waiting_.minute.erase(waiting_.minute.begin(), waiting_.minute.begin() + drop);
    waitingDepth_.erase(waitingDepth_.begin(), waitingDepth_.begin() + drop);
  }
  waiting_.values.insert(waiting_.values.end(), row, row + waiting_.width);
  waiting_.minute.push_back(0);
  waitingDepth_.push_back(depth_);
}

void CurveRows::KeepChartRows(std::shared_ptr<ChartBudget> budget) {
  std::lock_guard lock(sampleMutex_);
  keepChartRows_ = budget != nullptr;
  ClearChartRows();
  chartKeep_.SetBudget(std::move(budget));
}

CurveRows::ChartRows CurveRows::TakeChartRows() {
  std::lock_guard lock(sampleMutex_);
  ChartRows out;
  std::swap(out.rows, chartRows_);
  chartRows_.width = out.rows.width;
  out.kept = chartKeep_.Take();
  chartKeptLast_ = false;
  return out;
}

void CurveRows::ClearChartRows() {
  chartKeep_.Clear();
  chartRows_.Clear();
  chartRows_.values.shrink_to_fit();
  chartRows_.minute.shrink_to_fit();
  chartRows_.width = static_cast<int>(channels_.size());
  chartKeptLast_ = false;
}

RowUpdate CurveRows::TakePending(TakenRows* taken) {
  RowUpdate u;
  int step = 0;
  if (taken) taken->Clear();
  std::lock_guard display(displayMutex_);
  {
    std::lock_guard sample(sampleMutex_);
    const int stored = waiting_.Count();
    int n = std::min(pending_, stored);
    if (n < 1) {
      // Rows that were never stored (before the set-up) are gone.
      pending_ = 0;
      minuteRow_ = -1;
      return u;
    }
    const int minuteAge = minuteRow_ >= 0 ? pending_ - minuteRow_ - 1 : -1;
    n = std::min(n, kHistoryLength);
    u.rows = n;
    u.minuteAge = minuteAge < n ? minuteAge : -1;
    u.depth = depth_;
    step = depthStep_;
    pending_ = 0;
    minuteRow_ = -1;
    for (int i = stored - n; i < stored; ++i) {
      const double* src = waiting_.Row(i);
      if (double* dst = shown_.Push()) std::copy(src, src + shown_.Width(), dst);
      if (int* to = shownDepth_.Push()) *to = waitingDepth_[static_cast<size_t>(i)];
    }
    if (taken) std::swap(*taken, waiting_);
    waiting_.Clear();
    waiting_.width = static_cast<int>(channels_.size());
    waitingDepth_.clear();
  }
  lastDepth_ = u.depth;
  for (int i = 0; i < u.rows; ++i) marks_.Push();
  MarkNewRows(u.rows, u.minuteAge, step);
  return u;
}

void CurveRows::MarkNewRows(int n, int minuteAge, int depthStep) {
  const int scale = settings_.depthScale;
  auto markOf = [&](int age) -> std::uint8_t {
    const std::uint8_t* m = marks_.Row(age);
    return m ? *m : 0;
  };
  // Ticks fall on the rows nearest to whole paper centimetres (tenths of an
  // inch) at 1:N; a scale of 0 or below has no paper distance to mark.
  const bool ticks = scale > 0;
  const double t = settings_.imperial ? scale * 5.0 : scale * 1.27;
  const long long period = settings_.imperial ? 1000LL * scale : 100LL * scale;
  const long long periods[3] = {period / 10, period / 2, period};
  const int unit = settings_.imperial ? 12 : 10;
  double d = static_cast<double>(lastDepth_) * unit;
  // Rows run one after another in depth, a row's worth apart; where the
  // records jump (a log resumed deeper after a pause, the next file of a
  // chain) the count starts again from the rows' own depth, so that the
  // ticks and their labels stay true on both sides of the join.
  const double jump = 2.0 * t + 2.0 * std::abs(static_cast<double>(depthStep)) * unit;
  const int* newer = nullptr;
  for (int j = 0; j < n; ++j) {
    std::uint8_t* mark = marks_.Row(j);
    if (!mark) break;
    const int* own = shownDepth_.Row(j);
    if (own && newer && std::abs(static_cast<double>(*own) - *newer) * unit > jump)
      d = static_cast<double>(*own) * unit;
    newer = own;
    if (ticks) {
      const long long v = static_cast<long long>(d + 0.5);
      const bool clear = (markOf(j - 1) | markOf(j - 2) | markOf(j + 1) | markOf(j + 2)) & kTickMask ? false : true;
      for (int level = 0; level < 3; ++level) {
        const long long p = periods[level];
        if (p <= 0) continue;
        const long long r = std::llabs(v % p);
        if ((r < t || r > p - t) && clear) *mark = static_cast<std::uint8_t>(level + 1);
      }
    }
    if (j == minuteAge) *mark |= kMinuteMark;
    d += settings_.upward ? t : -t;
  }
}

void CurveRows::ClearHistories() {
  std::scoped_lock lock(displayMutex_, sampleMutex_);
  waiting_.Clear();
  waitingDepth_.clear();
  ClearChartRows();
  shown_.Clear();
  shownDepth_.Clear();
}

void CurveRows::SetDepth(int depth) {
  std::lock_guard lock(sampleMutex_);
  depth_ = depth;
}

void CurveRows::SetDepthStep(int step) {
  std::lock_guard lock(sampleMutex_);
  depthStep_ = step;
}

int CurveRows::Depth() const {
  std::lock_guard lock(sampleMutex_);
  return depth_;
}

int CurveRows::DepthStep() const {
  std::lock_guard lock(sampleMutex_);
  return depthStep_;
}

int CurveRows::PendingRows() const {
  std::lock_guard lock(sampleMutex_);
  return pending_;
}

int CurveRows::AgeOf(int historyIndex) const {
  if (historyIndex < 0 || historyIndex >= kHistoryLength) return -1;
  const int a = Anchor();
  return settings_.upward ? historyIndex - a : a - historyIndex;
}

double CurveRows::DisplayValue(int curve, int historyIndex) const {
  const double* row = shown_.Row(AgeOf(historyIndex));
  if (!row || curve < 0 || curve >= shown_.Width()) return kNoData;
  return row[curve];
}

bool CurveRows::RowDepth(int historyIndex, int* depth) const {
  const int* d = shownDepth_.Row(AgeOf(historyIndex));
  if (!d) return false;
  *depth = *d;
  return true;
}

std::uint8_t CurveRows::MarkAt(int historyIndex) const {
  const std::uint8_t* m = marks_.Row(AgeOf(historyIndex));
  return m ? *m : 0;
}

}  // namespace qv::logview
