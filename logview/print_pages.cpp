#include "logview/print_pages.h"

#include <QPen>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/curve_wrap.h"
#include "core/globals.h"
#include "core/styled_line.h"
#include "core/ui/painter_line_device.h"
#include "logview/legend_paint.h"
#include "logview/model/drawing.h"
#include "platform/docview/docview.h"
#include "platform/text/cnum.h"
#include "print/page/drawing.h"
#include "print/page/gdi_text.h"
#include "print/page/qt_print.h"
#include "sondedb/records/sonde_length.h"

using qv::print::LogSectionArea;
using qv::print::LogSectionResult;
using qv::print::PrintSettings;

namespace qv::logview {

namespace {

constexpr int kTrailerGap = 100;
const QColor kPrintGrey(0xC0, 0xC0, 0xC0);

int Trunc(double v) {
  return static_cast<int>(v);
}

int TextHeight(const PrintSettings& s) {
  return s.mmPerPixel > 0 ? Trunc(3.5 / s.mmPerPixel + 0.5) : 1;
}

int DotsOfMm(const PrintSettings& s, double mm) {
  return s.mmPerPixel > 0 ? Trunc(mm / s.mmPerPixel + 0.5) : 1;
}

int Step(const CurveDocument& doc) {
  return doc.DepthStep() == 0 ? 10 : doc.DepthStep();
}

// The label spacing of a log fitted to one page: the first of the steps that
// exceeds the depth one centimetre (metric) or inch (imperial) of paper stands for.
double FitLabelSpacing(double depthPerPaperUnit) {
  static const double kSteps[] = {0.1, 0.2, 0.4, 0.5, 1, 2, 4, 5, 10, 20, 40, 50, 100, 200, 400, 500, 1000, 10000};
  for (double s : kSteps)
    if (s * 1000 > depthPerPaperUnit) return s * 1000;
  return kSteps[std::size(kSteps) - 1] * 1000;
}

// What one record of a block makes of a page's rows: its values go to a
// run of rows (dots per record of 1 or more), to the sums of the row being
// formed, or with the sums to the row their mean makes.
struct RowUse {
  int at;     // the record's row in the block (its first value's index)
  int first;  // the first row made
  int made;   // rows made; 0: summed for a later row
  int mean;   // records summed before the one that makes a row, for its mean
};

// The rows being formed while a page reads on, from record to record.
struct RowForming {
  double dots = 0;    // the dots of paper of the records taken
  int rounded = 0;    // the dots rounded, where a row is made (below 1 a record)
  int pathRows = 0;   // the rows made (1 or more a record)
  int summed = 0;     // records summed for the row being formed
  int count = 0;      // rows made
  bool mark = false;  // a minute mark waiting for the next row
  int longest = 0;    // the most rows a record of the block made
};

// Takes the records FROM to TO of a block (with its minute MARKS, a record's
// row of values kWidth apart) into rows at G dots per record, until ROWS
// rows are made: each record's use goes to USE on, each row's minute flag
// to MINUTE. Returns the record after the last taken. Kept out of line, so
// that the forming state stays in registers.
template <bool kAveraged>
[[gnu::noinline]] int TakeRecords(int from, int to, int rows, double g, const std::uint8_t* marks, std::uint8_t* minute,
                                  RowUse*& use, RowForming& f) {
  constexpr int kWidth = PrintRecordBlock::kWidth;
  // The most rows a record can make (its dots, rounded up, and one for the
  // rounding of the running total).
  const int most = Trunc(std::min(g, static_cast<double>(rows))) + 2;
  RowForming s = f;
  RowUse* u = use;
  int record = from;
  for (; record < to && s.count < rows; ++record) {
    s.mark |= marks[record] != 0;
    s.dots += g;
    int made = 1;
    RowUse& r = *u++;
    r.at = record * kWidth;
    r.first = s.count;
    if constexpr (kAveraged) {
      const int k = Trunc(s.dots + 0.5);
      if (k > s.rounded) {
        r.mean = s.summed;
        s.summed = 0;
        s.rounded = k;
      } else {
        ++s.summed;
        made = 0;
      }
    } else {
      const int rounded = Trunc(s.dots + 0.5);
      if (s.count <= rows - most) {
        // Away from the last rows every record's rows are made whole: the
        // rows made are those the dots round to, with no wait on the count.
        made = rounded - s.pathRows;
        s.pathRows = rounded;
      } else {
        made = std::min(rounded - s.pathRows, rows - s.count);
        s.pathRows += std::max(made, 0);
      }
      if (made < 1) {
        --u;
        continue;
      }
    }
    r.made = made;
    s.longest = std::max(s.longest, made);
    if (kAveraged && made == 0) continue;
    // A record's minute mark goes to the first row made after it was read,
    // and the rows after that find it taken (the flags start clear).
    if (s.mark) {
      minute[s.count] = 1;
      s.mark = false;
    }
    s.count += made;
  }
  f = s;
  use = u;
  return record;
}

// N rows of a column take V, two at a time: a record spans a handful of rows.
void FillRun(double* column, int n, double v) {
  int r = 0;
  for (; r + 2 <= n; r += 2) {
    column[r] = v;
    column[r + 1] = v;
  }
  if (r < n) column[r] = v;
}

// The runs of USES in the K COLUMNS, column k taking each record's value
// VALUE(k, use); each record's use is read once for all K. Where no run is
// longer than R rows, each is stored as R rows without a branch on how many,
// as long as R rows from its first fit in the CAPACITY rows: the rows past a
// run are the next runs' (or past the rows made, which hold nothing), and are
// written over after. R 0: every run as long as it is.
template <int R, int K, class Value>
void FillRuns(double* const* columns, std::span<const RowUse> uses, int capacity, Value value) {
  double* column[K];
  std::copy_n(columns, K, column);
  std::size_t fit = uses.size();
  if constexpr (R > 0) {
    while (fit > 0 && uses[fit - 1].first > capacity - R) --fit;
    for (const RowUse& u : uses.first(fit)) {
      [&]<std::size_t... C>(std::index_sequence<C...>) {
        (
            [&] {
              const double v = value(static_cast<int>(C), u);
              double* const run = column[C] + u.first;
              [&]<std::size_t... I>(std::index_sequence<I...>) {
                ((run[I] = v), ...);
              }
              (std::make_index_sequence<R>{});
            }(),
            ...);
      }
      (std::make_index_sequence<K>{});
    }
  } else {
    fit = 0;
  }
  for (const RowUse& u : uses.subspan(fit))
    for (int c = 0; c < K; ++c) FillRun(column[c] + u.first, u.made, value(c, u));
}

// The same, R the shortest even length that holds the block's LONGEST run
// (0 past 8 rows).
template <int K, class Value>
void FillRunsOfAtMost(int longest, double* const* columns, std::span<const RowUse> uses, int capacity, Value value) {
  if (longest <= 2) return FillRuns<2, K>(columns, uses, capacity, value);
  if (longest <= 4) return FillRuns<4, K>(columns, uses, capacity, value);
  if (longest <= 6) return FillRuns<6, K>(columns, uses, capacity, value);
  if (longest <= 8) return FillRuns<8, K>(columns, uses, capacity, value);
  FillRuns<0, K>(columns, uses, capacity, value);
}

// The runs of USES in the columns of curves with a value, each record's at
// VALUES[c] + its row's index: up to four curves at a time.
void FillCurveRuns(int longest, std::span<double* const> columns, std::span<const double* const> values,
                   std::span<const RowUse> uses, int capacity) {
  constexpr int kMost = 4;
  for (std::size_t first = 0; first < columns.size(); first += kMost) {
    const double* value[kMost] = {};
    const std::size_t n = std::min<std::size_t>(kMost, columns.size() - first);
    std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(first), n, value);
    auto at = [&value](int c, const RowUse& u) { return value[c][u.at]; };
    double* const* const column = columns.data() + first;
    switch (n) {
      case 1:
        FillRunsOfAtMost<1>(longest, column, uses, capacity, at);
        break;
      case 2:
        FillRunsOfAtMost<2>(longest, column, uses, capacity, at);
        break;
      case 3:
        FillRunsOfAtMost<3>(longest, column, uses, capacity, at);
        break;
      default:
        FillRunsOfAtMost<4>(longest, column, uses, capacity, at);
        break;
    }
  }
}

}  // namespace

