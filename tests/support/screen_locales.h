// The locales a logging engineer runs the program under, each with a log name
// and channel texts in its own script: the Western code page under C.UTF-8,
// the Japanese one under ja_JP.UTF-8 (scripts/deps.sh makes that locale). The
// program's texts are UTF-8 under both, file names among them; a file that
// says no code page of its own is in the locale's. What a widget shows is what
// QStr makes of a program text, and QFileName of a path.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <clocale>
#include <string>

#include "platform/docview/qtext.h"
#include "platform/text/codepage.h"

namespace qvtest {

struct ScreenLocale {
  const char* locale;
  int codePage;
  QString logName;  // a log's name as the user types it
  QString title;    // a channel's title beyond ASCII, as the sonde database holds it
  QString unit;     // a channel's unit, likewise
};

inline const ScreenLocale kScreenLocales[] = {
    {"C.UTF-8", qv::kCodePageWestern, QStringLiteral("BOHR \u00FC"), QStringLiteral("Z\u00E4hlrate \u2030"),
     QStringLiteral("\u00B5s")},
    {"ja_JP.UTF-8", qv::kCodePageJapanese, QStringLiteral("\u30ED\u30B0JA"), QStringLiteral("\u5BC6\u5EA6"),
     QStringLiteral("\u79D2")},
};

// The program as it runs under a locale, for the scope: the process locale
// and the file code page. Ok() is false when the locale is not installed.
class InScreenLocale {
 public:
  explicit InScreenLocale(const ScreenLocale& l) : previous_(std::setlocale(LC_ALL, nullptr)) {
    ok_ = std::setlocale(LC_ALL, l.locale) != nullptr;
    qv::SetFileCodePage(l.codePage);
  }
  ~InScreenLocale() {
    qv::SetFileCodePage(qv::kCodePageWestern);
    std::setlocale(LC_ALL, previous_.c_str());
  }
  InScreenLocale(const InScreenLocale&) = delete;
  InScreenLocale& operator=(const InScreenLocale&) = delete;
  bool Ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = false;
};

// Runs CHECK(locale) under each locale in turn; a failure says which.
template <class Check>
void InEachScreenLocale(Check check) {
  for (const ScreenLocale& l : kScreenLocales) {
    SCOPED_TRACE(l.locale);
    InScreenLocale in(l);
    if (!in.Ok()) {
      ADD_FAILURE() << l.locale << " is not installed (scripts/deps.sh makes it)";
      continue;
    }
    check(l);
  }
}

// TEXT as the program holds it (and the sonde database stores it): UTF-8.
inline std::string Stored(const QString& text) {
  return qv::StdStr(text);
}

// TEXT as a Windows system of CODEPAGE writes it into a file that says no
// code page of its own.
inline std::string WindowsBytes(const QString& text, int codePage) {
  return qv::TextToCodePage(qv::StdStr(text), codePage);
}

// NAME as the file system spells it.
inline std::string OnDisk(const QString& name) {
  return qv::FileNameStr(name);
}

}  // namespace qvtest
