#include "print/page/page_model.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "header/header_info.h"
#include "platform/files/atomic_file.h"
#include "platform/files/log_name_lock.h"
#include "platform/files/regular_file.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "print/page/drawing.h"
#include "print/page/gdi_text.h"
#include "print/page/heading.h"
#include "print/page/print_dialog.h"
#include "tests/print/page/fake_log.h"
#include "tests/print/page/recording_device.h"
#include "tests/support/qt_app.h"
#include "tests/support/run_tool.h"
#include "tests/support/screen_locales.h"
#include "tests/support/test_files.h"

namespace {

using qvtest::RunTool;

using namespace qv::print;
using qvtest::FakeLog;
using Log = std::vector<std::string>;

// A device whose pages are recorded: each StartPage notes the page and its
// orientation in the log's events.
class PageDevice : public qvtest::RecordingPrintDevice {
 public:
  PageDevice(FakeLog& log, int dpi, int width, int height) : RecordingPrintDevice(dpi, width, height), log_(log) {}
  int pages = 0;

 protected:
  void PageStarted(int orientation) override {
    ++pages;
    log_.log.push_back("page " + std::to_string(pages) + (orientation == 2 ? " landscape" : ""));
  }

 private:
  FakeLog& log_;
};

// Runs a whole job of the page model on a page device: the hooks in the
// print loop's order, as a preview would (no dialog).
struct PageJob {
  PageJob(std::vector<int> files, int dpi = 300, int width = 2480, int height = 3508)
      : log(std::move(files)), printer(log), device(log, dpi, width, height) {
    printer.SetLogoFolder([] { return std::string("/nonexistent"); });
  }
  void Run(const std::function<void(PrintSettings&)>& set) {
    PrintInfo info;
    info.preview = true;
    ASSERT_TRUE(printer.OnPreparePrinting(info));
    set(printer.Settings());
    qv::MessageRecorder boxes;
    PrintCopy(printer, device, info, nullptr, "job", PrintJobHooks{}, false);
    shown = boxes.Ids();
  }
  Log Pages() const {
    Log out;
    for (const std::string& l : log.log)
      if (l.rfind("page", 0) == 0) out.push_back(l);
    return out;
  }
  int Count(const std::string& prefix) const {
    return int(
        std::count_if(log.log.begin(), log.log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }
  FakeLog log;
  LogPagePrinter printer;
  PageDevice device;
  std::vector<unsigned> shown;
};

TEST(PageModel, HeadingThenCalibrationPageWithoutDataThenTheLog) {
  qvtest::App();
  PageJob job({50});
  job.Run([](PrintSettings& s) {
    s.continuousMode = 0;
    s.calibrationDetails = 1;
  });
  // No calibration: the page after the heading already carries the log.
  EXPECT_EQ(job.Pages(), (Log{"page 1 landscape", "page 2"}));
  EXPECT_EQ(job.printer.Settings().firstLogPage, 2);
  EXPECT_EQ(job.device.Drawn().Texts("CALIBRATION CONSTANTS").size(), 0u);
  EXPECT_EQ(job.device.Drawn().Texts("TREMARIN BORVANIC TECHNOLOGY").size(), 1u);
  EXPECT_EQ(job.device.Drawn().Texts("END OF LOG").size(), 1u);
  EXPECT_EQ(job.device.Drawn().Texts("Page 2").size(), 1u);
  // The first log page's header row stands 310 dots lower (form marks).
  const PrintSettings& s = job.printer.Settings();
  EXPECT_NE(std::find(job.log.log.begin(), job.log.log.end(), "headers " + std::to_string(s.top + 310)),
            job.log.log.end());
  // Replay: back to the first file, rebuilt, and restored after the job.
  EXPECT_EQ(job.log.log.front(), "begin");
  EXPECT_EQ(job.log.log[job.log.log.size() - 2], "save 2");
  EXPECT_EQ(job.log.log.back(), "end replay");
}

TEST(PageModel, CalibrationPageWithData) {
  qvtest::App();
  PageJob job({50});
  job.log.calibrations.push_back(std::make_unique<ChannelCalibration>());
  job.log.calibrations.back()->shortTitle = "GRA";
  job.Run([](PrintSettings& s) { s.calibrationDetails = 1; });
  EXPECT_EQ(job.Pages(), (Log{"page 1 landscape", "page 2", "page 3"}));
  EXPECT_EQ(job.device.Drawn().Texts("CALIBRATION CONSTANTS").size(), 1u);
}

TEST(PageModel, ContinuousModeHasNoPageNumbersAndHeadersOnlyOnTheFirstLogPage) {
  qvtest::App();
  PageJob job({800});  // 8000 dots: three pages of log
  job.Run([](PrintSettings& s) {
    s.continuousMode = 1;
    s.headerPage = 0;
    s.formMarks = 0;
  });
  EXPECT_EQ(job.Pages(), (Log{"page 1", "page 2", "page 3"}));
  EXPECT_EQ(job.Count("headers"), 2);  // the top row and the closing row
  EXPECT_EQ(job.device.Drawn().Texts("Page 2").size(), 0u);
  EXPECT_EQ(job.printer.Settings().top, 0);
}

TEST(PageModel, ChainedFilesShareAPageUnlessSeparate) {
  qvtest::App();
  {
    PageJob job({30, 40});
    job.Run([](PrintSettings& s) {
      s.headerPage = 0;
      s.continuousMode = 0;
    });
    EXPECT_EQ(job.Pages(), (Log{"page 1"}));
    EXPECT_EQ(job.Count("reopen"), 2);
    EXPECT_EQ(job.device.Drawn().Texts("END OF LOG").size(), 2u);  // a trailer for each file
  }
  {
    PageJob job({30, 40});
    job.Run([](PrintSettings& s) {
      s.headerPage = 0;
      s.continuousMode = 0;
      s.separatePages = 1;
    });
    EXPECT_EQ(job.Pages(), (Log{"page 1", "page 2"}));
    EXPECT_EQ(job.device.Drawn().Texts("END OF LOG").size(), 2u);
  }
}

// A chain whose last file names one already printed (a header edited or
// copied by hand) ends there: each file prints once, and the job ends. A
// printout begun while the log stands at a later file of the chain still
// prints the whole chain from its first file.
TEST(PageModel, ChainThatComesBackToAPrintedFileEndsThere) {
  qvtest::App();
  struct Case {
    std::vector<int> files;
    int chainBackTo;  // -1: the chain ends at its last file
    int standingAt;   // the file the log stands at when the job begins
  };
  for (const Case& c :
       {Case{{30, 40}, 0, 0}, Case{{30, 40}, 1, 0}, Case{{10, 10, 10}, 1, 2}, Case{{10, 10, 10}, -1, 1}}) {
    SCOPED_TRACE(::testing::Message() << "back to " << c.chainBackTo << ", standing at " << c.standingAt);
    PageJob job(c.files);
    job.log.chainBackTo = c.chainBackTo;
    for (int i = 0; i < c.standingAt; ++i) job.log.SaveWellInfo(1);
    job.Run([](PrintSettings& s) {
      s.headerPage = 0;
      s.continuousMode = 0;
    });
    const auto files = c.files.size();
    EXPECT_EQ(job.Pages(), (Log{"page 1"}));
    EXPECT_EQ(job.Count("reopen"), int(files));
    EXPECT_EQ(job.Count("section"), int(files));
    EXPECT_EQ(job.device.Drawn().Texts("END OF LOG").size(), files);
    // The log is back at its first file after the job.
    EXPECT_EQ(job.log.DataPath(), "/data/WELL1.LOG");
  }
}

TEST(PageModel, TrailerThatDoesNotFitGoesAloneOnTheNextPage) {
  qvtest::App();
  auto pageMode = [](PrintSettings& s) {
    s.headerPage = 0;
    s.continuousMode = 0;
    s.formMarks = 0;
  };
  // A first job finds where the data start and how much room a page has.
  PageJob probe({1});
  probe.Run(pageMode);
  const PrintSettings& s = probe.printer.Settings();
  int sectionTop = 0, room = 0;
  for (const std::string& l : probe.log.log)
    if (l.rfind("section", 0) == 0) std::sscanf(l.c_str(), "section %d %d", &sectionTop, &room);
  const int headerRow = sectionTop - s.top;
  // Data ending 100 dots above the last place the closing row fits: the row
  // fits below them, the trailer box (5.5 lines of 31 dots) does not.
  const int records = (s.height - headerRow - 100 - sectionTop) / 10;
  PageJob job({records});
  job.Run(pageMode);
  EXPECT_EQ(job.Pages(), (Log{"page 1", "page 2"}));
  EXPECT_EQ(job.Count("headers"), 2);  // the top row and the closing row, both on page 1
  EXPECT_EQ(job.Count("section"), 1);  // page 2 holds the trailer alone
  EXPECT_EQ(job.device.Drawn().Texts("END OF LOG").size(), 1u);
  EXPECT_TRUE(job.shown.empty());
}

TEST(PageModel, FitToPageChoosesTheScale) {
  qvtest::App();
  // 600 dpi, continuous, a header row of 100 dots and a page of 6005: the
  // section has 5905 dots (250 mm) for 500 m.
  PageJob job({10}, 600, 4961, 6005);
  job.log.headerHeight = 100;
  job.log.replayEnd = 500000;
  job.Run([](PrintSettings& s) {
    s.headerPage = 0;
    s.formMarks = 0;
    s.continuousMode = 1;
    s.fitToPage = 1;
  });
  ASSERT_EQ(job.log.scales.size(), 1u);
  EXPECT_EQ(job.log.scales[0], 2010);
  EXPECT_EQ(job.device.Drawn().Texts("END OF LOG").size(), 0u);  // a fitted log ends with its data
}

TEST(PageModel, ImpossibleLayoutStopsWithAMessage) {
  qvtest::App();
  {
    PageJob job({10});  // header rows taller than the page
    job.log.headerHeight = 4000;
    job.Run([](PrintSettings& s) {
      s.headerPage = 0;
      s.continuousMode = 0;
      s.fitToPage = 1;
    });
    EXPECT_LE(job.device.pages, 2);
    EXPECT_EQ(job.shown, std::vector<unsigned>{33600});
    EXPECT_TRUE(job.log.scales.empty());  // no division by the missing room
  }
  {
    PageJob job({5}, 300, 2480, 200);  // a trailer box taller than the page
    job.log.headerHeight = 20;
    job.Run([](PrintSettings& s) {
      s.headerPage = 0;
      s.formMarks = 0;
      s.continuousMode = 1;
    });
    EXPECT_LE(job.device.pages, 2);
    EXPECT_EQ(job.shown, std::vector<unsigned>{33600});
  }
}

TEST(PageModel, PrintCommandEnabledOnlyForAReplayedLogThatIsNotRunning) {
  EXPECT_FALSE(LogPagePrinter::CanPrint(false, 1, false));
  EXPECT_FALSE(LogPagePrinter::CanPrint(true, 0, false));
  EXPECT_FALSE(LogPagePrinter::CanPrint(true, 99, false));
  EXPECT_TRUE(LogPagePrinter::CanPrint(true, -1, false));
  EXPECT_TRUE(LogPagePrinter::CanPrint(true, 2, false));
  EXPECT_TRUE(LogPagePrinter::CanPrint(true, 4, false));
  // A live log: nothing recorded before REC, and its files are printed once replayed.
  for (int state : {-1, 2, 4}) EXPECT_FALSE(LogPagePrinter::CanPrint(true, state, true)) << state;
}

// ---- through the loop to a PDF file, read back with poppler-utils

// The y (points) of the first word WORD on PAGE in pdftotext -bbox output.
double WordY(const std::string& bbox, int page, const std::string& word, double* x = nullptr) {
  size_t at = 0;
  for (int i = 0; i < page; ++i) at = bbox.find("<page ", at + 1);
  const size_t end = bbox.find("</page>", at);
  const QRegularExpression re(QString::fromStdString(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"[0-9.]+\">" + word + "</word>"));
  const auto m = re.match(QString::fromStdString(bbox.substr(at, end - at)));
  if (!m.hasMatch()) return -1;
  if (x) *x = m.captured(1).toDouble();
  return m.captured(2).toDouble();
}

// The print command of PRINTER's log, with its heading page, into the A4 PDF
// file PDF at 300 dots per inch, as the user asks for it in the dialog.
void PrintToPdf(LogPagePrinter& printer, const std::string& pdf) {
  printer.SetLogoFolder([] { return std::string("/nonexistent"); });
  QPrinter& q = printer.Printer();
  q.setOutputFormat(QPrinter::PdfFormat);
  q.setResolution(300);
  q.setPageSize(QPageSize(QPageSize::A4));
  q.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  q.setOutputFileName(QString::fromStdString(pdf));
  printer.SetDialogRunner([&](CQVPrintDlg& dlg) {
    if (!dlg.OnInitDialog()) return int(QDialog::Rejected);
    dlg.OptionsPage()->findChild<QCheckBox*>("continuousMode")->setChecked(false);
    dlg.accept();
    q.setOutputFileName(QString::fromStdString(pdf));  // what the user types into Qt's file field
    return dlg.result();
  });
  qv::MessageRecorder boxes;  // the missing logo's box
  OnFilePrint(printer, PrintJobHooks{});
}

TEST(PagePdf, RecordedLogToPdf) {
  qvtest::App();
  const std::string dir = qv::test::TempDir("print_page");
  const std::string pdf = dir + "/log.pdf";
  FakeLog log({500});  // two log pages
  LogPagePrinter printer(log);
  PrintToPdf(printer, pdf);
  const QString file = QString::fromStdString(pdf);
  const std::string info = RunTool("pdfinfo", {"-f", "1", "-l", "3", file});
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    1 size:  842 x 595 pts"), std::string::npos) << info;  // the heading turned
  EXPECT_NE(info.find("Page    2 size:  595 x 842 pts"), std::string::npos) << info;
  const std::string bbox = RunTool("pdftotext", {"-bbox", file, "-"});
  // Labels in their cells on the heading page.
  const PrintSettings& s = printer.Settings();
  const HeadingGrid g = HeadingGridOf(s);
  const double dot = 72.0 / 300;
  double x = 0;
  const double company = WordY(bbox, 1, "COMPANY", &x);
  EXPECT_NEAR(x, (g.At(0, 13).x() + int(3 * g.ux)) * dot, 2.0);
  EXPECT_GT(company, g.At(0, 14).y() * dot - 1);
  EXPECT_LT(company, g.At(0, 15).y() * dot);
  EXPECT_GT(WordY(bbox, 1, "Tremarin", &x), 0);
  EXPECT_NEAR(x, (g.At(25, 13).x() + int(3 * g.ux)) * dot, 2.0);
  // "Page 2" in the foot band, and the form-mark offset of the first log page.
  const double page2 = WordY(bbox, 2, "Page");
  EXPECT_GT(page2, (s.top + s.height - 72) * dot - 1);
  const double firstHeader = WordY(bbox, 2, "GR"), laterHeader = WordY(bbox, 3, "GR");
  ASSERT_GT(firstHeader, 0);
  EXPECT_NEAR(firstHeader - laterHeader, 310 * dot, 0.5);
  // Fonts embedded; the file is well formed.
  const std::string fonts = RunTool("pdffonts", {file});
  EXPECT_NE(fonts.find("Liberation"), std::string::npos) << fonts;
  const QRegularExpression emb(QStringLiteral("\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$"),
                               QRegularExpression::MultilineOption);
  int embedded = 0;
  for (auto it = emb.globalMatch(QString::fromStdString(fonts)); it.hasNext();) {
    const auto m = it.next();
    EXPECT_EQ(m.captured(1), "yes") << fonts;  // every font embedded
    ++embedded;
  }
  EXPECT_GT(embedded, 0) << fonts;
  if (!RunTool("which", {"qpdf"}).empty()) {
    EXPECT_NE(RunTool("qpdf", {"--check", file}).find("No syntax or stream encoding errors"), std::string::npos);
  }
  // Grid lines 118 dots (1 cm) apart, the first log page's 310 dots lower.
  const std::string png = dir + "/p";
  RunTool("pdftoppm", {"-r", "300", "-f", "2", "-l", "3", "-gray", file, QString::fromStdString(png)});
  auto firstDark = [](const std::string& path, int column) {
    QImage img(QString::fromStdString(path));
    for (int y = 0; y < img.height(); ++y)
      if (qGray(img.pixel(column, y)) < 128) return y;
    return -1;
  };
  const int column = s.left + 1500;  // right of the legend, through the grid
  const int onFirst = firstDark(png + "-2.pgm", column), onLater = firstDark(png + "-3.pgm", column);
  ASSERT_GT(onFirst, 0);
  EXPECT_NEAR(onFirst - onLater, 310, 2);
}

// A log named in the script of the program's locale: the heading's remarks
// title names its header file, and the job its data file, as the log was
// named, under either code page.
TEST(PagePdf, TheLogsNameReadsAsItWasNamed) {
  qvtest::App();
  const std::string dir = qv::test::TempDir("print_page");
  qvtest::InEachScreenLocale([&](const qvtest::ScreenLocale& l) {
    const std::string pdf = dir + "/log" + std::to_string(l.codePage) + ".pdf";
    FakeLog log({10});
    log.stem = "/data/" + qvtest::OnDisk(l.logName);
    LogPagePrinter printer(log);
    PrintToPdf(printer, pdf);
    const QString file = QString::fromStdString(pdf);
    const QString text =
        QString::fromStdString(RunTool("pdftotext", {"-enc", "UTF-8", "-f", "1", "-l", "1", file, "-"}));
    EXPECT_TRUE(text.contains("( /data/" + l.logName + "1.hed )")) << text.toStdString();
    const QString info = QString::fromStdString(RunTool("pdfinfo", {"-enc", "UTF-8", file}));
    EXPECT_TRUE(info.contains(QRegularExpression("Title: +" + l.logName + "1.LOG\\n"))) << info.toStdString();
  });
}

// ---- print to file: the file typed goes through the one check of every
// file a user names, and is written whole

// The dialog shown, its output a file (Qt's "Print to File (PDF)") and NAME
// typed into its field; false when Qt's dialog is not as the program knows it.
bool TypeFile(CQVPrintDlg& dlg, const std::string& name) {
  if (!dlg.OnInitDialog()) return false;
  dlg.show();
  QCoreApplication::processEvents();
  auto* printers = dlg.findChild<QComboBox*>(QStringLiteral("printers"));
  auto* file = dlg.findChild<QLineEdit*>(QStringLiteral("filename"));
  EXPECT_TRUE(printers && file) << "Qt's print dialog as the program knows it";
  if (!printers || !file) return false;
  for (int i = 0; i < printers->count(); ++i)
    if (printers->itemText(i).contains(QStringLiteral("PDF"))) printers->setCurrentIndex(i);
  EXPECT_TRUE(file->isEnabled()) << "the output is a file";
  file->setText(QString::fromStdString(name));
  return true;
}

// The print dialog as the user works it: the file typed (TypeFile), Print
// pressed. The dialog's result when it closed, -1 while it stays open (then
// closed as cancelled). A box of Qt's own that comes up (its question about
// an existing file) is noted in QT_BOXES and closed: the program asks its
// own questions first.
int TypeFileAndPrint(CQVPrintDlg& dlg, const std::string& name, std::vector<std::string>* qtBoxes) {
  auto* buttons = dlg.findChild<QDialogButtonBox*>();
  EXPECT_TRUE(buttons) << "Qt's print dialog as the program knows it";
  if (!buttons || !TypeFile(dlg, name)) return QDialog::Rejected;
  QTimer qtBox;
  QObject::connect(&qtBox, &QTimer::timeout, [qtBoxes] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      qtBoxes->push_back(box->text().toStdString());
      box->done(QMessageBox::No);
    }
  });
  qtBox.start(20);
  for (QAbstractButton* b : buttons->buttons())
    if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) b->click();
  qtBox.stop();
  const bool open = dlg.isVisible();
  dlg.hide();
  return open ? -1 : dlg.result();
}

