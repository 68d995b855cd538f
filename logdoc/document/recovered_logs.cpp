#include "logdoc/document/recovered_logs.h"

#include <fcntl.h>
#include <pwd.h>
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
#include "platform/files/stage_record.h"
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
  const std::vector<std::string> old = StagedOldFileNames(stage);
  return std::any_of(old.begin(), old.end(), [&folder](const std::string& name) {
    struct stat st {};
    return ::lstat(JoinPath(folder, name).c_str(), &st) == 0;
  });
}

// The name of the user account UID, or its number where it has none.
std::string UserName(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr && found->pw_name)
    return found->pw_name;
  return std::to_string(uid);
}

// The box of a file in STAGE that is not what was set aside there, naming
// the file and why; empty when every file is.
std::string NotSetAsideText(const std::string& stage, unsigned* id) {
  const StageRecord::Finding f = StagedFilesFinding(stage);
  const std::string file = JoinPath(stage, f.name);
  switch (f.kind) {
    case StageRecord::Finding::kAsSetAside:
      return {};
    case StageRecord::Finding::kOwner:
      *id = kStrStagedFileOtherOwner;
      return FormatC(LoadString(*id).c_str(), file.c_str(), stage.c_str(), UserName(f.owner).c_str(),
                     UserName(f.keptOwner).c_str());
    case StageRecord::Finding::kReplaced:
      *id = kStrStagedFileReplaced;
      break;
    case StageRecord::Finding::kNotSetAside:
      *id = kStrStagedFileNotSetAside;
      break;
    case StageRecord::Finding::kGone:
      *id = kStrStagedFileGone;
      break;
  }
  return FormatC(LoadString(*id).c_str(), file.c_str(), stage.c_str());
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
    // No recovery judges a folder other users could change, nor one of
    // another user's; in one of this user's, a file that is not one set
    // aside keeps the whole log there.
    const StageOwner owner = OwnerOfStage(stage);
    unsigned id = 0;
    std::string text;
    if (owner == StageOwner::kOpenToOthers) {
      id = kStrReplacedLogFolderOpen;
      text = FormatC(LoadString(id).c_str(), stage.c_str());
    } else if (owner == StageOwner::kAnotherUser) {
      id = kStrReplacedLogWaitsOtherUser;
      text = FormatC(LoadString(id).c_str(), stage.c_str());
    } else {
      text = NotSetAsideText(stage, &id);
    }
    if (text.empty()) {
      const bool taken = NameTaken(stage, parent);
      // Nothing can be put back in a folder that can not be written.
      const bool readOnly = !taken && ::faccessat(AT_FDCWD, parent.c_str(), W_OK, AT_EACCESS) != 0;
      id = taken                        ? kStrReplacedLogNameTaken
           : readOnly                   ? kStrReplacedLogWaitsReadOnly
           : RecoveredAtStartup(folder) ? kStrReplacedLogWaits
                                        : kStrReplacedLogWaitsFolder;
      text = readOnly ? FormatC(LoadString(id).c_str(), parent.c_str(), stage.c_str())
                      : FormatC(LoadString(id).c_str(), stage.c_str());
    }
    text = MarkFileNames(std::move(text));
    if (!lead.empty()) text = std::exchange(lead, {}) + "\n\n" + text;
    ShowMessageText(id, text, MB_OK | MB_ICONWARNING);
  }
  if (!lead.empty()) ShowMessageBox(lead, {}, MB_OK | MB_ICONERROR);
}

}  // namespace qv
