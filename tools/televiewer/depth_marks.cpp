#include "tools/televiewer/depth_marks.h"

#include <algorithm>
#include <cstdlib>

namespace qv {

namespace {

constexpr long long kDepthLimit = 2000000000LL;
// The most multiples a move marks: a sweep of the counter's 255 counts of
// a log in feet reaches 255; a depth step out of all proportion no more.
constexpr long long kMostPitches = 256;

long long FloorDiv(long long a, long long m) {
  return a / m - (a % m != 0 && a < 0 ? 1 : 0);
}

// The tick of a multiple of the pitch: a labelled one every half unit, a
// middle one every quarter, else a minor one.
std::uint8_t TickOf(long long multiple) {
  return multiple % 500 == 0 ? 3 : multiple % 250 == 0 ? 2 : 1;
}

}  // namespace

int SweepSteps(std::uint16_t w, int logType) {
  const int steps = (w & 0xC000) ? (w & 0xFF) : 0;
  return steps != 0 && logType != 1 ? 1 : steps;
}

void DepthMarker::Reset(int depthStep) {
  const int depth = depth_;
  *this = DepthMarker{};
  depth_ = depth;
  step_ = static_cast<int>(std::clamp<long long>(std::llabs(static_cast<long long>(depthStep)), 1, 1000000));
  half_ = step_ / 2;
}

template <class F>
void DepthMarker::Reached(long long a, long long b, int sign, F&& f) const {
  // A jump out of all proportion marks the multiples nearest where it landed.
  const long long most = kMostPitches * kMarkPitch;
  if (sign > 0) {
    const long long from = std::max(FloorDiv(a + half_ - 1, kMarkPitch) + 1, FloorDiv(b - most, kMarkPitch));
    for (long long k = from, to = FloorDiv(b + half_ - 1, kMarkPitch); k <= to; ++k) f(k * kMarkPitch);
  } else {
    const long long from = std::min(FloorDiv(a - half_, kMarkPitch), FloorDiv(b + most, kMarkPitch));
    for (long long k = from, to = FloorDiv(b - half_, kMarkPitch) + 1; k >= to; --k) f(k * kMarkPitch);
  }
}

void DepthMarker::Place(std::uint64_t sweep, long long multiple, int sign) {
  if (sweep < first_ || sweep - first_ >= sweeps_.size()) return;
  SweepMarks& m = sweeps_[static_cast<std::size_t>(sweep - first_)];
  m.tick = std::max(m.tick, TickOf(multiple));
  if (multiple % 1000 != 0) return;
  m.wholeUnit = true;
  m.direction = sign > 0 ? 0 : 1;
}

void DepthMarker::Follow(long long before, long long depth, std::uint64_t sweep) {
  std::erase_if(due_, [&](Due& d) {
    const long long distance = std::llabs(depth - d.multiple), past = (depth - d.multiple) * d.sign;
    const bool reached = (before - d.multiple) * d.sign < 0 && past >= 0;
    if (distance <= half_ || (!d.held && reached && distance < d.distance)) {
      Place(sweep, d.multiple, d.sign);
      return true;
    }
    if (d.held && distance < d.distance) {
      d.nearest = sweep;
      d.distance = distance;
    }
    // The counter went on past it: no sweep to come lies nearer. The sweeps
    // that waited give it to the nearest of them; once they have gone on,
    // this one takes it, the first past it.
    if (past > d.farthest) {
      Place(d.held ? d.nearest : sweep, d.multiple, d.sign);
      return true;
    }
    // The depth left it the other way: the nearest that waited takes it;
    // once they have gone on, the depth reaches it again to mark it.
    if (distance >= kRepeatDistance) {
      if (d.held) Place(d.nearest, d.multiple, d.sign);
      return true;
    }
    d.cameBack = d.cameBack || past < 0;
    if (!d.held || sweep - d.reached < static_cast<std::uint64_t>(kMarkWaitSweeps)) return false;
    // Waited long enough. A counter that stayed past it jumped there: the
    // nearest that waited takes it. One that swung back short of it swings
    // at a station: the rows go on, and the mark waits for a sweep nearer to
    // it than they were.
    if (!d.cameBack) {
      Place(d.nearest, d.multiple, d.sign);
      return true;
    }
    d.held = false;
    return false;
  });
}

void DepthMarker::Add(std::uint16_t w, int logType) {
  const std::uint64_t sweep = added_++;
  const int steps = SweepSteps(w, logType);
  const int direction = steps == 0 ? direction_ : SweepWentDown(w) ? 0 : 1;
  direction_ = direction;
  SweepMarks marks;
  marks.direction = direction;
  const long long before = depth_;
  if (steps != 0) {
    if (!moved_) {
      logStart_ = before;
      netUp_ = direction == 1;
      moved_ = true;
      // A log that starts at a multiple did not pass it: a swing back over
      // it marks it no more than any other the log had marked.
      const long long nearest = FloorDiv(before + kMarkPitch / 2, kMarkPitch) * kMarkPitch;
      if (std::llabs(before - nearest) <= half_) made_.push_back(nearest);
    }
    // Every sweep moves the depth by the counts it moved, whichever way: a
    // sweep that steps back is as true as one that steps on, and the depth
    // left out would move every row after it.
    depth_ =
        static_cast<int>(std::clamp(before + (direction == 0 ? 1LL : -1LL) * steps * step_, -kDepthLimit, kDepthLimit));
    // The log's way is where it lies against its start, once it lies far
    // enough from it that no swing took it there.
    const long long net = depth_ - logStart_;
    if (std::llabs(net) >= kRepeatDistance) {
      netUp_ = net < 0;
      wayKnown_ = true;
    }
  }
  marks.depth = depth_;
  sweeps_.push_back(marks);
  const long long after = depth_;
  Follow(before, after, sweep);
  if (after != before) {
    const int sign = after > before ? 1 : -1;
    Reached(before, after, sign, [&](long long m) {
      if (std::find(made_.begin(), made_.end(), m) != made_.end()) return;
      made_.push_back(m);
      const long long distance = std::llabs(after - m);
      if (distance <= half_)
        Place(sweep, m, sign);
      else
        due_.push_back({m, sign, sweep, sweep, distance, (after - m) * sign, true, false});
    });
  }
  // A mark the depth has lain the distance from is made again when reached.
  std::erase_if(made_, [after](long long m) { return std::llabs(after - m) >= kRepeatDistance; });
}

std::size_t DepthMarker::Ready() const {
  std::uint64_t oldest = added_;
  for (const Due& d : due_)
    if (d.held) oldest = std::min(oldest, d.reached);
  return static_cast<std::size_t>(oldest - first_);
}

SweepMarks DepthMarker::Take() {
  const SweepMarks m = sweeps_.front();
  sweeps_.pop_front();
  ++first_;
  return m;
}

void DepthMarker::Finish() {
  for (const Due& d : due_)
    if (d.held) Place(d.nearest, d.multiple, d.sign);
  due_.clear();
}

std::vector<SweepMarks> MarkSweeps(std::span<const std::uint16_t> stepWords, int depth, int depthStep, int logType) {
  DepthMarker marker;
  marker.Reset(depthStep);
  marker.SetDepth(depth);
  std::vector<SweepMarks> out;
  out.reserve(stepWords.size());
  for (std::uint16_t w : stepWords) {
    marker.Add(w, logType);
    for (std::size_t n = marker.Ready(); n > 0; --n) out.push_back(marker.Take());
  }
  marker.Finish();
  while (marker.Waiting() > 0) out.push_back(marker.Take());
  return out;
}

}  // namespace qv
