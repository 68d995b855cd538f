/*
 * Shows a waveform log on screen as tracks under a row of legend boxes: a depth track with grid
 * lines, minute marks and labels, curves drawn from the engine's display history, and the near and
 * far waveform strips with their free-pipe gate lines. SetupLayout binds the document and log,
 * orders the curves, sizes the legend and resets the engine's scroll, and it must run before
 * drawing gives any content. The engine owns the rows, the image and the display lock that both
 * painting and refresh take. The chart object handles real-time printing and is told of depth
 * changes and legend edits. Mouse and keys drag track borders and gates, and double-clicks on a
 * legend edit scales, colours, print styles or the wiggle mode.
 */
#include "tools/waveform/waveform_view.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/globals.h"
#include "core/log_modes.h"
#include "core/statistics/statistics.h"
#include "core/ui/dialog_runner.h"
#include "core/ui/range_dialogs.h"
#include "logview/configdisp.h"
#include "logview/model/channel_header.h"
#include "logview/model/drawing.h"
#include "logview/model/track_layout.h"
#include "logview/styled_sample.h"
#include "platform/docview/gui_thread.h"
#include "platform/docview/qtext.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "tools/waveform/waveform_chart.h"
#include "tools/waveform/waveform_print.h"

namespace {

// String-table ids of the depth track's long and short titles, loaded in SetupLayout.
constexpr unsigned kStrDepthTitle = 32076;
constexpr unsigned kStrDepthShort = 32077;
// Physical channel numbers of the near and far waveform curves; the filter table is indexed by
// channel minus one.
constexpr int kNearChannel = 7;
constexpr int kFarChannel = 8;
const QColor kLightGrid(0xC0, 0xC0, 0xC0);
const QColor kDarkGrid(0x80, 0x80, 0x80);
const QColor kScaleText(0xFF, 0x00, 0x00);

// Falls back to 1024 when no primary screen exists; the constructor adds 100 to this for the
// default image height.
int ScreenHeight() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 1024;
}

// The legends' texts are the sonde database's and the string table's, in the
// file code page.
QString Q(const std::string& s) {
  return qv::QStr(s);
}

// Up to seven significant digits, switching to exponent form for large values: 0.5 gives "0.5",
// 100000000 gives "1E+08".
std::string ScaleText(float v) {
  return qv::FormatC("%.7G", static_cast<double>(v));
}

// Shrinks the pixel size from 14 until the line height is at most 14; if no size fits, the font is
// left at 7 pixels.
QFont Arial(QFont::Weight weight) {
  QFont f("Arial");
  f.setWeight(weight);
  for (int px = 14; px > 6; --px) {
    f.setPixelSize(px);
    if (QFontMetrics(f).height() <= 14) break;
  }
  return f;
}

// W x H pixels of the image from (X, Y) on, in its greys, upside down when
// FLIP, in the format the painter draws without converting: an indexed image
// would be converted at every paint, the larger ones on Qt's worker threads.
QImage GreyPart(const QImage& image, int x, int y, int w, int h, bool flip, const QVector<QRgb>& greys) {
  QImage part(w, h, QImage::Format_RGB32);
  for (int row = 0; row < h; ++row) {
    // Each image row holds one byte per sample, so X picks the near half (0) or the far half
    // (samplesPerReceiver); FLIP reads the source rows from the bottom up.
    const uchar* from = image.constScanLine(y + (flip ? h - 1 - row : row)) + x;
    auto* to = reinterpret_cast<QRgb*>(part.scanLine(row));
    // The grey table maps byte i to grey 255 - i, so 0 is white and 255 is black.
    for (int i = 0; i < w; ++i) to[i] = greys[from[i]];
  }
  return part;
}

bool IsLogTrack(const TrackRecord& t) {
  return (t.gridStyle & qv::waveform::kLogGridBit) != 0;
}

}  // namespace

// An image height of zero or below takes the screen height plus 100.
CWaveformView::CWaveformView(const qv::waveform::WaveformViewKind& kind, int imageHeight, QWidget* parent)
    : qv::View(parent),
      kind_(kind),
      imageHeight_(imageHeight > 0 ? imageHeight : ScreenHeight() + 100),
      engine_(GeometryOf(kind_, imageHeight_)) {
  // Byte value to colour for the strips and the legend bar: rising values get darker.
  for (int i = 0; i < 256; ++i) greys_.push_back(qRgb(255 - i, 255 - i, 255 - i));
  normal_ = Arial(QFont::Normal);
  bold_ = Arial(QFont::DemiBold);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  // The layout command is enabled only while a document is bound; the channel-display command is
  // always enabled and checked while the value sheet is open.
  OnCommand(kChangeLayoutCommand, [this] { OnChangeLayout(); });
  qv::CommandTarget::OnUpdate(kChangeLayoutCommand, [this](qv::CmdUI& ui) { ui.Enable(doc_ != nullptr); });
  OnCommand(kChannelDisplayCommand, [this] { OnChannelDisplay(); });
  qv::CommandTarget::OnUpdate(kChannelDisplayCommand, [this](qv::CmdUI& ui) {
    ui.Enable();
    ui.SetCheck(sheet_.HasWindow());
  });
  // The chart is created with this view as its host and the same image height as the engine.
  chart_ =
      std::make_unique<qv::waveform::WaveformChart>(static_cast<qv::waveform::WaveformChartHost&>(*this), imageHeight_);
  InstallPrintCommands();
}

// Copies the kind's receiver size, last segment, delay factor and wiggle stride into the engine's
// geometry, with the image height.
qv::vdl::VdlGeometry CWaveformView::GeometryOf(const qv::waveform::WaveformViewKind& kind, int imageHeight) {
  qv::vdl::VdlGeometry g;
  g.samplesPerReceiver = kind.samplesPerReceiver;
  g.lastSegment = kind.lastSegment;
  g.delayStepFactor = kind.delayStepFactor;
  g.wiggleStride = kind.wiggleStride;
  g.imageHeight = imageHeight;
  return g;
}

