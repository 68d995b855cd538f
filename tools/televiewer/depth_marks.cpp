#include "tools/televiewer/depth_marks.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace qv {

namespace {

constexpr long long kDepthLimit = 2000000000LL;
constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
// The most multiples a move looks at: a step of a few centimetres reaches
// far fewer, a depth step out of all proportion no more.
constexpr long long kMostPitches = 64;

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

bool DepthMarker::Near(long long depth, long long multiple, int sign) const {
  // A sweep has reached a multiple once it lies within half a step of it or
  // past it; it is near enough for its mark when it lies no farther past
  // than the first sweep past it lies with the winch at its top speed.
  const long long reach = static_cast<long long>(kTopSpeedSteps) * step_ - half_;
  if (sign > 0) return multiple <= depth + half_ - 1 && depth - multiple <= reach;
  return multiple >= depth - half_ + 1 && multiple - depth <= reach;
}

long long DepthMarker::ReachBack() const {
  return std::min(static_cast<long long>(kTurnSteps + kTopSpeedSteps) * step_, kMostPitches * kMarkPitch);
}

template <class F>
void DepthMarker::Reached(long long a, long long b, int sign, F&& f) const {
  // A move stands for everything it passed, from half a step beyond the
  // sweep before to half a step beyond its own depth: the moves of sweep
  // after sweep join without gap or overlap.
  const long long back = ReachBack();
  if (sign > 0) {
    const long long from = std::max(FloorDiv(a + half_ - 1, kMarkPitch) + 1, FloorDiv(b - back, kMarkPitch));
    for (long long k = from, to = FloorDiv(b + half_ - 1, kMarkPitch); k <= to; ++k) f(k * kMarkPitch);
  } else {
    const long long from = std::min(FloorDiv(a - half_, kMarkPitch), FloorDiv(b + back, kMarkPitch));
    for (long long k = from, to = FloorDiv(b - half_, kMarkPitch) + 1; k >= to; --k) f(k * kMarkPitch);
  }
}

void DepthMarker::Place(std::uint64_t sweep, long long multiple) {
  if (sweep < first_ || sweep - first_ >= sweeps_.size()) return;
  SweepMarks& m = sweeps_[static_cast<std::size_t>(sweep - first_)];
  m.tick = std::max(m.tick, TickOf(multiple));
  if (multiple % 1000 == 0) m.wholeUnit = true;
}

void DepthMarker::NewGround(long long a, long long b, int sign, std::uint64_t sweep) {
  Reached(a, b, sign, [&](long long m) {
    if (Near(b, m, sign))
      Place(sweep, m);
    else
      owed_.push_back({m, sign, sweep, true, false});
  });
}

void DepthMarker::WentBack(long long a, long long b, std::uint64_t sweep) {
  // The first sweep past each multiple on the way back holds its mark until
  // the way is known; a later one near it takes it where that one is not.
  const int sign = -run_;
  Reached(a, b, sign, [&](long long m) {
    for (const Due& d : turnDue_)
      if (d.multiple == m) return;
    turnDue_.push_back({m, sign, sweep, true, Near(b, m, sign)});
  });
}

void DepthMarker::PlaceOwed(long long depth, std::uint64_t sweep) {
  const long long back = ReachBack();
  std::erase_if(owed_, [&](Due& d) {
    if ((d.multiple - depth) * d.sign >= half_) d.cameBack = true;
    if (Near(depth, d.multiple, d.sign)) {
      Place(sweep, d.multiple);
      return true;
    }
    if (std::llabs(depth - d.multiple) <= back) return false;
    // So far beyond it that no sweep comes near it but by a turn: the first
    // sweep past it takes it.
    if (d.held && (depth - d.multiple) * d.sign > 0) Place(d.sweep, d.multiple);
    return true;
  });
  for (Due& d : turnDue_) {
    if ((d.multiple - depth) * d.sign >= half_) d.cameBack = true;
    if (d.near || !Near(depth, d.multiple, d.sign)) continue;
    d.near = true;
    d.sweep = sweep;
  }
}

void DepthMarker::Turned() {
  // The run that ends keeps the marks its jumps owed to the sweeps past them.
  for (const Due& d : owed_)
    if (d.held) Place(d.sweep, d.multiple);
  owed_.clear();
  // The run back takes the multiples it went over; where no sweep lies near
  // one, the first past it waits for a nearer one.
  for (const Due& d : turnDue_) {
    if (d.near)
      Place(d.sweep, d.multiple);
    else
      owed_.push_back(d);
  }
  turnDue_.clear();
  run_ = -run_;
  (run_ > 0 ? high_ : low_) = back_;
  back_ = forth_ = depth_;
  backSince_ = added_ - 1;
}

void DepthMarker::Expire(std::uint64_t sweep) {
  if (!turnDue_.empty() && sweep - backSince_ >= static_cast<std::uint64_t>(kHoldSweeps)) {
    // A way back that went no farther back for a while: an encoder swinging
    // at a station swings forth again, nearly to where the run went
    // farthest, or comes back there within a slow swing's time; a winch that
    // turned and stopped stays back.
    const long long end = run_ > 0 ? high_ : low_;
    if (4 * std::llabs(end - forth_) <= std::llabs(end - back_))
      turnDue_.clear();
    else if (sweep - backSince_ >= static_cast<std::uint64_t>(kSwingSweeps))
      Turned();
  }
  // A counter that went back short of a multiple it had passed threw it there
  // (a jitter): a sweep near it takes it when the winch moves on. One that
  // stayed past it jumped there: the sweep it jumped to takes it.
  std::erase_if(owed_, [&](Due& d) {
    if (!d.held || sweep - d.sweep < static_cast<std::uint64_t>(kHoldSweeps)) return false;
    d.held = false;
    if (d.cameBack) return false;
    Place(d.sweep, d.multiple);
    return true;
  });
}

std::uint64_t DepthMarker::OldestHeld() const {
  std::uint64_t oldest = kNone;
  for (const auto* dues : {&turnDue_, &owed_})
    for (const Due& d : *dues)
      if (d.held) oldest = std::min(oldest, d.sweep);
  return oldest;
}

void DepthMarker::Add(std::uint16_t w, int logType) {
  const std::uint64_t sweep = added_++;
  const int steps = SweepSteps(w, logType);
  const int direction = steps == 0 ? direction_ : SweepWentDown(w) ? 0 : 1;
  direction_ = direction;
  SweepMarks marks;
  marks.direction = direction;
  if (steps == 0) {
    marks.depth = depth_;
    sweeps_.push_back(marks);
  } else {
    const long long before = depth_;
    if (!moved_) {
      logStart_ = low_ = high_ = back_ = before;
      netUp_ = direction == 1;
      moved_ = true;
    }
    // Every sweep moves the depth by the counts it moved, whichever way: a
    // sweep that steps back is as true as one that steps on, and the depth
    // left out would move every row after it.
    const long long after =
        std::clamp(before + (direction == 0 ? 1LL : -1LL) * steps * step_, -kDepthLimit, kDepthLimit);
    depth_ = static_cast<int>(after);
    marks.depth = depth_;
    sweeps_.push_back(marks);
    // The log's way is where it lies against its start, once it lies far
    // enough from it that no bounce or jitter took it there.
    const long long net = after - logStart_;
    if (std::llabs(net) >= static_cast<long long>(kWaySteps) * step_) {
      netUp_ = net < 0;
      wayKnown_ = true;
    }
    if (run_ == 0) {
      // Before the way is known the ground grows from the start either way,
      // and each multiple on it is marked once.
      if (after > high_) {
        NewGround(std::max(before, high_), after, 1, sweep);
        high_ = after;
      }
      if (after < low_) {
        NewGround(std::min(before, low_), after, -1, sweep);
        low_ = after;
      }
      PlaceOwed(after, sweep);
      if (wayKnown_) {
        run_ = netUp_ ? -1 : 1;
        back_ = forth_ = after;
        backSince_ = sweep;
        std::erase_if(owed_, [this](const Due& d) { return d.sign != run_; });
      }
    } else {
      long long& end = run_ > 0 ? high_ : low_;
      if (run_ > 0 ? after >= end : after <= end) {
        // Back at the run's end, or past it: what it went back over was a
        // bounce or a jitter, and the ground past the end is new.
        turnDue_.clear();
        back_ = forth_ = after;
        backSince_ = sweep;
        if (after != end) NewGround(run_ > 0 ? std::max(before, end) : std::min(before, end), after, run_, sweep);
        end = after;
      } else {
        if (run_ > 0 ? after < before : after > before) WentBack(before, after, sweep);
        if (run_ > 0 ? after < back_ : after > back_) {
          back_ = forth_ = after;
          backSince_ = sweep;
        } else if (run_ > 0 ? after > forth_ : after < forth_) {
          forth_ = after;
        }
      }
      PlaceOwed(after, sweep);
      if (std::llabs(end - after) >= static_cast<long long>(kTurnSteps) * step_) Turned();
    }
  }
  Expire(sweep);
}

std::size_t DepthMarker::Ready() const {
  const std::uint64_t held = OldestHeld();
  return held == kNone ? sweeps_.size() : static_cast<std::size_t>(held - first_);
}

SweepMarks DepthMarker::Take() {
  const SweepMarks m = sweeps_.front();
  sweeps_.pop_front();
  ++first_;
  return m;
}

void DepthMarker::Finish() {
  turnDue_.clear();
  // A multiple the last sweeps jumped past is the first sweep's past it.
  for (const Due& d : owed_)
    if (d.held) Place(d.sweep, d.multiple);
  owed_.clear();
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
