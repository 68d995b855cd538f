/*
 * Tests for qv::ChannelReader, which gives one channel's value at a depth from a log opened with
 * qv::LogFile. It maps the depth to a record by the depth range, step and logging direction, and
 * reads either twelve-channel float records or six-channel counts scaled by each record's rate.
 * Depths outside the range, missing records or channels, a bad step or an unusable file all read
 * as 0. The tests also show that readers sharing one file each keep their own values, that
 * ForEachValue walks give what single GetValue calls give, and how ClearMaskWithoutReadings clears
 * one channel's mask bit.
 */
#include "logtools/engine/channel_reader.h"

#include <gtest/gtest.h>

#include <climits>

#include "fixtures.h"

using namespace qvtest;

namespace {

// Four twelve-channel records; channel k of record i holds i * 100 + k.
std::string TwelveFile() {
  std::string bytes;
  for (int i = 0; i < 4; ++i) {
    std::vector<float> v;
    for (int k = 1; k <= 12; ++k) v.push_back(static_cast<float>(i * 100 + k));
    // Every record stores depth 999, yet the expected values follow i, so the reader picks a
    // record by its position from the range, not by the depth stored in it.
    bytes += TwelveRecord(999, 0, 0xFFF, 0, v);
  }
  return bytes;
}

// Four six-channel records; count k of record i is i * 10 + k; record 2 has
// rate 25, record 3 rate 0.
std::string SixFile() {
  std::string bytes;
  // Record 2 has rate 25 and record 3 has rate 0, which feed the "doubles the count" and "reads as
  // 50" cases below.
  const std::uint8_t rates[] = {50, 50, 25, 0};
  for (int i = 0; i < 4; ++i) {
    std::vector<std::uint16_t> c;
    for (int k = 1; k <= 6; ++k) c.push_back(static_cast<std::uint16_t>(i * 10 + k));
    // Six-channel values read as count * 50 / rate, with rate 0 taken as 50. For example, record
    // 2, channel 4 holds count 24 at rate 25, which gives 48.
    bytes += SixRecord(0, rates[i], c);
  }
  return bytes;
}

// One lookup: twelve picks the file and the format flag passed to Init. logMode 12 counts records
// from the shallow end and 11 from the deep end; for mode 10 the reader gives only 0. expected is
// the value GetValue should return.
struct ReadCase {
  const char* what;
  bool twelve;
  int logMode;
  int channel;
  int step;
  long long depth;
  double expected;
};

}  // namespace

TEST(ChannelReader, FindsTheRecordFromDepthRangeStepAndDirection) {
  std::string dir = FreshFolder("reader");
  WriteBytes(dir + "/T.LGX", TwelveFile());
  WriteBytes(dir + "/S.LOG", SixFile());
  // Depth range 1000 .. 1030, step 10: four records.
  const ReadCase cases[] = {
      {"up: the deepest depth is record 0", true, 11, 3, 10, 1030, 3},
      {"up: one step shallower is record 1", true, 11, 3, 10, 1020, 103},
      {"up: between two depths reads the earlier record", true, 11, 12, 10, 1025, 12},
      {"down: the shallowest depth is record 0", true, 12, 1, 10, 1000, 1},
      {"down: the deepest depth is record 3", true, 12, 1, 10, 1030, 301},
      {"below the range", true, 12, 1, 10, 999, 0},
      {"above the range", true, 12, 1, 10, 1031, 0},
      {"channel 0", true, 12, 0, 10, 1000, 0},
      {"channel 13", true, 12, 13, 10, 1000, 0},
      {"time log", true, 10, 1, 10, 1000, 0},
      {"step 0 gives no record", true, 12, 1, 0, 1010, 0},
      {"negative step gives no record", true, 12, 1, -10, 1010, 0},
      {"record beyond a short file", true, 12, 1, 5, 1030, 0},
      {"six: rate 50", false, 12, 2, 10, 1010, 12},
      {"six: rate 25 doubles the count", false, 12, 4, 10, 1020, 48},
      {"six: rate 0 reads as 50", false, 12, 6, 10, 1030, 36},
      {"six: channel 7 does not exist", false, 12, 7, 10, 1000, 0},
      {"six: up log", false, 11, 1, 10, 1030, 1},
  };
  for (const auto& c : cases) {
    qv::LogFile file;
    ASSERT_TRUE(file.Open(dir + (c.twelve ? "/T.LGX" : "/S.LOG")));
    qv::ChannelReader reader;
    // Down mode counts from the smaller bound whichever order the bounds come in. For example,
    // step 10 and depth 1025 give (1025 - 1000) / 10 = record 2 in down mode and (1030 - 1025) /
    // 10 = record 0 in up mode.
    reader.Init(&file, 1030, 1000, c.step, c.channel, c.logMode, c.twelve ? 1 : 0);
    EXPECT_DOUBLE_EQ(reader.GetValue(c.depth), c.expected) << c.what;
  }
}

