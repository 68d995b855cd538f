// Real-time printing of the waveform views on the chart recorder: the
// recorder (a CGulton of print type 2, or a fake the tests install), the
// track header with one legend entry per shown curve, a density row and the
// curve positions for every new display line, the depth, the legend and
// layout edits, and the end of the chart. The recorder is driven on a chart
// feed (one worker), so a stalled port holds up neither the display nor the
// acquisition; a failed write ends real-time printing for the log and shows
// the printer error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logview/chart_recorder.h"
#include "print/recorder/gulton.h"
#include "sondedb/records/records.h"
#include "tools/waveform/vdl_engine.h"
#include "tools/waveform/waveform_display.h"

class QObject;
namespace qv::logview {
class ChartFeed;
class CurveDocument;
}  // namespace qv::logview

namespace qv::waveform {

// What the view asks of its recorder; every call may throw CUserException.
class WaveformRecorder {
 public:
  virtual ~WaveformRecorder() = default;
  virtual void SendPrintrexStart() = 0;
  virtual int LineFeed(int count) = 0;
  virtual void SetStartDepth(int depth) = 0;
  virtual void AdvanceToDepth() = 0;
  virtual void PrintCblTrackHeader(InscriptionList* list) = 0;
  virtual void PrintCblRow(const std::uint8_t* rows, const double* values, int count, bool final) = 0;
  virtual void FinishPlot() = 0;
  virtual void RepeatCblTrackHeader() = 0;
  virtual void EjectToFormMark() = 0;
  virtual void BuildGridTemplate() = 0;
  virtual void ClearInscriptions() = 0;
  virtual void SetScaleRange(int position, const std::string& left, const std::string& right) = 0;
  virtual void SetCurveStyle(int position, int style) = 0;
  virtual void PrintLogHeading(const qv::logview::ChartLogTexts& texts) = 0;
  virtual void PrintRemarks(const qv::logview::ChartLogTexts& texts) = 0;
  virtual void PrintTrailerText(const qv::logview::ChartLogTexts& texts) = 0;
  // Lines left out between two printed ones: the lines drawn so far go out,
  // then MARK (it prints the gap's word), and the chart's depth moves on by
  // LINES lines not printed, so the lines after the gap stand at their own
  // depths. A recorder that keeps no depth just prints the mark.
  virtual void MarkGap(const std::function<void()>& mark, int lines) {
    (void)lines;
    mark();
  }
};

using WaveformRecorderFactory = std::function<std::unique_ptr<WaveformRecorder>(const qv::logview::ChartRecorderArgs&)>;
// Installs the recorder the view makes (null: a CGulton); returns the previous.
WaveformRecorderFactory SetWaveformRecorderFactory(WaveformRecorderFactory factory);
// The recorder on the parallel port (a CGulton), whatever is installed.
std::unique_ptr<WaveformRecorder> MakePortWaveformRecorder(const qv::logview::ChartRecorderArgs& args);

// How many bytes a chart holds for a recorder that takes nothing: its lines
// as the display made them, and the rows of paper the recorder's worker has
// drawn of them (a slice at a time). Lines that would not fit are given up
// and the paper says "ROWS MISSING" where they would have been; once what
// waits has drained to half the bound the chart prints again.
inline constexpr std::size_t kChartWaitBytes = std::size_t{32} << 20;
// The most lines of paper the worker draws at once.
inline constexpr int kChartSliceLines = 64;
// The bound of the charts made from now on; tests lower it. 0 restores
// kChartWaitBytes.
void SetWaveformChartWaitBytes(std::size_t bytes);

// What the chart reads of the view it prints, and asks of it; the view
// implements it. Called on the view's thread, except where noted.
class WaveformChartHost {
 public:
  // The view's object: its thread is the user-interface thread, and a call
  // queued to it is dropped once the view is gone. Asked on any thread.
  virtual QObject& ChartContext() = 0;
  virtual qv::logview::CurveDocument* ChartDocument() const = 0;
  virtual const WaveformViewKind& ChartKind() const = 0;
  // The track scale table (track 1, depth track, track 2, track 3).
  virtual const std::array<TrackScale, 4>& ChartScaleTable() const = 0;
  virtual const std::vector<CurveRecord>& ChartCurves() const = 0;
  virtual const TrackRecord* ChartTrackOf(const CurveRecord& curve) const = 0;
  virtual Gates ChartGates() const = 0;
  virtual bool ChartWiggle() const = 0;
  virtual vdl::VdlEngine& ChartEngine() = 0;
  // The display lines the chart took are on the screen: the view repaints.
  virtual void ChartRepaint() = 0;

 protected:
  ~WaveformChartHost() = default;
};

class WaveformChart {
 public:
  // IMAGEHEIGHT: the lines of the view's image.
  WaveformChart(WaveformChartHost& host, int imageHeight);
  ~WaveformChart();

  bool Create();
  // Printing is on and the track header has gone out.
  bool Running() const;
  bool HasRecorder() const { return recorder_ != nullptr; }
  void SetDepth(int depth, bool noAdvance);
  void Start(int mode);
  void Stop(int mode);
  // The chart rows of the lines a refresh took.
  void PrintLines(const vdl::VdlRefresh& lines);
  // The bytes of lines waiting for the recorder and of the rows drawn of
  // them (at most the wait bound, or one hand-over larger than it that came
  // when nothing waited and a slice of its rows), and the lines given up
  // past it, over every gap.
  std::size_t WaitingBytes() const;
  long long LinesGivenUp() const { return givenUp_; }
  void Flush();
  void ScaleEdited(int ordinal, const CurveRecord& curve);
  void StyleEdited(int ordinal, const CurveRecord& curve);
  void LayoutChanged();
  // The view is closing: the chart ends (mode -1); nothing escapes.
  void EndOnClose() noexcept;

 private:
  bool Printing() const;
  void SetPrintingOff();
  void Post(std::function<void(WaveformRecorder&)> job);
  void FinishFeed();
  void Failed();
  bool OnGui(std::function<void()> again);
  InscriptionList BuildList() const;
  struct Lines;
  struct Paper;
  struct Waiting;
  // The steps of PrintLines: each line's waveform, its curve positions, the
  // minute ticks, then the lines queued for the recorder.
  void TakeImage(const vdl::VdlRefresh& out, Lines& lines) const;
  void TakeCurves(const vdl::VdlRefresh& out, Lines& lines) const;
  static void TakeMinutes(const vdl::VdlRefresh& out, Lines& lines);
  void Queue(Lines&& lines);
  // The paper's mark and depth over the lines of the current gap.
  void PostGap();

  WaveformChartHost& host_;
  std::shared_ptr<WaveformRecorder> recorder_;
  std::unique_ptr<qv::logview::ChartFeed> feed_;
  std::vector<TrackScale> scales_;  // the table the recorder reads (changed on the feed only)
  // What the recorder's worker draws the rows with (the wiggle chart's
  // traces), touched by the feed's jobs alone.
  std::shared_ptr<Paper> paper_;
  // The lines handed over that wait for the recorder.
  std::shared_ptr<Waiting> waiting_;
  std::size_t waitBound_ = kChartWaitBytes;
  int imageHeight_;
  long long givenUp_ = 0;  // lines given up past the wait bound
  long long gapLines_ = 0;  // of them, those of the gap the chart is in
  bool started_ = false;
  bool off_ = false;
};

}  // namespace qv::waveform
