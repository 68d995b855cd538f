// Whole-file replacement: a file that replaces an earlier one is written to a
// temporary file in the same folder, flushed to the disk and renamed over the
// old one, so that a failure at any point leaves the old file as it was.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv {

// One replacement. Open() creates the temporary file; Write() appends to it;
// Commit() flushes, syncs and renames it over the target, then flushes the
// folder. An object destroyed without a successful Commit() removes its
// temporary file and leaves the target untouched. A Commit() whose only
// refused step was the folder's flush returns false too, with the new file at
// the target's name (the rename may not survive a power cut).
class AtomicFile {
 public:
  explicit AtomicFile(std::string path);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Keep the replaced file as PATH + ".bak" (an earlier .bak is replaced).
  void KeepBackup(bool keep) { keepBackup_ = keep; }
  bool Open();
  bool Write(std::string_view bytes);
  // Appends SIZE bytes of the file open at FD from OFFSET (a scratch file
  // beside it), copied by the kernel where it can.
  bool WriteFrom(int fd, off_t offset, std::size_t size);
  // Writes BYTES over what was written at OFFSET (a part of the text that
  // is known only once the rest is written); the file does not grow.
  bool WriteAt(off_t offset, std::string_view bytes);
  // STILL_WANTED, when given, is asked once the temporary file is on the
  // disk and just before the rename: false drops the replacement (errno
  // ECANCELED), the target untouched. A write its owner gave up while the
  // disk held it is never made once the disk answers.
  bool Commit(const std::function<bool()>& stillWanted = {});
  // Drops the temporary file; the target stays as it was.
  void Abandon();

  const std::string& path() const { return path_; }
  // The temporary file while it is open: a writer that opens files by name
  // (a printer writing PDF) writes the replacement there; Commit() syncs and
  // renames whatever it holds then.
  const std::string& temporaryPath() const { return temp_; }
  bool ok() const { return fd_ >= 0 && !failed_; }

 private:
  std::string path_;
  std::string temp_;
  int fd_ = -1;
  bool failed_ = false;
  bool keepBackup_ = false;
};

// Replaces PATH with BYTES as a whole; false on failure (the old file
// untouched, unless the folder's flush alone was refused: see Commit()).
bool WriteFileAtomically(const std::string& path, std::string_view bytes);
// Reads a whole file; false when it cannot be opened or read, or (errno
// EFBIG) when it holds more than MAX_BYTES. KNOWN_REGULAR: the caller has
// just seen a regular file at PATH (OpenRegularFile).
bool ReadWholeFile(const std::string& path, std::string& bytes, std::uint64_t maxBytes = UINT64_MAX,
                   bool knownRegular = false);
// Whether A and B name the same existing file (same device and inode).
bool SameFile(const std::string& a, const std::string& b);

// Renames FROM to TO (replacing TO) as one step; false when it failed. Asks
// the fault hook with the step "rename" and TO.
bool RenameFile(const std::string& from, const std::string& to);

// Flushes FOLDER's entries (renames, new and removed files) to the disk, as
// far as the file system lets it; an empty FOLDER is the working folder.
// False when the disk refused (the entries may not be on it). Asks the fault
// hook with the step "sync" and the folder.
bool SyncFolder(const std::string& folder);

// Work in progress that must not be taken for finished files lives in a
// hidden staging folder made beside its targets: PARENT + "/.qvstage-" + TAG
// + six random characters. Only its maker may write in it, in a shared
// folder too; others may read and enter it as far as PARENT lets them read
// and enter (its mode is PARENT's without write for group and others, nor
// any special bit). Empty (errno set) when it could not be made.
inline constexpr std::string_view kStageFolderPrefix = ".qvstage-";
std::string MakeStageFolder(const std::string& parent, std::string_view tag = {});
// Removes a staging folder and the plain files in it.
void RemoveStageFolder(const std::string& folder);

// Fault injection for tests: the hook is asked at each step ("open", "write",
// "sync", "rename", "remove") with the target path and makes that step fail
// by returning true. Null removes it.
// The data-file writers ask it too: "open" (OpenFileForWriting), "append"
// (each append of recorded records, for each data file a log writes them
// to) and "sync" (the record writer's flush of its first records and at the
// end of a recording); a hook may set errno (ENOSPC for a full disk) before
// it answers true. SyncFolder asks "sync" with the folder; LogNameLock asks
// "reopen" with a lock file that was there when it tried to make it, before
// it opens that one.
using FileFaultHook = std::function<bool(std::string_view step, const std::string& path)>;
void SetFileFaultHook(FileFaultHook hook);
// Whether the hook makes STEP on PATH fail; errno is then what the hook left,
// or EIO when it left none.
bool FileFaultInjected(std::string_view step, const std::string& path);

}  // namespace qv
