#include "logdoc/document/recovered_logs.h"

#include <mutex>
#include <set>

#include "logdoc/document/replaced_log.h"
#include "logdoc/document/strings.h"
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

}  // namespace

void RecoverLogFolder(const std::string& folder) {
  if (folder.empty()) return;
  RecoverInterruptedRecordings(folder);
  TellLogsLeftAside(folder);
}

void TellLogsLeftAside(const std::string& folder) {
  if (folder.empty()) return;
  for (const std::string& stage : ReplacedLogsWaiting(folder)) {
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