// The log's view pointer is cleared only when it still names this view, so a view that registered
// later keeps its link.
CWaveformView::~CWaveformView() {
  // The chart ends with the view; a failed write there is the printer's error
  // path, never an exception out of here.
  chart_->EndOnClose();
  if (log_ && log_->View() == this) log_->SetView(nullptr);
}

// Only stores the records; SetupLayout orders them and gives them header lines.
void CWaveformView::SetLayout(std::vector<TrackRecord> tracks, std::vector<CurveRecord> curves) {
  tracks_ = std::move(tracks);
  curves_ = std::move(curves);
}

bool CWaveformView::SetupLayout(qv::logview::CurveDocument* document, qv::WaveformLogDocument* log) {
  doc_ = document;
  log_ = log;
  const QPalette pal = palette();
  face_ = pal.color(QPalette::Button);
  highlight_ = pal.color(QPalette::Light);
  shadow_ = pal.color(QPalette::Dark);
  text_ = pal.color(QPalette::ButtonText);
  // Emptied here and refilled by OnDraw with each gridded track's scale kind and decades.
  scaleTable_ = {};
  const bool imperial = doc_ && doc_->Imperial();

  // Captions are taken from channels 1 to 6 before the reordering below, one slot per channel; a
  // later curve of the same channel overwrites an earlier one.
  for (Caption& c : captions_) c = {};
  for (const CurveRecord& c : curves_)
    if (c.physicalChannel >= 1 && c.physicalChannel <= 6)
      captions_[static_cast<std::size_t>(c.physicalChannel - 1)] = {c.shortTitle, c.unit, 0};
  if (doc_) sheet_.Setup(curves_, true, doc_->UserFunction(), doc_->SondeAbbreviation());

  // The waveform curves go after the six channels, as the print buffers expect.
  std::stable_partition(curves_.begin(), curves_.end(), [](const CurveRecord& c) { return c.physicalChannel <= 6; });
  // Defaults before the scan: one legend row and a filter window of 51 that wider filters can
  // raise.
  legendRows_ = 1;
  maxFilterWindow_ = 51;
  extraCurves_ = 0;
  sondeLength_ = doc_ ? std::max(doc_->SondeLength(), 0) : 0;
  std::array<int, 6> perTrack{};
  ChannelFilter* filters = doc_ ? doc_->RawFilterTable() : nullptr;
  for (CurveRecord& c : curves_) {
    if (c.headerFlag && c.firstTrack >= 0 && c.firstTrack < 6) {
      c.headerLine = perTrack[static_cast<std::size_t>(c.firstTrack)]++;
      legendRows_ = std::max(legendRows_, c.headerLine + 1);
    }
    if (filters && c.physicalChannel >= 1 && c.physicalChannel <= kFilterTableSize) {
      ChannelFilter& f = filters[c.physicalChannel - 1];
      // In double and clamped: an offset from a damaged sonde file or header
      // must not leave the int range.
      const double units = imperial ? f.Offset * 3.280839895 * 10 : f.Offset * 10.0;
      f.OffsetCopy = static_cast<int>(std::clamp(units, double(INT_MIN), double(INT_MAX)));
      // A filter reads at most the statistics' widest window (the filter
      // dialog gives no wider); a wider width from a damaged header would
      // only delay every curve out of sight and size the store by itself.
      maxFilterWindow_ = std::max(maxFilterWindow_, std::min(f.FilterWidth, qv::kMaxStatisticWindow));
    }
    // Curves past channel 6 are the waveform ones, counted apart from the six value channels.
    if (c.physicalChannel > 6) ++extraCurves_;
    // Starts every curve's drawing state afresh.
    c.drawState[0] = 0;
  }
  qv::SetupTrackWidths(tracks_, width(), {30, 80, 50});
  for (std::size_t i = 0; i < curves_.size(); ++i) {
    CurveRecord& c = curves_[i];
    const TrackRecord* t = FirstTrackOf(c);
    // Curves on logarithmic tracks get their scale ends rounded to whole decades.
    if (t && IsLogTrack(*t)) qv::waveform::RoundToDecades(c);
  }
  depthTrack_.title = qv::LoadString(kStrDepthTitle);
  depthTrack_.shortTitle = qv::LoadString(kStrDepthShort);
  depthTrack_.unit = qv::LoadString(imperial ? kind_.unitImperial : kind_.unitMetric);
  depthTrack_.currentDepth = 0;
  depthTrack_.depthStep = doc_ ? doc_->DepthStep() : 0;
  // Defaults to an upward depth log; a time log turns depth mode off and a downward log turns
  // upward off.
  upward_ = true;
  depthMode_ = true;
  if (doc_ && doc_->LogMode() == qv::logview::kLogModeTime) depthMode_ = false;
  if (doc_ && qv::WayOfLog(doc_->LogMode()) == qv::LogWay::kDown) upward_ = false;
  // The engine pulls minute marks from the document through this lambda; Detach clears it before
  // the document pointer is dropped.
  if (doc_) engine_.SetMinuteSource([d = doc_] { return d->TakeMinuteMark(); });
  BuildScroll();
  LayoutTracks();
  return true;
}

// Stops the chart and drops the page printer and source, which hold references to this view and
// its log, and clears the minute source before forgetting the document and log.
void CWaveformView::Detach() {
  chart_->EndOnClose();
  pagePrinter_.reset();
  pageSource_.reset();
  engine_.SetMinuteSource({});
  doc_ = nullptr;
  log_ = nullptr;
}

void CWaveformView::LayoutTracks() {
  qv::LayoutTracks(tracks_, {0, 0, width(), height()}, kBorderWidth);
  // The engine's visible rows exclude the legend rows at the top.
  engine_.SetClientRows(height() - LegendHeight());
}

const TrackRecord* CWaveformView::FirstTrackOf(const CurveRecord& c) const {
  // A track index outside the layout gives null rather than an out-of-range access.
  if (c.firstTrack < 0 || c.firstTrack >= static_cast<int>(tracks_.size())) return nullptr;
  return &tracks_[static_cast<std::size_t>(c.firstTrack)];
}

