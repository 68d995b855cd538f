// CCurveView: the curve display of six- and twelve-channel logs. Tracks side
// by side under a legend, one of them the depth track; the newest rows of the
// log scroll in as records arrive.
//
// The layout, the rows and the drawing geometry live in the widget-free model
// (logview/model); this class adds the window, the painting and the
// commands. AddSample runs on the record thread and UpdateDisplay on the
// display thread; everything else belongs to the user-interface thread.
#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "curveview/realtime_print.h"
#include "logview/channelsheet.h"
#include "logview/model/document.h"
#include "logview/model/drawing.h"
#include "logview/model/history.h"
#include "logview/model/layout.h"
#include "platform/docview/docview.h"

class QPainter;
namespace qv::logview {
class CurvePageSource;
}  // namespace qv::logview
namespace qv::print {
class LogPagePrinter;
}

class CCurveView : public qv::View, private qv::CurveRealtimePrintHost {
  Q_OBJECT
 public:
  // The View menu's commands.
  static constexpr int kChangeLayoutCommand = 1041;
  static constexpr int kChannelDisplayCommand = 1057;
  // Page printing (view_print.cpp): File/Page Mode Print and the print preview.
  static constexpr int kPrintCommand = 57607;
  static constexpr int kPrintPreviewCommand = 57609;

  // How often scrolled rows reach the screen, at most.
  static constexpr int kRepaintIntervalMs = 40;

  explicit CCurveView(QWidget* parent = nullptr);
  ~CCurveView() override;

  // Opening: the opener hands over the layout records (the view owns them
  // from then on), then sets the view up from its document.
  void SetLayout(std::vector<std::unique_ptr<TrackRecord>> tracks, std::vector<std::unique_ptr<CurveRecord>> curves);
  int InitialiseFromDocument(qv::logview::CurveDocument* document);
  void SetDepthStep(int step);
  void LayoutTracks();

  // Rows.
  void ResetScroll();
  void SetDisplayDepth(int depth, bool noAdvance);
  void AddSample(std::span<const double> values);
  void UpdateDisplay();
  void ResetCurves(bool restart);

  // Real-time printing on the chart recorder (CurveRealtimePrint). The
  // recorder is created on this thread; what it prints after that goes
  // through its chart feed. Stop and flush asked from another thread run
  // later on this one.
  int CreateRecorder(bool* upward = nullptr) { return printer_.CreateRecorder(upward); }
  void StartRecorder() { printer_.StartRecorder(); }
  void StartRealtimePrint(int mode) { printer_.StartRealtimePrint(mode); }
  void StopRealtimePrint(int mode) { printer_.StopRealtimePrint(mode); }
  void FlushRecorder();
  bool HasRecorder() const { return printer_.HasRecorder(); }
  // The bytes the chart holds for its recorder, and the rows it gave up.
  std::size_t ChartWaitingBytes() const { return printer_.ChartWaitingBytes(); }
  long long ChartRowsGivenUp() const { return printer_.ChartRowsGivenUp(); }

  // Writes the channel part of the log's header; 1 when all writes succeeded.
  virtual int WriteChannelHeader();

  // Commands.
  void EditScaleRange(int index, int position, int x, int y);
  void SyncTrackScales(int curve, int decades, int mantissa, bool keepTop);
  void OnChangeLayout();
  void OnChannelDisplay();
  bool OnUpdateChannelDisplay() const { return sheet_.HasWindow(); }
  // Whether the log can be printed now: a document that can, neither
  // running nor stopped for good.
  bool OnUpdateFilePrint() const;
  void OnFilePrint();
  void OnFilePrintPreview();
  // The view's page printer (its settings, printer and dialog); null when
  // the document cannot be printed.
  qv::print::LogPagePrinter* PagePrinter();

  // Paints the whole view onto any device.
  void Paint(QPainter& painter);
  void OnDraw(QPainter& painter) override;

  // What page printing and tests read.
  std::vector<CurveRecord>& Curves() { return curves_; }
  const std::vector<CurveRecord>& Curves() const { return curves_; }
  std::vector<TrackRecord>& Tracks() { return tracks_; }
  int LegendRows() const { return legendRows_; }
  int LegendHeight() const { return legendHeight_; }
  int TracksRight() const { return tracksRight_; }
  qv::logview::HistoryWindow Window() const { return window_; }
  // The chart recorder's table of the grid tracks: the first mantissa and the
  // signed decade count of a logarithmic grid ({0, 0} for a linear one), from
  // the layout as it stands, so a chart started or re-scaled before the next
  // painting gets the grid the view shows.
  std::array<std::pair<int, int>, 5> DecadeTable() const;
  qv::logview::CurveRows& Rows() { return rows_; }
  CChannelSheet& Sheet() { return sheet_; }
  qv::logview::CurveDocument* Document() const { return doc_; }
  bool Upward() const { return upward_; }
  bool DepthScaled() const;
  const QFont& NormalFont() const { return normal_; }

  // The rectangles of a curve's legend box that a double click can hit.
  struct LegendHits {
    QRect minimum, maximum, swatch, printStyle;
  };
  LegendHits HitRects(const CurveRecord& curve) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  // What the real-time printer reads of the view.
  QObject& PrintContext() override { return *this; }
  qv::logview::CurveDocument* PrintDocument() const override { return doc_; }
  const std::vector<CurveRecord>& PrintCurves() const override { return curves_; }
  const std::vector<TrackRecord>& PrintTracks() const override { return tracks_; }
  std::array<std::pair<int, int>, 5> PrintDecadeTable() const override { return DecadeTable(); }
  qv::logview::CurveRows& PrintRows() override { return rows_; }

  void InstallPrintCommands();
  void FlushRows();
  void RequestRepaint();
  bool EditScaleEnd(int index, bool minimum);
  void DrawLegendBoxes(QPainter& p);
  void DrawTracks(QPainter& p);
  void DrawDepthTrack(QPainter& p, const TrackRecord& track);
  void DrawCurves(QPainter& p);

  qv::logview::CurveDocument* doc_ = nullptr;
  std::vector<TrackRecord> tracks_;
  std::vector<std::unique_ptr<CurveRecord>> source_;
  std::vector<CurveRecord> curves_;
  qv::logview::CurveRows rows_;
  qv::logview::HistoryWindow window_;
  int lineWidth_ = 1;
  int legendRows_ = 1;
  int legendHeight_ = qv::logview::kLegendRowHeight;
  int tracksRight_ = 0;
  int screenHeight_ = 0;
  bool depthMode_ = true;
  bool upward_ = false;
  std::string depthTitle_, depthShortTitle_, depthUnit_;

  QFont normal_, bold_;
  QColor face_, highlight_, shadow_, buttonText_;

  QRect hitFrame_;  // the legend part a double click opened a dialog for
  CChannelSheet sheet_;
  std::unique_ptr<qv::logview::CurvePageSource> pageSource_;
  std::unique_ptr<qv::print::LogPagePrinter> pagePrinter_;
  QTimer scrollTimer_;
  std::atomic<bool> flushQueued_{false};

  // Real-time printing while the log records or replays.
  qv::CurveRealtimePrint printer_{static_cast<qv::CurveRealtimePrintHost&>(*this)};
  // The view for calls other threads post to it, made with it on the GUI
  // thread.
  const QPointer<QObject> self_{this};
};
