// The judges the televiewer's acceptance rows are judged by, on logs and
// outputs made here by hand: the label judge (the screen's labels), the
// chart's paper (its rows and margin numbers) and the marks the winch's runs
// make. Each is shown right placements, and the same moved a count and a
// tenth of a metre either way, down and up, which it must call wrong; the
// logs run down and up, and stations swing first the log's way and first
// back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/acceptance/televiewer_outputs.h"
#include "tests/support/mark_judge.h"
#include "tests/support/qt_app.h"
#include "tools/televiewer/bhtv_chart.h"

namespace qvtest {
namespace {

// A log's depth counter, sweep by sweep (counts), as a winch makes it: runs
// a count a sweep (or faster), single readings, stations that swing.
struct Log {
  std::vector<int> counts;
  Log& RunTo(int to, int by = 1) {
    int at = counts.back();
    while (at != to) {
      at = to > at ? std::min(to, at + by) : std::max(to, at - by);
      counts.push_back(at);
    }
    return *this;
  }
  Log& To(int reading) {
    counts.push_back(reading);
    return *this;
  }
  // SWEEPS readings at the last one, swinging JITTER counts, FIRST way first
  // (+1 deeper), each held HOLD sweeps.
  Log& Stand(int sweeps, int jitter, int first, int hold) {
    const int at = counts.back();
    for (int i = 0; i < sweeps; ++i) {
      const int phase = i / hold % 3;
      counts.push_back(at + first * (phase == 1 ? jitter : phase == 2 ? -jitter : 0));
    }
    return *this;
  }
};

// The log's sweeps as the unit sent them, METRESPERCOUNT a count: each
// sweep's samples are the wall at its depth, so that sweeps at one depth
// look alike, as they do in the well.
std::vector<UnitSweep> Sweeps(const Log& log, double metresPerCount) {
  std::vector<UnitSweep> out;
  for (int c : log.counts) {
    UnitSweep s;
    s.metres = c * metresPerCount;
    for (std::size_t j = 0; j < 128; ++j) {
      s.amplitude[j] = static_cast<std::uint8_t>((c * 7 + static_cast<int>(j)) % 64);
      s.transit[j] = static_cast<std::uint8_t>(1 + (c / 64 + static_cast<int>(j)) % 127);
    }
    out.push_back(s);
  }
  return out;
}

LabelledSweep LabelOn(const UnitSweep& s, double metres, const std::string& where) {
  LabelledSweep l;
  l.metres = metres;
  l.amplitude = s.amplitude;
  l.transit = s.transit;
  l.where = where;
  return l;
}

// A log logged down; mirrored about PIVOT (counts) for a log logged up.
Log Mirrored(const Log& log, bool down, int pivot) {
  Log out;
  for (int c : log.counts) out.counts.push_back(down ? c : 2 * pivot - c);
  return out;
}

// Logs of a label at 21 m (written down, each logged up too, mirrored), with
// the depth of the sweep its label stands on by the rule (counts, written
// down; of sweeps alike, any): the nearest of its pass within the wait of
// the move that reached it, the earlier of two as near.
struct LabelCase {
  const char* name;
  std::function<Log(int swing)> log;  // swing: the first way a station swings
  int at;
};

const LabelCase kLabelCases[] = {
    {"a run a count a sweep", [](int) { return Log{{2050}}.RunTo(2150); }, 2100},
    {"a turn 30 counts past it, back", [](int) { return Log{{2050}}.RunTo(2130).RunTo(2000); }, 2100},
    {"a cable that falls back a count short of it and jumps past",
     [](int) { return Log{{2090}}.RunTo(2099).To(2097).To(2098).To(2102).RunTo(2150); }, 2099},
    {"a counter that jumps 8 counts over it, 4 short and 4 past",
     [](int) { return Log{{2090}}.RunTo(2096).To(2104).RunTo(2150); }, 2096},
    {"a station a count short of it swinging 3 counts",
     [](int swing) { return Log{{2090}}.RunTo(2099).Stand(40, 3, swing, 4).RunTo(2150); }, 2099},
    {"a counter that jumps 4 counts over it, then a station swinging a count",
     [](int swing) { return Log{{2090}}.RunTo(2098, 2).To(2102).Stand(40, 1, swing, 3).RunTo(2150); }, 2101},
};

// The label judge: each label right on its sweep passes; moved a count or a
// tenth of a metre (its number, or the row it stands on, on or back along the
// log), or half a metre or 500 m off, it does not: looking back along the
// pass and on, whichever way the log ran and a station swung.
TEST(TeleviewerLabelJudge, SeesALabelOffTheNearestSweepOfItsPassEitherWay) {
  constexpr double kCount = 0.01;
  const double tolerance = LabelTolerance(kCount);
  for (const LabelCase& c : kLabelCases)
    for (const bool down : {true, false})
      for (const int swing : {1, -1}) {
        SCOPED_TRACE(std::string(c.name) + (down ? ", down" : ", up") +
                     (swing > 0 ? ", swinging deeper first" : ", swinging shallower first"));
        const Log log = Mirrored(c.log(swing), down, 2100);
        const std::vector<UnitSweep> sweeps = Sweeps(log, kCount);
        // Its sweep: the first at the depth the rule puts it on.
        const auto first = [&](int counts) {
          std::size_t i = 0;
          while (i + 1 < sweeps.size() && log.counts[i] != (down ? counts : 4200 - counts)) ++i;
          return i;
        };
        const std::size_t sweep = first(c.at);
        ASSERT_EQ(log.counts[sweep], down ? c.at : 4200 - c.at);
        const LabelledSweep right = LabelOn(sweeps[sweep], 21.0, "its sweep");
        const LabelVerdict v = CheckLabels({right}, sweeps, tolerance);
        EXPECT_EQ(v.labels, 1);
        EXPECT_EQ(v.wrong, 0) << ::testing::PrintToString(v.faults);
        EXPECT_EQ(v.unmatched, 0);
        EXPECT_TRUE(LabelMovesUnseen({right}, sweeps, tolerance, kCount).empty());
        // The label moved, its number or its row, and half a metre or 500 m
        // off: each wrong.
        struct Moved {
          std::string what;
          LabelledSweep label;
        };
        std::vector<Moved> moved;
        // A number moved a count towards a sweep that lies a count off it
        // (none lies at it) is right: moved away, it is not.
        const double at = sweeps[sweep].metres;
        for (const MarkMove& m : MarkMoves(kCount, 0.1)) {
          LabelledSweep l = right;
          l.metres += m.by;
          if (std::abs(l.metres - at) > std::abs(right.metres - at) + 1e-9 || std::abs(at - 21.0) < 1e-9)
            moved.push_back({std::string("its number ") + m.name, l});
        }
        for (const double off : {0.5, -0.5, 500.0, -500.0}) {
          LabelledSweep l = right;
          l.metres += off;
          moved.push_back({"its number " + std::to_string(off) + " m off", l});
        }
        // Its row: the sweep a count farther from 21 m than its own (either
        // way where its own lies at it), and those 0.05 and 0.1 m on and 0.06
        // and 0.1 m back along the log (every log runs through them).
        std::vector<int> rows = {2105, 2110, 2094, 2090};
        if (c.at == 2100)
          rows.insert(rows.end(), {2101, 2099});
        else
          rows.push_back(c.at + (c.at > 2100 ? 1 : -1));
        for (const int counts : rows) {
          const std::size_t row = first(counts);
          ASSERT_EQ(log.counts[row], down ? counts : 4200 - counts);
          moved.push_back({"its row at " + std::to_string(counts), LabelOn(sweeps[row], 21.0, "a row")});
        }
        for (const Moved& m : moved) {
          SCOPED_TRACE(m.what);
          const LabelVerdict w = CheckLabels({m.label}, sweeps, tolerance);
          EXPECT_EQ(w.wrong, 1);
        }
      }
}

// A label whose row is no sweep of the log, and an output without labels,
// are faults too.
TEST(TeleviewerLabelJudge, CallsARowOfNoSweepAndNoLabelsFaults) {
  const std::vector<UnitSweep> sweeps = Sweeps(Log{{2050}}.RunTo(2150), 0.01);
  LabelledSweep stranger = LabelOn(sweeps[50], 21.0, "a stranger");
  stranger.amplitude[0] ^= 1;
  const LabelVerdict v = CheckLabels({stranger}, sweeps, LabelTolerance(0.01));
  EXPECT_EQ(v.unmatched, 1);
  EXPECT_FALSE(v.faults.empty());
  EXPECT_FALSE(CheckLabels({}, sweeps, LabelTolerance(0.01)).faults.empty());
}

// The chart's paper, read back off the raster lines the recorder sends:
// every sweep a row in order, and the margin number of 21 m on the row of
// its nearest sweep. Moved a count or a tenth of a metre along the log either
// way, down and up, the number is wrong; a sweep left out is lost, a row of
// no sweep invented.
TEST(TeleviewerChartJudge, SeesTheRowsAndNumbersOfThePaper) {
  App();
  for (const bool down : {true, false}) {
    const Log log = Mirrored(Log{{2060}}.RunTo(2150), down, 2100);
    const std::vector<UnitSweep> sweeps = Sweeps(log, 0.01);
    // The paper with the number's tick on sweep TICK; LEAVE: a sweep not
    // printed; STRANGER: a row of no sweep printed after it.
    const auto paper = [&](std::size_t tick, long leave, bool stranger) {
      TeleviewerTape tape;
      const std::unique_ptr<qv::TeleviewerChartRecorder> recorder = qv::MakeTeleviewerRecorder({0, 0});
      std::vector<TeleviewerImageRow> rows;
      for (std::size_t i = 0; i < sweeps.size(); ++i) {
        if (static_cast<long>(i) == leave) continue;
        TeleviewerImageRow r{};
        std::copy(sweeps[i].amplitude.begin(), sweeps[i].amplitude.end(), r.amplitude);
        std::copy(sweeps[i].transit.begin(), sweeps[i].transit.end(), r.transit);
        r.depth = r.markDepth = log.counts[i] * 10;
        if (i == tick) {
          r.marks = static_cast<std::uint8_t>(kRowDepthTick | (down ? kRowLoggingDown : kRowLoggingUp));
          r.markDepth = 21000;
        }
        rows.push_back(r);
        if (stranger && i == 5) {
          r.amplitude[0] ^= 1;
          r.marks = 0;
          rows.push_back(r);
        }
      }
      recorder->PrintTeleviewerRows(rows.data(), static_cast<int>(rows.size()), 0);
      return tape.Check(sweeps, 1.0, LabelTolerance(0.01));
    };
    SCOPED_TRACE(down ? "down" : "up");
    const TeleviewerTape::Verdict right = paper(40, -1, false);
    EXPECT_TRUE(right.faults.empty()) << ::testing::PrintToString(right.faults);
    EXPECT_EQ(right.read, std::vector<long>{21});
    ASSERT_EQ(right.numbered.size(), 1u);
    EXPECT_EQ(right.numbered[0].sweep, 40);
    EXPECT_TRUE(LabelMovesUnseen(right.numbered, sweeps, LabelTolerance(0.01), 0.01).empty());
    // The tick a count and 0.1 m on and back along the log.
    for (const std::size_t tick : {39u, 41u, 30u, 50u}) {
      SCOPED_TRACE("the tick on sweep " + std::to_string(tick));
      const TeleviewerTape::Verdict moved = paper(tick, -1, false);
      EXPECT_EQ(moved.numbers.wrong, 1);
      EXPECT_FALSE(moved.faults.empty());
    }
    const TeleviewerTape::Verdict lost = paper(40, 20, false);
    EXPECT_EQ(lost.lost, 1);
    EXPECT_FALSE(lost.faults.empty());
    const TeleviewerTape::Verdict invented = paper(40, -1, true);
    EXPECT_EQ(invented.invented, 1);
    EXPECT_FALSE(invented.faults.empty());
  }
}

// The whole units the runs of a log's winch mark, in the order it passed
// them: a run marks what it reaches, to the count (a count or a tenth of a
// metre short of a unit, it does not); a way back marks again what lies the
// repeat distance from the turn, not a count less, and a turn's first leg is
// a run of its own; a swing narrower than the distance marks nothing again.
// In metres and in feet, logged down and up.
TEST(TeleviewerRunMarks, MarkWhatEachRunReachesToTheCount) {
  struct Case {
    const char* name;
    bool feet;
    Log log;                  // counts, logged down; mirrored about 21 units for up
    std::vector<long> units;  // the units marked, logged down (counts)
  };
  // In metres a unit is 100 counts and the distance 45, in feet 20 and 30.
  const std::vector<Case> cases = {
      {"a run onto 21 m", false, Log{{1900}}.RunTo(2100), {2000, 2100}},
      {"a run a count short of 21 m", false, Log{{1900}}.RunTo(2099), {2000}},
      {"a run a tenth short of 21 m", false, Log{{1900}}.RunTo(2090), {2000}},
      {"a turn the distance past 21 m, back past 20 m", false, Log{{2050}}.RunTo(2145).RunTo(1999), {2100, 2100, 2000}},
      {"a turn a count short of the distance past 21 m, back past 20 m",
       false,
       Log{{2050}}.RunTo(2144).RunTo(1999),
       {2100, 2000}},
      {"past 21 m, back past 20 m, on past 22 m",
       false,
       Log{{2050}}.RunTo(2100).RunTo(1990).RunTo(2200),
       {2100, 2000, 2100, 2200}},
      {"a station at 21 m swinging 22 counts, back first",
       false,
       Log{{2050}}.RunTo(2100).Stand(60, 22, -1, 10).RunTo(2150),
       {2100}},
      {"a run onto 21 ft", true, Log{{380}}.RunTo(420), {400, 420}},
      {"a run a count short of 21 ft", true, Log{{380}}.RunTo(419), {400}},
      {"a run a tenth short of 21 ft", true, Log{{380}}.RunTo(413), {400}},
      {"a turn the distance past 21 ft, back past 20 ft", true, Log{{410}}.RunTo(450).RunTo(399), {420, 440, 420, 400}},
      {"a turn a count short of the distance past 21 ft, back past 20 ft",
       true,
       Log{{410}}.RunTo(449).RunTo(399),
       {420, 440, 400}},
      {"a station at 21 ft swinging 10 counts, back first",
       true,
       Log{{410}}.RunTo(420).Stand(60, 10, -1, 10).RunTo(430),
       {420}},
  };
  for (const Case& c : cases)
    for (const bool down : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (down ? ", down" : ", up"));
      const long unit = c.feet ? 20 : 100, pivot = 21 * unit;
      const double metresPerCount = c.feet ? 0.3048 / 20 : 0.01;
      const std::vector<UnitSweep> sweeps = Sweeps(Mirrored(c.log, down, static_cast<int>(pivot)), metresPerCount);
      std::vector<long> want;
      for (long m : c.units) want.push_back(down ? m : 2 * pivot - m);
      EXPECT_EQ(RunMarks(sweeps, unit, metresPerCount), want);
    }
}

}  // namespace
}  // namespace qvtest
