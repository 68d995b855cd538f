// What a chart recorder on a capture file put on its paper, read as its user
// reads it: the raster lines it was sent, the depth numbers printed down the
// depth column of a turned chart (the cement-bond chart), and the dots of a
// stretch of each line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/print/capture/recorder_capture.h"

namespace qvtest {

// The raster lines of the capture file PATH, written by a recorder of MODEL.
std::vector<RasterLine> CapturedLines(const std::string& path, int model = 0);

// A depth number printed on the paper: its first raster line and its value
// (the paper's minus bar read as a sign).
struct PaperNumber {
  int line = 0;
  int value = 0;
};
// The depth numbers of a chart, in paper order: four digits of the
// recorder's own face in its depth column, upright or (TURNED: the chart
// turned by 180 degrees) turned, on consecutive lines but for a line the
// recorder prints twice (one in 340) among them.
std::vector<PaperNumber> ChartNumbers(const std::vector<RasterLine>& lines, bool turned);

// A run of raster lines: the first line's index and how many.
struct RasterRun {
  int first = 0;
  int count = 0;
};
// The log's own lines on a chart: the run of raster lines between the
// chart's track header and its repetition after the log.
RasterRun LogLines(const DecodedCapture& paper);

}  // namespace qvtest
