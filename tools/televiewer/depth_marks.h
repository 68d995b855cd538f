// Where a televiewer log's sweeps lie, and which of them carries a depth
// mark: the minor, middle and labelled ticks of the depth track (every 50,
// 250 and 500 thousandths of the unit) and a whole unit's mark (the chart's
// margin number, the page's label). The screen, the chart recorder and the
// printed page all take their marks from here.
//
// The rule is depth alone. A sweep marks each multiple its move reaches. A
// multiple once marked is marked again only after the depth has lain at
// least kRepeatDistance from it and then reaches it again. So a swing
// narrower than that, at any pace and for any time, repeats no mark; a turn
// marks again the ground it goes back over beyond that distance from where
// it was marked; a mark within it of the turn is not repeated.
//
// A mark goes to a sweep that lies at it (within half a step). Where the
// counter jumped past it, the sweep that reached it waits, with the sweeps
// after it, for one that lies at it, until the counter goes on past it or
// the depth lies kRepeatDistance from it: then the nearest of them takes
// it. They wait kMarkWaitSweeps sweeps at most: where the counter stayed
// past it, the nearest of them takes it then; where it swung back short of
// it (a station), they go on, and the mark goes to the first later sweep
// that lies at it, reaches it nearer than they did, or goes on past it;
// where the depth leaves it the other way, to the next sweep that reaches
// it. Every sweep is handed on, in order, at its own depth.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace qv {

// The finest mark: a minor tick every 50 thousandths of the unit.
inline constexpr int kMarkPitch = 50;

// What a sweep carries.
struct SweepMarks {
  std::int32_t depth = 0;  // where it lies, thousandths of the unit
  int direction = 1;       // the way it moved: 0 down, 1 up (a sweep that did not move: the way before);
                           // with a whole unit's mark, the way that mark was reached
  bool wholeUnit = false;  // it carries a whole unit's mark
  std::uint8_t tick = 0;   // the depth track's tick: 0 none, 1 minor, 2 middle, 3 labelled (DepthTickKind)
};

// The depth steps a sweep moved by its step word (0: it did not move); a log
// whose LogType is not 1 counts one step per moving sweep.
int SweepSteps(std::uint16_t stepWord, int logType);
// Whether a sweep's step word says the depth grew.
inline bool SweepWentDown(std::uint16_t stepWord) {
  return (stepWord & 0x4000) != 0;
}

class DepthMarker {
 public:
  // How far the depth must lie from a mark before the mark is made again,
  // thousandths of the unit: half a unit less one tick. Narrower than the
  // half unit between the depth track's labels, so that a winch that turns
  // and goes back a label's pitch beyond that shows a label again; as wide
  // as that allows, as a log in feet counts its depth in twentieths of a
  // foot: nine of its counts (14 cm), 45 of a log in metres, wider than a
  // cable creeps or an encoder swings at a station. It also tells a log's
  // way: the depth must lie this far from the log's start.
  static constexpr int kRepeatDistance = 500 - kMarkPitch;
  // The sweeps (a second) a mark the counter jumped past waits at most for
  // a sweep that lies at it: a bounce gives its counts back within a few,
  // and the rows that wait are few enough for any screen or chart.
  static constexpr int kMarkWaitSweeps = 20;

  // A new log: no sweeps, the way not known; the step is kept as a magnitude.
  void Reset(int depthStep);
  void SetDepth(int depth) { depth_ = depth; }
  int Depth() const { return depth_; }
  int Step() const { return step_; }
  // The log's way (up: it lies shallower than it started), and whether it is
  // known yet: taken from where the log lies against its start once it lies
  // kRepeatDistance from it.
  bool Up() const { return netUp_; }
  bool WayKnown() const { return wayKnown_; }
  // Whether a sweep moved the depth since the reset.
  bool Moved() const { return moved_; }

  // The next sweep: its step word moves the depth by the counts it moved,
  // whichever way.
  void Add(std::uint16_t stepWord, int logType);
  // The sweeps added and not taken whose marks are decided, oldest first.
  std::size_t Ready() const;
  std::size_t Waiting() const { return sweeps_.size(); }
  // The oldest of them (Ready() > 0).
  SweepMarks Take();
  // The log has ended: each mark that waits goes to the nearest sweep it
  // waited with, and every sweep is ready.
  void Finish();

 private:
  // A mark the counter jumped past, waiting for a sweep at it.
  struct Due {
    long long multiple;
    int sign;               // the way it was reached: +1 down, -1 up
    std::uint64_t reached;  // the sweep that reached it
    std::uint64_t nearest;  // the nearest sweep to it since
    long long distance;     // and how far that one lies from it
    long long farthest;     // the farthest past it a sweep lay since
    bool held;              // the sweeps from the one that reached it wait
    bool cameBack;          // a sweep since lay short of it
  };
  void Place(std::uint64_t sweep, long long multiple, int sign);
  // The multiples a move from A to B reaches, going SIGN: those beyond half a
  // step past A up to half a step past B, so that the moves of sweep after
  // sweep join without gap or overlap.
  template <class F>
  void Reached(long long a, long long b, int sign, F&& f) const;
  // The marks that wait, against the sweep that moved from BEFORE to DEPTH.
  void Follow(long long before, long long depth, std::uint64_t sweep);

  std::deque<SweepMarks> sweeps_;  // added, not taken; the front is sweep first_
  std::uint64_t first_ = 0, added_ = 0;
  int step_ = 1, half_ = 0;
  int depth_ = 0;
  int direction_ = 1;
  bool moved_ = false;
  long long logStart_ = 0;
  bool netUp_ = true, wayKnown_ = false;
  // The multiples marked that the depth has not yet lain kRepeatDistance from.
  std::vector<long long> made_;
  std::vector<Due> due_;
};

// The marks of a whole run of sweeps (their step words in order) from
// DEPTH on: as a DepthMarker gives them, every sweep's.
std::vector<SweepMarks> MarkSweeps(std::span<const std::uint16_t> stepWords, int depth, int depthStep, int logType);

}  // namespace qv
