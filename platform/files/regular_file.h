// Opening a file a user picked (a data file, header, calibration or package)
// for reading. Only a regular file is read: a FIFO, device or socket would
// block the open or the first read for good, or never end. The open itself
// never blocks (it is non-blocking until the file is known to be regular).
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace qv {

// A descriptor of PATH opened with FLAGS (O_RDONLY, or O_WRONLY with O_APPEND
// and O_CREAT) when it is a regular file, in blocking mode; -1 otherwise
// (errno ENOENT and the like when it cannot be opened, EINVAL when it is not a
// regular file). The caller closes it.
int OpenRegularFile(const std::string& path, int flags = 0);
// The same, with the open file's status in *ST; KNOWN_REGULAR skips the look
// at the path before the open when the caller has just seen a regular file
// there (the descriptor is still checked). The descriptor stays
// non-blocking, which changes nothing for a regular file.
int OpenRegularFile(const std::string& path, int flags, struct stat* st, bool knownRegular = false);

// A stdio stream over OpenRegularFile: MODE "rb" reads, "ab" appends (and
// creates); null as it gives -1.
std::FILE* OpenRegularFileStream(const std::string& path, const char* mode = "rb");

// How OpenFileForWriting treats a file already at the name.
enum class WriteOpen {
  kReplace,    // emptied (truncated) once it is known to be a regular file
  kAppend,     // kept; every write goes to its end
  kCreateNew,  // refused with EEXIST: nothing there is ever emptied unasked
};

// A descriptor of PATH for writing (created when missing, mode 0644 less the
// umask). The open never blocks and never opens anything but a regular file:
// a FIFO, device or socket at the name gives -1 with errno EINVAL, a folder
// EISDIR; nothing is emptied before that is known. The caller closes it.
// READ_BACK opens it for reading too (a scratch file read back later).
int OpenFileForWriting(const std::string& path, WriteOpen how, bool readBack = false);

// Writes all SIZE bytes of DATA to FD (again after an interrupted write);
// false on an error, and on a write that takes nothing (a short write is a
// failure, never success).
bool WriteFully(int fd, const void* data, std::size_t size);

// What went wrong with PATH in the user's words, for the errors the user can
// act on: a special file or folder at the name (EINVAL, EISDIR), a read-only
// folder or file (EROFS, EACCES, EPERM) and a full disk (ENOSPC, EDQUOT).
// Empty for any other error, which the caller reports its own way.
std::string FileErrorText(int error, const std::string& path);

}  // namespace qv
