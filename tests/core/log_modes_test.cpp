// The way of a live log whose mode runs either way, sweep by sweep: the
// winch's while the program drives it, the depth's by distance where it does
// not, down and up, in metres and in feet.
#include "core/log_modes.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/winch_way_cases.h"

namespace {

using qv::LogWay;
constexpr LogWay kNone = LogWay::kUnknown;
constexpr LogWay kDown = LogWay::kDown;
constexpr LogWay kUp = LogWay::kUp;

TEST(WayOfWinch, OnlyAWinchTheProgramDrivesDownOrUpSaysAWay) {
  const struct {
    bool power;
    int direction;
    LogWay way;
  } cases[] = {
      // DN, UP, STP; switched off: a winch run by hand; no direction the bar sets.
      {true, 2, kDown}, {true, 1, kUp}, {true, 0, kNone}, {false, 2, kNone}, {false, 1, kNone}, {true, 3, kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(qv::WayOfWinch(c.power, c.direction), c.way) << c.power << " " << c.direction;
}

TEST(LiveLogWay, TheWinchsWayWhileDrivenElseTheDepthsByDistance) {
  const struct {
    const char* name;
    int count;   // thousandths of the unit a count is
    int repeat;  // the repeat distance, thousandths
  } units[] = {{"metres", 10, 450}, {"feet", 50, 1477}};
  for (const auto& u : units) {
    const int d = (u.repeat + u.count - 1) / u.count;
    for (const bool down : {true, false})
      for (const qvtest::WayCase& c : qvtest::DownWayCases(d)) {
        SCOPED_TRACE(std::string(u.name) + (down ? ", down: " : ", up: ") + c.name);
        qv::LiveLogWay way;
        way.Reset(u.repeat);
        long long depth = 200000;
        int sweep = 0;
        for (const qvtest::WayLeg& leg : c.legs)
          for (int i = 0; i < leg.sweeps; ++i, ++sweep) {
            const long long before = depth;
            depth += static_cast<long long>(down ? leg.counts : -leg.counts) * u.count;
            const qvtest::WinchBar bar = down ? leg.winch : qvtest::Mirrored(leg.winch);
            way.Add(qv::WayOfWinch(qvtest::WinchPower(bar), qvtest::WinchDirection(bar)), before, depth);
            ASSERT_EQ(way.Way(), down ? leg.way : qvtest::Mirrored(leg.way)) << "sweep " << sweep << " at " << depth;
          }
      }
  }
}

// The distance is the repeat distance itself, not a count more or less: a
// hand move of exactly it turns a way, one thousandth less does not.
TEST(LiveLogWay, TheDistanceTurnsAWayAndNoLess) {
  for (const int repeat : {450, 1477}) {
    for (const int back : {repeat - 1, repeat}) {
      qv::LiveLogWay way;
      way.Reset(repeat);
      way.Add(kDown, 0, 100);
      way.Add(kNone, 100, 100 - back);
      EXPECT_EQ(way.Way(), back >= repeat ? kUp : kDown) << repeat << " back " << back;
    }
  }
}

}  // namespace
