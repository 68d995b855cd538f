// Real-time printing of the curve view against a recording fake recorder:
// what reaches the chart and in which order for downward, upward and replayed
// logs, rows that hold no reading, a stalled port and failed writes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/ui/dialog_runner.h"
#include "core/ui/range_dialogs.h"
#include "logview/chart_feed.h"
#include "logview/chart_hold.h"
#include "logview/chart_recorder.h"
#include "platform/parallel/parallel.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "platform/trace/trace.h"
#include "print/ui/printer_error.h"
#include "script_log.h"
#include "tests/support/chart_ends.h"
#include "tests/support/grid_gated_port.h"
#include "tests/support/gui_boxes.h"
#include "tests/support/paper_fifo.h"
#include "tests/support/qt_app.h"
#include "tests/support/recorder_gate.h"
#include "tests/support/screen_locales.h"
#include "tests/support/test_files.h"
#include "tests/support/throttled_port.h"
#include "tests/support/watchdog.h"

using namespace qv::logview;
using qvtest::OpenScriptLog;
using qvtest::ScriptDoc;

namespace {

using qvtest::SpinUntil;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// What the fake recorders of a test did, in order, and how they misbehave.
struct RecorderScript {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::string failOn;         // the call that throws (once)
  qvtest::RecorderGate gate;  // rows wait at it
  bool boxOnHeading = false;  // the heading raises a box, as an unreadable logo does
  int made = 0;

  void Note(const std::string& call) {
    std::unique_lock lock(mutex);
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

// The printer error boxes shown so far.
long PrinterErrors(const qv::MessageRecorder& boxes) {
  const auto ids = boxes.Ids();
  return std::count(ids.begin(), ids.end(), kStrPrinterCommunicationError);
}

std::string Value(int v) {
  return v == kNoCurveValue ? "-" : std::to_string(v);
}

class FakeRecorder : public CurveChartRecorder {
 public:
  FakeRecorder(RecorderScript& s, const ChartRecorderArgs& a) : s_(s) {
    s_.Note("new vertical " + std::to_string(a.verticalKind) + " scale " + std::to_string(a.scale) + " upward " +
            std::to_string(a.upward));
  }
  ~FakeRecorder() override {
    std::lock_guard lock(s_.mutex);
    s_.calls.push_back("deleted");
  }
  void SendPrintrexStart() override { s_.Note("start"); }
  int LineFeed(int n) override {
    s_.Note("feed " + std::to_string(n));
    return n;
  }
  void SetStartDepth(int d) override { s_.Note("depth " + std::to_string(d)); }
  void AdvanceToDepth() override { s_.Note("advance"); }
  void PrintPlotTrackHeader(InscriptionList* list, bool print) override {
    std::string c = "header";
    for (auto& i : *list)
      c += " [" + i->caption + "|" + i->leftScale + "|" + i->rightScale + "|" + std::to_string(i->track) + "]";
    if (!print) c += " unprinted";
    list->clear();
    s_.Note(c);
  }
  void PlotCurveRow(const int* values, int count, int tickRow, bool final) override {
    s_.gate.Pass();
    std::string c = "rows";
    for (int i = 0; i < count; ++i) c += " " + Value(values[i]);
    if (tickRow) c += " tick " + std::to_string(tickRow);
    if (final) c += " final";
    s_.Note(c);
  }
  void FinishPlot() override { s_.Note("finish"); }
  void RepeatPlotTrackHeader() override { s_.Note("header again"); }
  void EjectToFormMark() override { s_.Note("eject"); }
  void BuildGridTemplate() override { s_.Note("grid"); }
  void ClearInscriptions() override { s_.Note("clear legend"); }
  void SetScaleEnd(int n, int kind, const std::string& t) override {
    s_.Note("scale end " + std::to_string(n) + " " + std::to_string(kind) + " " + t);
  }
  void SetScaleRange(int n, const std::string& l, const std::string& r) override {
    s_.Note("scale range " + std::to_string(n) + " " + l + " " + r);
  }
  void SetCurveStyle(int n, int style) override { s_.Note("style " + std::to_string(n) + " " + std::to_string(style)); }
  // The blocks name the log and trailer texts they were given, when any.
  void PrintLogHeading(const ChartLogTexts& t) override {
    s_.Note("heading" + Named(t.header.LogName));
    if (s_.boxOnHeading) qv::ShowMessageId(kStrUnreadableLogo, qv::MB_OK | qv::MB_ICONSTOP);
  }
  void PrintRemarks(const ChartLogTexts& t) override { s_.Note("remarks" + Named(t.header.Comment[0])); }
  void PrintTrailerText(const ChartLogTexts& t) override { s_.Note("trailer" + Named(t.trailer.Text1)); }
  // The paper moves past the rows left out (a recorder on the port feeds
  // them), after the gap's word.
  void MarkGap(const std::function<void()>& mark, int lines) override {
    mark();
    s_.Note("gap " + std::to_string(lines));
  }
  static std::string Named(const std::string& text) { return text.empty() ? "" : " " + text; }
  static constexpr unsigned kStrUnreadableLogo = 32098;

 private:
  RecorderScript& s_;
};

class RealtimePrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::EnsureApp();
    previous_ = SetChartRecorderFactory([this](const ChartRecorderArgs& a) {
      {
        std::lock_guard lock(script.mutex);
        ++script.made;
      }
      return std::make_unique<FakeRecorder>(script, a);
    });
    formMarks_ = g_bFormMarkDetect.exchange(0);
    doc.print = true;
    MakeView();
  }
  void TearDown() override {
    view.reset();
    // No worker outlives the script its recorders write to.
    EXPECT_TRUE(qvtest::ChartsEnded());
    SetChartRecorderFactory(previous_);
    g_bFormMarkDetect = formMarks_;
  }
  void MakeView() {
    view = std::make_unique<CCurveView>();
    view->resize(600, 500);
    OpenScriptLog(*view, doc);
  }
  // A new view on a log of LOGMODE, live or replayed, that prints.
  void NewLog(int logMode, bool live) {
    script.calls.clear();
    doc.logMode = logMode;
    doc.live = live;
    doc.print = true;
    MakeView();
  }
  // STP of the view's chart: it returns at once, and the chart's worker puts
  // the rest on the paper.
  void Stop(int mode) {
    view->StopRealtimePrint(mode);
    EXPECT_FALSE(view->HasRecorder());
    ASSERT_TRUE(qvtest::ChartsEnded());
  }
  // One record per row at the script log's scale.
  void Record(std::vector<std::array<double, 3>> rows) {
    for (auto& r : rows) view->AddSample(std::span<const double>(r.data(), r.size()));
    view->UpdateDisplay();
  }

  RecorderScript script;
  ScriptDoc doc;
  std::unique_ptr<CCurveView> view;

