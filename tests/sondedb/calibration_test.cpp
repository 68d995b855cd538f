/*
 * Tests loading, recording and saving sonde calibrations against the sdbtest database fixture,
 * with a calibration folder that SetUp seeds from the shipped Default.cal template. Loading opens
 * the sonde's recordset by abbreviation and fills a CalibrationSet from its SONDE and CHANNEL rows
 * plus the .cal profile file, making that file from the template on first use. Saving writes
 * coefficients into the .cal file and appends to a .hst history, and both are compared byte for
 * byte with golden files. Several tests repeat under each screen locale to check that names beyond
 * ASCII are used as the file system spells them.
 */
#include <unistd.h>

#include "platform/files/paths.h"
#include "platform/text/strings.h"
#include "sondedb/calibration.h"
#include "sondedb/lookups.h"
#include "tests/sondedb/fixture.h"
#include "tests/support/screen_locales.h"

namespace {

// Builds a time_t from local calendar fields; tm_isdst -1 lets mktime decide daylight saving.
// Loaded calibration dates always carry the time 01:01:01, which is why most callers pass 1, 1, 1.
std::time_t LocalTime(int y, int m, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900, tm.tm_mon = m - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = s;
  tm.tm_isdst = -1;
  return mktime(&tm);
}

// Reads an expected file from the golden folder of the test source tree.
std::string Golden(const char* name) { return sdbtest::ReadFile(std::string(QV_TEST_SOURCE_DIR "/golden/") + name); }

class Calibration : public sdbtest::SondeDbTest {
 protected:
  void SetUp() override {
    SondeDbTest::SetUp();
    // Creates the calibration folder before each test and ignores mkdir failing when it already
    // exists, then copies the template in as Default.cal.
    mkdir(qv::CalibrationFolder().c_str(), 0755);
    sdbtest::WriteFile(qv::JoinPath(qv::CalibrationFolder(), "Default.cal"),
                       sdbtest::ReadFile(QV_TEST_SOURCE_DIR "/../../resources/Calibration/Default.cal"));
  }
  std::string CalPath(const std::string& name) { return qv::JoinPath(qv::CalibrationFolder(), name); }
  // Opens the sonde's recordset by abbreviation with an empty serial number and returns
  // LoadSondeCalibration's result, or 0 together with a failed expectation when no recordset is
  // returned.
  int Load(const std::string& abbreviation, CalibrationSet& set) {
    auto rs = qv::OpenSondeRecordset(abbreviation, "");
    EXPECT_TRUE(rs);
    return rs ? qv::LoadSondeCalibration(rs.get(), &set) : 0;
  }
};

TEST_F(Calibration, FirstLoadMakesTheFileFromTheTemplate) {
  Sql("INSERT INTO SONDE (Sonde, Name, Abbreviation, SerialNumber) VALUES (1, 'Natural Gamma', 'KSTQ', '77')");
  // Channel row 7 is calibratable (regime 4, two points, validity 180, dated); row 8 is raw, with
  // no points, a validity of -1 and a NULL date.
  Sql("INSERT INTO CHANNEL (CHANNEL, SONDE, CHANNELPHYSIC, CHANNELLOGIC, REGIME, FORMULA, CalibrationPoints, Unit,"
      " HeaderShort, NEXTUPDATE, LASTUPDATE) VALUES (7, 1, 2, 2, 4, 1, 2, 'API', 'GR', 180, '2005-03-07'),"
      " (8, 1, 1, 1, 0, 1, 0, 'cps', 'RAW', -1, NULL)");
  CalibrationSet set;
  ASSERT_EQ(Load("KSTQ", set), 1);
  EXPECT_TRUE(boxes_.empty());
  // The first load builds the file name from the abbreviation and the serial number, KSTQ plus 77,
  // and stores it in CALIBFILE.
  EXPECT_EQ(Value("SELECT * FROM SONDE", "CALIBFILE"), "KSTQ77");
  EXPECT_EQ(set.filePath, CalPath("KSTQ77.cal"));
  EXPECT_EQ(set.sondeName, "Natural Gamma");
  EXPECT_EQ(qv::GetProfileText(set.filePath, "General", "Sonde"), "KSTQ");
  EXPECT_EQ(qv::GetProfileText(set.filePath, "General", "SerialNo"), "77");
  ASSERT_EQ(set.channels.size(), 2u);
  // Channels come in logical order, so the raw channel with logical 1 is first even though its row
  // id, 8, is higher.
  const ChannelCalibration& raw = *set.channels[0];  // logical channel order
  EXPECT_EQ(raw.shortTitle, "RAW");
  EXPECT_EQ(raw.calibratable, 0);
  // With zero calibration points there is no coefficient block at all.
  EXPECT_FALSE(raw.coefficients);
  // A NULL LASTUPDATE reads as 1 January 1997.
  EXPECT_EQ(raw.calibrationDate, LocalTime(1997, 1, 1, 1, 1, 1));
  const ChannelCalibration& gr = *set.channels[1];
  EXPECT_EQ(gr.channelRowId, 7);
  EXPECT_EQ(gr.physicalChannel, 2);
  EXPECT_EQ(gr.calibratable, 1);
  EXPECT_EQ(gr.validity, 180);
  EXPECT_EQ(gr.unit, "API");
  ASSERT_TRUE(gr.coefficients);
  // The file freshly made from the template gives physical channel 2 the identity polynomial.
  EXPECT_EQ(*gr.coefficients, (Coefficients{0, 1, 0, 0}));
  EXPECT_EQ(gr.calibrationDate, LocalTime(2005, 3, 7, 1, 1, 1));
  std::string name;
  EXPECT_EQ(qv::GetSondeCalibFileName(name, "KSTQ", "77"), 1);
  EXPECT_EQ(name, "KSTQ77");
}

TEST_F(Calibration, CoefficientsFromTheFile) {
  // Channel 1 has four distinct coefficients and channels 2 to 6 the identity; channel 7 has only
  // two, and channel 8 has four, the first written in exponent form.
  std::string cal = "[Channel1]\r\nCoefficient0=1\r\nCoefficient1=2\r\nCoefficient2=3\r\nCoefficient3=4\r\n";
  for (int n = 2; n <= 6; ++n) cal += "[Channel" + std::to_string(n) + "]\r\nCoefficient0=0\r\nCoefficient1=1\r\n"
                                      "Coefficient2=0\r\nCoefficient3=0\r\n";
  cal += "[Channel7]\r\nCoefficient0=5\r\nCoefficient1=6\r\n";
  cal += "[Channel8]\r\nCoefficient0=-2.5e-3\r\nCoefficient1=7\r\nCoefficient2=8\r\nCoefficient3=9\r\n";
  sdbtest::WriteFile(CalPath("Custom.cal"), cal);
  // CALIBFILE holds lower-case custom while the file on disk is Custom.cal.
  Sql("INSERT INTO SONDE (Sonde, Abbreviation, CALIBFILE) VALUES (1, 'CUS', 'custom')");
  struct Case {
    int physical, points;
    bool block;
    Coefficients want;
  } cases[] = {
      {1, 4, true, {1, 2, 3, 4}},   {7, 3, true, {0, 1, 0, 0}},   // Coefficient2 missing: identity
      {7, 2, true, {5, 6, 0, 0}},   {9, 1, true, {0, 0, 0, 0}},   // one point, nothing there: c0 = 0 only
      {8, 9, true, {-2.5e-3, 7, 8, 9}},                           // more points than slots: four read
      {1, 0, false, {}},
  };
  // Row ids from 100 also serve as logical channel numbers, so the loaded order matches the order
  // of the cases.
  int row = 100;
  for (const auto& c : cases) {
    const std::string id = std::to_string(row++);
    Sql("INSERT INTO CHANNEL (CHANNEL, SONDE, CHANNELPHYSIC, CHANNELLOGIC, CalibrationPoints) VALUES (" + id +
        ", 1, " + std::to_string(c.physical) + ", " + id + ", " + std::to_string(c.points) + ")");
  }
  CalibrationSet set;
  ASSERT_EQ(Load("CUS", set), 1);
  EXPECT_EQ(set.filePath, CalPath("Custom.cal"));  // found whatever its letter case
  EXPECT_TRUE(boxes_.empty());
  ASSERT_EQ(set.channels.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Only the case with zero points leaves a channel without a coefficient block.
    ASSERT_EQ(static_cast<bool>(set.channels[i]->coefficients), cases[i].block) << i;
    if (cases[i].block) {
      EXPECT_EQ(*set.channels[i]->coefficients, cases[i].want) << i;
    }
  }
  double block[4] = {9, 9, 9, 9};
  // An empty path fails with 0; a missing file asked for zero points returns 1 and leaves the
  // caller's block untouched.
  EXPECT_EQ(qv::LoadCalibCoeffs("", 1, 1, block), 0);
  EXPECT_EQ(qv::LoadCalibCoeffs(CalPath("none.cal"), 0, 1, block), 1);
  EXPECT_EQ(block[0], 9);
}

TEST_F(Calibration, IncompleteFileIsKeptAndReported) {
  std::string cal;
  for (int n = 1; n <= 6; ++n) {
    cal += "[Channel" + std::to_string(n) + "]\r\nCoefficient0=0\r\nCoefficient1=1\r\nCoefficient2=0\r\n";
    // Channel 5 lacks Coefficient3, which makes the file incomplete.
    if (n != 5) cal += "Coefficient3=0\r\n";
  }
  sdbtest::WriteFile(CalPath("OLD.cal"), cal);
  Sql("INSERT INTO SONDE (Sonde, Abbreviation, CALIBFILE) VALUES (1, 'OLD', 'OLD')");
  CalibrationSet set;
  ASSERT_EQ(Load("OLD", set), 1);
  // The load still succeeds but shows two boxes, the text of resource 32278 followed by 32046 and
  // then a Common Error box, and it does not rewrite the file.
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].text, qv::LoadString(32278) + qv::LoadString(32046));
  EXPECT_EQ(boxes_[1].caption, "Common Error");
  EXPECT_EQ(sdbtest::ReadFile(CalPath("OLD.cal")), cal);
}

