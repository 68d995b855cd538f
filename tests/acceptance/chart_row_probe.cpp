#include "tests/acceptance/chart_row_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include "logview/chart_recorder.h"
#include "tests/support/pass_on_recorder.h"
#include "tools/waveform/waveform_chart.h"
#include "tools/waveform/waveform_display.h"

namespace qvtest {

struct ChartRowProbe::State {
  mutable std::mutex mutex;
  // Every recorder's chart, in the order they were made: a chart's rest goes
  // out on its worker after its stop, so the rows of one chart may still come
  // while the next (a replay's) is set to its depth.
  std::vector<Chart> charts;
  std::vector<int> curves;  // values a row of each curve chart
  qv::logview::ChartRecorderFactory previousCurve;
  qv::waveform::WaveformRecorderFactory previousWaveform;

  std::size_t NewRecorder() {
    std::lock_guard lock(mutex);
    charts.emplace_back();
    curves.push_back(0);
    return charts.size() - 1;
  }
  void Depth(std::size_t recorder, int depth) {
    std::lock_guard lock(mutex);
    Chart& chart = charts[recorder];
    if (chart.rows > 0) {
      ++chart.laterDepths;
      return;
    }
    chart.started = true;
    chart.firstDepth = depth;
  }
  // Whether the next row carries the tick.
  bool Tick(std::size_t recorder) {
    std::lock_guard lock(mutex);
    return charts[recorder].rows++ % 2 == 0;
  }
};

namespace {

class ProbedCurveRecorder final : public PassOnRecorder<qv::logview::CurveChartRecorder> {
 public:
  ProbedCurveRecorder(std::unique_ptr<CurveChartRecorder> port, std::shared_ptr<ChartRowProbe::State> state)
      : PassOnRecorder(std::move(port)), state_(std::move(state)), index_(state_->NewRecorder()) {}
  void SetStartDepth(int depth) override {
    Port().SetStartDepth(depth);
    state_->Depth(index_, depth);
  }
  void PrintPlotTrackHeader(InscriptionList* list, bool print) override {
    const int curves = list ? static_cast<int>(list->size()) : 0;
    Port().PrintPlotTrackHeader(list, print);
    std::lock_guard lock(state_->mutex);
    if (list) state_->curves[index_] = curves;
  }
  // Row by row, every second one with the tick (the minute's tick is not
  // printed).
  void PlotCurveRow(const int* values, int count, int /*tickRow*/, bool final) override {
    int curves = 0;
    {
      std::lock_guard lock(state_->mutex);
      curves = state_->curves[index_];
    }
    if (curves <= 0 || count % curves != 0) {
      Port().PlotCurveRow(values, count, 0, final);
      return;
    }
    const int rows = count / curves;
    for (int r = 0; r < rows; ++r)
      Port().PlotCurveRow(values + static_cast<std::size_t>(r) * static_cast<std::size_t>(curves), curves,
                          state_->Tick(index_) ? 1 : 0, final && r + 1 == rows);
  }
  void RepeatPlotTrackHeader() override { Port().RepeatPlotTrackHeader(); }
  void SetScaleEnd(int n, int kind, const std::string& t) override { Port().SetScaleEnd(n, kind, t); }

 private:
  std::shared_ptr<ChartRowProbe::State> state_;
  std::size_t index_;
};

class ProbedWaveformRecorder final : public PassOnRecorder<qv::waveform::WaveformRecorder> {
 public:
  ProbedWaveformRecorder(std::unique_ptr<WaveformRecorder> port, std::shared_ptr<ChartRowProbe::State> state)
      : PassOnRecorder(std::move(port)), state_(std::move(state)), index_(state_->NewRecorder()) {}
  void SetStartDepth(int depth) override {
    Port().SetStartDepth(depth);
    state_->Depth(index_, depth);
  }
  void PrintCblTrackHeader(InscriptionList* list) override { Port().PrintCblTrackHeader(list); }
  // Every second row with the tick, in its mark byte (the minute's tick is
  // not printed).
  void PrintCblRow(const std::uint8_t* rows, const double* values, int count, bool final) override {
    if (!rows || count <= 0) {
      Port().PrintCblRow(rows, values, count, final);
      return;
    }
    constexpr auto kRow = static_cast<std::size_t>(qv::waveform::kChartRowBytes);
    marked_.assign(rows, rows + static_cast<std::size_t>(count) * kRow);
    for (int r = 0; r < count; ++r) {
      std::uint8_t& marks = marked_[static_cast<std::size_t>(r) * kRow + kRow - 1];
      marks = static_cast<std::uint8_t>(state_->Tick(index_) ? (marks | 0x01) : (marks & ~0x01));
    }
    Port().PrintCblRow(marked_.data(), values, count, final);
  }
  void RepeatCblTrackHeader() override { Port().RepeatCblTrackHeader(); }

