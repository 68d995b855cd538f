// Texts of a file that says which code page it was written in.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// BYTES written in the Windows code page CODEPAGE (932, else 1252) as the
// process's file code page holds them: each character read in the code page
// it was written in, and one this code page cannot hold (or a byte the other
// had no character for) as '?'. The same bytes when the code pages agree.
std::string FileTextFromCodePage(std::string_view bytes, int codePage);

}  // namespace qv
