// The widget-free side of a new log: tool types of sondes and data files,
// free log file names and the channel table.
#include "logdoc/newlog/new_log.h"

#include <gtest/gtest.h>

#include "tests/logdoc/newlog/fixture.h"

namespace {

using newlogtest::Write;

// The fixture as it stands: each test starts with its own folder and copy of the database.
class NewLogTest : public newlogtest::ProgramFolderTest {};

// Traced by the cases: a .log with only a .VDL companion gives 4 and with only a .CBL gives 5,
// while P.log gives 1 without the file existing. An .lgx reads ComStd from its .hed, so 27, 26 and
// 29 give 10, while 30, 25 and a missing header (U) give 8.
TEST_F(NewLogTest, ToolTypeOfDataFilesByExtensionAndCompanionsWhateverTheLetterCase) {
  const std::string dir = folder_ + "/run.1";
  Write(dir + "/F.log", "");
  Write(dir + "/f.Vdl", "");
  Write(dir + "/C.LOG", "");
  Write(dir + "/c.cbl", "");
  Write(dir + "/B.Log", "");  // both companions: the full-wave file wins
  Write(dir + "/b.VDL", "");
  Write(dir + "/b.CBL", "");
  Write(dir + "/S.HED", "[WellInfo]\r\nComStd=27\r\n");
  Write(dir + "/L.hed", "[WellInfo]\r\nComStd=26\r\n");
  Write(dir + "/H.Hed", "[WellInfo]\r\nComStd=29\r\n");
  Write(dir + "/T.hed", "[WellInfo]\r\nComStd=30\r\n");
  Write(dir + "/V.HED", "[WellInfo]\r\nComStd=25\r\n");
  struct Case {
    const char* name;
    int type;
  } const cases[] = {
      {"F.log", 4}, {"C.LOG", 5},  {"B.Log", 4}, {"P.log", 1}, {"S.lgx", 10}, {"L.LGX", 10}, {"H.Lgx", 10},
      {"T.LGX", 8}, {"V.lgx", 8},  {"U.LGX", 8}, {"X.btv", 2}, {"X.BTV", 2},  {"X.CBL", 5},  {"X.cbl", 5},
      {"X.vdl", 4}, {"X.txt", -1}, {"X.", -1},   {"LOG", 1},   {"NODOT", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(qv::GetToolType(dir + "/" + c.name, true), c.type) << c.name;
  // GetComStd reads the companion header; U.LGX has none, so it gives 0.
  EXPECT_EQ(qv::GetComStd(dir + "/S.lgx", true), 27);
  EXPECT_EQ(qv::GetComStd(dir + "/U.LGX", true), 0);
}

// With false the argument is a sonde name looked up in the copied database; an unknown sonde gives
// -1 and 0 and raises no message box.
TEST_F(NewLogTest, ToolTypeAndComStdOfTheShippedSondes) {
  struct Case {
    const char* sonde;
    int type;
    int comStd;
  } const cases[] = {{"KSTQ", 1, 1}, {"BTVS", 2, 12}, {"FWSS", 4, 4},   {"CBLS", 5, 3},
                     {"HPFM", 6, 5}, {"TWCH", 8, 8},  {"SONQ", 10, 26}, {"NONE", -1, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(qv::GetToolType(c.sonde, false), c.type) << c.sonde;
    EXPECT_EQ(qv::GetComStd(c.sonde, false), c.comStd) << c.sonde;
  }
  EXPECT_TRUE(boxes_.empty());
}

// With the database copy gone the lookup fails quietly and gives -1.
TEST_F(NewLogTest, ToolTypeOfASondeIsMinusOneWithoutADatabase) {
  std::filesystem::remove(folder_ + "/SondeDB/quorva.db");
  EXPECT_EQ(qv::GetToolType("KSTQ", false), -1);
}

// A free name is kept; with NEWLOG.LOG and newlog1.log taken, the count ignores case and goes on
// to NEWLOG2.
TEST_F(NewLogTest, UniqueFileNameCountsOnPastTakenNamesWhateverTheirCase) {
  const std::string data = folder_ + "/DATA/";
  std::string name = "NEWLOG";
  qv::MakeUniqueFileName(name, data, "LOG");
  EXPECT_EQ(name, "NEWLOG");
  Write(data + "NEWLOG.LOG", "");
  Write(data + "newlog1.log", "");
  qv::MakeUniqueFileName(name, data, "LOG");
  EXPECT_EQ(name, "NEWLOG2");
}

// A new log of any tool never takes the name of a log of another tool: every
// data file, waveform companion and header of that name counts, in any case.
TEST_F(NewLogTest, UniqueFileNamePassesOverEveryFileOfAnotherLog) {
  struct Case {
    const char* existing;
    const char* proposed;
  } const cases[] = {
      {"NEWLOG.BTV", "NEWLOG1"}, {"newlog.lgx", "NEWLOG1"}, {"NewLog.Cbl", "NEWLOG1"},
      {"NEWLOG.vdl", "NEWLOG1"}, {"NEWLOG.HED", "NEWLOG1"}, {"newlog.hdr", "NEWLOG1"},
      {"NEWLOG.TXT", "NEWLOG"},  {"NEWLOGX.LOG", "NEWLOG"}, {"NEWLOG", "NEWLOG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.existing);
    // Each case gets a folder named after its existing file, so no case sees another's files.
    const std::string data = folder_ + "/DATA/" + c.existing + "/";
    Write(data + c.existing, "another log");
    for (const char* extension : {"LOG", "BTV"}) {
      std::string name = "NEWLOG";
      qv::MakeUniqueFileName(name, data, extension);
      EXPECT_EQ(name, c.proposed) << extension;
      // FileNameTaken agrees with MakeUniqueFileName: the name is taken exactly when it had to
      // change. NEWLOG.TXT, NEWLOGX.LOG and a bare NEWLOG leave it free.
      EXPECT_EQ(qv::FileNameTaken(data, "NEWLOG", extension), std::string(c.proposed) != "NEWLOG");
    }
  }
}

TEST_F(NewLogTest, ChannelTableTakesTheFirstSixteenCurvesWithAChannel) {
  CurveArray curves;
  // Of these five curves only channels 3 and 1 reach the table, so -1, 0 and 17 are passed over.
  for (int ch : {-1, 3, 17, 0, 1}) {
    curves.push_back(std::make_unique<CurveRecord>());
    curves.back()->physicalChannel = ch;
    curves.back()->shortTitle = "C" + std::to_string(ch);
  }
  // The 20 curves on channel 16 fill slots 2 to 15 and the last six are dropped.
  for (int i = 0; i < 20; ++i) {
    curves.push_back(std::make_unique<CurveRecord>());
    curves.back()->physicalChannel = 16;
  }
  std::array<qv::LogChannel, qv::kLogChannels> table;
  // Preset to 99 to show that the fill overwrites the slot.
  table[15].physicalChannel = 99;
  qv::FillChannelTable(curves, table);
  EXPECT_EQ(table[0].shortTitle, "C3");
  EXPECT_EQ(table[1].shortTitle, "C1");
  EXPECT_EQ(table[2].physicalChannel, 16);
  EXPECT_EQ(table[15].physicalChannel, 16);
  // Refilled from two curves, slot 1 reads -1, so a fill clears every slot and keeps nothing from
  // the call before.
  curves.resize(2);
  qv::FillChannelTable(curves, table);
  EXPECT_EQ(table[0].physicalChannel, 3);
  EXPECT_EQ(table[1].physicalChannel, -1);
}

TEST_F(NewLogTest, LogModesOfTheRadioGroup) {
  // Radio index i is checked against expected[i + 1]: the indexes -1 and 4 give 0, and 0 to 3 give
  // 11, 12, 10 and 13.
  const int expected[] = {0, 11, 12, 10, 13, 0};
  for (int i = -1; i <= 4; ++i) EXPECT_EQ(qv::LogModeOfRadio(i), expected[i + 1]) << i;
}

}  // namespace
