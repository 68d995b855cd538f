/*
 * Keeps one process-wide map from command id to LogToolCommand, made on first use; registering
 * under an id already held replaces that entry, and unregistering erases it.
 */
#include "logdoc/ui/tool_commands.h"

#include <utility>

namespace qv {
namespace {
std::map<int, LogToolCommand>& Table() {
  static std::map<int, LogToolCommand> table;
  return table;
}
}  // namespace

void RegisterLogToolCommand(int id, LogToolCommand command) {
  Table()[id] = std::move(command);
}

void UnregisterLogToolCommand(int id) {
  Table().erase(id);
}

const std::map<int, LogToolCommand>& LogToolCommands() {
  return Table();
}

}  // namespace qv
