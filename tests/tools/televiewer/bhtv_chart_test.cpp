// The televiewer view's real-time chart against a recording fake recorder:
// what reaches the chart and in which order for live and replayed logs, a
// new chart while one is open, and failed writes (the printer error path,
// also from the destructor).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/log_modes.h"
#include "logview/chart_feed.h"
#include "logview/chart_hold.h"
#include "platform/parallel/parallel.h"
#include "platform/text/msgbox.h"
#include "platform/trace/trace.h"
#include "print/recorder/gulton.h"
#include "print/ui/printer_error.h"
#include "tests/support/chart_ends.h"
#include "tests/support/gui_boxes.h"
#include "tests/print/recorder/recorder_fixture.h"
#include "tests/support/paper_fifo.h"
#include "tests/support/qt_app.h"
#include "tests/support/recorder_gate.h"
#include "tests/support/test_files.h"
#include "tests/support/watchdog.h"
#include "tests/tools/televiewer/btv_file.h"
#include "tools/televiewer/bhtv_view.h"

namespace {

using qvtest::SpinUntil;

// What the fake recorders of a test did, in order.
struct ChartScript {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::string failOn;         // the call that throws (once)
  std::atomic<int> failAtRow{0};  // the rows call holding the row of this amplitude throws (once)
  bool boxOnHeading = false;  // the heading raises a box, as an unreadable logo does
  qvtest::RecorderGate gate;  // rows wait at it
  int made = 0;

