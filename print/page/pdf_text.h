// The text of a printed PDF file is the text that was printed. Qt's PDF
// writer tells each glyph's character by the lowest code point the font maps
// to that glyph; a Japanese font draws a Kangxi radical and the ideograph of
// the same shape with one glyph, so a well name printed as 日 would be
// searched and copied as the radical U+2F47, and a blank as a tab. No text
// of the program holds a radical (code page 932 has none) or a tab on a
// page: the character a reader gets for such a glyph is put right here,
// after the file is written.
#pragma once

#include <functional>
#include <string>

namespace qv::print {

// The ideograph that the font named FONT (a PDF base font name, such as
// "NotoSansCJKjp-Regular") draws with the glyph of the radical RADICAL; the
// radical itself when there is none.
using IdeographOfRadical = std::function<char16_t(const std::string& font, char16_t radical)>;

// The ideograph from the installed fonts (a font found by its base font name).
char16_t InstalledIdeographOfRadical(const std::string& font, char16_t radical);

// The CMap of a font's ToUnicode stream with every glyph that would read as
// a radical (U+2E80 to U+2FDF) reading as IDEOGRAPH gives it, and a tab as
// a blank; empty when the map needs no change.
std::string MendedToUnicodeMap(const std::string& cmap, const std::function<char16_t(char16_t)>& ideograph);

// The bytes to append to PDF (a whole file as Qt writes it: a cross-reference
// table, ToUnicode maps as plain streams) so that its text reads as printed:
// the mended maps as an update of the file. Empty when nothing needs mending
// or the file is not laid out as expected (it is then left as it is).
std::string PdfTextUpdate(const std::string& pdf, const IdeographOfRadical& ideograph);

// Appends that update to the PDF file at PATH; false when the file could not
// be read or written (the file is then as it was).
bool MendPdfText(const std::string& path);

}  // namespace qv::print
