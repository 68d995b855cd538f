// The channel processing pinned by tables: when a value comes out of the delay
// window, what the filters make of a window, the calibration, and what the
// user function is given, for logs recorded up, down and in time.
#include "logdoc/engine/channel_processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

SixChannelPacket Packet(std::uint16_t count, std::uint8_t rate = 50) {
  SixChannelPacket p;
  p.rate = rate;
  for (int i = 0; i < 6; ++i) p.channel[i] = count;
  return p;
}

TwelveChannelRecord Record(float value, std::uint32_t mask = 0xFFF) {
  TwelveChannelRecord r;
  r.mask = mask;
  for (int i = 0; i < 12; ++i) r.value[i] = value;
  return r;
}

// The user function of the tests: keeps its inputs; output i is input i plus
// 1000, or input 1 plus 1000 where input i is 0 (so that a six-channel log has
// twelve outputs), 0 while input 1 is 0 too.
std::array<double, 14> g_lastIn;
void PlusThousand(double* in, double* out) {
  for (int i = 0; i < 14; ++i) g_lastIn[i] = in[i];
  for (int i = 0; i < 12; ++i) {
    const double v = in[i] != 0.0 ? in[i] : in[0];
    out[i] = v == 0.0 ? 0.0 : v + 1000.0;
  }
}

// Feeds records k = 0, 1, ... whose value is k + 1 and returns, per record,
// column `column` of the result row.
std::vector<double> Feed(ChannelProcessor& p, int channels, int records, int column,
                         std::optional<std::span<const int>> print = std::nullopt) {
  std::vector<double> out;
  for (int k = 0; k < records; ++k) {
    const auto row = channels == 6 ? p.ProcessSixChannel(Packet(static_cast<std::uint16_t>(k + 1)), {}, print)
                                   : p.ProcessTwelveChannel(Record(static_cast<float>(k + 1)), {}, print);
    out.push_back(row[column]);
  }
  return out;
}

// The number of records a value needs to reach the result row (-1: never).
int Lag(const std::vector<double>& out) {
  for (std::size_t k = 0; k < out.size(); ++k)
    if (out[k] != 0.0 && !std::isnan(out[k]))
      return static_cast<int>(k) - static_cast<int>(std::fmod(out[k], 1000.0)) + 1;
  return -1;
}

TEST(ChannelProcessor, LagThroughTheDelayWindow) {
  struct Case {
    const char* what;
    int channels, logMode, sondeLength, offset;
    bool userFunction;
    int column, lag;
  } cases[] = {
      {"up, offset 0", 6, kLogModeUp, 500, 0, false, 0, 26},
      {"up, offset 7", 6, kLogModeUp, 500, 7, false, 0, 33},
      {"down, offset 0", 6, kLogModeDown, 500, 0, false, 0, 526},
      {"down, offset = sonde length", 6, kLogModeDown, 500, 500, false, 0, 26},
      {"down, offset above sonde length", 6, kLogModeDown, 10, 70, false, 0, -1},
      {"down, negative offset beyond the window", 6, kLogModeDown, 10, -5, false, 0, -1},
      {"time log ignores offsets", 6, kLogModeTime, 500, 300, false, 0, 26},
      {"twelve channels, up, offset 2", 12, kLogModeUp, 0, 2, false, 11, 28},
      {"user function outputs, up", 6, kLogModeUp, 0, 0, true, 0, 52},
      {"six-channel user output 7 passes the output window too", 6, kLogModeUp, 0, 0, true, 6, 52},
      {"twelve-channel user output 12", 12, kLogModeUp, 0, 0, true, 11, 52},
  };
  for (const auto& c : cases) {
    ChannelProcessorSetup s;
    s.channels = c.channels;
    s.logMode = c.logMode;
    s.sondeLengthSteps = c.sondeLength;
    s.depthStep = 100;
    for (auto& ch : s.channelSettings) ch.offsetSteps = c.offset;
    if (c.userFunction) s.userFunction = PlusThousand;
    ChannelProcessor p(s);
    const auto out = Feed(p, c.channels, 600, c.column);
    EXPECT_EQ(Lag(out), c.lag) << c.what;
    // The entry counts as a reading from the record on which the first
    // value comes out, never before (the empty window's zeros are not data).
    ChannelProcessor q(s);
    int ready = -1;
    for (int k = 0; k < 600 && ready < 0; ++k) {
      Feed(q, c.channels, 1, c.column);
      if (q.OutputReady(c.column)) ready = k;
    }
    EXPECT_EQ(ready, c.lag) << c.what;
  }
}

TEST(ChannelProcessor, ReadinessStartsAgainAfterClearAndNeverForMissingChannels) {
  ChannelProcessorSetup s;
  s.logMode = kLogModeUp;
  ChannelProcessor p(s);
  Feed(p, 6, 30, 0);
  EXPECT_TRUE(p.OutputReady(0));
  EXPECT_FALSE(p.OutputReady(6)) << "a six-channel log has no channel 7";
  EXPECT_FALSE(p.OutputReady(-1));
  EXPECT_FALSE(p.OutputReady(12));
  p.Clear();
  EXPECT_FALSE(p.OutputReady(0)) << "a rewound replay starts from nothing";

  // Records without a reading (a replay's zero records past the end of a
  // file) carry the readings before them out, then show none of their own.
  ChannelProcessor q(s);
  Feed(q, 6, 40, 0);
  RecordStamp none;
  none.reading = false;
  std::vector<bool> ready;
  for (int k = 0; k < 30; ++k) {
    q.ProcessSixChannel(Packet(0), none);
    ready.push_back(q.OutputReady(0));
  }
  EXPECT_EQ(std::count(ready.begin(), ready.end(), true), 26) << "the lag of 26 still comes out";
  EXPECT_FALSE(ready.back());
}

