#include "logtools/las/las_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "header/header.h"
#include "header/hed_file.h"
#include "platform/files/atomic_file.h"
#include "platform/files/log_name_lock.h"
#include "platform/files/paths.h"
#include "platform/text/cnum.h"
#include "platform/text/codepage.h"
#include "platform/text/msgbox.h"
#include "tests/support/test_files.h"

namespace {

std::string Scratch(const std::string& name) {
  return qv::test::ScratchFolder("logtools", name);
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void Put16(std::string& b, unsigned v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void PutFloat(std::string& b, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, 4);
  Put32(b, bits);
}

// Six records of a six-channel log: channel 1 counts 100 + r, channel 2
// 200 + 2r, channel 3 300 + 3r; record 2 is stored at rate 25 with half counts.
std::string SixChannelRecords(int count = 6) {
  std::string b;
  for (int r = 0; r < count; ++r) {
    const bool half = r == 2;
    b += '\0';
    b += static_cast<char>(half ? 25 : 50);
    const unsigned x[6] = {100u + r, 200u + 2 * r, 300u + 3 * r, 7, 8, 9};
    for (unsigned v : x) Put16(b, half ? v / 2 : v);
  }
  return b;
}

// Twelve-channel records: channel c (from 1) holds 10 c + r / 4; time 1000 r + 500 ms.
std::string TwelveChannelRecords(int count = 6) {
  std::string b;
  for (int r = 0; r < count; ++r) {
    Put32(b, static_cast<std::uint32_t>(20050 - 10 * r));
    Put32(b, static_cast<std::uint32_t>(1000 * r + 500));
    Put32(b, 0xFFF);
    Put32(b, 0);
    for (int c = 1; c <= 12; ++c) PutFloat(b, static_cast<float>(10 * c + 0.25 * r));
  }
  return b;
}

const std::string kSixHeader =
    "[General]\r\nIdent=QUORVANTA\r\nSondeLength=0\r\n"
    "[WellInfo]\r\nDepthUnit=0\r\nLogMode=12\r\nStartdepth=10000\r\nEndDepth=10050\r\nStep=10\r\n"
    "Company=Acme Water Board\r\nWellname=BH-7\r\nLocation=Sector 4\r\nServiceCompany=Quorvanta Logging\r\n"
    "Date=07 Mar 05\r\nComment1=Logged after cleaning\r\nComment3=~A trap for readers\r\n"
    "[Channel0]\r\nTitle=Natural gamma\r\nTitleShort=GR\r\nUnit=API\r\nPhysicalCh=1\r\n"
    "[Channel1]\r\nTitle=Resistivity\r\nTitleShort=RES\r\nUnit=Ohmm\r\nPhysicalCh=2\r\n"
    "[Channel2]\r\nTitle=Fluid temperature\r\nTitleShort=TMP\r\nUnit=degC\r\nPhysicalCh=3\r\n";

const std::string kCalibration =
    "[General]\r\nSonde=KSTQ\r\n[Channel1]\r\nCoefficient0=1\r\nCoefficient1=2\r\n"
    "[Channel3]\r\nCoefficient2=0.5\r\n";

// A log in its own folder, read the way the export dialog reads it.
struct Log {
  Log(const std::string& name, const std::string& dataName, const std::string& records, const std::string& hed)
      : dir(Scratch(name)), data(dir + "/" + dataName) {
    Write(data, records);
    Write(HeaderPathFor(data), hed);
    EXPECT_EQ(ReadHeaderInfo(data, &header), 1);
    EXPECT_EQ(ReadCurveRecords(data, &curves), 1);
    settings.InputPath = data;
    settings.LasPath = dir + "/OUT.LAS";
    settings.FromDepth = header.Startdepth;
    settings.ToDepth = header.EndDepth;
    settings.Interval = std::abs(header.Step);
  }
  // The log's channels with these short titles, in this order.
  LasChannels Pick(std::initializer_list<const char*> titles) const {
    LasChannels picked;
    for (const char* t : titles)
      for (const auto& c : curves)
        if (c->shortTitle == t) picked.push_back(c.get());
    return picked;
  }
  std::string dir, data;
  HeaderInfo header;
  CurveArray curves;
  LasExportSettings settings;
};

std::vector<std::string> DataRows(const std::string& las) {
  std::vector<std::string> rows;
  std::size_t at = las.find("~A");
  at = las.find("\r\n", at) + 2;
  while (at < las.size()) {
    std::size_t end = las.find("\r\n", at);
    rows.push_back(las.substr(at, end - at));
    at = end + 2;
  }
  return rows;
}

TEST(LasExportTest, SixChannelLogWithCalibrationFileMatchesTheGoldenFile) {
  Log log("six", "BH7.LOG", SixChannelRecords(), kSixHeader);
  Write(log.dir + "/KSTQ77.cal", kCalibration);
  log.settings.CalibrationPath = log.dir + "/KSTQ77.cal";
  const LasChannels channels = log.Pick({"GR", "TMP", "RES"});
  ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
  EXPECT_EQ(Read(log.settings.LasPath), Read(std::string(QV_TEST_SOURCE_DIR) + "/data/six_channel.las"));
  EXPECT_FALSE(std::filesystem::exists(log.settings.LasPath + ".$$$"));
}

TEST(LasExportTest, TwelveChannelLogLoggedUpMatchesTheGoldenFile) {
  const std::string hed =
      "[General]\r\nIdent=QUORVANTA\r\n[WellInfo]\r\nDepthUnit=1\r\nLogMode=11\r\nStartdepth=20050\r\n"
      "EndDepth=20000\r\nStep=10\r\n[File1]\r\nRecLineSize=64\r\n"
      "[Channel0]\r\nTitle=Channel twelve\r\nTitleShort=C12\r\nUnit=V\r\nPhysicalCh=12\r\n"
      "[Channel1]\r\nTitle=Channel one\r\nTitleShort=C1\r\nUnit=V\r\nPhysicalCh=1\r\n"
      "[Channel2]\r\nTitle=No such channel\r\nTitleShort=BAD\r\nUnit=V\r\nPhysicalCh=14\r\n";
  // BAD names no channel of the log (as a sonde's waveform pseudo-channels
  // do): it gets no column of nulls.
  Log log("twelve", "UP.LGX", TwelveChannelRecords(), hed);
  log.settings.TwelveChannel = 1;
  const LasChannels channels = log.Pick({"C12", "C1", "BAD"});
  ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
  EXPECT_EQ(Read(log.settings.LasPath), Read(std::string(QV_TEST_SOURCE_DIR) + "/data/twelve_channel.las"));
}

// Short titles and units as users type them: with blanks, dots and colons.
const std::string kAwkwardNamesHeader =
    "[General]\r\nIdent=QUORVANTA\r\nSondeLength=0\r\n"
    "[WellInfo]\r\nDepthUnit=0\r\nLogMode=12\r\nStartdepth=10000\r\nEndDepth=10050\r\nStep=10\r\n"
    "[Channel0]\r\nTitle=Second gamma\r\nTitleShort=GR 2\r\nUnit=API\r\nPhysicalCh=1\r\n"
    "[Channel1]\r\nTitle=Neutron 16 in\r\nTitleShort=N.16\r\nUnit=c/s\r\nPhysicalCh=2\r\n"
    "[Channel2]\r\nTitle=Fluid temperature\r\nTitleShort=TMP:F\r\nUnit=deg C\r\nPhysicalCh=3\r\n"
    "[Channel3]\r\nTitle=Resistivity\r\nTitleShort=RES\r\nUnit=Ohm.m\r\nPhysicalCh=4\r\n";

TEST(LasExportTest, BlanksDotsAndColonsInNamesAndUnitsAreReplaced) {
  Log log("awkward", "BH8.LOG", SixChannelRecords(), kAwkwardNamesHeader);
  const LasChannels channels = log.Pick({"GR 2", "N.16", "TMP:F", "RES"});
  ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
  const std::string las = Read(log.settings.LasPath);
  const std::string gap(15, ' ');  // the empty API code field
  for (const std::string& line : {"\n GR_2.API                 " + gap + ":   1     Second gamma\r\n",
                                  "\n N_16.c/s                 " + gap + ":   2     Neutron 16 in\r\n",
                                  "\n TMP_F.deg_C              " + gap + ":   3     Fluid temperature\r\n",
                                  "\n RES.Ohm_m                " + gap + ":   4     Resistivity\r\n",
                                  std::string("\n~A  DEPTH     GR_2      N_16      TMP_F     RES       \r\n")})
    EXPECT_NE(las.find(line), std::string::npos) << line << "\n" << las;
}

// Curves that would give ambiguous lines: a colon in a description, no short
// title, and short titles that are the same once replaced or that name the
// depth column.
const std::string kClashingNamesHeader =
    "[General]\r\nIdent=QUORVANTA\r\nSondeLength=0\r\n"
    "[WellInfo]\r\nDepthUnit=0\r\nLogMode=12\r\nStartdepth=10000\r\nEndDepth=10050\r\nStep=10\r\n"
    "[Channel0]\r\nTitle=Fluid temperature: bottom\r\nTitleShort=TMP\r\nUnit=degC\r\nPhysicalCh=1\r\n"
    "[Channel1]\r\nTitle=Untitled\r\nTitleShort=\r\nUnit=API\r\nPhysicalCh=2\r\n"
    "[Channel2]\r\nTitle=Gamma near\r\nTitleShort=GR 2\r\nUnit=API\r\nPhysicalCh=3\r\n"
    "[Channel3]\r\nTitle=Gamma far\r\nTitleShort=GR.2\r\nUnit=c/s\r\nPhysicalCh=4\r\n"
    "[Channel4]\r\nTitle=Casing collar\r\nTitleShort=depth\r\nUnit=mV\r\nPhysicalCh=5\r\n"
    "[Channel5]\r\nTitle=Resistivity\r\nTitleShort=RESISTIVITY\r\nUnit=Ohmm\r\nPhysicalCh=6\r\n";
const std::initializer_list<const char*> kClashingNames = {"TMP", "", "GR 2", "GR.2", "depth", "RESISTIVITY"};

TEST(LasExportTest, EveryCurveHasAMnemonicOfItsOwnAndADescriptionWithoutColons) {
  Log log("clashing", "BH9.LOG", SixChannelRecords(), kClashingNamesHeader);
  const LasChannels channels = log.Pick(kClashingNames);
  ASSERT_EQ(channels.size(), 6u);
  ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
  const std::string las = Read(log.settings.LasPath);
  const std::string gap(15, ' ');  // the empty API code field
  for (const std::string& line :
       {"\n TMP.degC                 " + gap + ":   1     Fluid temperature; bottom\r\n",
        "\n CH2.API                  " + gap + ":   2     Untitled\r\n",
        "\n GR_2.API                 " + gap + ":   3     Gamma near\r\n",
        "\n GR_2_2.c/s               " + gap + ":   4     Gamma far\r\n",
        "\n depth_2.mV               " + gap + ":   5     Casing collar\r\n",
        "\n RESISTIVITY.Ohmm         " + gap + ":   6     Resistivity\r\n",
        std::string("\n~A  DEPTH     TMP       CH2       GR_2      GR_2_2    depth_2   RESISTIVITY \r\n")})
    EXPECT_NE(las.find(line), std::string::npos) << line << "\n" << las;
}

// The start of a STRT, STOP or STEP line of a metric log.
std::string DepthLine(const char* mnemonic, const char* value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, " %s.%-2s  %13s", mnemonic, "M", value);
  return buf;
}

TEST(LasExportTest, DirectionsAndRowCounts) {
  struct Case {
    const char* name;
    int logMode;
    double from, to, interval;
    int reverse;
    int records;
    const char* strt;
    const char* stop;
    const char* step;
    std::vector<std::string> depths;  // the DEPTH field of each row, in file order
  };
  const Case cases[] = {
      {"down", 12, 10000, 10030, 10, 0, 6, "10.0000", "10.0300", "0.0100", {"10.00", "10.01", "10.02", "10.03"}},
      {"down, reversed",
       12,
       10030,
       10000,
       -10,
       1,
       6,
       "10.0300",
       "10.0000",
       "-0.0100",
       {"10.03", "10.02", "10.01", "10.00"}},
      {"up", 11, 10000, 10030, 10, 0, 6, "10.0300", "10.0000", "-0.0100", {"10.03", "10.02", "10.01", "10.00"}},
      {"up, reversed",
       11,
       10030,
       10000,
       10,
       1,
       6,
       "10.0000",
       "10.0300",
       "0.0100",
       {"10.00", "10.01", "10.02", "10.03"}},
      {"one row", 12, 10000, 10000, 10, 0, 6, "10.0000", "10.0000", "0.0100", {"10.00"}},
      {"one row reversed", 12, 10000, 10000, 10, 1, 6, "10.0000", "10.0000", "-0.0100", {"10.00"}},
      {"wider interval: STOP is the last row's",
       12,
       10000,
       10050,
       20,
       0,
       6,
       "10.0000",
       "10.0400",
       "0.0200",
       {"10.00", "10.02", "10.04"}},
      {"beyond the data: the rows end at its last reading",
       12,
       10040,
       10070,
       10,
       0,
       6,
       "10.0400",
       "10.0500",
       "0.0100",
       {"10.04", "10.05"}},
      {"time log", 10, 10000, 10050, 10, 0, 30, "10.0500", "10.0000", "0.0000", {"10.05", "10.05", "10.05", "10.05"}},
      {"no data: no rows", 12, 10000, 10030, 10, 1, 0, "10.0300", "10.0000", "-0.0100", {}},
  };
  for (const Case& c : cases) {
    std::string hed = kSixHeader;
    hed.replace(hed.find("LogMode=12"), 10, "LogMode=" + std::to_string(c.logMode));
    Log log("directions", "BH7.LOG", SixChannelRecords(c.records), hed);
    log.settings.FromDepth = c.from;
    log.settings.ToDepth = c.to;
    log.settings.Interval = c.interval;
    log.settings.ReverseDepth = c.reverse;
    const LasChannels channels = log.Pick({"GR"});
    ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1) << c.name;
    const std::string las = Read(log.settings.LasPath);
    EXPECT_NE(las.find(DepthLine("STRT", c.strt)), std::string::npos) << c.name;
    EXPECT_NE(las.find(DepthLine("STOP", c.stop)), std::string::npos) << c.name;
    EXPECT_NE(las.find(DepthLine("STEP", c.step)), std::string::npos) << c.name;
    const std::vector<std::string> rows = DataRows(las);
    if (c.logMode == 10) {
      // One row per record, in record order, every record in its row (the
      // first and the last ones too); the depth stays at the larger end.
      ASSERT_EQ(rows.size(), 30u) << c.name;
      for (int r = 0; r < 30; ++r)
        EXPECT_EQ(rows[r], qv::FormatC("    10.05 %9.2f ", 100.0 + r)) << c.name << " row " << r;
      continue;
    }
    if (c.records == 0) {
      for (const std::string& row : rows) EXPECT_NE(row.find("-999.25"), std::string::npos) << c.name;
    }
    std::vector<std::string> depths;
    for (const std::string& row : rows) depths.push_back(row.substr(4, 5));
    EXPECT_EQ(depths, c.depths) << c.name;
  }
}

