// The live document's dialogs and bars on the offscreen platform against the
// simulated unit: the monitor thread's readings reaching the winch bar, the
// cable settings dialog and the cable scope.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <chrono>
#include <thread>

#include "app/ui/bars.h"
#include "core/control_logic.h"
#include "core/globals.h"
#include "logdoc/liveui/cable_dlg.h"
#include "logdoc/liveui/live_commands.h"
#include "logdoc/liveui/scope_shot_dlg.h"
#include "logdoc/monitor/live_device.h"
#include "logdoc/monitor/monitor_thread.h"
#include "platform/dao/dao.h"
#include "platform/docview/gui_thread.h"
#include "platform/files/paths.h"
#include "platform/text/msgbox.h"
#include "sondedb/acquisition.h"
#include "sondedb/sondedb.h"
#include "tests/logdoc/monitor/fixture.h"
#include "tests/support/qt_app.h"

namespace {

using Bytes = std::vector<uint8_t>;
using livetest::WaitFor;
using qvtest::Settle;

// Queued calls that reach the GUI thread.
struct QueuedCallCounter : QObject {
  int calls = 0;
  // Counts both Qt's queued-call events and the platform's own GUI call events, and returns false
  // so every event is still delivered as usual.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MetaCall || e->type() == qv::kGuiCallEvent) ++calls;
    return false;
  }
};

// The bars' sink, counting what the monitor thread hands it.
struct CountingSink : qv::MonitorSink {
  // Each call is forwarded to the real bar sink, so the bars still queue their updates while the
  // test counts them.
  BarMonitorSink bars;
  // These are atomic because the monitor thread writes them while the test thread reads them in
  // WaitFor.
  std::atomic<int> readings{0};
  std::atomic<int> lastDepth{-1};
  void UpdateStatus(int t, uint8_t a, uint8_t b, int r) override { bars.UpdateStatus(t, a, b, r); }
  void UpdateReadings(int tension, int depth, int speed) override {
    ++readings;
    lastDepth = depth;
    bars.UpdateReadings(tension, depth, speed);
  }
};

class LiveUi : public livetest::LiveUnitTest {
 public:
  // Each test gets its own folder and sonde database with one inactive cable type, 3, "Seven
  // conductor", which the cable dialog lists.
  void SetUp() override {
    LiveUnitTest::SetUp();
    qvtest::App();
    fs::create_directories(folder / "SondeDB");
    qv::SetProgramFolder(folder.string());
    qv::SetUserFolders(folder.string(), folder.string());
    std::string error;
    ASSERT_TRUE(qv::CreateSondeDatabase((folder / "SondeDB" / "quorva.db").string(), &error)) << error;
    Sql("INSERT INTO CABLE (CABLETYPE, NAME, ACTIVE) VALUES (3, 'Seven conductor', 0)");
    // Every message box is recorded and answered with IDOK, so no dialog blocks the test, and
    // tests can count or read the boxes.
    prevBox = qv::SetMessageBoxHandler([this](const qv::MessageBoxRequest& r) {
      boxes.push_back(r);
      return qv::IDOK;
    });
    g_nDepthUnits = 0;
    // With the sonde power off, the cable dialog keeps its cable type list enabled.
    g_bSondePowerOn = 0;
    // The globals point at this fixture's own set-up and cable block; TearDown clears them.
    g_pAcquisitionSetup = &setup;
    g_pCableInterface = &cable;
  }
  void TearDown() override {
    // Pending GUI work is settled first, while the set-up and cable block are still in place.
    Settle();
    g_pAcquisitionSetup = nullptr;
    g_pCableInterface = nullptr;
    qv::SetMessageBoxHandler(prevBox);
    qv::SetProgramFolder("");
    qv::SetUserFolders("", "");
    LiveUnitTest::TearDown();
  }
  // Opens a new connection for each statement.
  void Sql(const std::string& sql) {
    qv::dao::Database db;
    db.Open((folder / "SondeDB" / "quorva.db").string());
    db.Execute(sql);
  }