TEST(ChannelProcessor, WindowRows) {
  struct Case {
    int logMode, sondeLength, offset, rows;
  } cases[] = {{kLogModeUp, 500, 0, 552},    {kLogModeDown, 10, 70, 122}, {kLogModeUp, 0, 0, 52},
               {kLogModeTime, 500, 9, 1000}, {kLogModeUp, -4, -9, 52},    {kLogModeUp, 5, 2000000000, 57}};
  for (const auto& c : cases) {
    ChannelProcessorSetup s;
    s.logMode = c.logMode;
    s.sondeLengthSteps = c.sondeLength;
    for (auto& ch : s.channelSettings) ch.offsetSteps = c.offset;
    EXPECT_EQ(ChannelProcessor(s).WindowRows(), c.rows) << c.logMode << " " << c.sondeLength << " " << c.offset;
  }
}

TEST(ChannelProcessor, PrintOffsetsReplaceTheLogsOwnRows) {
  ChannelProcessorSetup s;
  s.logMode = kLogModeDown;
  s.sondeLengthSteps = 500;
  ChannelProcessor p(s);
  // Channel 1 at 51 + 4, channel 2 where the block ends: 51.
  const std::vector<int> block = {0, 0, 0, 0, 0, 0, 0, 4};
  EXPECT_EQ(Lag(Feed(p, 6, 100, 0, block)), 30);
  p.Clear();
  EXPECT_EQ(Lag(Feed(p, 6, 100, 1, block)), 26);
}

// Every reading of every channel reaches the shown rows once, in order, at
// the record its rows say (the depth a view or page puts it at), and no entry
// shows a value no record held: not the zeros the window starts with, nor
// what a calibration makes of them. Logging up, down and in time, with the
// log's own rows and with the offsets a page of a log recorded up gives
// (the largest offset minus each channel's), read on past the data for the
// longest delay as a printout does.
TEST(ChannelProcessor, EveryReadingShownOnceNoneInvented) {
  struct Case {
    int logMode;
    bool pageOffsets;
    bool calibrated;
  };
  const Case cases[] = {{kLogModeUp, false, false},  {kLogModeUp, true, true},    {kLogModeUp, true, false},
                        {kLogModeDown, false, true}, {kLogModeDown, true, false}, {kLogModeTime, false, true}};
  const std::array<int, 6> offsets = {0, 4, 11, 0, 7, 2};
  const int largest = *std::max_element(offsets.begin(), offsets.end());
  constexpr int kSonde = 20;
  constexpr int kRecords = 120;
  for (const Case& c : cases) {
    ChannelProcessorSetup s;
    s.logMode = c.logMode;
    s.sondeLengthSteps = kSonde;
    for (int i = 0; i < 6; ++i) s.channelSettings[static_cast<std::size_t>(i)].offsetSteps = offsets[i];
    s.calibrationOn = c.calibrated;
    s.calibration[0] = Coefficients{50.0, 1.0, 0.0, 0.0};  // a calliper: a count of 0 reads 50 mm
    ChannelProcessor p(s);
    std::vector<int> block(16, 0);
    for (int i = 0; i < 6; ++i) block[static_cast<std::size_t>(7 + i)] = largest - offsets[i];
    const std::optional<std::span<const int>> given =
        c.pageOffsets ? std::optional<std::span<const int>>(block) : std::nullopt;
    std::array<std::vector<std::pair<int, double>>, 6> shown;  // (record, value) per channel
    const int total = kRecords + p.LongestDelay();
    for (int k = 0; k < total; ++k) {
      const bool reading = k < kRecords;
      SixChannelPacket packet{};
      packet.rate = 50;
      for (int i = 0; i < 6; ++i) packet.channel[i] = reading ? static_cast<std::uint16_t>(1000 * (i + 1) + k + 1) : 0;
      std::array<double, 16> out{};
      const std::size_t n = p.ShownRow(p.ProcessSixChannel(packet, {0, 0, reading}, given), out);
      ASSERT_GE(n, 6u);
      for (std::size_t i = 0; i < 6; ++i)
        if (!std::isnan(out[i])) shown[i].emplace_back(k, out[i]);
    }
    for (int i = 0; i < 6; ++i) {
      const int lag = c.logMode == kLogModeTime ? 26
                      : c.pageOffsets           ? 26 + largest - offsets[i]
                      : c.logMode == kLogModeUp ? 26 + offsets[i]
                                                : 26 + kSonde - offsets[i];
      const auto& got = shown[static_cast<std::size_t>(i)];
      ASSERT_EQ(got.size(), static_cast<std::size_t>(kRecords))
          << "mode " << c.logMode << " page " << c.pageOffsets << " channel " << i;
      for (int k = 0; k < kRecords; ++k) {
        const double want = 1000.0 * (i + 1) + k + 1 + (c.calibrated && i == 0 ? 50.0 : 0.0);
        ASSERT_EQ(got[static_cast<std::size_t>(k)], std::make_pair(k + lag, want))
            << "mode " << c.logMode << " page " << c.pageOffsets << " channel " << i << " reading " << k;
      }
    }
  }
}

