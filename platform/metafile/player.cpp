/*
 * Draws a decoded Picture's command list onto a QPainter, fitting the picture's frame (a window
 * origin and extent) into a target rectangle. Play gets the starting window from Frame, clips to
 * the target and runs a Player. The Player keeps a State of window, pen, brush, font, colours and
 * modes as the commands change it, and maps each logical point linearly into the target before
 * drawing. Select commands only change the State; the pen and brush become Qt objects just before
 * each shape is drawn. SaveDC and RestoreDC push and pop the State and the painter's own state
 * together, and the Player's destructor restores any saves still open.
 */
#include "platform/metafile/player.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <numbers>

#include "platform/text/codepage.h"

namespace qv::wmf {

namespace {

// Caps pen widths and font pixel sizes, so a huge scale or value from the file never reaches the
// painter as a stroke or glyph larger than this.
constexpr double kMaxPixels = 4096;

// A colour reference keeps red in its low byte, then green, then blue, and its top byte is
// dropped: 0x0000FF is red and 0xFF0000 is blue.
QColor Color(uint32_t ref) { return QColor(ref & 0xFF, (ref >> 8) & 0xFF, (ref >> 16) & 0xFF); }

// The 8-bit texts of a metafile are in the code page of the system that made
// it, which the program's files share.
QString FileText(const std::string& bytes) {
  const std::u16string text = DecodeFileText(bytes);
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The drawing state that a SaveDC copies whole. Text paints a box behind the text when bkMode is
// 2. Polygons fill with the winding rule when fillMode is 2 and with odd-even for any other value.
// Text reads textAlign as bits.
struct State {
  QPointF winOrg, winExt;
  Pen pen;
  Brush brush;
  Font font;
  uint32_t textColor = 0, bkColor = 0xFFFFFF;
  int bkMode = 2, fillMode = 1, textAlign = 0;
  QPointF pos;  // current position, logical
};

class Player {
 public:
  Player(QPainter& p, const QRectF& target) : p_(p), target_(target) {}

  // The commands run in order from the frame Play found; a window command in the picture replaces
  // that frame from then on.
  void Run(const Picture& pic, const QPointF& org, const QPointF& ext) {
    s_.winOrg = org;
    s_.winExt = ext;
    s_.pen = Pen{};
    s_.brush = Brush{};
    for (const auto& c : pic.commands) Do(c);
  }

 private:
  // The scale from logical units to target pixels: a 1000-unit window in a 250-pixel target gives
  // 0.25. A zero extent gives 0 instead of a division, which collapses all points onto the
  // target's corner, and a negative extent mirrors the drawing.
  double Sx() const { return s_.winExt.x() ? target_.width() / s_.winExt.x() : 0; }
  double Sy() const { return s_.winExt.y() ? target_.height() / s_.winExt.y() : 0; }
  // A point maps by its offset from the window origin: with origin x 100, scale 0.25 and target
  // left 10, x 500 lands at 10 + 400 * 0.25 = 110.
  QPointF Map(const Point& pt) const {
    return {target_.left() + (pt.x - s_.winOrg.x()) * Sx(), target_.top() + (pt.y - s_.winOrg.y()) * Sy()};
  }
  // Normalized so a box given right to left, or flipped by a negative scale, still has a positive
  // width and height.
  QRectF MapBox(const Command& c) const { return QRectF(Map(c.pts[0]), Map(c.pts[1])).normalized(); }

  void ApplyPen() {
    // Style 5 means no pen, the same as the NoPen entry in the style table below.
    if (s_.pen.style == 5) {
      p_.setPen(Qt::NoPen);
      return;
    }
    QPen pen(Color(s_.pen.color));
    // A picture cannot ask for a pen wider than any screen.
    const double w = std::min(std::fabs(s_.pen.width * Sx()), kMaxPixels);
    // Widths under one pixel become 0, which Qt draws as a cosmetic one-pixel pen, so thin lines
    // still show.
    pen.setWidthF(w < 1 ? 0 : w);
    static const Qt::PenStyle kStyles[] = {Qt::SolidLine,      Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                           Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine};
    // Any style outside 0..6 draws a solid line.
    pen.setStyle(s_.pen.style >= 0 && s_.pen.style <= 6 ? kStyles[s_.pen.style] : Qt::SolidLine);
    p_.setPen(pen);
  }
  void ApplyBrush() {
    // Brush style 1 draws no fill. Style 2 draws a hatch chosen by hatch 0..5. Every other style,
    // and any hatch out of range, fills solid in the brush colour.
    if (s_.brush.style == 1) {
      p_.setBrush(Qt::NoBrush);
      return;
    }
    Qt::BrushStyle style = Qt::SolidPattern;
    if (s_.brush.style == 2) {
      static const Qt::BrushStyle kHatch[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                              Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
      style = s_.brush.hatch >= 0 && s_.brush.hatch <= 5 ? kHatch[s_.brush.hatch] : Qt::SolidPattern;
    }
    p_.setBrush(QBrush(Color(s_.brush.color), style));
  }
  void Apply() {
    ApplyPen();
    ApplyBrush();
  }

  // Angle in degrees (counter-clockwise on screen) of a point seen from c.
  static double Angle(const QPointF& c, const QPointF& p) {
    // The y difference is negated because screen y grows downward, so a point straight above c
    // gives 90 degrees.
    return std::atan2(-(p.y() - c.y()), p.x() - c.x()) * 180 / std::numbers::pi;
  }

  void Curve(const Command& c) {
    const QRectF box = MapBox(c);
    const double a0 = Angle(box.center(), Map(c.pts[2]));
    // The span runs counter-clockwise from the start point to the end point, and a zero or
    // negative difference gets a full turn added. A start at 350 and an end at 10 gives -340, then
    // 20. Equal points give a full 360-degree curve.
    double span = Angle(box.center(), Map(c.pts[3])) - a0;
    while (span <= 0) span += 360;
    // Qt takes angles in sixteenths of a degree, so 90 degrees is passed as 1440.
    const int start = static_cast<int>(std::lround(a0 * 16)), len = static_cast<int>(std::lround(span * 16));
    Apply();
    if (c.op == Op::Arc) p_.drawArc(box, start, len);
    else if (c.op == Op::Pie) p_.drawPie(box, start, len);
    else p_.drawChord(box, start, len);
  }

  void Text(const Command& c) {
    // An enhanced metafile's face is already UTF-8; any other face is decoded from the file code
    // page.
    QFont f(s_.font.utf8Face ? QString::fromStdString(s_.font.face) : FileText(s_.font.face));
    // The font height is scaled by the vertical factor and loses its sign. A height of 0 becomes
    // 12 pixels, and no size goes below 1.
    const double px = std::min(std::fabs(s_.font.height * Sy()), kMaxPixels);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(px > 0 ? px : 12))));
    // A weight of 0 or less means 400; any other weight is clamped to 100..900 and passed as a
    // QFont weight.
    f.setWeight(static_cast<QFont::Weight>(std::clamp(s_.font.weight > 0 ? s_.font.weight : 400, 100, 900)));
    f.setItalic(s_.font.italic);
    f.setUnderline(s_.font.underline);
    f.setStrikeOut(s_.font.strikeOut);
    // a[1] equal to 1 marks UTF-8 text from an enhanced metafile; any other text is bytes in the
    // file code page.
    const QString text =
        c.a[1] == 1 ? QString::fromUtf8(c.text.data(), static_cast<int>(c.text.size())) : FileText(c.text);
    const QFontMetricsF fm(f);
    // With alignment bit 1 set, the text is drawn at the current position instead of the record's
    // point, and that position is cut to whole units before mapping.
    const bool useCp = s_.textAlign & 1;
    QPointF at = useCp ? Map({static_cast<int>(s_.pos.x()), static_cast<int>(s_.pos.y())}) : Map(c.pts[0]);
    // a[0] together with two more points fills that rectangle with the background colour before
    // the text is drawn, whatever bkMode is.
    if (c.a[0] && c.pts.size() == 3) p_.fillRect(QRectF(Map(c.pts[1]), Map(c.pts[2])).normalized(), Color(s_.bkColor));
    const double w = fm.horizontalAdvance(text);
    // By default the point marks the top of the text, with the baseline one ascent below it. Bits
    // 6 together centre the text on the point, and bit 2 alone puts its right end there. Bits 24
    // together put the baseline on the point, and bit 8 alone puts the bottom of the descent
    // there.
    double dx = 0, dy = fm.ascent();
    if ((s_.textAlign & 6) == 6) dx = -w / 2;
    else if (s_.textAlign & 2) dx = -w;
    if ((s_.textAlign & 24) == 24) dy = 0;
    else if (s_.textAlign & 8) dy = -fm.descent();
    p_.save();
    p_.translate(at);
    // Escapement is in tenths of a degree counter-clockwise, and Qt turns clockwise for positive
    // angles, hence the negation: 900 turns the text up by 90 degrees.
    if (s_.font.escapement) p_.rotate(-s_.font.escapement / 10.0);
    p_.setFont(f);
    // The background box is as wide as the text and as tall as the font, starting at the text's
    // top.
    if (s_.bkMode == 2) p_.fillRect(QRectF(dx, dy - fm.ascent(), w, fm.height()), Color(s_.bkColor));
    p_.setPen(Color(s_.textColor));
    p_.drawText(QPointF(dx, dy), text);
    p_.restore();
  }

