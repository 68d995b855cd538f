#include "platform/profile/profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/files/atomic_file.h"
#include "platform/text/codepage.h"
#include "tests/support/session_code_page.h"
#include "tests/support/test_files.h"
#include "tests/support/unprivileged.h"

namespace fs = std::filesystem;

namespace {

std::string Fixture(const char* name) {
  return std::string(QV_TEST_SOURCE_DIR "/data/") + name;
}

std::string TempDir() {
  return qv::test::TempDir("profile");
}
std::string Bytes(const std::string& path) {
  return qv::test::FileBytes(path);
}

std::string CopyFixture(const char* name, const std::string& dir) {
  const std::string to = dir + "/" + name;
  fs::copy_file(Fixture(name), to, fs::copy_options::overwrite_existing);
  return to;
}

struct ReadCase {
  const char* section;
  const char* key;
  const char* def;
  unsigned size;
  std::string want;
};

TEST(ProfileRead, WindowsSemanticsOnHandMadeFile) {
  const std::string file = Fixture("basic.ini");
  const ReadCase cases[] = {
      {"General", "Ident", "", 256, "QUORVANTA"},
      {"GENERAL", "IDENT", "", 256, "QUORVANTA"},          // case-blind names
      {" General ", " Ident ", "", 256, "QUORVANTA"},      // names trimmed
      {"General", "Spaced Key", "", 256, "spaced value"},  // blanks around name and value
      {"General", "Quoted", "", 256, "  quoted value  "},  // quotes stripped, inside kept
      {"General", "Single", "", 256, "single"},            // single quotes too
      {"General", "Mismatch", "", 256, "\"half"},          // unmatched quote kept
      {"General", "Empty", "dflt", 256, ""},               // present but empty: not the default
      {"General", "Blank", "dflt", 256, ""},               // blanks only: empty
      {"General", "NoEquals line", "dflt", 256, "dflt"},   // a line without '=' is a key with no value
      {"General", "Dup", "", 256, "first"},                // first match wins
      {"General", "a", "", 256, "b=c"},                    // the first '=' splits
      {"General", ";Commented", "dflt", 256, "dflt"},      // comment lines are no keys
      {"General", "Missing", "abc   ", 256, "abc"},        // default loses trailing blanks
      {"General", "Missing", " ", 256, " "},               // ... but never its first character
      {"General", "Missing", "   ", 256, " "},
      {"General", "Missing", nullptr, 256, ""},
      {"General", "Missing", "\"quoted default\"  ", 256, "quoted default"},  // a default loses its quotes
      {"General", "Missing", "'single'", 256, "single"},
      {"General", "Missing", "\"half", 256, "\"half"},
      {"WellInfo", "Company", "", 256, "ACME Drilling"},  // "[ WellInfo ]" trimmed
      {"WellInfo", "Ort", "", 256, "Gr\u00F6\u00DFe M\u00FCnchen"},  // CP1252 read as the letters they are
      {"WellInfo", "\u00E4rger", "", 256, "case"},                     // letters beyond ASCII fold too
      {"Empty Section", "X", "d", 256, "d"},
      {"NoSuchSection", "Ident", "d", 256, "d"},
      {"General", "Ident", "", 4, "QUO"},          // cut to size - 1
      {"General", "Missing", "default", 3, "de"},  // the default is cut as well
      {"General", "Ident", "", 1, ""},
  };
  for (const auto& c : cases) {
    char buf[300];
    std::memset(buf, 'X', sizeof buf);
    const unsigned n = qv::GetPrivateProfileString(c.section, c.key, c.def, buf, c.size, file);
    EXPECT_EQ(std::string(buf), c.want) << c.section << "/" << c.key;
    EXPECT_EQ(n, c.want.size()) << c.section << "/" << c.key;
    EXPECT_EQ(buf[c.size], 'X') << "wrote past the buffer for " << c.key;
  }
}

// A reader that picks many keys of a section in one walk of its lines gets
// what a lookup of each key gets (case-blind, first match wins, the first
// section of the name only, a line without '=' a key with no value, defaults
// and cuts alike), whatever the order it names the keys in.
TEST(ProfileRead, PickedKeysAnswerAsLookupsDo) {
  qv::ProfileFile p;
  ASSERT_TRUE(p.Load(Fixture("basic.ini")));
  const std::vector<std::pair<const char*, std::vector<std::string_view>>> sections = {
      {"General",
       {"Ident", "Spaced Key", "Quoted", "Single", "Mismatch", "Empty", "Blank", "NoEquals line", "Dup", "a",
        ";Commented", "Missing", "Company"}},
      {" GENERAL ", {"IDENT", "noequals LINE", "A", " dup "}},
      {"WellInfo", {"Company", "ORT", "\u00C4rger", "Ident"}},
      {"Numbers", {"Hex", "HexUpper", "Neg", "Plus", "Lead", "Junk", "Quoted", "Empty", "Big", "MinInt", "Spaces"}},
      {"Empty Section", {"X", "Empty"}},
      {"NoSuchSection", {"Ident"}},
  };
  for (const auto& [section, listed] : sections) {
    std::vector<std::string_view> names = listed;
    for (int order = 0; order < 3; ++order) {
      if (order == 1) std::reverse(names.begin(), names.end());
      if (order == 2)
        std::rotate(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(names.size() / 2), names.end());
      const qv::ProfileKeyNames table(names);
      const qv::ProfileSection picked = p.Pick(section, table);
      EXPECT_EQ(picked.KeyCount(), p.KeyCount(section)) << section;
      EXPECT_EQ(picked.HasKeyLines(), p.HasKeyLines(section)) << section;
      for (std::size_t i = 0; i < names.size(); ++i)
        for (const char* def : {"", "d  ", "\"q\""})
          for (unsigned size : {256u, 4u, 0u})
            EXPECT_EQ(picked.GetView(i, def, size), p.GetView(section, names[i], def, size))
                << section << "/" << names[i] << " order " << order << " size " << size;
    }
  }
  // Two names for one key would leave one of them never found.
  const std::vector<std::string_view> twice = {"Ident", "IDENT"};
  EXPECT_THROW(qv::ProfileKeyNames{twice}, std::invalid_argument);
}

TEST(ProfileRead, TruncationAtHeaderBufferSizes) {
  const std::string file = Fixture("long.ini");
  const std::string text1 = qv::GetProfileText(file, "TrailerText", "Text1", "", 1024);
  EXPECT_EQ(text1.size(), 1023u);
  EXPECT_EQ(text1.substr(0, 3), "ABC");
  const std::string shortText = qv::GetProfileText(file, "TrailerText", "Short");
  EXPECT_EQ(shortText.size(), 255u);
  EXPECT_EQ(qv::GetProfileText(file, "TrailerText", "Short", "", 0), "");
}

TEST(ProfileRead, IntParsing) {
  const std::string file = Fixture("basic.ini");
  const struct {
    const char* key;
    int def;
    int want;
  } cases[] = {
      {"Hex", 0, 31},      {"HexUpper", 0, 255}, {"Neg", 0, -42},   {"Plus", 0, 7},
      {"Lead", 0, 12},     {"Junk", 5, 0},       {"Quoted", 0, 15}, {"Empty", 9, 9},
      {"Missing", -3, -3}, {"Big", 0, 1},        {"Spaces", 0, 33}, {"MinInt", 0, -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(qv::GetPrivateProfileInt("Numbers", c.key, c.def, file), c.want) << c.key;
  EXPECT_EQ(qv::GetPrivateProfileInt("Numbers", "Missing", -2147483647 - 1, file), -2147483647 - 1);
}

TEST(ProfileRead, KeyAndSectionListsEndWithTwoNuls) {
  const std::string file = Fixture("edit.ini");
  char buf[64];
  unsigned n = qv::GetPrivateProfileString("Channel0", nullptr, "", buf, sizeof buf, file);
  EXPECT_EQ(std::string(buf, n), std::string("Title\0PhysicalCh\0", 17)) << "a line without '=' is left out";
  EXPECT_EQ(buf[n], '\0');
  n = qv::GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, file);
  EXPECT_EQ(std::string(buf, n), std::string("General\0Channel0\0Channel1\0", 26));
  // An empty or missing section gives an empty list: the presence test of the numbered sections.
  EXPECT_EQ(qv::GetPrivateProfileString("Channel2", nullptr, "", buf, sizeof buf, file), 0u);
  EXPECT_EQ(buf[0], '\0');
  // A list that does not fit is cut and still ends with two NULs.
  char small[8];
  n = qv::GetPrivateProfileString("Channel0", nullptr, "", small, sizeof small, file);
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(std::string(small, 8), std::string("Title\0\0\0", 8));
  n = qv::GetPrivateProfileSection("General", buf, sizeof buf, file);
  EXPECT_EQ(std::string(buf, n), std::string("Ident=QUORVANTA\0Scale=100\0", 26));
}

// Files edited by hand: a line without '=' is a key with no value that hides
// a later line of the same name and reads as the default, and "[Sec" without
// ']' is no section header (it is such a key of the section it stands in).
TEST(ProfileRead, HandEditedLinesReadAsWindowsReadsThem) {
  const std::string file = Fixture("handedit.ini");
  const ReadCase cases[] = {
      {"Main", "Hidden", "dflt", 256, "dflt"},  // the first match, with no value
      {"Main", "Spaced bare", "dflt", 256, "dflt"}, {"Main", "[Broken", "dflt", 256, "dflt"},
      {"Main", "After", "dflt", 256, "2"},  // still in [Main]
      {"Broken", "After", "dflt", 256, "dflt"}, {"Next", "Key", "dflt", 256, "3"},
  };
  for (const auto& c : cases) {
    char buf[300];
    qv::GetPrivateProfileString(c.section, c.key, c.def, buf, c.size, file);
    EXPECT_EQ(std::string(buf), c.want) << c.section << "/" << c.key;
  }
  EXPECT_EQ(qv::GetPrivateProfileInt("Main", "Hidden", 7, file), 7) << "no value: the default, not the later 1";
  char buf[128];
  unsigned n = qv::GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, file);
  EXPECT_EQ(std::string(buf, n), std::string("Main\0Next\0", 10));
  n = qv::GetPrivateProfileSection("Main", buf, sizeof buf, file);
  EXPECT_EQ(std::string(buf, n), std::string("Hidden\0Hidden=1\0Spaced bare\0Before=1\0[Broken\0After=2\0", 53));
  // The key list leaves the lines without '=' out.
  n = qv::GetPrivateProfileString("Main", nullptr, "", buf, sizeof buf, file);
  EXPECT_EQ(std::string(buf, n), std::string("Hidden\0Before\0After\0", 20));

  // A write gives the first match its value in place.
  const std::string copy = CopyFixture("handedit.ini", TempDir());
  EXPECT_TRUE(qv::WritePrivateProfileString("Main", "HIDDEN", "5", copy));
  EXPECT_EQ(Bytes(copy),
            "; edited by hand\r\n[Main]\r\nHidden=5\r\nHidden=1\r\n  Spaced bare  \r\nBefore=1\r\n[Broken\r\n"
            "After=2\r\n[Next]\r\nKey=3\r\n");
  EXPECT_EQ(qv::GetPrivateProfileInt("Main", "Hidden", 7, copy), 5);
}

// What the Windows profile functions answer on small hand-edited files: a
// section holding only lines without '=' lists no keys and has none, and a
// section name runs to the last ']' of its line.
TEST(ProfileRead, HandEditedSectionsAnswerAsWindowsDoes) {
  const struct {
    const char* what;
    const char* text;
    const char* section;
    std::string keyList;   // GetPrivateProfileString with a null key
    const char* key;
    std::string value;     // read with the default "d"
    std::string sections;  // the section list
  } cases[] = {
      {"only a bare line", "[Only]\r\nno equals here\r\n", "Only", std::string(), "no equals here", "d",
       std::string("Only\0", 5)},
      {"bare line before a valued one: listed by the valued one, read as the bare one", "[S]\r\nName\r\nName=1\r\nOther=2\r\n", "S",
       std::string("Name\0Other\0", 11),
       "name", "d", std::string("S\0", 2)},
      {"name to the last ']'", "[A]B] ; note\r\nk=1\r\n", "A]B", std::string("k\0", 2), "k", "1",
       std::string("A]B\0", 4)},
      {"the shorter name is another section", "[A]B]\r\nk=1\r\n", "A", std::string(), "k", "d",
       std::string("A]B\0", 4)},
      {"blanks inside the brackets trimmed", "[ X ] ]\r\nk=2\r\n", "X ]", std::string("k\0", 2), "k", "2",
       std::string("X ]\0", 4)},
  };
  const std::string dir = TempDir();
  for (const auto& c : cases) {
    const std::string file = dir + "/hand.ini";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    char buf[128];
    unsigned n = qv::GetPrivateProfileString(c.section, nullptr, "", buf, sizeof buf, file);
    EXPECT_EQ(std::string(buf, n), c.keyList) << c.what;
    qv::GetPrivateProfileString(c.section, c.key, "d", buf, sizeof buf, file);
    EXPECT_EQ(std::string(buf), c.value) << c.what;
    n = qv::GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, file);
    EXPECT_EQ(std::string(buf, n), c.sections) << c.what;
    qv::ProfileFile p;
    ASSERT_TRUE(p.Load(file));
    EXPECT_EQ(p.HasKeyLines(c.section), !c.keyList.empty()) << c.what;
  }
}

