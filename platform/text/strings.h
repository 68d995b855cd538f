// The string table: every text shown to the user, keyed by its id. The texts
// are kept byte for byte as the program has always shown them (typos and
// blanks included), because operators and their procedures quote them.
#pragma once

#include <string>

namespace qv {

// The text of a string id in the display language; empty when the id is
// unknown. With a translation installed the text may be a translated one (see
// kTranslatedMark), fit for the screen only.
std::string LoadString(unsigned id);
// The text of a string id as files hold it: the table's own bytes, whatever
// the display language. Every text that goes into a file is taken from here.
std::string LoadFileString(unsigned id);
// The text of a string id in the display language as files hold it, for a
// default the user sees, may change, and files then keep (a name given to
// something new): the translation in the file code page when that code page
// holds all of it, else the table's own bytes.
std::string LoadStoredString(unsigned id);
bool HasString(unsigned id);
// The program's name as the user sees it (string 3): the main window's
// title, and that of every box and window that has none of its own.
std::string ApplicationName();

// A translated text is the mark followed by the translation in UTF-8. The
// program's texts are otherwise CP1252 bytes; the mark tells the widgets'
// decoder (QStr) to read UTF-8 sequences, so a translated format string may
// still be filled in by FormatC and joined with other texts on its way to the
// screen. The mark is the UTF-8 form of U+FEFF, a character of no width, so a
// text that reaches Qt as UTF-8 (QString::fromStdString) shows right too. No
// file ever holds it.
inline constexpr char kTranslatedMark[] = "\xEF\xBB\xBF";
inline constexpr char16_t kTranslatedMarkChar = u'\uFEFF';

// A text for the screen that holds a file name or path (UTF-8, as the file
// system spells it), or a text of the system's (an error's description, in
// the locale's UTF-8), marked (when it goes beyond ASCII) so that the screen
// reads the UTF-8 as UTF-8 (the rest in the file code page, as ever). For the
// screen only.
std::string MarkFileNames(std::string text);
// The text of string ID, whose one conversion is a "%s", naming the file, the
// folder or the log NAME (as the file system spells it): a box's text, marked
// by MarkFileNames. For the screen only.
std::string TextNaming(unsigned id, const std::string& name);

// The display language: a function giving the translated text (already marked)
// of a table entry, or the empty string when it has none. Null (the default)
// shows the table's own texts.
using StringTranslator = std::string (*)(unsigned id, const char* text);
void SetStringTranslator(StringTranslator translator);

}  // namespace qv