  qv::AcquisitionSetup setup;
  CableInterfaceBlock cable{};
  std::vector<qv::MessageBoxRequest> boxes;
  qv::MessageBoxHandler prevBox;
};

TEST_F(LiveUi, DepthReportsReachTheWinchBarCoalesced) {
  CWinchControl winch;
  winch.InitControls();
  CSondeControl sonde;
  sonde.InitControls(false);
  // The unit's analog state is set before monitor mode is entered, so the sonde bar's first status
  // already carries it.
  qv::sim::UnitState s = unit->State();
  s.analog = {57, 30, 0};  // supply current and voltage code
  unit->SetState(s);
  Settle();
  // A return of 0 means the unit entered monitor mode.
  ASSERT_EQ(device.EnterMonitorMode(), 0u);
  CountingSink sink;
  qv::MonitorThread monitor(device, &sink);
  ASSERT_TRUE(monitor.Start(false));
  // Twenty depth reports while the GUI thread is busy elsewhere.
  for (int k = 1; k <= 20; ++k) {
    MoveTo(100 * k);
    // The test waits for each report before moving again, so exactly 20 readings reach the sink; k
    // = 20 ends at depth 20000.
    ASSERT_TRUE(WaitFor([&] { return sink.lastDepth == 1000 * k; })) << k;
  }
  ASSERT_TRUE(monitor.Stop(10000));
  EXPECT_EQ(sink.readings, 20);
  // Until the GUI thread runs its queued work, the bar still shows depth 0, so the sink only
  // queued the updates.
  EXPECT_EQ(winch.DepthDisplay()->Value(), FormatWinchDepth(0)) << "no worker touched the widget";

  QueuedCallCounter counter;
  // Only the queued calls delivered during this one Settle are counted.
  qApp->installEventFilter(&counter);
  Settle();
  qApp->removeEventFilter(&counter);
  EXPECT_GE(counter.calls, 1);
  // Twenty readings folding into at most three calls is the coalescing under test: later readings
  // replace earlier ones not yet shown.
  EXPECT_LE(counter.calls, 3) << "the readings, the sonde status and the ready line, once each at most";
  EXPECT_EQ(winch.DepthDisplay()->Value(), FormatWinchDepth(20000)) << "the newest depth is shown";
  EXPECT_EQ(winch.MessageLine()->Text(), "Ready");
  // These are the values from the analog state set above: code 57 for current and 30 for voltage.
  EXPECT_EQ(sonde.CurrentDisplay()->Value(), "57");
  EXPECT_EQ(sonde.VoltageDisplay()->Value(), "120.0");
}

// Runs the cable dialog as the user would: checks what it shows, types the
// new values and presses "Set".
struct CableEntry {
  // Each field holds text exactly as it is shown in, or typed into, the dialog's edits.
  std::string threshold, drive, gain, pulseWidth, baudrate;
};

