// The curve view's pages of a recorded log: the log is read again from its
// files through the engine's replay and print-time processing and laid out by
// the page model, on a recording page device (a table of layouts) and through
// the print loop to a PDF read back with poppler-utils.
#include "logview/print_pages.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <bit>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>

#include "curveview/curveview.h"
#include "header/header.h"
#include "logdoc/document/print_log.h"
#include "platform/text/msgbox.h"
#include "print/page/page_model.h"
#include "print/page/print_dialog.h"
#include "print/page/print_settings.h"
#include "tests/curveview/recorded_log.h"
#include "tests/print/page/recording_device.h"
#include "tests/support/qt_app.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_files.h"

namespace {

using qvtest::RunTool;

using namespace qv::print;
using qvtest::FileSpec;

// A recorded log in a fresh folder of the running test.
struct TestLog : qvtest::RecordedLog {
  TestLog(const std::string& area, std::vector<FileSpec> files, int logMode = 12)
      : qvtest::RecordedLog((qvtest::App(), qv::test::TempDir(area)), std::move(files), logMode) {}
};

// A page device that records what each page drew.
class PageDevice : public qvtest::RecordingPrintDevice {
 public:
  using RecordingPrintDevice::RecordingPrintDevice;
  // The texts of page P (from 1).
  std::vector<QString> TextsOf(size_t p) {
    const auto& all = Drawn().texts;
    const size_t from = textsAtPage[p - 1], to = p < textsAtPage.size() ? textsAtPage[p] : all.size();
    std::vector<QString> out;
    for (size_t i = from; i < to; ++i) out.push_back(all[i].text);
    return out;
  }
  size_t Count(const QString& text) { return Drawn().Texts(text).size(); }
  std::vector<std::string> pages;
  std::vector<size_t> textsAtPage;