 private:
  ChartRecorderFactory previous_;
  int formMarks_ = 0;
};

const std::string kHeader =
    "header [Gamma  CPS|0.00|100.00|1] [Resistivity  CPS|1.00|1000.00|2] "
    "[Temperature  CPS|0.00|100.00|3]";

TEST_F(RealtimePrintTest, ChartOrderOfDownUpAndReplayedLogs) {
  struct Case {
    const char* name;
    int logMode;
    bool live;
    std::vector<int> answers;  // "Is a header required?" at the start and at the end
    int stopMode;
    std::vector<std::string> expected;
  };
  const std::string newDown = "new vertical 1 scale 120 upward 0";
  const std::string newUp = "new vertical 1 scale 120 upward 1";
  // Rows go out oldest first; 50 on 0..100 is 254, 10 on the logarithmic
  // 1..1000 is 169, a row without a reading is no value at all.
  const std::string rows1 = "rows 254 169 - 0 0 508";
  const std::string rows2 = "rows 508 508 254";
  const Case cases[] = {
      {"down, heading",
       kLogModeDown,
       true,
       {qv::IDYES},
       -1,
       {newDown, "start", "feed 1", "heading", "remarks", kHeader, rows1, rows2, "finish", "header again", "trailer",
        "feed 8", "deleted"}},
      {"down, no heading",
       kLogModeDown,
       true,
       {qv::IDNO},
       -1,
       {newDown, "start", "feed 1", kHeader, rows1, rows2, "finish", "header again", "trailer", "feed 8", "deleted"}},
      {"up, heading at the end",
       kLogModeUp,
       true,
       {qv::IDYES},
       -1,
       {newUp, "start", "feed 1", kHeader, rows1, rows2, "finish", "header again", "trailer", "remarks", "heading",
        "feed 8", "deleted"}},
      {"up, stopped without heading",
       kLogModeUp,
       true,
       {},
       -2,
       {newUp, "start", "feed 1", kHeader, rows1, rows2, "finish", "header again", "trailer", "feed 8", "deleted"}},
      {"replay down",
       kLogModeDown,
       false,
       {qv::IDNO},
       -2,
       {newDown, "start", "feed 1", "trailer", kHeader, "advance", rows1, rows2, "finish", "header again", "feed 8",
        "deleted"}},
      {"replay up",
       kLogModeUp,
       false,
       {},
       1,
       {newUp, "start", "feed 1", kHeader, "advance", rows1, rows2, "finish", "header again", "trailer", "remarks",
        "heading", "feed 8", "deleted"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewLog(c.logMode, c.live);
    qv::MessageRecorder boxes(c.answers);
    view->StartRecorder();
    view->StartRealtimePrint(1);
    Record({{50, 10, kNaN}, {0, -5, 100}});
    Record({{100, 1000, 50}});
    Stop(c.stopMode);
    EXPECT_EQ(script.Calls(), c.expected);
    // The question comes at the start of a downward chart, at the end of an
    // upward one, and not at all when the stop says so.
    EXPECT_EQ(boxes.Ids().size(), c.answers.size());
    view.reset();
    EXPECT_EQ(script.Calls(), c.expected) << "the view's end sends nothing more";
  }
}

// The heading, remarks and trailer blocks print the log's header and trailer
// as they stand in memory when each is asked for: a new log going down has
// no header file yet, and a live log's trailer is asked for at its stop.
TEST_F(RealtimePrintTest, TheBlocksPrintTheLogsTextsAsTheyStand) {
  struct Case {
    const char* name;
    int logMode;
    bool live;
    int stopMode;
    std::vector<std::string> blocks;
  } cases[] = {
      {"live down", kLogModeDown, true, -1, {"heading GAMMA", "remarks first remark", "trailer at the stop"}},
      {"live up", kLogModeUp, true, -1, {"trailer at the stop", "remarks first remark", "heading GAMMA"}},
      {"replay down", kLogModeDown, false, -2, {"heading GAMMA", "remarks first remark", "trailer at the start"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewLog(c.logMode, c.live);
    doc.pathStem = "/nonexistent/WELL.";  // no header file to read
    doc.haveHeader = true;
    doc.header.LogName = "GAMMA";
    doc.header.Comment[0] = "first remark";
    doc.trailer.Text1 = "at the start";
    qv::MessageRecorder boxes({qv::IDYES, qv::IDYES});
    view->StartRecorder();
    view->StartRealtimePrint(1);
    Record({{50, 10, 50}});
    doc.trailer.Text1 = "at the stop";
    Stop(c.stopMode);
    std::vector<std::string> blocks;
    for (const std::string& call : script.Calls())
      if (call.rfind("heading", 0) == 0 || call.rfind("remarks", 0) == 0 || call.rfind("trailer", 0) == 0)
        blocks.push_back(call);
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_EQ(boxes.Ids(), std::vector<unsigned>{32380}) << "no box about a header file";
  }
  doc.haveHeader = false;
}

// A box raised on the recorder's worker at the end of a chart (a logo that
// cannot be read): the worker goes on, the end finishes whole and the box is
// shown once the user-interface thread is free. Ends by the stop (asked,
// ticked) and by closing the view.
TEST_F(RealtimePrintTest, AChartEndWhoseHeadingRaisesABoxFinishes) {
  struct Case {
    const char* name;
    int logMode;
    bool live;
    int stopMode;  // 99: the view is closed
    std::vector<int> answers;
  };
  const Case cases[] = {
      {"live up, heading asked for", kLogModeUp, true, -1, {qv::IDYES}},
      {"replay up, heading ticked", kLogModeUp, false, 1, {}},
      {"live up, the view closed", kLogModeUp, true, 99, {qv::IDYES}},
      {"live down, heading at the start", kLogModeDown, true, -1, {qv::IDYES}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script.boxOnHeading = true;
    NewLog(c.logMode, c.live);
    qvtest::GuiBoxes boxes(c.answers);
    view->StartRecorder();
    view->StartRealtimePrint(1);
    Record({{50, 10, 50}});
    qvtest::RunUnderWatchdog(c.name, [&] {
      if (c.stopMode == 99)
        view.reset();
      else
        view->StopRealtimePrint(c.stopMode);
    });
    ASSERT_TRUE(qvtest::ChartsEnded());
    const auto calls = script.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "heading"), 1);
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "feed 8") << "the chart ended whole";
    EXPECT_EQ(calls.back(), "deleted");
    EXPECT_TRUE(SpinUntil([&] { return boxes.Count(FakeRecorder::kStrUnreadableLogo) == 1; }));
    EXPECT_TRUE(doc.print) << "a box is no recorder failure";
  }
  script.boxOnHeading = false;
}

TEST_F(RealtimePrintTest, MinuteMarkAndFlushWithoutScreen) {
  qv::MessageRecorder boxes({qv::IDNO});
  view->StartRecorder();
  view->StartRealtimePrint(1);
  std::array<double, 3> r{50, 10, 50};
  view->AddSample(r);
  doc.minute = true;  // the second row starts a new minute
  view->AddSample(r);
  view->AddSample(r);
  view->FlushRecorder();
  Stop(-2);
  const auto calls = script.Calls();
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls[4], "rows 254 169 254 254 169 254 254 169 254 tick 2");
}

// What the chart's rows say of the first curve, row after row: its value,
// and whether a minute tick stands on the row.
struct ChartLine {
  std::string value;
  bool tick = false;
};
std::vector<ChartLine> FirstCurveLines(const std::vector<std::string>& calls, int curves) {
  std::vector<ChartLine> lines;
  for (const std::string& call : calls) {
    if (call.rfind("rows ", 0) != 0) continue;
    std::istringstream in(call.substr(5));
    std::vector<std::string> values;
    int tick = 0;
    for (std::string word; in >> word;) {
      if (word == "tick") {
        in >> tick;
        continue;
      }
      values.push_back(word);
    }
    const size_t first = lines.size();
    for (size_t i = 0; i < values.size(); i += static_cast<size_t>(curves)) lines.push_back({values[i]});
    if (tick > 0) lines[first + static_cast<size_t>(tick) - 1].tick = true;
  }
  return lines;
}

// The display held up (the user-interface thread busy) while the log goes on:
// when it takes the rows at last, every one of them reaches the paper, with
// the reading its record had, in order, however many the screen can hold, and
// each minute keeps its tick.
TEST_F(RealtimePrintTest, ALongWaitOfTheDisplayCostsNoChartLine) {
  struct Case {
    const char* name;
    int logMode;
    bool imperial;
    int step;
    int scale;
    int records;
  };
  const Case cases[] = {
      // A row a record: more than the whole history waits.
      {"down, 0.05 ft at 1:120", kLogModeDown, true, 50, 120, kHistoryLength + 300},
      {"up, 0.05 ft at 1:120", kLogModeUp, true, 50, 120, kHistoryLength + 300},
      // Four metres (20 s at 12 m/min) at 1:20, some four rows a record:
      // twice what the screen holds.
      {"down, 1 cm at 1:20", kLogModeDown, false, 10, 20, 400},
      {"up, 1 cm at 1:20", kLogModeUp, false, 10, 20, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.imperial = c.imperial;
    doc.step = c.step;
    doc.scale = c.scale;
    NewLog(c.logMode, true);
    qv::MessageRecorder boxes({qv::IDNO});
    view->StartRecorder();
    view->StartRealtimePrint(1);
    const double rowsPerRecord = view->Rows().PixelsPerSample();
    const std::vector<int> minutes{7, c.records - 3};
    for (int i = 0; i < c.records; ++i) {
      doc.minute = std::find(minutes.begin(), minutes.end(), i) != minutes.end();
      const std::array<double, 3> r{static_cast<double>(i % 100), 10, 50};
      view->AddSample(r);
    }
    view->UpdateDisplay();
    Stop(-2);
    const std::vector<ChartLine> lines = FirstCurveLines(script.Calls(), 3);
    // The lines run record by record, each record over its share of rows.
    int record = 0, run = 0;
    std::vector<int> ticks;  // the records whose first line carries a minute tick
    for (size_t k = 0; k < lines.size(); ++k) {
      const std::string want = Value(ChartValue(view->Curves()[0], record % 100, false));
      if (lines[k].value != want) {
        ASSERT_GT(run, 0) << "line " << k;
        ++record;
        run = 0;
        ASSERT_EQ(lines[k].value, Value(ChartValue(view->Curves()[0], record % 100, false)))
            << "line " << k << " of " << lines.size() << ": record " << record;
      }
      if (lines[k].tick) ticks.push_back(run == 0 ? record : -1);
      ++run;
      EXPECT_LE(run, std::ceil(rowsPerRecord)) << "line " << k;
    }
    EXPECT_EQ(record, c.records - 1) << "the chart reaches the last record";
    EXPECT_EQ(ticks, minutes);
    doc.imperial = true;
    doc.step = 50;
    doc.scale = 120;
  }
}

// A display held for an hour of a log at the winch's top speed (30 m/min, a
// row a record of 0.05 ft), the recorder taking data but for twenty minutes
// with its paper out: what the chart holds for the paper stays within the
// charts' bound all the while (lowered here, so that the hour passes it
// many times over); while the recorder takes data its worker takes the rows
// itself and none is given up; the rows that could not wait in the stall
// are given up, and the paper says where and how many and moves past them:
// every row stands on the paper at its record's depth (its line from the
// start), the rows after the gap too, and the chart's box counts them.
TEST_F(RealtimePrintTest, ADisplayHeldForAnHourAtTopSpeedStaysWithinTheBound) {
  constexpr std::size_t kBound = 64 << 10;  // some two and a half thousand rows
  constexpr int kRecords = 118110;          // 0.5 m/s for an hour at 0.05 ft
  constexpr int kStallFrom = kRecords / 3, kStallTo = 2 * kRecords / 3;
  qv::logview::SetChartHoldBytes(kBound);
  struct Restore {
    ~Restore() { qv::logview::SetChartHoldBytes(0); }
  } restore;
  qv::MessageRecorder boxes({qv::IDNO});
  view->StartRecorder();
  view->StartRealtimePrint(1);
  ASSERT_DOUBLE_EQ(view->Rows().PixelsPerSample(), 1.0);
  // A record's values tell its number (to 10 000) on the paper.
  auto values = [](int i) { return std::array<double, 3>{double(i % 100), 10, double(i / 100 % 100)}; };
  std::size_t most = 0;
  for (int i = 0; i < kRecords; ++i) {
    if (i == kStallFrom) script.gate.Close();
    if (i == kStallTo) script.gate.Open();
    view->AddSample(values(i));  // the display never comes for them
    most = std::max(most, view->ChartWaitingBytes());
    // At the pace of a log: what the worker was asked to take, it has taken.
    if (i < kStallFrom || i >= kStallTo) {
      ASSERT_TRUE(SpinUntil([&] { return view->ChartWaitingBytes() <= kBound / 4; })) << "record " << i;
    }
  }
  EXPECT_LE(most, kBound) << "bytes held for the paper";
  EXPECT_GT(most, kBound / 2) << "the stall filled what the chart may hold";
  view->StopRealtimePrint(-2);
  ASSERT_TRUE(SpinUntil([&] {
    const auto calls = script.Calls();
    return !calls.empty() && calls.back() == "deleted";
  }));
  const long long givenUp = view->ChartRowsGivenUp();
  ASSERT_GT(givenUp, 0);
  EXPECT_LT(givenUp, kStallTo - kStallFrom) << "only rows of the stall are given up";
  // Each row on its line, or counted by the mark where it would be.
  const std::vector<CurveRecord>& curves = view->Curves();
  const std::string markWords = "trailer ROWS MISSING HERE: ";
  long long line = 0, marked = 0, moved = 0;
  int marks = 0;
  for (const std::string& call : script.Calls()) {
    if (call.rfind(markWords, 0) == 0) {
      const long long n = std::stoll(call.substr(markWords.size()));
      EXPECT_EQ(call,
                markWords + std::to_string(n) + " rows of this log; the chart recorder took no data for too long.");
      EXPECT_GE(line, kStallFrom) << "no gap before the stall";
      marked += n;
      ++marks;
      continue;
    }
    if (call.rfind("gap ", 0) == 0) {
      const long long n = std::stoll(call.substr(4));
      line += n;
      moved += n;
      continue;
    }
    if (call.rfind("rows ", 0) != 0) continue;
    std::istringstream words(call.substr(5));
    for (int a, b, c; words >> a >> b >> c; ++line) {
      const int i = static_cast<int>(line);
      ASSERT_EQ(a, ChartValue(curves[0], i % 100, false)) << "line " << line;
      ASSERT_EQ(c, ChartValue(curves[2], i / 100 % 100, false)) << "line " << line;
    }
  }
  EXPECT_EQ(line, kRecords) << "every row printed on its line or counted";
  EXPECT_EQ(marked, givenUp);
  EXPECT_EQ(moved, givenUp) << "the paper moves past exactly the rows given up";
  EXPECT_GE(marks, 1);
  ASSERT_TRUE(SpinUntil([&] {
    const auto ids = boxes.Ids();
    return std::find(ids.begin(), ids.end(), kStrChartRowsPastBound) != ids.end();
  }));
  bool counted = false;
  for (const auto& box : boxes.Shown())
    counted |= box.text.find("lacks " + std::to_string(givenUp) + " rows") != std::string::npos;
  EXPECT_TRUE(counted) << "the chart's box counts the rows given up";
}

TEST_F(RealtimePrintTest, HiddenCurvesAndNoLegend) {
  // Rows before the track header and a chart of hidden curves reach no
  // recorder; the stop then only deletes it.
  for (auto& c : view->Curves()) c.headerFlag = 0;
  qv::MessageRecorder boxes({qv::IDNO});
  view->StartRecorder();
  Record({{1, 2, 3}});
  view->StartRealtimePrint(1);
  Record({{1, 2, 3}});
  Stop(-1);
  EXPECT_EQ(script.Calls(),
            (std::vector<std::string>{"new vertical 1 scale 120 upward 0", "start", "feed 1", "header", "deleted"}));
}

// A recorder that takes nothing holds up neither the rows, which wait in
// order behind the one it holds, nor the stop: the stop returns while the
// recorder still holds the first row, the view lets its chart go, and once
// the recorder takes data again the rest of the chart follows, whole.
TEST_F(RealtimePrintTest, AStalledRecorderHoldsUpNeitherRowsNorTheStop) {
  qv::MessageRecorder boxes({qv::IDNO});
  view->StartRecorder();
  view->StartRealtimePrint(1);
  script.gate.Close();
  for (int i = 0; i < 20; ++i) Record({{static_cast<double>(i), 1, 0}});
  ASSERT_TRUE(SpinUntil([&] { return script.gate.Waited(); }));
  qvtest::RunUnderWatchdog("a stop over a recorder that takes nothing", [&] { view->StopRealtimePrint(-2); });
  EXPECT_FALSE(view->HasRecorder()) << "the view let its chart go";
  EXPECT_EQ(script.Calls().size(), 4u) << "the recorder holds the first row still";
  EXPECT_EQ(qv::logview::ChartFeed::Working(), 1u);
  script.gate.Open();
  ASSERT_TRUE(qvtest::ChartsEnded());
  const auto calls = script.Calls();
  ASSERT_EQ(calls.size(), 29u);
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(calls[static_cast<size_t>(4 + i)], "rows " + std::to_string(i * 508 / 100) + " 0 0");
  EXPECT_EQ(std::vector<std::string>(calls.begin() + 24, calls.end()),
            (std::vector<std::string>{"finish", "header again", "trailer", "feed 8", "deleted"}));
  EXPECT_TRUE(boxes.Ids() == std::vector<unsigned>{32380}) << "nothing to tell";
}

// A write that fails while the log runs takes the printer error's way:
// printing ends for the log, which goes on without its chart. One that
// fails once the stop has handed the chart's rest to its worker (by the
// view's own stop or by its end) is told by the chart's box: what the
// recorder took of the rest and what the paper lacks.
TEST_F(RealtimePrintTest, FailedWritesTakeThePrinterErrorPath) {
  struct Case {
    const char* failOn;
    bool stopAfter;  // the view's own stop, else its destructor
    unsigned box;
  };
  for (const Case& c : {Case{"header", true, kStrPrinterCommunicationError},
                        Case{"rows", true, kStrPrinterCommunicationError}, Case{"finish", true, kStrChartRestFailed},
                        Case{"feed 8", false, kStrChartRestFailed}, Case{"finish", false, kStrChartRestFailed}}) {
    SCOPED_TRACE(std::string(c.failOn) + (c.stopAfter ? " (stop)" : " (destructor)"));
    script.calls.clear();
    doc.print = true;
    doc.pathStem = "/data/KSTQ007.";
    MakeView();
    qv::MessageRecorder boxes({qv::IDNO});
    view->StartRecorder();
    script.failOn = c.failOn;
    view->StartRealtimePrint(1);
    Record({{50, 10, 50}});
    if (c.box == kStrPrinterCommunicationError) {
      ASSERT_TRUE(SpinUntil([&] { return PrinterErrors(boxes) == 1; }));
    } else {
      // The row is on the paper before the stop (its bytes given back).
      ASSERT_TRUE(SpinUntil([&] { return view->ChartWaitingBytes() == 0; }));
    }
    if (c.stopAfter)
      view->StopRealtimePrint(-1);
    else
      EXPECT_NO_THROW(view.reset());
    ASSERT_TRUE(qvtest::ChartsEnded());
    ASSERT_TRUE(SpinUntil([&] { return boxes.Ids().size() >= 2; }));
    qvtest::Settle();
    ASSERT_EQ(boxes.Ids().size(), 2u) << "told once";
    EXPECT_EQ(boxes.Ids().back(), c.box);
    if (c.box == kStrChartRestFailed) {
      EXPECT_EQ(boxes.Shown().back().text,
                "The chart recorder failed after the log 'KSTQ007' stopped, so the rest of its chart is given up. "
                "Since the stop the recorder took 0 bytes of it: 0 of the 0 rows that waited for it. "
                "The paper has every row of the log but lacks the end of the chart.");
    }
    if (view && c.box == kStrPrinterCommunicationError) {
      EXPECT_FALSE(view->HasRecorder());
      EXPECT_FALSE(doc.print) << "real-time printing ends for the log";
      // The log goes on without the chart.
      const size_t before = script.Calls().size();
      Record({{1, 1, 1}});
      view->StartRealtimePrint(1);
      view->StopRealtimePrint(-1);
      EXPECT_EQ(script.Calls().size(), before);
    }
    const auto calls = script.Calls();
    EXPECT_EQ(calls.back(), "deleted");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "deleted"), 1);
  }
  doc.pathStem.clear();
}

TEST_F(RealtimePrintTest, ScaleEditsReachTheRunningChart) {
  qv::MessageRecorder boxes({qv::IDNO});
  view->show();
  QCoreApplication::processEvents();
  view->StartRecorder();
  view->StartRealtimePrint(1);
  std::vector<const char*> typed{"80", "10"};
  size_t next = 0;
  qv::DialogRunner previous = qv::SetDialogRunner([&](QDialog& d) {
    auto& range = dynamic_cast<CChangeH&>(d);
    range.Edit()->setText(next < typed.size() ? typed[next++] : "1");
    range.accept();
    return range.result();
  });
  // The maximum of the linear first curve, then the minimum of the
  // logarithmic second one (its decades go with it).
  const QPoint max0 = view->HitRects(view->Curves()[0]).maximum.center();
  view->EditScaleRange(0, 1, max0.x(), max0.y());
  const QPoint min1 = view->HitRects(view->Curves()[1]).minimum.center();
  view->EditScaleRange(1, 2, min1.x(), min1.y());
  qv::SetDialogRunner(previous);
  Stop(-2);
  const auto calls = script.Calls();
  ASSERT_GE(calls.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(calls.begin() + 4, calls.begin() + 8),
            (std::vector<std::string>{"grid", "scale end 1 3 80", "grid", "scale range 2 10 1000"}));
}

// The recorder's grid table comes from the layout, not from the last
// painting: a chart started before the view was ever painted prints the
// logarithmic track's decades, not an evenly spaced grid.
TEST_F(RealtimePrintTest, AChartStartedBeforeThePaintingGetsTheLogarithmicGrid) {
  std::vector<std::pair<int, int>> made;
  const ChartRecorderFactory scripted = SetChartRecorderFactory([&](const ChartRecorderArgs& a) {
    made.assign(a.trackScales, a.trackScales + 5);
    return std::make_unique<FakeRecorder>(script, a);
  });
  qv::MessageRecorder boxes({qv::IDNO});
  ASSERT_FALSE(view->isVisible());
  view->StartRecorder();
  SetChartRecorderFactory(scripted);
  ASSERT_EQ(made.size(), 5u);
  EXPECT_EQ(made[kTrack2], (std::pair<int, int>{1, 3})) << "Resistivity, 1 to 1000";
  EXPECT_EQ(made[kTrack1], (std::pair<int, int>{0, 0})) << "a linear track";
  view->StopRealtimePrint(-2);
}

TEST_F(RealtimePrintTest, CreationFailureAsksRetryOrCancel) {
  script.failOn = "start";
  {
    qv::MessageRecorder boxes({qv::IDRETRY, qv::IDNO});
    EXPECT_EQ(view->CreateRecorder(), 1);
    EXPECT_EQ(boxes.Ids(), std::vector<unsigned>{kStrPrinterCommunicationError});
    EXPECT_EQ(script.made, 2);
    EXPECT_TRUE(view->HasRecorder());
  }
  view->StopRealtimePrint(-2);
  script.failOn = "start";
  qv::MessageRecorder boxes({qv::IDCANCEL});
  bool upward = true;
  EXPECT_EQ(view->CreateRecorder(&upward), 0);
  EXPECT_FALSE(upward);
  EXPECT_FALSE(doc.print);
  EXPECT_FALSE(view->HasRecorder());
}

TEST(ChartValueTest, PositionsAcrossTheTrack) {
  auto curve = [](float lo, float hi, bool two) {
    CurveRecord c;
    c.scaleMinimum = lo;
    c.scaleMaximum = hi;
    c.firstTrack = 2;
    c.lastTrack = two ? 3 : 2;
    return c;
  };
  struct Case {
    CurveRecord c;
    bool log;
    double v;
    int expected;
  } cases[] = {
      {curve(0, 100, false), false, 50, 254},
      {curve(0, 100, true), false, 50, 508},
      {curve(1, 1000, false), true, 10, 169},
      {curve(1, 1000, false), true, 0, 0},
      {curve(0, 100, false), false, -20, 0},
      {curve(5, 5, false), false, 7, 2},
      {curve(0, 100, false), false, kNaN, kNoCurveValue},
      {curve(1, 1000, false), true, kNaN, kNoCurveValue},
      {curve(0, 100, false), false, 1e300, 1000000000},
  };
  for (const Case& c : cases) EXPECT_EQ(ChartValue(c.c, c.v, c.log), c.expected) << c.v;
}

// Jobs wait for a worker held up however many come meanwhile (more than a
// display hands over in ten seconds), and run in order, the chart's end
// after them; handing the chart over returns at once however long the
// worker is held. A failure drops the rest and is reported once.
TEST(ChartFeedTest, EveryJobWaitsAndRunsInOrderAndAFailureDropsTheRest) {
  auto ran = std::make_shared<std::vector<int>>();  // the worker's until it ends
  std::atomic<int> failures{0};
  constexpr int kJobs = 2000;
  {
    ChartFeed feed([&] { ++failures; });
    std::mutex gate;
    std::unique_lock hold(gate);
    EXPECT_TRUE(feed.Post([&] { std::lock_guard l(gate); }));  // the worker waits here
    while (feed.Queued() != 0) std::this_thread::yield();
    for (int i = 0; i < kJobs; ++i) EXPECT_TRUE(feed.Post([ran, i] { ran->push_back(i); }));
    EXPECT_EQ(feed.Queued(), static_cast<size_t>(kJobs));
    qvtest::RunUnderWatchdog("a release over a held worker", [&] {
      EXPECT_TRUE(feed.Release([ran] { ran->push_back(-1); })) << "the end of a chart is always taken";
    });
    EXPECT_FALSE(feed.Post([ran] { ran->push_back(-3); })) << "nothing after the end";
    EXPECT_FALSE(feed.Release([ran] { ran->push_back(-4); })) << "one end";
    hold.unlock();
  }
  ASSERT_TRUE(qvtest::ChartsEnded());
  std::vector<int> expected(kJobs);
  for (int i = 0; i < kJobs; ++i) expected[static_cast<size_t>(i)] = i;
  expected.push_back(-1);
  EXPECT_EQ(*ran, expected);
  EXPECT_EQ(failures, 0);
  ran->clear();
  ChartFeed feed([&] { ++failures; });
  feed.Post([ran] { ran->push_back(1); });
  feed.Post([] { throw CUserException(); });
  feed.Post([ran] { ran->push_back(2); });
  ASSERT_TRUE(SpinUntil([&] { return feed.Failed(); }));
  ASSERT_TRUE(qvtest::ChartsEnded());
  EXPECT_EQ(failures, 1);
  EXPECT_FALSE(feed.Post([ran] { ran->push_back(5); }));
  EXPECT_FALSE(feed.Release([ran] { ran->push_back(3); })) << "a failed chart has no end";
  EXPECT_EQ(*ran, std::vector<int>{1});
}

// The rest of a chart handed over at its stop (rows that wait for a port
// the recorder takes nothing from, and the chart's end) goes out on the
// worker, which ends on its own and says what became of it, by the chart's
// own counts: every row and the end while the recorder takes data; rows
// lost once it took nothing for the port-back wait, after the ones it took
// (the bytes of its whole writes); a failed write; the program's end, told
// on the thread that ends it. The failure handler is never run after the
// hand-over (the view may have gone). A program that ends while a recorder
// takes the rest lets it finish: nothing is lost, nobody is told.
TEST(ChartFeedTest, ARestHandedOverEndsOnItsOwnAndSaysWhatBecameOfIt) {
  constexpr std::size_t kLine = 224, kJobs = 3, kRowsPerJob = 4, kRows = kJobs * kRowsPerJob;
  enum class Then { kTakes, kTakesSome, kTakesNothing, kFails, kProgramEnds, kProgramEndsWhileItTakes };
  using End = ChartFeed::Outcome::End;
  struct Case {
    const char* name;
    Then then;
    End end;
    std::size_t rowsLost;
    std::uint64_t bytes;  // taken since the stop
  };
  const Case cases[] = {
      {"the recorder takes it all", Then::kTakes, End::kPrinted, 0, kRows * kLine + 3},
      {"five rows, then nothing", Then::kTakesSome, End::kPortIdle, kRows - 5, 5 * kLine},
      {"nothing for the wait", Then::kTakesNothing, End::kPortIdle, kRows, 0},
      {"a write fails", Then::kFails, End::kFailed, kRows, 0},
      {"the program ends", Then::kProgramEnds, End::kProgramEnds, kRows, 0},
      {"the program ends while the recorder takes it", Then::kProgramEndsWhileItTakes, End::kPrinted, 0,
       kRows * kLine + 3},
  };
  qvtest::EnsureApp();
  qv::SetParallelWriteTimeoutMs(20);
  SetChartPortBackWaitMs(200);
  struct Restore {
    ~Restore() {
      qv::SetParallelWriteTimeoutMs(0);
      SetChartPortBackWaitMs(0);
    }
  } restore;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::ThrottledPort recorder;
    // How the recorder takes the rest, from the stop on.
    if (c.then == Then::kTakes || c.then == Then::kProgramEndsWhileItTakes) recorder.Run(3000);
    if (c.then == Then::kTakesSome) recorder.Run(3000, 5 * kLine + 100);
    if (c.then == Then::kTakesNothing || c.then == Then::kProgramEnds) recorder.Hold();
    struct Told {
      std::mutex mutex;
      std::vector<ChartFeed::Outcome> outcomes;
      std::thread::id on;
    };
    auto told = std::make_shared<Told>();
    std::atomic<int> failures{0};
    auto port = std::make_shared<std::unique_ptr<qv::ParallelPort>>();
    auto write = [port](std::size_t n) {
      const std::vector<std::uint8_t> bytes(n, 0x55);
      if (!*port || !(*port)->Write(bytes.data(), n)) throw CUserException();
    };
    // The rows wait for the stop (a worker held up), then go out.
    auto handedOver = std::make_shared<std::atomic<bool>>(false);
    {
      ChartFeed feed([&] { ++failures; });
      feed.Post([port] { *port = qv::OpenParallelPort(1); });
      for (std::size_t j = 0; j < kJobs; ++j) {
        auto left = std::make_shared<std::atomic<std::size_t>>(kRowsPerJob);
        feed.Post(
            [left, write, handedOver, fails = c.then == Then::kFails && j == 0] {
              while (!*handedOver) std::this_thread::yield();
              if (fails) throw CUserException();
              for (; *left > 0; --*left) write(kLine);
            },
            [left] { return left->load(); });
      }
      EXPECT_TRUE(feed.Release([write] { write(3); }, [told](const ChartFeed::Outcome& o) {
        std::lock_guard lock(told->mutex);
        told->outcomes.push_back(o);
        told->on = std::this_thread::get_id();
      }));
      *handedOver = true;
    }
    if (c.then == Then::kProgramEnds) {
      EXPECT_EQ(ChartFeed::EndWaitingCharts(200), 1u);
    }
    // A bound far past the rest's second at the recorder's rate: the end
    // waits only as long as the recorder takes it.
    if (c.then == Then::kProgramEndsWhileItTakes) {
      EXPECT_EQ(ChartFeed::EndWaitingCharts(120000), 0u) << "the chart ended within the wait";
    }
    ASSERT_TRUE(qvtest::ChartsEnded());
    std::lock_guard lock(told->mutex);
    ASSERT_EQ(told->outcomes.size(), 1u) << "told once";
    const ChartFeed::Outcome& o = told->outcomes.front();
    EXPECT_EQ(o.end, c.end);
    EXPECT_EQ(o.rowsAtStop, kRows);
    EXPECT_EQ(o.rowsLost, c.rowsLost);
    EXPECT_EQ(o.bytesTaken, c.bytes);
    EXPECT_EQ(o.bytesTaken, recorder.WholeWrites());
    EXPECT_EQ(o.atProgramEnd, c.then == Then::kProgramEnds);
    EXPECT_EQ(told->on == std::this_thread::get_id(), c.then == Then::kProgramEnds) << "where it was told";
    EXPECT_EQ(failures, 0) << "the failure handler ran after the hand-over";
    if (c.then == Then::kTakes || c.then == Then::kProgramEndsWhileItTakes) {
      EXPECT_EQ(recorder.Taken(), kRows * kLine + 3) << "every row and the end";
    }
    if (c.then == Then::kTakesSome) {
      EXPECT_EQ(recorder.Taken(), 5 * kLine + 100) << "a write cut off";
    }
  }
}

}  // namespace