// The page print of the log RUN in DIR, its printer's output a PDF file.
struct PdfPrintOfRun {
  explicit PdfPrintOfRun(const std::string& dir) : log({10}), printer(log) {
    log.stem = dir + "/RUN";
    printer.Printer().setOutputFormat(QPrinter::PdfFormat);
  }
  FakeLog log;
  LogPagePrinter printer;
};

// Files of FOLDER but the ones in KEEP (a temporary file left behind).
std::vector<std::string> OtherFiles(const std::string& folder, std::initializer_list<std::string> keep) {
  std::vector<std::string> other;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(keep.begin(), keep.end(), name) == keep.end()) other.push_back(name);
  }
  return other;
}

// The file typed is checked before anything is asked about it, by the check
// every save dialog makes, never by Qt's own question: a log another program
// holds is refused with its box (nothing asked about replacing it), an
// existing file is replaced only on Yes to the program's question, a file of
// the log being printed and a folder are refused with their reasons. Each
// refusal and each No leaves the dialog open; the file is not touched.
TEST(PrintToFile, TheFileTypedGoesThroughTheOneCheckBeforeAnyQuestion) {
  qvtest::App();
  const std::string dir = qv::test::TempDir("print_page");
  std::filesystem::create_directories(dir + "/folder");
  for (const char* f : {"/old.pdf", "/WELL.LOG", "/RUN1.LOG"}) std::ofstream(dir + f) << "the file before";
  qv::LogNameLock other;
  ASSERT_TRUE(other.Take(dir + "/WELL."));
  const std::string replace = qv::LoadString(37081);
  struct Case {
    const char* name;
    const char* typed;
    int answer;                  // to the program's question, if asked
    bool printed;                // the dialog closed for printing
    std::vector<std::string> boxes;
    const char* written = nullptr;  // the file printed to, when not the one typed
  } const cases[] = {
      {"a new file", "/new.pdf", 0, true, {}},
      {"an existing file, replaced", "/old.pdf", qv::IDYES, true,
       {qv::MarkFileNames(qv::FormatC(replace.c_str(), (dir + "/old.pdf").c_str()))}},
      {"an existing file in another letter case, replaced", "/OLD.PDF", qv::IDYES, true,
       {qv::MarkFileNames(qv::FormatC(replace.c_str(), (dir + "/old.pdf").c_str()))}, "/old.pdf"},
      {"an existing file, kept", "/old.pdf", qv::IDNO, false,
       {qv::MarkFileNames(qv::FormatC(replace.c_str(), (dir + "/old.pdf").c_str()))}},
      {"a log another program holds", "/WELL.LOG", qv::IDYES, false, {qv::LogInUseText(dir + "/WELL.LOG")}},
      {"the log printed", "/RUN1.hed", qv::IDYES, false,
       {qv::MarkFileNames(qv::FormatC(qv::LoadString(37261).c_str(), (dir + "/RUN1.hed").c_str()))}},
      {"a folder", "/folder", qv::IDYES, false, {qv::FileErrorText(EISDIR, dir + "/folder")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfPrintOfRun print(dir);
    LogPagePrinter& printer = print.printer;
    std::vector<std::string> qtBoxes;
    int result = 0;
    printer.SetDialogRunner([&](CQVPrintDlg& dlg) {
      result = TypeFileAndPrint(dlg, dir + c.typed, &qtBoxes);
      return result == -1 ? int(QDialog::Rejected) : result;
    });
    qv::MessageRecorder boxes({c.answer, c.answer});
    PrintInfo info;
    EXPECT_EQ(printer.OnPreparePrinting(info), c.printed);
    EXPECT_EQ(result, c.printed ? int(QDialog::Accepted) : -1);
    if (c.printed) {
      EXPECT_EQ(info.outputFile, dir + (c.written ? c.written : c.typed));
    }
    std::vector<std::string> shown;
    for (const auto& b : boxes.Shown()) shown.push_back(b.text);
    EXPECT_EQ(shown, c.boxes);
    EXPECT_EQ(qtBoxes, std::vector<std::string>{}) << "Qt asked about the file itself";
    for (const char* f : {"/old.pdf", "/WELL.LOG", "/RUN1.LOG"}) EXPECT_EQ(qv::test::FileBytes(dir + f), "the file before");
  }
}

// A dialog that closes on a file without its check (a way through Qt's
// dialog that the check does not hook: Enter in a field, a later Qt) is
// checked as the dialog would have: a file of the log printed is refused
// and nothing prints; an existing file is replaced only on Yes; a file the
// dialog's check chose is not asked about again.
TEST(PrintToFile, AFileTheDialogClosedOnUncheckedIsCheckedBeforeThePrint) {
  qvtest::App();
  const std::string dir = qv::test::TempDir("print_page");
  for (const char* f : {"/old.pdf", "/RUN1.LOG"}) std::ofstream(dir + f) << "the file before";
  const std::string replace = qv::LoadString(37081);
  struct Case {
    const char* name;
    const char* file;
    bool checkedInDialog;
    int answer;
    bool printed;
    std::vector<std::string> boxes;
  } const cases[] = {
      {"the log printed", "/RUN1.LOG", false, qv::IDYES, false,
       {qv::MarkFileNames(qv::FormatC(qv::LoadString(37261).c_str(), (dir + "/RUN1.LOG").c_str()))}},
      {"an existing file, kept", "/old.pdf", false, qv::IDNO, false,
       {qv::MarkFileNames(qv::FormatC(replace.c_str(), (dir + "/old.pdf").c_str()))}},
      {"an existing file, replaced", "/old.pdf", false, qv::IDYES, true,
       {qv::MarkFileNames(qv::FormatC(replace.c_str(), (dir + "/old.pdf").c_str()))}},
      {"checked in the dialog, asked once", "/old.pdf", true, qv::IDYES, true,
       {qv::MarkFileNames(qv::FormatC(replace.c_str(), (dir + "/old.pdf").c_str()))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PdfPrintOfRun print(dir);
    LogPagePrinter& printer = print.printer;
    printer.SetDialogRunner([&](CQVPrintDlg& dlg) {
      if (c.checkedInDialog) {
        std::vector<std::string> qtBoxes;
        return TypeFileAndPrint(dlg, dir + c.file, &qtBoxes);
      }
      // The file typed, and the dialog closed as Qt's own way closes it.
      if (!TypeFile(dlg, dir + c.file)) return int(QDialog::Rejected);
      dlg.accept();
      dlg.hide();
      return dlg.result();
    });
    qv::MessageRecorder boxes({c.answer, c.answer});
    PrintInfo info;
    EXPECT_EQ(printer.OnPreparePrinting(info), c.printed);
    if (c.printed) {
      EXPECT_EQ(info.outputFile, dir + c.file);
    }
    std::vector<std::string> shown;
    for (const auto& b : boxes.Shown()) shown.push_back(b.text);
    EXPECT_EQ(shown, c.boxes);
    for (const char* f : {"/old.pdf", "/RUN1.LOG"}) EXPECT_EQ(qv::test::FileBytes(dir + f), "the file before");
  }
}

// A print to a file replaces it whole or not at all: it is written beside
// it and renamed over it once the document has ended whole. A rename the
// disk refuses leaves the earlier file as it was, says so once (the second
// copy is not begun), and leaves nothing beside it; a print cancelled after
// its first page leaves the file as it was too. The name of a log's file
// printed to is held while the document is written, and free after.
TEST(PrintToFile, APrintReplacesTheFileWholeOrLeavesItAsItWas) {
  qvtest::App();
  const std::string dir = qv::test::TempDir("print_page");
  const std::string out = dir + "/PRINT.LOG";
  struct Case {
    const char* name;
    bool refuseRename;
    bool cancel;
  } const cases[] = {{"printed", false, false}, {"the rename refused", true, false}, {"cancelled", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(out, std::ios::trunc) << "the file before";
    FakeLog log({500});  // several pages
    log.stem = dir + "/RUN";
    LogPagePrinter printer(log);
    printer.SetLogoFolder([] { return std::string("/nonexistent"); });
    QPrinter& q = printer.Printer();
    q.setOutputFormat(QPrinter::PdfFormat);
    q.setResolution(300);
    std::vector<std::string> qtBoxes;
    printer.SetDialogRunner([&](CQVPrintDlg& dlg) {
      const int result = TypeFileAndPrint(dlg, out, &qtBoxes);
      q.setCopyCount(2);
      return result;
    });
    qv::SetFileFaultHook([&c, &out](std::string_view step, const std::string& path) {
      return c.refuseRename && step == "rename" && path == out;
    });
    // Between pages: the name is the print's, and a Cancel ends the copy.
    std::vector<bool> heldMeanwhile;
    PrintJobHooks hooks;
    hooks.pumpEvents = [&] {
      qv::LogNameLock another;
      heldMeanwhile.push_back(!another.Take(dir + "/PRINT."));
      if (c.cancel) RequestPrintAbort();
    };
    qv::MessageRecorder boxes({qv::IDYES});
    OnFilePrint(printer, hooks);
    qv::SetFileFaultHook(nullptr);
    std::vector<std::string> shown;
    for (const auto& b : boxes.Shown()) shown.push_back(b.text);
    std::vector<std::string> expected{qv::MarkFileNames(qv::FormatC(qv::LoadString(37081).c_str(), out.c_str()))};
    if (c.refuseRename)
      expected.push_back(qv::MarkFileNames(qv::FormatC(qv::LoadString(37262).c_str(), out.c_str())));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(qtBoxes, std::vector<std::string>{});
    ASSERT_FALSE(heldMeanwhile.empty());
    EXPECT_EQ(heldMeanwhile, std::vector<bool>(heldMeanwhile.size(), true));
    qv::LogNameLock after;
    EXPECT_TRUE(after.Take(dir + "/PRINT.")) << "the name is let go with the print";
    after.Release();
    const std::string bytes = qv::test::FileBytes(out);
    if (c.refuseRename || c.cancel) {
      EXPECT_TRUE(bytes == "the file before") << bytes.size() << " bytes, from " << bytes.substr(0, 8);
    } else {
      EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
      EXPECT_TRUE(PdfEndsWhole(out));
    }
    EXPECT_EQ(OtherFiles(dir, {"PRINT.LOG"}), std::vector<std::string>{}) << "nothing is left beside it";
  }
}

// The preview's Print is the view's print command (its dialog checks a file
// typed before anything else), as the framework's preview runs it: Qt's own
// print dialog, which would write a file typed there straight away, never
// comes up, and the preview closes.
TEST(PrintToFile, ThePreviewsPrintIsTheViewsPrintCommand) {
  qvtest::App();
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer);
  int commands = 0;
  ASSERT_TRUE(RoutePreviewPrint(preview, [&commands] { ++commands; }));
  preview.show();
  std::vector<std::string> qtDialogs;
  QTimer qtDialog;
  QObject::connect(&qtDialog, &QTimer::timeout, [&qtDialogs] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      qtDialogs.push_back(modal->metaObject()->className());
      modal->close();
    }
  });
  qtDialog.start(20);
  const QString print = QCoreApplication::translate("QPrintPreviewDialog", "Print");
  int triggered = 0;
  for (QAction* action : preview.findChildren<QAction*>())
    if (action->text() == print) action->trigger(), ++triggered;
  qtDialog.stop();
  EXPECT_EQ(triggered, 1);
  EXPECT_EQ(commands, 1);
  EXPECT_EQ(qtDialogs, std::vector<std::string>{});
  EXPECT_FALSE(preview.isVisible());
  EXPECT_EQ(preview.result(), QDialog::Accepted);
}

// The check of a PDF file's end: a file that Qt wrote to its end ends with
// %%EOF; one cut short anywhere before does not.
TEST(PrintToFile, APdfCutShortDoesNotEndWhole) {
  const std::string dir = qv::test::TempDir("print_page");
  const std::string whole = "%PDF-1.4\n1 0 obj\n<< >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool ends;
  } const cases[] = {{"whole", whole, true},
                     {"whole, without the last line feed", whole.substr(0, whole.size() - 1), true},
                     {"cut inside the end mark", whole.substr(0, whole.size() - 3), false},
                     {"cut before it", whole.substr(0, whole.size() / 2), false},
                     {"empty", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir + "/f.pdf", std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(PdfEndsWhole(dir + "/f.pdf"), c.ends);
  }
  EXPECT_FALSE(PdfEndsWhole(dir + "/missing.pdf"));
}

}  // namespace
