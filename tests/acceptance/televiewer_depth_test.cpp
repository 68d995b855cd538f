// One true depth in the televiewer log's outputs: televiewer logs recorded
// down and up on the simulated unit, set up as the new-log wizard sets a
// televiewer up (its asynchronous mode: the winch alone says which way the
// log goes), through a bed boundary of the simulated well that the wall's
// echo amplitude shows, and the boundary read back from the view's picture,
// the chart recorder's rows, the printed page (PDF, through poppler) and a
// replay of the log, each row at the depth its output's labels give it. Every
// screen runs deeper downward by its labels as drawn; the chart holds every
// sweep the log recorded, each margin number at the depth the unit sent its
// sweep at, however long the display was held up; every output holds the log
// from its first sweep to its last (a screen: its newest stretch). Each output
// that passes is moved, cut and blanked, and the checks must see each of
// those. The log has no LAS export: its records are images, not curves.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "app/ui/bars.h"
#include "app/ui/pemmaro_app.h"
#include "logdoc/replayctl/replay_control.h"
#include "logdoc/replayui/ask_replay.h"
#include "logdoc/replayui/replay_dlg.h"
#include "tests/acceptance/depth_case.h"
#include "tests/acceptance/depth_oracle.h"
#include "tests/acceptance/simulated_program.h"
#include "tests/acceptance/televiewer_outputs.h"
#include "tests/support/chart_ends.h"
#include "tests/support/run_tool.h"
#include "tests/tools/televiewer/screen_way.h"
#include "tools/televiewer/bhtv_view.h"

namespace qvtest {
namespace {

// A row of the table: a log, and the depth step its header is given before
// the log is replayed and printed (0: the step it was recorded with), as a
// log recorded with the system depth step in its header holds it.
struct TeleviewerCase {
  DepthCase log;
  int headerStep = 0;
  double boundary = 13.0;     // metres: the bed boundary the amplitude steps at
  std::string curve = "AMP";  // the curve that shows it
  int speed = 12;             // m/min the winch runs at
  int stallMs = 0;            // the user-interface thread busy this long, five seconds into the log
};

void PrintTo(const TeleviewerCase& c, std::ostream* os) {
  *os << c.log.name;
}

// The sand from 7 m gives way to shale at 13.0 m, inside the casing: the
// softer shale returns a weaker echo off the pipe's wall. The televiewer
// sweeps with each turn of its head whatever the system depth step, and each
// sweep counts the depth counts it moved.
constexpr unsigned kTeleviewerOutputs = kView | kChart | kPage | kReplay;
// A display held up changes nothing of the pages, which are printed from the file.
constexpr unsigned kStalled = kView | kChart | kReplay;
const TeleviewerCase kTeleviewerCases[] = {
    {{"BTVS_down", "BTVS", qv::kLogModeDown, 10.5, 15.5, kTeleviewerOutputs}},
    {{"BTVS_up", "BTVS", qv::kLogModeUp, 15.5, 10.5, kTeleviewerOutputs}},
    {{"BTVS_down_5cm_step", "BTVS", qv::kLogModeDown, 10.5, 15.5, kTeleviewerOutputs, 50}},
    {{"BTVS_up_5cm_step", "BTVS", qv::kLogModeUp, 15.5, 10.5, kTeleviewerOutputs, 50}},
    {{"BTVS_down_5cm_in_header", "BTVS", qv::kLogModeDown, 10.5, 15.5, kPage | kReplay}, 50},
    {{"BTVS_up_5cm_in_header", "BTVS", qv::kLogModeUp, 15.5, 10.5, kPage | kReplay}, 50},
    // The winch's top speed: a sweep moves several depth steps, and every
    // output still carries its depth track.
    {{"BTVS_down_30m_min", "BTVS", qv::kLogModeDown, 10.5, 15.5, kTeleviewerOutputs}, 0, 13.0, "AMP", 30},
    {{"BTVS_up_30m_min", "BTVS", qv::kLogModeUp, 15.5, 10.5, kTeleviewerOutputs}, 0, 13.0, "AMP", 30},
    // The display held up for 45 s and for 70 s while the log goes on (longer
    // than the screen's rows last): the screen shows what it holds when it
    // wakes, the chart every sweep. The logs run on 25 s after it, past the
    // shale under the sand at 30 m going down, the sand over the shale at
    // 13 m going up.
    {.log = {"BTVS_down_display_busy_45s", "BTVS", qv::kLogModeDown, 17.5, 32.5, kStalled},
     .boundary = 30,
     .stallMs = 45000},
    {.log = {"BTVS_up_display_busy_45s", "BTVS", qv::kLogModeUp, 25.5, 10.5, kStalled}, .stallMs = 45000},
    {.log = {"BTVS_down_display_busy_70s", "BTVS", qv::kLogModeDown, 12.5, 32.5, kStalled},
     .boundary = 30,
     .stallMs = 70000},
    {.log = {"BTVS_up_display_busy_70s", "BTVS", qv::kLogModeUp, 30.5, 10.5, kStalled}, .stallMs = 70000},
};

CBHTVView* TeleviewerViewOf(CLogDoc& doc) {
  for (qv::View* view : doc.Views())
    if (auto* v = dynamic_cast<CBHTVView*>(view)) return v;
  return nullptr;
}

// What the televiewer's head reads of the well: its echo amplitude.
const qv::sim::ChannelModel kEcho = {"AMP", 0, 0, 1, [](const qv::sim::Formation&, double metres) {
                                       return qv::sim::TeleviewerAmplitude(qv::sim::DefaultWell(), metres);
                                     }};

class TeleviewerDepthTest : public SimulatedProgram, public ::testing::WithParamInterface<TeleviewerCase> {};

// The checks of one output, and the proof that they can fail: the boundary
// lies at its depth, and the output holds the log from its first sweep to its
// last (a full screen: from its oldest row on), with no stretch empty. Each
// output that passes is moved a tenth of a metre, cut by a metre at either
// end and blanked over half a metre in the middle, and each of those must
// trip a check.
struct TeleviewerChecks {
  TeleviewerChecks(const TeleviewerCase& row, double metres) : c(row), tolerance(metres) {}

  const TeleviewerCase& c;
  double tolerance = 0;
  double top = 0, bottom = 0;  // metres: the log's shallowest and deepest sweep
  std::map<std::string, std::pair<int, int>> tripped;

  std::vector<std::string> Faults(const DepthSamples& samples, double windowEdge) const {
    const bool upward = c.log.logMode == qv::kLogModeUp;
    std::vector<std::string> faults = CoverageFaults(samples, {.top = top,
                                                               .bottom = bottom,
                                                               .reach = std::max(0.1, 3 * tolerance),
                                                               .gap = std::max(0.1, 5 * tolerance),
                                                               .windowEdge = windowEdge,
                                                               .upward = upward});
    const double lo = c.boundary - 2, hi = c.boundary + 2;
    const double found = BoundaryDepth(samples, lo, hi);
    const double truth = TrueBoundary(samples, kEcho, 0, lo, hi);
    if (!(std::abs(truth - c.boundary) <= 0.1))
      faults.push_back("the boundary the head sees lies at " + std::to_string(truth) + " m");
    if (!(std::abs(found - truth) <= tolerance))
      faults.push_back("the boundary lies at " + std::to_string(found) + " m, where the head saw it at " +
                       std::to_string(truth) + " m (" + std::to_string(samples.size()) + " samples)");
    return faults;
  }