TEST_F(Calibration, CalibrationDates) {
  Sql("INSERT INTO SONDE (Sonde, Abbreviation, CALIBFILE) VALUES (1, 'D', 'D')");
  // Writing one coefficient per channel makes D.cal exist under the CALIBFILE name, so no file is
  // made from the template.
  for (int n = 1; n <= 6; ++n)
    qv::WritePrivateProfileString(("Channel" + std::to_string(n)).c_str(), "Coefficient0", "0", CalPath("D.cal"));
  // Slashes, dots and backslashes all separate month/day/year, the two-digit years 05 and 99 land
  // in 2005 and 1999, ISO order is read too, and 13/40/1960 comes back as 31 December 1970.
  struct Case {
    const char* stored;
    int y, m, d;
  } cases[] = {
      {"'12/31/1997'", 1997, 12, 31},
      {"'13/40/1960'", 1970, 12, 31},
      {"'12.31.1997'", 1997, 12, 31},
      {"'12\\31\\1997'", 1997, 12, 31},
      {"NULL", 1997, 1, 1},
      {"'03/07/05'", 2005, 3, 7},
      {"'12/31/99'", 1999, 12, 31},
      {"'2031-05-04'", 2031, 5, 4},
      // Without its separators the date is not known: read like an empty one.
      {"'12/31'", 1997, 1, 1},
      {"'31 Dec 05'", 1997, 1, 1},
      {"'x'", 1997, 1, 1},
  };
  for (const auto& c : cases) {
    // Each case replaces the only channel row, so the set always holds exactly one channel.
    Sql("DELETE FROM CHANNEL; INSERT INTO CHANNEL (SONDE, CHANNELPHYSIC, LASTUPDATE) VALUES (1, 1, " +
        std::string(c.stored) + ")");
    CalibrationSet set;
    ASSERT_EQ(Load("D", set), 1) << c.stored;
    ASSERT_EQ(set.channels.size(), 1u);
    EXPECT_EQ(set.channels[0]->calibrationDate, LocalTime(c.y, c.m, c.d, 1, 1, 1)) << c.stored;
  }
  // A date without its separators costs none of the channels after it.
  Sql("DELETE FROM CHANNEL; INSERT INTO CHANNEL (SONDE, CHANNELPHYSIC, CHANNELLOGIC, LASTUPDATE) VALUES"
      " (1, 1, 1, '03/07/05'), (1, 2, 2, '12/31'), (1, 3, 3, '01/02/2003')");
  CalibrationSet set;
  ASSERT_EQ(Load("D", set), 1);
  ASSERT_EQ(set.channels.size(), 3u);
  // The middle channel's date without separators falls back to 1 January 1997, while the third
  // channel still loads with its own physical channel and date.
  EXPECT_EQ(set.channels[1]->calibrationDate, LocalTime(1997, 1, 1, 1, 1, 1));
  EXPECT_EQ(set.channels[2]->physicalChannel, 3);
  EXPECT_EQ(set.channels[2]->calibrationDate, LocalTime(2003, 1, 2, 1, 1, 1));
}

