// The televiewer view's pages of a recorded two-file log, printed through
// the print command's loop to a PDF read back with poppler-utils: the
// strips' image sizes (pdfimages), the labels (pdftotext) and the pages
// (pdfinfo), with separate pages on and off and fitted to the page.
#include "tools/televiewer/bhtv_pages.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QProcess>
#include <QRegularExpression>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>

#include "header/header.h"
#include "header/section_access.h"
#include "platform/text/msgbox.h"
#include "print/page/page_model.h"
#include "print/page/print_dialog.h"
#include "tests/support/mark_judge.h"
#include "tests/support/qt_app.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_files.h"
#include "tests/tools/televiewer/btv_file.h"
#include "tools/televiewer/bhtv_view.h"

namespace {

using qvtest::RunTool;

using namespace qv::print;

constexpr int kStep = 10;      // 1 cm per sweep
constexpr int kFeetStep = 50;  // a count of a log in feet: a twentieth of a foot

// A televiewer file of RECORDS sweeps logged down from START: a fracture
// crosses the wall as a sinusoid every 100 sweeps (dark amplitude, long
// transit time), the rest of the wall is even. Each sweep moves a count the
// log's way, or by MOVES (counts, deeper positive) when given.
bool WriteBtv(const std::string& path, int records, int start, const std::string& chainTo, bool up,
              const std::vector<int>& moves = {}, int step = kStep) {
  qvtest::BtvLog log;
  log.moves = moves.empty() ? std::vector<int>(static_cast<std::size_t>(records), up ? -1 : 1) : moves;
  log.start = start;
  log.step = step;
  log.logMode = up ? 11 : 12;
  log.sample = [](int i, int j) {
    const double centre = 50 + 20 * std::sin(j * 2 * M_PI / 128);
    const bool dark = std::abs(i % 100 - centre) < 3;
    return static_cast<std::uint16_t>((dark ? 5 : 50) << 8 | (dark ? 110 : 30) << 1);
  };
  log.minute = [](int i) { return i % 200 == 0; };
  if (!qvtest::WriteBtvLog(path, log)) return false;
  TrailerText t;
  t.Text1 = "END OF LOG";
  if (!WriteTrailerText(path, &t)) return false;
  return chainTo.empty() || WriteChainTo(path, chainTo);
}

// A recorded televiewer log (files of the given sweep counts, chained) and
// its view.
struct TestLog {
  // AZIMUTH: the layout also holds the sonde's azimuth and inclination
  // curves (channels 3 and 4) in the amplitude's track, as its sonde file has them.
  // MOVES: the counts each sweep of a single file moves (deeper positive).
  // FIRST: the log's start depth; the replay window runs over the first file
  // from FROM to TO (the log's start and end when not given). STEP: a
  // count's thousandths of the unit (kFeetStep: a log in feet).
  TestLog(const std::string& area, std::vector<int> files, bool up = false, bool azimuth = false,
          const std::vector<int>& moves = {}, int first = 110000, std::optional<int> from = {},
          std::optional<int> to = {}, int step = kStep) {
    dir = qv::test::TempDir(area);
    int start = first;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string name = i == 0 ? "WELL" : "WELL" + std::to_string(i);
      const std::string next = i + 1 < files.size() ? "WELL" + std::to_string(i + 1) : "";
      written = WriteBtv(dir + "/" + name + ".BTV", files[i], start, next, up, moves, step) && written;
      start += (up ? -1 : 1) * files[i] * step;
    }
    if (!moves.empty()) files[0] = static_cast<int>(moves.size());
    int end = first;  // where the last sweep lies
    for (std::size_t i = 0; i < moves.size(); ++i)
      if (qv::TeleviewerFileRecord::MovesFromPrevious(i)) end += moves[i] * step;
    opened = written && qvtest::OpenBtvReplay(engine, dir, up ? 11 : 12, step, from.value_or(first),
                                              to.value_or(moves.empty() ? first + (up ? -1 : 1) * files[0] * step : end));
    std::vector<TrackRecord> tracks(3);
    tracks[0].type = 1;
    std::vector<CurveRecord> curves(2);
    for (int c = 0; c < 2; ++c) {
      curves[c].headerFlag = 1;
      curves[c].firstTrack = curves[c].lastTrack = c + 1;
      curves[c].physicalChannel = c + 1;
      curves[c].shortTitle = c == 0 ? "AMP" : "TT";
      curves[c].scaleMaximum = c == 0 ? 64 : 128;
    }
    for (int channel = 3; azimuth && channel <= 4; ++channel) {
      CurveRecord c = curves[0];
      c.physicalChannel = channel;
      c.shortTitle = channel == 3 ? "AZI" : "INC";
      curves.push_back(c);
    }
    view.resize(500, 400);
    view.SetLayout(std::move(tracks), std::move(curves));
    view.SetupLayout(step == kFeetStep, step);
    view.SetEngine(&engine);
    view.SetFollowChain([chain = files.size() > 1] { return chain; });
  }
  bool appReady = (qvtest::App(), true);  // before any widget
  std::string dir;
  bool written = true;
  bool opened = false;
  qv::TeleviewerEngine engine;
  CBHTVView view{600};
};