TEST_F(LiveUi, CableDialogRoundTripsThroughTheSetUpAndTheUnit) {
  // The unit's cable interface on the wire: threshold, type, drive, gain,
  // pulse width, bit rate (3 bytes).
  qv::sim::UnitState s = unit->State();
  // 0xF6 read as a signed byte is -10, and bytes 0x80, 0x25, 0x00 give 0x002580 = 9600, which is
  // why the dialog is expected to show fromUnit.
  s.cable = {70, 3, 0xF6, 90, 30, 0x80, 0x25, 0x00};
  unit->SetState(s);

  // With type null the dialog is cancelled. Otherwise the new values are typed and OK is pressed.
  // Either way the dialog's result becomes the IDOK or IDCANCEL answer that ChangeCableOptions
  // gets back.
  auto show = [](CCableDlg& dlg, const CableEntry& expect, const CableEntry* type) {
    dlg.EnsureInitialised();
    EXPECT_EQ(dlg.Edit(CCableDlg::kIdThreshold)->text().toStdString(), expect.threshold);
    EXPECT_EQ(dlg.Edit(CCableDlg::kIdDrive)->text().toStdString(), expect.drive);
    EXPECT_EQ(dlg.Edit(CCableDlg::kIdGain)->text().toStdString(), expect.gain);
    EXPECT_EQ(dlg.Edit(CCableDlg::kIdPulseWidth)->text().toStdString(), expect.pulseWidth);
    EXPECT_EQ(dlg.Edit(CCableDlg::kIdBaudrate)->text().toStdString(), expect.baudrate);
    // The cable type name comes from the row inserted in SetUp, matched by type 3.
    EXPECT_EQ(dlg.CableTypeList()->currentText().toStdString(), "Seven conductor");
    EXPECT_TRUE(dlg.CableTypeList()->isEnabled());
    if (!type) {
      dlg.OnCancel();
      return qv::IDCANCEL;
    }
    dlg.Edit(CCableDlg::kIdThreshold)->setText(QString::fromStdString(type->threshold));
    dlg.Edit(CCableDlg::kIdDrive)->setText(QString::fromStdString(type->drive));
    dlg.Edit(CCableDlg::kIdGain)->setText(QString::fromStdString(type->gain));
    dlg.Edit(CCableDlg::kIdPulseWidth)->setText(QString::fromStdString(type->pulseWidth));
    dlg.Edit(CCableDlg::kIdBaudrate)->setText(QString::fromStdString(type->baudrate));
    dlg.OnOK();
    return dlg.result() == QDialog::Accepted ? qv::IDOK : qv::IDCANCEL;
  };

  const CableEntry fromUnit{"70", "-10", "90", "30", "9600"};
  const CableEntry typed{"200", "-12", "100", "40", "19200"};
  unit->ClearJournal();
  ChangeCableOptions(device, nullptr, [&](CCableDlg& dlg) { return show(dlg, fromUnit, &typed); });
  // No box means no value was refused and the save succeeded.
  EXPECT_TRUE(boxes.empty());

  // Into the set-up, each value under its own name, and saved.
  auto cableOf = [](const qv::AcquisitionSetup& a) {
    // The fields are gathered in a fixed order, so the whole set can be compared in one check.
    return std::vector<int>{a.Threshold, a.Drive, a.Gain, a.PulseWidth, a.BaudRate, a.CableType, a.CableActive};
  };
  // CableType 3 comes from the unit. CableActive is 1 after OK, although the database row was
  // inserted with ACTIVE 0.
  const std::vector<int> expected{200, -12, 100, 40, 19200, 3, 1};
  EXPECT_EQ(cableOf(setup), expected);
  qv::AcquisitionSetup saved;
  // The set-up is reloaded from the database to prove it was saved, not just changed in memory.
  ASSERT_EQ(qv::LoadAcquisitionSetup(&saved, "KSTQ", ""), 1);
  EXPECT_EQ(cableOf(saved), expected);

  // To the unit, in the wire order of the cable interface.
  auto sent = SentWith(qv::sim::kCmdSetCable);
  ASSERT_EQ(sent.size(), 1u);
  // Drive -12 goes out as 0xF4, and 19200 = 0x004B00 goes out low byte first as 0x00, 0x4B, 0x00.
  EXPECT_EQ(sent[0].data, (Bytes{200, 3, 0xF4, 100, 40, 0x00, 0x4B, 0x00}));
  // The global cable block is updated to match what was sent.
  EXPECT_EQ(cable.threshold, 200);
  EXPECT_EQ(cable.pulseWidth, 40);

  // Read back from the unit, the dialog shows the same values again; Cancel
  // sends nothing.
  unit->ClearJournal();
  // The second pass expects the typed values, read back through one GetCable. Cancel must not send
  // a SetCable.
  ChangeCableOptions(device, nullptr, [&](CCableDlg& dlg) { return show(dlg, typed, nullptr); });
  EXPECT_TRUE(SentWith(qv::sim::kCmdSetCable).empty());
  EXPECT_EQ(SentWith(qv::sim::kCmdGetCable).size(), 1u);
}