// The real recorder behind the view: a "yes" to "Is a header required?" puts
// the log heading (1213 raster lines) and the remarks (400) on the chart
// ahead of the track header; a "no" leaves them out.
TEST(RealtimeChartHeadingTest, AHeadingAskedForReachesThePaper) {
  qvtest::EnsureApp();
  const std::string dir = ::testing::TempDir();
  auto captured = [&](int answer) {
    const std::string path = dir + "/heading_" + std::to_string(answer) + ".cap";
    g_nRealTimePrinter = 1;
    qv::SetParallelPortOpener([path](int) { return qv::OpenParallelPath(path, true); });
    qv::MessageRecorder boxes({answer});
    ScriptDoc doc;
    doc.print = true;
    {
      CCurveView view;
      view.resize(800, 600);
      OpenScriptLog(view, doc);
      view.StartRecorder();
      view.StartRealtimePrint(1);
      for (int i = 0; i < 40; ++i) {
        const double values[3] = {50, 100, 50};
        view.AddSample(values);
      }
      view.UpdateDisplay();
      view.StopRealtimePrint(-2);
    }
    EXPECT_TRUE(qvtest::ChartsEnded());
    qv::SetParallelPortOpener({});
    EXPECT_TRUE(doc.print) << "the recorder did not fail";
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? std::uintmax_t{0} : size;
  };
  const std::uintmax_t without = captured(qv::IDNO), with = captured(qv::IDYES);
  ASSERT_GT(without, 0u);
  EXPECT_GE(with, without + (1213 + 400) * 216u);
}

