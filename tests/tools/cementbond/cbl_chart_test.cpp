// The cement-bond view's chart recorder output through a fake recorder: the
// order of the chart's calls, the rows and curve positions it gets, the legend
// and layout edits, and the printer error path of a failed write.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "core/globals.h"
#include "core/ui/dialog_runner.h"
#include "core/ui/range_dialogs.h"
#include "logview/chart_feed.h"
#include "logview/chart_hold.h"
#include "logview/configdisp.h"
#include "platform/text/msgbox.h"
#include "print/ui/printer_error.h"
#include "tests/support/chart_ends.h"
#include "tests/support/grid_gated_port.h"
#include "tests/support/gui_boxes.h"
#include "tests/support/paper_fifo.h"
#include "tests/support/qt_app.h"
#include "tests/support/recorder_gate.h"
#include "tests/support/watchdog.h"
#include "tests/tools/waveform/waveform_test_doc.h"
#include "tools/cementbond/cbl_document.h"
#include "tools/cementbond/cement_bond_view.h"
#include "tools/waveform/waveform_chart.h"

namespace {

struct Journal {
  std::mutex m;
  std::vector<std::string> calls;
  std::vector<std::vector<std::uint8_t>> rows;
  std::vector<std::vector<double>> values;
  // Each trailer block's first line, with the rows printed before it.
  std::vector<std::pair<std::size_t, std::string>> trailers;
  qv::logview::ChartRecorderArgs args;
  std::string failOn;         // a call that throws, as a failed port write does
  bool boxOnHeading = false;  // the heading raises a box, as an unreadable logo does
  qvtest::RecorderGate gate;  // rows wait at it
  int made = 0;
  std::atomic<int> alive{0};  // recorders not yet destroyed
  void Add(const std::string& call) {
    std::lock_guard lock(m);
    calls.push_back(call);
    if (call == failOn) throw CUserException();
  }
  std::vector<std::string> Calls() {
    std::lock_guard lock(m);
    return calls;
  }
};

class FakeRecorder : public qv::waveform::WaveformRecorder {
 public:
  explicit FakeRecorder(Journal& j) : j_(j) { ++j_.alive; }
  ~FakeRecorder() override { --j_.alive; }
  FakeRecorder(const FakeRecorder&) = delete;
  FakeRecorder& operator=(const FakeRecorder&) = delete;
  void SendPrintrexStart() override { j_.Add("start"); }
  int LineFeed(int n) override {
    j_.Add("feed " + std::to_string(n));
    return 1;
  }
  void SetStartDepth(int d) override { j_.Add("depth " + std::to_string(d)); }
  void AdvanceToDepth() override { j_.Add("advance"); }
  void PrintCblTrackHeader(InscriptionList* list) override {
    std::string s = "header";
    for (auto& i : *list) s += " " + i->caption + "/" + std::to_string(i->track);
    list->clear();
    j_.Add(s);
  }
  void PrintCblRow(const std::uint8_t* rows, const double* values, int count, bool final) override {
    {
      std::lock_guard lock(j_.m);
      for (int i = 0; i < count; ++i) j_.rows.emplace_back(rows + i * 1025, rows + (i + 1) * 1025);
      j_.values.emplace_back(values, values + count * 2);
    }
    j_.Add("rows " + std::to_string(count) + (final ? " final" : ""));
    j_.gate.Pass();
  }
  void FinishPlot() override { j_.Add("finish"); }
  void RepeatCblTrackHeader() override { j_.Add("repeat header"); }
  void EjectToFormMark() override { j_.Add("eject"); }
  void BuildGridTemplate() override { j_.Add("grid"); }
  void ClearInscriptions() override { j_.Add("clear legend"); }
  void SetScaleRange(int n, const std::string& l, const std::string& r) override {
    j_.Add("range " + std::to_string(n) + " " + l + " " + r);
  }
  void SetCurveStyle(int n, int style) override { j_.Add("style " + std::to_string(n) + " " + std::to_string(style)); }
  void PrintLogHeading(const qv::logview::ChartLogTexts&) override {
    j_.Add("heading");
    if (j_.boxOnHeading) qv::ShowMessageId(kStrUnreadableLogo, qv::MB_OK | qv::MB_ICONSTOP);
  }
  static constexpr unsigned kStrUnreadableLogo = 32098;
  void PrintRemarks(const qv::logview::ChartLogTexts&) override { j_.Add("remarks"); }
  void PrintTrailerText(const qv::logview::ChartLogTexts& t) override {
    {
      std::lock_guard lock(j_.m);
      j_.trailers.emplace_back(j_.rows.size(), t.trailer.Text1);
    }
    j_.Add("trailer");
  }

