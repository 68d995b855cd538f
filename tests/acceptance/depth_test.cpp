// One true depth in every output of every log: for each tool type of the
// shipped sonde database, short logs recorded down and up on the simulated
// unit through beds of the simulated well, and every channel read back from
// each output of the log: the view's rows, the chart recorder's paper, the
// printed page (PDF, through poppler), the LAS export (through las-js) and a
// replay of the log. Each output's whole curve is lined up with what the
// channel's sensor recorded (depth_oracle.h): it lies at the formation's
// depth, within what the output resolves (a record, half the channel's
// filter, a line of paper).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "app/ui/bars.h"
#include "app/ui/pemmaro_app.h"
#include "core/globals.h"
#include "logdoc/replayctl/replay_control.h"
#include "logdoc/replayui/ask_replay.h"
#include "logdoc/replayui/replay_dlg.h"
#include "logtools/engine/depth_shift.h"
#include "logtools/engine/merge.h"
#include "logview/chart_hold.h"
#include "platform/files/paths.h"
#include "print/ui/printer_error.h"
#include "tests/acceptance/chart_raster.h"
#include "tests/acceptance/chart_row_probe.h"
#include "tests/acceptance/depth_case.h"
#include "tests/acceptance/depth_oracle.h"
#include "tests/acceptance/depth_outputs.h"
#include "tests/acceptance/depth_waveform_outputs.h"
#include "tests/acceptance/simulated_program.h"
#include "tests/support/chart_ends.h"
#include "tests/support/paper_fifo.h"
#include "tests/support/pass_on_recorder.h"
#include "tools/cementbond/cement_bond_doc.h"
#include "tools/cementbond/cement_bond_view.h"
#include "tools/sonic/sonic_view.h"
#include "tools/waveform/waveform_chart.h"
#include "tools/waveform/waveform_log.h"

namespace qvtest {
namespace {

// The table: a row per tool type and direction, then the paths a log takes
// besides. The beds are those of the default well
// (devices/simulator/unit/well.cpp): the curve logs run in open hole below
// the casing shoe at 24 m, where shale gives way to sand at 30 m and sand to
// shale at 37 m; the cement-bond logs run in the pipe, free down to 10 m and
// bonded over the next 3 m, across the sand-shale boundary at 13 m; the
// full-wave logs across the shale-sand boundary at 59 m.
const DepthCase kCases[] = {
    {"KSTQ_down", "KSTQ", qv::kLogModeDown, 26.0, 37.5, kAllCurveOutputs},
    {"KSTQ_up", "KSTQ", qv::kLogModeUp, 37.5, 27.0, kAllCurveOutputs},
    {"TWCH_down", "TWCH", qv::kLogModeDown, 26.0, 38.5, kAllCurveOutputs},
    {"TWCH_up", "TWCH", qv::kLogModeUp, 37.5, 27.0, kAllCurveOutputs},
    // The sonic log has no chart.
    {"SONQ_down", "SONQ", qv::kLogModeDown, 25.0, 37.0, kAllCurveOutputs & ~kChart},
    {"SONQ_up", "SONQ", qv::kLogModeUp, 35.0, 26.0, kAllCurveOutputs & ~kChart},
    // A waveform view shows the last 5.4 m of a log.
    {"FWSS_down", "FWSS", qv::kLogModeDown, 54.0, 64.9, kAllCurveOutputs},
    {"FWSS_up", "FWSS", qv::kLogModeUp, 64.5, 56.0, kAllCurveOutputs},
    {"CBLS_down", "CBLS", qv::kLogModeDown, 6.5, 17.4, kAllCurveOutputs},
    {"CBLS_up", "CBLS", qv::kLogModeUp, 16.0, 8.5, kAllCurveOutputs},
    // The same logs with the system depth step at 5 cm: a record every fifth
    // count of the depth counter.
    {"KSTQ_down_5cm_step", "KSTQ", qv::kLogModeDown, 26.0, 37.5, kAllCurveOutputs, 50},
    {"KSTQ_up_5cm_step", "KSTQ", qv::kLogModeUp, 37.5, 27.0, kAllCurveOutputs, 50},
    {"TWCH_down_5cm_step", "TWCH", qv::kLogModeDown, 26.0, 38.5, kAllCurveOutputs, 50},
    {"TWCH_up_5cm_step", "TWCH", qv::kLogModeUp, 37.5, 27.0, kAllCurveOutputs, 50},
    {"SONQ_down_5cm_step", "SONQ", qv::kLogModeDown, 25.0, 37.0, kAllCurveOutputs & ~kChart, 50},
    {"SONQ_up_5cm_step", "SONQ", qv::kLogModeUp, 35.0, 26.0, kAllCurveOutputs & ~kChart, 50},
    {"FWSS_down_5cm_step", "FWSS", qv::kLogModeDown, 54.0, 64.9, kAllCurveOutputs, 50},
    {"FWSS_up_5cm_step", "FWSS", qv::kLogModeUp, 64.5, 56.0, kAllCurveOutputs, 50},
    {"CBLS_down_5cm_step", "CBLS", qv::kLogModeDown, 6.5, 17.4, kAllCurveOutputs, 50},
    {"CBLS_up_5cm_step", "CBLS", qv::kLogModeUp, 16.0, 8.5, kAllCurveOutputs, 50},
    // Feet: a count is 0.05 ft, the scale 1:120.
    {"KSTQ_down_feet", "KSTQ", qv::kLogModeDown, 86.0, 123.0, kAllCurveOutputs, 10, 120, true},
    {"TWCH_up_feet", "TWCH", qv::kLogModeUp, 123.0, 89.0, kAllCurveOutputs, 10, 120, true},
    // The finest and a coarse depth scale, on the screen, the chart and the page.
    // At 1:20 the screen holds the last 2 m of each channel: the log stops
    // where that stretch holds the 37 m boundary for every sensor.
    {"KSTQ_down_1to20", "KSTQ", qv::kLogModeDown, 33.0, 39.0, kAllCurveOutputs, 10, 20},
    {"TWCH_up_1to500", "TWCH", qv::kLogModeUp, 37.5, 27.0, kAllCurveOutputs, 10, 500},
    // Time logs of the waveform sondes, the winch at its top speed so that
    // each sensor passes a bed boundary (the cement-bond sonde the bond's
    // ends at 10 m and 13 m, the full-wave sonde the sand at 59 m) in the
    // few seconds the log's page is long: the page prints every record's
    // readings, the last one included.
    {.name = "CBLS_time_page",
     .sonde = "CBLS",
     .logMode = qv::kLogModeTime,
     .from = 9.0,
     .to = 15.0,
     .outputs = kPage,
     .winchSpeed = 30},
    {.name = "FWSS_time_page",
     .sonde = "FWSS",
     .logMode = qv::kLogModeTime,
     .from = 56.0,
     .to = 62.0,
     .outputs = kPage,
     .winchSpeed = 30},
    // The beds at 30 m within the first metres of the log: the deep end of a
    // log recorded up, the shallow start of one recorded down (the sondes'
    // deepest sensors start above them).
    {"KSTQ_up_deep_end", "KSTQ", qv::kLogModeUp, 31.5, 25.0, kAllCurveOutputs},
    {"TWCH_down_shallow_start", "TWCH", qv::kLogModeDown, 30.2, 38.5, kAllCurveOutputs},
    // A user function whose outputs are the sonde's channels as they come:
    // its curves hold the log's readings, and nothing where the log has none.
    {.name = "KSTQ_down_user_function",
     .sonde = "KSTQ",
     .logMode = qv::kLogModeDown,
     .from = 26.0,
     .to = 37.5,
     .outputs = kView | kPage | kLas,
     .userFunction = true},
    // The log tools on the closed log, and what is read back of it after.
    {.name = "KSTQ_down_merged",
     .sonde = "KSTQ",
     .logMode = qv::kLogModeDown,
     .from = 26.0,
     .to = 37.5,
     .outputs = kLas | kReplay | kPage,
     .after = Afterwards::kMerge},
    {.name = "KSTQ_up_merged",
     .sonde = "KSTQ",
     .logMode = qv::kLogModeUp,
     .from = 37.5,
     .to = 27.0,
     .outputs = kLas | kReplay | kPage,
     .after = Afterwards::kMerge},
    {.name = "TWCH_down_merged",
     .sonde = "TWCH",
     .logMode = qv::kLogModeDown,
     .from = 26.0,
     .to = 38.5,
     .outputs = kLas | kReplay | kPage,
     .after = Afterwards::kMerge},
    {.name = "KSTQ_down_log_shifted",
     .sonde = "KSTQ",
     .logMode = qv::kLogModeDown,
     .from = 26.0,
     .to = 37.5,
     .outputs = kLas | kReplay | kPage,
     .after = Afterwards::kShiftLog,
     .amount = 0.5},
    {.name = "TWCH_up_log_shifted",
     .sonde = "TWCH",
     .logMode = qv::kLogModeUp,
     .from = 37.5,
     .to = 27.0,
     .outputs = kLas | kReplay | kPage,
     .after = Afterwards::kShiftLog,
     .amount = -0.4},
    {.name = "KSTQ_up_channel_shifted",
     .sonde = "KSTQ",
     .logMode = qv::kLogModeUp,
     .from = 37.5,
     .to = 27.0,
     .outputs = kLas | kReplay | kPage,
     .after = Afterwards::kShiftChannel,
     .amount = 0.3},
    {.name = "TWCH_down_channel_shifted",
     .sonde = "TWCH",
     .logMode = qv::kLogModeDown,
     .from = 26.0,
     .to = 38.5,
     .outputs = kLas | kReplay | kPage,
     .after = Afterwards::kShiftChannel,
     .amount = -0.3},
    // A recorder killed while logging leaves a header without an end depth.
    {.name = "KSTQ_down_cut_off",
     .sonde = "KSTQ",
     .logMode = qv::kLogModeDown,
     .from = 26.0,
     .to = 37.5,
     .outputs = kLas | kReplay | kPage,
     .after = Afterwards::kCutOff},
    {.name = "TWCH_up_cut_off",
     .sonde = "TWCH",
     .logMode = qv::kLogModeUp,
     .from = 37.5,
     .to = 27.0,
     .outputs = kLas | kReplay | kPage,
     .after = Afterwards::kCutOff},
    // The header's sonde length against the database's: shorter than the
    // deepest sensor's offset (KSTQ 250 cm, its N64 170 cm; TWCH 320 cm, its
    // CAL 280 cm), and longer.
    {.name = "KSTQ_up_header_sonde_150",
     .sonde = "KSTQ",
     .logMode = qv::kLogModeUp,
     .from = 37.5,
     .to = 27.0,
     .outputs = kLas | kReplay | kPage,
     .after = Afterwards::kSondeLength,
     .amount = 150},
    {.name = "TWCH_down_header_sonde_250",
     .sonde = "TWCH",
     .logMode = qv::kLogModeDown,
     .from = 26.0,
     .to = 38.5,
     .outputs = kLas | kReplay | kPage,
     .after = Afterwards::kSondeLength,
     .amount = 250},
    {.name = "KSTQ_down_header_sonde_400",
     .sonde = "KSTQ",
     .logMode = qv::kLogModeDown,
     .from = 26.0,
     .to = 37.5,
     .outputs = kLas | kReplay | kPage,
     .after = Afterwards::kSondeLength,
     .amount = 400},
};

// The table, then the waveform logs' charts at the finest scale, 1:20 (a
// line of paper is a quarter of a millimetre, the screen holds half a metre
// of each curve): each of the table's waveform logs again, on the chart alone,
// with a display that keeps up and with one held up for twenty and for forty
// seconds while the log goes on. The paper holds every curve from its first
// reading to its last all the same.
std::vector<DepthCase> Cases() {
  std::vector<DepthCase> all(std::begin(kCases), std::end(kCases));
  for (const std::string log : {"FWSS_down", "FWSS_up", "CBLS_down", "CBLS_up"}) {
    const DepthCase& base =
        *std::find_if(std::begin(kCases), std::end(kCases), [&](const DepthCase& c) { return c.name == log; });
    for (const int stallMs : {0, 20000, 40000}) {
      DepthCase c = base;
      c.name += "_chart_1to20" + (stallMs > 0 ? "_display_busy_" + std::to_string(stallMs / 1000) + "s" : "");
      c.outputs = kChart;
      c.scale = 20;
      c.stallMs = stallMs;
      all.push_back(c);
    }
  }
  return all;
}

// The view a log shows its curves in: the curve view of the channel logs,
// the sonic view of a sonic log, the waveform view of a cement-bond or
// full-wave log (which reads its own rows).
struct CurvesShown {
  QWidget* widget = nullptr;
  std::vector<CurveRecord>* curves = nullptr;
  const qv::logview::CurveRows* rows = nullptr;
  int legendHeight = 0;
  std::function<qv::print::LogPagePrinter*()> printer;
  std::function<DepthSamples(int, double)> read = nullptr;  // the view's own reader, if it has one
  std::function<int()> screenRows;                          // the rows the view shows of a channel at most

