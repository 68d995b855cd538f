// STP of a log that prints on the chart recorder gives the window back
// whatever the recorder does: a recorder that takes nothing when the log
// stops (paper out) holds up neither STP nor the window, and once it takes
// data again, at 100 bytes, 3 kilobytes or a megabyte a second, the paper
// gets the rest of the chart (the rows the stop handed out, the log's last
// ones, and the chart's end) on the chart's worker: the paper of the same
// log on a recorder that never stopped, byte for byte, and nobody is told of
// a fault. The same for every chart kind: the curves, the cement-bond and
// full-wave waveforms, the televiewer's images, and a replay's chart. A
// recorder that takes part of the rest and then nothing for the wait after
// the stop costs the rest: one box names the log and says, by the chart's
// own counts, what the recorder took and which rows the paper lacks.
#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <string>
#include <thread>

#include "core/globals.h"
#include "logview/chart_feed.h"
#include "print/ui/printer_error.h"
#include "tests/acceptance/depth_outputs.h"
#include "tests/acceptance/simulated_program.h"
#include "tests/support/chart_ends.h"
#include "tests/support/throttled_port.h"
#include "tools/cementbond/cement_bond_doc.h"

namespace qvtest {
namespace {

struct StopCase {
  std::string name;
  std::string sonde;
  int logMode = qv::kLogModeDown;
  double bytesPerSecond = 0;  // the recorder's rate, before and after the stop
  bool replay = false;        // the replay's chart, held at the replay's end (not the log's)
};

void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

const StopCase kStopCases[] = {
    {"KSTQ_100_bytes_a_second", "KSTQ", qv::kLogModeDown, 100},
    {"KSTQ_3_kilobytes_a_second", "KSTQ", qv::kLogModeDown, 3000},
    {"KSTQ_1_megabyte_a_second", "KSTQ", qv::kLogModeDown, 1e6},
    {"KSTQ_up_3_kilobytes_a_second", "KSTQ", qv::kLogModeUp, 3000},
    {"CBLS_3_kilobytes_a_second", "CBLS", qv::kLogModeDown, 3000},
    {"FWSS_1_megabyte_a_second", "FWSS", qv::kLogModeDown, 1e6},
    {"BTVS_3_kilobytes_a_second", "BTVS", qv::kLogModeDown, 3000},
    {"KSTQ_replay_3_kilobytes_a_second", "KSTQ", qv::kLogModeDown, 3000, true},
};

constexpr int kLogMs = 4000;

class ChartStopTest : public SimulatedProgram, public ::testing::WithParamInterface<StopCase> {
 protected:
  void SetUp() override {
    SimulatedProgram::SetUp();
    chart = true;
    // A new cement-bond log asks for the pipe and sonde sizes: OK.
    previousSizes_ = SetCementBondPipeSizeService(&sizes_);
  }
  void TearDown() override {
    // No worker outlives the test's port.
    EXPECT_TRUE(ChartsEnded());
    SetCementBondPipeSizeService(previousSizes_);
    SimulatedProgram::TearDown();
  }
  // Records the case's log (and replays it, for a replay's case) on PORT.
  // HOLD: the recorder takes nothing from the log's last half second (the
  // replay's end) until the stop has returned; then what the window did
  // meanwhile is noted, and the recorder takes data again.
  struct Held {
    std::size_t goingOut = 0;   // charts still going out as the stop returned
    std::uint64_t taken = 0;    // bytes the recorder took while held
    std::uint64_t rest = 0;     // bytes it took once it took data again
    int guiWrites = 0;          // port writes of the user-interface thread while held
    int turns = 0;              // the event loop's turns while held
  };
  std::string RecordOn(ThrottledPort& port, bool hold, Held* held = nullptr) {
    const StopCase& c = GetParam();
    logMode = c.logMode;
    port.Run(c.bytesPerSecond);
    std::uint64_t takenAtHold = 0;
    int guiAtHold = 0;
    const auto gui = std::this_thread::get_id();
    auto holdNow = [&] {
      port.Hold();
      takenAtHold = port.Taken();
      guiAtHold = port.WritesOn(gui);
    };
    if (hold && !c.replay) beforeSlice = [&](int done) {
        if (done + 500 == kLogMs) holdNow();
      };
    // Each run is a program started afresh.
    ResetProgramGlobals();
    Start(c.sonde);
    CLogDoc* doc = Record(c.logMode == qv::kLogModeUp ? 3900 : 3000, kLogMs);
    beforeSlice = nullptr;
    CLogDoc* replay = nullptr;
    if (doc && c.replay) {
      // Replayed to its end with its chart; the end's question is answered
      // with the replay rewound, a new chart begun.
      replayChart = true;
      replay = ReplayToEnd(doc, [&](CLogDoc&) {
        if (hold) holdNow();
      });
      EXPECT_NE(replay, nullptr);
    }
    if (hold && held) {
      // The stop has returned: the rest of the chart waits for the recorder
      // on its worker, and the window's loop turns meanwhile.
      held->goingOut = qv::logview::ChartFeed::Working();
      QTimer turn;
      QObject::connect(&turn, &QTimer::timeout, [held] { ++held->turns; });
      turn.start(0);
      EXPECT_TRUE(SpinUntil([held] { return held->turns >= 3; }));
      held->taken = port.Taken() - takenAtHold;
      held->guiWrites = port.WritesOn(gui) - guiAtHold;
    }
    // The rewound replay's chart goes with its window.
    if (replay) app->CloseDocument(replay);
    port.Run(c.bytesPerSecond);
    EXPECT_TRUE(ChartsEnded());
    Settle();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    const std::string paper = port.Paper();
    if (hold && held) held->rest = paper.size() - takenAtHold;
    Finish();
    return paper;
  }

