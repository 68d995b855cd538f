// Real-time printing of the waveform views on the chart recorder: the
// recorder (a CGulton of print type 2, or a fake the tests install), the
// track header with one legend entry per shown curve, a density row and the
// curve positions for every new display line, the depth, the legend and
// layout edits, and the end of the chart. The recorder is driven on a chart
// feed (one worker), so a stalled port holds up neither the display nor the
// acquisition; a failed write ends real-time printing for the log and shows
// the printer error.
#pragma once

#include <QPointer>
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
  // The port was held by the chart before this one when the recorder was
  // made: its first write waits for the port, in its turn, so the chart's
  // worker makes it, not the thread that made the chart.
  virtual bool WaitsForPort() const { return false; }
  // DEPTH in the log's own thousandths of the depth unit.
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
  // The track scale table the grid is built from (track 1, depth track,
  // track 2, track 3), from now on. The recorder keeps its own: its worker
  // may outlive the view (the rest of a chart goes out after its stop).
  virtual void SetTrackScales(const TrackScaleTable& table) { (void)table; }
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

// What a chart holds for its recorder (the lines the display's engine keeps
// for it, those handed over and waiting, and the rows of paper the
// recorder's worker draws of them, a slice at a time) counts against the
// charts' one bound (logview/chart_hold.h). When the display does not come
// for its lines (held up), the worker takes them itself, so they wait only
// while the recorder takes nothing: lines that would not fit then are given
// up, and the paper says so where they would have been, with how many; once
// what waits has drained to half the bound the chart prints again.
// The most lines of paper the worker draws at once.
inline constexpr int kChartSliceLines = 64;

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
  // The bytes the chart holds for the recorder (at most the charts' bound),
  // and the lines given up past it, over every gap.
  std::size_t WaitingBytes() const;
  long long LinesGivenUp() const;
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
  struct Setup;
  struct Stream;
  struct Link;
  // Where a take of the engine's lines has got to in its runs.
  struct KeptCursor {
    std::size_t run = 0;
    int taken = 0;
  };
  std::shared_ptr<const Setup> MakeSetup() const;
  // Under the stream's lock: the lines from here on are drawn with SETUP,
  // and the engine keeps them at what they hold so.
  static void SetupLocked(Stream& stream, std::shared_ptr<const Setup> setup);
  // A new feed's stream, and the end of the current one's.
  void Open(bool live);
  void Revoke();
  // The lines of a refresh made before the chart kept its lines, and the
  // kept lines FROM to TO of a take.
  static Lines UnkeptLines(const Setup& setup, const vdl::VdlRefresh& out);
  static Lines KeptLines(const Setup& setup, const vdl::VdlChartLines& kept, int from, int to, KeptCursor& at);
  // Under the stream's lock: a job after what is queued; the lines the
  // engine kept (after UNKEPT) to the recorder, the gaps between them
  // marked; the lines of one hand-over; the paper's mark and depth over the
  // lines of the current gap; lines may go without the display.
  static void PostLocked(Stream& stream, std::function<void(WaveformRecorder&)> job);
  static void TakeLocked(Stream& stream, Lines* unkept);
  static void QueueLocked(Stream& stream, Lines&& lines);
  static void GapLocked(Stream& stream);
  static void ArmLocked(Stream& stream);
  // The recorder's worker takes the lines the display did not come for.
  static void Pull(const std::weak_ptr<Stream>& stream);

  WaveformChartHost& host_;
  // The view for calls other threads post to it, made with it on the GUI
  // thread.
  const QPointer<QObject> view_;
  std::shared_ptr<WaveformRecorder> recorder_;
  std::unique_ptr<qv::logview::ChartFeed> feed_;
  // The current chart's stream (kept after its end for its counts), and its
  // link for other threads.
  std::shared_ptr<Stream> stream_;
  const std::shared_ptr<Link> link_;
  int imageHeight_;
  bool started_ = false;
  bool off_ = false;
};

}  // namespace qv::waveform
