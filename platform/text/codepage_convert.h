// Texts of a file that says which code page it was written in.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The code page a file's texts are in by its mark (a CodePage key): 932 or
// 1252 as marked; the session's for a file without one (0: shipped, older,
// or made on Windows), as such a file always read.
int MarkedCodePage(int mark);

// BYTES written in the Windows code page CODEPAGE (932, else 1252) as the
// process's file code page holds them: each character read in the code page
// it was written in, and one this code page cannot hold (or a byte the other
// had no character for) as '?'. The same bytes when the code pages agree.
std::string FileTextFromCodePage(std::string_view bytes, int codePage);

// The characters of BYTES written in CODEPAGE, and the bytes of TEXT in
// CODEPAGE, as DecodeFileText and EncodeFileText do it in the process's own.
std::u16string DecodeFileTextIn(std::string_view bytes, int codePage);
std::string EncodeFileTextIn(std::u16string_view text, int codePage);
// The characters of TEXT that CODEPAGE cannot hold, each once, in order of
// appearance; and whether there are none.
std::u16string UnstorableCharactersIn(std::u16string_view text, int codePage);
bool CodePageHolds(std::u16string_view text, int codePage);

}  // namespace qv
