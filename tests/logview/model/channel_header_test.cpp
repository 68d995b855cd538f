/*
 * Checks that WriteChannelHeader turns curve records, track records and a FakeDoc into a log
 * header, read back through ReadCurveRecords, ReadSondeLength, ReadChannelFilters and the
 * user-function readers, and checks HeaderSondeLength's unit conversion. Each test gets its own
 * directory, named after the test, under QV_TEST_TMP or /tmp. The fixture writes the header
 * identity first, so every WriteChannelHeader call adds channels to an existing header. The last
 * test runs DisplayOptions edits through Save before the write, so the header shows the edited
 * records.
 */
#include "logview/model/channel_header.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fake_doc.h"
#include "header/header.h"
#include "header/user_function_ini.h"
#include "logview/model/display_options.h"
#include "platform/text/msgbox.h"
#include "sondedb/records/sonde_length.h"

namespace qv::logview {
namespace {

namespace fs = std::filesystem;
using testing::FakeDoc;
using testing::MakeCurve;

// Binary mode keeps newline bytes as written, so the golden comparison is byte for byte.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ChannelHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("QV_TEST_TMP");
    dir = fs::path(tmp ? tmp : "/tmp") / "curveview_header" /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Removing first means a file left by an earlier run of the same test cannot be read back as
    // if this run wrote it.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Hed() expects the header at this stem followed by hed, so the stem keeps its trailing dot.
    doc.pathStem = (dir / "LOG1.").string();
    // In metric this becomes 1219 in the header and in imperial 372 (see
    // SondeLengthInHeaderUnits).
    doc.sondeLength = 12192;
    tracks.resize(4);
    for (int i = 0; i < 4; ++i) {
      tracks[static_cast<size_t>(i)].order = i;
      tracks[static_cast<size_t>(i)].style = 256;
      // Every track but track 1 has its grid flag set; track 1 also gets type 1 below.
      tracks[static_cast<size_t>(i)].gridFlag = i != 1;
      tracks[static_cast<size_t>(i)].gridStyle = 0x10000004;
    }
    tracks[1].type = 1;
    // The log document marks the header as one of ours before the view adds
    // its channels.
    ASSERT_EQ(WriteHeaderIdent(doc.pathStem), 1);
  }
  fs::path Hed() const { return dir / "LOG1.hed"; }

  fs::path dir;
  FakeDoc doc;
  // Gamma sits on track 0 with channel 1 and a 0..150 scale, and Resistivity spans tracks 2 to 3
  // with channel 3 and a 1..1000 scale.
  std::vector<CurveRecord> curves = {MakeCurve(1, 0, 0, true, 0, "Gamma", 0, 150),
                                     MakeCurve(3, 2, 3, true, 0, "Resistivity", 1, 1000)};
  std::vector<TrackRecord> tracks;
};

TEST_F(ChannelHeaderTest, TwelveChannelLogMatchesGoldenHeader) {
  doc.toolKind = kToolKindTwelveChannel;
  doc.filters[0] = {1, 1, 5, 30, 30};
  ASSERT_EQ(WriteChannelHeader(curves, tracks, &doc), 1);
  // In a twelve-channel log the write also stores the second curve's data offset, 24.
  EXPECT_EQ(curves[1].dataOffset, 24);
  const std::string golden = ReadAll(fs::path(QV_TEST_SOURCE_DIR) / "golden" / "twelve_channel.hed");
  EXPECT_EQ(ReadAll(Hed()), golden);
}

TEST_F(ChannelHeaderTest, SixChannelLogHasNoPlaceholders) {
  // toolKind stays 0 and userFunction false here, so no placeholders or user-function output go
  // in.
  ASSERT_EQ(WriteChannelHeader(curves, tracks, &doc), 1);
  CurveArray back;
  ASSERT_EQ(ReadCurveRecords(doc.pathStem, &back), 1);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0]->description, "Gamma");
  EXPECT_EQ(back[1]->firstTrack, 2);
  EXPECT_EQ(back[1]->lastTrack, 3);
  // FakeDoc starts with library uf.Dll, so an empty string shows that the write called
  // ClearUserLibrary.
  EXPECT_EQ(doc.library, "") << "no user function runs";
  int length = 0;
  ASSERT_EQ(ReadSondeLength(doc.pathStem, &length), 1);
  EXPECT_EQ(length, 1219);
}

TEST_F(ChannelHeaderTest, SondeLengthInHeaderUnits) {
  // Imperial values come out near a thirtysecond of the input, rounded: 12192 gives 371.6 and so
  // 372, while 12171 gives 371. Metric drops the last digit, so 12192 gives 1219.
  EXPECT_EQ(HeaderSondeLength(12192, true), 372) << "371.6 cm rounds";
  EXPECT_EQ(HeaderSondeLength(12171, true), 371);
  EXPECT_EQ(HeaderSondeLength(12192, false), 1219);
  EXPECT_EQ(HeaderSondeLength(0, true), 0);
  EXPECT_EQ(HeaderSondeLength(-3281, true), -100);
}

// Every replay close writes the header's sonde length back from the length the
// document read from it: the round trip must keep every length as it was.
TEST_F(ChannelHeaderTest, SondeLengthSurvivesEveryRewrite) {
  // 100001 lengths in each unit; ASSERT stops at the first length that fails to come back, and the
  // streamed flag tells which unit it was.
  for (bool imperial : {true, false})
    for (int cm = 0; cm <= 100000; ++cm)
      ASSERT_EQ(HeaderSondeLength(qv::CentimetresToThousandths(cm, imperial), imperial), cm) << imperial;
}