// A printout's runs of records give each record the shown row that
// processing it alone gives, bit for bit, and leave the processing as it
// would: calibrated or not, at the usual rate, another or a mix, with the
// log's rows or a page's offsets, a channel filtered, runs of every length,
// and the zero records past the data that carry the last readings out.
TEST(ChannelProcessor, RunsAsRecordByRecord) {
  struct Case {
    int logMode;
    bool calibrated;
    bool pageOffsets;
    bool filtered;
  };
  const Case cases[] = {{kLogModeUp, false, false, false}, {kLogModeUp, true, true, false},
                        {kLogModeDown, true, false, false}, {kLogModeDown, false, true, true},
                        {kLogModeTime, true, false, true}};
  const std::array<int, 6> offsets = {0, 4, 11, 0, 7, 2};
  constexpr int kRecords = 300;
  constexpr std::size_t kStride = 16;
  for (const Case& c : cases) {
    ChannelProcessorSetup s;
    s.logMode = c.logMode;
    s.sondeLengthSteps = 20;
    for (int i = 0; i < 6; ++i) s.channelSettings[static_cast<std::size_t>(i)].offsetSteps = offsets[i];
    if (c.filtered) {
      s.channelSettings[2].filterType = 1;
      s.channelSettings[2].filterWidth = 5;
    }
    s.calibrationOn = c.calibrated;
    s.calibration[0] = Coefficients{50.0, 1.0, 0.0, 0.0};
    s.calibration[3] = Coefficients{-1.5, 0.25, 0.001, 1e-6};
    ChannelProcessor run(s), single(s);
    std::vector<int> block(16, 0);
    for (int i = 0; i < 6; ++i) block[static_cast<std::size_t>(7 + i)] = 11 - offsets[static_cast<std::size_t>(i)];
    const std::optional<std::span<const int>> given =
        c.pageOffsets ? std::optional<std::span<const int>>(block) : std::nullopt;
    // Records at rate 50 (and 0, read as 50), then 40, then a mix.
    std::vector<std::uint8_t> bytes;
    for (int k = 0; k < kRecords; ++k) {
      SixChannelFileRecord r;
      r.rate = static_cast<std::uint8_t>(k < 100 ? (k % 2 ? 50 : 0) : k < 200 ? 40 : 30 + k % 30);
      for (int i = 0; i < 6; ++i) r.counts[i] = static_cast<std::uint16_t>((k * 37 + i * 1001) % 65536);
      r.counts[5] = static_cast<std::uint16_t>(65535 - k);
      const auto at = bytes.size();
      bytes.resize(at + SixChannelFileRecord::kSize);
      r.Encode(std::span<std::uint8_t, SixChannelFileRecord::kSize>(bytes.data() + at, SixChannelFileRecord::kSize));
    }
    const int tail = run.LongestDelay() + 5;  // zero records past the data
    const int total = kRecords + tail;
    std::vector<double> got(static_cast<std::size_t>(total) * kStride, -1.0);
    std::vector<double> want = got;
    for (int k = 0, n = 1; k < total; k += n, n = n % 97 + 13) {
      const int count = std::min(n, (k < kRecords ? kRecords : total) - k);
      const std::uint8_t* records = k < kRecords ? bytes.data() + static_cast<std::size_t>(k) * 14 : nullptr;
      ASSERT_EQ(run.ProcessSixChannelRun(records, static_cast<std::size_t>(count), given,
                                         got.data() + static_cast<std::size_t>(k) * kStride, kStride),
                static_cast<std::size_t>(count));
      n = count;
    }
    for (int k = 0; k < total; ++k) {
      SixChannelPacket packet{};
      if (k < kRecords) {
        const SixChannelFileRecord r = SixChannelFileRecord::Decode(
            std::span<const std::uint8_t, 14>(bytes.data() + static_cast<std::size_t>(k) * 14, 14));
        packet.rate = r.rate;
        std::copy_n(r.counts, 6, packet.channel);
      }
      single.ShownRow(single.ProcessSixChannel(packet, {0, 0, k < kRecords}, given),
                      std::span<double>(want.data() + static_cast<std::size_t>(k) * kStride, 6));
    }
    const std::string label = "mode " + std::to_string(c.logMode) + (c.calibrated ? " calibrated" : "") +
                              (c.pageOffsets ? " page" : "") + (c.filtered ? " filtered" : "");
    for (std::size_t k = 0; k < want.size(); ++k)
      ASSERT_EQ(std::bit_cast<std::uint64_t>(got[k]), std::bit_cast<std::uint64_t>(want[k]))
          << label << " record " << k / kStride << " channel " << k % kStride;
    // And the processing goes on from the same state (no reading is NaN).
    auto bits = [](const std::vector<double>& values) {
      std::vector<std::uint64_t> b;
      for (const double v : values) b.push_back(std::bit_cast<std::uint64_t>(v));
      return b;
    };
    EXPECT_EQ(bits(Feed(run, 6, 60, 2, given)), bits(Feed(single, 6, 60, 2, given))) << label;
  }
}