// Only a header curve whose track is visible counts; the first such curve of the channel is
// returned.
const CurveRecord* CWaveformView::WaveformCurve(bool far) const {
  for (const CurveRecord& c : curves_)
    if (c.headerFlag && c.physicalChannel == (far ? kFarChannel : kNearChannel)) {
      const TrackRecord* t = FirstTrackOf(c);
      if (t && t->width > 0) return &c;
    }
  return nullptr;
}

bool CWaveformView::CreateRecorder() {
  return chart_->Create();
}

bool CWaveformView::HasRecorder() const {
  return chart_->HasRecorder();
}

void CWaveformView::StartRealtimePrint(int mode) {
  chart_->Start(mode);
}

void CWaveformView::StopRealtimePrint(int mode) {
  chart_->Stop(mode);
}

void CWaveformView::FlushRecorder() {
  chart_->Flush();
}

qv::WaveformGates* CWaveformView::GateLog() const {
  // Gates exist only when the view kind has them and the log implements WaveformGates; null turns
  // off gate drawing, gate hits and gate edits.
  return kind_.gates ? dynamic_cast<qv::WaveformGates*>(log_) : nullptr;
}

qv::waveform::Gates CWaveformView::CurrentGates() const {
  qv::waveform::Gates g;
  const qv::WaveformGates* gates = GateLog();
  // Without a gate log the gates keep their default values.
  if (!gates) return g;
  const FreePipeGate n = gates->NearGate(), f = gates->FarGate();
  g.nearStart = n.GateStart;
  g.nearEnd = n.GateEnd;
  g.farStart = f.GateStart;
  g.farEnd = f.GateEnd;
  return g;
}

// ---------------------------------------------------------------------------
// Rows

void CWaveformView::BuildScroll() {
  // Without a document only depth mode, direction and the filter window are set; the depth
  // settings and filter offsets keep the defaults of VdlScroll.
  qv::vdl::VdlScroll s;
  if (doc_) {
    s.depthScale = doc_->DepthScale();
    s.depthStep = doc_->DepthStep();
    s.imperial = doc_->Imperial();
    s.testMode = doc_->TestMode();
    s.sondeLength = std::max(doc_->SondeLength(), 0);
    // The step's size comes from the document's step and its sign from the depth direction.
    engine_.SetDepthStepPerRecord(doc_->DepthDirection() * std::abs(doc_->DepthStep()));
  }
  s.depthMode = depthMode_;
  s.upward = upward_;
  s.maxFilterWindow = maxFilterWindow_;
  s.curves.assign(6, {});
  if (const ChannelFilter* f = doc_ ? doc_->RawFilterTable() : nullptr) {
    // The first six filter entries feed the six value curves; the near and far entries give the
    // strips' depth offsets.
    for (std::size_t i = 0; i < 6; ++i) s.curves[i] = {f[i].OffsetCopy, f[i].FilterType, f[i].FilterWidth};
    s.nearOffset = f[kNearChannel - 1].OffsetCopy;
    s.farOffset = f[kFarChannel - 1].OffsetCopy;
  }
  engine_.ResetScroll(s);
}

void CWaveformView::ResetScroll() {
  BuildScroll();
}

// A live log creates the recorder, a replay starts the chart recorder; either way the depth
// restarts at the replay start, or 0 without a document.
void CWaveformView::ResetDisplay(bool live) {
  engine_.Clear();
  BuildScroll();
  if (live)
    CreateRecorder();
  else
    StartChartRecorder();
  SetDepth(doc_ ? doc_->ReplayStartDepth() : 0, live);
  update();
}

void CWaveformView::SetDepth(int depth, bool noAdvance) {
  engine_.SetDepth(depth);
  // The chart gets the depth as the engine holds it after setting it, not the value passed in.
  chart_->SetDepth(engine_.Depth(), noAdvance);
}

void CWaveformView::AddDepthRow(const CblWaveformSegment& segment, const double values[6]) {
  // Passes 48 samples of the segment and the six channel values to the engine as one depth row.
  engine_.AddDepthRow(segment.flags, {segment.sample, 48}, {values, 6});
}

void CWaveformView::UpdateDisplay() {
  const bool chart = chart_->Running();
  // The refresh waits at most kViewLockWaitMs for the display lock; when it reports no finished
  // refresh nothing below runs.
  const qv::vdl::VdlRefresh out = engine_.Refresh(wiggle_, chart, kViewLockWaitMs);
  if (!out.done) return;
  // The depth labels count from the depth of the newest row shown.
  depthTrack_.currentDepth = out.labelDepth;
  update();
  if (chart) chart_->PrintLines(out);
  if (doc_ && sheet_.HasWindow()) {
    double raw[12] = {}, cal[12] = {}, user[12] = {};
    // The sheet is refreshed only while its window is open and the document yields values: raw and
    // calibrated ones go to it.
    if (doc_->LatestValues(raw, cal, user)) sheet_.UpdateValues(raw, cal, nullptr);
  }
}

void CWaveformView::DrainDisplay() {
  engine_.Drain();
}

// Turns a row's age, counted from the newest, into a y below the legend, newest row at the bottom
// or at the top as NewestAtBottom says.
int CWaveformView::RowLine(int age) const {
  const int legend = LegendHeight();
  return qv::logview::AgedRowY(legend, height() - legend, age, NewestAtBottom());
}

void CWaveformView::Redraw() {
  if (qv::RunsOnGui(self_, [this] { repaint(); })) repaint();
}

int CWaveformView::SaveLayoutToHeader() {
  // Without a document nothing is written and 0 is returned.
  if (!doc_) return 0;
  return qv::logview::WriteChannelHeader(curves_, tracks_, doc_);
}

// ---------------------------------------------------------------------------
// Painting