namespace {

// A live curve log on the real recorder (a Printrex) whose port is a
// PaperFifo, record by record, the display taking each record as it comes
// (25 a second: 750 records are thirty seconds of the log).
class RecorderPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::EnsureApp();
    savedModel_ = g_nRealTimePrinter;
    savedPort_ = g_nRecorderPort;
    g_nRealTimePrinter = 1;
    g_nRecorderPort = 1;
    formMarks_ = g_bFormMarkDetect.exchange(0);
    dir = qv::test::TempDir("curveview");
    fifo = std::make_unique<qvtest::PaperFifo>(dir);
    tracing_ = qv::TraceEnabled();
    qv::SetTraceSink([this](const std::string& line) {
      if (line.find("takes no data; the write waits for it") == std::string::npos) return;
      std::lock_guard lock(traceMutex_);
      ++stalls_;
    });
    qv::SetTraceEnabled(true);
  }
  void TearDown() override {
    view.reset();
    EXPECT_TRUE(qvtest::ChartsEnded());
    fifo.reset();
    qv::SetTraceEnabled(tracing_);
    qv::SetTraceSink(nullptr);
    qv::SetParallelWriteTimeoutMs(0);
    g_nRealTimePrinter = savedModel_;
    g_nRecorderPort = savedPort_;
    g_bFormMarkDetect = formMarks_;
  }
  void StartLog() {
    view.reset();
    doc = ScriptDoc();
    doc.print = true;
    view = std::make_unique<CCurveView>();
    view->resize(800, 600);
    OpenScriptLog(*view, doc);
    view->StartRecorder();
    view->StartRealtimePrint(1);
  }
  // Record I of the log.
  static std::array<double, 3> Sample(int i) {
    return {static_cast<double>(i % 100), 1.0 + i % 900, static_cast<double>(i * 7 % 100)};
  }
  // Records FROM to TO (exclusive) of the log, each taken by the display.
  void Record(int from, int to) {
    for (int i = from; i < to; ++i) {
      view->AddSample(Sample(i));
      view->UpdateDisplay();
    }
  }
  // Whether the port has said it takes no data and its write waits on.
  bool Stalled() {
    std::lock_guard lock(traceMutex_);
    return stalls_ > 0;
  }
  // The port refuses data until its reader takes it again: what the log
  // makes meanwhile (RECORDS) waits, and the port has met its write deadline.
  // ONEHANDOVER: the display takes the records all at once (held up while
  // the log made them), so the recorder holds them all in one job.
  void StopTakingData(int from, int records, bool oneHandOver = false) {
    {
      std::lock_guard lock(traceMutex_);
      stalls_ = 0;
    }
    if (oneHandOver) {
      for (int i = from; i < from + records; ++i) view->AddSample(Sample(i));
    }
    qv::SetParallelWriteTimeoutMs(20);
    fifo->TakeData(false);
    if (oneHandOver)
      view->UpdateDisplay();
    else
      Record(from, from + records);
    ASSERT_TRUE(SpinUntil([&] { return Stalled(); })) << "the port filled up and its write waits past its deadline";
  }

  // The log KSTQ007, whose port stops taking data after BEFORE records
  // while STALLED more are made, with AFTER more behind them, and its stop.
  void StopOverAStalledPort(int before, int stalled, int after) {
    StartLog();
    doc.pathStem = dir + "/KSTQ007.";
    Record(0, before);
    StopTakingData(before, stalled);
    // The recorder is in a write that waits: what comes now waits behind it.
    Record(before + stalled, before + stalled + after);
    qvtest::RunUnderWatchdog("a stop over a port that takes nothing", [&] { view->StopRealtimePrint(-2); });
  }

  std::string dir;  // the test's own folder, with the port in it
  std::unique_ptr<qvtest::PaperFifo> fifo;
  ScriptDoc doc;
  std::unique_ptr<CCurveView> view;

 private:
  int savedModel_ = 1, savedPort_ = 1, formMarks_ = 0;
  bool tracing_ = false;
  std::mutex traceMutex_;
  int stalls_ = 0;
};

