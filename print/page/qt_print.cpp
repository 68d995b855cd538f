/*
 * Connects the print loop to Qt. QPrinterDevice paints each page on a QPrinter. For print to file
 * it writes into an atomic temporary file and replaces the named file only when a finished
 * document's temporary file ends whole; for PDF its text is mended first. It sends form-mark bytes
 * to the printer's queue through lp. PrintStatusDialog's Cancel only raises the abort flag that
 * the loop reads between pages. RunPrintPreview runs the same PrintCopy on a preview device, and
 * its Print runs the view's own print command after the preview closes. StartDoc must come before
 * StartPage, and EndDoc or AbortDoc ends the file through EndFile.
 */
#include "print/page/qt_print.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QVBoxLayout>
#include <QWindow>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "platform/docview/qtext.h"
#include "platform/files/paths.h"
#include "platform/files/regular_file.h"
#include "platform/sync/sync.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "platform/trace/trace.h"
#include "print/page/page_model.h"
#include "print/page/pdf_text.h"
#include "print/page/print_dialog.h"

namespace qv::print {

namespace {

// "The printout did not reach '%s' whole: the file keeps what it held before the print."
constexpr unsigned kIdsPrintoutNotWritten = 37262;

}  // namespace

// Reads at most the last 32 bytes, so a 10-byte file is read whole. The result is false when the
// file cannot be opened, sought or read, or when those bytes hold no "%%EOF".
bool PdfEndsWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in.seekg(0, std::ios::end)) return false;
  const std::streamoff size = in.tellg();
  const std::streamoff tail = std::min<std::streamoff>(size, 32);
  std::string last(static_cast<std::size_t>(tail), '\0');
  if (!in.seekg(size - tail) || !in.read(last.data(), tail)) return false;
  return last.find("%%EOF") != std::string::npos;
}

// The raw bytes go to the queue that has the printer's name.
bool PrinterQueueChannel::Send(const std::string& bytes) {
  return QueueRawChannel(printer_.printerName().toStdString()).Send(bytes);
}

// Runs "lp -d QUEUE -o raw" and feeds it the bytes on standard input. It waits up to 3 s for lp to
// start and 10 s for it to finish, and a nonzero exit counts as a failure; each failure is traced.
bool QueueRawChannel::Send(const std::string& bytes) {
  QProcess lp;
  lp.start(QStringLiteral("lp"),
           {QStringLiteral("-d"), QString::fromStdString(queue_), QStringLiteral("-o"), QStringLiteral("raw")});
  if (!lp.waitForStarted(3000)) {
    Trace("raw printer bytes: lp could not be started\n");
    return false;
  }
  lp.write(bytes.data(), qint64(bytes.size()));
  lp.closeWriteChannel();
  if (!lp.waitForFinished(10000) || lp.exitCode() != 0) {
    Trace("raw printer bytes: lp failed for %s\n", queue_.c_str());
    return false;
  }
  return true;
}

// A preview device never gets a raw channel, so Passthrough sends nothing from a preview.
QPrinterDevice::QPrinterDevice(QPrinter& printer, RawChannel* raw, bool preview)
    : printer_(printer), raw_(preview ? nullptr : raw), preview_(preview) {}

QPrinterDevice::~QPrinterDevice() {
  if (painter_.isActive()) painter_.end();
  // A document never ended leaves the earlier file as it was.
  file_.reset();
}

