// Text on the chart's rasters under either locale: a Japanese well name draws
// its own characters, and a character the chart cannot draw prints as '?',
// never as another character.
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

// 試験井戸１号, six full-width characters of three bytes each.
const std::string kWellName = "\u8A66\u9A13\u4E95\u6238\uFF11\u53F7";

// The Japanese face serves whatever the locale: a Japanese well name prints
// under an English one too.
TEST_F(ChartTextTest, AJapaneseWellNameDrawsItsOwnCharactersUnderEitherLocale) {
  if (!qv::ChartJapaneseFontAvailable()) GTEST_SKIP() << "fonts-noto-cjk missing";
  for (int session : {qv::kCodePageJapanese, qv::kCodePageWestern}) {
    SCOPED_TRACE(session);
    qv::SetFileCodePage(session);
    std::set<std::vector<std::uint8_t>> pictures;
    std::set<int> advances;
    int sum = 0;
    for (std::size_t k = 0; k < kWellName.size(); k += 3) {
      const std::string character = kWellName.substr(k, 3);
      const auto dots = Dots(character);
      EXPECT_FALSE(Blank(dots)) << k / 3;
      EXPECT_NE(dots, Dots("?")) << k / 3;
      pictures.insert(dots);
      const int advance = qv::ChartTextWidth(character, kCell);
      advances.insert(advance);
      sum += advance;
    }
    EXPECT_EQ(pictures.size(), 6u) << "six characters, six glyphs";
    EXPECT_EQ(advances.size(), 1u) << "full-width characters advance alike";
    EXPECT_NEAR(qv::ChartTextWidth(kWellName, kCell), sum, 1);
  }
  // Latin text keeps "Arial"'s glyphs and widths under either locale.
  qv::SetFileCodePage(qv::kCodePageJapanese);
  const auto latin = Dots("Well 1 M\u00FCller");
  const int latinWidth = qv::ChartTextWidth("Well 1 M\u00FCller", kCell);
  qv::SetFileCodePage(qv::kCodePageWestern);
  EXPECT_EQ(Dots("Well 1 M\u00FCller"), latin);
  EXPECT_EQ(qv::ChartTextWidth("Well 1 M\u00FCller", kCell), latinWidth);
}

TEST_F(ChartTextTest, ACharacterTheChartCannotDrawPrintsAsAQuestionMark) {
  const struct {
    std::string text;
    std::string drawnAs;
  } cases[] = {
      {"A\xFC" "B", "A?B"},                     // a byte that is no part of a character
      {"A\u0081\u008D" "B", "A??B"},            // C1 controls (what 1252 leaves undefined reads as)
      {"A\tB\x7F", "A?B?"},                     // control characters
      {"A\xE3\x83", "A??"},                     // a character cut short
      {"A\U000F0000" "B", "A?B"},               // a private character neither face has
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drawnAs);
    EXPECT_EQ(Dots(c.text), Dots(c.drawnAs));
    EXPECT_EQ(qv::ChartTextWidth(c.text, kCell), qv::ChartTextWidth(c.drawnAs, kCell));
  }
  // What is a character is drawn as itself.
  for (const char* drawable : {"\u00E9", "\u20AC", "\u017D"}) EXPECT_NE(Dots(drawable), Dots("?")) << drawable;
}

}  // namespace