  void Note(const std::string& call) {
    std::lock_guard lock(mutex);
    calls.push_back(call);
    if (!failOn.empty() && call.rfind(failOn, 0) == 0) {
      failOn.clear();
      throw CUserException();
    }
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

// A recorder that notes what it is asked. Like the real one it holds the
// recorder's port (a port that takes every byte) from its first call until
// it goes: one made while the one before it still goes out waits for it.
class FakeChart : public qv::TeleviewerChartRecorder {
 public:
  FakeChart(ChartScript& s, const qv::TeleviewerChartArgs& a) : s_(s), turn_(1), waits_(!turn_.Now()) {
    if (!waits_) port_ = turn_.Open();
    s_.Note("new vertical " + std::to_string(a.verticalKind));
  }
  ~FakeChart() override {
    std::lock_guard lock(s_.mutex);
    s_.calls.push_back("deleted");
  }
  bool WaitsForPort() const override { return waits_; }
  void SendPrintrexStart() override { Note("start"); }
  int LineFeed(int n) override {
    Note("feed " + std::to_string(n));
    return n;
  }
  void SetStartDepth(int d) override { Note("depth " + std::to_string(d)); }
  void PrintTeleviewerRows(const TeleviewerImageRow* rows, int count, int flags) override {
    // The rows as the view built them: amplitude sample, then the marks.
    std::string c = "rows " + std::to_string(count) + " flags " + std::to_string(flags);
    bool fail = false;
    for (int i = 0; i < count; ++i) {
      c += " " + std::to_string(rows[i].amplitude[0]);
      fail = fail || (s_.failAtRow != 0 && rows[i].amplitude[0] == s_.failAtRow);
    }
    if (fail) {
      s_.failAtRow = 0;
      std::lock_guard lock(s_.mutex);
      s_.failOn = "rows";
    }
    Note(c);
    s_.gate.Pass();
  }
  void PrintTeleviewerHeader() override { Note("header"); }
  void PrintTeleviewerFooter() override { Note("footer"); }
  // The blocks name the log and trailer texts they were given, when any.
  void PrintLogHeading(const qv::logview::ChartLogTexts& t) override {
    Note("heading" + Named(t.header.LogName));
    if (s_.boxOnHeading) qv::ShowMessageId(kStrUnreadableLogo, qv::MB_OK | qv::MB_ICONSTOP);
  }
  void PrintRemarks(const qv::logview::ChartLogTexts& t) override { Note("remarks" + Named(t.header.Comment[0])); }
  void PrintTrailerText(const qv::logview::ChartLogTexts& t) override { Note("trailer" + Named(t.trailer.Text1)); }
  static std::string Named(const std::string& text) { return text.empty() ? "" : " " + text; }
  void EjectToFormMark() override { Note("eject"); }
  static constexpr unsigned kStrUnreadableLogo = 32098;

 private:
  void Note(const std::string& call) {
    if (!port_) port_ = turn_.Open();
    if (!port_) throw CUserException();
    s_.Note(call);
  }
  ChartScript& s_;
  qv::ParallelPortTurn turn_;
  const bool waits_;
  std::unique_ptr<qv::ParallelPort> port_;
};

// Ports that take every byte, in place of the device while alive.
struct NullPorts {
  struct Port : qv::ParallelPort {
    bool Write(const std::uint8_t*, std::size_t) override { return true; }
  };
  NullPorts() {
    qv::SetParallelPortOpener([](int) -> std::unique_ptr<qv::ParallelPort> { return std::make_unique<Port>(); });
  }
  ~NullPorts() { qv::SetParallelPortOpener({}); }
};

TeleviewerSweep Sweep(int amplitude, bool moving) {
  TeleviewerSweep s{};
  for (int j = 0; j < 128; ++j) s.word[1 + j] = static_cast<std::uint16_t>(amplitude << 8 | 40 << 1);
  s.depthStep = moving ? 0xC001 : 0;  // one step down
  return s;
}

class BhtvChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::App();
    previous_ = qv::SetTeleviewerRecorderFactory([this](const qv::TeleviewerChartArgs& a) {
      {
        std::lock_guard lock(script.mutex);
        ++script.made;
      }
      return std::make_unique<FakeChart>(script, a);
    });
    saved_ = {g_bFormMarkDetect.exchange(0), g_bPrintFloydSteinberg.exchange(1), g_bPrintAdaptiv.exchange(0),
              g_bLoggingPaused.exchange(0)};
    // A new televiewer log: the wizard's one mode for it; the sweeps say
    // which way it runs.
    engine.Setup().logMode = qv::kLogModeAsync;
    MakeView();
  }
  void TearDown() override {
    view.reset();
    // No worker outlives the script its recorders write to.
    EXPECT_TRUE(qvtest::ChartsEnded());
    qv::SetTeleviewerRecorderFactory(previous_);
    g_bFormMarkDetect = saved_[0];
    g_bPrintFloydSteinberg = saved_[1];
    g_bPrintAdaptiv = saved_[2];
    g_bLoggingPaused = saved_[3];
  }
  void MakeView() {
    view.reset();
    engine.Setup().realtimePrint = true;
    view = std::make_unique<CBHTVView>(600);
    std::vector<TrackRecord> tracks(3);
    tracks[0].type = 1;
    std::vector<CurveRecord> curves(2);
    curves[0].headerFlag = curves[1].headerFlag = 1;
    curves[0].firstTrack = curves[0].lastTrack = 1;
    curves[0].physicalChannel = 1;
    curves[1].firstTrack = curves[1].lastTrack = 2;
    curves[1].physicalChannel = 2;
    view->resize(500, 400);
    view->SetLayout(std::move(tracks), std::move(curves));
    view->SetupLayout(false, 100);
    view->SetEngine(&engine);
  }
  // STP of the view's chart: it returns at once, and the chart's worker puts
  // the rest on the paper.
  void End(int mode) {
    view->EndChart(mode);
    EXPECT_FALSE(view->HasRecorder());
    ASSERT_TRUE(qvtest::ChartsEnded());
  }
  // Sweeps of amplitudes from..from+n-1, each moving one step down, the
  // last of the log's so far (the newest row waits for none after it).
  // A chart whose recorder takes nothing after its first ten rows (held in
  // hand), MORE rows made behind them, then the stop.
  void StopOverARecorderThatTakesNothing(int more) {
    view->StartChartRecorder();
    view->BeginChart(1);
    script.gate.Close();
    Record(1, 10);
    ASSERT_TRUE(SpinUntil([&] { return script.gate.Waited(); }));
    Record(11, more);
    qvtest::RunUnderWatchdog("a stop over a recorder that takes nothing", [&] { view->EndChart(-2); });
  }
  void Record(int from, int n) {
    for (int a = from; a < from + n; ++a) view->ConvertSweepToRow(Sweep(a, true));
    view->EndOfSweeps();
    view->FlushImageRows();
  }
  // The amplitude the view drew at the top of its first image track.
  // The amplitude image's newest row (the log runs down: at the bottom).
  QRgb NewestPixel() {
    QImage image(view->size(), QImage::Format_ARGB32);
    view->render(&image);
    const TrackRecord& t = view->Tracks()[1];
    return image.pixel((t.screenRect.left + t.screenRect.right) / 2, image.height() - 1);
  }
  // Makes the engine a replay's (the header cannot be read: a box, no log).
  void MakeReplay(int logMode) {
    qv::MessageRecorder boxes;
    engine.Setup().pathStem = "/nonexistent/WELL.";
    engine.Setup().logMode = logMode;
    engine.InitialiseLog(0, 0);
    ASSERT_FALSE(engine.IsLive());
  }

  NullPorts ports;
  ChartScript script;
  qv::TeleviewerEngine engine;  // outlives the view
  std::unique_ptr<CBHTVView> view;