// Ends a painter left by an earlier copy and drops its unfinished temporary file, so each copy
// starts afresh. A preview needs no output and starts at once.
bool QPrinterDevice::StartDoc(const std::string& name, const std::string& output) {
  if (painter_.isActive()) painter_.end();
  file_.reset();
  written_ = true;
  printer_.setDocName(QFileName(name));
  if (preview_) return true;
  // A printer writing PDF writes its own file when the job names none.
  output_ = output.empty() && printer_.outputFormat() == QPrinter::PdfFormat ? FileNameStr(printer_.outputFileName())
                                                                             : output;
  // A PDF printer with no file name anywhere cannot start the job.
  if (printer_.outputFormat() == QPrinter::PdfFormat && output_.empty()) return false;
  if (!output_.empty()) {
    printer_.setOutputFileName(QFileName(output_));
    // Under the name of the log the file is named as, and only over a
    // regular file: a folder, device or pipe at the name is no file to
    // replace. The spooler would refuse a file it cannot make: so does this
    // job.
    struct stat st {};
    // A name that does not exist yet fails stat and is not special; it is made at commit.
    const bool special = ::stat(output_.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    if (special || !qv::ClaimFileNameForWrite(&outputName_, output_)) return false;
    file_ = std::make_unique<qv::AtomicFile>(output_);
    if (!file_->Open()) {
      file_.reset();
      outputName_.Release();
      return false;
    }
    // Qt writes into the temporary file, and the named file keeps its old contents until Commit.
    printer_.setOutputFileName(QFileName(file_->temporaryPath()));
  }
  return printer_.isValid();
}

// When WHOLE is false the temporary file is dropped without a commit, so the named file keeps what
// it held.
void QPrinterDevice::EndFile(bool whole) {
  if (!file_) return;
  if (whole) {
    // The file's text reads as the characters printed (see pdf_text.h).
    if (printer_.outputFormat() == QPrinter::PdfFormat && !MendPdfText(file_->temporaryPath()))
      Trace("print to file: the text of %s could not be mended\n", output_.c_str());
    // Cleared so that FileErrorText reports only an error raised by the check or the commit.
    errno = 0;
    written_ = PdfEndsWhole(file_->temporaryPath()) && file_->Commit();
    if (!written_) {
      const std::string cause = FileErrorText(errno, output_);
      std::string text = MarkFileNames(FormatC(LoadString(kIdsPrintoutNotWritten).c_str(), output_.c_str()));
      if (!cause.empty()) text += " " + cause;
      ShowMessageBox(text, {}, MB_OK | MB_ICONEXCLAMATION);
    }
  }
  file_.reset();
  outputName_.Release();
  // Gives the printer back the real file name in place of the temporary path, for the next copy
  // and the dialog.
  printer_.setOutputFileName(QFileName(output_));
}

// The first page begins the painter, which starts Qt's document; each later page asks for a new
// page. Either failure returns -1, which the loop takes as an error.
int QPrinterDevice::StartPage() {
  if (!painter_.isActive()) {
    if (!painter_.begin(&printer_)) return -1;
  } else if (!printer_.newPage()) {
    return -1;
  }
  // Reset on every page, so the rotation of the previous page does not add to this one.
  painter_.resetTransform();
  if (Turned()) {
    // The translation followed by a 90° rotation maps a logical point (x, y) to (w − y, x), where
    // w is the paint width. So the logical origin lands at the top-right corner (w, 0).
    painter_.translate(printer_.pageLayout().paintRectPixels(printer_.resolution()).width(), 0);
    painter_.rotate(90);
  }
  return 1;
}

// Pages are turned only in preview, and only when an orientation was asked for (wanted_ not 0)
// that differs from the printer's.
bool QPrinterDevice::Turned() const {
  return preview_ && wanted_ != 0 && wanted_ != OrientationOf(printer_);
}

// An active painter means at least one StartPage succeeded.
void QPrinterDevice::EndDoc() {
  // A document without a page wrote nothing: the earlier file stays.
  const bool printed = painter_.isActive();
  if (printed) painter_.end();
  EndFile(printed);
}

// The printer is aborted before the painter ends, and the file is never committed.
void QPrinterDevice::AbortDoc() {
  if (painter_.isActive()) {
    printer_.abort();
    painter_.end();
  }
  EndFile(false);
}

void QPrinterDevice::Passthrough(const std::string& bytes) {
  if (raw_ == nullptr || printer_.outputFormat() == QPrinter::PdfFormat) return;
  raw_->Send(bytes);
}

// When pages are turned, the sizes are swapped so the view lays out for the wanted orientation.
// For example, a portrait printer in a landscape preview reports its paint height as horzRes.
PrinterCaps QPrinterDevice::Caps() const {
  PrinterCaps caps = CapsOf(printer_);
  if (Turned()) {
    std::swap(caps.horzRes, caps.vertRes);
    std::swap(caps.physicalWidth, caps.physicalHeight);
    std::swap(caps.physicalOffsetX, caps.physicalOffsetY);
  }
  return caps;
}

int QPrinterDevice::Orientation() const {
  return Turned() ? wanted_ : OrientationOf(printer_);
}

// In preview only the wish is recorded, with any value other than 2 taken as portrait. Otherwise
// the printer is set, and the result says whether it took the orientation.
bool QPrinterDevice::SetOrientation(int orientation) {
  if (preview_) {
    wanted_ = orientation == 2 ? 2 : 1;
    return true;
  }
  qv::print::SetOrientation(printer_, orientation);
  return OrientationOf(printer_) == (orientation == 2 ? 2 : 1);
}

std::string QPrinterDevice::DeviceName() const {
  if (printer_.outputFormat() == QPrinter::PdfFormat) return "PDF";
  return StdStr(printer_.printerName());
}

// The job's output file comes first, then the PDF printer's file name, then the printer's name.
std::string QPrinterDevice::PortName() const {
  if (!output_.empty()) return output_;
  if (printer_.outputFormat() == QPrinter::PdfFormat) return FileNameStr(printer_.outputFileName());
  return StdStr(printer_.printerName());
}

// Not a child of PARENT's window: the loop disables that window while a copy
// prints, and a child window would be disabled with it, its Cancel too. It
// stands over that window as a child would.
PrintStatusDialog::PrintStatusDialog(QWidget* parent) : QDialog(nullptr) {
  // The abort flag is cleared here, once per command, so a Cancel holds for every copy that
  // follows.
  ClearPrintAbort();
  if (QWidget* over = parent != nullptr ? parent->window() : nullptr) {
    // Both native windows must exist before their handles can be linked.
    winId();  // makes the dialog's window
    over->winId();
    windowHandle()->setTransientParent(over->windowHandle());
  }
  setWindowTitle(qv::QStr(qv::ApplicationName()));
  setModal(false);
  auto* box = new QVBoxLayout(this);
  box->addWidget(new QLabel(QStringLiteral("Printing"), this));
  auto* form = new QFormLayout;
  document_ = Named(new QLabel(this), 201);
  page_ = Named(new QLabel(this), 204);
  printer_ = Named(new QLabel(this), 202);
  port_ = Named(new QLabel(this), 203);
  form->addRow(QStringLiteral("Document :"), document_);
  form->addRow(QStringLiteral("Page :"), page_);
  form->addRow(QStringLiteral("Printer :"), printer_);
  form->addRow(QStringLiteral("Port :"), port_);
  box->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &PrintStatusDialog::reject);
  box->addWidget(buttons);
}

