// The printer error report after a failed recorder write: a beep and the
// stop box "Printer communication error !...", shown by the GUI thread. The
// caller (a view's display thread, a dialog) posts it and goes on at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class QObject;

constexpr unsigned kStrPrinterCommunicationError = 32176;
constexpr unsigned kStrPrinterErrorCaption = 32204;
constexpr unsigned kStrChartRowsPastBound = 36564;
constexpr unsigned kStrChartRestPortIdle = 37280;
constexpr unsigned kStrChartRestFailed = 37281;
constexpr unsigned kStrChartRestProgramEnds = 37282;
constexpr unsigned kStrChartRestTaken = 37283;
constexpr unsigned kStrChartRestLacksRows = 37284;
constexpr unsigned kStrChartRestLacksEnd = 37285;
constexpr unsigned kStrChartRestGaps = 37286;
constexpr unsigned kStrChartBytes = 37287;
constexpr unsigned kStrChartKilobytes = 37288;

// WINDOW: the window the box belongs to (may be null). Returns 1.
int PrinterErrorThread(QObject* window);

// What became of the rest of a chart handed over at its log's stop, as its
// box tells it: how it ended, the rows it still held for the paper at the
// stop and those of them the paper never got (the log's last ones), the
// bytes the recorder took of it, and the rows given up in gaps while the log
// ran (past the charts' bound).
struct ChartRest {
  enum class End {
    kPrinted,      // every row held at the stop and the chart's end reached the paper
    kPortIdle,     // the recorder took no data for the wait after the stop
    kFailed,       // a write failed
    kProgramEnds,  // the program ended while it still went out
  };
  End end = End::kPrinted;
  std::size_t rowsAtStop = 0;
  std::size_t rowsLost = 0;
  std::uint64_t bytesTaken = 0;
  std::size_t gapRows = 0;
};

// The text of the box of the chart of LOG whose rest ended as REST, and its
// string id; empty when the paper lacks nothing.
std::string ChartRestText(const std::string& log, const ChartRest& rest, unsigned* id = nullptr);

// Its box, when the paper lacks something: a beep and a stop box, posted
// like the printer error and shown once the GUI thread is free, or shown at
// once on the calling thread when NOW (the program's end, which tells
// before it goes).
void ChartRestError(const std::string& log, const ChartRest& rest, bool now = false);
