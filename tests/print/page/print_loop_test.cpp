#include "print/page/print_loop.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QWindow>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "header/header_info.h"
#include "platform/text/codepage.h"
#include "platform/text/msgbox.h"
#include "print/page/drawing.h"
#include "print/page/heading.h"
#include "print/page/pdf_text.h"
#include "print/page/qt_print.h"
#include "tests/support/qt_app.h"
#include "tests/support/screen_locales.h"
#include "tests/support/test_files.h"
#include "tests/support/watchdog.h"

namespace {

using namespace qv::print;
using Log = std::vector<std::string>;

std::string Hex(const std::string& bytes) {
  std::string out;
  char b[3];
  for (unsigned char c : bytes) snprintf(b, sizeof b, "%02X", c), out += b;
  return out;
}

// A spooler that writes down every call into the shared log.
class FakeDevice : public PrintDevice {
 public:
  explicit FakeDevice(Log& log) : log_(log) {}
  bool StartDoc(const std::string& name, const std::string&) override {
    log_.push_back("StartDoc " + name);
    return ++docs_ != failDoc;
  }
  int StartPage() override {
    log_.push_back("StartPage");
    return ++pages_ == failPage ? -1 : 1;
  }
  int EndPage() override {
    log_.push_back("EndPage");
    return 1;
  }
  void EndDoc() override { log_.push_back("EndDoc"); }
  void AbortDoc() override { log_.push_back("AbortDoc"); }
  void Passthrough(const std::string& bytes) override { log_.push_back("raw " + Hex(bytes)); }
  QPainter* Painter() override { return nullptr; }
  PrinterCaps Caps() const override {
    PrinterCaps c;
    c.logPixelsX = c.logPixelsY = 300;
    c.horzRes = 2400;
    c.vertRes = 3300;
    return c;
  }
  int Orientation() const override { return 1; }
  bool SetOrientation(int) override { return true; }
  std::string DeviceName() const override { return "Fake Laser"; }
  std::string PortName() const override { return "LPT1:"; }

  int failDoc = -1;   // StartDoc number that fails (from 1)
  int failPage = -1;  // StartPage number that fails (from 1)

 private:
  Log& log_;
  int docs_ = 0;
  int pages_ = 0;
};

// A view of PAGES pages; the last page clears the continue flag.
class FakeView : public PrintingView {
 public:
  FakeView(Log& log, FakeDevice& device) : log_(log), device_(device) {}
  bool OnPreparePrinting(PrintInfo& info) override {
    info.device = &device_;
    info.copies = copies;
    info.fromPage = from;
    info.toPage = to;
    return accept;
  }
  void OnBeginPrinting(PrintDevice&, PrintInfo&) override {
    ++copy_;
    log_.push_back("begin");
  }
  void OnPrepareDC(PrintDevice&, PrintInfo& info) override {
    log_.push_back("prepare " + std::to_string(info.currentPage));
  }
  void OnPrint(PrintDevice&, PrintInfo& info) override {
    log_.push_back("print " + std::to_string(info.currentPage));
    if (copy_ == cancelCopy && info.currentPage == 1) RequestPrintAbort();
    if (pages > 0 && info.currentPage >= pages) info.continuePrinting = false;
  }
  void OnEndPrinting(PrintDevice&, PrintInfo&) override { log_.push_back("end"); }
  const PrintSettings& Settings() const override { return settings; }
  std::string DocumentTitle() const override { return title; }

  PrintSettings settings;
  int copies = 1, from = 1, to = 0xFFFF, pages = 2, cancelCopy = -1;
  bool accept = true;
  std::string title = "WELL1.LOG";

 private:
  Log& log_;
  FakeDevice& device_;
  int copy_ = 0;
};

class FakeStatus : public PrintStatus {
 public:
  explicit FakeStatus(Log& log) : log_(log) { log_.push_back("status made"); }
  ~FakeStatus() override { log_.push_back("status gone"); }
  void SetTexts(const std::string& d, const std::string& p, const std::string& port) override {
    log_.push_back("status " + d + " | " + p + " | " + port);
  }
  void SetPage(const std::string& page) override { log_.push_back("status " + page); }
  void Show() override {}