// Records are read in blocks: a log longer than a block gives every record
// its row, in order, and a trailing part of a record gives none.
TEST(LasExportTest, ALongTimeLogGivesEveryWholeRecordItsRow) {
  constexpr int kRecords = 9000;
  std::string hed = kSixHeader;
  hed.replace(hed.find("LogMode=12"), 10, "LogMode=10");
  Log log("long_time_log", "BH7.LOG", SixChannelRecords(kRecords) + std::string(5, '\x11'), hed);
  const LasChannels channels = log.Pick({"GR"});
  ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
  const std::vector<std::string> rows = DataRows(Read(log.settings.LasPath));
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRecords));
  for (int r = 0; r < kRecords; ++r) ASSERT_EQ(rows[r], qv::FormatC("    10.05 %9.2f ", 100.0 + r)) << "row " << r;
}

// The reversed rows wait in a scratch file beside the LAS file: a FIFO at
// that name is refused at once (written to, it would block the export for
// good once its pipe is full) and left as it was.
TEST(LasExportTest, AFifoAtTheReversedRowsNameFailsTheExportAtOnce) {
  std::string hed = kSixHeader;
  hed.replace(hed.find("LogMode=12"), 10, "LogMode=10");
  Log log("rows_fifo", "BH7.LOG", SixChannelRecords(9000), hed);
  log.settings.ReverseDepth = 1;
  const std::string rows = log.settings.LasPath + ".$$$";
  ASSERT_EQ(::mkfifo(rows.c_str(), 0600), 0);
  const LasChannels channels = log.Pick({"GR"});
  EXPECT_EQ(ExportLas(&log.settings, &log.header, &channels), 0);
  struct stat st {};
  ASSERT_EQ(::stat(rows.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ::unlink(rows.c_str());
}

// Reversed rows come back from their scratch file block by block: many
// rows, whose lengths grow as a calibrated channel's values outgrow the
// nine-wide field, come out as the rows in log order turned round, each
// whole and once.
TEST(LasExportTest, ReversedRowsAreTheRowsInLogOrderTurnedRound) {
  std::string hed = kSixHeader;
  hed.replace(hed.find("LogMode=12"), 10, "LogMode=10");
  // Rows enough for several of the export's megabyte blocks.
  Log log("rows_reversed", "BH7.LOG", SixChannelRecords(80000), hed);
  Write(log.dir + "/CUBE.cal", "[Channel1]\r\nCoefficient1=0\r\nCoefficient3=1.5\r\n");
  log.settings.CalibrationPath = log.dir + "/CUBE.cal";
  const LasChannels channels = log.Pick({"GR", "RES"});
  LasExportSettings forward = log.settings;
  ASSERT_EQ(ExportLas(&forward, &log.header, &channels), 1);
  const std::vector<std::string> rows = DataRows(Read(forward.LasPath));
  ASSERT_EQ(rows.size(), 80000u);
  ASSERT_NE(rows.front().size(), rows.back().size());
  ASSERT_GT(Read(forward.LasPath).size(), 3u << 20);
  LasExportSettings reversed = log.settings;
  reversed.ReverseDepth = 1;
  ASSERT_EQ(ExportLas(&reversed, &log.header, &channels), 1);
  EXPECT_EQ(DataRows(Read(reversed.LasPath)), std::vector<std::string>(rows.rbegin(), rows.rend()));
}

TEST(LasExportTest, AReversedExportWithoutRowsWritesOnlyTheSections) {
  std::string hed = kSixHeader;
  hed.replace(hed.find("LogMode=12"), 10, "LogMode=10");
  Log log("no_rows", "BH7.LOG", "", hed);
  log.settings.ReverseDepth = 1;
  const LasChannels channels = log.Pick({"GR"});
  ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
  const std::string las = Read(log.settings.LasPath);
  EXPECT_TRUE(DataRows(las).empty());
  const std::string columns = "~A  DEPTH     GR        \r\n";
  EXPECT_EQ(las.substr(las.size() - columns.size()), columns);
}

TEST(LasExportTest, RowsPastTheEndOfTheDataAreLeftOut) {
  Log log("past_end", "BH7.LOG", SixChannelRecords(), kSixHeader);
  log.settings.FromDepth = 10040;
  log.settings.ToDepth = 10070;
  const LasChannels channels = log.Pick({"GR"});
  ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
  const std::string las = Read(log.settings.LasPath);
  EXPECT_EQ(DataRows(las), (std::vector<std::string>{"    10.04    104.00 ", "    10.05    105.00 "}));
  EXPECT_NE(las.find(DepthLine("STOP", "10.0500")), std::string::npos) << "STOP is the last row's";
  EXPECT_EQ(log.settings.ToDepth, 10050) << "the dialog learns the range written";

  // DEPTH alone has no curve to tell a reading by: every row asked for is
  // written.
  const LasChannels none;
  qv::MessageRecorder overwrite({qv::IDYES});
  log.settings.ToDepth = 10070;
  ASSERT_EQ(ExportLas(&log.settings, &log.header, &none), 1);
  EXPECT_EQ(DataRows(Read(log.settings.LasPath)),
            (std::vector<std::string>{"    10.04 ", "    10.05 ", "    10.06 ", "    10.07 "}));
}

// Rows asked for before the log's first record hold no reading, however far
// before it they start, and are left out: every value stays at its record's
// depth (logged up from 20.05 ft; the rows from 20.35 ft start further back
// than the window's own lead-in).
TEST(LasExportTest, RowsBeforeTheDataAreLeftOut) {
  Log log("before_up", "UP.LGX", TwelveChannelRecords(),
          "[General]\r\nIdent=QUORVANTA\r\n[WellInfo]\r\nDepthUnit=1\r\nLogMode=11\r\nStartdepth=20050\r\n"
          "EndDepth=20000\r\nStep=10\r\n[Channel0]\r\nTitle=One\r\nTitleShort=C1\r\nUnit=V\r\nPhysicalCh=1\r\n");
  log.settings.TwelveChannel = 1;
  log.settings.FromDepth = 20350;
  log.settings.ToDepth = 20040;
  const LasChannels channels = log.Pick({"C1"});
  ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
  const std::string las = Read(log.settings.LasPath);
  EXPECT_EQ(DataRows(las),
            (std::vector<std::string>{"    20.05      0.50     10.00 ", "    20.04      1.50     10.25 "}))
      << "the rows before the first record hold no reading and are left out";
  EXPECT_NE(las.find(" STRT.FT        20.0500"), std::string::npos) << las.substr(0, 600);

  // An interval of 0 (no dialog offers one) still comes to an end.
  qv::test::Watchdog watchdog;
  qv::MessageRecorder overwrite({qv::IDYES});
  log.settings.Interval = 0;
  log.settings.FromDepth = 20350;
  log.settings.ToDepth = 20040;
  EXPECT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
}

// Readings no calibration changes come out as the calibration polynomial
// gives them: a reading of -0 as 0.00, one that is no number or infinite as
// the null value, a huge one in full; with the identity written out in a
// calibration file the same.
TEST(LasExportTest, UncalibratedReadingsReadAsThePolynomialGivesThem) {
  const float readings[] = {-0.0f, NAN, INFINITY, -INFINITY, 1e30f, -2.5f};
  std::string records;
  for (int r = 0; r < 6; ++r) {
    Put32(records, static_cast<std::uint32_t>(20050 - 10 * r));
    Put32(records, static_cast<std::uint32_t>(1000 * r));
    Put32(records, 0xFFF);
    Put32(records, 0);
    for (int c = 1; c <= 12; ++c) PutFloat(records, c == 1 ? readings[r] : 1.0f);
  }
  Log log("uncalibrated", "UP.LGX", records,
          "[General]\r\nIdent=QUORVANTA\r\n[WellInfo]\r\nDepthUnit=1\r\nLogMode=11\r\nStartdepth=20050\r\n"
          "EndDepth=20000\r\nStep=10\r\n[Channel0]\r\nTitle=One\r\nTitleShort=C1\r\nUnit=V\r\nPhysicalCh=1\r\n");
  log.settings.TwelveChannel = 1;
  const LasChannels channels = log.Pick({"C1"});
  const std::vector<std::string> expected = {"    20.05      0.00      0.00 ",
                                             "    20.04      1.00   -999.25 ",
                                             "    20.03      2.00   -999.25 ",
                                             "    20.02      3.00   -999.25 ",
                                             "    20.01      4.00 " + qv::FormatC("%9.2f ", static_cast<double>(1e30f)),
                                             "    20.00      5.00     -2.50 "};
  for (const char* calibration :
       {"", "[Channel1]\r\nCoefficient0=0\r\nCoefficient1=1\r\nCoefficient2=0\r\nCoefficient3=0\r\n"}) {
    log.settings.CalibrationPath.clear();
    if (*calibration != '\0') {
      Write(log.dir + "/ONE.cal", std::string("[General]\r\nSonde=ONE\r\n") + calibration);
      log.settings.CalibrationPath = log.dir + "/ONE.cal";
    }
    qv::MessageRecorder overwrite({qv::IDYES});
    ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
    EXPECT_EQ(DataRows(Read(log.settings.LasPath)), expected) << calibration;
  }
}

// A log cut off while recording (the program killed) keeps the header
// written as it started: start 35.55 m, no end depth, no end time. Its six
// records lie at 35.55 to 35.60 m, and each value is exported at its depth.
TEST(LasExportTest, ACutOffLogTakesItsRangeFromItsData) {
  std::string hed = kSixHeader;
  hed.replace(hed.find("Startdepth=10000\r\nEndDepth=10050"), 32, "Startdepth=35550\r\nEndDepth=0");
  Log log("cut_off", "CUT.LOG", SixChannelRecords() + std::string(9, '\x11'), hed);  // and part of a record
  ASSERT_EQ(log.header.EndDepth, 0);
  HeaderInfo placed = log.header;
  EXPECT_TRUE(TakeLasRangeFromData(log.data, 0, &placed));
  EXPECT_EQ(placed.Startdepth, 35550);
  EXPECT_EQ(placed.EndDepth, 35600);
  HeaderInfo finished = placed;
  EXPECT_FALSE(TakeLasRangeFromData(log.data, 0, &finished)) << "a header that gives the end stands";

  struct Case {
    const char* what;
    double from, to;
    std::size_t nullRows;  // rows before 35.55
    int dataRows;
  };
  // The range the dialog now proposes; the one it proposed from the header.
  for (const Case& c : {Case{"range of the data", 35550, 35600, 0, 6},
                        // 0 to 35.55 m: the rows down to the data hold no
                        // reading and are left out.
                        Case{"range of the header", 35550, 0, 0, 1}}) {
    SCOPED_TRACE(c.what);
    log.settings.FromDepth = c.from;
    log.settings.ToDepth = c.to;
    const LasChannels channels = log.Pick({"GR"});
    qv::MessageRecorder overwrite({qv::IDYES});
    ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
    const std::vector<std::string> rows = DataRows(Read(log.settings.LasPath));
    ASSERT_EQ(rows.size(), c.nullRows + c.dataRows);
    for (std::size_t k = 0; k < c.nullRows; ++k) ASSERT_EQ(rows[k].substr(10), "  -999.25 ") << rows[k];
    for (int r = 0; r < c.dataRows; ++r)
      EXPECT_EQ(rows[c.nullRows + r], qv::FormatC("    %.2f    %.2f ", 35.55 + 0.01 * r, 100.0 + r));
  }
}

// Waveform and televiewer files hold no channel records: reading them as
// six- or twelve-channel records would export values never measured.
TEST(LasExportTest, AnInputThatIsNotAChannelLogIsRefused) {
  struct Case {
    const char* file;
    int twelve;
  };
  for (const Case& c : {Case{"FW.VDL", 0}, Case{"CB.CBL", 0}, Case{"TV.BTV", 0}, Case{"FW.VDL", 1}, Case{"SIX.LOG", 1},
                        Case{"TW.LGX", 0}}) {
    SCOPED_TRACE(c.file);
    Log log("not_channels", c.file, std::string(500, '\x7f'), kSixHeader);
    log.settings.TwelveChannel = c.twelve;
    const LasChannels channels = log.Pick({"GR"});
    EXPECT_EQ(ExportLas(&log.settings, &log.header, &channels), 0);
    EXPECT_FALSE(std::filesystem::exists(log.settings.LasPath));
  }
  int twelve = -1;
  EXPECT_TRUE(IsChannelLogFile("/d/x.y/A.log", &twelve));
  EXPECT_EQ(twelve, 0);
  EXPECT_TRUE(IsChannelLogFile("/d/B.Lgx", &twelve));
  EXPECT_EQ(twelve, 1);
  EXPECT_FALSE(IsChannelLogFile("/d/x.log/B"));
}

// Builds a user-function library from C source with the system's compiler.
std::string BuildLibrary(const std::string& dir, const std::string& name, const std::string& source) {
  const std::string c = dir + "/" + name + ".c";
  const std::string so = dir + "/" + name + ".so";
  Write(c, source);
  const std::string cmd = "cc -shared -fPIC -o '" + so + "' '" + c + "' 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  return so;
}

// C source of InHost(): whether the library runs in its host process (the
// check runs it in a process of its own first, on a few rows of its own).
const char kInHost[] = R"(
#include <stdio.h>
#include <string.h>
static int InHost(void) {
  char comm[32] = {0};
  FILE* self = fopen("/proc/self/comm", "r");
  if (!self) return 0;
  if (!fgets(comm, sizeof comm, self)) comm[0] = 0;
  fclose(self);
  return strncmp(comm, "quorva-ufhost", 13) == 0;
}
)";

// Records what its host process made of it in the file TRACE (the check,
// which calls it first in a process of its own, leaves no line): "init",
// "waveforms N NONNULL", "call IN0 ... IN13".
const char kRecordingFunction[] = R"(
static FILE* Trace(void) { return InHost() ? fopen(TRACE, "a") : 0; }
void Init(void) { FILE* t = Trace(); if (t) { fputs("init\n", t); fclose(t); } }
void InitWaveforms(short* a, short* b, short* c, short* d, int n) {
  FILE* t = Trace();
  if (t) { fprintf(t, "waveforms %d %d\n", n, (a != 0) + (b != 0) + (c != 0) + (d != 0)); fclose(t); }
}
void UserFunction(double* in, double* out) {
  FILE* t = Trace();
  if (t) {
    fputs("call", t);
    for (int i = 0; i < 14; ++i) fprintf(t, " %.17g", in[i]);
    fputs("\n", t);
    fclose(t);
  }
  for (int i = 0; i < 12; ++i) out[i] = in[i] * 10;
}
)";

