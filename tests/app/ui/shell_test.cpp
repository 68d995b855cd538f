// The frames, bars and dialogs of the application shell, driven offscreen
// against a fake log document that sends its device calls to the simulated
// unit.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <functional>
#include <map>
#include <thread>

#include "app/ui/frames.h"
#include "app/ui/sources.h"
#include "app/ui/sys_settings.h"
#include "core/device_services.h"
#include "core/globals.h"
#include "core/log_document.h"
#include "core/ui/dialog_runner.h"
#include "platform/docview/services.h"
#include "platform/files/paths.h"
#include "platform/profile/profile.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "sondedb/import/import.h"
#include "sondedb/sondedb.h"
#include "sondedb/ui/sonde_select.h"
#include "tests/devices/tbdevice/fixture.h"
#include "tests/support/program_globals.h"
#include "tests/support/qt_app.h"
#include "tests/support/screen_locales.h"

// The log document as the shell sees it; its device calls go to the unit.
class CLogDoc : public qv::Document, public LogDocumentShell {
public:
  // Clears the active-document global only when it still names this document, so a destroyed
  // window never stays active while another document's pointer is left alone. The local copy is
  // needed because compare_exchange_strong takes its expected value by reference and writes back
  // what it found.
  ~CLogDoc() override {
    CLogDoc* self = this;
    g_pActiveDoc.compare_exchange_strong(self, nullptr);
  }
  // Runs one device call while holding DeviceMutex, waiting at most kDeviceMutexWaitMs for it, and
  // turns the call's status into the shell's convention: 1 when the low 16 bits are zero, else 0.
  // For example a status of 0x00010000 gives 1, and 0x0003 gives 0.
  template <class F>
  static int Locked(F call) {
    qv::MutexGuard lock(DeviceMutex, kDeviceMutexWaitMs);
    return (call() & 0xFFFF) == 0 ? 1 : 0;
  }
  // Each of the three device calls goes straight to the simulated unit through Locked, so a test
  // reads what the bars sent from the unit's journal.
  int SendSondeCommand(SondeCommandBlock* block) override {
    return Locked([block] { return ::SendSondeCommand(block); });
  }
  int SetSondePower(SondePowerBlock* block) override {
    return Locked([block] { return ::SetSondePower(block); });
  }
  int SetWinch(WinchControlBlock* block) override {
    return Locked([block] { return ::SetWinch(block); });
  }
  // Fields the tests set to steer the shell. state starts at -1, and StartLogging moves it to 0
  // only when startResult is nonzero.
  int state = -1;
  bool test = false;
  bool idle = false;
  bool liveDepth = true;
  int startResult = 1;
  std::string calibration;
  bool calibrationIsData = false;
  int depth = 0;
  bool monitoring = false;
  // Each shell call that changes something appends one line here, in call order, so tests can
  // compare whole sequences or just the last call.
  std::vector<std::string> calls;

  int CurrentDepth() const override { return depth; }
  bool IsMonitoring() const override { return monitoring; }
  uint8_t ComStd() const override { return 2; }
  uint8_t ToolType() const override { return 1; }
  std::string sonde = "KSTQ";
  std::string SondeName() const override { return sonde; }

  int LogState() const override { return state; }
  bool IsTestMode() const override { return test; }
  bool IsIdleDocument() const override { return idle; }
  bool HasLiveDepth() const override { return liveDepth; }
  // A zero startResult stands for a start the document refuses: the call is still recorded and
  // state stays as it was.
  int StartLogging(int mode) override {
    calls.push_back("StartLogging " + std::to_string(mode));
    if (startResult) state = 0;
    return startResult;
  }
  int ResumeWriter() override {
    calls.push_back("ResumeWriter");
    return 1;
  }
  // The stop type becomes the log state, so it is 4 after PSE and 99 after STP, as the recording
  // test expects.
  void StopLogging(int type) override {
    calls.push_back("StopLogging " + std::to_string(type));
    state = type;
  }
  void SetWinchMode(bool on) override { calls.push_back(std::string("SetWinchMode ") + (on ? "1" : "0")); }
  void ComputePollInterval(int position) override { calls.push_back("ComputePollInterval " + std::to_string(position)); }
  void SetDepth(int depth) override { calls.push_back("SetDepth " + std::to_string(depth)); }
  void OnReplayEnd(bool) override { calls.push_back("OnReplayEnd"); }
  std::string CalibrationFile() const override { return calibration; }
  bool CalibrationIsDataFile() const override { return calibrationIsData; }
};

namespace {

using qvtest::App;
using qvtest::Settle;
using Bytes = std::vector<uint8_t>;

// Application with a single document template whose factories build a CLogDoc, a CPemmaroFrame and
// a CPemmaroView; Template(0) in Open refers to it. OpenIdleDocument only counts its calls, so a
// test can tell when the idle document would be renewed.
class TestApp : public CPemmaroApp {
public:
  int idleOpened = 0;
  TestApp() {
    AddDocTemplate(std::make_unique<qv::DocTemplate>(
        6, [] { return new CLogDoc; }, [] { return new CPemmaroFrame; }, [] { return new CPemmaroView; }));
  }
  void OpenIdleDocument() override { ++idleOpened; }
};

// Captures every message box and beep for as long as it lives. Each box is recorded and answered
// with IDOK, and the previous handlers come back on destruction, so a Boxes must be declared
// before the code that raises boxes and must outlive it.
struct Boxes {
  std::vector<qv::MessageBoxRequest> shown;
  std::vector<unsigned> beeps;
  qv::MessageBoxHandler prevBox;
  std::function<void(unsigned)> prevBeep;
  Boxes() {
    prevBox = qv::SetMessageBoxHandler([this](const qv::MessageBoxRequest& r) {
      shown.push_back(r);
      return qv::IDOK;
    });
    prevBeep = qv::SetBeepHandler([this](unsigned t) { beeps.push_back(t); });
  }
  ~Boxes() {
    qv::SetMessageBoxHandler(prevBox);
    qv::SetBeepHandler(prevBeep);
  }
};

// Shell fixture built on the simulated unit. SetUp builds and shows the main frame over fixed
// setup values, and TearDown undoes every global that SetUp set.
class ShellTest : public TbdeviceTest {
public:
  void SetUp() override {
    TbdeviceTest::SetUp();
    // The Qt application must exist before any widget below is built.
    App();
    qvtest::ResetProgramGlobals();
    g_bHardwarePresent = 1;
    g_strCurrentSonde = "KSTQ";
    g_strSondeSerialNo = "77";
    // These are the values the acquisitionSetup source hands out. The tests find them again in the
    // bytes sent, such as Voltage 120, CurrentLimit 300 and Polarity 165 in the power request.
    setup.MaxSpeed = 30000;
    setup.DAC1 = 200;
    setup.SP1 = 20000;
    setup.Voltage = 120;
    setup.CurrentLimit = 300;
    setup.Polarity = 165;
    // The resolver tells shell code how to reach the LogDocumentShell side of a CLogDoc; TearDown
    // clears it again.
    SetLogDocumentResolver([](CLogDoc* d) -> LogDocumentShell* { return d; });
    // The sources read the fixture's members at each call, so a test that edits sondes or commands
    // changes what the next reload sees.
    Sources().sondeList = [this] { return sondes; };
    Sources().sondeCommands = [this](const std::string&, const std::string&) { return commands; };
    Sources().acquisitionSetup = [this](qv::AcquisitionSetup* s, const std::string&, const std::string&) {
      *s = setup;
      return true;
    };
    // No pause after a stop, so a click takes effect without the test having to wait.
    CSondeControl::SetStopPause(0);
    app = std::make_unique<TestApp>();
    // g_pAcquisitionSetup points into the fixture itself, so TearDown must null it before the
    // fixture goes away.
    globalSetup = setup;
    g_pAcquisitionSetup = &globalSetup;
    frame = new CMainFrame;
    ASSERT_TRUE(frame->Create());
    app->SetMainFrame(frame);
    frame->resize(1000, 700);
    frame->show();
  }
  void TearDown() override {
    // Documents close and posted events run before the frame is deleted, so no queued call reaches
    // a deleted bar.
    app->CloseAllDocuments();
    Settle();
    delete frame;
    app.reset();
    g_pActiveDoc = nullptr;
    g_pAcquisitionSetup = nullptr;
    SetLogDocumentResolver(nullptr);
    // Returns Sources() to UseDatabaseSources, undoing the lambdas set in SetUp.
    UseDatabaseSources();
    TbdeviceTest::TearDown();
  }