  DepthSamples Samples(int physicalChannel, double metresPerUnit) const {
    if (read) return read(physicalChannel, metresPerUnit);
    return RowSamples(*rows, *curves, physicalChannel, metresPerUnit);
  }
};

CurvesShown ShownBy(CLogDoc& doc) {
  if (CCurveView* v = doc.CurveView())
    return {v,
            &v->Curves(),
            &v->Rows(),
            v->LegendHeight(),
            [v] { return v->PagePrinter(); },
            nullptr,
            [v] { return v->Rows().Settings().screenHeight; }};
  for (qv::View* view : doc.Views())
    if (auto* v = dynamic_cast<CSonicView*>(view))
      return {v,
              &v->Curves(),
              &v->Display().Rows(),
              v->LegendHeight(),
              [v] { return v->PagePrinter(); },
              nullptr,
              [v] { return v->Display().Rows().Settings().screenHeight; }};
  for (qv::View* view : doc.Views())
    if (auto* v = dynamic_cast<CWaveformView*>(view))
      return {v,
              &v->Curves(),
              nullptr,
              v->LegendHeight(),
              [v] { return v->PagePrinter(); },
              [v](int channel, double metres) { return WaveformRowSamples(*v, channel, metres); },
              [v] { return v->Engine().BottomRow() - v->Engine().TopRow(); }};
  return {};
}

class DepthTest : public SimulatedProgram, public ::testing::WithParamInterface<DepthCase> {
 public:
  // The page of time log DOC, recorded as row C says (below).
  void CheckTimeLogPage(const DepthCase& c, CLogDoc* doc);

  void SetUp() override {
    SimulatedProgram::SetUp();
    // A new cement-bond log asks for the pipe and sonde sizes: OK.
    previousSizes = SetCementBondPipeSizeService(&sizes);
  }

  struct AcceptedSizes : qv::PipeSizeService {
    void Ask(qv::PipeSizeValues&) override {}
  } sizes;
  qv::PipeSizeService* previousSizes = nullptr;
  void TearDown() override {
    SetCementBondPipeSizeService(previousSizes);
    SimulatedProgram::TearDown();
  }
};

std::string Name(const ::testing::TestParamInfo<DepthCase>& info) {
  return info.param.name;
}

// A channel of the recorded log: its curve, what its sensor recorded (none
// when the simulated sonde has no sensor of that title), and how near its
// depth each output must put it.
struct LogChannel {
  const CurveRecord* curve = nullptr;
  std::optional<RecordedChannel> recorded;
  double tolerance = 0;
  double resolution = 0;     // metres between two readings the outputs can tell apart
  double moved = 0;          // metres the row's afterwards moves it deeper
  bool logarithmic = false;  // one of its tracks is logarithmic: an output may draw it so
};

// Channels whose recording over a short log holds nothing to align on: a
// gradient in depth (temperature, the fluid's conductivity, the cable's
// weight) lines up at any shift, and the cement-bond gates' travel times are
// those of the pipe wherever the receiver hears the pipe's arrival (where it
// does not, the gate's pick is noise, which the check leaves out). Each is
// reported as it is met; a channel missing here that has no feature fails its
// row, so none passes unseen.
const std::set<std::string> kFeatureless = {"KSTQ TEMP", "TWCH TEMP", "TWCH COND", "TWCH TENS", "CBLS TT3", "CBLS TT5"};

// The check of every output of every channel, and the proof that it can
// fail: each output must lie at the formation's depth and hold the channel's
// readings from the log's first to its last, with no stretch empty and no
// value beyond them. Each output that passes is mutated (moved a tenth of a
// metre, a metre cut off either end, half a metre blanked in the middle):
// every mutation must trip a check.
struct DepthChecks {
  std::string sonde;
  bool upward = false;  // the log ran up
  bool worked = false;  // the outputs to come are made of the log as the row's afterwards left it
  bool prove = false;   // each output checked is moved as well, and the check must see it
  // The row's afterwards holds each channel's end readings over the ends it
  // widens the log by (a shift of one channel): those are no invented rows.
  bool heldEnds = false;
  // The checks each mutation tripped, over how many outputs; the outputs a
  // mutation slipped past.
  std::map<std::string, std::pair<int, int>> tripped;
  std::vector<std::string> unseen;
  // A user function's outputs are readings only on the rows where every
  // channel of the log has one (what it makes of a missing reading is no
  // reading): from the deepest first reading to the shallowest last one.
  bool userFunction = false;
  double rowsTop = -INFINITY, rowsBottom = INFINITY;

  double Top(const LogChannel& ch) const {
    return std::max(ch.recorded->Top(), userFunction ? rowsTop : -INFINITY) + (worked ? ch.moved : 0);
  }
  double Bottom(const LogChannel& ch) const {
    return std::min(ch.recorded->Bottom(), userFunction ? rowsBottom : INFINITY) + (worked ? ch.moved : 0);
  }

  // What is wrong with SAMPLES as an output of channel CH, a line each. The
  // output resolves EXTRA metres less than a row of the screen; a full screen
  // ends at WINDOWEDGE (NaN: none). QUIET: a channel without feature goes
  // unsaid.
  // GIVEN: the output's depth as already read (the search is the costly
  // part), else read here into *FITTED.
  std::vector<std::string> Faults(const LogChannel& ch, const DepthSamples& samples, double extra, double windowEdge,
                                  bool quiet, const DepthFit* given = nullptr, DepthFit* fitted = nullptr) const {
    if (!ch.recorded) return {"no sensor of the simulated sonde"};
    // Where the row's afterwards moved the channel: there it belongs.
    const double moved = worked ? ch.moved : 0;
    const std::string title = ch.curve->shortTitle;
    const double tolerance = ch.tolerance + extra;
    // The output holds what the sensor recorded, from its first reading to
    // its last: a row of a delay still filling drawn as a reading is a value
    // where the log has none, a log's end the output never got is lost.
    Coverage coverage{.top = Top(ch),
                      .bottom = Bottom(ch),
                      .reach = tolerance + ch.resolution,
                      .gap = std::max(0.2, 3 * (ch.resolution + extra)),
                      .windowEdge = windowEdge,
                      .upward = upward};
    if (worked && heldEnds) coverage.reach = INFINITY;
    std::vector<std::string> faults = CoverageFaults(samples, coverage);
    const DepthFit fit = given ? *given : FitDepth(samples, *ch.recorded, 5.0, ch.logarithmic);
    if (fitted) *fitted = fit;
    if (!fit.checkable) {
      if (!quiet) std::printf("not checkable: %s %s: %s\n", sonde.c_str(), title.c_str(), fit.why.c_str());
      if (!kFeatureless.contains(sonde + " " + title))
        faults.push_back("the recording has no feature (" + fit.why + ")");
      return faults;
    }
    if (!(std::abs(fit.shift - moved) <= tolerance)) {
      std::ostringstream said;
      said << std::showpos << fit.shift << std::noshowpos << " m from the formation (" << samples.size()
           << " samples, correlation " << fit.match << ")";
      if (moved != 0) said << ", where it belongs " << moved << " m";
      faults.push_back(said.str());
    }
    return faults;
  }