TEST(DelayWindow, Filters) {
  struct Case {
    int type, width;
    double value;
  } cases[] = {
      {2, 5, 5.0},         {1, 5, 5.0},   {3, 5, 5.0},  // window 1, 9, 3, 7, 5 at rows 23..27
      {4, 5, 0.0},         {255, 3, 0.0},               // unknown kinds give 0.0
      {0, 5, 3.0},         {2, 1, 3.0},   {1, 0, 3.0},  // no filter: the value at row 25
      {1, 3, 19.0 / 3},    {2, 4, 7.0},                 // even width reads rows 23..26
      {1, 999, 25.0 / 51},                              // clamped to rows 0..50
  };
  for (const auto& c : cases) {
    DelayWindow w(60, 2);
    const double values[] = {1, 9, 3, 7, 5};
    for (int i = 0; i < 5; ++i) w.Write(23 + i, 1, values[i]);
    w.Write(51, 1, 1000.0);  // beyond row 50: never part of a filter
    EXPECT_DOUBLE_EQ(w.Output(1, c.type, c.width), c.value) << c.type << "/" << c.width;
  }
}

// A filter where another window marks the rows that hold readings (as the
// full-wave and sonic logs keep them): the unmarked rows are left out, and
// an unmarked row gives no reading, whatever its value.
TEST(DelayWindow, FiltersOnlyTheMarkedRows) {
  struct Case {
    int type, width, centre;
    double value;  // NaN: no reading
  } cases[] = {
      {1, 5, 25, 3.0},    // 9 and 7 unmarked: the mean of 1, 3 and 5
      {2, 5, 25, 3.0},    // 1 3 5
      {1, 3, 26, NAN},    // row 26 holds no reading
      {1, 999, 25, 3.0},  // every row, clamped to 0..50: only the three marked
      {4, 5, 25, 0.0},    // an unknown kind: 0.0 for a reading
  };
  for (const auto& c : cases) {
    DelayWindow values(60, 2), marks(60, 2);
    const double row[] = {1, 9, 3, 7, 5};
    for (int i = 0; i < 5; ++i) {
      values.Write(23 + i, 1, row[i]);
      marks.Write(23 + i, 0, i % 2 == 0 ? 1.0 : 0.0);
    }
    const double got = values.FilteredWhere(1, c.type, c.width, marks, 0, c.centre);
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(got)) << c.type << "/" << c.width << ": " << got;
    else
      EXPECT_DOUBLE_EQ(got, c.value) << c.type << "/" << c.width;
  }
}

TEST(DelayWindow, RotationAndBounds) {
  DelayWindow w(52, 1);
  w.Write(51, 0, 7.0);
  w.Write(52, 0, 9.0);  // outside: nothing written
  w.Write(-1, 0, 9.0);
  w.Write(0, 3, 9.0);
  for (int k = 0; k < 26; ++k) w.Rotate();
  EXPECT_EQ(w.At(25, 0), 7.0);
  w.Rotate();
  EXPECT_EQ(w.At(25, 0), 0.0);
  EXPECT_EQ(w.At(51, 0), 0.0);  // the row that came round is clear
  EXPECT_EQ(w.Output(5, 0, 0), 0.0);
}

// A run of records through the window leaves what passing them one by one
// (Write, OutputRow, Rotate) leaves: the same values out, and every row of
// the window the same after, whatever it held before (values left at other
// rows by earlier write rows, a window turned part way), for runs shorter
// and longer than the window, write rows at the output row, at the entry
// row and at the window's last row.
TEST(DelayWindow, RunAsRecordByRecord) {
  struct Case {
    int rows;
    std::array<int, 3> at;
    std::size_t count;
    int turned;  // rotations before the run
  };
  const Case cases[] = {{52, {51, 51, 51}, 200, 0}, {52, {25, 51, 30}, 3, 7},  {80, {51, 79, 60}, 10, 3},
                        {80, {51, 79, 60}, 29, 41}, {80, {25, 79, 51}, 80, 0}, {80, {25, 79, 51}, 81, 79},
                        {90, {60, 61, 89}, 1, 5},   {90, {60, 61, 89}, 0, 5},  {120, {51, 70, 119}, 500, 17}};
  for (const Case& c : cases) {
    DelayWindow run(c.rows, 4), single(c.rows, 4);
    for (DelayWindow* w : {&run, &single}) {
      for (int k = 0; k < c.turned; ++k) w->Rotate();
      for (int r = 0; r < c.rows; ++r)
        for (int col = 0; col < 4; ++col) w->Write(r, col, 1000.0 * col + r + 0.5);
    }
    auto value = [](std::size_t k, int col) { return 10.0 * static_cast<double>(k) + col + 1; };
    std::vector<double> got(c.count * 5, -1.0), want(c.count * 5, -1.0);
    run.PassRun<3>(
        c.count, c.at.data(),
        [&](std::size_t k, double* in) {
          for (int col = 0; col < 3; ++col) in[col] = value(k, col);
        },
        got.data(), 5);
    for (std::size_t k = 0; k < c.count; ++k) {
      for (int col = 0; col < 3; ++col) single.Write(c.at[static_cast<std::size_t>(col)], col, value(k, col));
      for (int col = 0; col < 3; ++col) want[k * 5 + static_cast<std::size_t>(col)] = single.OutputRow()[col];
      single.Rotate(3);
    }
    const std::string label = "rows " + std::to_string(c.rows) + " count " + std::to_string(c.count);
    EXPECT_EQ(got, want) << label;
    for (int r = 0; r < c.rows; ++r)
      for (int col = 0; col < 4; ++col)
        ASSERT_EQ(run.At(r, col), single.At(r, col)) << label << " row " << r << " column " << col;
  }
}

