#include "services.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <mutex>

#include "platform/docview/docview.h"
#include "platform/docview/gui_thread.h"
#include "platform/docview/qtext.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"

namespace qv {
namespace {

std::mutex g_mutex;
FileDialogHandler g_fileDialog;

struct BoxButton {
  QMessageBox::StandardButton qt;
  int answer;
};

const std::vector<BoxButton>& ButtonsOf(unsigned flags) {
  static const std::vector<BoxButton> kinds[] = {
      {{QMessageBox::Ok, IDOK}},
      {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}},
      {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}},
      {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}},
      {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}},
      {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}},
  };
  return kinds[(flags & 0xF) <= 5 ? (flags & 0xF) : 0];
}

// The window a box belongs to: the modal dialog it is asked over (an
// export's, the trailer text), else the main window. None while that window
// is disabled (a print copy runs): a child would be disabled with it and
// could never be answered.
QWidget* BoxOwner() {
  QWidget* owner = QApplication::activeModalWidget();
  if (!owner)
    if (Application* app = Application::Instance()) owner = app->GetMainFrame();
  if (!owner) owner = QApplication::activeWindow();
  return owner && owner->isEnabled() ? owner : nullptr;
}

int RunQtBox(const MessageBoxRequest& r) {
  // The owner's end takes the box with it.
  QPointer<QMessageBox> box = MakeQtBox(r);
  const int pressed = box->exec();
  delete box.data();
  const auto& buttons = ButtonsOf(r.flags);
  for (const BoxButton& b : buttons)
    if (pressed == b.qt) return b.answer;
  // Closed with the window's close button: the box's escape answer.
  for (const BoxButton& b : buttons)
    if (b.answer == IDCANCEL) return IDCANCEL;
  return buttons.size() == 1 ? IDOK : DefaultAnswer(r.flags);
}

}  // namespace

QMessageBox* MakeQtBox(const MessageBoxRequest& r) {
  auto* box = new QMessageBox(BoxOwner());
  // A box without a caption of its own bears the program's name, as the
  // main window does (not the executable's, which the toolkit would show).
  box->setWindowTitle(QStr(r.caption.empty() ? ApplicationName() : r.caption));
  box->setText(QStr(r.text));
  switch (r.flags & 0xF0) {
    case MB_ICONSTOP: box->setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box->setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box->setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box->setIcon(QMessageBox::Information); break;
    default: break;
  }
  const auto& buttons = ButtonsOf(r.flags);
  for (const BoxButton& b : buttons) box->addButton(b.qt);
  unsigned def = (r.flags & MB_DEFBUTTON3) ? 2 : (r.flags & MB_DEFBUTTON2) ? 1 : 0;
  if (def >= buttons.size()) def = 0;
  box->setDefaultButton(buttons[def].qt);
  if (r.flags & MB_TOPMOST) box->setWindowFlag(Qt::WindowStaysOnTopHint);
  // Modal to its window: that window cannot be closed (nor the program quit)
  // under the question, and the box does not stay behind when it goes. A box
  // of no window holds every window.
  const bool task = (r.flags & MB_TASKMODAL) || !box->parentWidget();
  box->setWindowModality(task ? Qt::ApplicationModal : Qt::WindowModal);
  return box;
}

namespace {

std::string RunQtFileDialog(const FileDialogRequest& r) {
  QFileDialog dlg(r.parent);
  PrepareFileDialog(dlg, r);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return FileNameStr(dlg.selectedFiles().front());
}

}  // namespace

int ShowBoxOnGui(const MessageBoxRequest& r, const std::function<int(const MessageBoxRequest&)>& show) {
  // A box asked for while the application is going away gets its default.
  // A worker that cannot wait for the GUI thread goes on with the default;
  // a box that only tells something (OK alone) is still shown, a question
  // is not asked.
  const bool tellsOnly = (r.flags & 0xF) == MB_OK;
  return CallOnGui<int>([r, show] { return show(r); }, DefaultAnswer(r.flags),
                        tellsOnly ? Withdrawn::Run : Withdrawn::Drop);
}

void PrepareFileDialog(QFileDialog& dlg, const FileDialogRequest& r) {
  // The program's own dialog: its listing matches the patterns without
  // regard to case (a log may be "X.LOG" or "x.log"), and each filter shows
  // just its description, which names its patterns already.
  dlg.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  dlg.setFilter(dlg.filter() & ~QDir::CaseSensitive);
  // Without a title of its own the dialog keeps the toolkit's ("Open",
  // "Save As"); an empty one would show the executable's name.
  if (!r.title.empty()) dlg.setWindowTitle(QStr(r.title));
  dlg.setDirectory(QFileName(r.initialFolder));
  dlg.setNameFilters(QtFileFilter(r.filter));
  dlg.setAcceptMode(r.open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  dlg.setFileMode(r.open && r.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  dlg.setOption(QFileDialog::DontConfirmOverwrite, !r.asksReplace);
  std::string ext = r.defaultExt;
  if (ext.rfind("*.", 0) == 0) ext = ext.substr(2);
  if (!ext.empty()) dlg.setDefaultSuffix(QString::fromStdString(ext));
  if (!r.fileName.empty()) dlg.selectFile(QFileName(r.fileName));
}

QStringList QtFileFilter(const std::string& filter) {
  const QStringList parts = QStr(filter).split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    if (description.isEmpty()) break;
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    out << description + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')');
  }
  return out;
}

void InstallQtServices() {
  SetMessageBoxHandler([](const MessageBoxRequest& r) {
    if (!QApplication::instance()) return DefaultAnswer(r.flags);
    return ShowBoxOnGui(r, RunQtBox);
  });
  SetBeepHandler([](unsigned) { PostToGui(QApplication::instance(), [] { QApplication::beep(); }); });
}

std::string ShowFileDialog(const FileDialogRequest& request) {
  FileDialogHandler h;
  {
    std::lock_guard lk(g_mutex);
    h = g_fileDialog;
  }
  if (h) return h(request);
  if (!QApplication::instance()) return {};
  return CallOnGui<std::string>([request] { return RunQtFileDialog(request); }, std::string());
}

FileDialogHandler SetFileDialogHandler(FileDialogHandler handler) {
  std::lock_guard lk(g_mutex);
  std::swap(g_fileDialog, handler);
  return handler;
}

}  // namespace qv