CurvePageSource::CurvePageSource(std::vector<CurveRecord>& curves, std::vector<TrackRecord>& tracks,
                                 std::function<int()> legendRows, CurveDocument& document, PrintableLog& log)
    : curves_(curves), tracks_(tracks), legendRows_(std::move(legendRows)), doc_(document), log_(log) {}

void CurvePageSource::DrawTrackLegend(QPainter& dc, const QRect& box, int halfText, const CurveRecord& c,
                                      const PrintSettings& s) {
  qv::print::DrawCurveLegend(&dc, box, halfText, &c, s.colourDevice != 0);
}

double CurvePageSource::DotsPerRecord(const PrintSettings& s) const {
  if (doc_.LogMode() == kLogModeTime) return s.mmPerPixel > 0 ? 0.127 / s.mmPerPixel : 1.0;
  const double unitPerDot = doc_.Imperial() ? s.inchPerPixel / 0.012 : s.mmPerPixel;
  const double d = s.scale * unitPerDot / Step(doc_);
  return d > 0 ? 1.0 / d : 1.0;
}

void CurvePageSource::BeginReplay(PrintSettings& s, bool /*again*/) {
  PrintReplayWindow w;
  const bool open = log_.StartPrintReplay(&w);
  direction_ = (doc_.LogMode() == kLogModeTime || !open) ? 0 : (w.upward ? 1 : 0);
  largestOffset_ = 0;
  for (int i = 0; i < kFilterTableSize; ++i) largestOffset_ = std::max(largestOffset_, OffsetSteps(i));
  const int step = Step(doc_);
  const int display = doc_.DisplayDepthOffset();
  if (direction_ == 1) {
    // A log recorded upward prints from its shallow end down, against the
    // way it was recorded: a value leaves the delay window `lead` of depth
    // after the record it was read with, so the seeks run that far ahead of
    // the row they label, deeper.
    const int lead = largestOffset_ * step + display;
    log_.SetPrintDepthWindow(-lead);
    log_.StartPrintReplay(&w);
    for (int i = 0; i < kFilterTableSize; ++i)
      s.channelOffsets[static_cast<size_t>(i)] = largestOffset_ - OffsetSteps(i);
    // A sensor above the sonde's bottom read the formation that far above
    // the counter's shallowest depth: the rows start at the highest sensor's
    // first reading (where rows can show a channel without a reading).
    const int above = RowsShowNoReading() ? largestOffset_ * step : 0;
    printMin_ = w.minDepth - above;
    printMax_ = w.maxDepth;
    s.printDepth = printMin_ - lead;
    s.printEndDepth = printMax_;
  } else {
    printMin_ = w.minDepth + display;
    printMax_ = w.maxDepth;
    windowMin_ = w.minDepth;
    s.printDepth = printMin_;
  }
  lastX_.assign(curves_.size(), std::numeric_limits<int>::min());
  for (CurveRecord& c : curves_) c.wrapBand = 1;
  block_.count = blockNext_ = 0;
}

