// Where a depth mark (a label of the screen or the page, a margin number of
// the chart) stands against the sweeps of its log: the one judge of every
// televiewer test that places a mark on a sweep.
//
// A mark is made once a pass of the winch over its depth and belongs on the
// sweep of that pass that lies nearest it. The pass of a mark made on sweep
// i is the run of sweeps about i, back along the log and on, that lie nearer
// its depth than the marks' repeat distance, with the sweep on either side
// of the run (a counter that jumps past a mark may leave no sweep near it).
// The pass reaches the mark by the first of its moves that ends at or past
// it; the rows of a log wait for a mark only so long (WAIT sweeps), so the
// nearest sweep is sought among those within the wait of that move, before
// it and after. The mark stands right when its pass reaches its depth and
// its sweep lies no farther from it than that nearest sweep, by more than
// the tolerance.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace qvtest {

struct MarkStand {
  std::size_t sweep = 0;            // the mark's own sweep
  std::size_t first = 0, last = 0;  // the pass: its sweeps from first to last
  bool reached = false;             // the pass reaches the mark's depth, within the tolerance
  double off = 0;                   // how far the mark's own sweep lies from its depth
  double nearest = 0;               // how far the nearest sweep of the pass lies
  std::size_t nearestSweep = 0;     // which that is (of two alike, the earlier)
  double beyond = 0;                // off - nearest: how much farther than the nearest
  bool right = false;
};

// The mark at MARK on sweep SWEEP of a log whose sweeps lie at DEPTHS, all in
// one measure (metres or counts); REPEAT the marks' repeat distance in it;
// WAIT the sweeps a mark waits either way (0: the whole pass).
inline MarkStand JudgeMark(std::span<const double> depths, std::size_t sweep, double mark, double repeat,
                           double tolerance, std::size_t wait) {
  MarkStand s;
  s.sweep = sweep;
  if (sweep >= depths.size()) return s;
  // Depths made of counts times a unit: a hair's room at the distance.
  const double hair = 1e-9 * std::max(1.0, repeat);
  const auto near = [&](std::size_t k) { return std::abs(depths[k] - mark) < repeat - hair; };
  std::size_t a = sweep, b = sweep;
  while (a > 0 && near(a - 1)) --a;
  if (a > 0) --a;
  while (b + 1 < depths.size() && near(b + 1)) ++b;
  if (b + 1 < depths.size()) ++b;
  s.first = a;
  s.last = b;
  // The move that reaches it: the first that ends at it or past it.
  const auto reaches = [&](std::size_t k) {
    const double lo = std::min(depths[k - 1], depths[k]), hi = std::max(depths[k - 1], depths[k]);
    return mark >= lo - tolerance && mark <= hi + tolerance;
  };
  std::size_t r = a + 1;
  while (r <= b && !reaches(r)) ++r;
  s.reached = r <= b || (a == b && std::abs(depths[a] - mark) <= tolerance);
  if (r > b) r = sweep;
  const std::size_t from = wait == 0 || r < a + wait ? a : r + 1 - wait;
  const std::size_t to = wait == 0 ? b : std::min(b, r + wait - 1);
  s.nearest = std::numeric_limits<double>::infinity();
  for (std::size_t k = from; k <= to; ++k) {
    const double d = std::abs(depths[k] - mark);
    if (d < s.nearest - hair) s.nearest = d, s.nearestSweep = k;
  }
  s.off = std::abs(depths[sweep] - mark);
  s.beyond = s.off - s.nearest;
  s.right = s.reached && s.beyond <= tolerance + hair;
  return s;
}

// Whether the log runs through sweep SWEEP a COUNT a sweep, the same way on
// either side of it: a mark standing right on such a sweep lies at its depth,
// and the same mark moved a count lies on a sweep beside it, so that the
// judge must see the move.
inline bool CountASweepAt(std::span<const double> depths, std::size_t sweep, double count) {
  if (sweep == 0 || sweep + 1 >= depths.size()) return false;
  const double in = depths[sweep] - depths[sweep - 1], out = depths[sweep + 1] - depths[sweep];
  return std::abs(std::abs(in) - count) < 1e-3 * count && std::abs(out - in) < 1e-3 * count;
}