 private:
  Journal& j_;
};

// The cement-bond chart's recorder on the port behind a grid gate.
class GridGatedPortRecorder : public qvtest::GridGatedPort<qv::waveform::WaveformRecorder> {
 public:
  GridGatedPortRecorder(std::shared_ptr<qvtest::PortGrid> grid, const qv::logview::ChartRecorderArgs& a)
      : GridGatedPort(std::move(grid), qv::waveform::MakePortWaveformRecorder(a)) {}
  void PrintCblTrackHeader(InscriptionList* list) override { Port().PrintCblTrackHeader(list); }
  void PrintCblRow(const std::uint8_t* rows, const double* values, int count, bool final) override {
    Port().PrintCblRow(rows, values, count, final);
  }
  void RepeatCblTrackHeader() override { Port().RepeatCblTrackHeader(); }
};

using waveformtest::Curve;

class CblChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_bLoggingPaused = 0;
    g_bFormMarkDetect = 0;
    previous_ = qv::waveform::SetWaveformRecorderFactory([this](const qv::logview::ChartRecorderArgs& a) {
      journal.args = a;
      ++journal.made;
      return std::make_unique<FakeRecorder>(journal);
    });
    doc.print = true;
    doc.live = false;
    log.SetGates(FreePipeGate{80, 60, 915, 0, 32}, FreePipeGate{80, 60, 1525, 960, 992});
    Lay(view);
  }
  void Lay(CCBLView& v) {
    std::vector<TrackRecord> tracks(4);
    for (int i = 0; i < 4; ++i) tracks[static_cast<std::size_t>(i)].order = i;
    tracks[1].type = 1;
    v.resize(860, 400);
    v.SetLayout(tracks, {Curve(1, 0), Curve(2, 0, 0.0f, 10.0f), Curve(7, 2), Curve(8, 3)});
    v.SetupLayout(&doc, &log);
  }
  void TearDown() override {
    qv::waveform::SetWaveformRecorderFactory(previous_);
    qv::SetDialogRunner({});
  }
  // STP of the view's chart: it returns at once, and the chart's worker puts
  // the rest on the paper.
  void Stop(int mode) {
    view.StopRealtimePrint(mode);
    EXPECT_FALSE(view.HasRecorder());
    ASSERT_TRUE(qvtest::ChartsEnded());
  }
  // A stop while the recorder holds the first ten rows and takes nothing,
  // ten more waiting behind them: it returns at once, the rest of the chart
  // left to the worker.
  void StopOverARecorderThatTakesNothing() {
    ASSERT_TRUE(view.CreateRecorder());
    view.StartRealtimePrint(0);
    journal.gate.Close();
    Firing(1.0);
    view.UpdateDisplay();
    ASSERT_TRUE(qvtest::SpinUntil([&] { return journal.gate.Waited(); }));
    Firing(2.0);
    view.UpdateDisplay();
    qvtest::RunUnderWatchdog("a stop over a recorder that takes nothing", [&] { view.StopRealtimePrint(-2); });
    EXPECT_FALSE(view.HasRecorder());
    EXPECT_EQ(qv::logview::ChartFeed::Working(), 1u) << "the worker holds the rest";
  }
  // Lines given up while the recorder takes nothing (the chart's bound
  // shrunk to kGapBound): firings go on, each refreshed, until lines no
  // longer fit; then the recorder takes data again and every line that
  // waited goes out. The firings made.
  int GapWhileTheRecorderTakesNothing() {
    qv::logview::SetChartHoldBytes(kGapBound);
    doc.live = true;
    doc.stem = "/nowhere/WELL.";
    EXPECT_TRUE(view.CreateRecorder());
    view.StartRealtimePrint(0);
    view.SetDepth(0, false);  // the log's first depth
    journal.gate.Close();
    Firing(0.0);
    view.UpdateDisplay();
    EXPECT_TRUE(qvtest::SpinUntil([&] { return journal.gate.Waited(); }));
    int firings = 1;
    // What waits for the paper never passes the bound, whichever thread
    // takes the lines and however the worker's slices fall.
    std::size_t most = 0;
    for (; firings < 1000 && view.Chart().LinesGivenUp() == 0; ++firings) {
      Firing(firings % 100);
      view.UpdateDisplay();
      most = std::max(most, view.Chart().WaitingBytes());
    }
    journal.gate.Open();
    EXPECT_TRUE(qvtest::SpinUntil([&] {
      most = std::max(most, view.Chart().WaitingBytes());
      return view.Chart().WaitingBytes() == 0;
    }));
    EXPECT_LE(most, kGapBound) << "bytes held for the paper";
    qv::logview::SetChartHoldBytes(0);
    return firings;
  }
  // After the stop: the recorder takes the rows it held, then fails before
  // the chart's end, which one box tells of.
  void RecorderBackThenFailingAtTheChartsEnd(const qv::MessageRecorder& boxes, std::size_t before) {
    {
      std::lock_guard lock(journal.m);
      journal.failOn = "repeat header";
    }
    journal.gate.Open();
    ASSERT_TRUE(qvtest::ChartsEnded());
    ASSERT_TRUE(qvtest::SpinUntil([&] { return boxes.Ids().size() == before + 1; }));
    qvtest::Settle();
    ASSERT_EQ(boxes.Ids().size(), before + 1) << "told once";
  }
  std::size_t RowsPrinted() {
    std::lock_guard lock(journal.m);
    return journal.rows.size();
  }
  void Firing(double value) {
    for (int far = 0; far < 2; ++far)
      for (int n = 0; n <= 4; ++n) {
        CblWaveformSegment s{};
        s.flags = static_cast<std::uint8_t>(n | (far ? 0x80 : 0));
        std::fill(std::begin(s.sample), std::end(s.sample), static_cast<std::int8_t>(far ? -100 : 100));
        double v[6] = {value, value, value, value, value, value};
        view.AddDepthRow(s, v);
      }
  }

  // The rows of paper the recorder's worker draws at once (a slice, some
  // 66 KB) count against the chart's bound while the recorder takes them: a
  // bound below a few slices leaves the log's lines no room whenever the
  // worker prints, and gives them up while the recorder takes data. This one
  // holds a slice several times over, and the lines a test makes after the
  // gap stay below an eighth of it, so the worker never takes them itself
  // while the test still makes them.
  static constexpr std::size_t kGapBound = 256 << 10;

  struct AppFirst {
    AppFirst() { qvtest::App(); }
  } app;
  Journal journal;
  // Destroyed after the views, before the journal: a chart's worker left to
  // end on its own after its stop still writes to the journal through its
  // recorder, so the journal goes only once every recorder it made has gone
  // (the gate open, so that none waits at it). The boxes a test posted and
  // did not wait for (it failed first) are shown here, not in the next test.
  struct RecordersGone {
    Journal& j;
    ~RecordersGone() {
      j.gate.Open();
      EXPECT_TRUE(qvtest::SpinUntil([this] { return j.alive.load() == 0; })) << "a chart's worker keeps its recorder";
      qvtest::Settle();
    }
  } recordersGone{journal};
  waveformtest::ViewDoc doc;
  qv::CCBLDocument log;
  CCBLView view{400};
  qv::waveform::WaveformRecorderFactory previous_;
};