 private:
  struct AcceptedSizes : qv::PipeSizeService {
    void Ask(qv::PipeSizeValues&) override {}
  } sizes_;
  qv::PipeSizeService* previousSizes_ = nullptr;
};

TEST_P(ChartStopTest, TheStopGivesTheWindowBackAndThePaperGetsTheRest) {
  ThrottledPort port;
  const std::string steady = RecordOn(port, false);
  ASSERT_GT(steady.size(), 20000u) << "the chart reached the paper";
  ThrottledPort held;
  Held h;
  const std::string paper = RecordOn(held, true, &h);
  // A rewound replay has begun a chart of its own besides.
  EXPECT_GE(h.goingOut, GetParam().replay ? 2u : 1u) << "the stop returned with the rest of the chart still waiting";
  EXPECT_EQ(h.taken, 0u) << "the recorder took nothing while held";
  EXPECT_EQ(h.guiWrites, 0) << "the user-interface thread wrote nothing to the port meanwhile";
  EXPECT_GE(h.turns, 3);
  EXPECT_GT(h.rest, 20000u) << "the rest of the chart went out after the stop: its end at least";
  EXPECT_EQ(paper.size(), steady.size());
  EXPECT_TRUE(paper == steady) << "the papers part at byte "
                               << std::mismatch(paper.begin(), paper.end(), steady.begin(), steady.end()).first -
                                      paper.begin();
}

INSTANTIATE_TEST_SUITE_P(Charts, ChartStopTest, ::testing::ValuesIn(kStopCases),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// A size as the chart's box says it.
std::string SizeSaid(std::uint64_t bytes) {
  return bytes < 10 * 1024 ? std::to_string(bytes) + " bytes" : std::to_string((bytes + 512) / 1024) + " KB";
}

// The recorder takes part of the rest after the stop at 3 kilobytes a
// second, then nothing for the wait after the stop: the chart's worker gives
// the rest up and one box names the log and says what the recorder took
// (its whole writes since the stop, and the rows of them) and which rows the
// paper lacks: the log's last ones, and the chart's end. The paper holds
// the log's rows up to those, in order.
class ChartRestLostTest : public SimulatedProgram {};

TEST_F(ChartRestLostTest, TheBoxSaysWhatTheRecorderTookAndWhatThePaperLacks) {
  chart = true;
  expectedBoxIds = {kStrChartRestPortIdle};
  struct Restore {
    ~Restore() { qv::logview::SetChartPortBackWaitMs(0); }
  } restore;
  std::size_t steadyRows = 0;
  {
    ThrottledPort port;
    ChartTape tape(true);
    Start("KSTQ");
    ASSERT_NE(Record(3000, kLogMs), nullptr);
    ASSERT_TRUE(ChartsEnded());
    steadyRows = static_cast<std::size_t>(tape.Rows());
    Finish();
  }
  ASSERT_GT(steadyRows, 100u);
  ThrottledPort port;
  ChartTape tape(true);
  port.Run(3000);
  std::uint64_t wholeAtStop = 0;
  std::size_t rowsAtStop = 0;
  beforeSlice = [&](int done) {
    if (done + 500 == kLogMs) port.Hold();
  };
  qv::logview::SetChartPortBackWaitMs(300);
  Start("KSTQ");
  ASSERT_NE(Record(3000, kLogMs), nullptr);
  beforeSlice = nullptr;
  wholeAtStop = port.WholeWrites();
  rowsAtStop = static_cast<std::size_t>(tape.Rows());
  // Some of the rest, a write cut off at its end, then nothing.
  port.Run(3000, 20000 + 100);
  ASSERT_TRUE(ChartsEnded());
  ASSERT_TRUE(SpinUntil([&] { return !expectedBoxes.empty(); }));
  Settle();
  ASSERT_EQ(expectedBoxes.size(), 1u) << "told once";
  const std::size_t printed = static_cast<std::size_t>(tape.Rows());
  ASSERT_LT(printed, steadyRows) << "rows were lost";
  const std::size_t waited = steadyRows - rowsAtStop, took = printed - rowsAtStop;
  EXPECT_EQ(expectedBoxes.front(),
            "The chart recorder took no data for 10 minutes after the log 'FIRST' stopped, so the rest of its chart "
            "is given up. Since the stop the recorder took " +
                SizeSaid(port.WholeWrites() - wholeAtStop) + " of it: " + std::to_string(took) + " of the " +
                std::to_string(waited) + " rows that waited for it. The paper lacks the last " +
                std::to_string(waited - took) + " rows of the log and the end of the chart.");
  expectedBoxes.clear();
}

}  // namespace
}  // namespace qvtest