 private:
  Log& log_;
};

struct Job {
  Log log;
  FakeDevice device{log};
  FakeView view{log, device};
  PrintJobHooks Hooks() {
    PrintJobHooks h;
    h.makeStatus = [this] { return std::make_unique<FakeStatus>(log); };
    h.enableMainWindow = [this](bool on) { log.push_back(on ? "main on" : "main off"); };
    return h;
  }
  // The calls without the status and main-window lines.
  Log Spooler() const {
    Log out;
    for (const std::string& l : log)
      if (l.rfind("status", 0) != 0 && l.rfind("main", 0) != 0) out.push_back(l);
    return out;
  }
};

const Log kTwoPageCopy = {
    "begin",     "StartDoc WELL1.LOG", "prepare 1", "StartPage", "prepare 1", "print 1",   "EndPage",
    "prepare 2", "StartPage",          "prepare 2", "print 2",   "EndPage",   "prepare 3", "EndDoc",
    "raw 1B4E",  "raw 1B4F",           "raw 0C",    "end"};

Log Times(const Log& part, int n) {
  Log out;
  for (int i = 0; i < n; ++i) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(PrintLoop, EachCopyIsAJobFollowedByTheFormMarks) {
  Job job;
  job.view.copies = 3;
  OnFilePrint(job.view, job.Hooks());
  EXPECT_EQ(job.Spooler(), Times(kTwoPageCopy, 3));
  EXPECT_EQ(job.log.front(), "status made");
  EXPECT_EQ(job.log.back(), "status gone");
}

TEST(PrintLoop, RangesCopiesAndNames) {
  {
    Job job;  // 5 to 2 runs downward
    job.view.from = 5, job.view.to = 2, job.view.pages = 0, job.view.settings.formMarks = 0;
    OnFilePrint(job.view, job.Hooks());
    Log pages;
    for (const std::string& l : job.log)
      if (l.rfind("print ", 0) == 0) pages.push_back(l);
    EXPECT_EQ(pages, (Log{"print 5", "print 4", "print 3", "print 2"}));
    EXPECT_EQ(job.Spooler().back(), "end");
    EXPECT_EQ(job.Spooler()[job.Spooler().size() - 2], "EndDoc");
  }
  {
    Job job;  // no copies: the status dialog comes and goes, nothing prints
    job.view.copies = 0;
    OnFilePrint(job.view, job.Hooks());
    EXPECT_EQ(job.log, (Log{"status made", "main on", "status gone"}));
  }
  {
    Job job;  // a cancelled dialog prints nothing
    job.view.accept = false;
    OnFilePrint(job.view, job.Hooks());
    EXPECT_TRUE(job.log.empty());
  }
  {
    Job job;  // the title is spooled and shown with its first 31 characters
    job.view.title = "0123456789012345678901234567890123456789";
    job.view.pages = 1;
    OnFilePrint(job.view, job.Hooks());
    EXPECT_EQ(job.Spooler()[1], "StartDoc 0123456789012345678901234567890");
    EXPECT_EQ(job.log[3], "status 0123456789012345678901234567890 | Fake Laser | on LPT1:");
    EXPECT_EQ(job.log[6], "status Page 1");
  }
}

TEST(PrintLoop, FailedStartEndsTheCommandWithItsMessage) {
  Job job;
  job.view.copies = 3;
  job.device.failDoc = 2;
  qv::MessageRecorder boxes;
  OnFilePrint(job.view, job.Hooks());
  Log expected = kTwoPageCopy;
  expected.insert(expected.end(), {"begin", "StartDoc WELL1.LOG", "end"});
  EXPECT_EQ(job.Spooler(), expected);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "Could not start print job.");
  // The main window is on again and the status dialog gone before the box.
  const auto gone = std::find(job.log.begin(), job.log.end(), "status gone");
  ASSERT_NE(gone, job.log.end());
  EXPECT_EQ(*std::prev(gone), "end");
  EXPECT_EQ(*std::prev(gone, 2), "main on");
}

TEST(PrintLoop, FailedPageAbortsTheCopyAndTheNextCopyRuns) {
  Job job;
  job.view.copies = 2;
  job.device.failPage = 2;
  OnFilePrint(job.view, job.Hooks());
  Log first = {"begin",     "StartDoc WELL1.LOG", "prepare 1", "StartPage", "prepare 1", "print 1", "EndPage",
               "prepare 2", "StartPage",          "AbortDoc",  "raw 1B4E",  "raw 1B4F",  "raw 0C",  "end"};
  first.insert(first.end(), kTwoPageCopy.begin(), kTwoPageCopy.end());
  EXPECT_EQ(job.Spooler(), first);
}

TEST(PrintLoop, CancelInTheFirstOfThreeCopiesEndsTheCommand) {
  Job job;
  job.view.copies = 3;
  job.view.cancelCopy = 1;
  OnFilePrint(job.view, job.Hooks());
  EXPECT_EQ(job.Spooler(), (Log{"begin", "StartDoc WELL1.LOG", "prepare 1", "StartPage", "prepare 1", "print 1",
                                "EndPage", "AbortDoc", "raw 1B4E", "raw 1B4F", "raw 0C", "end"}));
  // The next command starts afresh.
  Job next;
  next.view.pages = 1;
  next.view.settings.formMarks = 0;
  OnFilePrint(next.view, next.Hooks());
  EXPECT_EQ(next.Spooler(), (Log{"begin", "StartDoc WELL1.LOG", "prepare 1", "StartPage", "prepare 1", "print 1",
                                 "EndPage", "prepare 2", "EndDoc", "end"}));
}

TEST(PrintLoop, MainWindowDisabledWhileEachCopyPrints) {
  Job job;
  job.view.copies = 2;
  job.view.pages = 1;
  OnFilePrint(job.view, job.Hooks());
  Log main;
  for (const std::string& l : job.log)
    if (l.rfind("main", 0) == 0) main.push_back(l);
  EXPECT_EQ(main, (Log{"main off", "main on", "main off", "main on", "main on"}));
}

// The status dialog of the running program stays usable while the main
// window is disabled for a copy: its Cancel is the one way to end a long
// printout. It stands over the view's window.
TEST(PrintLoop, StatusCancelWorksWhileTheMainWindowIsDisabled) {
  qvtest::App();
  QWidget main;
  auto* view = new QWidget(&main);
  main.show();
  const PrintJobHooks hooks = QtPrintJobHooks(view);
  std::unique_ptr<PrintStatus> status = hooks.makeStatus();
  auto* dialog = dynamic_cast<QDialog*>(status.get());
  ASSERT_NE(dialog, nullptr);
  hooks.enableMainWindow(false);
  status->Show();
  EXPECT_FALSE(main.isEnabled());
  QPushButton* cancel = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel);
  ASSERT_NE(cancel, nullptr);
  EXPECT_TRUE(cancel->isEnabled());
  cancel->click();  // does nothing on a disabled button
  EXPECT_TRUE(PrintAborted());
  ASSERT_NE(dialog->windowHandle(), nullptr);
  EXPECT_EQ(dialog->windowHandle()->transientParent(), main.windowHandle());
  hooks.enableMainWindow(true);
  status.reset();
  ClearPrintAbort();
}