TEST_F(CblChartTest, AReplayedChartInOrder) {
  qv::MessageRecorder boxes;
  ASSERT_TRUE(view.CreateRecorder());
  EXPECT_EQ(journal.args.printType, kPrintWaveform);
  EXPECT_EQ(journal.args.verticalKind, kVerticalTime);
  EXPECT_EQ(journal.args.scale, -1);
  view.StartRealtimePrint(0);
  for (int i = 0; i < 5; ++i) Firing(50.0);
  view.UpdateDisplay();
  Stop(-2);
  // A replay that is not logged upward begins with the trailer; mode -2 asks
  // nothing; without form marks the paper feeds 5 lines.
  EXPECT_EQ(journal.Calls(),
            (std::vector<std::string>{"start", "feed 1", "trailer", "header C1  mV/1 C2  mV/1 C7  mV/2 C8  mV/3",
                                      "advance", "rows 50", "finish", "repeat header", "feed 5"}));
  EXPECT_TRUE(boxes.Shown().empty());
  ASSERT_EQ(journal.rows.size(), 50u);
  // Row 0 is the oldest line: near of the first firing, no far samples yet;
  // the near gate at 0 µs clears byte 0 only, the far gates (960, 992) fall
  // past the row.
  const std::vector<std::uint8_t>& oldest = journal.rows[0];
  EXPECT_EQ(oldest[0], 0);
  EXPECT_EQ(oldest[5], 0x80) << "segment 0 is never stored";
  EXPECT_EQ(oldest[214], 0xE4) << "near sample 100 (100 + 128) at dots 213-214";
  EXPECT_EQ(oldest[726], 0x80) << "far sample 100 at dots 725-726";
  EXPECT_EQ(oldest[1024], 0);
  const std::vector<std::uint8_t>& newest = journal.rows[49];
  EXPECT_EQ(newest[726], 0x1C);  // -100 + 128
  // Curve positions, oldest line first, two shown curves of channels 1-6:
  // the history rows below the newest come 25 lines (half the filter
  // window) after their records; 50 on 0..100 and 50 on 0..10 (past it).
  // The oldest line's row holds no reading yet: no position (a 0 would draw
  // a stroke from the track's edge).
  ASSERT_EQ(journal.values.size(), 1u);
  EXPECT_TRUE(std::isnan(journal.values[0][0])) << journal.values[0][0];
  EXPECT_DOUBLE_EQ(journal.values[0][98], 254.0);
  EXPECT_DOUBLE_EQ(journal.values[0][99], 2540.0);
}