// What the recording function's host did, read back from its trace.
struct Recorded {
  explicit Recorded(const std::string& path) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string word;
      words >> word;
      if (word == "init") lines.push_back(word);
      if (word == "waveforms") lines.push_back(line);
      if (word != "call") continue;
      std::array<double, 14> v{};
      for (double& x : v) words >> x;
      calls.push_back(v);
    }
  }
  double Seen(std::size_t call, std::size_t i) const { return call < calls.size() ? calls[call][i] : -1; }
  std::vector<std::string> lines;  // "init" and "waveforms ..." in order
  std::vector<std::array<double, 14>> calls;
};

std::string RecordingFunction(const std::string& trace) {
  return "#define TRACE \"" + trace + "\"\n" + kInHost + kRecordingFunction;
}

TEST(LasExportTest, UserFunctionSeesEachRowsValuesWithTimeAndDepth) {
  Log log("userfunc", "BH7.LOG", SixChannelRecords(), kSixHeader);
  const std::string trace = log.dir + "/KSTQ.trace";
  const std::string so = BuildLibrary(log.dir, "KSTQ", RecordingFunction(trace));
  Write(log.dir + "/KSTQ.ini",
        "[General]\r\nIdent=QUORVANTA\r\n[Channel0]\r\nTitle=Ten gamma\r\nTitleShort=G10\r\nPhysicalCh=1\r\n");
  log.settings.UserFunctionPath = so;
  const LasChannels channels = log.Pick({"GR"});
  ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
  const Recorded f(trace);
  EXPECT_EQ(f.lines, (std::vector<std::string>{"init", "waveforms 0 0"})) << "Init once, InitWaveforms once with zeros";
  // A header without a sonde length waits 500 steps for the sonde's top
  // sensor logging down, as the log's replay does; the function is called
  // for the rows that hold the records' values only, once each.
  ASSERT_EQ(f.calls.size(), 6u);
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(f.Seen(r, 0), 100.0 + r) << "record " << r;
    EXPECT_EQ(f.Seen(r, 2), 300.0 + 3 * r) << "record " << r;
    EXPECT_EQ(f.Seen(r, 12), kLasNull) << "a six-channel record has no time";
    EXPECT_EQ(f.Seen(r, 13), 10000.0 + 10 * r) << "DEPTH is the depth of the row its outputs are written at";
  }
  const std::vector<std::string> rows = DataRows(Read(log.settings.LasPath));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], "    10.00   1000.00 ");
  EXPECT_EQ(rows[5], "    10.05   1050.00 ");

  qv::MessageRecorder overwrite({qv::IDYES, qv::IDYES});
  const std::string noInit =
      BuildLibrary(log.dir, "NOINIT", "void UserFunction(double* i, double* o) { o[0] = i[0]; }\n");
  log.settings.UserFunctionPath = noInit;
  const std::string before = Read(log.settings.LasPath);
  EXPECT_EQ(ExportLas(&log.settings, &log.header, &channels), 0) << "the export requires Init";
  log.settings.UserFunctionPath = log.dir + "/MISSING.so";
  EXPECT_EQ(ExportLas(&log.settings, &log.header, &channels), 0);
  EXPECT_EQ(Read(log.settings.LasPath), before);
}

// A function that crashes, ends its process or aborts partway through the
// export ends only its host: the export finishes, the rows it computed before
// keep their values, the rows from there on hold the null value, and the user
// is told once which function failed. The header gives no sonde length, so
// the rows wait 500 steps for the sonde's top; the function is not called
// while they do, and fails on the third row.
TEST(LasExportTest, AFunctionThatFailsPartwayEndsTheRowsAndTellsTheUser) {
  struct Case {
    const char* fault;
    const char* how;
  } cases[] = {
      {"*(volatile double*)0 = 1", "crashed in UserFunction() (Segmentation fault)"},
      {"exit(3)", "ended its own process in UserFunction() (exit code 3)"},
      {"abort()", "aborted in UserFunction()"},
  };
  int n = 0;
  for (const Case& c : cases) {
    Log log("userfunc_fault" + std::to_string(n), "BH7.LOG", SixChannelRecords(), kSixHeader);
    const std::string name = "FAIL" + std::to_string(n++);
    const std::string so = BuildLibrary(log.dir, name,
                                        std::string(kInHost) +
                                            "#include <stdlib.h>\nstatic int calls;\nvoid Init(void) {}\n"
                                            "void UserFunction(double* in, double* out) {\n"
                                            "  if (InHost() && ++calls == 3) " +
                                            std::string(c.fault) + ";\n  out[0] = in[0] * 10;\n}\n");
    Write(log.dir + "/" + name + ".ini",
          "[General]\r\nIdent=QUORVANTA\r\n[Channel0]\r\nTitle=Ten gamma\r\nTitleShort=G10\r\nPhysicalCh=1\r\n");
    log.settings.UserFunctionPath = so;
    const LasChannels channels = log.Pick({"GR"});
    qv::MessageRecorder boxes;
    ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1) << c.fault;
    // The rows from the failed call on hold no reading: the file ends at
    // the last row the function gave a value, and says so in STOP.
    const std::string las = Read(log.settings.LasPath);
    EXPECT_EQ(DataRows(las), (std::vector<std::string>{"    10.00   1000.00 ", "    10.01   1010.00 "})) << c.fault;
    EXPECT_NE(las.find(DepthLine("STOP", "10.0100")), std::string::npos) << c.fault;
    ASSERT_EQ(boxes.Shown().size(), 1u) << c.fault;
    EXPECT_EQ(boxes.Shown()[0].text, "The user function " + name + ".so " + c.how +
                                         ".\nIts outputs hold no value from here on; everything else goes on as "
                                         "before.")
        << c.fault;
  }
}