// The status dialog names the job and the file it prints to as the file
// system spells them, a log named in the script of the program's locale too.
TEST(PrintLoop, StatusNamesTheJobAndItsFileAsTheyWereNamed) {
  qvtest::App();
  qvtest::InEachScreenLocale([](const qvtest::ScreenLocale& l) {
    Job job;
    PrintInfo info;
    info.outputFile = "/data/" + qvtest::OnDisk(l.logName) + ".pdf";
    std::unique_ptr<PrintStatus> status = QtPrintJobHooks(nullptr).makeStatus();
    PrintCopy(job.view, job.device, info, status.get(), qvtest::OnDisk(l.logName) + ".LOG", PrintJobHooks{}, false);
    const auto* dialog = dynamic_cast<QDialog*>(status.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("201")->text().toStdString(), (l.logName + ".LOG").toStdString());
    EXPECT_EQ(dialog->findChild<QLabel*>("203")->text().toStdString(),
              ("to /data/" + l.logName + ".pdf").toStdString());
  });
}

// ---- the Qt device

class RecordingChannel : public RawChannel {
 public:
  bool Send(const std::string& bytes) override {
    sent.push_back(bytes);
    return true;
  }
  std::vector<std::string> sent;
};

// Two pages: a landscape heading page and a portrait page, each with its number.
class TwoPageView : public PrintingView {
 public:
  explicit TwoPageView(QPrinterDevice& device) : device_(device) {}
  bool OnPreparePrinting(PrintInfo& info) override {
    info.device = &device_;
    return true;
  }
  void OnBeginPrinting(PrintDevice& dc, PrintInfo&) override { ComputePageGeometry(settings, dc.Caps(), false); }
  void OnPrepareDC(PrintDevice& dc, PrintInfo& info) override { dc.SetOrientation(info.currentPage == 1 ? 2 : 1); }
  void OnPrint(PrintDevice& dc, PrintInfo& info) override {
    PrintSettings page = settings;
    ComputePageGeometry(page, dc.Caps(), false);
    DrawPageNumber(dc.Painter(), &page, info.currentPage);
    if (info.currentPage == 2) info.continuePrinting = false;
  }
  void OnEndPrinting(PrintDevice&, PrintInfo&) override {}
  const PrintSettings& Settings() const override { return settings; }
  std::string DocumentTitle() const override { return "two pages"; }
  PrintSettings settings;

