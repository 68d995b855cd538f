/*
 * Draws the smaller printed pieces of a log page with a QPainter: curve legends and scale headers
 * above the tracks, the page-number band, a trailer box of up to four lines, a marker triangle and
 * a two-section calibration table. It also holds helpers for pen widths, text fitting and
 * rounding. Lengths are given in millimetres and turned into dots by dividing by the settings'
 * mmPerPixel, or by multiplying the device's dpi. Most drawing routines save the painter state
 * through Saved and restore it on return, so callers keep their pen, brush and font.
 */
#include "print/page/drawing.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <array>
#include <cmath>
#include <vector>

#include "core/styled_line.h"
#include "core/ui/painter_line_device.h"
#include "header/header_info.h"
#include "platform/text/cnum.h"
#include "platform/text/strings.h"
#include "print/page/gdi_text.h"
#include "print/page/heading.h"

namespace qv::print {

namespace {

// Message ids read through LoadFileString: the page-number format and the calibration table's
// title and labels.
constexpr unsigned kIdsPage = 32403;
constexpr unsigned kIdsCalibrationTitle = 32434;
constexpr unsigned kIdsJig = 32435;
constexpr unsigned kIdsCps = 32436;
constexpr unsigned kIdsValue = 32437;
constexpr unsigned kIdsCoefficient = 32438;

// Restores the pen, brush and font a routine changed.
class Saved {
 public:
  // The state is pushed here and popped when the object leaves scope, so early returns after it
  // also restore the painter.
  explicit Saved(QPainter& dc) : dc_(dc) { dc_.save(); }
  ~Saved() { dc_.restore(); }
  Saved(const Saved&) = delete;
  Saved& operator=(const Saved&) = delete;