// Each case changes one edit from the dialog's defaults. The cases mark the bounds: gain 0 to 127,
// threshold 0 to 255, drive 128 refused and -128 accepted, pulse width 5 to 255, and a non-numeric
// bit rate refused.
TEST_F(LiveUi, CableDialogRefusesValuesOutOfRange) {
  struct Case {
    int id;
    const char* text;
    bool accepted;
  } cases[] = {
      {CCableDlg::kIdGain, "128", false},       {CCableDlg::kIdGain, "-1", false},
      {CCableDlg::kIdGain, "127", true},        {CCableDlg::kIdThreshold, "-1", false},
      {CCableDlg::kIdThreshold, "256", false},  {CCableDlg::kIdThreshold, "255", true},
      {CCableDlg::kIdDrive, "128", false},      {CCableDlg::kIdDrive, "-128", true},
      {CCableDlg::kIdPulseWidth, "4", false},   {CCableDlg::kIdPulseWidth, "256", false},
      {CCableDlg::kIdPulseWidth, "5", true},    {CCableDlg::kIdPulseWidth, "255", true},
      {CCableDlg::kIdBaudrate, "x", false},
  };
  for (const Case& c : cases) {
    // The set-up is reset for each case, so a Gain of 0 afterwards shows that a refused dialog
    // copied nothing.
    setup = {};
    boxes.clear();
    CCableDlg dlg;
    dlg.EnsureInitialised();
    dlg.Edit(c.id)->setText(c.text);
    dlg.OnOK();
    EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted) << c.id << " " << c.text;
    // Each refusal raises exactly one message box; an accepted dialog raises none.
    EXPECT_EQ(boxes.size(), c.accepted ? 0u : 1u) << c.id << " " << c.text;
    if (!c.accepted) {
      EXPECT_EQ(setup.Gain, 0) << "nothing taken from a refused dialog";
    }
  }
}

// With the sonde powered, the cable type cannot be changed. With no set-up to save into, the save
// fails, yet the values still go to the unit.
TEST_F(LiveUi, CableDialogWithThePowerOnAndAFailedSave) {
  qv::sim::UnitState s = unit->State();
  s.cable = {64, 0, 64, 64, 25, 0x12, 0x7A, 0x00};
  unit->SetState(s);
  g_bSondePowerOn = 1;
  g_pAcquisitionSetup = nullptr;  // nothing to save into: the save fails
  unit->ClearJournal();
  ChangeCableOptions(device, nullptr, [&](CCableDlg& dlg) {
    dlg.EnsureInitialised();
    EXPECT_FALSE(dlg.CableTypeList()->isEnabled()) << "the cable type is fixed while the sonde is powered";
    EXPECT_TRUE(dlg.Edit(CCableDlg::kIdGain)->isEnabled());
    dlg.Edit(CCableDlg::kIdGain)->setText("33");
    dlg.OnOK();
    return dlg.result() == QDialog::Accepted ? qv::IDOK : qv::IDCANCEL;
  });
  // The power flag is cleared right after the dialog, before any assertion can end the test.
  g_bSondePowerOn = 0;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Database error: Cable Parameters could not be saved.");
  EXPECT_EQ(boxes[0].flags & qv::MB_ICONEXCLAMATION, unsigned(qv::MB_ICONEXCLAMATION));
  auto sent = SentWith(qv::sim::kCmdSetCable);
  ASSERT_EQ(sent.size(), 1u) << "the unit gets the values all the same";
  // Byte 3 is the gain in the wire order.
  EXPECT_EQ(sent[0].data[3], 33);
}

// Only the RGB bits are compared, so the image's alpha never affects the count.
int CountColour(const QImage& img, QRgb colour) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
  return n;
}