// The function runs over the export's records a batch at a time: a function
// that keeps state sees the calls in the order one call per record gave it,
// and one that crashes on a call in the middle of a later batch leaves every
// row before that call as it was, and that row and every later one without a
// reading: the rows end before it.
TEST(LasExportTest, AFunctionThatKeepsCountSeesEveryRecordInOrderAcrossBatches) {
  constexpr int kRecords = 9000;
  constexpr int kFirstRowCall = 1;  // the call whose output the first row holds
  struct Case {
    const char* name;
    int crashAt;  // 0: never
  } cases[] = {{"counting", 0}, {"crashing_inside_a_batch", 5000}};
  for (const Case& c : cases) {
    std::string hed = kSixHeader;
    hed.replace(hed.find("EndDepth=10050"), 14, "EndDepth=" + std::to_string(10000 + 10 * (kRecords - 1)));
    Log log(std::string("userfunc_batches_") + c.name, "BH7.LOG", SixChannelRecords(kRecords), hed);
    const std::string so = BuildLibrary(log.dir, "COUNT",
                                        "static long calls;\nvoid Init(void) { calls = 0; }\n"
                                        "void UserFunction(double* in, double* out) {\n"
                                        "  (void)in;\n  if (++calls == " +
                                            std::to_string(c.crashAt) +
                                            ") *(volatile double*)0 = 1;\n"
                                            "  out[0] = calls;\n}\n");
    Write(log.dir + "/COUNT.ini", "[General]\r\nIdent=QUORVANTA\r\n");
    log.settings.UserFunctionPath = so;
    const LasChannels channels = log.Pick({"GR"});
    qv::MessageRecorder boxes;
    ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1) << c.name;
    const std::vector<std::string> rows = DataRows(Read(log.settings.LasPath));
    const int rowCount = c.crashAt != 0 ? c.crashAt - kFirstRowCall : kRecords;
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(rowCount)) << c.name;
    for (int r = 0; r < rowCount; ++r)
      ASSERT_EQ(rows[r], qv::FormatC("%9.2f %9.2f ", (10000 + 10.0 * r) / 1000, static_cast<double>(kFirstRowCall + r)))
          << c.name << ", row " << r;
    EXPECT_EQ(boxes.Shown().size(), c.crashAt != 0 ? 1u : 0u) << c.name;
  }
}

TEST(LasExportTest, UserFunctionSeesTheRecordTimeOfATwelveChannelLog) {
  const std::string hed =
      "[General]\r\nIdent=QUORVANTA\r\n[WellInfo]\r\nDepthUnit=0\r\nLogMode=11\r\nStartdepth=20050\r\n"
      "EndDepth=20000\r\nStep=10\r\n[File1]\r\nRecLineSize=64\r\n"
      "[Channel0]\r\nTitle=Channel one\r\nTitleShort=C1\r\nUnit=V\r\nPhysicalCh=1\r\n";
  // Record 3 holds no reading of channel 2 (its mask leaves it out).
  std::string records = TwelveChannelRecords();
  records[3 * 64 + 8] = static_cast<char>(0xFD);
  Log log("userfunc_twelve", "UP.LGX", records, hed);
  log.settings.TwelveChannel = 1;
  const std::string trace = log.dir + "/TWLV.trace";
  const std::string so = BuildLibrary(log.dir, "TWLV", RecordingFunction(trace));
  log.settings.UserFunctionPath = so;
  const LasChannels channels = log.Pick({"C1"});
  ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
  const Recorded f(trace);
  auto seen = [&](int call, int i) { return f.Seen(static_cast<std::size_t>(call), static_cast<std::size_t>(i)); };
  // Record r (time 1000 r + 500 ms, channel 1 at 10 + r / 4) reaches the
  // function after the raw window, with its own time in ms; the function is
  // called for the records' rows only.
  ASSERT_EQ(f.calls.size(), 6u);
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(seen(r, 12), 1000.0 * r + 500) << "record " << r;
    EXPECT_EQ(seen(r, 0), 10 + 0.25 * r) << "record " << r;
    EXPECT_EQ(seen(r, 1), r == 3 ? 0.0 : 20 + 0.25 * r) << "a channel the record does not hold reaches it as 0";
  }
  // Each row's TIME is the time of the record whose function values it holds.
  const std::vector<std::string> rows = DataRows(Read(log.settings.LasPath));
  ASSERT_EQ(rows.size(), 6u);
  for (int r = 0; r < 6; ++r)
    EXPECT_EQ(rows[r], qv::FormatC("%9.2f %9.2f %9.2f ", 20.05 - 0.01 * r, r + 0.5, 100 + 2.5 * r)) << "row " << r;
}

// A metric log of COUNT records 10 mm apart between 30.00 and 30.00 +
// 0.01 (COUNT - 1) m, logged down (12) or up (11), by a sonde SONDE cm long
// whose channels 1 and 2 sit OFFSETS cm above its bottom, where the counter
// measures. Record k (in recording order) is taken at counter depth D(k):
// channel c reads 100 c + the depth's centimetres past 30 m (so every value
// names the counter depth it was read at); a twelve-channel record's time is
// 1000 k + 500 ms. COMSTD and RECORD make it a sonic log's .LGX.
struct OffsetLog {
  int logMode = 12;
  int count = 10;
  int sonde = 5;
  int offsets[2] = {0, 3};
  bool twelve = false;
  int comStd = 0;
  int record = 64;

  static OffsetLog Of(int logMode, bool twelve) {
    OffsetLog log;
    log.logMode = logMode;
    log.twelve = twelve;
    return log;
  }
  int Depth(int k) const { return logMode == 12 ? 30000 + 10 * k : 30000 + 10 * (count - 1 - k); }
  std::string Records() const {
    std::string b;
    for (int k = 0; k < count; ++k) {
      const int cm = (Depth(k) - 30000) / 10;
      if (twelve) {
        const std::size_t start = b.size();
        Put32(b, static_cast<std::uint32_t>(Depth(k)));
        Put32(b, static_cast<std::uint32_t>(1000 * k + 500));
        Put32(b, 0xFFF);
        Put32(b, 0);
        for (int c = 1; c <= 12; ++c) PutFloat(b, static_cast<float>(100 * c + cm));
        b.resize(start + static_cast<std::size_t>(record), '\0');
      } else {
        b += '\0';
        b += static_cast<char>(50);
        for (int c = 1; c <= 6; ++c) Put16(b, static_cast<unsigned>(100 * c + cm));
      }
    }
    return b;
  }
  std::string Header() const {
    const int start = Depth(0), end = Depth(count - 1);
    std::string hed = "[General]\r\nIdent=QUORVANTA\r\nSondeLength=" + std::to_string(sonde) +
                      "\r\n[WellInfo]\r\nDepthUnit=0\r\nLogMode=" + std::to_string(logMode) +
                      "\r\nStartdepth=" + std::to_string(start) + "\r\nEndDepth=" + std::to_string(end) +
                      "\r\nStep=10\r\nEndTime=1\r\nComStd=" + std::to_string(comStd) +
                      "\r\n[File1]\r\nRecLineSize=" + std::to_string(record) + "\r\n";
    for (int c = 0; c < 2; ++c)
      hed += "[Channel" + std::to_string(c) + "]\r\nTitle=S" + std::to_string(c + 1) + "\r\nTitleShort=S" +
             std::to_string(c + 1) + "\r\nUnit=X\r\nPhysicalCh=" + std::to_string(c + 1) +
             "\r\nOffset=" + std::to_string(offsets[c]) + "\r\n";
    return hed;
  }
};

// The value of a depth line (STRT, STOP, STEP) of the ~W section.
double WellDepth(const std::string& las, const char* mnemonic) {
  const std::size_t at = las.find(std::string(" ") + mnemonic + ".");
  EXPECT_NE(at, std::string::npos) << mnemonic;
  return at == std::string::npos ? NAN : std::atof(las.c_str() + at + 9);
}

// The fields of each data row, as numbers.
std::vector<std::vector<double>> RowFields(const std::string& las) {
  std::vector<std::vector<double>> rows;
  for (const std::string& row : DataRows(las)) {
    std::istringstream in(row);
    std::vector<double> fields;
    for (double v; in >> v;) fields.push_back(v);
    rows.push_back(fields);
  }
  return rows;
}

// A function's output is a reading only where the values it was given were
// readings: logged down and up with sensors 0 and 3 cm above the counter,
// the rows where either channel has no reading (the ends, and the rows
// outside the log) hold the null value in every output, never what the
// function made of a 0; every other row holds the function's value of that
// row's readings. The function is called once for each row it gives values
// to, and for no other; a filtered output takes in only the rows it computed
// (at the ends, the mean of the two there are). A twelve-channel log's rows
// where only the TIME is known (the counter passed, no function value yet)
// are left out at the ends too: STRT and STOP are the function's first and
// last reading.
TEST(LasExportTest, AFunctionGivesValuesOnlyWhereEveryChannelHasAReading) {
  for (const bool twelve : {false, true})
    for (const int logMode : {12, 11}) {
      SCOPED_TRACE(std::string(logMode == 12 ? "down" : "up") + (twelve ? ", twelve channels" : ""));
      const OffsetLog fixture = OffsetLog::Of(logMode, twelve);
      Log log(std::string("uf_readings_") + (logMode == 12 ? "down" : "up"), twelve ? "OFF.LGX" : "OFF.LOG",
              fixture.Records(), fixture.Header());
      log.settings.TwelveChannel = twelve ? 1 : 0;
      const std::size_t f = twelve ? 2 : 1;  // the first channel's field
      // From 29.95 to 30.12 m, in the log's direction.
      log.settings.FromDepth = logMode == 12 ? 29950 : 30120;
      log.settings.ToDepth = logMode == 12 ? 30120 : 29950;
      const LasChannels channels = log.Pick({"S1", "S2"});
      LasExportSettings plain = log.settings;
      plain.LasPath = log.dir + "/PLAIN.LAS";
      ASSERT_EQ(ExportLas(&plain, &log.header, &channels), 1);
      const std::string trace = log.dir + "/TEN.trace";
      log.settings.UserFunctionPath = BuildLibrary(log.dir, "TEN", RecordingFunction(trace));
      // Output 1 is averaged over three rows: the mean of values that grow
      // evenly with depth is the middle one's.
      Write(log.dir + "/TEN.ini",
            "[General]\r\nIdent=QUORVANTA\r\n[Channel0]\r\nTitle=Ten S1\r\nTitleShort=T1\r\nPhysicalCh=1\r\n"
            "FilterType=1\r\nFilterWidth=3\r\n[Channel1]\r\nTitle=Ten S2\r\nTitleShort=T2\r\nPhysicalCh=2\r\n");
      ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
      const auto readings = RowFields(Read(plain.LasPath));
      const std::string las = Read(log.settings.LasPath);
      const auto outputs = RowFields(las);
      ASSERT_EQ(readings.size(), 13u) << "from the upper sensor's first reading to the lower one's last";
      ASSERT_FALSE(outputs.empty());
      EXPECT_DOUBLE_EQ(WellDepth(las, "STRT"), outputs.front()[0]);
      EXPECT_DOUBLE_EQ(WellDepth(las, "STOP"), outputs.back()[0]);
      // The function's rows, by depth: a row where it gave no value holds no
      // reading and is left out at the ends.
      std::map<long, std::vector<double>> output;
      for (const auto& row : outputs) output[std::lround(row[0] * 100)] = row;
      std::size_t both = 0;
      auto read = [&](std::size_t r) {
        return r < readings.size() && readings[r][f] != kLasNull && readings[r][f + 1] != kLasNull;
      };
      for (std::size_t r = 0; r < readings.size(); ++r) {
        both += read(r) ? 1 : 0;
        const auto at = output.find(std::lround(readings[r][0] * 100));
        if (!read(r)) {
          EXPECT_TRUE(at == output.end() || (at->second[f] == kLasNull && at->second[f + 1] == kLasNull))
              << "row " << readings[r][0];
          continue;
        }
        ASSERT_NE(at, output.end()) << "row " << readings[r][0];
        double sum = 0;
        int n = 0;
        for (std::size_t k = r - 1; k <= r + 1; ++k)
          if (read(k)) sum += readings[k][f] * 10, ++n;
        EXPECT_DOUBLE_EQ(at->second[f], std::round(sum / n * 100) / 100) << "row " << readings[r][0];
        EXPECT_EQ(at->second[f + 1], readings[r][f + 1] * 10) << "row " << readings[r][0];
      }
      EXPECT_EQ(both, 7u) << "channel 2 reads 3 cm above channel 1";
      EXPECT_EQ(outputs.size(), both);
      EXPECT_EQ(Recorded(trace).calls.size(), both);
    }
}

