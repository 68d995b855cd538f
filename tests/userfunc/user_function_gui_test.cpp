// The GUI thread never waits for user code with its window frozen: a log's
// load of its function, page printing and the LAS export made on it hand
// every exchange with the host to a thread of their own, keep paints, timers
// and posted calls going meanwhile, start no second print meanwhile, and make
// the same rows and the same LAS file as when they run off the GUI thread.
#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "header/header.h"
#include "logdoc/document/print_log.h"
#include "logtools/las/las_export.h"
#include "platform/docview/gui_thread.h"
#include "platform/sync/sync.h"
#include "print/page/print_loop.h"
#include "tests/logdoc/document/engine_test.h"
#include "tests/logdoc/replayctl/replay_harness.h"
#include "tests/support/qt_app.h"
#include "userfunc/user_function_library.h"

namespace {

std::string Lib(const std::string& cut) {
  return std::string(QV_UF_LIBS) + "/uf_" + cut + ".so";
}

// A print command: it counts how often it was started.
class CountingPrint : public qv::print::PrintingView {
 public:
  bool OnPreparePrinting(qv::print::PrintInfo&) override {
    ++started;
    return false;
  }
  void OnBeginPrinting(qv::print::PrintDevice&, qv::print::PrintInfo&) override {}
  void OnPrepareDC(qv::print::PrintDevice&, qv::print::PrintInfo&) override {}
  void OnPrint(qv::print::PrintDevice&, qv::print::PrintInfo&) override {}
  void OnEndPrinting(qv::print::PrintDevice&, qv::print::PrintInfo&) override {}
  const qv::print::PrintSettings& Settings() const override { return settings; }
  std::string DocumentTitle() const override { return "WELL"; }
  qv::print::PrintSettings settings;
  int started = 0;
};

class UserFunctionGuiTest : public EngineTest {
 public:
  void SetUp() override {
    EngineTest::SetUp();
    qvtest::App();
    ASSERT_TRUE(qv::IsGuiThread());
  }
  void TearDown() override {
    qv::SetUserFunctionHangLimit(0);
    ::unsetenv("UF_HOLD_FILE");
    EngineTest::TearDown();
  }
  // A six-channel log of 60 records, recorded without a function.
  void Record() {
    qv::SixChannelEngine engine;
    ASSERT_TRUE(RecordThenStop(engine, 60));
  }
  // The log replayed with LIBRARY (its load) and printed: the rows of its
  // first page block.
  std::vector<double> Print(const std::string& library) {
    qvtest::Replay r((folder / "WELL.").string(), {}, 0, [&](qv::LogSetup& s) {
      s.userFunction = true;
      s.userLibrary = library;
    });
    EXPECT_TRUE(r.opened);
    EXPECT_TRUE(r.engine.UserFunctionOn());
    qv::EnginePrintLog log(r.engine, {});
    qv::logview::PrintReplayWindow window;
    EXPECT_TRUE(log.StartPrintReplay(&window));
    qv::logview::PrintRecordRun run;
    run.count = 1000;
    qv::logview::PrintRecordBlock block;
    EXPECT_GT(log.ProcessPrintRecords(run, &block), 50);
    log.EndPrintReplay();
    return {block.values.begin(), block.values.begin() + block.count * 16};
  }
  // The log exported to LAS with LIBRARY; the file's text ("" when it failed).
  std::string Export(const std::string& library) {
    ::HeaderInfo header;
    EXPECT_TRUE(::ReadHeaderInfo((folder / "WELL.LOG").string(), &header));
    std::vector<CurveRecord> curves(6);
    LasChannels channels;
    for (int c = 0; c < 6; ++c) {
      curves[c].physicalChannel = c + 1;
      curves[c].shortTitle = "C" + std::to_string(c + 1);
      channels.push_back(&curves[c]);
    }
    const fs::path las = folder / "WELL.LAS";
    fs::remove(las);
    LasExportSettings s;
    s.InputPath = (folder / "WELL.LOG").string();
    s.LasPath = las.string();
    s.ToDepth = header.EndDepth;
    s.Interval = header.Step;
    s.UserFunctionPath = library;
    if (ExportLas(&s, &header, &channels) != 1) return {};
    return ReadAll(las);
  }
};

// Off the GUI thread as on it: the same rows and the same file, and on it not
// one exchange with a host (nor a check or a host's start) made by the GUI
// thread itself.
TEST_F(UserFunctionGuiTest, NoGuiThreadCallWaitsForUserCode) {
  Record();
  std::vector<double> printedOff;
  std::string exportedOff;
  std::thread([&] {
    printedOff = Print(Lib("full"));
    exportedOff = Export(Lib("full"));
  }).join();
  ASSERT_FALSE(exportedOff.empty());
  const unsigned before = qv::UserFunctionExchangesOnGuiThread();
  const std::vector<double> printed = Print(Lib("full"));
  const std::string exported = Export(Lib("full"));
  UserFunctionLibrary direct;
  ASSERT_TRUE(direct.Load(Lib("full"), UserFunctionCaller::kLasExport));
  EXPECT_TRUE(direct.init());
  double in[16] = {3}, out[16] = {};
  EXPECT_TRUE(direct.userFunction(in, out));
  EXPECT_EQ(out[0], 3.0);
  EXPECT_EQ(qv::UserFunctionExchangesOnGuiThread(), before);
  ASSERT_EQ(printed.size(), printedOff.size());
  EXPECT_EQ(0, std::memcmp(printed.data(), printedOff.data(), printed.size() * sizeof(double)));
  EXPECT_EQ(exported, exportedOff);
}

// A function that does not return until the GUI thread has run a timer and a
// posted call: page printing ends well only when they ran while it waited,
// and a print asked for meanwhile never starts.
TEST_F(UserFunctionGuiTest, WhileAFunctionRunsTheGuiThreadTurnsAndStartsNoPrint) {
  Record();
  // Checked once before it is held: the check tries it too.
  const std::vector<double> whole = Print(Lib("fault_hang"));
  qv::SetUserFunctionHangLimit(30000);  // the test ends the wait itself, long before
  const fs::path hold = folder / "go-on";
  ::setenv("UF_HOLD_FILE", hold.c_str(), 1);
  bool timerRan = false, postedRan = false;
  CountingPrint secondPrint;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (!qv::GuiTurnsForWorker()) return;
    timerRan = true;
    qv::print::OnFilePrint(secondPrint, {});
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
          postedRan = qv::GuiTurnsForWorker();
          if (postedRan) std::ofstream(hold) << "go";
        },
        Qt::QueuedConnection);
  });
  timer.start(5);
  const std::vector<double> held = Print(Lib("fault_hang"));
  timer.stop();
  EXPECT_TRUE(timerRan);
  EXPECT_TRUE(postedRan);
  EXPECT_EQ(secondPrint.started, 0);
  ASSERT_EQ(held.size(), whole.size());
  EXPECT_EQ(0, std::memcmp(held.data(), whole.data(), held.size() * sizeof(double)));
  // Once the GUI thread no longer waits, a print starts again.
  qv::print::OnFilePrint(secondPrint, {});
  EXPECT_EQ(secondPrint.started, 1);
}

}  // namespace
