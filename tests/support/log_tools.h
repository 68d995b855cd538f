// Takes the log tools out of the main frame's hooks again, with the file
// handler a test gave them, so the next test starts without them.
#pragma once

#include "app/logtools/log_tool_commands.h"
#include "core/frame_tools.h"
#include "logtools/ui/file_dialog.h"

namespace qvtest {

inline void RemoveLogTools() {
  qv::InstallLogTools(nullptr);
  Tools().depthShift = nullptr;
  Tools().mergeLogs = nullptr;
  Tools().exportLas = nullptr;
  qv::SetToolFileHandler(nullptr);
}

}  // namespace qvtest
