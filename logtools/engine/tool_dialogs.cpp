/*
 * Holds process-wide state for the log-file tools (the installed folder-recovery callback and the
 * last data folder) and derives dialog folders from it, plus a message box that shows string-table
 * text.
 */
#include "logtools/engine/tool_dialogs.h"

#include <utility>

#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/text/cnum.h"

namespace qv {

namespace {
std::string g_defaultDataFolder;
LogFolderRecovery g_recovery;
}  // namespace

void SetLogFolderRecovery(LogFolderRecovery recover) {
  g_recovery = std::move(recover);
}
// Runs the recovery only when one is installed and a folder is named; an empty folder does
// nothing.
void RecoverLogFolderForTools(const std::string& folder) {
  if (g_recovery && !folder.empty()) g_recovery(folder);
}

void SetDefaultDataFolder(const std::string& folder) {
  g_defaultDataFolder = folder;
}
const std::string& DefaultDataFolder() {
  return g_defaultDataFolder;
}
std::string ProgramDataFolder() {
  return DataFolder() + "/";
}
std::string DataFolderForDialogs() {
  return LogDialogFolder(g_defaultDataFolder);
}
std::string FolderWithSeparator(const std::string& path) {
  // Either separator counts: "logs\\a/b.dat" gives "logs\\a/", and a bare name with no separator
  // gives "".
  std::size_t s = path.find_last_of("/\\");
  return s == std::string::npos ? std::string() : path.substr(0, s + 1);
}

}  // namespace qv

#include "platform/text/msgbox.h"
#include "platform/text/strings.h"

namespace qv {
int ShowToolMessage(unsigned id, unsigned flags) {
  return ShowMessageBox(LoadString(id), {}, flags);
}
}  // namespace qv
