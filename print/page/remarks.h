// The remarks box of the log heading, as the page and the chart recorder both
// print it: the company banner and the title naming the log's header file.
// Header-only and without Qt, so that the recorder's blocks (which have no Qt)
// and the page heading take them from here alike.
#pragma once

#include <string>

#include "platform/files/paths.h"
#include "platform/text/cnum.h"
#include "platform/text/strings.h"

namespace qv::print {

inline constexpr const char* kCompanyBanner = "TREMARIN BORVANIC TECHNOLOGY";

// The header file named in the remarks title: FILE_NAME (the log's data
// file) with the extension of its last component replaced by ".hed".
inline std::string HeadingHeaderName(const std::string& fileName) {
  return SiblingPath(fileName, ".hed");
}

// The remarks title, "REMARKS" and the header file of FILE_NAME.
inline std::string RemarksTitle(const std::string& fileName) {
  constexpr unsigned kIdsRemarksTitle = 32370;
  const std::string title = LoadFileString(kIdsRemarksTitle);
  return FormatC(title.c_str(), "REMARKS", HeadingHeaderName(fileName).c_str());
}

}  // namespace qv::print
