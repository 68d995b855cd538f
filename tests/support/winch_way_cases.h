// Live logs whose mode runs either way, sweep by sweep: what Winch Control
// hands on as each sweep comes (DN, UP, STP, or switched off: a winch run by
// hand), the counts each sweep moves, and the way the log has after it. The
// rule's own test runs them on its depths, the televiewer view's on its
// screen.
#pragma once

#include <vector>

#include "core/log_modes.h"

namespace qvtest {

// Winch Control's state as the bar hands it on.
enum class WinchBar { kDown, kUp, kStopped, kOff };
inline bool WinchPower(WinchBar b) {
  return b != WinchBar::kOff;
}
inline int WinchDirection(WinchBar b) {
  return b == WinchBar::kDown ? 2 : b == WinchBar::kUp ? 1 : 0;
}

// SWEEPS sweeps, each moving COUNTS (deeper positive) with the bar at WINCH;
// after each the log's way is WAY.
struct WayLeg {
  WinchBar winch;
  int sweeps;
  int counts;
  qv::LogWay way;
};

struct WayCase {
  const char* name;
  std::vector<WayLeg> legs;
};

// The cases as logs run down, D being the marks' repeat distance in counts;
// a log run up is each mirrored.
inline std::vector<WayCase> DownWayCases(int d) {
  constexpr WinchBar dn = WinchBar::kDown, up = WinchBar::kUp, stp = WinchBar::kStopped, off = WinchBar::kOff;
  constexpr qv::LogWay down = qv::LogWay::kDown, upward = qv::LogWay::kUp, none = qv::LogWay::kUnknown;
  return {
      {"started with the winch running: a first reading and a bounce against it",
       {{dn, 1, 0, down}, {dn, 1, -2, down}, {dn, 20, 1, down}, {dn, 1, -6, down}, {dn, 60, 1, down}}},
      {"the winch driven: however far the counter goes back, the winch's way",
       {{dn, 10, 1, down}, {dn, 1, -3 * d, down}, {dn, 5, 1, down}}},
      {"started at rest, run against its way, then its way",
       {{stp, 10, 0, none},
        {up, 1, 0, upward},
        {up, 10, -1, upward},
        {dn, 2, -1, down},  // the winch turning round: the command is the way
        {dn, 40, 1, down},
        {dn, 1, -6, down},
        {dn, 20, 1, down}}},
      {"the winch reversed: the new way from the first sweep of the command, held when it stops",
       {{dn, 30, 1, down}, {up, 3, 1, upward}, {up, 30, -1, upward}, {stp, 5, 0, upward}}},
      {"stopped after its run, then switched off: a jitter and a move back short of the distance hold its way",
       {{dn, 30, 1, down},
        {stp, 1, 0, down},
        {stp, 1, 3, down},
        {stp, 1, -6, down},
        {stp, 1, 3, down},
        {off, 1, -(d - 1), down},
        {off, 1, -1, upward},  // the distance back from where the winch stopped
        {off, 1, 2, upward},
        {dn, 1, 0, down}}},
      {"run by hand, then by the winch, then stopped: the distance from where the winch stopped",
       {{off, 1, 0, none}, {off, 5, 1, down}, {dn, 60, 1, down}, {stp, 1, -(d - 1), down}, {stp, 1, -1, upward}}},
      {"run by hand from its start: the side it went farthest to, then the distance",
       {{off, 3, 0, none},
        {off, 1, -1, upward},  // a first reading against the way: the depth tells no better
        {off, 1, 2, upward},   // as far either side: as it was
        {off, 1, 1, down},
        {off, d - 2, 1, down},
        {off, 1, -(2 * d - 1), down},  // a count short of the distance above the start
        {off, 1, -1, upward}}},
  };
}

inline WinchBar Mirrored(WinchBar b) {
  return b == WinchBar::kDown ? WinchBar::kUp : b == WinchBar::kUp ? WinchBar::kDown : b;
}
inline qv::LogWay Mirrored(qv::LogWay w) {
  return w == qv::LogWay::kDown ? qv::LogWay::kUp : w == qv::LogWay::kUp ? qv::LogWay::kDown : w;
}

}  // namespace qvtest
