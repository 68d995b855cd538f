// A test that switches the session's code page (the one files without a mark
// are read in) gives the Western one back when the scope ends, pass or fail.
#pragma once

#include "platform/text/codepage.h"

namespace qvtest {

struct WesternCodePageAtEnd {
  WesternCodePageAtEnd() = default;
  WesternCodePageAtEnd(const WesternCodePageAtEnd&) = delete;
  WesternCodePageAtEnd& operator=(const WesternCodePageAtEnd&) = delete;
  ~WesternCodePageAtEnd() { qv::SetFileCodePage(qv::kCodePageWestern); }
};

}  // namespace qvtest