// A user function's output equal to the null value is no reading: that row
// holds none, and the output's filter takes in only the readings around a
// row, never the null value as a number. The function gives output 1 as its
// input, but the null value where the input is a multiple of 3; output 2
// is the input unfiltered, the row's truth.
TEST(LasExportTest, AFunctionsNullOutputIsNoReadingForItsFilter) {
  std::string hed = kSixHeader;
  hed.replace(hed.find("EndDepth=10050"), 14, "EndDepth=10190");
  Log log("uf_null_output", "NULLS.LOG", SixChannelRecords(20), hed);
  log.settings.UserFunctionPath = BuildLibrary(log.dir, "NULLS",
                                               "void Init(void) {}\n"
                                               "void UserFunction(double* in, double* out) {\n"
                                               "  out[0] = (long)in[0] % 3 == 0 ? -999.25 : in[0];\n"
                                               "  out[1] = in[0];\n"
                                               "}\n");
  Write(log.dir + "/NULLS.ini",
        "[General]\r\nIdent=QUORVANTA\r\n[Channel0]\r\nTitle=Some\r\nTitleShort=SOME\r\nPhysicalCh=1\r\n"
        "FilterType=1\r\nFilterWidth=3\r\n[Channel1]\r\nTitle=All\r\nTitleShort=ALL\r\nPhysicalCh=2\r\n");
  const LasChannels channels = log.Pick({"GR", "RES"});
  ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
  const auto rows = RowFields(Read(log.settings.LasPath));
  ASSERT_GE(rows.size(), 12u);
  const auto reading = [&rows](std::size_t r) {
    return r < rows.size() && rows[r][2] != kLasNull && std::lround(rows[r][2]) % 3 != 0;
  };
  std::size_t nulls = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (!reading(r)) {
      nulls += rows[r][2] != kLasNull ? 1 : 0;
      EXPECT_EQ(rows[r][1], kLasNull) << "row " << rows[r][0];
      continue;
    }
    double sum = 0;
    int n = 0;
    for (std::size_t k = r == 0 ? 0 : r - 1; k <= r + 1; ++k)
      if (reading(k)) sum += rows[k][2], ++n;
    EXPECT_DOUBLE_EQ(rows[r][1], std::round(sum / n * 100) / 100) << "row " << rows[r][0];
  }
  EXPECT_GE(nulls, 3u) << "the function gave the null value on rows with an input";
}

// The statistic of a filter the plain way: the mean summed in the values'
// order, the others from the values sorted.
double PlainStatistic(int mode, std::vector<double> v) {
  const std::size_t n = v.size();
  double sum = 0.0;
  if (mode == 1) {
    for (double x : v) sum += x;
    return sum / static_cast<double>(n);
  }
  std::sort(v.begin(), v.end());
  if (mode == 2) return v[n / 2];
  const std::size_t d = (n / 2) | 1;
  for (std::size_t i = n / 2 - d / 2; i < n / 2 - d / 2 + d; ++i) sum += v[i];
  return sum / static_cast<double>(d);
}

// Filters over a log's columns, (FilterType, FilterWidth) of each channel.
using FilterSet = std::vector<std::pair<int, int>>;

// The header of a log whose channels C1, C2, ... carry FILTERS.
std::string FilteredHeader(const std::string& wellInfo, const FilterSet& filters) {
  std::string hed = "[General]\r\nIdent=QUORVANTA\r\nSondeLength=0\r\n[WellInfo]\r\n" + wellInfo;
  for (std::size_t c = 0; c < filters.size(); ++c)
    hed += qv::FormatC(
        "[Channel%zu]\r\nTitle=C%zu\r\nTitleShort=C%zu\r\nPhysicalCh=%zu\r\nFilterType=%d\r\nFilterWidth=%d\r\n", c,
        c + 1, c + 1, c + 1, filters[c].first, filters[c].second);
  return hed;
}

// The rows of a filtered export are the unfiltered export's rows (FIRST the
// first channel's field), each filtered field the statistic of the readings
// in its window, worked out the plain way: a row without a reading stays
// null, and rows without one (and those beyond the export's ends) are left
// out of every window. An even width in a header is one wider.
void ExpectTheStatisticsOfTheReadings(const std::vector<std::vector<double>>& raw,
                                      const std::vector<std::string>& filtered, const FilterSet& filters,
                                      std::size_t first, const std::string& what) {
  ASSERT_EQ(filtered.size(), raw.size()) << what << ": the rows with a reading are the same";
  for (std::size_t r = 0; r < raw.size(); ++r) {
    std::string expected;
    for (std::size_t f = 0; f < first; ++f) expected += qv::FormatC("%9.2f ", raw[r][f]);
    for (std::size_t c = 0; c < filters.size(); ++c) {
      const auto [mode, width] = filters[c];
      const long n = width / 2 * 2 + 1;
      const double own = raw[r][first + c];
      std::vector<double> readings;
      for (long k = static_cast<long>(r) - n / 2; k < static_cast<long>(r) - n / 2 + n; ++k)
        if (k >= 0 && k < static_cast<long>(raw.size()) && raw[static_cast<std::size_t>(k)][first + c] != kLasNull)
          readings.push_back(raw[static_cast<std::size_t>(k)][first + c]);
      expected += qv::FormatC("%9.2f ", own == kLasNull || n == 1 ? own : PlainStatistic(mode, readings));
    }
    ASSERT_EQ(filtered[r], expected) << what << ", row " << r << " of " << raw.size();
  }
}

// Exports LOG's CHANNELS twice: unfiltered into RAW.LAS beside it (its path
// returned), and with the raw filters on into its own LAS path.
std::string ExportUnfilteredAndFiltered(Log& log, const LasChannels& channels) {
  LasExportSettings unfiltered = log.settings;
  unfiltered.LasPath = log.dir + "/RAW.LAS";
  EXPECT_EQ(ExportLas(&unfiltered, &log.header, &channels), 1);
  log.settings.RawFilter = 1;
  EXPECT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
  return unfiltered.LasPath;
}

// A six-channel log of 120 noisy records at 10.00 to 11.19 m, with repeats
// and a record at another rate.
std::string NoisyRecords() {
  std::string records;
  for (int r = 0; r < 120; ++r) {
    records += '\0';
    records += static_cast<char>(r == 40 ? 25 : 50);
    for (int c = 0; c < 6; ++c) Put16(records, (r * 7919u + c * 131u) % (c == 3 ? 3u : 613u) + (r / 30) * 50u);
  }
  return records;
}
const std::string kNoisyWellInfo = "DepthUnit=0\r\nLogMode=12\r\nStartdepth=10000\r\nEndDepth=11190\r\nStep=10\r\n";

// A merged twelve-channel log of 60 records, 10 mm apart from 20.00 m, down
// or up: C1 read throughout, C2 only from record 10 to 39, C3 with a gap at
// records 20 to 24, C4 only up to record 44 (a record's mask tells which
// channels it holds). The readings lie between 300 and 400.
struct MergedLog {
  int logMode = 12;
  static constexpr int kCount = 60;
  static bool Holds(int c, int k) {
    switch (c) {
      case 1:
        return k >= 10 && k < 40;
      case 2:
        return k < 20 || k > 24;
      case 3:
        return k < 45;
      default:
        return true;
    }
  }
  std::string Records() const {
    std::string b;
    for (int k = 0; k < kCount; ++k) {
      Put32(b, static_cast<std::uint32_t>(logMode == 12 ? 20000 + 10 * k : 20590 - 10 * k));
      Put32(b, static_cast<std::uint32_t>(1000 * k));
      std::uint32_t mask = 0;
      for (int c = 0; c < 12; ++c) mask |= Holds(c, k) ? 1u << c : 0u;
      Put32(b, mask);
      Put32(b, 0);
      for (int c = 0; c < 12; ++c) PutFloat(b, 300.0f + static_cast<float>((k * 37 + c * 11) % 97));
    }
    return b;
  }
  std::string WellInfo() const {
    return qv::FormatC("DepthUnit=0\r\nLogMode=%d\r\nStartdepth=%d\r\nEndDepth=%d\r\nStep=10\r\nEndTime=1\r\n", logMode,
                       logMode == 12 ? 20000 : 20590, logMode == 12 ? 20590 : 20000);
  }
};

// A channel filter takes in only the readings around a row: for each mode
// at widths from 1 to the whole window (an even width in the header is one
// wider), over a noisy log asked for from well before its data to well after
// it, and over a merged log whose channels start and end at other depths
// and one with a gap, down and up. No row is added or taken away by a
// filter, and none near an end, a gap or a channel's start takes the null
// value in.
TEST(LasExportTest, FilteredColumnsAreTheStatisticOfTheReadingsAroundThem) {
  const FilterSet noisySets[] = {
      {{1, 5}, {2, 7}, {3, 9}, {2, 2}, {1, 16}, {3, 17}},
      {{2, 51}, {1, 51}, {3, 51}, {1, 1}, {2, 3}, {3, 4}},
      {{3, 5}, {1, 7}, {2, 16}, {3, 16}, {2, 17}, {1, 2}},
  };
  for (const FilterSet& set : noisySets) {
    const std::string what = "noisy log, filters " + std::to_string(&set - noisySets);
    Log log("filtered_noisy", "NOISE.LOG", NoisyRecords(), FilteredHeader(kNoisyWellInfo, set));
    log.settings.FromDepth = 9500;
    log.settings.ToDepth = 11500;
    const LasChannels channels = log.Pick({"C1", "C2", "C3", "C4", "C5", "C6"});
    const std::string unfiltered = ExportUnfilteredAndFiltered(log, channels);
    const auto raw = RowFields(Read(unfiltered));
    ASSERT_EQ(raw.size(), 120u);
    ASSERT_DOUBLE_EQ(raw.front()[0], 10.0);
    ExpectTheStatisticsOfTheReadings(raw, DataRows(Read(log.settings.LasPath)), set, 1, what);
  }
  const FilterSet mergedSets[] = {{{1, 9}, {2, 7}, {3, 11}, {1, 5}}, {{2, 51}, {1, 3}, {1, 17}, {3, 51}}};
  for (const int logMode : {12, 11})
    for (const FilterSet& set : mergedSets) {
      const std::string what = std::string("merged log ") + (logMode == 12 ? "down" : "up") + ", filters " +
                               std::to_string(&set - mergedSets);
      MergedLog merged;
      merged.logMode = logMode;
      Log log("filtered_merged", "MRG.LGX", merged.Records(), FilteredHeader(merged.WellInfo(), set));
      log.settings.TwelveChannel = 1;
      const LasChannels channels = log.Pick({"C1", "C2", "C3", "C4"});
      const std::string unfiltered = ExportUnfilteredAndFiltered(log, channels);
      const auto raw = RowFields(Read(unfiltered));
      ASSERT_EQ(raw.size(), static_cast<std::size_t>(MergedLog::kCount)) << what;
      // The fixture holds what it says: each channel's readings where its
      // records hold them.
      for (std::size_t r = 0; r < raw.size(); ++r)
        for (int c = 0; c < 4; ++c)
          ASSERT_EQ(raw[r][2 + static_cast<std::size_t>(c)] != kLasNull, MergedLog::Holds(c, static_cast<int>(r)))
              << what << ", row " << r << ", C" << c + 1;
      ExpectTheStatisticsOfTheReadings(raw, DataRows(Read(log.settings.LasPath)), set, 2, what);
    }
}

// A row's TIME is the time of the record taken at the row's depth, logged
// down as well as up (the sonde is 5 cm long; the records lie at the
// counter's depth); rows without a record there have no time.
TEST(LasExportTest, EachRowsTimeIsThatOfTheRecordAtItsDepth) {
  for (const bool userFunction : {false, true})
    for (const int logMode : {12, 11}) {
      SCOPED_TRACE(std::string(logMode == 12 ? "down" : "up") + (userFunction ? ", user function" : ""));
      OffsetLog fixture = OffsetLog::Of(logMode, true);
      fixture.offsets[1] = 0;
      Log log("time_rows", "TIME.LGX", fixture.Records(), fixture.Header());
      log.settings.TwelveChannel = 1;
      log.settings.FromDepth = logMode == 12 ? 29980 : 30110;
      log.settings.ToDepth = logMode == 12 ? 30110 : 29980;
      if (userFunction)
        log.settings.UserFunctionPath = BuildLibrary(log.dir, "TIMES", RecordingFunction(log.dir + "/TIMES.trace"));
      const LasChannels channels = log.Pick({"S1"});
      ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
      // The rows asked for around the records hold no reading, and are left
      // out: one row a record.
      const auto rows = RowFields(Read(log.settings.LasPath));
      ASSERT_EQ(rows.size(), 10u);
      for (const auto& row : rows) {
        const int depth = static_cast<int>(std::lround(row[0] * 1000));
        double time = kLasNull;
        for (int k = 0; k < fixture.count; ++k)
          if (fixture.Depth(k) == depth) time = k + 0.5;
        EXPECT_EQ(row[1], time) << "row " << row[0];
      }
    }
}

