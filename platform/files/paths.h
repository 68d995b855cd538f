// Paths of the program and of the files it keeps. Files made on Windows must
// open here: an existing file is found whatever the letter case of its name,
// and paths read from stored files may use backslashes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The folder of the running executable, without a trailing '/'. It holds
// what ships, read only: the shipped Header, SondeDB, Calibration,
// SondePictures and Userfunction folders the user's own are made from, the
// logo, the firmware, the helper programs; and DATA, the logs' folder of a
// program started without QUORVANTA_DATA.
std::string ProgramFolder();
// The folder of the logs and of what is saved beside them, without a
// trailing '/': the folder the environment variable QUORVANTA_DATA names
// when it is set (the run command keeps the logs in the user's data folder
// so), else DATA under the program folder.
std::string DataFolder();
// Replaces the program folder (tests, or a program folder laid out elsewhere).
// An empty text restores the executable's folder.
void SetProgramFolder(std::string folder);

// What a user makes or changes lives in the user's own folders, outside the
// source and build trees and apart from every other user's; the program
// folder holds only what ships. Each function below is the one place its
// kind of file is found; none ends in '/'.
//
// The user's settings folder: "quorva" in $XDG_CONFIG_HOME (~/.config when
// that is unset or not an absolute path).
std::string UserSettingsFolder();
// The user's data folder: "quorva" in $XDG_DATA_HOME (~/.local/share when
// that is unset or not an absolute path). The run command keeps the logs
// there too.
std::string UserDataFolder();
// Replaces both user folders (tests use scratch folders of their own, never
// the real ones). Empty texts restore the folders the environment names.
void SetUserFolders(std::string settings, std::string data);

// A settings file of the user (quorva.ini, win.ini) in the settings folder.
// The first time it is asked for, a missing one is made from the program
// folder's shipped file of that name, when there is one.
std::string UserSettingsFile(const std::string& name);
// The user's folders of calibrations (Calibration), of the sonde database
// (SondeDB), of header templates (Header), of user functions (Userfunction)
// and of sonde pictures (SondePictures), in the data folder. A missing one is
// made, the first time it is asked for, holding the files the program
// folder's folder of that name ships; one that exists is the user's and is
// never filled again (nor is any of its files replaced by a build).
std::string UserCalibrationFolder();
std::string UserSondeDbFolder();
std::string UserHeaderFolder();
std::string UserFunctionsFolder();
std::string UserSondePictureFolder();

// A joined with B by one '/'; B alone when A is empty or B is absolute.
std::string JoinPath(const std::string& a, const std::string& b);

// The existing file whose path equals PATH without regard to letter case
// (SameFileName; the exact spelling wins when it exists), else PATH unchanged.
std::string FindFileNoCase(const std::string& path);

// PATH with the extension of its last component replaced by NEW_EXT (data
// file -> header, companion, template). Only the last component's last '.'
// counts, so a '.' in a folder name never cuts the path; a last component
// without '.' gets NEW_EXT appended. NEW_EXT may be given with or without its
// leading '.'; an empty one removes the extension. Both '/' and '\' end a
// folder name.
std::string SiblingPath(const std::string& path, const std::string& newExt);
// Whether the last component of PATH has a '.' (callers that need an
// extension refuse names without one).
bool HasExtension(const std::string& path);
// The last component of PATH ('/' and '\' both separate).
std::string FileNamePart(const std::string& path);
// The folder part of PATH without the trailing separator; empty for a bare name.
std::string FolderPart(const std::string& path);

// Whether PATH is FOLDER or lies within it, whole components compared after
// links, "." and ".." are resolved (a trailing '/' does not count). False
// for an empty PATH or FOLDER.
bool PathWithin(const std::string& path, const std::string& folder);

// The folder a dialog that picks a log opens in: REMEMBERED (the folder a log
// was last taken from) when it lies within the session's data folder
// (DataFolder), else the data folder itself, ending with '/'. A folder left
// from elsewhere (another data folder, a stick since removed) is never where
// a session's log dialogs start, at start-up or within a run.
std::string LogDialogFolder(const std::string& remembered);

// A path read from a stored file: backslashes become '/'.
std::string FromStoredPath(std::string s);

// Calls SEEN with the name of every entry of FOLDER (the working folder when
// empty) but "." and "..", in the folder's order, until SEEN answers false.
// False when the folder could not be read.
bool ForEachFolderEntry(const std::string& folder, const std::function<bool(std::string_view name)>& seen);
// The names of FOLDER's entries, as ForEachFolderEntry gives them.
std::vector<std::string> FolderEntries(const std::string& folder);

// Whether PATH names a regular file (following links).
bool FileExists(const std::string& path);

// Case-insensitive comparison of keys and other texts (UTF-8): a byte folds
// only as an ASCII letter (FoldCase); a text beyond ASCII compares letter by
// letter as FoldFileName folds it.
unsigned char FoldCase(unsigned char c);
bool EqualNoCase(std::string_view a, std::string_view b);

// File names and paths (UTF-8, as the file system spells them) folded to one
// letter case, as Windows compares them: the letters of ASCII and of the two
// code pages names are made in (the Latin letters of CP1252, the Greek,
// Cyrillic and full-width Latin letters of CP932). Each letter keeps its
// length, so a folded name's bytes line up with the name's.
std::string FoldFileName(std::string_view name);
bool SameFileName(std::string_view a, std::string_view b);

}  // namespace qv
