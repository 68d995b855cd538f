// The Windows code page the texts inside files are written and read in: the
// Western one (1252) by default, the Japanese one (932, Shift-JIS with the
// Windows extensions) under a Japanese locale, as a Japanese system stores
// them. Keys and numbers are ASCII in either. File names are the file
// system's own (UTF-8); where a file's text names a file, the name is in the
// code page like the rest of the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

inline constexpr int kCodePageWestern = 1252;
inline constexpr int kCodePageJapanese = 932;

// Chooses the code page of the process (any value but 932 means 1252). Set
// once at start-up, before texts are read; tests switch it.
void SetFileCodePage(int codePage);
int FileCodePage();

// The characters of bytes in the file code page. A byte (or a byte pair) the
// code page has no character for comes back as a character of its own that
// EncodeFileText turns into the same byte again, so any file survives a
// decode and an encode byte for byte.
std::u16string DecodeFileText(std::string_view bytes);
// The bytes of a text in the file code page; a character it cannot hold
// becomes '?'.
std::string EncodeFileText(std::u16string_view text);
// The characters of TEXT the file code page cannot hold, each once, in order
// of appearance; empty when the whole text can be stored.
std::u16string UnstorableCharacters(std::u16string_view text);

// BYTES in the file code page as UTF-8 text (a file others read, which
// takes text as UTF-8): each character as it was written; a byte the code
// page has no character for, and a control character but the tab, as '?'.
std::string FileTextToUtf8(std::string_view bytes);

// The characters of a file name or path as the file system spells it (UTF-8).
// A byte that is no part of a UTF-8 character (a name made on another system)
// travels as the escape DecodeFileText gives a byte it has no character for,
// so EncodeFileName (and EncodeFileText) write it back as that byte.
std::u16string DecodeFileName(std::string_view name);
std::string EncodeFileName(std::u16string_view text);
// A file name or path as the texts inside files hold it (a header's link to
// the next file of its chain, the data file a trailer names): in the file
// code page, as Windows writes it, a character it cannot hold as '?'; and
// such a text as the file system spells the name.
std::string FileNameToText(std::string_view name);
std::string FileNameFromText(std::string_view text);
// A file name or path that TEXT, written in CODEPAGE (932, else 1252), holds,
// as the file system spells it; nothing when TEXT holds a byte that code page
// has no character for: such a text names no file this system lists, and a
// file made from it would be named in no code page at all. Where a name read
// from a file is to be made into a file, this decides it.
std::optional<std::string> FileNameFromTextIn(std::string_view text, int codePage);
// Such a name for a box that says so (UTF-8): each byte that is no letter
// shown as the replacement character.
std::string UndecodableNameShown(std::string_view text, int codePage);

}  // namespace qv
