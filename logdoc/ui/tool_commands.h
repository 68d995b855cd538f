// The commands the log tools hand to the log documents. A tool registers its
// menu commands here once, when the program sets it up, and every log
// document made afterwards takes them over with its own commands, so the log
// document runs a tool's dialogs without knowing the tool. A command that no
// tool registered has no handler on a document: its menu item stays disabled
// and running it does nothing.
#pragma once

#include <functional>
#include <map>
#include <memory>

class CLogDoc;
class QWidget;

namespace qv {

struct LogToolCommand {
  // Whether a document has the command at all, asked once when the document
  // is made (null: every log document, the idle one too).
  std::function<bool(CLogDoc& doc)> offered;
  // Whether the command is enabled now on a document that has it (null:
  // always).
  std::function<bool(CLogDoc& doc)> enabled;
  // What the command does; PARENT is the main frame (null without one), the
  // parent of whatever it shows.
  std::function<void(CLogDoc& doc, QWidget* parent)> run;
  // Instead of run: a modeless dialog the document keeps, made by this on the
  // command's first use (a child of PARENT, centred over it) and shown and
  // raised again on every later use.
  std::function<std::unique_ptr<QWidget>(CLogDoc& doc, QWidget* parent)> dialog;
};

// Puts COMMAND into the table under the command id ID, in place of the one
// registered before under it. Documents that exist keep what they took.
void RegisterLogToolCommand(int id, LogToolCommand command);
// Takes the command ID out of the table (nothing when it is not there).
void UnregisterLogToolCommand(int id);
// The table by command id (GUI thread, as registration).
const std::map<int, LogToolCommand>& LogToolCommands();

}  // namespace qv