  // A log window of the kind given, made the active document.
  CLogDoc* Open(bool idle, bool replay, int screenWidth = 1024) {
    // The screen width and the app's idle and replay flags are set before the document opens,
    // because the frame reads them while it builds its bars.
    app->SetScreenWidth(screenWidth);
    app->m_bIdleFrame = idle;
    app->m_bReplayFrame = replay;
    auto* doc = static_cast<CLogDoc*>(app->Template(0)->OpenDocumentFile(nullptr));
    doc->idle = idle;
    // A replay has no live depth. The document is then made active so the bars reach it, and
    // UpdateCommandUI brings the command states up to date at once.
    doc->liveDepth = !replay;
    g_pActiveDoc = doc;
    app->UpdateCommandUI();
    return doc;
  }
  CPemmaroFrame* Frame() { return static_cast<CPemmaroFrame*>(app->ActiveFrame()); }

  // The unit's journal entries with one request code, in the order they were sent; calling
  // ClearJournal before an action narrows this to that action.
  std::vector<qv::sim::Request> SentWith(uint8_t code) {
    std::vector<qv::sim::Request> out;
    for (const auto& r : Sent())
      if (r.code == code) out.push_back(r);
    return out;
  }

  std::unique_ptr<TestApp> app;
  CMainFrame* frame = nullptr;
  qv::AcquisitionSetup setup, globalSetup;
  // Left unsorted and with two KSTQ entries that differ only by serial, so the selector tests can
  // see both the sorting and the match on serial.
  std::vector<std::string> sondes{"KSTQ [77] - Natural Gamma", "ABCD [1] - Caliper", "KSTQ [80] - Gamma"};
  // The third field is the code the Send button puts in byte 0 (20 and 105 in the tests). The Gain
  // record's status text "1000" is the maximum its typed value is checked against.
  std::vector<qv::SondeCommandRecord> commands{{"Arm open", "Opened", 20, 0, 0}, {"Gain", "1000", 105, 44, 1}};
};

// For each kind of window, screen width and hardware presence, checks which bars the frame builds,
// where they sit in its grid and what they show at first. Each case closes its documents, after
// which the bar globals must be null again.
TEST_F(ShellTest, FrameCompositionByKindAndScreenWidth) {
  struct Case {
    int width;
    bool idle, replay, hardware;
  };
  // The widths 1024 and 640 fall on either side of the 800-pixel threshold that the row assertions
  // below test.
  const Case cases[] = {
      {1024, true, false, true}, {640, true, false, true},   {1024, false, false, true},
      {640, false, true, true},  {1024, false, true, false}, {1024, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << (c.idle ? " idle" : c.replay ? " replay" : " new log")
                                      << (c.hardware ? "" : " offline"));
    g_bHardwarePresent = c.hardware;
    Open(c.idle, c.replay, c.width);
    CPemmaroFrame* f = Frame();
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->WinchBar(), nullptr);
    EXPECT_EQ(f->ReplayBar() != nullptr, c.replay);
    EXPECT_EQ(f->SondeBar() != nullptr, !c.replay);
    // The second bar is the replay bar in a replay window and the sonde bar otherwise; its row and
    // column are compared with the winch bar's place at row 0, column 0.
    QWidget* other = c.replay ? static_cast<QWidget*>(f->ReplayBar()) : f->SondeBar();
    EXPECT_EQ(f->BarRow(f->WinchBar()), 0);
    EXPECT_EQ(f->BarColumn(f->WinchBar()), 0);
    if (c.width < 800) {
      EXPECT_EQ(f->BarRow(other), 1) << "narrow screens take a row of their own";
    } else {
      EXPECT_EQ(f->BarRow(other), 0);
      EXPECT_EQ(f->BarColumn(other), 1) << "beside the winch bar";
    }
    EXPECT_EQ(f->BarVisible(other), c.replay || c.hardware) << "the sonde bar shows only with the hardware";
    // The globals must point at the active frame's bars. In a replay window there is no sonde bar,
    // so g_pSondeControl is expected to be null there as well.
    EXPECT_EQ(g_pWinchControl.load(), f->WinchBar());
    EXPECT_EQ(g_pSondeControl.load(), f->SondeBar());
    if (!c.replay) {
      for (int id : {kIdRecord, kIdPause, kIdSondeStop, kIdSend})
        EXPECT_FALSE(f->SondeBar()->Button(id)->isEnabled()) << id << " with the sonde power off";
      EXPECT_EQ(f->SondeBar()->MessageLine()->Text(), "Off");
      EXPECT_EQ(f->SondeBar()->TitleLine()->Text(), "Sonde Control");
      EXPECT_EQ(f->SondeBar()->LogTimeDisplay()->Value(), "00:00:00");
    } else {
      EXPECT_EQ(f->ReplayBar()->TitleLine()->Text(), "     Replay Control");
      EXPECT_EQ(f->ReplayBar()->SpeedSlider()->value(), 50);
      EXPECT_EQ(f->ReplayBar()->SpeedSlider()->minimum(), 1);
    }
    EXPECT_EQ(f->WinchBar()->MessageLine()->Text(), "Ready");
    EXPECT_EQ(f->WinchBar()->DepthUnitLabel()->text(), "[m]");
    EXPECT_EQ(f->WinchBar()->SpeedUnitLabel()->text(), "[m/min]");
    app->CloseAllDocuments();
    Settle();
    // Closing the last window must null all three globals, since worker code reaches the bars only
    // through them.
    EXPECT_EQ(g_pWinchControl.load(), nullptr);
    EXPECT_EQ(g_pSondeControl.load(), nullptr);
    EXPECT_EQ(g_pReplayControl.load(), nullptr);
  }
}

// The log time must show whole on the screens the bars are laid out for:
// beside the winch bar at 1024 pixels, on a row of its own at 640.
TEST_F(ShellTest, LogTimeAndDepthFitTheirDisplaysAtEveryScreenWidth) {
  g_bHardwarePresent = 1;
  for (int width : {1024, 640}) {
    SCOPED_TRACE(width);
    // The frame is resized before the window opens, so the bars are laid out for that width.
    frame->resize(width, 700);
    Open(true, false, width);
    Settle();
    ASSERT_EQ(frame->width(), width);
    struct Shown {
      CDisplay* d;
      const char* value;
      bool fullFont;  // fits without the display drawing it smaller
    };
    const Shown shown[] = {{Frame()->SondeBar()->LogTimeDisplay(), "00:00:00", true},
                           {Frame()->SondeBar()->LogTimeDisplay(), "23:59:59", true},
                           {Frame()->SondeBar()->LogTimeDisplay(), "08:08:08", true},
                           {Frame()->WinchBar()->DepthDisplay(), "1234.56", true},
                           {Frame()->WinchBar()->DepthDisplay(), "-1234.56", false},
                           {Frame()->WinchBar()->DepthDisplay(), "12345.67", false},
                           {Frame()->WinchBar()->DepthDisplay(), "-12345.67", false}};
    for (const auto& [d, value, fullFont] : shown) {
      SCOPED_TRACE(value);
      d->SetValue(value, -1);
      const QRect box = d->contentsRect();
      // The display may draw with a smaller font than its own. The text must fit the contents
      // rectangle in the drawn font, and fullFont says which values fit without shrinking: only
      // the negative and five-digit depths need the smaller font.
      EXPECT_LE(QFontMetrics(d->DrawnFont()).horizontalAdvance(d->text()), box.width());
      EXPECT_EQ(d->DrawnFont().pixelSize() == d->font().pixelSize(), fullFont);
      // What is drawn: no text colour from the display's left edge up to the
      // first column inside its frame (a text too wide runs out there).
      const QImage shot = d->grab().toImage();
      // The grab can be taken at a device pixel ratio above 1, so the frame's left inset is scaled
      // into image pixels before the scan.
      const double scale = static_cast<double>(shot.width()) / d->width();
      const int column = static_cast<int>(box.left() * scale);
      int lit = 0;
      // Counts pixels of exactly the text colour in the columns from 0 up to the inset, where only
      // text too wide for the display could land.
      for (int x = 0; x <= column; ++x)
        for (int y = 0; y < shot.height(); ++y) lit += QColor(shot.pixel(x, y)) == d->TextColour() ? 1 : 0;
      EXPECT_EQ(lit, 0);
    }
    // Nothing else in the bar is pushed off the screen for it.
    for (QWidget* bar : {static_cast<QWidget*>(Frame()->WinchBar()), static_cast<QWidget*>(Frame()->SondeBar())}) {
      // The bar's rectangle in frame coordinates must end inside the frame, and the bar must be no
      // narrower than its minimum size hint.
      const QRect placed(bar->mapTo(frame, QPoint(0, 0)), bar->size());
      EXPECT_LE(placed.right(), frame->width() - 1) << bar->objectName().toStdString();
      EXPECT_GE(bar->width(), bar->minimumSizeHint().width()) << bar->objectName().toStdString();
    }
    app->CloseAllDocuments();
    Settle();
  }
}