// A channel's offset along the sonde is kept in centimetres: the page counts
// it in the log's depth steps, as the processing does.
int CurvePageSource::OffsetSteps(int channel) const {
  const ChannelFilter* f = doc_.RawFilterTable();
  return f ? qv::OffsetToSteps(f[channel].OffsetCopy, doc_.Imperial(), Step(doc_)) : 0;
}

void CurvePageSource::EndReplay() {
  log_.EndPrintReplay();
  pendingMarks_.clear();
  block_.count = blockNext_ = 0;
  minuteMark_ = false;
}

std::vector<TrackRecord> CurvePageSource::PrintColumns(const std::vector<TrackRecord>& tracks, const PrintSettings& s,
                                                       int top, int bottom) {
  std::vector<TrackRecord> c(std::max<size_t>(tracks.size(), 4));
  for (size_t i = 0; i < tracks.size(); ++i) c[i] = tracks[i];
  const double w = s.width;
  const int x0 = s.left;
  const int x1 = x0 + Trunc(0.296 * w);
  const int x2 = x1 + Trunc(0.087 * w);
  const int x3 = x2 + Trunc(0.296 * w);
  const int x4 = x3 - 1 + Trunc(0.296 * w);
  const int edges[5] = {x0, x1, x2, x3 - 1, x4};
  for (int i = 0; i < 4; ++i) {
    const int left = i == 3 ? x3 - 1 : edges[i];
    const int right = i == 3 ? x4 : (i == 2 ? x3 : edges[i + 1]);
    c[static_cast<size_t>(i)].screenRect = RecordRect{left, top, right, bottom};
  }
  return c;
}

