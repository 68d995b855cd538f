/*
 * Exercises the sonde database access layer through the sdbtest fixture, which supplies a database
 * file at DbPath() under folder_, the Sql and Value helpers, and a record of message boxes in
 * boxes_ whose answer answer_ sets. Each test checks both what the calls return and which boxes
 * they raise, so an empty boxes_ is part of passing. The tests cover value-to-text conversion, a
 * missing or renamed file, record counting, field reads and writes, quoted queries, transactions,
 * compaction, locale-named folders, the one-time text conversion and the schema's tables.
 */
#include <unistd.h>

#include <filesystem>

#include "platform/text/strings.h"
#include "sondedb/acquisition.h"
#include "tests/sondedb/fixture.h"
#include "tests/support/screen_locales.h"

using qv::dao::Variant;

namespace {

using Access = sdbtest::SondeDbTest;

// Each typed variant has one fixed text form: doubles with six decimals, dates as two-digit
// month/day/year, booleans in capitals, and null as an empty string.
TEST_F(Access, ValuesAsText) {
  // A default-constructed variant carries no known type, so it is the only value here that reaches
  // the error branch.
  Variant emptyVariant;
  struct Case {
    Variant v;
    const char* text;
  } cases[] = {
      {Variant::MakeNull(), ""},
      {Variant::MakeInt(-42), "-42"},
      {Variant::MakeDouble(2.5), "2.500000"},
      {Variant::MakeDate(1999, 12, 31), "12/31/99"},
      {Variant::MakeDate(2005, 3, 7), "03/07/05"},
      {Variant::MakeText("O'Brien"), "O'Brien"},
      {Variant::MakeBool(true), "TRUE"},
      {Variant::MakeBool(false), "FALSE"},
  };
  for (const auto& c : cases) EXPECT_EQ(qv::VariantToString(c.v), c.text);
  // None of the typed cases, null included, raised a box.
  EXPECT_TRUE(boxes_.empty());
  // The untyped variant still yields empty text, but it reports the unknown type through exactly
  // one box.
  EXPECT_EQ(qv::VariantToString(emptyVariant), "");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "Unknown data type !\n");
}

// With the database file deleted, each lookup returns its own empty value (empty path, null
// handle, ComStd 0, pulses -1), and none of them shows a box.
TEST_F(Access, MissingDatabaseFailsQuietly) {
  unlink(DbPath().c_str());
  // Seeded with a non-empty value so the check proves the call clears it.
  std::string path = "x";
  qv::GetSondeDatabasePath(path);
  EXPECT_EQ(path, "");
  EXPECT_EQ(qv::OpenSondeDatabase(), nullptr);
  EXPECT_EQ(qv::GetSondeComStd("KSTQ"), 0);
  EXPECT_EQ(qv::GetEncoderPulsesPerRevolution(0), -1);
  EXPECT_TRUE(boxes_.empty());
}

// The file is renamed to upper case and the open still succeeds, so the lookup must match the name
// whatever its letter case.
TEST_F(Access, DatabaseFoundWhateverItsLetterCase) {
  ASSERT_EQ(rename(DbPath().c_str(), (folder_ + "/SondeDB/QUORVA.DB").c_str()), 0);
  EXPECT_NE(qv::OpenSondeDatabase(), nullptr);
}

TEST_F(Access, CountRecordsLeavesFirstRowCurrent) {
  // A null recordset counts as 0 and raises one box whose text is string resource 32119.
  EXPECT_EQ(qv::CountRecords(nullptr), 0);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, qv::LoadString(32119));
  // These two rows join the ENCODER row 0 that the fixture database already holds, which is why
  // the count below is 3.
  Sql("INSERT INTO ENCODER (ENCODER, NAME) VALUES (1, 'B'), (2, 'C')");
  auto db = qv::OpenSondeDatabase();
  qv::SondeRecordset rs(db.get());
  rs.Open("SELECT * FROM ENCODER ORDER BY ENCODER ASC", true);
  // The cursor is left on the last row so the test can see that counting moves it back to the
  // first row, encoder 0, which the lower-case field name still reads.
  rs.MoveLast();
  EXPECT_EQ(qv::CountRecords(&rs), 3);
  EXPECT_EQ(qv::GetFieldString(&rs, "encoder"), "0");
  // An empty result counts as 0 rather than failing.
  rs.Open("SELECT * FROM ENCODER WHERE ENCODER = 99", true);
  EXPECT_EQ(qv::CountRecords(&rs), 0);
}