 protected:
  void PageStarted(int orientation) override {
    pages.push_back(orientation == 2 ? "landscape" : "portrait");
    textsAtPage.push_back(Drawn().texts.size());
  }
};

// One job of the view's page printer on a page device, as the preview runs it.
std::vector<unsigned> RunJob(TestLog& log, PageDevice& device, const std::function<void(PrintSettings&)>& set) {
  LogPagePrinter& printer = *log.view.PagePrinter();
  PrintInfo info;
  info.preview = true;
  EXPECT_TRUE(printer.OnPreparePrinting(info));
  set(printer.Settings());
  qv::MessageRecorder boxes;
  PrintCopy(printer, device, info, nullptr, "job", PrintJobHooks{}, false);
  return boxes.Ids();
}

void PageMode(PrintSettings& s) {
  s.headerPage = 0;
  s.continuousMode = 0;
  s.formMarks = 0;
}

// Every record of the replay window the reader delivers, from its start.
int ReplayRecords(TestLog& log) {
  int n = 0;
  while (log.engine.ReadReplayRecord() && n < 100000) ++n;
  return n;
}

TEST(CurveViewPages, Layouts) {
  struct Case {
    const char* name;
    std::vector<FileSpec> files;
    std::function<void(PrintSettings&)> set;
    std::vector<std::string> pages;
    std::function<void(TestLog&, PageDevice&)> check;
    int logMode = 12;
    bool imperial = false;
  };
  const std::vector<Case> cases = {
      {"heading, then calibration details without a calibration",
       {{600, 0}},
       [](PrintSettings& s) {
         s.continuousMode = 0;
         s.calibrationDetails = 1;
       },
       {"landscape", "portrait", "portrait"},
       [](TestLog& log, PageDevice& d) {
         EXPECT_EQ(log.view.PagePrinter()->Settings().firstLogPage, 2);
         EXPECT_EQ(d.Count("CALIBRATION CONSTANTS"), 0u);
         EXPECT_EQ(d.Count("Page 2"), 1u);
         EXPECT_EQ(d.Count("Page 3"), 1u);
         EXPECT_EQ(d.Count("END OF LOG"), 1u);
         // Depth labels every 2 m (1 cm of paper at 1:200) down the depth track.
         EXPECT_EQ(d.Count("2.00"), 1u);
         EXPECT_EQ(d.Count("58.00"), 1u);
         const auto page2 = d.TextsOf(2);
         EXPECT_NE(std::find(page2.begin(), page2.end(), "GR  CPS"), page2.end());
         EXPECT_FALSE(d.Drawn().paths.empty()) << "the curves";
       }},
      {"continuous mode",
       {{600, 0}},
       [](PrintSettings& s) {
         s.headerPage = 0;
         s.formMarks = 0;
         s.continuousMode = 1;
       },
       {"portrait", "portrait"},
       [](TestLog&, PageDevice& d) {
         EXPECT_EQ(d.Count("Page 1") + d.Count("Page 2"), 0u);
         EXPECT_EQ(d.Count("GR  CPS"), 2u);  // the top row and the closing row
       }},
      {"two chained files on one page",
       {{100, 0}, {100, 10000}},
       PageMode,
       {"portrait"},
       [](TestLog&, PageDevice& d) {
         EXPECT_EQ(d.Count("END OF LOG"), 2u);
         EXPECT_EQ(d.Count("4.00"), 1u);   // the first file
         EXPECT_EQ(d.Count("16.00"), 1u);  // the second
       }},
      {"two chained files on separate pages",
       {{100, 0}, {100, 10000}},
       [](PrintSettings& s) {
         PageMode(s);
         s.separatePages = 1;
       },
       {"portrait", "portrait"},
       [](TestLog&, PageDevice& d) {
         const auto page2 = d.TextsOf(2);
         EXPECT_NE(std::find(page2.begin(), page2.end(), "16.00"), page2.end());
       }},
      {"a log recorded up, read by depth from its top",
       {{300, 30000}},
       PageMode,
       {"portrait"},
       [](TestLog&, PageDevice& d) {
         EXPECT_EQ(d.Count("0.00"), 7u) << "the scale ends of both header rows and the depth label";
         EXPECT_EQ(d.Count("-0.00"), 0u);
         EXPECT_EQ(d.Count("28.00"), 1u);
         EXPECT_EQ(d.Count("END OF LOG"), 1u);
         // The file's shallowest record prints at its own depth: the curves
         // begin at the top of the log, above the 2 m label.
         ASSERT_FALSE(d.Drawn().paths.empty());
         double top = 1e9;
         for (const auto& [path, pen] : d.Drawn().paths)
           if (path.boundingRect().height() > 0) top = std::min(top, path.boundingRect().top());  // not a header rule
         EXPECT_LT(top, d.Drawn().Texts("2.00").front().origin.y());
       },
       11},
      {"feet at 1:240: labels every 50 ft",
       {{600, 0}},
       [](PrintSettings& s) {
         PageMode(s);
         s.scale = 240;
       },
       {"portrait"},
       [](TestLog&, PageDevice& d) {
         EXPECT_EQ(d.Count("50.00"), 1u);
         EXPECT_EQ(d.Count("10.00"), 0u);
       },
       12,
       true},
      {"feet at 1:200: labels every 200 inches",
       {{600, 0}},
       PageMode,
       {"portrait"},
       [](TestLog&, PageDevice& d) {
         EXPECT_EQ(d.Count("16.67"), 1u);
         EXPECT_EQ(d.Count("33.33"), 1u);
       },
       12,
       true},
      {"a time log has no depth labels",
       {{300, 0}},
       PageMode,
       {"portrait"},
       [](TestLog&, PageDevice& d) {
         EXPECT_EQ(d.Count("0.00") + d.Count("2.00"), 6u) << "only the scale ends of the two header rows";
         EXPECT_FALSE(d.Drawn().paths.empty()) << "the curves";
       },
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestLog log("curve_pages", c.files, c.logMode);
    ASSERT_TRUE(log.opened);
    log.engine.Setup().imperial = c.imperial;
    PageDevice device(300, 2480, 3508);
    const auto shown = RunJob(log, device, c.set);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 33600u), 0);
    EXPECT_EQ(device.pages, c.pages);
    c.check(log, device);
    // The replay goes on afterwards over its whole window, from the start,
    // with the records that carry the last values out (a time log's as many
    // as its processing holds a reading).
    EXPECT_EQ(ReplayRecords(log),
              c.files[0].records + (c.logMode == 10 ? log.engine.Processor()->LongestDelay() : 51));
  }
}

TEST(CurveViewPages, TrailerThatDoesNotFitGoesAloneOnTheNextPage) {
  // Logs a record longer each, until the closing row still fits below the
  // data and the trailer box does not.
  bool found = false;
  for (int n = 380; n < 470 && !found; ++n) {
    TestLog log("curve_trailer", {{n, 0}});
    PageDevice device(300, 2480, 3508);
    RunJob(log, device, PageMode);
    if (device.pages.size() != 2 || device.Count("GR  CPS") != 2) continue;
    found = true;
    const auto page2 = device.TextsOf(2);
    EXPECT_NE(std::find(page2.begin(), page2.end(), "END OF LOG"), page2.end());
    EXPECT_EQ(std::find(page2.begin(), page2.end(), "GR  CPS"), page2.end()) << "the trailer alone";
  }
  EXPECT_TRUE(found);
}