void CWaveformView::Frame3d(QPainter& p, const QRect& r, bool raised) const {
  p.setPen(raised ? highlight_ : shadow_);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(raised ? shadow_ : highlight_);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

void CWaveformView::DrawLegendBoxes(QPainter& p) {
  for (const TrackRecord& t : tracks_)
    for (int j = 0; j < legendRows_; ++j) {
      // The box is one pixel wider than the track so neighbouring boxes meet on the border line.
      const QRect box(t.screenRect.left, kLegendRowHeight * j, t.width + 1, kLegendRowHeight);
      p.fillRect(box.adjusted(1, 1, -1, -1), face_);
      Frame3d(p, box, true);
    }
}

void CWaveformView::OnDraw(QPainter& p) {
  // If the engine holds the display lock beyond kViewLockWaitMs this paint is skipped entirely and
  // the window keeps its old content.
  std::unique_lock<qv::TimedMutex> lock(engine_.DisplayLock(), std::chrono::milliseconds(kViewLockWaitMs));
  if (!lock.owns_lock()) return;
  p.fillRect(rect(), Qt::white);
  DrawLegendBoxes(p);
  const int legend = LegendHeight();
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    TrackRecord& t = tracks_[i];
    if (t.width <= 0) continue;
    if (t.gridFlag) {
      // Grid lines run from the legend's bottom to the view's bottom; the track's log flag and
      // decade count are kept for the scale table.
      const qv::waveform::TrackGrid g = qv::waveform::GridOfTrack(curves_, t, static_cast<int>(i));
      for (const qv::waveform::GridLine& l : g.lines) {
        p.setPen(l.dark ? kDarkGrid : kLightGrid);
        p.drawLine(l.x, legend, l.x, height());
      }
      if (i < scaleTable_.size()) scaleTable_[i] = {g.logarithmic, g.decades};
    }
    // Track type 1 is drawn as the depth track over its grid.
    if (t.type == 1) DrawDepthTrack(p, t);
  }
  p.setPen(QPen(Qt::black, kBorderWidth));
  // Borders sit one pixel right of each visible track, kBorderWidth wide.
  for (const TrackRecord& t : tracks_)
    if (t.width > 0) p.drawLine(t.screenRect.right + 1, 0, t.screenRect.right + 1, height());

  // Each image row holds the near samples then the far ones, one byte each; the QImage wraps the
  // engine's buffer without copying it.
  const int rowWidth = 2 * kind_.samplesPerReceiver;
  const QImage image(engine_.Image(), rowWidth, imageHeight_, rowWidth, QImage::Format_Indexed8);
  for (const CurveRecord& c : curves_) {
    const TrackRecord* t = FirstTrackOf(c);
    if (t && t->width > 0 && c.headerFlag) DrawCurve(p, c, *t, image);
  }
  // The frame marks the legend part a double-click hit while its dialog is open.
  if (!hitFrame_.isNull()) {
    p.setPen(Qt::red);
    p.drawRect(hitFrame_);
  }
  if (tracking_) {
    p.setPen(Qt::NoPen);
    p.setBrush(QBrush(Qt::gray, Qt::Dense4Pattern));
    p.drawRect(tracker_);
    p.setBrush(Qt::NoBrush);
  }
}

void CWaveformView::DrawDepthTrack(QPainter& p, const TrackRecord& t) {
  // With no depth scale the depth track shows nothing, not even its headings.
  if (!doc_ || doc_->DepthScale() <= 0) return;
  const int left = t.screenRect.left, w = t.width;
  const int legend = LegendHeight();
  p.setFont(normal_);
  QFontMetrics fm(p.font());
  int th = fm.height();
  // The depth lines reach over the tracks of the curves.
  int spanLeft = left, spanRight = t.screenRect.right;
  bool first = true;
  for (const CurveRecord& c : curves_) {
    // The partition in SetupLayout puts waveform channels last, so the first channel of 7 or more
    // ends the value curves.
    if (c.physicalChannel >= kNearChannel) break;
    const TrackRecord* ct = FirstTrackOf(c);
    if (!ct) continue;
    spanLeft = first ? ct->screenRect.left : std::min(spanLeft, ct->screenRect.left);
    spanRight = first ? ct->screenRect.right : std::max(spanRight, ct->screenRect.right);
    first = false;
  }
  // A time log or test mode shows no headings, depth lines or labels.
  if (!depthMode_ || doc_->TestMode()) return;
  p.setPen(text_);
  switch (qv::ChooseDepthHeading(fm.horizontalAdvance(Q(depthTrack_.title)),
                                 fm.horizontalAdvance(Q(depthTrack_.shortTitle)), w)) {
    case qv::DepthHeading::kTitle:
      p.drawText(QRect(left, 0, w, th), Qt::AlignHCenter | Qt::AlignTop, Q(depthTrack_.title));
      break;
    case qv::DepthHeading::kShortTitle:
      p.drawText(QRect(left, 0, w, th), Qt::AlignHCenter | Qt::AlignTop, Q(depthTrack_.shortTitle));
      break;
    case qv::DepthHeading::kNone:
      break;
  }
  if (fm.horizontalAdvance(Q(depthTrack_.unit)) < w)
    p.drawText(QRect(left, th, w, th), Qt::AlignHCenter | Qt::AlignTop, Q(depthTrack_.unit));

  p.setFont(bold_);
  fm = QFontMetrics(p.font());
  th = fm.height();
  const int top = engine_.TopRow(), bottom = engine_.BottomRow();
  const std::span<const std::uint8_t> marks = engine_.Marks();
  const QPen solid(kLightGrid, 2), dotted(kLightGrid, 1, Qt::DotLine);
  for (int j = 0; j <= bottom - top; ++j) {
    const int row = top + j;
    // Marks are indexed by absolute row; a row outside the mark store ends the loop.
    if (row < 0 || row >= static_cast<int>(marks.size())) break;
    const int y = RowLine(j);
    // Rows whose line falls under the legend are skipped.
    if (y < legend) continue;
    const std::uint8_t m = marks[static_cast<std::size_t>(row)];
    if (m & qv::vdl::kMarkMinute) {
      p.setPen(Qt::black);
      const int lengths[] = {4, 6, 8, 6, 4};
      // Five short lines of lengths 4, 6, 8, 6, 4 centred on the row make a small triangle at the
      // track's left edge.
      for (int k = 0; k < 5; ++k) p.drawLine(left, y - 2 + k, left + lengths[k] - 1, y - 2 + k);
    }
    // The low nibble chooses the line: 3 is a 2-pixel solid line, 2 a 1-pixel solid line, other
    // non-zero kinds dotted.
    const int kind = m & 0x0F;
    if (kind == 0) continue;
    p.setPen(kind == 3 ? solid : kind == 2 ? QPen(kLightGrid, 1) : dotted);
    // The lines are drawn only beside the depth track, out to the span's left and right ends,
    // leaving the track free for labels.
    if (spanLeft < left - 1) p.drawLine(left - 1, y, spanLeft, y);
    if (spanRight > t.screenRect.right + 1) p.drawLine(t.screenRect.right + 1, y, spanRight, y);
  }
  // Labels are drawn after the lines, each on a white box that hides the lines beneath it.
  for (const auto& [y, depth] : DepthLabels()) {
    // The depth is shown divided by 1000 with one decimal: 152500 gives " 152.5 ".
    const QString label = Q(qv::FormatC(" %.1f ", depth / 1000.0));
    const int lw = fm.horizontalAdvance(label);
    // A label wider than the track, or whose top would reach into the legend, is left out.
    if (lw < w && y - th / 2 > legend) {
      const QRect box(left + (w - lw) / 2, y + th / 2 - th, lw, th);
      p.fillRect(box, Qt::white);
      p.setPen(text_);
      p.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, label);
    }
  }
}