TEST_F(Access, FieldReadAndWriteConventions) {
  auto db = qv::OpenSondeDatabase();
  qv::SondeRecordset rs(db.get());
  rs.Open("SELECT * FROM WINCH WHERE WINCH = 0");
  // An unknown column reads as empty text and raises a stop box captioned Database Error.
  EXPECT_EQ(qv::GetFieldString(&rs, "NoSuchColumn"), "");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].caption, "Database Error");
  EXPECT_EQ(boxes_[0].flags, qv::MB_OK | qv::MB_ICONSTOP);
  rs.Edit();
  // A null value returns 1 and, as the Name check below shows, leaves the stored name unchanged;
  // only a null recordset fails with 0.
  EXPECT_EQ(qv::SetFieldString(&rs, "Name", nullptr), 1);
  EXPECT_EQ(qv::SetFieldString(nullptr, "Name", "x"), 0);
  EXPECT_EQ(qv::SetFieldDouble(&rs, "SP2", 0.5), 1);
  // The quote is written as it stands; the lookup at the end finds the row from a lower-case
  // spelling, so the match ignores letter case.
  EXPECT_EQ(qv::SetFieldString(&rs, "SerialNumber", "S'1"), 1);
  rs.Update();
  EXPECT_EQ(Value("SELECT * FROM WINCH WHERE WINCH = 0", "SP2"), "0.500000");
  EXPECT_EQ(Value("SELECT * FROM WINCH WHERE WINCH = 0", "Name"), "Standard winch");
  EXPECT_EQ(Value("SELECT * FROM WINCH WHERE SERIALNUMBER = " + qv::dao::Quote("s'1"), "WINCH"), "0");
}