// With sonde power on and a log open, all four recording buttons are enabled in a new-log window.
// The idle window then keeps REC, PSE and STP disabled, while Send stays usable there.
TEST_F(ShellTest, PowerOnInANewLogEnablesTheRecordingButtons) {
  g_bSondePowerOn = 1;
  g_bLogDocumentOpen = 1;
  Open(false, false);
  for (int id : {kIdRecord, kIdPause, kIdSondeStop, kIdSend}) EXPECT_TRUE(Frame()->SondeBar()->Button(id)->isEnabled());
  app->CloseAllDocuments();
  Settle();
  Open(true, false);
  for (int id : {kIdRecord, kIdPause, kIdSondeStop})
    EXPECT_FALSE(Frame()->SondeBar()->Button(id)->isEnabled()) << "never in the idle document's window";
  EXPECT_TRUE(Frame()->SondeBar()->Button(kIdSend)->isEnabled());
}

// Enable and check states over five shell situations. After the name come the inputs (hardware,
// idle, replay, log open, sonde power, utility) and then the expected states. For example, a
// running utility alone, as in the fourth case, disables Select Sonde but leaves Initialise Depth
// System and Change System Settings enabled.
TEST_F(ShellTest, CommandEnableTable) {
  struct Case {
    const char* name;
    bool hardware, idle, replay, logOpen, power, utility;
    bool selectSonde, depthSystem, settings, sondeBarChecked, replayBarEnabled;
  };
  const Case cases[] = {
      {"idle document", true, true, false, false, false, false, true, true, true, true, false},
      {"new log", true, false, false, true, false, false, false, true, false, true, false},
      {"sonde power on", true, true, false, false, true, false, false, true, true, true, false},
      {"utility running", true, true, false, false, false, true, false, true, true, true, false},
      // A replayed log keeps its sonde: no other is selected meanwhile.
      {"replay offline", false, false, true, false, false, false, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_bHardwarePresent = c.hardware;
    g_bLogDocumentOpen = c.logOpen;
    g_bSondePowerOn = c.power;
    g_bUtilityActive = c.utility;
    Open(c.idle, c.replay);
    EXPECT_EQ(app->QueryCommand(ID_SELECT_SONDE).Enabled(), c.selectSonde);
    EXPECT_EQ(frame->MainToolBar()->SondeSelector()->isEnabled(), c.selectSonde) << "the selector follows";
    EXPECT_EQ(app->QueryCommand(ID_INIT_DEPTH_SYSTEM).Enabled(), c.depthSystem);
    EXPECT_EQ(app->QueryCommand(ID_CHANGE_SYSTEM_SETTINGS).Enabled(), c.settings);
    EXPECT_FALSE(app->QueryCommand(ID_DATA_CHANNEL).Enabled());
    EXPECT_TRUE(app->QueryCommand(ID_HELP_FINDER).Enabled());
    EXPECT_TRUE(app->QueryCommand(ID_EXPORT_LAS).Enabled());
    for (int tool : {ID_MERGE_LOGS, ID_DEPTH_SHIFT})
      EXPECT_EQ(app->QueryCommand(tool).Enabled(), c.idle) << tool << ": only beside the idle document";
    EXPECT_EQ(app->QueryCommand(ID_CALIBRATION).Enabled(), c.hardware);
    EXPECT_EQ(app->QueryCommand(kIdSondeControlBar).Checked(), c.sondeBarChecked);
    if (c.replay) {
      EXPECT_TRUE(app->QueryCommand(kIdReplayControlBar).Checked());
      // In a replay window the Replay Control item is checked, and the Sonde Control item is
      // disabled.
      EXPECT_FALSE(app->QueryCommand(kIdSondeControlBar).Enabled()) << "no live frame's sonde bar exists";
    } else {
      EXPECT_EQ(app->QueryCommand(kIdReplayControlBar).Enabled(), c.replayBarEnabled);
    }
    app->CloseAllDocuments();
    Settle();
  }
  // Opening the Tools menu brings its items up to date.
  g_bSondePowerOn = 1;
  // After the loop no window is open. With power on, emitting aboutToShow must update the QAction
  // itself, not only what QueryCommand reports.
  for (QAction* a : frame->menuBar()->actions())
    if (a->menu() && a->menu()->title() == "&Tools") emit a->menu()->aboutToShow();
  EXPECT_FALSE(frame->FindAction(ID_SELECT_SONDE)->isEnabled());
  // View/Wrap Curves carries the check mark of the setting and toggles it.
  g_bWrapCurves = 1;
  // QueryCommand reports the check from g_bWrapCurves; executing the command flips the global and
  // the menu action's check with it.
  EXPECT_TRUE(app->QueryCommand(ID_WRAP_CURVES).Checked());
  app->ExecuteCommand(ID_WRAP_CURVES);
  EXPECT_EQ(g_bWrapCurves, 0);
  EXPECT_FALSE(frame->FindAction(ID_WRAP_CURVES)->isChecked());
}

// The command table: every command with a menu place, by its number.
TEST_F(ShellTest, EveryCommandIsOnItsMenu) {
  // Every leaf action in the menu bar must appear here with its command id. An item whose action
  // matches no id in this table gets 0 and makes the two maps differ.
  const std::map<std::string, int> table = {
      {"File/New Log", 57600},
      {"File/Replay Log", 57601},
      {"File/Close", 57602},
      {"File/Merge Logs", 1064},
      {"File/Depth Shift", 1066},
      {"File/Export/LAS 2.0", 1065},
      {"File/Export/ORX2", 1000},
      {"File/Page Mode Print", 57607},
      {"File/Direct Realtime Print", 1063},
      {"File/Real Time Printer Setup", 1002},
      {"File/Exit Quorvanta", 57665},
      {"View/Show Log Header", 1005},
      {"View/Change Layout", 1041},
      {"View/Channel Display", 1057},
      {"View/Wrap Curves", 1062},
      {"View/Invert BHTV colours", 1045},
      {"View/Normalize BHTV Amplitude", 1060},
      {"View/Normalize BHTV Transit Time", 1061},
      {"View/Replay Control", 1046},
      {"View/Sonde Control", 1047},
      {"View/Winch Control", 1052},
      {"Tools/Select Sonde", 1059},
      {"Tools/Sonde Database", 1034},
      {"Tools/Calibration", 1022},
      {"Tools/Test Sonde", 1036},
      {"Tools/Edit Calibration File", 1025},
      {"Tools/User Functions", 1040},
      {"Tools/Change Cable Options", 1021},
      {"Tools/Sonic Configuration", 1067},
      {"Tools/Sonic FPG Settings", 1033},
      {"Tools/Initialise Hardware", 1031},
      {"Tools/Initialise Depth System", 1015},
      {"Tools/Change System Settings", 1035},
      {"Info/Help Topics", 57667},
      {"Info/About Quorvanta", 57664},
  };
  // What the menus hold, by path as the user reads it.
  std::map<std::string, int> menus;
  // Strips mnemonic ampersands and a trailing ellipsis so paths compare with the table's names;
  // for example "&Select Sonde..." becomes "Select Sonde".
  auto plain = [](QString t) {
    t.remove(QLatin1Char('&'));
    if (t.endsWith(QStringLiteral("..."))) t.chop(3);
    return t.toStdString();
  };
  // Walks submenus recursively and builds "Menu/Sub/Item" paths. An action's id is the table id
  // for which FindAction returns that very QAction, and a path seen twice fails the emplace.
  std::function<void(QWidget*, const std::string&)> walk = [&](QWidget* menu, const std::string& path) {
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      const std::string name = path + plain(a->text());
      if (a->menu()) {
        walk(a->menu(), name + "/");
        continue;
      }
      int id = 0;
      for (const auto& [path2, want] : table)
        if (frame->FindAction(want) == a) id = want;
      EXPECT_TRUE(menus.emplace(name, id).second) << name << " twice";
    }
  };
  walk(frame->menuBar(), "");
  EXPECT_EQ(menus, table);
  // ClashingMnemonics yields one text per clash, so an empty joined string means no menu has two
  // items with the same key.
  EXPECT_EQ(qvtest::ClashingMnemonics(frame).join(QStringLiteral(" | ")).toStdString(), "")
      << "each key opens one item of its menu";

  // Without a log window the commands of the log documents and their views
  // are disabled.
  app->UpdateCommandUI();
  // No window has been opened at this point, so each of these document and view commands must be
  // disabled.
  for (int id : {1000, 1005, 1021, 1033, 1041, 1045, 1057, 1060, 1061, 1063, 1067, 57607})
    EXPECT_FALSE(frame->FindAction(id)->isEnabled()) << id;
  EXPECT_TRUE(frame->FindAction(1002)->isEnabled()) << "the printer set-up is always there";
  // The user-functions hook is saved and put back around the checks. With the hook null the
  // command is disabled; with a hook set it is enabled, and executing it runs the hook exactly
  // once.
  const auto sheet = Tools().userFunctions;
  Tools().userFunctions = nullptr;
  EXPECT_FALSE(app->QueryCommand(1040).Enabled()) << "no user-function sheet to open";
  int opened = 0;
  Tools().userFunctions = [&] { ++opened; };
  EXPECT_TRUE(app->QueryCommand(1040).Enabled());
  app->ExecuteCommand(1040);
  EXPECT_EQ(opened, 1);
  Tools().userFunctions = sheet;
}