TEST(CurveViewPages, FitToPageChoosesTheScaleAndAnImpossibleLayoutStops) {
  {
    // 500 m at 600 dpi; the header row takes 276 dots, leaving 5905 (250 mm).
    TestLog log("curve_fit", {{5000, 0}});
    PageDevice device(600, 4961, 6181);
    const auto shown = RunJob(log, device, [](PrintSettings& s) {
      s.headerPage = 0;
      s.formMarks = 0;
      s.continuousMode = 1;
      s.fitToPage = 1;
    });
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(log.view.PagePrinter()->Settings().scale, 2010);
    EXPECT_EQ(device.pages.size(), 1u);
    // 1 cm of paper holds 20.1 m: labels every 40 m.
    EXPECT_EQ(device.Count("40.00"), 1u);
    EXPECT_EQ(device.Count("480.00"), 1u);
    EXPECT_EQ(device.Count("20.00"), 0u);
  }
  {
    TestLog log("curve_impossible", {{50, 0}});
    PageDevice device(300, 2480, 300);  // no room below the header row and page number
    const auto shown = RunJob(log, device, PageMode);
    EXPECT_LE(device.pages.size(), 2u);
    EXPECT_EQ(shown, std::vector<unsigned>{33600});
    EXPECT_EQ(ReplayRecords(log), 50 + 51);
  }
}

// ---- through the print command's loop to a PDF, read back with poppler-utils

// The x and y (points) of the first word WORD on PAGE in pdftotext -bbox output.
bool WordAt(const std::string& bbox, int page, const std::string& word, double* x, double* y) {
  size_t at = 0;
  for (int i = 0; i < page; ++i) at = bbox.find("<page ", at + 1);
  const size_t end = bbox.find("</page>", at);
  const QRegularExpression re(QString::fromStdString(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">" + word + "</word>"));
  const auto m = re.match(QString::fromStdString(bbox.substr(at, end - at)));
  if (!m.hasMatch()) return false;
  *x = m.captured(1).toDouble();
  *y = m.captured(2).toDouble();
  return true;
}

// ---- the rows a printout reads, a page at a time

// The log as a printout reads it one record at a time: every call forwarded,
// but records are processed singly, as the per-record operations give them.
class OneByOne : public qv::logview::PrintableLog {
 public:
  explicit OneByOne(qv::logview::PrintableLog& log) : log_(log) {}
  int LogState() const override { return log_.LogState(); }
  bool IsLive() const override { return log_.IsLive(); }
  bool FollowChain() const override { return log_.FollowChain(); }
  int ReplayEndDepth() const override { return log_.ReplayEndDepth(); }
  const HeaderInfo* PrintHeader() const override { return log_.PrintHeader(); }
  const TrailerText* PrintTrailer() const override { return log_.PrintTrailer(); }
  std::string DataPath() const override { return log_.DataPath(); }
  const CalibrationArray* Calibrations() const override { return log_.Calibrations(); }
  bool SaveWellInfo(int mode) override { return log_.SaveWellInfo(mode); }
  bool ReopenReplay() override { return log_.ReopenReplay(); }
  bool StartPrintReplay(qv::logview::PrintReplayWindow* w) override { return log_.StartPrintReplay(w); }
  void SetPrintDepthWindow(int offset) override { log_.SetPrintDepthWindow(offset); }
  bool ReadReplayRecord() override { return log_.ReadReplayRecord(); }
  bool SeekReplay(int depth) override { return log_.SeekReplay(depth); }
  std::span<const double> ProcessPrintRecord(std::span<const int> offsets) override {
    return log_.ProcessPrintRecord(offsets);
  }
  void EndPrintReplay() override { log_.EndPrintReplay(); }

 private:
  qv::logview::PrintableLog& log_;
};

// Every row of a printout read PIECE rows at a time (as pages of that
// height read them): each value's bits, the minute flags and each piece's
// first depth.
// The print settings of an A4 page at 300 dots an inch.
PrintSettings A4Settings() {
  PrintSettings s;
  InitPrintSettings(&s);
  PrinterCaps caps;
  caps.logPixelsX = caps.logPixelsY = 300;
  caps.horzRes = caps.physicalWidth = 2480;
  caps.vertRes = caps.physicalHeight = 3508;
  ComputePageGeometry(s, caps, false);
  return s;
}

