// Depth on paper. The log views' rows and the chart recorder's paper count
// 200 lines to the inch (a line is 0.127 mm); at a depth scale of 1:N a line
// holds N times that of depth. This is the one rule by which a depth becomes
// lines of paper: the rows each record of a log gets, the chart's feed to a
// log's start and the place of each depth number and grid line on the chart
// all take it from here, so that a number stands on the line of the rows of
// its depth.
#pragma once

namespace qv {

inline constexpr double kPaperLineMm = 25.4 / 200;

// The lines of paper THOUSANDTHS of the depth unit (of a foot when IMPERIAL,
// else of a metre) take at 1:SCALE; 0 for a scale of 0 or below. A foot is
// 2400 lines at 1:1 and a metre 1 000 000 / 127: one division, so that whole
// depths that fill whole lines (0.05 ft at 1:240 is half a line) come out so.
constexpr double PaperLines(double thousandths, bool imperial, int scale) {
  if (scale <= 0) return 0;
  return imperial ? thousandths * 12 / (5.0 * scale) : thousandths * 1000 / (127.0 * scale);
}

}  // namespace qv
