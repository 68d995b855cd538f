// The Real Time Printer Setup dialog on the offscreen platform: its widgets
// follow the set-up's logic, Test Printer prints on the port just clicked, a
// failed test page ends with the printer error box posted to the GUI thread,
// and File/Real Time Printer Setup opens the dialog.
#include "print/ui/setup_prn.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QImage>

#include "app/ui/frames.h"
#include "app/ui/sources.h"
#include "core/globals.h"
#include "platform/text/msgbox.h"
#include "print/ui/printer_error.h"
#include "print/ui/setup_command.h"
#include "tests/print/recorder/recorder_fixture.h"
#include "tests/support/qt_app.h"

namespace qvtest {
namespace {

// Each test starts with the real-time printer set to 0, the recorder on port 1 and fold-mark
// detection on. Every parallel-port open is recorded by its LPT number and answered with a port
// that writes into the fixture's log, and every beep is counted.
class SetupPrnDialog : public RecorderTest {
 protected:
  void SetUp() override {
    App();
    RecorderTest::SetUp();
    // TearDown restores the three globals by index, so this order must match theirs.
    saved = {g_nRealTimePrinter, g_nRecorderPort, g_bFormMarkDetect};
    g_nRealTimePrinter = 0;
    g_nRecorderPort = 1;
    g_bFormMarkDetect = 1;
    qv::SetParallelPortOpener([this](int lpt) {
      lpts.push_back(lpt);
      return std::make_unique<LoggedPort>(log);
    });
    qv::SetBeepHandler([this](unsigned) { ++beeps; });
  }
  void TearDown() override {
    qv::SetBeepHandler(nullptr);
    g_nRealTimePrinter = saved[0];
    g_nRecorderPort = saved[1];
    g_bFormMarkDetect = saved[2];
    // Settle runs the work posted during the test, such as a printer error box, before the base
    // fixture's teardown.
    Settle();
    RecorderTest::TearDown();
  }
  std::vector<int> saved;
  std::vector<int> lpts;
  int beeps = 0;
};

// With port 1 and model 0 set, LPT1 and Gulton start checked and fold marks start disabled.
// Clicking LPT2 and then Test Printer opens port 2 only and sends a 400-line test page. Cancel
// leaves g_nRecorderPort at 1, so the click had no lasting effect.
TEST_F(SetupPrnDialog, WidgetsFollowTheSetupAndTestPrinterUsesTheClickedPort) {
  CSetupPrn dlg;
  dlg.EnsureInitialised();
  EXPECT_EQ(dlg.windowTitle(), "Real Time Printer Setup");
  EXPECT_TRUE(dlg.Control(IDC_LPT1)->isChecked());
  EXPECT_TRUE(dlg.Control(IDC_GULTON)->isChecked());
  EXPECT_FALSE(dlg.Control(IDC_FOLD_MARKS)->isEnabled());
  EXPECT_EQ(dlg.Control(IDC_FOLD_MARKS)->text(), "Detect Fold Marks");
  dlg.Control(IDC_LPT2)->click();
  EXPECT_TRUE(dlg.Control(IDC_LPT2)->isChecked());
  EXPECT_FALSE(dlg.Control(IDC_LPT1)->isChecked()) << "one radio of a group";
  dlg.Control(IDC_TEST_PRINTER)->click();
  EXPECT_EQ(lpts, std::vector<int>{2});
  EXPECT_EQ(DecodeCapture(log->Bytes(), 0).lines.size(), 400u);
  // Cancel is found by its object name "2".
  auto* cancel = dlg.findChild<QAbstractButton*>("2");
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(g_nRecorderPort, 1);
  // The dialog draws its controls.
  QImage shot(dlg.sizeHint(), QImage::Format_RGB32);
  dlg.resize(dlg.sizeHint());
  dlg.render(&shot);
  EXPECT_FALSE(shot.isNull());
}

TEST_F(SetupPrnDialog, WhileARecorderPrintsPortModelAndTestAreLocked) {
  // A live CGulton marks a recorder as busy for the dialog. The list of ports is cleared so that
  // only opens made by the dialog are counted.
  CGulton printing(0, kPrintPlot, 0, linear, 200, 0, 0);
  lpts.clear();
  CSetupPrn dlg;
  dlg.EnsureInitialised();
  for (int id : {IDC_LPT1, IDC_LPT2, IDC_LPT3, IDC_GULTON, IDC_PRINTREX_820, IDC_PRINTREX_840, IDC_TEST_PRINTER})
    EXPECT_FALSE(dlg.Control(id)->isEnabled()) << id;
  EXPECT_TRUE(dlg.Control(IDC_APPLY)->isEnabled());
  // The handler is called directly because its button is disabled, and it still must open no port.
  dlg.OnTestPrinter();
  EXPECT_TRUE(lpts.empty());
}

TEST_F(SetupPrnDialog, AFailedTestPageEndsWithThePrinterErrorBox) {
  qv::MessageRecorder boxes;
  // The first write fails. The box is posted rather than shown by the caller, and the recorder is
  // already released before Settle. After Settle exactly one stop-icon box has appeared, with one
  // beep.
  log->failAt = 1;
  CSetupPrn dlg;
  dlg.EnsureInitialised();
  dlg.OnTestPrinter();
  EXPECT_TRUE(boxes.Shown().empty()) << "the box is posted, not shown by the caller";
  EXPECT_EQ(RecordersInUse(), 0);
  Settle();
  ASSERT_EQ(boxes.Shown().size(), 1u);
  const qv::MessageBoxRequest box = boxes.Shown()[0];
  EXPECT_EQ(box.id, kStrPrinterCommunicationError);
  EXPECT_EQ(box.text,
            "Printer communication error !\nPlease check paper and connections !\nPlease turn off / on the printer to "
            "delete the buffer and try again !");
  EXPECT_EQ(box.caption, "ERROR");
  EXPECT_EQ(box.flags & qv::MB_ICONSTOP, qv::MB_ICONSTOP);
  EXPECT_EQ(beeps, 1);
}

TEST_F(SetupPrnDialog, ThePrinterErrorBoxComesFromAWorkerWithoutWaiting) {
  qv::MessageRecorder boxes;
  // PrinterErrorThread returns 1 on a worker thread without waiting for the box. The box shows up
  // only when Settle handles it on the GUI thread.
  std::thread worker([] { EXPECT_EQ(PrinterErrorThread(nullptr), 1); });
  worker.join();  // returned before any box was shown
  EXPECT_TRUE(boxes.Shown().empty());
  Settle();
  EXPECT_EQ(boxes.Ids(), std::vector<unsigned>{kStrPrinterCommunicationError});
}

// The box of a chart whose rest did not all reach the paper after its stop:
// how it ended, what the recorder took of the rest (bytes up to ten
// kilobytes, then kilobytes; the rows of it) and what the paper lacks (the
// log's last rows, or only the chart's end; the rows of any gap besides).
// A rest that reached the paper whole says nothing, unless gaps lack rows.
TEST(ChartRestBox, SaysWhatTheRecorderTookAndWhatThePaperLacks) {
  using End = ChartRest::End;
  const std::string idle =
      "The chart recorder took no data for 10 minutes after the log 'WELL' stopped, so the rest of its chart is given "
      "up. ";
  const std::string gaps =
      " Besides, 7 rows are missing where the paper says \"ROWS MISSING HERE\": the recorder took no data for so "
      "long while the log ran that they could not all wait for it.";
  // The fields of ChartRest are: how the chart ended, rows that waited, rows the paper lacks,
  // bytes taken and gap rows. Rows taken is waited minus lacking: 40 − 12 = 28. Bytes stay in
  // bytes up to 10239. From 10240 they read as whole kilobytes, so 90623 bytes reads 88 KB and
  // 10240 reads 10 KB. In the last case, 9 lacking with 3 waited reads "0 of the 3" and "the last
  // 3 rows". A kPrinted rest with no gaps gives an empty text and id 0.
  struct Case {
    ChartRest rest;
    unsigned id;
    std::string text;
  } cases[] = {
      {{End::kPrinted, 40, 0, 5000, 0}, 0, ""},
      {{End::kPrinted, 40, 0, 5000, 7},
       kStrChartRowsPastBound,
       "The chart recorder took no data for so long that the chart of the log 'WELL' lacks 7 rows: they could not all "
       "wait for it. The paper says \"ROWS MISSING\" where each gap begins."},
      {{End::kPortIdle, 40, 40, 0, 0},
       kStrChartRestPortIdle,
       idle + "Since the stop the recorder took 0 bytes of it: 0 of the 40 rows that waited for it. The paper lacks "
              "the last 40 rows of the log and the end of the chart."},
      {{End::kPortIdle, 40, 12, 10239, 0},
       kStrChartRestPortIdle,
       idle + "Since the stop the recorder took 10239 bytes of it: 28 of the 40 rows that waited for it. The paper "
              "lacks the last 12 rows of the log and the end of the chart."},
      {{End::kPortIdle, 40, 12, 90112 + 511, 7},
       kStrChartRestPortIdle,
       idle + "Since the stop the recorder took 88 KB of it: 28 of the 40 rows that waited for it. The paper lacks the "
              "last 12 rows of the log and the end of the chart." + gaps},
      {{End::kFailed, 40, 0, 10240, 0},
       kStrChartRestFailed,
       "The chart recorder failed after the log 'WELL' stopped, so the rest of its chart is given up. Since the stop "
       "the recorder took 10 KB of it: 40 of the 40 rows that waited for it. The paper has every row of the log but "
       "lacks the end of the chart."},
      {{End::kProgramEnds, 3, 9, 0, 0},
       kStrChartRestProgramEnds,
       "The program ends while the rest of the chart of the log 'WELL' still goes to the chart recorder, so it is "
       "given up. Since the stop the recorder took 0 bytes of it: 0 of the 3 rows that waited for it. The paper lacks "
       "the last 3 rows of the log and the end of the chart."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    unsigned id = 0;
    // ChartRestText also writes the message id through its third argument, so both are checked.
    EXPECT_EQ(ChartRestText("WELL", c.rest, &id), c.text);
    EXPECT_EQ(id, c.id);
  }
}

// OpenIdleDocument has an empty body, so creating the app object in the test opens no idle
// document.
class NoIdleApp : public CPemmaroApp {
 public:
  void OpenIdleDocument() override {}
};

TEST_F(SetupPrnDialog, FileRealTimePrinterSetupOpensTheDialog) {
  // An empty sonde list keeps the main frame from needing any sondes.
  Sources().sondeList = [] { return std::vector<std::string>{}; };
  auto app = std::make_unique<NoIdleApp>();
  auto* frame = new CMainFrame;
  ASSERT_TRUE(frame->Create());
  app->SetMainFrame(frame);
  std::vector<std::string> runs;
  // The installed runner records the dialog's class and title and returns Rejected instead of
  // running the dialog modally.
  qv::InstallRealTimePrinterSetup([&](QDialog& dialog) {
    runs.push_back(std::string(dialog.metaObject()->className()) + " " + dialog.windowTitle().toStdString());
    return static_cast<int>(QDialog::Rejected);
  });
  QAction* action = frame->FindAction(ID_REALTIME_PRINTER_SETUP);
  ASSERT_NE(action, nullptr);
  action->trigger();
  EXPECT_EQ(runs, std::vector<std::string>{"CSetupPrn Real Time Printer Setup"});
  // The runner, the frame, the app and the sources are undone here so that later tests get the
  // defaults back.
  Tools().realTimePrinterSetup = nullptr;
  delete frame;
  app.reset();
  UseDatabaseSources();
  Settle();
}

}  // namespace
}  // namespace qvtest