TEST(ProfileRead, LineEndsCrLfLfAndCr) {
  for (const char* name : {"lf_only.ini", "cr_only.ini", "mixed_no_final_eol.ini"}) {
    const std::string file = Fixture(name);
    EXPECT_EQ(qv::GetProfileText(file, "A", "Key"), "one") << name;
    EXPECT_EQ(qv::GetProfileText(file, "A", "Other"), "two") << name;
    EXPECT_EQ(qv::GetProfileText(file, "B", "Key"), "three") << name;
  }
}

TEST(ProfileRead, FileFoundWhateverItsLetterCase) {
  const std::string dir = TempDir();
  fs::copy_file(Fixture("edit.ini"), dir + "/WELL7.HED");
  EXPECT_EQ(qv::GetProfileText(dir + "/well7.hed", "Channel1", "Title"), "SP");
  EXPECT_TRUE(qv::WritePrivateProfileString("Channel1", "Title", "CAL", dir + "/Well7.Hed"));
  EXPECT_EQ(qv::GetProfileText(dir + "/WELL7.HED", "Channel1", "Title"), "CAL");
  EXPECT_FALSE(fs::exists(dir + "/Well7.Hed") && !fs::equivalent(dir + "/Well7.Hed", dir + "/WELL7.HED"));
}

