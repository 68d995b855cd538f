#include "logtools/ui/file_dialog.h"

#include <QFileDialog>
#include <QStringList>
#include <utility>

#include "platform/docview/qtext.h"
#include "platform/text/strings.h"

namespace qv {

namespace {
ToolFileHandler g_handler;
}

ToolFileHandler SetToolFileHandler(ToolFileHandler handler) {
  return std::exchange(g_handler, std::move(handler));
}

std::string QtFilter(const std::string& filter) {
  // A string-table text: the file code page, or a marked translation.
  QStringList parts = QStr(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    // Most names show their patterns already, in their own spelling ("Log
    // Files (*.log; *.lgx)"): Qt takes the patterns from the name's last
    // parentheses, so those make way for the real ones instead of standing
    // beside them.
    QString name = parts[i].trimmed();
    const qsizetype open = name.lastIndexOf('(');
    if (open > 0 && name.endsWith(')') && name.indexOf('*', open) > 0) name = name.left(open).trimmed();
    out << name + " (" + patterns.simplified() + ")";
  }
  return out.join(";;").toStdString();
}

namespace {

std::optional<std::string> AskForFile(QWidget* parent, const ToolFileRequest& request) {
  if (g_handler) return g_handler(request);
  QFileDialog dialog(parent);
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter(QString::fromStdString(QtFilter(LoadString(request.filterId))));
  dialog.setDirectory(QFileName(request.initialFolder));
  if (!request.defaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(request.defaultExt));
  if (!request.initialName.empty() && request.initialName != "*.*") dialog.selectFile(QFileName(request.initialName));
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return FileNameStr(dialog.selectedFiles().front());
}

}  // namespace

std::optional<std::string> RunFileDialog(QWidget* parent, const ToolFileRequest& request) {
  // A log opened is read from where the user sees it: the folder the dialog
  // lists, and the one the log was chosen in.
  if (!request.save) RecoverLogFolderForTools(request.initialFolder);
  std::optional<std::string> chosen = AskForFile(parent, request);
  if (chosen && !request.save) RecoverLogFolderForTools(FolderWithSeparator(*chosen));
  return chosen;
}

}  // namespace qv
