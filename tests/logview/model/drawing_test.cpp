#include "logview/model/drawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

namespace qv::logview {
namespace {

CurveRecord Curve(float min, float max, int scaleFlag = 1, int first = 0, int last = 0) {
  CurveRecord c;
  c.firstTrack = first;
  c.lastTrack = last;
  c.headerFlag = 1;
  c.scaleFlag = scaleFlag;
  c.scaleMinimum = min;
  c.scaleMaximum = max;
  c.physicalChannel = 1;
  return c;
}

std::vector<TrackRecord> Tracks(int width, bool log) {
  std::vector<TrackRecord> t(4);
  int x = 10;
  for (auto& tr : t) {
    // The next track starts width plus 2 further on: with width 300, track 1 begins at 312.
    tr.screenRect = {x, 0, x + width, 400};
    tr.gridStyle = log ? kLogGridStyle : kLinearGridStyle;
    x += width + 2;
  }
  return t;
}

TEST(CurveDrawing, LogGridMarksEveryMantissaAndDecade) {
  auto tracks = Tracks(300, true);
  std::vector<CurveRecord> curves = {Curve(2, 2000)};
  // 2..2000 spans three decades over 300 pixels, so each decade takes 100 pixels; mantissa 2 is
  // the minimum's leading digit.
  const TrackGrid g = GridOfTrack(curves, tracks, 0);
  EXPECT_EQ(g.mantissa, 2);
  EXPECT_EQ(g.decades, 3);
  ASSERT_EQ(g.lines.size(), 27u);
  // 3..9, 10, 20..90, 100, 200..900, 1000, 2000
  for (int i = 0; i < 27; ++i) EXPECT_EQ(g.lines[i].decade, i == 7 || i == 16 || i == 25) << i;
  EXPECT_EQ(g.lines[0].x, 10 + static_cast<int>(100 * std::log10(1.5)));
  EXPECT_EQ(g.lines[7].x, 10 + static_cast<int>(100 * std::log10(5.0)));
  EXPECT_EQ(g.lines[26].x, 310);

  // scaleFlag 0 mirrors the grid: decades turn negative and the 2000 line moves to the left edge.
  curves[0].scaleFlag = 0;
  const TrackGrid mirrored = GridOfTrack(curves, tracks, 0);
  EXPECT_EQ(mirrored.decades, -3);
  EXPECT_EQ(mirrored.lines[26].x, 10);
}

// An infinite end of a logarithmic scale counts as the outermost decade of
// the float range: a bounded grid, every line inside the track.
TEST(CurveDrawing, LogGridOfAnInfiniteScaleEndStaysBounded) {
  auto tracks = Tracks(300, true);
  const float inf = std::numeric_limits<float>::infinity();
  for (const auto& ends : {std::pair{1.0f, inf}, std::pair{inf, 10.0f}, std::pair{1e-30f, inf}}) {
    const TrackGrid g = GridOfTrack({Curve(ends.first, ends.second)}, tracks, 0);
    // At most nine lines per decade over 85 decades.
    EXPECT_LE(g.lines.size(), 9u * 85u) << ends.first << ".." << ends.second;
    for (const auto& l : g.lines) ASSERT_TRUE(l.x >= 10 && l.x <= 310) << ends.first << ".." << ends.second;
  }
  // kScaleDecadeSlack limits infinity to decade 39, and zero gives decade 0.
  EXPECT_EQ(ScaleDecade(inf, kScaleDecadeSlack), 39);
  EXPECT_EQ(ScaleDecade(0.0f, kScaleDecadeSlack), 0);
}

TEST(CurveDrawing, LogGridEdgeCases) {
  auto tracks = Tracks(300, true);
  std::vector<CurveRecord> tenth = {Curve(0.1f, 10)};
  const TrackGrid g = GridOfTrack(tenth, tracks, 0);
  // A minimum below 1 still starts the grid at its own leading digit, 1, giving two decades up to
  // 10.
  EXPECT_EQ(g.mantissa, 1);  // the curve's own decades, 0.1 to 10
  EXPECT_EQ(g.decades, 2);

  std::vector<CurveRecord> lower = {Curve(1, 100)};
  lower[0].headerLine = 1;
  const TrackGrid none = GridOfTrack(lower, tracks, 0);
  EXPECT_TRUE(none.lines.empty());
  EXPECT_EQ(none.decades, 0);

  std::vector<CurveRecord> nonPositive = {Curve(-5, 0)};
  // Non-positive ends still give one decade of nine lines rather than no grid or a failed log.
  const TrackGrid safe = GridOfTrack(nonPositive, tracks, 0);
  EXPECT_EQ(safe.decades, 1);
  EXPECT_EQ(safe.lines.size(), 9u);
}

// A reading against the grid is the curve's value: every decade line lies
// where the curve draws that decade's value, scales below 1 included.
TEST(CurveDrawing, LogGridDecadesAreTheCurvesDecades) {
  struct Case {
    float min, max;
    int width;
    int decades;
  };
  // For example, 0.5..5000 across 400 pixels gives four decades of 100 pixels each, with decade
  // lines at 1, 10, 100 and 1000.
  const Case cases[] = {{0.1f, 1000, 400, 4}, {0.01f, 10, 300, 3}, {0.5f, 5000, 400, 4},
                        {2, 2000, 300, 3},    {0.001f, 1, 300, 3}, {0.2f, 2, 200, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max);
    auto tracks = Tracks(c.width, true);
    const std::vector<CurveRecord> curves = {Curve(c.min, c.max)};
    const TrackGrid g = GridOfTrack(curves, tracks, 0);
    EXPECT_EQ(g.decades, c.decades);
    std::vector<int> decadeLines;
    for (const auto& line : g.lines)
      if (line.decade) decadeLines.push_back(line.x - tracks[0].screenRect.left);
    // The powers of ten above the minimum, up to the maximum.
    std::vector<int> curveDecades;
    // The 1e-6 keeps an exact power such as 0.1 from being skipped when log10 rounds just above
    // it, and the 1.0001 factor lets a maximum of exactly a power of ten count.
    for (double v = std::pow(10.0, std::ceil(std::log10(c.min) + 1e-6)); v <= c.max * 1.0001; v *= 10)
      curveDecades.push_back(CurveOffset(curves[0], c.width, true, v));
    ASSERT_EQ(decadeLines.size(), curveDecades.size());
    // One pixel of tolerance absorbs the different rounding of grid lines and curve offsets.
    for (size_t i = 0; i < curveDecades.size(); ++i) EXPECT_NEAR(decadeLines[i], curveDecades[i], 1) << i;
  }
}

TEST(CurveDrawing, LinearGridHasFourDivisions) {
  auto tracks = Tracks(304, false);
  // Track 1 starts at 10+304+2 = 316; its three lines mark the quarters of 304, at 76, 152 and
  // 228.
  const TrackGrid g = GridOfTrack({}, tracks, 1);
  ASSERT_EQ(g.lines.size(), 3u);
  EXPECT_EQ(g.lines[0].x, 316 + 76);
  EXPECT_EQ(g.lines[2].x, 316 + 228);
}

TEST(CurveDrawing, CurvePointsAcrossTheTrack) {
  // 200 pixels wide from x 100: on a 0..100 scale each unit is 2 pixels.
  const RecordRect box{100, 0, 300, 500};
  struct Case {
    const char* name;
    CurveRecord curve;
    bool log;
    bool wrap;
    double value;
    int wantX;
  };
  // For example, 150 on a wrapping 0..100 scale is 50 into the next band, so x 200; 100.5 is 0.5
  // into it, so x 101; 25 on a mirrored scale is 300-50 = 250.
  const Case cases[] = {
      {"middle", Curve(0, 100), false, false, 50, 200},
      {"below the minimum sits on the minimum edge", Curve(0, 100), false, false, -30, 100},
      {"above the maximum without wrapping sits on the maximum edge", Curve(0, 100), false, false, 150, 300},
      {"above the maximum wraps into the next band", Curve(0, 100), false, true, 150, 200},
      {"at the maximum with wrapping sits on the maximum edge", Curve(0, 100), false, true, 100, 300},
      {"at the minimum with wrapping sits on the minimum edge", Curve(0, 100), false, true, 0, 100},
      {"just beyond the maximum wraps to the minimum edge", Curve(0, 100), false, true, 100.5, 101},
      {"at twice the maximum sits on the next band's maximum edge", Curve(0, 100), false, true, 200, 300},
      {"mirrored at the maximum with wrapping", Curve(0, 100, 0), false, true, 100, 100},
      {"log maximum with wrapping", Curve(1, 100), true, true, 100, 300},
      {"mirrored scale", Curve(0, 100, 0), false, false, 25, 250},
      {"equal ends", Curve(5, 5), false, false, 6, 101},
      {"log decade", Curve(1, 100), true, false, 10, 200},
      {"log of zero sits on the minimum edge", Curve(1, 100), true, false, 0, 100},
      {"log track with non-positive ends: one pixel per decade", Curve(0, -1), true, false, 10, 101},
      {"huge", Curve(0, 1), false, false, 1e300, 300},
  };
  for (const auto& c : cases) {
    // Each row's y is the first row, 30, plus the sample index, and only the last point of the
    // last line is checked.
    const auto lines = CurvePolylines(c.curve, box, c.log, c.wrap, 30, 1, [&](int) { return c.value; });
    ASSERT_FALSE(lines.empty()) << c.name;
    EXPECT_EQ(lines.back().back().x, c.wantX) << c.name;
    EXPECT_EQ(lines.back().back().y, 30) << c.name;
  }
}

TEST(CurveDrawing, WrappedCurveLeavesAndEntersAtTheEdges) {
  const RecordRect box{0, 0, 200, 500};
  // At 2 pixels per unit 50 and 90 land at 100 and 180; 150 and 160 wrap to 100 and 120; 40 drops
  // back to 80.
  const double values[] = {50, 90, 150, 160, 40};
  for (int flag : {1, 0}) {
    const CurveRecord c = Curve(0, 100, flag);
    const auto lines = CurvePolylines(c, box, false, true, 0, 5, [&](int j) { return values[j]; });
    ASSERT_EQ(lines.size(), 3u);
    auto px = [&](int offset) { return flag ? offset : 200 - offset; };
    // An edge crossing is drawn one pixel outside the box, at 201 or -1, and mirroring swaps which
    // side is the maximum.
    const int maxEdge = flag ? 201 : -1;
    const int minEdge = flag ? -1 : 201;
    // Out through the maximum edge on the row of the jump ...
    EXPECT_EQ(lines[0], (std::vector<Point>{{px(100), 0}, {px(180), 1}, {maxEdge, 2}}));
    // ... in through the minimum edge from the row before, and back out.
    EXPECT_EQ(lines[1], (std::vector<Point>{{minEdge, 1}, {px(100), 2}, {px(120), 3}, {minEdge, 4}}));
    EXPECT_EQ(lines[2], (std::vector<Point>{{maxEdge, 3}, {px(80), 4}}));
  }
}

// A curve that reaches its maximum stays in its track: no wrap, one line.
TEST(CurveDrawing, ACurveAtItsMaximumDoesNotWrap) {
  const RecordRect box{0, 0, 200, 500};
  const double values[] = {90, 100, 100, 95};
  const auto lines = CurvePolylines(Curve(0, 100), box, false, true, 0, 4, [&](int j) { return values[j]; });
  ASSERT_EQ(lines.size(), 1u);
  // 100 is drawn at the maximum edge, 200, not wrapped to the minimum edge.
  EXPECT_EQ(lines[0], (std::vector<Point>{{180, 0}, {200, 1}, {200, 2}, {190, 3}}));
}

// Rows without a reading (not a number: before the first record, inside the
// processing's delay) are not drawn; the curve resumes after them without
// a line across the gap, and a wrap band starts afresh.
TEST(CurveDrawing, RowsWithoutReadingsBreakTheCurve) {
  const RecordRect box{0, 0, 200, 500};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {nan, nan, 50, 60, nan, 150, 160, nan};
  const CurveRecord c = Curve(0, 100);
  for (bool wrap : {false, true}) {
    const auto lines = CurvePolylines(c, box, false, wrap, 10, 8, [&](int j) { return values[j]; });
    ASSERT_EQ(lines.size(), 2u) << wrap;
    // Rows start at 10, so samples 2 and 3 sit on rows 12 and 13; values 50 and 60 map to 100 and
    // 120.
    EXPECT_EQ(lines[0], (std::vector<Point>{{100, 12}, {120, 13}}));
    if (wrap)
      EXPECT_EQ(lines[1], (std::vector<Point>{{100, 15}, {120, 16}})) << "150 and 160 wrapped into the next band";
    else
      EXPECT_EQ(lines[1], (std::vector<Point>{{200, 15}, {200, 16}}));
  }
  EXPECT_TRUE(CurvePolylines(c, box, false, true, 10, 3, [&](int) { return nan; }).empty()) << "no data, no line";
}

TEST(CurveDrawing, DepthTrackLabelsLargeTicksOnly) {
  // Keys are rows and values are mark bytes; the low values 1, 2 and 3 are tick sizes, and only
  // the size-3 marks at rows 99 and 20 get labels.
  std::map<int, std::uint8_t> marks = {{99, 3}, {97, 1 | kMinuteMark}, {60, 2}, {20, 3}};
  DepthTrackView v;
  v.legendHeight = 30;
  v.clientBottom = 130;
  // With a legend 30 high and a window starting at row 0, row q lands at y 30+q: row 99 at 129,
  // row 20 at 50.
  v.window = {0, 100};
  v.depthScale = 200;
  v.lastDepth = 12345;  // not on a label step of 2 m: the labels start at 12 m
  auto at = [&](int q) -> std::uint8_t { return marks.count(q) ? marks[q] : 0; };
  const auto got = DepthMarks(v, at);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].y, 129);
  EXPECT_EQ(got[0].tick, 3);
  EXPECT_EQ(got[0].text, " 12.0 ");
  EXPECT_EQ(got[1].y, 127);
  EXPECT_TRUE(got[1].minute);
  EXPECT_EQ(got[1].tick, 1);
  EXPECT_FALSE(got[2].label);
  EXPECT_EQ(got[3].y, 50);
  // The large tick 79 rows older is labelled one 2 m step lower.
  EXPECT_EQ(got[3].text, " 10.0 ");

  v.depthScaled = false;  // time log: minute marks only
  const auto time = DepthMarks(v, at);
  ASSERT_EQ(time.size(), 1u);
  EXPECT_TRUE(time[0].minute);
  // A time log keeps the minute mark but drops its tick.
  EXPECT_EQ(time[0].tick, 0);

  v.depthScale = 0;
  // With no depth scale DepthMarks returns nothing.
  EXPECT_TRUE(DepthMarks(v, at).empty());
}

}  // namespace
}  // namespace qv::logview
