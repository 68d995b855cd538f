#include "logdoc/document/recovered_logs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "logdoc/document/replaced_log.h"
#include "logdoc/document/strings.h"
#include "logdoc/newlog/new_log.h"
#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "platform/trace/trace.h"

namespace qv {
namespace {

std::mutex g_toldMutex;
std::set<std::string>& Told() {
  static std::set<std::string> told;
  return told;
}

// Whether a file of one of the old files' names in STAGE is in FOLDER, so
// that no put-back (which never replaces a file) can take that name.
bool NameTaken(const std::string& stage, const std::string& folder) {
  if (StagedOldFilesAllMoved(stage)) return false;
  const std::vector<std::string> old = FolderEntries(stage);
  return std::any_of(old.begin(), old.end(), [&folder](const std::string& name) {
    struct stat st {};
    return ::lstat(JoinPath(folder, name).c_str(), &st) == 0;
  });
}

bool RecoveredAtStartup(const std::string& folder) {
  const std::vector<std::string> folders = StartupLogFolders();
  return std::any_of(folders.begin(), folders.end(), [&folder](const std::string& f) { return SameFile(f, folder); });
}

}  // namespace

void RecoverLogFolder(const std::string& folder) {
  if (folder.empty()) return;
  RecoverInterruptedRecordings(folder);
  TellLogsLeftAside(folder);
}

void TellLogsLeftAside(const std::string& folder, std::string lead) {
  for (const std::string& stage : folder.empty() ? std::vector<std::string>{} : ReplacedLogsWaiting(folder)) {
    {
      std::lock_guard<std::mutex> lock(g_toldMutex);
      if (!Told().insert(stage).second) continue;
    }
    Trace("log: a replaced log waits in %s", stage.c_str());
    const std::string parent = FolderPart(stage);
    // What it holds is out of this user's reach when another user's
    // recording made it for that user alone.
    const bool otherUser = StagedForAnotherUser(stage);
    const bool taken = !otherUser && NameTaken(stage, parent);
    // Nothing can be put back in a folder that can not be written.
    const bool readOnly = !otherUser && !taken && ::faccessat(AT_FDCWD, parent.c_str(), W_OK, AT_EACCESS) != 0;
    const unsigned id = otherUser                    ? kStrReplacedLogWaitsOtherUser
                        : taken                      ? kStrReplacedLogNameTaken
                        : readOnly                   ? kStrReplacedLogWaitsReadOnly
                        : RecoveredAtStartup(folder) ? kStrReplacedLogWaits
                                                     : kStrReplacedLogWaitsFolder;
    std::string text = MarkFileNames(readOnly ? FormatC(LoadString(id).c_str(), parent.c_str(), stage.c_str())
                                              : FormatC(LoadString(id).c_str(), stage.c_str()));
    if (!lead.empty()) text = std::exchange(lead, {}) + "\n\n" + text;
    ShowMessageText(id, text, MB_OK | MB_ICONWARNING);
  }
  if (!lead.empty()) ShowMessageBox(lead, {}, MB_OK | MB_ICONERROR);
}

}  // namespace qv