// The moves of a judge's self-check: a mark moved one count and a tenth of a
// metre, down (deeper) and up, in the judged measure (COUNT: a count in it;
// TENTH: 0.1 m in it).
struct MarkMove {
  const char* name;
  double by;
};
inline std::array<MarkMove, 4> MarkMoves(double count, double tenth) {
  return {{{"a count down", count}, {"a count up", -count}, {"0.1 m down", tenth}, {"0.1 m up", -tenth}}};
}

// A mark as an output placed it: the sweep it stands on and the depth it names.
struct PlacedMark {
  std::size_t sweep;
  double depth;
};

// What the judge finds wrong with MARKS on the sweeps at DEPTHS: one line a mark.
inline std::vector<std::string> MarkFaults(std::span<const double> depths, std::span<const PlacedMark> marks,
                                           double repeat, double tolerance, std::size_t wait) {
  std::vector<std::string> faults;
  for (const PlacedMark& m : marks) {
    const MarkStand s = JudgeMark(depths, m.sweep, m.depth, repeat, tolerance, wait);
    if (s.right) continue;
    faults.push_back("the mark " + std::to_string(m.depth) + " on sweep " + std::to_string(m.sweep) + " at " +
                     std::to_string(m.sweep < depths.size() ? depths[m.sweep] : NAN) +
                     (s.reached ? ", where sweep " + std::to_string(s.nearestSweep) + " at " +
                                      std::to_string(depths[s.nearestSweep]) + " of its pass lies nearer"
                                : ", which its pass never reaches"));
  }
  return faults;
}

// The judge's self-check on MARKS that stand right: each moved a count
// (COUNT) and a tenth of a metre (TENTH), down and up. A count's move must be
// seen on every mark whose sweep the log runs through a count a sweep, a
// tenth's on some mark; each move not seen so is named.
inline std::vector<std::string> UnseenMarkMoves(std::span<const double> depths, std::span<const PlacedMark> marks,
                                                double repeat, double tolerance, std::size_t wait, double count,
                                                double tenth) {
  std::vector<std::string> unseen;
  if (marks.empty()) return unseen;
  for (const MarkMove& move : MarkMoves(count, tenth)) {
    const bool byCount = std::abs(move.by) < 1.5 * count;
    int due = 0, seen = 0;
    for (const PlacedMark& m : marks) {
      if (byCount && !CountASweepAt(depths, m.sweep, count)) continue;
      ++due;
      seen += !JudgeMark(depths, m.sweep, m.depth + move.by, repeat, tolerance, wait).right;
    }
    if (byCount ? seen < due : seen == 0)
      unseen.push_back("the judge did not see " + std::to_string(due - seen) + " of " + std::to_string(due) +
                       " marks moved " + move.name);
  }
  return unseen;
}

// The multiples of PER a log whose counter ran between TURNS (its first
// sweep, each turn, its last; counts) marks, in the order it passed them, by
// the rule told over its runs: a run from A to B reaches those beyond A up to
// B and marks each one not marked before, or one the depth has lain DISTANCE
// counts or more from (at a turn) since it was last marked; a first sweep
// that lies on one counts as its mark.
inline std::vector<long> RunsMarks(const std::vector<long>& turns, long per, long distance) {
  std::vector<long> out;
  if (turns.empty()) return out;
  std::map<long, std::size_t> lastRun;  // a multiple: the run that last marked it
  if (turns.front() % per == 0) lastRun[turns.front()] = 0;
  const auto mark = [&](long m, std::size_t run) {
    const auto it = lastRun.find(m);
    bool again = it == lastRun.end();
    for (std::size_t t = again ? run : it->second; !again && t < run; ++t)
      again = std::labs(turns[t + 1] - m) >= distance;
    if (!again) return;
    out.push_back(m);
    lastRun[m] = run;
  };
  for (std::size_t i = 1; i < turns.size(); ++i) {
    const long a = turns[i - 1], b = turns[i];
    if (b > a)
      for (long m = (a / per + 1) * per; m <= b; m += per) mark(m, i - 1);
    else
      for (long m = (a - 1) / per * per; m >= b; m -= per) mark(m, i - 1);
  }
  return out;
}

}  // namespace qvtest
