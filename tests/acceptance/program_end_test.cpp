// The program's end while a log's chart still waits for its recorder: the
// paper ran out before the log's stop, and the stop handed the rest of the
// chart to the recorder's worker. Ending the program tells, before it goes,
// of the log, what the recorder took of the rest and the rows its chart
// lacks, and it goes without waiting for the paper to come back.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/globals.h"
#include "logview/chart_feed.h"
#include "platform/parallel/parallel.h"
#include "platform/trace/trace.h"
#include "tests/acceptance/simulated_program.h"
#include "tests/support/paper_fifo.h"
#include "tests/support/watchdog.h"

namespace qvtest {
namespace {

class ProgramEndTest : public SimulatedProgram {
 protected:
  void TearDown() override {
    qv::SetTraceEnabled(tracing_);
    qv::SetTraceSink(nullptr);
    qv::SetParallelWriteTimeoutMs(0);
    SimulatedProgram::TearDown();
  }
  const bool tracing_ = qv::TraceEnabled();
};

TEST_F(ProgramEndTest, TellsOfAChartThatStillWaitsForItsRecorderAndGoesWithoutWaitingForIt) {
  chart = true;
  // 1:20: some eighty lines of paper a second, so the port's buffer fills
  // within a few seconds of the paper running out.
  const auto scale = std::find(std::begin(g_MetricDepthScales), std::end(g_MetricDepthScales), 20);
  ASSERT_NE(scale, std::end(g_MetricDepthScales));
  depthScaleIndex = static_cast<int>(scale - std::begin(g_MetricDepthScales));
  PaperFifo port(folder.string());
  std::mutex traced;
  bool waits = false;
  qv::SetTraceSink([&](const std::string& line) {
    if (line.find("takes no data; the write waits for it") == std::string::npos) return;
    std::lock_guard lock(traced);
    waits = true;
  });
  qv::SetTraceEnabled(true);
  constexpr int kLogMs = 8000, kPaperOutMs = 1000;
  beforeSlice = [&](int done) {
    if (done == kPaperOutMs) {
      qv::SetParallelWriteTimeoutMs(100);
      port.TakeData(false);
    }
    // Before the stop the recorder's write waits for the port.
    if (done == kLogMs - 500) {
      EXPECT_TRUE(qvtest::SpinUntil([&] {
        std::lock_guard lock(traced);
        return waits;
      }));
    }
  };
  Start("KSTQ");
  ASSERT_NE(Record(3000, kLogMs), nullptr);
  beforeSlice = nullptr;
  EXPECT_EQ(qv::logview::ChartFeed::Working(), 1u) << "the stop left the rest of the chart to its worker";

  // File/Exit: the chart is given up for good, and said so before the
  // program goes. A wait for the paper to come back (minutes) would fail
  // the run here. Each box is modal: its event loop turns while it is open.
  std::vector<qv::MessageBoxRequest> shown;
  const qv::MessageBoxHandler counted = qv::SetMessageBoxHandler([&](const qv::MessageBoxRequest& r) {
    shown.push_back(r);
    QEventLoop open;
    QTimer::singleShot(0, &open, &QEventLoop::quit);
    open.exec();
    return static_cast<int>(qv::IDOK);
  });
  RunUnderWatchdog("the program's end", [&] { app->ExitInstance(); });
  qv::SetMessageBoxHandler(counted);
  ASSERT_EQ(shown.size(), 1u) << "one box at the program's end, before it returns";
  EXPECT_EQ(shown.front().id, 37282u);
  // It names the log, what the recorder took of the rest (nothing: the
  // paper was out) and the rows the chart lacks: every one that waited.
  const std::string& text = shown.front().text;
  const std::string named =
      "The program ends while the rest of the chart of the log 'FIRST' still goes to the chart recorder, so it is "
      "given up. Since the stop the recorder took 0 bytes of it: 0 of the ";
  ASSERT_EQ(text.rfind(named, 0), 0u) << text;
  std::size_t digits = 0;
  const long long waited = std::stoll(text.substr(named.size()), &digits);
  EXPECT_GT(waited, 0) << text;
  EXPECT_EQ(text.substr(named.size() + digits),
            " rows that waited for it. The paper lacks the last " + std::to_string(waited) +
                " rows of the log and the end of the chart.");
  EXPECT_EQ(qv::logview::ChartFeed::Working(), 0u) << "the chart's worker has gone";
  app.reset();
  qvtest::Settle();
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_TRUE(expectedBoxes.empty()) << "told once: " << expectedBoxes.front();
}

}  // namespace
}  // namespace qvtest