TEST_F(ShellTest, SondeBarRecordingStateMachine) {
  Boxes boxes;
  g_bSondePowerOn = 1;
  g_bLogDocumentOpen = 1;
  // Boxes is declared before the window opens, so any box raised while recording is captured.
  CLogDoc* doc = Open(false, false);
  CSondeControl* bar = Frame()->SondeBar();
  QPushButton* rec = bar->Button(kIdRecord);
  QPushButton* pse = bar->Button(kIdPause);
  QPushButton* stp = bar->Button(kIdSondeStop);

  // A start the document refuses (it shows why) leaves the bar ready for
  // another REC; STP with nothing recording leaves REC usable.
  doc->startResult = 0;
  rec->click();
  // The refused start still made one StartLogging call with mode 0, but no ResumeWriter.
  EXPECT_EQ(doc->calls, (std::vector<std::string>{"StartLogging 0"}));
  EXPECT_FALSE(bar->Recording());
  EXPECT_FALSE(rec->isChecked());
  stp->click();
  EXPECT_TRUE(rec->isEnabled()) << "STP after a refused start";
  doc->startResult = 1;
  doc->calls.clear();

  // An accepted start calls StartLogging and then ResumeWriter, in that order, and REC is then
  // shown checked.
  rec->click();
  EXPECT_EQ(doc->calls, (std::vector<std::string>{"StartLogging 0", "ResumeWriter"}));
  EXPECT_TRUE(bar->Recording());
  EXPECT_TRUE(rec->isChecked());
  EXPECT_TRUE(pse->isEnabled());
  rec->click();
  EXPECT_EQ(doc->calls.size(), 2u) << "REC while recording does nothing";

  // PSE stops the document with type 4, sets g_bLoggingPaused, and leaves PSE checked but
  // disabled, so it cannot be pressed a second time.
  pse->click();
  EXPECT_EQ(doc->calls.back(), "StopLogging 4");
  EXPECT_EQ(g_bLoggingPaused, 1);
  EXPECT_FALSE(pse->isEnabled());
  EXPECT_TRUE(pse->isChecked());
  EXPECT_FALSE(rec->isChecked());

  // REC from a pause only resumes the writer, with no new StartLogging, and clears the paused
  // flag.
  rec->click();
  EXPECT_EQ(doc->calls.back(), "ResumeWriter") << "a paused log records on";
  EXPECT_EQ(g_bLoggingPaused, 0);

  // STP stops with type 99; REC stays disabled after that, while PSE keeps its check mark.
  stp->click();
  EXPECT_EQ(doc->calls.back(), "StopLogging 99");
  EXPECT_FALSE(rec->isEnabled());
  EXPECT_TRUE(pse->isChecked());
  // Calls made so far, so the next check can prove that the handler below adds none.
  const size_t callsAfterStop = doc->calls.size();

  // The handler is called directly because REC is disabled. With the log stopped it must show
  // exactly one box and make no document call.
  bar->OnRecord();  // a log stopped for good
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text,
            "Logging has stopped! If you want to log again, please close current logfile and select NEW LOG from the "
            "file menu.");
  EXPECT_EQ(doc->calls.size(), callsAfterStop);
}

// Updates made on the GUI thread show at once; those from a worker thread are queued and show only
// when Settle runs the event loop.
TEST_F(ShellTest, ReadingsAndMessagesReachTheBarsFromWorkers) {
  Open(true, false);
  CSondeControl* sonde = Frame()->SondeBar();
  CWinchControl* winch = Frame()->WinchBar();
  Settle();

  // The first value is in thousandths of a second: 3661500 is 3661.5 s, shown as 01:01:02, that is
  // 1 h, 1 min and 1.5 s rounded up. The voltage display shows the setup's 120 with one decimal.
  sonde->UpdateStatus(3661500, 57, 30, 0);
  EXPECT_EQ(sonde->LogTimeDisplay()->Value(), "01:01:02");
  EXPECT_EQ(sonde->CurrentDisplay()->Value(), "57");
  EXPECT_EQ(sonde->VoltageDisplay()->Value(), "120.0");
  EXPECT_EQ(sonde->LogTimeDisplay()->text(), "01:01:02 ") << "a blank keeps the digits off the frame";
  // Depth is in thousandths of a unit shown with two decimals: 12345 gives 12.345, shown as
  // "12.35".
  winch->UpdateReadings(0x1FFFE, 12345, 600000);
  EXPECT_EQ(winch->TensionDisplay()->Value(), "-2");
  EXPECT_EQ(winch->DepthDisplay()->Value(), "12.35");
  EXPECT_EQ(winch->SpeedDisplay()->Value(), "  0.0");

  // Fifty rounds of readings from a worker thread. Only the last round must show after Settle: at
  // i = 50 the tension is 150, the depth 50000 shows as "50.00", and the log time 50000 shows as
  // "00:00:50".
  std::thread worker([] {
    for (int i = 1; i <= 50; ++i) {
      if (CWinchControl* w = g_pWinchControl) w->UpdateReadings(100 + i, 1000 * i, -3000);
      if (CSondeControl* s = g_pSondeControl) s->UpdateStatus(1000 * i, 10, 25, 0);
    }
    ReportMessage("Depth Error - Log speed too high", kWinchMessageLine);
    ReportMessage("", kSondeMessageLine);
  });
  worker.join();
  EXPECT_EQ(winch->TensionDisplay()->Value(), "-2") << "nothing changes before the GUI thread runs";
  Settle();
  EXPECT_EQ(winch->TensionDisplay()->Value(), "150");
  EXPECT_EQ(winch->DepthDisplay()->Value(), "50.00");
  EXPECT_EQ(winch->SpeedDisplay()->Value(), " -3.0");
  EXPECT_EQ(sonde->LogTimeDisplay()->Value(), "00:00:50");
  EXPECT_EQ(winch->MessageLine()->Text(), "Depth Error - Log speed too high");
  // The red alert background lasts only until the line's next repaint.
  EXPECT_EQ(winch->MessageLine()->PaintedBackground(), QColor(255, 0, 0)) << "shown as an alert";
  EXPECT_EQ(sonde->MessageLine()->Text(), "KSTQ [77]") << "an empty message shows the sonde";
  winch->MessageLine()->repaint();
  // ButtonFaceColour holds red in its low byte, then green, then blue, as the shifts here unpack
  // it.
  EXPECT_EQ(winch->MessageLine()->PaintedBackground(), QColor(ButtonFaceColour() & 0xFF,
                                                             (ButtonFaceColour() >> 8) & 0xFF,
                                                             (ButtonFaceColour() >> 16) & 0xFF))
      << "the next repaint shows the line's own colours";
  // An empty winch message shows "Ready", while the empty sonde message above showed the sonde's
  // name and serial.
  ReportMessage("", kWinchMessageLine);
  Settle();
  EXPECT_EQ(winch->MessageLine()->Text(), "Ready");
}

