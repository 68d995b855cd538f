// What the curve view asks of its chart recorder while a log prints in real
// time, and how a curve value becomes a position on the chart. The view talks
// to the recorder through this interface so that tests can put a recording
// fake in its place; the real one drives CGulton.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QObject;

#include "header/header_info.h"
#include "logview/chart_feed.h"
#include "print/recorder/gulton.h"
#include "sondedb/records/records.h"

namespace qv::logview {

class CurveDocument;

// What the heading, remarks and trailer blocks of a chart print: the log's
// header record and trailer text as they stand in memory when the block is
// asked for (a new log's header file does not exist yet, and a live log's
// trailer is asked for at its stop), and the header file's name for the
// remarks title.
struct ChartLogTexts {
  bool haveHeader = false;
  HeaderInfo header{};
  TrailerText trailer{};
  std::string headerName;
};
// The texts of DOC's log as they stand (none without a document).
ChartLogTexts LogTextsOf(CurveDocument* doc);
// The header file's name of the log whose files start with PATHSTEM (the
// data file's path up to its extension's dot), as ChartLogTexts holds it.
std::string ChartHeaderName(const std::string& pathStem);

// The word at a gap in a chart, where ROWS rows that could not wait for the
// recorder were given up while the log went on: rows are missing here, so
// many; the chart goes on after it.
ChartLogTexts GapRowsTexts(std::size_t rows);

// The feed of a chart view's recorder: a failed write while the log runs
// posts the printer error box, then FAILED runs on VIEW's thread (the view
// forgets its recorder).
std::unique_ptr<ChartFeed> MakeChartFeed(QObject& view, std::function<void()> failed);

// Starts a chart's recorder R where it is made (the user-interface thread)
// when its port is free, so that a recorder that fails there is asked about
// at once (Retry or Cancel); false then. True when the chart before it still
// holds the port: the chart's worker starts it then, in its turn, as its
// first job, and a failure there takes the printer error's way.
template <typename Recorder>
bool StartsOnWorker(Recorder& r) {
  if (r.WaitsForPort()) return true;
  r.SendPrintrexStart();
  r.LineFeed(1);
  return false;
}

// What tells what became of the rest of a chart handed over at its log's
// stop (ChartFeed::Ended): nothing when the paper got all of it; else one
// box naming the log (TEXTS), what the recorder took and what the paper
// lacks. GIVENUP: rows the chart gave up while the log ran (a recorder that
// took nothing while they would have waited past the chart's bound); the
// box counts them too.
ChartFeed::Ended ChartEndReport(const ChartLogTexts& texts, std::size_t givenUp = 0);

// Ends a chart at its log's stop, the same way on every chart view: END runs
// on the recorder after every job queued, on the chart's worker, which is
// handed the rest of the chart and left to end on its own; nothing waits for
// it (ChartEndReport tells, as it ends). FEED and RECORDER are taken from the
// view first, so a stop that comes again finds no chart left to end. False
// when the chart's printing had failed already.
template <typename Recorder>
bool EndChart(std::unique_ptr<ChartFeed>& feed, std::shared_ptr<Recorder>& recorder, std::function<void(Recorder&)> end,
              const ChartLogTexts& texts, std::size_t givenUp = 0) {
  std::unique_ptr<ChartFeed> f = std::move(feed);
  std::shared_ptr<Recorder> rec = std::move(recorder);
  if (!f) return true;
  ChartFeed::Job final;
  if (rec)
    final = [rec = std::move(rec), end = std::move(end)]() mutable {
      if (end) end(*rec);
      rec.reset();  // the recorder goes here, on the worker
    };
  if (f->Release(std::move(final), ChartEndReport(texts, givenUp))) return true;
  // The failure was told; the rows the log gave up before it are too.
  ChartEndReport(texts, givenUp)(ChartFeed::Outcome{});
  return false;
}

// Hands what a chart's feed still holds over to its worker without an end
// of the chart (none was begun, or the view goes), the recorder going after
// it on the worker: nothing waits for it, and a failure there is told as
// the chart's end's would be, naming the log of TEXTS. False when the
// chart's printing had failed already.
template <typename Recorder>
bool LetChartGo(std::unique_ptr<ChartFeed>& feed, std::shared_ptr<Recorder>& recorder, const ChartLogTexts& texts) {
  return EndChart<Recorder>(feed, recorder, {}, texts);
}

// The creation arguments of a chart recorder.
struct ChartRecorderArgs {
  int model = 0;
  int printType = kPrintPlot;
  int verticalKind = 0;  // 0 metric, 1 imperial, 2 time
  // The view's track scale table, read while the recorder is made (the
  // recorder keeps a copy of its own).
  const TrackScale* trackScales = nullptr;
  int scale = 0;
  int mode = 0;
  int upward = 0;  // the chart turned by 180 degrees
  // The way the log goes where the chart is turned whatever it (the
  // cement-bond chart): 1 up, 0 down; its depth numbers count so. -1: as
  // the chart is turned.
  int loggedUp = -1;
};

class CurveChartRecorder {
 public:
  virtual ~CurveChartRecorder() = default;
  // Every call may throw CUserException (a failed port write).
  virtual void SendPrintrexStart() = 0;
  virtual int LineFeed(int count) = 0;
  // The port was held by the chart before this one when the recorder was
  // made: its first write waits for the port, in its turn, so the chart's
  // worker makes it, not the thread that made the chart.
  virtual bool WaitsForPort() const { return false; }
  // DEPTH in the log's own thousandths of the depth unit.
  virtual void SetStartDepth(int depth) = 0;
  virtual void AdvanceToDepth() = 0;
  virtual void PrintPlotTrackHeader(InscriptionList* list, bool print) = 0;
  virtual void PlotCurveRow(const int* values, int count, int tickRow, bool final) = 0;
  virtual void FinishPlot() = 0;
  virtual void RepeatPlotTrackHeader() = 0;
  virtual void EjectToFormMark() = 0;
  // Legend and grid edits of a running chart; POSITION is the entry's place
  // in the recorder's list, from 1.
  virtual void BuildGridTemplate() = 0;
  // The track scale table the grid is built from, from now on. The recorder
  // keeps its own: its worker may outlive the view (the rest of a chart
  // goes out after its stop).
  virtual void SetTrackScales(const TrackScaleTable& table) { (void)table; }
  virtual void ClearInscriptions() = 0;
  virtual void SetScaleEnd(int position, int kind, const std::string& text) = 0;
  virtual void SetScaleRange(int position, const std::string& left, const std::string& right) = 0;
  virtual void SetCurveStyle(int position, int style) = 0;
  // The heading, remarks and trailer blocks of the chart, with the texts of
  // the view's log.
  virtual void PrintLogHeading(const ChartLogTexts& texts) = 0;
  virtual void PrintRemarks(const ChartLogTexts& texts) = 0;
  virtual void PrintTrailerText(const ChartLogTexts& texts) = 0;
  // Rows left out between two printed ones: the rows drawn so far go out,
  // then MARK (it prints the gap's word), and the chart's depth moves on by
  // LINES rows not printed, so the rows after the gap stand at their own
  // depths. A recorder that keeps no depth just prints the mark.
  virtual void MarkGap(const std::function<void()>& mark, int lines) {
    (void)lines;
    mark();
  }
};

// A gap of LINES lines left out of the paper of G, every chart kind's: the
// lines still held for the curves go out ahead of MARK, with a depth number
// half laid; the grid goes on after it, and the paper's depth moves on by
// the lines left out, so the lines after the gap stand at their own depths.
void MarkPaperGap(CGulton& g, const std::function<void()>& mark, int lines);

// Where a view's recorder is made: tests put a fake in (Set); an empty
// factory restores the real recorder. Set and Make may meet from two threads.
template <class Recorder, class Args>
class RecorderFactorySlot {
 public:
  using Factory = std::function<std::unique_ptr<Recorder>(const Args&)>;
  // Installs FACTORY and gives back the previous one.
  Factory Set(Factory factory) {
    std::lock_guard lock(mutex_);
    std::swap(factory, factory_);
    return factory;
  }
  // The installed factory's recorder, else MAKEREAL's.
  template <class MakeReal>
  std::unique_ptr<Recorder> Make(const Args& args, MakeReal makeReal) const {
    Factory f;
    {
      std::lock_guard lock(mutex_);
      f = factory_;
    }
    if (f) return f(args);
    return makeReal(args);
  }