// Each chart line carries the curves of its own history row, the one its
// image line and depth mark come from, not the row one line older.
TEST_F(CblChartTest, EachLineCarriesTheCurvesOfItsOwnRow) {
  ASSERT_TRUE(view.CreateRecorder());
  view.StartRealtimePrint(0);
  int record = 0;
  // 50 records, one display line each, the value of record k being k.
  for (int firing = 0; firing < 5; ++firing)
    for (int far = 0; far < 2; ++far)
      for (int n = 0; n <= 4; ++n, ++record) {
        CblWaveformSegment s{};
        s.flags = static_cast<std::uint8_t>(n | (far ? 0x80 : 0));
        double v[6] = {1.0 * record, 0, 0, 0, 0, 0};
        view.AddDepthRow(s, v);
      }
  view.UpdateDisplay();
  Stop(-2);
  ASSERT_EQ(journal.values.size(), 1u);
  ASSERT_EQ(journal.values[0].size(), 100u);
  // A value reaches the rows half the filter window (25 lines) after its
  // line: the newest line shows record 24, the line 25 older record 0, and
  // the older lines nothing yet. Curve 1 runs 0..100 over 508 dots.
  const auto at = [&](int line) { return journal.values[0][static_cast<std::size_t>(2 * line)]; };
  EXPECT_NEAR(at(49), 24 * 5.08, 1e-9);
  EXPECT_NEAR(at(26), 1 * 5.08, 1e-9);
  EXPECT_NEAR(at(25), 0.0, 1e-9);
}

// A display held up past what its image holds (a log's end drained at
// once, a busy user-interface thread) hands the chart more lines than the
// screen's history keeps: each still carries its own curves, and each minute
// of the batch its tick.
TEST_F(CblChartTest, ALargeBatchKeepsEveryLinesCurvesAndMinutes) {
  ASSERT_TRUE(view.CreateRecorder());
  view.StartRealtimePrint(0);
  constexpr int kRecords = 1500;  // one line each: nearly four images' worth
  for (int record = 0; record < kRecords; ++record) {
    CblWaveformSegment s{};
    s.flags = static_cast<std::uint8_t>(record % 5 | (record / 5 % 2 ? 0x80 : 0));
    doc.minute = record == 100 || record == 1200;  // taken by the record's line
    double v[6] = {0.01 * record, 0, 0, 0, 0, 0};
    view.AddDepthRow(s, v);
  }
  view.UpdateDisplay();
  Stop(-2);
  ASSERT_EQ(journal.rows.size(), static_cast<std::size_t>(kRecords));
  // The rows go to the recorder a slice at a time, the values with them.
  std::vector<double> values;
  for (const std::vector<double>& v : journal.values) values.insert(values.end(), v.begin(), v.end());
  ASSERT_EQ(values.size(), static_cast<std::size_t>(2 * kRecords));
  // Record k's value reaches its line 25 lines later; curve 1 runs 0..100
  // over 508 dots.
  for (int line = 0; line < kRecords; ++line) {
    const double got = values[static_cast<std::size_t>(2 * line)];
    if (line < 25)
      EXPECT_TRUE(std::isnan(got)) << line;
    else
      ASSERT_NEAR(got, 0.01 * (line - 25) * 5.08, 1e-9) << line;
  }
  for (int line = 0; line < kRecords; ++line)
    EXPECT_EQ(journal.rows[static_cast<std::size_t>(line)][1024] & 0x01, line == 100 || line == 1200 ? 1 : 0) << line;
}