// Each write case starts from edit.ini and pins the whole file afterwards.
TEST(ProfileWrite, EditsPinnedByteForByte) {
  const std::string head = "; header\r\n[General]\r\nIdent=QUORVANTA\r\n";
  const std::string ch0 = "[Channel0]\r\nTitle=GR\r\ngarbage line\r\nPhysicalCh=1\r\n\r\n\r\n";
  const struct {
    const char* what;
    const char* section;
    const char* key;
    const char* value;
    std::string want;
  } cases[] = {
      {"replace in place, file's key spelling kept", "general", "SCALE", "200",
       head + "Scale=200\r\n\r\n" + ch0 + "[Channel1]\r\nTitle=SP\r\n"},
      {"append at the end of its section, before the blank lines", "Channel0", "Unit", "API",
       head + "Scale=100\r\n\r\n[Channel0]\r\nTitle=GR\r\ngarbage line\r\nPhysicalCh=1\r\nUnit=API\r\n\r\n\r\n"
              "[Channel1]\r\nTitle=SP\r\n"},
      {"new section at the end of the file", "Track0", "Style", "256",
       head + "Scale=100\r\n\r\n" + ch0 + "[Channel1]\r\nTitle=SP\r\n[Track0]\r\nStyle=256\r\n"},
      {"null value deletes the key", "Channel0", "physicalch", nullptr,
       head + "Scale=100\r\n\r\n[Channel0]\r\nTitle=GR\r\ngarbage line\r\n\r\n\r\n[Channel1]\r\nTitle=SP\r\n"},
      {"null key deletes the section", "CHANNEL0", nullptr, nullptr,
       head + "Scale=100\r\n\r\n[Channel1]\r\nTitle=SP\r\n"},
      {"a text beyond ASCII in the file's code page, which the file then says", "Channel1", "Title",
       "Gr\u00F6\u00DFe \"q\"",
       head + "Scale=100\r\nCodePage=1252\r\n\r\n" + ch0 +
           "[Channel1]\r\nTitle=Gr\xf6\xdf"
           "e \"q\"\r\n"},
  };
  for (const auto& c : cases) {
    const std::string file = CopyFixture("edit.ini", TempDir());
    EXPECT_TRUE(qv::WritePrivateProfileString(c.section, c.key, c.value, file)) << c.what;
    EXPECT_EQ(Bytes(file), c.want) << c.what;
  }
}

