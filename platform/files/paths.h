// Paths of the program and of the files it keeps. Files made on Windows must
// open here: an existing file is found whatever the letter case of its name,
// and paths read from stored files may use backslashes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The folder of the running executable, without a trailing '/'; the base of
// DATA, Header, SondeDB, Calibration, SondePictures and Userfunction.
std::string ProgramFolder();
// The folder of the logs and of what is saved beside them, without a
// trailing '/': the folder the environment variable QUORVANTA_DATA names
// when it is set (the run command keeps the logs in the user's data folder
// so), else DATA under the program folder.
std::string DataFolder();
// Replaces the program folder (tests, or a program folder laid out elsewhere).
// An empty text restores the executable's folder.
void SetProgramFolder(std::string folder);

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

// Case-insensitive comparison of keys and other texts of the file code page:
// ASCII letters and the letters of the Windows Western code page (CP1252)
// fold to one case.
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