 private:
  qv::TeleviewerRecorderFactory previous_;
  std::array<int, 4> saved_{};
};

using Calls = std::vector<std::string>;

TEST_F(BhtvChartTest, ALiveChartRunsFromHeadingToFooter) {
  qv::MessageRecorder boxes({qv::IDYES});
  // The blocks print the log's texts as they stand in memory at the end.
  engine.Header().LogName = "BHTV";
  engine.Trailer().Text1 = "end of log";
  view->StartChartRecorder();
  EXPECT_EQ(script.Calls(), (Calls{"new vertical 0", "start", "feed 1"})) << "created at once";
  view->BeginChart(1);
  // Nine pending rows wait while printing; the tenth flushes them, after
  // the start depth of the first moving sweep (0 m logging down: -1 m).
  Record(1, 9);
  Record(10, 1);
  // Rows handed over while the batch before them still waits join it: these
  // come once it is on the paper.
  ASSERT_TRUE(SpinUntil([&] {
    const Calls calls = script.Calls();
    return std::find(calls.begin(), calls.end(), "rows 10 flags 1 1 2 3 4 5 6 7 8 9 10") != calls.end();
  }));
  Record(11, 3);  // still pending at the end
  End(1);
  EXPECT_TRUE(boxes.Ids().empty()) << "a heading asked for is not asked again";
  EXPECT_EQ(script.Calls(), (Calls{"new vertical 0", "start", "feed 1", "header", "depth -1000",
                                   "rows 10 flags 1 1 2 3 4 5 6 7 8 9 10", "rows 3 flags 1 11 12 13", "footer",
                                   "trailer end of log", "remarks", "heading BHTV", "feed 8", "deleted"}));
  EXPECT_TRUE(engine.Setup().realtimePrint);
}

// A display held up while the log goes on for more sweeps than the screen
// holds, in one stretch and twice over: when it wakes, the chart gets every
// one of them, in order; the screen shows its newest.
TEST_F(BhtvChartTest, AHeldUpDisplayCostsTheChartNoRow) {
  qv::MessageRecorder boxes;
  view->StartChartRecorder();
  view->BeginChart(1);
  const int held = 3 * 600 + 37;  // the images hold 600 rows
  for (int i = 0; i < held; ++i) view->ConvertSweepToRow(Sweep(i % 60, true));
  view->FlushImageRows();
  for (int i = 0; i < 700; ++i) view->ConvertSweepToRow(Sweep((held + i) % 60, true));
  view->FlushImageRows();
  End(-2);
  std::vector<int> printed;
  for (const std::string& call : script.Calls()) {
    if (call.rfind("rows ", 0) != 0) continue;
    std::istringstream words(call.substr(5));
    int count = 0, flags = 0;
    std::string word;
    words >> count >> word >> flags;
    for (int a; words >> a;) printed.push_back(a);
  }
  ASSERT_EQ(printed.size(), static_cast<std::size_t>(held + 700));
  for (std::size_t i = 0; i < printed.size(); ++i) ASSERT_EQ(printed[i], static_cast<int>(i % 60)) << "row " << i;
  EXPECT_EQ(NewestPixel(), 0xFF000000u | qv::BhtvColourTable[2 * ((held + 699) % 60)]) << "the screen's newest";
}

// A box raised on the recorder's worker while the user-interface thread
// waits for it at the end of the chart (STP answered Yes, or the view
// closed): the worker goes on, the chart ends whole, the box comes after.
TEST_F(BhtvChartTest, AChartEndWhoseHeadingRaisesABoxFinishes) {
  for (const bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "the view closed" : "the stop answered Yes");
    script.calls.clear();
    script.boxOnHeading = true;
    MakeView();
    qvtest::GuiBoxes boxes({qv::IDYES});
    view->StartChartRecorder();
    view->BeginChart(1);
    Record(1, 10);
    view->ConvertSweepToRow(Sweep(20, false));  // pending: the question comes
    qvtest::RunUnderWatchdog(closed ? "closing the view" : "the chart's end", [&] {
      if (closed)
        view.reset();
      else
        view->EndChart(-1);
    });
    ASSERT_TRUE(qvtest::ChartsEnded());
    const Calls calls = script.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "heading"), 1);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "feed 8") << "the chart ended whole";
    EXPECT_TRUE(SpinUntil([&] { return boxes.Count(FakeChart::kStrUnreadableLogo) == 1; }));
    EXPECT_TRUE(engine.Setup().realtimePrint) << "a box is no recorder failure";
  }
  script.boxOnHeading = false;
}

// A stop that comes again while the heading question of the first is open
// ends the chart; the first, answered, ends nothing more and asks nothing.
TEST_F(BhtvChartTest, AChartEndedAgainWhileItsHeadingIsAskedEndsOnce) {
  view->StartChartRecorder();
  view->BeginChart(1);
  Record(1, 10);
  for (int i = 0; i < 2; ++i) view->ConvertSweepToRow(Sweep(20, false));
  int asked = 0;
  const qv::MessageBoxHandler previous = qv::SetMessageBoxHandler([&](const qv::MessageBoxRequest& r) {
    if (r.id == 32380 && ++asked == 1) view->EndChart(-2);
    return static_cast<int>(qv::IDYES);
  });
  qvtest::RunUnderWatchdog("a stop within the stop's question", [&] { view->EndChart(-1); });
  qv::SetMessageBoxHandler(previous);
  ASSERT_TRUE(qvtest::ChartsEnded());
  EXPECT_EQ(asked, 1) << "Is a header required? is asked once";
  EXPECT_FALSE(view->HasRecorder());
  const Calls calls = script.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "footer"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "deleted"), 1);
}

