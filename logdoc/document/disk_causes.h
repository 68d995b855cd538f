// Why a log's file could not be written, made or locked, in the user's
// words: the one table of causes every box of the recording path takes its
// cause from, so that the user learns what to do (make room, wait for the
// disk, wait for the other program, write elsewhere) and never reads that
// the system failed for what the disk or another user did.
#pragma once

#include <string>

namespace qv {

// What a write of a log's files met, as the user acts on it.
enum class DiskCause {
  kFull,          // ENOSPC, EDQUOT: the disk (or the user's quota) is full
  kNotAnswering,  // ETIMEDOUT: the disk has not answered (a hung mount, a pulled disk)
  kNameHeld,      // EWOULDBLOCK: another program, or another user's, holds the log's name
  kNoLocks,       // ENOLCK: the folder's file system keeps no locks
  kReadOnly,      // EROFS, EACCES, EPERM: the folder (or the file) may not be written
  kNotAFile,      // EINVAL, EISDIR, ENXIO: a folder, device or pipe has the name
  kOther,         // anything else: the system's own words for it
};

// The cause ERROR (an errno; ETIMEDOUT for a disk that did not answer in
// time) names.
DiskCause DiskCauseOf(int error);

// The sentence of ERROR's cause met at PATH: the file written or made, or,
// for the causes of a log's name (kNameHeld, kNoLocks), the log itself
// ("D/WELL").
std::string DiskCauseText(int error, const std::string& path);

// The box of a stop whose header HED the disk has not taken whole (ERROR:
// why, 0 when unknown), the records being kept in FILES: a full disk is told
// in the words of a full disk met mid-log, anything else as a header that
// may lack the stop's lines, followed by its cause. Every such box of a
// stop takes its text here, and shows it as the recording path's error box.
std::string HeaderNotWholeText(int error, const std::string& files, const std::string& hed);

// The recording path's error box: a beep, and TEXT in the program's error
// box, one title for every cause.
void ReportBox(const std::string& text);

}  // namespace qv