// Page mode at 300 dpi on A4 to PDF, settings as SET leaves them.
std::string PrintToPdf(TestLog& log, const std::string& name, const std::function<void(PrintSettings&)>& set) {
  const std::string pdf = log.dir + "/" + name + ".pdf";
  LogPagePrinter& printer = *log.view.PagePrinter();
  QPrinter& q = printer.Printer();
  q.setOutputFormat(QPrinter::PdfFormat);
  q.setResolution(300);
  q.setPageSize(QPageSize(QPageSize::A4));
  q.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  printer.SetDialogRunner([&](CQVPrintDlg& dlg) {
    if (!dlg.OnInitDialog()) return int(QDialog::Rejected);
    dlg.accept();
    PrintSettings& s = printer.Settings();
    s.headerPage = 0;
    s.continuousMode = 0;
    s.formMarks = 0;
    set(s);
    q.setOutputFileName(QString::fromStdString(pdf));
    return dlg.result();
  });
  qv::MessageRecorder boxes;
  EXPECT_TRUE(log.view.OnUpdateFilePrint());
  log.view.OnFilePrint();
  EXPECT_TRUE(boxes.Ids().empty());
  return pdf;
}

struct Image {
  int page, width, height;
};

std::vector<Image> Images(const std::string& pdf) {
  std::vector<Image> out;
  const QRegularExpression row(QStringLiteral("^\\s*(\\d+)\\s+\\d+\\s+\\w+\\s+(\\d+)\\s+(\\d+)"),
                               QRegularExpression::MultilineOption);
  for (auto it = row.globalMatch(QString::fromStdString(RunTool("pdfimages", {"-list", QString::fromStdString(pdf)})));
       it.hasNext();) {
    const auto m = it.next();
    out.push_back({m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()});
  }
  return out;
}

int Pages(const std::string& pdf) {
  const QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
  return re.match(QString::fromStdString(RunTool("pdfinfo", {QString::fromStdString(pdf)}))).captured(1).toInt();
}

// Paper rows a file of N sweeps takes at 0.25 mm a sweep.
int RowsOf(int n, const PrintSettings& s) {
  return static_cast<int>(n * (0.25 / s.mmPerPixel) + 0.5);
}