TEST_F(Access, SondeQueryQuotesBothLiterals) {
  // The abbreviation is stored as O'Brien through an escaped quote; the second sonde has an empty
  // serial number.
  Sql("INSERT INTO SONDE (Sonde, Abbreviation, SerialNumber, ComStd) VALUES (1, 'O''Brien', '7', 3),"
      " (2, 'KSTQ', '', 5)");
  // An empty serial number leaves out the serial clause, and the quote in the abbreviation is
  // doubled.
  EXPECT_EQ(qv::SondeQuery("O'B", ""), "SELECT * FROM SONDE WHERE ABBREVIATION='O''B'");
  EXPECT_EQ(qv::GetSondeComStd("o'brien"), 3);
  // A text that carries its own quotes and an OR clause stays one literal, matches nothing and
  // gives 0.
  EXPECT_EQ(qv::GetSondeComStd("x' OR '1'='1"), 0);
  EXPECT_EQ(qv::GetSondeComStd(""), 0);
  // With a serial number, both literals go into the query and sonde 1 is found.
  EXPECT_EQ(Value(qv::SondeQuery("O'Brien", "7"), "Sonde"), "1");
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(Access, TransactionsCommitOrRollBack) {
  // The same edit runs twice: rolled back with 1234 on the first pass and committed with 2000 on
  // the second, so the fixture's value of 1000 survives only the rollback.
  for (int commit : {0, 1}) {
    auto db = qv::OpenSondeDatabase();
    ASSERT_EQ(qv::BeginDatabaseTransaction(db.get()), 1);
    qv::SondeRecordset rs(db.get());
    rs.Open("SELECT * FROM ENCODER WHERE ENCODER = 0");
    rs.Edit();
    qv::SetFieldString(&rs, "PulsesPerRevolution", commit ? "2000" : "1234");
    rs.Update();
    ASSERT_EQ(qv::EndDatabaseTransaction(db.get(), commit), 1);
    // Closing takes the handle by reference and resets it to null.
    qv::CloseSondeDatabase(db);
    EXPECT_EQ(db, nullptr);
    EXPECT_EQ(qv::GetEncoderPulsesPerRevolution(0), commit ? 2000 : 1000);
  }
  // Both transaction calls refuse a null database with 0.
  EXPECT_EQ(qv::BeginDatabaseTransaction(nullptr), 0);
  EXPECT_EQ(qv::EndDatabaseTransaction(nullptr, 1), 0);
}

// Compaction writes compact.db beside the database and keeps its rows; it refuses while another
// handle is open and, once a copy exists, asks before replacing it.
TEST_F(Access, CompactingSwapsInTheCopy) {
  Sql("INSERT INTO SONDE (Sonde, Abbreviation) VALUES (1, 'KSTQ')");
  const std::string copy = folder_ + "/SondeDB/compact.db";
  {
    // Someone else has the database open: nothing is done.
    auto other = qv::OpenSondeDatabase();
    EXPECT_EQ(qv::CompactSondeDatabase(), 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "Database Error");
    EXPECT_NE(access(copy.c_str(), F_OK), 0);
  }
  boxes_.clear();
  // With the other handle released, the first run succeeds silently and leaves the copy on disk.
  EXPECT_EQ(qv::CompactSondeDatabase(), 1);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(access(copy.c_str(), F_OK), 0);
  EXPECT_EQ(Value("SELECT * FROM SONDE", "Abbreviation"), "KSTQ");
  // A second run asks before replacing the copy; Cancel keeps it.
  const std::string before = sdbtest::ReadFile(copy);
  answer_ = qv::IDCANCEL;
  // Cancel still returns 1, but the copy stays byte for byte as it was.
  EXPECT_EQ(qv::CompactSondeDatabase(), 1);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, qv::LoadString(32069));
  EXPECT_EQ(sdbtest::ReadFile(copy), before);
  answer_ = qv::IDOK;
  EXPECT_EQ(qv::CompactSondeDatabase(), 1);
  EXPECT_EQ(Value("SELECT * FROM SONDE", "Abbreviation"), "KSTQ");
}

// In a program folder named in the script of the program's locale, a box of
// the database names its file as the file system spells it.
TEST_F(Access, DatabaseBoxesNameItsFileAsTheFileSystemSpellsIt) {
  namespace fs = std::filesystem;
  // The body runs once per screen locale, each time in a new program folder whose name is OnDisk's
  // spelling of the locale's logName.
  qvtest::InEachScreenLocale([&](const qvtest::ScreenLocale& l) {
    const std::string program = folder_ + "/" + qvtest::OnDisk(l.logName);
    fs::create_directories(program + "/SondeDB");
    fs::copy_file(DbPath(), program + "/SondeDB/quorva.db");
    qv::SetProgramFolder(program);
    // Both program and user folders point at the locale folder, so the open and compact calls
    // resolve the copied database there.
    qv::SetUserFolders(program, program);
    // Someone else has the database open: compacting it is refused.
    auto other = qv::OpenSondeDatabase();
    ASSERT_NE(other, nullptr);
    boxes_.clear();
    EXPECT_EQ(qv::CompactSondeDatabase(), 0);
    ASSERT_EQ(boxes_.size(), 1u);
    const QString shown = qv::QStr(boxes_[0].text);
    // The box must quote the path as the file system spells it; the comparison is made on QString
    // so the script's characters are kept.
    EXPECT_TRUE(shown.contains("'" + qv::QFileName(program + "/SondeDB/quorva.db") + "'")) << shown.toStdString();
    // Alone on it, the compacted copy is written under that folder's name,
    // no other spelling of it.
    other.reset();
    boxes_.clear();
    EXPECT_EQ(qv::CompactSondeDatabase(), 1);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(fs::exists(program + "/SondeDB/compact.db"));
  });
}