 private:
  QPrinterDevice& device_;
};

void ToA4Pdf(QPrinter& printer, const std::string& pdf) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setResolution(300);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setOutputFileName(QString::fromStdString(pdf));
}

std::string RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(30000);
  return p.readAllStandardOutput().toStdString();
}

TEST(QtPrintDevice, PdfJobWithTurnedFirstPageAndNoRawBytes) {
  qvtest::App();
  const std::string dir = qv::test::TempDir("print_page");
  const std::string pdf = dir + "/two.pdf";
  QPrinter printer(QPrinter::HighResolution);
  ToA4Pdf(printer, pdf);
  RecordingChannel raw;
  QPrinterDevice device(printer, &raw);
  TwoPageView view(device);
  OnFilePrint(view, PrintJobHooks{});
  EXPECT_TRUE(raw.sent.empty());  // a PDF file takes no printer bytes
  const std::string info = RunTool("pdfinfo", {"-f", "1", "-l", "2", QString::fromStdString(pdf)});
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    1 size:  842 x 595 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    2 size:  595 x 842 pts"), std::string::npos) << info;
  EXPECT_NE(RunTool("pdftotext", {"-f", "2", "-l", "2", QString::fromStdString(pdf), "-"}).find("Page 2"),
            std::string::npos);
}