TEST_F(CblChartTest, TheMinuteMarkAndTheHeadingAtTheEnd) {
  qv::MessageRecorder boxes({qv::IDYES});
  doc.live = true;
  ASSERT_TRUE(view.CreateRecorder());
  view.StartRealtimePrint(0);
  doc.minute = true;  // taken by the first line
  Firing(1.0);
  view.UpdateDisplay();
  Stop(-1);
  ASSERT_EQ(journal.rows.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(journal.rows[static_cast<std::size_t>(i)][1024], i == 0 ? 0x01 : 0) << i;
  ASSERT_EQ(boxes.Ids(), (std::vector<unsigned>{32380}));
  const auto calls = journal.Calls();
  EXPECT_EQ(std::vector<std::string>(calls.end() - 6, calls.end()),
            (std::vector<std::string>{"finish", "repeat header", "trailer", "remarks", "heading", "feed 5"}));
  // Paused: no question, no heading.
  journal.calls.clear();
  g_bLoggingPaused = 1;
  doc.print = true;
  ASSERT_TRUE(view.CreateRecorder());
  view.StartRealtimePrint(0);
  Stop(-1);
  g_bLoggingPaused = 0;
  EXPECT_EQ(boxes.Ids().size(), 1u);
  EXPECT_EQ(journal.Calls().back(), "feed 5");
}

// A box raised on the recorder's worker while the user-interface thread
// waits for it at the end of a chart (a replay with Print Header ticked, a
// live log answered Yes, the view closed): the worker goes on, the chart ends
// whole, the box comes after.
TEST_F(CblChartTest, AChartEndWhoseHeadingRaisesABoxFinishes) {
  struct Case {
    const char* name;
    bool live;
    int stopMode;  // 99: the chart is ended as the view closes
  } cases[] = {{"replay, heading ticked", false, 1}, {"live, answered Yes", true, -1}, {"closed", true, 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal.calls.clear();
    journal.boxOnHeading = true;
    doc.live = c.live;
    doc.print = true;
    qvtest::GuiBoxes boxes({qv::IDYES});
    ASSERT_TRUE(view.CreateRecorder());
    view.StartRealtimePrint(0);
    Firing(1.0);
    view.UpdateDisplay();
    qvtest::RunUnderWatchdog(c.name, [&] {
      if (c.stopMode == 99)
        view.Detach();
      else
        view.StopRealtimePrint(c.stopMode);
    });
    ASSERT_TRUE(qvtest::ChartsEnded());
    const auto calls = journal.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "heading");
    EXPECT_EQ(calls.back(), "feed 5") << "the chart ended whole";
    EXPECT_TRUE(qvtest::SpinUntil([&] { return boxes.Count(FakeRecorder::kStrUnreadableLogo) == 1; }));
    EXPECT_TRUE(doc.print) << "a box is no recorder failure";
  }
  journal.boxOnHeading = false;
}

// The view's end comes while the heading of the chart's end is asked (its
// window closed under the question): the chart is the question's, so the
// view's own end asks nothing more and the chart ends once, with the heading
// the answer asked for.
TEST_F(CblChartTest, AChartEndedAgainWhileItsHeadingIsAskedEndsOnce) {
  doc.live = true;
  ASSERT_TRUE(view.CreateRecorder());
  view.StartRealtimePrint(0);
  Firing(1.0);
  view.UpdateDisplay();
  int asked = 0;
  const qv::MessageBoxHandler previous = qv::SetMessageBoxHandler([&](const qv::MessageBoxRequest& r) {
    if (r.id == 32380 && ++asked == 1) view.Detach();
    return static_cast<int>(qv::IDYES);
  });
  view.StopRealtimePrint(-1);
  qv::SetMessageBoxHandler(previous);
  ASSERT_TRUE(qvtest::ChartsEnded());
  EXPECT_EQ(asked, 1) << "Is a header required? is asked once";
  const auto calls = journal.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "finish"), 1);
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 6, calls.end()),
            (std::vector<std::string>{"finish", "repeat header", "trailer", "remarks", "heading", "feed 5"}));
}

TEST_F(CblChartTest, AFailedWriteTakesThePrinterErrorPath) {
  qv::MessageRecorder boxes;
  journal.failOn = "rows 10";
  ASSERT_TRUE(view.CreateRecorder());
  view.StartRealtimePrint(0);
  Firing(1.0);
  view.UpdateDisplay();
  EXPECT_TRUE(qvtest::SpinUntil([&] { return !view.HasRecorder(); }));
  EXPECT_FALSE(doc.print) << "real-time printing is off for the log";
  EXPECT_EQ(doc.cleared, 1);
  qvtest::Settle();
  EXPECT_EQ(boxes.Ids(), (std::vector<unsigned>{32176}));
  // The display goes on without the chart; the stop asks nothing.
  Firing(2.0);
  view.UpdateDisplay();
  view.StopRealtimePrint(-1);
  EXPECT_EQ(journal.Calls().back(), "rows 10");
  // A failure in the chart's end, once the view has let the chart go, is
  // told by the chart's box, never by an exception.
  journal.calls.clear();
  journal.failOn = "repeat header";
  doc.print = true;
  CCBLView* second = new CCBLView(400);
  second->SetLayout({TrackRecord{}}, {Curve(1, 0)});
  second->SetupLayout(&doc, &log);
  ASSERT_TRUE(second->CreateRecorder());
  second->StartRealtimePrint(0);
  EXPECT_NO_THROW(delete second);  // asks "Is a header required?" (No by default)
  // Its box comes from the feed's worker: told of here, not in a later test.
  ASSERT_TRUE(qvtest::ChartsEnded());
  EXPECT_TRUE(qvtest::SpinUntil([&] { return boxes.Ids().size() == 3; }));
  EXPECT_EQ(boxes.Ids(), (std::vector<unsigned>{32176, 32380, kStrChartRestFailed}));
}

