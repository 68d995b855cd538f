/*
 * Checks the page-drawing routines by painting through a QPainter onto a recording device and
 * comparing what it captured (texts with their origins, shapes, lines, paths and images) against
 * values the test derives the same way the routines do: it sets a font with PrintFont, then
 * measures with TextWidth, TextHeight or QFontMetricsF. Page builds page-mode settings through
 * ComputePageGeometry, and Canvas pairs a recording device with a painter. Some tests change
 * process-wide state (the string translator, the file code page) and set it back before they end.
 * The track-grid tests instead rasterise into a real QImage and read one pixel column.
 */
#include "print/page/drawing.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <vector>

#include "header/header_info.h"
#include "platform/docview/qtext.h"
#include "platform/text/codepage.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "print/page/gdi_text.h"
#include "print/page/heading.h"
#include "print/page/track_grid.h"
#include "tests/print/page/bmp_fixtures.h"
#include "tests/print/page/recording_device.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_files.h"

namespace {

using namespace qv::print;
using qvtest::RecordingDevice;

// A portrait A4 page at DPI in page mode.
PrintSettings Page(int dpi) {
  PrintSettings s;
  PrinterCaps c;
  c.logPixelsX = c.logPixelsY = dpi;
  // A4 in dots: 2480 x 3508 at 300 dpi. Any other DPI gets the 4961 x 7016 sheet, so only 300 and
  // 600 give a true A4.
  c.physicalWidth = dpi == 300 ? 2480 : 4961;
  c.physicalHeight = dpi == 300 ? 3508 : 7016;
  c.horzRes = c.physicalWidth;
  c.vertRes = c.physicalHeight;
  // Zero selects page mode. Page sets no geometry itself; the top, left, width, height and
  // mmPerPixel the tests read are filled in by ComputePageGeometry.
  s.continuousMode = 0;
  ComputePageGeometry(s, c, true);
  return s;
}

struct Canvas {
  // The device is larger than either page size, so nothing drawn is clipped. The painter is
  // constructed after the device because members initialise in declaration order, and it takes the
  // device's address.
  explicit Canvas(int dpi = 300) : device(5000, 7100, dpi), painter(&device) {}
  qvtest::RecordingEngine& Drawn() { return device.Engine(); }
  RecordingDevice device;
  QPainter painter;
};

// A display language other than the table's for the scope of a test: the
// printed page keeps the table's texts whatever the screen shows.
struct OtherLanguage {
  OtherLanguage() {
    // Any text routed through translation would come out with a "JA " prefix, so the expected
    // strings below show that the printed texts bypass it.
    qv::SetStringTranslator([](unsigned, const char* t) { return "JA " + std::string(t); });
  }
  // Resetting the translator keeps the prefix from leaking into later tests.
  ~OtherLanguage() { qv::SetStringTranslator(nullptr); }
};

double Ascent(QPainter& p) {
  // The ascent is measured against the device, so it matches the resolution the routines drew at
  // rather than the screen's.
  return QFontMetricsF(p.font(), p.device()).ascent();
}
// The ascent of the font of CELL dots the routines draw with.
double Ascent(QPainter& p, int cell) {
  return QFontMetricsF(PrintFont(p, cell), p.device()).ascent();
}

// Each candidate's own width is given as the room, so the routine must land exactly on that
// candidate; for example, the room of "AB.." must yield "AB..".
TEST(FittedText, ShortensByTwoDotsUntilItFits) {
  qvtest::App();
  for (const char* fits : {"ABCDEFGH", "ABCDE..", "ABCD..", "ABC..", "AB..", "A.."}) {
    Canvas c;
    c.painter.setFont(PrintFont(c.painter, 40));
    const int room = TextWidth(c.painter, fits);
    DrawFittedText("ABCDEFGH", 0, 100, 100 + room, 50, &c.painter);
    ASSERT_EQ(c.Drawn().texts.size(), 1u) << fits;
    EXPECT_EQ(c.Drawn().texts[0].text, fits);
  }
  Canvas c;
  c.painter.setFont(PrintFont(c.painter, 40));
  // One dot less than the shortest form "A.." leaves no form that fits, so nothing is drawn.
  DrawFittedText("ABCDEFGH", 0, 100, 100 + TextWidth(c.painter, "A..") - 1, 50, &c.painter);
  EXPECT_TRUE(c.Drawn().texts.empty());
  DrawFittedText("ABCDEFGH", 0, 0, 100, 50, nullptr);  // no device: nothing
}

// Under the Japanese code page a text is shortened by whole characters: a
// byte cut off a double-byte character would print as a stray sign before
// the dots. The room of each case is the width of the text the cut bytes
// would give; what fits of whole characters is drawn instead, or nothing.
TEST(FittedText, JapaneseTextIsShortenedByWholeCharacters) {
  qvtest::App();
  const std::string name = "\u8A66\u9A13\u4E95\u6238";  // 試験井戸, three bytes a character
  // cut(n) keeps the first n characters (3n bytes) and appends the dots.
  const auto cut = [&](std::size_t characters) { return name.substr(0, 3 * characters) + ".."; };
  const std::vector<std::string> wholes = {name, cut(3), cut(2), cut(1)};
  // Both code pages must give the same whole-character result.
  for (int session : {qv::kCodePageJapanese, qv::kCodePageWestern}) {
    qv::SetFileCodePage(session);
    for (const std::string& roomOf : wholes)
      for (int less : {0, 1}) {
        Canvas c;
        c.painter.setFont(PrintFont(c.painter, 40));
        const int room = TextWidth(c.painter, roomOf) - less;
        SCOPED_TRACE(std::to_string(session) + " room " + std::to_string(room));
        // The longest of the whole-character texts that fits.
        std::string fits;
        // The candidates run longest first, so the first that fits is the longest. If none fits,
        // fits stays empty, which means nothing may be drawn.
        for (const std::string& whole : wholes) {
          if (TextWidth(c.painter, whole) <= room) {
            fits = whole;
            break;
          }
        }
        DrawFittedText(name, 0, 100, 100 + room, 50, &c.painter);
        // One text, drawn as runs of the faces that hold its characters.
        QString drawn;
        // The routine may split one text into several runs by font face, so the runs are joined
        // before comparing.
        for (const auto& t : c.Drawn().texts) drawn += t.text;
        EXPECT_EQ(drawn, qv::QStr(fits));
      }
  }
  // The code page is global, so it is put back for the tests that follow.
  qv::SetFileCodePage(qv::kCodePageWestern);
}

TEST(FittedText, AlignmentsPlaceTheReferencePoint) {
  qvtest::App();
  Canvas c;
  c.painter.setFont(PrintFont(c.painter, 40));
  const double w = QFontMetricsF(c.painter.font(), &c.device).horizontalAdvance("WELL");
  DrawFittedText("WELL", 0, 100, 700, 50, &c.painter);
  DrawFittedText("WELL", 1, 100, 700, 50, &c.painter);
  DrawFittedText("WELL", 2, 100, 700, 50, &c.painter);
  const auto& t = c.Drawn().texts;
  ASSERT_EQ(t.size(), 3u);
  // Alignment 0 puts the reference point at the left end (100), 1 centres the text on (100 + 700)
  // / 2 = 400, and 2 ends it at 700.
  EXPECT_NEAR(t[0].origin.x(), 100, 0.01);
  EXPECT_NEAR(t[1].origin.x() + w / 2, 400, 0.01);
  EXPECT_NEAR(t[2].origin.x() + w, 700, 0.01);
  for (const auto& d : t) EXPECT_NEAR(d.origin.y(), 50 + Ascent(c.painter), 0.01);  // top of the cell at y
}

TEST(PrintFontTest, CellHeightIsAscentPlusDescent) {
  qvtest::App();
  for (int dpi : {300, 600}) {
    Canvas c(dpi);
    for (int cell : {12, 35, 71, 142}) {
      c.painter.setFont(PrintFont(c.painter, cell));
      // PrintFont must size the font so that ascent plus descent comes within one dot of the cell
      // at both resolutions.
      EXPECT_NEAR(TextHeight(c.painter), cell, 1) << dpi << " " << cell;
    }
  }
}

TEST(RoundToDecimalsTest, HalvesAwayFromZero) {
  struct Case {
    double value;
    int decimals;
    double rounded;
  } cases[] = {{1.234, 2, 1.23}, {1.235, 2, 1.24}, {-1.26, 1, -1.3}, {-1.24, 1, -1.2},
               {2.5, 0, 3.0},    {-2.5, 0, -3.0},  {0.0, 3, 0.0},    {123.456, -1, 120.0}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(RoundToDecimals(c.value, c.decimals), c.rounded) << c.value << " " << c.decimals;
}

TEST(PageNumber, BandHeightAndCentredText) {
  qvtest::App();
  OtherLanguage japanese;
  PrintSettings s = Page(600);
  Canvas c(600);
  // The return value is the height of the page-number band: 142 dots at 600 dpi here, and 70 at
  // 300 dpi below.
  EXPECT_EQ(DrawPageNumber(&c.painter, &s, 2), 142);
  ASSERT_EQ(c.Drawn().texts.size(), 1u);
  const auto& t = c.Drawn().texts[0];
  EXPECT_EQ(t.text, "Page 2");
  const int bandTop = s.top + s.height - 142;
  // The origin is a baseline, so a text whose top sits at the band's centre has its origin below
  // top + 71.
  EXPECT_GT(t.origin.y(), bandTop + 71);  // top of the text at the band's centre
  EXPECT_LT(t.origin.y(), s.top + s.height);
  PrintSettings s300 = Page(300);
  // With a null painter, DrawPageNumber still returns the band height; it just draws nothing.
  EXPECT_EQ(DrawPageNumber(nullptr, &s300, 1), 70);
}

TEST(MarkerTriangle, TipTwoAndAHalfMillimetresRight) {
  qvtest::App();
  Canvas c;
  const double mm = MmPerPixel(300);
  DrawMarkerTriangle(&c.painter, 100, 200, mm);
  ASSERT_EQ(c.Drawn().shapes.size(), 1u);
  const QPolygonF& p = c.Drawn().shapes[0].points;
  ASSERT_GE(p.size(), 3);
  // Both offsets are truncated: 0.75 mm at 300 dpi is 8.86 dots, giving 8, and 2.5 mm is 29.53
  // dots, giving 29. The points run lower corner, tip, upper corner.
  EXPECT_EQ(p[0], QPointF(100, 200 + 8));   // 0.75 mm = 8 dots
  EXPECT_EQ(p[1], QPointF(100 + 29, 200));  // 2.5 mm = 29 dots
  EXPECT_EQ(p[2], QPointF(100, 200 - 8));
  EXPECT_EQ(c.Drawn().shapes[0].brush.color(), QColor(Qt::black));
}

TEST(TrailerBox, TwoLinesMakeFourRowsAndAHalf) {
  qvtest::App();
  PrintSettings s = Page(300);
  TrailerText text{"first", "", "second", ""};
  Canvas c;
  GdiRect box{200, 1000, 1800, 1100};
  // The box is in and out: the routine moves it to where the trailer went.
  ASSERT_TRUE(DrawTrailerBox(&c.painter, &s, &text, &box));
  // The font: width / 68 for a portrait page (2126 / 68 = 31).
  c.painter.setFont(PrintFont(c.painter, s.width / 68));
  const int cy = TextHeight(c.painter);
  // The frame starts one row (cy) below the given top. Its height is four rows plus a half
  // (integer cy / 2) for the two non-empty lines out of four slots.
  EXPECT_EQ(box.top, 1000 + cy);
  EXPECT_EQ(box.bottom, box.top + 4 * cy + cy / 2);
  const auto& d = c.Drawn();
  ASSERT_EQ(d.shapes.size(), 1u);
  // 0.4 mm is 4.72 dots at 300 dpi; it is rounded to 5 rather than truncated like the triangle's
  // offsets.
  EXPECT_EQ(d.shapes[0].pen.width(), 5);  // 0.4 mm at 300 dpi
  ASSERT_EQ(d.texts.size(), 2u);
  EXPECT_EQ(d.texts[0].text, "first");
  EXPECT_EQ(d.texts[1].text, "second");
  EXPECT_NEAR(d.texts[0].origin.x(), 200 + cy, 0.01);
  // Lines are inset one row from the left, and consecutive texts are a row and a half apart.
  EXPECT_NEAR(d.texts[1].origin.y() - d.texts[0].origin.y(), cy + cy / 2, 0.01);
}

TEST(TrailerBox, NoLinesOrNoRoom) {
  qvtest::App();
  PrintSettings s = Page(300);
  Canvas c;
  TrailerText none;
  GdiRect box{200, 1000, 1800, 1100};
  // With nothing to print, the call succeeds and leaves the box untouched.
  EXPECT_TRUE(DrawTrailerBox(&c.painter, &s, &none, &box));
  EXPECT_EQ(box, (GdiRect{200, 1000, 1800, 1100}));
  TrailerText one{"only", "", "", ""};
  GdiRect low{200, s.height - 40, 1800, s.height};
  // A box 40 dots above the page foot has no room: the call fails, draws nothing, and still
  // reports the would-be bottom in low.
  EXPECT_FALSE(DrawTrailerBox(&c.painter, &s, &one, &low));
  EXPECT_GT(low.bottom, s.height);  // where it would have gone
  EXPECT_TRUE(c.Drawn().texts.empty());
  EXPECT_TRUE(c.Drawn().shapes.empty());
}

TEST(CurveLegend, CaptionEndsAndLineSample) {
  qvtest::App();
  CurveRecord curve;
  curve.shortTitle = "GR";
  curve.unit = "API";
  curve.scaleMinimum = 0;
  curve.scaleMaximum = 150;
  // The low byte holds red, as the expected Qt::red pen confirms.
  curve.lineColour = 0x0000FF;  // red
  struct Case {
    int minimumLeft, style;
    bool colour;
    const char *left, *right;
    int penWidth;
    QColor pen;
  } cases[] = {{1, 0, true, "0.00", "150.00", 3, Qt::red}, {0, 4, false, "150.00", "0.00", 6, Qt::black}};
  for (const Case& k : cases) {
    // A scaleFlag of 1 puts the minimum at the left; 0 mirrors the scale so the maximum (150.00)
    // reads first.
    curve.scaleFlag = k.minimumLeft;
    curve.printLineStyle = k.style;
    Canvas c;
    c.painter.setFont(PrintFont(c.painter, 20));
    DrawCurveLegend(&c.painter, QRect(100, 500, 600, 90), 20, &curve, k.colour);
    const auto& d = c.Drawn();
    ASSERT_EQ(d.texts.size(), 3u);
    EXPECT_EQ(d.texts[0].text, "GR  API");
    EXPECT_EQ(d.texts[1].text, k.left);
    EXPECT_EQ(d.texts[2].text, k.right);
    EXPECT_NEAR(d.texts[1].origin.x(), 100, 0.01);
    ASSERT_FALSE(d.paths.empty());
    // Style 0 drawn in colour gives a 3-dot pen in the curve colour, while style 4 without colour
    // gives a 6-dot black pen.
    EXPECT_EQ(d.paths[0].second.width(), k.penWidth);
    EXPECT_EQ(d.paths[0].second.color(), k.pen);
    const QRectF sample = d.paths[0].first.boundingRect();
    EXPECT_EQ(sample.left(), 100);
    EXPECT_EQ(sample.right(), 700);
    // The line sample spans the whole rect width (100 to 700) and its top sits half the 20-dot
    // cell above the rect's bottom (590).
    EXPECT_EQ(sample.top(), 590 - 10);
  }
}

TEST(ScaleHeaders, TicksAtTenthsAndQuarters) {
  qvtest::App();
  PrintSettings s = Page(300);
  CurveRecord curve;
  curve.shortTitle = "WF";
  curve.unit = "us";
  curve.scaleMinimum = 200;
  curve.scaleMaximum = 1200;
  curve.scaleFlag = 0;  // the ten-division header ignores the mirrored scale
  Canvas c;
  DrawTenDivisionScaleHeader(&c.painter, QRect(100, 500, 1000, 90), 20, &curve, &s);
  auto& d = c.Drawn();
  ASSERT_EQ(d.texts.size(), 3u);
  EXPECT_EQ(d.texts[1].text, "200.00");
  EXPECT_EQ(d.texts[2].text, "1200.00");
  // The ten divisions over 1000 dots put ticks every 100 dots from x = 100 to 1100, eleven in all.
  // lines[0] is the base line along the rect's bottom edge.
  ASSERT_EQ(d.lines.size(), 12u);  // base line and 11 ticks
  EXPECT_EQ(d.lines[0].line, QLineF(100, 590, 1100, 590));
  // A tick of 2 mm is 23.6 dots at 300 dpi, truncated to 23.
  EXPECT_EQ(d.lines[2].line, QLineF(200, 590, 200, 590 - 23));  // 2 mm ticks
  EXPECT_EQ(d.lines[11].line.x1(), 1100);
  Canvas q;
  DrawLinearScaleHeader(&q.painter, QRect(100, 500, 1000, 90), &curve, &s);
  // The linear header has quarter ticks, and its labels run 0 to 360 whatever the curve's 200 to
  // 1200 scale is.
  EXPECT_EQ(q.Drawn().lines.size(), 6u);  // base line and 5 ticks
  ASSERT_EQ(q.Drawn().texts.size(), 6u);
  EXPECT_EQ(q.Drawn().texts[0].text, "WF");
  // The azimuths of the ticks above them, the ends inside the box.
  const char* degrees[] = {"0", "90", "180", "270", "360"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(q.Drawn().texts[static_cast<size_t>(i) + 1].text, degrees[i]);
  EXPECT_NEAR(q.Drawn().texts[1].origin.x(), 100, 0.01);
  EXPECT_LT(q.Drawn().texts[5].origin.x(), 1100);
  EXPECT_GT(q.Drawn().texts[5].origin.x(), 1000);
  EXPECT_LT(q.Drawn().texts[3].origin.y(), 590 - 23);  // above the ticks
}

TEST(ReferencePoints, CountValueAndUnit) {
  struct Case {
    const char *point, *count, *value, *unit;
  } cases[] = {
      {"1234 at 50.0 API", "1234", "50.0", "API"},
      {"1234 CPS at 50 API", "1234", "50", "API"},
      {"1234", "1234", "00000", ""},  // no blank: the text is the count
      {"", "00000", "00000", ""},
      {" 12 at 5", "00000", "5", ""},
      {"77 at 3.5", "77", "3.5", ""},
      {"88 at", "88", "", ""},
  };
  for (const Case& c : cases) {
    // The count is the text before the first blank, and the value is what follows " at " up to the
    // next blank. A missing count or value becomes "00000", but a bare trailing " at" gives an
    // empty value. The unit is empty when absent, and a leading blank leaves the count empty and
    // so defaulted.
    const ReferencePointText r = SplitReferencePoint(c.point);
    EXPECT_EQ(r.count, c.count) << c.point;
    EXPECT_EQ(r.value, c.value) << c.point;
    EXPECT_EQ(r.unit, c.unit) << c.point;
  }
}

TEST(CalibrationPage, BlocksSideBySideSkippingNullEntries) {
  qvtest::App();
  OtherLanguage japanese;
  PrintSettings s = Page(300);
  CalibrationArray cals;
  cals.push_back(std::make_unique<ChannelCalibration>());
  cals.back()->shortTitle = "GRA";
  cals.back()->referencePoints = {"100 CPS at 0 API", "900 CPS at 200 API"};
  cals.back()->coefficients = Coefficients{1.5, 0.25, 0, 0};
  cals.push_back(nullptr);
  cals.push_back(std::make_unique<ChannelCalibration>());
  cals.back()->shortTitle = "DENB";
  Canvas c;
  ASSERT_TRUE(DrawCalibrationTable(&c.painter, &s, &cals));
  // The calibration page is laid out on a grid of 160 x 88 units of the printable area, starting
  // at grid row 3.
  const double ux = s.width / 160.0, uy = s.height / 88.0;
  const QPoint base = GridToDevice(0, 3, s.left, s.top, ux, uy);
  auto& d = c.Drawn();
  ASSERT_EQ(d.Texts("CALIBRATION CONSTANTS").size(), 1u);
  const auto a = d.Texts("GRA"), b = d.Texts("DENB");
  ASSERT_EQ(a.size(), 2u);  // reference points and coefficients
  ASSERT_EQ(b.size(), 2u);
  // The null entry takes no slot: GRA's block starts at column 5 and DENB's at column 80, each
  // text 27 columns further in. Positions truncate each product separately, matching int() in the
  // routine's arithmetic.
  EXPECT_NEAR(a[0].origin.x(), base.x() + int(5 * ux) + int(27 * ux), 0.01);
  EXPECT_NEAR(b[0].origin.x(), base.x() + int(80 * ux) + int(27 * ux), 0.01);
  EXPECT_DOUBLE_EQ(a[0].origin.y(), b[0].origin.y());
  EXPECT_TRUE(a[0].bold);
  EXPECT_EQ(d.Texts("VALUE 0   ").size(), 2u);
  EXPECT_EQ(d.Texts("COEFFICIENT 3").size(), 2u);
  EXPECT_EQ(d.Texts("1.5").size(), 1u);
  EXPECT_EQ(d.Texts("0.25").size(), 1u);
  EXPECT_EQ(d.Texts("900").size(), 1u);
  EXPECT_EQ(d.Texts("200").size(), 1u);
  EXPECT_EQ(d.Texts("API").size(), 2u);
  // Seven zeros: DENB's four default coefficients, GRA's last two, and GRA's "0" value from its
  // first reference point.
  EXPECT_EQ(d.Texts("0").size(), 4u + 2u + 1u);  // DENB's coefficients, GRA's last two, GRA's value 0
  EXPECT_EQ(d.Texts("00000").size(), 2u * 2u + 4u * 2u);
  CalibrationArray empty;
  Canvas e;
  // An empty array and a null pointer both fail without drawing anything.
  EXPECT_FALSE(DrawCalibrationTable(&e.painter, &s, &empty));
  EXPECT_FALSE(DrawCalibrationTable(&e.painter, &s, nullptr));
  EXPECT_TRUE(e.Drawn().texts.empty() && e.Drawn().shapes.empty());
}

// ---- the log heading

TEST(HeadingForm, TablesHoldEveryCellOfBothRenderings) {
  // 22 rules, 20 of them also drawn on the recorder rendering, which bounds their x1 and y1 by the
  // recorder heading size.
  EXPECT_EQ(HeadingRules().size(), 22u);
  int onRecorder = 0;
  for (const HeadingRule& r : HeadingRules()) {
    EXPECT_LE(r.c1, 280);
    EXPECT_LE(r.r1, kHeadingRows);
    if (!r.onRecorder) continue;
    ++onRecorder;
    EXPECT_LT(r.x1, kRecorderHeadingWidth);
    EXPECT_LT(r.y1, kRecorderHeadingHeight);
  }
  EXPECT_EQ(onRecorder, 20);
  for (const HeadingText& t : HeadingTexts()) {
    EXPECT_LT(t.col0, t.col1);
    EXPECT_LE(t.col1, 150);
    EXPECT_LT(t.recY, kRecorderHeadingHeight);
    EXPECT_TRUE(t.label != nullptr || t.field != nullptr);
  }
  HeaderInfo h;
  h.KellyBushing = 12.345f;
  h.RunNo2 = 7;
  h.Cnty = "Kerr";
  std::map<std::string, std::string> seen;
  // Texts are keyed by their recorder position, so each field can be looked up by where it prints.
  for (const HeadingText& t : HeadingTexts()) seen[std::to_string(t.recX) + "," + std::to_string(t.recY)] = t.Text(h);
  // A float of 12.345 prints with two decimals as 12.35, and an integer field prints with none.
  EXPECT_EQ(seen["1070,780"], "12.35");
  EXPECT_EQ(seen["740,990"], "7");
  EXPECT_EQ(seen["200,630"], "Kerr");
  EXPECT_EQ(seen["20,1290"], "MAX TEMP \u00B0C");
}

// Both renderings read a label as the characters of the form under either
// locale ("MAX TEMP °C" with its degree sign, not the half-width katakana
// mark its Western byte is in code page 932).
TEST(HeadingForm, LabelsReadAsTheirOwnCharactersUnderEitherLocale) {
  const HeaderInfo h;
  for (const int codePage : {qv::kCodePageWestern, qv::kCodePageJapanese}) {
    // The code page is set per pass. The check is that label text does not depend on it.
    qv::SetFileCodePage(codePage);
    std::vector<QString> labels;
    for (const HeadingText& t : HeadingTexts())
      if (t.label != nullptr) {
        labels.push_back(qv::QStr(t.Text(h)));
        EXPECT_EQ(labels.back(), QString::fromUtf8(t.label)) << codePage;
      }
    EXPECT_NE(std::find(labels.begin(), labels.end(), QStringLiteral("MAX TEMP \u00B0C")), labels.end()) << codePage;
  }
  qv::SetFileCodePage(qv::kCodePageWestern);
}

TEST(HeadingForm, GridScalesWithTheArea) {
  PrintSettings s = Page(300);
  HeadingGrid g = HeadingGridOf(s);
  // In portrait the area is turned: grid x runs along the page height in 300 units, and grid y
  // across its width in 52 units.
  EXPECT_DOUBLE_EQ(g.ux, s.height / 300.0);  // portrait log pages: the area turned
  EXPECT_DOUBLE_EQ(g.uy, s.width / 52.0);
  // Grid x maps from the top, offset 4 units, and grid y from the left, so At(0, 0) is (top + 4
  // ux, left).
  EXPECT_EQ(g.At(0, 0), QPoint(s.top + int(4 * g.ux), s.left));
  PrintSettings twice = s;
  twice.width *= 2, twice.height *= 2, twice.top = 0, twice.left = 0;
  s.top = s.left = 0;
  // Doubling the area with the origin at zero doubles the device x of the far grid corner to
  // within one dot of truncation.
  EXPECT_NEAR(HeadingGridOf(twice).At(150, 52).x(), 2 * HeadingGridOf(s).At(150, 52).x(), 1);
  // Orientation 2 takes ux from the width instead of the height.
  twice.orientation = 2;
  EXPECT_DOUBLE_EQ(HeadingGridOf(twice).ux, twice.width / 300.0);
}

TEST(HeadingForm, HeaderNameCutsOnlyTheFileName) {
  EXPECT_EQ(HeadingHeaderName("C:\\DATA\\WELL1.LOG"), "C:\\DATA\\WELL1.hed");
  // Only the file name's extension is replaced: a trailing dot is dropped, a dot in a folder name
  // is left alone, and a name without one just gains ".hed".
  EXPECT_EQ(HeadingHeaderName("/data/WELL1."), "/data/WELL1.hed");
  EXPECT_EQ(HeadingHeaderName("/data/run.2/WELL1"), "/data/run.2/WELL1.hed");
  EXPECT_EQ(HeadingHeaderName("WELL1"), "WELL1.hed");
}

std::string WriteLogo(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name;
  // A 2 x 1 bitmap, wider than tall, for the logo box.
  std::ofstream(path, std::ios::binary) << qvtest::MakeBmp({.width = 2, .height = 1, .pixels = std::string(8, '\0')});
  return path;
}

TEST(LogHeading, EmptyRecordPrintsLabelsZerosAndLogo) {
  qvtest::App();
  const std::string folder = qv::test::TempDir("print_page");
  WriteLogo(folder, "logo.bmp");
  PrintSettings s = Page(300);
  HeaderInfo empty;
  Canvas c;
  // MessageRecorder captures message boxes, so an empty Shown() means no error was reported.
  qv::MessageRecorder boxes;
  DrawLogHeading(&c.painter, &s, &empty, "C:\\DATA\\WELL1.LOG", folder);
  EXPECT_TRUE(boxes.Shown().empty());
  auto& d = c.Drawn();
  const HeadingGrid g = HeadingGridOf(s);
  // Every numeric field of an empty record still prints as zero: 39 with two decimals and 6 as
  // integers.
  EXPECT_EQ(d.Texts("0.00").size(), 39u);
  EXPECT_EQ(d.Texts("0").size(), 6u);
  for (const char* label : {"COMPANY", "WELL", "FIELD", "LAT.:", "OTHER SERVICES", "Perm. Datum", "KB", "DATE",
                            "WITNESSED BY", "BIT RECORD", "CASING RECORD", "WEIGHT", "TREMARIN BORVANIC TECHNOLOGY"})
    EXPECT_EQ(d.Texts(label).size(), 1u) << label;
  // A label starts 3 columns into its cell, its top on the row.
  const auto company = d.Texts("COMPANY");
  EXPECT_NEAR(company[0].origin.x(), g.At(0, 13).x() + int(3 * g.ux), 0.01);
  // The origin is a baseline, so subtracting the ascent of the one-row font gives the text's top,
  // which sits one row below the cell's grid line.
  EXPECT_NEAR(company[0].origin.y() - Ascent(c.painter, int(g.uy)), g.At(0, 13).y() + int(g.uy), 1.0);
  EXPECT_EQ(company[0].pixelSize, PrintFont(c.painter, int(g.uy)).pixelSize());
  ASSERT_EQ(d.Texts("REMARKS     ( C:\\DATA\\WELL1.hed )").size(), 1u);
  ASSERT_EQ(d.images.size(), 1u);
  // The logo fills the grid cell from (0, 0) to (50, 13), inset 10 dots on each side.
  EXPECT_EQ(d.images[0].topLeft(), QPointF(g.At(0, 0) + QPoint(10, 10)));
  EXPECT_EQ(d.images[0].bottomRight(), QPointF(g.At(50, 13) - QPoint(10, 10)));
  // The frames thick, the rules thin.
  int thick = 0;
  for (const auto& sh : d.shapes) thick += sh.pen.width() == FramePenWidth(s.mmPerPixel);
  // Exactly two shapes use the frame pen width. The 20 rules are recorded as lines.
  EXPECT_EQ(thick, 2);
  EXPECT_EQ(d.lines.size(), 20u);
}

TEST(LogHeading, LongValuesShortenedAndNoLogoWithoutABox) {
  qvtest::App();
  const std::string folder = qv::test::TempDir("print_page");
  PrintSettings s = Page(300);
  HeaderInfo h;
  h.Company = std::string(200, 'W');
  h.Comment[9] = "last remark";
  h.LogName = "gamma";
  Canvas c;
  qv::MessageRecorder boxes;
  DrawLogHeading(&c.painter, &s, &h, "WELL1", folder);
  EXPECT_TRUE(boxes.Ids().empty()) << "a folder without a logo has none";
  auto& d = c.Drawn();
  EXPECT_TRUE(d.images.empty());
  bool shortened = false;
  for (const auto& t : d.texts) shortened |= t.text.startsWith("WWW") && t.text.endsWith("..");
  EXPECT_TRUE(shortened);
  const HeadingGrid g = HeadingGridOf(s);
  const auto last = d.Texts("last remark");
  ASSERT_EQ(last.size(), 1u);
  // The tenth comment line lands twelve rows below grid row 3, within a dot.
  EXPECT_NEAR(last[0].origin.y() - Ascent(c.painter, int(g.uy)), g.At(0, 3).y() + 12 * int(g.uy), 1.0);
  EXPECT_EQ(d.Texts("REMARKS     ( WELL1.hed )").size(), 1u);
  EXPECT_EQ(d.Texts("gamma").size(), 1u);
  // Without a record: frames, rules and logo only.
  Canvas bare;
  // A null record suppresses every text, but the frames and rules are still drawn.
  DrawLogHeading(&bare.painter, &s, nullptr, "WELL1", folder);
  EXPECT_TRUE(bare.Drawn().texts.empty());
  EXPECT_EQ(bare.Drawn().lines.size(), 20u);
}

TEST(LogHeading, TallLogoKeepsItsProportions) {
  qvtest::App();
  const std::string folder = qv::test::TempDir("print_page");
  // The upper-case file name is found as the logo. The 1 x 2 bitmap is twice as tall as wide.
  std::ofstream(folder + "/LOGO.BMP", std::ios::binary)
      << qvtest::MakeBmp({.width = 1, .height = 2, .pixels = std::string(8, '\0')});
  PrintSettings s = Page(300);
  Canvas c;
  DrawLogHeading(&c.painter, &s, nullptr, "x", folder);
  ASSERT_EQ(c.Drawn().images.size(), 1u);
  const QRectF r = c.Drawn().images[0];
  // The drawn box keeps the 1:2 proportion of the bitmap instead of stretching to the cell.
  EXPECT_NEAR(r.width(), r.height() / 2, 1);
}

// ---- the grid of a printed log section

// Rows where a solid depth line crosses x = 17 of a linear column drawn at
// 300 dpi from depth 0 over 1000 dot rows: the first row of each line.
std::vector<int> DepthLineRows(bool fitToPage, bool fitSpacing, int scale) {
  qvtest::App();
  PrintSettings s;
  s.mmPerPixel = 25.4 / 300;
  s.inchPerPixel = 1.0 / 300;
  s.height = 2000;
  s.scale = scale;
  s.fitToPage = fitToPage ? 1 : 0;
  std::vector<TrackRecord> tracks(2);
  // Only the first of the two tracks has a grid style; x = 17 falls in it, 7 dots into the rect.
  tracks[0].gridStyle = 0x10000000;  // linear
  const std::vector<CurveRecord> curves;
  TrackGridLog log;
  log.curves = &curves;
  log.tracks = &tracks;
  log.fitSpacing = fitSpacing;
  // A span of 100000 for 100 m implies depth is counted in millimetres.
  log.span = 100000;  // 100 m
  QImage image(320, 1000, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter dc(&image);
    PrintTrackGrid(dc, s, QRect(10, 0, 300, 1000), 1, log);
  }
  std::vector<int> starts;
  bool in = false;
  for (int y = 0; y < image.height(); ++y) {
    const bool ink = image.pixel(17, y) != qRgb(255, 255, 255);
    // Only the first row of each run of non-white pixels is kept, so a line several dots thick
    // counts once.
    if (ink && !in) starts.push_back(y);
    in = ink;
  }
  return starts;
}

// Under fit to page the full-wave (and sonic) page spaces its depth lines by
// the depth span: 100 m on a page of 2000 dots at 300 dpi (16.9 cm) is 5.9 m
// a centimetre, so a line every 10 m, 196.85 dots apart at 1:600, each on
// the first row past its place. The cement-bond page keeps 10 mm of paper.
TEST(TrackGrid, FitToPageSpacesTheFullWaveGridByTheDepthSpan) {
  PrintSettings s;
  s.mmPerPixel = 25.4 / 300;
  s.inchPerPixel = 1.0 / 300;
  s.height = 2000;
  // The spacing comes from a fixed set of steps chosen by the span; an enormous span yields the
  // largest, 10000000.
  EXPECT_DOUBLE_EQ(FitMajorSpacing(s, false, 100000), 10000);
  EXPECT_DOUBLE_EQ(FitMajorSpacing(s, true, 100000), 20000);  // 15 ft an inch of 6.67 inches
  EXPECT_DOUBLE_EQ(FitMajorSpacing(s, false, 1e12), 10000000) << "the last of the set";
  EXPECT_EQ(DepthLineRows(true, true, 600), (std::vector<int>{0, 196, 393, 590, 787, 984}));
  const std::vector<int> byScale{0, 117, 235, 353, 471, 589, 707, 825, 943};
  // At 1:600 each 10 mm of paper is 6 m of depth. These rows come out the same whether fitting is
  // off or fitSpacing is false.
  EXPECT_EQ(DepthLineRows(true, false, 600), byScale) << "the cement-bond page";
  EXPECT_EQ(DepthLineRows(false, true, 600), byScale) << "not fitted";
}

}  // namespace