TEST_F(BhtvChartTest, EndingAsksForTheHeadingOnlyWhileRowsArePending) {
  struct Case {
    int pending;
    int answer;
    bool asked;
    bool heading;
  } cases[] = {{0, qv::IDYES, false, false}, {2, qv::IDNO, true, false}, {2, qv::IDYES, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pending * 10 + c.answer);
    script.calls.clear();
    MakeView();
    qv::MessageRecorder boxes({c.answer});
    view->StartChartRecorder();
    Record(1, 10);
    for (int i = 0; i < c.pending; ++i) view->ConvertSweepToRow(Sweep(20, false));
    End(-1);
    EXPECT_EQ(boxes.Ids(), c.asked ? std::vector<unsigned>{32380} : std::vector<unsigned>{});
    const Calls calls = script.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "heading"), c.heading ? 1 : 0);
    EXPECT_EQ(calls.back(), "deleted");
  }
}

TEST_F(BhtvChartTest, AReplayPrintsItsTrailerFirstUnlessLoggedUp) {
  struct Case {
    int logMode;
    Calls begin, end;
  } cases[] = {{qv::kLogModeDown, {"trailer", "header"}, {"footer", "feed 8", "deleted"}},
               {qv::kLogModeUp, {"header"}, {"footer", "trailer", "feed 8", "deleted"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logMode);
    MakeReplay(c.logMode);
    MakeView();
    view->StartChartRecorder();
    script.calls.clear();
    view->BeginChart(1);
    End(-1);
    Calls expected = c.begin;
    expected.insert(expected.end(), c.end.begin(), c.end.end());
    EXPECT_EQ(script.Calls(), expected);
  }
}

TEST_F(BhtvChartTest, ANewChartEndsTheRecorderStillOpen) {
  view->StartChartRecorder();
  view->BeginChart(1);
  Record(1, 10);
  ASSERT_TRUE(SpinUntil([&] { return script.Calls().back() == "rows 10 flags 1 1 2 3 4 5 6 7 8 9 10"; }));
  // A rewind while printing: the old recorder goes after what it holds, and
  // the new one, made meanwhile, starts on the port once it has gone.
  view->ResetDisplay(false);
  // A live restart keeps the recorder and starts it again.
  view->ResetDisplay(true);
  End(-2);
  Calls calls = script.Calls();
  // The new recorder is made while the old one may still be going.
  const auto made = std::find(calls.begin() + 1, calls.end(), "new vertical 0");
  ASSERT_NE(made, calls.end());
  calls.erase(made);
  EXPECT_EQ(calls, (Calls{"new vertical 0", "start", "feed 1", "header", "depth -1000",
                          "rows 10 flags 1 1 2 3 4 5 6 7 8 9 10", "deleted", "start", "feed 1", "depth 0", "start",
                          "feed 1", "footer", "trailer", "feed 8", "deleted"}));
  EXPECT_EQ(script.made, 2);
}

// A write that fails while the log runs takes the printer error's way:
// printing ends for the log, which goes on without its chart. One that
// fails once the chart's end is handed to its worker (by the stop or the
// view's destructor) is told by the chart's box.
TEST_F(BhtvChartTest, FailedWritesTakeThePrinterErrorPath) {
  struct Case {
    const char* failOn;
    bool destructor;  // the chart is ended by the view's destructor
    unsigned box;
  } cases[] = {{"header", false, kStrPrinterCommunicationError},
               {"rows", false, kStrPrinterCommunicationError},
               {"footer", false, kStrChartRestFailed},
               {"feed 8", true, kStrChartRestFailed},
               {"footer", true, kStrChartRestFailed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.failOn) + (c.destructor ? " (destructor)" : ""));
    script.calls.clear();
    MakeView();
    qv::MessageRecorder boxes({qv::IDNO});
    view->StartChartRecorder();
    script.failOn = c.failOn;
    view->BeginChart(1);
    Record(1, 10);
    if (c.box == kStrPrinterCommunicationError) {
      ASSERT_TRUE(SpinUntil([&] { return !boxes.Ids().empty(); }));
    } else {
      ASSERT_TRUE(SpinUntil([&] { return script.Calls().back().rfind("rows", 0) == 0; }));
    }
    if (c.destructor)
      EXPECT_NO_THROW(view.reset());
    else
      view->EndChart(-1);
    ASSERT_TRUE(qvtest::ChartsEnded());
    ASSERT_TRUE(SpinUntil([&] { return !boxes.Ids().empty(); }));
    qvtest::Settle();
    EXPECT_EQ(boxes.Ids(), std::vector<unsigned>{c.box}) << "told once";
    if (c.box == kStrPrinterCommunicationError) {
      EXPECT_FALSE(engine.Setup().realtimePrint) << "real-time printing ends for the log";
      EXPECT_FALSE(view->HasRecorder());
      // The log and its screen go on without the chart.
      const std::size_t before = script.Calls().size();
      Record(40, 10);
      EXPECT_EQ(NewestPixel(), 0xFF000000u | qv::BhtvColourTable[2 * 49]);
      view->BeginChart(1);
      view->EndChart(-1);
      EXPECT_EQ(script.Calls().size(), before);
    }
    const Calls calls = script.Calls();
    EXPECT_EQ(calls.back(), "deleted");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "deleted"), 1);
    engine.Setup().realtimePrint = true;
  }
}