// A sonic log's .LGX holds records of RecLineSize bytes (the channels, then
// the waveforms): a finished sonic log is not taken for one cut off while
// recording, and its LAS keeps its own range, down and up.
TEST(LasExportTest, AFinishedSonicLogKeepsItsRange) {
  for (const int logMode : {12, 11}) {
    SCOPED_TRACE(logMode == 12 ? "down" : "up");
    OffsetLog fixture;
    fixture.logMode = logMode;
    fixture.twelve = true;
    fixture.count = 20;
    fixture.comStd = 26;  // three waveforms of 1024 bytes
    fixture.record = 3136;
    Log log("sonic_range", "SON.LGX", fixture.Records(), fixture.Header());
    log.settings.TwelveChannel = 1;
    HeaderInfo placed = log.header;
    EXPECT_FALSE(TakeLasRangeFromData(log.data, 1, &placed));
    EXPECT_EQ(placed.EndDepth, log.header.EndDepth);
    const LasChannels channels = log.Pick({"S1"});
    ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
    const std::string las = Read(log.settings.LasPath);
    EXPECT_NE(las.find(DepthLine("STRT", logMode == 12 ? "30.0000" : "30.1900")), std::string::npos) << las;
    EXPECT_NE(las.find(DepthLine("STOP", logMode == 12 ? "30.1900" : "30.0000")), std::string::npos) << las;
    const auto rows = RowFields(las);
    ASSERT_EQ(rows.size(), 20u);
    for (const auto& row : rows) EXPECT_EQ(row[2], 100 + std::lround((row[0] - 30) * 100)) << "row " << row[0];
  }
}

// Each sensor reads its offset above the counter: the range offered for a
// log spans every channel's readings, down and up (sensors 0 and 3 cm above
// the counter, which ran 30.00 to 30.09 m), and its export holds each of them.
TEST(LasExportTest, TheRangeSpansEveryChannelsReadings) {
  struct Case {
    int logMode;
    bool twelve;
    int from, to;
  };
  for (const Case& c : {Case{12, false, 29970, 30090}, Case{11, false, 30090, 29970}, Case{12, true, 29970, 30090},
                        Case{11, true, 30090, 29970}}) {
    SCOPED_TRACE(std::string(c.logMode == 12 ? "down" : "up") + (c.twelve ? ", twelve channels" : ""));
    OffsetLog fixture;
    fixture.logMode = c.logMode;
    fixture.twelve = c.twelve;
    Log log("range_readings", c.twelve ? "R.LGX" : "R.LOG", fixture.Records(), fixture.Header());
    log.settings.TwelveChannel = c.twelve ? 1 : 0;
    const LasRange range = LasReadingRange(log.data, log.header, log.settings.TwelveChannel);
    EXPECT_EQ(range.from, c.from);
    EXPECT_EQ(range.to, c.to);
    log.settings.FromDepth = range.from;
    log.settings.ToDepth = range.to;
    const LasChannels channels = log.Pick({"S1", "S2"});
    ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
    // Every reading of each channel is in its row: the value names the
    // counter depth it was read at, its offset below the row.
    std::set<long> seen[2];
    for (const auto& row : RowFields(Read(log.settings.LasPath))) {
      const std::size_t first = c.twelve ? 2 : 1;
      for (int ch = 0; ch < 2; ++ch) {
        const double v = row[first + ch];
        if (v == kLasNull) continue;
        EXPECT_EQ(std::lround((row[0] - 30) * 100) + fixture.offsets[ch], std::lround(v) - 100 * (ch + 1))
            << "row " << row[0];
        seen[ch].insert(std::lround(v));
      }
    }
    for (int ch = 0; ch < 2; ++ch) EXPECT_EQ(seen[ch].size(), 10u) << "channel " << ch + 1;
  }
}

// A row where no curve holds a reading holds nothing. With the sensors 0.2 m
// and 0.5 m above the counter, the range the dialog offers runs to the
// counter's last depth, which no channel reads: the export begins at the
// first reading and ends at the last (the TIME of a twelve-channel record
// tells when the counter passed, and is no reading of a curve), and STRT and
// STOP are the depths of those rows. Between the two channels' readings the
// rows stay, a STEP apart, so every row lies where STRT and STEP put it and
// every reading at the depth it was taken at.
TEST(LasExportTest, RowsWithoutAReadingAreLeftOutAtTheEnds) {
  for (const int logMode : {12, 11})
    for (const bool twelve : {false, true})
      for (const int reverse : {0, 1}) {
        SCOPED_TRACE(std::string(logMode == 12 ? "down" : "up") + (twelve ? ", twelve channels" : "") +
                     (reverse ? ", reversed" : ""));
        OffsetLog fixture;
        fixture.logMode = logMode;
        fixture.twelve = twelve;
        fixture.offsets[0] = 20;
        fixture.offsets[1] = 50;
        Log log("rows_without_reading", twelve ? "R.LGX" : "R.LOG", fixture.Records(), fixture.Header());
        log.settings.TwelveChannel = twelve ? 1 : 0;
        log.settings.ReverseDepth = reverse;
        const LasRange range = LasReadingRange(log.data, log.header, log.settings.TwelveChannel);
        log.settings.FromDepth = range.from;
        log.settings.ToDepth = range.to;
        const LasChannels channels = log.Pick({"S1", "S2"});
        ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
        const std::string las = Read(log.settings.LasPath);
        const auto rows = RowFields(las);
        // The shallowest reading is the upper sensor's first, 0.5 m above the
        // counter's first depth; the deepest the lower sensor's last, 0.2 m
        // above the counter's last.
        const double shallow = 29.50, deep = 29.89;
        const bool downward = (logMode == 12) != (reverse == 1);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(std::lround((deep - shallow) * 100) + 1));
        EXPECT_DOUBLE_EQ(rows.front()[0], downward ? shallow : deep);
        EXPECT_DOUBLE_EQ(rows.back()[0], downward ? deep : shallow);
        EXPECT_DOUBLE_EQ(WellDepth(las, "STRT"), rows.front()[0]);
        EXPECT_DOUBLE_EQ(WellDepth(las, "STOP"), rows.back()[0]);
        const double step = WellDepth(las, "STEP");
        std::set<long> seen[2];
        for (std::size_t r = 0; r < rows.size(); ++r) {
          EXPECT_NEAR(rows[r][0], rows.front()[0] + static_cast<double>(r) * step, 1e-9) << "row " << r;
          const std::size_t first = twelve ? 2 : 1;
          for (int ch = 0; ch < 2; ++ch) {
            const double v = rows[r][first + ch];
            if (v == kLasNull) continue;
            EXPECT_EQ(std::lround((rows[r][0] - 30) * 100) + fixture.offsets[ch], std::lround(v) - 100 * (ch + 1))
                << "row " << rows[r][0];
            seen[ch].insert(std::lround(v));
          }
        }
        for (int ch = 0; ch < 2; ++ch) EXPECT_EQ(seen[ch].size(), 10u) << "channel " << ch + 1;
      }
}

TEST(LasExportTest, FailuresLeaveAnEarlierLasUntouched) {
  Log log("failures", "BH7.LOG", SixChannelRecords(), kSixHeader);
  const LasChannels channels = log.Pick({"GR"});
  Write(log.settings.LasPath, "earlier export\r\n");

  {
    qv::MessageRecorder boxes({qv::IDNO});
    EXPECT_EQ(ExportLas(&log.settings, &log.header, &channels), 0);
    ASSERT_EQ(boxes.Ids(), std::vector<unsigned>{32269});
  }
  EXPECT_EQ(Read(log.settings.LasPath), "earlier export\r\n");
  // The earlier export typed in other letters is the one the export would
  // replace: asked about as it is spelled, and no second file is made.
  const auto lower = [](const std::string& path) {
    std::string name = qv::FileNamePart(path);
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return qv::JoinPath(qv::FolderPart(path), name);
  };
  {
    LasExportSettings s = log.settings;
    s.LasPath = lower(log.settings.LasPath);
    ASSERT_NE(s.LasPath, log.settings.LasPath);
    qv::MessageRecorder boxes({qv::IDNO});
    EXPECT_EQ(ExportLas(&s, &log.header, &channels), 0);
    ASSERT_EQ(boxes.Ids(), std::vector<unsigned>{32269});
    EXPECT_FALSE(std::filesystem::exists(lower(log.settings.LasPath)));
  }
  EXPECT_EQ(Read(log.settings.LasPath), "earlier export\r\n");

  for (const char* step : {"open", "write", "sync", "rename"}) {
    qv::MessageRecorder boxes({qv::IDYES});
    qv::SetFileFaultHook(
        [&](std::string_view s, const std::string& path) { return s == step && path == log.settings.LasPath; });
    EXPECT_EQ(ExportLas(&log.settings, &log.header, &channels), 0) << step;
    qv::SetFileFaultHook(nullptr);
    EXPECT_EQ(Read(log.settings.LasPath), "earlier export\r\n") << step;
    EXPECT_FALSE(std::filesystem::exists(log.settings.LasPath + ".$$$")) << step;
  }

  // The LAS file may not be one of the files the export reads, in any
  // letter case.
  for (const std::string& target : {log.data, HeaderPathFor(log.data)}) {
    const std::string bytes = Read(target);
    for (const std::string& typed : {target, lower(target)}) {
      LasExportSettings s = log.settings;
      s.LasPath = typed;
      qv::MessageRecorder boxes({qv::IDYES});
      EXPECT_EQ(ExportLas(&s, &log.header, &channels), 0) << typed;
      EXPECT_EQ(Read(target), bytes) << typed;
      if (typed != target) {
        EXPECT_FALSE(std::filesystem::exists(typed)) << typed;
      }
    }
  }

  LasExportSettings missing = log.settings;
  missing.InputPath = log.dir + "/NONE.LOG";
  EXPECT_EQ(ExportLas(&missing, &log.header, &channels), 0);
  {
    // A data file that is a FIFO nobody writes: refused, never waited on.
    qv::test::Watchdog watchdog;
    LasExportSettings fifo = log.settings;
    fifo.InputPath = qv::test::MakeFifo(log.dir, "PIPE.LOG");
    EXPECT_EQ(ExportLas(&fifo, &log.header, &channels), 0);
    EXPECT_EQ(Read(log.settings.LasPath), "earlier export\r\n");
  }
  EXPECT_EQ(ExportLas(nullptr, &log.header, &channels), 0);
  EXPECT_EQ(ExportLas(&log.settings, nullptr, &channels), 0);
  EXPECT_EQ(ExportLas(&log.settings, &log.header, nullptr), 0);
}

TEST(LasExportTest, CalibrationSources) {
  struct Case {
    const char* name;
    std::string file;  // written as X.hed beside X.LOG when it is a header, else as X.cal
    bool header;
    double c[3][4];
  };
  const Case cases[] = {
      {"header layout by PhysicalCh",
       "[WellInfo]\r\nStep=10\r\n[Channel0]\r\nPhysicalCh=3\r\nCoefficient0=5\r\n[Channel1]\r\nCoefficient1=9\r\n"
       "[Channel2]\r\nPhysicalCh=1\r\nCoefficient3=1e-3\r\n",
       true,
       {{0, 1, 0, 1e-3}, {0, 1, 0, 0}, {5, 1, 0, 0}}},
      {"calibration file layout by section number",
       "[Channel1]\r\nCoefficient0=2\r\n[Channel2]\r\nCoefficient1=\r\n[Channel3]\r\nCoefficient2=0.25\r\n",
       false,
       {{2, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0.25, 0}}},
  };
  for (const Case& c : cases) {
    const std::string dir = Scratch("calibration");
    std::string path = dir + (c.header ? "/X.LOG" : "/X.cal");
    Write(c.header ? dir + "/X.hed" : path, c.file);
    double table[16][4];
    for (auto& row : table) {
      row[0] = 0;
      row[1] = 1;
      row[2] = 0;
      row[3] = 0;
    }
    ReadExportCalibration(path, table);
    for (int ch = 0; ch < 3; ++ch)
      for (int k = 0; k < 4; ++k) EXPECT_EQ(table[ch][k], c.c[ch][k]) << c.name << " channel " << ch + 1 << " c" << k;
  }
}

