// Text on the chart's rasters in either code page: a Japanese well name
// under code page 932 draws its own characters, and a character the chart
// cannot draw prints as '?', never as another character.
#include "print/recorder/chart_text.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/text/codepage.h"

namespace {

constexpr int kCell = 40;

class ChartTextTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!qv::ChartFontAvailable()) GTEST_SKIP() << "Liberation Sans missing";
  }
  void TearDown() override { qv::SetFileCodePage(qv::kCodePageWestern); }
};

// The dots TEXT leaves on a raster.
std::vector<std::uint8_t> Dots(std::string_view text) {
  qv::MonoRaster r(1200, kCell);
  qv::DrawChartText(r, 0, 0, text, kCell);
  std::vector<std::uint8_t> dots;
  for (int y = 0; y < r.Height(); ++y) dots.insert(dots.end(), r.Row(y), r.Row(y) + r.Stride());
  return dots;
}

bool Blank(const std::vector<std::uint8_t>& dots) {
  for (std::uint8_t b : dots)
    if (b) return false;
  return true;
}

// 試験井戸１号 as a Japanese system stores it (code page 932).
const std::string kWellName("\x8E\x8E\x8C\xB1\x88\xE4\x8C\xCB\x82\x50\x8D\x86", 12);

TEST_F(ChartTextTest, AJapaneseWellNameDrawsItsOwnCharacters) {
  if (!qv::ChartJapaneseFontAvailable()) GTEST_SKIP() << "fonts-noto-cjk missing";
  qv::SetFileCodePage(qv::kCodePageJapanese);
  std::set<std::vector<std::uint8_t>> pictures;
  std::set<int> advances;
  int sum = 0;
  for (std::size_t k = 0; k < kWellName.size(); k += 2) {
    const std::string character = kWellName.substr(k, 2);
    const auto dots = Dots(character);
    EXPECT_FALSE(Blank(dots)) << k / 2;
    EXPECT_NE(dots, Dots("?")) << k / 2;
    pictures.insert(dots);
    const int advance = qv::ChartTextWidth(character, kCell);
    advances.insert(advance);
    sum += advance;
  }
  EXPECT_EQ(pictures.size(), 6u) << "six characters, six glyphs";
  EXPECT_EQ(advances.size(), 1u) << "full-width characters advance alike";
  EXPECT_NEAR(qv::ChartTextWidth(kWellName, kCell), sum, 1);
  // Latin text keeps "Arial"'s glyphs and widths under either code page.
  const auto latin = Dots("Well 1");
  const int latinWidth = qv::ChartTextWidth("Well 1", kCell);
  qv::SetFileCodePage(qv::kCodePageWestern);
  EXPECT_EQ(Dots("Well 1"), latin);
  EXPECT_EQ(qv::ChartTextWidth("Well 1", kCell), latinWidth);
}

TEST_F(ChartTextTest, ACharacterTheChartCannotDrawPrintsAsAQuestionMark) {
  const struct {
    int codePage;
    std::string text;
    std::string drawnAs;
  } cases[] = {
      {qv::kCodePageWestern,
       "A\x81"
       "B",
       "A?B"},  // no character in code page 1252
      {qv::kCodePageWestern,
       "A\x8D\x8F\x90\x9D"
       "B",
       "A????B"},
      {qv::kCodePageWestern, "A\tB\x7F", "A?B?"},  // control characters
      // A lead byte whose pair code page 932 leaves empty: the byte has no
      // character, the byte after it is one of its own.
      {qv::kCodePageJapanese,
       "A\x85\x40"
       "B",
       "A?@B"},
      {qv::kCodePageJapanese, "A\x81", "A?"},  // a lead byte without its trail
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drawnAs);
    qv::SetFileCodePage(c.codePage);
    EXPECT_EQ(Dots(c.text), Dots(c.drawnAs));
    EXPECT_EQ(qv::ChartTextWidth(c.text, kCell), qv::ChartTextWidth(c.drawnAs, kCell));
  }
  // What code page 1252 holds is drawn as itself.
  qv::SetFileCodePage(qv::kCodePageWestern);
  for (const char* drawable : {"\xE9", "\x80", "\x8E"}) EXPECT_NE(Dots(drawable), Dots("?")) << drawable;
}

}  // namespace
