/*
 * Tests that user-function INI files round-trip: each test gets scratch paths from Function, saves
 * with SaveUserFunctionIni, compares the exact bytes against text built from kGeneralText and
 * ChannelText, and loads back with LoadUserFunctionIni. A null record or curve list on save makes
 * the writer copy that part from the previous file, which is kept as the .bak backup. Other tests
 * cover code pages, write faults injected through qv::SetFileFaultHook, the rules for reading, and
 * the filter table that ReadUserFunctionFilters and WriteUserFunctionFilters share with the
 * [ChannelN] sections.
 */
#include "header/user_function_ini.h"

#include <gtest/gtest.h>

#include "header/user_function_record.h"
#include "platform/files/atomic_file.h"
#include "platform/text/codepage.h"
#include "tests/header/test_support.h"
#include "tests/support/session_code_page.h"

namespace {

// Sets every field of the curve so a lost or swapped key shows up in the byte comparisons.
// LogicalCh is channel + 10 to match ChannelText, and lineColour 0xFF000080 appears in the file as
// the decimal 4278190208.
std::unique_ptr<CurveRecord> Output(int channel, const char* shortTitle, int first, int last) {
  auto c = std::make_unique<CurveRecord>();
  c->physicalChannel = channel;
  c->shortTitle = shortTitle;
  c->description = std::string("Output ") + shortTitle;
  c->unit = "API";
  c->firstTrack = first;
  c->lastTrack = last;
  c->headerFlag = 1;
  c->scaleFlag = 0;
  c->logicalChannel = channel + 10;
  c->window = 2;
  c->lineColour = 0xFF000080u;
  c->printLineStyle = 3;
  c->scaleMinimum = 0.5f;
  c->scaleMaximum = 1500.0f;
  return c;
}

// Fills every [General] value but UFID, which the file has no key for, so the round trip expects
// UFID 0.
UserFunctionRecord Record() {
  UserFunctionRecord r;
  r.SondeID = 7;
  r.Inputs = 6;
  r.Outputs = 5;
  r.SondeSN = "77";
  r.Abbrev = "KSTQ";
  r.SymName = "Gamma ratio";
  r.FileName = "/opt/quorvanta/Userfunction/KSTQ.Src";
  r.Comment = "test function";
  return r;
}

// Builds the expected bytes of one section: keys in the writer's order, CRLF line ends, and a
// blank line after. In kChannelsText, A, B and C share track 0 and get HeaderLine 0, 1 and 2,
// while D, spanning tracks 2 to 3, is written DisplayTrack=4 and read back as 2 and 3.
std::string ChannelText(int n, int headerLine, int displayTrack, int channel, const char* shortTitle) {
  return "[Channel" + std::to_string(n) +
         "]\r\nInvertScale=0\r\nVisible=1\r\nHeaderLine=" + std::to_string(headerLine) +
         "\r\nDisplayTrack=" + std::to_string(displayTrack) + "\r\nTitle=Output " + shortTitle +
         "\r\nTitleShort=" + shortTitle + "\r\nUnit=API\r\nPhysicalCh=" + std::to_string(channel) +
         "\r\nLogicalCh=" + std::to_string(channel + 10) +
         "\r\nWindow=2\r\nLineColour=4278190208\r\nPrintParameter=3\r\nRangeLeft=0.5\r\nRangeRight=1500\r\n\r\n";
}

const std::string kGeneralText =
    "[General]\r\nIdent=QUORVANTA\r\nSondeID=7\r\nInputs=6\r\nOutputs=5\r\nSondeSerialNo=77\r\n"
    "SondeAbbreviation=KSTQ\r\nUPName=Gamma ratio\r\nUserDLL=/opt/quorvanta/Userfunction/KSTQ.Src\r\n"
    "Comment=test function\r\n\r\n";

// Gives the library, INI and backup the same stem in a scratch folder of the test's own, so the
// INI and .bak paths follow from the library path.
struct Function {
  explicit Function(const std::string& test)
      : dir(ScratchDir(test)), library(dir + "/KSTQ.so"), ini(dir + "/KSTQ.ini"), bak(dir + "/KSTQ.bak") {}
  std::string dir, library, ini, bak;
};

CurveArray Outputs() {
  CurveArray curves;
  curves.push_back(Output(1, "A", 0, 0));
  curves.push_back(Output(2, "B", 0, 0));
  // Channel -1 is skipped and takes no section number, so six curves give five sections and C
  // becomes Channel2.
  curves.push_back(Output(-1, "DEPTH", 0, 0));  // no section, no number
  curves.push_back(Output(3, "C", 0, 0));
  curves.push_back(Output(4, "D", 2, 3));
  curves.push_back(Output(5, "E", 3, 3));
  return curves;
}

const std::string kChannelsText = ChannelText(0, 0, 0, 1, "A") + ChannelText(1, 1, 0, 2, "B") +
                                  ChannelText(2, 2, 0, 3, "C") + ChannelText(3, 0, 4, 4, "D") +
                                  ChannelText(4, 1, 3, 5, "E");

TEST(UserFunctionIniTest, WritesTheRecordAndTheOutputsAndReadsThemBack) {
  Function f("ufini_write");
  const CurveArray curves = Outputs();
  const UserFunctionRecord record = Record();
  // A return of 1 means saved; 0 means failed.
  ASSERT_EQ(SaveUserFunctionIni(f.library, &curves, &record), 1);
  EXPECT_EQ(ReadBytes(f.ini), kGeneralText + kChannelsText);
  EXPECT_FALSE(Exists(f.bak)) << "no previous file, no backup";
  // Checks the file with an outside INI parser as well, not only by its bytes.
  EXPECT_EQ(Crudini(f.ini, "Channel3", "DisplayTrack"), "4");

  CurveArray back;
  UserFunctionRecord read;
  ASSERT_EQ(LoadUserFunctionIni(f.library, &back, &read), 1);
  UserFunctionRecord expected = record;
  expected.UFID = 0;
  EXPECT_EQ(read, expected);
  // Five, not six: the DEPTH curve was never written.
  ASSERT_EQ(back.size(), 5u);
  EXPECT_EQ(back[3]->firstTrack, 2);
  EXPECT_EQ(back[3]->lastTrack, 3);
  EXPECT_EQ(back[3]->lineColour, 0xFF000080u);
  EXPECT_EQ(back[4]->headerLine, 1);
  EXPECT_EQ(back[0]->scaleMaximum, 1500.0f);
}

TEST(UserFunctionIniTest, WhatIsNotGivenComesFromThePreviousFileWhichBecomesTheBackup) {
  Function f("ufini_copy");
  const CurveArray curves = Outputs();
  const UserFunctionRecord record = Record();
  ASSERT_EQ(SaveUserFunctionIni(f.library, &curves, &record), 1);
  const std::string first = ReadBytes(f.ini);

  // With no record, the [General] lines are copied from the previous file, which is moved to the
  // backup first.
  ASSERT_EQ(SaveUserFunctionIni(f.library, &curves, nullptr), 1);
  EXPECT_EQ(ReadBytes(f.ini), first) << "the [General] keys come from the backup";
  EXPECT_EQ(ReadBytes(f.bak), first);

  // With no curves, the [ChannelN] sections are copied from the previous file. Each copy gains a
  // CRLF before it, which the loop below rebuilds.
  ASSERT_EQ(SaveUserFunctionIni(f.library, nullptr, &record), 1);
  std::string withBlanks = kGeneralText;
  for (const std::string& section :
       {ChannelText(0, 0, 0, 1, "A"), ChannelText(1, 1, 0, 2, "B"), ChannelText(2, 2, 0, 3, "C"),
        ChannelText(3, 0, 4, 4, "D"), ChannelText(4, 1, 3, 5, "E")})
    withBlanks += "\r\n" + section;
  EXPECT_EQ(ReadBytes(f.ini), withBlanks) << "each copied section gets one more blank line";
}

// Names in both scripts: the file is written in the session's code page
// while it holds them, else in UTF-8 with its mark; either locale reads them
// back, and a rewrite that copies the previous file's [General] keeps them.
TEST(UserFunctionIniTest, NamesInEitherScriptReadBackUnderEitherLocale) {
  const qvtest::WesternCodePageAtEnd westernAtEnd;
  const struct {
    int session;
    const char *name, *title;
    // Matched as a substring of the written bytes, so one case fixes the encoding the writer
    // picked.
    std::string line;  // the name's line as the file holds it
  } cases[] = {
      {qv::kCodePageWestern, "Z\u00E4hlrate", "Dichte \u00B0", "UPName=Z\xE4hlrate\r\n"},
      {qv::kCodePageJapanese, "\u5BC6\u5EA6", "\u79D2", "UPName=\x96\xA7\x93x\r\n"},
      {qv::kCodePageWestern, "\u5BC6\u5EA6 Z\u00E4hlrate", "\u79D2", "UPName=\xE5\xAF\x86\xE5\xBA\xA6 Z\xC3\xA4hlrate\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The session code page is set before saving, because the writer chooses the file's encoding
    // from it.
    qv::SetFileCodePage(c.session);
    Function f("ufini_scripts");
    CurveArray curves = Outputs();
    curves[0]->description = c.title;
    UserFunctionRecord record = Record();
    record.SymName = c.name;
    ASSERT_EQ(SaveUserFunctionIni(f.library, &curves, &record), 1);
    ASSERT_EQ(SaveUserFunctionIni(f.library, &curves, nullptr), 1);  // [General] copied from the previous file
    const std::string bytes = ReadBytes(f.ini);
    EXPECT_NE(bytes.find(c.line), std::string::npos) << bytes;
    // Reads the same file under both session code pages; either must give back the same UTF-8 name
    // and title.
    for (int session : {qv::kCodePageWestern, qv::kCodePageJapanese}) {
      qv::SetFileCodePage(session);
      CurveArray back;
      UserFunctionRecord read;
      ASSERT_EQ(LoadUserFunctionIni(f.library, &back, &read), 1);
      EXPECT_EQ(read.SymName, c.name) << session;
      ASSERT_FALSE(back.empty());
      EXPECT_EQ(back[0]->description, c.title) << session;
    }
  }
}

// Values that hold "Channel", "SondeID" and similar words must not be taken for keys or section
// headers when a rewrite copies parts of the old file.
TEST(UserFunctionIniTest, CopiesGoByWholeKeyAndSectionNames) {
  // Names, comments and titles that hold the words the copies look for.
  Function f("ufini_names");
  UserFunctionRecord record = Record();
  record.SymName = "Channel ratio";
  record.FileName = "/opt/Channel tools/KSTQ.Src";
  record.Comment = "SondeID 7, Channel 3 over Channel 1";
  CurveArray curves;
  curves.push_back(Output(1, "A", 0, 0));
  curves.back()->description = "Channel sum";
  ASSERT_EQ(SaveUserFunctionIni(f.library, &curves, &record), 1);
  const std::string general =
      "[General]\r\nIdent=QUORVANTA\r\nSondeID=7\r\nInputs=6\r\nOutputs=5\r\nSondeSerialNo=77\r\n"
      "SondeAbbreviation=KSTQ\r\nUPName=Channel ratio\r\nUserDLL=/opt/Channel tools/KSTQ.Src\r\n"
      "Comment=SondeID 7, Channel 3 over Channel 1\r\n\r\n";
  std::string channel = ChannelText(0, 0, 0, 1, "A");
  // 14 is the length of "Title=Output A", which the custom description replaces.
  channel.replace(channel.find("Title=Output A"), 14, "Title=Channel sum");
  ASSERT_EQ(ReadBytes(f.ini), general + channel);

  ASSERT_EQ(SaveUserFunctionIni(f.library, &curves, nullptr), 1);
  EXPECT_EQ(ReadBytes(f.ini), general + channel) << "UPName, UserDLL and Comment are kept";

  ASSERT_EQ(SaveUserFunctionIni(f.library, nullptr, &record), 1);
  // The copied section gets its extra blank line, and the [General] keys are not written twice.
  EXPECT_EQ(ReadBytes(f.ini), general + "\r\n" + channel) << "the [General] keys once, the section as it was";
  UserFunctionRecord read;
  ASSERT_EQ(LoadUserFunctionIni(f.library, nullptr, &read), 1);
  EXPECT_EQ(read.Comment, record.Comment);
}

// Each case fails one step (opening the temporary file, writing it, or renaming it over the INI)
// only for this INI path. The save returns 0, leaves the old bytes in place, and shows exactly one
// message box.
TEST(UserFunctionIniTest, FailedRewriteLeavesThePreviousFile) {
  Function f("ufini_fail");
  WriteBytes(f.ini, kGeneralText);
  const CurveArray curves = Outputs();
  struct Case {
    const char* step;
    const char* box;
  };
  for (Case c :
       {Case{"open", "Can not create Userfunction INI file"}, Case{"write", "Error writing to userfunction INI file."},
        Case{"rename", "Error writing to userfunction INI file."}}) {
    qv::MessageRecorder boxes;
    qv::SetFileFaultHook(
        [&](std::string_view step, const std::string& path) { return step == c.step && path == f.ini; });
    EXPECT_EQ(SaveUserFunctionIni(f.library, &curves, nullptr), 0) << c.step;
    // Cleared before the checks so a failed expectation can not leave the hook set for later
    // tests.
    qv::SetFileFaultHook(nullptr);
    EXPECT_EQ(ReadBytes(f.ini), kGeneralText) << c.step;
    EXPECT_EQ(Texts(boxes), std::vector<std::string>{c.box}) << c.step;
  }
  // A library path with no extension gives no INI path, so the save fails.
  EXPECT_EQ(SaveUserFunctionIni(f.dir + "/NOEXTENSION", &curves, nullptr), 0);
}

TEST(UserFunctionIniTest, ReadingRules) {
  struct Case {
    const char* name;
    // An empty text means the file is not written at all, so the missing-file case needs no
    // content.
    std::string text;  // empty: no file
    int result;
    std::string box;
    std::vector<std::string> titles;
  };
  const std::string ours = "[General]\r\nIdent=QUORVANTA\r\n";
  // Each load starts from one curve titled "kept". A failed load leaves the list untouched; a
  // successful one replaces it with the sections read.
  const Case cases[] = {
      {"missing file", "", 0, "Can not read Userfunction ini file", {"kept"}},
      {"ident in other case",
       "[General]\r\nIdent=Quorvanta\r\n[Channel0]\r\nTitleShort=A\r\n",
       0,
       "Can't read this userfunction INI file version.",
       {"kept"}},
      {"NULL skipped, later sections read",
       ours + "[Channel0]\r\nTitleShort=NULL\r\n[Channel1]\r\nTitleShort=B\r\n",
       1,
       "",
       {"B"}},
      {"a missing section ends the reading",
       ours + "[Channel0]\r\nTitleShort=A\r\n[Channel2]\r\nTitleShort=C\r\n",
       1,
       "",
       {"A"}},
  };
  for (const Case& c : cases) {
    Function f("ufini_read");
    if (!c.text.empty()) WriteBytes(f.ini, c.text);
    CurveArray curves;
    curves.push_back(std::make_unique<CurveRecord>());
    curves[0]->shortTitle = "kept";
    qv::MessageRecorder boxes;
    EXPECT_EQ(LoadUserFunctionIni(f.library, &curves, nullptr), c.result) << c.name;
    std::vector<std::string> titles;
    for (const auto& curve : curves) titles.push_back(curve->shortTitle);
    EXPECT_EQ(titles, c.titles) << c.name;
    EXPECT_EQ(Texts(boxes), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box}) << c.name;
  }
  // Keys missing from [General] do not fail the load; SondeSN and Comment come back as "0".
  Function f("ufini_defaults");
  WriteBytes(f.ini, ours + "SondeID=3\r\n");
  UserFunctionRecord record;
  ASSERT_EQ(LoadUserFunctionIni(f.library, nullptr, &record), 1);
  EXPECT_EQ(record.SondeID, 3u);
  EXPECT_EQ(record.SondeSN, "0");
  EXPECT_EQ(record.Comment, "0");
}

TEST(UserFunctionIniTest, OutputFilters) {
  Function f("ufini_filters");
  // Entries are indexed by PhysicalCh minus one: channel 1 fills entry 0 and channel 16 fills
  // entry 15. Channel 17 and the negative channel fill nothing, and the section with an empty
  // Title is skipped.
  WriteBytes(f.ini,
             "[General]\r\nIdent=QUORVANTA\r\n"
             "[Channel0]\r\nTitle=A\r\nPhysicalCh=1\r\nFilterType=2\r\nFilterWidth=4\r\n"
             "[Channel1]\r\nTitle=B\r\nPhysicalCh=3\r\nFilterType=7\r\nFilterWidth=9\r\n"
             "[Channel2]\r\nTitle=C\r\nPhysicalCh=17\r\nFilterType=1\r\n"
             "[Channel3]\r\nTitle=D\r\nPhysicalCh=16\r\nFilterType=258\r\n"
             // no output has such a number: skipped (its index is never computed)
             "[Channel4]\r\nTitle=E\r\nPhysicalCh=-2147483648\r\nFilterType=1\r\n"
             "[Channel5]\r\nTitle=\r\nPhysicalCh=2\r\nFilterType=1\r\n");
  UserFunctionFilter table[kUserFunctionFilterTableSize];
  // Entry 1 is set beforehand so the test shows that the read clears entries no section fills.
  table[1].FilterType = 3;
  ReadUserFunctionFilters(f.library, table);
  struct Case {
    int entry;
    UserFunctionFilter expected;
  };
  // Channel1's FilterType 7 is above 4 and reads back as type 0, though its width 9 is kept.
  for (Case c : {Case{0, {2, 5}}, Case{1, {0, 0}}, Case{2, {0, 9}}, Case{15, {2, 1}}})
    EXPECT_EQ(table[c.entry], c.expected) << c.entry;

  table[0] = {7, 11};  // above 4: written back as no filter
  table[2] = {1, 3};
  // Writes each entry to the section whose PhysicalCh matches, and updates the table too, as
  // table[0] shows. Channel4 matches no entry and keeps its keys.
  WriteUserFunctionFilters(f.library, table);
  EXPECT_EQ(table[0], (UserFunctionFilter{0, 0}));
  EXPECT_EQ(Crudini(f.ini, "Channel0", "FilterType"), "0");
  EXPECT_EQ(Crudini(f.ini, "Channel0", "FilterWidth"), "0");
  EXPECT_EQ(Crudini(f.ini, "Channel1", "FilterWidth"), "3");
  EXPECT_EQ(Crudini(f.ini, "Channel4", "FilterType"), "1");
  EXPECT_EQ(Crudini(f.ini, "Channel4", "FilterWidth"), "<missing>");

  qv::MessageRecorder boxes;
  Function missing("ufini_filters_missing");
  table[2] = {1, 3};
  // With no file, the read clears the table and shows one box; the write that follows creates no
  // file.
  ReadUserFunctionFilters(missing.library, table);
  EXPECT_EQ(table[2], UserFunctionFilter{});
  EXPECT_EQ(Texts(boxes), std::vector<std::string>{"Can not read Userfunction ini file"});
  WriteUserFunctionFilters(missing.library, table);
  EXPECT_FALSE(Exists(missing.ini));
}

}  // namespace
