// Which line of a chart's paper is which row of its log. The recorder a view
// makes while a probe is installed stands in front of the port's recorder and
// passes every call on, except that every second row the chart is handed
// gets a tick in the depth column (and no other does): a line the recorder
// prints twice (one in 340) repeats its row's tick, so the paper tells row
// from repeated line, and the judge of its depth numbers counts rows, not
// lines. The probe keeps the depth the chart was set to for its first row and
// the rows it was handed; a log's replay (a new recorder) starts it again.
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/acceptance/chart_raster.h"

namespace qvtest {

class ChartRowProbe {
 public:
  struct Chart {
    int recorders = 0;     // recorders made while installed
    bool started = false;  // a depth was set before the first row
    int firstDepth = 0;    // the depth of the first row, thousandths of the depth unit
    int laterDepths = 0;   // depths set after rows had come
    long long rows = 0;    // rows handed to the last recorder
  };

  // Installs the probe in front of the port's recorder of the curve and the
  // waveform views, until it goes.
  ChartRowProbe();
  ~ChartRowProbe();
  ChartRowProbe(const ChartRowProbe&) = delete;
  ChartRowProbe& operator=(const ChartRowProbe&) = delete;

  // The chart of the last recorder that was handed rows, as the probe saw it.
  Chart Last() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The row of the log each line of LINES carries, read off a probed chart's
// paper: -1 for lines before the log's first row, the row's index (from 0)
// for each row and for a line repeating it; the lines after the last of the
// ROWS rows the chart was handed (the chart's end, a number completed after
// the log) count on from it a line a row. RUN: the log's run of lines; a
// turned chart carries its ticks at the other end of the depth column.
std::vector<int> RowsOfLines(const std::vector<RasterLine>& lines, const RasterRun& run, bool turned, long long rows);

// The judge of a chart's depth numbers, in rows of the log: a depth's place
// on the paper lies a line of paper per line of depth at the chart's scale
// from the chart's first row, whose depth the chart was set to, and its line
// is the row nearest that place (the rows of a record begin there). A number
// is 32 rows high and centred on the row 16 after its first. A number, or the
// end of the chart's rows, farther than half a line from its depth's place
// is a fault.
struct DepthRowJudge {
  double firstRowDepth = 0;  // the log's unit
  double line = 0;           // the depth a line of paper holds, in the log's unit
  bool up = false;           // the depth falls down the paper (a log recorded up)

  // DEPTH's place, in rows from the first.
  double Place(double depth) const { return (depth - firstRowDepth) / line * (up ? -1 : 1); }
  // Empty when VALUE, printed from row FIRSTROW on, is centred on its
  // depth's line; else what is wrong.
  std::string Number(int value, int firstRow) const;
  // Empty when the chart's ROWS rows end at DEPTH (where the screen's newest
  // line ends); else what is wrong.
  std::string End(double depth, int rows) const;
  // The rows a line off DEPTH's line either way: next to it where the depth
  // lies on a line, next to the pair where it lies half way between two
  // (either of them is its line).
  std::array<int, 2> LinesOff(double depth) const;
};

}  // namespace qvtest