int CurvePageSource::PrintTrackHeaders(QPainter& dc, const PrintSettings& s, int y) {
  const int th = TextHeight(s);
  const int rowHeight = Trunc(2.5 * th);
  const int mm = DotsOfMm(s, 1.0);
  const std::vector<TrackRecord> cols = PrintColumns(tracks_, s, y, y + rowHeight);
  for (const CurveRecord& c : curves_) {
    if (!c.headerFlag || c.firstTrack < 0 || c.firstTrack > kTrack3) continue;
    RecordRect b = CurveBox(c, cols);
    b.top = y + c.headerLine * rowHeight;
    b.bottom = b.top + rowHeight;
    b.left += mm;
    b.right -= mm;
    DrawTrackLegend(dc, ToQRect(b), th / 2, c, s);
  }
  return legendRows_() * rowHeight + rowHeight / 3;
}

PrintRows CurvePageSource::ReadPrintRows(PrintSettings& s, int rows) {
  const std::vector<CurveRecord>& curves = curves_;
  PrintRows out;
  out.firstDepth = s.printDepth;
  out.capacity = std::max(rows, 0);
  out.curves = static_cast<int>(curves.size());
  out.values =
      std::make_unique_for_overwrite<double[]>(static_cast<size_t>(out.curves) * static_cast<size_t>(out.capacity));
  out.minute.assign(static_cast<size_t>(out.capacity), 0);
  const double g = DotsPerRecord(s);
  const int step = Step(doc_);
  RowForming forming;
  // Each curve's sum of the records on the row being formed (dots per record
  // below 1), carried from block to block.
  std::vector<double> sums(curves.size(), 0.0);
  // Each curve's entry in a record's row (-1: none, the curve shows no value).
  std::vector<int> entry(curves.size(), -1);
  // The columns of the curves with a value, and where a record's value of each lies.
  std::vector<double*> columns;
  std::vector<const double*> values;
  columns.reserve(curves.size());
  values.reserve(curves.size());
  int entryWidth = -1;  // the row width entry was worked out for
  RowsBegin(out.capacity);
  // The printout's offsets stand where the processing reads them: at ints 7
  // to 22 of the settings block.
  std::array<int, 23> given{};
  std::copy(s.channelOffsets.begin(), s.channelOffsets.end(), given.begin() + 7);
  const int logMode = doc_.LogMode();
  const auto capacity = static_cast<size_t>(out.capacity);
  // What a block's records make of the rows is worked out first for all
  // curves (the rows, their depth and minute marks), then the rows are
  // filled curve by curve.
  constexpr int kBlockRecords = 256;
  // A block's, the first `used` (left as allocated: each is written before
  // it is read).
  int usesRoom = kBlockRecords;
  auto uses = std::make_unique_for_overwrite<RowUse[]>(kBlockRecords);
  // The records come processed a block at a time, each one depth step on:
  // by depth while a log recorded up is printed from its top; read on
  // otherwise, logging down up to the window's last record out of the
  // processing delay (the reader's records past the end of the data hold
  // no reading).
  PrintRecordRun run;
  run.step = step;
  run.byDepth = direction_ == 1;
  run.endDepth = s.printEndDepth;
  run.stopsAtDepth = direction_ != 1 && logMode == kLogModeDown;
  run.stopDepth = printMax_;
  run.givenOffsets = direction_ == 1 ? std::span<const int>(given) : std::span<const int>();
  const int firstReadingDepth =
      logMode == kLogModeDown ? windowMin_ - (RowsShowNoReading() ? largestOffset_ * step : 0) : 0;
  while (out.count < rows) {
    if (blockNext_ >= block_.count) {
      run.firstDepth = s.printDepth;
      run.count = kBlockRecords;
      blockNext_ = 0;
      if (log_.ProcessPrintRecords(run, &block_) < 1) break;
      // A mark the log left to the document was raised by the one record read.
      if (doc_.TakeMinuteMark()) block_.marks[static_cast<size_t>(block_.count - 1)] = 1;
    }
    if (block_.width != entryWidth) {
      for (size_t i = 0; i < curves.size(); ++i) {
        const int ch = curves[i].physicalChannel;
        entry[i] = ch >= 1 && ch <= block_.width ? ch - 1 : -1;
      }
      entryWidth = block_.width;
    }
    int depth = s.printDepth;
    forming.count = out.count;
    forming.mark = minuteMark_;
    forming.longest = 0;
    if (block_.count > usesRoom) {
      usesRoom = block_.count;
      uses = std::make_unique_for_overwrite<RowUse[]>(static_cast<size_t>(usesRoom));
    }
    RowUse* use = uses.get();
    const std::uint8_t* const marks = block_.marks.data();
    while (blockNext_ < block_.count && forming.count < rows) {
      // The records from here on that make rows: none where this one lies
      // outside the rows (then it is passed over alone), else up to the
      // next that does, as far as it follows from the depth step.
      const long long rowDepth = depth;
      long long taken = block_.count - blockNext_;
      if (logMode == kLogModeUp) {
        if (rowDepth < printMin_ || rowDepth > printMax_)
          taken = 0;
        else if (step > 0)
          taken = std::min(taken, (printMax_ - rowDepth) / step + 1);
        else
          taken = 1;
      } else if (logMode == kLogModeDown) {
        // Logging down, the first records only fill the processing delay:
        // their rows lie above the first reading of the sensor highest on
        // the sonde (its offset above the window's start) and hold no
        // reading. The rows from there to the window's start hold that
        // sensor's first readings.
        if (rowDepth + step <= firstReadingDepth)
          taken = 0;
        else if (step <= 0)
          taken = 1;
      }
      if (taken == 0) {
        forming.mark = forming.mark || marks[blockNext_] != 0;
        ++blockNext_;
        depth += step;
        continue;
      }
      if (forming.count == 0 && forming.summed == 0) out.firstDepth = depth;
      const int to = blockNext_ + static_cast<int>(taken);
      const int next = g < 1 ? TakeRecords<true>(blockNext_, to, rows, g, marks, out.minute.data(), use, forming)
                             : TakeRecords<false>(blockNext_, to, rows, g, marks, out.minute.data(), use, forming);
      depth += (next - blockNext_) * step;
      blockNext_ = next;
    }
    minuteMark_ = forming.mark;
    const int count = forming.count;
    const int longest = forming.longest;
    const size_t used = static_cast<size_t>(use - uses.get());
    const int blockFirst = out.count;
    out.count = count;
    s.printDepth = depth;
    const std::span<const RowUse> blockUses(uses.get(), used);
    const double* const block = block_.values.data();
    if (g >= 1) {
      // A curve whose channel the log lacks takes no value from every record.
      columns.clear();
      values.clear();
      for (size_t i = 0; i < curves.size(); ++i) {
        double* column = out.values.get() + i * capacity;
        if (entry[i] >= 0) {
          columns.push_back(column);
          values.push_back(block + entry[i]);
        } else {
          FillRunsOfAtMost<1>(longest, &column, blockUses, out.capacity,
                              [](int, const RowUse&) { return std::numeric_limits<double>::quiet_NaN(); });
        }
      }
      FillCurveRuns(longest, columns, values, blockUses, out.capacity);
    } else {
      for (size_t i = 0; i < curves.size(); ++i) {
        double* const column = out.values.get() + i * capacity;
        if (entry[i] < 0) {
          for (const RowUse& u : blockUses)
            if (u.made != 0) column[u.first] = std::numeric_limits<double>::quiet_NaN();
          continue;
        }
        const double* const v = block + entry[i];
        double sum = sums[i];
        for (const RowUse& u : blockUses) {
          if (u.made == 0) {
            sum += v[u.at];
          } else {
            column[u.first] = (sum + v[u.at]) / (u.mean + 1);
            sum = 0.0;
          }
        }
        sums[i] = sum;
      }
    }
    // The block's rows all end at its last record.
    if (count > blockFirst) RowsMade(blockFirst, count - blockFirst);
  }
  return out;
}

