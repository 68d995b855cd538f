#include "logtools/engine/merge.h"

#include <gtest/gtest.h>

#include "fixtures.h"
#include "header/header.h"
#include "header/section_access.h"
#include "logtools/engine/staged_output.h"
#include "platform/files/log_name_lock.h"
#include "platform/profile/profile.h"
#include "platform/text/codepage.h"
#include "tests/support/session_code_page.h"
#include "tests/support/test_files.h"

using namespace qvtest;

namespace {

// A Channel%u section as the log documents write them.
std::string ChannelSection(int index, int physical, const std::string& shortTitle, int offset = 0, int filterType = 0,
                           int filterWidth = 1) {
  return "[Channel" + std::to_string(index) + "]\r\nTitle=" + shortTitle + " long\r\nTitleShort=" + shortTitle +
         "\r\nUnit=CPS\r\nPhysicalCh=" + std::to_string(physical) + "\r\nFilterType=" + std::to_string(filterType) +
         "\r\nFilterWidth=" + std::to_string(filterWidth) + "\r\nOffset=" + std::to_string(offset) +
         "\r\nCalFlag=1\r\n";
}

// Slot 0: a six-channel log down from 1000 to 1050, step 10; count k of
// record i is 10 i + k. Slot 1: a twelve-channel log down from 1020 to 1080,
// step 20; channel k of record i holds 100 i + k.
struct TwoLogs {
  std::string dir, a, b;
  explicit TwoLogs(const char* name) : dir(FreshFolder(name)), a(dir + "/A.LOG"), b(dir + "/B.LGX") {
    std::string six;
    for (int i = 0; i < 6; ++i)
      six += SixRecord(0, 50, {static_cast<std::uint16_t>(10 * i + 1), static_cast<std::uint16_t>(10 * i + 2)});
    WriteBytes(a, six);
    WriteHeader(dir + "/A.hed", {.logMode = 12, .startDepth = 1000, .endDepth = 1050, .step = 10, .sonde = "SIXA"},
                ChannelSection(0, 1, "GAM", 0, 2, 5) + ChannelSection(1, 2, "RES"));
    std::string twelve;
    for (int i = 0; i < 4; ++i) {
      std::vector<float> v;
      for (int k = 1; k <= 12; ++k) v.push_back(static_cast<float>(100 * i + k));
      twelve += TwelveRecord(1020 + 20 * i, 5, 0xFFF, 9, v);
    }
    WriteBytes(b, twelve);
    WriteHeader(dir + "/B.hed", {.logMode = 12, .startDepth = 1020, .endDepth = 1080, .step = 20, .sonde = "TWLB"},
                ChannelSection(0, 3, "TMP") + ChannelSection(1, 12, "COND"));
  }
  qv::MergeParameters Params(const std::string& out) const {
    qv::MergeParameters p;
    p.outputPath = out;
    p.headerSource = a;
    p.userLibrary = "/u/MRGE.DLL";
    p.userFlag = 1;
    p.channels = {{"GAM", "Gamma", a, 0, 1, 1, 0}, {"CND", "Conductivity", b, 1, 12, 3, 1}};
    p.channelCount = 2;
    return p;
  }
};

}  // namespace