 private:
  QPainter& dc_;
};

QPen SolidPen(int width, QColor colour = Qt::black) {
  return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

std::string Caption(const CurveRecord& curve) {
  return curve.shortTitle + "  " + curve.unit;
}

// Truncates toward zero, as a C cast does: 2.9 gives 2 and -2.9 gives -2.
int Trunc(double v) {
  return int(v);
}

// The caption centred on top, the scale ends above the bottom, and a base
// line with ticks at DIVISIONS parts of the width (header routines).
void DrawScaleTicks(QPainter& dc, QRect box, int divisions, const PrintSettings* settings) {
  // Ticks are 2 mm long, so 20 dots at 0.1 mm per dot. Without settings, or with a non-positive
  // scale, they have no length and only the base line shows.
  const int tick = settings != nullptr && settings->mmPerPixel > 0 ? Trunc(2 / settings->mmPerPixel) : 0;
  const int bottom = box.top() + box.height();
  const int right = box.left() + box.width();
  dc.drawLine(box.left(), bottom, right, bottom);
  // The step is integer-divided: width 1003 in 4 divisions puts ticks at 0, 250, 500 and 750. The
  // closing tick is drawn separately at the true right edge, so the last part takes the remainder.
  for (int i = 0; i < divisions; ++i) {
    const int x = box.left() + i * (box.width() / divisions);
    dc.drawLine(x, bottom, x, bottom - tick);
  }
  dc.drawLine(right, bottom, right, bottom - tick);
}

}  // namespace

// 0.01f widened to double is just under 0.01, so 300 dpi gives 2.99999… + 0.5, truncated to 3;
// never under 1.
int ThinPenWidth(int dpiX) {
  return std::max(1, Trunc(dpiX * double(0.01f) + 0.5));
}
int ThickPenWidth(int dpiX) {
  return std::max(2, Trunc(dpiX * double(0.02f) + 0.5));
}
// 0.4 mm in dots, rounded, at least 3: at about 0.0847 mm per dot (300 dpi), 4.72 + 0.5 truncates
// to 5.
int FramePenWidth(double mmPerPixel) {
  return std::max(3, Trunc(double(0.4f) / mmPerPixel + 0.5));
}

// Boxes are given as GDI rectangles: right and bottom are left + width and
// top + height, one past the last dot Qt's QRect would name.
void DrawCurveLegend(QPainter* dc, QRect box, int textHeight, const CurveRecord* curve, bool colour) {
  if (dc == nullptr || curve == nullptr) return;
  Saved saved(*dc);
  const int right = box.left() + box.width();
  const int bottom = box.top() + box.height();
  const PrintLineStyle style = PrintLineStyleOf(curve->printLineStyle);
  // A painter without a device falls back to 300 dpi for the pen width.
  const int dpi = dc->device() != nullptr ? dc->device()->logicalDpiX() : 300;
  const int width = style.width == 1 ? ThinPenWidth(dpi) : ThickPenWidth(dpi);
  PainterLineDevice device(*dc);
  CStyledLine line;
  // Without colour the line gets colour 0 instead of the curve's colour.
  line.SetStyle(&device, style.dashStyle, width, colour ? curve->lineColour : 0);
  line.BeginPath();
  // The sample line spans the box half a text height above the bottom; the scale values stand with
  // their bottoms a full text height above it.
  line.MoveTo(box.left(), bottom - textHeight / 2);
  line.LineTo(right, bottom - textHeight / 2);
  line.StrokePath();

  dc->setPen(SolidPen(1));
  PrintText(*dc, box.left() + box.width() / 2, box.top(), Caption(*curve), TA_CENTER | TA_TOP);
  // A non-zero scaleFlag puts the minimum on the left, otherwise the scale reads backwards:
  // minimum 0 and maximum 150 print "150.00" left and "0.00" right.
  const bool minimumLeft = curve->scaleFlag != 0;
  const float leftValue = minimumLeft ? curve->scaleMinimum : curve->scaleMaximum;
  const float rightValue = minimumLeft ? curve->scaleMaximum : curve->scaleMinimum;
  PrintText(*dc, box.left(), bottom - textHeight, FormatC("%.2f", leftValue), TA_LEFT | TA_BOTTOM);
  PrintText(*dc, right, bottom - textHeight, FormatC("%.2f", rightValue), TA_RIGHT | TA_BOTTOM);
}

void DrawLinearScaleHeader(QPainter* dc, QRect box, const CurveRecord* curve, const PrintSettings* settings) {
  if (dc == nullptr || curve == nullptr) return;
  Saved saved(*dc);
  PrintText(*dc, box.left() + box.width() / 2, box.top(), curve->shortTitle, TA_CENTER | TA_TOP);
  DrawScaleTicks(*dc, box, 4, settings);
  // The strip runs once round the hole: the ticks stand at its azimuths,
  // and their degrees stand above them.
  const int tick = settings != nullptr && settings->mmPerPixel > 0 ? Trunc(2 / settings->mmPerPixel) : 0;
  const int y = box.top() + box.height() - tick;
  for (int i = 0; i <= 4; ++i) {
    const int x = i < 4 ? box.left() + i * (box.width() / 4) : box.left() + box.width();
    const unsigned align = (i == 0 ? TA_LEFT : i == 4 ? TA_RIGHT : TA_CENTER) | TA_BOTTOM;
    PrintText(*dc, x, y, std::to_string(90 * i), align);
  }
}

void DrawTenDivisionScaleHeader(QPainter* dc, QRect box, int textHeight, const CurveRecord* curve,
                                const PrintSettings* settings) {
  if (dc == nullptr || curve == nullptr) return;
  Saved saved(*dc);
  const int bottom = box.top() + box.height();
  // Unlike the legend, this header always shows the minimum left and the maximum right, whatever
  // scaleFlag holds.
  PrintText(*dc, box.left() + box.width() / 2, box.top(), Caption(*curve), TA_CENTER | TA_TOP);
  PrintText(*dc, box.left(), bottom - textHeight, FormatC("%.2f", curve->scaleMinimum), TA_LEFT | TA_BOTTOM);
  PrintText(*dc, box.left() + box.width(), bottom - textHeight, FormatC("%.2f", curve->scaleMaximum),
            TA_RIGHT | TA_BOTTOM);
  DrawScaleTicks(*dc, box, 10, settings);
}

int DrawPageNumber(QPainter* dc, const PrintSettings* settings, int page) {
  if (settings == nullptr || settings->mmPerPixel <= 0) return 0;
  // A 3 mm font, rounded: 30 dots at 0.1 mm per dot. The band at the page bottom is twice that.
  const int fontHeight = Trunc(3 / settings->mmPerPixel + 0.5);
  // Without a painter the band height is still returned, so a caller can reserve the room before
  // drawing.
  if (dc == nullptr) return 2 * fontHeight;
  Saved saved(*dc);
  dc->setFont(PrintFont(*dc, fontHeight));
  const int bandTop = settings->top + settings->height - 2 * fontHeight;
  const int bandBottom = settings->top + settings->height;
  // Centred on the printable width and top-aligned at the band's middle, so the number fills the
  // band's lower half.
  const int x = (settings->left + settings->left + settings->width) / 2;
  const int y = (bandTop + bandBottom) / 2;
  std::string text = LoadFileString(kIdsPage);
  // The loaded string is the printf format and receives the page number as its one int argument.
  text = FormatC(text.c_str(), page);
  PrintText(*dc, x, y, text, TA_CENTER | TA_TOP);
  return 2 * fontHeight;
}

void DrawFittedText(const std::string& text, int alignment, int left, int right, int y, QPainter* dc) {
  if (dc == nullptr) return;
  std::string s = text;
  const int room = right - left;
  // Where a character ends: a cut keeps whole characters (a byte cut off a
  // character of several would print as a stray sign).
  std::vector<bool> boundary(text.size() + 1, true);
  for (std::size_t i = 0; i < text.size(); ++i)
    boundary[i] = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
  // Each pass cuts to the current length minus 3, backs off to a character start and appends "..".
  // Since s then ends in two dots, the first pass drops three bytes of text and each later pass
  // one more: "ABCDEFGH" becomes "ABCDE..", then "ABCD..". The loop stops when the text fits, when
  // s is 3 bytes or fewer, or when no character start above 0 remains.
  while (TextWidth(*dc, s) > room && s.size() > 3) {
    std::size_t keep = s.size() - 3;
    while (keep > 0 && !boundary[keep]) --keep;
    if (keep == 0) break;
    s = text.substr(0, keep) + "..";
  }
  // Text that still does not fit is not drawn at all.
  if (TextWidth(*dc, s) > room) return;
  // 1 centres, 2 right-aligns at RIGHT, any other value left-aligns at LEFT; Y is always the
  // text's top.
  switch (alignment) {
    case 1:
      PrintText(*dc, (right - left) / 2 + left, y, s, TA_CENTER | TA_TOP);
      break;
    case 2:
      PrintText(*dc, right, y, s, TA_RIGHT | TA_TOP);
      break;
    default:
      PrintText(*dc, left, y, s, TA_LEFT | TA_TOP);
      break;
  }
}

void DrawMarkerTriangle(QPainter* dc, int x, int y, double mmPerPixel) {
  if (dc == nullptr || mmPerPixel <= 0) return;
  Saved saved(*dc);
  // A filled triangle pointing right: a 1.5 mm base on the line x and its tip 2.5 mm to the right
  // at y. At 0.1 mm per dot, c is 7 and d is 25.
  const int c = Trunc(0.75 / mmPerPixel);
  const int d = Trunc(2.5 / mmPerPixel);
  dc->setPen(SolidPen(1));
  dc->setBrush(Qt::black);
  dc->drawPolygon(QPolygon({QPoint(x, y + c), QPoint(x + d, y), QPoint(x, y - c)}));
}

double RoundToDecimals(double value, int decimals) {
  const double f = std::pow(10.0, decimals);
  const double t = value * f;
  // Halves round away from zero: -1.25 to one decimal gives -12.5, then ceil(-13.0), so -1.3.
  return (t >= 0 ? std::floor(t + 0.5) : std::ceil(t - 0.5)) / f;
}

bool DrawTrailerBox(QPainter* dc, const PrintSettings* settings, const TrailerText* text, GdiRect* box) {
  // Missing inputs, or four empty trailer texts, count as drawn: true, with BOX untouched.
  if (settings == nullptr || text == nullptr || box == nullptr) return true;
  std::vector<std::string> lines;
  for (const std::string* l : {&text->Text1, &text->Text2, &text->Text3, &text->Text4})
    if (!l->empty()) lines.push_back(*l);
  if (lines.empty()) return true;
  if (dc == nullptr) return false;
  Saved saved(*dc);
  const int a = settings->orientation == 2 ? settings->height : settings->width;
  const int b = settings->orientation == 2 ? settings->width : settings->height;
  // The font height is a fraction of the side picked by orientation 2: a/52 when the other side is
  // shorter, else a/68.
  dc->setFont(PrintFont(*dc, b < a ? a / 52 : a / 68));
  const int cy = TextHeight(*dc);  // of the sample "\xC4q": the font's cell
  const int half = cy / 2;
  const int n = int(lines.size());
  // The box begins one text cell below BOX's top. Its height is a cell above, one cell per line
  // plus half a cell between lines, and a cell below: two lines of 40-dot cells give 160 + 20 =
  // 180.
  box->top += cy;
  box->bottom = box->top + (n + 2) * cy + (n - 1) * half;
  // A box reaching past the settings' height is not drawn, yet BOX keeps its moved top and new
  // bottom.
  if (box->bottom > settings->height) return false;
  dc->setPen(SolidPen(FramePenWidth(settings->mmPerPixel)));
  dc->setBrush(Qt::NoBrush);
  // One dot is taken off because BOX's right and bottom edges are exclusive while drawRect's are
  // inclusive.
  dc->drawRect(QRect(box->left, box->top, box->right - box->left - 1, box->bottom - box->top - 1));
  dc->setPen(SolidPen(1));
  for (int i = 0; i < n; ++i)
    PrintText(*dc, box->left + cy, box->top + (i + 1) * cy + i * half, lines[i], TA_LEFT | TA_TOP);
  return true;
}

ReferencePointText SplitReferencePoint(const std::string& point) {
  ReferencePointText r;
  // The input is read as "count at value unit": "1200 at 45.5 API" gives "1200", "45.5" and "API".
  // The count is the text before the first blank (all of it without one); an empty count becomes
  // "00000".
  const size_t blank = point.find(' ');
  r.count = point.substr(0, blank);
  if (r.count.empty()) r.count = "00000";
  // The first "at" anywhere, even inside a word, starts the value three bytes later. Without an
  // "at" after the start, the value is "00000" and the unit is empty.
  const size_t at = point.find("at");
  if (at != std::string::npos && at > 0) {
    const std::string rest = at + 3 <= point.size() ? point.substr(at + 3) : std::string();
    const size_t gap = rest.find(' ');
    if (gap == std::string::npos || gap == 0) {
      r.value = rest;
    } else {
      r.value = rest.substr(0, gap);
      r.unit = rest.substr(gap + 1);
    }
  } else {
    r.value = "00000";
  }
  return r;
}

bool DrawCalibrationTable(QPainter* dc, const PrintSettings* settings, const CalibrationArray* calibrations) {
  if (calibrations == nullptr || calibrations->empty() || settings == nullptr) return false;
  if (dc == nullptr) return false;
  Saved saved(*dc);
  const bool turned = settings->orientation == 2;
  // The page is split into 160 columns by 88 rows along the sides chosen by orientation 2. One row
  // is also the text height.
  const double ux = (turned ? settings->height : settings->width) / 160.0;
  const double uy = (turned ? settings->width : settings->height) / 88.0;
  const int ox = turned ? settings->top : settings->left;
  const int oy = turned ? settings->left : settings->top;
  auto P = [&](double c, double r) { return GridToDevice(c, r, ox, oy, ux, uy); };
  const int row = Trunc(uy);
  const QFont normal = PrintFont(*dc, row);
  const QFont bold = PrintFont(*dc, row, true);
  dc->setPen(SolidPen(FramePenWidth(settings->mmPerPixel)));
  dc->setBrush(Qt::NoBrush);
  dc->drawPolyline(QPolygon({P(0, 0), P(150, 0), P(150, 3), P(0, 3), P(0, 0)}));
  dc->setFont(bold);
  PrintText(*dc, (P(0, 0).x() + P(150, 0).x()) / 2, P(0, 0).y() + row, LoadFileString(kIdsCalibrationTitle),
            TA_CENTER | TA_TOP);

  const QPoint base = P(0, 3);
  const int frameRight = P(150, 3).x();
  // Blocks alternate between columns 5 and 80, so calibrations pair up side by side; each pair
  // steps 7 rows down in the first section and 6 in the second. Null entries take no slot.
  auto blockX = [&](int k) { return base.x() + Trunc((k % 2 == 0 ? 5 : 80) * ux); };
  const int c27 = Trunc(27 * ux), c45 = Trunc(45 * ux), c46 = Trunc(46 * ux);

  int last = base.y();
  int k = 0;
  for (const auto& cal : *calibrations) {
    if (!cal) continue;
    const int bx = blockX(k);
    int y = base.y() + Trunc(((k / 2) * 7 + 1) * uy);
    dc->setFont(bold);
    PrintText(*dc, bx + c27, y, cal->shortTitle, TA_LEFT | TA_TOP);
    dc->setFont(normal);
    y += row;
    PrintText(*dc, bx + c27, y, LoadFileString(kIdsCps), TA_RIGHT | TA_TOP);
    PrintText(*dc, bx + c45, y, LoadFileString(kIdsJig), TA_RIGHT | TA_TOP);
    for (int j = 0; j < 4; ++j) {
      y += row;
      // Each block always shows four points; a missing point prints as "00000" twice.
      const std::string point = j < int(cal->referencePoints.size()) ? cal->referencePoints[j] : std::string();
      const ReferencePointText ref = SplitReferencePoint(point);
      PrintText(*dc, bx, y, FormatC("%s %d   ", LoadFileString(kIdsValue).c_str(), j), TA_LEFT | TA_TOP);
      PrintText(*dc, bx + c27, y, ref.count, TA_RIGHT | TA_TOP);
      PrintText(*dc, bx + c45, y, ref.value, TA_RIGHT | TA_TOP);
      PrintText(*dc, bx + c46, y, ref.unit, TA_LEFT | TA_TOP);
    }
    // The last block always lies in the lowest pair, so its final y is the section's bottom. Each
    // frame is left open at the top, where the line above already closes it.
    last = y;
    ++k;
  }
  const int bottom1 = Trunc(last + 2 * uy);
  dc->drawPolyline(
      QPolygon({base, QPoint(base.x(), bottom1), QPoint(frameRight, bottom1), QPoint(frameRight, base.y())}));

  last = bottom1;
  k = 0;
  for (const auto& cal : *calibrations) {
    if (!cal) continue;
    const int bx = blockX(k);
    int y = bottom1 + Trunc(((k / 2) * 6 + 1) * uy);
    dc->setFont(bold);
    PrintText(*dc, bx + c27, y, cal->shortTitle, TA_LEFT | TA_TOP);
    dc->setFont(normal);
    for (int j = 0; j < 4; ++j) {
      y += row;
      PrintText(*dc, bx, y, FormatC("%s %d", LoadFileString(kIdsCoefficient).c_str(), j), TA_LEFT | TA_TOP);
      // A calibration without coefficients prints zeros.
      const double c = cal->coefficients ? (*cal->coefficients)[j] : 0.0;
      PrintText(*dc, bx + c45, y, FormatC("%G", c), TA_RIGHT | TA_TOP);
    }
    last = y;
    ++k;
  }
  const int bottom2 = Trunc(last + 2 * uy);
  dc->drawPolyline(QPolygon({QPoint(base.x(), bottom1), QPoint(base.x(), bottom2), QPoint(frameRight, bottom2),
                             QPoint(frameRight, bottom1)}));
  return true;
}

}  // namespace qv::print