  // SCREENROWS: the rows the output shows at most, when it is a screen.
  void Expect(const std::string& output, const LogChannel& ch, const DepthSamples& samples, double extra = 0,
              int screenRows = 0) {
    const std::string what =
        output + " " + (ch.curve ? ch.curve->shortTitle : "?") + " (" + sonde + " " + (upward ? "up" : "down") + ")";
    // A full screen (its rows, with or without a reading of the channel)
    // ends at its oldest row.
    double windowEdge = NAN;
    if (screenRows > 0 && static_cast<int>(samples.size()) >= screenRows - 1) {
      windowEdge = upward ? -INFINITY : INFINITY;
      for (const auto& s : samples)
        if (std::isfinite(s.first)) windowEdge = upward ? std::max(windowEdge, s.first) : std::min(windowEdge, s.first);
    }
    // What the output covers against the log, for the record of each run.
    double first = INFINITY, last = -INFINITY;
    for (const auto& [depth, value] : samples)
      if (std::isfinite(depth) && std::isfinite(value)) first = std::min(first, depth), last = std::max(last, depth);
    if (ch.recorded)
      std::printf("covers: %s: %.2f to %.2f m, the log %.2f to %.2f m\n", what.c_str(), first, last, Top(ch),
                  Bottom(ch));
    DepthFit fit;
    const std::vector<std::string> faults = Faults(ch, samples, extra, windowEdge, false, nullptr, &fit);
    for (const std::string& f : faults) ADD_FAILURE() << what << ": " << f;
    if (!faults.empty() || !prove) return;
    // The same output moved: the check reads a small move to the output's
    // own resolution (a large one may meet the next of a row of like beds or
    // casing collars), and fails wherever the move takes it past its
    // tolerance.
    const double moved = worked ? ch.moved : 0;
    std::map<double, DepthFit> movedFits;
    if (fit.checkable) {
      for (const double delta : {0.1, -0.1, 2.5, -2.5}) {
        const DepthFit again = FitDepth(Moved(samples, delta), *ch.recorded, 5.0, ch.logarithmic);
        movedFits[delta] = again;
        // Moved off the beds, the output has nothing left to check it by: that
        // fails its row as well.
        if (!again.checkable) continue;
        if (std::abs(delta) < 1) {
          EXPECT_NEAR(again.shift, fit.shift + delta, ch.resolution)
              << what << " moved " << delta << " m: the check reads " << again.shift << " m";
        }
        if (std::abs(fit.shift - moved + delta) > ch.tolerance + extra + ch.resolution) {
          EXPECT_GT(std::abs(again.shift - moved), ch.tolerance + extra) << what << " moved " << delta << " m";
        }
      }
    }
    // A cut or a blank leaves the output's depth as it was: its depth is
    // the one already read; a move's is the one read of it just now.
    for (const auto& [name, mutated] : Mutations(samples)) {
      const DepthFit* given = &fit;
      if (name.starts_with("moved")) {
        const auto it = movedFits.find(name.find("deeper") != std::string::npos ? 0.1 : -0.1);
        given = it != movedFits.end() ? &it->second : &fit;
      }
      const auto n = static_cast<int>(Faults(ch, mutated, extra, windowEdge, true, given).size());
      tripped[name].first += n;
      ++tripped[name].second;
      if (n == 0) unseen.push_back(what + " " + name);
    }
  }

  // A time log has no depth: its page lays its records out one a dot row, in
  // the order the log recorded them. SAMPLES: the page's curve of channel
  // TITLE, each dot row at its record's place (a notional centimetre a
  // record, so that the self-check's mutations move the curve ten records
  // and cut a hundred off an end); RECORDED: what the log recorded of the
  // channel, record by record. The page must hold every record's reading,
  // the first and the last included, and each at its record's place: its
  // curve follows the recorded one best without a shift.
  static constexpr double kRecordPlace = 0.01;
  std::vector<std::string> RecordFaults(const DepthSamples& samples, const std::vector<double>& recorded,
                                        const std::string& title, bool quiet) const {
    std::vector<std::string> faults =
        CoverageFaults(samples, {.top = 0,
                                 .bottom = (static_cast<double>(recorded.size()) - 1) * kRecordPlace,
                                 .reach = 3 * kRecordPlace,
                                 .gap = 4 * kRecordPlace});
    std::map<long, double> shown;  // by record
    for (const auto& [place, x] : samples)
      if (std::isfinite(x)) shown[std::lround(place / kRecordPlace)] = x;
    const auto [lo, hi] = std::minmax_element(recorded.begin(), recorded.end());
    if (recorded.empty() || *lo == *hi) {
      if (!quiet) std::printf("not checkable: %s %s: flat\n", sonde.c_str(), title.c_str());
      if (!kFeatureless.contains(sonde + " " + title)) faults.push_back("the recording has no feature (flat)");
      return faults;
    }
    // The shift (records) whose recorded readings the page's curve follows best.
    const auto follows = [&](long shift) {
      double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
      for (const auto& [record, x] : shown) {
        const long r = record - shift;
        if (r < 0 || r >= static_cast<long>(recorded.size())) continue;
        const double y = recorded[static_cast<std::size_t>(r)];
        n += 1, sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
      }
      const double vx = n * sxx - sx * sx, vy = n * syy - sy * sy;
      return vx > 0 && vy > 0 ? std::abs(n * sxy - sx * sy) / std::sqrt(vx * vy) : 0.0;
    };
    long best = 0;
    for (long shift = -30; shift <= 30; ++shift)
      if (follows(shift) > follows(best)) best = shift;
    if (std::labs(best) > 3 || follows(best) < 0.9) {
      std::ostringstream said;
      said << "follows the log best " << best << " records off its place (correlation " << follows(best) << ")";
      faults.push_back(said.str());
    }
    return faults;
  }
  void ExpectRecords(const std::string& output, const std::string& title, const DepthSamples& samples,
                     const std::vector<double>& recorded) {
    const std::string what = output + " " + title + " (" + sonde + " time)";
    double first = INFINITY, last = -INFINITY;
    for (const auto& [place, x] : samples)
      if (std::isfinite(x)) first = std::min(first, place), last = std::max(last, place);
    std::printf("covers: %s: records %.0f to %.0f, the log 0 to %zu\n", what.c_str(), first / kRecordPlace,
                last / kRecordPlace, recorded.size() - 1);
    const std::vector<std::string> faults = RecordFaults(samples, recorded, title, false);
    for (const std::string& f : faults) ADD_FAILURE() << what << ": " << f;
    if (!faults.empty() || !prove) return;
    for (const auto& [name, mutated] : Mutations(samples)) {
      const auto n = static_cast<int>(RecordFaults(mutated, recorded, title, true).size());
      tripped[name].first += n;
      ++tripped[name].second;
      if (n == 0) unseen.push_back(what + " " + name);
    }
  }