TEST(ChannelReader, UnusableSetUpsGiveZero) {
  qv::ChannelReader unset;
  // A reader that was never given a file reads 0 rather than failing.
  EXPECT_EQ(unset.GetValue(0), 0.0);
  qv::LogFile closed;
  qv::ChannelReader onClosed;
  // A LogFile that was never opened also leaves the reader giving 0.
  onClosed.Init(&closed, 0, 100, 10, 1, 12, 1);
  EXPECT_EQ(onClosed.GetValue(50), 0.0);
}

TEST(ChannelReader, HugeRangesDoNotOverflowTheOffset) {
  std::string dir = FreshFolder("reader-huge");
  WriteBytes(dir + "/T.LGX", TwelveFile());
  qv::LogFile file;
  ASSERT_TRUE(file.Open(dir + "/T.LGX"));
  qv::ChannelReader reader;
  // The span INT_MAX - INT_MIN does not fit in an int, so the record offset must be worked out in
  // a wider type.
  reader.Init(&file, INT_MIN, INT_MAX, 1, 1, 12, 1);
  EXPECT_EQ(reader.GetValue(INT_MAX), 0.0);  // record 4294967295, far past the end
  // INT_MIN + 2 lies two steps above the smaller bound, so it maps to record 2, whose channel 1
  // holds 2 * 100 + 1 = 201.
  EXPECT_EQ(reader.GetValue(INT_MIN + 2), 201.0);
}

TEST(ChannelReader, ReadersSharingAFileSeeEachOthersRecords) {
  std::string dir = FreshFolder("reader-shared");
  std::string bytes;
  // Record i holds i in channel 1 and -i in channel 2, and with step 1 from depth 0 depth d is
  // record d. Each reader's value therefore shows which record and channel it really read.
  for (int i = 0; i < 3000; ++i) bytes += TwelveRecord(i, 0, 0xFFF, 0, {static_cast<float>(i), -static_cast<float>(i)});
  WriteBytes(dir + "/T.LGX", bytes);
  qv::LogFile file;
  ASSERT_TRUE(file.Open(dir + "/T.LGX"));
  qv::ChannelReader a, b;
  a.Init(&file, 0, 2999, 1, 1, 12, 1);
  b.Init(&file, 0, 2999, 1, 2, 12, 1);
  // Interleaved and jumping across cache blocks both ways.
  for (int d : {0, 2999, 1024, 1023, 2048, 5, 2998}) {
    EXPECT_EQ(a.GetValue(d), d);
    EXPECT_EQ(b.GetValue(d), -d);
  }
  // Aborting the shared file makes both readers give 0 afterwards.
  file.Abort();
  EXPECT_EQ(a.GetValue(5), 0.0);
  EXPECT_EQ(b.GetValue(5), 0.0);
}