TEST_F(LiveUi, ScopeShowsTheUnitsCableSignal) {
  ASSERT_EQ(device.EnterMonitorMode(), 0u);
  // The monitor runs with no sink; this test needs only the scope data it collects.
  qv::MonitorThread monitor(device, nullptr);
  ASSERT_TRUE(monitor.Start(false));
  std::vector<uint8_t> shot(CScopeShotDlg::kSamples, 0);
  ShowScopeShot(device, nullptr, [&](CScopeShotDlg& dlg) {
    EXPECT_TRUE(device.ScopeMode());
    MoveTo(2500, 3000);  // the unit makes a shot every 3000 ms
    // A nonzero first sample shows that a shot has reached the device's scope buffer.
    EXPECT_TRUE(WaitFor([&] {
      device.CopyScopeShot(shot.data());
      return shot[0] != 0;
    }));
    dlg.EnsureInitialised();
    // The first timer period is 500 ms; after a snapshot toggle it becomes 100 ms (see the other
    // test).
    EXPECT_EQ(dlg.TimerPeriod(), 500);
    dlg.OnTimer();
    // Each column shows the sample of largest deviation of its 20.
    const auto& pts = dlg.Points();
    EXPECT_EQ(pts.size(), size_t(CScopeShotDlg::kPanelWidth));
    const float scale = 255.0f / CScopeShotDlg::kPanelHeight;
    for (int i : {0, 7, 300, 599}) {
      int best = 0;
      for (int j = 0; j < 20; ++j) {
        // Column i covers samples i*20 to i*20+19. Deviation is measured from 128, and the >= lets
        // a later sample win a tie.
        const int d = shot[static_cast<size_t>(i * 20 + j)] - 128;
        if (std::abs(d) >= std::abs(best)) best = d;
      }
      // Level best+128 is scaled onto the panel height from the bottom: 255 maps to y 0 and 0 maps
      // to y kPanelHeight.
      EXPECT_EQ(pts[static_cast<size_t>(i)], QPoint(i, CScopeShotDlg::kPanelHeight - int((best + 128) / scale))) << i;
    }
    const QImage img = dlg.Panel()->grab().toImage();
    EXPECT_EQ(img.pixel(1, 1) & 0xFFFFFF, 0u) << "black panel";
    EXPECT_EQ(img.pixel(50, 5) & 0xFFFFFF, qRgb(128, 128, 0) & 0xFFFFFF) << "olive grid";
    // A trace with more yellow pixels than the panel has columns means the drawn line joins the
    // points, not only marks them.
    EXPECT_GT(CountColour(img, qRgb(255, 255, 0)), CScopeShotDlg::kPanelWidth) << "the yellow trace";
    dlg.OnCancel();
    // Cancel stops the refresh timer.
    EXPECT_EQ(dlg.TimerPeriod(), 0);
    return qv::IDCANCEL;
  });
  EXPECT_FALSE(device.ScopeMode());
  // Closing the scope takes the device out of scope mode and leaves the unit not logging.
  EXPECT_FALSE(unit->State().logging) << "the unit is left with logging off";
  EXPECT_TRUE(monitor.Stop(10000));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(LiveUi, ScopeTraceTimeBasePositionAndCaption) {
  // This dialog has no device or document, so timer ticks only redraw the buffer the test fills.
  CScopeShotDlg dlg(nullptr, nullptr);
  dlg.EnsureInitialised();
  // Activating the layout gives the panel its place in the dialog, which the mouse positions below
  // rely on.
  dlg.layout()->activate();
  auto& buf = dlg.SampleBuffer();
  std::fill(buf.begin(), buf.begin() + CScopeShotDlg::kSamples, 128);
  buf[0] = 100;
  buf[1] = 156;  // the same deviation later: it wins
  buf[5 * 20 + 19] = 255;
  dlg.OnTimer();  // no document: the buffer stays as it is
  EXPECT_EQ(dlg.Points()[0], QPoint(0, 100));
  EXPECT_EQ(dlg.Points()[1], QPoint(1, 128));
  // Sample 119 at 255 falls in column 5 and lifts it to the top.
  EXPECT_EQ(dlg.Points()[5], QPoint(5, 0));

  // The time base: the down arrow at 1 and the up arrow at 10 change nothing.
  dlg.OnVScroll(CScopeShotDlg::SB_LINEDOWN, 0);
  EXPECT_EQ(dlg.TimeBase(), 1);
  for (int i = 0; i < 9; ++i) dlg.OnVScroll(CScopeShotDlg::SB_LINEUP, 0);
  EXPECT_EQ(dlg.TimeBase(), 10);
  EXPECT_EQ(dlg.TimeBaseText()->text(), "10");
  // Moving to time base 10 sets the position range's upper end to 1000 and resets the position to
  // 1.
  EXPECT_EQ(dlg.PositionHigh(), 1000);
  EXPECT_EQ(dlg.Position(), 1);
  dlg.OnHScroll(CScopeShotDlg::SB_THUMBTRACK, 500);
  dlg.OnVScroll(CScopeShotDlg::SB_LINEUP, 0);
  EXPECT_EQ(dlg.TimeBase(), 10);
  EXPECT_EQ(dlg.Position(), 500) << "an unchanged time base keeps the position";

  // Thumb drags to either bound are refused, while line steps can reach 1000. A page step that
  // would pass a bound leaves the position unchanged (999 stays 999), but 990 pages up to exactly
  // 1000.
  struct Step {
    int code, thumb, position;
  } steps[] = {
      {CScopeShotDlg::SB_THUMBTRACK, 1000, 500},  // the bounds themselves are refused
      {CScopeShotDlg::SB_THUMBTRACK, 10, 10},    {CScopeShotDlg::SB_PAGELEFT, 0, 10},  // 10 - 9 is not above 1
      {CScopeShotDlg::SB_LINELEFT, 0, 9},        {CScopeShotDlg::SB_THUMBTRACK, 999, 999},
      {CScopeShotDlg::SB_PAGERIGHT, 0, 999},     {CScopeShotDlg::SB_LINERIGHT, 0, 1000},
      {CScopeShotDlg::SB_LINERIGHT, 0, 1000},    {CScopeShotDlg::SB_PAGELEFT, 0, 990},
      {CScopeShotDlg::SB_PAGERIGHT, 0, 1000},
  };
  for (const Step& s : steps) {
    dlg.OnHScroll(s.code, s.thumb);
    EXPECT_EQ(dlg.Position(), s.position) << s.code << " " << s.thumb;
    // The scroll bar's slider follows every accepted or refused change.
    EXPECT_EQ(dlg.PositionBar()->sliderPosition(), s.position);
  }
  // Time base 10 at position 1000: the window starts at sample 11059, two
  // samples a column.
  buf[11059] = 255;
  buf[11061] = 0;
  dlg.UpdateScopeTrace();
  // Column 0 takes sample 11059 (255, top), and column 1 takes 11061 (0, bottom). Column 2's
  // samples are all 128.
  EXPECT_EQ(dlg.Points()[0], QPoint(0, 0));
  EXPECT_EQ(dlg.Points()[1], QPoint(1, CScopeShotDlg::kPanelHeight));
  EXPECT_EQ(dlg.Points()[2], QPoint(2, 128));

  // Snapshot freezes the trace, a second click refreshes ten times a second.
  dlg.OnSnapshot();
  // The first click stops the timer, so the trace stays as it was.
  EXPECT_EQ(dlg.TimerPeriod(), 0);
  EXPECT_EQ(dlg.SnapshotButton()->text(), "Get Samples");
  dlg.OnSnapshot();
  EXPECT_EQ(dlg.TimerPeriod(), 100);
  EXPECT_EQ(dlg.SnapshotButton()->text(), "Snapshot");

  // The level under the pointer in the caption.
  CMonitor* panel = dlg.Panel();
  // A point at the panel's top edge reads level 128, mid-height reads 0, and a point left of the
  // panel drops the level from the caption.
  dlg.OnMouseMove(panel->mapTo(&dlg, QPoint(10, 0)));
  EXPECT_EQ(dlg.windowTitle(), "Cable Transmission Monitor - [128]");
  dlg.OnMouseMove(panel->mapTo(&dlg, QPoint(10, CScopeShotDlg::kPanelHeight / 2)));
  EXPECT_EQ(dlg.windowTitle(), "Cable Transmission Monitor - [0]");
  dlg.OnMouseMove(panel->mapTo(&dlg, QPoint(-3, 10)));
  EXPECT_EQ(dlg.windowTitle(), "Cable Transmission Monitor");
  EXPECT_EQ(dlg.Level(), 0) << "the level lines stay on the centre";
  dlg.OnCancel();
  // Cancel rejects the dialog.
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

}  // namespace