// Paper out for thirty seconds of a log, then paper in: the paper is the one
// a port that never stopped prints, byte for byte (every row, in order, at
// its depth, with its grid and margin numbers), and nobody is told of a
// fault.
TEST_F(RecorderPortTest, APortThatStopsTakingDataForThirtySecondsPrintsEveryRowAfterwards) {
  constexpr int kBefore = 100, kStalled = 750, kAfter = 100;
  qv::MessageRecorder boxes({qv::IDNO, qv::IDNO});
  StartLog();
  Record(0, kBefore + kStalled + kAfter);
  view->StopRealtimePrint(-2);
  EXPECT_TRUE(doc.print);
  const std::string steady = fifo->TakePaper();
  ASSERT_GT(steady.size(), static_cast<size_t>(kBefore + kStalled + kAfter) * 216);

  StartLog();
  Record(0, kBefore);
  StopTakingData(kBefore, kStalled);
  EXPECT_TRUE(boxes.Ids() == std::vector<unsigned>({32380, 32380})) << "no word while the rows wait";
  EXPECT_TRUE(view->HasRecorder());
  fifo->TakeData(true);
  qv::SetParallelWriteTimeoutMs(0);
  Record(kBefore + kStalled, kBefore + kStalled + kAfter);
  qvtest::RunUnderWatchdog("the end of the chart", [&] { view->StopRealtimePrint(-2); });
  qvtest::Settle();
  EXPECT_TRUE(doc.print) << "printing goes on";
  EXPECT_EQ(boxes.Ids(), std::vector<unsigned>({32380, 32380})) << "no printer error";
  const std::string stalled = fifo->TakePaper();
  EXPECT_EQ(stalled.size(), steady.size());
  EXPECT_TRUE(stalled == steady) << "the papers part at byte "
                                 << std::mismatch(stalled.begin(), stalled.end(), steady.begin(), steady.end()).first -
                                        stalled.begin();
}

