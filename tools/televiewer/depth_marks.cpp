#include "tools/televiewer/depth_marks.h"

#include <algorithm>
#include <cstdlib>

#include "logdoc/records/records.h"

namespace qv {

namespace {

constexpr long long kDepthLimit = 2000000000LL;
// The most multiples a move marks: a sweep of the counter's 255 counts of
// a log in feet reaches 255; a depth step out of all proportion no more.
constexpr long long kMostPitches = 256;

long long FloorDiv(long long a, long long m) {
  return a / m - (a % m != 0 && a < 0 ? 1 : 0);
}

// A labelled tick's rank; a whole unit ranks above it.
constexpr int kLabelRank = 3;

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

void DepthMarker::Reset(int depthStep, bool imperial) {
  // Where the sweeps lie goes on: only a new depth starts a new run.
  const int depth = depth_;
  const std::uint64_t run = runSweeps_;
  *this = DepthMarker{};
  depth_ = depth;
  runSweeps_ = run;
  step_ = static_cast<int>(std::clamp<long long>(std::llabs(static_cast<long long>(depthStep)), 1, 1000000));
  half_ = step_ / 2;
  repeat_ = RepeatDistance(imperial);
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
  const bool whole = multiple % 1000 == 0;
  const int rank = whole ? 4 : TickOf(multiple), had = m.wholeUnit ? 4 : m.tick;
  if (rank >= kLabelRank &&
      (rank > had || (rank == had && std::llabs(multiple - m.depth) < std::llabs(m.markDepth - m.depth))))
    m.markDepth = static_cast<std::int32_t>(multiple);
  m.tick = std::max(m.tick, TickOf(multiple));
  if (!whole) return;
  m.wholeUnit = true;
  m.direction = sign > 0 ? 0 : 1;
}

bool DepthMarker::Decided(const Due& d, long long depth, std::uint64_t sweep) {
  // A sweep at it: none lies nearer. The depth the distance from it: its
  // pass is over. The wait is over: the nearest seen so far.
  if (d.distance <= half_ || std::llabs(depth - d.multiple) >= repeat_ ||
      sweep - d.first >= static_cast<std::uint64_t>(kMarkWaitSweeps)) {
    Place(d.nearest, d.multiple, d.sign);
    return true;
  }
  return false;
}

void DepthMarker::Add(std::uint16_t w, int logType) {
  const std::uint64_t sweep = added_++;
  ended_ = false;
  const int moved = SweepSteps(w, logType);
  const int direction = moved == 0 ? direction_ : SweepWentDown(w) ? 0 : 1;
  // A run's first sweep lies where the run starts; it tells only its way.
  const int steps = TeleviewerFileRecord::MovesFromPrevious(runSweeps_++) ? moved : 0;
  direction_ = direction;
  SweepMarks marks;
  marks.direction = direction;
  const long long before = depth_;
  if (steps != 0) {
    if (!moved_) {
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
  }
  marks.depth = marks.markDepth = depth_;
  sweeps_.push_back(marks);
  const long long after = depth_;
  std::erase_if(due_, [&](Due& d) {
    const long long distance = std::llabs(after - d.multiple);
    if (distance < d.distance) {
      d.nearest = sweep;
      d.distance = distance;
    }
    return Decided(d, after, sweep);
  });
  if (after != before) {
    const int sign = after > before ? 1 : -1;
    // The sweep before this move, while it waits, is as much of the pass.
    const bool previous = sweep > first_;
    Reached(before, after, sign, [&](long long m) {
      if (std::find(made_.begin(), made_.end(), m) != made_.end()) return;
      made_.push_back(m);
      Due d{m, sign, sweep, sweep, std::llabs(after - m)};
      if (previous && std::llabs(before - m) <= d.distance) {
        d.first = d.nearest = sweep - 1;
        d.distance = std::llabs(before - m);
      }
      // A sweep of the pass before that lay nearer still (the counter fell
      // back and jumped past it) waits for it.
      const auto a =
          std::find_if(approach_.begin(), approach_.end(), [m](const Approach& x) { return x.multiple == m; });
      if (a != approach_.end()) {
        if (a->distance < d.distance) {
          d.nearest = a->nearest;
          d.distance = a->distance;
        }
        approach_.erase(a);
      }
      if (!Decided(d, after, sweep)) due_.push_back(d);
    });
  }
  // A mark the depth has lain the distance from is made again when reached.
  std::erase_if(made_, [&](long long m) { return std::llabs(after - m) >= repeat_; });
  FollowApproaches(after, sweep);
}

void DepthMarker::FollowApproaches(long long depth, std::uint64_t sweep) {
  const auto made = [&](long long m) { return std::find(made_.begin(), made_.end(), m) != made_.end(); };
  // A pass that ends without reaching its multiple leaves nothing to wait for.
  std::erase_if(approach_,
                [&](const Approach& a) { return std::llabs(depth - a.multiple) >= repeat_ || made(a.multiple); });
  for (long long k = FloorDiv(depth - repeat_, kMarkPitch) + 1, to = FloorDiv(depth + repeat_ - 1, kMarkPitch); k <= to;
       ++k) {
    const long long m = k * kMarkPitch, distance = std::llabs(depth - m);
    if (distance >= repeat_ || made(m)) continue;
    const auto a = std::find_if(approach_.begin(), approach_.end(), [m](const Approach& x) { return x.multiple == m; });
    if (a == approach_.end())
      approach_.push_back({m, sweep, distance});
    else if (distance <= a->distance)
      *a = {m, sweep, distance};
  }
  // A sweep waits kMarkWaitSweeps at most: past that the nearest of the
  // sweeps after it takes its place (the later of two as near).
  for (Approach& a : approach_) {
    if (sweep - a.nearest < static_cast<std::uint64_t>(kMarkWaitSweeps)) continue;
    Approach next{a.multiple, sweep, std::llabs(depth - a.multiple)};
    for (std::uint64_t k = a.nearest + 1; k < sweep; ++k) {
      const long long distance = std::llabs(sweeps_[static_cast<std::size_t>(k - first_)].depth - a.multiple);
      if (distance < next.distance || (distance == next.distance && k > next.nearest)) next = {a.multiple, k, distance};
    }
    a = next;
  }
}

std::size_t DepthMarker::Ready() const {
  std::uint64_t oldest = ended_ || added_ == first_ ? added_ : added_ - 1;
  for (const Due& d : due_) oldest = std::min(oldest, d.nearest);
  if (!ended_)
    for (const Approach& a : approach_) oldest = std::min(oldest, a.nearest);
  return static_cast<std::size_t>(oldest - first_);
}

SweepMarks DepthMarker::Take() {
  const SweepMarks m = sweeps_.front();
  sweeps_.pop_front();
  ++first_;
  return m;
}

void DepthMarker::Finish() {
  for (const Due& d : due_) Place(d.nearest, d.multiple, d.sign);
  due_.clear();
  approach_.clear();
  ended_ = true;
}

std::vector<SweepMarks> MarkSweeps(std::span<const std::uint16_t> stepWords, int depth, int depthStep, int logType,
                                   bool imperial) {
  DepthMarker marker;
  marker.Reset(depthStep, imperial);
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