TEST(ChannelProcessor, FilteredChannelOutput) {
  // Median of width 5 over a single spike: the spike never reaches the output.
  ChannelProcessorSetup s;
  s.logMode = kLogModeUp;
  s.channelSettings[0] = {2, 5, 0};
  ChannelProcessor p(s);
  double peak = 0;
  for (int k = 0; k < 80; ++k) {
    const auto row = p.ProcessSixChannel(Packet(k == 40 ? 5000 : 10), {});
    if (k > 30) peak = std::max(peak, row[0]);
  }
  EXPECT_EQ(peak, 10.0);
}

// A filter on the screen and the page takes in only the readings around a
// row, as the LAS export's does: at the log's start (the empty window), at
// its end (the records past the data carry no reading), beside a gap where
// a twelve-channel record does not hold the channel, and for a user
// function's output at the start of its readings. A row without a reading
// shows none; every other row the statistic of its window's readings alone.
TEST(ChannelProcessor, AFilterTakesInOnlyReadings) {
  struct Case {
    const char* what;
    int channels;
    int filterType, filterWidth;
  };
  constexpr int kReadings = 40, kAfter = 30, kLag = 26;
  auto value = [](int k) { return 100.0 + (k * 37) % 23; };
  auto holds = [](int channels, int k) { return k < kReadings && (channels == 6 || k < 15 || k > 19); };
  for (const Case& c : {Case{"six channels, mean of 5", 6, 1, 5}, Case{"six channels, trimmed mean of 9", 6, 3, 9},
                        Case{"twelve channels with a gap, median of 7", 12, 2, 7}}) {
    ChannelProcessorSetup s;
    s.channels = c.channels;
    s.logMode = kLogModeUp;
    s.channelSettings[0] = {c.filterType, c.filterWidth, 0};
    ChannelProcessor p(s);
    std::vector<double> shown;
    for (int k = 0; k < kReadings + kAfter; ++k) {
      const RecordStamp stamp{0, 0, k < kReadings};
      const auto row =
          c.channels == 6
              ? p.ProcessSixChannel(Packet(static_cast<std::uint16_t>(k < kReadings ? value(k) : 0)), stamp)
              : p.ProcessTwelveChannel(Record(static_cast<float>(value(k)), holds(12, k) ? 0xFFF : 0xFFE), stamp);
      std::array<double, 16> out{};
      p.ShownRow(row, out);
      shown.push_back(out[0]);
    }
    for (int i = 0; i + kLag < static_cast<int>(shown.size()); ++i) {
      const double got = shown[static_cast<std::size_t>(i + kLag)];
      if (!holds(c.channels, i)) {
        EXPECT_TRUE(std::isnan(got)) << c.what << ", record " << i << ": " << got;
        continue;
      }
      std::vector<double> readings;
      for (int k = i - c.filterWidth / 2; k <= i + c.filterWidth / 2; ++k)
        if (k >= 0 && holds(c.channels, k)) readings.push_back(value(k));
      std::sort(readings.begin(), readings.end());
      const std::size_t n = readings.size();
      double want = 0;
      if (c.filterType == 2) {
        want = readings[n / 2];
      } else {
        const std::size_t d = c.filterType == 1 ? n : (n / 2) | 1, first = c.filterType == 1 ? 0 : n / 2 - d / 2;
        for (std::size_t k = first; k < first + d; ++k) want += readings[k];
        want /= static_cast<double>(d);
      }
      EXPECT_DOUBLE_EQ(got, want) << c.what << ", record " << i;
    }
  }

  // A function's output averaged over three rows: its first reading is the
  // mean of its own and the next, never of a row it gave no reading for.
  ChannelProcessorSetup s;
  s.logMode = kLogModeUp;
  s.userFunction = PlusThousand;
  s.outputFilters[0] = {1, 3};
  ChannelProcessor p(s);
  std::vector<double> readings;
  for (int k = 0; k < 60; ++k) {
    std::array<double, 16> out{};
    p.ShownRow(p.ProcessSixChannel(Packet(static_cast<std::uint16_t>(k + 1)), {}), out);
    if (!std::isnan(out[0])) readings.push_back(out[0]);
  }
  ASSERT_GE(readings.size(), 2u);
  EXPECT_DOUBLE_EQ(readings[0], 1001.5);
  EXPECT_DOUBLE_EQ(readings[1], 1002.0);
}