// A file is read in the code page it says, whatever the session's; a file
// that says none in the session's (or as UTF-8 when its bytes are that).
TEST(ProfileCodePage, EachFileIsReadInItsOwnCodePage) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string western, japanese;  // Well as a Western and as a Japanese session reads it
  };
  const std::string dit = "\u30C9\u30A4\u30C4 \u5317\u533A";  // "Germany, North ward"
  const Case cases[] = {
      {"marked 932", "[General]\r\nCodePage=932\r\n[WellInfo]\r\nWell=\x83h\x83""C\x83""c \x96k\x8B\xE6\r\n", dit, dit},
      {"marked 1252", "[WellInfo]\r\nWell=M\xFCller\r\n[General]\r\nCodePage=1252\r\n", "M\u00FCller", "M\u00FCller"},
      {"marked UTF-8", "[General]\r\nCodePage=65001\r\n[WellInfo]\r\nWell=M\xC3\xBCller \xE5\x8C\x97\r\n",
       "M\u00FCller \u5317", "M\u00FCller \u5317"},
      {"a byte-order mark", "\xEF\xBB\xBF[WellInfo]\r\nWell=M\xC3\xBCller\r\n", "M\u00FCller", "M\u00FCller"},
      {"unmarked: the session's", "[WellInfo]\r\nWell=\x83h\x83""C\x83""c\r\n", "\u0192h\u0192C\u0192c",
       "\u30C9\u30A4\u30C4"},
      {"unmarked UTF-8", "[WellInfo]\r\nWell=M\xC3\xBCller\r\n", "M\u00FCller", "M\u00FCller"},
  };
  const qvtest::WesternCodePageAtEnd westernAtEnd;
  const std::string dir = TempDir();
  for (const Case& c : cases) {
    const std::string file = dir + "/read.hed";
    ASSERT_TRUE(qv::WriteFileAtomically(file, c.bytes));
    for (int session : {qv::kCodePageWestern, qv::kCodePageJapanese}) {
      qv::SetFileCodePage(session);
      EXPECT_EQ(qv::GetProfileText(file, "WellInfo", "Well"),
                session == qv::kCodePageWestern ? c.western : c.japanese)
          << c.what << " in a session of " << session;
    }
  }
}