std::vector<std::pair<int, int>> CWaveformView::DepthLabels() {
  std::vector<std::pair<int, int>> labels;
  // No labels without a depth scale, in time mode or in test mode.
  if (!doc_ || doc_->DepthScale() <= 0 || !depthMode_ || doc_->TestMode()) return labels;
  const int legend = LegendHeight();
  // One label at each major mark, a label step on from the newest row's
  // depth in the log's direction, row by row from the newest.
  const int step = qv::waveform::LabelStep(doc_->DepthScale(), doc_->Imperial());
  // Each major mark from the newest row on takes the next label: with first depth d and step s,
  // the third major row gets d + 2s in an upward log and d - 2s in a downward one.
  int s = qv::waveform::FirstLabelDepth(depthTrack_.currentDepth, step, upward_);
  const int top = engine_.TopRow(), bottom = engine_.BottomRow();
  const std::span<const std::uint8_t> marks = engine_.Marks();
  for (int j = 0; j <= bottom - top; ++j) {
    const int row = top + j;
    if (row < 0 || row >= static_cast<int>(marks.size())) break;
    if ((marks[static_cast<std::size_t>(row)] & 0x0F) != qv::vdl::kMarkMajor) continue;
    const int y = RowLine(j);
    if (y >= legend) labels.emplace_back(y, s);
    // The depth advances at every major row, even one hidden under the legend, so later labels
    // stay in step.
    s += upward_ ? step : -step;
  }
  return labels;
}

QRect CWaveformView::LegendBoxOf(const CurveRecord& c) const {
  const TrackRecord* t = FirstTrackOf(c);
  if (!t) return {};
  // The box sits in the curve's legend line of its first track, one pixel wider than the track
  // like the drawn boxes.
  return QRect(t->screenRect.left, kLegendRowHeight * c.headerLine, t->width + 1, kLegendRowHeight);
}