void CurvePageSource::DrawGrid(QPainter& dc, const PrintSettings& s, const std::vector<TrackRecord>& cols, int top,
                               int rows, double topDepth) {
  const double g = DotsPerRecord(s);
  const double perDot = Step(doc_) / g;  // depth units one dot of paper stands for
  const double perMm = s.mmPerPixel > 0 ? perDot / s.mmPerPixel : perDot;
  const double perInch = s.inchPerPixel > 0 ? perDot / s.inchPerPixel : perDot;
  const QColor ink = s.colourDevice ? kPrintGrey : QColor(Qt::black);
  const int thick = std::max(3, DotsOfMm(s, 0.4));
  const int medium = std::max(2, DotsOfMm(s, 0.3));
  struct Spacing {
    double every;
    int width;
    bool dotted;
  };
  std::vector<Spacing> spacings;
  bool labels = true;
  double labelEvery = 0;
  if (doc_.LogMode() == kLogModeTime) {
    spacings = {{0.5 * perInch, thick, false}, {0.1 * perInch, 1, false}};
    labels = false;
  } else if (s.fitToPage) {
    labelEvery = FitLabelSpacing(doc_.Imperial() ? perInch : 10 * perMm);
    spacings = {{labelEvery, thick, false}, {labelEvery / 5, 1, false}};
  } else if (!doc_.Imperial()) {
    spacings = {{10 * perMm, thick, false}, {2 * perMm, 1, true}};
  } else if (s.scale == 240) {
    spacings = {{2.5 * perInch, thick, false}, {0.5 * perInch, medium, false}, {0.1 * perInch, 1, false}};
  } else {
    spacings = {{perInch, thick, false}, {0.2 * perInch, 1, false}};
  }
  if (labelEvery == 0) labelEvery = spacings[0].every;
  const double bottomDepth = topDepth + rows * perDot;
  auto yOf = [&](double depth) { return top + Trunc((depth - topDepth) / perDot + 0.5); };
  std::vector<int> taken;  // rows already holding a heavier line
  for (const Spacing& sp : spacings) {
    if (!(sp.every > 0)) continue;
    QPen pen(ink, sp.width);
    if (sp.dotted) {
      // A set dot every half millimetre.
      pen.setDashPattern({1.0, std::max(1.0, DotsOfMm(s, 0.5) - 1.0)});
    }
    pen.setCapStyle(Qt::FlatCap);
    dc.setPen(pen);
    for (double k = std::ceil(topDepth / sp.every); k * sp.every < bottomDepth; k += 1) {
      const int y = yOf(k * sp.every);
      if (std::find(taken.begin(), taken.end(), y) != taken.end()) continue;
      taken.push_back(y);
      for (int t : {kTrack1, kTrack2, kTrack3}) {
        const RecordRect& r = cols[static_cast<size_t>(t)].screenRect;
        dc.drawLine(r.left, y, r.right, y);
      }
    }
  }
  // Scale lines down the tracks.
  for (int t : {kTrack1, kTrack2, kTrack3}) {
    const TrackRecord& tr = cols[static_cast<size_t>(t)];
    const RecordRect& r = tr.screenRect;
    if (IsLogTrack(tr)) {
      for (const GridLine& line : GridOfTrack(curves_, cols, t).lines) {
        dc.setPen(QPen(ink, line.decade ? medium : 1));
        dc.drawLine(line.x, top, line.x, top + rows);
      }
    } else {
      for (int i = 1; i < 10; ++i) {
        const int x = r.left + Trunc((r.right - r.left) * i / 10.0 + 0.5);
        dc.setPen(QPen(ink, i == 5 ? medium : 1));
        dc.drawLine(x, top, x, top + rows);
      }
    }
  }
  if (!labels) return;
  const RecordRect& d = cols[kDepthTrackNumber].screenRect;
  QFont font = qv::print::PrintFont(dc, TextHeight(s));
  font.setWeight(QFont::Light);
  dc.setFont(font);
  dc.setPen(Qt::black);
  for (double k = std::ceil(topDepth / labelEvery); k * labelEvery < bottomDepth; k += 1) {
    const int y = yOf(k * labelEvery);
    // (+ 0.0: the label at depth 0 reads "0.00", never "-0.00")
    const QString text = QString::fromStdString(qv::FormatC("%.2lf", k * labelEvery / 1000.0 + 0.0));
    dc.drawText(QRect(d.left, y - TextHeight(s), d.right - d.left, 2 * TextHeight(s)), Qt::AlignCenter, text);
  }
}