  // Window and select commands only change s_, and drawing commands read s_ as it stands, so the
  // order of the list matters.
  void Do(const Command& c) {
    switch (c.op) {
      case Op::SetWindowOrg:
        s_.winOrg = QPointF(c.pts[0].x, c.pts[0].y);
        break;
      case Op::SetWindowExt:
        s_.winExt = QPointF(c.pts[0].x, c.pts[0].y);
        break;
      case Op::OffsetWindowOrg:
        s_.winOrg += QPointF(c.pts[0].x, c.pts[0].y);
        break;
      case Op::ScaleWindowExt:
        // Multiplies the extents by a[0]/a[1] and a[2]/a[3]; the decoder keeps this command only
        // when both divisors are non-zero.
        s_.winExt = QPointF(s_.winExt.x() * c.a[0] / c.a[1], s_.winExt.y() * c.a[2] / c.a[3]);
        break;
      case Op::MoveTo:
        s_.pos = QPointF(c.pts[0].x, c.pts[0].y);
        break;
      case Op::LineTo: {
        ApplyPen();
        // The current position stays in logical units and moves to the line's end, so a run of
        // LineTo commands draws one connected path.
        const QPointF from = Map({static_cast<int>(s_.pos.x()), static_cast<int>(s_.pos.y())});
        p_.drawLine(from, Map(c.pts[0]));
        s_.pos = QPointF(c.pts[0].x, c.pts[0].y);
        break;
      }
      case Op::Rectangle:
        Apply();
        p_.drawRect(MapBox(c));
        break;
      case Op::RoundRect:
        Apply();
        // The corner ellipse's width and height are scaled, and halved into Qt's corner radii.
        p_.drawRoundedRect(MapBox(c), std::fabs(c.a[0] * Sx()) / 2, std::fabs(c.a[1] * Sy()) / 2);
        break;
      case Op::Ellipse:
        Apply();
        p_.drawEllipse(MapBox(c));
        break;
      case Op::Arc:
      case Op::Pie:
      case Op::Chord:
        Curve(c);
        break;
      case Op::Polyline:
      case Op::Polygon: {
        QPolygonF poly;
        for (const auto& pt : c.pts) poly << Map(pt);
        Apply();
        if (c.op == Op::Polyline) p_.drawPolyline(poly);
        else p_.drawPolygon(poly, s_.fillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
        break;
      }
      case Op::PolyPolygon: {
        QPainterPath path;
        // All the sub-polygons share one path, so the fill rule settles how they overlap; in
        // odd-even mode an inner ring cuts a hole.
        path.setFillRule(s_.fillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
        size_t k = 0;
        for (int n : c.counts) {
          QPolygonF poly;
          // Counts use up the point list in turn; a count larger than the points left stops at the
          // end of the list.
          for (int i = 0; i < n && k < c.pts.size(); ++i) poly << Map(c.pts[k++]);
          path.addPolygon(poly);
          path.closeSubpath();
        }
        Apply();
        p_.drawPath(path);
        break;
      }
      case Op::Text:
        Text(c);
        break;
      case Op::Bitmap: {
        const Image& im = c.image;
        // Wraps the decoded pixels without copying them; each row is width * 4 bytes, one
        // 0xAARRGGBB value per pixel.
        const QImage img(reinterpret_cast<const uchar*>(im.pixels.data()), im.width, im.height, im.width * 4,
                         QImage::Format_ARGB32);
        const QRectF dst =
            QRectF(Map(c.pts[0]), Map({c.pts[0].x + c.pts[1].x, c.pts[0].y + c.pts[1].y})).normalized();
        // The source rectangle is cut to the image, so a source that reaches past the image draws
        // only the part that exists.
        const QRectF src = QRectF(c.a[0], c.a[1], c.a[2], c.a[3]).normalized() & QRectF(img.rect());
        if (!src.isEmpty() && !dst.isEmpty()) p_.drawImage(dst, img, src);
        break;
      }
      case Op::SetPixel:
        p_.fillRect(QRectF(Map(c.pts[0]), QSizeF(1, 1)), Color(c.color));
        break;
      case Op::SaveDC:
        // Nesting is capped at 1024 levels; saves past that are ignored.
        if (stack_.size() < 1024) {
          stack_.push_back(s_);
          p_.save();
        }
        break;
      case Op::RestoreDC: {
        // Negative: that many levels back; positive: down to that level.
        const long target = c.a[0] < 0 ? static_cast<long>(stack_.size()) + c.a[0] : c.a[0] - 1;
        if (target >= 0 && target < static_cast<long>(stack_.size())) {
          while (static_cast<long>(stack_.size()) > target) {
            s_ = stack_.back();
            stack_.pop_back();
            // Every popped state also restores the painter, so both stacks stay at the same depth.
            p_.restore();
          }
        }
        break;
      }
      case Op::SelectPen:
        s_.pen = c.pen;
        break;
      case Op::SelectBrush:
        s_.brush = c.brush;
        break;
      case Op::SelectFont:
        s_.font = c.font;
        break;
      case Op::SetTextColor:
        s_.textColor = c.color;
        break;
      case Op::SetBkColor:
        s_.bkColor = c.color;
        break;
      case Op::SetBkMode:
        s_.bkMode = c.a[0];
        break;
      case Op::SetPolyFillMode:
        s_.fillMode = c.a[0];
        break;
      case Op::SetTextAlign:
        s_.textAlign = c.a[0];
        break;
    }
  }

  QPainter& p_;
  QRectF target_;
  State s_;
  std::vector<State> stack_;

 public:
  ~Player() {
    // Restores the painter once for each SaveDC still open, so Play's own save and restore pair
    // up.
    for (size_t i = 0; i < stack_.size(); ++i) p_.restore();
  }
};

}  // namespace

bool Play(const Picture& pic, QPainter& painter, const QRectF& target) {
  int x, y, w, h;
  // The window comes from Frame; a picture with no usable frame, or an empty target, draws nothing
  // and returns false.
  if (!Frame(pic, x, y, w, h) || target.isEmpty()) return false;
  painter.save();
  // Antialiasing is off only until the restore below brings the earlier hints back.
  painter.setRenderHint(QPainter::Antialiasing, false);
  // The clip is intersected with the target, so nothing drawn falls outside it.
  painter.setClipRect(target, Qt::IntersectClip);
  {
    // The Player has its own block, so its destructor undoes any open saves before the final
    // restore.
    Player player(painter, target);
    player.Run(pic, QPointF(x, y), QPointF(w, h));
  }
  painter.restore();
  return true;
}

}  // namespace qv::wmf