// A sonde 2.5 m long with sensors 0, 0.4 and 2.5 m above its bottom, where
// the depth counter measures, logged across a bed boundary at 45.0 m (or
// 45.0 ft) down and up, in metres and in feet: each channel counts 100 above
// the boundary and 200 below it where its sensor sits. The records lie at the
// counter's depth; the LAS rows put every channel's boundary at 45.0 within
// a depth step.
//
// The header's sonde length may also be shorter than a sensor's offset (230
// cm), or missing: the channel still lands at its depth, as the log's replay
// puts it.
TEST(LasExportTest, ChannelsAlignedToTheirTrueDepthLoggedDownAndUp) {
  const int offsets[3] = {0, 40, 250};  // cm
  for (const int sondeLength : {250, 230, 0})
    for (const int unit : {0, 1})
      for (const int logMode : {12, 11}) {
        SCOPED_TRACE((unit ? "feet, " : "metres, ") + std::string(logMode == 12 ? "down" : "up") + ", sonde " +
                     std::to_string(sondeLength) + " cm");
        const int step = 10;  // thousandths of the depth unit
        const int boundary = 45000, top = 35000, bottom = 55000;
        auto units = [&](int cm) { return unit ? cm * 32.80839895 : cm * 10.0; };
        std::string records;
        const int count = (bottom - top) / step + 1;
        for (int k = 0; k < count; ++k) {
          const int depth = logMode == 12 ? top + k * step : bottom - k * step;
          records += '\0';
          records += static_cast<char>(50);
          for (int c = 0; c < 6; ++c) Put16(records, c < 3 && depth - units(offsets[c]) >= boundary ? 200 : 100);
        }
        std::string hed = "[General]\r\nIdent=QUORVANTA\r\nSondeLength=" + std::to_string(sondeLength) +
                          "\r\n[WellInfo]\r\nDepthUnit=" + std::to_string(unit) +
                          "\r\nLogMode=" + std::to_string(logMode) +
                          "\r\nStartdepth=" + std::to_string(logMode == 12 ? top : bottom) +
                          "\r\nEndDepth=" + std::to_string(logMode == 12 ? bottom : top) + "\r\nStep=10\r\n";
        for (int c = 0; c < 3; ++c)
          hed += "[Channel" + std::to_string(c) + "]\r\nTitle=S" + std::to_string(c) + "\r\nTitleShort=S" +
                 std::to_string(c) + "\r\nUnit=X\r\nPhysicalCh=" + std::to_string(c + 1) +
                 "\r\nOffset=" + std::to_string(offsets[c]) + "\r\n";
        Log log("aligned", "A.LOG", records, hed);
        LasChannels channels = log.Pick({"S0", "S1", "S2"});
        ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
        // The shallowest row that reads the lower bed, per channel.
        double first[3] = {1e9, 1e9, 1e9};
        for (const std::string& row : DataRows(Read(log.settings.LasPath))) {
          std::istringstream in(row);
          double depth, v[3];
          if (!(in >> depth >> v[0] >> v[1] >> v[2])) continue;
          for (int c = 0; c < 3; ++c)
            if (v[c] == 200) first[c] = std::min(first[c], depth);
        }
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(first[c], boundary / 1000.0, step / 1000.0) << "channel " << c + 1;
      }
}

TEST(LasExportTest, WindowRows) {
  const std::string dir = Scratch("window_rows");
  Write(dir + "/X.hed",
        "[General]\r\nIdent=QUORVANTA\r\nSondeLength=100\r\n"
        "[Channel0]\r\nPhysicalCh=1\r\nOffset=20\r\nFilterType=1\r\nFilterWidth=99\r\n"
        "[Channel1]\r\nPhysicalCh=2\r\nOffset=500\r\n[Channel2]\r\nPhysicalCh=3\r\nOffset=-300\r\n");
  struct Case {
    int logMode;
    int rows;
    int channelRows[3];
  };
  // Sonde length 100 cm = 100 steps of 10 mm; offsets 20, 500 and -300 cm.
  // The window holds the longest of sonde length and offsets, as the log's
  // processing sizes it, and logging down every row waits for the top of it;
  // a channel the window cannot delay as its offset asks (below the sonde's
  // bottom) gets no row (-1) and holds no reading.
  for (Case c : {Case{11, 552, {71, 551, -1}}, Case{12, 552, {531, 51, -1}}, Case{10, 52, {51, 51, 51}}}) {
    HeaderInfo header;
    header.LogMode = c.logMode;
    header.Step = 10;
    ChannelFilter table[kFilterTableSize];
    EXPECT_EQ(SetUpExportChannels(dir + "/X.LOG", header, table, 6), c.rows) << c.logMode;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(table[i].OffsetCopy, c.channelRows[i]) << c.logMode << " channel " << i + 1;
    EXPECT_EQ(table[0].FilterWidth, 51) << "filter widths are held to the window";
  }
}

}  // namespace