// The real recorder on the port, with a note of each call the port took
// (made after the call returned), rows as the chart positions of their
// first curve.
class PortTap final : public CurveChartRecorder {
 public:
  PortTap(std::shared_ptr<RecorderScript> s, const ChartRecorderArgs& a)
      : script_(std::move(s)), s_(*script_), port_(MakePortChartRecorder(a)) {}
  ~PortTap() override {
    port_.reset();
    s_.Note("deleted");
  }
  void SendPrintrexStart() override { port_->SendPrintrexStart(), s_.Note("start"); }
  int LineFeed(int n) override { return port_->LineFeed(n), s_.Note("feed " + std::to_string(n)), n; }
  bool WaitsForPort() const override { return port_->WaitsForPort(); }
  void SetStartDepth(int d) override { port_->SetStartDepth(d); }
  void AdvanceToDepth() override { port_->AdvanceToDepth(); }
  void PrintPlotTrackHeader(InscriptionList* list, bool print) override {
    port_->PrintPlotTrackHeader(list, print), s_.Note("header");
  }
  void PlotCurveRow(const int* values, int count, int tickRow, bool final) override {
    port_->PlotCurveRow(values, count, tickRow, final);
    for (int i = 0; i + 3 <= count; i += 3) s_.Note("row " + Value(values[i]));
  }
  void FinishPlot() override { port_->FinishPlot(), s_.Note("finish"); }
  void RepeatPlotTrackHeader() override { port_->RepeatPlotTrackHeader(), s_.Note("header again"); }
  void EjectToFormMark() override { port_->EjectToFormMark(), s_.Note("eject"); }
  void BuildGridTemplate() override { port_->BuildGridTemplate(); }
  void SetTrackScales(const TrackScaleTable& table) override { port_->SetTrackScales(table); }
  void ClearInscriptions() override { port_->ClearInscriptions(); }
  void SetScaleEnd(int n, int kind, const std::string& t) override { port_->SetScaleEnd(n, kind, t); }
  void SetScaleRange(int n, const std::string& l, const std::string& r) override { port_->SetScaleRange(n, l, r); }
  void SetCurveStyle(int n, int style) override { port_->SetCurveStyle(n, style); }
  void PrintLogHeading(const ChartLogTexts& t) override { port_->PrintLogHeading(t), s_.Note("heading"); }
  void PrintRemarks(const ChartLogTexts& t) override { port_->PrintRemarks(t), s_.Note("remarks"); }
  void PrintTrailerText(const ChartLogTexts& t) override {
    port_->PrintTrailerText(t), s_.Note("trailer " + t.trailer.Text1);
  }
  // The gap's mark comes through this recorder's own trailer.
  void MarkGap(const std::function<void()>& mark, int lines) override { port_->MarkGap(mark, lines); }