TEST_F(ShellTest, SondeButtonsSendToTheUnit) {
  BringUp();
  Boxes boxes;
  g_bLogDocumentOpen = 1;
  CLogDoc* doc = Open(false, false);
  CSondeControl* bar = Frame()->SondeBar();

  // Voltage is zeroed so the test can see power-on reload the setup from its source: the request
  // carries 120, not 0, and the global setup holds 120 again afterwards.
  globalSetup.Voltage = 0;
  bar->Button(kIdSondePower)->click();
  EXPECT_TRUE(bar->PowerOn());
  EXPECT_EQ(g_bSondePowerOn, 1);
  ASSERT_EQ(SentWith(0x43).size(), 1u);
  // From the fixture's setup: voltage 120; current limit 300 as 0x2C, 0x01, low byte first;
  // polarity 165.
  EXPECT_EQ(SentWith(0x43)[0].data, (Bytes{120, 0, 0x2C, 0x01, 165, 0}));
  EXPECT_EQ(globalSetup.Voltage, 120);
  EXPECT_EQ(bar->MessageLine()->Text(), "KSTQ [77]");
  EXPECT_TRUE(bar->Button(kIdRecord)->isEnabled());

  // A value command: its value is checked against the status maximum.
  bar->CommandList()->setCurrentIndex(1);
  bar->OnCommandSelected();
  EXPECT_EQ(bar->CommandValue()->text(), "300");
  EXPECT_FALSE(bar->CommandValue()->isReadOnly());
  struct Case {
    const char* typed;
    bool sent;
    const char* shown;
  };
  // Only a whole number from 0 up to the 1000 maximum is sent. Anything else, whether too big,
  // negative or not a number, sends nothing and replaces the field with "Error". Each time the
  // Send button comes back unchecked.
  for (const Case c : {Case{"1000", true, "1000"}, Case{"1001", false, "Error"}, Case{"-1", false, "Error"},
                       Case{"x", false, "Error"}}) {
    unit->ClearJournal();
    bar->CommandValue()->setText(c.typed);
    bar->Button(kIdSend)->click();
    EXPECT_EQ(SentWith(0x47).size(), c.sent ? 1u : 0u) << c.typed;
    EXPECT_EQ(bar->CommandValue()->text(), c.shown) << c.typed;
    EXPECT_FALSE(bar->Button(kIdSend)->isChecked()) << "Send is released";
  }
  unit->ClearJournal();
  bar->CommandValue()->setText("1000");
  bar->Button(kIdSend)->click();
  // 1000 is 0x03E8. After the code 105, its low byte 0xE8 goes in byte 2 and its high byte 0x03 in
  // byte 4.
  EXPECT_EQ(SentWith(0x47).at(0).data, (Bytes{105, 0, 0xE8, 0, 0x03, 0}));
  // A plain command shows its status text after sending.
  bar->CommandList()->setCurrentIndex(0);
  bar->OnCommandSelected();
  EXPECT_TRUE(bar->CommandValue()->isReadOnly());
  unit->ClearJournal();
  bar->Button(kIdSend)->click();
  // A plain command sends only its code 20 followed by zero bytes, and the read-only field then
  // shows the record's status text.
  EXPECT_EQ(SentWith(0x47).at(0).data, (Bytes{20, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bar->CommandValue()->text(), "Opened");

  // The sonde's reply to the current command.
  bar->UpdateStatus(0, 0, 0, 0x0001FFFF);
  EXPECT_EQ(bar->CommandValue()->text(), "Opened") << "command 20 leaves the field alone";

  // PSE on a log that is not running switches the unit's logging off itself.
  doc->test = true;
  doc->state = 4;
  LoggingModeBlock monitor{2, 1, 1000, 14, 0};
  ASSERT_EQ(SetLoggingMode(&monitor), 0u);
  unit->ClearJournal();
  bar->OnPause();
  ASSERT_EQ(SentWith(0x40).size(), 1u);
  EXPECT_EQ(SentWith(0x40)[0].data.at(0), 0);
  EXPECT_EQ(SentWith(0x40)[0].data.at(1), 0);

  unit->ClearJournal();
  // Switching power off sends six zero bytes, and the message line goes back to "Off".
  bar->Button(kIdSondePower)->click();
  EXPECT_FALSE(bar->PowerOn());
  EXPECT_EQ(SentWith(0x43).at(0).data, (Bytes{0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bar->MessageLine()->Text(), "Off");
}

TEST_F(ShellTest, FailedSondePowerLeavesThePowerOff) {
  Open(false, false);
  CSondeControl* bar = Frame()->SondeBar();
  CLogDoc* doc = static_cast<CLogDoc*>(app->ActiveDocument());
  // A document whose power switch fails.
  class Failing : public CLogDoc {
  public:
    // A power call that returns 0 must be read as a failure: the bar's power, the global flag and
    // the message all stay off.
    int SetSondePower(SondePowerBlock*) override { return 0; }
  } failing;
  g_pActiveDoc = &failing;
  bar->OnSondePower();
  EXPECT_FALSE(bar->PowerOn());
  EXPECT_EQ(g_bSondePowerOn, 0);
  EXPECT_EQ(bar->MessageLine()->Text(), "Off");
  // The real document is made active again before the stack object's destructor runs; that
  // destructor then finds another pointer active and leaves it alone.
  g_pActiveDoc = doc;
}

// A window opened while the sonde is powered (the idle window after a
// replay) names the powered sonde instead of "Off".
TEST_F(ShellTest, NewWindowShowsTheSondePowerItFinds) {
  struct Case {
    int power;
    const char* serial;
    const char* text;
  };
  // A sonde without a serial number shows its abbreviation alone, and with power off the line
  // reads "Off" whatever the serial.
  const Case cases[] = {{1, "77", "KSTQ [77]"}, {1, "", "KSTQ"}, {0, "77", "Off"}};
  for (const Case& c : cases) {
    g_bSondePowerOn = c.power;
    g_strSondeSerialNo = c.serial;
    Open(true, false);
    CSondeControl* bar = Frame()->SondeBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->PowerOn(), c.power != 0);
    EXPECT_EQ(bar->MessageLine()->Text(), c.text) << c.power << " " << c.serial;
    app->CloseAllDocuments();
    Settle();
  }
  // Power is set off again, since this global outlives the fixture's windows.
  g_bSondePowerOn = 0;
}

// A rising sonde within 10 m of the surface (30 ft in feet) draws a warning
// with a beep, once. It stands whatever else writes the line (a depth log
// writes an empty text at every record, which reads "Ready"); the latest of
// those texts shows once the sonde is held still or goes deeper.
TEST_F(ShellTest, TheWinchBarWarnsAsTheSondeNearsTheSurface) {
  // Depths are in thousandths of the display unit, so 10 m is 10000. In the steps, 10500 while
  // rising stays "Ready", and 9900 while rising brings the warning with its first beep. The beep
  // count rises only when the warning newly appears, and never while it is kept.
  const std::string warning = "The sonde is nearing the surface - stop the winch!";
  const std::string depthError = "Depth Error - Log speed too high";
  Open(true, false);
  CWinchControl* bar = Frame()->WinchBar();
  int beeps = 0;
  auto previous = qv::SetBeepHandler([&beeps](unsigned) { ++beeps; });
  struct Step {
    int depth, speed;
    const char* written;  // a text a worker writes to the line first, or null
    const char* shown;
    int beeps;
  };
  const Step steps[] = {
      {12000, 0, nullptr, "Ready", 0},                         // first reading
      {10500, -30000, nullptr, "Ready", 0},                    // rising, still deeper than 10 m
      {9900, -30000, nullptr, warning.c_str(), 1},             //
      {9000, -30000, "", warning.c_str(), 1},                  // a record's empty text
      {9000, -30000, "", warning.c_str(), 1},                  // standing, the speed still upward: kept
      {9000, 0, "", "Ready", 1},                               // held still
      {9500, 30000, nullptr, "Ready", 1},                      // lowered
      {9400, -6000, nullptr, warning.c_str(), 2},              //
      {-3420, -6000, depthError.c_str(), warning.c_str(), 2},  // a message waits
      {-3420, 0, nullptr, depthError.c_str(), 2},              // and shows once the sonde stands
      {-3420, -6000, "", warning.c_str(), 3},                  //
      {20000, 30000, depthError.c_str(), depthError.c_str(), 3},
  };
  for (const Step& st : steps) {
    if (st.written) {
      // A text from a worker thread is queued, so Settle must run before the reading for the text
      // to be on the line first.
      std::thread worker([&st] { ReportMessage(st.written, kWinchMessageLine); });
      worker.join();
      Settle();
    }
    // Readings are fed on the GUI thread, so each step's line and beep count can be checked
    // straight away.
    bar->UpdateReadings(0, st.depth, st.speed);
    EXPECT_EQ(bar->MessageLine()->Text(), st.shown) << st.depth << " at " << st.speed;
    EXPECT_EQ(beeps, st.beeps) << st.depth << " at " << st.speed;
  }

  // Feet: within 30 ft.
  g_nDepthUnits = 1;
  bar->UpdateReadings(0, 31000, -6000);
  EXPECT_EQ(bar->MessageLine()->Text(), depthError);
  bar->UpdateReadings(0, 29000, -6000);
  EXPECT_EQ(bar->MessageLine()->Text(), warning);

  // A replay's depths are the log's, not the sonde's.
  app->CloseAllDocuments();
  Settle();
  // A replay window's winch bar gets depths that cross 10000 while rising, yet it must never warn.
  Open(false, true);
  CWinchControl* replayed = Frame()->WinchBar();
  for (int depth : {12000, 9000, 5000}) replayed->UpdateReadings(0, depth, -30000);
  EXPECT_EQ(replayed->MessageLine()->Text(), "Ready");
  qv::SetBeepHandler(previous);
}

// A modal dialog blocks every click on the log window while the winch runs
// on: a stand-in STP lies over the bar's own and stops the winch, and goes
// with the dialog.
TEST_F(ShellTest, TheWinchStopsWhileAModalDialogIsOpen) {
  BringUp();
  g_nWinchSpeed = 15000;
  CLogDoc* doc = Open(true, false);
  CWinchControl* bar = Frame()->WinchBar();
  bar->Button(kIdWinchPower)->click();  // on: lowering
  ASSERT_EQ(bar->Direction(), 2);
  Settle();
  unit->ClearJournal();
  QPushButton* own = bar->Button(kIdWinchStop);
  // Sends a real mouse event through the window handle, so the modal dialog's blocking applies,
  // unlike QPushButton::click, which would get past it.
  auto click = [](QWidget* w) {
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), w->rect().center()));
  };
  QDialog dialog(frame);
  int ownClickStopped = -1;
  bool stoodIn = false;
  QRect standIn;
  // Runs once the dialog's loop has placed the stand-in; the second timer
  // ends the dialog whatever happens.
  QTimer::singleShot(0, &dialog, [&] {
    QTimer::singleShot(0, &dialog, [&] {
      click(own);
      // ownClickStopped stays -1 if the timer never ran, and becomes 0 when the blocked click left
      // the winch running.
      ownClickStopped = bar->Direction() == 0;
      if (QPushButton* stand = bar->ModalStop()) {
        stoodIn = true;
        standIn = stand->geometry();
        click(stand);
      }
      dialog.reject();
    });
  });
  // Guard that ends the dialog after 5 s, so a stuck test cannot hang.
  QTimer::singleShot(5000, &dialog, [&] { dialog.reject(); });
  dialog.exec();
  EXPECT_EQ(ownClickStopped, 0) << "the dialog blocks the window's own buttons";
  ASSERT_TRUE(stoodIn);
  EXPECT_EQ(standIn, QRect(own->mapToGlobal(QPoint(0, 0)), own->size())) << "over the bar's own STP";
  EXPECT_EQ(bar->Direction(), 0);
  ASSERT_EQ(SentWith(0x48).size(), 1u);
  EXPECT_EQ(SentWith(0x48)[0].data, (Bytes{0, 1}));
  EXPECT_EQ(doc->calls.back(), "SetWinchMode 0");
  Settle();
  EXPECT_EQ(bar->ModalStop(), nullptr) << "gone with the dialog";
}