struct ReadRows {
  std::vector<std::uint64_t> values;
  std::vector<std::uint8_t> minute;
  std::vector<int> firstDepths;
  bool operator==(const ReadRows&) const = default;
};
ReadRows ReadInPieces(qv::logview::CurvePageSource& source, int scale, int piece) {
  PrintSettings s = A4Settings();
  s.scale = scale;
  source.BeginReplay(s, false);
  ReadRows all;
  for (int pages = 0; pages < 100000; ++pages) {
    const qv::logview::PrintRows r = source.ReadPrintRows(s, piece);
    all.firstDepths.push_back(r.firstDepth);
    for (int row = 0; row < r.count; ++row) {
      all.minute.push_back(r.minute[static_cast<size_t>(row)]);
      for (int c = 0; c < r.curves; ++c) all.values.push_back(std::bit_cast<std::uint64_t>(r.Value(c, row)));
    }
    if (r.count < piece) break;
  }
  source.EndReplay();
  return all;
}
ReadRows ReadInPieces(TestLog& log, qv::logview::PrintableLog& printable, int scale, int piece) {
  qv::logview::CurvePageSource source(log.view, *log.doc, printable);
  return ReadInPieces(source, scale, piece);
}

// Records are read and processed for a printout a block at a time (logging
// down, runs of them straight from the reader's read-ahead); a page that
// ends within a block leaves the rest to the next page. Whatever the page
// height, logging up (by depth, with the printout's offsets) or down, with
// filters or without, at the usual rate or another, several rows a record
// or several records a row: the rows are those of a record-by-record reading.
TEST(CurveViewPages, RowsOfBlocksAsOfSingleRecords) {
  for (const int mode : {12, 11}) {
    for (const bool filtered : {true, false}) {
      const int rate = filtered ? 50 : 40;
      TestLog log("curve_rows_blocks", {{900, mode == 11 ? 90000 : 0, rate}}, mode);
      ASSERT_TRUE(log.opened);
      // Sensors above the sonde's bottom, and filters.
      auto& f = log.engine.Setup().channelFilters;
      f[1].OffsetCopy = f[1].Offset = 40;
      f[2].OffsetCopy = f[2].Offset = 20;
      if (filtered) {
        f[0].FilterType = 2;
        f[0].FilterWidth = 5;
        f[2].FilterType = 1;
        f[2].FilterWidth = 3;
      }
      ASSERT_TRUE(log.engine.InitialiseLog(0, 10));
      OneByOne single(*log.doc->Printable());
      for (const int scale : {200, 1000, 5000}) {
        for (const int piece : {1, 7, 500}) {
          const ReadRows blocks = ReadInPieces(log, *log.doc->Printable(), scale, piece);
          const ReadRows records = ReadInPieces(log, single, scale, piece);
          EXPECT_GT(blocks.minute.size(), 0u);
          EXPECT_TRUE(blocks == records) << "mode " << mode << (filtered ? " filtered" : "") << " scale " << scale
                                         << " piece " << piece;
        }
      }
    }
  }
}

// The log's blocks as the printout is handed them, each record kept with
// its depth, row and mark, and the reader's window of the last start.
class HandedRecords : public OneByOne {
 public:
  struct Record {
    int depth;
    std::vector<double> row;
    bool mark;
  };
  explicit HandedRecords(qv::logview::PrintableLog& log) : OneByOne(log), log_(log) {}
  bool StartPrintReplay(qv::logview::PrintReplayWindow* w) override {
    const bool open = log_.StartPrintReplay(w);
    window = *w;
    return open;
  }
  int ProcessPrintRecords(const qv::logview::PrintRecordRun& run, qv::logview::PrintRecordBlock* out) override {
    const int n = log_.ProcessPrintRecords(run, out);
    for (int k = 0; k < n; ++k) {
      const std::span<const double> row = out->Row(k);
      records.push_back({run.firstDepth + k * run.step, {row.begin(), row.end()}, out->marks[size_t(k)] != 0});
    }
    return n;
  }
  std::vector<Record> records;
  qv::logview::PrintReplayWindow window;

 private:
  qv::logview::PrintableLog& log_;
};