// A write keeps a file in its code page while that holds every text written
// into it, else the file becomes UTF-8; a file beyond ASCII says its code
// page; a line no one changed keeps its bytes; an ASCII file stays ASCII.
TEST(ProfileCodePage, AWriteKeepsEveryTextItDidNotChange) {
  struct Case {
    const char* what;
    int session;
    std::string before;
    const char* key;
    std::string value;
    std::string after;
  };
  const std::string jp = "[General]\r\nCodePage=932\r\n[WellInfo]\r\nCountry=\x83h\x83""C\x83""c\r\n";
  const Case cases[] = {
      {"ASCII stays byte for byte, unmarked", qv::kCodePageJapanese, "[WellInfo]\r\nWell=7\r\n", "Field", "North",
       "[WellInfo]\r\nWell=7\r\nField=North\r\n"},
      {"an unmarked Western file is marked as it is written", qv::kCodePageWestern,
       "[General]\r\nIdent=QUORVANTA\r\n[WellInfo]\r\nWell=M\xFCller\r\n", "Field", "North",
       "[General]\r\nIdent=QUORVANTA\r\nCodePage=1252\r\n[WellInfo]\r\nWell=M\xFCller\r\nField=North\r\n"},
      {"Japanese the file holds, German it cannot: UTF-8", qv::kCodePageWestern, jp, "Well", "\u00D8rsted",
       "[General]\r\nCodePage=65001\r\n[WellInfo]\r\nCountry=\xE3\x83\x89\xE3\x82\xA4\xE3\x83\x84\r\n"
       "Well=\xC3\x98rsted\r\n"},
      {"Japanese a 932 file holds stays 932 under a Western session", qv::kCodePageWestern, jp, "Well",
       "\u5317\u533A", jp + "Well=\x96k\x8B\xE6\r\n"},
      {"a German text a 1252 file holds under a Japanese session", qv::kCodePageJapanese,
       "[General]\r\nCodePage=1252\r\n[WellInfo]\r\nWell=M\xFCller\r\n", "Field", "\u00C4u\u00DFeres",
       "[General]\r\nCodePage=1252\r\n[WellInfo]\r\nWell=M\xFCller\r\nField=\xC4u\xDF" "eres\r\n"},
      {"a byte of no character survives a write of another key", qv::kCodePageJapanese,
       "[WellInfo]\r\nWell=A\xFD" "B\x85\x40\r\n", "Field", "North",
       "[WellInfo]\r\nWell=A\xFD" "B\x85\x40\r\nField=North\r\n[General]\r\nCodePage=932\r\n"},
      {"a new file that holds Japanese under a Western session", qv::kCodePageWestern, "", "Well", "\u5317\u533A",
       "[WellInfo]\r\nWell=\xE5\x8C\x97\xE5\x8C\xBA\r\n[General]\r\nCodePage=65001\r\n"},
  };
  const qvtest::WesternCodePageAtEnd westernAtEnd;
  for (const Case& c : cases) {
    qv::SetFileCodePage(c.session);
    const std::string file = TempDir() + "/write.hed";
    if (!c.before.empty()) {
      ASSERT_TRUE(qv::WriteFileAtomically(file, c.before));
    }
    ASSERT_TRUE(qv::WritePrivateProfileString("WellInfo", c.key, c.value.c_str(), file)) << c.what;
    EXPECT_EQ(Bytes(file), c.after) << c.what;
    // Either session reads every text back as written.
    for (int session : {qv::kCodePageWestern, qv::kCodePageJapanese}) {
      qv::SetFileCodePage(session);
      EXPECT_EQ(qv::GetProfileText(file, "WellInfo", c.key), c.value) << c.what << " read in " << session;
    }
  }
}

// A value is cut to the reader's buffer in whole characters, never inside
// one; the text reads (Get) count characters, as the header's 255 do.
TEST(ProfileCodePage, CutsKeepWholeCharacters) {
  const std::string file = TempDir() + "/cut.hed";
  const std::string japanese = "\u5317\u533A\u5317\u533A";  // four characters, twelve bytes
  ASSERT_TRUE(qv::WritePrivateProfileString("WellInfo", "Well", japanese.c_str(), file));
  char buf[16];
  EXPECT_EQ(qv::GetPrivateProfileString("WellInfo", "Well", "", buf, 8, file), 6u);
  EXPECT_EQ(std::string(buf), "\u5317\u533A");
  EXPECT_EQ(qv::GetProfileText(file, "WellInfo", "Well", "", 4), "\u5317\u533A\u5317");
  EXPECT_EQ(qv::GetProfileText(file, "WellInfo", "Well", "", 256), japanese);
}

TEST(ProfileWrite, RefusesLineBreaksAndLeavesFileAlone) {
  const std::string file = CopyFixture("edit.ini", TempDir());
  const std::string before = Bytes(file);
  for (const char* bad : {"two\r\nlines", "a\nb", "a\rb"}) {
    EXPECT_FALSE(qv::WritePrivateProfileString("General", "Scale", bad, file)) << bad;
    EXPECT_FALSE(qv::WritePrivateProfileString("General", bad, "1", file)) << bad;
    EXPECT_FALSE(qv::WritePrivateProfileString(bad, "Key", "1", file)) << bad;
  }
  for (const char* key : {"a=b", "[x", ";x", " "})
    EXPECT_FALSE(qv::WritePrivateProfileString("General", key, "1", file)) << key;
  EXPECT_EQ(Bytes(file), before);
}

TEST(ProfileWrite, CreatesFileAndFlushRequestSucceeds) {
  const std::string dir = TempDir();
  const std::string file = dir + "/new.hed";
  EXPECT_TRUE(qv::WritePrivateProfileString("General", "Ident", "QUORVANTA", file));
  EXPECT_TRUE(qv::WritePrivateProfileString("General", "Scale", "100", file));
  EXPECT_EQ(Bytes(file), "[General]\r\nIdent=QUORVANTA\r\nScale=100\r\n");
  EXPECT_TRUE(qv::WritePrivateProfileString(nullptr, nullptr, nullptr, file));
  // Deleting from a file that does not exist creates nothing.
  EXPECT_TRUE(qv::WritePrivateProfileString("General", "Ident", nullptr, dir + "/absent.hed"));
  EXPECT_FALSE(fs::exists(dir + "/absent.hed"));
  // A folder that does not exist cannot hold the file.
  EXPECT_FALSE(qv::WritePrivateProfileString("General", "Ident", "x", dir + "/no/such/folder.hed"));
}