  // The self-check's tally: how many checks each mutation tripped; a
  // mutation that slipped past an output fails the row.
  void Report() const {
    for (const auto& [name, count] : tripped)
      std::printf("self-check: %s trips %d checks over %d outputs\n", name.c_str(), count.first, count.second);
    for (const std::string& u : unseen) ADD_FAILURE() << "the self-check's mutation went unseen: " << u;
  }
};

// Works on the closed log of data file PATH as row C says (a merge names its
// new log in PATH).
void Apply(const DepthCase& c, uint8_t tool, bool twelve, std::string& path) {
  HeaderInfo header;
  switch (c.after) {
    case Afterwards::kNothing:
      return;
    case Afterwards::kShiftLog:
    case Afterwards::kShiftChannel: {
      qv::DepthShiftRequest r;
      r.toolType = tool;
      r.wholeLog = c.after == Afterwards::kShiftLog ? 1 : 0;
      r.inputPath = r.outputPath = path;
      // Thousandths of the log's unit.
      r.shifts[1] = static_cast<int>(std::lround(c.amount * 1000 / (c.feet ? 0.3048 : 1.0)));
      ASSERT_EQ(qv::DoDepthShift(r), 1) << "the log shifted";
      return;
    }
    case Afterwards::kMerge: {
      qv::MergeParameters m;
      m.outputPath = std::filesystem::path(path).replace_filename("MERGED.LGX").string();
      m.headerSource = path;
      CurveArray curves;
      ASSERT_EQ(ReadCurveRecords(path, &curves), 1);
      for (const auto& k : curves)
        m.channels.push_back(
            {k->shortTitle, k->description, path, 0, k->physicalChannel, k->physicalChannel, twelve ? 1 : 0});
      m.channelCount = static_cast<int>(m.channels.size());
      ASSERT_EQ(qv::MergeLogFiles(&m), 1) << "the log merged";
      path = m.outputPath;
      return;
    }
    case Afterwards::kCutOff:
      ASSERT_EQ(ReadHeaderInfo(path, &header), 1);
      header.EndDepth = 0;
      header.EndTime = 0;
      ASSERT_EQ(WriteHeaderInfo(path, &header, nullptr), 1);
      return;
    case Afterwards::kSondeLength:
      ASSERT_EQ(ReadHeaderInfo(path, &header), 1);
      header.SondeLength = static_cast<int>(c.amount);
      ASSERT_EQ(WriteHeaderInfo(path, &header, nullptr), 1);
      return;
  }
}

// A time log's page, printed from its replay: each record is 0.127 mm of
// paper, a dot row at 200 dots an inch, and its curve readings come out of
// the print processing the centre row of its window, 26 records, after the
// record they belong to: the section's first 26 rows hold none, then every
// record's readings in turn, the last one included.
void DepthTest::CheckTimeLogPage(const DepthCase& c, CLogDoc* doc) {
  constexpr long kPrintLag = qv::WaveformLogDocument::kDefaultRow - qv::WaveformLogDocument::kOutputRow;
  const std::string data = doc->Engine()->DataFilePath();
  CurveArray curves;
  ASSERT_EQ(ReadCurveRecords(data, &curves), 1);
  // What the log recorded, record by record: the six words of its .LOG
  // records as the log scales them (the calibrations are straight lines, so
  // a linear track draws each as the word does).
  const std::string words = ReadAll(qv::SiblingPath(data, "LOG"));
  const std::size_t records = words.size() / 14;
  ASSERT_GT(records, 500u) << "the time log's records";
  std::map<int, std::vector<double>> recorded;  // by physical channel
  for (const auto& k : curves) {
    if (k->physicalChannel < 1 || k->physicalChannel > 6) continue;
    std::vector<double>& v = recorded[k->physicalChannel];
    for (std::size_t i = 0; i < records; ++i) {
      const auto* r = reinterpret_cast<const unsigned char*>(words.data() + i * 14);
      const int rate = r[1] == 0 ? 50 : r[1];
      const auto at = static_cast<std::size_t>(2 * k->physicalChannel);
      v.push_back((r[at] | r[at + 1] << 8) * 50.0 / rate);
    }
  }
  CLogDoc* replay = ReplayToEnd(doc, [](CLogDoc&) {});
  ASSERT_NE(replay, nullptr);
  const CurvesShown shown = ShownBy(*replay);
  ASSERT_NE(shown.widget, nullptr);
  DepthChecks check;
  check.sonde = c.sonde;
  check.prove = true;
  std::vector<std::pair<int, std::string>> channels;  // physical channel, title
  for (const CurveRecord& k : *shown.curves)
    if (recorded.contains(k.physicalChannel)) channels.emplace_back(k.physicalChannel, k.shortTitle);
  ASSERT_EQ(channels.size(), 6u);
  // Each channel prints alone: where two curves cross, the one drawn last
  // hides the other.
  const std::string out = (folder / "print").string();
  for (const auto& [channel, title] : channels) {
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const std::string pdf = PrintCurveToPdf(shown.printer(), *shown.curves, channel, out, shown.widget->window());
    ASSERT_FALSE(pdf.empty()) << "the log printed";
    int pages = 0;
    const std::vector<int> rows = SectionRowInk(pdf, out, &pages);
    EXPECT_EQ(pages, 1) << "the time log's page";
    DepthSamples samples;
    for (std::size_t y = 0; y < rows.size(); ++y)
      if (rows[y] >= 0) samples.emplace_back((static_cast<double>(y) - kPrintLag) * DepthChecks::kRecordPlace, rows[y]);
    check.ExpectRecords("printed page", title, samples, recorded[channel]);
  }
  check.Report();
  EXPECT_TRUE(boxes.empty()) << boxes.front();
}

TEST_P(DepthTest, EveryChannelLiesAtItsDepthInEveryOutput) {
  const DepthCase& c = GetParam();
  logMode = c.logMode;
  depthStep = c.depthStep;
  feet = c.feet;
  chart = (c.outputs & kChart) != 0;
  displayStallFromMs = 5000;
  displayStallMs = c.stallMs;
  winchSpeed = c.winchSpeed;
  // The wizard's depth scale: the place of 1:N in the scales it offers.
  const int scale = c.scale;
  const std::span<const int> scales =
      c.feet ? std::span<const int>(g_ImperialDepthScales) : std::span<const int>(g_MetricDepthScales);
  const auto offered = std::find(scales.begin(), scales.end(), scale);
  ASSERT_NE(offered, scales.end()) << "1:" << scale;
  depthScaleIndex = static_cast<int>(offered - scales.begin());
  std::unique_ptr<ChartTape> tape = chart ? std::make_unique<ChartTape>() : nullptr;
  std::unique_ptr<WaveformChartTape> waveTape = chart ? std::make_unique<WaveformChartTape>() : nullptr;
  if (c.userFunction) userFunction = QV_UF_LIBS "/uf_full.so";
  Start(c.sonde);
  // The depth counter counts centimetres, or twentieths of a foot.
  const double metresPerUnit = c.feet ? 0.3048 : 1.0;
  const auto counts = [&](double units) { return static_cast<int32_t>(std::lround(units * (c.feet ? 20 : 100))); };
  // The winch runs 20 counts a second at 12 m/min.
  CLogDoc* doc = Record(counts(c.from), static_cast<int>(std::abs(counts(c.to) - counts(c.from)) * 600 / c.winchSpeed));
  ASSERT_NE(doc, nullptr);
  const CurvesShown view = ShownBy(*doc);
  ASSERT_NE(view.widget, nullptr);
  if (c.logMode == qv::kLogModeTime) {
    CheckTimeLogPage(c, doc);
    return;
  }

  const std::string data = doc->Engine()->DataFilePath();
  HeaderInfo header;
  ASSERT_EQ(ReadHeaderInfo(data, &header), 1);
  CurveArray curves;
  ASSERT_EQ(ReadCurveRecords(data, &curves), 1);
  TrackArray tracks;
  ASSERT_EQ(ReadTrackRecords(data, &tracks), 1);
  ChannelFilter filters[16];
  ASSERT_EQ(ReadChannelFilters(data, filters), 1);
  // A shown row (and a line of chart paper) is 1/200 inch of paper; a
  // pixel of the page read back at 200 dots an inch is the same.
  const double row = 0.0254 / 200 * scale;
  const auto* waveformView = dynamic_cast<CWaveformView*>(view.widget);
  const auto tool = static_cast<uint8_t>(doc->Engine()->ToolKind());
  // A waveform sonde (the full-wave sonic, the cement-bond sonde) sends a
  // segment of its firing a record, the near receiver's first: its curve
  // words come with those.
  const bool waveform = tool == 4 || tool == 5;
  const int firing = waveform ? static_cast<int>(qv::sim::MakeRecords(tool == 4 ? qv::sim::RecordKind::FullWave
                                                                                : qv::sim::RecordKind::CementBond,
                                                                      qv::sim::SondeSample{})
                                                     .size())
                              : 0;
  if (waveformView) {
    EXPECT_EQ(waveformView->DepthTrack().title + " " + waveformView->DepthTrack().unit,
              c.feet ? "Depth [ft]" : "Depth [m]");
  }
  const auto models = qv::sim::SondeChannels(1, tool);
  // The cement-bond log's gate search puts its own peaks into words 3 to 6
  // (the near gate's time and peak, then the far gate's): each is measured
  // on the record of the firing that carries its gate's end (a segment is
  // 48 samples of 4 us), and the log keeps it until that record's turn
  // comes again a firing later.
  const auto measuredAt = [&](std::size_t word) {
    auto* cementBond = dynamic_cast<CCementBondDoc*>(doc);
    if (!cementBond || word < 2 || word > 5) return -1;
    const bool far = word >= 4;
    const FreePipeGate gate = far ? cementBond->CementBond().FarGate() : cementBond->CementBond().NearGate();
    return gate.GateEnd / (48 * 4) + (far ? firing / 2 : 0);
  };
  // Which segment of its firing the log's first record holds, as the log's
  // own waveform file says (its flag byte: the segment's number, the far
  // receiver's bit): every record after follows the firing's order, and every
  // output of the log holds its readings by the same firings. A full-wave
  // log's curve words change with the near receiver's segments alone, and a
  // cement-bond log's gates are each measured on one segment.
  int phase = -1;
  if (dynamic_cast<CCementBondDoc*>(doc) || tool == 4) {
    const std::string waves = tool == 4 ? data : std::filesystem::path(data).replace_extension(".CBL").string();
    std::ifstream file(waves, std::ios::binary);
    char flags = 0;
    ASSERT_TRUE((tool != 4 || data.ends_with(".VDL")) && file.get(flags)) << "the log's waveform file " << waves;
    const auto f = static_cast<unsigned char>(flags);
    phase = (f & 0x80 ? firing / 2 : 0) + (f & 15);
  }
  const int32_t unitCounts = c.feet ? 50 : 10;  // thousandths of the unit a count
  const int32_t stepCounts = std::abs(header.Step) / unitCounts * (c.logMode == qv::kLogModeUp ? -1 : 1);
  std::vector<LogChannel> channels;
  for (const auto& k : curves) {
    LogChannel ch;
    ch.curve = k.get();
    for (const auto& t : tracks)
      if (t->order >= k->firstTrack && t->order <= k->lastTrack && (t->gridStyle & kGridLogarithmic))
        ch.logarithmic = true;
    const auto m =
        std::find_if(models.begin(), models.end(), [&](const auto& s) { return s.shortTitle == k->shortTitle; });
    // The waveform tracks of a waveform or sonic log (its traces, the VDL)
    // are images, no curves.
    if (m == models.end() && (waveform || tool == 10)) continue;
    if (m != models.end()) {
      const auto word = static_cast<std::size_t>(m - models.begin());
      // From the first record to the last, as the log's header has them.
      ch.recorded.emplace(models, word, 1, tool, header.Startdepth / unitCounts, header.EndDepth / unitCounts,
                          stepCounts, c.feet, firing, measuredAt(word));
      if (measuredAt(word) >= 0) {
        // A gate's peak where the receiver's arrival does not rise clear of
        // the noise (the far receiver in bonded pipe hears next to nothing)
        // is a sample of noise: its time and amplitude carry no depth.
        const bool far = word >= 4;
        ch.recorded->ExcludeWhere([far](double metres) {
          return qv::sim::CementBondGatePeak(qv::sim::DefaultWell(), metres, far) <= 2 * qv::sim::kWaveNoise;
        });
      }
      ch.recorded->SetPhase(phase);
    }
    const ChannelFilter& filter = filters[k->physicalChannel - 1];
    const double step = std::abs(header.Step) / 1000.0 * metresPerUnit;
    const double halfFilter = (filter.FilterType != 0 && filter.FilterWidth > 1) ? filter.FilterWidth / 2 * step : 0;
    ch.tolerance = step + halfFilter + row;
    ch.resolution = std::max(step, row) + 0.002;
    if (c.after == Afterwards::kShiftLog || (c.after == Afterwards::kShiftChannel && k->physicalChannel == 1))
      ch.moved = c.amount;
    channels.push_back(std::move(ch));
  }
  ASSERT_FALSE(channels.empty());
  DepthChecks check;
  check.sonde = c.sonde;
  check.upward = c.logMode == qv::kLogModeUp;
  // The rows at the program's settings as they come prove the check, and so
  // do the rows of a chart alone (the waveform logs' at 1:20, held up or not).
  check.prove =
      c.depthStep == 10 && !c.feet && c.after == Afterwards::kNothing && (c.scale == 100 || c.outputs == kChart);
  check.heldEnds = c.after == Afterwards::kShiftChannel;
  check.userFunction = c.userFunction;
  for (const LogChannel& ch : channels) {
    if (!ch.recorded) continue;
    check.rowsTop = std::max(check.rowsTop, ch.recorded->Top());
    check.rowsBottom = std::min(check.rowsBottom, ch.recorded->Bottom());
  }

  if (c.outputs & kView) {
    // The window as tall as the screen the view lays its rows out for (the
    // view of a log recorded down at 1:20 ends with the last readings of the
    // sensor lowest on the sonde, and those of one 1.5 m higher lie more than
    // a small window above them); a waveform view as tall as its image, so
    // that it shows as much of the log as it holds.
    int wanted = 0;
    if (view.rows) wanted = view.legendHeight + view.rows->Settings().screenHeight;
    if (auto* shown = dynamic_cast<CWaveformView*>(view.widget))
      wanted = shown->LegendHeight() + shown->Engine().Geometry().imageHeight;
    if (view.widget->height() < wanted) {
      QWidget* window = view.widget->window();
      window->resize(window->width(), window->height() + wanted - view.widget->height());
      QCoreApplication::processEvents();
    }
    for (const LogChannel& ch : channels) {
      check.Expect("view", ch, view.Samples(ch.curve->physicalChannel, metresPerUnit), 0, view.screenRows());
      // The curve runs down its track from its first reading to its last:
      // no row of the picture holds a stroke across the track.
      const int widest = WidestScreenStroke(*view.widget, *view.curves, view.legendHeight, ch.curve->physicalChannel);
      // A flat curve may run along its track's edge.
      if (!kFeatureless.contains(c.sonde + " " + ch.curve->shortTitle)) {
        EXPECT_GT(widest, 0) << ch.curve->shortTitle << " is drawn";
      }
      EXPECT_LT(widest, 24) << ch.curve->shortTitle << ": a horizontal stroke on the screen";
    }
  }
  if (c.outputs & kChart) {
    // The rest of the chart goes out after the stop.
    ASSERT_TRUE(ChartsEnded());
    // The waveform logs print on their own recorder.
    const bool waveform = !waveTape->Captions().empty();
    const auto captions = waveform ? waveTape->Captions() : tape->Captions();
    const bool upward = c.logMode == qv::kLogModeUp;
    for (const LogChannel& ch : channels) {
      const std::string title = ch.curve->shortTitle;
      const auto at = std::find_if(captions.begin(), captions.end(),
                                   [&](const std::string& s) { return s.rfind(title + " ", 0) == 0; });
      if (at == captions.end()) continue;  // not among the chart's curves
      const int position = static_cast<int>(at - captions.begin()) + 1;
      check.Expect("chart", ch,
                   waveform ? waveTape->Samples(position, scale, upward, metresPerUnit)
                            : tape->Samples(position, scale, upward, metresPerUnit));
    }
  }
  // The recorded log, closed (and worked on as the row says), exported to
  // LAS and replayed to its end: the view of the replay shows what the live
  // view showed; its printed pages are made from the replay.
  const bool twelve = tool == 8 || tool == 10;  // their records are in .LGX files
  replayScaleIndex = depthScaleIndex;
  std::vector<DepthSamples> replayed;
  const auto closed = [&](std::string& path) {
    Apply(c, tool, twelve, path);
    check.worked = true;
    // The LAS export of the closed log: over the range the LAS dialog offers
    // for it, as its user meets it (a log cut off while recording: the
    // range its data reach, with a word about it).
    if (!(c.outputs & kLas)) return;
    // The waveform logs keep their curves in the .LOG beside the waveforms.
    const bool waveformFile = path.ends_with(".VDL") || path.ends_with(".CBL");
    const std::string exported = waveformFile ? path.substr(0, path.size() - 3) + "LOG" : path;
    const bool twelveRecords = twelve || path.ends_with(".LGX");
    const LasOffer offer = OfferedLasRange(exported);
    ASSERT_TRUE(offer.read) << "the LAS dialog read the log " << exported;
    CurveArray k;
    ASSERT_EQ(ReadCurveRecords(path, &k), 1);
    const std::string text = ExportAll(exported, twelveRecords, offer.header, k, offer.from, offer.to);
    std::string error;
    const auto las = LasCurves((folder / "DATA" / "FIRST.LAS").string(), metresPerUnit, &error);
    EXPECT_TRUE(error.empty()) << error;
    for (const LogChannel& ch : channels) {
      const auto it = las.find(ch.curve->shortTitle);
      EXPECT_NE(it, las.end()) << "the LAS file holds " << ch.curve->shortTitle;
      check.Expect("LAS", ch, it == las.end() ? DepthSamples() : it->second);
    }
    // The file's range spans every channel's readings, from the shallowest
    // first reading to the deepest last one, and reaches no further than
    // they and the depth counter went (a user function's outputs are
    // readings only where every channel has one).
    double top = INFINITY, bottom = -INFINITY;
    for (const LogChannel& ch : channels)
      if (ch.recorded) top = std::min(top, check.Top(ch)), bottom = std::max(bottom, check.Bottom(ch));
    const double moved = c.after == Afterwards::kShiftLog ? c.amount : 0;  // the whole log's shift
    const double counterTop = std::min(header.Startdepth, header.EndDepth) / 1000.0 * metresPerUnit + moved;
    const double counterBottom = std::max(header.Startdepth, header.EndDepth) / 1000.0 * metresPerUnit + moved;
    const double step = std::abs(header.Step) / 1000.0 * metresPerUnit + 0.002;
    const auto [start, stop] = LasRange(text);
    const double shallow = std::min(start, stop) * metresPerUnit, deep = std::max(start, stop) * metresPerUnit;
    const std::string direction = c.sonde + (c.logMode == qv::kLogModeUp ? " up" : " down");
    if (!check.heldEnds) {
      EXPECT_TRUE(shallow <= top + step && shallow >= std::min(top, counterTop) - step && deep >= bottom - step &&
                  deep <= std::max(bottom, counterBottom) + step)
          << "LAS range (" << direction << "): STRT " << start << ", STOP " << stop << ", the log's readings from "
          << top << " m to " << bottom << " m, its depth counter from " << counterTop << " m to " << counterBottom
          << " m";
    }
    // Each row's TIME is the time of the record its depth came from.
    if (twelveRecords && c.after == Afterwards::kNothing) {
      const auto time = las.find("TIME");
      const std::vector<double> recorded =
          RecordTimes(exported, header.RecLineSize > 0 ? static_cast<std::size_t>(header.RecLineSize) : 64);
      for (const std::string& f : TimeFaults(
               time == las.end() ? DepthSamples() : time->second, recorded, header.Startdepth / 1000.0 * metresPerUnit,
               std::abs(header.Step) / 1000.0 * metresPerUnit * (c.logMode == qv::kLogModeUp ? -1 : 1), shallow, deep))
        ADD_FAILURE() << "LAS TIME (" << direction << "): " << f;
    }
  };
  CLogDoc* replay = ReplayToEnd(
      doc,
      [&](CLogDoc& r) {
        const CurvesShown shown = ShownBy(r);
        for (const LogChannel& ch : channels)
          replayed.push_back(shown.Samples(ch.curve->physicalChannel, metresPerUnit));
      },
      closed);
  ASSERT_NE(replay, nullptr);
  const CurvesShown replayView = ShownBy(*replay);
  ASSERT_NE(replayView.widget, nullptr);
  if (c.outputs & kReplay) {
    ASSERT_EQ(replayed.size(), channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i)
      check.Expect("replay", channels[i], replayed[i], 0, replayView.screenRows());
  }
  if (c.outputs & kPage) {
    // The channels print a few at a time, each curve in its own ink; one
    // that another hides (two curves of one reading on one scale) prints
    // again alone.
    const std::string out = (folder / "print").string();
    const auto print = [&](const std::vector<std::size_t>& which, std::vector<int>* widest) {
      std::vector<int> printed;
      for (const std::size_t i : which) printed.push_back(channels[i].curve->physicalChannel);
      std::filesystem::remove_all(out);
      std::filesystem::create_directories(out);
      const std::string pdf =
          PrintCurvesToPdf(replayView.printer(), *replayView.curves, printed, out, replayView.widget->window());
      EXPECT_FALSE(pdf.empty()) << "the log printed";
      return PageCurves(pdf, out, metresPerUnit, static_cast<int>(which.size()), widest);
    };
    for (std::size_t first = 0; first < channels.size(); first += kPageInks) {
      std::vector<std::size_t> group;
      for (std::size_t i = first; i < channels.size() && i < first + kPageInks; ++i) group.push_back(i);
      std::vector<int> widest;
      std::vector<DepthSamples> pages = print(group, &widest);
      std::size_t most = 0;
      for (const DepthSamples& p : pages) most = std::max(most, p.size());
      for (std::size_t g = 0; g < group.size(); ++g) {
        // Hidden over a stretch only (where two curves read alike), it
        // leaves a gap in its own rows.
        const bool gap = !CoverageFaults(pages[g], {.top = -INFINITY,
                                                    .bottom = INFINITY,
                                                    .reach = INFINITY,
                                                    .gap = std::max(0.2, 3 * (channels[group[g]].resolution + row))})
                              .empty();
        if (pages[g].size() * 2 >= most && !gap) continue;
        std::vector<int> alone;
        pages[g] = std::move(print({group[g]}, &alone)[0]);
        widest[g] = alone[0];
      }
      for (std::size_t g = 0; g < group.size(); ++g) {
        const LogChannel& ch = channels[group[g]];
        check.Expect("printed page", ch, pages[g], row);
        // The curve runs down its track: no row of the page holds a stroke
        // across it (from the track's edge to the first value, or after the
        // last). A step between two readings within a dot row is no stroke.
        EXPECT_LT(widest[g], kPageStrokeDots) << ch.curve->shortTitle << ": a horizontal stroke on the printed page";
      }
    }
  }
  check.Report();
  // A log cut off while recording may be told of as it is read back.
  if (c.after == Afterwards::kCutOff)
    for (const std::string& box : boxes) std::printf("message: %s\n", box.c_str());
  else
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

INSTANTIATE_TEST_SUITE_P(Logs, DepthTest, ::testing::ValuesIn(Cases()), Name);

// ---------------------------------------------------------------------------
// A log's chart as the recorder prints it: the log recorded with
// Printer Output on, the recorder's port a capture file, the paper read off
// the raster lines the recorder was sent.
class PrintedChartTest : public DepthTest {
 public:
  void SetUp() override {
    DepthTest::SetUp();
    port = std::make_unique<PaperFifo>(folder.string());
  }
  void TearDown() override {
    port.reset();
    DepthTest::TearDown();
  }
  // Records the log of row C on the chart; the paper's raster lines.
  std::vector<RasterLine> PrintedLog(const DepthCase& c) {
    logMode = c.logMode;
    feet = c.feet;
    depthStep = c.depthStep;
    chart = true;
    displayStallFromMs = 5000;
    displayStallMs = c.stallMs;
    winchSpeed = c.winchSpeed;
    const std::span<const int> scales =
        c.feet ? std::span<const int>(g_ImperialDepthScales) : std::span<const int>(g_MetricDepthScales);
    const auto offered = std::find(scales.begin(), scales.end(), c.scale);
    EXPECT_NE(offered, scales.end()) << "1:" << c.scale;
    depthScaleIndex = static_cast<int>(offered - scales.begin());
    Start(c.sonde);
    if (::testing::Test::HasFatalFailure()) return {};
    // The depth counter counts centimetres, or twentieths of a foot.
    const auto counts = [&](double units) { return static_cast<int32_t>(std::lround(units * (c.feet ? 20 : 100))); };
    CLogDoc* doc =
        Record(counts(c.from), static_cast<int>(std::abs(counts(c.to) - counts(c.from)) * 600 / c.winchSpeed));
    EXPECT_NE(doc, nullptr);
    // The depth of the log's newest record as the screen shows it, and the
    // depth its depth track counts from: where the screen's newest line
    // ends (its labels stand on the line that ends at their depth).
    const auto newestRow = [&](CLogDoc& shownBy) {
      double deepest = NAN;
      const CurvesShown shown = ShownBy(shownBy);
      if (shown.curves)
        for (const CurveRecord& curve : *shown.curves)
          for (const auto& [depth, value] : shown.Samples(curve.physicalChannel, 1.0))
            if (std::isnan(deepest) || (c.logMode == qv::kLogModeUp ? depth < deepest : depth > deepest))
              deepest = depth;
      screenEnd = NAN;
      if (CCurveView* v = shownBy.CurveView()) screenEnd = v->Rows().LastUpdateDepth() / 1000.0;
      for (qv::View* view : shownBy.Views())
        if (auto* v = dynamic_cast<CWaveformView*>(view)) screenEnd = v->DepthTrack().currentDepth / 1000.0;
      return deepest;
    };
    newest = doc ? newestRow(*doc) : NAN;
    liveNewest = newest;
    std::string paper = port->TakePaper();
    if (doc && (c.outputs & kReplay)) {
      liveLines =
          LogRows(DecodeCapture(std::vector<std::uint8_t>(paper.begin(), paper.end()), g_nRealTimePrinter.load()))
              .count;
      // The log closed (and worked on as the row says), replayed to its end
      // with the replay's real-time printing on, then closed: the replay's
      // own paper.
      const auto tool = static_cast<uint8_t>(doc->Engine()->ToolKind());
      replayChart = true;
      replayScaleIndex = depthScaleIndex;
      newest = NAN;
      CLogDoc* replay = ReplayToEnd(
          doc, [&](CLogDoc& r) { newest = newestRow(r); },
          [&](std::string& path) { Apply(c, tool, tool == 8 || tool == 10, path); });
      EXPECT_NE(replay, nullptr);
      if (!replay) return {};
      // Answered "replay again", the end of the replay has opened the
      // recorder for the next run; closing the replay lets it go as the
      // document goes, deleted later by the program's event loop.
      const int ends = port->Ends();
      app->CloseDocument(replay);
      qvtest::Settle();
      EXPECT_TRUE(qvtest::SpinUntil([&] { return port->Ends() > ends; })) << "the replay let the port go";
      paper = port->TakePaper();
    }
    // The recorder the program drives, as its settings name it.
    paperCapture = DecodeCapture(std::vector<std::uint8_t>(paper.begin(), paper.end()), g_nRealTimePrinter.load());
    return paperCapture.lines;
  }
  // The log's own lines on PAPER. A number begun on the log's last lines is
  // completed after them on lines of its own, without grid or readings (a
  // few dots of the chart's frame at most): they hold no line of the log.
  static RasterRun LogRows(const DecodedCapture& paper) {
    RasterRun run = LogLines(paper);
    const auto numberAlone = [](const RasterLine& l) {
      int dots = 0;
      for (std::size_t b = 0; b < l.size(); ++b)
        if ((b < 67 || b > 77) && (b < 138 || b > 148)) dots += std::popcount(l[b]);
      return dots < 8;
    };
    while (run.count > 0 && numberAlone(paper.lines[static_cast<std::size_t>(run.first + run.count - 1)])) --run.count;
    return run;
  }
  std::unique_ptr<PaperFifo> port;
  double newest = NAN;      // the log's unit
  double screenEnd = NAN;   // where the screen's newest line ends, the log's unit
  double liveNewest = NAN;  // the same, of the live log
  DecodedCapture paperCapture;
  int liveLines = 0;  // a replayed row: the log's lines on the live log's paper
};

// Every depth number down the paper is the log's depth where it stands: the
// numbers count the log's way, a number every interval of the scale, and each
// is centred on the line of its depth, where the chart drew the log's
// readings at that depth (the rows of a record begin on the line of its
// depth), within half a line. The chart's rows are counted off the paper
// (chart_row_probe.h), from the chart's first row at the depth the chart was
// set to; its newest record begins on the line of the depth the screen shows
// for it. The judge is shown failing on a number moved one line either way,
// and on the newest record moved so.
TEST_P(PrintedChartTest, EachDepthNumberIsTheLogsDepthAtItsLine) {
  const DepthCase& c = GetParam();
  const ChartRowProbe probe;
  const std::vector<RasterLine> lines = PrintedLog(c);
  ASSERT_FALSE(lines.empty()) << "the chart reached the paper";
  ASSERT_FALSE(std::isnan(newest)) << "the screen shows the log's rows";
  // The cement-bond and full-wave charts are always turned; a curve chart
  // when logged up.
  const bool up = c.logMode == qv::kLogModeUp;
  const bool turned = c.sonde == "CBLS" || c.sonde == "FWSS" || up;
  const std::vector<PaperNumber> numbers = ChartNumbers(lines, turned);
  // A number every interval of the scale (in metres, or in feet by feet per
  // inch).
  const std::map<int, int> intervals =
      c.feet ? std::map<int, int>{{60, 5}, {120, 10}, {240, 50}, {600, 50}, {1200, 100}}
             : std::map<int, int>{{20, 1}, {40, 2}, {50, 1}, {100, 1}, {200, 2}, {250, 5}, {500, 5}, {1000, 10}};
  ASSERT_TRUE(intervals.contains(c.scale)) << "1:" << c.scale;
  const int interval = intervals.at(c.scale);
  std::string read;
  for (const PaperNumber& n : numbers) read += " " + std::to_string(n.value) + "@" + std::to_string(n.line);
  const double span = std::abs(c.to - c.from);
  EXPECT_GE(static_cast<double>(numbers.size()), span / interval - 4) << "numbers:" << read;
  const auto wrong = std::adjacent_find(
      numbers.begin(), numbers.end(),
      [&](const PaperNumber& a, const PaperNumber& b) { return b.value - a.value != (up ? -interval : interval); });
  EXPECT_EQ(wrong, numbers.end()) << "numbers:" << read;
  const RasterRun run = LogRows(paperCapture);
  ASSERT_GT(run.count, 0) << "the log's lines on the paper";
  // A replay's paper holds every line of the log the live paper held,
  // wherever the log lies.
  if (c.outputs & kReplay) {
    EXPECT_NEAR(run.count, liveLines, 2) << "the log's lines, live " << liveLines;
  }
  // A line of paper in the log's unit: 1/200 inch at the scale.
  const double line = 0.0254 / 200 * c.scale / (c.feet ? 0.3048 : 1.0);
  // The log's end is where the live log's screen ends it, moved by the
  // depth shift when the replay is of a shifted log: the replay's screen and
  // its paper end there, whatever the replay's own reading of its header.
  if (c.outputs & kReplay) {
    const double end = liveNewest + (c.after == Afterwards::kShiftLog ? c.amount : 0);
    EXPECT_NEAR(newest, end, 0.5 * line) << "the replay's screen ends where the log does";
  }
  const ChartRowProbe::Chart chart = probe.Last();
  ASSERT_TRUE(chart.started) << "the chart was set to a depth before its first row";
  EXPECT_EQ(chart.laterDepths, 0) << "the chart's depth was set again after its rows had begun";
  ASSERT_GT(chart.rows, 0);
  ASSERT_FALSE(std::isnan(screenEnd)) << "the screen's depth track";
  const std::vector<int> rowOf = RowsOfLines(lines, LogLines(paperCapture), turned, chart.rows);
  const DepthRowJudge judge{.firstRowDepth = chart.firstDepth / 1000.0, .line = line, .up = up};
  const std::string where = " (" + std::to_string(chart.rows) + " rows of the log from " +
                            std::to_string(judge.firstRowDepth) + ", numbers:" + read + ")";
  // The chart's rows end where the screen's newest line does: the paper
  // holds the log's depths from its first row to its last.
  const int rows = static_cast<int>(chart.rows);
  EXPECT_EQ(judge.End(screenEnd, rows), "") << where;
  // The judge sees the paper's end a line off either way.
  for (const int off : judge.LinesOff(screenEnd)) EXPECT_NE(judge.End(screenEnd, off), "") << off << where;
  for (const PaperNumber& n : numbers) {
    const int first = rowOf[static_cast<std::size_t>(n.line)];
    const std::string fault =
        first < 0 ? std::to_string(n.value) + " printed before the log's first row" : judge.Number(n.value, first);
    EXPECT_EQ(fault, "") << "raster line " << n.line << where;
    if (!fault.empty()) break;
  }
  // The judge sees a number a line off its depth either way.
  ASSERT_FALSE(numbers.empty()) << "numbers on the paper";
  const int value = numbers.front().value;
  for (const int off : judge.LinesOff(value)) EXPECT_NE(judge.Number(value, off - 16), "") << off << where;
}

const DepthCase kPrintedNumberCases[] = {
    {.name = "CBLS_down_1to20", .sonde = "CBLS", .logMode = qv::kLogModeDown, .from = 6.5, .to = 17.4, .scale = 20},
    {.name = "CBLS_up_1to20", .sonde = "CBLS", .logMode = qv::kLogModeUp, .from = 16.0, .to = 8.5, .scale = 20},
    {.name = "CBLS_down_1to200", .sonde = "CBLS", .logMode = qv::kLogModeDown, .from = 6.5, .to = 17.4, .scale = 200},
    {.name = "CBLS_up_1to200", .sonde = "CBLS", .logMode = qv::kLogModeUp, .from = 16.0, .to = 8.5, .scale = 200},
    // The replay's chart of a log.
    {.name = "CBLS_down_1to20_replayed",
     .sonde = "CBLS",
     .logMode = qv::kLogModeDown,
     .from = 6.5,
     .to = 17.4,
     .outputs = kReplay,
     .scale = 20},
    // The curve chart, upright logged down and turned logged up.
    {.name = "KSTQ_down_1to20", .sonde = "KSTQ", .logMode = qv::kLogModeDown, .from = 33.0, .to = 39.0, .scale = 20},
    {.name = "KSTQ_up_1to200", .sonde = "KSTQ", .logMode = qv::kLogModeUp, .from = 37.5, .to = 27.0, .scale = 200},
    // Coarse scales, each log starting just short of a number's place: the
    // paper is brought to the start past the place of its first number.
    {.name = "KSTQ_down_1to1000",
     .sonde = "KSTQ",
     .logMode = qv::kLogModeDown,
     .from = 42.7,
     .to = 72.0,
     .scale = 1000},
    {.name = "KSTQ_down_1to500", .sonde = "KSTQ", .logMode = qv::kLogModeDown, .from = 37.7, .to = 52.0, .scale = 500},
    {.name = "TWCH_down_1to1000",
     .sonde = "TWCH",
     .logMode = qv::kLogModeDown,
     .from = 43.2,
     .to = 72.0,
     .scale = 1000},
    {.name = "CBLS_down_1to100", .sonde = "CBLS", .logMode = qv::kLogModeDown, .from = 7.05, .to = 12.0, .scale = 100},
    {.name = "CBLS_up_1to250", .sonde = "CBLS", .logMode = qv::kLogModeUp, .from = 19.38, .to = 6.0, .scale = 250},
    {.name = "FWSS_up_1to250", .sonde = "FWSS", .logMode = qv::kLogModeUp, .from = 19.38, .to = 6.0, .scale = 250},
    {.name = "CBLS_down_1to120_feet",
     .sonde = "CBLS",
     .logMode = qv::kLogModeDown,
     .from = 60.3,
     .to = 95.0,
     .scale = 120,
     .feet = true},
    // The replay's charts of a log the depth-shift tool moved 0.5 m deeper,
    // each log ending within a number: the live paper completes it after the
    // log's last line, the replay's, half a metre on, has none to complete.
    {.name = "CBLS_down_1to20_shifted_replayed",
     .sonde = "CBLS",
     .logMode = qv::kLogModeDown,
     .from = 6.5,
     .to = 17.3,
     .outputs = kReplay,
     .scale = 20,
     .after = Afterwards::kShiftLog,
     .amount = 0.5},
    // The cement-bond chart logged up and turned, shifted 0.5 m deeper.
    {.name = "CBLS_up_1to20_shifted_replayed",
     .sonde = "CBLS",
     .logMode = qv::kLogModeUp,
     .from = 16.0,
     .to = 8.5,
     .outputs = kReplay,
     .scale = 20,
     .after = Afterwards::kShiftLog,
     .amount = 0.5},
    {.name = "KSTQ_down_1to100_shifted_replayed",
     .sonde = "KSTQ",
     .logMode = qv::kLogModeDown,
     .from = 33.0,
     .to = 39.1,
     .outputs = kReplay,
     .scale = 100,
     .after = Afterwards::kShiftLog,
     .amount = 0.5},
    // A shift of a part of a line: the replay's paper starts between two
    // lines of the unshifted log's.
    {.name = "TWCH_down_1to50_shifted_up_replayed",
     .sonde = "TWCH",
     .logMode = qv::kLogModeDown,
     .from = 26.0,
     .to = 38.5,
     .outputs = kReplay,
     .scale = 50,
     .after = Afterwards::kShiftLog,
     .amount = -0.37},
    // The scales of both tables the rows above leave out.
    {.name = "CBLS_down_1to40", .sonde = "CBLS", .logMode = qv::kLogModeDown, .from = 6.5, .to = 17.4, .scale = 40},
    {.name = "KSTQ_up_1to40", .sonde = "KSTQ", .logMode = qv::kLogModeUp, .from = 37.5, .to = 27.0, .scale = 40},
    {.name = "KSTQ_down_1to50", .sonde = "KSTQ", .logMode = qv::kLogModeDown, .from = 26.0, .to = 37.5, .scale = 50},
    {.name = "CBLS_up_1to50", .sonde = "CBLS", .logMode = qv::kLogModeUp, .from = 16.0, .to = 8.5, .scale = 50},
    {.name = "KSTQ_down_1to60_feet",
     .sonde = "KSTQ",
     .logMode = qv::kLogModeDown,
     .from = 86.0,
     .to = 123.0,
     .scale = 60,
     .feet = true},
    // 20 feet an inch: a number every 50 ft, every 2.5 inches of paper.
    {.name = "KSTQ_down_1to240_feet",
     .sonde = "KSTQ",
     .logMode = qv::kLogModeDown,
     .from = 60.0,
     .to = 240.0,
     .scale = 240,
     .feet = true},
    {.name = "KSTQ_up_1to240_feet",
     .sonde = "KSTQ",
     .logMode = qv::kLogModeUp,
     .from = 240.0,
     .to = 60.0,
     .scale = 240,
     .feet = true},
    {.name = "KSTQ_up_1to240_feet_replayed",
     .sonde = "KSTQ",
     .logMode = qv::kLogModeUp,
     .from = 240.0,
     .to = 60.0,
     .outputs = kReplay,
     .scale = 240,
     .feet = true},
    {.name = "CBLS_down_1to240_feet",
     .sonde = "CBLS",
     .logMode = qv::kLogModeDown,
     .from = 20.0,
     .to = 190.0,
     .scale = 240,
     .feet = true},
    {.name = "CBLS_up_1to240_feet",
     .sonde = "CBLS",
     .logMode = qv::kLogModeUp,
     .from = 190.0,
     .to = 20.0,
     .scale = 240,
     .feet = true},
    {.name = "TWCH_down_1to600_feet",
     .sonde = "TWCH",
     .logMode = qv::kLogModeDown,
     .from = 86.0,
     .to = 260.0,
     .scale = 600,
     .feet = true},
    {.name = "KSTQ_up_1to1200_feet",
     .sonde = "KSTQ",
     .logMode = qv::kLogModeUp,
     .from = 440.0,
     .to = 90.0,
     .scale = 1200,
     .feet = true},
    // A record every 2 and every 5 cm: a record's rows span 8 and 20 lines
    // at 1:20, from its depth's line on.
    {.name = "KSTQ_down_1to20_2cm_step",
     .sonde = "KSTQ",
     .logMode = qv::kLogModeDown,
     .from = 33.0,
     .to = 39.0,
     .depthStep = 20,
     .scale = 20},
    {.name = "KSTQ_down_1to20_5cm_step",
     .sonde = "KSTQ",
     .logMode = qv::kLogModeDown,
     .from = 33.0,
     .to = 39.0,
     .depthStep = 50,
     .scale = 20},
    {.name = "KSTQ_up_1to20_5cm_step_replayed",
     .sonde = "KSTQ",
     .logMode = qv::kLogModeUp,
     .from = 39.0,
     .to = 33.0,
     .outputs = kReplay,
     .depthStep = 50,
     .scale = 20},
    {.name = "CBLS_up_1to20_2cm_step",
     .sonde = "CBLS",
     .logMode = qv::kLogModeUp,
     .from = 16.0,
     .to = 8.5,
     .depthStep = 20,
     .scale = 20},
    {.name = "CBLS_down_1to20_5cm_step",
     .sonde = "CBLS",
     .logMode = qv::kLogModeDown,
     .from = 6.5,
     .to = 17.4,
     .depthStep = 50,
     .scale = 20},
};
INSTANTIATE_TEST_SUITE_P(Charts, PrintedChartTest, ::testing::ValuesIn(kPrintedNumberCases), Name);

// What the cement-bond chart asked of the recorder on the port: the lines
// it printed, and each trailer block with the lines printed before it.
struct PortCalls {
  std::mutex mutex;
  long long lines = 0;
  std::size_t mostRows = 0;  // the most rows of paper handed over at once
  std::vector<std::pair<long long, std::string>> trailers;
};

// The recorder on the port, watched.
class WatchedPortRecorder final : public PassOnRecorder<qv::waveform::WaveformRecorder> {
 public:
  WatchedPortRecorder(std::unique_ptr<qv::waveform::WaveformRecorder> port, std::shared_ptr<PortCalls> calls)
      : PassOnRecorder(std::move(port)), calls_(std::move(calls)) {}
  void PrintCblTrackHeader(InscriptionList* list) override { Port().PrintCblTrackHeader(list); }
  void PrintCblRow(const std::uint8_t* rows, const double* values, int count, bool final) override {
    Port().PrintCblRow(rows, values, count, final);
    std::lock_guard lock(calls_->mutex);
    calls_->lines += count;
    calls_->mostRows = std::max(calls_->mostRows, static_cast<std::size_t>(count + 1));
  }
  void RepeatCblTrackHeader() override { Port().RepeatCblTrackHeader(); }
  void PrintTrailerText(const qv::logview::ChartLogTexts& t) override {
    Port().PrintTrailerText(t);
    std::lock_guard lock(calls_->mutex);
    calls_->trailers.emplace_back(calls_->lines, t.trailer.Text1);
  }

 private:
  std::shared_ptr<PortCalls> calls_;
};

// The chart of DOC's waveform view, if it has one.
const qv::waveform::WaveformChart* WaveformChartOf(CLogDoc* doc) {
  if (doc)
    for (qv::View* view : doc->Views())
      if (auto* v = dynamic_cast<CWaveformView*>(view)) return &v->Chart();
  return nullptr;
}

// The image tracks of a chart whose display was held up longer than its
// rows reach back: each line shows the firing it was made on, line for line
// the paper of the same log with a display that kept up. What waits for the
// paper stays within the chart's bound all the while: the lines handed over
// at the end of the hold and the rows of paper drawn of them.
class HeldUpChartTest : public PrintedChartTest {};

TEST_P(HeldUpChartTest, EachLineShowsItsOwnFiring) {
  DepthCase c = GetParam();
  // Above what the lines of the hold take as the display made them (some
  // seventy bytes a line: 3.2 MB at 1:20), below the kilobyte a line of
  // their paper (4.4 MB at 1:200).
  constexpr std::size_t kBound = std::size_t{4} << 20;
  qv::logview::SetChartHoldBytes(kBound);
  auto calls = std::make_shared<PortCalls>();
  const auto previous = qv::waveform::SetWaveformRecorderFactory([calls](const qv::logview::ChartRecorderArgs& args) {
    return std::make_unique<WatchedPortRecorder>(qv::waveform::MakePortWaveformRecorder(args), calls);
  });
  std::size_t most = 0;
  beforeSlice = [&](int) {
    if (const auto* chart = WaveformChartOf(g_pActiveDoc)) most = std::max(most, chart->WaitingBytes());
  };
  const std::vector<RasterLine> busy = PrintedLog(c);
  beforeSlice = nullptr;
  qv::logview::SetChartHoldBytes(0);
  qv::waveform::SetWaveformRecorderFactory(previous);
  ASSERT_FALSE(busy.empty()) << "the chart reached the paper";
  {
    std::lock_guard lock(calls->mutex);
    EXPECT_GT(calls->mostRows, 0u);
    EXPECT_LE(most + calls->mostRows * qv::waveform::kChartRowBytes, kBound)
        << most << " bytes of lines waiting, " << calls->mostRows << " rows of paper drawn at once";
  }
  Finish();
  c.stallMs = 0;
  const std::vector<RasterLine> steady = PrintedLog(c);
  ASSERT_FALSE(steady.empty()) << "the chart reached the paper";
  EXPECT_EQ(busy.size(), steady.size()) << "raster lines";
  const auto differ = std::mismatch(busy.begin(), busy.end(), steady.begin(), steady.end());
  if (differ.first != busy.end() && differ.second != steady.end()) {
    const auto line = differ.first - busy.begin();
    int lines = 0;
    for (auto b = differ.first, k = differ.second; b != busy.end() && k != steady.end(); ++b, ++k) lines += *b != *k;
    ADD_FAILURE() << "the papers part at raster line " << line << " of " << busy.size() << "; " << lines
                  << " lines differ";
  }
}

// Logs of 130 metres at 30 m/min, the display held up for 220 seconds of
// them: 110 metres, more than the display's rows reach back.
const DepthCase kHeldUpCases[] = {
    {.name = "CBLS_down_1to20_display_busy_220s",
     .sonde = "CBLS",
     .logMode = qv::kLogModeDown,
     .from = 10.0,
     .to = 140.0,
     .scale = 20,
     .stallMs = 220000,
     .winchSpeed = 30},
    {.name = "CBLS_up_1to200_display_busy_220s",
     .sonde = "CBLS",
     .logMode = qv::kLogModeUp,
     .from = 140.0,
     .to = 10.0,
     .scale = 200,
     .stallMs = 220000,
     .winchSpeed = 30},
};
INSTANTIATE_TEST_SUITE_P(Charts, HeldUpChartTest, ::testing::ValuesIn(kHeldUpCases), Name);

// A recorder that takes nothing for thirty seconds of a log (paper out): the
// lines waiting for it stay within the chart's bound and the lines past it
// are given up; once the recorder takes data again and what waited has gone
// out, the chart prints again. The paper says "ROWS MISSING" at the gap,
// every line before it is the paper of the same log on a port that kept up,
// every depth number after it stands where that paper has it, and a box
// tells how many lines the paper lacks.
class StalledPortChartTest : public PrintedChartTest {};

TEST_F(StalledPortChartTest, TheChartPrintsAgainAfterTheGapAtItsDepths) {
  constexpr std::size_t kBound = 128 << 10;
  qv::logview::SetChartHoldBytes(kBound);
  auto calls = std::make_shared<PortCalls>();
  const auto previous = qv::waveform::SetWaveformRecorderFactory([calls](const qv::logview::ChartRecorderArgs& args) {
    return std::make_unique<WatchedPortRecorder>(qv::waveform::MakePortWaveformRecorder(args), calls);
  });
  const DepthCase c{.name = "CBLS_down_1to20_port_stalled_30s",
                    .sonde = "CBLS",
                    .logMode = qv::kLogModeDown,
                    .from = 6.5,
                    .to = 20.0,
                    .scale = 20};
  std::size_t most = 0;
  beforeSlice = [&](int done) {
    if (const auto* chart = WaveformChartOf(g_pActiveDoc)) most = std::max(most, chart->WaitingBytes());
    if (done == 5000) {
      qv::SetParallelWriteTimeoutMs(100);
      port->TakeData(false);
    }
    if (done == 35000) {
      port->TakeData(true);
      qv::SetParallelWriteTimeoutMs(0);
    }
  };
  expectedBoxIds = {kStrChartRowsPastBound};
  const std::vector<RasterLine> stalled = PrintedLog(c);
  beforeSlice = nullptr;
  qv::SetParallelWriteTimeoutMs(0);
  const auto* chart = WaveformChartOf(g_pActiveDoc);
  ASSERT_NE(chart, nullptr);
  const long long givenUp = chart->LinesGivenUp();
  EXPECT_GT(givenUp, 0) << "lines given up past the bound";
  // Once the chart's rest has gone out after the stop, a box tells which
  // log's chart lacks how many lines.
  EXPECT_TRUE(qvtest::SpinUntil([&] { return !expectedBoxes.empty(); }));
  expectedBoxIds.clear();
  if (!expectedBoxes.empty()) {
    EXPECT_EQ(expectedBoxes.size(), 1u);
    EXPECT_NE(expectedBoxes.front().find("lacks " + std::to_string(givenUp) + " rows"), std::string::npos)
        << expectedBoxes.front();
  }
  EXPECT_GT(most, 0u) << "lines waited for the port";
  EXPECT_LE(most, kBound) << "bytes waiting for the port";
  long long marked = -1, printed = 0;
  {
    std::lock_guard lock(calls->mutex);
    for (const auto& [lines, text] : calls->trailers)
      if (text.find("ROWS MISSING") != std::string::npos) {
        EXPECT_EQ(marked, -1) << "one mark";
        marked = lines;
      }
    printed = calls->lines;
    calls->lines = 0;
    calls->trailers.clear();
  }
  ASSERT_GT(marked, 0) << "the paper carries the mark at the gap";
  EXPECT_GT(printed, marked) << "lines printed after the gap";
  Finish();
  qv::logview::SetChartHoldBytes(0);
  const std::vector<RasterLine> steady = PrintedLog(c);
  qv::waveform::SetWaveformRecorderFactory(previous);
  {
    std::lock_guard lock(calls->mutex);
    EXPECT_EQ(printed + givenUp, calls->lines) << "every line of the log printed or told of";
  }
  ASSERT_GT(stalled.size(), static_cast<std::size_t>(marked));
  // The paper's header and every line up to the mark as the steady paper has them.
  const auto differ = std::mismatch(stalled.begin(), stalled.end(), steady.begin(), steady.end());
  EXPECT_GE(differ.first - stalled.begin(), marked) << "the papers part before the mark";
  // Each depth number stands where the steady paper has it: before the gap
  // counted from the paper's start, after it from the paper's end (the
  // chart's end is the same on both). The recorder repeats one line in 340,
  // which may fall a line apart after the gap.
  const std::vector<PaperNumber> stalledNumbers = ChartNumbers(stalled, true);
  const std::vector<PaperNumber> steadyNumbers = ChartNumbers(steady, true);
  int before = 0, after = 0;
  for (const PaperNumber& n : stalledNumbers) {
    const auto same = std::find_if(steadyNumbers.begin(), steadyNumbers.end(),
                                   [&](const PaperNumber& s) { return s.value == n.value; });
    if (same == steadyNumbers.end()) {
      ADD_FAILURE() << n.value << " at raster line " << n.line << " is not on the steady paper";
      continue;
    }
    const long long toEnd = static_cast<long long>(stalled.size()) - n.line;
    const long long steadyToEnd = static_cast<long long>(steady.size()) - same->line;
    if (after == 0 && n.line == same->line)
      ++before;
    else if (std::llabs(toEnd - steadyToEnd) <= 2)
      ++after;
    else
      ADD_FAILURE() << n.value << " at raster line " << n.line << " of " << stalled.size()
                    << "; the steady paper has it at " << same->line << " of " << steady.size();
  }
  EXPECT_GT(before, 0) << "depth numbers before the gap";
  EXPECT_GE(after, 2) << "depth numbers after the gap";
}

}  // namespace
}  // namespace qvtest