 private:
  mutable std::mutex mutex_;
  Factory factory_;
};

using ChartRecorderFactory = std::function<std::unique_ptr<CurveChartRecorder>(const ChartRecorderArgs&)>;

// The recorder the curve views make (a CGulton on the parallel port when no
// factory is installed). Installing null restores it; returns the previous.
ChartRecorderFactory SetChartRecorderFactory(ChartRecorderFactory factory);
std::unique_ptr<CurveChartRecorder> MakeChartRecorder(const ChartRecorderArgs& args);
// The recorder on the parallel port, whatever factory is installed (a
// test's recording recorder may stand in front of one).
std::unique_ptr<CurveChartRecorder> MakePortChartRecorder(const ChartRecorderArgs& args);

// The heading, remarks and trailer blocks of a log on a chart, the same way
// on every view's recorder. Without a header the forms print without their
// texts; no trailer line prints nothing.
void PrintHeadingBlock(CGulton& g, const ChartLogTexts& texts);
void PrintRemarksBlock(CGulton& g, const ChartLogTexts& texts);
void PrintTrailerBlock(CGulton& g, const ChartLogTexts& texts);

// The chart position of VALUE for CURVE in dots across its track (508 a
// track, 1016 for a curve over two); kNoCurveValue when the row holds no
// reading. LOGTRACK: the curve's first track has a logarithmic grid.
int ChartValue(const CurveRecord& curve, double value, bool logTrack);

// The legend entry of one shown curve.
std::unique_ptr<Inscription> MakeInscription(const CurveRecord& curve);

}  // namespace qv::logview
