// The Qt side of the print loop: a print device over QPrinter, the raw
// channel that carries the form-mark bytes to a printer queue, the status
// dialog, and print preview running the loop's job body.
#pragma once

#include <QDialog>
#include <QPainter>
#include <functional>
#include <memory>
#include <string>

#include "platform/files/atomic_file.h"
#include "platform/files/log_name_lock.h"
#include "print/page/print_loop.h"

class QLabel;
class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace qv::print {

// Bytes sent to a printer past its driver.
class RawChannel {
 public:
  virtual ~RawChannel() = default;
  virtual bool Send(const std::string& bytes) = 0;
};

// The raw channel of a CUPS queue: each block goes to the queue as a raw
// job of its own ("lp -d QUEUE -o raw").
class QueueRawChannel : public RawChannel {
 public:
  explicit QueueRawChannel(std::string queue) : queue_(std::move(queue)) {}
  bool Send(const std::string& bytes) override;

 private:
  std::string queue_;
};

// The raw channel of the printer chosen in a print dialog: its queue is
// taken from the printer when the bytes are sent.
class PrinterQueueChannel : public RawChannel {
 public:
  explicit PrinterQueueChannel(QPrinter& printer) : printer_(printer) {}
  bool Send(const std::string& bytes) override;

 private:
  QPrinter& printer_;
};

// A print device over a QPrinter. The painter begins at the first page, so
// that page is laid out in the orientation the view chose for it.
//
// A document printed to a file is written whole, as every file that replaces
// another: into a temporary file beside it, renamed over it once the
// document has ended complete; a print that fails or is cancelled leaves the
// earlier file as it was. A file named as a log's is written only under the
// log's name (ClaimFileNameForWrite), from the document's start to its end.
class QPrinterDevice : public PrintDevice {
 public:
  // RAW: where form-mark bytes go; null, or a printer writing a PDF file,
  // sends nothing. PREVIEW: the pages go to the preview, never to a file.
  QPrinterDevice(QPrinter& printer, RawChannel* raw, bool preview = false);
  ~QPrinterDevice() override;
  bool StartDoc(const std::string& name, const std::string& output) override;
  int StartPage() override;
  int EndPage() override { return 1; }
  // A file that did not reach the disk whole is said so in a box (the
  // earlier file kept), and DocWritten() is false until the next document.
  void EndDoc() override;
  void AbortDoc() override;
  bool DocWritten() const override { return written_; }
  // The lock of the log name of the file printed to: the print dialog's
  // check takes it for the document that follows.
  qv::LogNameLock* OutputName() { return &outputName_; }
  void Passthrough(const std::string& bytes) override;
  QPainter* Painter() override { return &painter_; }
  PrinterCaps Caps() const override;
  int Orientation() const override;
  bool SetOrientation(int orientation) override;
  std::string DeviceName() const override;
  std::string PortName() const override;

 private:
  QPrinter& printer_;
  RawChannel* raw_;
  bool preview_;
  // The preview lays every page out in one orientation: a page asked for in
  // the other one is drawn turned by 90 degrees onto it.
  int wanted_ = 0;
  bool Turned() const;
  // Ends the file printed to: committed when WHOLE, else dropped.
  void EndFile(bool whole);
  QPainter painter_;
  std::string output_;                     // the file printed to, empty for a printer
  std::unique_ptr<qv::AtomicFile> file_;   // its replacement while the document runs
  qv::LogNameLock outputName_;
  bool written_ = true;
};

// Whether the file at PATH ends as a PDF file that was written to its end
// does ("%%EOF" in its last bytes): one cut short by a full disk does not.
bool PdfEndsWhole(const std::string& path);

// The modeless printing status dialog; its Cancel cancels the command.
class PrintStatusDialog : public QDialog, public PrintStatus {
  Q_OBJECT
 public:
  explicit PrintStatusDialog(QWidget* parent);
  void SetTexts(const std::string& document, const std::string& printer, const std::string& port) override;
  void SetPage(const std::string& page) override;
  void Show() override;

 protected:
  void reject() override;

 private:
  QLabel* document_;
  QLabel* page_;
  QLabel* printer_;
  QLabel* port_;
};

// The hooks of the running program: the status dialog over PARENT, the main
// window disabled while a copy prints, events pumped between pages.
PrintJobHooks QtPrintJobHooks(QWidget* parent);

// Print preview: the framework's preview dialog over PRINTER, whose pages are
// drawn by the loop's job body (one copy, no form marks). Its Print closes
// it and runs the view's print command (RoutePreviewPrint).
void RunPrintPreview(PrintingView& view, QPrinter& printer, QWidget* parent);
// The preview's Print made PRINT, then the preview's close: the view's print
// command with its dialog, its check of a file typed and its loop, never
// Qt's own print of the preview (its print dialog, and a file typed there
// written straight away). False when the preview has no Print to route.
bool RoutePreviewPrint(QPrintPreviewDialog& preview, const std::function<void()>& print);

}  // namespace qv::print
