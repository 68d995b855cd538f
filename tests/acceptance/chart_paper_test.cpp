// The chart recorder's paper of a curve log at the finest depth scale, 1:20,
// where a line of paper is a quarter of a millimetre of depth and the screen
// holds the last two metres: every line from a channel's first reading to its
// last holds a value, the paper ends where the log's last reading is, and a
// user-interface thread busy for twenty seconds while the log goes on, or a
// recorder port that takes no data for thirty seconds, changes not a line of
// it. A recorder whose worker is held up while the stop hands out the rows
// the channels' delay still held (all at once, more than the chart's bound)
// holds up neither the stop nor the window: the rows that fit wait for the
// worker, those past the bound are given up, the paper says so after the
// last line it got, and one box counts them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include <QTimer>

#include "logview/chart_feed.h"
#include "logview/chart_hold.h"
#include "print/ui/printer_error.h"
#include "tests/support/chart_ends.h"
#include "curveview/curveview.h"
#include "platform/parallel/parallel.h"
#include "platform/trace/trace.h"
#include "tests/acceptance/depth_case.h"
#include "tests/acceptance/depth_outputs.h"
#include "tests/acceptance/simulated_program.h"
#include "tests/support/paper_fifo.h"

namespace qvtest {
namespace {

constexpr int kScale = 20;
constexpr double kLine = 0.0254 / 200 * kScale;  // a line of paper, in metres of depth

struct ChartCase {
  std::string name;
  int logMode;
  double from, to;      // metres
  int stallMs = 0;      // the user-interface thread busy this long, five seconds into the log
  int portStallMs = 0;  // the recorder's port takes no data this long, five seconds into the log
  // The chart's worker is held up from the log's last half second until
  // its stop has returned (the charts' bound lowered to CHARTBYTES).
  bool workerBehindAtStop = false;
  std::size_t chartBytes = 0;
};

void PrintTo(const ChartCase& c, std::ostream* os) {
  *os << c.name;
}

const ChartCase kChartCases[] = {
    {"KSTQ_down", qv::kLogModeDown, 33.0, 39.0},
    {"KSTQ_up", qv::kLogModeUp, 39.0, 33.0},
    {"KSTQ_down_display_busy_20s", qv::kLogModeDown, 33.0, 39.0, 20000},
    {"KSTQ_up_display_busy_20s", qv::kLogModeUp, 39.0, 33.0, 20000},
    // Paper out (or a cable pulled) on the real recorder, and back ten
    // seconds before the log ends.
    {"KSTQ_down_recorder_port_stalled_30s", qv::kLogModeDown, 30.0, 39.0, 0, 30000},
    // The delay of the sonde's deepest channel is some 2.5 m: at the stop a
    // thousand rows of 1:20 come at once, half again what 32 KiB holds.
    {"KSTQ_down_chart_worker_behind_at_the_stop", qv::kLogModeDown, 30.0, 39.0, 0, 0, true, 32 << 10},
};

// What the chart printed of each of its curves, and the newest reading the
// view holds of the curve's channel.
struct Paper {
  long long givenUp = 0;  // rows the chart gave up
  int gaps = 0;           // gaps marked on the paper
  // Charts still going out as the stop returned, and the event loop's turns
  // between the stop's return and the worker's release.
  std::size_t goingOut = 0;
  int turns = 0;
  std::vector<std::string> titles;
  std::vector<DepthSamples> curves;
  std::vector<double> lastShown;
};

class ChartPaperTest : public SimulatedProgram, public ::testing::WithParamInterface<ChartCase> {
 protected:
  // Records the case's log at 1:20 with the display busy for STALLMS and
  // the recorder's port taking no data for PORTSTALLMS, and reads its paper.
  void RecordPaper(int stallMs, int portStallMs, Paper& out, bool workerBehind = false) {
    const ChartCase& c = GetParam();
    logMode = c.logMode;
    chart = true;
    const auto offered = std::find(std::begin(g_MetricDepthScales), std::end(g_MetricDepthScales), kScale);
    ASSERT_NE(offered, std::end(g_MetricDepthScales));
    depthScaleIndex = static_cast<int>(offered - std::begin(g_MetricDepthScales));
    displayStallFromMs = 5000;
    displayStallMs = stallMs;
    // A stalled port is the real recorder's, behind the tape: a FIFO whose
    // reader stops reading, then reads again once the port has said that
    // its write waits.
    std::unique_ptr<PaperFifo> port = portStallMs > 0 ? std::make_unique<PaperFifo>(folder.string()) : nullptr;
    ChartTape tape(port != nullptr);
    std::mutex traced;
    bool waits = false;
    const bool tracing = qv::TraceEnabled();
    if (port) {
      qv::SetTraceSink([&](const std::string& line) {
        if (line.find("takes no data; the write waits for it") == std::string::npos) return;
        std::lock_guard lock(traced);
        waits = true;
      });
      qv::SetTraceEnabled(true);
      beforeSlice = [&](int done) {
        if (done == displayStallFromMs) {
          qv::SetParallelWriteTimeoutMs(100);
          port->TakeData(false);
        }
        if (done != displayStallFromMs + portStallMs) return;
        EXPECT_TRUE(qvtest::SpinUntil([&] {
          std::lock_guard lock(traced);
          return waits;
        })) << "the port filled up and its write waits past its deadline";
        port->TakeData(true);
        qv::SetParallelWriteTimeoutMs(0);
      };
    }
    const auto counts = [](double metres) { return static_cast<int32_t>(std::lround(metres * 100)); };
    const int ms = std::abs(counts(c.to) - counts(c.from)) * 50;
    // The worker held from the log's last half second until the stop has
    // returned; rows it gave up the test sees afterwards.
    if (workerBehind) {
      expectedBoxIds = {kStrChartRowsPastBound};
      beforeSlice = [&](int done) {
        if (done + 500 == ms) tape.RowGate().Close();
      };
    }
    Start("KSTQ");
    CLogDoc* doc = Record(counts(c.from), ms);
    if (workerBehind) {
      beforeSlice = nullptr;
      // The stop gave the window back with the rest of the chart waiting for
      // the worker: the event loop turns meanwhile.
      out.goingOut = qv::logview::ChartFeed::Working();
      QTimer turn;
      QObject::connect(&turn, &QTimer::timeout, [&out] { ++out.turns; });
      turn.start(0);
      EXPECT_TRUE(qvtest::SpinUntil([&] { return out.turns >= 3; }));
      tape.RowGate().Open();
      EXPECT_TRUE(qvtest::ChartsEnded());
      EXPECT_TRUE(qvtest::SpinUntil([&] { return !expectedBoxes.empty(); })) << "the chart's box";
    }
    if (port) {
      beforeSlice = nullptr;
      qv::SetTraceEnabled(tracing);
      qv::SetTraceSink(nullptr);
      qv::SetParallelWriteTimeoutMs(0);
      // The recorder has sent all it had and gone.
      EXPECT_FALSE(port->TakePaper().empty());
    }
    ASSERT_NE(doc, nullptr);
    // The rest of the chart goes out after the stop.
    ASSERT_TRUE(ChartsEnded());
    CCurveView* view = doc->CurveView();
    ASSERT_NE(view, nullptr);
    out.givenUp = view->ChartRowsGivenUp();
    out.gaps = tape.Gaps();
    if (workerBehind) {
      EXPECT_EQ(expectedBoxes.size(), 1u);
      if (!expectedBoxes.empty()) {
        EXPECT_NE(expectedBoxes.front().find("lacks " + std::to_string(out.givenUp) + " rows"), std::string::npos)
            << expectedBoxes.front();
      }
      expectedBoxes.clear();
      expectedBoxIds.clear();
    }
    const bool upward = c.logMode == qv::kLogModeUp;
    int position = 0;
    for (const CurveRecord& curve : view->Curves()) {
      if (curve.headerFlag != 1) continue;
      out.titles.push_back(curve.shortTitle);
      out.curves.push_back(tape.Samples(++position, kScale, upward, 1.0));
      // The deepest reading of a log run down, the shallowest of one run up.
      std::optional<double> last;
      for (const auto& [depth, value] : ViewSamples(*view, curve.physicalChannel, 1.0))
        if (!std::isnan(value) && (!last || (upward ? depth < *last : depth > *last))) last = depth;
      ASSERT_TRUE(last) << curve.shortTitle;
      out.lastShown.push_back(*last);
    }
    EXPECT_TRUE(boxes.empty()) << boxes.front();
  }
};

TEST_P(ChartPaperTest, EveryLineFromTheFirstReadingToTheLastHoldsAValue) {
  const ChartCase& c = GetParam();
  qv::logview::SetChartHoldBytes(c.chartBytes);
  struct Restore {
    ~Restore() { qv::logview::SetChartHoldBytes(0); }
  } restore;
  Paper paper;
  RecordPaper(c.stallMs, c.portStallMs, paper, c.workerBehindAtStop);
  if (HasFatalFailure()) return;
  ASSERT_FALSE(paper.curves.empty());
  const double step = 0.01;  // a record a centimetre
  if (c.workerBehindAtStop) {
    EXPECT_EQ(paper.goingOut, 1u) << "the stop returned with the chart's worker held";
    EXPECT_GE(paper.turns, 3) << "the window's event loop turned meanwhile";
    EXPECT_GT(paper.givenUp, 0) << "rows past the bound given up";
    EXPECT_EQ(paper.gaps, 1) << "one mark, after the last line the paper got";
  } else {
    EXPECT_EQ(paper.givenUp, 0) << "rows the chart gave up";
    EXPECT_EQ(paper.gaps, 0) << "gaps on the paper";
  }
  for (size_t k = 0; k < paper.curves.size() && !c.workerBehindAtStop; ++k) {
    SCOPED_TRACE(paper.titles[k]);
    const DepthSamples& lines = paper.curves[k];
    ASSERT_FALSE(lines.empty());
    // No stretch of paper is left blank between two readings.
    double widest = 0, at = 0;
    for (size_t i = 1; i < lines.size(); ++i)
      if (const double gap = std::abs(lines[i].first - lines[i - 1].first); gap > widest) {
        widest = gap;
        at = lines[i - 1].first;
      }
    EXPECT_LT(widest, 1.5 * kLine) << "paper left blank from " << at << " m for " << widest / kLine << " lines";
    // The paper's last reading is the log's.
    EXPECT_NEAR(lines.back().first, paper.lastShown[k], step + kLine) << lines.size() << " lines of paper";
  }
  if (c.stallMs == 0 && c.portStallMs == 0 && !c.workerBehindAtStop) return;
  // The same log with a display, a port and a worker that kept up prints
  // the same paper.
  Finish();
  qv::logview::SetChartHoldBytes(0);
  Paper steady;
  RecordPaper(0, 0, steady);
  if (HasFatalFailure()) return;
  ASSERT_EQ(steady.titles, paper.titles);
  for (size_t k = 0; k < paper.curves.size(); ++k) {
    SCOPED_TRACE(paper.titles[k]);
    const DepthSamples &busy = paper.curves[k], &kept = steady.curves[k];
    if (c.workerBehindAtStop) {
      // The paper of the log up to the rows given up at its end, line for line.
      ASSERT_LE(busy.size(), kept.size());
      EXPECT_GE(busy.size() + static_cast<std::size_t>(paper.givenUp), kept.size()) << "lines with a reading";
      EXPECT_TRUE(std::equal(busy.begin(), busy.end(), kept.begin())) << "the papers part before the gap";
      continue;
    }
    EXPECT_EQ(busy.size(), kept.size()) << "lines with a reading";
    const auto differ = std::mismatch(busy.begin(), busy.end(), kept.begin(), kept.end());
    if (differ.first != busy.end() && differ.second != kept.end())
      ADD_FAILURE() << "the papers part at " << differ.first->first << " m (busy) and " << differ.second->first
                    << " m (kept up)";
  }
}

INSTANTIATE_TEST_SUITE_P(Logs, ChartPaperTest, ::testing::ValuesIn(kChartCases),
                         [](const ::testing::TestParamInfo<ChartCase>& info) { return info.param.name; });

}  // namespace
}  // namespace qvtest
