#include "logtools/ui/depth_shift_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <deque>
#include <filesystem>

#include "../engine/fixtures.h"
#include "header/header.h"
#include "header/section_access.h"
#include "logdoc/document/disk_causes.h"
#include "platform/files/atomic_file.h"
#include "logtools/ui/file_dialog.h"
#include "platform/files/log_name.h"
#include "platform/files/log_name_lock.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "tests/support/test_files.h"
#include "tests/support/unprivileged.h"
#include "ui_fakes.h"

using namespace qvtest;

namespace {

struct Ui : DialogFakes {
  qv::DepthShift dialog;
  template <class T>
  T* Control(int id) {
    return FindControl<T>(dialog, id);
  }
  std::string Text(int id) { return Control<QLabel>(id)->text().toStdString(); }
  void Click(int id) { Control<QPushButton>(id)->click(); }
  void SelectInput(const std::string& path) {
    files.push_back(path);
    Click(3391);
  }
};

std::string TwelveChannels() {
  std::string s;
  for (int i = 0; i < 12; ++i)
    s += "[Channel" + std::to_string(i) + "]\r\nTitle=t\r\nTitleShort=C" + std::to_string(i + 1) +
         "\r\nPhysicalCh=" + std::to_string(i + 1) + "\r\n";
  return s;
}

}  // namespace

TEST(DepthShiftDialog, SelectingTheInputSetsNamesUnitsAndChannels) {
  std::string dir = FreshFolder("dlg-shift-select");
  WriteBytes(dir + "/T.LOG", "");
  WriteHeader(dir + "/T.hed", {.logMode = 10});
  WriteBytes(dir + "/S.LOG", SixRecord(0, 50, {1}));
  WriteHeader(dir + "/S.hed", {.logMode = 12, .depthUnit = 1, .startDepth = 0, .endDepth = 10}, TwelveChannels());
  Ui ui;
  EXPECT_EQ(ui.Text(3389), "--- No Selection ---");
  EXPECT_EQ(ui.Text(3418), "M");
  EXPECT_FALSE(ui.Control<QLineEdit>(3394)->isEnabled());

  ui.SelectInput(dir + "/T.LOG");
  EXPECT_EQ(ui.boxes, std::vector<std::string>{qv::LoadString(32431)});
  EXPECT_EQ(ui.Text(3389), "");
  EXPECT_TRUE(ui.dialog.Request().inputPath.empty());

  ui.SelectInput(dir + "/S.LOG");
  EXPECT_EQ(ui.Text(3389), "S.LOG");
  EXPECT_EQ(ui.Text(3390), "S.LOG");
  EXPECT_EQ(ui.Text(3418), "feet.");
  EXPECT_EQ(ui.Text(3406), "C1");
  EXPECT_EQ(ui.Text(3411), "C6");
  EXPECT_EQ(ui.Text(3412), "------") << "a six-channel log has six channels";
  EXPECT_FALSE(ui.Control<QLineEdit>(3394)->isEnabled()) << "complete-log mode";
  EXPECT_TRUE(ui.Control<QLineEdit>(3393)->isEnabled());
  ui.Control<QRadioButton>(3388)->click();
  EXPECT_TRUE(ui.Control<QLineEdit>(3394)->isEnabled());
  EXPECT_TRUE(ui.Control<QLineEdit>(3399)->isEnabled());
  EXPECT_FALSE(ui.Control<QLineEdit>(3400)->isEnabled());
  EXPECT_FALSE(ui.Control<QLineEdit>(3393)->isEnabled());
  // Cancel keeps the output shown: the input's own file.
  ui.files.push_back(std::nullopt);
  ui.Click(3392);
  EXPECT_EQ(ui.Text(3390), "S.LOG");
  EXPECT_EQ(ui.dialog.Request().outputPath, dir + "/S.LOG");
}

