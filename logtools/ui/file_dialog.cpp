#include "logtools/ui/file_dialog.h"

#include <QFileDialog>
#include <QStringList>
#include <utility>

#include "platform/docview/qtext.h"
#include "platform/docview/services.h"
#include "platform/text/strings.h"

namespace qv {

namespace {
ToolFileHandler g_handler;
}

ToolFileHandler SetToolFileHandler(ToolFileHandler handler) {
  return std::exchange(g_handler, std::move(handler));
}

namespace {

std::optional<std::string> AskForFile(QWidget* parent, const ToolFileRequest& request) {
  if (g_handler) return g_handler(request);
  // The program's file dialog, set up as every other one is.
  FileDialogRequest r;
  r.open = !request.save;
  r.mustExist = !request.save;
  r.defaultExt = request.defaultExt;
  r.filter = LoadString(request.filterId);
  r.initialFolder = request.initialFolder;
  if (request.initialName != "*.*") r.fileName = request.initialName;
  r.parent = parent;
  QFileDialog dialog(parent);
  PrepareFileDialog(dialog, r);
  // A save dialog asks nothing about an existing file: its caller checks the
  // name first and asks then (ChooseFileToWrite).
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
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