// More readers than the file keeps blocks for, each in a block of its own,
// walking in step and then jumping back: every value is still the record's,
// whichever blocks had to make room.
TEST(ChannelReader, ManyReadersFarApartWalkInStep) {
  std::string dir = FreshFolder("reader-many");
  std::string bytes;
  constexpr int kRecords = 40000;
  for (int i = 0; i < kRecords; ++i) bytes += TwelveRecord(i, 0, 0xFFF, 0, {static_cast<float>(i)});
  WriteBytes(dir + "/T.LGX", bytes);
  qv::LogFile file;
  ASSERT_TRUE(file.Open(dir + "/T.LGX"));
  constexpr int kReaders = 24;
  std::vector<qv::ChannelReader> readers(kReaders);
  // All 24 readers share one file and the same range, so depth d is record d for every one of
  // them.
  for (auto& r : readers) r.Init(&file, 0, kRecords - 1, 1, 1, 12, 1);
  for (int step = 0; step < 1500; ++step)
    for (int k = 0; k < kReaders; ++k) {
      // Reader k starts at k * 1500, so the 24 readers stay 1500 records apart. The highest depth
      // is 23 * 1500 + 1499 = 35999, still inside the 40000 records.
      const int d = k * 1500 + step;
      ASSERT_EQ(readers[k].GetValue(d), d) << "reader " << k << " step " << step;
    }
  // Going in reverse order, each reader jumps to k * 1000 + 7, away from where its walk ended.
  for (int k = kReaders; k-- > 0;) EXPECT_EQ(readers[k].GetValue(k * 1000 + 7), k * 1000 + 7);
  // The range ends at record 39999, so depth 40000 is outside it and reads 0.
  EXPECT_EQ(readers[0].GetValue(kRecords), 0.0);  // past the end
}

// Values read as a walk give what one read per depth gives, whether the walk
// goes one record a step either way, crosses the log's ends and the cache's
// blocks, runs past the end of a short file, or moves by another step.
TEST(ChannelReader, AWalkReadsWhatSingleValuesRead) {
  std::string dir = FreshFolder("reader-walk");
  std::string twelve, six;
  constexpr int kRecords = 2500;  // the log's range holds 2600: the file is short
  for (int i = 0; i < kRecords; ++i) {
    twelve += TwelveRecord(i, 0, 0xFFF, 0, {static_cast<float>(i), 0.5f * static_cast<float>(i)});
    // Every third record has rate 0, which reads as 50. The others have rates from 25 to 74, so
    // scaled values vary from record to record.
    six += SixRecord(0, static_cast<std::uint8_t>(i % 3 == 0 ? 0 : 25 + i % 50),
                     {static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(7 * i)});
  }
  WriteBytes(dir + "/T.LGX", twelve);
  WriteBytes(dir + "/S.LOG", six);
  struct WalkCase {
    const char* what;
    bool twelve;
    int logMode;
    int channel;
    long long first;
    long long depthStep;
    std::size_t count;
  };
  // The log runs from 1000 to 27000 in steps of 10.
  const WalkCase cases[] = {
      {"down, walking down from above the log", true, 12, 2, 500, 10, 3000},
      {"down, walking up from past the end", true, 12, 1, 27500, -10, 2800},
      {"up, walking down", true, 11, 2, 900, 10, 2800},
      {"up, walking up across the end of the data", true, 11, 1, 27100, -10, 2900},
      {"down, a step of two records", true, 12, 1, 1000, 20, 1400},
      {"down, half a record a step", true, 12, 2, 995, 5, 900},
      {"six channels, down", false, 12, 2, 700, 10, 2900},
      {"six channels, up, walking up", false, 11, 1, 27200, -10, 2900},
      {"a channel that does not exist", false, 12, 7, 1000, 10, 20},
      {"a walk that does not move", true, 12, 1, 1500, 0, 5},
  };
  for (const auto& c : cases) {
    qv::LogFile walked, single;
    ASSERT_TRUE(walked.Open(dir + (c.twelve ? "/T.LGX" : "/S.LOG")));
    // Two separately opened files keep the walk and the single reads from sharing any file state,
    // so the single reads are an independent reference.
    ASSERT_TRUE(single.Open(dir + (c.twelve ? "/T.LGX" : "/S.LOG")));
    qv::ChannelReader a, b;
    a.Init(&walked, 27000, 1000, 10, c.channel, c.logMode, c.twelve ? 1 : 0);
    b.Init(&single, 27000, 1000, 10, c.channel, c.logMode, c.twelve ? 1 : 0);
    // Every slot starts at -1, which no real value in these files reaches, so an index the walk
    // never visits fails the comparison.
    std::vector<double> got(c.count, -1.0);
    std::size_t next = 0;
    a.ForEachValue(c.first, c.depthStep, c.count, [&](std::size_t i, double v) {
      // The callback must come once for each index, in increasing order and with no gaps.
      EXPECT_EQ(i, next++) << c.what;
      got[i] = v;
    });
    EXPECT_EQ(next, c.count) << c.what;
    int nonZero = 0;
    for (std::size_t i = 0; i < c.count; ++i) {
      const double expected = b.GetValue(c.first + static_cast<long long>(i) * c.depthStep);
      nonZero += expected != 0;
      ASSERT_EQ(got[i], expected) << c.what << ", value " << i;
    }
    // Channel 7 does not exist in a six-channel log and reads all zeros. For the other channels,
    // at least one nonzero value shows that the comparison is more than zeros matching zeros.
    if (c.channel <= 6) {
      EXPECT_GT(nonZero, 0) << c.what;
    }
  }
}