TEST(ProfileWrite, WholeSectionReplaced) {
  const std::string file = CopyFixture("edit.ini", TempDir());
  const char data[] = "Title=CAL\0PhysicalCh=3\0";
  EXPECT_TRUE(qv::WritePrivateProfileSection("Channel0", data, file));
  EXPECT_EQ(qv::GetProfileText(file, "Channel0", "PhysicalCh"), "3");
  char buf[64];
  const unsigned n = qv::GetPrivateProfileSection("Channel0", buf, sizeof buf, file);
  EXPECT_EQ(std::string(buf, n), std::string("Title=CAL\0PhysicalCh=3\0", 23));
  EXPECT_EQ(qv::GetProfileText(file, "Channel1", "Title"), "SP");
}

// No settings file comes near 4 MiB: a larger one is not read at all (its
// keys read as missing, a batch load fails), whatever it begins with.
TEST(ProfileRead, AFileLargerThanAnyProfileIsNotRead) {
  const std::string file = TempDir() + "/large.ini";
  const std::string head = "[General]\r\nScale=7\r\n";
  std::ofstream(file, std::ios::binary) << head << std::string(qv::kMaxProfileFileBytes - head.size() + 1, ';');
  EXPECT_TRUE(qv::ProfileFileTooLarge(file));
  EXPECT_EQ(qv::GetProfileText(file, "General", "Scale", "none"), "none");
  qv::ProfileFile batch;
  EXPECT_FALSE(batch.Load(file));
  fs::resize_file(file, qv::kMaxProfileFileBytes);
  EXPECT_FALSE(qv::ProfileFileTooLarge(file));
  EXPECT_EQ(qv::GetProfileText(file, "General", "Scale", "none"), "7");
}

TEST(ProfileWrite, SeesChangesMadeBehindItsBack) {
  const std::string file = CopyFixture("edit.ini", TempDir());
  EXPECT_EQ(qv::GetProfileText(file, "General", "Scale"), "100");
  ASSERT_TRUE(qv::WriteFileAtomically(file, "[General]\r\nScale=7\r\n"));
  EXPECT_EQ(qv::GetPrivateProfileInt("General", "Scale", 0, file), 7);
  // Rewritten in place at once, same size: the time stamp may not move.
  for (const char* value : {"8", "9", "1"}) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "[General]\r\nScale=" << value << "\r\n";
    EXPECT_EQ(qv::GetProfileText(file, "General", "Scale"), value);
  }
}

TEST(ProfileBatch, ManyChangesOneSave) {
  const std::string file = CopyFixture("edit.ini", TempDir());
  qv::ProfileFile p;
  ASSERT_TRUE(p.Load(file));
  EXPECT_TRUE(p.Set("Channel2", "Title", "RES"));
  EXPECT_TRUE(p.Set("Channel2", "PhysicalCh", "2"));
  p.DeleteKey("General", "Scale");
  p.DeleteSection("Channel1");
  EXPECT_FALSE(p.Set("Channel2", "Unit", "x\ny"));
  EXPECT_EQ(p.GetInt("Channel2", "PhysicalCh", -1), 2);
  std::string value;
  EXPECT_TRUE(p.Find("channel2", "TITLE", &value));
  EXPECT_EQ(value, "RES");
  EXPECT_FALSE(p.Find("General", "Scale", &value));
  EXPECT_EQ(p.Keys("Channel2"), (std::vector<std::string>{"Title", "PhysicalCh"}));
  const std::string before = Bytes(file);
  EXPECT_EQ(qv::GetProfileText(file, "Channel2", "Title", "none"), "none");  // nothing written yet
  EXPECT_EQ(Bytes(file), before);
  ASSERT_TRUE(p.Save());
  EXPECT_EQ(Bytes(file),
            "; header\r\n[General]\r\nIdent=QUORVANTA\r\n\r\n[Channel0]\r\nTitle=GR\r\ngarbage line\r\n"
            "PhysicalCh=1\r\n\r\n\r\n[Channel2]\r\nTitle=RES\r\nPhysicalCh=2\r\n");
  EXPECT_EQ(qv::GetProfileText(file, "Channel2", "Title"), "RES");
}

// What a lookup must answer, found the slow way in the saved text: the first
// section of the name, the first key of the name inside it, without case.
std::optional<std::string> ScanText(const std::string& text, const std::string& section, const std::string& key) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::istringstream in(text);
  std::string line;
  bool inside = false, seen = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      if (inside) return std::nullopt;  // only the first section of the name counts
      inside = !seen && lower(line.substr(1, line.rfind(']') - 1)) == lower(section);
      seen = seen || inside;
    } else if (inside && line.find('=') != std::string::npos && lower(line.substr(0, line.find('='))) == lower(key)) {
      return line.substr(line.find('=') + 1);
    } else if (inside && lower(line) == lower(key)) {
      return std::nullopt;  // a line without '=': no value, and it hides later ones
    }
  }
  return std::nullopt;
}