// A recorder that takes nothing while the log stops: the stop returns at
// once and tells nobody of anything; once the recorder takes data again
// every row it held and the chart's end reach the paper, and no mark says
// rows are missing.
TEST_F(BhtvChartTest, AStopOverARecorderThatTakesNothingLeavesTheRestToItsWorker) {
  qv::MessageRecorder boxes({qv::IDNO});
  ASSERT_NO_FATAL_FAILURE(StopOverARecorderThatTakesNothing(10));
  EXPECT_FALSE(view->HasRecorder());
  EXPECT_EQ(qv::logview::ChartFeed::Working(), 1u) << "the worker holds the rest";
  script.gate.Open();
  ASSERT_TRUE(qvtest::ChartsEnded());
  qvtest::Settle();
  EXPECT_TRUE(boxes.Ids().empty()) << "nothing to tell";
  const Calls calls = script.Calls();
  const auto rows =
      std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("rows", 0) == 0; });
  ASSERT_NE(rows, calls.end());
  EXPECT_EQ(Calls(rows, calls.end()), (Calls{"rows 10 flags 1 1 2 3 4 5 6 7 8 9 10",
                                             "rows 10 flags 1 11 12 13 14 15 16 17 18 19 20", "footer", "trailer",
                                             "feed 8", "deleted"}));
}

// Rows gathered while the recorder took nothing go out after the stop; a
// write that fails among them costs the chart only the rows from the part
// it was cut off in on: the box counts every row the recorder took before
// it, whatever the size of the hand-over they came in.
TEST_F(BhtvChartTest, AWriteCutOffAfterTheStopCostsOnlyTheRowsFromItOn) {
  qv::MessageRecorder boxes({qv::IDNO});
  ASSERT_NO_FATAL_FAILURE(StopOverARecorderThatTakesNothing(40));  // one hand-over behind the rows in hand
  script.failAtRow = 43;
  script.gate.Open();
  ASSERT_TRUE(qvtest::ChartsEnded());
  ASSERT_TRUE(SpinUntil([&] { return !boxes.Ids().empty(); }));
  qvtest::Settle();
  ASSERT_EQ(boxes.Ids(), std::vector<unsigned>{kStrChartRestFailed});
  const std::string text = boxes.Shown().front().text;
  EXPECT_NE(text.find(" 42 of the 50 rows that waited for it. The paper lacks the last 8 rows of the log"),
            std::string::npos)
      << text;
}

// A display held for an hour of a log at the winch's top speed (30 m/min,
// twenty sweeps a second), the recorder taking data but for a stretch of
// twenty minutes with its paper out: what the chart holds for the paper
// stays within the charts' bound all the while (lowered here, so that the
// hour passes it many times over); while the recorder takes data the
// worker takes the rows itself and none is given up; the rows that could
// not wait for it in the stall are given up, and the paper says where and
// how many: every sweep is on the paper, in order, or counted by the mark
// that stands where it would have been, and the chart's box counts them.
TEST_F(BhtvChartTest, ADisplayHeldForAnHourAtTopSpeedStaysWithinTheBound) {
  constexpr std::size_t kBound = 256 << 10;  // some thousand rows
  constexpr int kSweeps = 20 * 3600, kStallFrom = 20 * 600, kStallTo = 20 * 1800;
  qv::logview::SetChartHoldBytes(kBound);
  struct Restore {
    ~Restore() { qv::logview::SetChartHoldBytes(0); }
  } restore;
  qv::MessageRecorder boxes;
  engine.Header().LogName = "BHTV";
  view->StartChartRecorder();
  view->BeginChart(1);
  std::size_t most = 0;
  for (int i = 0; i < kSweeps; ++i) {
    if (i == kStallFrom) script.gate.Close();
    if (i == kStallTo) script.gate.Open();
    view->ConvertSweepToRow(Sweep(i % 60, true));  // the display never comes for them
    most = std::max(most, view->ChartWaitingBytes());
    // At the pace of a log: what the worker was asked to take, it has taken.
    if (i < kStallFrom || i >= kStallTo) {
      ASSERT_TRUE(SpinUntil([&] { return view->ChartWaitingBytes() <= kBound / 4; })) << "sweep " << i;
    }
  }
  EXPECT_LE(most, kBound) << "bytes held for the paper";
  EXPECT_GT(most, kBound / 2) << "the stall filled what the chart may hold";
  view->EndChart(-2);
  ASSERT_TRUE(SpinUntil([&] {
    const auto calls = script.Calls();
    return !calls.empty() && calls.back() == "deleted";
  }));
  const long long givenUp = view->ChartRowsGivenUp();
  ASSERT_GT(givenUp, 0);
  EXPECT_LT(givenUp, kStallTo - kStallFrom) << "only rows of the stall are given up";
  // Each sweep printed in its turn, or counted by the mark where it would be.
  const std::string markWords = "trailer ROWS MISSING HERE: ";
  long long next = 0, marked = 0;
  int marks = 0;
  for (const std::string& call : script.Calls()) {
    if (call.rfind(markWords, 0) == 0) {
      const long long n = std::stoll(call.substr(markWords.size()));
      EXPECT_EQ(call,
                markWords + std::to_string(n) + " rows of this log; the chart recorder took no data for too long.");
      EXPECT_GE(next, kStallFrom) << "no gap before the stall";
      next += n;
      marked += n;
      ++marks;
      continue;
    }
    if (call.rfind("rows ", 0) != 0) continue;
    std::istringstream words(call.substr(5));
    int count = 0, flags = 0;
    std::string word;
    words >> count >> word >> flags;
    for (int a; words >> a; ++next) ASSERT_EQ(a, static_cast<int>(next % 60)) << "sweep " << next;
  }
  EXPECT_EQ(next, kSweeps) << "every sweep printed or counted";
  EXPECT_EQ(marked, givenUp);
  EXPECT_GE(marks, 1);
  ASSERT_TRUE(SpinUntil([&] { return !boxes.Ids().empty(); }));
  EXPECT_EQ(boxes.Ids(), (std::vector<unsigned>{kStrChartRowsPastBound}));
  EXPECT_NE(boxes.Shown().front().text.find("'BHTV' lacks " + std::to_string(givenUp) + " rows"), std::string::npos)
      << boxes.Shown().front().text;
}