void CWaveformView::DrawCurve(QPainter& p, const CurveRecord& c, const TrackRecord& t, const QImage& image) {
  const QRect b = LegendBoxOf(c);
  const int legend = LegendHeight();
  p.setFont(normal_);
  const QFontMetrics fm(p.font());
  const int th = fm.height();
  p.setPen(text_);
  const QString title = Q(c.description), shortTitle = Q(c.shortTitle);
  // The full title is used when it fits with two text heights to spare for the swatch and the
  // sample, else the short title, else nothing.
  const QString shown = fm.horizontalAdvance(title) + 2 * th < b.width()        ? title
                        : fm.horizontalAdvance(shortTitle) + 2 * th < b.width() ? shortTitle
                                                                                : QString();
  p.drawText(QRect(b.left(), b.top(), b.width(), th), Qt::AlignHCenter | Qt::AlignTop, shown);
  if (fm.horizontalAdvance(Q(c.unit)) < b.width())
    p.drawText(QRect(b.left(), b.top() + th, b.width(), th), Qt::AlignHCenter | Qt::AlignTop, Q(c.unit));
  const QString minText = Q(ScaleText(c.scaleMinimum)), maxText = Q(ScaleText(c.scaleMaximum));
  if (fm.horizontalAdvance(minText) + fm.horizontalAdvance(maxText) < b.width()) {
    p.setPen(kScaleText);
    // With scaleFlag set the minimum is at the left; otherwise the scale reads right to left.
    const QString& leftText = c.scaleFlag ? minText : maxText;
    const QString& rightText = c.scaleFlag ? maxText : minText;
    p.drawText(QRect(b.left() + 4, b.bottom() + 1 - th, b.width(), th), Qt::AlignLeft | Qt::AlignBottom, leftText);
    p.drawText(QRect(b.left(), b.bottom() + 1 - th, b.width() - 1, th), Qt::AlignRight | Qt::AlignBottom, rightText);
  }
  const bool wave = c.physicalChannel > 6;
  const bool printing = doc_ && doc_->RealtimePrint();
  // Only value curves get a colour swatch at the box's left.
  if (!wave) {
    const QRect swatch = QRect(b.left(), b.top(), th, th).adjusted(2, 2, -2, -2).translated(2, 0);
    Frame3d(p, swatch, false);
    p.fillRect(swatch.adjusted(1, 1, -1, -1), FromColourRef(c.lineColour));
  }
  if (!wiggle_ && wave) {
    // In shaded mode a 256-step grey bar is stretched across the strip's track to show how values
    // map to grey.
    QImage bar(256, 1, QImage::Format_Indexed8);
    bar.setColorTable(greys_);
    for (int i = 0; i < 256; ++i) bar.scanLine(0)[i] = static_cast<uchar>(i);
    p.drawImage(QRect(t.screenRect.left + 1, 15, t.width - 2, 14), bar);
  }
  // The line-style sample shows only during real-time printing, since the style applies to the
  // printout.
  if (printing && !wave) {
    const QRect sample = QRect(b.right() + 1 - 3 * th, b.top(), 3 * th, th).adjusted(2, 2, -2, -2).translated(-2, 0);
    Frame3d(p, sample, false);
    p.fillRect(sample.adjusted(1, 1, -1, -1), Qt::white);
    const int y = sample.top() + sample.height() / 2;
    DrawStyledSample(p, QPoint(sample.left() + 1, y), QPoint(sample.right() - 1, y), c.printLineStyle, 0);
  }
  if (wave) {
    // Waveform legends show a mode symbol, a wiggle line or grey bars, that a double-click
    // toggles.
    const QRect sym = QRect(b.right() + 1 - 30, b.top(), 30, th).adjusted(2, 2, -2, -2).translated(-2, 0);
    Frame3d(p, sym, false);
    p.fillRect(sym.adjusted(1, 1, -1, -1), Qt::white);
    const int l = sym.left(), top = sym.top(), bottom = sym.bottom(), mid = (top + bottom) / 2;
    if (wiggle_) {
      p.setPen(Qt::black);
      const QPoint pts[] = {{l + 3, mid},      {l + 10, mid},        {l + 12, top + 2}, {l + 14, bottom - 2},
                            {l + 16, top + 2}, {l + 18, bottom - 2}, {l + 20, top + 2}, {l + 22, bottom - 2}};
      p.drawPolyline(pts, 8);
    } else {
      const int h = sym.height() - 4;
      p.fillRect(l + 5, top + 2, 3, h, Qt::black);
      p.fillRect(l + 12, top + 2, 3, h, Qt::black);
      p.fillRect(l + 9, top + 2, 2, h, QColor(0x64, 0x64, 0x64));
      p.fillRect(l + 17, top + 2, 2, h, QColor(0x64, 0x64, 0x64));
      p.fillRect(l + 21, top + 2, 2, h, QColor(0x0A, 0x0A, 0x0A));
    }
  }
  if (c.physicalChannel == kNearChannel || c.physicalChannel == kFarChannel) {
    const bool far = c.physicalChannel == kFarChannel;
    const int destHeight = height() - legend;
    // In wiggle mode the first 100 image rows are left out.
    const int sy = wiggle_ ? 100 : 0;
    // The drawn height is capped by the image rows left after the offset.
    const int sh = std::min(destHeight, imageHeight_ - sy);
    if (sh > 0 && destHeight > 0) {
      // The image holds the newest line first: a log run down shows it at the bottom.
      const QImage part = GreyPart(image, far ? kind_.samplesPerReceiver : 0, sy, kind_.samplesPerReceiver, sh,
                                   NewestAtBottom(), greys_);
      // When the newest line is at the bottom the strip is anchored to the view's bottom,
      // otherwise just under the legend.
      p.drawImage(QRect(t.screenRect.left, NewestAtBottom() ? height() - sh : legend, t.width + 1, sh), part);
    }
    // Without a gate log the strip has no gate lines.
    if (!GateLog()) return;
    const qv::waveform::Gates g = CurrentGates();
    p.setPen(QPen(Qt::red, 1));
    for (int gate : {far ? g.farStart : g.nearStart, far ? g.farEnd : g.nearEnd}) {
      const int x = qv::waveform::GateX(t.screenRect.left, t.width, gate);
      p.drawLine(x, legend, x, height());
    }
    return;
  }
  // Waveform channels other than near and far, and channels below 1, draw no curve.
  if (wave || c.physicalChannel < 1) return;
  const double* history = engine_.DisplayHistory(c.physicalChannel - 1);
  const int top = engine_.TopRow();
  // Rows the log has not reached yet hold no values: nothing is drawn there.
  const int rows = std::min({engine_.BottomRow() - top, engine_.HistoryLength() - top,
                             engine_.DisplayRowsWithData(c.physicalChannel - 1)});
  if (!history || rows <= 0) return;
  const RecordRect box{t.screenRect.left, t.screenRect.top, t.screenRect.left + t.width, t.screenRect.bottom};
  // The curve points read the history from the top row on; their y starts at the legend's bottom,
  // which is taken off again below so RowLine can place each by age.
  const auto lines = qv::logview::CurvePolylines(c, box, IsLogTrack(t), g_bWrapCurves.load() != 0, legend, rows,
                                               [&](int j) { return history[top + j]; });
  p.setPen(QPen(FromColourRef(c.lineColour), 1));
  for (const auto& line : lines) {
    QPolygon poly;
    for (const qv::logview::Point& pt : line) poly << QPoint(pt.x, RowLine(pt.y - legend));
    p.drawPolyline(poly);
  }
}

// ---------------------------------------------------------------------------
// Borders and gates

void CWaveformView::resizeEvent(QResizeEvent* event) {
  qv::View::resizeEvent(event);
  LayoutTracks();
  update();
}

QRect CWaveformView::GateRect(bool far) const {
  const CurveRecord* c = WaveformCurve(far);
  if (!c || !GateLog()) return {};
  // WaveformCurve only returns curves with a track, so FirstTrackOf is not null here.
  const TrackRecord& t = *FirstTrackOf(*c);
  const qv::waveform::Gates g = CurrentGates();
  const int x1 = qv::waveform::GateX(t.screenRect.left, t.width, far ? g.farStart : g.nearStart);
  const int x2 = qv::waveform::GateX(t.screenRect.left, t.width, far ? g.farEnd : g.nearEnd);
  // The rectangle spans the gate's two x positions, at least one pixel wide, from the legend down
  // to the view's bottom.
  return QRect(QPoint(x1, LegendHeight()), QPoint(std::max(x2, x1 + 1) - 1, height() - 1));
}