// The rows of a printout of CURVES made plainly from the records it was
// handed, record by record and row by row, PIECE rows at a time: each piece
// starts its dots anew; a record adds its dots per record G, and fills the
// rows up to the rounded total with its value (G of 1 or more), or joins the
// records whose mean the next row takes. Records before the first reading of
// the highest sensor (logging down) and outside the counter's depths widened
// by it (logging up) make no row.
ReadRows PlainRows(const std::vector<HandedRecords::Record>& records, const std::vector<CurveRecord>& curves,
                   int logMode, const qv::logview::PrintReplayWindow& w, int highest, int step, double g, int piece) {
  ReadRows all;
  size_t next = 0;
  bool mark = false;
  int depth = records.empty() ? 0 : records[0].depth;  // the next record's
  for (;;) {
    double total = 0;
    int made = 0, rounded = 0, summed = 0, count = 0;
    std::vector<double> sums(curves.size(), 0.0);
    int firstDepth = depth;
    for (; next < records.size() && count < piece; ++next) {
      const HandedRecords::Record& r = records[next];
      depth = r.depth + step;
      mark = mark || r.mark;
      if (logMode == 11 && (r.depth < w.minDepth - highest || r.depth > w.maxDepth)) continue;
      if (logMode == 12 && r.depth + step <= w.minDepth - highest) continue;
      if (count == 0 && summed == 0) firstDepth = r.depth;
      auto value = [&](size_t c) {
        const int ch = curves[c].physicalChannel;
        return ch >= 1 && ch <= int(r.row.size()) ? r.row[size_t(ch - 1)] : std::nan("");
      };
      total += g;
      int rows = 0;
      if (g < 1) {
        if (int(total + 0.5) > rounded) {
          rounded = int(total + 0.5);
          rows = 1;
        }
      } else {
        rows = std::min(int(total + 0.5) - made, piece - count);
        if (rows < 1) continue;
        made += rows;
      }
      for (int k = 0; k < rows; ++k) {
        all.minute.push_back(k == 0 && mark ? 1 : 0);
        for (size_t c = 0; c < curves.size(); ++c) {
          const double v = g < 1 ? (sums[c] + value(c)) / (summed + 1) : value(c);
          all.values.push_back(std::bit_cast<std::uint64_t>(v));
        }
      }
      if (rows > 0) {
        mark = false;
        summed = 0;
        std::fill(sums.begin(), sums.end(), 0.0);
      } else {
        ++summed;
        for (size_t c = 0; c < curves.size(); ++c) sums[c] += value(c);
      }
      count += rows;
    }
    all.firstDepths.push_back(firstDepth);
    if (count < piece) break;
  }
  return all;
}

// The rows a printout forms from its records are those the plain reading
// above makes of the same records, bit for bit: logging up, down and in
// time, a row a record and more, several records a row, pages of one row,
// a few and many, with sensors above the sonde's bottom (rows with no
// reading yet), a curve whose channel the log lacks, one to six curves
// with a value, filters and another rate.
TEST(CurveViewPages, RowsAreThoseOfAPlainReadingOfTheRecords) {
  struct Case {
    int logMode;
    int rate;
    bool filtered;
  };
  for (const Case& c :
       {Case{12, 50, false}, Case{11, 50, false}, Case{10, 50, false}, Case{12, 40, true}, Case{11, 25, true}}) {
    TestLog log("curve_rows_plain", {{700, c.logMode == 11 ? 90000 : 0, c.rate}}, c.logMode);
    ASSERT_TRUE(log.opened);
    auto& f = log.engine.Setup().channelFilters;
    f[1].OffsetCopy = f[1].Offset = 40;
    f[2].OffsetCopy = f[2].Offset = 20;
    if (c.filtered) {
      f[0].FilterType = 2;
      f[0].FilterWidth = 5;
    }
    ASSERT_TRUE(log.engine.InitialiseLog(0, 10));
    // The view's three curves, one on a channel a six-channel log lacks,
    // and the log's other three channels.
    std::vector<CurveRecord> curves = log.view.Curves();
    for (const int channel : {9, 4, 5, 6}) {
      curves.push_back(curves[0]);
      curves.back().physicalChannel = channel;
    }
    std::vector<TrackRecord> tracks;
    for (int i = 0; i < 4; ++i) tracks.emplace_back();
    const int step = log.engine.Setup().depthStep;
    const int highest = qv::OffsetToSteps(40, false, step) * step;
    // Dots per record from 11.8 down to 0.24 (a time log's 1.5 whatever the scale).
    for (const int scale : {100, 150, 170, 200, 300, 1000, 5000}) {
      for (const int piece : {1, 7, 500, 5000}) {
        for (const size_t shown : {1, 2, 5, 7}) {
          std::vector<CurveRecord> some(curves.begin(), curves.begin() + static_cast<std::ptrdiff_t>(shown));
          HandedRecords handed(*log.doc->Printable());
          qv::logview::CurvePageSource source(
              some, tracks, [] { return 1; }, *log.doc, handed);
          const ReadRows got = ReadInPieces(source, scale, piece);
          PrintSettings s = A4Settings();
          s.scale = scale;
          const ReadRows plain =
              PlainRows(handed.records, some, c.logMode, handed.window, highest, step, source.DotsPerRecord(s), piece);
          ASSERT_GT(got.values.size(), 0u);
          EXPECT_TRUE(got == plain) << "mode " << c.logMode << " rate " << c.rate << " scale " << scale << " piece "
                                    << piece << " curves " << shown << ": " << got.values.size() << " values, plainly "
                                    << plain.values.size();
        }
      }
    }
  }
}

