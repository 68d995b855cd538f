// Where a log's outputs put a record: each reader turns one output of a
// recorded log (the view's rows, the chart recorder's rows, the printed
// page, the LAS export) into (depth in metres, value) samples of one curve,
// which BoundaryDepth then reads a bed boundary from. Every reader reads the
// output as its user would: the rows by the depth the depth track labels them
// with, the chart by its paper (lines counted from the chart's start depth),
// the page by the depth labels poppler finds on it, the LAS file through a
// reader that is not ours.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "header/header_info.h"
#include "logview/chart_recorder.h"
#include "sondedb/records/records.h"
#include "tests/support/recorder_gate.h"

class CCurveView;
class QImage;
class QWidget;
namespace qv::logview {
class CurveRows;
}
namespace qv::print {
class LogPagePrinter;
}

namespace qvtest {

// (depth in metres, value), in the order the output holds them.
using DepthSamples = std::vector<std::pair<double, double>>;

// The rows the view shows of the curve of PHYSICALCHANNEL, each at the depth
// the depth track labels it with.
DepthSamples ViewSamples(CCurveView& view, int physicalChannel, double metresPerUnit);
// The same of any view whose ROWS hold the values of CURVES in their order.
DepthSamples RowSamples(const qv::logview::CurveRows& rows, const std::vector<CurveRecord>& curves, int physicalChannel,
                        double metresPerUnit);

// The most dots of one row of VIEW's picture below its legend band that the
// curve of PHYSICALCHANNEL covers (drawn alone, in pure red): a stroke across
// its track shows as a wide run.
int WidestScreenStroke(QWidget& view, std::vector<CurveRecord>& curves, int legendHeight, int physicalChannel);

// What a chart recorder was sent, as paper: each row plotted lies one line
// of paper (the view's rows at the recorder's 200 lines an inch) past the
// one before it, from the depth the recorder was last set to. Installed as
// the views' recorder while it lives. THROUGHPORT: each call also drives the
// real recorder on the parallel port first, and what that recorder could
// not send (its write failed) is not on the tape.
class ChartTape {
 public:
  explicit ChartTape(bool throughPort = false);
  ~ChartTape();
  ChartTape(const ChartTape&) = delete;
  ChartTape& operator=(const ChartTape&) = delete;

  // The curve at POSITION (from 1) of the chart's legend, each line at its
  // depth on the paper: SCALE 1:N, UPWARD as the log went.
  DepthSamples Samples(int position, int scale, bool upward, double metresPerUnit) const;
  // The legend's captions, in order (the curve's short title and unit).
  std::vector<std::string> Captions() const;
  int Rows() const;
  // The gate the recorder's rows wait at (open unless a test closes it): a
  // worker held up while the log goes on.
  RecorderGate& RowGate();
  // The gaps the paper was marked with.
  int Gaps() const;

  struct Paper;  // what the recorders of the tape wrote

 private:
  std::shared_ptr<Paper> paper_;
  qv::logview::ChartRecorderFactory previous_;
};

// Prints a view's log through its page PRINTER to a PDF with the curve of
// PHYSICALCHANNEL (of the view's CURVES) alone, drawn in pure red; gives the
// PDF's path (empty when it was not written).
std::string PrintCurveToPdf(qv::print::LogPagePrinter* printer, std::vector<CurveRecord>& curves, int physicalChannel,
                            const std::string& folder, QWidget* parent);
// The same with the curves of PHYSICALCHANNELS (up to kPageInks of them)
// drawn together, each in its own ink: red, green, blue.
inline constexpr int kPageInks = 3;
std::string PrintCurvesToPdf(qv::print::LogPagePrinter* printer, std::vector<CurveRecord>& curves,
                             const std::vector<int>& physicalChannels, const std::string& folder, QWidget* parent);
// The run of red dots of one pixel row of a page (200 dots an inch) that
// counts as a horizontal stroke: 5 mm.
inline constexpr int kPageStrokeDots = 40;
// The red curve of the pages of PDF: each pixel row of a page at the depth
// the page's depth labels put it, the value the curve's x there. *WIDEST:
// the widest run of red dots of one pixel row that is a stroke across the
// track, not a step from one drawn reading to the next (a run of
// kPageStrokeDots or more counts only when an end of it does not join the
// curve above or below).
DepthSamples PageSamples(const std::string& pdf, const std::string& folder, double metresPerUnit,
                         int* widest = nullptr);
// The same of each of the first INKS inks of the pages: a curve a PrintCurvesToPdf channel.
std::vector<DepthSamples> PageCurves(const std::string& pdf, const std::string& folder, double metresPerUnit, int inks,
                                     std::vector<int>* widest);

// Each pixel row of the log sections of the pages of PDF (read at 200 dots an
// inch, into FOLDER) with the depth the page's depth labels put it at.
using PageRowReader = std::function<void(const QImage& page, int y, double depth)>;
void ForEachPageRow(const std::string& pdf, const std::string& folder, const PageRowReader& read);

// The pixel rows of the log section of each page of PDF that has one (read
// at 200 dots an inch, into FOLDER), page after page, each from the first
// row of the section's data: the x of the middle red dot of the row (the
// curve under test, as PrintCurveToPdf draws it), -1 where it has none. A
// time log's page carries no depth labels; at 200 dots an inch each of its
// records is a row. *PAGES: the pages that have a log section.
std::vector<int> SectionRowInk(const std::string& pdf, const std::string& folder, int* pages);

// Each curve of a LAS file (by its mnemonic) against its depth column, read
// by las-js; empty with a message in *error when the reader could not run.
std::map<std::string, DepthSamples> LasCurves(const std::string& las, double metresPerUnit, std::string* error);

// What the LAS dialog offers for the log of data file PATH as its user
// picks it: the header it read (a log cut off while recording: with the end
// its data reach) and the range, thousandths of the depth unit.
struct LasOffer {
  bool read = false;
  HeaderInfo header;
  int from = 0, to = 0;
};
LasOffer OfferedLasRange(const std::string& path);

// STRT and STOP of a LAS text, in its depth unit (NaN where missing).
std::pair<double, double> LasRange(const std::string& las);

// The time (seconds) of each record of a twelve-channel or sonic data file of
// RECORDSIZE bytes a record.
std::vector<double> RecordTimes(const std::string& data, std::size_t recordSize);

}  // namespace qvtest