// The lookup index follows every kind of edit: keys inserted into an early
// section (moving every later line), appended sections, replaced values,
// deleted keys and sections, replaced sections, duplicate sections and keys.
TEST(ProfileBatch, LookupsFollowEveryEdit) {
  qv::ProfileFile p;
  // Lines without '=' among them: each hides its name until a write gives it a value.
  p.Parse("[A]\r\nk0=a0\r\nK0=dup\r\nk2\r\nk2=hidden\r\n[b]\r\nk1=b1\r\nk4\r\n[a]\r\nk2=late\r\n\r\n[C]\r\nk5\r\n"
          "k3=c3\r\n");
  std::vector<std::string> sections{"A", "b", "C", "D", "E"};
  std::vector<std::string> keys{"k0", "K1", "k2", "k3", "k4", "k5"};
  const qv::ProfileKeyNames names(std::vector<std::string_view>(keys.begin(), keys.end()));
  unsigned seed = 7;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int step = 0; step < 400; ++step) {
    const std::string& section = sections[next() % sections.size()];
    const std::string& key = keys[next() % keys.size()];
    switch (next() % 8) {
      case 0:
        p.DeleteKey(section, key);
        break;
      case 1:
        if (next() % 4 == 0) p.DeleteSection(section);
        break;
      case 2:
        p.SetSection(section, {key + "=s" + std::to_string(step), "x=y"});
        break;
      default:
        ASSERT_TRUE(p.Set(section, key, "v" + std::to_string(step)));
    }
    const std::string text = p.Serialize();
    for (const auto& s : sections)
      for (const auto& k : keys) {
        std::string got;
        const bool found = p.Find(s, k, &got);
        const auto want = ScanText(text, s, k);
        ASSERT_EQ(found, want.has_value()) << "step " << step << " [" << s << "] " << k << "\n" << text;
        if (found) {
          ASSERT_EQ(got, *want) << "step " << step << " [" << s << "] " << k;
        }
      }
    // The same keys picked in one walk of each section.
    for (const auto& s : sections) {
      const qv::ProfileSection picked = p.Pick(s, names);
      ASSERT_EQ(picked.KeyCount(), p.Keys(s).size()) << "step " << step << " [" << s << "]\n" << text;
      ASSERT_EQ(p.KeyCount(s), p.Keys(s).size()) << "step " << step << " [" << s << "]";
      for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto want = ScanText(text, s, keys[i]);
        ASSERT_EQ(picked.GetView(i, "<missing>"), want.value_or("<missing>"))
            << "step " << step << " [" << s << "] " << keys[i] << "\n"
            << text;
      }
    }
  }
}

// Lines keep no text of their own: every rewrite adds its line to the
// profile's text and the old one is left unused until the text is rebuilt.
// A long run of rewrites, inserts and deletes (rebuilding many times), and a
// copy taken on the way, must still hold exactly the lines written.
TEST(ProfileBatch, LongRunOfRewritesKeepsEveryLine) {
  qv::ProfileFile p;
  p.Parse("; head\r\n[A]\r\nname = \"quoted\" \r\nbare\r\n\r\n[B]\r\nx=1\r\n");
  std::vector<std::string> added;  // keys of A, in file order
  std::optional<qv::ProfileFile> copy;
  std::string last;
  for (int i = 0; i < 4000; ++i) {
    last = std::string(static_cast<size_t>(i % 40), 'v') + std::to_string(i);
    ASSERT_TRUE(p.Set("b", "X", last));
    if (i % 100 == 0) {
      ASSERT_TRUE(p.Set("A", "k" + std::to_string(i), " w" + std::to_string(i) + " "));
      added.push_back("k" + std::to_string(i));
    }
    if (i % 300 == 150) {
      p.DeleteKey("a", "K" + std::to_string(i - 50));
      added.erase(std::find(added.begin(), added.end(), "k" + std::to_string(i - 50)));
    }
    if (i == 2500) copy = p;
  }
  std::string want = "; head\r\n[A]\r\nname = \"quoted\" \r\nbare\r\n";
  for (const auto& k : added) want += k + "= w" + k.substr(1) + " \r\n";
  want += "\r\n[B]\r\nx=" + last + "\r\n";
  EXPECT_EQ(p.Serialize(), want);
  EXPECT_EQ(p.Get("B", "x"), last);
  EXPECT_EQ(p.Get("A", "NAME"), "quoted");
  EXPECT_FALSE(p.HasKey("A", "bare")) << "a line without '=' has no value";
  EXPECT_EQ(p.Get("A", "bare", "d"), "d");
  for (const auto& k : added) EXPECT_EQ(p.Get("A", k), "w" + k.substr(1)) << k;
  // The copy holds the profile as it was, and goes on by itself.
  ASSERT_TRUE(copy.has_value());
  qv::ProfileFile reread;
  reread.Parse(copy->Serialize());
  EXPECT_EQ(reread.Serialize(), copy->Serialize());
  EXPECT_EQ(copy->Get("B", "x"), std::string(2500 % 40, 'v') + "2500");
  ASSERT_TRUE(copy->Set("A", "name", "changed"));
  EXPECT_EQ(copy->Get("A", "name"), "changed");
  EXPECT_EQ(p.Get("A", "name"), "quoted");
}

