// Where a televiewer log's sweeps lie, and which of them carries a depth
// mark: the minor, middle and labelled ticks of the depth track (every 50,
// 250 and 500 thousandths of the unit) and a whole unit's mark (the chart's
// margin number, the page's label). The screen, the chart recorder and the
// printed page all take their marks from here.
//
// The rule is depth alone. Each multiple a sweep's move reaches is marked,
// unless it was marked and the depth has not since lain the repeat distance
// from it: that stretch is one pass over it, and it is marked once in it. The
// mark goes to the sweep of the pass that lies nearest it, looking back along
// the pass as well as on (a cable that bounces back just short of a mark and
// then jumps past it leaves its nearest sweep before the move that reached
// it), and taking the earlier of two as near. A sweep at the mark decides at
// once, the end of the pass or of the log decides among the sweeps seen. The
// sweeps wait kMarkWaitSweeps at most each way: the sweep nearest a multiple
// no move of its pass has reached waits that long for a move to reach it,
// and a mark reached waits that long for a nearer sweep; the nearest of those
// seen within the wait takes it (a row so waits twice that at most).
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
  // The depth of the largest labelled mark it carries (a whole unit before
  // a half; of two alike, the nearer), which its number or label shows; its
  // own depth when it carries none.
  std::int32_t markDepth = 0;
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
  // How far the depth must lie from a mark before it is made again: 45 cm
  // of ground, whichever the unit (450 thousandths of a metre, 1477 of a
  // foot). Wider than an encoder swings or a cable creeps at a station and
  // than a bounce steps back; narrower than the half metre between the
  // depth track's labels, so that a winch that turns and goes back a label's
  // pitch beyond it shows that label again. In feet the half foot is the
  // narrower, and the label yields: a turn shows it again only once it went
  // back the distance. A live log's way holds against a move shorter than it
  // too (qv::LiveLogWay): the screen turns no more for a swing than a mark is
  // made again for one.
  static constexpr int kRepeatMetres = 450;
  static constexpr int kRepeatFeet = 1477;
  static constexpr int RepeatDistance(bool imperial) { return imperial ? kRepeatFeet : kRepeatMetres; }
  // The sweeps (a second) a mark waits at most for a nearer sweep, and a
  // sweep near a multiple for a move to reach it: a bounce gives its counts
  // back within a few, and the rows that wait are few enough for any screen
  // or chart.
  static constexpr int kMarkWaitSweeps = 20;

  // A new log: no sweeps, the way not known; the step is kept as a
  // magnitude; IMPERIAL: the log counts its depth in feet.
  void Reset(int depthStep, bool imperial);
  // Where the next sweep lies: it starts a run of sweeps (a log, a replay's
  // window, a chained file) at the depth the unit reported for it, and the
  // move its step word reports was made before the run began
  // (TeleviewerFileRecord::MovesFromPrevious).
  void SetDepth(int depth) {
    depth_ = depth;
    runSweeps_ = 0;
  }
  int Depth() const { return depth_; }
  int Step() const { return step_; }

  // The next sweep: its step word moves the depth by the counts it moved,
  // whichever way.
  void Add(std::uint16_t stepWord, int logType);
  // The sweeps added and not taken whose marks are decided, oldest first.
  // The newest waits for the next (it may lie nearest a mark that one
  // jumps past) unless the log has ended.
  std::size_t Ready() const;
  std::size_t Waiting() const { return sweeps_.size(); }
  // The oldest of them (Ready() > 0).
  SweepMarks Take();
  // The log has ended: each mark that waits goes to the nearest sweep seen,
  // and every sweep is ready.
  void Finish();

 private:
  // A mark made and not yet placed: the nearest sweep to it so far.
  struct Due {
    long long multiple;
    int sign;               // the way it was reached: +1 down, -1 up
    std::uint64_t first;    // the first sweep that could carry it
    std::uint64_t nearest;  // the nearest sweep to it since
    long long distance;     // and how far that one lies from it
  };
  // A multiple within the distance that no move of its pass has reached:
  // the sweep of the pass nearest it so far (of two as near, the later, so
  // that the rows wait no longer than they must), which waits in case a
  // later move reaches it from farther off.
  struct Approach {
    long long multiple;
    std::uint64_t nearest;
    long long distance;
  };
  void Place(std::uint64_t sweep, long long multiple, int sign);
  // The approaches after the sweep SWEEP at DEPTH.
  void FollowApproaches(long long depth, std::uint64_t sweep);
  // The multiples a move from A to B reaches, going SIGN: those beyond half a
  // step past A up to half a step past B, so that the moves of sweep after
  // sweep join without gap or overlap.
  template <class F>
  void Reached(long long a, long long b, int sign, F&& f) const;
  // Whether D is decided by sweep SWEEP at DEPTH: then it is placed.
  bool Decided(const Due& d, long long depth, std::uint64_t sweep);

  std::deque<SweepMarks> sweeps_;  // added, not taken; the front is sweep first_
  std::uint64_t first_ = 0, added_ = 0;
  int step_ = 1, half_ = 0;
  int repeat_ = kRepeatMetres;
  int depth_ = 0;
  std::uint64_t runSweeps_ = 0;  // the sweeps added since the depth was set
  int direction_ = 1;
  bool moved_ = false, ended_ = false;
  // The multiples marked that the depth has not yet lain the distance from.
  std::vector<long long> made_;
  std::vector<Due> due_;
  std::vector<Approach> approach_;
};

// The marks of a whole run of sweeps (their step words in order), the first
// at DEPTH: as a DepthMarker gives them, every sweep's.
std::vector<SweepMarks> MarkSweeps(std::span<const std::uint16_t> stepWords, int depth, int depthStep, int logType,
                                   bool imperial);

}  // namespace qv
