// Real-time printing of the curve view: the chart recorder of a log that
// prints while it records or replays. The printer reads the view it prints
// through CurveRealtimePrintHost, which the view implements; it creates the
// recorder on the user-interface thread, and everything it sends after that
// (heading, track header, rows, the end of the chart) goes through the
// recorder's chart feed, in order, so that a stalled port holds up neither
// painting nor acquisition, and the rows wait for a port that takes nothing
// for as long as the log runs.
#pragma once

#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "logview/chart_feed.h"
#include "logview/model/history.h"
#include "sondedb/records/records.h"

class QObject;
namespace qv::logview {
class ChartFeed;
class CurveDocument;
class CurveChartRecorder;
}  // namespace qv::logview

namespace qv {

// What the printer reads of the view it prints, and asks of it. Called on the
// view's thread, except where noted.
class CurveRealtimePrintHost {
 public:
  // The view's object: its thread is the user-interface thread, and a call
  // queued to it is dropped once the view is gone. Asked on any thread.
  virtual QObject& PrintContext() = 0;
  virtual qv::logview::CurveDocument* PrintDocument() const = 0;
  virtual const std::vector<CurveRecord>& PrintCurves() const = 0;
  virtual const std::vector<TrackRecord>& PrintTracks() const = 0;
  // The recorder's table of the grid tracks, from the layout as it stands.
  virtual std::array<std::pair<int, int>, 5> PrintDecadeTable() const = 0;
  // The view's rows, which keep the chart's rows for it while it prints.
  virtual qv::logview::CurveRows& PrintRows() = 0;

 protected:
  ~CurveRealtimePrintHost() = default;
};

// Whether CURVE's first track among TRACKS is logarithmic.
bool CurveOnLogTrack(const CurveRecord& curve, const std::vector<TrackRecord>& tracks);

class CurveRealtimePrint {
 public:
  explicit CurveRealtimePrint(CurveRealtimePrintHost& host);
  ~CurveRealtimePrint();
  CurveRealtimePrint(const CurveRealtimePrint&) = delete;
  CurveRealtimePrint& operator=(const CurveRealtimePrint&) = delete;

  // The log prints and no recorder failure has switched printing off.
  bool Printing() const;
  bool HasRecorder() const { return recorder_ != nullptr; }
  // The recorder is made (or a running chart starts again); 1 when there is
  // one. UPWARD: whether the log runs up.
  int CreateRecorder(bool* upward = nullptr);
  void StartRecorder();
  void StartRealtimePrint(int mode);
  void StopRealtimePrint(int mode);
  // The rows kept for the chart go to it once its track header has (with
  // the display's take; the recorder's worker takes them itself when the
  // display does not come for them).
  void TakeChartRows();
  // The bytes the chart holds for its recorder (at most the charts' bound),
  // and the rows given up past it, over every gap (from any thread).
  std::size_t ChartWaitingBytes() const;
  long long ChartRowsGivenUp() const;
  // The depth of the rows that follow (from any thread).
  void SetRecorderDepth(int depth, bool noAdvance);
  // Legend and layout edits of a running chart.
  void ChartScaleEdited(int curve, bool minimum);
  void ChartStyleEdited(int curve);
  void ChartLayoutChanged();
  // The view is closing: the chart ends; nothing escapes.
  void EndRealtimePrintOnClose() noexcept;
  // True on the user-interface thread; elsewhere AGAIN is queued there.
  bool RunsOnGui(std::function<void()> again);

 private:
  // The chart's stream: where its rows go to the recorder from, in the order
  // they were made, whichever thread takes them from the view's rows (the
  // display's take, or the recorder's worker when the display does not come
  // for them); under its lock each take is queued before the next is made,
  // and every job for the recorder is queued.
  struct ChartStream;
  struct DepthSlot;
  void OpenChartStream();
  void CloseChartStream();
  std::shared_ptr<ChartStream> CurrentChartStream() const;
  // The legend's curves as the chart plots them, from the view as it stands.
  void UpdateChartCurves(ChartStream& stream) const;
  void RefreshChartCurves();
  static bool PostLocked(ChartStream& stream, std::function<void(qv::logview::CurveChartRecorder&)> job,
                         qv::logview::ChartFeed::RowCount rows = {});
  static void SendDepthLocked(ChartStream& stream);
  static void TakeChartLocked(ChartStream& stream);
  static void MarkGapLocked(ChartStream& stream);
  static void PullChart(const std::weak_ptr<ChartStream>& stream);
  void SetPrintingOff();
  void DropRecorder();
  bool PostToRecorder(std::function<void(qv::logview::CurveChartRecorder&)> job,
                      qv::logview::ChartFeed::RowCount rows = {});
  void SendRecorderDepth();
  void FinishFeed();
  void RecorderFailed();
  int ChartPosition(int curve) const;
  bool ChartRunning() const;
  void PostGridUpdate(std::function<void(qv::logview::CurveChartRecorder&)> then);

  struct RowBatch;
  CurveRealtimePrintHost& host_;
  // The view for calls other threads post to it, made with it on the GUI
  // thread.
  const QPointer<QObject> view_;
  // The chart recorder while the log prints in real time (shared with the
  // jobs queued for it, so that the last one deletes it on the feed).
  std::shared_ptr<qv::logview::CurveChartRecorder> recorder_;
  std::unique_ptr<qv::logview::ChartFeed> chartFeed_;
  // The current chart's stream (kept after its end for its counts).
  mutable std::mutex chartLinkMutex_;
  std::shared_ptr<ChartStream> chartStream_;
  bool legendSent_ = false;
  bool printingOff_ = false;  // a recorder failure ended real-time printing
  int chartCurves_ = 0;       // legend entries of the track header sent
  // The depth the record thread set for the rows that follow it (and whether
  // the paper advances to it): it reaches the recorder before those rows do,
  // whoever takes them.
  const std::shared_ptr<DepthSlot> recorderDepth_;
};

}  // namespace qv