TEST_F(Calibration, FinishedCalibrationIsRecorded) {
  // The update finds the CHANNEL row by its id; no SONDE row exists yet.
  Sql("INSERT INTO CHANNEL (CHANNEL, SONDE, Unit) VALUES (7, 1, 'cps')");
  ChannelCalibration rec;
  rec.channelRowId = 7;
  rec.unit = "mm";
  ASSERT_EQ(qv::UpdateCalibratedChannel(&rec), 1);
  EXPECT_EQ(Value("SELECT * FROM CHANNEL", "Unit"), "mm");
  // Recording writes the unit and today's date as two-digit month/day/year.
  EXPECT_EQ(Value("SELECT * FROM CHANNEL", "LASTUPDATE"), qv::FormatFileDate("%m/%d/%y", std::time(nullptr)));
  // Read back with its century.
  Sql("INSERT INTO SONDE (Sonde, Abbreviation, CALIBFILE) VALUES (1, 'U', 'U')");
  // The sonde row is added only now so the same channel can be loaded back, with zero points so no
  // coefficient block is read.
  Sql("UPDATE CHANNEL SET CHANNELPHYSIC = 1, CalibrationPoints = 0");
  CalibrationSet set;
  ASSERT_EQ(Load("U", set), 1);
  std::tm now{};
  const std::time_t t = std::time(nullptr);
  localtime_r(&t, &now);
  // The two-digit year written above reads back in the current century.
  EXPECT_EQ(set.channels[0]->calibrationDate, LocalTime(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, 1, 1, 1));
  rec.channelRowId = 99;
  // An unknown row id and a null record both return 0.
  EXPECT_EQ(qv::UpdateCalibratedChannel(&rec), 0);
  EXPECT_EQ(qv::UpdateCalibratedChannel(nullptr), 0);
}