// Gates are tried first, so a gate over a border wins; then a border zone of kBorderHit either
// side of each track's right edge. Returns a gate constant, a track index or -1.
int CWaveformView::HitTest(int x, int y) const {
  for (bool far : {false, true}) {
    const QRect r = GateRect(far);
    if (!r.isNull() && r.contains(x, y)) return far ? kFarGateHit : kNearGateHit;
  }
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    const int right = tracks_[i].screenRect.right;
    if (x >= right - kBorderHit && x <= right + kBorderHit && y >= 0 && y < height()) return static_cast<int>(i);
  }
  return -1;
}

void CWaveformView::StartTracking(int hit) {
  if (hit == kNearGateHit || hit == kFarGateHit) {
    const bool far = hit == kFarGateHit;
    const TrackRecord& t = *FirstTrackOf(*WaveformCurve(far));
    tracker_ = GateRect(far);
    // The limit keeps the whole gate inside its track: its left edge can move up to the track's
    // width less the gate's width.
    limit_ = QRect(t.screenRect.left, LegendHeight(), t.width - tracker_.width() + 1, height() - LegendHeight());
    cursorOffset_ = 0;
  } else if (hit >= 0 && hit < static_cast<int>(tracks_.size())) {
    const TrackRecord& t = tracks_[static_cast<std::size_t>(hit)];
    // A border can move from its track's left edge to the view's right edge; the offset centres
    // the tracker on the cursor.
    limit_ = QRect(QPoint(t.screenRect.left, 0), QPoint(width() - 1, height() - 1));
    tracker_ = QRect(t.screenRect.right, 0, kBorderWidth, height());
    cursorOffset_ = -(kBorderWidth / 2);
  } else {
    return;
  }
  grabMouse();
  setFocus();
  tracking_ = true;
  tracked_ = hit;
  setCursor(Qt::SplitHCursor);
  repaint();
}

void CWaveformView::MoveTracker(int x) {
  // The cursor offset is added before clamping, so the tracker's left edge is what the limit
  // bounds.
  x = std::clamp(x + cursorOffset_, limit_.left(), limit_.right());
  if (x == tracker_.left()) return;
  tracker_.moveLeft(x);
  update();
}

void CWaveformView::StopTracking(bool apply) {
  if (!tracking_) return;
  releaseMouse();
  tracking_ = false;
  qv::WaveformGates* gates = GateLog();
  if (apply && (tracked_ == kNearGateHit || tracked_ == kFarGateHit) && gates) {
    const bool far = tracked_ == kFarGateHit;
    const TrackRecord& t = *FirstTrackOf(*WaveformCurve(far));
    // Both gates are read and written back together, with only the dragged one changed; its start
    // and end come from the tracker's left and right edges.
    FreePipeGate n = gates->NearGate(), f = gates->FarGate();
    FreePipeGate& g = far ? f : n;
    g.GateStart = qv::waveform::GateFromX(tracker_.left(), t.screenRect.left, t.width);
    g.GateEnd = qv::waveform::GateFromX(tracker_.left() + tracker_.width(), t.screenRect.left, t.width);
    gates->SetGates(n, f);
  } else if (apply && tracked_ >= 0 && tracked_ < static_cast<int>(tracks_.size())) {
    TrackRecord& t = tracks_[static_cast<std::size_t>(tracked_)];
    // The new width is the tracker's distance from the track's left edge, not below the minimum:
    // left 100 and tracker at 250 give 150.
    t.idealWidth = std::max(tracker_.left() - t.screenRect.left, t.minimalWidth);
  }
  tracked_ = -1;
  unsetCursor();
  // Layout is redone even after a cancelled drag, to restore the cursor and redraw.
  LayoutTracks();
  update();
}

void CWaveformView::mousePressEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  // A press while a drag runs is ignored, so the first drag keeps its state.
  if (!tracking_ && event->button() == Qt::LeftButton) StartTracking(HitTest(pt.x(), pt.y()));
}

void CWaveformView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  if (tracking_)
    MoveTracker(pt.x());
  else if (HitTest(pt.x(), pt.y()) >= 0)
    setCursor(Qt::SplitHCursor);
  else
    unsetCursor();
}

void CWaveformView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) StopTracking(true);
}

void CWaveformView::keyPressEvent(QKeyEvent* event) {
  const int n = static_cast<int>(tracks_.size());
  if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
    if (n == 0) return;
    const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
    // With no tracked border, Tab starts from the last track and Shift+Tab from the first, so the
    // first press picks track 0 or the last track.
    const int from = tracked_ >= 0 && tracked_ < n ? tracked_ : (back ? 0 : n - 1);
    StopTracking(false);
    // The second modulo keeps the index non-negative: with 4 tracks, moving back from 0 gives (-1
    // % 4 + 4) % 4 = 3.
    const int next = ((back ? from - 1 : from + 1) % n + n) % n;
    StartTracking(next);
    // The mouse cursor is moved onto the new tracker so a following drag continues from it.
    QCursor::setPos(mapToGlobal(QPoint(tracker_.left(), height() / 2)));
    return;
  }
  if (!tracking_) {
    qv::View::keyPressEvent(event);
    return;
  }
  // Arrow keys move 16 pixels, or 1 with Ctrl held.
  const int step = event->modifiers() & Qt::ControlModifier ? 1 : 16;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      StopTracking(true);
      break;
    case Qt::Key_Escape:
      StopTracking(false);
      break;
    case Qt::Key_Left:
      // The offset is taken off because MoveTracker adds it back.
      MoveTracker(tracker_.left() - cursorOffset_ - step);
      break;
    case Qt::Key_Right:
      MoveTracker(tracker_.left() - cursorOffset_ + step);
      break;
    default:
      qv::View::keyPressEvent(event);
  }
}

// ---------------------------------------------------------------------------
// Legend edits and commands