TEST(ChannelProcessor, ScalingAndCalibration) {
  struct Case {
    std::uint16_t count;
    std::uint8_t rate;
    bool on;
    std::optional<Coefficients> c;
    double raw, calibrated;
  } cases[] = {
      {100, 0, false, std::nullopt, 100, 100},
      {100, 25, false, Coefficients{1, 2, 3, 4}, 200, 200},
      {100, 50, true, std::nullopt, 100, 100},
      {2, 50, true, Coefficients{1, 2, 3, 4}, 2, 1 + 4 + 12 + 32},
      {10, 100, true, Coefficients{-0.5, 0, 0, 1}, 5, 124.5},
  };
  for (const auto& c : cases) {
    ChannelProcessorSetup s;
    s.calibrationOn = c.on;
    s.calibration[0] = c.c;
    ChannelProcessor p(s);
    p.ProcessSixChannel(Packet(c.count, c.rate), {});
    EXPECT_DOUBLE_EQ(p.RawValues()[0], c.raw) << c.count << "/" << +c.rate;
    EXPECT_DOUBLE_EQ(p.CalibratedValues()[0], c.calibrated) << c.count << "/" << +c.rate;
  }
}

TEST(ChannelProcessor, CalibrationTableFromTheSet) {
  CalibrationSet set;
  set.channels.resize(3);
  set.channels[0] = std::make_unique<ChannelCalibration>();
  set.channels[0]->coefficients = Coefficients{1, 2, 3, 4};
  set.channels[1] = std::make_unique<ChannelCalibration>();  // no coefficient block
  set.channels[2] = nullptr;
  const auto table = CalibrationTableOf(set);
  ASSERT_TRUE(table[0]);
  EXPECT_EQ((*table[0])[3], 4.0);
  for (int i = 1; i < 12; ++i) EXPECT_FALSE(table[i]) << i;
}

TEST(ChannelProcessor, AbsentTwelveChannelChannels) {
  ChannelProcessorSetup s;
  s.channels = 12;
  ChannelProcessor p(s);
  p.ProcessTwelveChannel(Record(3.0f), {});
  p.ProcessTwelveChannel(Record(4.0f, 0x00F), {});
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(p.CalibratedValues()[i], i < 4 ? 4.0 : 0.0) << i;
    EXPECT_EQ(p.RawValues()[i], i < 4 ? 4.0 : 3.0) << i;  // raw keeps the last delivered value
  }
}

TEST(ChannelProcessor, UserFunctionTimeAndDepth) {
  // DEPTH is the depth of the row the user function is given: 26 steps
  // behind the newest record in the log's direction, and logging down a
  // sonde length (here 40 steps) further up.
  struct Case {
    int logMode, channels, depth, time, lengthSteps;
    double depthIn;
  } cases[] = {
      {kLogModeUp, 6, 10000, 61000, 0, 12600},   {kLogModeDown, 6, 10000, 61000, 0, 7400},
      {kLogModeTime, 6, 10000, 61000, 0, 10000}, {kLogModeUp, 12, -300, 5, 0, 2300},
      {kLogModeDown, 12, 0, 0, 0, -2600},        {kLogModeUp, 6, 10000, 61000, 40, 12600},
      {kLogModeDown, 6, 10000, 61000, 40, 3400}, {kLogModeTime, 12, 10000, 0, 40, 10000},
  };
  for (const auto& c : cases) {
    ChannelProcessorSetup s;
    s.channels = c.channels;
    s.logMode = c.logMode;
    s.depthStep = 100;
    s.sondeLengthSteps = c.lengthSteps;
    s.userFunction = PlusThousand;
    ChannelProcessor p(s);
    g_lastIn.fill(-1);
    if (c.channels == 6)
      p.ProcessSixChannel(Packet(1), {c.depth, c.time});
    else
      p.ProcessTwelveChannel(Record(1.0f), {c.depth, c.time});
    EXPECT_EQ(g_lastIn[12], c.time) << c.logMode;
    EXPECT_EQ(g_lastIn[13], c.depthIn) << c.logMode << " " << c.lengthSteps;
    for (int i = c.channels; i < 12; ++i) EXPECT_EQ(g_lastIn[i], 0.0) << i;
  }
}

TEST(ChannelProcessor, UserFunctionSnapshotAndOutputFilter) {
  ChannelProcessorSetup s;
  s.logMode = kLogModeUp;
  s.userFunction = PlusThousand;
  s.outputFilters[0] = {1, 3};
  ChannelProcessor p(s);
  std::vector<double> out;
  for (int k = 0; k < 60; ++k) out.push_back(p.ProcessSixChannel(Packet(static_cast<std::uint16_t>(k + 1)), {})[0]);
  // Record k hands the user function the value of record k - 26 (k - 25);
  // its output plus 1000 is the newest user value.
  EXPECT_EQ(p.UserValues()[0], 1000.0 + 60 - 26);
  // Output 1 averages rows 24..26 of the output window: outputs of records
  // 57, 58 and 59 minus 26 records each, centred on 1000 + 60 - 52.
  EXPECT_DOUBLE_EQ(out[59], 1000.0 + (60 - 52));
}

// A function that reads what it is handed in its outputs: the output
// window's values (filtered or not) and the outputs past the twelve, which
// only its own last call wrote.
void ReadsItsOutputs(double* in, double* out) {
  out[0] = out[0] * 0.5 + in[0] + 1;
  out[1] = out[5] * 0.25 + in[1];
  out[12] += 1;
  out[2] = out[12];
  for (int i = 3; i < 12; ++i) out[i] = in[i] + out[i] * 0.75;
}