// A heading page printed to a PDF file under the Japanese code page: the
// file's text is the well name as printed, every ideograph itself (not the
// radical of its shape, which searching and copying found before), and the
// file still opens after the text was put right.
class HeadingView : public PrintingView {
 public:
  HeadingView(QPrinterDevice& device, std::string folder) : device_(device), folder_(std::move(folder)) {}
  bool OnPreparePrinting(PrintInfo& info) override {
    info.device = &device_;
    return true;
  }
  void OnBeginPrinting(PrintDevice& dc, PrintInfo&) override { ComputePageGeometry(settings, dc.Caps(), false); }
  void OnPrepareDC(PrintDevice& dc, PrintInfo&) override { dc.SetOrientation(1); }
  void OnPrint(PrintDevice& dc, PrintInfo& info) override {
    PrintSettings page = settings;
    ComputePageGeometry(page, dc.Caps(), false);
    DrawLogHeading(dc.Painter(), &page, &header, "WELL1", folder_);
    info.continuePrinting = false;
  }
  void OnEndPrinting(PrintDevice&, PrintInfo&) override {}
  const PrintSettings& Settings() const override { return settings; }
  std::string DocumentTitle() const override { return "heading"; }
  PrintSettings settings;
  HeaderInfo header;

 private:
  QPrinterDevice& device_;
  std::string folder_;
};

// A well name in both scripts prints as written under either locale.
TEST(QtPrintDevice, JapaneseWellNameInAPdfReadsAsPrinted) {
  qvtest::App();
  const std::string dir = qv::test::TempDir("print_page");
  for (const int session : {qv::kCodePageJapanese, qv::kCodePageWestern}) {
    SCOPED_TRACE(session);
    qv::SetFileCodePage(session);
    const std::string pdf = dir + "/heading" + std::to_string(session) + ".pdf";
    {
      QPrinter printer(QPrinter::HighResolution);
      ToA4Pdf(printer, pdf);
      QPrinterDevice device(printer, nullptr);
      HeadingView view(device, dir);
      view.header.Wellname = "\u65E5\u6238\u4EBA 3 M\u00FCller";  // 日戸人 3 Müller
      OnFilePrint(view, PrintJobHooks{});
    }
    qv::SetFileCodePage(qv::kCodePageWestern);
    const QString text =
        QString::fromUtf8(RunTool("pdftotext", {"-enc", "UTF-8", QString::fromStdString(pdf), "-"}).c_str());
    EXPECT_TRUE(text.contains(QString::fromUtf8("日戸人 3 Müller"))) << text.toStdString();
    for (QChar c : text)
      EXPECT_FALSE(c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF) << std::hex << unsigned(c.unicode());
    EXPECT_NE(RunTool("pdfinfo", {QString::fromStdString(pdf)}).find("Pages:           1"), std::string::npos);
  }
}

// The heading's labels print as the same characters under either code page:
// the degree sign of "MAX TEMP °C" too, which the Western byte alone turned
// into a half-width katakana mark under the Japanese one.
TEST(QtPrintDevice, HeadingLabelsInAPdfReadTheSameInEitherCodePage) {
  qvtest::App();
  const std::string dir = qv::test::TempDir("print_page");
  for (const int codePage : {qv::kCodePageWestern, qv::kCodePageJapanese}) {
    const std::string pdf = dir + "/heading" + std::to_string(codePage) + ".pdf";
    qv::SetFileCodePage(codePage);
    {
      QPrinter printer(QPrinter::HighResolution);
      ToA4Pdf(printer, pdf);
      QPrinterDevice device(printer, nullptr);
      HeadingView view(device, dir);
      view.header.MaxTemperature1 = 41.5f;
      OnFilePrint(view, PrintJobHooks{});
    }
    qv::SetFileCodePage(qv::kCodePageWestern);
    const QString text =
        QString::fromUtf8(RunTool("pdftotext", {"-enc", "UTF-8", QString::fromStdString(pdf), "-"}).c_str());
    EXPECT_TRUE(text.contains(QString::fromUtf8("MAX TEMP °C"))) << codePage << ": " << text.toStdString();
    EXPECT_FALSE(text.contains(QChar(0xFF70))) << codePage;
    for (const char* label : {"COMPANY", "Perm. Datum", "RUN#", "LAT.:", "CASING RECORD", "41.50"})
      EXPECT_TRUE(text.contains(QString::fromUtf8(label))) << codePage << ": " << label;
  }
}

