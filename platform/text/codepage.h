// Texts and code pages. Inside the program every text is UTF-8: what the user
// typed, what the sonde database holds, a file name as the file system spells
// it. Code pages exist only where a text file is read or written: a file's
// texts are in the Western code page (1252), the Japanese one (932, Shift-JIS
// with the Windows extensions) or UTF-8 (65001, the Windows number of it). A
// file says which where it can (a CodePage key, a UTF-8 byte-order mark); a
// file that does not is in the session's code page, FileCodePage(): 932 under
// a Japanese locale, else 1252, as every such file (shipped, older, made on
// Windows) always was read. Keys and numbers are ASCII in all of them.
//
// A byte that is no part of a UTF-8 character in a text (a byte the file's
// code page has no character for, a name made on another system) stands for
// itself: every conversion here gives it back as the same byte.
#pragma once

#include <string>
#include <string_view>

namespace qv {

inline constexpr int kCodePageWestern = 1252;
inline constexpr int kCodePageJapanese = 932;
inline constexpr int kCodePageUtf8 = 65001;

// Chooses the session's code page (any value but 932 means 1252): the code
// page of every file that does not say its own. Set once at start-up, before
// files are read; tests switch it.
void SetFileCodePage(int codePage);
int FileCodePage();

// The code page a file's mark (its CodePage key) names: 932, 65001 or else
// 1252; the session's for a file without one (0).
int MarkedCodePage(int mark);
// The code page of a file that says none, by its BYTES: UTF-8 when every byte
// beyond ASCII is part of a UTF-8 character (a file written on Linux, or a
// file name an earlier version wrote as the file system spells it; text of
// either code page practically never is), else the session's.
int UnmarkedCodePage(std::string_view bytes);

// BYTES written in CODEPAGE as the program's text: each character as it was
// written; a byte the code page has no character for as itself.
std::string TextFromCodePage(std::string_view bytes, int codePage);
// TEXT in CODEPAGE; a character the code page cannot hold becomes '?' (a
// writer that must not lose one asks CodePageToHold first).
std::string TextToCodePage(std::string_view text, int codePage);
// The characters of TEXT that CODEPAGE cannot hold, each once, in order of
// appearance (UTF-8); empty when it holds them all (UTF-8 holds every one).
std::string UnholdableCharacters(std::string_view text, int codePage);
// The code page a file read in (or made for) CODEPAGE is written in when it
// must hold TEXT: that code page while it holds every character, else UTF-8.
// Every writer of a text file decides here.
int CodePageToHold(std::string_view text, int codePage);
bool IsAscii(std::string_view text);

// Plain text files, which have no key to carry a mark: a UTF-8 one begins
// with the byte-order mark; any other is in UnmarkedCodePage.
struct PlainText {
  std::string text;  // the program's text
  int codePage = kCodePageWestern;
};
PlainText ReadPlainText(std::string_view bytes);
// The bytes of TEXT for a plain file read in (or made for) CODEPAGE: in it
// while it holds every character, else UTF-8 with its mark; ASCII as it is.
std::string PlainTextBytes(std::string_view text, int codePage);

// Whether every byte of TEXT is part of a character, and no character a
// control one (no byte a code page had no character for): a text that may
// name a file. Such a text for a box: each other byte as the replacement
// character.
bool AllCharacters(std::string_view text);
std::string ShownWithReplacements(std::string_view text);

// The UTF-16 form of the program's text (Qt's, the fonts'), and back. A byte
// that is no part of a character travels as the lone low surrogate U+DC00
// plus its value (no text a user types holds one), which comes back as the
// same byte. A file name is a text like any other.
std::u16string Utf16Of(std::string_view text);
std::string Utf8Of(std::u16string_view text);
inline std::u16string DecodeFileName(std::string_view name) {
  return Utf16Of(name);
}
inline std::string EncodeFileName(std::u16string_view text) {
  return Utf8Of(text);
}

// The characters of BYTES in the session's code page, and the bytes of TEXT
// in it ('?' for a character it cannot hold): an unmarked file's texts.
std::u16string DecodeFileText(std::string_view bytes);
std::string EncodeFileText(std::u16string_view text);
// The same in CODEPAGE (932, 65001, else 1252).
std::u16string DecodeFileTextIn(std::string_view bytes, int codePage);
std::string EncodeFileTextIn(std::u16string_view text, int codePage);
// The characters of TEXT that CODEPAGE cannot hold, each once, in order of
// appearance.
std::u16string UnstorableCharactersIn(std::u16string_view text, int codePage);

}  // namespace qv