// The same over rows in one exchange, as the host calls it: each row after
// the first starts with the outputs past the twelve the row before left.
void ReadsItsOutputsInRows(const double* in, double* out, std::size_t rows) {
  for (std::size_t k = 0; k < rows; ++k) {
    if (k > 0) std::copy_n(out + 16 * k - 4, 4, out + 16 * k + 12);
    std::array<double, 16> row{};
    std::copy_n(in + 16 * k, 16, row.begin());
    ReadsItsOutputs(row.data(), out + 16 * k);
  }
}

// Holding the function and calling it over a batch gives every row that one
// call a record gives, whatever the output filters (the widest filter
// reaches nearest to the rows a batch writes) and however the records fall
// into batches.
TEST(ChannelProcessor, HeldUserFunctionGivesTheRowsOfOneCallARecord) {
  struct Case {
    const char* name;
    std::array<OutputFilter, 3> filters;  // outputs 1, 2 and 6
    int block;                            // records held at a time
  } cases[] = {
      {"no filter", {}, 100},
      {"mean of 5 on output 1", {{{1, 5}, {}, {}}}, 64},
      {"median of 51 on output 2", {{{}, {2, 51}, {}}}, 100},
      {"trimmed mean of 9 and mean of 3", {{{3, 9}, {}, {1, 3}}}, 37},
  };
  for (const Case& c : cases) {
    ChannelProcessorSetup s;
    s.logMode = kLogModeUp;
    s.userFunction = ReadsItsOutputs;
    s.outputFilters[0] = c.filters[0];
    s.outputFilters[1] = c.filters[1];
    s.outputFilters[5] = c.filters[2];
    ChannelProcessor single(s);
    s.userRows = ReadsItsOutputsInRows;
    ChannelProcessor held(s);
    ASSERT_TRUE(held.CanHoldUserFunction());
    constexpr int kRecords = 400;
    auto packet = [](int k) { return Packet(static_cast<std::uint16_t>(100 + (k * 37) % 91)); };
    std::vector<double> expected(kRecords * 16, 0.0), got(kRecords * 16, 0.0);
    for (int k = 0; k < kRecords; ++k)
      single.ShownRow(single.ProcessSixChannel(packet(k), {}), std::span<double>(expected.data() + 16 * k, 12));
    for (int first = 0; first < kRecords; first += c.block) {
      held.HoldUserFunction(true);
      const int n = std::min(c.block, kRecords - first);
      for (int k = first; k < first + n; ++k) EXPECT_TRUE(held.ProcessSixChannel(packet(k), {}).empty());
      held.HoldUserFunction(false);
      EXPECT_EQ(held.ReleaseHeld(got.data() + 16 * first, 16, 12), static_cast<std::size_t>(n));
    }
    for (int k = 0; k < kRecords; ++k)
      for (int i = 0; i < 12; ++i) {
        const double e = expected[static_cast<std::size_t>(16 * k + i)], g = got[static_cast<std::size_t>(16 * k + i)];
        if (!std::isnan(e) || !std::isnan(g)) {
          ASSERT_EQ(g, e) << c.name << ", record " << k << ", output " << i + 1;
        }
      }
    EXPECT_GT(expected[16 * (kRecords - 1) + 2], kRecords - 30) << c.name << ": the outputs past the twelve carried";
  }
}

TEST(ChannelProcessor, ClearStartsFromZeros) {
  ChannelProcessorSetup s;
  s.logMode = kLogModeUp;
  ChannelProcessor p(s);
  Feed(p, 6, 40, 0);
  p.Clear();
  EXPECT_EQ(Lag(Feed(p, 6, 40, 0)), 26);
}

// A rewound replay gives the rows of its first pass again, also for a
// function that carries its own outputs past the twelve from call to call,
// one record at a time and in batches.
TEST(ChannelProcessor, ClearGivesAFunctionReadingItsOutputsTheFirstPassAgain) {
  for (const bool batched : {false, true}) {
    ChannelProcessorSetup s;
    s.logMode = kLogModeUp;
    s.userFunction = ReadsItsOutputs;
    if (batched) s.userRows = ReadsItsOutputsInRows;
    ChannelProcessor p(s);
    constexpr int kRecords = 120;
    auto pass = [&] {
      std::vector<double> rows(kRecords * 16, 0.0);
      p.HoldUserFunction(batched);
      for (int k = 0; k < kRecords; ++k) {
        const auto row = p.ProcessSixChannel(Packet(static_cast<std::uint16_t>(100 + k)), {});
        if (!batched) p.ShownRow(row, std::span<double>(rows.data() + 16 * k, 12));
      }
      p.HoldUserFunction(false);
      if (batched) p.ReleaseHeld(rows.data(), 16, 12);
      return rows;
    };
    const std::vector<double> first = pass();
    p.Clear();
    const std::vector<double> second = pass();
    for (std::size_t i = 0; i < first.size(); ++i)
      if (!std::isnan(first[i]) || !std::isnan(second[i])) {
        ASSERT_EQ(second[i], first[i]) << (batched ? "batched" : "one call a record") << ", record " << i / 16
                                       << ", output " << i % 16 + 1;
      }
    // Output 3 counts the calls; the output window shows the count 26 records late.
    EXPECT_EQ(first[16 * (kRecords - 1) + 2], kRecords - 26);
  }
}