TEST_F(Calibration, SavedFilesMatchTheGoldenOnes) {
  CalibrationSet set;
  set.filePath = CalPath("KSTQ77.cal");
  set.abbreviation = "KSTQ";
  set.serialNumber = "77";
  sdbtest::WriteFile(set.filePath, sdbtest::ReadFile(CalPath("Default.cal")));
  ChannelCalibration rec;
  rec.physicalChannel = 2;
  rec.method = kMethodPolynom;
  rec.validity = 180;
  rec.unit = "mm";
  rec.shortTitle = "CAL";
  rec.coefficients = Coefficients{12.5, 0.0625, -1.5e-7, 0};
  qv::CalibrationMeasurement m;
  m.regime = 7;
  m.pointCount = 3;
  m.references[0] = 76.2, m.references[1] = 152.4, m.references[2] = 254;
  m.counts[0] = 1020, m.counts[1] = 2210, m.counts[2] = 3950;

  qv::CalibrationHistory history;
  ASSERT_TRUE(history.Open(set.filePath, LocalTime(2005, 3, 7, 9, 30, 0)));
  // The history path is the .cal path with the extension replaced by .hst.
  EXPECT_EQ(history.Path(), CalPath("KSTQ77.hst"));
  // First save: the template was never saved, so nothing is logged.
  ASSERT_TRUE(qv::SaveChannelCalibration(set, rec, m, &history, LocalTime(2005, 3, 7, 12, 0, 0)));
  // Saving stamps the record with the time passed in.
  EXPECT_EQ(rec.calibrationDate, LocalTime(2005, 3, 7, 12, 0, 0));
  // Second save, another day, the near/far regime on channel 3.
  ChannelCalibration nf;
  nf.physicalChannel = 3;
  nf.method = 9;  // unknown codes are saved as the cubic they are
  nf.validity = 30;
  nf.shortTitle = "NEU";
  qv::CalibrationMeasurement m2;
  m2.regime = 2;
  m2.pointCount = 2;
  // The near/far regime carries near and far counts and an expected ratio instead of reference
  // points.
  m2.nearCount = 6000, m2.farCount = 12000, m2.expectedRatio = 2.5;
  ASSERT_TRUE(qv::SaveChannelCalibration(set, nf, m2, &history, LocalTime(2005, 4, 1, 8, 0, 0)));
  history.Close();
  // Both files, after the two saves, must equal the golden copies byte for byte.
  EXPECT_EQ(sdbtest::ReadFile(set.filePath), Golden("KSTQ77.cal"));
  EXPECT_EQ(sdbtest::ReadFile(history.Path()), Golden("KSTQ77.hst"));
  EXPECT_TRUE(boxes_.empty());
}

