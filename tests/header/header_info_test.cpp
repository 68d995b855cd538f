/*
 * Checks the header's text helpers against tables of cases. SplitTrailerText splits a text into
 * four trailer lines at CR LF pairs, and can join the lines back. ClearHeaderInfo resets a header
 * record, and copies of the record must compare whole. TextLineFile writes INI lines that reach
 * the disk only on Commit. The header template stores the well name in the session's code page or
 * in marked UTF-8. Each case builds its own input. The last test shares the template file and the
 * code page across its cases and puts both back when it ends.
 */
#include "header/header_info.h"

#include <gtest/gtest.h>

#include "header/header.h"
#include "header/hed_file.h"
#include "platform/files/paths.h"
#include "platform/text/codepage.h"

namespace {

TEST(SplitTrailerTextTest, SplitsAtCrLfAndTrimsTrailingSpace) {
  struct Case {
    const char* name;
    std::string text;
    TrailerText expected;
  };
  // Only CR LF breaks a line. Lines after the fourth are dropped, and a CR LF that ends the fourth
  // line adds no fifth.
  const Case cases[] = {
      {"two lines", "A\r\nB", {"A", "B", "", ""}},
      {"six lines keep four", "1\r\n2\r\n3\r\n4\r\n5\r\n6", {"1", "2", "3", "4"}},
      {"a fourth pair ends the last line", "1\r\n2\r\n3\r\n4\r\n", {"1", "2", "3", "4"}},
      {"trailing blanks go, leading stay", "A   \r\n  B", {"A", "  B", "", ""}},
      {"bare line feeds are no breaks", "A\nB\n", {"A\nB", "", "", ""}},
      {"every kind of trailing white space", "A \t\v\f\r", {"A", "", "", ""}},
      {"empty text", "", {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    TrailerText trailer{"old", "old", "old", "old"};
    std::string text = c.text;
    // The last argument picks the direction: 1 splits the text into the lines and 0 joins the
    // lines into the text. The "old" values show that every line is overwritten, even by an empty
    // string.
    SplitTrailerText(trailer, text, 1);
    EXPECT_EQ(trailer, c.expected) << c.name;
    EXPECT_EQ(text, c.text) << c.name << ": the text itself is not changed";
  }
}

TEST(SplitTrailerTextTest, JoinSkipsEmptyLinesAndSplitReadsItBack) {
  struct Case {
    TrailerText lines;
    std::string joined;
  };
  const Case cases[] = {
      {{"A", "", "C", ""}, "A\r\nC"},
      {{"", "", "", ""}, ""},
      {{"A", "B", "C", "D"}, "A\r\nB\r\nC\r\nD"},
      {{"", "  ", "", "x"}, "  \r\nx"},
  };
  for (const Case& c : cases) {
    std::string text = "stale";
    TrailerText lines = c.lines;
    // Joining replaces "stale" outright and puts CR LF between the non-empty lines only. A line of
    // blanks is not empty, so "  " is kept.
    SplitTrailerText(lines, text, 0);
    EXPECT_EQ(text, c.joined);
    EXPECT_EQ(lines, c.lines);
  }
  TrailerText back;
  std::string text = "A\r\nC";
  // The join of {A, "", C, ""} splits back as {A, C, "", ""}, so a join followed by a split moves
  // later lines up.
  SplitTrailerText(back, text, 1);
  EXPECT_EQ(back, (TrailerText{"A", "C", "", ""})) << "an empty middle line does not survive";
}

TEST(HeaderInfoTest, ClearZeroesNumbersKeepsTextsAndCopiesAreWhole) {
  HeaderInfo info;
  info.Company = "Acme Drilling";
  info.Comment[9] = "last remark";
  info.SondeLength = 250;
  info.RecLineSize = 64;
  info.Startdepth = 1000;
  info.Step = 100;
  info.RunNo3 = 3;
  info.Zero = 1.5f;
  info.CasRecTo3 = 99.5f;
  info.MaxTemperature2 = 41.0f;

  HeaderInfo copy(info);
  EXPECT_EQ(copy, info);
  HeaderInfo assigned;
  assigned = info;
  EXPECT_EQ(assigned, info);

  // Every number, int or float, goes back to its default-constructed value, while the texts stay.
  // That is why expected sets only Company and Comment[9]. A null pointer is accepted.
  ClearHeaderInfo(&info);
  HeaderInfo expected;
  expected.Company = "Acme Drilling";
  expected.Comment[9] = "last remark";
  EXPECT_EQ(info, expected);
  ClearHeaderInfo(nullptr);
}

}  // namespace

#include <limits>
#include <tuple>

#include "header/text_lines.h"
#include "tests/header/test_support.h"

namespace {

TEST(TextLinesTest, LinesAreWrittenWithCrLfAndReplaceTheFileOnCommit) {
  const std::string path = ScratchDir("text_lines") + "/USER.INI";
  WriteBytes(path, "old content\r\n");
  TextLineFile file(path);
  ASSERT_TRUE(file.Create());
  EXPECT_EQ(WriteIniSection(file, "General"), 1);
  EXPECT_EQ(WriteIniString(file, "Ident", "QUORVANTA"), 1);
  EXPECT_EQ(WriteIniInt(file, "Outputs", -3), 1);
  EXPECT_EQ(WriteIniUInt(file, "Inputs", 4000000000u), 1);
  EXPECT_EQ(WriteIniFloat(file, "Gain", 0.000125), 1);
  // A NaN is written as 0, and the int8_t -2 as "-2", not as an unsigned byte.
  EXPECT_EQ(WriteIniFloat(file, "Bad", std::numeric_limits<double>::quiet_NaN()), 1);
  EXPECT_EQ(WriteIniByte(file, "Type", static_cast<std::int8_t>(-2)), 1);
  EXPECT_EQ(WriteIniBlankLine(file), 1);
  EXPECT_EQ(WriteIniIndexedSection(file, "Channel", 3), 1);
  // A negative index drops the number and gives a bare "[Channel]".
  EXPECT_EQ(WriteIniIndexedSection(file, "Channel", -1), 1);
  EXPECT_EQ(ReadBytes(path), "old content\r\n") << "nothing reaches the file before the commit";
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadBytes(path),
            "[General]\r\nIdent=QUORVANTA\r\nOutputs=-3\r\nInputs=4000000000\r\nGain=0.000125\r\nBad=0\r\n"
            "Type=-2\r\n\r\n[Channel3]\r\n[Channel]\r\n");

  TextLineFile abandoned(path);
  ASSERT_TRUE(abandoned.Create());
  WriteTextLine(abandoned, "partial\n");
  // After Abort the file takes no further lines and Commit fails, so the content committed above
  // stays in place.
  abandoned.Abort();
  EXPECT_EQ(WriteTextLine(abandoned, "more\n"), 0);
  EXPECT_FALSE(abandoned.Commit());
  EXPECT_NE(ReadBytes(path).find("[General]"), std::string::npos);
}

}  // namespace

namespace {

// One user's header template serves every locale the user starts the
// program in: its well information reads back as written under either, kept
// in the session's code page while that holds it and in UTF-8 (marked) when
// not, and a Windows template (no mark) reads as it always did.
TEST(HeaderTemplateTest, ReadsBackAsWrittenUnderEitherLocale) {
  const std::string folder = ScratchDir("template");
  qv::SetUserFolders(folder, folder);
  const std::string templ = HeaderTemplateFile();
  ASSERT_EQ(qv::FolderPart(templ), folder + "/Header");
  const struct {
    int written;
    std::string wellname;
    std::string stored;  // the line the file holds
  } cases[] = {
      {qv::kCodePageWestern, "M\u00FCller", "Wellname=M\xFCller\r\n"},
      {qv::kCodePageJapanese, "\u30ED\u30B0 JA", "Wellname=\x83\x8D\x83\x4F JA\r\n"},
      {qv::kCodePageWestern, "\u30ED\u30B0 JA", "Wellname=\xE3\x83\xAD\xE3\x82\xB0 JA\r\n"},
      {qv::kCodePageJapanese, "M\u00FCller \u30ED\u30B0", "Wellname=M\xC3\xBCller \xE3\x83\xAD\xE3\x82\xB0\r\n"},
  };
  // Each well name is written under one code page and read under both, eight runs in all. Names
  // the writing code page can hold are stored in its bytes, others as UTF-8. Every run must read
  // back the same text.
  for (const auto& c : cases) {
    for (int read : {qv::kCodePageWestern, qv::kCodePageJapanese}) {
      // The template is reset before each write, so every run starts from the same two shipped
      // lines.
      WriteBytes(templ, "[General]\r\nIdent=QUORVANTA\r\n");  // as shipped
      qv::SetFileCodePage(c.written);
      HeaderInfo info;
      info.Wellname = c.wellname;
      info.Company = "ACME";
      ASSERT_TRUE(WriteHeaderTemplate(info));
      EXPECT_NE(ReadBytes(templ).find(c.stored), std::string::npos) << c.written << ": " << ReadBytes(templ);
      qv::SetFileCodePage(read);
      HeaderInfo back;
      ASSERT_EQ(ReadHeaderTemplate(&back), 1);
      EXPECT_EQ(back.Wellname, c.wellname) << c.written << " -> " << read;
      EXPECT_EQ(back.Company, "ACME");
    }
  }
  // A template made on Windows says nothing of its code page: the session's.
  for (const auto& [session, bytes, wellname] :
       {std::tuple<int, std::string, std::string>{qv::kCodePageWestern, "M\xFCller", "M\u00FCller"},
        {qv::kCodePageJapanese, "\x83\x8D\x83\x4F JA", "\u30ED\u30B0 JA"}}) {
    // An unmarked template is decoded in whatever code page the session has set.
    WriteBytes(templ, "[General]\r\nIdent=QUORVANTA\r\n[WellInfo]\r\nWellname=" + bytes + "\r\n");
    qv::SetFileCodePage(session);
    HeaderInfo windows;
    ASSERT_EQ(ReadHeaderTemplate(&windows), 1);
    EXPECT_EQ(windows.Wellname, wellname) << session;
  }
  // Puts back the Western code page and empty user folders, so later tests do not use this scratch
  // template.
  qv::SetFileCodePage(qv::kCodePageWestern);
  qv::SetUserFolders("", "");
}

}  // namespace