TEST(TeleviewerPages, AChainPrintsFileAfterFileOnTheSamePageOrOnSeparatePages) {
  if (RunTool("which", {"pdfimages"}).empty()) GTEST_SKIP() << "poppler-utils missing";
  for (const bool separate : {false, true}) {
    SCOPED_TRACE(separate ? "separate pages" : "one page");
    TestLog log(separate ? "btv_pages_separate" : "btv_pages_chain", {300, 200});
    ASSERT_TRUE(log.opened);
    const std::string pdf = PrintToPdf(log, "log", [&](PrintSettings& s) { s.separatePages = separate ? 1 : 0; });
    const PrintSettings& s = log.view.PagePrinter()->Settings();
    EXPECT_EQ(Pages(pdf), separate ? 2 : 1);
    // The job is named by the log's first data file.
    const QString info = QString::fromStdString(RunTool("pdfinfo", {QString::fromStdString(pdf)}));
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title: +WELL\\.BTV\n")))) << info.toStdString();
    // Two strips per file, 128 samples wide, a sweep 0.25 mm of paper: every
    // sweep of each file, its last one included.
    const int first = RowsOf(300, s), second = RowsOf(200, s);
    EXPECT_EQ(first, 886);
    std::vector<std::tuple<int, int, int>> got;
    for (const Image& i : Images(pdf)) got.emplace_back(i.page, i.width, i.height);
    const int page2 = separate ? 2 : 1;
    EXPECT_EQ(got, (std::vector<std::tuple<int, int, int>>{
                       {1, 128, first}, {1, 128, first}, {page2, 128, second}, {page2, 128, second}}));
    const std::string text = RunTool("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    for (const char* label : {"111.00", "112.00", "114.00", "AMP", "TT", "END OF LOG", "Page 1"})
      EXPECT_NE(text.find(label), std::string::npos) << label << "\n" << text;
    EXPECT_EQ(text.find("110.00"), std::string::npos) << "no row stands at the top depth";
    // Each file opens with the headers at the page's top and closes with them
    // below its data; on a shared page the second file's opening headers
    // stand over the first's.
    const QString all = QString::fromStdString(text);
    EXPECT_EQ(all.count(QStringLiteral("AMP")), separate ? 4 : 3) << text;
    EXPECT_EQ(all.count(QStringLiteral("END OF LOG")), 2) << text;
  }
}

TEST(TeleviewerPages, FittedToThePageALongLogMergesSweepsIntoRows) {
  if (RunTool("which", {"pdfimages"}).empty()) GTEST_SKIP() << "poppler-utils missing";
  // 5000 sweeps would take 1.25 m of paper: fitted, several share a row.
  TestLog log("btv_pages_fit", {5000});
  ASSERT_TRUE(log.opened);
  const std::string pdf = PrintToPdf(log, "fit", [](PrintSettings& s) { s.fitToPage = 1; });
  // The log fills the first page in chunks of at most 1000 rows; its
  // closing headers and trailer go on the next.
  EXPECT_EQ(Pages(pdf), 2);
  const auto images = Images(pdf);
  const PrintSettings& s = log.view.PagePrinter()->Settings();
  int rows = 0;
  for (std::size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(images[i].page, 1);
    EXPECT_LE(images[i].height, 1000);
    if (i % 2 == 0) rows += images[i].height;
  }
  EXPECT_GT(rows, s.height * 9 / 10);
  EXPECT_LT(rows, s.height);
  // Every whole metre is labelled, however many sweeps share a row.
  const std::string text = RunTool("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
  for (int m = 111; m < 160; ++m) EXPECT_NE(text.find(std::to_string(m) + ".00"), std::string::npos) << m;
  EXPECT_NE(text.find("END OF LOG"), std::string::npos);
}

// The rows a page source builds from the current record on, asked for
// CHUNK rows at a time until the log ends: each row's depth (counts below
// 1100 m) and minute mark.
struct PrintedRows {
  std::vector<int> depths;
  std::vector<int> marks;
  std::vector<int> labels;                // the whole metre of each labelled row, in paper order
  std::vector<int> thousandths;           // each row's depth as printed
  std::vector<std::size_t> labelledRows;  // the row of each label
};
PrintedRows BuildAll(qv::TeleviewerPageSource& source, double pixels, int chunk) {
  PrintedRows out;
  qv::TeleviewerPrintRows rows;
  for (int n = chunk; n == chunk;) {
    n = source.BuildPrintRows(chunk, pixels, rows);
    for (int i = 0; i < n; ++i) {
      const std::size_t at = static_cast<std::size_t>(i);
      out.depths.push_back((rows.depths[at] - 110000) / kStep);
      out.marks.push_back(rows.marks[at]);
      if (rows.labels[at] != qv::TeleviewerPrintRows::kNoLabel) {
        out.labels.push_back(rows.labels[at]);
        out.labelledRows.push_back(out.thousandths.size());
      }
      out.thousandths.push_back(rows.depths[at]);
    }
  }
  return out;
}

// The labels of ROWS, printed a row a sweep (UP: read back from the log's
// end), each on the sweep of its pass nearest its depth as the log ran
// (tests/support/mark_judge.h), and the judge's self-check: each label moved
// a count (STEP thousandths) and 0.1 m, down and up, seen.
void ExpectLabelsOnTheirNearestSweeps(const PrintedRows& rows, bool up, int step) {
  std::vector<double> counts;
  for (int d : rows.thousandths) counts.push_back(static_cast<double>(d) / step);
  if (up) std::reverse(counts.begin(), counts.end());
  std::vector<qvtest::PlacedMark> placed;
  for (std::size_t i = 0; i < rows.labels.size(); ++i)
    placed.push_back(
        {up ? counts.size() - 1 - rows.labelledRows[i] : rows.labelledRows[i], rows.labels[i] * 1000.0 / step});
  const bool feet = step == kFeetStep;
  // The marks' repeat distance, 45 cm, in counts; 0.1 m in counts.
  const double repeat = feet ? 30 : 45, tenth = feet ? 0.1 / 0.3048 / 0.05 : 10;
  const auto wait = static_cast<std::size_t>(qv::DepthMarker::kMarkWaitSweeps);
  for (const std::string& f : qvtest::MarkFaults(counts, placed, repeat, 0.5, wait)) ADD_FAILURE() << f;
  for (const std::string& f : qvtest::UnseenMarkMoves(counts, placed, repeat, 0.5, wait, 1.0, tenth))
    ADD_FAILURE() << f;
}

// Ten sweeps a count apart, at 3, 1/2 and 1/3 paper rows each and asked for
// in chunks: a record fills its share of rows even when a chunk's foot cuts
// it, and a merged row shows its last sweep; the log's last sweeps end the
// paper even inside a row not yet full.
TEST(TeleviewerPages, RowsMergeOrRepeatToThePapersScale) {
  TestLog log("btv_pages_rows", {10});
  ASSERT_TRUE(log.opened);
  qv::TeleviewerPageSource source(log.engine, log.view.Curves(), [] { return false; });
  PrintSettings s;
  InitPrintSettings(&s);
  std::vector<int> thrice;
  for (int i = 0; i < 30; ++i) thrice.push_back(i / 3);
  struct Case {
    double pixels;
    int chunk;
    std::vector<int> depths;  // of the sweep each row shows
    int firstMark;            // a merged row carries the mark of its last sweep
  } cases[] = {{3.0, 1000, thrice, 1},
               {3.0, 7, thrice, 1},
               {0.5, 1000, {0, 2, 4, 6, 8, 9}, 1},
               {0.5, 2, {0, 2, 4, 6, 8, 9}, 1},
               {1.0 / 3, 1000, {1, 4, 7, 9}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pixels) + " rows a sweep, " + std::to_string(c.chunk) + " rows a chunk");
    source.BeginReplay(s, false);
    EXPECT_EQ(s.printDepth, 110000);
    const PrintedRows rows = BuildAll(source, c.pixels, c.chunk);
    EXPECT_EQ(rows.depths, c.depths);
    ASSERT_FALSE(rows.marks.empty());
    EXPECT_EQ(rows.marks[0], c.firstMark);
  }
  // Amplitude rows are the samples themselves: the strip spans colours 0..63.
  source.BeginReplay(s, false);
  qv::TeleviewerPrintRows rows;
  ASSERT_GT(source.BuildPrintRows(10, 1.0, rows), 0);
  EXPECT_EQ(*std::max_element(rows.Amplitude(0), rows.Amplitude(0) + 128), 50);
}

TEST(TeleviewerPages, ALogRecordedUpPrintsFromItsShallowEnd) {
  TestLog log("btv_pages_up", {300}, true);
  ASSERT_TRUE(log.opened);
  qv::TeleviewerPageSource source(log.engine, log.view.Curves(), [] { return false; });
  PrintSettings s;
  InitPrintSettings(&s);
  source.BeginReplay(s, false);
  EXPECT_EQ(s.printDepth, 107010) << "the window's smallest depth: the last of 300 sweeps up from 110 m";
  const PrintedRows rows = BuildAll(source, 1.0, 1000);
  ASSERT_EQ(rows.depths.size(), 300u) << "every sweep of the window, its deep end included";
  // Read backward, the paper runs down from the last sweep, each row at its
  // own sweep's depth.
  for (int i = 0; i < 300; ++i) EXPECT_EQ(rows.depths[static_cast<std::size_t>(i)], i - 299) << i;
  if (RunTool("which", {"pdftotext"}).empty()) return;
  const std::string pdf = PrintToPdf(log, "up", [](PrintSettings&) {});
  const std::string text = RunTool("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
  const std::size_t at108 = text.find("108.00"), at109 = text.find("109.00");
  ASSERT_NE(at108, std::string::npos) << text;
  ASSERT_NE(at109, std::string::npos) << text;
  EXPECT_LT(at108, at109) << "the paper runs from the shallow end";
}

// A log whose winch ran past 111 m, turned 10 counts back and on again (a
// turn within the marks' repeat distance of 111 m: no label again), turned
// 50 counts past it and went back past it (labelled again), came back to
// 111 m, stood there with the encoder swinging four counts either way and
// ran on: the page labels 111 m once on each run that went farther from it
// than the repeat distance, whichever way the log was recorded (read back
// from its shallow end when recorded up), each label on a sweep at it.
TEST(TeleviewerPages, EachRunOfTheWinchLabelsAMetreOnce) {
  if (RunTool("which", {"pdftotext"}).empty()) GTEST_SKIP() << "poppler-utils missing";
  for (const bool up : {false, true}) {
    SCOPED_TRACE(up ? "recorded up" : "recorded down");
    const int way = up ? -1 : 1;
    std::vector<int> moves;
    const auto run = [&](int counts) {
      moves.insert(moves.end(), static_cast<std::size_t>(std::abs(counts)), counts > 0 ? way : -way);
    };
    run(55);    // past 111 m by 5 counts
    run(-10);   // back, 5 counts short of it
    run(55);    // on, 50 counts past it
    run(-145);  // back, 95 counts short of it
    run(95);    // on to 111 m
    for (int i = 0; i < 300; ++i) moves.push_back(i % 3 == 0 ? 4 * way : i % 3 == 1 ? -8 * way : 4 * way);
    run(25);
    TestLog log(up ? "btv_pages_runs_up" : "btv_pages_runs", {0}, up, false, moves, up ? 111500 : 110500);
    ASSERT_TRUE(log.opened);
    qv::TeleviewerPageSource source(log.engine, log.view.Curves(), [] { return false; });
    PrintSettings s;
    InitPrintSettings(&s);
    source.BeginReplay(s, false);
    const PrintedRows rows = BuildAll(source, 1.0, 1000);
    EXPECT_EQ(rows.labels, (std::vector<int>{111, 111, 111}));
    ExpectLabelsOnTheirNearestSweeps(rows, up, kStep);
    const std::string pdf = PrintToPdf(log, "runs", [](PrintSettings&) {});
    const QString text = QString::fromStdString(RunTool("pdftotext", {QString::fromStdString(pdf), "-"}));
    EXPECT_EQ(text.count(QStringLiteral("111.00")), 3) << text.toStdString();
  }
}

// A log in feet run down from 80.05 ft to 105 ft and back up to end at
// exactly 70.00 ft: read back from its shallow end, the page labels each
// foot of each run once, the foot it turned at and 104 ft (within the
// marks' repeat distance, 45 cm, of the turn) once, and 70 ft once, at the
// sweep that ended the log.
TEST(TeleviewerPages, ALogInFeetThatTurnedLabelsEachFootOfEachRunOnce) {
  std::vector<int> moves(499, 1);      // 80.05 to 105.00 ft, a count (0.05 ft) a sweep
  moves.insert(moves.end(), 700, -1);  // and up to 70.00 ft
  // The first sweep lies a count on, at 80.10 ft.
  TestLog log("btv_pages_feet", {0}, false, false, moves, 80100, {}, {}, kFeetStep);
  ASSERT_TRUE(log.opened);
  qv::TeleviewerPageSource source(log.engine, log.view.Curves(), [] { return false; });
  PrintSettings s;
  InitPrintSettings(&s);
  source.BeginReplay(s, false);
  EXPECT_EQ(s.printDepth, 70000) << "the paper starts at the log's shallow end";
  // From the shallow end: the run up read back, then the run down read back.
  std::vector<int> want;
  for (int foot = 70; foot <= 103; ++foot) want.push_back(foot);
  for (int foot = 105; foot >= 81; --foot) want.push_back(foot);
  const PrintedRows rows = BuildAll(source, 1.0, 1000);
  EXPECT_EQ(rows.labels, want);
  ExpectLabelsOnTheirNearestSweeps(rows, true, kFeetStep);
  if (RunTool("which", {"pdftotext"}).empty()) return;
  const std::string pdf = PrintToPdf(log, "feet", [](PrintSettings&) {});
  const QString text = QString::fromStdString(RunTool("pdftotext", {QString::fromStdString(pdf), "-"}));
  for (int foot = 70; foot <= 105; ++foot)
    EXPECT_EQ(text.count(QString::number(foot) + QStringLiteral(".00")), foot <= 80 || foot >= 104 ? 1 : 2)
        << foot << " ft\n"
        << text.toStdString();
}

TEST(TeleviewerPages, AFileWithoutRoomLeftOnThePageGoesOnOnTheNext) {
  if (RunTool("which", {"pdfimages"}).empty()) GTEST_SKIP() << "poppler-utils missing";
  // The first file ends ever lower on the page, until the second finds no
  // room below it: the second file then goes on on the next page, whole.
  bool moved = false;
  for (int n = 900; n <= 1060 && !moved; n += 10) {
    SCOPED_TRACE(n);
    TestLog log("btv_pages_room", {n, 200});
    ASSERT_TRUE(log.opened);
    const std::string pdf = PrintToPdf(log, "room", [](PrintSettings&) {});
    const PrintSettings& s = log.view.PagePrinter()->Settings();
    const auto images = Images(pdf);
    int rows = 0;
    for (std::size_t i = 0; i < images.size(); i += 2) rows += images[i].height;
    // A sweep cut at a page's foot goes on at the top of the next.
    EXPECT_EQ(rows, RowsOf(n, s) + RowsOf(200, s));
    const std::string text = RunTool("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    EXPECT_EQ(QString::fromStdString(text).count(QStringLiteral("END OF LOG")), 2);
    const std::size_t k = images.size();
    moved = Pages(pdf) == 2 && k >= 4 && images[k - 2].page == 2 && images[k - 2].height == RowsOf(200, s) &&
            images[k - 3].page == 1;
  }
  EXPECT_TRUE(moved) << "no length left the second file without room";
}

// The page of a window of the log prints the window's sweeps, each at its
// depth, as the page of the whole log does: each depth label stands beside
// the same sweep, the window's page the sweeps the whole log's page prints
// above the window higher up, and its strip holds the window's sweeps, none
// besides and none lost. A log recorded up is read from the window's end
// back to its start. Windows start and end on a sweep's depth or between two.
TEST(TeleviewerPages, AWindowPrintsEachOfItsSweepsAtItsDepth) {
  if (RunTool("which", {"pdftotext"}).empty()) GTEST_SKIP() << "poppler-utils missing";
  struct Case {
    std::string name;
    bool up;
    int counts;    // each sweep moves this many counts the log's way
    int from, to;  // the window; to 0: the log's end
  } cases[] = {{"down from 110.50 m", false, 1, 110500, 0},
               {"down 110.51 to 116.01 m", false, 2, 110510, 116010},
               {"up 108.01 to 102.01 m", true, 2, 108010, 102010}};
  constexpr int kSweeps = 600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int way = c.up ? -1 : 1;
    const std::vector<int> moves(kSweeps, way * c.counts);
    // The window's sweeps: from the first that reached its start to the first
    // that reached its end.
    const auto reaching = [&](int depth) {
      for (int i = 0; i < kSweeps; ++i)
        if (way * (110000 + (i + 1) * way * c.counts * kStep - depth) >= 0) return i;
      return kSweeps - 1;
    };
    const int first = reaching(c.from), last = c.to == 0 ? kSweeps - 1 : reaching(c.to);
    // Sweeps the whole log's page prints above the window's.
    const int above = c.up ? kSweeps - 1 - last : first;
    // The depth labels of a page (their y, points) and the rows of its strip.
    struct Page {
      std::map<std::string, double> labels;
      int rows = 0;
      double rowsPerSweep = 0;
    };
    const auto print = [&](std::optional<int> from, std::optional<int> to) {
      // Sweep i lies i + 1 moves from 110 m: the first one move on.
      TestLog log("btv_pages_window", {0}, c.up, false, moves, 110000 + way * c.counts * kStep, from, to);
      EXPECT_TRUE(log.opened);
      const std::string pdf = PrintToPdf(log, "page", [](PrintSettings&) {});
      Page page;
      page.rowsPerSweep = 0.25 / log.view.PagePrinter()->Settings().mmPerPixel;
      const std::string bbox = RunTool("pdftotext", {"-bbox", QString::fromStdString(pdf), "-"});
      static const QRegularExpression word(
          QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\" [^>]*>([0-9]+\\.00)</word>"));
      for (auto it = word.globalMatch(QString::fromStdString(bbox)); it.hasNext();) {
        const auto m = it.next();
        page.labels[m.captured(2).toStdString()] = m.captured(1).toDouble();
      }
      const auto images = Images(pdf);
      for (std::size_t i = 0; i < images.size(); i += 2) page.rows += images[i].height;
      return page;
    };
    const Page whole = print({}, {});
    const Page window = print(c.from, c.to == 0 ? std::nullopt : std::optional<int>(c.to));
    EXPECT_NEAR(window.rows, (last - first + 1) * window.rowsPerSweep, 1) << "the window's sweeps, none besides";
    ASSERT_GE(window.labels.size(), 4u);
    // A sweep is 0.25 mm of paper, whole dots at 300 dpi.
    const double sweep = 0.25 / 25.4 * 72, dot = 72.0 / 300;
    for (const auto& [label, y] : window.labels) {
      ASSERT_TRUE(whole.labels.contains(label)) << label;
      EXPECT_NEAR(whole.labels.at(label) - y, above * sweep, dot) << label;
    }
  }
}

// The sonde's azimuth and inclination curves share the amplitude's track:
// they print no image of their own, so the track keeps the amplitude strip
// (the transit strip is not laid over it).
TEST(TeleviewerPages, CurvesOfOtherChannelsPrintNoImage) {
  if (RunTool("which", {"pdfimages"}).empty()) GTEST_SKIP() << "poppler-utils missing";
  const auto strips = [](bool azimuth) {
    TestLog log(azimuth ? "tv_pages_azimuth" : "tv_pages_plain", {300}, false, azimuth);
    EXPECT_TRUE(log.opened);
    int n = 0;
    for (const Image& i : Images(PrintToPdf(log, "log", [](PrintSettings&) {}))) n += i.width == 128;
    return n;
  };
  const int plain = strips(false);
  EXPECT_GT(plain, 0);
  EXPECT_EQ(strips(true), plain);
}

}  // namespace
