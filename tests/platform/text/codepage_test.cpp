// Texts between the program (UTF-8) and the code pages files are written in:
// each character as written, every byte back as it was, what a code page
// cannot hold named, and one rule for the code page a file is written in.
#include "platform/text/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CodePageTest : public ::testing::Test {
 protected:
  void TearDown() override { qv::SetFileCodePage(qv::kCodePageWestern); }
};

TEST_F(CodePageTest, TextsInEachCodePage) {
  struct Case {
    int codePage;
    std::string text, bytes;
  };
  const Case cases[] = {
      {qv::kCodePageWestern, "Gr\u00F6\u00DFe 20\u00B0C \u20AC", "Gr\xF6\xDF" "e 20\xB0" "C \x80"},
      {qv::kCodePageJapanese, "\u65E5\u672C\u5730\u4E0B\u6C34", "\x93\xFA\x96\x7B\x92\x6E\x89\xBA\x90\x85"},
      // Half-width katakana are single bytes; ASCII stays ASCII, a backslash included.
      {qv::kCodePageJapanese, "\uFF77\uFF6E\uFF73 C:\\DATA", "\xB7\xAE\xB3 C:\\DATA"},
      // The Windows extensions of the code page (NEC row 13, the IBM rows).
      {qv::kCodePageJapanese, "\u2460\u3231\u2170", "\x87\x40\x87\x8A\xFA\x40"},
      {qv::kCodePageUtf8, "\u65E5\u672C M\u00FCller", "\u65E5\u672C M\u00FCller"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qv::TextToCodePage(c.text, c.codePage), c.bytes) << c.codePage;
    EXPECT_EQ(qv::TextFromCodePage(c.bytes, c.codePage), c.text) << c.codePage;
    EXPECT_EQ(qv::UnholdableCharacters(c.text, c.codePage), "") << c.codePage;
    EXPECT_EQ(qv::CodePageToHold(c.text, c.codePage), c.codePage) << c.codePage;
    // The session's code page is the one of files that say none.
    if (c.codePage == qv::kCodePageUtf8) continue;
    qv::SetFileCodePage(c.codePage);
    EXPECT_EQ(qv::Utf8Of(qv::DecodeFileText(c.bytes)), c.text) << c.codePage;
    EXPECT_EQ(qv::EncodeFileText(qv::Utf16Of(c.text)), c.bytes) << c.codePage;
  }
}

TEST_F(CodePageTest, BytesComeBackAsTheyWere) {
  // Every byte by itself, lead bytes with every trail byte (also bytes the
  // code page has no character for), and a lead byte cut off at the end. (The few byte
  // pairs CP932 gives a character twice, in rows 0x87, 0xED, 0xEE and 0xFA,
  // are written back in the one form Windows writes too.)
  std::string bytes;
  for (int b = 0; b < 256; ++b) {
    bytes += static_cast<char>(b);
    bytes += ' ';  // each byte by itself
  }
  for (int lead : {0x81, 0x85, 0x9F, 0xE0, 0xEF, 0xF0, 0xFC})
    for (int trail = 0; trail < 256; ++trail) {
      bytes += static_cast<char>(lead);
      bytes += static_cast<char>(trail);
      bytes += ' ';
    }
  bytes += '\x82';
  for (int page : {qv::kCodePageWestern, qv::kCodePageJapanese, qv::kCodePageUtf8}) {
    const std::string text = qv::TextFromCodePage(bytes, page);
    EXPECT_EQ(qv::TextToCodePage(text, page), bytes) << page;
    // As UTF-16 (what a widget holds) and back, unchanged.
    EXPECT_EQ(qv::Utf8Of(qv::Utf16Of(text)), text) << page;
  }
}

