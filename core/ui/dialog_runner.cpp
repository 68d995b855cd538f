/*
 * Keeps one process-wide dialog runner behind a mutex. RunDialog either runs it inside a modal
 * loop or falls back to exec(), and SetDialogRunner swaps it.
 */
#include "core/ui/dialog_runner.h"

#include <QDialog>
#include <mutex>

#include "core/ui/line_dialog.h"
#include "platform/docview/dialog.h"

namespace qv {
namespace {
std::mutex g_mutex;
DialogRunner g_runner;
}  // namespace

int RunDialog(QDialog& dialog) {
  DialogRunner r;
  {
    std::lock_guard lock(g_mutex);
    // The runner is copied under the lock and called after the lock is released. A runner that
    // opens nested dialogs, or swaps the runner, does not deadlock.
    r = g_runner;
  }
  return r ? qv::RunAsModal([&] { return r(dialog); }) : dialog.exec();
}

DialogRunner SetDialogRunner(DialogRunner runner) {
  std::lock_guard lock(g_mutex);
  std::swap(runner, g_runner);
  return runner;
}

bool ChoosePrintStyle(const std::string& title, int* style, QWidget* parent) {
  CLineDlg dlg(parent);
  dlg.m_strCaption = title;
  // A negative style counts as no choice, even when OK was pressed.
  if (RunDialog(dlg) != QDialog::Accepted || dlg.m_nStyle < 0) return false;
  *style = dlg.m_nStyle;
  return true;
}

}  // namespace qv