// A recorder that takes nothing while the log stops: the stop returns at
// once and tells nobody of anything; once the recorder takes data again
// every row it held and the chart's end reach the paper, and no mark says
// rows are missing.
TEST_F(CblChartTest, AStopOverARecorderThatTakesNothingLeavesTheRestToItsWorker) {
  qv::MessageRecorder boxes({qv::IDNO});
  StopOverARecorderThatTakesNothing();
  EXPECT_EQ(RowsPrinted(), 10u) << "the rows the recorder holds";
  journal.gate.Open();
  ASSERT_TRUE(qvtest::ChartsEnded());
  qvtest::Settle();
  EXPECT_TRUE(boxes.Ids().empty()) << "nothing to tell";
  EXPECT_EQ(RowsPrinted(), 20u);
  const auto calls = journal.Calls();
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"finish", "repeat header", "feed 5"}));
  for (const auto& [rows, text] : journal.trailers) EXPECT_EQ(text.find("ROWS MISSING"), std::string::npos) << rows;
}

// The recorder takes the rows it held after the stop, then fails before the
// chart's end: one box names the log and says what the recorder took of the
// rest, by the chart's own count, and that the paper lacks the chart's end.
TEST_F(CblChartTest, AChartEndLostAfterTheStopIsToldOfWithWhatTheRecorderTook) {
  qv::MessageRecorder boxes({qv::IDNO});
  doc.stem = "/nowhere/WELL.";
  StopOverARecorderThatTakesNothing();
  ASSERT_NO_FATAL_FAILURE(RecorderBackThenFailingAtTheChartsEnd(boxes, 0));
  EXPECT_EQ(boxes.Ids(), (std::vector<unsigned>{kStrChartRestFailed}));
  EXPECT_EQ(boxes.Shown().back().text,
            "The chart recorder failed after the log 'WELL' stopped, so the rest of its chart is given up. Since the "
            "stop the recorder took 0 bytes of it: 20 of the 20 rows that waited for it. The paper has every row of "
            "the log but lacks the end of the chart.");
}

// A display held up (the user-interface thread busy) far longer than the
// chart's bound holds its lines: the recorder's worker takes them itself, so
// they reach the paper while the display is held, what the chart holds stays
// within the bound, and no line is given up (the recorder took every one).
// After the hold the chart goes on; every line is on the paper once, in
// order, with its own curves.
TEST_F(CblChartTest, ADisplayHeldUpPrintsWithinTheBoundAndGivesUpNothing) {
  constexpr std::size_t kBound = 256 << 10;
  qv::logview::SetChartHoldBytes(kBound);
  qv::MessageRecorder boxes;
  doc.live = true;
  ASSERT_TRUE(view.CreateRecorder());
  view.StartRealtimePrint(0);
  view.SetDepth(0, false);        // the log's first depth
  constexpr int kFirings = 1500;  // some 0.7 MB of lines as the display keeps them
  constexpr std::size_t kLines = 10 * kFirings;
  std::size_t most = 0;
  for (int f = 0; f < kFirings; ++f) {
    Firing(f % 100);
    most = std::max(most, view.Chart().WaitingBytes());
    // At the pace of a log: what the worker was asked to take, it has taken.
    ASSERT_TRUE(qvtest::SpinUntil([&] { return view.Chart().WaitingBytes() <= kBound / 4; }));
  }
  EXPECT_LE(most, kBound) << "bytes held for the paper";
  // What the engine still keeps is under an eighth of the bound (some 49
  // bytes a line); the rest is on the paper, the display still held.
  EXPECT_TRUE(qvtest::SpinUntil([&] { return RowsPrinted() + (kBound / 8) / 49 >= kLines; })) << RowsPrinted();
  view.UpdateDisplay();
  Stop(-2);
  qv::logview::SetChartHoldBytes(0);
  EXPECT_EQ(view.Chart().LinesGivenUp(), 0);
  ASSERT_EQ(RowsPrinted(), kLines);
  std::vector<double> values;
  for (const std::vector<double>& v : journal.values) values.insert(values.end(), v.begin(), v.end());
  ASSERT_EQ(values.size(), 2 * kLines);
  // Record r's value (its firing's) reaches its line 25 lines later; curve 1
  // runs 0..100 over 508 dots.
  for (std::size_t line = 25; line < kLines; ++line)
    ASSERT_NEAR(values[2 * line], static_cast<double>((line - 25) / 10 % 100) * 5.08, 1e-9) << line;
  for (const auto& [rows, text] : journal.trailers) EXPECT_EQ(text.find("ROWS MISSING"), std::string::npos) << rows;
  EXPECT_TRUE(boxes.Shown().empty());
}