TEST_F(ShellTest, WinchButtonsSendToTheUnit) {
  BringUp();
  g_nWinchSpeed = 15000;
  CLogDoc* doc = Open(true, false);
  CWinchControl* bar = Frame()->WinchBar();
  // Each speed byte sent is the speed times this factor.
  EXPECT_DOUBLE_EQ(bar->DacFactor(), 0.01);
  EXPECT_EQ(bar->SpeedSlider()->maximum(), 30000);
  EXPECT_FALSE(bar->SpeedSlider()->isEnabled());

  bar->Button(kIdWinchPower)->click();
  ASSERT_EQ(SentWith(0x48).size(), 1u);
  // 15000 × 0.01 = 150 goes in the speed byte, and direction 2 goes with the Down button checked.
  EXPECT_EQ(SentWith(0x48)[0].data, (Bytes{2, 150})) << "on: down at the remembered set point";
  EXPECT_TRUE(bar->Button(kIdDown)->isChecked());
  // The speed in thousandths is shown with one decimal in five characters: 15000 becomes " 15.0".
  EXPECT_EQ(bar->SpeedDisplay()->Value(), " 15.0");

  unit->ClearJournal();
  bar->Button(kIdUp)->click();
  EXPECT_EQ(SentWith(0x48).at(0).data, (Bytes{1, 150}));

  // Dragging shows the set point in cyan; the end of the scroll sends it.
  unit->ClearJournal();
  // OnHScroll(false) is a step of the drag and OnHScroll(true) its end. 30000 × 0.01 = 300 does
  // not fit a byte, so 255 goes out.
  bar->SpeedSlider()->setValue(30000);
  bar->OnHScroll(false);
  EXPECT_EQ(bar->SpeedDisplay()->Value(), " 30.0");
  // Colour code 99 draws the display in cyan, as the Panels test shows.
  EXPECT_EQ(bar->SpeedDisplay()->ColourCode(), 99);
  bar->UpdateReadings(0, 0, 5000);
  EXPECT_EQ(bar->SpeedDisplay()->Value(), " 30.0") << "measured speeds wait while dragging";
  bar->OnHScroll(true);
  EXPECT_EQ(SentWith(0x48).at(0).data, (Bytes{1, 255})) << "the speed byte is held at its maximum";

  unit->ClearJournal();
  bar->Button(kIdWinchStop)->click();
  EXPECT_EQ(SentWith(0x48).at(0).data, (Bytes{0, 1})) << "speed 0 goes out as 1";
  EXPECT_EQ(doc->calls.back(), "SetWinchMode 0");
  EXPECT_EQ(bar->Direction(), 0);

  unit->ClearJournal();
  bar->Button(kIdWinchPower)->click();
  EXPECT_FALSE(bar->PowerOn());
  EXPECT_EQ(SentWith(0x48).at(0).data, (Bytes{0, 1}));
  EXPECT_EQ(doc->calls.back(), "SetWinchMode 0");

  // The next winch bar starts as this one was left.
  bar->Button(kIdWinchPower)->click();
  // Power back on and Up leave g_bWinchPowerOn at 1 and g_nWinchDirection at 1 after the frame
  // closes; the next winch bar reads them.
  bar->Button(kIdUp)->click();
  app->CloseAllDocuments();
  Settle();
  EXPECT_EQ(g_bWinchPowerOn, 1);
  EXPECT_EQ(g_nWinchDirection, 1);
  Open(true, false);
  EXPECT_TRUE(Frame()->WinchBar()->Button(kIdUp)->isChecked());
  EXPECT_TRUE(Frame()->WinchBar()->SpeedSlider()->isEnabled());
}

TEST_F(ShellTest, ReplayBarSendsItsCommandsAndPace) {
  CLogDoc* doc = Open(false, true);
  CReplayControl* bar = Frame()->ReplayBar();
  std::vector<int> received;
  for (int id : {kIdReplayData, kIdPauseReplay, kIdRestartReplay, kIdStopReplay, kIdPrintDirect})
    doc->OnCommand(id, [&received, id] { received.push_back(id); });
  for (int id : {kIdReplayData, kIdPauseReplay, kIdRestartReplay, kIdStopReplay, kIdPrintDirect})
    bar->Button(id)->click();
  EXPECT_EQ(received, (std::vector<int>{kIdReplayData, kIdPauseReplay, kIdRestartReplay, kIdStopReplay, kIdPrintDirect}));
  // Setting 0 is held at the slider's minimum of 1, which reaches the document as the poll
  // position.
  bar->SpeedSlider()->setValue(0);
  EXPECT_EQ(doc->calls.back(), "ComputePollInterval 1") << "the slider stops at 1";
  // The start button names the way the log runs.
  EXPECT_EQ(bar->Button(kIdReplayData)->text(), "UP");
  bar->ShowLogDirection(true);
  EXPECT_EQ(bar->Button(kIdReplayData)->text(), "DN");
  bar->ShowLogDirection(false);
  EXPECT_EQ(bar->Button(kIdReplayData)->text(), "UP");
  bar->ShowPaused();
  EXPECT_TRUE(bar->Button(kIdPauseReplay)->isChecked());
  EXPECT_FALSE(bar->Button(kIdReplayData)->isChecked());
  bar->EnablePrintDirect(false);
  EXPECT_FALSE(bar->Button(kIdPrintDirect)->isEnabled());
  // These calls come from a worker thread and are queued, so their effect is checked only after
  // Settle.
  std::thread([bar] {
    bar->DisableReplayButtons();
    bar->SetPositionText("/data/LOG1.LOG");
  }).join();
  Settle();
  for (int id : {kIdReplayData, kIdRestartReplay, kIdPauseReplay}) EXPECT_FALSE(bar->Button(id)->isEnabled());
  EXPECT_EQ(bar->PositionText()->text(), "/data/LOG1.LOG");
  // PostReplayEnd only posts the end; OnReplayEnd reaches the document once Settle runs the queued
  // event.
  frame->PostReplayEnd();
  Settle();
  EXPECT_EQ(doc->calls.back(), "OnReplayEnd");
}