TEST(DepthShiftDialog, StartConvertsOffsetsAndReports) {
  std::string dir = FreshFolder("dlg-shift-start");
  WriteBytes(dir + "/S.LOG", SixRecord(0, 50, {1}));
  WriteHeader(dir + "/S.hed", {.logMode = 12, .startDepth = 0, .endDepth = 10});
  struct Case {
    const char* typed;
    int startDepth;  // -1: refused before anything is written
  };
  const Case cases[] = {{"1.5", 1500},  {"0.0019", 1}, {"1.005", 1005}, {"-2", -2000},
                        {"1000.5", -1}, {"-1001", -1}, {"abc", -1},     {"1,5", -1}};
  for (const auto& c : cases) {
    Ui ui;
    ui.SelectInput(dir + "/S.LOG");
    std::filesystem::remove(dir + "/OUT.LOG");
    std::filesystem::remove(dir + "/OUT.hed");
    ui.files.push_back(dir + "/OUT.LOG");
    ui.Click(3392);
    ui.Control<QLineEdit>(3393)->setText(c.typed);
    ui.Click(3419);
    ASSERT_EQ(ui.boxes.size(), 1u) << c.typed;
    if (c.startDepth == -1) {
      EXPECT_EQ(ui.boxes[0], "Please enter a number between -1000 and 1000.") << c.typed;
      EXPECT_FALSE(std::filesystem::exists(dir + "/OUT.LOG")) << c.typed;
      continue;
    }
    EXPECT_EQ(ui.boxes[0], qv::LoadString(32430)) << c.typed;
    HeaderInfo info;
    ASSERT_EQ(ReadLogHeader(dir + "/OUT.LOG", nullptr, &info, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(info.Startdepth, c.startDepth) << c.typed;
  }
}

// The output's name follows the rule of the New Log wizard: a name no log
// may have is refused with the wizard's reason, and the dialog comes again.
TEST(DepthShiftDialog, TheOutputNameFollowsTheNewLogRule) {
  std::string dir = FreshFolder("dlg-shift-names");
  WriteBytes(dir + "/S.LOG", SixRecord(0, 50, {1}));
  WriteHeader(dir + "/S.hed", {.logMode = 12, .startDepth = 0, .endDepth = 10});
  Ui ui;
  ui.SelectInput(dir + "/S.LOG");
  ui.files = {dir + "/.SHIFTED.LOG", dir + "/SHIFT|ED.LOG", dir + "/SHIFTED.LOG"};
  ui.Click(3392);
  EXPECT_EQ(ui.boxes, (std::vector<std::string>{qv::LoadString(34122), qv::LogNameRefusal("SHIFT|ED")}));
  EXPECT_EQ(ui.Text(3390), "SHIFTED.LOG");
  ui.boxes.clear();
  ui.Click(3419);
  EXPECT_EQ(ui.boxes, std::vector<std::string>{qv::LoadString(32430)});
  EXPECT_FALSE(std::filesystem::exists(dir + "/.SHIFTED.LOG"));
}

TEST(DepthShiftDialog, StartWithoutALogAsksForOne) {
  Ui ui;
  ui.Click(3419);  // no input chosen
  EXPECT_EQ(ui.boxes, std::vector<std::string>{qv::LoadString(37223)});
}

TEST(DepthShiftDialog, AnOutputNameWithoutExtensionGetsTheInputsExtension) {
  std::string dir = FreshFolder("dlg-shift-ext");
  WriteBytes(dir + "/S.LGX", std::string(64, '\0'));
  WriteHeader(dir + "/S.hed", {.logMode = 12, .startDepth = 0, .endDepth = 10});
  Ui ui;
  ui.SelectInput(dir + "/S.LGX");
  ui.files.push_back(dir + "/shifted");
  ui.Click(3392);
  EXPECT_EQ(ui.Text(3390), "shifted.LGX");
  EXPECT_EQ(ui.dialog.Request().outputPath, dir + "/shifted.LGX");
  ui.Click(3419);
  EXPECT_EQ(ui.boxes, std::vector<std::string>{qv::LoadString(32430)});
  EXPECT_TRUE(std::filesystem::exists(dir + "/shifted.LGX"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/shifted.hed"));
}

std::string ReplaceQuestion(const std::string& path) {
  return qv::FormatC(qv::LoadString(37081).c_str(), path.c_str());
}

// The save dialog asks before a chosen file is replaced; Start asks the same
// of an output that exists when it is pressed: the one a Start before made,
// or the input a shift in place writes over. No leaves every byte as it was.
TEST(DepthShiftDialog, StartAsksBeforeItWritesOverAnOutputThatExists) {
  const std::string dir = FreshFolder("dlg-shift-again");
  WriteBytes(dir + "/S.LOG", SixRecord(0, 50, {1}));
  WriteHeader(dir + "/S.hed", {.logMode = 12, .startDepth = 0, .endDepth = 10});
  const std::string question = qv::LoadString(32269);
  const std::string done = qv::LoadString(32430);
  auto startDepth = [](const std::string& path) {
    HeaderInfo info;
    EXPECT_EQ(ReadLogHeader(path, nullptr, &info, nullptr, nullptr, nullptr, nullptr), 1);
    return info.Startdepth;
  };
  Ui ui;
  ui.SelectInput(dir + "/S.LOG");
  ui.files.push_back(dir + "/OUT.LOG");  // a new file: the save dialog had nothing to ask
  ui.Click(3392);
  ui.Control<QLineEdit>(3393)->setText("2");
  ui.Click(3419);
  EXPECT_EQ(ui.boxes, std::vector<std::string>{done});
  EXPECT_EQ(startDepth(dir + "/OUT.LOG"), 2000);

  // Start again over the output it made, with another offset: No keeps it.
  ui.boxes.clear();
  ui.Control<QLineEdit>(3393)->setText("5");
  const std::string data = ReadBytes(dir + "/OUT.LOG"), header = ReadBytes(dir + "/OUT.hed");
  ui.answers = {qv::IDNO};
  ui.Click(3419);
  EXPECT_EQ(ui.boxes, std::vector<std::string>{question});
  EXPECT_EQ(ReadBytes(dir + "/OUT.LOG"), data);
  EXPECT_EQ(ReadBytes(dir + "/OUT.hed"), header);

  // Yes writes it; and the question comes each time.
  for (int round = 0; round < 2; ++round) {
    ui.boxes.clear();
    ui.answers = {qv::IDYES};
    ui.Click(3419);
    EXPECT_EQ(ui.boxes, (std::vector<std::string>{question, done}));
    EXPECT_EQ(startDepth(dir + "/OUT.LOG"), 5000);
  }

  // The file the save dialog has just confirmed is not asked about twice.
  ui.boxes.clear();
  ui.files.push_back(dir + "/OUT.LOG");
  ui.answers = {qv::IDYES};
  ui.Click(3392);
  ui.Control<QLineEdit>(3393)->setText("1");
  ui.Click(3419);
  EXPECT_EQ(ui.boxes, (std::vector<std::string>{ReplaceQuestion(dir + "/OUT.LOG"), done}));
  EXPECT_EQ(startDepth(dir + "/OUT.LOG"), 1000);

  // A shift in place replaces the recorded log: asked too.
  ui.SelectInput(dir + "/S.LOG");
  ui.boxes.clear();
  ui.answers = {qv::IDNO};
  ui.Click(3419);
  EXPECT_EQ(ui.boxes, std::vector<std::string>{question});
  EXPECT_EQ(startDepth(dir + "/S.LOG"), 0);
}

// The output is the log the program finds under the typed name, whatever
// its letter case: "out.log" typed beside OUT.LOG is asked about as OUT.LOG,
// once, and the shift writes OUT.LOG and OUT.hed, no second log beside them.
// A typed name whose data file is not there but whose header is (another
// tool's log of that name: the shift would replace its header) is asked
// about at Start; No leaves every byte as it was.
TEST(DepthShiftDialog, TheOutputIsAskedAboutAsTheLogTheShiftReplaces) {
  const std::string dir = FreshFolder("dlg-shift-case");
  WriteBytes(dir + "/S.LOG", SixRecord(0, 50, {1}));
  WriteHeader(dir + "/S.hed", {.logMode = 12, .startDepth = 0, .endDepth = 10});
  WriteBytes(dir + "/OUT.LOG", "an earlier shift");
  WriteHeader(dir + "/OUT.hed", {.logMode = 12, .startDepth = 0, .endDepth = 10});
  const std::string done = qv::LoadString(32430);
  Ui ui;
  ui.SelectInput(dir + "/S.LOG");
  ui.files.push_back(dir + "/out.log");
  ui.answers = {qv::IDYES};
  ui.Click(3392);
  EXPECT_EQ(ui.Text(3390), "OUT.LOG");
  EXPECT_EQ(ui.dialog.Request().outputPath, dir + "/OUT.LOG");
  ui.Click(3419);
  EXPECT_EQ(ui.boxes, (std::vector<std::string>{ReplaceQuestion(dir + "/OUT.LOG"), done}));
  EXPECT_EQ(ReadBytes(dir + "/OUT.LOG"), ReadBytes(dir + "/S.LOG"));
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_NE(e.path().filename().string().rfind("out.", 0), 0u) << e.path();

  // BTV's header alone is there: the save dialog has no data file to ask
  // about, Start asks about the log.
  WriteHeader(dir + "/BTV.hed", {.logMode = 12, .startDepth = 0, .endDepth = 10});
  WriteBytes(dir + "/BTV.BTV", "a televiewer log");
  const std::string header = ReadBytes(dir + "/BTV.hed");
  ui.boxes.clear();
  ui.files.push_back(dir + "/btv.LOG");
  ui.Click(3392);
  EXPECT_EQ(ui.boxes, std::vector<std::string>{});
  ui.answers = {qv::IDNO};
  ui.Click(3419);
  EXPECT_EQ(ui.boxes, std::vector<std::string>{qv::LoadString(32269)});
  EXPECT_EQ(ReadBytes(dir + "/BTV.hed"), header);
  EXPECT_FALSE(std::filesystem::exists(dir + "/btv.LOG"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/BTV.LOG"));
}

// A log another program holds is said so before anything is asked, when it
// is chosen and when Start is pressed, and nothing of it is touched; the
// offset typed before the output was chosen is the one shifted by.
TEST(DepthShiftDialog, ALogInUseIsSaidBeforeAnyQuestionAndTheTypedOffsetStays) {
  const std::string dir = FreshFolder("dlg-shift-in-use");
  WriteBytes(dir + "/S.LOG", SixRecord(0, 50, {1}));
  WriteHeader(dir + "/S.hed", {.logMode = 12, .startDepth = 0, .endDepth = 10});
  WriteBytes(dir + "/SHARED.LOG", SixRecord(0, 50, {1}));
  WriteHeader(dir + "/SHARED.hed", {.logMode = 12, .startDepth = 0, .endDepth = 10});
  const std::string shared = ReadBytes(dir + "/SHARED.LOG"), sharedHeader = ReadBytes(dir + "/SHARED.hed");
  const std::string done = qv::LoadString(32430);
  auto other = std::make_unique<qv::LogNameLock>();
  ASSERT_TRUE(other->Take(dir + "/SHARED."));
  Ui ui;
  ui.SelectInput(dir + "/S.LOG");
  ui.Control<QLineEdit>(3393)->setText("1.5");
  // Choosing the live log: the box says it is in use, and the dialog comes
  // again; a Cancel there keeps the output shown before (the input's own
  // file), not an empty box that Start could only call an error.
  ui.files = {dir + "/SHARED.LOG", std::nullopt};
  ui.Click(3392);
  EXPECT_EQ(ui.boxes, std::vector<std::string>{qv::LogInUseText(dir + "/SHARED.LOG")});
  EXPECT_TRUE(ui.files.empty());
  EXPECT_EQ(ui.Text(3390), "S.LOG");
  EXPECT_EQ(ui.dialog.Request().outputPath, dir + "/S.LOG");
  // Chosen while free, taken by another program before Start.
  other.reset();
  ui.boxes.clear();
  ui.files = {dir + "/SHARED.LOG"};
  ui.answers = {qv::IDYES};
  ui.Click(3392);
  EXPECT_EQ(ui.boxes, std::vector<std::string>{ReplaceQuestion(dir + "/SHARED.LOG")});
  EXPECT_EQ(ui.Control<QLineEdit>(3393)->text().toStdString(), "1.5") << "the typed offset stays";
  other = std::make_unique<qv::LogNameLock>();
  ASSERT_TRUE(other->Take(dir + "/SHARED."));
  ui.boxes.clear();
  ui.Click(3419);
  EXPECT_EQ(ui.boxes, std::vector<std::string>{qv::LogInUseText(dir + "/SHARED.LOG")});
  // A shift in place of the live log: the same, before its question.
  ui.SelectInput(dir + "/SHARED.LOG");
  ui.boxes.clear();
  ui.Click(3419);
  EXPECT_EQ(ui.boxes, std::vector<std::string>{qv::LogInUseText(dir + "/SHARED.LOG")});
  EXPECT_EQ(ReadBytes(dir + "/SHARED.LOG"), shared);
  EXPECT_EQ(ReadBytes(dir + "/SHARED.hed"), sharedHeader);
  // Let go: the offset typed first is the one shifted by.
  other.reset();
  ui.SelectInput(dir + "/S.LOG");
  ui.Control<QLineEdit>(3393)->setText("1.5");
  ui.boxes.clear();
  ui.files = {dir + "/NEW.LOG"};
  ui.Click(3392);
  ui.Click(3419);
  EXPECT_EQ(ui.boxes, std::vector<std::string>{done});
  HeaderInfo info;
  ASSERT_EQ(ReadLogHeader(dir + "/NEW.LOG", nullptr, &info, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(info.Startdepth, 1500);
}

// A shift the disk refused says why and where, as the LAS export beside it
// does: a full disk, a folder that may not be written, a folder flush the
// disk refused after the output went in. The input stays as it was.
TEST(DepthShiftDialog, AFailedWriteNamesItsCause) {
  const std::string dir = FreshFolder("dlg-shift-cause");
  std::string records;
  for (int i = 0; i < 8000; ++i) records += SixRecord(0, 50, {static_cast<std::uint16_t>(i)});  // 112000 bytes
  WriteBytes(dir + "/S.LOG", records);
  WriteHeader(dir + "/S.hed", {.logMode = 12, .startDepth = 0, .endDepth = 79990});
  // The small disk has room for the header, not for the data.
  const RefusingFolders refusing(dir);
  const std::string full = refusing.full + "/OUT.LOG", closed = refusing.closed + "/OUT.LOG";
  const std::string flushed = dir + "/flushed";
  std::filesystem::create_directories(flushed);
  struct Case {
    const char* what;
    std::string out;
    bool possible;
    std::string box;
  };
  const Case cases[] = {
      {"full disk", full, refusing.Full(), qv::DiskCauseText(ENOSPC, full)},
      {"read-only folder", closed, refusing.ReadOnly(), qv::DiskCauseText(EACCES, closed)},
      {"refused folder flush", flushed + "/OUT.LOG", true,
       qv::FormatC(qv::LoadString(37083).c_str(), (flushed + "/OUT.LOG").c_str(), flushed.c_str())},
  };
  const std::string input = ReadBytes(dir + "/S.LOG");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.possible) continue;
    Ui ui;
    ui.SelectInput(dir + "/S.LOG");
    ui.files.push_back(c.out);
    ui.Click(3392);
    ui.Control<QLineEdit>(3393)->setText("1.5");
    qv::SetFileFaultHook([&flushed](std::string_view step, const std::string& path) {
      return step == "sync" && path == flushed;
    });
    ui.Click(3419);
    qv::SetFileFaultHook(nullptr);
    EXPECT_EQ(ui.boxes, std::vector<std::string>{c.box});
    EXPECT_NE(ui.boxes.front(), qv::LoadString(32429));
    EXPECT_EQ(ReadBytes(dir + "/S.LOG"), input);
  }
}
