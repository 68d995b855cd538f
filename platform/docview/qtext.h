// Texts cross into Qt here. The program's texts are UTF-8 (platform/text/
// codepage.h), file names and paths among them; a byte that is no part of a
// character crosses as a character of its own and comes back as that byte, so
// a text shown and given back unchanged is the text it was.
#pragma once

#include <QString>
#include <string>

namespace qv {

QString QStr(const std::string& text);
QString QStr(const char* text);
std::string StdStr(const QString& text);
// A file name or path for a widget, and what a widget (an edit, a file
// dialog) holds as the file system spells it: texts like any other.
inline QString QFileName(const std::string& path) {
  return QStr(path);
}
inline std::string FileNameStr(const QString& text) {
  return StdStr(text);
}
// A window text given as a literal (UTF-8), in the display language; the
// translation is installed by platform/docview/translation.h.
QString Tr(const char* english);

// Gives a dialog's widget its control id as object name (tests and the
// dialog's own lookups find controls by it) and returns the widget.
template <class W>
W* Named(W* w, int id) {
  w->setObjectName(QString::number(id));
  return w;
}

}  // namespace qv