TEST_F(CodePageTest, CharactersACodePageCannotHoldAreNamedOnceAndWrittenAsQuestionMarks) {
  struct Case {
    int codePage;
    std::string text, missing, bytes;
  };
  const Case cases[] = {
      {qv::kCodePageWestern, "\u4E95\u6238 \u4E95", "\u4E95\u6238", "?? ?"},
      {qv::kCodePageJapanese, "M\u00FCller \u4E95", "\u00FC", "M?ller \x88\xE4"},
      {qv::kCodePageJapanese, "a\U0001F4A7b", "\U0001F4A7", "a?b"},
      {qv::kCodePageWestern, "a\U0001F4A7b", "\U0001F4A7", "a?b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qv::UnholdableCharacters(c.text, c.codePage), c.missing) << c.codePage;
    EXPECT_EQ(qv::TextToCodePage(c.text, c.codePage), c.bytes) << c.codePage;
    EXPECT_EQ(qv::UnholdableCharacters(c.text, qv::kCodePageUtf8), "");
  }
}

// The one rule every writer of a text file follows: the code page a file is
// in while it holds every text, else UTF-8. A byte of no character (a name
// made on another system) only UTF-8 gives back as itself.
TEST_F(CodePageTest, AFileKeepsItsCodePageWhileItHoldsEveryText) {
  struct Case {
    const char* what;
    std::string text;
    int codePage, written;
  };
  const Case cases[] = {
      {"ASCII", "Well 7", qv::kCodePageJapanese, qv::kCodePageJapanese},
      {"German in the Western", "Brunnen M\u00FCller", qv::kCodePageWestern, qv::kCodePageWestern},
      {"Japanese in the Japanese", "\u30C9\u30A4\u30C4", qv::kCodePageJapanese, qv::kCodePageJapanese},
      {"Japanese in the Western", "\u30C9\u30A4\u30C4", qv::kCodePageWestern, qv::kCodePageUtf8},
      {"German in the Japanese", "\u00D8rsted", qv::kCodePageJapanese, qv::kCodePageUtf8},
      {"both scripts", "M\u00FCller \u5317\u533A", qv::kCodePageWestern, qv::kCodePageUtf8},
      {"UTF-8 holds all", "M\u00FCller \u5317\u533A", qv::kCodePageUtf8, qv::kCodePageUtf8},
      {"a byte of no character", "WELL \xFC", qv::kCodePageWestern, qv::kCodePageUtf8},
  };
  for (const Case& c : cases) EXPECT_EQ(qv::CodePageToHold(c.text, c.codePage), c.written) << c.what;
}

// A file that says no code page is the session's, unless its bytes beyond
// ASCII are UTF-8 characters alone (a file written on Linux).
TEST_F(CodePageTest, AnUnmarkedFileIsTheSessionsUnlessItIsUtf8) {
  struct Case {
    const char* what;
    std::string bytes;
    int western, japanese;  // read under either session
  };
  const Case cases[] = {
      {"ASCII", "Well=7", qv::kCodePageWestern, qv::kCodePageJapanese},
      {"Western", "Well=Brunnen M\xFCller", qv::kCodePageWestern, qv::kCodePageJapanese},
      {"Japanese", "Country=\x83h\x83""C\x83""c \x96k\x8B\xE6", qv::kCodePageWestern, qv::kCodePageJapanese},
      {"UTF-8", "Well=Brunnen M\xC3\xBCller \xE5\x8C\x97", qv::kCodePageUtf8, qv::kCodePageUtf8},
      {"UTF-8 cut short", "Well=M\xC3", qv::kCodePageWestern, qv::kCodePageJapanese},
  };
  for (const Case& c : cases) {
    qv::SetFileCodePage(qv::kCodePageWestern);
    EXPECT_EQ(qv::UnmarkedCodePage(c.bytes), c.western) << c.what;
    qv::SetFileCodePage(qv::kCodePageJapanese);
    EXPECT_EQ(qv::UnmarkedCodePage(c.bytes), c.japanese) << c.what;
  }
  EXPECT_EQ(qv::MarkedCodePage(0), qv::kCodePageJapanese);
  for (int mark : {qv::kCodePageWestern, qv::kCodePageJapanese, qv::kCodePageUtf8})
    EXPECT_EQ(qv::MarkedCodePage(mark), mark);
  EXPECT_EQ(qv::MarkedCodePage(850), qv::kCodePageWestern);
}

// A plain text file (no key for a mark): read in its code page, written back
// in it while it holds the text, else in UTF-8 behind its byte-order mark,
// which the next read takes.
TEST_F(CodePageTest, PlainTextFilesReadAndWrittenInTheirCodePage) {
  const qv::PlainText western = qv::ReadPlainText("// Z\xE4hler");
  EXPECT_EQ(western.text, "// Z\u00E4hler");
  EXPECT_EQ(western.codePage, qv::kCodePageWestern);
  EXPECT_EQ(qv::PlainTextBytes(western.text, western.codePage), "// Z\xE4hler");
  const std::string both = qv::PlainTextBytes(western.text + " \u5BC6\u5EA6", western.codePage);
  EXPECT_EQ(both, "\xEF\xBB\xBF// Z\xC3\xA4hler \xE5\xAF\x86\xE5\xBA\xA6");
  const qv::PlainText again = qv::ReadPlainText(both);
  EXPECT_EQ(again.text, western.text + " \u5BC6\u5EA6");
  EXPECT_EQ(again.codePage, qv::kCodePageUtf8);
  EXPECT_EQ(qv::PlainTextBytes(again.text, again.codePage), both);
  EXPECT_EQ(qv::PlainTextBytes("OUT1 = IN1;", qv::kCodePageUtf8), "OUT1 = IN1;") << "ASCII needs no mark";
}

// A text read from a file that may name a file: a byte that is no part of a
// character, or a control character, names none, and a box shows it as the
// replacement character.
TEST_F(CodePageTest, ATextNamesAFileOnlyWhenEveryByteIsACharacter) {
  EXPECT_TRUE(qv::AllCharacters("/data/M\u00FCller merged.LGX"));
  EXPECT_TRUE(qv::AllCharacters("\u30ED\u30B0.LGX"));
  EXPECT_FALSE(qv::AllCharacters("M\xFC" "ller.LGX"));
  EXPECT_FALSE(qv::AllCharacters("A\u0081B"));
  EXPECT_EQ(qv::ShownWithReplacements("M\xFC" "ller"), "M\uFFFDller");
  // Names as the file system spells them come back as they were through
  // UTF-16, also a byte made on another system.
  for (const std::string name : {"BOHR \xFC", "a\xE3\x83", "\xF0\x9F\x92\xA7\xC0\xAF"})
    EXPECT_EQ(qv::Utf8Of(qv::Utf16Of(name)), name);
  EXPECT_EQ(qv::Utf16Of("\xF0\x9F\x92\xA7"), u"\U0001F4A7");
}

}  // namespace
