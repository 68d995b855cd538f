/*
 * Converts texts between the program's std::string and QString by way of UTF-16, through Utf16Of
 * and Utf8Of.
 */
#include "qtext.h"

#include "platform/text/codepage.h"

namespace qv {

QString QStr(const std::string& text) {
  const std::u16string characters = Utf16Of(text);
  return QString::fromUtf16(characters.data(), static_cast<qsizetype>(characters.size()));
}

QString QStr(const char* text) {
  // A null pointer converts as an empty text.
  return QStr(std::string(text ? text : ""));
}

std::string StdStr(const QString& text) {
  return Utf8Of(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

}  // namespace qv