// The channel display shows the newest values of the replay; a printout
// reads the log again, and leaves them as they were.
TEST(CurveViewPages, PrintingLeavesTheChannelDisplayAlone) {
  TestLog log("curve_print_display", {{300, 0}});
  ASSERT_TRUE(log.opened);
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(log.engine.ReadReplayRecord());
    log.engine.ProcessRecord(false);
  }
  std::array<double, 12> raw{}, cal{}, user{};
  log.engine.LatestValues(raw.data(), cal.data(), user.data());
  EXPECT_EQ(raw[0], 39.0);  // the 40th record's saw-tooth
  PageDevice device(300, 2480, 3508);
  RunJob(log, device, PageMode);
  ASSERT_FALSE(device.pages.empty());
  std::array<double, 12> raw2{}, cal2{}, user2{};
  log.engine.LatestValues(raw2.data(), cal2.data(), user2.data());
  EXPECT_EQ(raw2, raw);
  EXPECT_EQ(cal2, cal);
  EXPECT_EQ(user2, user);
}

// A live log has no replay of its files: before REC nothing is recorded, and
// paused or stopped its recording is printed by replaying it. The command is
// off, and running it anyway shows no box and makes no job.
// Logged down, every channel waits for the sensor at the sonde's top: a
// metre-long sonde at a centimetre's step holds a reading 126 records in the
// processing, beyond the replay's usual carry of 51 past the data. The
// printout reads on until the last reading of the log has come through. A
// log recorded against time has no depth window; its printout too reads on
// past the data until its last readings are out of the delay.
TEST(CurveViewPages, LoggedDownThePrintoutHoldsEveryReadingOfTheLog) {
  qvtest::App();
  for (const int logMode : {12, 10}) {
    SCOPED_TRACE(logMode);
    qvtest::RecordedLog log(qv::test::TempDir("every_reading"), {{300, 10000}}, logMode, 10);
    ASSERT_TRUE(log.opened);
    qv::logview::PrintableLog& print = *log.doc->Printable();
    qv::logview::PrintReplayWindow w;
    ASSERT_TRUE(print.StartPrintReplay(&w));
    int readings = 0, rows = 0;
    while (print.ReadReplayRecord() && rows < 100000) {
      ++rows;
      const std::span<const double> row = print.ProcessPrintRecord({});
      if (!row.empty() && std::isfinite(row[0])) ++readings;
    }
    print.EndPrintReplay();
    EXPECT_EQ(readings, 300) << rows << " rows";
  }
}