CWaveformView::LegendHits CWaveformView::HitRects(const CurveRecord& c) const {
  // The rectangles mirror DrawCurve's placement of the scale texts, swatch and style sample, each
  // padded by a few pixels to be easier to hit.
  const QFontMetrics fm(normal_);
  const QRect b = LegendBoxOf(c);
  const int h = fm.height();
  const QString leftText = Q(ScaleText(c.scaleFlag ? c.scaleMinimum : c.scaleMaximum));
  const QString rightText = Q(ScaleText(c.scaleFlag ? c.scaleMaximum : c.scaleMinimum));
  const int bottom = b.bottom() + 1;
  const QRect left =
      QRect(b.left() + 4, bottom - h, fm.horizontalAdvance(leftText), h).adjusted(-3, 0, 3, 0).translated(3, 0);
  const int rw = fm.horizontalAdvance(rightText);
  const QRect right = QRect(b.right() - rw, bottom - h, rw, h).adjusted(-3, 0, 3, 0).translated(-3, 0);
  LegendHits hits;
  hits.minimum = c.scaleFlag ? left : right;
  hits.maximum = c.scaleFlag ? right : left;
  hits.swatch = QRect(b.left(), b.top(), h, h).translated(1, 0);
  hits.style = QRect(b.right() + 1 - 3 * h, b.top(), 3 * h, h).adjusted(-2, -2, 2, 2).translated(-2, 0);
  return hits;
}

void CWaveformView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  // The ordinal counts header curves from 1 up to the one hit; the chart uses it to find the
  // edited legend.
  int ordinal = 0;
  for (std::size_t i = 0; i < curves_.size(); ++i) {
    const CurveRecord& c = curves_[i];
    if (!c.headerFlag) continue;
    ++ordinal;
    if (LegendBoxOf(c).contains(pt)) {
      EditScaleRange(static_cast<int>(i), ordinal, pt.x(), pt.y());
      break;
    }
  }
  // The base handler runs whether or not a legend was hit.
  qv::View::mouseDoubleClickEvent(event);
}

bool CWaveformView::EditScaleEnd(CurveRecord& c, bool minimum) {
  const TrackRecord* t = FirstTrackOf(c);
  const bool logarithmic = t && IsLogTrack(*t);
  CChangeH dlg(this);
  dlg.SetPrompt(qv::LoadString(minimum ? kind_.startPrompt : kind_.endPrompt));
  dlg.SetCurveName(c.description);
  dlg.SetValue(minimum ? c.scaleMinimum : c.scaleMaximum);
  for (;;) {
    // Cancel leaves the curve unchanged and returns false.
    if (qv::RunDialog(dlg) != QDialog::Accepted) return false;
    const float v = dlg.Value();
    // A minimum above the maximum, or a maximum below the minimum, shows a message and asks again.
    if (minimum ? v > c.scaleMaximum : v < c.scaleMinimum) {
      qv::ShowMessageBox(qv::LoadString(minimum ? kind_.startTooBig : kind_.endTooSmall));
      continue;
    }
    // A logarithmic scale has no end at zero or below: asked again.
    if (logarithmic && !(v > 0.0f)) continue;
    (minimum ? c.scaleMinimum : c.scaleMaximum) = v;
    break;
  }
  // After a change on a logarithmic track both ends are rounded to whole decades again.
  if (logarithmic) qv::waveform::RoundToDecades(c);
  return true;
}

void CWaveformView::SetWiggleMode(bool on) {
  wiggle_ = on;
  // The engine's image is cleared, so the strips restart empty in the new mode.
  engine_.ClearImage();
  update();
}

void CWaveformView::EditScaleRange(int index, int ordinal, int x, int y) {
  // Any drag in progress is cancelled before a dialog opens.
  StopTracking(false);
  if (index < 0 || index >= static_cast<int>(curves_.size())) return;
  CurveRecord& c = curves_[static_cast<std::size_t>(index)];
  const LegendHits hits = HitRects(c);
  const QPoint pt(x, y);
  const bool wave = c.physicalChannel > 6;
  const bool printing = doc_ && doc_->RealtimePrint();
  // The first legend part under the click is framed in red and repainted at once, so the frame
  // shows while the dialog is open.
  for (const QRect* r : {&hits.minimum, &hits.maximum, &hits.swatch, &hits.style})
    if (r->contains(pt)) {
      hitFrame_ = *r;
      repaint();
      break;
    }
  // Waveform legends have no editable scale ends or colour; their clicks go to the mode symbol or
  // the layout dialog.
  if (!wave && hits.minimum.contains(pt)) {
    if (EditScaleEnd(c, true)) chart_->ScaleEdited(ordinal, c);
  } else if (!wave && hits.maximum.contains(pt)) {
    if (EditScaleEnd(c, false)) chart_->ScaleEdited(ordinal, c);
  } else if (!wave && hits.swatch.contains(pt)) {
    CColorDlg dlg(c.lineColour, 0, this);
    qv::RunDialog(dlg);
    c.lineColour = dlg.GetColor();
  } else if (hits.style.contains(pt) && (wave || printing)) {
    if (wave) {
      SetWiggleMode(!wiggle_);
    } else {
      int style = c.printLineStyle;
      if (qv::ChoosePrintStyle(c.description, &style, this)) {
        c.printLineStyle = style;
        chart_->StyleEdited(ordinal, c);
      }
    }
  } else {
    // A click anywhere else in the legend opens the layout dialog.
    OnChangeLayout();
  }
  hitFrame_ = QRect();
  update();
}

void CWaveformView::OnChangeLayout() {
  CConfigDisp dlg(true, doc_, nullptr);
  dlg.SetRecords(&curves_, &tracks_);
  if (qv::RunDialog(dlg) != QDialog::Accepted) return;
  // Only the legend depth is recomputed from the header lines the dialog left, at least one row.
  int rows = 0;
  for (const CurveRecord& c : curves_)
    if (c.headerFlag) rows = std::max(rows, c.headerLine + 1);
  legendRows_ = std::max(rows, 1);
  LayoutTracks();
  chart_->LayoutChanged();
  update();
}

// Toggles the value sheet: closes it if open, otherwise opens it under this window.
void CWaveformView::OnChannelDisplay() {
  if (sheet_.HasWindow())
    sheet_.Destroy();
  else
    sheet_.Create(window());
}
