// The string table: every text shown to the user, keyed by its id. The texts
// are kept byte for byte as the program has always shown them (typos and
// blanks included), because operators and their procedures quote them.
#pragma once

#include <string>

namespace qv {

// The text of a string id in the display language; empty when the id is
// unknown. With a translation installed the text may be a translated one,
// fit for the screen only.
std::string LoadString(unsigned id);
// The text of a string id as files hold it: the table's own bytes, whatever
// the display language. Every text that goes into a file is taken from here.
std::string LoadFileString(unsigned id);
// The text of a string id in the display language, for a default the user
// sees, may change, and files then keep (a name given to something new).
std::string LoadStoredString(unsigned id);
bool HasString(unsigned id);
// The program's name as the user sees it (string 3): the main window's
// title, and that of every box and window that has none of its own.
std::string ApplicationName();

// A text for the screen that holds a file name or path, or a text of the
// system's (an error's description): texts are UTF-8 like every other, so it
// is the text itself.
std::string MarkFileNames(std::string text);
// The text of string ID, whose one conversion is a "%s", naming the file, the
// folder or the log NAME: a box's text.
std::string TextNaming(unsigned id, const std::string& name);

// The display language: a function giving the translated text (UTF-8) of a
// table entry, or the empty string when it has none. Null (the default)
// shows the table's own texts.
using StringTranslator = std::string (*)(unsigned id, const char* text);
void SetStringTranslator(StringTranslator translator);

}  // namespace qv
