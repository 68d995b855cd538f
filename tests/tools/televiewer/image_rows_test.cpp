// The televiewer's picture rows against rows written out by hand, the depth
// path of a scripted log, the image store under a full store and a burst,
// and the colour table.
#include "tools/televiewer/image_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "logview/chart_hold.h"
#include "tests/support/mark_judge.h"
#include "tests/tools/televiewer/winch_sweeps.h"

namespace {

using qv::TeleviewerRowBuilder;

std::uint16_t Sample(int amplitude, int transit) {
  return static_cast<std::uint16_t>(amplitude << 8 | transit << 1);
}

TeleviewerSweep SweepOf(std::initializer_list<std::uint16_t> first, std::uint16_t rest, std::uint16_t step = 0) {
  TeleviewerSweep s{};
  for (int j = 0; j < 128; ++j) s.word[1 + j] = rest;
  int j = 0;
  for (std::uint16_t w : first) s.word[1 + j++] = w;
  s.depthStep = step;
  return s;
}

// A row written out: the leading samples of each column, then the rest.
std::vector<std::uint8_t> RowOf(std::initializer_list<int> amplitude, int amplitudeRest,
                                std::initializer_list<int> transit, int transitRest, int marks) {
  std::vector<std::uint8_t> row(257);
  for (int j = 0; j < 128; ++j) {
    row[j] = static_cast<std::uint8_t>(j < static_cast<int>(amplitude.size()) ? amplitude.begin()[j] : amplitudeRest);
    row[128 + j] = static_cast<std::uint8_t>(j < static_cast<int>(transit.size()) ? transit.begin()[j] : transitRest);
  }
  row[256] = static_cast<std::uint8_t>(marks);
  return row;
}

// The row's samples and marks, as RowOf writes them.
std::vector<std::uint8_t> Bytes(const TeleviewerImageRow& r) {
  std::vector<std::uint8_t> b(std::begin(r.amplitude), std::end(r.amplitude));
  b.insert(b.end(), std::begin(r.transit), std::end(r.transit));
  b.push_back(r.marks);
  return b;
}

// Converts the sweeps of a log that then ends and takes the rows they made.
qv::FlushedRows Rows(TeleviewerRowBuilder& b, const std::vector<TeleviewerSweep>& sweeps, const qv::RowOptions& o,
                     std::vector<bool> minutes = {}) {
  for (std::size_t i = 0; i < sweeps.size(); ++i) b.Convert(sweeps[i], i < minutes.size() && minutes[i], o);
  b.EndOfSweeps();
  qv::FlushedRows out = b.MakeFlushedRows();
  EXPECT_TRUE(b.Take(0, out));
  return out;
}

TEST(TeleviewerRows, SamplesAreMaskedAndATransitOfZeroIsTheLatest) {
  // 0xFFFF: bits 14-15 and bit 0 are not the sample's; 0x0001: a transit of 0.
  const TeleviewerSweep sweep = SweepOf({0xFFFF, 0xC1FE, 0x3F00, 0x0102, 0x0001}, Sample(32, 40));
  struct Case {
    const char* name;
    bool invert;
    std::vector<std::uint8_t> row;
  } cases[] = {
      {"plain", false, RowOf({63, 1, 63, 1, 0}, 32, {127, 127, 127, 1, 127}, 40, 0)},
      {"inverted", true, RowOf({1, 63, 1, 63, 64}, 32, {1, 1, 1, 127, 1}, 88, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TeleviewerRowBuilder b(600);
    qv::RowOptions o;
    o.invert = c.invert;
    const qv::FlushedRows out = Rows(b, {sweep}, o);
    ASSERT_EQ(out.count, 1);
    EXPECT_EQ(Bytes(out.rows[0]), c.row);
  }
}

TEST(TeleviewerRows, NormalisationSpansTheRunningStatistics) {
  qv::RowOptions o;
  o.normaliseAmplitude = o.normaliseTransit = true;
  struct Case {
    const char* name;
    std::vector<TeleviewerSweep> before;  // the sweeps the statistics come from
    TeleviewerSweep sweep;
    std::vector<std::uint8_t> row;
  } cases[] = {
      // After a reset every statistic is 0: spans of 5 from 0.
      {"fresh statistics",
       {},
       SweepOf({Sample(3, 2), Sample(5, 5), Sample(0, 1)}, Sample(1, 3)),
       RowOf({38, 63, 0}, 12, {51, 127, 25}, 76, 0)},
      // Twenty alike sweeps from 10 to 12 (20 to 22): the span floor of 5
      // above the mean minimum, so 5 above it reaches the top value.
      {"alike sweeps", std::vector<TeleviewerSweep>(25, SweepOf({Sample(12, 22)}, Sample(10, 20))),
       SweepOf({Sample(15, 25), Sample(12, 22), Sample(9, 19)}, Sample(10, 20)),
       RowOf({63, 25, 0}, 0, {127, 51, 0}, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TeleviewerRowBuilder b(600);
    b.Reset(100, false);
    auto sweeps = c.before;
    sweeps.push_back(c.sweep);
    const qv::FlushedRows out = Rows(b, sweeps, o);
    ASSERT_EQ(out.count, static_cast<int>(sweeps.size()));
    EXPECT_EQ(Bytes(out.rows[static_cast<std::size_t>(out.count - 1)]), c.row);
  }
}

TEST(TeleviewerRows, TheDepthPathMarksTicksReversalsAndMinutes) {
  TeleviewerRowBuilder b(600);
  std::vector<int> starts;
  b.SetRecorderStartDepth([&starts](int d) { starts.push_back(d); });
  b.Reset(-100, false);  // the step counts as a magnitude
  b.SetDepth(99800);  // where the log's first sweep lies
  qv::RowOptions o;
  o.recorder = true;
  const TeleviewerSweep blank = SweepOf({}, 0);
  auto step = [&](std::uint16_t w) {
    TeleviewerSweep s = blank;
    s.depthStep = w;
    return s;
  };
  // the first sweep (its word says down: the log's way, no reversal of the
  // direction up it starts with), down, down onto a whole metre, up (a
  // bounce back over ground already marked: it moves the depth and marks
  // nothing), down bits without a count, no bits, then up by 5 counts: one
  // step in a LogType 2 log (still over marked ground), five in LogType 1.
  const std::vector<TeleviewerSweep> script = {step(0x4001), step(0x4001), step(0x4001),
                                               step(0x8001), step(0x4000), step(0x0003)};
  for (std::size_t i = 0; i < script.size(); ++i) b.Convert(script[i], i == 4, o);
  EXPECT_EQ(b.Depth().currentDepth, 99900);
  o.logType = 2;
  b.Convert(step(0x8005), false, o);
  EXPECT_EQ(b.Depth().currentDepth, 99800);
  o.logType = 1;
  b.Convert(step(0x8005), false, o);
  EXPECT_EQ(b.Depth().currentDepth, 99300);
  EXPECT_EQ(starts, std::vector<int>{98800}) << "given once, by the first moving sweep, a metre above when logging down";
  EXPECT_EQ(b.Pending(), 6)
      << "the last sweep jumped from 99.8 m past 99.65 m to 99.3 m with no sweep at them: it and the one before it wait";
  b.EndOfSweeps();

  qv::FlushedRows out = b.MakeFlushedRows();
  EXPECT_FALSE(b.Take(8, out)) << "eight rows do not pass a threshold of 8";
  ASSERT_TRUE(b.Take(4, out));
  ASSERT_EQ(out.count, 8);
  EXPECT_EQ(out.shownDepth, 99300);
  std::vector<int> marks;
  std::vector<int> depths;
  for (int i = 0; i < out.count; ++i) {
    marks.push_back(out.rows[static_cast<std::size_t>(i)].marks);
    depths.push_back(out.rows[static_cast<std::size_t>(i)].depth);
  }
  EXPECT_EQ(marks, (std::vector<int>{0, 0, 0xC0, 0, 0x10, 0, 0, 0}));
  EXPECT_EQ(depths, (std::vector<int>{99800, 99900, 100000, 99900, 99900, 99900, 99800, 99300}));
  // Entry 100 is the newest row, 107 the oldest. The whole metre's labelled
  // tick goes to the sweep that reached it, though a smaller tick lies two
  // rows back; the sweeps back over it add none. The five counts up pass
  // 99.75 m to 99.35 m, beyond where the log had been: the ticks nearer the
  // sweep before them (at 99.8 m) land on that one, 99.5 m's label on the
  // sweep at 99.3 m. The first sweep lies where the log starts, on a minor
  // tick it did not pass: of the two sweeps beside 99.85 m it is the earlier.
  const std::vector<int> history(out.History().begin() + 100, out.History().begin() + 108);
  EXPECT_EQ(history, (std::vector<int>{qv::kTickMajor, qv::kTickMiddle, 0, qv::kHistoryMinute, 0, qv::kTickMajor, 0,
                                       qv::kTickMinor}));
  EXPECT_FALSE(b.Take(0, out)) << "taken rows are gone";
}

// A log recorded at each speed the winch runs (6 m/min to its top speed of
// 30 m/min, when a sweep moves two or three counts), down and up from 59.03 m:
// every whole metre passed gets its chart tick, logged the log's way, and
// every half metre its labelled tick, on the sweep nearest to it, with the
// labels counted as the view counts them from the newest row's depth.
TEST(TeleviewerRows, EveryWinchSpeedMarksEveryMetreAndHalfMetre) {
  struct Case {
    int metresPerMinute;
    bool down;
  } cases[] = {{6, true}, {18, true}, {30, true}, {30, false}};
  constexpr int kFrom = 5903, kCounts = 330;  // 59.03 m, and on 3.3 m
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.metresPerMinute) + " m/min " + (c.down ? "down" : "up"));
    const std::vector<TeleviewerSweep> sweeps = qvtest::WinchSweeps(kFrom, c.metresPerMinute, c.down, kCounts);
    TeleviewerRowBuilder b(static_cast<int>(sweeps.size()) + 200);
    b.Reset(10, false);  // a count is a centimetre, 10 thousandths of a metre
    b.SetDepth(kFrom * 10);
    for (const TeleviewerSweep& s : sweeps) b.Convert(s, false, {});
    b.EndOfSweeps();
    qv::FlushedRows out = b.MakeFlushedRows();
    ASSERT_TRUE(b.Take(0, out));
    ASSERT_EQ(out.count, static_cast<int>(sweeps.size()));
    // A mark lies on the first sweep within half a count of it or past it,
    // whichever way the log runs: within a sweep's move less half a count
    // of the counter, which the log's depth follows from its first sweep.
    const double move = std::ceil(c.metresPerMinute * 100.0 * qvtest::kMsPerSweep / 60000);
    const double tolerance = move - 0.5;  // counts
    // The chart: a tick a whole metre.
    std::vector<int> metres;
    for (int i = 0; i < out.count; ++i) {
      const std::uint8_t m = out.rows[static_cast<std::size_t>(i)].marks;
      if (!(m & kRowDepthTick)) continue;
      const int depth = sweeps[static_cast<std::size_t>(i)].depth;
      const int metre = static_cast<int>(std::lround(depth / 100.0));
      EXPECT_NEAR(depth, metre * 100, tolerance) << "chart tick on row " << i;
      EXPECT_EQ(m & (kRowLoggingDown | kRowLoggingUp), c.down ? kRowLoggingDown : kRowLoggingUp) << "row " << i;
      metres.push_back(metre);
    }
    EXPECT_EQ(metres, c.down ? (std::vector<int>{60, 61, 62}) : (std::vector<int>{59, 58, 57, 56}));
    // The view: the labels from the newest row on, half a metre apart.
    const bool up = !c.down;
    int n = qv::FirstDepthLabel(out.shownDepth, up);
    std::vector<double> labels;
    for (int i = 0; i < out.count; ++i) {
      if ((out.History()[static_cast<std::size_t>(TeleviewerRowBuilder::kNewest + i)] & 0x0F) != qv::kTickMajor)
        continue;
      const int depth = sweeps[sweeps.size() - 1 - static_cast<std::size_t>(i)].depth;
      EXPECT_NEAR(depth, n * 50, tolerance) << "label " << qv::DepthLabel(n) << " on the row " << i << " sweeps old";
      labels.push_back(n / 2.0);
      n += up ? 1 : -1;
    }
    EXPECT_EQ(labels, c.down ? (std::vector<double>{62.0, 61.5, 61.0, 60.5, 60.0, 59.5})
                             : (std::vector<double>{56.0, 56.5, 57.0, 57.5, 58.0, 58.5, 59.0}));
  }
}

// The log's way as a take hands it to the screen, and each row's depth, as
// the winch runs: from its first move a log shows the way it has gone
// farthest from its start, so that a sweep stepping back (a bouncing cable)
// leaves the way of a log run down or up from its first count on, and a
// jitter at rest turns it once at most; a log that turns takes the other way
// once it lies the marks' repeat distance (45 counts) beyond its start;
// every row keeps the depth of its own sweep, each sweep moving it by the
// counts it moved, whichever way.
TEST(TeleviewerRows, TheWayIsTheLogsNetWayAndEachRowKeepsItsDepth) {
  struct Step {
    int counts;  // the sweep's move, deeper positive
    bool up;     // the way a take after it hands over
    int depth;   // the row's depth (thousandths of a metre)
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"down, bouncing",
       {{5, false, 10050},
        {5, false, 10100},
        {-5, false, 10050},
        {15, false, 10200},
        {-10, false, 10100},
        {40, false, 10500},
        {-30, false, 10200},
        {5, false, 10250}}},
      {"down, a count short of the distance, then on", {{44, false, 10440}, {-1, false, 10430}, {2, false, 10450}}},
      {"up, bouncing",
       {{-5, true, 9950}, {-15, true, 9800}, {10, true, 9900}, {-50, true, 9400}, {30, true, 9700}, {-10, true, 9600}}},
      {"up, bouncing back over its start", {{-3, true, 9970}, {5, true, 10020}, {-6, true, 9960}, {-4, true, 9920}}},
      {"down, jittering a count at rest first",
       {{-1, true, 9990}, {1, true, 10000}, {1, true, 10010}, {1, false, 10020}, {5, false, 10070}, {-3, false, 10040}}},
      {"down, turning up past its start",
       {{60, false, 10600}, {-30, false, 10300}, {-50, false, 9800}, {-30, true, 9500}, {30, true, 9800}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TeleviewerRowBuilder b(200);
    b.Reset(10, false);  // a count is a centimetre
    b.SetDepth(10000);
    qv::FlushedRows out = b.MakeFlushedRows();
    // The log's first sweep lies at 10 m, where it starts; the steps move on from it.
    b.Convert(SweepOf({}, Sample(10, 10), 0x8000), false, {});
    // Each take hands over the rows ready, and the log's end the rest.
    std::vector<int> depths, marks;
    const auto take = [&](std::size_t i) {
      if (!b.Take(0, out)) return;
      EXPECT_TRUE(out.moved) << "sweep " << i;
      EXPECT_EQ(out.up, c.steps[i].up) << "sweep " << i;
      for (int k = 0; k < out.count; ++k) {
        depths.push_back(out.rows[static_cast<std::size_t>(k)].depth);
        marks.push_back(out.rows[static_cast<std::size_t>(k)].markDepth);
      }
      // The history's entries stay with their rows.
      EXPECT_EQ(out.DepthAt(TeleviewerRowBuilder::kNewest), marks.back()) << "sweep " << i;
      if (marks.size() > 1) {
        EXPECT_EQ(out.DepthAt(TeleviewerRowBuilder::kNewest + 1), marks[marks.size() - 2]) << "sweep " << i;
      }
    };
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& st = c.steps[i];
      const auto word = static_cast<std::uint16_t>((st.counts > 0 ? 0x4000 : 0x8000) | std::abs(st.counts));
      b.Convert(SweepOf({}, Sample(10, 10), word), false, {});
      take(i);
    }
    b.EndOfSweeps();
    take(c.steps.size() - 1);
    std::vector<int> expected{10000};
    for (const Step& st : c.steps) expected.push_back(st.depth);
    EXPECT_EQ(depths, expected);
  }
}

// A winch's depth counter as the sweeps read it (counts; a sweep every
// 50 ms): runs at a count a sweep (12 m/min in metres), turns, and stations
// where the encoder reads JITTER counts deeper, then shallower, then true,
// each for HOLD sweeps (175 ms, as the simulated unit's, unless given).
struct Counter {
  explicit Counter(int start) : start(start), at(start) {}
  // Where the log's first sweep lies: its first reading.
  int First() const { return readings.empty() ? start : readings.front(); }
  Counter& RunTo(int to) {
    while (at != to) readings.push_back(at += to > at ? 1 : -1);
    return *this;
  }
  // At COUNTSPERSWEEP (0.25 is 3 m/min in metres, 2.5 the winch's top speed of 30).
  Counter& RunTo(int to, double countsPerSweep) {
    const int from = at;
    for (int i = 1; at != to; ++i) {
      const int moved = static_cast<int>(i * countsPerSweep);
      at = std::abs(moved) >= std::abs(to - from) ? to : from + (to > from ? moved : -moved);
      readings.push_back(at);
    }
    return *this;
  }
  // One reading.
  Counter& To(int reading) {
    readings.push_back(at = reading);
    return *this;
  }
  // FIRST: the way of the first swing, +1 deeper, -1 shallower.
  Counter& Stand(int sweeps, int jitter, double hold = 175.0 / qvtest::kMsPerSweep, int first = 1) {
    for (int i = 0; i < sweeps; ++i) {
      const int phase = static_cast<int>(i / hold) % 3;
      readings.push_back(at + first * (phase == 1 ? jitter : phase == 2 ? -jitter : 0));
    }
    return *this;
  }
  std::vector<std::uint16_t> Words() const {
    std::vector<std::uint16_t> words;
    int previous = start;
    for (int reading : readings) {
      const int change = reading - previous;
      previous = reading;
      words.push_back(static_cast<std::uint16_t>((change > 0 ? 0x4000 : 0x8000) | std::abs(change)));
    }
    return words;
  }
  int start, at;
  std::vector<int> readings;
};

// A log's counts: in metres a count is a centimetre, in feet a twentieth
// of a foot (thousandths of the unit). The marks' repeat distance in them,
// 45 cm of ground either way: 45 counts in metres, 30 in feet (45.7 cm; 29
// are 44.2 cm); a swing must lie that far from a mark to make it again, one
// that lies a count short of it must not.
struct Unit {
  const char* name;
  int step;
  int distance;
  bool imperial;
  int Counts(int thousandths) const { return thousandths / step; }
};
constexpr Unit kMetres{"metres", 10, 45, false}, kFeet{"feet", 50, 30, true};
int Distance(const Unit& u) {
  return u.distance;
}
// The widest swing either way that repeats no mark: narrower than the
// distance, and no wider than a label's pitch (a swing wider reaches two
// labels in one sweep, and a row shows one label): 22 counts in metres, 10
// (15 cm) in feet.
int WidestSwing(const Unit& u) {
  return std::min((Distance(u) - 1) / 2, u.Counts(500));
}

// What the rows of a log carry, read as its outputs read them: the whole
// units' numbers (the chart's margin numbers, the page's labels) and the
// depth track's labels (half units), each with how far its row's sweep lies
// from it (counts) and where it stands (the sweep and the depth it names,
// counts), and every row's depth (counts).
struct Marked {
  std::vector<int> units, halves;
  int worst = 0;
  std::vector<int> depths;
  std::vector<qvtest::PlacedMark> placed;
  // A number or label that shows MARK on the row of SWEEP at DEPTH.
  void AddUnit(int mark, std::size_t sweep, int depth, int step) {
    units.push_back(TeleviewerMarkNumber(mark, 1000));
    worst = std::max(worst, std::abs(depth - units.back() * 1000) / step);
    placed.push_back({sweep, units.back() * 1000.0 / step});
  }
  void AddHalf(int mark, std::size_t sweep, int depth, int step) {
    halves.push_back(qv::NearestDepthLabel(mark));
    worst = std::max(worst, std::abs(depth - halves.back() * 500) / step);
    placed.push_back({sweep, halves.back() * 500.0 / step});
  }
};

// The log through the row builder, converted whole, then ended: the chart's
// rows and the screen's mark history.
Marked MarkLog(const Counter& c, const Unit& u = kMetres) {
  TeleviewerRowBuilder b(static_cast<int>(c.readings.size()) + 200);
  b.Reset(u.step, u.imperial);
  b.SetDepth(c.First() * u.step);
  for (std::uint16_t w : c.Words()) b.Convert(SweepOf({}, Sample(10, 10), w), false, {});
  b.EndOfSweeps();
  qv::FlushedRows out = b.MakeFlushedRows();
  Marked m;
  if (!b.Take(0, out)) return m;
  for (int i = 0; i < out.count; ++i) {
    const TeleviewerImageRow& r = out.rows[static_cast<std::size_t>(i)];
    m.depths.push_back(r.depth / u.step);
    if (r.marks & kRowDepthTick) m.AddUnit(r.markDepth, static_cast<std::size_t>(i), r.depth, u.step);
  }
  for (int g = TeleviewerRowBuilder::kNewest + out.count - 1; g >= TeleviewerRowBuilder::kNewest; --g)
    if ((out.History()[static_cast<std::size_t>(g)] & 0x0F) == qv::kTickMajor) {
      const auto row = static_cast<std::size_t>(out.count - 1 - (g - TeleviewerRowBuilder::kNewest));
      m.AddHalf(out.DepthAt(g), row, out.rows[row].depth, u.step);
    }
  return m;
}

// The same log as the page marks its sweeps: every sweep's marks, none
// dropped for a tick beside it.
Marked MarkSweepsOf(const Counter& c, const Unit& u) {
  const std::vector<std::uint16_t> words = c.Words();
  Marked m;
  for (const qv::SweepMarks& s : qv::MarkSweeps(words, c.First() * u.step, u.step, 1, u.imperial)) {
    const std::size_t sweep = m.depths.size();
    m.depths.push_back(s.depth / u.step);
    if (s.wholeUnit) m.AddUnit(s.markDepth, sweep, s.depth, u.step);
    if (s.tick == qv::kTickMajor) m.AddHalf(s.markDepth, sweep, s.depth, u.step);
  }
  return m;
}

// Each number and label of M on the sweep of its pass nearest the depth it
// names (tests/support/mark_judge.h: within the wait of the move that reached
// it, to half a count), and the judge's self-check: each moved a count and
// 0.1 m, down and up, seen.
void ExpectMarksOnTheirNearestSweeps(const Marked& m, const Unit& u) {
  const std::vector<double> depths(m.depths.begin(), m.depths.end());
  const double metresPerCount = u.step == 10 ? 0.01 : 0.05 * 0.3048;
  const auto wait = static_cast<std::size_t>(qv::DepthMarker::kMarkWaitSweeps);
  for (const std::string& f : qvtest::MarkFaults(depths, m.placed, Distance(u), 0.5, wait)) ADD_FAILURE() << f;
  for (const std::string& f :
       qvtest::UnseenMarkMoves(depths, m.placed, Distance(u), 0.5, wait, 1.0, 0.1 / metresPerCount))
    ADD_FAILURE() << f;
}

// The multiples of PER counts a log that ran between TURNS (counts) marks
// (tests/support/mark_judge.h), counted in PERs.
std::vector<int> Marks(const std::vector<int>& turns, int per, int distance) {
  std::vector<int> out;
  for (long m : qvtest::RunsMarks(std::vector<long>(turns.begin(), turns.end()), per, distance))
    out.push_back(static_cast<int>(m / per));
  return out;
}

// An encoder or a cable swinging at a station, narrower than the marks'
// repeat distance (one count either way up to the widest swing), each reading
// held from half a second to ten seconds, for three minutes, at a whole
// unit, beside it and between labels, logged down and up, in metres and in
// feet: one run of the winch, each unit and half unit marked once, on a
// sweep of the station. Judged as the page marks the sweeps; the screen's
// and the chart's rows below.
TEST(TeleviewerMarks, ASwingNarrowerThanTheDistanceRepeatsNoMark) {
  enum Swing { kSteps, kRandom, kCreep };
  for (const Unit& u : {kMetres, kFeet}) {
    const int unit = u.Counts(1000), half = u.Counts(500);
    for (const bool down : {true, false})
      for (const int offset : {0, 3, -3, unit / 4})
        for (int jitter = 1; jitter <= WidestSwing(u); jitter += jitter < 10 ? 1 : 4)
          for (const int hold : {10, 60, 200})
            for (const Swing swing : {kSteps, kRandom, kCreep}) {
              const int station = 21 * unit + offset;
              SCOPED_TRACE(std::string(u.name) + (down ? ", down" : ", up") + ", station " + std::to_string(offset) +
                           " counts from 21, " + std::to_string(jitter) + " counts either way " +
                           (swing == kSteps    ? "in steps"
                            : swing == kRandom ? "at random"
                                               : "creeping") +
                           ", each reading held " + std::to_string(hold) + " sweeps");
              const int start = down ? 20 * unit : 22 * unit + half, end = down ? 22 * unit + half : 20 * unit;
              Counter c(start);
              c.RunTo(station);
              std::uint32_t seed = static_cast<std::uint32_t>(station * 31 + jitter * 7 + hold);
              for (int i = 0; i < 3600; ++i) {
                const int reading = i / hold;
                seed = reading != (i - 1) / hold || i == 0 ? seed * 1664525u + 1013904223u : seed;
                const int swung = swing == kSteps ? (reading % 3 == 1   ? jitter
                                                     : reading % 3 == 2 ? -jitter
                                                                        : 0)
                                  : swing == kRandom
                                      ? static_cast<int>(seed >> 16) % (2 * jitter + 1) - jitter
                                      : (reading % (4 * jitter) < 2 * jitter ? reading % (4 * jitter) - jitter
                                                                             : 3 * jitter - reading % (4 * jitter));
                c.readings.push_back(station + swung);
              }
              c.at = c.readings.back();
              c.RunTo(end);
              const Marked m = MarkSweepsOf(c, u);
              ASSERT_EQ(m.depths, c.readings) << "every sweep, at its own depth";
              EXPECT_EQ(m.units, Marks({start, end}, unit, Distance(u)));
              EXPECT_EQ(m.halves, Marks({start, end}, half, Distance(u)));
              EXPECT_LE(m.worst, std::max(1, jitter + std::abs(offset))) << "a mark on a sweep of the station";
              ExpectMarksOnTheirNearestSweeps(m, u);
            }
  }
}

// The same swings through the row builder, as the screen and the chart take
// them: the chart's numbers and the depth track's labels, once each.
TEST(TeleviewerMarks, TheScreensAndTheChartsRowsRepeatNoMarkForASwing) {
  for (const Unit& u : {kMetres, kFeet}) {
    const int unit = u.Counts(1000), half = u.Counts(500), widest = WidestSwing(u);
    for (const bool down : {true, false})
      for (const int offset : {0, -3, unit / 4})
        for (const int jitter : {1, widest})
          for (const int hold : {4, 200}) {
            SCOPED_TRACE(std::string(u.name) + (down ? ", down" : ", up") + ", station " + std::to_string(offset) +
                         " counts from 21, " + std::to_string(jitter) + " counts either way, each held " +
                         std::to_string(hold) + " sweeps");
            const int start = down ? 20 * unit : 22 * unit + half, end = down ? 22 * unit + half : 20 * unit;
            Counter c(start);
            c.RunTo(21 * unit + offset).Stand(2400, jitter, hold).RunTo(end);
            const Marked m = MarkLog(c, u);
            ASSERT_EQ(m.depths, c.readings) << "every sweep, at its own depth";
            EXPECT_EQ(m.units, Marks({start, end}, unit, Distance(u)));
            EXPECT_EQ(m.halves, Marks({start, end}, half, Distance(u)));
            ExpectMarksOnTheirNearestSweeps(m, u);
          }
  }
}

// A swing as wide as the distance is a turn: the marks it goes back over
// are made again. Told apart by depth alone, however slowly it swings.
TEST(TeleviewerMarks, ASwingAsWideAsTheDistanceMarksAgain) {
  for (const Unit& u : {kMetres, kFeet})
    for (const int hold : {1, 200}) {
      SCOPED_TRACE(std::string(u.name) + ", each reading held " + std::to_string(hold) + " sweeps");
      const int unit = u.Counts(1000);
      Counter c(20 * unit);
      c.RunTo(21 * unit);
      for (int i = 0; i < 3; ++i) {
        c.readings.insert(c.readings.end(), static_cast<std::size_t>(hold), 21 * unit + Distance(u));
        c.readings.insert(c.readings.end(), static_cast<std::size_t>(hold), 21 * unit);
      }
      c.at = 21 * unit;
      c.RunTo(20 * unit + unit / 2);
      const Marked m = MarkSweepsOf(c, u);
      const int far = 21 * unit + Distance(u);
      const std::vector<int> turns = {20 * unit, 21 * unit, far, 21 * unit, far, 21 * unit, far, 21 * unit, unit * 41 / 2};
      EXPECT_EQ(m.units, Marks(turns, unit, Distance(u))) << "once on the way down, and at each swing back";
      EXPECT_EQ(std::count(m.units.begin(), m.units.end(), 21), 4);
      ExpectMarksOnTheirNearestSweeps(m, u);
    }
}

// What a winch, a cable and an encoder do beside a whole unit (21), written
// logging down; each runs logged up too, mirrored about 21, and each station
// swings first the log's way and first back against it. Every whole and half
// unit each run reaches is marked once a pass (as the runs between TURNS
// give them), on the sweep of that pass nearest it (as the judge of
// tests/support/mark_judge.h seeks it: within the wait of the move that
// reached it, before it and after), at most MOST counts from it (the sweep
// before a jump counts), however long a reading held and whether or not the
// log goes on: the page's marks, the chart's numbers and the screen's labels
// alike. A station whose readings hold longer than the wait and swing back
// first leaves its mark on the far swing that reached it (MOSTBACK counts
// from it): the nearer readings came before the wait.
TEST(TeleviewerMarks, EachMarkAPassReachesIsMadeOnceOnItsNearestSweep) {
  struct Case {
    const char* name;
    Unit unit;
    std::function<void(Counter&, int)> build;  // from 20 units (counts); the int: the first swing's way
    std::vector<int> turns;                    // where the runs turned (counts), from the start
    int most;                                  // counts the farthest mark may lie from its sweep
    int mostBack = -1;                         // the same when the stations swing back first (-1: MOST)
  };
  // In metres a unit is 100 counts; 12 m/min is a count a sweep, 15 m/min
  // 1.25, 24 m/min 2.
  const std::vector<Case> cases = {
      {"a turn a count past 21 m at 15 m/min: 20.99, 21.01, 20.99",
       kMetres,
       [](Counter& c, int) { c.RunTo(2099, 1.25).To(2101).To(2099).RunTo(2000, 1.25); },
       {2101},
       1},
      {"a turn 2 counts past 21 m at 24 m/min, jumping over it both ways",
       kMetres,
       [](Counter& c, int) { c.RunTo(2099, 2).To(2101).To(2102).To(2099).RunTo(2000, 2); },
       {2102},
       1},
      {"the log ends at a station 2 counts short of 21 m, its readings swinging past it",
       kMetres,
       [](Counter& c, int swing) { c.RunTo(2098).Stand(12, 3, 4, swing); },
       {2101},
       1},
      {"a station a count short of 21 m swinging past it for 3 s, then the winch goes back",
       kMetres,
       [](Counter& c, int swing) { c.RunTo(2099).Stand(60, 2, 3, swing).RunTo(2000); },
       {2101, 2097},
       1},
      {"a station 3 counts short swinging past for under a second, then a turn",
       kMetres,
       [](Counter& c, int swing) { c.RunTo(2097).Stand(15, 5, 4, swing).RunTo(2000); },
       {2102, 2092},
       2},
      {"a station of 3 minutes at 21.5 m swinging 10 counts, then down past 25 m to the end",
       kMetres,
       [](Counter& c, int swing) { c.RunTo(2150).Stand(3600, 10, 3.5, swing).RunTo(2499).To(2502); },
       {2160, 2140},
       2},
      {"a station a count short of 21 m swinging 8 counts, each reading held 6 s",
       kMetres,
       [](Counter& c, int swing) { c.RunTo(2099).Stand(2400, 8, 120, swing).RunTo(2300); },
       {2107, 2091},
       1,
       7},
      {"a station a count short of 21 m swinging 22 counts, each reading held 6 s",
       kMetres,
       [](Counter& c, int swing) { c.RunTo(2099).Stand(2400, 22, 120, swing).RunTo(2300); },
       {2121, 2077},
       1,
       21},
      {"a counter that jumped 4 counts past 21 m, then a station swinging 22 counts",
       kMetres,
       [](Counter& c, int swing) { c.RunTo(2096).To(2104).Stand(600, 22, 2, swing).RunTo(2300); },
       {2126, 2082},
       4},
      {"a swing just past the distance, four times, and on at once",
       kMetres,
       [](Counter& c, int) {
         c.RunTo(2100);
         for (int i = 0; i < 4; ++i) c.To(2146).Stand(30, 0).To(2100).Stand(30, 0);
         c.RunTo(2300);
       },
       {2146, 2100, 2146, 2100, 2146, 2100, 2146, 2100},
       0},
      {"a log that starts at 20 m, jittering a count there before it runs",
       kMetres,
       [](Counter& c, int swing) { c.Stand(100, 1, 3.5, swing).RunTo(2250); },
       {},
       0},
      // Feet: a unit is 20 counts; the station swings 5 counts (8 cm) with
      // its edge at a foot.
      {"feet: a station swinging 5 counts with one edge at 21 ft, 3 minutes",
       kFeet,
       [](Counter& c, int swing) { c.RunTo(425).Stand(3600, 5, 3.5, swing).RunTo(460); },
       {430, 420},
       0},
  };
  for (const Case& k : cases)
    for (const bool down : {true, false})
      for (const int swing : {1, -1}) {
        SCOPED_TRACE(std::string(k.name) + (down ? ", down" : ", up") +
                     (swing > 0 ? ", swinging the log's way first" : ", swinging back first"));
        const Unit& u = k.unit;
        const int unit = u.Counts(1000), pivot = 21 * unit;
        Counter written(20 * unit);
        k.build(written, swing);
        const auto way = [&](int r) { return down ? r : 2 * pivot - r; };
        Counter c(way(written.start));
        for (int r : written.readings) c.To(way(r));
        std::vector<int> turns = {way(written.start)};
        for (int t : k.turns) turns.push_back(way(t));
        turns.push_back(c.at);
        const std::vector<int> units = Marks(turns, unit, Distance(u));
        const std::vector<int> halves = Marks(turns, u.Counts(500), Distance(u));
        for (const bool page : {true, false}) {
          SCOPED_TRACE(page ? "the page's marks" : "the chart's and the screen's rows");
          const Marked m = page ? MarkSweepsOf(c, u) : MarkLog(c, u);
          ASSERT_EQ(m.depths, c.readings) << "every sweep, at its own depth";
          EXPECT_EQ(m.units, units);
          EXPECT_EQ(m.halves, halves);
          EXPECT_LE(m.worst, swing < 0 && k.mostBack >= 0 ? k.mostBack : k.most) << "a mark on its nearest sweep";
          ExpectMarksOnTheirNearestSweeps(m, u);
        }
      }
}

// A cable that bounces with the winch at its top speed: the counter falls
// back eight counts for two sweeps and gets back at once what it owed and
// what the winch ran meanwhile, jumping past a whole metre. No sweep lies at
// the metre; the nearer of the sweep it fell back from and the one it jumped
// to carries it (looking back along the pass), also where the winch stops
// right there for a while (the encoder still or jittering less than the jump
// went past) before it goes on: on the chart and the screen as on the page.
TEST(TeleviewerMarks, ACounterThatJumpsPastAMarkMarksItOnItsNearestSweep) {
  for (const bool down : {true, false})
    for (int before = 1; before <= 5; ++before)
      for (const int stand : {-1, 0, 1, 2}) {
        SCOPED_TRACE(std::string(down ? "down" : "up") + ", the bounce " + std::to_string(before) +
                     " counts before 21 m" +
                     (stand < 0 ? "" : ", then standing with " + std::to_string(stand) + " counts of jitter"));
        const int way = down ? 1 : -1, start = 2100 - way * 130, end = 2100 + way * 130;
        Counter c(start);
        c.RunTo(2100 - way * before, 2.5);
        const int bounced = c.at;
        c.readings.push_back(bounced + way * (3 - 8));
        c.readings.push_back(bounced + way * (5 - 8));
        c.at = bounced + way * 8;
        c.readings.push_back(c.at);
        if (stand >= 0) c.Stand(1200, stand);
        c.RunTo(end, 2.5);
        for (const bool page : {true, false}) {
          SCOPED_TRACE(page ? "the page's marks" : "the chart's and the screen's rows");
          const Marked m = page ? MarkSweepsOf(c, kMetres) : MarkLog(c);
          ASSERT_EQ(m.depths, c.readings) << "every sweep, at its own depth";
          EXPECT_EQ(m.units, Marks({start, end}, 100, Distance(kMetres)));
          EXPECT_EQ(m.halves, Marks({start, end}, 50, Distance(kMetres)));
          EXPECT_LE(m.worst, std::min(before, 8 - before)) << "the metre on the nearer of the bounce's two sweeps";
          ExpectMarksOnTheirNearestSweeps(m, kMetres);
        }
      }
}

// The winch turned 1 to 30 counts past a whole unit and went back, fast or
// at 0.25 m/min, then down again, or stopped back there for minutes with the
// encoder swinging: the ground it goes back over beyond the repeat distance
// from where it was marked is marked again, a mark within it of the turn is
// not, and every mark lies on a sweep at it.
TEST(TeleviewerMarks, ATurnMarksAgainTheGroundItGoesBackOverBeyondTheDistance) {
  for (const Unit& u : {kMetres, kFeet}) {
    const int unit = u.Counts(1000), half = u.Counts(500);
    for (const bool down : {true, false})
      for (int past = 1; past <= 30; ++past)
        for (const int how : {0, 1, 2}) {
          SCOPED_TRACE(std::string(u.name) + (down ? ", down" : ", up") + ", turned " + std::to_string(past) +
                       " counts past 21" +
                       (how == 1   ? ", back at 0.25 m/min"
                        : how == 2 ? ", standing back there, swinging"
                                   : ""));
          const int way = down ? 1 : -1, start = 21 * unit - way * 3 * unit, turn = 21 * unit + way * past;
          const int back = turn - way * 2 * unit, end = 21 * unit + way * unit, swing = WidestSwing(u);
          // 0.25 m/min in counts a sweep (twelve hundred sweeps a minute).
          const double slow = 0.25 / (u.step == 10 ? 0.01 : 0.05 * 0.3048) / 1200;
          Counter c(start);
          c.RunTo(turn);
          if (how == 1)
            c.RunTo(back, slow);
          else
            c.RunTo(back);
          if (how == 2) c.Stand(2400, swing, 60);
          c.RunTo(end);
          const std::vector<int> turns = how == 2 ? std::vector<int>{start, turn, back, back + swing, back - swing, end}
                                                  : std::vector<int>{start, turn, back, end};
          const Marked m = MarkSweepsOf(c, u);
          ASSERT_EQ(m.depths, c.readings) << "every sweep, at its own depth";
          EXPECT_EQ(m.units, Marks(turns, unit, Distance(u)));
          EXPECT_EQ(m.halves, Marks(turns, half, Distance(u)));
          if (how != 2) {
            EXPECT_EQ(m.worst, 0) << "at a count a sweep or slower, every mark on a sweep at it";
          }
          ExpectMarksOnTheirNearestSweeps(m, u);
        }
  }
}

// Rows wait briefly, kMarkWaitSweeps sweeps at most each way: for a mark the
// counter jumped past (a sweep nearer it may yet come), and, where the depth
// goes back from a multiple no move of its pass has reached (after a turn, at
// a station, behind a log's start), for a move that jumps past it from
// farther off (the sweep nearest it so far would carry it); a row that does
// both, twice that. However long a station stands. A log run one way holds no
// row but the newest (it may lie nearest a mark the next sweep jumps past)
// once it lies the repeat distance from its start.
TEST(TeleviewerMarks, RowsWaitBrieflyAndOnlyWhereAMarkMayYetComeNearer) {
  constexpr int kWait = qv::DepthMarker::kMarkWaitSweeps;
  struct Case {
    const char* name;
    Counter counter;
    int most;             // the most rows that wait
    int oneWayFrom = -1;  // from this sweep on, no row but the newest (-1: not asked)
  };
  std::vector<Case> cases;
  cases.push_back({"a turn and a way back at 0.25 m/min", Counter(2000), kWait});
  cases.back().counter.RunTo(2103).RunTo(2000, 0.25 / 12);
  cases.push_back({"a turn and a way back at a count a sweep", Counter(2000), kWait});
  cases.back().counter.RunTo(2130).RunTo(2000).RunTo(2200);
  cases.push_back({"a station jittering a count", Counter(2000), kWait});
  cases.back().counter.RunTo(2100).Stand(2400, 1).RunTo(2200);
  cases.push_back({"a station 3 counts short of 21 m swinging 8 counts", Counter(2000), kWait});
  cases.back().counter.RunTo(2097).Stand(2400, 8).RunTo(2200);
  cases.push_back({"a cable that falls back from a count short of 21 m, holds there 15 sweeps and jumps past it",
                   Counter(2000), 2 * kWait});
  cases.back().counter.RunTo(2099).To(2095).Stand(15, 0).To(2103).RunTo(2200);
  // 45 counts from its start after 18 sweeps at 2.5 counts a sweep, 45 at one.
  cases.push_back({"the winch at its top speed", Counter(2000), kWait, 18});
  cases.back().counter.RunTo(2300, 2.5);
  cases.push_back({"a log run up at a count a sweep", Counter(2000), kWait, 45});
  cases.back().counter.RunTo(1700);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TeleviewerRowBuilder b(400);
    b.Reset(10, false);
    b.SetDepth(c.counter.First() * 10);
    qv::FlushedRows out = b.MakeFlushedRows();
    int converted = 0, taken = 0, most = 0, mostOneWay = 0;
    for (std::uint16_t w : c.counter.Words()) {
      b.Convert(SweepOf({}, Sample(10, 10), w), false, {});
      ++converted;
      if (b.Take(0, out)) taken += out.count;
      most = std::max(most, converted - taken);
      if (c.oneWayFrom >= 0 && converted > c.oneWayFrom) mostOneWay = std::max(mostOneWay, converted - taken);
    }
    EXPECT_LE(most, c.most);
    EXPECT_LE(mostOneWay, 1) << "once the log lies the repeat distance from its start";
    b.EndOfSweeps();
    if (b.Take(0, out)) taken += out.count;
    EXPECT_EQ(taken, converted);
  }
}

// Image row y of an image.
std::vector<std::uint8_t> ImageRow(const std::uint8_t* image, int y) {
  return {image + y * 128, image + (y + 1) * 128};
}

TEST(TeleviewerImage, AFullStoreIsDrainedAndEveryRowLandsInsideTheImage) {
  constexpr int kHeight = 160;
  TeleviewerRowBuilder b(kHeight);
  b.Reset(100, false);
  qv::TeleviewerImageStore image(kHeight);
  // Three store-fulls without a flush: the newest rows stay, the store is full.
  for (int i = 0; i < 3 * kHeight; ++i) b.Convert(SweepOf({}, Sample(i % 64, i % 128)), false, {});
  b.EndOfSweeps();
  EXPECT_EQ(b.Pending(), kHeight);
  qv::FlushedRows out = b.MakeFlushedRows();
  ASSERT_TRUE(b.Take(4, out)) << "a full store is flushed too";
  ASSERT_EQ(out.count, kHeight);
  ASSERT_TRUE(image.Apply({out.rows.data(), static_cast<std::size_t>(out.count)}, 100));
  // The newest (i = 479) at row 100, older ones below it to the bottom.
  for (int y = 100; y < kHeight; ++y) {
    const int i = 3 * kHeight - 1 - (y - 100);
    EXPECT_EQ(ImageRow(image.Amplitude(), y), std::vector<std::uint8_t>(128, static_cast<std::uint8_t>(2 * (i % 64))))
        << y;
    EXPECT_EQ(ImageRow(image.Transit(), y), std::vector<std::uint8_t>(128, static_cast<std::uint8_t>(i % 128))) << y;
  }
  // The next flush of two rows moves the image down by two.
  b.Convert(SweepOf({}, Sample(7, 9)), false, {});
  b.Convert(SweepOf({}, Sample(8, 10)), false, {});
  b.EndOfSweeps();
  ASSERT_TRUE(b.Take(0, out));
  const auto before = ImageRow(image.Amplitude(), 100);
  ASSERT_TRUE(image.Apply({out.rows.data(), 2}, 100));
  EXPECT_EQ(ImageRow(image.Amplitude(), 100), std::vector<std::uint8_t>(128, 16));
  EXPECT_EQ(ImageRow(image.Amplitude(), 101), std::vector<std::uint8_t>(128, 14));
  EXPECT_EQ(ImageRow(image.Amplitude(), 102), before);

  // A flush held up by the painter is skipped, not waited for.
  std::unique_lock<qv::TimedMutex> painting(image.Lock());
  EXPECT_FALSE(image.Apply({out.rows.data(), 2}, 10));
}

// Over many flushes of varied sizes, some after the store ran over, the mark
// history and the images read as if both were moved entry by entry: the
// history one entry older a sweep (its first entry kept), whether or not the
// oldest row gave way, so that each entry stays with its row; the images
// down by a flush's rows with the rows above the newest white.
TEST(TeleviewerImage, HistoryAndImagesStayTrueOverManyFlushes) {
  constexpr int kHeight = 110;
  constexpr int kNewest = TeleviewerRowBuilder::kNewest;
  TeleviewerRowBuilder b(kHeight);
  b.Reset(100, false);
  qv::TeleviewerImageStore image(kHeight);
  const int capacity = b.Capacity();
  std::vector<std::uint8_t> history(static_cast<std::size_t>(capacity), 0);
  std::vector<std::uint8_t> amplitude(static_cast<std::size_t>(kHeight) * 128, 128);
  int pending = 0, sweep = 0;
  qv::FlushedRows out = b.MakeFlushedRows();
  for (int flush = 0; flush < 40; ++flush) {
    const int sweeps = flush % 10 == 4 ? capacity + 17 : 1 + flush % 6;
    for (int k = 0; k < sweeps; ++k, ++sweep) {
      const bool minute = sweep % 7 == 0;
      b.Convert(SweepOf({}, Sample(sweep % 64, 5)), minute, {});
      if (pending >= capacity) pending = capacity - 1;
      std::memmove(history.data() + 1, history.data(), history.size() - 1);
      if (minute) history[kNewest] |= qv::kHistoryMinute;
      ++pending;
    }
    b.EndOfSweeps();  // the newest row waits for the next sweep, or this
    ASSERT_TRUE(b.Take(0, out));
    ASSERT_EQ(out.count, pending);
    ASSERT_EQ(std::vector<std::uint8_t>(out.History().begin(), out.History().end()), history) << "flush " << flush;
    // Each row taken carries the minute mark its history entry does.
    for (int age = 0; age < out.count && kNewest + age < capacity; ++age) {
      const bool rowMark = out.rows[static_cast<std::size_t>(out.count - 1 - age)].marks & kRowNewMinute;
      ASSERT_EQ(rowMark, (out.History()[static_cast<std::size_t>(kNewest + age)] & qv::kHistoryMinute) != 0)
          << "flush " << flush << ", the row " << age << " sweeps old";
    }
    ASSERT_TRUE(image.Apply({out.rows.data(), static_cast<std::size_t>(out.count)}, 100));
    const int n = out.count;
    if (n < kHeight)
      std::memmove(amplitude.data() + static_cast<std::size_t>(n) * 128, amplitude.data(),
                   static_cast<std::size_t>(kHeight - n) * 128);
    for (int i = 0; i < n; ++i) {
      const int y = kNewest + (n - 1 - i);
      if (y < kHeight)
        std::fill_n(amplitude.begin() + y * 128, 128, static_cast<std::uint8_t>(2 * out.rows[i].amplitude[0]));
    }
    ASSERT_EQ(std::memcmp(image.Amplitude(), amplitude.data(), amplitude.size()), 0) << "flush " << flush;
    pending = 0;
  }
}

// A take brings the history up to date by the entries that changed since the
// take before; it must read as a whole copy does, with depth ticks, minute
// marks and reversals, after the store ran over, when the takes alternate
// between two stores, and in a copy that follows the takes (and misses some).
TEST(TeleviewerImage, AHistoryKeptUpToDateReadsAsAWholeCopy) {
  constexpr int kHeight = 300;
  TeleviewerRowBuilder kept(kHeight), whole(kHeight);
  qv::FlushedRows a = kept.MakeFlushedRows(), b = kept.MakeFlushedRows();
  qv::ScrollingRows follower(1, 1, 0), followerDepths(1, 1, 0);
  std::uint64_t followerTake = 0;
  for (TeleviewerRowBuilder* builder : {&kept, &whole}) {
    builder->Reset(100, false);
    builder->SetDepth(50000);
  }
  int sweep = 0;
  for (int flush = 0; flush < 60; ++flush) {
    const int sweeps = flush % 13 == 7 ? kept.Capacity() + 5 : 1 + (flush * 7) % 23;
    for (int k = 0; k < sweeps; ++k, ++sweep) {
      // Logging down a step a sweep, with a reversal now and then.
      const std::uint16_t step = (sweep / 90) % 2 == 0 ? 0x4001 : 0x8001;
      const TeleviewerSweep s = SweepOf({}, Sample(sweep % 64, 5), step);
      kept.Convert(s, sweep % 11 == 0, {});
      whole.Convert(s, sweep % 11 == 0, {});
    }
    qv::FlushedRows& out = flush % 5 == 3 ? b : a;
    qv::FlushedRows fresh = whole.MakeFlushedRows();
    // Rows that went back wait for their marks in both alike.
    const bool took = kept.Take(0, out);
    ASSERT_EQ(whole.Take(0, fresh), took) << "flush " << flush;
    if (!took) continue;
    const std::vector<std::uint8_t> expected(fresh.History().begin(), fresh.History().end());
    ASSERT_EQ(std::vector<std::uint8_t>(out.History().begin(), out.History().end()), expected) << "flush " << flush;
    // The rows' depths beside the history, the same way.
    const auto bytes = [](const qv::ScrollingRows& r) {
      return std::vector<std::uint8_t>(r.Data(), r.Data() + r.Size());
    };
    ASSERT_EQ(bytes(out.depths), bytes(fresh.depths)) << "flush " << flush;
    if (flush % 4 == 2) continue;  // the view skipped this refresh
    qv::FollowHistory(follower, followerDepths, followerTake, out);
    ASSERT_EQ(std::vector<std::uint8_t>(follower.Data(), follower.Data() + follower.Size()), expected)
        << "flush " << flush;
    ASSERT_EQ(bytes(followerDepths), bytes(fresh.depths)) << "flush " << flush;
  }
  EXPECT_NE(std::count_if(a.History().begin(), a.History().end(), [](std::uint8_t m) { return (m & 0x0F) != 0; }), 0)
      << "the history holds depth ticks";
}

// A chart prints every row: kept for it, every row made since its last
// take waits for it, however many store-fulls, and is handed over in order
// with its depth ticks, each counted in the chart's hold as the row itself;
// the screen's store keeps its newest rows, and its history reaches back
// over them. Let go, the rows kept for the chart go, and their bytes back.
TEST(TeleviewerImage, EveryRowWaitsForTheChartWithinItsHold) {
  constexpr int kHeight = 150;
  constexpr int kNewest = TeleviewerRowBuilder::kNewest;
  TeleviewerRowBuilder b(kHeight);
  b.Reset(10, false);
  b.SetDepth(100000);
  auto budget = std::make_shared<qv::logview::ChartBudget>();
  budget->hold = std::make_shared<qv::logview::ChartHold>(std::size_t{1} << 20);
  b.KeepChartRows(budget);
  // A centimetre a sweep down from 100 m: a chart tick each whole metre.
  const std::vector<TeleviewerSweep> sweeps = qvtest::WinchSweeps(10000, 12, true, 700);
  for (std::size_t i = 0; i < sweeps.size(); ++i) {
    TeleviewerSweep s = sweeps[i];
    s.word[1] = static_cast<std::uint16_t>(Sample(static_cast<int>(i % 64), static_cast<int>(i / 64 % 128)));
    b.Convert(s, false, {});
  }
  b.EndOfSweeps();
  EXPECT_EQ(b.Pending(), b.Capacity()) << "the screen's store keeps its newest rows";
  EXPECT_EQ(budget->hold->Held(), sweeps.size() * sizeof(TeleviewerImageRow));
  const TeleviewerRowBuilder::ChartRows chart = b.TakeChartRows();
  EXPECT_TRUE(chart.kept.gaps.empty());
  EXPECT_EQ(chart.kept.bytes, sweeps.size() * sizeof(TeleviewerImageRow));
  ASSERT_EQ(chart.rows.size(), sweeps.size());
  std::vector<int> ticks;
  for (std::size_t i = 0; i < chart.rows.size(); ++i) {
    const TeleviewerImageRow& r = chart.rows[i];
    ASSERT_EQ(r.amplitude[0], i % 64) << "row " << i;
    ASSERT_EQ(r.transit[0], i / 64 % 128 == 0 ? 127 : i / 64 % 128) << "row " << i;
    if (r.marks & kRowDepthTick) ticks.push_back(sweeps[i].depth);
  }
  EXPECT_EQ(ticks, (std::vector<int>{10100, 10200, 10300, 10400, 10500, 10600, 10700}));
  budget->hold->Give(chart.kept.bytes);  // on the paper
  qv::FlushedRows out = b.MakeFlushedRows();
  ASSERT_TRUE(b.Take(0, out));
  ASSERT_EQ(out.count, b.Capacity());
  EXPECT_EQ(out.shownDepth, 107000);
  EXPECT_FALSE(out.up);
  // The history's labelled ticks lie on the newest rows' half metres.
  for (int age = 0; kNewest + age < b.Capacity(); ++age) {
    const int depth = sweeps[sweeps.size() - 1 - static_cast<std::size_t>(age)].depth;
    EXPECT_EQ((out.History()[static_cast<std::size_t>(kNewest + age)] & 0x0F) == qv::kTickMajor, depth % 50 == 0)
        << "the row " << age << " sweeps old, at " << depth;
  }

  // Let go with rows waiting for the chart: they go, and their bytes.
  for (int i = 0; i < 3 * kHeight; ++i) b.Convert(SweepOf({}, Sample(i % 64, 1 + i % 100)), false, {});
  b.EndOfSweeps();
  EXPECT_EQ(budget->hold->Held(), static_cast<std::size_t>(3 * kHeight) * sizeof(TeleviewerImageRow));
  b.KeepChartRows(nullptr);
  EXPECT_EQ(budget->hold->Held(), 0u);
  EXPECT_TRUE(b.TakeChartRows().rows.empty());
  b.Convert(SweepOf({}, Sample(9, 9)), false, {});
  b.EndOfSweeps();
  ASSERT_TRUE(b.Take(0, out));
  ASSERT_EQ(out.count, b.Capacity());
  EXPECT_EQ(out.rows[0].transit[0], 1 + (3 * kHeight - b.Capacity() + 1) % 100) << "the oldest kept";
  EXPECT_EQ(out.rows[static_cast<std::size_t>(out.count - 1)].transit[0], 9) << "the newest";
}

// Rows that do not fit in what the chart may hold are given up, counted
// where they would have been; rows are kept again once the chart took what
// waited (down to half the room).
TEST(TeleviewerImage, RowsPastTheChartsHoldAreGivenUpAndCounted) {
  TeleviewerRowBuilder b(120);
  b.Reset(10, false);
  auto budget = std::make_shared<qv::logview::ChartBudget>();
  constexpr std::size_t kRow = sizeof(TeleviewerImageRow);
  budget->hold = std::make_shared<qv::logview::ChartHold>(10 * kRow);
  b.KeepChartRows(budget);
  for (int i = 0; i < 25; ++i) b.Convert(SweepOf({}, Sample(i % 64, 1)), false, {});
  b.EndOfSweeps();
  EXPECT_EQ(budget->hold->Held(), 10 * kRow) << "exactly the bound";
  TeleviewerRowBuilder::ChartRows chart = b.TakeChartRows();
  ASSERT_EQ(chart.rows.size(), 10u);
  EXPECT_EQ(chart.kept.gaps, (std::vector<std::pair<int, long long>>{{10, 15}}));
  // The chart's batch holds them until printed; the builder keeps nothing
  // more until what is held has come down to half.
  b.Convert(SweepOf({}, Sample(25, 1)), false, {});
  b.EndOfSweeps();
  budget->hold->Give(6 * kRow);  // six printed
  for (int i = 26; i < 30; ++i) b.Convert(SweepOf({}, Sample(i, 1)), false, {});
  b.EndOfSweeps();
  chart = b.TakeChartRows();
  ASSERT_EQ(chart.rows.size(), 4u);
  EXPECT_EQ(chart.rows.front().amplitude[0], 26);
  EXPECT_EQ(chart.kept.gaps, (std::vector<std::pair<int, long long>>{{0, 1}}));
  EXPECT_EQ(budget->hold->Held(), 8 * kRow);
}

TEST(TeleviewerImage, ABurstOfSweepsWhileTheDisplayFlushes) {
  constexpr int kHeight = 120, kSweeps = 20000;
  TeleviewerRowBuilder b(kHeight);
  b.Reset(25, false);
  qv::TeleviewerImageStore image(kHeight);
  std::atomic<bool> done{false};
  int taken = 0, last = -1;
  std::thread display([&] {
    qv::FlushedRows out = b.MakeFlushedRows();
    while (!done || b.Pending() > 0) {
      if (b.Take(done ? 0 : 4, out)) {
        taken += out.count;
        last = out.rows[static_cast<std::size_t>(out.count - 1)].transit[0];
        image.Apply({out.rows.data(), static_cast<std::size_t>(out.count)}, 100);
      }
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < kSweeps; ++i) b.Convert(SweepOf({}, Sample(i % 64, 1 + i % 100), 0x4003), i % 1200 == 0, {});
  b.EndOfSweeps();  // the last sweep lies past the tick it reached: it waits for the log's end
  done = true;
  display.join();
  EXPECT_GT(taken, 0);
  EXPECT_LE(taken, kSweeps);
  EXPECT_EQ(last, 1 + (kSweeps - 1) % 100) << "the newest row reaches the display";
  EXPECT_EQ(b.Depth().currentDepth, (kSweeps - 1) * 3 * 25)
      << "every sweep after the first moves the depth; the first lies where the log starts";
}

TEST(TeleviewerColours, TheTableRunsFromDarkRedToWhite) {
  ASSERT_EQ(qv::BhtvColourTable.size(), 129u);
  const std::pair<int, std::uint32_t> pinned[] = {{0, 0x120000},  {17, 0x550000},  {28, 0x7F0100},  {63, 0xB96100},
                                                  {64, 0xBA6400}, {101, 0xF6ED02}, {127, 0xFEFEEF}, {128, 0xFFFFFF}};
  for (const auto& [i, rgb] : pinned) EXPECT_EQ(qv::BhtvColourTable[static_cast<std::size_t>(i)], rgb) << i;
  for (std::size_t i = 1; i < qv::BhtvColourTable.size(); ++i)
    EXPECT_GE(qv::BhtvColourTable[i] >> 16, qv::BhtvColourTable[i - 1] >> 16) << "red never falls: " << i;
  const auto bar = qv::BhtvColourBar();
  ASSERT_EQ(bar.size(), 128u);
  EXPECT_EQ(bar[0], 0x120000u);
  EXPECT_EQ(bar[127], 0xFEFEEFu);
}

}  // namespace
