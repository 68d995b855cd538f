/*
 * Shows a sonic log live or in replay. Channels 1 to 12 are drawn as polylines from the display's
 * row history, and waveform channels as slices of one shared grey image. It also draws a depth
 * track with marks, and a legend band whose hit areas edit scales, colours, the display mode and
 * which waveform a track shows. SetLayout stores the records and SetupLayout builds the curve
 * table and configures the display; after that, AddWaveformRecord feeds rows and UpdateDisplay
 * scrolls and repaints only the new band. Painting holds the display's image lock, taken with a
 * timeout, and its rows lock. Page printing goes through a SonicPageSource built on first use.
 */
#include "tools/sonic/sonic_view.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPolygon>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <mutex>

#include "core/globals.h"
#include "core/log_modes.h"
#include "core/ui/dialog_runner.h"
#include "core/ui/range_dialogs.h"
#include "logview/configdisp.h"
#include "logview/legend_paint.h"
#include "logview/model/channel_header.h"
#include "logview/model/drawing.h"
#include "logview/model/track_layout.h"
#include "logview/print_pages.h"
#include "logview/styled_sample.h"
#include "platform/docview/qtext.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "print/page/page_model.h"
#include "tools/sonic/sonic_print.h"

using namespace qv::logview;

namespace {

constexpr unsigned kStrDepthTitle = 32076;
constexpr unsigned kStrDepthShort = 32077;
constexpr unsigned kStrFeet = 32081;
constexpr unsigned kStrMetres = 32082;
constexpr int kFirstWaveformChannel = 13;
constexpr int kDataChannels = 12;
constexpr int kGreyBarHeight = 14;
constexpr int kGreyBarTop = 15;
constexpr int kTriangleBox = 14;
constexpr int kStaleRows = 13;  // rows near the new ones drawn again (the wiggles reach into them)

const QColor kDecadeGrey(0x80, 0x80, 0x80);
const QColor kScaleRed(0xFF, 0x00, 0x00);

int PrimaryScreenHeight() {
  const QScreen* s = QGuiApplication::primaryScreen();
  // Falls back to 1024 rows when there is no primary screen.
  return s ? s->geometry().height() : 1024;
}

}  // namespace