// Lines given up while the recorder takes nothing: the paper says, where
// they would have been, that rows are missing there and how many, and the
// chart goes on after the mark; the chart's box counts them.
TEST_F(CblChartTest, AGapSaysOnThePaperHowManyRowsAreMissingThere) {
  qv::MessageRecorder boxes;
  const int before = GapWhileTheRecorderTakesNothing();
  for (int f = 0; f < 20; ++f) Firing(f);
  view.UpdateDisplay();
  Stop(-2);
  const long long missing = view.Chart().LinesGivenUp();
  ASSERT_GT(missing, 0);
  const auto made = static_cast<std::size_t>(10 * (before + 20));
  EXPECT_EQ(RowsPrinted() + static_cast<std::size_t>(missing), made) << "every line printed or given up";
  const std::string mark = "ROWS MISSING HERE: " + std::to_string(missing) +
                           " rows of this log; the chart recorder took no data for too long.";
  std::vector<std::pair<std::size_t, std::string>> marks;
  for (const auto& t : journal.trailers)
    if (t.second.find("ROWS MISSING") != std::string::npos) marks.push_back(t);
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].second, mark);
  EXPECT_EQ(marks[0].first, made - 200 - static_cast<std::size_t>(missing)) << "the mark stands at the gap";
  ASSERT_TRUE(qvtest::SpinUntil([&] { return !boxes.Ids().empty(); }));
  EXPECT_EQ(boxes.Ids(), (std::vector<unsigned>{36564u}));
  EXPECT_NE(boxes.Shown().front().text.find("'WELL' lacks " + std::to_string(missing) + " rows"), std::string::npos)
      << boxes.Shown().front().text;
}

// A chart that had a gap, then a stop over a recorder that takes nothing,
// and a recorder that fails before the chart's end: one box counts the rows
// held at the stop and those of the gap, each once.
TEST_F(CblChartTest, OneBoxCountsTheGapAndTheRestOnce) {
  qv::MessageRecorder boxes;
  GapWhileTheRecorderTakesNothing();
  const long long gap = view.Chart().LinesGivenUp();
  ASSERT_GT(gap, 0);
  StopOverARecorderThatTakesNothing();
  ASSERT_NO_FATAL_FAILURE(RecorderBackThenFailingAtTheChartsEnd(boxes, 0));
  EXPECT_EQ(boxes.Ids(), (std::vector<unsigned>{kStrChartRestFailed}));
  EXPECT_EQ(boxes.Shown().back().text,
            "The chart recorder failed after the log 'WELL' stopped, so the rest of its chart is given up. Since the "
            "stop the recorder took 0 bytes of it: 20 of the 20 rows that waited for it. The paper has every row of "
            "the log but lacks the end of the chart. Besides, " +
                std::to_string(gap) +
                " rows are missing where the paper says \"ROWS MISSING HERE\": the recorder took no data for so long "
                "while the log ran that they could not all wait for it.");
}

// The program ends while the rest of a chart still waits for a recorder
// that takes nothing after its stop: the chart is given up for good, and
// before the program goes a box names the log and what its chart lacks (the
// rows the worker held, and its end); its end never follows.
TEST_F(CblChartTest, TheProgramsEndTellsOfAChartThatStillWaitsForItsRecorder) {
  std::mutex m;
  std::vector<qv::MessageBoxRequest> shown;
  const qv::MessageBoxHandler previous = qv::SetMessageBoxHandler([&](const qv::MessageBoxRequest& r) {
    std::lock_guard lock(m);
    shown.push_back(r);
    // The recorder takes data again while the user reads: too late.
    if (r.id == kStrChartRestProgramEnds) journal.gate.Open();
    return static_cast<int>(qv::IDOK);
  });
  doc.stem = "/nowhere/WELL.";
  StopOverARecorderThatTakesNothing();
  EXPECT_EQ(qv::logview::ChartFeed::EndWaitingCharts(50), 1u);
  qv::SetMessageBoxHandler(previous);
  ASSERT_EQ(shown.size(), 1u) << "told before the program goes";
  EXPECT_EQ(shown[0].id, kStrChartRestProgramEnds);
  EXPECT_EQ(shown[0].text,
            "The program ends while the rest of the chart of the log 'WELL' still goes to the chart recorder, so it "
            "is given up. Since the stop the recorder took 0 bytes of it: 0 of the 20 rows that waited for it. The "
            "paper lacks the last 20 rows of the log and the end of the chart.");
  ASSERT_TRUE(qvtest::ChartsEnded());
  const auto calls = journal.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "finish"), 0) << "the chart's end does not follow";
  EXPECT_EQ(qv::logview::ChartFeed::EndWaitingCharts(0), 0u) << "told once";
}

