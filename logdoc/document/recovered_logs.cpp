#include "logdoc/document/recovered_logs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "header/hed_file.h"
#include "logdoc/document/replaced_log.h"
#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "platform/trace/trace.h"

namespace qv {
namespace {

constexpr unsigned kStrReplacedLogWaits = 36581;
// The staging folders of replaced logs, and the mark in one that every old
// file is in it (replaced_log.h).
constexpr std::string_view kReplacedStageTag = "rec-";
constexpr std::string_view kAllMovedMark = "moved";

std::mutex g_toldMutex;
std::set<std::string>& Told() {
  static std::set<std::string> told;
  return told;
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.empty() ? "." : folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string_view name(e->d_name);
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(d);
  }
  return names;
}

// Whether the staging folder STAGE beside a log in PARENT holds a replaced
// log that is not back: no recording holds the folder, and its old files are
// not superseded by a new log with a record (those only wait to be removed).
bool OldLogWaits(const std::string& parent, const std::string& stage) {
  const int fd = ::open(stage.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  if (!free) return false;  // a recording that runs decides for itself
  bool marked = false;
  std::string old;
  for (const std::string& name : NamesIn(stage)) {
    if (name == kAllMovedMark)
      marked = true;
    else if (old.empty())
      old = name;
  }
  if (old.empty()) return false;
  if (!marked) return true;
  const std::string stem = JoinPath(parent, old.substr(0, old.rfind('.') + 1));
  for (const std::string& f : LogFilesOf(stem, false)) {
    struct stat st {};
    if (::stat(f.c_str(), &st) == 0 && st.st_size > 0) return false;
  }
  return true;
}

}  // namespace

void RecoverLogFolder(const std::string& folder) {
  if (folder.empty()) return;
  RecoverInterruptedRecordings(folder);
  TellLogsLeftAside(folder);
}

void TellLogsLeftAside(const std::string& folder) {
  if (folder.empty()) return;
  const std::string parent = FindFileNoCase(folder);
  const std::string prefix = std::string(kStageFolderPrefix).append(kReplacedStageTag);
  for (const std::string& name : NamesIn(parent)) {
    if (!name.starts_with(prefix)) continue;
    const std::string stage = JoinPath(parent, name);
    struct stat st {};
    if (::lstat(stage.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !OldLogWaits(parent, stage)) continue;
    {
      std::lock_guard<std::mutex> lock(g_toldMutex);
      if (!Told().insert(stage).second) continue;
    }
    Trace("log: a replaced log waits in %s", stage.c_str());
    ShowMessageText(kStrReplacedLogWaits, FormatC(LoadString(kStrReplacedLogWaits).c_str(), stage.c_str()),
                    MB_OK | MB_ICONWARNING);
  }
}

}  // namespace qv