TEST(ChannelProcessor, DisplayDepthOffset) {
  // Offsets count up from the sonde's bottom. Logging down, a row leaves the
  // window when the sensor at the top has reached its depth: the label lies
  // a sonde length above the counter's depth as well.
  struct Case {
    int logMode;
    bool userFunction;
    int lengthSteps;
    int offset;
  } cases[] = {{kLogModeUp, false, 0, 2600},     {kLogModeUp, true, 0, 5200},      {kLogModeDown, false, 0, -2600},
               {kLogModeTime, true, 0, -5200},   {kLogModeUp, false, 50, 2600},    {kLogModeUp, true, 50, 5200},
               {kLogModeDown, false, 50, -7600}, {kLogModeDown, true, 50, -10200}, {kLogModeTime, false, 50, -2600}};
  for (const auto& c : cases) {
    ChannelProcessorSetup s;
    s.logMode = c.logMode;
    s.depthStep = 100;
    s.sondeLengthSteps = c.lengthSteps;
    if (c.userFunction) s.userFunction = PlusThousand;
    EXPECT_EQ(ChannelProcessor(s).DisplayDepthOffset(), c.offset) << c.logMode << " " << c.lengthSteps;
  }
}

// A sensor `offset` steps above the sonde's bottom reads the well that far
// above the counter's depth. Whatever its offset, the log's direction and
// whether a user function's window follows, the value comes out on the row
// the view labels with the newest record's depth plus the display depth
// offset: the depth it was read at.
TEST(ChannelProcessor, ADelayedValueIsLabelledWithTheDepthItWasReadAt) {
  constexpr int kLength = 30, kStep = 100;
  for (const int logMode : {kLogModeUp, kLogModeDown})
    for (const bool userFunction : {false, true})
      for (const int offset : {0, 4, kLength}) {
        SCOPED_TRACE(testing::Message() << "mode " << logMode << " user function " << userFunction << " offset "
                                        << offset);
        ChannelProcessorSetup s;
        s.channels = 12;
        s.logMode = logMode;
        s.depthStep = kStep;
        s.sondeLengthSteps = kLength;
        s.channelSettings[0].offsetSteps = offset;
        if (userFunction) s.userFunction = PlusThousand;
        ChannelProcessor p(s);
        const int direction = logMode == kLogModeDown ? 1 : -1;
        int labelled = 0;
        for (int k = 0; k < 200; ++k) {
          const int depth = 500000 + direction * kStep * k;
          // The sensor's reading is the depth it sits at.
          const double out = p.ProcessTwelveChannel(Record(static_cast<float>(depth - offset * kStep)), {depth, 0})[0];
          if (!p.OutputReady(0)) continue;
          EXPECT_EQ(out - (userFunction ? 1000 : 0), depth + p.DisplayDepthOffset()) << "record " << k;
          // The user function is told the depth its values were read at.
          if (userFunction) {
            EXPECT_EQ(g_lastIn[13], g_lastIn[0]) << "record " << k;
          }
          ++labelled;
        }
        EXPECT_GT(labelled, 90);
      }
}

TEST(ChannelProcessor, LengthsAndOffsetsInSteps) {
  EXPECT_EQ(CentimetresToThousandths(100, false), 1000);
  EXPECT_EQ(CentimetresToThousandths(100, true), 3281);   // 3280.839895 rounded
  EXPECT_EQ(CentimetresToThousandths(371, true), 12172);  // 12171.92: truncated, the header would read back 370
  EXPECT_EQ(OffsetToSteps(35, false, 100), 3);
  EXPECT_EQ(OffsetToSteps(35, false, 0), 0);
  EXPECT_EQ(OffsetToSteps(100, true, 50), 65);
  struct Case {
    int length;
    bool imperial;
    int step, logType, steps;
  } cases[] = {{300, false, 10, 1, 300},     {0, false, 10, 1, 500},     {0, false, 10, 2, 0},
               {-1, true, 50, 1, 500},       {300, true, 0, 1, 500},     {300, true, 50, 1, 196},
               {10000, false, 10, 1, 10000}, {10001, false, 10, 1, 500}, {2147483647, true, 50, 1, 500},
               {2147483647, false, 1, 2, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(SondeLengthSteps(c.length, c.imperial, c.step, c.logType), c.steps) << c.length << " " << c.step;
}

TEST(ChannelProcessor, RecordDepthFromPosition) {
  EXPECT_EQ(RecordDepthAt(kLogModeUp, 120000, 100000, 100, 0), 120000);
  EXPECT_EQ(RecordDepthAt(kLogModeUp, 120000, 100000, 100, 3), 119700);
  EXPECT_EQ(RecordDepthAt(kLogModeDown, 100000, 120000, -100, 3), 100300);
  EXPECT_EQ(RecordDepthAt(kLogModeTime, 0, 5000, 100, 7), 5000);
  EXPECT_EQ(RecordDepthAt(kLogModeDown, 0, 10, 100000, 1LL << 40), INT_MAX);
  EXPECT_EQ(RecordDepthFrom(kLogModeUp, -500, 100, 2), -700);
  EXPECT_EQ(RecordDepthFrom(kLogModeDown, -500, -100, 2), -300);
}

}  // namespace
}  // namespace qv