// The mask of each record is cleared exactly where its depth lies outside
// the window, whichever way the depths walk and wherever the window lies.
TEST(ChannelReader, ClearsTheMaskOfExactlyTheRecordsOutsideTheWindow) {
  struct MaskCase {
    const char* what;
    long long first, step;
    std::pair<long long, long long> reading;
  };
  const MaskCase cases[] = {
      {"down, window inside", 1000, 10, {1025, 1070}},
      {"down, window on record depths", 1000, 10, {1020, 1070}},
      {"down, window before the batch", 1000, 10, {0, 999}},
      {"down, window after the batch", 1000, 10, {1200, 1300}},
      {"down, window covers it", 1000, 10, {0, 5000}},
      {"down, window between two records", 1000, 10, {1031, 1039}},
      {"down, no readings", 1000, 10, {0, -1}},
      {"up, window inside", 1100, -10, {1025, 1070}},
      {"up, window on record depths", 1100, -10, {1020, 1070}},
      {"up, window before the batch", 1100, -10, {1101, 1300}},
      {"up, window after the batch", 1100, -10, {0, 900}},
      {"up, no readings", 1100, -10, {0, -1}},
      {"negative depths", -50, 7, {-30, 3}},
      {"step 0 inside", 1000, 0, {1000, 1000}},
      {"step 0 outside", 1000, 0, {1001, 1002}},
  };
  constexpr std::size_t kSize = 64, kCount = 16;
  for (const MaskCase& c : cases) {
    // Each case starts from 16 blank 64-byte records.
    std::vector<std::uint8_t> records(kSize * kCount, 0);
    // The mask sits at byte 8 of each record; 0xFFF marks all twelve channels as holding readings.
    for (std::size_t j = 0; j < kCount; ++j) qv::le::PutU32(&records[j * kSize + 8], 0xFFF);
    // Channel 5 maps to mask bit 0x10, so a record outside the window drops from 0xFFF to 0xFEF.
    // Window bounds count as inside: with first 1000, step 10 and window 1020..1070, records 2 to
    // 7 keep 0xFFF. The empty window {0, -1} clears every record.
    qv::ClearMaskWithoutReadings(records.data(), kSize, 5, c.reading, c.first, c.step, kCount);
    for (std::size_t j = 0; j < kCount; ++j) {
      const long long d = c.first + static_cast<long long>(j) * c.step;
      const bool inside = d >= c.reading.first && d <= c.reading.second;
      EXPECT_EQ(qv::le::GetU32(&records[j * kSize + 8]), inside ? 0xFFFu : 0xFEFu) << c.what << ", record " << j;
    }
  }
}
