// What a user-function library writes to its standard output and error, in
// the two programs that run one (the check, quorva-ufcheck, and the host,
// quorva-ufhost): the first kOutputLimit bytes of it go to the library's
// output file, the rest is read and dropped, so that a library that writes
// without end neither waits on its own output nor fills the disk.
//
// The output file is made at the library's first write, in place of the one
// an earlier run left: beside the library (its name with kOutputExt in place
// of its extension), or, when the library's folder takes no file, in the
// temporary folder ($TMPDIR, else /tmp) under TemporaryOutputPath's name, one
// file per library.
#pragma once

#include <string>

namespace qv::ufhost {

// The output file beside the library.
std::string LibraryOutputPath(const std::string& library);
// The output file in the temporary folder: "quorva-ufhost-NAME-HASH.out",
// NAME the library's name without its extension and HASH sixteen hex digits
// of its whole path (libraries of one name in two folders keep a file each).
std::string TemporaryOutputPath(const std::string& library);

// From here on the process's standard output and error go, through a pipe
// that a thread of the process drains, to the library's output file. False
// when the pipe or the thread could not be made: the streams are then left
// as they were.
bool CaptureLibraryOutput(const std::string& library);
// At the end of the process: flushes the streams, closes them, and waits at
// most WAIT_MS for the thread to have written what they still held (a
// library that passed its streams on to a process of its own may keep them
// open). Nothing when they were not captured.
void FinishLibraryOutput(unsigned waitMs);

}  // namespace qv::ufhost