// Logged up, a sensor 40 cm above the counter reads 40 cm above the
// counter's shallow end, and a printout, which runs from the top down, holds
// those readings as the view does: each channel's first and last printed
// reading lie at its first and last reading's depth (the counter ran 20.00 to
// 17.01 m; the sensors sit 0 and 40 cm above it).
TEST(CurveViewPages, LoggedUpThePrintoutHoldsEveryChannelsReadings) {
  qvtest::App();
  qvtest::RecordedLog log(qv::test::TempDir("up_readings"), {{300, 20000}}, 11, 10);
  ASSERT_TRUE(log.opened);
  auto& f = log.engine.Setup().channelFilters;
  f[1].OffsetCopy = f[1].Offset = 40;
  ASSERT_TRUE(log.engine.InitialiseLog(0, 10));
  qv::logview::CurvePageSource source(log.view, *log.doc, *log.doc->Printable());
  PrintSettings s = A4Settings();
  s.mmPerPixel = 1;
  s.scale = 10;  // a row a record
  source.BeginReplay(s, false);
  const qv::logview::PrintRows rows = source.ReadPrintRows(s, 100000);
  source.EndReplay();
  struct Case {
    int curve;
    int first, last;  // depths of the channel's readings
  };
  for (const Case& c : {Case{0, 17010, 20000}, Case{1, 16610, 19600}}) {
    int first = -1, last = -1;
    for (int row = 0; row < rows.count; ++row)
      if (std::isfinite(rows.Value(c.curve, row))) {
        if (first < 0) first = row;
        last = row;
      }
    ASSERT_GE(first, 0) << "curve " << c.curve;
    EXPECT_NEAR(rows.firstDepth + 10 * first, c.first, 10) << "curve " << c.curve;
    EXPECT_NEAR(rows.firstDepth + 10 * last, c.last, 10) << "curve " << c.curve;
  }
}

TEST(CurveViewPages, ALiveLogIsNotPagePrinted) {
  qvtest::App();
  qv::SixChannelEngine live;  // a log of the unit until a replay initialises it
  ASSERT_TRUE(live.IsLive());
  qvtest::EngineDoc doc(live, false);
  CCurveView view;
  view.InitialiseFromDocument(&doc);
  qv::MessageRecorder boxes;
  for (int state : {qv::kStateReady, qv::kStatePaused, qv::kStateStop}) {
    live.SetReplayState(state);
    EXPECT_FALSE(view.OnUpdateFilePrint()) << state;
    view.OnFilePrint();
    view.OnFilePrintPreview();
  }
  EXPECT_TRUE(boxes.Shown().empty());
}

