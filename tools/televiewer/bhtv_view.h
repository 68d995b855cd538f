// The televiewer view: a depth track and two image tracks (the amplitude and
// the transit-time image of the borehole wall, newest row at the top) with a
// colour scale in each image track's heading. Sweeps become rows on the
// record thread (TeleviewerRowBuilder); the display pump moves them into the
// index images under a short lock; painting draws the images scaled into
// their tracks. Track borders can be dragged; View/Invert BHTV colours and
// the two normalisations act on every televiewer view.
#pragma once

#include <QImage>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/log_modes.h"
#include "logdoc/document/log_engine.h"
#include "logview/model/track_layout.h"
#include "platform/docview/docview.h"
#include "sondedb/records/records.h"
#include "tools/televiewer/bhtv_chart.h"
#include "tools/televiewer/image_rows.h"
#include "tools/televiewer/televiewer_log.h"

namespace qv::logview {
class ChartFeed;
}
namespace qv {
class TeleviewerPageSource;
namespace print {
class LogPagePrinter;
}
}  // namespace qv

// Process-wide: every televiewer view converts with these from its next sweep.
extern std::atomic<int> g_bNormaliseBHTVAmplitude;
extern std::atomic<int> g_bNormaliseBHTVTransitTime;

class CBHTVView : public qv::View, public qv::TeleviewerDisplay, public qv::RecordSink {
  Q_OBJECT
 public:
  static constexpr int kInvertColoursCommand = 1045;
  static constexpr int kNormaliseAmplitudeCommand = 1060;
  static constexpr int kNormaliseTransitCommand = 1061;
  static constexpr int kHeadingRowHeight = 30;
  static constexpr int kBorderWidth = 1;
  static constexpr int kBorderHit = 5;
  static constexpr int kViewLockWaitMs = 10000;
  static constexpr int kPrintCommand = 57607;
  static constexpr int kPrintPreviewCommand = 57609;

  // imageHeight: the rows the images and stores hold (0: the tallest screen).
  explicit CBHTVView(int imageHeight = 0, QWidget* parent = nullptr);
  ~CBHTVView() override;

  // Opening: the layout records of the log, then the set-up from the log's
  // depth unit and step.
  void SetLayout(std::vector<TrackRecord> tracks, std::vector<CurveRecord> curves);
  bool SetupLayout(bool imperial, int depthStep);
  // The log whose sweeps and minute marks come here (not owned).
  void SetEngine(qv::TeleviewerEngine* engine) { engine_ = engine; }
  // LogType of the log's header (a log of another type counts one step per moving sweep).
  void SetLogType(int logType) { logType_ = logType; }
  // Whether the log goes on into the next file of its chain (page printing).
  void SetFollowChain(std::function<bool()> followChain) { followChain_ = std::move(followChain); }
  void LayoutTracks();

  // ---- what the document calls
  void ConvertSweepToRow(const TeleviewerSweep& sweep) override;
  void EndOfSweeps() override { builder_.EndOfSweeps(); }
  void FlushImageRows();
  void ResetDisplay(bool live);
  void SetDepth(int depth, bool live);
  // The depth a replay's rows start from: each sweep of the replay's window
  // then moves it to the depth the sweep was recorded at.
  int ReplayStartDepth() const;
  int SaveLayoutToHeader();

  // ---- the real-time chart (user-interface thread; calls from other
  // threads are passed to it). Everything after the recorder's creation goes
  // through its chart feed, in order; a failed write switches real-time
  // printing off for the log, shows the printer error report and lets the
  // log go on.
  // Creates the recorder when real-time printing is on (Retry/Cancel on a
  // failure); an existing one is kept and started again. 1 when there is one.
  int CreateRecorder();
  // A new chart: an existing recorder is ended first (after what it holds).
  void StartChartRecorder();
  // The chart heading (after the trailer of a replayed log that is not upward).
  void BeginChart(int mode);
  // The footer, the trailer and, asked for, the remarks and heading; then the
  // recorder goes. mode -1 asks when rows are pending, 1 heading, -2 none.
  void EndChart(int mode);
  // Direct real-time printing: the pending rows to the chart without the screen.
  void FlushRecorder();
  bool HasRecorder() const { return recorder_ != nullptr; }

  // ---- page printing (File/Page Mode Print and its preview): offered
  // while the log neither runs nor has stopped for good.
  bool OnUpdateFilePrint() const;
  void OnFilePrint();
  void OnFilePrintPreview();
  // The view's page printer (made on first use); null without a log.
  qv::print::LogPagePrinter* PagePrinter();

  // ---- RecordSink (the engine's calls)
  void AddSample(std::span<const double>) override {}
  void SetDisplayDepth(int depth) override { SetDepth(depth, true); }
  void ResetCurves(bool restart) override { ResetDisplay(restart); }
  void UpdateDisplay() override { FlushImageRows(); }
  int WriteChannelHeader() override { return SaveLayoutToHeader(); }