TEST_F(ShellTest, SondeSelectorNamesTheCurrentSonde) {
  CMainToolBar* tb = frame->MainToolBar();
  g_strCurrentSonde = "KSTQ";
  g_strSondeSerialNo = "80";
  // The list is loaded from sondes, sorted, and the item matching both abbreviation and serial is
  // selected: "KSTQ" with "80" picks "KSTQ [80] - Gamma", not the first KSTQ item.
  tb->SelectCurrentSonde();
  EXPECT_EQ(tb->SondeSelector()->count(), 3);
  EXPECT_EQ(tb->SondeSelector()->itemText(0), "ABCD [1] - Caliper") << "sorted";
  EXPECT_EQ(tb->SondeSelector()->currentText(), "KSTQ [80] - Gamma");
  EXPECT_EQ(g_strCurrentSonde, "KSTQ");
  EXPECT_EQ(g_strSondeSerialNo, "80");

  // Choosing another sonde reloads the bar's commands and renews the idle document.
  Open(true, false);
  // The new command list is what the sonde bar must load when another sonde is chosen.
  commands = {{"Only", "x", 1, 0, 0}};
  tb->SondeSelector()->setCurrentIndex(0);
  // Choosing index 0 selects ABCD. The globals change, the idle window closes (no frame is active
  // after), and OpenIdleDocument is called once.
  tb->OnSondeSelected();
  EXPECT_EQ(g_strCurrentSonde, "ABCD");
  EXPECT_EQ(g_strSondeSerialNo, "1");
  EXPECT_EQ(Frame() ? 1 : 0, 0) << "the idle document was closed";
  EXPECT_EQ(app->idleOpened, 1);
  Settle();

  // A sonde the list does not hold selects nothing and stays current, even
  // where its abbreviation begins another sonde's.
  Open(true, false);
  const int opened = app->idleOpened;
  // "KST" is a prefix of KSTQ and "KSTQX" starts with KSTQ; neither may match, so the index is -1
  // and the globals stay as they were.
  for (const char* current : {"KST", "KSTQX"}) {
    g_strCurrentSonde = current;
    g_strSondeSerialNo = "";
    tb->SelectCurrentSonde();
    EXPECT_EQ(tb->SondeSelector()->currentIndex(), -1) << current;
    EXPECT_EQ(g_strCurrentSonde, current);
    EXPECT_EQ(g_strSondeSerialNo, "");
  }
  EXPECT_EQ(app->idleOpened, opened) << "the idle document is not renewed for an unchanged sonde";
  // Without a serial number the first item of that abbreviation is chosen.
  g_strCurrentSonde = "kstq";
  tb->SelectCurrentSonde();
  EXPECT_EQ(tb->SondeSelector()->currentText(), "KSTQ [77] - Natural Gamma");
  EXPECT_EQ(g_strSondeSerialNo, "77");
  Settle();

  g_strCurrentSonde = "NONE";
  g_strSondeSerialNo = "";
  // With an empty list, the current sonde name is cleared as well.
  sondes.clear();
  tb->SelectCurrentSonde();
  EXPECT_EQ(tb->SondeSelector()->count(), 0);
  EXPECT_EQ(g_strCurrentSonde, "") << "an empty list names no sonde";
}

// While a log replays the selector shows the sonde it was recorded with,
// which does not become the current sonde; the current one shows again after.
TEST_F(ShellTest, SondeSelectorShowsTheReplayedLogsSonde) {
  CMainToolBar* tb = frame->MainToolBar();
  g_strCurrentSonde = "KSTQ";
  g_strSondeSerialNo = "80";
  tb->SelectCurrentSonde();
  CLogDoc* replay = Open(false, true);
  // The replayed log's sonde is shown only after UpdateCommandUI, and the selector is disabled
  // meanwhile.
  replay->sonde = "ABCD";
  app->UpdateCommandUI();
  EXPECT_EQ(tb->SondeSelector()->currentText(), "ABCD [1] - Caliper");
  EXPECT_FALSE(tb->SondeSelector()->isEnabled());
  EXPECT_EQ(g_strCurrentSonde, "KSTQ");
  EXPECT_EQ(g_strSondeSerialNo, "80");
  app->CloseAllDocuments();
  Settle();
  app->UpdateCommandUI();
  // Once no window is left, the current sonde shows again, its globals untouched by the replay.
  EXPECT_EQ(tb->SondeSelector()->currentText(), "KSTQ [80] - Gamma");
}

TEST_F(ShellTest, ToolDepthAndCalibrationFile) {
  Boxes boxes;
  CLogDoc* doc = Open(true, false);
  CDepthDlg dlg;
  dlg.EnsureInitialised();
  EXPECT_EQ(dlg.m_strUnit, "m");
  // "12.3456" m goes to SetDepth as 12345 thousandths: 12345.6 is cut off, not rounded to 12346.
  dlg.DepthEdit()->setText("12.3456");
  dlg.OnOK();
  EXPECT_EQ(doc->calls.back(), "SetDepth 12345");
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  CDepthDlg far;
  far.EnsureInitialised();
  // 10000 is out of range: one box is shown and no SetDepth call is made.
  far.DepthEdit()->setText("10000");
  far.OnOK();
  EXPECT_EQ(doc->calls.back(), "SetDepth 12345") << "out of range: nothing sent";
  ASSERT_EQ(boxes.shown.size(), 1u);
  g_nDepthUnits = 1;
  CDepthDlg feet;
  feet.EnsureInitialised();
  EXPECT_EQ(feet.m_strUnit, "ft");

  std::vector<std::string> edited;
  std::vector<qv::FileDialogRequest> asked;
  // The editor hook and the file dialog handler are swapped for recorders and put back at the end
  // of the test.
  const auto previousEditor = Tools().editText;
  Tools().editText = [&](const std::string& p) { edited.push_back(p); };
  auto prev = qv::SetFileDialogHandler([&](const qv::FileDialogRequest& r) {
    asked.push_back(r);
    return std::string("/cal/KSTQ.cal");
  });
  // A calibration file that is not a data file is opened in the editor directly. Once it is marked
  // as a data file, a file dialog with the .cal filter chooses the file to edit instead.
  doc->calibration = "/logs/own.cal";
  frame->OnEditCalibrationFile();
  EXPECT_TRUE(asked.empty()) << "a log with its own calibration file needs no dialog";
  doc->calibrationIsData = true;
  frame->OnEditCalibrationFile();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].filter, "Calibration File (*.cal)|*.cal||");
  EXPECT_EQ(edited, (std::vector<std::string>{"/logs/own.cal", "/cal/KSTQ.cal"}));
  qv::SetFileDialogHandler(prev);
  Tools().editText = previousEditor;
}

TEST_F(ShellTest, AboutBoxShowsTheUnitIdentity) {
  // Some fields show as plain decimals: 0x0102 as 258 and 0x0304 as 772.
  UnitIdentityBlock id{0, 0x0102, 0x0304, 0x8005, 0x0106};
  g_pUnitIdentity = &id;
  CAboutDlg dlg;
  dlg.EnsureInitialised();
  EXPECT_EQ(dlg.ControlText(1950), "406 J");
  EXPECT_EQ(dlg.ControlText(1953), "258");
  EXPECT_EQ(dlg.ControlText(1952), "5");
  EXPECT_EQ(dlg.ControlText(1955), "772");
  EXPECT_EQ(dlg.ControlText(1956), "6");
  EXPECT_EQ(dlg.ControlText(1954), "VSP card");
  EXPECT_EQ(dlg.ControlText(1957), "Lumbracoder card");
  EXPECT_EQ(dlg.ControlText(1960), "1.50");
  EXPECT_NE(dlg.ControlText(2053), "") << "free space of the program's file system";
  // Without hardware, the identity fields read "Unavailable" even though g_pUnitIdentity is still
  // set.
  g_bHardwarePresent = 0;
  CAboutDlg offline;
  offline.EnsureInitialised();
  EXPECT_EQ(offline.ControlText(1953), "Unavailable");
  g_pUnitIdentity = nullptr;
}

TEST_F(ShellTest, SystemSettingsCheckAndConvert) {
  Boxes boxes;
  Open(true, false);
  struct Step {
    int units;
    const char* step;
    const char* time;
    const char* box;
  };
  // The depth step must be at least 50 and a multiple of 50 in feet (units 1), and at least 10 and
  // a multiple of 10 in metres. The time step must be a whole number from 10 to 1000. Each bad
  // entry gives exactly one box and stores nothing.
  const Step steps[] = {
      {1, "75", "150", "Depth step can not be smaller then 50 and must be a multiple of 50! "},
      {1, "0", "150", "Depth step can not be smaller then 50 and must be a multiple of 50! "},
      {0, "5", "150", "Depth step can not be smaller then 10 and must be a multiple of 10! "},
      {0, "10", "5", "Please enter a whole number from 10 to 1000."},
      {0, "10", "1001", "Please enter a whole number from 10 to 1000."},
  };
  for (const Step& c : steps) {
    SCOPED_TRACE(c.step);
    boxes.shown.clear();
    g_nDepthUnits = c.units;
    CSysSettings dlg;
    dlg.EnsureInitialised();
    dlg.DepthStepEdit()->setText(c.step);
    dlg.TimeStepEdit()->setText(c.time);
    dlg.OnSetParameters();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, c.box);
    EXPECT_EQ(g_nTimeStep, 150) << "nothing stored";
  }

  // Both circumferences survive a change of units.
  g_nDepthUnits = 0;
  CSysSettings dlg;
  dlg.EnsureInitialised();
  EXPECT_EQ(dlg.GaugeList()->currentIndex(), 0) << "opens on None";
  // 1000 in metres becomes 1000 × 3.280839895 = 3280.839895 in feet, with the unit "mft";
  // switching back to metric shows 1000 again.
  dlg.CircumferenceEdit()->setText("1000");
  dlg.OnKillFocusCircumference();
  dlg.ImperialButton()->setChecked(true);
  dlg.OnImperial();
  EXPECT_EQ(dlg.CircumferenceEdit()->text(), "3280.839895");
  EXPECT_EQ(dlg.m_strCircumferenceUnit, "mft");
  dlg.MetricButton()->setChecked(true);
  dlg.OnMetric();
  EXPECT_EQ(dlg.CircumferenceEdit()->text(), "1000");
  // 20001 pulses is refused with a beep, not with a box.
  dlg.PulsesEdit()->setText("20001");
  dlg.OnKillFocusPulses();
  EXPECT_EQ(boxes.beeps.size(), 1u);
}

