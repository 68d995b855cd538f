// The televiewer chart: cells of each grey level, error diffusion, adaptive
// transit levels, the margin number over the eight rows after a depth tick,
// and the framing of rows and heading.
#include <gtest/gtest.h>

#include "tests/print/recorder/recorder_fixture.h"

namespace qvtest {
namespace {

using TeleviewerTest = RecorderTest;

std::unique_ptr<CGulton> Televiewer(uint8_t model) {
  auto g = std::make_unique<CGulton>(model, kPrintTeleviewer, 0, nullptr, 1, 0, 1);
  g->SetDigitGlyphs(SyntheticGlyphs());
  return g;
}

TeleviewerImageRow Row(int amplitude, int transit, uint8_t marks = 0) {
  TeleviewerImageRow r{};
  std::fill(std::begin(r.amplitude), std::end(r.amplitude), static_cast<uint8_t>(amplitude));
  std::fill(std::begin(r.transit), std::end(r.transit), static_cast<uint8_t>(transit));
  r.marks = marks;
  return r;
}

// Dots set in the cell of COLUMN over the four lines.
int CellDots(const std::vector<RasterLine>& lines, size_t first, int column) {
  int n = 0;
  for (size_t l = first; l < first + 4; ++l)
    for (int x = 4 * column; x < 4 * column + 4; ++x) n += (lines[l][static_cast<size_t>(x / 8)] >> (7 - x % 8)) & 1;
  return n;
}

TEST_F(TeleviewerTest, CellsOfEachLevel) {
  struct Case {
    uint8_t model;
    int amplitude, transit;
    int amplitudeDots, transitDots;
  };
  const Case cases[] = {
      {0, 0, 0, 8, 3},     // 64 - 1 passes all six levels (10 to 60); 128 - 1 passes 40, 80, 120
      {0, 63, 127, 0, 0},  // value 1 passes none
      {0, 34, 68, 2, 1},   // 30 - 1 passes 10 and 20; 60 - 1 passes 40
      {1, 0, 0, 15, 7},    // step 4: 64 - 1 passes 4 to 60; 128 passes 26 to 122
      {1, 63, 127, 0, 0},
  };
  for (const Case& c : cases) {
    log = std::make_shared<PortLog>();
    auto g = Televiewer(c.model);
    const TeleviewerImageRow row = Row(c.amplitude, c.transit);
    g->PrintTeleviewerRows(&row, 1, 0);
    const auto lines = DecodeCapture(log->Bytes(), c.model).lines;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(CellDots(lines, 0, 100), c.amplitudeDots) << int(c.model) << " " << c.amplitude;
    EXPECT_EQ(CellDots(lines, 0, 300), c.transitDots) << int(c.model) << " " << c.transit;
  }
}

TEST_F(TeleviewerTest, DiffusionCarriesTheRestToLaterCells) {
  // Value 15 on a Gulton passes level 10 only (one dot); the 5 left over
  // adds up so that some later cells pass level 20 as well.
  auto count = [&](int flags) {
    log = std::make_shared<PortLog>();
    auto g = Televiewer(0);
    const std::vector<TeleviewerImageRow> rows(8, Row(64 - 16, 127));
    g->PrintTeleviewerRows(rows.data(), 8, flags);
    const auto lines = DecodeCapture(log->Bytes(), 0).lines;
    int dots = 0;
    for (size_t r = 0; r < 8; ++r)
      for (int column = 60; column < 180; ++column) dots += CellDots(lines, r * 4, column);
    return dots;
  };
  const int plain = count(0), diffused = count(1);
  EXPECT_EQ(plain, 8 * 120);
  EXPECT_GT(diffused, plain + 8 * 120 / 4);
  EXPECT_LT(diffused, 2 * plain);
}

TEST_F(TeleviewerTest, AdaptiveTransitLevels) {
  uint8_t same[128];
  std::fill(std::begin(same), std::end(same), 28);  // value 100 everywhere
  EXPECT_EQ(CGulton::AdaptiveTransitLevels(same, 6), (std::vector<int>{0, 0, 0, 0, 0, 100}));
  // A sample of 0 is the value 128: counted without overrunning, never listed.
  uint8_t mixed[128];
  for (int j = 0; j < 128; ++j) mixed[j] = j < 64 ? 0 : j < 100 ? 118 : 108;
  EXPECT_EQ(CGulton::AdaptiveTransitLevels(mixed, 6), (std::vector<int>{0, 0, 0, 0, 10, 20}));
}

TEST_F(TeleviewerTest, DepthTickLaysTheTurnedNumberOverEightRows) {
  auto g = Televiewer(0);
  std::vector<TeleviewerImageRow> rows(10, Row(63, 127));
  rows[0].marks = kRowDepthTick | kRowLoggingDown;
  rows[0].markDepth = 1004;  // the tick marks 1.004 units: number 1
  g->PrintTeleviewerRows(rows.data(), 10, 0);
  EXPECT_EQ(g->CurrentNumber(), 1);
  const auto lines = DecodeCapture(log->Bytes(), 0).lines;
  ASSERT_EQ(lines.size(), 40u);
  // Mark buffer row m is line m of the chart, in byte columns 102 to 109.
  for (size_t m = 0; m < 40; ++m) {
    for (int b = 0; b < 8; ++b) {
      const uint8_t expected = m < 32 ? g->MarkBuffer()[m * 8 + static_cast<size_t>(b)] : 0;
      EXPECT_EQ(lines[m][static_cast<size_t>(102 + b)], expected) << m << " " << b;
    }
  }
  // Turned: the units' digit (1) comes first, the thousands' (0) last.
  EXPECT_EQ(g->MarkBuffer()[1], g->DigitGlyph(1)[1]);
  EXPECT_EQ(g->MarkBuffer()[7], g->DigitGlyph(0)[1]);
}

// Each tick's margin number is the whole unit it marks, through turns of the
// winch and whatever start depth the chart was given.
TEST_F(TeleviewerTest, EachTickIsNumberedByTheUnitItMarks) {
  auto g = Televiewer(0);
  g->SetStartDepth(1050);  // 10.5 units
  struct Tick {
    int depth;
    uint8_t way;
    int number;
  } ticks[] = {{11004, kRowLoggingDown, 11}, {12000, kRowLoggingDown, 12}, {12000, 0, 12},
               {11996, kRowLoggingUp, 12},   {11000, kRowLoggingUp, 11},   {11000, 0, 11},
               {12003, kRowLoggingDown, 12}, {-1004, kRowLoggingUp, -1}};
  for (const Tick& t : ticks) {
    std::vector<TeleviewerImageRow> rows(9, Row(63, 127));
    rows[0].marks = static_cast<uint8_t>(kRowDepthTick | t.way);
    rows[0].markDepth = t.depth;
    g->PrintTeleviewerRows(rows.data(), 9, 0);
    EXPECT_EQ(g->CurrentNumber(), t.number) << t.depth;
  }
}

// Whether the 32 glyph rows of the number in MARK stand whole in the margin
// of LINES from line FIRST on, and nothing but the number and its minus bar
// is on those of them past the last image line IMAGES (the rows that
// complete it carry no image and no grid).
bool NumberWhole(const std::vector<RasterLine>& lines, size_t first, size_t images, const uint8_t* mark) {
  if (first + 32 > lines.size()) return false;
  for (size_t r = 0; r < 32; ++r) {
    const RasterLine& line = lines[first + r];
    for (size_t b = 0; b < 8; ++b)
      if (line[102 + b] != mark[r * 8 + b]) return false;
    if (first + r < images) continue;
    for (size_t b = 0; b < line.size(); ++b)
      if ((b < 102 || b > 109) && b != 111 && line[b] != 0) return false;
  }
  return true;
}

// A log that ends within the eight rows its last margin number is laid over
// (its tick on its last row, or up to seven rows before its end) still shows
// that number whole: the chart's end lays the rest of it on empty rows
// before the footer, as the curve chart completes its own, the minus bar of a
// negative one too. A number already whole, or none begun, adds no row.
TEST_F(TeleviewerTest, TheChartsEndCompletesTheNumberItsLastRowsBegan) {
  struct Case {
    uint8_t model;
    int markDepth;  // the tick's (-1 no tick)
    int after;      // rows the log goes on after its tick's row
  };
  std::vector<Case> cases;
  for (uint8_t model : {0, 1})
    for (int after = 0; after <= 8; ++after) cases.push_back({model, model == 0 ? 12000 : -1004, after});
  cases.push_back({0, -1, 3});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "model " << int(c.model) << ", " << c.markDepth << ", " << c.after);
    log = std::make_shared<PortLog>();
    auto g = Televiewer(c.model);
    std::vector<TeleviewerImageRow> rows(static_cast<size_t>(3 + c.after), Row(20, 60));
    if (c.markDepth != -1) {
      rows[2].marks = kRowDepthTick | kRowLoggingDown;
      rows[2].markDepth = c.markDepth;
    }
    g->PrintTeleviewerRows(rows.data(), static_cast<int>(rows.size()), 0);
    const size_t images = 4 * rows.size();
    g->PrintTeleviewerFooter();
    const auto lines = DecodeCapture(log->Bytes(), c.model).lines;
    const size_t owed = c.markDepth == -1 ? 0 : 4 * static_cast<size_t>(std::max(0, 7 - c.after));
    ASSERT_EQ(lines.size(), images + owed + 100) << "the rows, the number's rest and the footer";
    if (c.markDepth == -1) continue;
    EXPECT_EQ(g->CurrentNumber(), c.markDepth < 0 ? -1 : 12);
    EXPECT_TRUE(NumberWhole(lines, 8, images, g->MarkBuffer())) << "the number from its tick's row on";
    if (c.markDepth < 0) {
      for (size_t l : {size_t{8 + 13}, size_t{8 + 14}}) EXPECT_EQ(lines[l][111], 0xFF) << "the minus bar, line " << l;
    }
    // The judge sees a number a line off either way, and one cut at the
    // log's last row.
    EXPECT_FALSE(NumberWhole(lines, 7, images, g->MarkBuffer()));
    EXPECT_FALSE(NumberWhole(lines, 9, images, g->MarkBuffer()));
    if (owed > 0) {
      const std::vector<RasterLine> cut(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(images));
      EXPECT_FALSE(NumberWhole(cut, 8, images, g->MarkBuffer()));
    }
  }
}

TEST_F(TeleviewerTest, HeadingAndFooterFraming) {
  for (uint8_t model : {0, 1}) {
    log = std::make_shared<PortLog>();
    auto g = Televiewer(model);
    g->PrintTeleviewerHeader();
    g->PrintTeleviewerFooter();
    const auto d = DecodeCapture(log->Bytes(), model);
    EXPECT_TRUE(d.problems.empty());
    EXPECT_EQ(TokenSummary(d), model == 0 ? "start ESC 0 ESC 1 raster x100 ESC 2 start ESC 0 ESC 1 raster x100 ESC 2"
                                          : "paper raster x100 paper raster x100");
    // The heading's axis at the bottom (y 98 to 101 with a 4-dot pen), the
    // footer's at the top.
    EXPECT_EQ(d.lines[99][30], 0xFF);
    EXPECT_EQ(d.lines[100][30], 0xFF);
  }
}

}  // namespace
}  // namespace qvtest