TEST(ProfileSave, FailedSaveLeavesOldFileAndReportsFailure) {
  const std::string dir = TempDir();
  const std::string file = CopyFixture("edit.ini", dir);
  const std::string before = Bytes(file);
  for (const char* step : {"open", "write", "sync", "rename"}) {
    qv::SetFileFaultHook([&](std::string_view s, const std::string&) { return s == step; });
    EXPECT_FALSE(qv::WritePrivateProfileString("General", "Scale", "5", file)) << step;
    qv::ProfileFile p;
    ASSERT_TRUE(p.Load(file));
    p.Set("General", "Scale", "6");
    EXPECT_FALSE(p.Save()) << step;
    qv::SetFileFaultHook(nullptr);
    EXPECT_EQ(Bytes(file), before) << step;
    EXPECT_EQ(qv::GetProfileText(file, "General", "Scale"), "100") << step;
  }
  // Nothing of the temporary files is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // A read-only folder, met as an ordinary user.
  ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
  const auto result =
      qv::test::AsUnprivileged([&] { return ::access(file.c_str(), R_OK) == 0 && ::access(dir.c_str(), W_OK) != 0; },
                               [&] { return !qv::WritePrivateProfileString("General", "Scale", "5", file); });
  ::chmod(dir.c_str(), 0755);
  EXPECT_NE(result, qv::test::UnprivilegedResult::kFailed) << "a save into a read-only folder reported success";
  if (result == qv::test::UnprivilegedResult::kNotPossible) std::cout << "read-only folder case not run here\n";
  EXPECT_EQ(Bytes(file), before);
}

// A header composed in memory for a disk that does not answer: the thread's
// reads and saves of that file (its name in any letter case) stay in memory
// while the file on the disk changes behind them; other files, other threads
// and the time after the scope see the disk.
TEST(ProfileInMemory, AnswersItsFileFromMemoryOnItsThreadOnly) {
  const std::string dir = TempDir();
  const std::string file = dir + "/WELL.HED", other = dir + "/other.ini";
  std::ofstream(file, std::ios::binary) << "[General]\r\nIdent=MEMORY\r\n";
  qv::ProfileFile loaded;
  ASSERT_TRUE(loaded.Load(dir + "/well.hed"));
  ASSERT_EQ(loaded.path(), file);
  {
    qv::ProfileInMemory memory(loaded);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "[General]\r\nIdent=DISK\r\n";
    EXPECT_FALSE(memory.Saved());
    EXPECT_EQ(qv::GetProfileText(dir + "/WELL.hed", "General", "Ident"), "MEMORY");
    EXPECT_TRUE(qv::WritePrivateProfileString("General", "End", "1", dir + "/well.HED"));
    qv::ProfileFile batch;
    ASSERT_TRUE(batch.Load(file));  // a direct load reads the disk
    EXPECT_EQ(batch.Get("General", "Ident"), "DISK");
    std::shared_ptr<const qv::ProfileFile> shared = qv::ProfileFile::LoadShared(file);
    ASSERT_TRUE(shared);
    qv::ProfileFile edited = *shared;
    ASSERT_TRUE(edited.Set("Trailer", "Text1", "end"));
    EXPECT_TRUE(edited.Save());
    EXPECT_TRUE(qv::WritePrivateProfileString("General", "Kept", "yes", other));
    std::string elsewhere;
    std::thread([&] { elsewhere = qv::GetProfileText(file, "General", "Ident"); }).join();
    EXPECT_EQ(elsewhere, "DISK");
    EXPECT_TRUE(memory.Saved());
    EXPECT_EQ(memory.path(), file);
    EXPECT_EQ(memory.File().Serialize(), "[General]\r\nIdent=MEMORY\r\nEnd=1\r\n[Trailer]\r\nText1=end\r\n");
    EXPECT_EQ(Bytes(file), "[General]\r\nIdent=DISK\r\n");
  }
  EXPECT_EQ(Bytes(other), "[General]\r\nKept=yes\r\n");
  EXPECT_EQ(qv::GetProfileText(file, "General", "Ident"), "DISK");
  EXPECT_EQ(qv::GetProfileText(file, "General", "End", "none"), "none");
}

TEST(ProfileConcurrency, WritersFromManyThreadsLoseNothing) {
  const std::string file = TempDir() + "/threads.ini";
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &file] {
      for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(qv::WritePrivateProfileString(("T" + std::to_string(t)).c_str(), ("K" + std::to_string(i)).c_str(),
                                                  std::to_string(i).c_str(), file));
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 20; ++i)
      EXPECT_EQ(
          qv::GetPrivateProfileInt(("T" + std::to_string(t)).c_str(), ("K" + std::to_string(i)).c_str(), -1, file), i);
}

}  // namespace