TEST_F(ShellTest, SystemSettingsSetTheUnitInNewUnits) {
  // A sonde database is created in the fixture's folder, and the unit config, cable and identity
  // globals point at locals here, so they are nulled again at the end.
  BringUp();
  qv::SetProgramFolder(folder.string());
  qv::SetUserFolders(folder.string(), folder.string());
  fs::create_directories(folder / "SondeDB");
  ASSERT_TRUE(qv::CreateSondeDatabase((folder / "SondeDB" / "quorva.db").string()));
  UnitConfigBlock config{0, 0, 10, 0};
  CableInterfaceBlock cable{};
  UnitIdentityBlock identity{};
  g_pUnitConfig = &config;
  g_pCableInterface = &cable;
  g_pUnitIdentity = &identity;
  Boxes boxes;
  g_nDepthUnits = 0;
  CLogDoc* doc = Open(true, false);
  // A monitoring document at depth 1000 makes the dialog rescale that depth into the new units and
  // put the unit back into monitoring.
  doc->depth = 1000;
  doc->monitoring = true;
  unit->ClearJournal();
  CSysSettings dlg;
  dlg.EnsureInitialised();
  dlg.ImperialButton()->setChecked(true);
  dlg.OnImperial();
  dlg.DepthStepEdit()->setText("100");
  dlg.OnSetParameters();
  EXPECT_EQ(doc->calls.back(), "SetDepth 32808") << "1000 x 32.8083989500 to the nearest integer";
  EXPECT_TRUE(boxes.shown.empty()) << (boxes.shown.empty() ? "" : boxes.shown[0].text);
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(g_nDepthUnits, 1);
  EXPECT_EQ(g_nDepthStepImperial, 100);
  EXPECT_EQ(Frame()->WinchBar()->DepthUnitLabel()->text(), "[ft]");
  EXPECT_EQ(qv::GetProfileText(qv::ProgramProfileFile(), "SystemParameters", "DephUnits", ""), "1");
  EXPECT_EQ(qv::GetProfileText(qv::ProgramProfileFile(), "SystemParameters", "DepthStepImperial", ""), "100");
  std::vector<uint8_t> configure, monitor;
  // The last request of each code is kept, so the checks apply to the final configuration and mode
  // sent.
  for (const auto& r : Sent()) {
    if (r.code == 0x42) configure = r.data;
    if (r.code == 0x40) monitor = r.data;
  }
  EXPECT_FALSE(configure.empty()) << "the unit was configured again";
  ASSERT_FALSE(monitor.empty()) << "and returned to monitoring";
  // The mode sent starts with 2 and 1, the same first two values as the monitoring block in the
  // sonde button test.
  EXPECT_EQ(monitor.at(0), 2);
  EXPECT_EQ(monitor.at(1), 1);
  g_nDepthUnits = 0;
  g_pUnitConfig = nullptr;
  g_pCableInterface = nullptr;
  g_pUnitIdentity = nullptr;
}

TEST(Panels, MessageLineShortensAndAlertsOnce) {
  App();
  CMessageLine line;
  // At 60 px wide the line cannot hold the full text, so SetMessage shortens it from the end until
  // it fits.
  line.resize(60, 18);
  line.Init(CMessageLine::kLeft, RGB(0, 0, 128), RGB(255, 255, 255));
  line.show();
  Settle();
  const std::string full = "A message far too long for this line";
  // A new text with the alert flag 1 paints a red background until the next repaint.
  line.SetMessage(full, 1);
  EXPECT_EQ(line.PaintedBackground(), QColor(255, 0, 0));
  EXPECT_LT(line.Text().size(), full.size()) << "shortened until it fits, and stays so";
  EXPECT_EQ(full.rfind(line.Text(), 0), 0u);
  const std::string shortened = line.Text();
  // Setting the same shortened text again is no change, so after a repaint the line's own navy
  // background shows.
  line.SetMessage(shortened, 1);
  line.repaint();
  EXPECT_EQ(line.PaintedBackground(), QColor(0, 0, 128)) << "the same text again is no alert";
  // The full text counts as a change and is shortened to the same prefix as before.
  line.SetMessage(full, 0);
  EXPECT_EQ(line.Text(), shortened) << "the full text counts as a change and is shortened again";

  CDisplay d;
  // The value alone does not set the colour: SetValue with 99 gives cyan and with 5 gives yellow,
  // and the text gets a trailing blank.
  d.Init(0);
  d.SetValue("12", -1);
  d.SetValue("12", 99);
  EXPECT_EQ(d.ColourCode(), 99);
  EXPECT_EQ(d.TextColour(), QColor(0, 255, 255));
  d.SetValue("13", 5);
  EXPECT_EQ(d.TextColour(), QColor(255, 255, 0));
  EXPECT_EQ(d.text(), "13 ");
}

// A message beyond ASCII is shortened by whole characters, and stays so: a
// log's name (as the file system spells it) and a text in the file code page.
TEST(Panels, MessageLineShortensByWholeCharacters) {
  App();
  qvtest::InEachScreenLocale([&](const qvtest::ScreenLocale& l) {
    // Eight repetitions make each text far wider than the 60-pixel line, so it must be shortened
    // in every locale.
    const QString names = l.logName.repeated(8), titles = l.title.repeated(8);
    struct Case {
      const char* what;
      std::string text;
      QString full;
    } const cases[] = {
        {"a log's name", qv::MarkFileNames(qvtest::OnDisk(names)), names},
        {"a text of the code page", qvtest::Stored(titles), titles},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      CMessageLine line;
      line.resize(60, 18);
      line.Init(CMessageLine::kLeft, RGB(0, 0, 128), RGB(255, 255, 255));
      line.show();
      Settle();
      line.SetMessage(c.text, 0);
      const QString shown = qv::QStr(line.Text());
      EXPECT_FALSE(shown.isEmpty());
      EXPECT_LT(shown.size(), c.full.size()) << "shortened until it fits";
      // The shown text must be a prefix of the full QString, so shortening never splits a
      // character, whatever the byte encoding of the stored text.
      EXPECT_TRUE(c.full.startsWith(shown)) << shown.toStdString();
      line.repaint();
      EXPECT_EQ(qv::QStr(line.Text()), shown) << "and stays so";
    }
  });
}

}  // namespace

// Tools/Select Sonde runs the selection dialog on the program's database; the
// sonde chosen becomes the current one and the tool-bar selector shows it.
TEST_F(ShellTest, SelectSondeMenuMakesTheChosenSondeCurrent) {
  // Builds a sonde database in the fixture's folder from two resource files; the selector then
  // lists those two sondes.
  qv::SetProgramFolder(folder.string());
  qv::SetUserFolders(folder.string(), folder.string());
  fs::create_directories(folder / "SondeDB");
  ASSERT_TRUE(qv::CreateSondeDatabase((folder / "SondeDB" / "quorva.db").string()));
  {
    auto db = qv::OpenSondeDatabase();
    for (const char* file : {"kstq.son", "twch.son"}) {
      qv::SondeRecordset rs(db.get());
      ASSERT_EQ(qv::ImportSondeFile(&rs, std::string(QV_TEST_SOURCE_DIR) + "/../../../resources/sondes/" + file), 1);
    }
  }
  UseDatabaseSources();
  // The runner stands in for exec: any dialog other than the sonde selection is rejected. The
  // selection dialog picks TWCH, emits activated as a user's choice would, and reports Accepted.
  // The runner is reset right after the command.
  qv::SetDialogRunner([](QDialog& d) {
    auto* select = dynamic_cast<CSondeSelect*>(&d);
    if (!select) return int(QDialog::Rejected);
    select->EnsureInitialised();
    const int i = select->AbbreviationList()->findText("TWCH");
    select->AbbreviationList()->setCurrentIndex(i);
    emit select->AbbreviationList()->activated(i);
    return int(QDialog::Accepted);
  });
  app->ExecuteCommand(ID_SELECT_SONDE);
  qv::SetDialogRunner(nullptr);
  // The chosen sonde becomes current with the serial read from its database record, and the
  // selector shows that record's full text.
  EXPECT_EQ(g_strCurrentSonde, "TWCH");
  EXPECT_EQ(g_strSondeSerialNo, "1001");
  EXPECT_EQ(frame->MainToolBar()->SondeSelector()->currentText().toStdString(),
            "TWCH [1001] - Twelve-channel density/neutron sonde");
  EXPECT_EQ(frame->MainToolBar()->SondeSelector()->count(), 2);
}