TEST_F(BhtvChartTest, CreationFailureAsksRetryOrCancel) {
  script.failOn = "start";
  {
    qv::MessageRecorder boxes({qv::IDRETRY});
    EXPECT_EQ(view->CreateRecorder(), 1);
    EXPECT_EQ(boxes.Ids(), std::vector<unsigned>{kStrPrinterCommunicationError});
    EXPECT_EQ(script.made, 2);
    EXPECT_TRUE(view->HasRecorder());
  }
  End(-2);
  script.failOn = "start";
  qv::MessageRecorder boxes({qv::IDCANCEL});
  EXPECT_EQ(view->CreateRecorder(), 0);
  EXPECT_FALSE(engine.Setup().realtimePrint);
  EXPECT_FALSE(view->HasRecorder());
}

TEST_F(BhtvChartTest, DirectPrintingSendsEveryPendingRowWithoutTheScreen) {
  MakeReplay(qv::kLogModeDown);
  MakeView();
  view->StartChartRecorder();
  script.calls.clear();
  for (int a = 1; a <= 3; ++a) view->ConvertSweepToRow(Sweep(a, false));
  view->EndOfSweeps();
  view->FlushRecorder();
  view->FlushRecorder();  // nothing more pending
  End(-2);
  EXPECT_EQ(script.Calls(), (Calls{"rows 3 flags 1 1 2 3", "footer", "feed 8", "deleted"}));
  EXPECT_EQ(NewestPixel(), 0xFF000000u | qv::BhtvColourTable[128]) << "the screen stays as it was";
  EXPECT_TRUE(engine.Setup().realtimePrint);
}

}  // namespace

namespace {

// The real recorder on the port, with a note of each call the port took
// (made after the call returned).
class PortTapChart final : public qv::TeleviewerChartRecorder {
 public:
  PortTapChart(std::shared_ptr<ChartScript> s, std::unique_ptr<qv::TeleviewerChartRecorder> port)
      : script_(std::move(s)), port_(std::move(port)) {}
  ~PortTapChart() override {
    port_.reset();
    script_->Note("deleted");
  }
  void SendPrintrexStart() override { port_->SendPrintrexStart(); }
  int LineFeed(int n) override { return port_->LineFeed(n), script_->Note("feed " + std::to_string(n)), n; }
  bool WaitsForPort() const override { return port_->WaitsForPort(); }
  void SetStartDepth(int d) override { port_->SetStartDepth(d); }
  void PrintTeleviewerRows(const TeleviewerImageRow* rows, int count, int flags) override {
    port_->PrintTeleviewerRows(rows, count, flags);
    for (int i = 0; i < count; ++i) script_->Note("row " + std::to_string(rows[i].amplitude[0]));
  }
  void PrintTeleviewerHeader() override { port_->PrintTeleviewerHeader(); }
  void PrintTeleviewerFooter() override { port_->PrintTeleviewerFooter(), script_->Note("footer"); }
  void PrintLogHeading(const qv::logview::ChartLogTexts& t) override { port_->PrintLogHeading(t); }
  void PrintRemarks(const qv::logview::ChartLogTexts& t) override { port_->PrintRemarks(t); }
  void PrintTrailerText(const qv::logview::ChartLogTexts& t) override {
    port_->PrintTrailerText(t), script_->Note("trailer " + t.trailer.Text1);
  }
  void EjectToFormMark() override { port_->EjectToFormMark(); }