  // FULLSCREEN: the output is a screen the log filled, which ends at its
  // oldest row.
  void Expect(const std::string& output, const DepthSamples& samples, bool fullScreen = false) {
    const std::string what = output + " (" + c.log.name + ")";
    const bool upward = c.log.logMode == qv::kLogModeUp;
    double first = INFINITY, last = -INFINITY;
    for (const auto& [depth, value] : samples) first = std::min(first, depth), last = std::max(last, depth);
    const double windowEdge = fullScreen && !samples.empty() ? (upward ? last : first) : NAN;
    std::printf("covers: %s: %.2f to %.2f m, the log %.2f to %.2f m\n", what.c_str(), first, last, top, bottom);
    const std::vector<std::string> faults = Faults(samples, windowEdge);
    for (const std::string& f : faults) ADD_FAILURE() << what << ": " << f;
    if (!faults.empty()) return;
    for (const auto& [name, mutated] : Mutations(samples)) {
      const auto n = static_cast<int>(Faults(mutated, windowEdge).size());
      tripped[name].first += n;
      ++tripped[name].second;
      if (n == 0) ADD_FAILURE() << "the self-check's mutation went unseen: " << what << " " << name;
    }
  }

  void Report() const {
    for (const auto& [name, count] : tripped)
      std::printf("self-check: %s trips %d checks over %d outputs\n", name.c_str(), count.first, count.second);
  }
};

// The labels (or margin numbers) of an output against the log's RECORDED
// sweeps, a count METRESPERCOUNT: each on the nearest sweep of its pass, and
// the judge's self-check, every label moved a count and 0.1 m down and up,
// seen.
LabelVerdict ExpectLabels(const std::string& what, const std::vector<LabelledSweep>& labelled,
                          const std::vector<UnitSweep>& recorded, double metresPerCount) {
  const double tolerance = LabelTolerance(metresPerCount);
  const LabelVerdict labels = CheckLabels(labelled, recorded, tolerance);
  for (const std::string& f : labels.faults) ADD_FAILURE() << what << ": " << f;
  if (labels.wrong == 0 && labels.unmatched == 0)
    for (const std::string& f : LabelMovesUnseen(labelled, recorded, tolerance, metresPerCount))
      ADD_FAILURE() << what << ": " << f;
  return labels;
}

// A screen as its user reads it: its labels as drawn run deeper downward,
// and each stands on the nearest sweep of its pass.
void ExpectScreen(const char* output, const ScreenReading& screen, const std::vector<UnitSweep>& recorded,
                  const TeleviewerCase& c, double metresPerCount) {
  const std::string what = std::string(output) + " (" + c.log.name + ")";
  EXPECT_GE(screen.drawn.size(), 2u) << what << ": labels drawn";
  const std::vector<std::string> order = LabelOrderFaults(screen.drawn);
  if (!order.empty())
    ADD_FAILURE() << what << ": " << order.size() << " of " << screen.drawn.size() - 1
                  << " pairs of labels run deeper upward: " << order.front();
  const LabelVerdict labels = ExpectLabels(what, screen.labelled, recorded, metresPerCount);
  if (!screen.drawn.empty())
    std::printf(
        "labels: %s: %.2f m at line %d to %.2f m at line %d, %zu of %zu pairs deeper-higher, %d of %d off "
        "the nearest sweep of their pass by up to %.3f m\n",
        what.c_str(), screen.drawn.front().second, screen.drawn.front().first, screen.drawn.back().second,
        screen.drawn.back().first, order.size(), screen.drawn.size() - 1, labels.wrong, labels.labels, labels.worst);
}

TEST_P(TeleviewerDepthTest, TheBoundaryLiesAtItsDepthInEveryOutput) {
  const DepthCase& c = GetParam().log;
  logMode = c.logMode;
  depthStep = c.depthStep;
  chart = (c.outputs & kChart) != 0;
  depthScaleIndex = 3;  // 1:100
  std::unique_ptr<TeleviewerTape> tape = chart ? std::make_unique<TeleviewerTape>() : nullptr;
  winchSpeed = GetParam().speed;
  displayStallFromMs = 5000;
  displayStallMs = GetParam().stallMs;
  // The unit keeps what it sends: each sweep with the depth it was made at.
  qv::sim::DataOptions options;
  options.keepDelivered = true;
  unit->SetDataOptions(options);
  Start(c.sonde);
  const auto counts = [](double metres) { return static_cast<int32_t>(std::lround(metres * 100)); };
  // A metre a minute is 100/60 counts a second.
  CLogDoc* doc = Record(counts(c.from), static_cast<int>(std::abs(counts(c.to) - counts(c.from)) * 600 / winchSpeed));
  ASSERT_NE(doc, nullptr);
  CBHTVView* view = TeleviewerViewOf(*doc);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(doc->Setup().logMode, qv::kLogModeAsync) << "a televiewer logs in its asynchronous mode";

  // The view draws its amplitude image from channel 1: the sonde names that
  // channel so in the heading and on the page.
  const auto amplitude = std::find_if(view->Curves().begin(), view->Curves().end(),
                                      [](const CurveRecord& k) { return k.physicalChannel == 1; });
  ASSERT_NE(amplitude, view->Curves().end());
  EXPECT_EQ(amplitude->shortTitle, GetParam().curve);

  HeaderInfo header;
  ASSERT_EQ(ReadHeaderInfo(doc->Engine()->DataFilePath(), &header), 1);
  const double metres = 1.0;  // the program counts in metres
  const double step = std::abs(header.Step) / 1000.0 * metres;
  // A row of the view is a sweep (twenty a second: a centimetre at 12 m/min,
  // within the step), a row of the page or the chart no more than 1/200 inch
  // of paper at 1:100.
  const double row = 0.0254 / 200 * 100;
  const double sweep = winchSpeed / 60.0 / 20;
  const double tolerance = std::max(step, sweep) + row;

  // The sweeps the log recorded (its data file), each at the depth the unit
  // sent it at.
  std::vector<std::string> unmatched;
  const std::vector<UnitSweep> recorded =
      RecordedSweeps(doc->Engine()->DataFilePath(), DeliveredSweeps(unit->Delivered(), 0.01), &unmatched);
  for (const std::string& f : unmatched) ADD_FAILURE() << f;
  ASSERT_GT(recorded.size(), 100u) << "sweeps recorded";
  TeleviewerChecks check(GetParam(), tolerance);
  check.top = check.bottom = recorded.front().metres;
  for (const UnitSweep& s : recorded)
    check.top = std::min(check.top, s.metres), check.bottom = std::max(check.bottom, s.metres);
  // A log of more sweeps than the view holds fills its screen.
  const bool fullScreen = static_cast<int>(recorded.size()) > TeleviewerViewRows(*view);

  if (c.outputs & kView) {
    const ScreenReading screen = ReadTeleviewerScreen(*view, metres);
    ExpectScreen("view", screen, recorded, GetParam(), 0.01);
    check.Expect("view", screen.samples, fullScreen);
  }
  if (c.outputs & kChart) {
    // The rest of the chart goes out after the stop.
    ASSERT_TRUE(ChartsEnded());
    const TeleviewerTape::Verdict paper = tape->Check(recorded, metres, LabelTolerance(0.01));
    std::printf("paper: %s: %d sweeps recorded, %d rows printed, %d lost, %d margin numbers, %d off by up to %.2f m\n",
                c.name.c_str(), paper.recorded, paper.printed, paper.lost, paper.numbers.labels, paper.numbers.wrong,
                paper.numbers.worst);
    for (const std::string& f : paper.faults) ADD_FAILURE() << "chart (" << c.name << "): " << f;
    if (paper.numbers.wrong == 0)
      for (const std::string& f : LabelMovesUnseen(paper.numbered, recorded, LabelTolerance(0.01), 0.01))
        ADD_FAILURE() << "chart (" << c.name << "): " << f;
    check.Expect("chart", tape->Samples(metres));
  }

  if (!(c.outputs & (kReplay | kPage))) {
    check.Report();
    return;
  }
  // The recorded log, replayed to its end; its pages are printed from the replay.
  ScreenReading replayed;
  // A row with a header step stands for a log recorded with that step in its
  // header: the closed log's header is rewritten before the replay.
  const int headerStep = GetParam().headerStep;
  const auto rewriteStep = [headerStep](const std::string& data) {
    if (headerStep == 0) return;
    HeaderInfo closed;
    ASSERT_EQ(ReadHeaderInfo(data, &closed), 1);
    closed.Step = closed.Step < 0 ? -headerStep : headerStep;
    ASSERT_EQ(WriteHeaderInfo(data, &closed, nullptr), 1);
  };
  CLogDoc* replay = ReplayToEnd(
      doc,
      [&](CLogDoc& r) {
        if (CBHTVView* v = TeleviewerViewOf(r)) replayed = ReadTeleviewerScreen(*v, metres);
      },
      rewriteStep);
  ASSERT_NE(replay, nullptr);
  CBHTVView* replayView = TeleviewerViewOf(*replay);
  ASSERT_NE(replayView, nullptr);
  if (c.outputs & kReplay) {
    ExpectScreen("replay", replayed, recorded, GetParam(), 0.01);
    check.Expect("replay", replayed.samples, fullScreen);
  }
  if (c.outputs & kPage) {
    const std::string out = (folder / "print").string();
    std::filesystem::create_directories(out);
    const std::string pdf =
        PrintCurveToPdf(replayView->PagePrinter(), replayView->Curves(), 1, out, replayView->window());
    ASSERT_FALSE(pdf.empty()) << "the log printed";
    check.tolerance = tolerance + row;
    check.Expect("printed page", TeleviewerPageSamples(pdf, out, metres));
    check.tolerance = tolerance;
    // The strip's header carries its scale: the azimuths round the hole.
    const QStringList words = QString::fromStdString(RunTool("pdftotext", {QString::fromStdString(pdf), "-"}))
                                  .split(QRegularExpression("\\s+"));
    for (const char* azimuth : {"0", "90", "180", "270", "360"})
      EXPECT_TRUE(words.contains(QString::fromLatin1(azimuth))) << "the printed track header's scale: " << azimuth;
  }
  check.Report();
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

INSTANTIATE_TEST_SUITE_P(Logs, TeleviewerDepthTest, ::testing::ValuesIn(kTeleviewerCases),
                         [](const ::testing::TestParamInfo<TeleviewerCase>& info) { return info.param.log.name; });

// ---- the winch turning, bouncing and standing

// A televiewer log whose winch does what a real one does besides running
// one way: it turns (down then up, up then down), a few counts past a whole
// metre too; its cable bounces now and then, the depth counter stepping back
// a few counts and getting them back two turns of the head later, so that a
// sweep steps back against the log's way; it stops at a station, at a whole
// metre or beside it, where the encoder jitters a few counts either way (for
// minutes), and runs on, or stands there until the log ends. Every label on
// the screen (live, at STP, in the replay) and every margin number the chart
// recorder prints stands at the depth of the sweep its row shows, whatever
// the winch did before; each run of the winch marks each metre it passes
// once, on the screen, the chart and the page, a turn the ground it goes
// back over; the live screen runs the way the engineer drives the winch
// (down: the newest row at the bottom), a turn at Winch Control turning it,
// the unit's own turn at a depth followed by the bar's as an engineer turns
// it, a bounce or a station never; the replay runs the log's net way; the
// replay's chart and page hold every sweep the log recorded.
struct WinchCase {
  std::string name;
  int logMode;              // the way the winch starts
  double from;              // metres
  int ms;                   // of logging
  int turnAtMs = -1;        // the winch turns round this far into the log (-1: never)
  int bounceEveryMs = 0;    // the cable bounces this often (0: never)
  int bounceCounts = 2;     // by this many counts
  int firstBounceMs = 0;    // the first bounce this far into the winch's run (0: after bounceEveryMs)
  int stopAtMs = -1;        // the winch stops at a station this far into the log (-1: never)
  int resumeAtMs = -1;      // and runs on the log's way from here (-1: it stands until STP)
  int jitterCounts = 0;     // the encoder jitters this many counts either way at the station
  int turnAtCounts = 0;     // the winch turns round where its cable reaches this depth, the bar
                            // following at the next slice (0: it does not)
  int stopAtCounts = 0;     // the winch stops at a station at this depth (0: it does not)
  int speed = 12;           // m/min
  int jitterEveryMs = 175;  // the encoder's reading changes this often at the station
  bool feet = false;        // the program counts depth in feet (a count is 0.05 ft; `from` in feet)
};

void PrintTo(const WinchCase& c, std::ostream* os) {
  *os << c.name;
}

// A bounce every 1025 ms: a period that shares no step with the sweeps'
// 50 ms and the slices' 500 ms, so that the screen read at each slice's end
// meets a sweep just stepped back now and then. The jitter changes every
// 175 ms, now and then between two sweeps, now and then within one.
const WinchCase kWinchCases[] = {
    {"BTVS_down_then_up", qv::kLogModeDown, 20.5, 52000, 40000},
    {"BTVS_up_then_down", qv::kLogModeUp, 28.5, 52000, 40000},
    {"BTVS_down_bouncing", qv::kLogModeDown, 20.5, 30000, -1, 1025},
    {"BTVS_up_bouncing", qv::kLogModeUp, 26.5, 30000, -1, 1025},
    {"BTVS_down_bouncing_3_counts", qv::kLogModeDown, 20.5, 16000, -1, 1025, 3},
    {"BTVS_up_bouncing_4_counts", qv::kLogModeUp, 26.5, 16000, -1, 1025, 4},
    {"BTVS_down_bouncing_5_counts", qv::kLogModeDown, 20.5, 16000, -1, 1025, 5},
    {"BTVS_up_bouncing_6_counts_from_the_first_sweeps", qv::kLogModeUp, 26.5, 16000, -1, 1025, 6, 60},
    {"BTVS_down_bouncing_6_counts_from_the_first_sweeps", qv::kLogModeDown, 20.5, 16000, -1, 1025, 6, 60},
    {.name = "BTVS_down_station_jitter_1_count",
     .logMode = qv::kLogModeDown,
     .from = 20.5,
     .ms = 20000,
     .stopAtMs = 8000,
     .resumeAtMs = 14000,
     .jitterCounts = 1},
    {.name = "BTVS_up_station_jitter_2_counts",
     .logMode = qv::kLogModeUp,
     .from = 26.5,
     .ms = 20000,
     .stopAtMs = 8000,
     .resumeAtMs = 14000,
     .jitterCounts = 2},
    {.name = "BTVS_down_station_jitter_3_counts",
     .logMode = qv::kLogModeDown,
     .from = 20.5,
     .ms = 20000,
     .stopAtMs = 8000,
     .resumeAtMs = 14000,
     .jitterCounts = 3},
    // The winch stops before the log does: the sweeps resting at the end,
    // still or with the encoder jittering, are the log's last.
    {.name = "BTVS_down_resting_before_STP", .logMode = qv::kLogModeDown, .from = 20.5, .ms = 16000, .stopAtMs = 14000},
    {.name = "BTVS_down_station_jitter_at_the_end",
     .logMode = qv::kLogModeDown,
     .from = 20.5,
     .ms = 16000,
     .stopAtMs = 13000,
     .jitterCounts = 3},
    // Three minutes at 21 m with the encoder swinging six counts either way,
    // and two at 22.53 m logging up with eight.
    {.name = "BTVS_down_station_at_21_m_jitter_6_counts_3_min",
     .logMode = qv::kLogModeDown,
     .from = 20.53,
     .ms = 196000,
     .resumeAtMs = 184000,
     .jitterCounts = 6,
     .stopAtCounts = 2100},
    {.name = "BTVS_up_station_beside_22_5_m_jitter_8_counts_2_min",
     .logMode = qv::kLogModeUp,
     .from = 23.27,
     .ms = 138000,
     .resumeAtMs = 126000,
     .jitterCounts = 8,
     .stopAtCounts = 2253},
    // An encoder that swings slowly: each of its three readings holds two
    // seconds, for two minutes at 21 m.
    {.name = "BTVS_down_station_at_21_m_slow_jitter_5_counts_2_min",
     .logMode = qv::kLogModeDown,
     .from = 20.53,
     .ms = 136000,
     .resumeAtMs = 124000,
     .jitterCounts = 5,
     .stopAtCounts = 2100,
     .jitterEveryMs = 2000},
    // The cable bouncing eight counts with the winch at its top speed: the
    // counter gets back in one sweep what it owed and what the winch ran
    // meanwhile, jumping past the metre it passed.
    {.name = "BTVS_down_bouncing_8_counts_at_30_m_min",
     .logMode = qv::kLogModeDown,
     .from = 20.5,
     .ms = 30000,
     .bounceEveryMs = 1090,
     .bounceCounts = 8,
     .speed = 30},
    {.name = "BTVS_up_bouncing_8_counts_at_30_m_min",
     .logMode = qv::kLogModeUp,
     .from = 36.5,
     .ms = 30000,
     .bounceEveryMs = 1090,
     .bounceCounts = 8,
     .speed = 30},
    // The winch turned 3 and 15 counts past a whole metre, at 6 m/min.
    {.name = "BTVS_down_turned_3_counts_past_21_m",
     .logMode = qv::kLogModeDown,
     .from = 20.23,
     .ms = 30000,
     .turnAtCounts = 2103,
     .speed = 6},
    {.name = "BTVS_up_turned_15_counts_past_21_m",
     .logMode = qv::kLogModeUp,
     .from = 21.77,
     .ms = 30000,
     .turnAtCounts = 2085,
     .speed = 6},
    // Stations as long as an encoder or a cable swings at one, slowly or
    // quickly, narrower than the marks' repeat distance: each metre once.
    // Readings held six seconds, eight counts either way, three minutes at
    // 21 m; ten counts either way at 21 m and three counts beside it; the
    // widest swing under the distance, 22 counts either way, each reading
    // held ten seconds, logging up.
    {.name = "BTVS_down_station_at_21_m_slow_jitter_8_counts_3_min",
     .logMode = qv::kLogModeDown,
     .from = 20.53,
     .ms = 196000,
     .resumeAtMs = 184000,
     .jitterCounts = 8,
     .stopAtCounts = 2100,
     .jitterEveryMs = 6000},
    {.name = "BTVS_down_station_at_21_m_jitter_10_counts_3_min",
     .logMode = qv::kLogModeDown,
     .from = 20.53,
     .ms = 196000,
     .resumeAtMs = 184000,
     .jitterCounts = 10,
     .stopAtCounts = 2100},
    {.name = "BTVS_down_station_beside_21_m_jitter_10_counts_3_min",
     .logMode = qv::kLogModeDown,
     .from = 20.53,
     .ms = 196000,
     .resumeAtMs = 184000,
     .jitterCounts = 10,
     .stopAtCounts = 2103},
    {.name = "BTVS_up_station_at_21_m_slow_jitter_22_counts_2_min",
     .logMode = qv::kLogModeUp,
     .from = 21.77,
     .ms = 138000,
     .resumeAtMs = 126000,
     .jitterCounts = 22,
     .stopAtCounts = 2100,
     .jitterEveryMs = 10000},
    // The winch turned 30 counts past a whole metre and went back two metres.
    {.name = "BTVS_down_turned_30_counts_past_21_m",
     .logMode = qv::kLogModeDown,
     .from = 20.23,
     .ms = 40000,
     .turnAtCounts = 2130,
     .speed = 6},
    // The winch turned 8 counts past a whole metre and stopped back over it
    // (a station overshot and put right), standing there until the log ends:
    // the metre lies within the repeat distance of the turn, marked once.
    {.name = "BTVS_down_turned_8_counts_past_21_m_standing_back_over_it",
     .logMode = qv::kLogModeDown,
     .from = 19.23,
     .ms = 40000,
     .stopAtMs = 20000,
     .turnAtCounts = 2108,
     .speed = 6},
};

class TeleviewerWinchTest : public SimulatedProgram, public ::testing::WithParamInterface<WinchCase> {};

TEST_P(TeleviewerWinchTest, EveryLabelStandsAtItsSweepsDepth) {
  const WinchCase& c = GetParam();
  logMode = c.logMode;
  chart = true;
  depthScaleIndex = 3;  // 1:100
  winchSpeed = c.speed;
  const bool turned = c.turnAtMs >= 0 || c.turnAtCounts != 0;
  oneWayWinch = !turned && c.stopAtMs < 0 && c.stopAtCounts == 0;
  TeleviewerTape tape;
  qv::sim::DataOptions options;
  options.keepDelivered = true;
  unit->SetDataOptions(options);
  if (c.bounceEveryMs > 0)
    unit->SetWinchBounce(static_cast<std::uint64_t>(c.bounceEveryMs), c.bounceCounts,
                         static_cast<std::uint64_t>(c.firstBounceMs));
  if (c.jitterCounts > 0) unit->SetStationJitter(static_cast<std::uint64_t>(c.jitterEveryMs), c.jitterCounts);
  if (c.turnAtCounts != 0) unit->WinchAt(c.turnAtCounts, false);
  if (c.stopAtCounts != 0) unit->WinchAt(c.stopAtCounts, true);
  feet = c.feet;
  // A count is a centimetre, or a twentieth of a foot.
  const double metresPerUnit = c.feet ? 0.3048 : 1.0, metresPerCount = metresPerUnit / (c.feet ? 20 : 100);
  const long unitCounts = c.feet ? 20 : 100;
  const auto counts = [&](double units) { return static_cast<int32_t>(std::lround(units * unitCounts)); };
  const int32_t start = counts(c.from);
  const bool down = c.logMode == qv::kLogModeDown;
  // The log's net way as the counter stands against where the log began.
  const auto netDown = [&] { return unit->State().depth > start; };
  // The way the engineer last drove the winch at Winch Control: the live
  // log's way, held while the winch stands.
  bool drivenDown = down;
  // A screen read as the log goes on: its labels against the sweeps the
  // unit has sent so far, and its way against the log's (WAYDOWN).
  // A log through a station runs one way; a turned one does not.
  const bool oneWay = !turned;
  // A screen in a station shows the label its run made there, if any.
  const auto checkScreen = [&](const std::string& when, CBHTVView& view, bool wayDown, bool oneWay,
                               bool inStation = false) {
    const ScreenReading screen = ReadTeleviewerScreen(view, metresPerUnit);
    const std::vector<UnitSweep> sent = DeliveredSweeps(unit->Delivered(), metresPerCount);
    // Its labels, in the order the log made their rows, each run's half
    // metres once: a piece of those the log's runs passed, whole.
    std::vector<long> shown;
    for (const auto& [line, metres] : screen.drawn) shown.push_back(std::lround(metres / metresPerCount));
    if (!view.NewestAtBottom()) std::reverse(shown.begin(), shown.end());
    const std::vector<long> runs = RunMarks(sent, unitCounts / 2, metresPerCount);
    EXPECT_NE(std::search(runs.begin(), runs.end(), shown.begin(), shown.end()), runs.end())
        << when << ": the screen's labels " << ::testing::PrintToString(shown) << " are no run of the winch's "
        << ::testing::PrintToString(runs);
    const TeleviewerCase row{.log = {.name = c.name + " " + when, .sonde = "BTVS", .logMode = c.logMode}};
    if (oneWay && !inStation) {
      ExpectScreen("view", screen, sent, row, metresPerCount);
    } else if (!inStation || !screen.drawn.empty()) {
      // A screen across a turn runs deeper downward on one leg only: each
      // label is judged by its own sweep.
      EXPECT_GE(screen.drawn.size(), inStation ? 1u : 2u) << when << ": labels drawn";
      const LabelVerdict labels = ExpectLabels(when, screen.labelled, sent, metresPerCount);
      std::string drawn;
      for (const auto& [line, metres] : screen.drawn)
        drawn += " " + std::to_string(line) + ":" + std::to_string(metres);
      std::printf(
          "labels: view (%s %s): %d of %d off the nearest sweep of their pass by up to %.3f m; drawn (line:m)%s\n",
          c.name.c_str(), when.c_str(), labels.wrong, labels.labels, labels.worst, drawn.c_str());
    }
    for (const std::string& f : ScreenWayFaults(view, wayDown))
      ADD_FAILURE() << when << ": the screen of a log run " << (wayDown ? "down" : "up") << ": " << f;
  };
  Start("BTVS");
  int reads = 0;
  // Where the counter read at the slice before (the unit's own turn shows as
  // a slice that went back against the log's way).
  int32_t lastDepth = start;
  bool unitTurned = false;
  beforeSlice = [&](int done) {
    CWinchControl* winch = g_pWinchControl;
    const int way = down ? 1 : -1;
    const int32_t depth = unit->State().depth;
    const bool turnedByItself = c.turnAtCounts != 0 && !unitTurned && way * (depth - lastDepth) < 0;
    lastDepth = depth;
    if (done == c.turnAtMs || turnedByItself) {
      // The engineer turns the winch, or follows its turn at a depth on the bar.
      unitTurned = true;
      drivenDown = !down;
      if (c.logMode == qv::kLogModeUp)
        winch->OnDown();
      else
        winch->OnUp();
    }
    if (done == c.stopAtMs) winch->OnStop();
    if (done == c.resumeAtMs) {
      // The bar's slider sets the speed again, then the way.
      winch->SpeedSlider()->setValue(winchSpeed * 1000);
      winch->OnHScroll(true);
      drivenDown = down;
      if (c.logMode == qv::kLogModeUp)
        winch->OnUp();
      else
        winch->OnDown();
    }
    CLogDoc* live = g_pActiveDoc;
    CBHTVView* view = live ? TeleviewerViewOf(*live) : nullptr;
    if (!view) return;
    // Live: a log run one way at each slice once it shows two labels, a
    // turned one ten seconds after its turn, one that stands at a station for
    // minutes in it, as the jitter goes on, and at the end.
    const bool station = c.stopAtCounts != 0 && done < c.resumeAtMs;
    const bool read = c.stopAtCounts != 0 ? done % 20000 == 0 || done == c.ms - 1000
                      : oneWay            ? done >= 6000
                                          : done == (c.turnAtMs >= 0 ? c.turnAtMs + 10000 : c.ms - 5000);
    if (!read || done == 0) return;
    ++reads;
    checkScreen("live at " + std::to_string(done) + " ms", *view, drivenDown, oneWay, station);
  };
  CLogDoc* doc = Record(start, c.ms);
  beforeSlice = nullptr;
  ASSERT_NE(doc, nullptr);
  EXPECT_GT(reads, 0) << "the screen read as the log went on";
  CBHTVView* view = TeleviewerViewOf(*doc);
  ASSERT_NE(view, nullptr);
  const bool netDownAtEnd = netDown();

  // The winch did what the row says: the log's sweeps stepped back as it
  // turned or bounced.
  std::vector<std::string> unmatched;
  const std::vector<UnitSweep> recorded =
      RecordedSweeps(doc->Engine()->DataFilePath(), DeliveredSweeps(unit->Delivered(), metresPerCount), &unmatched);
  for (const std::string& f : unmatched) ADD_FAILURE() << f;
  int against = 0;
  for (std::size_t i = 1; i < recorded.size(); ++i)
    against +=
        (recorded[i].metres < recorded[i - 1].metres) == netDownAtEnd && recorded[i].metres != recorded[i - 1].metres;
  if (c.turnAtMs >= 0) {
    EXPECT_GT(against, 100) << "sweeps logged against the log's way after the turn";
  } else if (c.bounceEveryMs > 0) {
    EXPECT_GE(against, c.ms / c.bounceEveryMs - 2) << "sweeps that stepped back";
    EXPECT_LT(against, 2 * (c.ms / c.bounceEveryMs + 1)) << "sweeps that stepped back";
  } else if (c.jitterCounts > 0) {
    EXPECT_GT(against, 5) << "sweeps that stepped back at the station";
  }
  if (c.firstBounceMs > 0) {
    bool early = false;
    for (std::size_t i = 1; i < recorded.size() && i < 5; ++i)
      early |=
          (recorded[i].metres < recorded[i - 1].metres) == netDownAtEnd && recorded[i].metres != recorded[i - 1].metres;
    EXPECT_TRUE(early) << "a sweep among the log's first stepped back";
  }
  if (c.turnAtCounts != 0) {
    std::vector<long> cm;
    for (const UnitSweep& s : recorded) cm.push_back(std::lround(s.metres / metresPerCount));
    // Within a sweep's move: the counter may turn between two sweeps.
    const long farthest = down ? *std::max_element(cm.begin(), cm.end()) : *std::min_element(cm.begin(), cm.end());
    EXPECT_LE(std::labs(farthest - c.turnAtCounts), std::lround(std::ceil(c.speed / 60.0 * 0.05 / metresPerCount)))
        << "where the winch turned: " << farthest;
  }
  if (c.stopAtMs >= 0 || c.stopAtCounts != 0) {
    // The sweeps at the station, and at the end when the winch stood there.
    int resting = 0;
    for (std::size_t i = 1; i < recorded.size(); ++i) resting += recorded[i].metres == recorded[i - 1].metres;
    EXPECT_GT(resting, 10) << "sweeps the log recorded with the winch at rest";
  }

  // The winch stopped before the log: the way it last ran holds.
  checkScreen("at STP", *view, drivenDown, oneWay);
  // The rest of the chart goes out after the stop.
  ASSERT_TRUE(ChartsEnded());
  const TeleviewerTape::Verdict paper = tape.Check(recorded, metresPerUnit, LabelTolerance(metresPerCount));
  std::printf("paper: %s: %d sweeps recorded, %d rows printed, %d lost, %d margin numbers, %d off by up to %.2f m\n",
              c.name.c_str(), paper.recorded, paper.printed, paper.lost, paper.numbers.labels, paper.numbers.wrong,
              paper.numbers.worst);
  for (const std::string& f : paper.faults) ADD_FAILURE() << "chart (" << c.name << "): " << f;
  if (paper.numbers.wrong == 0)
    for (const std::string& f :
         LabelMovesUnseen(paper.numbered, recorded, LabelTolerance(metresPerCount), metresPerCount))
      ADD_FAILURE() << "chart (" << c.name << "): " << f;
  EXPECT_GE(paper.numbers.labels, 2) << "margin numbers on the chart";
  // Each run's whole metres, once each, in the order the log passed them.
  std::vector<long> metres;
  for (long m : RunMarks(recorded, unitCounts, metresPerCount)) metres.push_back(m / unitCounts);
  // The chart lays a number over the 8 rows after its tick: a unit the log
  // reached within its last 8 sweeps (or on the sweep before) may have its
  // number cut by the log's end, and the paper's reader does not read it.
  std::vector<long> cut = metres;
  bool mayBeCut = false;
  if (!cut.empty()) {
    const long last = cut.back() * unitCounts;
    std::size_t reached = 0;
    for (std::size_t i = 1; i < recorded.size(); ++i) {
      const long a = std::lround(recorded[i - 1].metres / metresPerCount) - last,
                 b = std::lround(recorded[i].metres / metresPerCount) - last;
      if (b == 0 || (a < 0) != (b < 0)) reached = i;
    }
    mayBeCut = recorded.size() - reached <= 9;
    cut.pop_back();
  }
  const auto expectNumbers = [&](const std::vector<long>& read, const char* what) {
    if (mayBeCut && read == cut) return;
    EXPECT_EQ(read, metres) << what << " against the metres the winch's runs passed";
  };
  expectNumbers(paper.read, "the chart's margin numbers");

  // The replay of the recorded file, over the whole log: on its own paper,
  // every sweep the log recorded, through the turn, in recorded order, each
  // margin number at its sweep's depth; its screen at the end of the data.
  TeleviewerTape replayTape;
  replayChart = true;
  bool replayed = false;
  CLogDoc* replay = ReplayToEnd(doc, [&](CLogDoc& r) {
    CBHTVView* v = TeleviewerViewOf(r);
    if (!v) return;
    replayed = true;
    checkScreen("in the replay", *v, netDownAtEnd, oneWay);
  });
  ASSERT_NE(replay, nullptr);
  EXPECT_TRUE(replayed);
  // The replay's chart ended at the end of its data; the rewound replay
  // begins another.
  ASSERT_TRUE(ChartsEnded(1));
  const TeleviewerTape::Verdict again = replayTape.Check(recorded, metresPerUnit, LabelTolerance(metresPerCount));
  std::printf("replay: %s: %d sweeps recorded, %d rows printed, %d lost, %d margin numbers, %d off by up to %.2f m\n",
              c.name.c_str(), again.recorded, again.printed, again.lost, again.numbers.labels, again.numbers.wrong,
              again.numbers.worst);
  for (const std::string& f : again.faults) ADD_FAILURE() << "replay's chart (" << c.name << "): " << f;
  if (again.numbers.wrong == 0)
    for (const std::string& f :
         LabelMovesUnseen(again.numbered, recorded, LabelTolerance(metresPerCount), metresPerCount))
      ADD_FAILURE() << "replay's chart (" << c.name << "): " << f;
  EXPECT_GE(again.numbers.labels, 2) << "margin numbers on the replay's chart";
  expectNumbers(again.read, "the replay's margin numbers");

  // The replay's page: printed from the whole log in reading order (a log
  // whose header ends above its start from its last sweep back), its depth
  // labels are the whole metres the winch's runs passed, each once a run.
  CBHTVView* replayView = TeleviewerViewOf(*replay);
  ASSERT_NE(replayView, nullptr);
  const std::string out = (folder / "print").string();
  std::filesystem::create_directories(out);
  const std::string pdf =
      PrintCurveToPdf(replayView->PagePrinter(), replayView->Curves(), 1, out, replayView->window());
  ASSERT_FALSE(pdf.empty()) << "the log printed";
  // The depth column's labels: the trailer's first line names the depth the
  // log ended at ("Depth: 21.00 m"), which is no label of the strip.
  std::vector<long> printed;
  QString before;
  for (const QString& word : QString::fromStdString(RunTool("pdftotext", {QString::fromStdString(pdf), "-"}))
                                 .split(QRegularExpression("\\s+"))) {
    if (before != QStringLiteral("Depth:") && QRegularExpression("^\\d+\\.00$").match(word).hasMatch())
      printed.push_back(std::lround(word.toDouble()));
    before = word;
  }
  HeaderInfo closed;
  ASSERT_EQ(ReadHeaderInfo(replay->Engine()->DataFilePath(), &closed), 1);
  std::vector<long> passed = metres;
  if (closed.EndDepth < closed.Startdepth) std::reverse(passed.begin(), passed.end());
  std::string labels;
  for (long m : printed) labels += " " + std::to_string(m);
  // Every sweep the log recorded is its quarter of a millimetre of the
  // strip, however many pages it runs over: at the 300 dots an inch it was
  // printed at, to the dot.
  const int strip = TeleviewerPageStripRows(pdf);
  const double rows = static_cast<double>(recorded.size()) * 0.25 / 25.4 * 300;
  std::printf("page: %s: %d strip rows for %zu sweeps (%.0f), labels%s\n", c.name.c_str(), strip, recorded.size(), rows,
              labels.c_str());
  EXPECT_NEAR(strip, rows, 0.5) << "the page's strip against the sweeps the log recorded";
  EXPECT_EQ(printed, passed) << "the page's depth labels against the whole metres the winch's runs passed";
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

INSTANTIATE_TEST_SUITE_P(Logs, TeleviewerWinchTest, ::testing::ValuesIn(kWinchCases),
                         [](const ::testing::TestParamInfo<WinchCase>& info) { return info.param.name; });

// The winch turned a count or two past a whole unit (21 m, or 121 ft, away
// from the surface at the faster count of a log in feet) at each of its
// speeds, logging down and up: where no sweep lies on the unit either way
// (the counter jumps over it, turns, and jumps back over it), its number
// and label are made once, on the sweep nearest it, and the way back marks
// the ground it goes back over beyond the repeat distance. The log runs
// 0.8 m to the turn and back past its start, half a metre beyond it five
// seconds before it ends, where the live screen is read.
std::vector<WinchCase> TurnCases() {
  std::vector<WinchCase> out;
  for (const bool feet : {false, true})
    for (const bool down : {true, false})
      for (const int speed : {6, 12, 15, 18, 24, 30}) {
        const double metresPerUnit = feet ? 0.3048 : 1.0;
        const int unitCounts = feet ? 20 : 100, past = speed % 4 == 0 ? 2 : 1, unit = feet ? 121 : 21;
        const int way = down ? 1 : -1;
        WinchCase c;
        c.name = std::string("BTVS_") + (down ? "down" : "up") + "_turned_" + std::to_string(past) + "_past_" +
                 std::to_string(unit) + (feet ? "_ft" : "_m") + "_at_" + std::to_string(speed) + "_m_min";
        c.logMode = down ? qv::kLogModeDown : qv::kLogModeUp;
        c.from = unit - way * 0.8 / metresPerUnit;
        c.turnAtCounts = unit * unitCounts + way * past;
        c.speed = speed;
        c.feet = feet;
        // The winch's speed in steps of 6 m/min (tens of counts a second):
        // 0.8 m there, 1.8 m back and five seconds more, and a second, in
        // whole seconds.
        const int runs = std::max(6, speed / 6 * 6);
        const double metres = 0.8 + 1.8 + runs * 5.0 / 60;
        c.ms = static_cast<int>(std::ceil(metres / runs * 60 + 1)) * 1000;
        out.push_back(c);
      }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Turns, TeleviewerWinchTest, ::testing::ValuesIn(TurnCases()),
                         [](const ::testing::TestParamInfo<WinchCase>& info) { return info.param.name; });

// ---- a window of the log replayed

// A televiewer log recorded one way at the winch's normal or top speed, and
// replayed over windows the user types into the replay settings: one inside
// the log, one from its start, one to its end. Each window's screen, chart
// and page hold its sweeps alone, from the first that reached its start to
// the one that reached its end, and every depth label on the screen and
// every margin number on the chart stands on the sweep of its pass nearest
// the depth it names, as the unit sent it; every label on the page stands
// beside the sweep the page of the whole log puts it at.
struct WindowCase {
  std::string name;
  int logMode;
  double from, to;  // metres: where the log runs
  int speed;        // m/min
};

void PrintTo(const WindowCase& c, std::ostream* os) {
  *os << c.name;
}

const WindowCase kWindowCases[] = {
    {"BTVS_down", qv::kLogModeDown, 10.5, 16.5, 12},
    {"BTVS_down_30m_min", qv::kLogModeDown, 10.5, 16.5, 30},
    {"BTVS_up", qv::kLogModeUp, 16.5, 10.5, 12},
    {"BTVS_up_30m_min", qv::kLogModeUp, 16.5, 10.5, 30},
};

// The sweeps of RECORDED a window FROM .. TO (metres; NaN: the log's end)
// holds, as indices [first, end): from the first that reached its start to
// the first that reached its end.
std::pair<std::size_t, std::size_t> WindowSweeps(const std::vector<UnitSweep>& recorded, double from, double to,
                                                 bool down) {
  const auto reaching = [&](double metres) {
    return std::find_if(recorded.begin(), recorded.end(), [&](const UnitSweep& s) {
      return std::isnan(metres) || (down ? s.metres >= metres - 0.001 : s.metres <= metres + 0.001);
    });
  };
  const auto first = reaching(from);
  const auto last = std::isnan(to) ? recorded.end() - 1 : reaching(to);
  if (first == recorded.end() || last == recorded.end() || last < first) return {0, 0};
  return {static_cast<std::size_t>(first - recorded.begin()), static_cast<std::size_t>(last - recorded.begin()) + 1};
}

// A printed page of a televiewer log: the y (points) of each depth label on
// it, and the rows of its amplitude strip.
struct TeleviewerPage {
  std::map<std::string, double> labels;
  int rows = 0;
};

TeleviewerPage PrintTeleviewerPage(CBHTVView& view, const std::string& folder) {
  std::filesystem::create_directories(folder);
  const std::string pdf = PrintCurveToPdf(view.PagePrinter(), view.Curves(), 1, folder, view.window());
  TeleviewerPage page;
  page.rows = TeleviewerPageStripRows(pdf);
  static const QRegularExpression word(
      QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\" [^>]*>([0-9]+\\.00)</word>"));
  const std::string bbox = RunTool("pdftotext", {"-bbox", QString::fromStdString(pdf), "-"});
  for (auto it = word.globalMatch(QString::fromStdString(bbox)); it.hasNext();) {
    const auto m = it.next();
    page.labels[m.captured(2).toStdString()] = m.captured(1).toDouble();
  }
  return page;
}

class TeleviewerWindowTest : public SimulatedProgram, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(TeleviewerWindowTest, EveryLabelAndNumberStandsOnItsSweep) {
  const WindowCase& c = GetParam();
  const bool down = c.logMode == qv::kLogModeDown;
  logMode = c.logMode;
  winchSpeed = c.speed;
  qv::sim::DataOptions options;
  options.keepDelivered = true;
  unit->SetDataOptions(options);
  Start("BTVS");
  const auto counts = [](double metres) { return static_cast<int32_t>(std::lround(metres * 100)); };
  CLogDoc* doc = Record(counts(c.from), static_cast<int>(std::abs(counts(c.to) - counts(c.from)) * 600 / c.speed));
  ASSERT_NE(doc, nullptr);
  std::vector<std::string> unmatched;
  const std::vector<UnitSweep> recorded =
      RecordedSweeps(doc->Engine()->DataFilePath(), DeliveredSweeps(unit->Delivered(), 0.01), &unmatched);
  for (const std::string& f : unmatched) ADD_FAILURE() << f;
  ASSERT_GT(recorded.size(), 100u) << "sweeps recorded";

  // Inside the log, from its start, to its end (NaN: as the settings offer
  // it). A window starts on the depth of a sweep that moved the most counts
  // of those about its start: a start taken a sweep off then puts every row
  // off by that whole move.
  const double way = down ? 1 : -1;
  const auto onSweep = [&](double metres) {
    std::size_t best = 1;
    double most = -1;
    for (std::size_t i = 1; i < recorded.size(); ++i) {
      const double moved = std::abs(recorded[i].metres - recorded[i - 1].metres);
      if (std::abs(recorded[i].metres - metres) < 0.05 && moved > most + 0.001) best = i, most = moved;
    }
    return recorded[best].metres;
  };
  const std::pair<double, double> windows[] = {
      {NAN, NAN},
      {onSweep(c.from + way * 0.57), c.to - way * 0.57},
      {NAN, c.from + way * 2.53},
      {onSweep(c.from + way * 2.53), NAN},
  };
  replayChart = true;
  CLogDoc* last = doc;
  TeleviewerPage whole;
  int printed = 0;
  for (const auto& [from, to] : windows) {
    SCOPED_TRACE("the window " + std::to_string(from) + " to " + std::to_string(to));
    replayFrom = from;
    replayTo = to;
    const auto [first, end] = WindowSweeps(recorded, from, to, down);
    const std::vector<UnitSweep> held(recorded.begin() + static_cast<std::ptrdiff_t>(first),
                                      recorded.begin() + static_cast<std::ptrdiff_t>(end));
    ASSERT_GT(held.size(), 50u) << "sweeps in the window";
    TeleviewerTape tape;
    ScreenReading screen;
    last = ReplayToEnd(last, [&](CLogDoc& r) {
      if (CBHTVView* v = TeleviewerViewOf(r)) screen = ReadTeleviewerScreen(*v, 1.0);
    });
    ASSERT_NE(last, nullptr);
    EXPECT_GE(screen.labelled.size(), 3u) << "labels on the screen";
    for (const std::string& f : LabelOrderFaults(screen.drawn)) ADD_FAILURE() << "screen: " << f;
    ExpectLabels("screen", screen.labelled, recorded, 0.01);
    // The paper holds the window's sweeps, in order, none besides, once the
    // chart's end has gone out (the rewound replay begins another chart).
    ASSERT_TRUE(ChartsEnded(1));
    const TeleviewerTape::Verdict paper = tape.Check(held, 1.0, LabelTolerance(0.01));
    for (const std::string& f : paper.faults) ADD_FAILURE() << "chart: " << f;
    if (paper.numbers.wrong == 0)
      for (const std::string& f : LabelMovesUnseen(paper.numbered, held, LabelTolerance(0.01), 0.01))
        ADD_FAILURE() << "chart: " << f;
    EXPECT_GE(paper.numbered.size(), 2u) << "margin numbers on the chart";
    // The page: a quarter millimetre of strip for each of the window's
    // sweeps (at 300 dots an inch), and each label as far up the page as the
    // whole log's page prints sweeps above the window's (a log recorded up
    // runs from its end back), to the dot.
    CBHTVView* view = TeleviewerViewOf(*last);
    ASSERT_NE(view, nullptr);
    const TeleviewerPage page = PrintTeleviewerPage(*view, (folder / ("print" + std::to_string(printed++))).string());
    if (std::isnan(from) && std::isnan(to)) whole = page;
    constexpr double kSweep = 0.25 / 25.4 * 72, kDot = 72.0 / 300;
    EXPECT_NEAR(page.rows, static_cast<double>(held.size()) * 0.25 / 25.4 * 300, 0.5)
        << "the page's strip against the window's sweeps";
    EXPECT_GE(page.labels.size(), 3u) << "labels on the page";
    const std::size_t above = down ? first : recorded.size() - end;
    for (const auto& [label, y] : page.labels) {
      ASSERT_TRUE(whole.labels.contains(label)) << label << " is on no page of the whole log";
      EXPECT_NEAR(whole.labels.at(label) - y, static_cast<double>(above) * kSweep, kDot) << "page: " << label;
    }
  }
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

INSTANTIATE_TEST_SUITE_P(Logs, TeleviewerWindowTest, ::testing::ValuesIn(kWindowCases),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

// ---- the way of a log from its first row

// A televiewer log started with the winch stopped, whose winch then first
// goes ten centimetres against the log's way and whose cable bounces back
// early in its run; and one started with the winch running the log's way,
// slowly, whose cable bounces thirty centimetres back among its first
// sweeps and again later. The live
// log (the wizard's asynchronous mode, which runs either way) shows the way
// the engineer drives the winch at Winch Control, at every turn of the event
// loop from its first while it drives it, by the view and by its picture,
// and at its stop; its replay, whose range runs the log's way, shows that
// way from its first row, at every turn of the event loop as it plays and at
// its end, as the replay bar names it, its labels as drawn deeper downward;
// so does a replay of the log's first five centimetres the log's way, where
// the log lay shallower (or deeper) against its way than its way.
struct StartCase {
  std::string name;
  int logMode;
  double from;                // metres
  bool winchRunning = false;  // at REC (else stopped there)
};

void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.name;
}

const StartCase kStartCases[] = {
    {"BTVS_down_started_at_rest", qv::kLogModeDown, 20.5},
    {"BTVS_up_started_at_rest", qv::kLogModeUp, 26.5},
    {"BTVS_down_started_running", qv::kLogModeDown, 20.5, true},
    {"BTVS_up_started_running", qv::kLogModeUp, 26.5, true},
};

class TeleviewerStartTest : public SimulatedProgram, public ::testing::WithParamInterface<StartCase> {};

TEST_P(TeleviewerStartTest, TheScreenShowsTheLogsWayFromItsFirstRow) {
  const StartCase& c = GetParam();
  const bool down = c.logMode == qv::kLogModeDown;
  logMode = c.logMode;
  oneWayWinch = false;
  qv::sim::DataOptions options;
  options.keepDelivered = true;
  unit->SetDataOptions(options);
  // At rest at REC: once, 0.8 s into the winch's moving (0.3 s into its run
  // the log's way). Running, at 6 m/min: thirty centimetres back 0.2 s into
  // it, among the log's first sweeps, and every 2.9 s on; the log goes on
  // for the rest of its 1.4 m.
  int ms = 10000;
  if (c.winchRunning) {
    winchSpeed = 6;
    ms = 14000;
    unit->SetWinchBounce(2900, 30, 200);
  } else {
    unit->SetWinchBounce(1000000, 6, 800);
  }
  Start("BTVS");
  // The way the engineer drives the winch as each slice of the log runs
  // (none: stopped). With the winch stopped at REC, two seconds on it runs
  // half a second against the log's way at the slider's 12 m/min, then the
  // log's way.
  std::optional<bool> drivenDown = down;
  // The way driven in each slice so far. A screen row waits for the marks
  // of the sweeps after it (up to twice the marker's wait: two seconds of
  // sweeps, four slices), and the screen shows the way of its newest row:
  // the way driven while that row was recorded.
  std::vector<std::optional<bool>> drivenInSlice;
  constexpr std::size_t kRowLagSlices = 4;
  int judged = 0, pictures = 0;
  beforeSlice = [&](int done) {
    CLogDoc* live = g_pActiveDoc;
    CBHTVView* view = live ? TeleviewerViewOf(*live) : nullptr;
    const std::size_t from = drivenInSlice.size() > kRowLagSlices ? drivenInSlice.size() - kRowLagSlices : 0;
    const bool settled = !drivenInSlice.empty() &&
                         std::all_of(drivenInSlice.begin() + static_cast<std::ptrdiff_t>(from), drivenInSlice.end(),
                                     [&](const std::optional<bool>& d) { return d == drivenDown; });
    if (view && done > 0 && drivenDown && settled && view->ShownTake() != 0) {
      // The screen as the slice left it (once it shows rows), the winch's
      // way since the rows it can show were recorded.
      bool read = false;
      for (const std::string& f : ScreenWayFaults(*view, *drivenDown, &read))
        ADD_FAILURE() << "live at " << done << " ms: " << f;
      ++judged;
      pictures += read;
    }
    if (c.winchRunning) return;
    CWinchControl* winch = g_pWinchControl;
    if (done == 0) {
      winch->OnStop();
      drivenDown.reset();
    }
    if (done == 2000) {
      winch->SpeedSlider()->setValue(winchSpeed * 1000);
      winch->OnHScroll(true);
      down ? winch->OnUp() : winch->OnDown();
      drivenDown = !down;
    }
    if (done == 2500) {
      down ? winch->OnDown() : winch->OnUp();
      drivenDown = down;
    }
  };
  const auto judgeSlice = beforeSlice;
  beforeSlice = [&](int done) {
    judgeSlice(done);
    drivenInSlice.push_back(drivenDown);
  };
  const int32_t start = static_cast<int32_t>(std::lround(c.from * 100));
  CLogDoc* doc = Record(start, ms);
  beforeSlice = nullptr;
  ASSERT_NE(doc, nullptr);
  EXPECT_GT(judged, 10) << "live screens judged";
  EXPECT_GT(pictures, 0) << "live pictures that told their way";
  const int way = down ? 1 : -1;
  EXPECT_GT(way * (unit->State().depth - start), 100) << "the log's way, a metre and more";

  // The log as recorded: at rest first (or running), then its first move
  // against its way, and a sweep stepping back against it once the winch
  // ran its way.
  std::vector<std::string> unmatched;
  const std::vector<UnitSweep> recorded =
      RecordedSweeps(doc->Engine()->DataFilePath(), DeliveredSweeps(unit->Delivered(), 0.01), &unmatched);
  for (const std::string& f : unmatched) ADD_FAILURE() << f;
  ASSERT_GT(recorded.size(), 100u);
  std::size_t firstMove = 1;
  while (firstMove < recorded.size() && recorded[firstMove].metres == recorded[0].metres) ++firstMove;
  ASSERT_LT(firstMove, recorded.size());
  if (c.winchRunning) {
    // The counter stepping back as the log begins: a reading among its first
    // lies behind the one before it, or behind where the counter stood at REC.
    EXPECT_EQ(firstMove, 1u) << "the winch ran from the log's first sweep";
    bool early = false;
    double before = c.from;
    for (std::size_t i = 0; i < 5; ++i) {
      early = early || way * (recorded[i].metres - before) < -0.005;
      before = recorded[i].metres;
    }
    EXPECT_TRUE(early) << "a reading among the log's first against its way";
  } else {
    EXPECT_GT(firstMove, 20u) << "sweeps at rest before the winch moved";
    EXPECT_LT(way * (recorded[firstMove].metres - recorded[0].metres), 0) << "the first move against the log's way";
  }
  double against = 0;  // metres: the farthest against the log's way from its start
  bool bounced = false, onItsWay = false;
  for (std::size_t i = firstMove; i < recorded.size(); ++i) {
    const double step = way * (recorded[i].metres - recorded[i - 1].metres);
    against = std::min(against, way * (recorded[i].metres - recorded[0].metres));
    bounced = bounced || (onItsWay && step < -0.03);
    onItsWay = onItsWay || step > 0;
  }
  if (!c.winchRunning) {
    EXPECT_LE(against, -0.08) << "ten centimetres against the log's way";
  }
  EXPECT_TRUE(bounced) << "the cable bounced back against the log's way";

  CBHTVView* live = TeleviewerViewOf(*doc);
  ASSERT_NE(live, nullptr);
  for (const std::string& f : ScreenWayFaults(*live, down)) ADD_FAILURE() << "the live screen at the stop: " << f;

  // The screen of a replay as it is read: its way, the replay bar's, and
  // its labels deeper down the screen.
  int seen = 0, labelled = 0;
  const auto judge = [&](CLogDoc& r, const char* when) {
    CBHTVView* v = TeleviewerViewOf(r);
    if (!v) return;
    ++seen;
    for (const std::string& f : ScreenWayFaults(*v, down)) ADD_FAILURE() << when << ": " << f;
    if (CReplayControl* bar = g_pReplayControl) {
      EXPECT_EQ(bar->Button(ID_REPLAY_DATA)->text(), down ? "DN" : "UP") << when;
    }
    auto labels = v->DepthLabels();
    std::sort(labels.begin(), labels.end());
    for (std::size_t i = 1; i < labels.size(); ++i, ++labelled)
      EXPECT_GT(labels[i].second, labels[i - 1].second) << when << ": the label at line " << labels[i].first;
  };
  const auto playing = [&](CLogDoc& r) { judge(r, "in the replay"); };
  CLogDoc* replay = ReplayToEnd(
      doc, [&](CLogDoc& r) { judge(r, "at the replay's end"); }, {}, playing);
  ASSERT_NE(replay, nullptr);
  EXPECT_GT(seen, 1);
  EXPECT_GT(labelled, 0) << "labels drawn";

  // The log's first five centimetres its way, a window of the replay
  // settings: the log went farther against its way within it.
  replayFrom = c.from;
  replayTo = c.from + way * 0.05;
  seen = 0;
  replay = ReplayToEnd(
      replay, [&](CLogDoc& r) { judge(r, "at the window's end"); }, {},
      [&](CLogDoc& r) { judge(r, "in the window"); });
  ASSERT_NE(replay, nullptr);
  EXPECT_GT(seen, 0);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

INSTANTIATE_TEST_SUITE_P(Logs, TeleviewerStartTest, ::testing::ValuesIn(kStartCases),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

}  // namespace
}  // namespace qvtest