// The ideographs a Japanese font draws with the glyphs of these radicals.
char16_t FakeIdeograph(char16_t radical) {
  switch (radical) {
    case 0x2F46: return 0x65E0;
    case 0x2F47: return 0x65E5;
    case 0x2F48: return 0x66F0;
    case 0x2F3E: return 0x6238;  // 戸, not the 戶 of the radical's decomposition
    case 0x2F08: return 0x4EBA;
    case 0x2EF3: return 0x9F9F;
    default: return radical;
  }
}

// The glyph-to-character maps as Qt writes them (single codes, ranges with a
// list, ranges counting up from a base): a radical or a tab reads as what
// was drawn, every other entry stays; a map with nothing to mend is left.
TEST(PdfText, MapsReadAsTheCharactersDrawn) {
  const std::string head = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n";
  struct Case {
    const char* name;
    std::string blocks;
    std::vector<std::string> entries;  // of the mended map; none: unchanged
  } cases[] = {
      {"list", "2 beginbfrange\n<0000> <0000> <0000>\n<0001> <0004> [<2F47> <2F3E> <0041> <2F08> ]\nendbfrange\n",
       {"<0000> <0000>", "<0001> <65E5>", "<0002> <6238>", "<0003> <0041>", "<0004> <4EBA>"}},
      {"radical without ideograph", "1 beginbfchar\n<0001> <2E80>\nendbfchar\n", {}},
      {"single codes", "2 beginbfchar\n<0005> <0009>\n<0006> <0057>\nendbfchar\n", {"<0005> <0020>", "<0006> <0057>"}},
      {"counting range", "1 beginbfrange\n<0010> <0012> <2F46>\nendbfrange\n",
       {"<0010> <65E0>", "<0011> <65E5>", "<0012> <66F0>"}},
      {"radicals supplement", "1 beginbfchar\n<0001> <2EF3>\nendbfchar\n", {"<0001> <9F9F>"}},
      {"nothing to mend", "1 beginbfrange\n<0001> <0003> [<0057> <65E5> <FF21>]\nendbfrange\n", {}},
  };
  for (const Case& c : cases) {
    const std::string mended = MendedToUnicodeMap(head + c.blocks + "endcmap\nend\nend\n", FakeIdeograph);
    if (c.entries.empty()) {
      EXPECT_TRUE(mended.empty()) << c.name;
      continue;
    }
    std::string want = std::to_string(c.entries.size()) + " beginbfchar\n";
    for (const std::string& e : c.entries) want += e + "\n";
    want += "endbfchar\n";
    EXPECT_NE(mended.find(want), std::string::npos) << c.name << ":\n" << mended;
    EXPECT_NE(mended.find("begincodespacerange"), std::string::npos) << c.name;
  }
}

// The map is read back from the disk, so its codes are whatever the file
// holds: a range that ends at the largest code a map can name ends the read,
// and a map with codes beyond the two-byte code space the mended map is
// written in is left as it is. The last two-byte code is still mended.
TEST(PdfText, MapsWithCodesAtTheEndOfTheirSpaceEnd) {
  const std::string head = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n";
  struct Case {
    const char* name;
    std::string blocks;
    std::string entry;  // of the mended map; empty: left
  } cases[] = {
      {"counting range to the largest code", "1 beginbfrange\n<FFFFFFFF> <FFFFFFFF> <2F47>\nendbfrange\n", ""},
      {"listed range to the largest code", "1 beginbfrange\n<FFFFFFFE> <FFFFFFFF> [<2F47> <2F46>]\nendbfrange\n", ""},
      {"single code past two bytes", "1 beginbfchar\n<00010000> <2F47>\nendbfchar\n", ""},
      {"last two-byte code", "1 beginbfrange\n<FFFF> <FFFF> <2F47>\nendbfrange\n", "<FFFF> <65E5>"},
  };
  for (const Case& c : cases) {
    std::string mended;
    qvtest::RunUnderWatchdog(
        c.name, [&] { mended = MendedToUnicodeMap(head + c.blocks + "endcmap\nend\nend\n", FakeIdeograph); },
        std::chrono::seconds(20));
    if (c.entry.empty())
      EXPECT_TRUE(mended.empty()) << c.name << ":\n" << mended;
    else
      EXPECT_NE(mended.find("1 beginbfchar\n" + c.entry + "\nendbfchar\n"), std::string::npos) << c.name << ":\n"
                                                                                               << mended;
  }
}

