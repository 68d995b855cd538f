// The televiewer's picture rows against rows written out by hand, the depth
// path of a scripted log, the image store under a full store and a burst,
// and the colour table.
#include "tools/televiewer/image_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "logview/chart_hold.h"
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

// Converts the sweeps and takes the rows they made.
qv::FlushedRows Rows(TeleviewerRowBuilder& b, const std::vector<TeleviewerSweep>& sweeps, const qv::RowOptions& o,
                     std::vector<bool> minutes = {}) {
  for (std::size_t i = 0; i < sweeps.size(); ++i) b.Convert(sweeps[i], i < minutes.size() && minutes[i], o);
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
    b.Reset(100);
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
  b.Reset(-100);  // the step counts as a magnitude
  b.SetDepth(99700);
  qv::RowOptions o;
  o.recorder = true;
  const TeleviewerSweep blank = SweepOf({}, 0);
  auto step = [&](std::uint16_t w) {
    TeleviewerSweep s = blank;
    s.depthStep = w;
    return s;
  };
  // down (the first sweep that moves: the log's way, no reversal of the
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
  EXPECT_EQ(starts, std::vector<int>{9870}) << "given once, by the first moving sweep, a metre above when logging down";
  EXPECT_EQ(b.Pending(), 7) << "the last sweep jumped past 99.65 m with no sweep near it yet: it waits for them";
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
  // 99.5 m, beyond where the log had been: its labelled tick lands on that
  // sweep. The first sweep moved to 99.8 m and passed 99.75 m on the way.
  const std::vector<int> history(out.History().begin() + 100, out.History().begin() + 108);
  EXPECT_EQ(history,
            (std::vector<int>{qv::kTickMajor, 0, 0, qv::kHistoryMinute, 0, qv::kTickMajor, 0, qv::kTickMiddle}));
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
    b.Reset(10);  // a count is a centimetre, 10 thousandths of a metre
    b.SetDepth(kFrom * 10);
    for (const TeleviewerSweep& s : sweeps) b.Convert(s, false, {});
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

// Image row y of an image.
// The log's way as a take hands it to the screen, and each row's depth, as
// the winch runs: a sweep stepping back (a bouncing cable) leaves the way of
// a log run down or up, known once it lies ten counts from its start; a log
// that turns takes the other way only once it lies that far beyond its
// start; every row keeps the depth of its own sweep, each sweep moving it by
// the counts it moved, whichever way.
TEST(TeleviewerRows, TheWayIsTheLogsNetWayAndEachRowKeepsItsDepth) {
  struct Step {
    int counts;  // the sweep's move, deeper positive
    bool up;     // the way a take after it hands over
    bool known;  // whether the way is known yet
    int depth;   // the row's depth (thousandths of a metre)
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"down, bouncing",
       {{1, false, false, 10010},
        {1, false, false, 10020},
        {-1, false, false, 10010},
        {3, false, false, 10040},
        {-2, false, false, 10020},
        {8, false, true, 10100},
        {-6, false, true, 10040},
        {1, false, true, 10050}}},
      {"up, bouncing",
       {{-1, true, false, 9990},
        {-3, true, false, 9960},
        {2, true, false, 9980},
        {-12, true, true, 9860},
        {6, true, true, 9920},
        {-2, true, true, 9900}}},
      {"down, turning up past its start",
       {{12, false, true, 10120},
        {-6, false, true, 10060},
        {-10, false, true, 9960},
        {-6, true, true, 9900},
        {6, true, true, 9960}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TeleviewerRowBuilder b(200);
    b.Reset(10);  // a count is a centimetre
    b.SetDepth(10000);
    qv::FlushedRows out = b.MakeFlushedRows();
    // A row that went back waits for its marks until the way is known: each
    // take hands over the rows ready, and the log's end the rest.
    std::vector<int> depths;
    const auto take = [&](std::size_t i) {
      if (!b.Take(0, out)) return;
      EXPECT_EQ(out.moved, c.steps[i].known) << "sweep " << i;
      if (c.steps[i].known) {
        EXPECT_EQ(out.up, c.steps[i].up) << "sweep " << i;
      }
      for (int k = 0; k < out.count; ++k) depths.push_back(out.rows[static_cast<std::size_t>(k)].depth);
      EXPECT_EQ(out.DepthAt(TeleviewerRowBuilder::kNewest), depths.back()) << "sweep " << i;
      if (depths.size() > 1) {
        EXPECT_EQ(out.DepthAt(TeleviewerRowBuilder::kNewest + 1), depths[depths.size() - 2]) << "sweep " << i;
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
    std::vector<int> expected;
    for (const Step& st : c.steps) expected.push_back(st.depth);
    EXPECT_EQ(depths, expected);
  }
}

// A winch's depth counter as the sweeps read it (counts, centimetres; a sweep
// every 50 ms): runs at a count a sweep (12 m/min), turns, and stations where
// the encoder reads JITTER counts deeper, then shallower, then true, each for
// 175 ms, as the simulated unit's does.
struct Counter {
  explicit Counter(int start) : start(start), at(start) {}
  Counter& RunTo(int to) {
    while (at != to) readings.push_back(at += to > at ? 1 : -1);
    return *this;
  }
  // At COUNTSPERSWEEP (0.25 is 3 m/min, 2.5 the winch's top speed of 30).
  Counter& RunTo(int to, double countsPerSweep) {
    const int from = at;
    for (int i = 1; at != to; ++i) {
      const int moved = static_cast<int>(i * countsPerSweep);
      at = std::abs(moved) >= std::abs(to - from) ? to : from + (to > from ? moved : -moved);
      readings.push_back(at);
    }
    return *this;
  }
  Counter& Stand(int sweeps, int jitter) {
    for (int i = 0; i < sweeps; ++i) {
      const int phase = i * qvtest::kMsPerSweep / 175 % 3;
      readings.push_back(at + (phase == 1 ? jitter : phase == 2 ? -jitter : 0));
    }
    return *this;
  }
  int start, at;
  std::vector<int> readings;
};

// What the rows of a log carry, read as its outputs read them: the chart's
// margin numbers (whole metres) and the depth track's labels (half metres),
// each with how far its row's sweep lies from it (counts), and every row's
// depth. The log is converted whole, then ended.
struct Marked {
  std::vector<int> metres, halves;  // the numbers, in the order of the rows
  int worst = 0;                    // counts
  std::vector<int> depths;          // counts
};

Marked MarkLog(const Counter& c) {
  TeleviewerRowBuilder b(static_cast<int>(c.readings.size()) + 200);
  b.Reset(10);  // a count is a centimetre
  b.SetDepth(c.start * 10);
  int previous = c.start;
  for (int reading : c.readings) {
    const int change = reading - previous;
    previous = reading;
    b.Convert(
        SweepOf({}, Sample(10, 10), static_cast<std::uint16_t>((change > 0 ? 0x4000 : 0x8000) | std::abs(change))),
        false, {});
  }
  b.EndOfSweeps();
  qv::FlushedRows out = b.MakeFlushedRows();
  Marked m;
  if (!b.Take(0, out)) return m;
  for (int i = 0; i < out.count; ++i) {
    const TeleviewerImageRow& r = out.rows[static_cast<std::size_t>(i)];
    m.depths.push_back(r.depth / 10);
    if (!(r.marks & kRowDepthTick)) continue;
    m.metres.push_back(TeleviewerMarkNumber(r.depth, 1000));
    m.worst = std::max(m.worst, std::abs(r.depth - m.metres.back() * 1000) / 10);
  }
  for (int g = TeleviewerRowBuilder::kNewest + out.count - 1; g >= TeleviewerRowBuilder::kNewest; --g) {
    if ((out.History()[static_cast<std::size_t>(g)] & 0x0F) != qv::kTickMajor) continue;
    m.halves.push_back(qv::NearestDepthLabel(out.DepthAt(g)));
    m.worst = std::max(m.worst, std::abs(out.DepthAt(g) - m.halves.back() * 500) / 10);
  }
  return m;
}

// The multiples of PER counts each run of the winch passes, in order: a run
// from A to B passes those beyond A up to B.
std::vector<int> Passed(const std::vector<int>& turns, int per) {
  std::vector<int> out;
  for (std::size_t i = 1; i < turns.size(); ++i) {
    const int a = turns[i - 1], b = turns[i];
    if (b > a)
      for (int m = (a / per + 1) * per; m <= b; m += per) out.push_back(m / per);
    else
      for (int m = (a - 1) / per * per; m >= b; m -= per) out.push_back(m / per);
  }
  return out;
}

// An encoder jittering at a station, at a whole metre and beside it, for two
// minutes, then the log going on: one run of the winch, each metre and half
// metre marked once, on a sweep that lies at it.
TEST(TeleviewerMarks, AnEncoderJitteringAtAStationRepeatsNoMark) {
  for (const bool down : {true, false})
    for (const int offset : {0, -3, 3})
      for (int jitter = 1; jitter <= 8; ++jitter) {
        SCOPED_TRACE(std::string(down ? "down" : "up") + ", station " + std::to_string(offset) + " counts from 21 m, " +
                     std::to_string(jitter) + " counts either way");
        const int start = down ? 2050 : 2150, end = down ? 2160 : 2040;
        Counter c(start);
        c.RunTo(2100 + offset).Stand(2400, jitter).RunTo(end);
        const Marked m = MarkLog(c);
        ASSERT_EQ(m.depths, c.readings) << "every sweep, at its own depth";
        EXPECT_EQ(m.metres, Passed({start, end}, 100));
        EXPECT_EQ(m.halves, Passed({start, end}, 50));
        EXPECT_LE(m.worst, 2) << "a mark on a sweep the encoder threw past it";
      }
}

// An encoder whose reading swings at a station otherwise than the simulated
// unit's quick steps: at random, slowly (each reading held two seconds), or
// as a slow wave; for three minutes at a whole metre, a half metre and
// beside them. The depth lies back from the farthest it swung for seconds at
// a time, and that is no turn of the winch.
TEST(TeleviewerMarks, AnEncoderThatSwingsSlowlyOrAtRandomRepeatsNoMark) {
  enum Swing { kRandom, kSlowSteps, kWave };
  for (const Swing swing : {kRandom, kSlowSteps, kWave})
    for (const bool down : {true, false})
      for (const int station : {2100, 2097, 2150})
        for (int jitter = 1; jitter <= 8; ++jitter) {
          SCOPED_TRACE(std::string(swing == kRandom      ? "at random"
                                   : swing == kSlowSteps ? "in slow steps"
                                                         : "as a wave") +
                       ", " + (down ? "down" : "up") + ", station at " + std::to_string(station) + " counts, " +
                       std::to_string(jitter) + " counts either way");
          const int start = down ? 2030 : 2230, end = down ? 2230 : 2030;
          Counter c(start);
          c.RunTo(station);
          std::uint32_t seed = static_cast<std::uint32_t>(station * 31 + jitter);
          for (int i = 0; i < 3600; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const int swung = swing == kRandom ? static_cast<int>(seed >> 16) % (2 * jitter + 1) - jitter
                              : swing == kSlowSteps
                                  ? (i / 40 % 3 == 1   ? jitter
                                     : i / 40 % 3 == 2 ? -jitter
                                                       : 0)
                                  : static_cast<int>(std::lround(jitter * std::sin(i * 2 * M_PI / 160)));
            c.readings.push_back(station + swung);
          }
          c.RunTo(end);
          const Marked m = MarkLog(c);
          ASSERT_EQ(m.depths, c.readings) << "every sweep, at its own depth";
          EXPECT_EQ(m.metres, Passed({start, end}, 100));
          EXPECT_EQ(m.halves, Passed({start, end}, 50));
          EXPECT_LE(m.worst, 2) << "a mark on a sweep the encoder threw past it";
        }
}

// A cable that bounces with the winch at its top speed: the counter falls
// back eight counts for two sweeps and gets back at once what it owed and
// what the winch ran meanwhile, jumping past a whole metre. No sweep lies at
// the metre; the one the counter jumped to, the first past it, carries it,
// also where the winch stops right there for a while (the encoder still or
// jittering less than the jump went past) before it goes on.
TEST(TeleviewerMarks, ACounterThatJumpsPastAMarkMarksItOnTheSweepItJumpedTo) {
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
        const Marked m = MarkLog(c);
        ASSERT_EQ(m.depths, c.readings) << "every sweep, at its own depth";
        EXPECT_EQ(m.metres, Passed({start, end}, 100));
        EXPECT_EQ(m.halves, Passed({start, end}, 50));
        EXPECT_LE(m.worst, 8 - before) << "the metre on the sweep the counter jumped to";
      }
}

// The winch turned a few counts past a whole metre: the run back marks it
// again, and every mark on the way back too; a turn that the winch stops
// right after holds the rows back no longer than a bounce would. A winch
// turned at a slow logging speed takes seconds to go back the counts that
// tell a turn from a jitter: the ground it went back over meanwhile is
// marked all the same, as it is where the winch stops for minutes fewer
// counts back than that (an overshot station put right) before it goes on.
TEST(TeleviewerMarks, ATurnMarksTheGroundItGoesBackOver) {
  for (const bool down : {true, false})
    for (int past = 1; past <= 15; ++past)
      for (const int stops : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(std::string(down ? "down" : "up") + ", turned " + std::to_string(past) + " counts past 21 m" +
                     (stops == 1   ? ", then standing"
                      : stops == 2 ? ", at 1 m/min"
                      : stops >= 3 ? ", standing 12 counts back for two minutes, the encoder swinging " +
                                         std::to_string(stops == 3 ? 1 : 4) + " counts either way"
                                   : ""));
        const int start = down ? 2040 : 2160, turn = down ? 2100 + past : 2100 - past;
        const int end = stops == 1 ? (down ? turn - 30 : turn + 30) : start;
        Counter c(start);
        if (stops == 2)
          c.RunTo(turn, 1 / 12.0).RunTo(end, 1 / 12.0);
        else if (stops >= 3)
          c.RunTo(turn).RunTo(down ? turn - 12 : turn + 12).Stand(2400, stops == 3 ? 1 : 4).RunTo(end);
        else
          c.RunTo(turn).RunTo(end);
        if (stops == 1) c.Stand(400, 0);
        const Marked m = MarkLog(c);
        ASSERT_EQ(m.depths, c.readings) << "every sweep, at its own depth";
        EXPECT_EQ(m.metres, Passed({start, turn, end}, 100));
        std::vector<int> halves = Passed({start, turn, end}, 50);
        // Labels keep two rows apart on the screen: a turn one count past a
        // label comes back over it two rows later at a count a sweep.
        if (past == 1 && stops != 2) halves.erase(std::find(halves.begin(), halves.end(), 42) + 1);
        EXPECT_EQ(m.halves, halves);
        // A swinging encoder may have put the mark on a sweep it threw past,
        // as near as the first past it at the winch's top speed.
        EXPECT_LE(m.worst, stops == 4 ? 2 : 0);
      }
}

// Until the log's way is known a sweep that jumps (a bounce among the first
// sweeps) marks a multiple it passed only when it lies as near it as the
// first sweep past it lies at the winch's top speed: two counts.
TEST(TeleviewerMarks, BeforeTheWayIsKnownAMarkGoesOnlyToASweepNearIt) {
  for (int beyond = 1; beyond <= 4; ++beyond) {
    SCOPED_TRACE(std::to_string(beyond) + " counts past 21 m");
    // Logging down from above 21 m: the first sweep steps on, the next
    // bounces back six counts over 21 m, two later the counter has them back.
    const int start = 2105 - beyond;
    Counter c(start);
    c.RunTo(start + 1);
    c.readings.push_back(start + 1 - 6);
    c.readings.push_back(start + 1 - 6);
    c.at = start + 1;
    c.readings.push_back(c.at);
    c.RunTo(2180);
    const Marked m = MarkLog(c);
    ASSERT_EQ(m.depths, c.readings);
    EXPECT_EQ(m.metres, beyond <= 2 ? std::vector<int>{21} : std::vector<int>{}) << "the bounce's mark";
    EXPECT_LE(m.worst, 2);
  }
}

// Rows that went back wait for their marks: the turn that marks them hands
// them on, every one at its depth, and a log that ends before the way back
// is known ends with them, unmarked.
TEST(TeleviewerMarks, RowsWaitForTheirMarksUntilTheWayIsKnown) {
  TeleviewerRowBuilder b(400);
  b.Reset(10);
  b.SetDepth(20900);
  qv::FlushedRows out = b.MakeFlushedRows();
  const auto sweep = [&](int counts) {
    b.Convert(
        SweepOf({}, Sample(10, 10), static_cast<std::uint16_t>((counts > 0 ? 0x4000 : 0x8000) | std::abs(counts))),
        false, {});
  };
  for (int i = 0; i < 13; ++i) sweep(1);  // down past 21 m to 21.03 m
  ASSERT_TRUE(b.Take(0, out));
  EXPECT_EQ(out.count, 13);
  for (int i = 0; i < 5; ++i) sweep(-1);  // back over 21 m
  EXPECT_EQ(b.Pending(), 2) << "the rows before the way back crossed 21 m";
  ASSERT_TRUE(b.Take(0, out));
  EXPECT_FALSE(b.Take(0, out)) << "the rows from there wait";
  for (int i = 0; i < 15; ++i) sweep(-1);  // on up to 20.83 m: the winch turned
  ASSERT_TRUE(b.Take(0, out));
  EXPECT_EQ(out.count, 18);
  EXPECT_EQ(out.rows[0].marks & kRowDepthTick, kRowDepthTick) << "21 m again, on the way back";
  EXPECT_EQ(out.rows[0].depth, 21000);
  for (int i = 0; i < 19; ++i) sweep(1);  // down again over 21 m, and the log ends
  EXPECT_LT(b.Pending(), 19);
  b.EndOfSweeps();
  ASSERT_TRUE(b.Take(0, out));
  EXPECT_EQ(out.count, 19);
  for (int i = 0; i < out.count; ++i)
    EXPECT_EQ(out.rows[static_cast<std::size_t>(i)].marks & kRowDepthTick, 0) << "no turn known: 21 m not again";
  EXPECT_EQ(out.rows[18].depth, 21020);
}

std::vector<std::uint8_t> ImageRow(const std::uint8_t* image, int y) {
  return {image + y * 128, image + (y + 1) * 128};
}

TEST(TeleviewerImage, AFullStoreIsDrainedAndEveryRowLandsInsideTheImage) {
  constexpr int kHeight = 160;
  TeleviewerRowBuilder b(kHeight);
  b.Reset(100);
  qv::TeleviewerImageStore image(kHeight);
  // Three store-fulls without a flush: the newest rows stay, the store is full.
  for (int i = 0; i < 3 * kHeight; ++i) b.Convert(SweepOf({}, Sample(i % 64, i % 128)), false, {});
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
  b.Reset(100);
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
    builder->Reset(100);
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
  b.Reset(10);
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
  EXPECT_EQ(budget->hold->Held(), static_cast<std::size_t>(3 * kHeight) * sizeof(TeleviewerImageRow));
  b.KeepChartRows(nullptr);
  EXPECT_EQ(budget->hold->Held(), 0u);
  EXPECT_TRUE(b.TakeChartRows().rows.empty());
  b.Convert(SweepOf({}, Sample(9, 9)), false, {});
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
  b.Reset(10);
  auto budget = std::make_shared<qv::logview::ChartBudget>();
  constexpr std::size_t kRow = sizeof(TeleviewerImageRow);
  budget->hold = std::make_shared<qv::logview::ChartHold>(10 * kRow);
  b.KeepChartRows(budget);
  for (int i = 0; i < 25; ++i) b.Convert(SweepOf({}, Sample(i % 64, 1)), false, {});
  EXPECT_EQ(budget->hold->Held(), 10 * kRow) << "exactly the bound";
  TeleviewerRowBuilder::ChartRows chart = b.TakeChartRows();
  ASSERT_EQ(chart.rows.size(), 10u);
  EXPECT_EQ(chart.kept.gaps, (std::vector<std::pair<int, long long>>{{10, 15}}));
  // The chart's batch holds them until printed; the builder keeps nothing
  // more until what is held has come down to half.
  b.Convert(SweepOf({}, Sample(25, 1)), false, {});
  budget->hold->Give(6 * kRow);  // six printed
  for (int i = 26; i < 30; ++i) b.Convert(SweepOf({}, Sample(i, 1)), false, {});
  chart = b.TakeChartRows();
  ASSERT_EQ(chart.rows.size(), 4u);
  EXPECT_EQ(chart.rows.front().amplitude[0], 26);
  EXPECT_EQ(chart.kept.gaps, (std::vector<std::pair<int, long long>>{{0, 1}}));
  EXPECT_EQ(budget->hold->Held(), 8 * kRow);
}

TEST(TeleviewerImage, ABurstOfSweepsWhileTheDisplayFlushes) {
  constexpr int kHeight = 120, kSweeps = 20000;
  TeleviewerRowBuilder b(kHeight);
  b.Reset(25);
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
  done = true;
  display.join();
  EXPECT_GT(taken, 0);
  EXPECT_LE(taken, kSweeps);
  EXPECT_EQ(last, 1 + (kSweeps - 1) % 100) << "the newest row reaches the display";
  EXPECT_EQ(b.Depth().currentDepth, kSweeps * 3 * 25) << "every sweep moves the depth, the first one too";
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