namespace {

// What las-js, a reader that is not ours, makes of a LAS file (compact JSON),
// or empty when it could not be run.
std::string ReadWithLasJs(const std::string& las) {
  const std::string cmd = "NODE_PATH='" QV_NODE_MODULES "' node '" QV_TEST_SOURCE_DIR "/read_las.js' '" + las + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return {};
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  return ::pclose(p) == 0 ? out : std::string();
}

// Whether las-js is missing; on CI, where scripts/deps.sh installs it, that
// fails the test.
bool LasJsMissing() {
  if (std::filesystem::exists(QV_NODE_MODULES "/las-js/package.json")) return false;
  if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true")
    ADD_FAILURE() << "las-js is missing: scripts/deps.sh installs it";
  return true;
}

TEST(LasExportTest, AnIndependentReaderReadsTheExportedFiles) {
  if (LasJsMissing()) GTEST_SKIP() << "las-js is not installed (scripts/deps.sh installs it)";
  struct Case {
    const char* name;
    std::vector<const char*> expected;  // fragments of the reader's JSON
  };
  const std::string golden = std::string(QV_TEST_SOURCE_DIR) + "/data/";
  const Case cases[] = {
      {"six_channel.las",
       {R"("headers":["DEPTH","GR","TMP","RES"])", R"("units":["M","API","degC","Ohmm"])", R"("rowCount":6)",
        R"("columnCount":4)", R"("first":[10,201,45300,200])", R"("nulls":[0,0,0,0])", R"("COMP":"Acme Water Board")",
        R"("FLD":"N/A")"}},
      {"twelve_channel.las",
       {R"("headers":["DEPTH","TIME","C12","C1"])", R"("units":["FT","SEC","V","V"])", R"("rowCount":6)",
        R"("columnCount":4)", R"("first":[20.05,0.5,120,10])", R"("nulls":[0,0,0,0])", R"("STEP":"-0.0100")"}},
  };
  for (const Case& c : cases) {
    const std::string json = ReadWithLasJs(golden + c.name);
    ASSERT_FALSE(json.empty()) << c.name;
    for (const char* fragment : c.expected) EXPECT_NE(json.find(fragment), std::string::npos) << c.name << ": " << json;
  }

  // And a fresh reversed export asked for past the end of the data: the
  // rows there hold no reading and are left out, so the reader's first row
  // is the last reading, at the depth STRT gives.
  Log log("lasjs", "BH7.LOG", SixChannelRecords(), kSixHeader);
  log.settings.ToDepth = 10080;
  log.settings.ReverseDepth = 1;
  const LasChannels channels = log.Pick({"GR", "RES"});
  ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
  const std::string json = ReadWithLasJs(log.settings.LasPath);
  for (const char* fragment : {R"("rowCount":6)", R"("nulls":[0,0,0])", R"("first":[10.05,105,210])",
                               R"("STRT":"10.0500","STOP":"10.0000","STEP":"-0.0100")"})
    EXPECT_NE(json.find(fragment), std::string::npos) << json;

  // Names and units that held blanks, dots and colons.
  Log awkward("lasjs_awkward", "BH8.LOG", SixChannelRecords(), kAwkwardNamesHeader);
  const LasChannels all = awkward.Pick({"GR 2", "N.16", "TMP:F", "RES"});
  ASSERT_EQ(ExportLas(&awkward.settings, &awkward.header, &all), 1);
  const std::string read = ReadWithLasJs(awkward.settings.LasPath);
  for (const char* fragment :
       {R"("headers":["DEPTH","GR_2","N_16","TMP_F","RES"])", R"("units":["M","API","c/s","deg_C","Ohm_m"])",
        R"("columnCount":5)", R"("first":[10,100,200,300,7])"})
    EXPECT_NE(read.find(fragment), std::string::npos) << read;

  // A colon in a description, no short title, and names that clash.
  Log clashing("lasjs_clashing", "BH9.LOG", SixChannelRecords(), kClashingNamesHeader);
  const LasChannels six = clashing.Pick(kClashingNames);
  ASSERT_EQ(ExportLas(&clashing.settings, &clashing.header, &six), 1);
  const std::string clashed = ReadWithLasJs(clashing.settings.LasPath);
  for (const char* fragment : {R"("headers":["DEPTH","TMP","CH2","GR_2","GR_2_2","depth_2","RESISTIVITY"])",
                               R"("units":["M","degC","API","API","c/s","mV","Ohmm"])",
                               R"("descriptions":["0     Depth","1     Fluid temperature; bottom","2     Untitled",)",
                               R"("columnCount":7)", R"("first":[10,100,200,300,7,8,9])"})
    EXPECT_NE(clashed.find(fragment), std::string::npos) << clashed;
}

// A log's header holds its texts in its code page (a Windows one's without a
// mark, in the session's; or the one its mark names, whatever the session's);
// the LAS file carries them as UTF-8, so a reader shows the well, the
// company, a remark and a channel's name, unit and description as they were
// written, and the well fields keep their column. Such a file begins with the
// UTF-8 byte-order mark, which tells readers that take a file without it for
// code page 1252 that it is UTF-8, and which las-js reads past; the range of
// the readings written over the header's first part after the rows keeps
// its place behind the mark. (An ASCII file has no mark: the golden files.)
TEST(LasExportTest, AnIndependentReaderReadsTheTextsAsWritten) {
  if (LasJsMissing()) GTEST_SKIP() << "las-js is not installed (scripts/deps.sh installs it)";
  struct Case {
    int codePage;  // the header's; 65001: marked, read in a Japanese session
    std::u16string well, company, title, unit;
    const char* fragments[3];
  };
  const Case cases[] = {
      {qv::kCodePageWestern,
       u"Brunnen M\u00FCller",
       u"Pr\u00FCfgesellschaft Wei\u00DF",
       u"Temperatur \u00FCber Grund",
       u"\u00B0C",
       {"\"WELL\":\"Brunnen M\xC3\xBCller\"",
        "\"COMP\":\"Pr\xC3\xBC"
        "fgesellschaft Wei\xC3\x9F\"",
        "\"descriptions\":[\"0     Depth\",\"1     Temperatur \xC3\xBC"
        "ber Grund\"]"}},
      {qv::kCodePageJapanese,
       u"\u4E95\u6238\u30ED\u30B0",
       u"\u5730\u4E0B\u6C34",
       u"\u6E29\u5EA6",
       u"\u00B0C",
       {"\"WELL\":\"\xE4\xBA\x95\xE6\x88\xB8\xE3\x83\xAD\xE3\x82\xB0\"",
        "\"COMP\":\"\xE5\x9C\xB0\xE4\xB8\x8B\xE6\xB0\xB4\"",
        "\"descriptions\":[\"0     Depth\",\"1     \xE6\xB8\xA9\xE5\xBA\xA6\"]"}},
      {qv::kCodePageUtf8,
       u"Brunnen M\u00FCller \u5317\u533A",
       u"Stra\u00DFe Bohrtechnik",
       u"\u6E29\u5EA6 \u00FCber Grund",
       u"\u00B0C",
       {"\"WELL\":\"Brunnen M\xC3\xBCller \xE5\x8C\x97\xE5\x8C\xBA\"",
        "\"COMP\":\"Stra\xC3\x9F" "e Bohrtechnik\"",
        "\"descriptions\":[\"0     Depth\",\"1     \xE6\xB8\xA9\xE5\xBA\xA6 \xC3\xBC" "ber Grund\"]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    const bool marked = c.codePage == qv::kCodePageUtf8;
    qv::SetFileCodePage(marked ? qv::kCodePageJapanese : c.codePage);
    const auto bytes = [&c](const std::u16string& text) { return qv::EncodeFileTextIn(text, c.codePage); };
    const std::string hed =
        "[General]\r\nIdent=QUORVANTA\r\nSondeLength=0\r\n" + std::string(marked ? "CodePage=65001\r\n" : "") +
        "[WellInfo]\r\nDepthUnit=0\r\nLogMode=12\r\n"
        "Startdepth=10000\r\nEndDepth=10050\r\nStep=10\r\nWellname=" +
        bytes(c.well) + "\r\nCompany=" + bytes(c.company) + "\r\nComment1=" + bytes(c.well) +
        "\r\n[Channel0]\r\nTitle=" + bytes(c.title) + "\r\nTitleShort=T\r\nUnit=" + bytes(c.unit) +
        "\r\nPhysicalCh=1\r\n";
    Log log("lasjs_texts", "TXT.LOG", SixChannelRecords(), hed);
    log.settings.ToDepth = 10080;  // past the readings: their range is written after the rows
    const LasChannels channels = log.Pick({"T"});
    ASSERT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
    qv::SetFileCodePage(qv::kCodePageWestern);
    const std::string las = Read(log.settings.LasPath);
    EXPECT_EQ(las.substr(0, 4), "\xEF\xBB\xBF#");
    const std::string json = ReadWithLasJs(log.settings.LasPath);
    ASSERT_FALSE(json.empty());
    EXPECT_NE(json.find(R"("STRT":"10.0000","STOP":"10.0500","STEP":"0.0100")"), std::string::npos) << json;
    EXPECT_EQ(json.find("\xEF\xBF\xBD"), std::string::npos) << "no character the reader could not read: " << json;
    for (const char* fragment : c.fragments) EXPECT_NE(json.find(fragment), std::string::npos) << json;
    // The remark as written, and the well fields' colons in one column.
    const std::string utf8Well = qv::EncodeFileName(c.well);
    EXPECT_NE(las.find("\r\n " + utf8Well + "\r\n"), std::string::npos) << las;
    const std::size_t well = las.find(" WELL."), comp = las.find(" COMP.");
    ASSERT_NE(well, std::string::npos);
    ASSERT_NE(comp, std::string::npos);
    auto colonColumn = [&](std::size_t at) {
      const std::string line = las.substr(at, las.find("\r\n", at) - at);
      const std::u16string chars = qv::DecodeFileName(line.substr(0, line.rfind(':')));
      return chars.size();
    };
    EXPECT_EQ(colonColumn(well), colonColumn(comp));
    EXPECT_EQ(colonColumn(well), colonColumn(las.find(" DATE.")));
  }
}

// No filtered value outside the readings: read by las-js, a filtered
// export holds the unfiltered one's rows with the same null values in each
// column, and no value below the least or above the greatest reading of its
// column, over the noisy log asked for past both ends and the merged log
// whose channels start and end at other depths, one with a gap.
TEST(LasExportTest, AnIndependentReaderFindsNoFilteredValueOutsideTheReadings) {
  if (LasJsMissing()) GTEST_SKIP() << "las-js is not installed (scripts/deps.sh installs it)";
  struct Case {
    const char* name;
    std::string data, hed;
    std::vector<const char*> channels;
    bool twelve;
  };
  MergedLog merged;
  const FilterSet noisy = {{1, 17}, {2, 51}, {3, 9}, {1, 5}, {3, 51}, {1, 51}};
  const FilterSet mergedFilters = {{1, 17}, {2, 51}, {3, 11}, {1, 51}};
  std::vector<Case> cases = {
      {"NOISE.LOG", NoisyRecords(), FilteredHeader(kNoisyWellInfo, noisy), {"C1", "C2", "C3", "C4", "C5", "C6"}, false},
      {"MRG.LGX", merged.Records(), FilteredHeader(merged.WellInfo(), mergedFilters), {"C1", "C2", "C3", "C4"}, true},
  };
  merged.logMode = 11;
  cases.push_back({"MRGUP.LGX",
                   merged.Records(),
                   FilteredHeader(merged.WellInfo(), mergedFilters),
                   {"C1", "C2", "C3", "C4"},
                   true});
  // The JSON array that follows KEY.
  auto field = [](const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos) return std::string();
    std::size_t end = at + key.size() + 3, depth = 0;
    for (; end < json.size(); ++end) {
      if (json[end] == '[') ++depth;
      if (json[end] == ']' && --depth == 0) break;
    }
    return json.substr(at, end + 1 - at);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log log("lasjs_filtered", c.name, c.data, c.hed);
    log.settings.TwelveChannel = c.twelve ? 1 : 0;
    log.settings.FromDepth = std::min(log.header.Startdepth, log.header.EndDepth) - 500;
    log.settings.ToDepth = std::max(log.header.Startdepth, log.header.EndDepth) + 500;
    if (log.header.LogMode == 11) std::swap(log.settings.FromDepth, log.settings.ToDepth);
    LasChannels channels;
    for (const char* name : c.channels) channels.push_back(log.Pick({name}).front());
    const std::string unfiltered = ExportUnfilteredAndFiltered(log, channels);
    const std::string raw = ReadWithLasJs(unfiltered), filtered = ReadWithLasJs(log.settings.LasPath);
    ASSERT_FALSE(raw.empty());
    ASSERT_FALSE(filtered.empty());
    const std::size_t rows = raw.find("\"rowCount\":");
    ASSERT_NE(rows, std::string::npos) << raw;
    EXPECT_NE(filtered.find(raw.substr(rows, raw.find(',', rows) - rows + 1)), std::string::npos) << filtered;
    EXPECT_NE(filtered.find(field(raw, "nulls")), std::string::npos) << raw << "\n" << filtered;
    // Each column's least and greatest value.
    auto ranges = [&](const std::string& json) {
      std::vector<std::pair<double, double>> out;
      std::string text = field(json, "ranges");
      for (char& ch : text)
        if (ch == '[' || ch == ']' || ch == ',' || ch == ':' || ch == '"') ch = ' ';
      std::istringstream in(text.substr(text.find("ranges") + 6));
      for (double lo, hi; in >> lo >> hi;) out.emplace_back(lo, hi);
      return out;
    };
    const auto rawRanges = ranges(raw), filteredRanges = ranges(filtered);
    ASSERT_EQ(rawRanges.size(), c.channels.size() + (c.twelve ? 2 : 1)) << raw;
    ASSERT_EQ(filteredRanges.size(), rawRanges.size()) << filtered;
    for (std::size_t k = 1; k < rawRanges.size(); ++k) {
      EXPECT_GE(filteredRanges[k].first, rawRanges[k].first) << "column " << k << ": " << filtered;
      EXPECT_LE(filteredRanges[k].second, rawRanges[k].second) << "column " << k << ": " << filtered;
    }
  }
}

}  // namespace

#include "logtools/las/las_dialog_model.h"
#include "userfunc/user_function_files.h"

namespace {

TEST(LasDialogModelTest, IntervalsOfferedForALog) {
  struct Case {
    int depthUnit, step;
    std::vector<int> values;
    int selected;
  };
  for (const Case& c : {Case{0, 10, {10, 20, 50, 100}, 0}, Case{0, 25, {50, 100}, 0}, Case{0, 50, {50, 100}, 0},
                        Case{1, 50, {50, 100, 250, 500}, 0}, Case{1, 100, {100, 250, 500}, 0},
                        Case{1, 250, {250, 500}, 0}, Case{0, 1000, {}, 0}}) {
    HeaderInfo header;
    header.DepthUnit = c.depthUnit;
    header.Step = c.step;
    const IntervalChoices choices = LasIntervalChoices(header);
    EXPECT_EQ(choices.values, c.values) << c.depthUnit << "/" << c.step;
    EXPECT_EQ(choices.selected, c.selected) << c.depthUnit << "/" << c.step;
  }
}

TEST(LasDialogModelTest, FromAndToAreCheckedAndRounded) {
  struct Case {
    const char* name;
    int logMode, start, end;
    int from, to, interval;
    int checkedFrom, checkedTo;
  };
  const Case cases[] = {
      {"down, rounded up and down", 12, 100000, 150000, 100030, 149990, 50, 100050, 149950},
      {"down, From beyond the log", 12, 100000, 150000, 160000, 150000, 50, 100000, 150000},
      {"down, From not below To", 12, 100000, 150000, 120000, 110000, 50, 100000, 150000},
      {"up, rounded the other way", 11, 150000, 100000, 149990, 100030, 50, 149950, 100050},
      {"up, To beyond the log", 11, 150000, 100000, 150000, 90000, 50, 150000, 100000},
      {"time log standing still, its time step is no depth step", 10, 100000, 99950, 100000, 99950, 150, 100000, 99950},
      {"time log, typed depths", 10, 100000, 99950, 100030, 99000, 50, 100000, 99950},
  };
  for (const Case& c : cases) {
    HeaderInfo header;
    header.LogMode = c.logMode;
    header.Startdepth = c.start;
    header.EndDepth = c.end;
    EXPECT_EQ(CheckLasFrom(header, c.from, c.to, c.interval), c.checkedFrom) << c.name;
    EXPECT_EQ(CheckLasTo(header, c.from, c.to, c.interval), c.checkedTo) << c.name;
  }
}

TEST(LasDialogModelTest, UserFunctionsOfASondeNeedAnIniAndALibrary) {
  const std::string dir = Scratch("uf_choices");
  Write(dir + "/KSTQ.INI", "[General]\r\nUPName=Plain\r\n");
  Write(dir + "/KSTQ.so", "");
  Write(dir + "/KSTQ3.ini", "[General]\r\nUPName=\r\n");
  Write(dir + "/KSTQ3.so", "");
  Write(dir + "/KSTQ7.INI", "[General]\r\nUPName=No library\r\n");
  Write(dir + "/kstq12.ini", "[General]\r\n");
  Write(dir + "/KSTQ12.DLL", "");
  Write(dir + "/OTHR.INI", "[General]\r\nUPName=Other sonde\r\n");
  Write(dir + "/OTHR.so", "");
  std::vector<std::string> names, libraries;
  for (const qv::UserFunctionChoice& c : qv::FindUserFunctions(dir, "KSTQ")) {
    names.push_back(c.name);
    libraries.push_back(qv::FileNamePart(c.libraryPath));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Plain", "???", "???"}));
  EXPECT_EQ(libraries, (std::vector<std::string>{"KSTQ.so", "KSTQ3.so", "KSTQ12.DLL"}));
  EXPECT_EQ(LasPathFor("/data/run.1/WELL7.LOG"), "/data/run.1/WELL7.LAS");
}

}  // namespace

// A LAS file is no log's, but one named as a log's data file would replace
// that log: while another program holds the log's name (records or repairs
// it) the export is refused before anything is asked or written, and the log
// is byte for byte as it was. A LAS file of its own name is written as ever.
TEST(LasExportTest, ALasNamedAsALogAnotherProgramHoldsIsNotWritten) {
  Log log("las-held", "BH7.LOG", SixChannelRecords(), kSixHeader);
  const std::string shared = log.dir + "/SHARED.LOG";
  Write(shared, "the records another program writes");
  qv::LogNameLock other;
  ASSERT_TRUE(other.Take(qv::LogStemOf(shared)));
  const LasChannels channels = log.Pick({"GR"});
  log.settings.LasPath = shared;
  EXPECT_EQ(ExportLas(&log.settings, &log.header, &channels), qv::kOutputLogInUse);
  EXPECT_EQ(Read(shared), "the records another program writes");
  log.settings.LasPath = log.dir + "/SHARED.LAS";
  EXPECT_EQ(ExportLas(&log.settings, &log.header, &channels), 1);
  EXPECT_EQ(Read(shared), "the records another program writes");
}
