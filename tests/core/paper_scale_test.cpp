// Depth on paper: 200 lines an inch at 1:1, N times the depth a line at 1:N.
#include "core/paper_scale.h"

#include <gtest/gtest.h>

namespace {

TEST(PaperScaleTest, ADepthTakesItsPapersLengthInLines) {
  const struct {
    double thousandths;
    bool imperial;
    int scale;
    double lines;
  } cases[] = {
      {1000, false, 1, 1000 / 0.127},  // a metre at 1:1
      {10, false, 20, 0.5 / 0.127},    // a centimetre at 1:20: half a millimetre of paper
      {1000, false, 100, 10 / 0.127},  // a metre at 1:100: a centimetre
      {1000, true, 1, 2400},           // a foot: 12 inches
      {1000, true, 60, 40},            // 5 ft an inch
      {50, true, 240, 0.5},            // 0.05 ft at 20 ft an inch: exactly half a line
      {50000, true, 240, 500},         // 50 ft: 2.5 inches
      {100, true, 1200, 0.2},
      {1000, false, 0, 0},  // no scale, no paper
      {1000, true, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.thousandths << (c.imperial ? " ft/1000" : " m/1000") << " at 1:" << c.scale);
    EXPECT_DOUBLE_EQ(qv::PaperLines(c.thousandths, c.imperial, c.scale), c.lines);
  }
  // Half a line comes out half a line, not a hair either side of it: a
  // record and a depth mark there round alike.
  EXPECT_EQ(qv::PaperLines(50, true, 240), 0.5);
  EXPECT_EQ(qv::PaperLines(150, true, 240), 1.5);
}

}  // namespace
