// The program's end while a log's chart still waits for its recorder: the
// paper ran out before the log's stop, and the stop gave the chart's end up
// to the recorder's worker. Ending the program tells, before it goes, of
// the log and the rows its chart lacks, and it goes without waiting for the
// paper to come back.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/globals.h"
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
  // The stop's box that the chart lacks rows (or that its end waits) is
  // expected.
  expectedBoxIds = {36562, 36563, 36565};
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
  ASSERT_EQ(expectedBoxes.size(), 1u) << "the stop told of the chart";
  // Whether the stop's box counted rows the chart lacks: the box at the
  // program's end then counts only what it adds to them.
  const bool told = expectedBoxes.front().find("lacks the last ") != std::string::npos;
  expectedBoxes.clear();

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
  EXPECT_EQ(shown.front().id, told ? 36572u : 36569u);
  // It names the log and the rows its chart lacks besides those the stop's
  // box counted.
  const std::string& text = shown.front().text;
  const std::string named =
      std::string("The program ends while the chart of the log 'FIRST' still waits for the chart recorder: ") +
      (told ? "besides the rows you were told of at its stop, the chart lacks " : "the chart lacks its last ");
  ASSERT_EQ(text.rfind(named, 0), 0u) << text;
  std::size_t digits = 0;
  EXPECT_GT(std::stoll(text.substr(named.size()), &digits), 0) << text;
  const std::string rows = told ? " more rows and its end" : " rows and its end";
  EXPECT_EQ(text.substr(named.size() + digits, rows.size()), rows) << text;
  app.reset();
  qvtest::Settle();
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_TRUE(expectedBoxes.empty()) << "told once: " << expectedBoxes.front();
}

}  // namespace
}  // namespace qvtest