// The recorder's worker builds the chart's grid from the track scales while
// the view goes on: the view rewinding (its chart goes on) and closing
// while the paper is out (the chart given up, its end left to the worker)
// change nothing the worker reads. Once paper is back, the grid of the last
// layout, the mark that rows are missing and the chart's end reach the
// paper, the view long gone.
TEST_F(CblChartTest, AChartLeftToItsWorkerDrawsItsGridAfterTheViewHasGone) {
  const std::string dir = qv::test::TempDir("cblchart");
  qvtest::PaperFifo port(dir);
  qv::MessageRecorder boxes({qv::IDNO});
  auto grid = std::make_shared<qvtest::PortGrid>();
  qv::waveform::SetWaveformRecorderFactory(
      [grid](const qv::logview::ChartRecorderArgs& a) { return std::make_unique<GridGatedPortRecorder>(grid, a); });
  qv::SetDialogRunner([](QDialog& d) {
    return static_cast<int>(d.metaObject()->className() == QString("CConfigDisp") ? QDialog::Accepted
                                                                                  : QDialog::Rejected);
  });
  auto closing = std::make_unique<CCBLView>(400);
  Lay(*closing);
  ASSERT_TRUE(closing->CreateRecorder());
  closing->StartRealtimePrint(0);
  closing->OnChangeLayout();
  ASSERT_TRUE(qvtest::SpinUntil([&] { return grid->built.load(std::memory_order_relaxed) == 1; }));
  // A rewind: the chart goes on.
  closing->ResetDisplay(false);
  // Paper out while the layout changes again, then the log's window closes.
  grid->gate.Close();
  closing->OnChangeLayout();
  ASSERT_TRUE(qvtest::SpinUntil([&] { return grid->gate.Waited(); }));
  closing.reset();
  grid->gate.Open();
  ASSERT_TRUE(qvtest::SpinUntil([&] { return grid->gone.load(); })) << "the worker finished the chart";
  EXPECT_EQ(grid->built.load(std::memory_order_relaxed), 2);
  EXPECT_FALSE(port.TakePaper().empty());
  qvtest::Settle();
}

// The same whether the screen's refresh takes the lines or a direct
// print of a replay hands them to the chart without the screen.
TEST_F(CblChartTest, WiggleRowsAreBitImagesOfTheMirroredTraces) {
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct print" : "screen refresh");
    journal.rows.clear();
    ASSERT_TRUE(view.CreateRecorder());
    view.StartRealtimePrint(0);
    view.SetWiggleMode(true);
    for (int i = 0; i < 4; ++i) {
      Firing(1.0);
      if (direct)
        view.FlushRecorder();
      else
        view.UpdateDisplay();
    }
    Stop(-2);
    ASSERT_EQ(journal.rows.size(), 40u);
    int dots = 0;
    for (const auto& row : journal.rows) {
      EXPECT_EQ(row[1024] & 0x10, 0x10) << "a prepared bit image";
      for (int b = 0; b < 128; ++b) dots += row[static_cast<std::size_t>(b)] != 0;
      for (int b = 128; b < 1024; ++b) ASSERT_EQ(row[static_cast<std::size_t>(b)], 0);
    }
    EXPECT_GT(dots, 0) << "traces and gate lines reach the chart";
  }
}

TEST_F(CblChartTest, ARecorderThatCannotStartIsAskedAboutOnce) {
  journal.failOn = "start";
  qv::MessageRecorder boxes({qv::IDRETRY, qv::IDCANCEL});
  EXPECT_FALSE(view.CreateRecorder());
  EXPECT_EQ(boxes.Ids(), (std::vector<unsigned>{32176, 32176}));
  EXPECT_EQ(journal.made, 2);
  EXPECT_FALSE(doc.print);
  EXPECT_FALSE(view.HasRecorder());
}

TEST_F(CblChartTest, LegendAndLayoutEditsReachTheChart) {
  ASSERT_TRUE(view.CreateRecorder());
  view.StartRealtimePrint(0);
  // The maximum of the second shown curve: its own legend entry, both ends.
  qv::SetDialogRunner([](QDialog& d) {
    if (auto* range = dynamic_cast<CChangeH*>(&d)) {
      range->Edit()->setText("20");
      range->accept();
      return static_cast<int>(QDialog::Accepted);
    }
    return static_cast<int>(d.metaObject()->className() == QString("CConfigDisp") ? QDialog::Accepted
                                                                                  : QDialog::Rejected);
  });
  CurveRecord& c2 = view.Curves()[1];
  view.EditScaleRange(1, 2, view.HitRects(c2).maximum.center().x(), view.HitRects(c2).maximum.center().y());
  EXPECT_FLOAT_EQ(c2.scaleMaximum, 20.0f);
  view.OnChangeLayout();
  Stop(-2);
  const auto calls = journal.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "range 2 0.00 20.00"), calls.end());
  const auto grid = std::find(calls.begin(), calls.end(), "grid");
  ASSERT_NE(grid, calls.end());
  EXPECT_EQ(*(grid + 1), "clear legend");
  EXPECT_EQ((grid + 2)->rfind("header C1", 0), 0u) << "the cement-bond header restyles the drawers";
}

}  // namespace
