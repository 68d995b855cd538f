/*
 * Turns an errno from writing, making or locking a log's files into a cause and a sentence the
 * user can act on. DiskCauseOf sorts error codes into DiskCause groups. DiskCauseText picks the
 * loaded string for each group: a held name goes to LogInUseText, while a full, read-only or
 * not-a-file cause goes to the shared FileErrorText. Any other error is told in the system's own
 * words. HeaderNotWholeText builds a stop's header box from these, and ReportBox beeps before it
 * shows any such text in the error box.
 */
#include "logdoc/document/disk_causes.h"

#include <cerrno>
#include <cstring>

#include "core/device_services.h"
#include "logdoc/document/strings.h"
#include "platform/files/log_name_lock.h"
#include "platform/files/paths.h"
#include "platform/files/regular_file.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"

namespace qv {

DiskCause DiskCauseOf(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return DiskCause::kFull;
    case ETIMEDOUT:
      return DiskCause::kNotAnswering;
    case EWOULDBLOCK:
      return DiskCause::kNameHeld;
    case ENOLCK:
      return DiskCause::kNoLocks;
    case EROFS:
    case EACCES:
    case EPERM:
      return DiskCause::kReadOnly;
    case EINVAL:
    case EISDIR:
    case ENXIO:
      return DiskCause::kNotAFile;
    default:
      return DiskCause::kOther;
  }
}

std::string DiskCauseText(int error, const std::string& path) {
  // A path with no folder part is told as the current folder, so "WELL.hed" gives ".".
  const std::string folder = FolderPart(path).empty() ? std::string(".") : FolderPart(path);
  switch (DiskCauseOf(error)) {
    case DiskCause::kNotAnswering:
      return MarkFileNames(FormatC(LoadString(kStrDiskDoesNotAnswer).c_str(), folder.c_str(), path.c_str()));
    case DiskCause::kNameHeld:
      // The log itself ("D/WELL", a name that may hold a dot), or one of
      // its files.
      return LogInUseText(IsLogFileName(FileNamePart(path)) ? path : path + ".");
    case DiskCause::kNoLocks:
      return MarkFileNames(FormatC(LoadString(kStrNoFileLocks).c_str(), folder.c_str(), path.c_str()));
    case DiskCause::kFull:
    case DiskCause::kReadOnly:
    case DiskCause::kNotAFile:
      // The texts every file of the program shares.
      return FileErrorText(error, path);
    case DiskCause::kOther:
      break;
  }
  // An error of 0 is given EIO's text, so the sentence always names a failure.
  return MarkFileNames(
      FormatC(LoadString(kStrFileNotWritten).c_str(), path.c_str(), std::strerror(error ? error : EIO)));
}

void ReportBox(const std::string& text) {
  Beep();
  ReportMessage(text, kErrorBox);
}

std::string HeaderNotWholeText(int error, const std::string& files, const std::string& hed) {
  // A full disk gets its own wording and no cause paragraph, since that sentence already says why.
  if (DiskCauseOf(error) == DiskCause::kFull)
    return MarkFileNames(FormatC(LoadString(kStrDiskFullHeaderOwed).c_str(), files.c_str(), hed.c_str()));
  std::string text = FormatC(LoadString(kStrHeaderNotSaved).c_str(), files.c_str(), hed.c_str());
  // An error of 0 means the cause is unknown: the box then holds only the header sentence.
  if (error != 0) text += "\n\n" + DiskCauseText(error, hed);
  return MarkFileNames(std::move(text));
}

}  // namespace qv
