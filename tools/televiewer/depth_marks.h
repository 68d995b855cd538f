// Where a televiewer log's sweeps lie, and which of them carries a depth
// mark: the minor, middle and labelled ticks of the depth track (every 50,
// 250 and 500 thousandths of the unit) and a whole unit's mark (the chart's
// margin number, the page's label). The screen, the chart recorder and the
// printed page all take their marks from here.
//
// A mark is made once per run of the winch. A sweep that steps back (a cable
// that bounces, an encoder that jitters at a station) is no turn: the ground
// it goes back over was marked on the way there. Only once the depth lies
// well back from where the run went farthest has the winch turned; the
// ground the log goes back over is then marked again, from the turn on, the
// unit just before the turn too. Until that is known the sweeps that went
// back wait: their marks are decided before they are handed on, so that no
// output shows a mark it would have to take back. A way back that stops
// going farther back for longer than a turning winch takes to move a count
// is a station's jitter where the depth meanwhile swung forth again nearly
// to where the run went farthest, or comes back there within the time an
// encoder takes to swing slowly: it marks nothing. Where it stays back
// longer, the winch turned and stopped (a station overshot and put right),
// and the turn is known.
//
// A mark goes to the first sweep that lies near it. Where the counter jumped
// past a multiple (the counts a bounce owed, got back at once) the first
// sweep past it waits for it: a later sweep near it takes it, and once the
// log lies so far beyond it that none can come near, the sweep that waited
// does. A jitter that threw the counter past a multiple at a station leaves
// it to the sweep near it when the winch moves on; a jump the counter stays
// past (the winch stopped soon after it) marks the sweep it jumped to. Every
// sweep is handed on, in order, at its own depth.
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
  int direction = 1;       // the way it moved: 0 down, 1 up (a sweep that did not move: the way before)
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
  // The steps a log must lie beyond its start before its way counts: more
  // than a cable bounces or an encoder jitters at a station.
  static constexpr int kWaySteps = 10;
  // The steps the depth must lie back from the farthest a run went before
  // the winch counts as turned: more than an encoder jittering at a station
  // swings (up to 8 counts either way).
  static constexpr int kTurnSteps = 20;
  // The steps a sweep moves at most with the winch at its top speed: a mark
  // goes only to a sweep that lies as near its depth as the first sweep past
  // it lies at that speed, never to one a bounce or a jitter threw farther.
  static constexpr int kTopSpeedSteps = 3;
  // The sweeps a mark waits for a sweep near it, and a way back that goes no
  // farther back waits to be known as a turn: longer than a bounce keeps
  // the counter back or a winch that turns takes to move a count, short
  // enough that a screen at a station goes on showing what comes.
  static constexpr int kHoldSweeps = 60;
  // The sweeps a way back that went no farther back, and did not swing forth
  // nearly to where the run went farthest, waits to be known as a turn:
  // longer than an encoder swinging slowly at a station stays back.
  static constexpr int kSwingSweeps = 3 * kHoldSweeps;

  // A new log: no sweeps, the way not known; the step is kept as a magnitude.
  void Reset(int depthStep);
  void SetDepth(int depth) { depth_ = depth; }
  int Depth() const { return depth_; }
  int Step() const { return step_; }
  // The log's way (up: it lies shallower than it started), and whether it is
  // known yet: taken from where the log lies against its start once it lies
  // kWaySteps from it.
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
  // The log has ended: a way back not yet known to be a turn marks nothing,
  // and every sweep is ready.
  void Finish();

 private:
  struct Due {
    long long multiple;
    int sign;               // the way it is reached: +1 down, -1 up
    std::uint64_t sweep;    // the sweep that waits for it (held only)
    bool held;              // a sweep waits for it
    bool near;              // that sweep lies near it
    bool cameBack = false;  // a sweep since lay short of it again (a jitter)
  };
  void Place(std::uint64_t sweep, long long multiple);
  // How far from a sweep a multiple may lie and still find a sweep near it
  // later: farther back than a run goes back before it has turned, none does.
  long long ReachBack() const;
  bool Near(long long depth, long long multiple, int sign) const;
  // The multiples a move from A to B reaches, going SIGN, of those that may
  // still find a sweep near them.
  template <class F>
  void Reached(long long a, long long b, int sign, F&& f) const;
  void NewGround(long long a, long long b, int sign, std::uint64_t sweep);
  void WentBack(long long a, long long b, std::uint64_t sweep);
  void PlaceOwed(long long depth, std::uint64_t sweep);
  void Turned();
  // The holds that waited too long: a way back that went no farther back is
  // no turn, a mark a jitter threw the counter past waits for no sweep.
  void Expire(std::uint64_t sweep);
  std::uint64_t OldestHeld() const;

  std::deque<SweepMarks> sweeps_;  // added, not taken; the front is sweep first_
  std::uint64_t first_ = 0, added_ = 0;
  int step_ = 1, half_ = 0;
  int depth_ = 0;
  int direction_ = 1;
  bool moved_ = false;
  long long logStart_ = 0;
  bool netUp_ = true, wayKnown_ = false;
  // The run: +1 down, -1 up, 0 before the log's way is known (the ground
  // then grows both ways from the start). low_ and high_: the ground it
  // covered; back_: the farthest the depth went back since it last stood at
  // the run's end.
  int run_ = 0;
  long long low_ = 0, high_ = 0, back_ = 0;
  // The sweep at which back_ last went farther back (or stood at the end),
  // and forth_: the nearest to the run's end the depth came since then.
  std::uint64_t backSince_ = 0;
  long long forth_ = 0;
  // Multiples the run passed with no sweep near enough yet (a jump of the
  // counter): the first sweep that comes near one takes its mark, else the
  // first sweep past it, which waits.
  std::vector<Due> owed_;
  // Multiples the depth went back over: marked when the winch turned.
  std::vector<Due> turnDue_;
};

// The marks of a whole run of sweeps (their step words in order) from
// DEPTH on: as a DepthMarker gives them, every sweep's.
std::vector<SweepMarks> MarkSweeps(std::span<const std::uint16_t> stepWords, int depth, int depthStep, int logType);

}  // namespace qv
