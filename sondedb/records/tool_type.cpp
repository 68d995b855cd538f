/*
 * Derives a recorded data file's tool type and communication standard from its name. The extension
 * picks the tool type, and the sibling files refine a .LOG. An .LGX reads ComStd from the header
 * file beside it. HasChartOutput sorts tool types by whether their log draws a chart.
 */
#include "sondedb/records/tool_type.h"

#include "platform/files/paths.h"
#include "platform/profile/profile.h"
#include "platform/text/cnum.h"

namespace qv {

std::string HeaderPathOf(const std::string& dataPath) {
  return FindFileNoCase(SiblingPath(dataPath, "hed"));
}

bool HasChartOutput(int toolType) {
  switch (toolType) {
    case kToolSixChannel:
    case 7:  // 7 and 9 are logged as six channels
    case 9:
    case kToolTwelveChannel:
    case kToolTeleviewer:
    case kToolFullWaveSonic:
    case kToolCementBond:
      return true;
    default:
      return false;
  }
}

int GetFileComStd(const std::string& dataPath) {
  // A name without an extension has no header to read, so it answers 0, the same as a header
  // without ComStd.
  if (!HasExtension(dataPath)) return 0;
  return GetPrivateProfileInt("WellInfo", "ComStd", 0, HeaderPathOf(dataPath));
}

int GetFileToolType(const std::string& dataPath) {
  std::string name = FileNamePart(dataPath);
  std::size_t dot = name.rfind('.');
  // Without a dot the whole file name serves as the extension, so a file named "log" counts as a
  // .LOG.
  std::string ext = dot == std::string::npos ? name : name.substr(dot + 1);
  auto beside = [&](const char* e) { return FileExists(FindFileNoCase(SiblingPath(dataPath, e))); };
  if (EqualNoCase(ext, "LOG")) {
    // Order matters here: a .VDL beside the log wins over a .CBL, so a log with both beside it is
    // full-wave sonic (4).
    if (beside("VDL")) return kToolFullWaveSonic;
    if (beside("CBL")) return kToolCementBond;
    return kToolSixChannel;
  }
  if (EqualNoCase(ext, "LGX")) {
    int comStd = GetFileComStd(dataPath);
    // E.g. ComStd 27 gives the sonic type 10, while 25, 30 or a missing header (0) gives 8.
    return comStd >= 26 && comStd <= 29 ? kToolSonic : kToolTwelveChannel;
  }
  if (EqualNoCase(ext, "BTV")) return kToolTeleviewer;
  if (EqualNoCase(ext, "CBL")) return kToolCementBond;
  if (EqualNoCase(ext, "VDL")) return kToolFullWaveSonic;
  return kToolNone;
}

}  // namespace qv