// A file not laid out as expected (no table, a map that is compressed or not
// understood, an update already made) is left as it is.
TEST(PdfText, FilesNotLaidOutAsExpectedAreLeft) {
  const std::string map = "1 beginbfchar\n<0001> <2F47>\nendbfchar\n";
  auto file = [&](const std::string& dict, const std::string& trailerExtra) {
    std::string pdf = "%PDF-1.4\n";
    const std::size_t font = pdf.size();
    pdf += "1 0 obj\n<< /Type /Font /BaseFont /JPFont-Regular /ToUnicode 2 0 R >>\nendobj\n";
    const std::size_t stream = pdf.size();
    pdf += "2 0 obj\n<< " + dict + " >>\nstream\n" + map + "\nendstream\nendobj\n";
    const std::size_t xref = pdf.size();
    char entries[80];
    std::snprintf(entries, sizeof entries, "%010zu 00000 n \n%010zu 00000 n \n", font, stream);
    pdf += "xref\n0 3\n0000000000 65535 f \n" + std::string(entries) + "trailer\n<< /Size 3 /Root 1 0 R" +
           trailerExtra + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
  };
  const std::string plain = "/Length " + std::to_string(map.size());
  std::vector<std::string> fonts;
  const IdeographOfRadical fake = [&](const std::string& font, char16_t radical) {
    fonts.push_back(font);
    return FakeIdeograph(radical);
  };
  const std::string good = file(plain, "");
  const std::string update = PdfTextUpdate(good, fake);
  EXPECT_EQ(fonts, std::vector<std::string>{"JPFont-Regular"});
  ASSERT_FALSE(update.empty());
  EXPECT_NE(update.find("<0001> <65E5>"), std::string::npos) << update;
  EXPECT_NE(update.find("/Prev " + std::to_string(good.find("xref\n"))), std::string::npos) << update;
  EXPECT_NE(update.find("\nxref\n2 1\n" + [&] {
    char e[24];
    std::snprintf(e, sizeof e, "%010zu", good.size());
    return std::string(e);
  }() + " 00000 n \n"), std::string::npos) << update;
  EXPECT_TRUE(PdfTextUpdate(file(plain + " /Filter /FlateDecode", ""), fake).empty());
  EXPECT_TRUE(PdfTextUpdate(file("/Length 9 0 R", ""), fake).empty());
  EXPECT_TRUE(PdfTextUpdate(file(plain, " /Prev 5"), fake).empty());
  EXPECT_TRUE(PdfTextUpdate(good.substr(0, good.find("xref\n")), fake).empty());
}

TEST(QtPrintDevice, PrinterTakesTheFormMarksRaw) {
  qvtest::App();
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::NativeFormat);
  RecordingChannel raw;
  QPrinterDevice device(printer, &raw);
  for (const std::string& b : kFormMarkSequences) device.Passthrough(b);
  if (printer.outputFormat() == QPrinter::NativeFormat)
    EXPECT_EQ(raw.sent, (std::vector<std::string>{"\x1B\x4E", "\x1B\x4F", "\x0C"}));
  else
    EXPECT_TRUE(raw.sent.empty());  // no printer here: Qt writes PDF
}

TEST(QtPrintDevice, UnwritableOutputFileFailsTheStart) {
  qvtest::App();
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  QPrinterDevice device(printer, nullptr);
  EXPECT_FALSE(device.StartDoc("x", "/nonexistent-folder/out.pdf"));
}

}  // namespace
