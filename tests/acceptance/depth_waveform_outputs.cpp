/*
 * Reads back where a waveform log puts its records, as (depth in metres, value) samples.
 * WaveformRowSamples fits the view's row numbers to the depths its depth track labels them with.
 * WaveformChartTape swaps in a recorder factory whose recorders all write to one shared Paper
 * under its mutex. A recorder's header fixes each legend entry's slot in a line before its rows
 * are stored. Samples then places each stored line below (or above) the depth last set.
 */
#include "tests/acceptance/depth_waveform_outputs.h"

#include <algorithm>
#include <mutex>

#include "tests/support/null_chart_recorders.h"
#include "tools/waveform/waveform_display.h"
#include "tools/waveform/waveform_view.h"

namespace qvtest {

DepthSamples WaveformRowSamples(CWaveformView& view, int physicalChannel, double metresPerUnit) {
  DepthSamples shown;
  const qv::logview::CurveDocument* doc = view.Document();
  // Only channels 1 to 6 have a display history; any other channel, or no document, gives no
  // samples.
  if (!doc || physicalChannel < 1 || physicalChannel > 6) return shown;
  qv::vdl::VdlEngine& engine = view.Engine();
  // The lock is held while the history and marks are read, so rows, marks and history are taken
  // together.
  std::lock_guard lock(engine.DisplayLock());
  const int top = engine.TopRow(), bottom = engine.BottomRow();
  const double* history = engine.DisplayHistory(physicalChannel - 1);
  const std::span<const std::uint8_t> marks = engine.Marks();
  if (!history) return shown;
  // The labels of the depth track, as it draws them: one at each major mark
  // from the top, a label step apart.
  const int step = qv::waveform::LabelStep(doc->DepthScale(), doc->Imperial());
  int s = qv::waveform::FirstLabelDepth(view.DepthTrack().currentDepth, step, view.Upward());
  std::vector<std::pair<double, double>> labels;  // (row, depth)
  for (int j = 0; j <= bottom - top; ++j) {
    const int row = top + j;
    if (row < 0 || row >= static_cast<int>(marks.size())) break;
    // Only the low four bits of a row's mark say its kind; only major marks carry a label.
    if ((marks[static_cast<std::size_t>(row)] & 0x0F) != qv::vdl::kMarkMajor) continue;
    // The row is kept relative to the top row, the same index the samples use below; the label
    // depth is in thousandths of the unit.
    labels.emplace_back(j, s / 1000.0);
    s += view.Upward() ? step : -step;
  }
  // A line needs two labels; with one, the slope's denominator would be zero.
  if (labels.size() < 2) return shown;
  // depth = a + b * row, by least squares over the labels.
  double sx = 0, sd = 0, sxx = 0, sxd = 0;
  for (const auto& [x, d] : labels) sx += x, sd += d, sxx += x * x, sxd += x * d;
  const double n = static_cast<double>(labels.size());
  // Labels (0, 10.0) and (100, 11.0) give b = 0.01 per row and a = 10.0, so row 50 sits at 10.5.
  const double b = (n * sxd - sx * sd) / (n * sxx - sx * sx);
  const double a = (sd - b * sx) / n;
  // Rows stop at the shortest of the visible window, the history left past the top, and the rows
  // this channel has data for.
  const int rows =
      std::min({bottom - top, engine.HistoryLength() - top, engine.DisplayRowsWithData(physicalChannel - 1)});
  for (int j = 0; j < rows; ++j) shown.emplace_back((a + b * j) * metresPerUnit, history[top + j]);
  return shown;
}

// ---- the chart recorder's paper

struct WaveformChartTape::Paper {
  mutable std::mutex mutex;
  bool started = false;
  int startDepth = 0;  // thousandths of the depth unit
  int linesSinceStart = 0;
  std::vector<std::string> captions;
  std::vector<int> valueOf;  // for each legend entry, its place in a line's positions (-1: none)
  int values = 0;            // positions a line holds
  struct Line {
    int startDepth = 0;
    int line = 0;
    std::vector<double> values;  // one per legend entry
  };
  std::vector<Line> lines;
};

namespace {

class WaveformTapeRecorder final : public qvtest::NullWaveformRecorder {
 public:
  // The paper is shared with the tape, so what a recorder writes stays readable through it.
  explicit WaveformTapeRecorder(std::shared_ptr<WaveformChartTape::Paper> paper) : paper_(std::move(paper)) {}
  // Line numbers restart here, so later lines count from this depth.
  void SetStartDepth(int depth) override {
    std::lock_guard lock(paper_->mutex);
    paper_->startDepth = depth;
    paper_->linesSinceStart = 0;
    paper_->started = true;
  }
  void PrintCblTrackHeader(InscriptionList* list) override {
    std::lock_guard lock(paper_->mutex);
    paper_->captions.clear();
    paper_->valueOf.clear();
    // A line carries the positions of the curves of channels 1 to 6 only,
    // in the legend's order; the waveforms have entries but no position.
    int values = 0;
    for (const auto& i : *list) {
      paper_->captions.push_back(i->caption);
      paper_->valueOf.push_back(i->channel >= 1 && i->channel <= 6 ? values++ : -1);
    }
    paper_->values = values;
    list->clear();
  }
  // The values come as count lines of paper_->values doubles each, one after another.
  void PrintCblRow(const std::uint8_t*, const double* values, int count, bool) override {
    std::lock_guard lock(paper_->mutex);
    const int curves = paper_->values;
    for (int r = 0; r < count; ++r)
      paper_->lines.push_back({paper_->startDepth, paper_->linesSinceStart++,
                               std::vector<double>(values + r * curves, values + (r + 1) * curves)});
  }

 private:
  std::shared_ptr<WaveformChartTape::Paper> paper_;
};

}  // namespace

WaveformChartTape::WaveformChartTape() : paper_(std::make_shared<Paper>()) {
  // The factory in place before is kept and put back when the tape goes.
  previous_ = qv::waveform::SetWaveformRecorderFactory(
      [paper = paper_](const qv::logview::ChartRecorderArgs&) { return std::make_unique<WaveformTapeRecorder>(paper); });
}

WaveformChartTape::~WaveformChartTape() {
  qv::waveform::SetWaveformRecorderFactory(previous_);
}

DepthSamples WaveformChartTape::Samples(int position, int scale, bool upward, double metresPerUnit) const {
  std::lock_guard lock(paper_->mutex);
  DepthSamples out;
  if (!paper_->started || position < 1) return out;
  // A line is 1/200 inch of paper, scaled up by N at 1:N: at 1:20, 0.00254 m.
  const double line = 0.0254 / 200 * scale;
  if (static_cast<std::size_t>(position) > paper_->valueOf.size()) return out;
  const int at = paper_->valueOf[static_cast<std::size_t>(position - 1)];
  // A legend entry with no slot, such as a waveform's, gives no samples.
  if (at < 0) return out;
  // Lines stored before the header gave fewer slots are skipped.
  for (const Paper::Line& l : paper_->lines)
    if (static_cast<std::size_t>(at) < l.values.size())
      out.emplace_back(l.startDepth / 1000.0 * metresPerUnit + (upward ? -1.0 : 1.0) * l.line * line,
                       l.values[static_cast<std::size_t>(at)]);
  return out;
}

std::vector<std::string> WaveformChartTape::Captions() const {
  std::lock_guard lock(paper_->mutex);
  return paper_->captions;
}

}  // namespace qvtest