 private:
  std::shared_ptr<ChartScript> script_;  // a worker left to end on its own may outlive the test's
  std::unique_ptr<qv::TeleviewerChartRecorder> port_;
};

// The margin numbers on the paper a recorder of MODEL was sent (its raster
// lines), as the recorder lays them on the televiewer chart (four turned
// digits, the units' first, in byte columns 102 to 109): each number's first
// line and its value.
std::vector<std::pair<int, int>> TeleviewerPaperNumbers(const std::vector<std::uint8_t>& sent, int model) {
  const std::vector<qvtest::RasterLine> lines = qvtest::DecodeCapture(sent, model).lines;
  std::array<std::array<std::uint8_t, 64>, 10> glyphs{};
  {
    const CGulton laid(static_cast<std::uint8_t>(model), kPrintTeleviewer, 0, nullptr, 1, 0, 1);
    for (int d = 0; d < 10; ++d) std::copy_n(laid.DigitGlyph(d), 64, glyphs[static_cast<std::size_t>(d)].begin());
  }
  std::vector<std::pair<int, int>> numbers;
  for (std::size_t y = 0; y + 32 <= lines.size(); ++y) {
    int value = 0, scale = 1;
    bool read = true;
    for (std::size_t slot = 0; slot < 4 && read; ++slot, scale *= 10) {
      int digit = -1;
      for (int d = 0; d < 10 && digit < 0; ++d) {
        bool same = true;
        for (std::size_t r = 0; r < 32 && same; ++r)
          for (std::size_t b = 0; b < 2 && same; ++b)
            same = lines[y + r][102 + 2 * slot + b] == glyphs[static_cast<std::size_t>(d)][2 * r + b];
        if (same) digit = d;
      }
      read = digit >= 0;
      value += digit * scale;
    }
    if (!read) continue;
    numbers.emplace_back(static_cast<int>(y), value);
    y += 31;
  }
  return numbers;
}

// A log that reaches a whole metre within the last eight sweeps it records
// (on its very last sweep, or up to seven before) has that metre's number
// whole on its chart, live and in its replay, logged down and up: the chart
// lays a number over the eight rows after its tick and its end lays the rest
// on rows of their own. The number stands from the row of the sweep at the
// metre on, read off the raster the recorder sent (the digits' rows).
TEST_F(BhtvChartTest, TheLastMetreALogReachesIsNumberedWholeLiveAndReplayed) {
  auto sent = std::make_shared<qvtest::PortLog>();
  qv::SetParallelPortOpener([sent](int) { return std::make_unique<qvtest::LoggedPort>(sent); });
  qv::SetTeleviewerRecorderFactory({});  // the recorder on the port, as the program makes it
  struct Restore {
    ~Restore() { qv::SetParallelPortOpener(nullptr); }
  } restore;
  const int model = g_nRealTimePrinter;
  for (const bool down : {true, false})
    for (const bool replayed : {false, true})
      for (int after = 0; after <= 7; ++after) {
        SCOPED_TRACE(::testing::Message() << (down ? "down" : "up") << (replayed ? ", replayed" : ", live") << ", "
                                          << after << " sweeps after the metre");
        {
          std::lock_guard lock(sent->mutex);
          sent->writes.clear();
        }
        // From 10.95 m (or 11.05 m) a centimetre a sweep: sweep 5 lies at 11 m.
        qvtest::BtvLog log;
        log.start = down ? 10950 : 11050;
        log.moves.assign(static_cast<std::size_t>(6 + after), down ? 1 : -1);
        qv::TeleviewerEngine replay;  // outlives the view
        if (replayed) {
          ASSERT_TRUE(qvtest::OpenBtvReplay(replay, qv::test::ScratchFolder("televiewer_chart", std::to_string(after)),
                                            log, log.start, qvtest::BtvEndDepth(log)));
          replay.Setup().realtimePrint = true;
        }
        MakeView();
        view->SetupLayout(false, log.step);  // a count is a centimetre
        qv::TeleviewerEngine& source = replayed ? replay : engine;
        view->SetEngine(&source);
        source.SetDisplay(view.get());
        // A recording's start, or a replay's: the display reset (and the
        // chart with it), the heading, the first sweep's depth.
        view->ResetDisplay(!replayed);
        view->BeginChart(1);
        if (replayed) {
          while (replay.ReadReplayRecord()) {
            replay.ProcessRecord(false);
            view->FlushImageRows();
          }
        } else {
          view->SetDepth(log.start, true);
          for (int m : log.moves) {
            TeleviewerSweep s = Sweep(30, false);
            s.depthStep = static_cast<std::uint16_t>((m > 0 ? 0x4000 : 0x8000) | std::abs(m));
            view->ConvertSweepToRow(s);
            view->FlushImageRows();
          }
        }
        view->EndChart(-2);
        source.SetDisplay(nullptr);
        view.reset();
        // The rest of the chart goes out after the stop.
        ASSERT_TRUE(qvtest::ChartsEnded());
        // The heading's 100 lines, then four a row.
        EXPECT_EQ(TeleviewerPaperNumbers(sent->Bytes(), model), (std::vector<std::pair<int, int>>{{100 + 4 * 5, 11}}));
      }
}

// Paper out before the televiewer log stops: the stop returns at once and
// the rest of the chart waits for the recorder on its worker. A port that
// takes data again within the wait for it gets every row, in order, and the
// end of the chart, and nobody is told of anything; one that stays out past
// the wait gets nothing more, and one box names the log and says, by the
// chart's own counts, what the recorder took and which rows the paper lacks.
TEST_F(BhtvChartTest, AStopOverAPortThatTakesNothingTellsOnlyWhatThePaperLacks) {
  auto tapped = std::make_shared<ChartScript>();
  const std::string dir = qv::test::TempDir("televiewer");
  qvtest::PaperFifo fifo(dir);
  const int model = g_nRealTimePrinter;
  g_nRealTimePrinter = 1;
  qv::SetTeleviewerRecorderFactory([tapped](const qv::TeleviewerChartArgs& a) {
    // The port's own recorder, made as the view makes it without a test's.
    qv::TeleviewerRecorderFactory mine = qv::SetTeleviewerRecorderFactory({});
    auto port = qv::MakeTeleviewerRecorder(a);
    qv::SetTeleviewerRecorderFactory(mine);
    return std::make_unique<PortTapChart>(tapped, std::move(port));
  });
  std::mutex traced;
  bool stalled = false;
  // The program's settings come back however the test ends.
  struct Restore {
    bool tracing = qv::TraceEnabled();
    int model;
    ~Restore() {
      qv::SetTraceEnabled(tracing);
      qv::SetTraceSink(nullptr);
      qv::SetParallelWriteTimeoutMs(0);
      qv::logview::SetChartPortBackWaitMs(0);
      g_nRealTimePrinter = model;
    }
  } restore{qv::TraceEnabled(), model};
  qv::SetTraceSink([&](const std::string& line) {
    if (line.find("takes no data; the write waits for it") == std::string::npos) return;
    std::lock_guard lock(traced);
    stalled = true;
  });
  qv::SetTraceEnabled(true);
  for (const bool back : {true, false}) {
    SCOPED_TRACE(back ? "the port comes back" : "the port stays out");
    MakeView();
    engine.Header().LogName = "BHTV";
    {
      std::lock_guard lock(tapped->mutex);
      tapped->calls.clear();
    }
    {
      std::lock_guard lock(traced);
      stalled = false;
    }
    qv::SetParallelWriteTimeoutMs(0);
    qv::logview::SetChartPortBackWaitMs(back ? 0 : 300);
    qv::MessageRecorder boxes({qv::IDNO});
    // Sweep K of the log has the amplitude 1 + K % 63: a sweep's amplitude
    // has six bits, and 0 is left to rows no sweep made.
    int recorded = 0;
    auto sweeps = [&](int n) {
      for (int i = 0; i < n; ++i, ++recorded) view->ConvertSweepToRow(Sweep(1 + recorded % 63, true));
      view->FlushImageRows();
    };
    view->StartChartRecorder();
    view->BeginChart(1);
    auto isRow = [](const std::string& c) { return c.rfind("row ", 0) == 0; };
    auto taken = [&] {
      const auto calls = tapped->Calls();
      return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), isRow));
    };
    // More rows reach the paper than one turn of the amplitudes counts (the
    // newest waits for the next sweep).
    for (int i = 0; i < 4; ++i) sweeps(20);
    ASSERT_TRUE(SpinUntil([&] { return taken() == 79; }));
    qv::SetParallelWriteTimeoutMs(20);
    fifo.TakeData(false);
    ASSERT_TRUE(SpinUntil([&] {
      sweeps(10);
      std::lock_guard lock(traced);
      return stalled;
    })) << "the port filled up and its write waits past its deadline";
    // The recorder is in a write that waits: what comes now waits behind it.
    sweeps(30);
    qvtest::RunUnderWatchdog("a stop over a port that takes nothing", [&] { view->EndChart(-2); });
    const std::size_t atStop = taken();
    EXPECT_TRUE(boxes.Ids().empty()) << "nothing told at the stop";
    if (back) fifo.TakeData(true);
    ASSERT_TRUE(qvtest::ChartsEnded());
    qvtest::Settle();
    EXPECT_EQ(boxes.Ids().size(), back ? 0u : 1u);
    const Calls calls = tapped->Calls();
    const auto first = std::find_if(calls.begin(), calls.end(), isRow);
    const auto past = std::find_if_not(first, calls.end(), isRow);
    const Calls rows(first, past), end(past, calls.end());
    ASSERT_FALSE(rows.empty());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], "row " + std::to_string(1 + i % 63)) << i;
    if (back) {
      EXPECT_EQ(rows.size(), static_cast<size_t>(recorded)) << "every row";
      EXPECT_EQ(end, (Calls{"footer", "trailer ", "feed 8", "deleted"}));
    } else {
      EXPECT_EQ(end, Calls{"deleted"}) << "nothing after the rows the port took";
      ASSERT_EQ(boxes.Ids(), std::vector<unsigned>{kStrChartRestPortIdle});
      const std::size_t waited = static_cast<std::size_t>(recorded) - atStop, lacking = recorded - rows.size();
      const std::string text = boxes.Shown().front().text;
      EXPECT_EQ(text.rfind("The chart recorder took no data for 10 minutes after the log 'BHTV' stopped", 0), 0u)
          << text;
      EXPECT_NE(text.find(": " + std::to_string(waited - lacking) + " of the " + std::to_string(waited) +
                          " rows that waited for it. The paper lacks the last " + std::to_string(lacking) +
                          " rows of the log and the end of the chart."),
                std::string::npos)
          << text;
    }
    view.reset();
    fifo.TakePaper();
  }
}

}  // namespace
