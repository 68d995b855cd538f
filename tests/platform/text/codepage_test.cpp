// The code page of the files' texts: CP1252 by default, CP932 under a
// Japanese locale; bytes come back as they were through a decode and an
// encode, and what cannot be stored is named.
#include "platform/text/codepage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

class CodePageTest : public ::testing::Test {
 protected:
  void TearDown() override { qv::SetFileCodePage(qv::kCodePageWestern); }
};

TEST_F(CodePageTest, TextsInEitherCodePage) {
  struct Case {
    int codePage;
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {qv::kCodePageWestern, u"Gr\u00F6\u00DFe 20\u00B0C \u20AC", "Gr\xF6\xDF" "e 20\xB0" "C \x80"},
      {qv::kCodePageJapanese, u"\u65E5\u672C\u5730\u4E0B\u6C34", "\x93\xFA\x96\x7B\x92\x6E\x89\xBA\x90\x85"},
      // Half-width katakana are single bytes; ASCII stays ASCII, a backslash included.
      {qv::kCodePageJapanese, u"\uFF77\uFF6E\uFF73 C:\\DATA", "\xB7\xAE\xB3 C:\\DATA"},
      // The Windows extensions of the code page (NEC row 13, the IBM rows).
      {qv::kCodePageJapanese, u"\u2460\u3231\u2170", "\x87\x40\x87\x8A\xFA\x40"},
  };
  for (const Case& c : cases) {
    qv::SetFileCodePage(c.codePage);
    EXPECT_EQ(qv::EncodeFileText(c.text), c.bytes) << c.codePage;
    EXPECT_EQ(qv::DecodeFileText(c.bytes), c.text) << c.codePage;
    EXPECT_TRUE(qv::UnstorableCharacters(c.text).empty()) << c.codePage;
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
  for (int page : {qv::kCodePageWestern, qv::kCodePageJapanese}) {
    qv::SetFileCodePage(page);
    EXPECT_EQ(qv::EncodeFileText(qv::DecodeFileText(bytes)), bytes) << page;
  }
}

// A file others read (a LAS file) carries the texts as UTF-8: each
// character as it was written in either code page; a byte the code page has
// no character for, half a character and a control character never reach it
// as anything but '?'.
TEST_F(CodePageTest, TextsAsUtf8) {
  struct Case {
    int codePage;
    std::string bytes, utf8;
  };
  const Case cases[] = {
      {qv::kCodePageWestern, "Brunnen M\xFCller", "Brunnen M\xC3\xBCller"},
      {qv::kCodePageWestern,
       "Pr\xFC"
       "fgesellschaft Wei\xDF \x80",
       "Pr\xC3\xBC"
       "fgesellschaft Wei\xC3\x9F \xE2\x82\xAC"},
      {qv::kCodePageWestern,
       "a\x81"
       "b\x01"
       "c\td\r\n",
       "a?b?c\td??"},
      {qv::kCodePageJapanese, "\x93\xFA\x96\x7B \xB7", "\xE6\x97\xA5\xE6\x9C\xAC \xEF\xBD\xB7"},
      {qv::kCodePageJapanese, "ab\x82", "ab?"},
      {qv::kCodePageJapanese,
       "\x80"
       "x\xA0",
       "?x?"},
  };
  for (const Case& c : cases) {
    qv::SetFileCodePage(c.codePage);
    EXPECT_EQ(qv::FileTextToUtf8(c.bytes), c.utf8) << c.codePage << " " << c.bytes;
  }
}

TEST_F(CodePageTest, CharactersTheCodePageCannotHoldAreNamedOnceAndStoredAsQuestionMarks) {
  struct Case {
    int codePage;
    std::u16string text, missing;
    std::string bytes;
  };
  const Case cases[] = {
      {qv::kCodePageWestern, u"\u4E95\u6238 \u4E95", u"\u4E95\u6238", "?? ?"},
      {qv::kCodePageJapanese, u"M\u00FCller \u4E95", u"\u00FC", "M?ller \x88\xE4"},
      {qv::kCodePageJapanese, u"a\U0001F4A7b", u"\U0001F4A7", "a?b"},
      {qv::kCodePageWestern, u"a\U0001F4A7b", u"\U0001F4A7", "a??b"},
  };
  for (const Case& c : cases) {
    qv::SetFileCodePage(c.codePage);
    EXPECT_EQ(qv::UnstorableCharacters(c.text), c.missing) << c.codePage;
    EXPECT_EQ(qv::EncodeFileText(c.text), c.bytes) << c.codePage;
  }
}

// A file name is the file system's (UTF-8) and, inside a file's text, in the
// code page as Windows writes it; a byte of a name that is no UTF-8 (made on
// another system) comes back as itself either way.
TEST_F(CodePageTest, FileNamesBetweenTheFileSystemAndTheTextsOfFiles) {
  struct Case {
    int codePage;
    std::string name, text;
  };
  const Case cases[] = {
      {qv::kCodePageWestern, "BOHR \xC3\xBC", "BOHR \xFC"},
      {qv::kCodePageJapanese, "\xE3\x83\xAD\xE3\x82\xB0JA", "\x83\x8D\x83\x4FJA"},
      {qv::kCodePageWestern, "/data/WELL 7", "/data/WELL 7"},
  };
  for (const Case& c : cases) {
    qv::SetFileCodePage(c.codePage);
    EXPECT_EQ(qv::FileNameToText(c.name), c.text) << c.codePage;
    EXPECT_EQ(qv::FileNameFromText(c.text), c.name) << c.codePage;
  }
  qv::SetFileCodePage(qv::kCodePageWestern);
  for (const std::string name : {"BOHR \xFC", "a\xE3\x83", "\xF0\x9F\x92\xA7\xC0\xAF"})
    EXPECT_EQ(qv::EncodeFileName(qv::DecodeFileName(name)), name);
  EXPECT_EQ(qv::DecodeFileName("\xF0\x9F\x92\xA7"), u"\U0001F4A7");
  EXPECT_EQ(qv::FileNameToText("BOHR \xFC"), "BOHR \xFC");
}

// A name a file's text holds, read in the code page the file says, is the
// file system's name; bytes that are no letters of that code page name no
// file, whatever code page the session runs in.
TEST_F(CodePageTest, ANameReadInItsFilesCodePageOrNone) {
  const struct {
    int codePage;
    std::string text;
    std::optional<std::string> name;
  } cases[] = {
      {qv::kCodePageWestern, "M\xFCller merged.LGX", "M\xC3\xBCller merged.LGX"},
      {qv::kCodePageJapanese, "M\xFCller merged.LGX", std::nullopt},  // 0xFC 'l' is no character
      {qv::kCodePageJapanese, "\x83\x8D\x83\x4F.LGX", "\xE3\x83\xAD\xE3\x82\xB0.LGX"},
      {qv::kCodePageJapanese, "LOG\x83", std::nullopt},  // half a character at the end
      {qv::kCodePageWestern, "A\x81" "B", std::nullopt},  // a byte the code page leaves undefined
      {qv::kCodePageWestern, "/data/WELL 7.LOG", "/data/WELL 7.LOG"},
  };
  for (const int session : {qv::kCodePageWestern, qv::kCodePageJapanese}) {
    qv::SetFileCodePage(session);
    for (const auto& c : cases) EXPECT_EQ(qv::FileNameFromTextIn(c.text, c.codePage), c.name) << c.text << " " << session;
  }
}

}  // namespace