 private:
  std::shared_ptr<ChartRowProbe::State> state_;
  std::size_t index_;
  std::vector<std::uint8_t> marked_;
};

bool Ticked(const RasterLine& line, bool turned) {
  // The depth column's tick: three bytes at its start upright, the last two
  // turned (the cement-bond chart's tick is those two).
  return turned ? line[150] == 0xFF && line[151] == 0xFF : line[64] == 0xFF && line[65] == 0xFF && line[66] == 0xFF;
}

}  // namespace

ChartRowProbe::ChartRowProbe() : state_(std::make_shared<State>()) {
  state_->previousCurve =
      qv::logview::SetChartRecorderFactory([state = state_](const qv::logview::ChartRecorderArgs& args) {
        return std::make_unique<ProbedCurveRecorder>(qv::logview::MakePortChartRecorder(args), state);
      });
  state_->previousWaveform =
      qv::waveform::SetWaveformRecorderFactory([state = state_](const qv::logview::ChartRecorderArgs& args) {
        return std::make_unique<ProbedWaveformRecorder>(qv::waveform::MakePortWaveformRecorder(args), state);
      });
}

ChartRowProbe::~ChartRowProbe() {
  qv::logview::SetChartRecorderFactory(state_->previousCurve);
  qv::waveform::SetWaveformRecorderFactory(state_->previousWaveform);
}

ChartRowProbe::Chart ChartRowProbe::Last() const {
  std::lock_guard lock(state_->mutex);
  // A replay answered "replay again" has a recorder ready for the next run,
  // with no rows yet.
  Chart c;
  for (auto it = state_->charts.rbegin(); it != state_->charts.rend(); ++it)
    if (it->rows > 0 || std::next(it) == state_->charts.rend()) {
      c = *it;
      break;
    }
  c.recorders = static_cast<int>(state_->charts.size());
  return c;
}

std::vector<int> RowsOfLines(const std::vector<RasterLine>& lines, const RasterRun& run, bool turned, long long rows) {
  std::vector<int> rowOf(lines.size(), -1);
  const int end = std::min(run.first + run.count, static_cast<int>(lines.size()));
  int at = run.first;
  while (at < end && !Ticked(lines[static_cast<std::size_t>(at)], turned)) ++at;  // row 0 carries the tick
  if (at >= end) return rowOf;
  rowOf[static_cast<std::size_t>(at)] = 0;
  int row = 0;
  bool previous = true;
  for (++at; at < end; ++at) {
    const bool tick = Ticked(lines[static_cast<std::size_t>(at)], turned);
    // Among the log's rows a line with its predecessor's tick repeats its
    // row; after the last row, only a tick repeats a ticked last row.
    const bool repeat = row + 1 < rows ? tick == previous : row + 1 == rows && tick && previous;
    if (!repeat) ++row;
    previous = tick;
    rowOf[static_cast<std::size_t>(at)] = row;
  }
  return rowOf;
}

namespace {

// Half a line, and what the doubles' rounding leaves of a place exactly half
// way between two rows.
constexpr double kHalfLine = 0.5 + 1e-6;

}  // namespace

std::string DepthRowJudge::Number(int value, int firstRow) const {
  const double place = Place(value);
  const int centre = firstRow + 16;
  if (std::abs(centre - place) <= kHalfLine) return {};
  return std::to_string(value) + " is centred on row " + std::to_string(centre) + ", its depth's place is row " +
         std::to_string(place);
}

std::array<int, 2> DepthRowJudge::LinesOff(double depth) const {
  const double place = Place(depth);
  return {static_cast<int>(std::ceil(place - kHalfLine)) - 1, static_cast<int>(std::floor(place + kHalfLine)) + 1};
}

std::string DepthRowJudge::End(double depth, int rows) const {
  const double place = Place(depth);
  if (std::abs(rows - place) <= kHalfLine) return {};
  return "the chart's " + std::to_string(rows) + " rows end at row " + std::to_string(rows) + ", the screen's " +
         std::to_string(depth) + " is at row " + std::to_string(place);
}

}  // namespace qvtest