// A sonde database of an earlier version (no mark, a sonde's name in the
// code page of the run that typed it) is converted once as the program
// starts: the box names the database, the code page its texts were read in,
// and the file as it was, kept beside it. The sonde reads back as typed; a
// database converted already gets no box.
TEST_F(Access, AnEarlierVersionsDatabaseIsConvertedOnceAndTheBoxNamesItsCopy) {
  namespace fs = std::filesystem;
  qvtest::InEachScreenLocale([&](const qvtest::ScreenLocale& l) {
    const std::string user = folder_ + "/" + qvtest::OnDisk(l.logName);
    fs::create_directories(user + "/SondeDB");
    const std::string path = user + "/SondeDB/quorva.db";
    fs::copy_file(DbPath(), path);
    qv::SetUserFolders(user, user);
    // typed is the locale title as Stored gives it, and it goes into the file through a database
    // opened without the conversion mark.
    const std::string typed = qvtest::Stored(l.title);
    {
      qv::dao::Database db;
      db.Open(path);
      // A user_version of 0 removes the mark, so the database reads as an earlier version's, as
      // TextsInUtf8 then confirms.
      db.Execute("PRAGMA user_version = 0");
      db.Execute("INSERT INTO SONDE (Sonde, Abbreviation, Name) VALUES (1, 'KSTQ', " + qv::dao::Quote(typed) + ")");
      ASSERT_FALSE(db.TextsInUtf8());
    }
    boxes_.clear();
    qv::ConvertSondeDatabaseTexts();
    ASSERT_EQ(boxes_.size(), 1u);
    // The conversion raises exactly one information box, resource 37220, which names the database,
    // its kept copy and the code page.
    EXPECT_EQ(boxes_[0].id, 37220u);
    EXPECT_EQ(boxes_[0].flags, qv::MB_OK | qv::MB_ICONINFORMATION);
    // The kept copy sits beside the database as quorva-cp followed by the locale's code page
    // number.
    const std::string copy = user + "/SondeDB/quorva-cp" + std::to_string(l.codePage) + ".db";
    const QString shown = qv::QStr(boxes_[0].text);
    for (const std::string& file : {path, copy})
      EXPECT_TRUE(shown.contains("'" + qv::QFileName(file) + "'")) << shown.toStdString();
    // The Japanese code page selects string 37222 for the box and every other code page selects
    // 37221.
    EXPECT_TRUE(shown.contains(qv::QStr(qv::LoadString(l.codePage == qv::kCodePageJapanese ? 37222 : 37221))))
        << shown.toStdString();
    {
      // The file as it was: no mark, the name's bytes as typed.
      qv::dao::Database was;
      was.Open(copy, false, true);
      EXPECT_FALSE(was.TextsInUtf8());
      qv::SondeRecordset rs(&was);
      rs.Open("SELECT * FROM SONDE WHERE Sonde = 1", true);
      // The copy keeps the name's original bytes unconverted and carries no mark.
      EXPECT_TRUE(rs.GetFieldValue("Name").s == typed);
    }
    // The converted database still reads the name back as typed.
    EXPECT_EQ(Value("SELECT * FROM SONDE WHERE Sonde = 1", "Name"), typed);
    boxes_.clear();
    // A second run finds the mark and does nothing, so no box appears.
    qv::ConvertSondeDatabaseTexts();
    EXPECT_TRUE(boxes_.empty());
    qv::dao::Database marked;
    marked.Open(path, false, true);
    EXPECT_TRUE(marked.TextsInUtf8());
  });
}

TEST_F(Access, EveryTableOfTheSchemaIsThere) {
  auto db = qv::OpenSondeDatabase();
  for (const char* table : {"SONDE", "CHANNEL", "CHANNELCOLUMN", "COLUMNS", "SONDECOMMAND", "COMMANDSOFSONDES",
                            "WINCH", "ENCODER", "CABLE", "GAUGE", "SonicParams"})
    EXPECT_FALSE(db->TableColumns(table).empty()) << table;
  // CreateSondeDatabase returns false for the path of the database that already exists.
  EXPECT_FALSE(qv::CreateSondeDatabase(DbPath()));
}

}  // namespace