TEST(Merge, TwoInputsOnTheFinestGrid) {
  TwoLogs logs("merge-two");
  const std::string out = logs.dir + "/M.LGX";
  WriteBytes(logs.dir + "/M.hed", "[Stale]\r\nKey=1\r\n");
  auto p = logs.Params(out);
  ASSERT_EQ(qv::MergeLogFiles(&p), 1);

  std::string bytes = ReadBytes(out);
  ASSERT_EQ(bytes.size(), 9u * 64);  // 1000 to 1080 in steps of 10
  for (int i = 0; i < 9; ++i) {
    const std::size_t o = i * 64;
    const int d = 1000 + 10 * i;
    EXPECT_EQ(Int32At(bytes, o), d) << "depth in header units";
    EXPECT_EQ(Int32At(bytes, o + 4), 0);
    // Each channel's bit is clear where its input holds no reading.
    EXPECT_EQ(Int32At(bytes, o + 8), 0x0FFF & ~(i > 5 ? 1 : 0) & ~(d < 1020 ? 4 : 0)) << "channel mask at " << d;
    EXPECT_EQ(FloatAt(bytes, o + 16), i <= 5 ? 10 * i + 1 : 0) << "output 1 from slot 0 channel 1";
    EXPECT_EQ(FloatAt(bytes, o + 20), 0.0f) << "output 2 is not in use";
    const float b = d < 1020 ? 0.0f : static_cast<float>(100 * ((d - 1020) / 20) + 12);
    EXPECT_EQ(FloatAt(bytes, o + 24), b) << "output 3 from slot 1 channel 12, each record used twice";
  }

  const std::string h = logs.dir + "/M.hed";
  HeaderInfo info;
  ASSERT_EQ(ReadLogHeader(out, nullptr, &info, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(info.Startdepth, 1000);
  EXPECT_EQ(info.EndDepth, 1080);
  EXPECT_EQ(info.Step, 10);
  EXPECT_EQ(info.SondeAbbreviation, "MRGE");
  struct Key {
    const char* section;
    const char* key;
    const char* value;
  };
  const Key keys[] = {
      {"General", "Ident", "QUORVANTA"},
      {"General", "Revision", "V1.5, Build: 406"},
      {"General", "LogType", "2"},
      {"General", "UserProcessFlag", "1"},
      {"General", "UserDLL", "/u/MRGE.DLL"},
      {"General", "SondeLength", "0"},
      {"File1", "FileName", "M.lgx"},
      {"File1", "RecLineSize", "64"},
      {"Channel0", "TitleShort", "DPTH"},
      {"Channel0", "PhysicalCh", "-1"},
      {"Channel1", "DataOffset", "4"},
      {"Channel2", "TitleShort", "GAM"},
      {"Channel2", "Title", "Gamma"},
      {"Channel2", "DataOffset", "16"},
      {"Channel2", "FilterType", "2"},
      {"Channel2", "FilterWidth", "5"},
      {"Channel2", "Offset", "0"},
      {"Channel2", "CalFlag", "1"},
      {"Channel3", "TitleShort", "CND"},
      {"Channel3", "PhysicalCh", "3"},
      {"Channel3", "DataOffset", "24"},
      {"Channel3", "SampleType", "8"},
      {"Stale", "Key", ""},
  };
  for (const auto& k : keys) EXPECT_EQ(qv::GetProfileText(h, k.section, k.key), k.value) << k.section << "." << k.key;
}

// A merged log named, and its channels renamed, in the script of the other
// locale: the merged header holds the data file's name and every title as
// written, and either locale reads them back so.
TEST(Merge, NamesAndTitlesOfEitherScriptReachTheMergedHeaderAsWritten) {
  const qvtest::WesternCodePageAtEnd westernAtEnd;
  const struct {
    int session;
    std::string name, shortTitle, title;
  } cases[] = {
      {qv::kCodePageWestern, "\u30ED\u30B0", "\u4E8C", "\u4E8C Zwei"},
      {qv::kCodePageJapanese, "M\u00FCller", "\u00DCBR", "\u00DCbergang"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qv::SetFileCodePage(c.session);
    TwoLogs logs("merge-scripts");
    const std::string out = logs.dir + "/" + c.name + ".LGX";
    auto p = logs.Params(out);
    p.channels[1].shortTitle = c.shortTitle;
    p.channels[1].title = c.title;
    ASSERT_EQ(qv::MergeLogFiles(&p), 1);
    const std::string h = logs.dir + "/" + c.name + ".hed";
    for (int session : {qv::kCodePageWestern, qv::kCodePageJapanese}) {
      qv::SetFileCodePage(session);
      EXPECT_EQ(qv::GetProfileText(h, "File1", "FileName"), c.name + ".lgx") << session;
      EXPECT_EQ(qv::GetProfileText(h, "Channel3", "TitleShort"), c.shortTitle) << session;
      EXPECT_EQ(qv::GetProfileText(h, "Channel3", "Title"), c.title) << session;
      CurveArray curves;
      ASSERT_EQ(ReadCurveRecords(out, &curves), 1);
      ASSERT_GE(curves.size(), 2u);
      EXPECT_EQ(curves[1]->shortTitle, c.shortTitle);
    }
  }
}

TEST(Merge, AnUpHeaderSourceStepsDownFromTheDeepestDepth) {
  TwoLogs logs("merge-up");
  WriteHeader(logs.dir + "/U.hed", {.logMode = 11, .startDepth = 0, .endDepth = 0, .step = 10});
  auto p = logs.Params(logs.dir + "/M.LGX");
  p.headerSource = logs.dir + "/U.LOG";
  ASSERT_EQ(qv::MergeLogFiles(&p), 1);
  std::string bytes = ReadBytes(logs.dir + "/M.LGX");
  ASSERT_EQ(bytes.size(), 9u * 64);
  EXPECT_EQ(Int32At(bytes, 0), 1080);
  EXPECT_EQ(FloatAt(bytes, 24), 312.0f);
  EXPECT_EQ(Int32At(bytes, 8 * 64), 1000);
  EXPECT_EQ(FloatAt(bytes, 8 * 64 + 16), 1.0f);
}

// The depth counter measures at the sonde's bottom whichever way the log
// runs, so a sensor's reading belongs its offset further up the hole than the
// record, logging down as logging up. A log from 8010 (up: 8060) in steps of
// 10 with a sonde of 300 cm, GAM 50 cm and RES 250 cm above its bottom; GAM
// of record i reads 100 + i, RES 200 + i.
TEST(Merge, EveryReadingLiesItsSensorsOffsetAboveItsRecord) {
  struct Case {
    const char* what;
    int logMode, depthUnit, startDepth, endDepth;  // a header end of 0: a log cut off while recording
    int gamShift, resShift;                        // where each channel's readings move, header units
  };
  const Case cases[] = {
      {"down, metres", 12, 0, 8010, 8060, -500, -2500},
      {"up, metres", 11, 0, 8060, 8010, -500, -2500},
      {"down, cut off while recording", 12, 0, 8010, 0, -500, -2500},
      // 50 and 250 cm are 1640.4 and 8202.1 thousandths of a foot: whole steps
      // of them, as the log's own processing aligns its channels.
      {"down, feet", 12, 1, 8010, 8060, -1640, -8200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = FreshFolder("merge-offset");
    std::string six;
    for (int i = 0; i < 6; ++i)
      six += SixRecord(0, 50, {static_cast<std::uint16_t>(100 + i), static_cast<std::uint16_t>(200 + i)});
    WriteBytes(dir + "/A.LOG", six);
    WriteHeader(dir + "/A.hed",
                {.logMode = c.logMode,
                 .depthUnit = c.depthUnit,
                 .startDepth = c.startDepth,
                 .endDepth = c.endDepth,
                 .step = 10,
                 .sondeLength = 300},
                ChannelSection(0, 1, "GAM", 50) + ChannelSection(1, 2, "RES", 250));
    qv::MergeParameters p;
    p.outputPath = dir + "/M.LGX";
    p.headerSource = dir + "/A.LOG";
    p.channels = {{"GAM", "Gamma", dir + "/A.LOG", 0, 1, 1, 0}, {"RES", "Resistivity", dir + "/A.LOG", 0, 2, 2, 0}};
    p.channelCount = 2;
    ASSERT_EQ(qv::MergeLogFiles(&p), 1);

    // The merged range runs from the shallowest reading to the deepest.
    const int shallowest = 8010 + c.resShift, deepest = 8060 + c.gamShift;
    HeaderInfo info;
    ReadLogHeader(p.outputPath, nullptr, &info, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(info.Startdepth, c.logMode == 11 ? deepest : shallowest);
    EXPECT_EQ(info.EndDepth, c.logMode == 11 ? shallowest : deepest);

    // Record i of the input lies at its depth r; each channel's value shows
    // at r plus its shift in the merged log, on the merged record whose step
    // (taken in the log's direction) holds that depth.
    const std::string merged = ReadBytes(p.outputPath);
    auto valueAt = [&](int depth, std::size_t field) -> float {
      for (std::size_t o = 0; o + 64 <= merged.size(); o += 64) {
        const int past = c.logMode == 11 ? depth - Int32At(merged, o) : Int32At(merged, o) - depth;
        if (past >= 0 && past < 10) return FloatAt(merged, o + field);
      }
      return -1.0f;
    };
    for (int i = 0; i < 6; ++i) {
      const int r = c.logMode == 11 ? 8060 - 10 * i : 8010 + 10 * i;
      EXPECT_EQ(valueAt(r + c.gamShift, 16), 100.0f + i) << "GAM of record " << i;
      EXPECT_EQ(valueAt(r + c.resShift, 20), 200.0f + i) << "RES of record " << i;
    }
  }
}

TEST(Merge, RefusedMergesChangeNothing) {
  TwoLogs logs("merge-refused");
  WriteBytes(logs.dir + "/S.LGX", std::string(2112, '\0'));
  WriteHeader(logs.dir + "/S.hed", {.logMode = 12, .startDepth = 0, .endDepth = 0, .comStd = 27},
              ChannelSection(0, 1, "SON"));
  WriteBytes(logs.dir + "/Z.LOG", SixRecord(0, 50, {1}));
  WriteHeader(logs.dir + "/Z.hed", {.logMode = 12, .startDepth = 0, .endDepth = 100, .step = 0},
              ChannelSection(0, 1, "ZER"));
  // A data file that is a FIFO nobody writes: refused, never waited on.
  qv::test::MakeFifo(logs.dir, "F.LOG");
  WriteHeader(logs.dir + "/F.hed", {.logMode = 12, .startDepth = 0, .endDepth = 100}, ChannelSection(0, 1, "FIF"));
  qv::test::Watchdog watchdog;
  const auto before = Snapshot(logs.dir);
  struct Case {
    const char* what;
    void (*change)(qv::MergeParameters&, const TwoLogs&);
  };
  const Case cases[] = {
      {"output is an input", [](qv::MergeParameters& p, const TwoLogs& l) { p.outputPath = l.b; }},
      {"output shares an input's header",
       [](qv::MergeParameters& p, const TwoLogs& l) { p.outputPath = l.dir + "/A.LGX"; }},
      {"output without extension", [](qv::MergeParameters& p, const TwoLogs& l) { p.outputPath = l.dir + "/M"; }},
      {"sonic input",
       [](qv::MergeParameters& p, const TwoLogs& l) {
         p.channels[1].inputPath = l.dir + "/S.LGX", p.channels[1].inChannel = 1;
       }},
      {"input with step 0",
       [](qv::MergeParameters& p, const TwoLogs& l) {
         p.channels[1].inputPath = l.dir + "/Z.LOG", p.channels[1].inChannel = 1;
       }},
      {"input that is a FIFO",
       [](qv::MergeParameters& p, const TwoLogs& l) {
         p.channels[1].inputPath = l.dir + "/F.LOG", p.channels[1].inChannel = 1;
       }},
      {"no channels", [](qv::MergeParameters& p, const TwoLogs&) { p.channelCount = 0; }},
      {"every channel out of range",
       [](qv::MergeParameters& p, const TwoLogs&) { p.channels[0].inFile = 4, p.channels[1].outChannel = 13; }},
      {"missing header source", [](qv::MergeParameters& p, const TwoLogs& l) { p.headerSource = l.dir + "/none.LOG"; }},
  };
  for (const auto& c : cases) {
    auto p = logs.Params(logs.dir + "/M.LGX");
    c.change(p, logs);
    EXPECT_EQ(qv::MergeLogFiles(&p), 0) << c.what;
    EXPECT_EQ(Snapshot(logs.dir), before) << c.what;
  }
  EXPECT_EQ(qv::MergeLogFiles(nullptr), 0);
}

TEST(Merge, OutOfRangeEntriesAreSkipped) {
  TwoLogs logs("merge-skip");
  auto p = logs.Params(logs.dir + "/M.LGX");
  p.channels.push_back({"BAD", "Bad", logs.a, 7, 1, 2, 0});
  p.channels.push_back({"DUP", "Dup", logs.a, 0, 2, 1, 0});
  p.channelCount = 4;
  ASSERT_EQ(qv::MergeLogFiles(&p), 1);
  EXPECT_EQ(FloatAt(ReadBytes(logs.dir + "/M.LGX"), 16), 1.0f);
  EXPECT_EQ(qv::GetProfileText(logs.dir + "/M.hed", "Channel4", "TitleShort"), "");
}

TEST(Merge, AWriteFailingPartWayLeavesAnEarlierOutputAsItWas) {
  TwoLogs logs("merge-fault");
  // A long second input: 1020 to 61000 in steps of 20 gives a merged file of
  // several writes.
  std::string twelve;
  for (int i = 0; i < 3000; ++i) twelve += TwelveRecord(1020 + 20 * i, 5, 0xFFF, 9, {1, 2});
  WriteBytes(logs.b, twelve);
  WriteHeader(logs.dir + "/B.hed", {.logMode = 12, .startDepth = 1020, .endDepth = 61000, .step = 20},
              ChannelSection(0, 12, "COND"));
  WriteBytes(logs.dir + "/M.LGX", "earlier merge");
  WriteBytes(logs.dir + "/M.hed", "earlier header");
  const auto before = Snapshot(logs.dir);
  for (const char* step : {"write", "rename"}) {
    int calls = 0;
    HookGuard hook([&](std::string_view s, const std::string&) { return s == step && ++calls == 2; });
    auto p = logs.Params(logs.dir + "/M.LGX");
    EXPECT_EQ(qv::MergeLogFiles(&p), 0) << step;
    EXPECT_EQ(Snapshot(logs.dir), before) << step;
  }
}

// A merge onto the name of a log another program records (or repairs) is
// refused with nothing touched, and goes through once the name is free.
TEST(Merge, ALogAnotherProgramHoldsIsNotWrittenOver) {
  TwoLogs logs("merge-held");
  WriteBytes(logs.dir + "/SHARED.LGX", "the records another program writes");
  WriteBytes(logs.dir + "/SHARED.hed", "its header");
  auto p = logs.Params(logs.dir + "/SHARED.LGX");
  {
    qv::LogNameLock other;
    ASSERT_TRUE(other.Take(logs.dir + "/SHARED."));
    const auto before = Snapshot(logs.dir);
    EXPECT_EQ(qv::MergeLogFiles(&p), qv::kOutputLogInUse);
    EXPECT_EQ(Snapshot(logs.dir), before);
  }
  EXPECT_EQ(qv::MergeLogFiles(&p), 1);
}
