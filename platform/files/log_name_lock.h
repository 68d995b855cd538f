// The lock of a log's names: one owner for every writer of a log's files, in
// every process on the folder. A recording holds it from before it makes (or
// sets aside) a file of its name until its last header write; a recovery
// while it judges what a recording cut short left; merge, depth shift and any
// other writer while it stages and commits an output over those names. A
// writer that can not have it touches no file of the name and says that the
// log is in use by another program (LogInUseText).
//
// The lock is a hidden file ".qvlock-well" beside the log (the name in small
// letters, as names are compared), locked with flock while held and removed
// when let go; the kernel lets it go when its process ends. An flock holds
// against every other open file of it, in this process too: a second lock of
// one name in one program is refused as another program's would be.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qv {

// Whether PATH still leads to the file or folder open at FD: a lock taken on
// one its holder removed (or another recovery took away) is no lock of PATH.
bool StillNamed(int fd, const std::string& path);

class LogNameLock {
 public:
  LogNameLock() = default;
  ~LogNameLock() { Release(); }
  LogNameLock(const LogNameLock&) = delete;
  LogNameLock& operator=(const LogNameLock&) = delete;

  // Takes the lock of the log named STEM ("D/WELL.", any letter case),
  // waiting at most WAIT_MS for its holder; false when it can not: errno
  // EWOULDBLOCK when it is held, ENOLCK when the folder's file system keeps
  // no locks (no lock file is left then), or why the lock file could not be
  // opened or made. Asks the file fault hook with the step "lock" and the
  // lock file.
  bool Take(const std::string& stem, int waitMs = 0);
  void Release();
  bool Held() const { return fd_ >= 0; }
  // Whether this holds the lock of the log named STEM.
  bool Holds(const std::string& stem) const;
  // The lock now belongs to the last writes of a log that has stopped (its
  // header's last steps, a writer given up, the drop of a log that recorded
  // nothing), which end by themselves: a writer of this program that finds
  // the name held by it is told so, not that another program holds the log
  // (LogInUseText). Until it is let go.
  void MarkFinishing();

 private:
  std::string path_;
  int fd_ = -1;
  bool finishing_ = false;
};

// A log name's lock file: this prefix and the name in small letters.
inline constexpr std::string_view kLogNameLockPrefix = ".qvlock-";

// The stem ("D/WELL.") of the log whose file is PATH ("D/WELL.LOG",
// "D/WELL.hed"): PATH up to and with its last dot.
std::string LogStemOf(const std::string& path);

// The exclusive flock of FD (the file or folder PATH), never waited for.
// False with errno EWOULDBLOCK when another holds it, and ENOLCK whatever the
// file system says when it keeps no such locks (a network share, some
// others). Asks the fault hook with the step "lock" and PATH.
bool TryLockFile(int fd, const std::string& path);

// What a writer of the log named STEM (or one of its files) takes before it
// touches a file of it: LOCK, unless the file system keeps no locks (nothing
// can lock anything there, and the writer goes on as it always did). False
// (errno EWOULDBLOCK) only when another program holds the name: the writer
// then refuses with LogInUseText. Any other failure to make the lock file
// is left to the writer's own files, which meet it too.
bool ClaimLogNameForWrite(LogNameLock* lock, const std::string& stem);

// The extensions of a log's files: its data files (any tool) and then its
// headers.
inline constexpr std::string_view kLogFileExtensions[] = {"LOG", "LGX", "BTV", "CBL", "VDL", "hed", "hdr"};
// Whether NAME ("WELL.LOG") has the extension of a log's data file or header.
bool IsLogFileName(std::string_view name);

// The check of every writer of a file the user names (a save dialog's
// choice, the file an editor saves, a LAS file): when PATH is named as a
// file of a log, LOCK takes that log's name for the write (as
// ClaimLogNameForWrite does). False (errno EWOULDBLOCK) only when another
// program holds it: nothing of PATH may be touched then.
bool ClaimFileNameForWrite(LogNameLock* lock, const std::string& path);

// The same check with its box: a name another program holds is said so
// (LogInUseText) and gives false. Every save dialog makes it before it asks
// anything else about the file, so that the user is never asked to replace
// a file that can not be replaced.
bool ClaimChosenFile(LogNameLock* lock, const std::string& path);

// A file to write chosen as every save dialog of the program chooses it:
// ASK shows the dialog (the chosen path; empty when cancelled), which does
// not ask about an existing file itself. The choice is the file the program
// finds under the typed name (FindFileNoCase: an existing file in any letter
// case), and that is what is returned, for the write to replace. A choice
// refused by ClaimChosenFile is asked again; an existing file is taken only
// when the user answers Yes to replacing it (ASK_REPLACE), else the dialog
// comes again. LOCK then holds the name of the chosen log's file for the
// write that follows. Empty when the user cancelled.
std::string ChooseFileToWrite(const std::function<std::string()>& ask, LogNameLock* lock, bool askReplace = true);

// What a writer that answers 1 for done and 0 for failed (merge, depth
// shift, LAS export) answers when another program holds the name of the log
// it would write: nothing of it is touched.
inline constexpr int kOutputLogInUse = -1;

// The box of a writer refused because another program holds the name of the
// log whose file (or stem) is PATH. A lock file another user left that this
// user may not open (an earlier version made them for their maker alone) is
// no program at work: the box names that file and that it must be removed.
// A name this program's own stopped log still holds for its last writes
// (MarkFinishing) is told as that: they end by themselves.
std::string LogInUseText(const std::string& path);

}  // namespace qv