void CurvePageSource::DrawMinuteMarks(QPainter& dc, const PrintSettings& s, const LogSectionArea& area,
                                      const RecordRect& dt, const PrintRows& rows) {
  // Minute marks at the depth track's left edge; those a page could not hold
  // come first on the next one.
  const int top = area.top;
  const int markHalf = s.mmPerPixel > 0 ? Trunc(0.75 / s.mmPerPixel) : 0;
  std::vector<int> pending;
  pending.swap(pendingMarks_);
  for (int y : pending) qv::print::DrawMarkerTriangle(&dc, dt.left, top + y, s.mmPerPixel);
  for (int r = 0; r < rows.count; ++r) {
    if (!rows.minute[static_cast<size_t>(r)]) continue;
    const int y = top + r;
    if (direction_ == 1 && y + markHalf > area.top + area.height)
      pendingMarks_.push_back(0);
    else
      qv::print::DrawMarkerTriangle(&dc, dt.left, y, s.mmPerPixel);
  }
}

LogSectionResult CurvePageSource::PrintLogSection(QPainter& dc, PrintSettings& s, const LogSectionArea& area) {
  LogSectionResult result;
  const PrintRows rows = ReadPrintRows(s, area.height);
  const double topDepth = rows.firstDepth;
  const int top = area.top;
  const int n = rows.count;
  const int bottom = top + n;
  std::vector<TrackRecord> cols = PrintColumns(tracks_, s, top, bottom);
  const QColor ink = s.colourDevice ? kPrintGrey : QColor(Qt::black);
  const int frame = std::max(3, DotsOfMm(s, 0.4));
  dc.save();
  dc.setBrush(Qt::NoBrush);

  // Frames.
  const RecordRect& t1 = cols[kTrack1].screenRect;
  const RecordRect& dt = cols[kDepthTrackNumber].screenRect;
  const RecordRect& t2 = cols[kTrack2].screenRect;
  const RecordRect& t3 = cols[kTrack3].screenRect;
  dc.setPen(QPen(ink, frame, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  if (s.continuousMode) {
    for (int x : {t1.left, t1.right, dt.right, t3.right}) dc.drawLine(x, top, x, bottom);
    if (area.firstLogPage || area.newFile) dc.drawLine(t1.left, top, t3.right, top);
  } else {
    dc.drawRect(QRect(QPoint(t1.left, top), QPoint(t1.right, bottom)));
    dc.drawRect(QRect(QPoint(dt.left, top), QPoint(dt.right, bottom)));
    dc.drawRect(QRect(QPoint(t2.left, top), QPoint(t3.right, bottom)));
  }
  if (n > 0) DrawGrid(dc, s, cols, top, n, topDepth);

  // Curves.
  const double dpi = s.inchPerPixel > 0 ? 1.0 / s.inchPerPixel : 300.0;
  int thin = Trunc(dpi * 0.01 + 0.5);
  if (thin < 2) thin = 1;
  int thickPen = Trunc(dpi * 0.02 + 0.5);
  if (thickPen < 3) thickPen = 2;
  std::vector<CurveRecord>& curves = curves_;
  if (lastX_.size() != curves.size()) lastX_.assign(curves.size(), std::numeric_limits<int>::min());
  PainterLineDevice device(dc);
  for (size_t i = 0; i < curves.size() && n > 0; ++i) {
    CurveRecord& c = curves[i];
    if (!c.headerFlag || c.firstTrack < 0 || c.firstTrack > kTrack3 || c.firstTrack == kDepthTrackNumber) continue;
    if (!PrintsAsCurve(c)) continue;
    const RecordRect box = CurveBox(c, cols);
    const bool log = IsLogTrack(cols[static_cast<size_t>(c.firstTrack)]);
    const PrintLineStyle style = PrintLineStyleOf(c.printLineStyle);
    CStyledLine line;
    line.SetStyle(&device, style.dashStyle, style.width > 1 ? thickPen : thin, s.colourDevice ? c.lineColour : 0);
    const bool wrap = g_bWrapCurves.load() != 0;
    auto valueAt = [&](int r) { return rows.Value(static_cast<int>(i), r); };
    const auto polylines = CurvePolylines(c, box, log, wrap, top, n, valueAt);
    const int w = box.right - box.left;
    auto bandAt = [&](int r) { return WrapOffset(CurveOffset(c, w, log, valueAt(r)), w).band; };
    line.BeginPath();
    bool first = true;
    for (const auto& pl : polylines) {
      if (pl.empty()) continue;
      // A curve goes on from where the last page left it, unless a file
      // begins here; when it wraps, through the edges of the band it left.
      if (first && !area.newFile && !area.firstLogPage && lastX_[i] != std::numeric_limits<int>::min() &&
          pl.front().y == top) {
        line.MoveTo(lastX_[i], top);
        const int band = bandAt(0);
        if (wrap && band != c.wrapBand) {
          const bool grew = band > c.wrapBand;
          const bool minLeft = c.scaleFlag != 0;
          line.LineTo((minLeft == grew) ? box.right + 1 : box.left - 1, top);
          line.MoveTo((minLeft == grew) ? box.left - 1 : box.right + 1, top);
        }
        line.LineTo(pl.front().x, pl.front().y);
      } else {
        line.MoveTo(pl.front().x, pl.front().y);
      }
      first = false;
      for (size_t k = 1; k < pl.size(); ++k) line.LineTo(pl[k].x, pl[k].y);
    }
    // Where the next page takes the curve up: its last row's place and band,
    // when the page's last row holds a value.
    lastX_[i] = std::numeric_limits<int>::min();
    if (!polylines.empty() && !polylines.back().empty() && polylines.back().back().y == top + n - 1) {
      lastX_[i] = polylines.back().back().x;
      c.wrapBand = bandAt(n - 1);
    }
    line.StrokePath();
  }

  DrawMinuteMarks(dc, s, area, dt, rows);
  dc.restore();

  const bool ended = n < area.height;
  if (ended && s.continuousMode) {
    dc.save();
    dc.setPen(QPen(ink, frame));
    dc.drawLine(t1.left, bottom, t3.right, bottom);
    dc.restore();
  }
  result.goesOn = !ended;
  result.rows = n;
  result.dataEnd = bottom;
  result.left = t1.left;
  result.right = t3.right;
  return result;
}

}  // namespace qv::logview

namespace qv::logview {

bool CanPrintLog(PrintableLog* log) {
  return qv::print::LogPagePrinter::CanPrint(log != nullptr, log ? log->LogState() : 0, log && log->IsLive());
}

void PrintLogPages(qv::print::LogPagePrinter* printer, QWidget* window) {
  if (printer) qv::print::PrintLogPages(*printer, window);
}

void InstallPagePrintCommands(qv::View& view, std::function<qv::print::LogPagePrinter*()> printer,
                              std::function<PrintableLog*()> log) {
  auto enabled = [log](qv::CmdUI& ui) { ui.Enable(CanPrintLog(log())); };
  view.OnCommand(kPrintCommand, [&view, printer, log] {
    if (CanPrintLog(log())) PrintLogPages(printer(), view.window());
  });
  view.qv::CommandTarget::OnUpdate(kPrintCommand, enabled);
  view.OnCommand(kPrintPreviewCommand, [&view, printer, log] {
    if (!CanPrintLog(log())) return;
    if (qv::print::LogPagePrinter* p = printer()) qv::print::RunPrintPreview(*p, p->Printer(), view.window());
  });
  view.qv::CommandTarget::OnUpdate(kPrintPreviewCommand, enabled);
}

}  // namespace qv::logview
