// What the log-file tools' dialogs ask of the user beyond message boxes, as
// plain requests: the dialogs answer them with Qt, tests with fakes.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace qv {

// An open or save file dialog of the log-file tools (not the program's own
// file-dialog request: both live in one program). The filter is a
// string-table id holding the filter in "Name|patterns|...||" form. A save
// dialog asks nothing about an existing file: its caller chooses through
// ChooseFileToWrite, which checks the name before it asks.
struct ToolFileRequest {
  bool save = false;
  unsigned filterId = 0;
  std::string defaultExt;     // without '.'; empty for none
  std::string initialName;    // proposed file name, may be empty
  std::string initialFolder;  // folder the dialog opens in
  bool fileMustExist = false;
};
// The chosen path, or nothing after Cancel.
using ToolFileHandler = std::function<std::optional<std::string>(const ToolFileRequest&)>;

// The folder the log-file dialogs propose for data files: the last folder a
// data file was chosen in (kept for the process's lifetime) as LogDialogFolder
// allows it, else the data folder (DataFolder). Both end with '/'.
std::string DataFolderForDialogs();
void SetDefaultDataFolder(const std::string& folder);
const std::string& DefaultDataFolder();
// The data folder (DataFolder), ending with '/'.
std::string ProgramDataFolder();
// The folder of PATH with its trailing separator.
std::string FolderWithSeparator(const std::string& path);

// Before a tool lists or opens the logs of a folder: what a recording cut
// short left there is put right, so that the tool reads the log the user
// named. The program installs it (null: nothing is done).
using LogFolderRecovery = std::function<void(const std::string& folder)>;
void SetLogFolderRecovery(LogFolderRecovery recover);
void RecoverLogFolderForTools(const std::string& folder);

}  // namespace qv

namespace qv {
// Shows string-table text ID in a box with the program's caption (the
// message-box service's default).
int ShowToolMessage(unsigned id, unsigned flags);
}  // namespace qv