CSonicView::CSonicView(int screenHeight, QWidget* parent)
    : qv::View(parent), screenHeight_(screenHeight > 0 ? screenHeight : PrimaryScreenHeight()) {
  // Forces full opacity on each grey so the table can colour indexed images.
  for (std::uint32_t rgb : qv::SonicGreyTable()) greys_.push_back(0xFF000000u | rgb);
  OnCommand(kChangeLayoutCommand, [this] { OnChangeLayout(); });
  OnCommand(kChannelDisplayCommand, [this] { OnChannelDisplay(); });
  qv::CommandTarget::OnUpdate(kChangeLayoutCommand, [](qv::CmdUI& ui) { ui.Enable(); });
  qv::CommandTarget::OnUpdate(kChannelDisplayCommand, [this](qv::CmdUI& ui) {
    ui.Enable();
    ui.SetCheck(OnUpdateChannelDisplay());
  });
  InstallPagePrintCommands(
      *this, [this] { return PagePrinter(); }, [this] { return doc_ ? doc_->Printable() : nullptr; });
  normal_ = LegendFont();
  bold_ = normal_;
  bold_.setWeight(QFont::DemiBold);
  // Paint fills the whole widget white first, so Qt need not clear it.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CSonicView::~CSonicView() = default;

void CSonicView::SetLayout(std::vector<std::unique_ptr<TrackRecord>> tracks,
                           std::vector<std::unique_ptr<CurveRecord>> curves) {
  tracks_.clear();
  // A null track becomes a default record, which keeps track indices matching the curves' track
  // numbers.
  for (auto& t : tracks) tracks_.push_back(t ? *t : TrackRecord{});
  source_ = std::move(curves);
}

bool CSonicView::IsWaveformCurve(const CurveRecord& c) const {
  // Channels 13 up to 13 + waves − 1; with 2 waves, channels 13 and 14.
  return c.physicalChannel >= kFirstWaveformChannel &&
         c.physicalChannel < kFirstWaveformChannel + display_.Settings().waves;
}

int CSonicView::SetupLayout(CurveDocument* document, int samples, int waves) {
  doc_ = document;
  colours_ = LegendPalette::Of(palette());

  std::vector<CurveRecord> given;
  // Null curve entries are left out of the sheet setup.
  for (const auto& c : source_)
    if (c) given.push_back(*c);
  if (doc_) sheet_.Setup(given, false, doc_->UserFunction(), doc_->SondeAbbreviation());
  legendRows_ = BuildCurveTable(source_, curves_);
  for (auto& t : tracks_) {
    t.style = kTrackStyleWord;
    // The depth track draws its own marks and gets no grid.
    if (t.type == kDepthTrackType) t.gridFlag = 0;
  }
  // A waveform channel the sonde does not have is shown as the first
  // waveform, without a legend, and named so.
  std::vector<int> channels;
  for (CurveRecord& c : curves_) {
    // With 2 waves, channel 15 is 3 past the data channels, more than 2, so it is moved to channel
    // 13.
    if (c.physicalChannel > kDataChannels && c.physicalChannel - kDataChannels > waves) {
      c.physicalChannel = kFirstWaveformChannel;
      c.headerFlag = 0;
      c.shortTitle = "ERROR";
    }
    // Channel numbers in curves_ order, as the display is configured with them.
    channels.push_back(c.physicalChannel);
  }
  qv::SnapSonicLogCurves(curves_, tracks_);

  const bool imperial = doc_ && doc_->Imperial();
  depthTrack_.title = qv::LoadString(kStrDepthTitle);
  depthTrack_.shortTitle = qv::LoadString(kStrDepthShort);
  depthTrack_.unit = qv::LoadString(imperial ? kStrFeet : kStrMetres);
  depthTrack_.currentDepth = 0;
  depthTrack_.depthStep = doc_ ? doc_->DepthStep() : 0;
  const int logMode = doc_ ? doc_->LogMode() : kLogModeTime;
  // Only time mode is not depth mode; every log way except down is treated as upward.
  depthMode_ = logMode != kLogModeTime;
  upward_ = qv::WayOfLog(logMode) != qv::LogWay::kDown;

  qv::SonicDisplaySettings s;
  s.samples = samples;
  s.waves = waves;
  s.upward = upward_;
  s.imperial = imperial;
  s.depthScale = doc_ ? doc_->DepthScale() : 200;
  s.screenHeight = screenHeight_;
  display_.Configure(channels, s);
  LayoutTracks();
  update();
  // Always returns 1.
  return 1;
}

void CSonicView::LayoutTracks() {
  tracksRight_ = LayoutTrackRects(tracks_, {0, 0, width(), height()}, 1);
  // Only the first track keeps a grid: the others hold the waveform images.
  for (std::size_t i = 1; i < tracks_.size(); ++i) tracks_[i].gridFlag = 0;
  // The window is read from the display under the same image lock that Paint holds.
  std::lock_guard lock(display_.ImageLock());
  window_ = display_.Window(height(), LegendHeight());
}

bool CSonicView::DepthScaled() const {
  // Test mode draws unscaled even in depth mode.
  return depthMode_ && !(doc_ && doc_->TestMode());
}

void CSonicView::ResetScroll() {
  display_.ResetScroll(depthTrack_.depthStep, doc_ ? doc_->DepthScale() : 200);
}

void CSonicView::ResetDisplay(bool /*live*/) {
  display_.Clear();
  ResetScroll();
  SetDepth(doc_ ? doc_->ReplayStartDepth() : 0);
  update();
}

void CSonicView::SetDepth(int depth) {
  // The document's display depth offset is added to every depth set.
  display_.SetDepth(depth + (doc_ ? doc_->DisplayDepthOffset() : 0));
}

void CSonicView::AddWaveformRecord(std::span<const double> values, std::span<const std::int16_t> waveforms) {
  CurveDocument* doc = doc_;
  display_.AddRecord(values, waveforms, DepthScaled(), doc ? doc->DepthDirection() : 0,
                     [doc] { return doc != nullptr && doc->TakeMinuteMark(); });
}

void CSonicView::UpdateDisplay() {
  const RowUpdate u = display_.Update();
  if (u.rows > 0) {
    depthTrack_.currentDepth = u.depth;
    const int legend = LegendHeight();
    const QRect area(0, legend, width(), height() - legend);
    // When the new rows plus the stale band cover the whole area, the widget is repainted in full.
    // Otherwise, for example 10 new rows in a 600-row area, it scrolls by 10 and repaints a 23-row
    // band.
    if (u.rows + kStaleRows >= area.height()) {
      update();
    } else {
      // The picture moves; only the band of new rows is drawn again.
      scroll(0, upward_ ? u.rows : -u.rows, area);
      if (upward_)
        update(QRect(0, legend, width(), u.rows + kStaleRows));
      else
        update(QRect(0, height() - u.rows - kStaleRows, width(), u.rows + kStaleRows));
    }
  }
  if (doc_ && sheet_.HasWindow()) {
    double raw[kSheetChannels] = {}, cal[kSheetChannels] = {}, user[kSheetChannels] = {};
    // The sheet is updated only while its window exists and the document has values; user values
    // are passed only with a user function.
    if (doc_->LatestValues(raw, cal, user)) sheet_.UpdateValues(raw, cal, doc_->UserFunction() ? user : nullptr);
  }
}

qv::print::LogPagePrinter* CSonicView::PagePrinter() {
  // Printing is offered only when the document's printable log is a SonicPrintLog.
  auto* log = dynamic_cast<qv::SonicPrintLog*>(doc_ ? doc_->Printable() : nullptr);
  if (!log) return nullptr;
  // Built once and reused; the page source keeps references to this view, the document and the
  // log.
  if (!pagePrinter_) {
    pageSource_ = std::make_unique<SonicPageSource>(*this, *doc_, *log);
    pagePrinter_ = std::make_unique<qv::print::LogPagePrinter>(*pageSource_);
  }
  return pagePrinter_.get();
}

int CSonicView::SaveLayoutToHeader() {
  // Without a document nothing is written, and the result is 0.
  if (!doc_) return 0;
  return qv::logview::WriteChannelHeader(curves_, tracks_, doc_);
}

// ---------------------------------------------------------------------------
// Painting

void CSonicView::resizeEvent(QResizeEvent* event) {
  // Track rectangles and the display window are rebuilt before the base handles the new size.
  LayoutTracks();
  qv::View::resizeEvent(event);
  update();
}

void CSonicView::OnDraw(QPainter& painter) {
  Paint(painter);
}

void CSonicView::Paint(QPainter& p) {
  // If the image lock is not taken within kViewLockWaitMs, the paint returns without drawing.
  std::unique_lock image(display_.ImageLock(), std::chrono::milliseconds(kViewLockWaitMs));
  if (!image.owns_lock()) return;
  // Held while curves and depth marks read the row history.
  std::lock_guard rows(display_.Rows().DisplayLock());
  p.fillRect(QRect(0, 0, width(), height()), Qt::white);
  // Order matters: frames and grids go under the images, curves over them, and the hit frame last.
  DrawLegendBoxes(p);
  DrawTracks(p);
  DrawLegends(p);
  DrawImages(p);
  DrawCurves(p);
  // hitFrame_ is set only while EditScaleRange handles a click.
  if (!hitFrame_.isNull()) {
    p.setPen(QPen(kScaleRed, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(hitFrame_);
  }
}

void CSonicView::DrawLegendBoxes(QPainter& p) {
  PaintLegendFrames(p, LegendFrames(curves_, tracks_, legendRows_), colours_, 1);
}

void CSonicView::DrawTracks(QPainter& p) {
  const int legend = LegendHeight();
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    const TrackRecord& t = tracks_[i];
    if (t.width == 0) continue;
    // After LayoutTracks, only the first track can still have its grid flag.
    if (t.gridFlag) {
      PaintTrackGrid(p, GridOfTrack(curves_, tracks_, static_cast<int>(i)), legend, t.screenRect.bottom - 1);
    }
    if (t.type == kDepthTrackType) DrawDepthTrack(p, t);
  }
  p.setPen(QPen(Qt::black, 1));
  for (const TrackRecord& t : tracks_)
    if (t.width > 0) p.drawLine(t.screenRect.right + 1, legend, t.screenRect.right + 1, height() - 1);
}

void CSonicView::DrawDepthTrack(QPainter& p, const TrackRecord& track) {
  const QRect t = ToQRect(track.screenRect);
  p.save();
  p.setFont(normal_);
  p.setPen(colours_.buttonText);
  const QFontMetrics fm(normal_);
  const QRect header(t.left(), t.top(), t.width(), kLegendRowHeight);
  const QString title = qv::QStr(depthTrack_.title), shortTitle = qv::QStr(depthTrack_.shortTitle),
                unit = qv::QStr(depthTrack_.unit);
  // The full title is shown, or else the short one, or nothing, depending on what fits the track
  // width.
  switch (qv::ChooseDepthHeading(fm.horizontalAdvance(title), fm.horizontalAdvance(shortTitle), t.width())) {
    case qv::DepthHeading::kTitle:
      p.drawText(header, Qt::AlignHCenter | Qt::AlignTop, title);
      break;
    case qv::DepthHeading::kShortTitle:
      p.drawText(header, Qt::AlignHCenter | Qt::AlignTop, shortTitle);
      break;
    case qv::DepthHeading::kNone:
      break;
  }
  // The unit goes one text line below the title, and only when narrower than the track.
  if (fm.horizontalAdvance(unit) < t.width()) p.drawText(header.translated(0, fm.height()), Qt::AlignHCenter, unit);

  DepthTrackView v;
  v.legendHeight = LegendHeight();
  v.clientTop = 0;
  v.clientBottom = height();
  v.window = window_;
  v.upward = upward_;
  v.depthScaled = DepthScaled();
  v.imperial = doc_ && doc_->Imperial();
  v.depthScale = display_.Settings().depthScale;
  v.lastDepth = display_.Rows().LastUpdateDepth();
  const CurveRows& rows = display_.Rows();
  const auto marks = DepthMarks(
      v, [&rows](int q) { return rows.MarkAt(q); }, [&rows](int q, int* depth) { return rows.RowDepth(q, depth); });
  PaintDepthMarks(p, marks, t, bold_, v.legendHeight, colours_.buttonText, 0);
  p.restore();
}

LegendHits CSonicView::HitRects(const CurveRecord& c) const {
  return LegendHitRects(normal_, c, ToQRect(LegendBox(c, tracks_)));
}

void CSonicView::DrawLegends(QPainter& p) {
  p.save();
  p.setFont(normal_);
  const QFontMetrics fm(normal_);
  const int th = fm.height();
  const bool print = doc_ && doc_->RealtimePrint();
  // Wraps greys_ data as a 255 by 1 ARGB image without copying it.
  const QImage bar(reinterpret_cast<const uchar*>(greys_.constData()), 255, 1, QImage::Format_ARGB32);
  for (const CurveRecord& c : curves_) {
    // Curves that are hidden, or whose track index is out of range, get no legend.
    if (!c.headerFlag || c.firstTrack < 0 || c.firstTrack >= static_cast<int>(tracks_.size())) continue;
    if (tracks_[static_cast<std::size_t>(c.firstTrack)].width == 0) continue;
    const QRect b = ToQRect(LegendBox(c, tracks_));
    PaintLegendText(p, normal_, c, b, colours_);
    if (IsWaveformCurve(c)) {
      // The mode icon: a zigzag for wiggle traces, bars for the grey image.
      const QRect icon = QRect(b.right() + 1 - kIconWidth, b.top(), kIconWidth, th).adjusted(2, 2, -2, -2);
      Frame3d(p, icon, colours_.shadow, colours_.highlight);
      p.fillRect(icon.adjusted(1, 1, -1, -1), Qt::white);
      const QRect in = icon.adjusted(2, 2, -2, -2);
      if (display_.Wiggle()) {
        p.setPen(QPen(Qt::black, 1));
        QPolygon zig;
        // Seven points alternating between bottom and top.
        for (int k = 0; k <= 6; ++k) zig << QPoint(in.left() + k * in.width() / 6, k % 2 ? in.top() : in.bottom());
        p.drawPolyline(zig);
      } else {
        const int w = std::max(in.width() / 4, 1);
        // Four bars alternating black and grey.
        for (int k = 0; k < 4; ++k)
          p.fillRect(QRect(in.left() + k * w, in.top(), w - 1, in.height()), k % 2 ? kDecadeGrey : Qt::black);
        p.drawImage(QRect(b.left() + 1, b.top() + kGreyBarTop, b.width() - 2, kGreyBarHeight), bar);
      }
      // A waveform on a header line above 0 is not shown in its track; the triangle marks it, and
      // clicking its swatch brings it in.
      if (c.headerLine > 0) {
        const QRect tri(b.left() + 1, b.top() + 1, kTriangleBox, kTriangleBox);
        QPolygon up;
        up << QPoint(tri.left() + 2, tri.bottom() - 3) << QPoint(tri.right() - 2, tri.bottom() - 3)
           << QPoint(tri.center().x(), tri.top() + 3);
        p.setPen(colours_.shadow);
        p.setBrush(colours_.shadow);
        p.drawPolygon(up);
        p.setBrush(Qt::NoBrush);
      }
      // Waveform legends get no colour swatch or print sample.
      continue;
    }
    PaintSwatch(p, normal_, b, c.lineColour, colours_);
    if (print) PaintPrintSample(p, normal_, b, c.printLineStyle, colours_);
  }
  p.restore();
}

void CSonicView::DrawImages(QPainter& p) {
  const qv::SonicDisplaySettings& s = display_.Settings();
  const int legend = LegendHeight();
  // The rows drawn are limited both by the client area below the legend and by the image rows left
  // from first.
  const int first = display_.FirstShownImageRow(height(), legend);
  const int rows = std::min(height() - legend, display_.ImageHeight() - first);
  if (rows <= 0 || s.samples <= 0) return;
  // Wraps the display's buffer without copying it; the image lock from Paint is held throughout.
  QImage image(display_.Image(), display_.ImageWidth(), display_.ImageHeight(), display_.Stride(),
               QImage::Format_Indexed8);
  image.setColorTable(greys_);
  for (const CurveRecord& c : curves_) {
    if (!c.headerFlag || c.headerLine != 0 || !IsWaveformCurve(c)) continue;
    if (c.firstTrack < 0 || c.firstTrack >= static_cast<int>(tracks_.size())) continue;
    if (tracks_[static_cast<std::size_t>(c.firstTrack)].width == 0) continue;
    const RecordRect box = CurveBox(c, tracks_);
    const int w = c.physicalChannel - kFirstWaveformChannel;
    // An upward log draws the image just under the legend; a downward one aligns it to the bottom.
    const int top = upward_ ? legend : height() - rows;
    // Wave w takes columns w * samples up to the next wave's start. With 256 samples, wave 1 takes
    // columns 256 to 511.
    p.drawImage(QRect(box.left, top, Width(box) + 1, rows), image, QRect(w * s.samples, first, s.samples, rows));
  }
}

void CSonicView::DrawCurves(QPainter& p) {
  const int rows = window_.end - window_.start;
  if (rows <= 0) return;
  const CurveRows& history = display_.Rows();
  for (std::size_t ci = 0; ci < curves_.size(); ++ci) {
    const CurveRecord& c = curves_[ci];
    if (!c.headerFlag || c.physicalChannel < 1 || c.physicalChannel > kDataChannels) continue;
    if (c.firstTrack < 0 || c.firstTrack >= static_cast<int>(tracks_.size())) continue;
    const TrackRecord& first = tracks_[static_cast<std::size_t>(c.firstTrack)];
    if (first.width == 0) continue;
    const int start = window_.start;
    const auto lines =
        CurvePolylines(c, CurveBox(c, tracks_), IsLogTrack(first), g_bWrapCurves.load() != 0, LegendHeight(), rows,
                       [&](int j) { return history.DisplayValue(static_cast<int>(ci), start + j); });
    PaintPolylines(p, lines, FromColourRef(c.lineColour));
  }
}

// ---------------------------------------------------------------------------
// Commands

void CSonicView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  int position = 0;
  const int index = HitLegend(curves_, tracks_, pt.x(), pt.y(), &position);
  // Only a hit on a legend opens an edit.
  if (index >= 0) EditScaleRange(index, position, pt.x(), pt.y());
  qv::View::mouseDoubleClickEvent(event);
}

void CSonicView::EditScaleRange(int index, int /*position*/, int x, int y) {
  if (index < 0 || index >= static_cast<int>(curves_.size())) return;
  CurveRecord& c = curves_[static_cast<std::size_t>(index)];
  const LegendHits hits = HitRects(c);
  const QPoint pt(x, y);
  const bool waveform = IsWaveformCurve(c);
  const bool print = doc_ && doc_->RealtimePrint();
  // The first hit rectangle is framed in red and repainted at once, so the frame shows while a
  // dialog is open.
  for (const QRect* r : {&hits.minimum, &hits.maximum, &hits.swatch, &hits.corner})
    if (r->contains(pt)) {
      hitFrame_ = *r;
      repaint();
      break;
    }
  if (hits.minimum.contains(pt)) {
    EditScaleEnd(index, true);
  } else if (hits.maximum.contains(pt)) {
    EditScaleEnd(index, false);
  } else if (hits.swatch.contains(pt)) {
    // A waveform's swatch brings it into its track only when it is not already shown there.
    if (waveform) {
      if (c.headerLine > 0) BringImageIntoTrack(index);
    } else {
      CColorDlg dlg(c.lineColour, 0, this);
      qv::RunDialog(dlg);
      c.lineColour = dlg.GetColor();
    }
  } else if (hits.corner.contains(pt)) {
    if (waveform) {
      // The corner switches every waveform between wiggle traces and the grey image.
      display_.SetWiggle(!display_.Wiggle());
    } else if (print) {
      int style = c.printLineStyle;
      if (qv::ChoosePrintStyle(c.description, &style, this)) c.printLineStyle = style;
    }
  } else {
    // A click elsewhere in the legend opens the layout dialog.
    OnChangeLayout();
  }
  // The red frame is cleared once the edit is done.
  hitFrame_ = QRect();
  update();
}

bool CSonicView::EditScaleEnd(int index, bool minimum) {
  CurveRecord& c = curves_[static_cast<std::size_t>(index)];
  if (!AskScaleEnd(this, c, minimum)) return false;
  // On a log track the ends are recomputed through SonicLogScaleOf, and the decade count goes to
  // AdjustLogDecades, halved for a curve across two tracks.
  if (c.firstTrack >= 0 && c.firstTrack < static_cast<int>(tracks_.size()) &&
      IsLogTrack(tracks_[static_cast<std::size_t>(c.firstTrack)])) {
    const bool two = IsTwoTrack(c);
    const qv::SonicLogScale s = qv::SonicLogScaleOf(c.scaleMinimum, c.scaleMaximum, two);
    c.scaleMinimum = static_cast<float>(s.Minimum());
    c.scaleMaximum = static_cast<float>(s.Maximum());
    qv::AdjustLogDecades(curves_, tracks_, index, two ? (s.high - s.low) / 2 : s.high - s.low, true);
  }
  return true;
}

void CSonicView::BringImageIntoTrack(int index) {
  CurveRecord& clicked = curves_[static_cast<std::size_t>(index)];
  const int row = clicked.headerLine;
  if (IsTwoTrack(clicked)) {
    for (CurveRecord& c : curves_)
      if (c.headerLine == 0 && (c.firstTrack == kTrack2 || c.firstTrack == kTrack3)) c.headerLine = row;
    clicked.headerLine = 0;
    return;
  }
  const int track = clicked.firstTrack;
  CurveRecord* shown = nullptr;
  // The first shown waveform that starts or ends in the clicked track.
  for (CurveRecord& c : curves_)
    if (c.headerLine == 0 && (c.firstTrack == track || c.lastTrack == track)) {
      shown = &c;
      break;
    }
  if (!shown) {
    // Nothing occupies the track, so the clicked waveform is simply shown.
    clicked.headerLine = 0;
    return;
  }
  const int a = shown->firstTrack, b = shown->lastTrack;
  for (CurveRecord& c : curves_)
    if (c.headerLine == row && (c.firstTrack == a || c.firstTrack == b)) c.headerLine = 0;
  shown->headerLine = row;
}

void CSonicView::OnChangeLayout() {
  CConfigDisp dlg(false, doc_, nullptr);
  dlg.SetRecords(&curves_, &tracks_);
  if (qv::RunDialog(dlg) != QDialog::Accepted) return;
  // Legend rows are recounted from the curves as the dialog left them.
  legendRows_ = LegendRowsOf(curves_);
  LayoutTracks();
  update();
}

void CSonicView::OnChannelDisplay() {
  // Toggles the channel value sheet's window.
  if (sheet_.HasWindow())
    sheet_.Destroy();
  else
    sheet_.Create(window());
}