  // ---- state for the tests and the printing
  // The bytes the chart holds for its recorder (at most the charts' bound),
  // and the rows given up past it, over every gap.
  std::size_t ChartWaitingBytes() const;
  long long ChartRowsGivenUp() const;
  const std::vector<TrackRecord>& Tracks() const { return tracks_; }
  const std::vector<CurveRecord>& Curves() const { return curves_; }
  // The curve table the view and its pages draw the strips of.
  std::vector<CurveRecord>& Curves() { return curves_; }
  int HeadingHeight() const { return headingRows_ * kHeadingRowHeight; }
  int ShownDepth() const { return shownDepth_; }
  // The take of rows the screen shows (a new one with every flush that took rows).
  std::uint64_t ShownTake() const { return shownTake_; }
  // Whether the log runs upward: its newest row at the top.
  bool ShownUp() const { return !NewestAtBottom(); }
  // The depth-track marks of the shown rows, as the last flush left them (a
  // copy taken under the images' lock): entry kNewest is the top image row.
  std::vector<std::uint8_t> ShownMarks();
  const qv::TeleviewerImageStore& Images() const { return images_; }
  // A log run down shows its newest row at the bottom, as every view of it
  // runs: depth increasing downward. The way is the log's own (qv::WayOfLog)
  // from its first row where its mode or a replay's window says it; a live
  // log in the asynchronous mode, which runs either way, runs the way the
  // program drives its winch, from its first row when the winch runs at REC,
  // and where the winch stands or is run by hand, the way its depth tells
  // by the marks' repeat distance (qv::LiveLogWay).
  bool NewestAtBottom() const;
  // The screen line of the image row AGE rows older than the newest.
  int RowLine(int age) const;
  // The depth track's labels as drawn: (line, the label's number), from the
  // newest row on.
  std::vector<std::pair<int, int>> DepthLabels();
  // The track whose right border lies under x, else -1.
  int BorderAt(int x) const;
  bool Tracking() const { return tracking_; }
  int TrackedBorder() const { return trackedBorder_; }
  void StartTracking(int track);
  void StopTracking(bool accept);

 protected:
  void OnDraw(QPainter& painter) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Tab and Shift+Tab cycle through the borders instead of moving the focus.
  bool event(QEvent* event) override;

 private:
  void DrawDepthTrack(QPainter& p, const TrackRecord& t);
  void DrawImageTrack(QPainter& p, const CurveRecord& c, const TrackRecord& t);
  std::vector<std::pair<int, int>> DepthLabelsLocked() const;
  // The way of the view's log as far as it is known.
  qv::LogWay WayOfTheLog() const;
  void MoveTracker(int x);
  void TrackNextBorder(bool previous);
  bool Printing() const;
  void SetPrintingOff();
  bool RunsOnGui(std::function<void()> again);
  // The header and trailer of the log as they stand, for the chart's blocks.
  qv::logview::ChartLogTexts LogTexts() const;
  void RestartChart(bool live, int depth);
  void TakeRows(int threshold, bool screen);
  void QueueStartDepth(int depth);
  // The chart's stream: where its rows go to the recorder from, in the order
  // they were made, whichever thread takes them from the builder (the
  // display's take, or the recorder's worker when the display does not come
  // for them); under its lock each take is queued before the next is made.
  struct ChartStream;
  struct ChartBatch;
  void OpenChartStream();
  void CloseChartStream();
  std::shared_ptr<ChartStream> CurrentChartStream() const;
  // Under the stream's lock: a job after what is queued; the start depth
  // asked for and the rows kept, the gaps among them marked.
  static void PostLocked(ChartStream& stream, std::function<void(qv::TeleviewerChartRecorder&)> job);
  static void TakeChartLocked(ChartStream& stream);
  static void MarkGapLocked(ChartStream& stream);
  static void PullChart(const std::weak_ptr<ChartStream>& stream);
  // A job after what is queued (the rows go through the chart's stream).
  void PostToRecorder(std::function<void(qv::TeleviewerChartRecorder&)> job);
  void FinishFeed();
  void DropRecorder();
  void RecorderFailed();
  void EndChartOnClose() noexcept;
  void InstallPrintCommands();

  const int imageHeight_;
  qv::TeleviewerRowBuilder builder_;
  qv::TeleviewerImageStore images_;
  qv::FlushedRows flushed_;
  qv::ScrollingRows shownHistory_;  // the mark history of the last flush shown
  qv::ScrollingRows shownDepths_;   // the depths of its rows
  std::uint64_t shownTake_ = 0;     // the take it holds
  QVector<QRgb> colours_;
  qv::TeleviewerEngine* engine_ = nullptr;
  std::atomic<int> logType_{1};
  std::vector<TrackRecord> tracks_;
  std::vector<CurveRecord> curves_;
  int headingRows_ = 1;
  qv::DepthTrackRecord depthTrack_;
  int shownDepth_ = 0;
  bool shownUp_ = true;  // the way a live log's sweeps tell (its mode runs either way)
  bool imperial_ = false;  // the log counts its depth in feet
  int visibleLimit_ = 0;
  bool tracking_ = false;
  int trackedBorder_ = -1;
  int trackerX_ = 0;
  // The chart: the recorder and its worker (user-interface thread), whether
  // rows go to it (read by the record thread), and a start depth the record
  // thread asked for that goes out before the next rows.
  std::shared_ptr<qv::TeleviewerChartRecorder> recorder_;
  std::unique_ptr<qv::logview::ChartFeed> chartFeed_;
  std::atomic<bool> chartOpen_{false};
  // The current chart's stream (kept after its end for its counts), also
  // for the record thread (a start depth) under its own lock.
  mutable std::mutex chartLinkMutex_;
  std::shared_ptr<ChartStream> chartStream_;
  std::function<bool()> followChain_;
  std::unique_ptr<qv::TeleviewerPageSource> pageSource_;
  std::unique_ptr<qv::print::LogPagePrinter> pagePrinter_;
  // The view for calls other threads post to it, made with it on the GUI
  // thread.
  const QPointer<QObject> self_{this};
};