TEST(CurveViewPages, RecordedLogToPdf) {
  TestLog log("curve_pdf", {{600, 0}});
  ASSERT_TRUE(log.opened);
  const std::string out = qv::test::TempDir("curve_pdf_out");
  const std::string pdf = out + "/log.pdf";
  LogPagePrinter& printer = *log.view.PagePrinter();
  QPrinter& q = printer.Printer();
  q.setOutputFormat(QPrinter::PdfFormat);
  q.setResolution(300);
  q.setPageSize(QPageSize(QPageSize::A4));
  q.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  printer.SetDialogRunner([&](CQVPrintDlg& dlg) {
    if (!dlg.OnInitDialog()) return int(QDialog::Rejected);
    dlg.OptionsPage()->findChild<QCheckBox*>("continuousMode")->setChecked(false);
    dlg.accept();
    q.setOutputFileName(QString::fromStdString(pdf));
    return dlg.result();
  });
  qv::MessageRecorder boxes;  // the missing logo's box
  EXPECT_TRUE(log.view.OnUpdateFilePrint());
  log.view.OnFilePrint();
  const QString file = QString::fromStdString(pdf);
  const std::string info = RunTool("pdfinfo", {"-f", "1", "-l", "3", file});
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    1 size:  842 x 595 pts"), std::string::npos) << info;  // the heading turned
  EXPECT_NE(info.find("Page    2 size:  595 x 842 pts"), std::string::npos) << info;

  const PrintSettings& s = printer.Settings();
  const double dot = 72.0 / 300;
  const std::vector<TrackRecord> cols = qv::logview::CurvePageSource::PrintColumns(log.view.Tracks(), s, 0, 0);
  const std::string bbox = RunTool("pdftotext", {"-bbox", file, "-"});
  double x = 0, y = 0;
  EXPECT_TRUE(WordAt(bbox, 1, "COMPANY", &x, &y));
  EXPECT_TRUE(WordAt(bbox, 1, "Tremarin", &x, &y));
  // The legends in their tracks: GR in track 1, RES in track 2.
  double grY = 0, laterGrY = 0;
  ASSERT_TRUE(WordAt(bbox, 2, "GR", &x, &grY));
  EXPECT_GT(x, cols[0].screenRect.left * dot);
  EXPECT_LT(x, cols[0].screenRect.right * dot);
  ASSERT_TRUE(WordAt(bbox, 2, "RES", &x, &y));
  EXPECT_GT(x, cols[2].screenRect.left * dot);
  EXPECT_LT(x, cols[2].screenRect.right * dot);
  // A depth label centred in the depth track.
  ASSERT_TRUE(WordAt(bbox, 2, "2.00", &x, &y));
  EXPECT_GT(x, cols[1].screenRect.left * dot);
  EXPECT_LT(x, cols[1].screenRect.right * dot);
  // "Page 2" in the foot band; the first log page's header row 310 dots lower.
  ASSERT_TRUE(WordAt(bbox, 2, "Page", &x, &y));
  EXPECT_GT(y, (s.top + s.height - 72) * dot - 1);
  ASSERT_TRUE(WordAt(bbox, 3, "GR", &x, &laterGrY));
  EXPECT_NEAR(grY - laterGrY, 310 * dot, 0.5);

  const std::string fonts = RunTool("pdffonts", {file});
  const QRegularExpression emb(QStringLiteral("\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"),
                               QRegularExpression::MultilineOption);
  int embedded = 0;
  for (auto it = emb.globalMatch(QString::fromStdString(fonts)); it.hasNext(); ++embedded)
    EXPECT_EQ(it.next().captured(1), "yes") << fonts;
  EXPECT_GT(embedded, 0) << fonts;
  if (!RunTool("which", {"qpdf"}).empty()) {
    EXPECT_NE(RunTool("qpdf", {"--check", file}).find("No syntax or stream encoding errors"), std::string::npos);
  }

  // The grid: thick lines 1 cm (118 dots) apart down track 1, the first log
  // page's 310 dots lower than the next page's.
  const std::string png = out + "/p";
  RunTool("pdftoppm", {"-r", "300", "-f", "2", "-l", "3", "-gray", file, QString::fromStdString(png)});
  const QImage first(QString::fromStdString(png + "-2.pgm")), later(QString::fromStdString(png + "-3.pgm"));
  ASSERT_FALSE(first.isNull());
  // A column between two scale lines of track 3, clear of its curve.
  const int column = cols[3].screenRect.left + (cols[3].screenRect.right - cols[3].screenRect.left) * 75 / 100;
  auto darkRuns = [&](const QImage& img) {
    std::vector<int> ys;
    for (int yy = 1; yy < img.height(); ++yy)
      if (qGray(img.pixel(column, yy)) < 224 && qGray(img.pixel(column, yy - 1)) >= 224) ys.push_back(yy);
    return ys;
  };
  const std::vector<int> a = darkRuns(first), b = darkRuns(later);
  ASSERT_GT(a.size(), 6u);
  ASSERT_GT(b.size(), 6u);
  // Thick lines are 3 dots or more: find them by their width.
  auto thickStarts = [&](const QImage& img, const std::vector<int>& starts) {
    std::vector<int> out;
    for (int y0 : starts) {
      int h = 0;
      while (y0 + h < img.height() && qGray(img.pixel(column, y0 + h)) < 224) ++h;
      if (h >= 3 && h < 20) out.push_back(y0);
    }
    return out;
  };
  const std::vector<int> ta = thickStarts(first, a), tb = thickStarts(later, b);
  ASSERT_GT(ta.size(), 3u);
  ASSERT_GT(tb.size(), 3u);
  for (size_t i = 1; i < 10 && i + 1 < ta.size(); ++i) EXPECT_NEAR(ta[i + 1] - ta[i], 118, 2) << i;
  EXPECT_TRUE(boxes.Ids().size() <= 1u);
  // The GR curve runs down track 1 from the top of the data: a dark dot in
  // track 1 on every row a few grid lines down.
  const RecordRect& t1 = cols[0].screenRect;
  int rowsWithCurve = 0;
  for (int yy = ta[3]; yy < ta[3] + 200; ++yy) {
    for (int xx = t1.left + 5; xx < t1.right - 5; ++xx)
      if (qGray(first.pixel(xx, yy)) < 96) {
        ++rowsWithCurve;
        break;
      }
  }
  EXPECT_GT(rowsWithCurve, 190);
  // RES reads 50 throughout. Its first rows have not come through the depth
  // alignment yet: nothing is drawn there, not a line at 0 down the edge.
  const RecordRect& t2 = cols[2].screenRect;
  int darkAtTop = 0;
  for (int yy = ta[1] - 2; yy < ta[1] + 40; ++yy)
    for (int xx = t2.left - 3; xx < t2.left + 100; ++xx) darkAtTop += qGray(first.pixel(xx, yy)) < 96 ? 1 : 0;
  EXPECT_EQ(darkAtTop, 0);

  // The replay goes on afterwards from the start of its window.
  EXPECT_EQ(ReplayRecords(log), 600 + 51);
}

}  // namespace