// A sonde whose abbreviation goes beyond ASCII, under either code page: its
// calibration file is made under the name as the file system spells it, and
// the calibration saved into it is what the next load, and the new log's look
// for the sonde's file, find.
TEST_F(Calibration, AFileNamedFromTheDatabaseIsFoundAgain) {
  qvtest::InEachScreenLocale([&](const qvtest::ScreenLocale& l) {
    Sql("DELETE FROM CHANNEL");
    Sql("DELETE FROM SONDE");
    boxes_.clear();
    // The abbreviation is written in the form Stored gives, while the file is expected under
    // OnDisk's spelling of the same name followed by the serial number 77.
    const std::string abbreviation = qvtest::Stored(l.logName);
    Sql("INSERT INTO SONDE (Sonde, Name, Abbreviation, SerialNumber) VALUES (1, 'Gamma', '" + abbreviation +
        "', '77')");
    Sql("INSERT INTO CHANNEL (CHANNEL, SONDE, CHANNELPHYSIC, CHANNELLOGIC, REGIME, FORMULA, CalibrationPoints, Unit,"
        " HeaderShort, NEXTUPDATE) VALUES (7, 1, 1, 1, 4, 1, 2, 'API', 'GR', 180)");
    CalibrationSet set;
    ASSERT_EQ(Load(abbreviation, set), 1);
    EXPECT_EQ(set.filePath, CalPath(qvtest::OnDisk(l.logName) + "77.cal"));
    EXPECT_TRUE(qv::FileExists(set.filePath));
    ChannelCalibration& gr = *set.channels.at(0);
    gr.coefficients = Coefficients{-3.5, 1.25, 0, 0};
    qv::CalibrationMeasurement m;
    m.regime = 4;
    m.pointCount = 2;
    // No history is passed, so this save writes only the .cal file.
    ASSERT_TRUE(qv::SaveChannelCalibration(set, gr, m, nullptr, LocalTime(2026, 3, 7, 12, 0, 0)));

    CalibrationSet again;
    ASSERT_EQ(Load(abbreviation, again), 1);
    // No box on the second load shows that the existing file was found rather than made again from
    // the template.
    EXPECT_TRUE(boxes_.empty()) << "no new file made from the template";
    EXPECT_EQ(again.filePath, set.filePath);
    EXPECT_EQ(*again.channels.at(0)->coefficients, (Coefficients{-3.5, 1.25, 0, 0}));
    std::string name;
    ASSERT_EQ(qv::GetSondeCalibFileName(name, abbreviation, "77"), 1);
    // The name GetSondeCalibFileName returns resolves to the same path the load used.
    EXPECT_EQ(qv::CalibrationFilePath(name), set.filePath);
  });
}

// The boxes name the history file as the file system spells it, in a folder
// named in the script of the program's locale.
TEST_F(Calibration, HistoryAndFileFailuresAreReported) {
  qvtest::InEachScreenLocale([&](const qvtest::ScreenLocale& l) {
    boxes_.clear();
    CalibrationSet set;
    // The locale folder is never created, so nothing can be written under it.
    set.filePath = folder_ + "/" + qvtest::OnDisk(l.logName) + "/X.cal";
    qv::CalibrationHistory history;
    // Opening fails with a create box and then an open box, each naming the .hst path as the file
    // system spells it.
    EXPECT_FALSE(history.Open(set.filePath, 0));
    ASSERT_EQ(boxes_.size(), 2u);
    const QString hst = qv::QFileName(folder_ + "/" + qvtest::OnDisk(l.logName) + "/X.hst");
    EXPECT_EQ(qv::QStr(boxes_[0].text), "Can't create file " + hst + ".");
    EXPECT_EQ(qv::QStr(boxes_[1].text), "Can't open file " + hst + ".");
    ChannelCalibration rec;
    rec.physicalChannel = 1;
    // Saving into the same missing folder fails as well.
    EXPECT_FALSE(qv::SaveChannelCalibration(set, rec, {}, &history, 0));
  });
}

}  // namespace