 private:
  std::shared_ptr<RecorderScript> script_;  // a worker left to end on its own may outlive the test's
  RecorderScript& s_;
  std::unique_ptr<CurveChartRecorder> port_;
};

// Every recorder the views make, tapped into one script while this lives.
class TappedRecorders {
 public:
  TappedRecorders()
      : previous_(SetChartRecorderFactory(
            [s = script_](const ChartRecorderArgs& a) { return std::make_unique<PortTap>(s, a); })) {}
  ~TappedRecorders() { SetChartRecorderFactory(previous_); }
  TappedRecorders(const TappedRecorders&) = delete;
  TappedRecorders& operator=(const TappedRecorders&) = delete;

  std::vector<std::string> Calls() { return script_->Calls(); }
  void Clear() {
    std::lock_guard lock(script_->mutex);
    script_->calls.clear();
  }
  // The rows the port took, in order.
  std::vector<std::string> Rows() {
    std::vector<std::string> r;
    for (const std::string& c : Calls())
      if (c.rfind("row ", 0) == 0) r.push_back(c);
    return r;
  }
  // The last recorder made has gone.
  bool Gone() {
    const auto calls = Calls();
    return !calls.empty() && calls.back() == "deleted";
  }

 private:
  std::shared_ptr<RecorderScript> script_ = std::make_shared<RecorderScript>();
  ChartRecorderFactory previous_;
};

// Paper out before the log stops: the stop returns at once, with nobody
// told of anything, and the rest of the chart waits for the recorder on its
// worker, however many rows of it wait (behind the row in hand, or all in
// one hand-over). Paper in again: the paper is the one a port that never
// stopped prints, byte for byte, and nobody is told of a fault.
TEST_F(RecorderPortTest, AStopOverAPortThatTakesNothingReturnsAndThePaperGetsTheRestOnceItDoes) {
  constexpr int kBefore = 100, kStalled = 750, kAfter = 200;
  std::string steady;
  {
    qv::MessageRecorder boxes({qv::IDNO});
    StartLog();
    Record(0, kBefore + kStalled + kAfter);
    view->StopRealtimePrint(-2);
    steady = fifo->TakePaper();
    // Its worker has ended too (it lets the port go just before).
    ASSERT_TRUE(qvtest::ChartsEnded());
  }
  for (const bool queued : {true, false}) {
    SCOPED_TRACE(queued ? "rows queued behind the one in hand" : "the rows in one hand-over");
    qv::MessageRecorder boxes({qv::IDNO});
    StartLog();
    doc.pathStem = dir + "/KSTQ007.";
    Record(0, kBefore);
    if (queued) {
      StopTakingData(kBefore, kStalled);
      Record(kBefore + kStalled, kBefore + kStalled + kAfter);
    } else {
      StopTakingData(kBefore, kStalled + kAfter, true);
    }
    qvtest::RunUnderWatchdog("a stop over a port that takes nothing", [&] { view->StopRealtimePrint(-2); });
    EXPECT_FALSE(view->HasRecorder());
    EXPECT_TRUE(doc.print) << "printing goes on";
    EXPECT_EQ(qv::logview::ChartFeed::Working(), 1u) << "the worker still waits for the port";
    fifo->TakeData(true);
    qv::SetParallelWriteTimeoutMs(0);
    const std::string paper = fifo->TakePaper();
    ASSERT_TRUE(qvtest::ChartsEnded());
    qvtest::Settle();
    EXPECT_EQ(boxes.Ids(), std::vector<unsigned>{32380}) << "nothing to tell";
    EXPECT_TRUE(paper == steady) << "the papers part at byte "
                                 << std::mismatch(paper.begin(), paper.end(), steady.begin(), steady.end()).first -
                                        paper.begin();
  }
}

// Paper out before the stop and not back within the wait for it: once the
// recorder has taken nothing for that long the rest of the chart is given
// up, and one box names the log and says, by the chart's own counts, what
// the recorder took of the rest and which rows the paper lacks: the log's
// last ones, and the chart's end. Nothing reaches the paper after the rows
// the recorder took.
TEST_F(RecorderPortTest, AStopWhoseRecorderNeverTakesDataAgainTellsWhatThePaperLacks) {
  constexpr int kBefore = 100, kStalled = 750, kAfter = 200;
  TappedRecorders tapped;
  std::vector<std::string> steady;
  {
    qv::MessageRecorder boxes({qv::IDNO});
    StartLog();
    Record(0, kBefore + kStalled + kAfter);
    view->StopRealtimePrint(-2);
    fifo->TakePaper();
    steady = tapped.Rows();
    ASSERT_EQ(steady.size(), static_cast<size_t>(kBefore + kStalled + kAfter));
  }
  struct Restore {
    ~Restore() { SetChartPortBackWaitMs(0); }
  } restore;
  SetChartPortBackWaitMs(300);
  qv::MessageRecorder boxes({qv::IDNO});
  tapped.Clear();
  StartLog();
  doc.pathStem = dir + "/KSTQ007.";
  Record(0, kBefore);
  StopTakingData(kBefore, kStalled);
  Record(kBefore + kStalled, kBefore + kStalled + kAfter);
  qvtest::RunUnderWatchdog("a stop over a port that takes nothing", [&] { view->StopRealtimePrint(-2); });
  const std::size_t atStop = tapped.Rows().size();
  ASSERT_TRUE(qvtest::ChartsEnded());
  ASSERT_TRUE(SpinUntil([&] { return boxes.Ids().size() >= 2; }));
  qvtest::Settle();
  ASSERT_EQ(boxes.Ids().size(), 2u) << "told once";
  const std::vector<std::string> taken = tapped.Rows();
  ASSERT_LT(taken.size(), steady.size());
  EXPECT_TRUE(std::equal(taken.begin(), taken.end(), steady.begin())) << "the rows the recorder took, in order";
  const std::vector<std::string> calls = tapped.Calls();
  EXPECT_EQ(std::vector<std::string>(std::find(calls.rbegin(), calls.rend(), taken.back()).base(), calls.end()),
            std::vector<std::string>{"deleted"})
      << "nothing after the rows the port took";
  const qv::MessageBoxRequest box = boxes.Shown().back();
  EXPECT_EQ(box.id, kStrChartRestPortIdle);
  const std::size_t waited = steady.size() - atStop, lacking = steady.size() - taken.size();
  const std::string lead =
      "The chart recorder took no data for 10 minutes after the log 'KSTQ007' stopped, so the rest of its chart "
      "is given up. Since the stop the recorder took ";
  ASSERT_EQ(box.text.rfind(lead, 0), 0u) << box.text;
  EXPECT_NE(box.text.find(": " + std::to_string(waited - lacking) + " of the " + std::to_string(waited) +
                          " rows that waited for it. The paper lacks the last " + std::to_string(lacking) +
                          " rows of the log and the end of the chart."),
            std::string::npos)
      << box.text;
  fifo->TakePaper();
}

