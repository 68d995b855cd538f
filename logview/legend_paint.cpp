/*
 * Paints log-view legends, track grids, depth marks and curve lines with QPainter from precomputed
 * model data (RecordRect frames, TrackGrid lines, DepthMark entries, point lists). LegendHitRects
 * measures with the same font metrics and offsets as PaintLegendText, PaintSwatch and
 * PaintPrintSample, so a double click lands on what was drawn. AskScaleEnd edits the scale ends
 * those hit rects cover. Callers pass a LegendPalette taken from a widget palette, plus a font,
 * normally LegendFont.
 */
#include "logview/legend_paint.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QPolygon>

#include "core/ui/dialog_runner.h"
#include "core/ui/range_dialogs.h"
#include "logview/strings.h"
#include "logview/styled_sample.h"
#include "platform/docview/qtext.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"

namespace qv::logview {
namespace {
const QColor kGridGrey(0xC0, 0xC0, 0xC0);
const QColor kDecadeGrey(0x80, 0x80, 0x80);
const QColor kScaleRed(0xFF, 0x00, 0x00);
const QColor kLabelBackground(0xFF, 0xFF, 0xFF);
}  // namespace

// RecordRect's right and bottom are exclusive while QRect's corner constructor is inclusive, hence
// the -1: left 10, right 20 gives a QRect 10 pixels wide.
QRect ToQRect(const RecordRect& r) {
  return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

// %G uses exponent form once the exponent reaches the precision: 12345678 gives "1.234568E+07",
// while 0.5 stays "0.5".
std::string ScaleText(float v) {
  return qv::FormatC("%.7G", static_cast<double>(v));
}

// Passing the shadow colour first turns the raised frame into a sunken one, as the swatch and
// print sample do.
void Frame3d(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
  p.setPen(topLeft);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(bottomRight);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

QFont LegendFont() {
  QFont f("Arial");
  f.setWeight(QFont::Normal);
  // Steps down from 14 pixels until the line height is at most 14; if no size fits, the font is
  // left at 7 pixels.
  for (int px = 14; px > 6; --px) {
    f.setPixelSize(px);
    if (QFontMetrics(f).height() <= 14) break;
  }
  return f;
}

LegendPalette LegendPalette::Of(const QPalette& pal) {
  return {pal.color(QPalette::Button), pal.color(QPalette::Light), pal.color(QPalette::Dark),
          pal.color(QPalette::ButtonText)};
}

// The bevel takes the outer pixel ring and the face fills inside it; the right edge is then
// redrawn in black at lineWidth over the bevel's shadow side.
void PaintLegendFrames(QPainter& p, const std::vector<RecordRect>& frames, const LegendPalette& colours,
                       int lineWidth) {
  for (const RecordRect& b : frames) {
    const QRect r = ToQRect(b);
    Frame3d(p, r, colours.highlight, colours.shadow);
    p.fillRect(r.adjusted(1, 1, -1, -1), colours.face);
    p.setPen(QPen(Qt::black, lineWidth));
    p.drawLine(r.topRight(), r.bottomRight());
  }
}

void PaintTrackGrid(QPainter& p, const TrackGrid& grid, int top, int bottom) {
  for (const GridLine& line : grid.lines) {
    p.setPen(QPen(line.decade ? kDecadeGrey : kGridGrey, 1));
    p.drawLine(line.x, top, line.x, bottom);
  }
}

void PaintLegendText(QPainter& p, const QFont& font, const CurveRecord& c, const QRect& b,
                     const LegendPalette& colours) {
  const QFontMetrics fm(font);
  const int th = fm.height();
  p.setFont(font);
  p.setPen(colours.buttonText);
  const QString title = qv::QStr(c.description), shortTitle = qv::QStr(c.shortTitle), unit = qv::QStr(c.unit);
  // A title must leave two line heights spare: with th 14 and a box 100 wide it must be under 72
  // pixels. If neither title fits, none is drawn.
  if (fm.horizontalAdvance(title) + 2 * th < b.width())
    p.drawText(b, Qt::AlignHCenter | Qt::AlignTop, title);
  else if (fm.horizontalAdvance(shortTitle) + 2 * th < b.width())
    p.drawText(b, Qt::AlignHCenter | Qt::AlignTop, shortTitle);
  if (fm.horizontalAdvance(unit) < b.width()) p.drawText(b.translated(0, th), Qt::AlignHCenter | Qt::AlignTop, unit);

  const QString minText = qv::QStr(ScaleText(c.scaleMinimum)), maxText = qv::QStr(ScaleText(c.scaleMaximum));
  // Both ends are drawn only when their widths together fit the box. A nonzero scaleFlag puts the
  // minimum on the left; zero reverses the scale and puts the maximum there.
  if (fm.horizontalAdvance(minText) + fm.horizontalAdvance(maxText) < b.width()) {
    p.setPen(kScaleRed);
    const QString& left = c.scaleFlag ? minText : maxText;
    const QString& right = c.scaleFlag ? maxText : minText;
    p.drawText(QRect(b.left() + 4, b.bottom() + 1 - th, b.width(), th), Qt::AlignLeft | Qt::AlignBottom, left);
    p.drawText(QRect(b.left(), b.bottom() + 1 - th, b.width() - 1, th), Qt::AlignRight | Qt::AlignBottom, right);
  }
}

void PaintSwatch(QPainter& p, const QFont& font, const QRect& b, std::uint32_t colour, const LegendPalette& colours) {
  const int th = QFontMetrics(font).height();
  // With th 14 the swatch is a 10-pixel square at (left + 4, top + 2).
  const QRect swatch = QRect(b.left(), b.top(), th, th).adjusted(2, 2, -2, -2).translated(2, 0);
  Frame3d(p, swatch, colours.shadow, colours.highlight);
  p.fillRect(swatch.adjusted(1, 1, -1, -1), FromColourRef(colour));
}

void PaintPrintSample(QPainter& p, const QFont& font, const QRect& b, int printStyle, const LegendPalette& colours) {
  const int th = QFontMetrics(font).height();
  // Mirrors the swatch at the top right: 3*th wide, shrunk by 2 and moved 2 pixels in from the
  // right edge, with the style line drawn through its vertical middle.
  const QRect sample = QRect(b.right() + 1 - 3 * th, b.top(), 3 * th, th).adjusted(2, 2, -2, -2).translated(-2, 0);
  Frame3d(p, sample, colours.shadow, colours.highlight);
  p.fillRect(sample.adjusted(1, 1, -1, -1), Qt::white);
  const int y = sample.top() + sample.height() / 2;
  DrawStyledSample(p, QPoint(sample.left() + 1, y), QPoint(sample.right() - 1, y), printStyle, 0);
}

// Each scale-end target is the text's width plus 6 in the bottom text row. It is computed even
// when PaintLegendText skipped the ends for lack of room.
LegendHits LegendHitRects(const QFont& font, const CurveRecord& c, const QRect& b) {
  const QFontMetrics fm(font);
  const int h = fm.height();
  const int leftW = fm.horizontalAdvance(qv::QStr(ScaleText(c.scaleFlag ? c.scaleMinimum : c.scaleMaximum)));
  const int rightW = fm.horizontalAdvance(qv::QStr(ScaleText(c.scaleFlag ? c.scaleMaximum : c.scaleMinimum)));
  const int bottom = b.bottom() + 1;
  const QRect left(QPoint(b.left(), bottom - h), QPoint(b.left() + leftW + 6 - 1, bottom - 1));
  const QRect right(QPoint(b.right() + 1 - rightW - 6, bottom - h), QPoint(b.right(), bottom - 1));
  LegendHits hits;
  hits.minimum = c.scaleFlag ? left : right;
  hits.maximum = c.scaleFlag ? right : left;
  hits.swatch = QRect(b.left() + 1, b.top(), h, h);
  // The corner target is 4 pixels wider than the print sample's 3*h cell, so it also covers the
  // sample's inset.
  hits.corner = QRect(b.right() + 1 - 3 * h - 4, b.top(), 3 * h + 4, h);
  return hits;
}

// Re-runs the dialog after each message until the value keeps minimum <= maximum; an equal value
// is accepted. The curve changes only on an accepted value, and cancelling leaves it untouched.
bool AskScaleEnd(QWidget* parent, CurveRecord& c, bool minimum) {
  CChangeH dlg(parent);
  dlg.SetPrompt(qv::LoadString(minimum ? kStrNewStartRange : kStrNewEndRange));
  dlg.SetCurveName(c.description);
  dlg.SetValue(minimum ? c.scaleMinimum : c.scaleMaximum);
  for (;;) {
    if (RunDialog(dlg) != QDialog::Accepted) return false;
    const float v = dlg.Value();
    if (minimum ? v > c.scaleMaximum : v < c.scaleMinimum) {
      qv::ShowMessageBox(qv::LoadString(minimum ? kStrStartTooLarge : kStrEndTooSmall));
      continue;
    }
    (minimum ? c.scaleMinimum : c.scaleMaximum) = v;
    return true;
  }
}

void PaintDepthMarks(QPainter& p, const std::vector<DepthMark>& marks, const QRect& t, const QFont& bold,
                     int legendHeight, const QColor& text, int rightEnd) {
  const QFontMetrics bm(bold);
  // save/restore hands the caller back its own font and pen.
  p.save();
  p.setFont(bold);
  for (const DepthMark& m : marks) {
    if (m.minute) {
      p.setPen(QPen(Qt::black, 1));
      // Five rows centred on m.y, 4-6-8-6-4 pixels long, form a wedge pointing into the track.
      const int lengths[] = {4, 6, 8, 6, 4};
      for (int k = 0; k < 5; ++k) p.drawLine(t.left(), m.y - 2 + k, t.left() + lengths[k] - 1, m.y - 2 + k);
    }
    if (!m.tick) continue;
    // Tick 1 is dotted, tick 3 is two pixels wide, and any other nonzero tick is solid and one
    // pixel wide.
    p.setPen(QPen(kGridGrey, m.tick == 3 ? 2 : 1, m.tick == 1 ? Qt::DotLine : Qt::SolidLine));
    p.drawLine(t.left() - 1, m.y, 0, m.y);
    if (rightEnd > 0) p.drawLine(t.right() + 1, m.y, rightEnd, m.y);
    if (!m.label) continue;
    const QString label = QString::fromLatin1(m.text.c_str());
    const int lw = bm.horizontalAdvance(label);
    const int lh = bm.height();
    // A label is drawn only if it is narrower than the track and its top, m.y - lh/2, is below the
    // legend. The box is centred on m.y: with lh 15 it runs from m.y - 8 to m.y + 6.
    if (lw < t.width() && m.y - lh / 2 > legendHeight) {
      const QRect box(t.left() + (t.width() - lw) / 2, m.y + lh / 2 - lh, lw, lh);
      p.fillRect(box, kLabelBackground);
      p.setPen(text);
      p.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, label);
    }
  }
  p.restore();
}

// Each inner vector is its own polyline, so the gaps between vectors stay undrawn.
void PaintPolylines(QPainter& p, const std::vector<std::vector<Point>>& lines, const QColor& colour) {
  p.setPen(QPen(colour, 1));
  for (const auto& line : lines) {
    QPolygon poly;
    poly.reserve(static_cast<qsizetype>(line.size()));
    for (const Point& pt : line) poly << QPoint(pt.x, pt.y);
    p.drawPolyline(poly);
  }
}

}  // namespace qv::logview