void PrintStatusDialog::SetTexts(const std::string& document, const std::string& printer, const std::string& port) {
  document_->setText(QFileName(document));
  printer_->setText(QStr(printer));
  port_->setText(QStr(port));
}

void PrintStatusDialog::SetPage(const std::string& page) {
  page_->setText(QStr(page));
}

void PrintStatusDialog::Show() {
  show();
  raise();
  // Lets the dialog paint before the first page blocks the event loop.
  QCoreApplication::processEvents();
}

// Cancel leaves the dialog open and only raises the flag; PrintAbortProc sees it after the current
// page ends.
void PrintStatusDialog::reject() {
  RequestPrintAbort();
}

PrintJobHooks QtPrintJobHooks(QWidget* parent) {
  PrintJobHooks hooks;
  hooks.makeStatus = [parent]() -> std::unique_ptr<PrintStatus> { return std::make_unique<PrintStatusDialog>(parent); };
  // The main window is fixed when the hooks are made; a null parent leaves enabling as a no-op.
  QWidget* main = parent != nullptr ? parent->window() : nullptr;
  hooks.enableMainWindow = [main](bool enabled) {
    if (main != nullptr) main->setEnabled(enabled);
  };
  // Handles at most about 20 ms of events between pages, enough for Cancel to be clicked.
  hooks.pumpEvents = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); };
  return hooks;
}

void RunPrintPreview(PrintingView& view, QPrinter& printer, QWidget* parent) {
  // As a printout: not while a print or an export waits for its user function.
  if (GuiTurnsForWorker()) return;
  PrintInfo prepare;
  prepare.preview = true;
  if (!view.OnPreparePrinting(prepare)) return;
  QPrintPreviewDialog preview(&printer, parent);
  preview.resize(900, 1000);
  // Each paint request builds a fresh preview device and prints one copy with no status dialog, no
  // hooks and no form marks.
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&view](QPrinter* target) {
    QPrinterDevice device(*target, nullptr, true);
    PrintInfo info;
    info.preview = true;
    info.device = &device;
    PrintCopy(view, device, info, nullptr, JobName(view.DocumentTitle()), PrintJobHooks{}, false);
  });
  bool print = false;
  // When no Print action is found, Qt's own Print stays in place, and only a trace marks it.
  if (!RoutePreviewPrint(preview, [&print] { print = true; })) Trace("print preview: its Print is not the view's\n");
  preview.exec();
  // The view's print command runs after the preview has closed: through PrintLogPages for log page
  // printers, otherwise with the print dialog through OnFilePrint.
  if (!print) return;
  if (auto* pages = dynamic_cast<LogPagePrinter*>(&view))
    PrintLogPages(*pages, parent);
  else
    OnFilePrint(view, QtPrintJobHooks(parent));
}

// Finds the actions by the translated text "Print" and drops every slot they had. Each action then
// runs PRINT and closes the preview. The result tells whether any action matched.
bool RoutePreviewPrint(QPrintPreviewDialog& preview, const std::function<void()>& print) {
  const QString text = QCoreApplication::translate("QPrintPreviewDialog", "Print");
  bool routed = false;
  for (QAction* action : preview.findChildren<QAction*>()) {
    if (action->text() != text) continue;
    QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    QObject::connect(action, &QAction::triggered, &preview, [&preview, print] {
      print();
      preview.accept();
    });
    routed = true;
  }
  return routed;
}

}  // namespace qv::print
