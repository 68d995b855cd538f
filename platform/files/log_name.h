// What a log's name may be: the one rule every place that takes a new log's
// name applies (the New Log wizard, the outputs of merge and depth shift).
#pragma once

#include <functional>
#include <string>

namespace qv {

class LogNameLock;

// Why NAME (as the file system spells it, without the extension) cannot name
// a log's files, as the box says it; empty when it can. A log's files are
// found from every file dialog, here and on Windows: no name, a character a
// file name cannot hold (a folder separator among them), a first '.' (a
// hidden file) and a name too long for the file system with what the program
// adds to it (a chain's counter, the extension, a temporary name, the name's
// lock) are refused. (Characters the file code page cannot hold are the
// edit's to refuse, where the name is typed.)
std::string LogNameRefusal(const std::string& name);

// The name of the log whose file PATH is: its file name without the
// extension.
std::string LogNameOfFile(const std::string& path);

// ChooseFileToWrite (log_name_lock.h) for a file of a log the write makes
// (a merge's or a depth shift's output): a choice whose log name
// LogNameRefusal refuses is said in a box, with the reason, and the dialog
// comes again.
std::string ChooseLogFileToWrite(const std::function<std::string()>& ask, LogNameLock* lock);

}  // namespace qv