TEST_F(ChannelHeaderTest, TimeLogWritesFilterOffsetsAsZero) {
  doc.logMode = kLogModeTime;
  doc.filters[0] = {1, 1, 5, 30, 30};
  ASSERT_EQ(WriteChannelHeader(curves, tracks, &doc), 1);
  // Value-initialised, so any entry the reader leaves alone reads as zero.
  std::array<ChannelFilter, kFilterTableSize> back{};
  ASSERT_EQ(ReadChannelFilters(doc.pathStem, back.data()), 1);
  EXPECT_EQ(back[0].FilterType, 1);
  // The offset written as 30 reads back as 0 in a time log, while the filter type keeps its value
  // 1.
  EXPECT_EQ(back[0].Offset, 0);
}

TEST_F(ChannelHeaderTest, UserFunctionOutputsGoToItsIniFile) {
  doc.userFunction = true;
  doc.live = false;
  // The library lives in the test directory, so its INI can be created beside it.
  doc.library = (dir / "UF1.Dll").string();
  doc.userFilters[0] = {2, 7};
  ASSERT_EQ(WriteChannelHeader(curves, tracks, &doc), 1);
  CurveArray outputs;
  // The INI takes the library's name with the ini extension, as the UF1.ini check in the next test
  // shows.
  ASSERT_EQ(LoadUserFunctionIni(doc.library, &outputs, nullptr), 1);
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0]->description, "Gamma");
  int flag = 0;
  std::string library;
  ASSERT_EQ(ReadUserFunctionInfo(doc.pathStem, &flag, &library), 1);
  EXPECT_EQ(library, doc.library);
  std::array<UserFunctionFilter, kFilterTableSize> filters{};
  // Only the returned table is checked here, not the return value.
  ReadUserFunctionFilters(doc.library, filters.data());
  EXPECT_EQ(filters[0].FilterType, 2);
  EXPECT_EQ(filters[0].FilterWidth, 7);
}

// The function's INI is the function's file, not the log's: one that cannot
// be written leaves the log's header whole, and the fault is told once a log
// however often the log rewrites its header, until a rewrite succeeds.
TEST_F(ChannelHeaderTest, AUserFunctionFileThatCannotBeWrittenIsToldOnceAndCostsTheHeaderNothing) {
  doc.userFunction = true;
  doc.live = false;
  doc.library = (dir / "Userfunction" / "UF1.Dll").string();  // a folder not there: no file can be made
  // Ids() below lists the message ids recorded while boxes exists.
  qv::MessageRecorder boxes;
  EXPECT_EQ(WriteChannelHeader(curves, tracks, &doc), 1);
  // A second write with the same fault must still return 1 and add no message.
  EXPECT_EQ(WriteChannelHeader(curves, tracks, &doc), 1);
  int length = -1;
  ASSERT_EQ(ReadSondeLength(doc.pathStem, &length), 1);
  EXPECT_EQ(length, 1219);
  int flag = 0;
  std::string library;
  ASSERT_EQ(ReadUserFunctionInfo(doc.pathStem, &flag, &library), 1);
  EXPECT_EQ(library, doc.library);
  // Two failing writes, one message.
  EXPECT_EQ(boxes.Ids(), std::vector<unsigned>{32115});

  // Written again, the fault is over; when it comes back it is told again.
  fs::create_directories(dir / "Userfunction");
  // This write succeeds, so the next failure counts as new.
  EXPECT_EQ(WriteChannelHeader(curves, tracks, &doc), 1);
  EXPECT_TRUE(fs::exists(dir / "Userfunction" / "UF1.ini"));
  fs::remove_all(dir / "Userfunction");
  EXPECT_EQ(WriteChannelHeader(curves, tracks, &doc), 1);
  // The fault came back after a success, so a second 32115 follows.
  EXPECT_EQ(boxes.Ids(), (std::vector<unsigned>{32115, 32115}));
}

TEST_F(ChannelHeaderTest, DisplayOptionEditsReachTheHeader) {
  // false opens the unrestricted dialog; Load, Select, Store and Save must run in that order for
  // the edits to reach the records.
  DisplayOptions opts(false, &doc);
  opts.Load(curves, tracks);
  CurveControls k = opts.Select(0);
  k.title = "Natural Gamma";
  k.maximum = 300;
  // reverse sets scaleFlag to 0 in the saved record.
  k.reverse = true;
  opts.Store(0, k);
  opts.Select(1);
  // Curve 1 is selected, so clicking its span's last cell in row 1 narrows it from tracks 2..3 to
  // 2..2.
  EXPECT_FALSE(opts.Click(1, 3).beep);  // track 3 dropped from the span
  // Save copies the dialog's working records into curves and tracks, which the write then reads.
  opts.Save(curves, tracks);
  ASSERT_EQ(WriteChannelHeader(curves, tracks, &doc), 1);
  CurveArray back;
  ASSERT_EQ(ReadCurveRecords(doc.pathStem, &back), 1);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0]->description, "Natural Gamma");
  EXPECT_FLOAT_EQ(back[0]->scaleMaximum, 300);
  EXPECT_EQ(back[0]->scaleFlag, 0);
  EXPECT_EQ(back[1]->lastTrack, 2);
}

}  // namespace
}  // namespace qv::logview