// A chart started while the chart before it still waits for a port that
// takes nothing (its log stopped) waits for the port in turn, on its own
// worker: its start asks nothing and holds up nothing, its log's rows and
// its stop wait, and once the recorder takes data again the paper holds
// the first chart from its start to its end, then the second, byte for byte
// as a port that kept up prints them.
TEST_F(RecorderPortTest, AChartStartedWhileTheChartBeforeItWaitsForThePortComesAfterIt) {
  constexpr int kBefore = 100, kStalled = 750, kAfter = 200, kSecond = 300;
  auto paperOf = [&](int records) {
    StartLog();
    Record(0, records);
    view->StopRealtimePrint(-2);
    std::string paper = fifo->TakePaper();
    // Its worker has ended too (it lets the port go just before).
    EXPECT_TRUE(qvtest::ChartsEnded());
    return paper;
  };
  std::string first, second;
  {
    qv::MessageRecorder steady({qv::IDNO, qv::IDNO});
    first = paperOf(kBefore + kStalled + kAfter);
    second = paperOf(kSecond);
  }
  ASSERT_GT(first.size(), 4096u);
  qv::MessageRecorder boxes({qv::IDNO, qv::IDNO});

  StopOverAStalledPort(kBefore, kStalled, kAfter);
  // The next log's chart, while the first still waits for the port.
  qvtest::RunUnderWatchdog("a chart started over a port held by another", [&] {
    StartLog();
    Record(0, kSecond);
    view->StopRealtimePrint(-2);
  });
  EXPECT_TRUE(doc.print) << "the second chart prints";
  EXPECT_EQ(qv::logview::ChartFeed::Working(), 2u) << "both wait for the port";
  fifo->TakeData(true);
  qv::SetParallelWriteTimeoutMs(0);
  ASSERT_TRUE(qvtest::ChartsEnded());
  const std::string paper = fifo->TakePaper();
  qvtest::Settle();
  EXPECT_EQ(boxes.Ids(), std::vector<unsigned>(2, 32380)) << "no printer error, nothing lost";
  EXPECT_TRUE(paper == first + second) << "the papers part at byte "
                                       << std::mismatch(paper.begin(), paper.end(), (first + second).begin(),
                                                        (first + second).end())
                                                  .first -
                                              paper.begin();
}

// The curve chart's recorder on the port behind a grid gate.
class GridGatedPortRecorder final : public qvtest::GridGatedPort<CurveChartRecorder> {
 public:
  GridGatedPortRecorder(std::shared_ptr<qvtest::PortGrid> grid, const ChartRecorderArgs& a)
      : GridGatedPort(std::move(grid), MakePortChartRecorder(a)) {}
  void PrintPlotTrackHeader(InscriptionList* list, bool print) override { Port().PrintPlotTrackHeader(list, print); }
  void PlotCurveRow(const int* values, int count, int tickRow, bool final) override {
    Port().PlotCurveRow(values, count, tickRow, final);
  }
  void RepeatPlotTrackHeader() override { Port().RepeatPlotTrackHeader(); }
  void SetScaleEnd(int n, int kind, const std::string& t) override { Port().SetScaleEnd(n, kind, t); }
};

// The recorder's worker builds the chart's grid from the track scales while
// the view goes on: the view rewinding (its chart goes on) and closing while
// the recorder takes nothing (the chart given up, its end left to the
// worker) change nothing the worker reads. Once the recorder takes data
// again, the grid of the last layout and the chart's end reach the paper,
// the view long gone.
TEST_F(RecorderPortTest, AChartLeftToItsWorkerDrawsItsGridAfterTheViewHasGone) {
  qv::MessageRecorder boxes({qv::IDNO});
  auto grid = std::make_shared<qvtest::PortGrid>();
  const ChartRecorderFactory previous = SetChartRecorderFactory(
      [grid](const ChartRecorderArgs& a) { return std::make_unique<GridGatedPortRecorder>(grid, a); });
  const qv::DialogRunner runner = qv::SetDialogRunner([](QDialog& d) {
    return static_cast<int>(d.metaObject()->className() == QString("CConfigDisp") ? QDialog::Accepted
                                                                                  : QDialog::Rejected);
  });
  struct Restore {
    ChartRecorderFactory factory;
    qv::DialogRunner runner;
    ~Restore() {
      SetChartRecorderFactory(factory);
      qv::SetDialogRunner(runner);
    }
  } restore{previous, runner};
  StartLog();
  Record(0, 50);
  view->OnChangeLayout();
  ASSERT_TRUE(SpinUntil([&] { return grid->built.load(std::memory_order_relaxed) == 1; }));
  // A rewind: the chart goes on.
  view->ResetCurves(true);
  Record(0, 50);
  // The recorder holds up the worker while the layout changes again, then
  // the log's window closes.
  grid->gate.Close();
  view->OnChangeLayout();
  ASSERT_TRUE(SpinUntil([&] { return grid->gate.Waited(); }));
  view.reset();
  grid->gate.Open();
  ASSERT_TRUE(SpinUntil([&] { return grid->gone.load(); })) << "the worker finished the chart";
  EXPECT_EQ(grid->built.load(std::memory_order_relaxed), 2);
  EXPECT_FALSE(fifo->TakePaper().empty());
  qvtest::Settle();
}

// A log named in the script of the program's locale: the boxes of a chart
// whose rest never reached the paper, told while the program runs and as it
// ends, name the log as the file system spells its files.
TEST(ChartBoxes, NameTheLogAsTheFileSystemSpellsIt) {
  qvtest::EnsureApp();
  qvtest::InEachScreenLocale([&](const qvtest::ScreenLocale& l) {
    ScriptDoc doc;
    doc.pathStem = "/data/" + qvtest::OnDisk(l.logName) + ".";
    const ChartFeed::Ended report = ChartEndReport(LogTextsOf(&doc));
    qv::MessageRecorder boxes;
    ChartFeed::Outcome lost;
    lost.end = ChartFeed::Outcome::End::kPortIdle;
    lost.rowsAtStop = lost.rowsLost = 12;
    report(lost);
    lost.end = ChartFeed::Outcome::End::kProgramEnds;
    lost.atProgramEnd = true;
    report(lost);
    ASSERT_TRUE(SpinUntil([&] { return boxes.Shown().size() == 2; }));
    for (const qv::MessageBoxRequest& box : boxes.Shown()) {
      const QString shown = qv::QStr(box.text);
      EXPECT_TRUE(shown.contains("'" + l.logName + "'")) << shown.toStdString();
    }
  });
}

// The words the paper gets where a chart lacks rows are the table's own, as
// every text on paper is, whatever language the screen shows.
TEST(ChartTexts, MissingRowsWordsKeepThePapersLanguage) {
  qv::SetStringTranslator([](unsigned, const char* t) { return "JA " + std::string(t); });
  const std::string gap = GapRowsTexts(5).trailer.Text1;
  qv::SetStringTranslator(nullptr);
  EXPECT_EQ(gap, "ROWS MISSING HERE: 5 rows of this log; the chart recorder took no data for too long.");
}

}  // namespace
