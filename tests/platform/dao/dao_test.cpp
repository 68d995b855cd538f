#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "platform/dao/dao.h"
#include "platform/text/cnum.h"
#include "platform/text/codepage.h"

using qv::dao::Database;
using qv::dao::Error;
using qv::dao::Recordset;
using qv::dao::Variant;
using qv::dao::VarType;

namespace {

std::string TempDir() {
  const char* base = getenv("QV_TEST_TMP");
  std::string tmpl = std::string(base && *base ? base : "/tmp");
  mkdir(tmpl.c_str(), 0755);
  tmpl += "/dao-XXXXXX";
  return mkdtemp(tmpl.data());
}

class DaoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = TempDir() + "/t.db";
    Database db;
    db.Create(path_);
    db.Execute(
        "CREATE TABLE T (\"K\" INTEGER PRIMARY KEY, \"Name\" TEXT COLLATE NOCASE, \"N\" INTEGER DEFAULT 0,"
        " \"R\" REAL, \"B\" BOOLEAN DEFAULT 0, \"D\" DATE);"
        "INSERT INTO T VALUES (1, 'Alpha', 10, 2.5, 1, '1999-12-31 00:00:00');"
        "INSERT INTO T VALUES (2, 'O''Brien', 20, NULL, 0, NULL);"
        "INSERT INTO T VALUES (3, 'gamma', 30, -1, NULL, '2005-03-07 00:00:00');");
    db.Close();
    db_.Open(path_);
  }
  std::string path_;
  Database db_;
};

TEST(DaoQuote, LiteralsAndNames) {
  EXPECT_EQ(qv::dao::Quote("KSTQ"), "'KSTQ'");
  EXPECT_EQ(qv::dao::Quote("O'Brien"), "'O''Brien'");
  EXPECT_EQ(qv::dao::Quote("x' OR '1'='1"), "'x'' OR ''1''=''1'");
  EXPECT_EQ(qv::dao::Quote(std::string("ab\0cd", 5)), "'ab'");
  EXPECT_EQ(qv::dao::QuoteName("a\"b"), "\"a\"\"b\"");
}

TEST(DaoDates, TextForms) {
  struct Case {
    const char* text;
    bool ok;
    int y, m, d;
  } cases[] = {
      {"12/31/99", true, 1999, 12, 31}, {"03/07/05", true, 2005, 3, 7},   {"1/2/29", true, 2029, 1, 2},
      {"1/2/30", true, 1930, 1, 2},     {"12.31.1997", true, 1997, 12, 31}, {"2004-02-29", true, 2004, 2, 29},
      {"2005-02-29", false, 0, 0, 0},   {"12/31/1999 23:59:58", true, 1999, 12, 31}, {"1/1/99 25:00", false, 0, 0, 0},   {"13/01/99", false, 0, 0, 0},    {"12/31", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Variant::DateParts d;
    ASSERT_EQ(qv::dao::ParseDate(c.text, d), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, c.y * 10000 + c.m * 100 + c.d) << c.text;
    }
  }
}

TEST_F(DaoTest, ValuesComeWithTheirColumnKinds) {
  Recordset rs(&db_);
  rs.Open("SELECT * FROM T ORDER BY K", true);
  ASSERT_EQ(rs.GetRecordCount(), 3);
  EXPECT_EQ(rs.GetFieldValue("n").type, VarType::Int32);
  EXPECT_EQ(rs.GetFieldValue("R").type, VarType::Double);
  EXPECT_EQ(rs.GetFieldValue("B").type, VarType::Bool);
  EXPECT_EQ(rs.GetFieldValue("D").type, VarType::Date);
  EXPECT_EQ(rs.GetFieldValue("D").date.year, 1999);
  rs.MoveNext();
  EXPECT_EQ(rs.GetFieldValue("R").type, VarType::Null);
  EXPECT_EQ(rs.GetFieldValue("name").s, "O'Brien");
}

TEST_F(DaoTest, TextComparesWithoutCaseAndQuotedNamesMatch) {
  Recordset rs(&db_);
  rs.Open("SELECT * FROM t WHERE NAME=" + qv::dao::Quote("ALPHA"), true);
  EXPECT_EQ(rs.GetRecordCount(), 1);
  rs.Open("SELECT * FROM T WHERE Name=" + qv::dao::Quote("o'brien"), true);
  EXPECT_EQ(rs.GetRecordCount(), 1);
  rs.Open("SELECT * FROM T WHERE Name=" + qv::dao::Quote("x' OR '1'='1"), true);
  EXPECT_EQ(rs.GetRecordCount(), 0);
}

TEST_F(DaoTest, WalkByCountAndNoCurrentRecordErrors) {
  Recordset rs(&db_);
  rs.Open("SELECT * FROM T ORDER BY K", true);
  rs.MoveLast();
  EXPECT_EQ(rs.GetFieldValue("K").i, 3);
  rs.MoveFirst();
  int seen = 0;
  for (long i = 0; i < rs.GetRecordCount(); ++i, rs.MoveNext()) seen += static_cast<int>(rs.GetFieldValue("K").i);
  EXPECT_EQ(seen, 6);
  EXPECT_TRUE(rs.IsEOF());
  try {
    rs.GetFieldValue("K");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Error::kNoCurrentRecord);
  }
  rs.Open("SELECT * FROM T WHERE K = 99", true);
  EXPECT_EQ(rs.GetRecordCount(), 0);
  EXPECT_THROW(rs.GetFieldValue("K"), Error);
  EXPECT_THROW(rs.MoveFirst(), Error);
}

TEST_F(DaoTest, MissingColumnIsACatchableError) {
  Recordset rs(&db_);
  rs.Open("SELECT * FROM T", true);
  try {
    rs.GetFieldValue("PULSEWIDTH");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Error::kItemNotFound);
  }
  EXPECT_THROW(rs.Open("SELECT * FROM Nope"), Error);
}

TEST_F(DaoTest, TextWrittenIntoTypedColumnsConverts) {
  struct Case {
    const char* column;
    const char* text;
    bool ok;
    VarType type;
    double number;
  } cases[] = {
      {"N", "42", true, VarType::Int32, 42},   {"N", " 7 ", true, VarType::Int32, 7},
      {"N", "", true, VarType::Null, 0},       {"N", "abc", false, VarType::Null, 0},
      {"R", "1000", true, VarType::Double, 1000}, {"R", "2.5e1", true, VarType::Double, 25},
      {"R", "1,5", false, VarType::Null, 0},   {"B", "TRUE", true, VarType::Bool, 1},
      {"B", "false", true, VarType::Bool, 0},  {"B", "-1", true, VarType::Bool, 1},
      {"B", "maybe", false, VarType::Null, 0}, {"D", "12/31/99", true, VarType::Date, 1999},
      {"D", "02/30/05", false, VarType::Null, 0}, {"Name", "Zed", true, VarType::Text, 0},
  };
  for (const auto& c : cases) {
    Recordset rs(&db_);
    rs.Open("SELECT * FROM T WHERE K = 2");
    rs.Edit();
    if (!c.ok) {
      EXPECT_THROW(rs.SetFieldValue(c.column, Variant::MakeText(c.text)), Error) << c.column << "=" << c.text;
      rs.CancelUpdate();
      continue;
    }
    rs.SetFieldValue(c.column, Variant::MakeText(c.text));
    rs.Update();
    Recordset back(&db_);
    back.Open("SELECT * FROM T WHERE K = 2", true);
    const Variant v = back.GetFieldValue(c.column);
    EXPECT_EQ(v.type, c.type) << c.column << "=" << c.text;
    if (c.type == VarType::Int32 || c.type == VarType::Bool) {
      EXPECT_EQ(v.i, c.number) << c.text;
    }
    if (c.type == VarType::Double) {
      EXPECT_EQ(v.d, c.number) << c.text;
    }
    if (c.type == VarType::Date) {
      EXPECT_EQ(v.date.year, c.number) << c.text;
    }
  }
}

TEST_F(DaoTest, AppendedRowHasItsKeyAtOnceAndDefaults) {
  Recordset rs(&db_);
  rs.Open("SELECT * FROM T WHERE K = 0");
  rs.AddNew();
  EXPECT_EQ(rs.GetFieldValue("K").i, 4);
  rs.SetFieldValue("Name", Variant::MakeText("new"));
  rs.Update();
  Recordset back(&db_);
  back.Open("SELECT * FROM T WHERE K = 4", true);
  ASSERT_EQ(back.GetRecordCount(), 1);
  EXPECT_EQ(back.GetFieldValue("Name").s, "new");
  EXPECT_EQ(back.GetFieldValue("N").i, 0);
  EXPECT_EQ(back.GetFieldValue("B").i, 0);
}

TEST_F(DaoTest, DeleteAndReadOnlyAndJoins) {
  Recordset ro(&db_);
  ro.Open("SELECT * FROM T", true);
  EXPECT_THROW(ro.Edit(), Error);
  Recordset rs(&db_);
  rs.Open("SELECT * FROM T WHERE K = 3");
  rs.Delete();
  EXPECT_EQ(rs.GetRecordCount(), 0);
  EXPECT_THROW(rs.GetFieldValue("K"), Error);
  Recordset join(&db_);
  join.Open("SELECT * FROM T,T AS U WHERE T.K = U.K AND T.K = 1");
  EXPECT_EQ(join.GetRecordCount(), 1);
  EXPECT_FALSE(join.CanUpdate());
}

TEST_F(DaoTest, RolledBackTransactionLeavesNoChange) {
  db_.BeginTrans();
  Recordset rs(&db_);
  rs.Open("SELECT * FROM T WHERE K = 1");
  rs.Edit();
  rs.SetFieldValue("N", Variant::MakeText("99"));
  rs.Update();
  db_.Rollback();
  rs.Open("SELECT * FROM T WHERE K = 1", true);
  EXPECT_EQ(rs.GetFieldValue("N").i, 10);
}

TEST_F(DaoTest, ExclusiveOpenFailsWhileAnotherUserHasTheFile) {
  Database other;
  try {
    other.Open(path_, true);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Error::kFileInUse);
  }
  db_.Close();
  other.Open(path_, true);
  Database third;
  EXPECT_THROW(third.Open(path_), Error);
}

TEST_F(DaoTest, CompactCopyHoldsTheRows) {
  const std::string copy = path_ + ".copy";
  db_.CheckIntegrity();
  db_.CompactInto(copy);
  Database c;
  c.Open(copy);
  Recordset rs(&c);
  rs.Open("SELECT * FROM T", true);
  EXPECT_EQ(rs.GetRecordCount(), 3);
}

// The session's file code page for a scope, the Western one after it.
class InCodePage {
 public:
  explicit InCodePage(int codePage) { qv::SetFileCodePage(codePage); }
  ~InCodePage() { qv::SetFileCodePage(qv::kCodePageWestern); }
  InCodePage(const InCodePage&) = delete;
  InCodePage& operator=(const InCodePage&) = delete;
};

std::string NameOf(Database& db, int key) {
  Recordset rs(&db);
  rs.Open("SELECT * FROM T WHERE K = " + std::to_string(key), true);
  return rs.GetFieldValue("Name").s;
}

// One user's database under either locale: a text written under one reads
// back as written under the other; an edit of the row there that sets the
// text back as shown keeps it, and a literal in a query finds it.
TEST_F(DaoTest, TextsReadBackAsWrittenUnderEitherCodePage) {
  const struct {
    int writtenIn;
    std::string text;
    int readIn;
  } cases[] = {
      {qv::kCodePageWestern, "NC12 ge\u00E4ndert", qv::kCodePageJapanese},
      {qv::kCodePageJapanese, "\u30ED\u30B0 NC12", qv::kCodePageWestern},
      {qv::kCodePageWestern, "\u8A66\u4F5C-1001 Gr\u00F6\u00DFe", qv::kCodePageWestern},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    {
      InCodePage page(c.writtenIn);
      db_.Close();
      db_.Open(path_);
      Recordset rs(&db_);
      rs.Open("SELECT * FROM T WHERE K = 1");
      rs.Edit();
      rs.SetFieldValue("Name", Variant::MakeText(c.text));
      rs.Update();
    }
    {
      InCodePage page(c.readIn);
      db_.Close();
      db_.Open(path_);
      EXPECT_EQ(NameOf(db_, 1), c.text);
      Recordset found(&db_);
      found.Open("SELECT * FROM T WHERE Name = " + qv::dao::Quote(c.text), true);
      EXPECT_EQ(found.GetRecordCount(), 1);
      Recordset rs(&db_);
      rs.Open("SELECT * FROM T WHERE K = 1");
      rs.Edit();
      rs.SetFieldValue("Name", Variant::MakeText(NameOf(db_, 1)));  // as an editor sets every field back
      rs.SetFieldValue("N", Variant::MakeInt(11));
      rs.Update();
      EXPECT_EQ(rs.GetFieldValue("Name").s, c.text);
    }
    InCodePage page(c.writtenIn);
    db_.Close();
    db_.Open(path_);
    EXPECT_EQ(NameOf(db_, 1), c.text);
  }
  // A compacted copy is the same database.
  const std::string copy = path_ + ".copy";
  db_.CompactInto(copy);
  InCodePage page(qv::kCodePageJapanese);
  Database compacted;
  compacted.Open(copy);
  EXPECT_EQ(NameOf(compacted, 1), "\u8A66\u4F5C-1001 Gr\u00F6\u00DFe");
}

// A database of an earlier version: its texts are bytes of the code page
// of the session that wrote them, and its header has no mark.
std::string UnmarkedDatabase(const std::string& name, const std::string& text) {
  const std::string path = TempDir() + "/" + name;
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(raw,
                         ("CREATE TABLE T (\"K\" INTEGER PRIMARY KEY, \"Name\" TEXT, \"N\" INTEGER);"
                          "INSERT INTO T VALUES (1, " +
                          qv::dao::Quote(text) + ", 5); INSERT INTO T VALUES (2, 'plain', 6);")
                             .c_str(),
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  return path;
}

// What the file holds, read by a connection of its own: the mark, or the
// bytes of a text (in hex).
std::string FileHolds(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  std::string value = "<none>";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
    value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return value;
}
std::string Mark(const std::string& path) { return FileHolds(path, "PRAGMA user_version"); }
std::string BytesOf(const std::string& path, int key) {
  return FileHolds(path, "SELECT hex(Name) FROM T WHERE K = " + std::to_string(key));
}
std::string Hex(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) out += qv::FormatC("%02X", c);
  return out;
}

void SetName(Database& db, int key, const std::string& text) {
  Recordset rs(&db);
  rs.Open("SELECT * FROM T WHERE K = " + std::to_string(key));
  rs.Edit();
  rs.SetFieldValue("Name", Variant::MakeText(text));
  rs.Update();
}

// A database without the mark is read and written in the session's code
// page, as it was written, until it is converted: read-only, and opened to
// be written alike. The conversion reads its texts in the session's code
// page, marks the file, and then the other locale reads them with '?' for
// what it lacks, not with other letters made of their bytes.
TEST(DaoMark, AnUnmarkedDatabaseKeepsItsCodePageUntilConverted) {
  const std::string stored = "NC12 ge\xE4ndert";  // code page 1252
  const std::string written = "NC12 ge\u00E4ndert";
  const std::string path = UnmarkedDatabase("old.db", stored);
  InCodePage western(qv::kCodePageWestern);
  for (const bool readOnly : {true, false}) {
    Database db;
    db.Open(path, false, readOnly);
    EXPECT_EQ(NameOf(db, 1), written);
    EXPECT_FALSE(db.TextsInUtf8());
  }
  {
    Database db;
    db.Open(path);
    SetName(db, 2, "Gr\u00F6\u00DF" "e");
    EXPECT_EQ(BytesOf(path, 2), Hex("Gr\xF6\xDF" "e")) << "written as the file's mark says: in its code page";
    // A letter its code page lacks is refused, not stored as '?'.
    EXPECT_THROW(SetName(db, 2, "\u65E5\u672C"), qv::dao::Error);
    EXPECT_EQ(BytesOf(path, 2), Hex("Gr\xF6\xDF" "e")) << "nothing written";
  }
  EXPECT_EQ(Mark(path), "0");
  {
    Database db;
    db.Open(path);
    const Database::TextConversion c = db.ConvertTextsToUtf8();
    EXPECT_EQ(c.outcome, Database::TextConversion::Outcome::kConverted);
    EXPECT_EQ(c.codePage, qv::kCodePageWestern);
    EXPECT_TRUE(db.TextsInUtf8());
    EXPECT_EQ(db.ConvertTextsToUtf8().outcome, Database::TextConversion::Outcome::kMarkedBefore) << "once";
  }
  EXPECT_EQ(Mark(path), "65001");
  EXPECT_EQ(BytesOf(path, 1), Hex("NC12 ge\xC3\xA4ndert"));
  for (const int codePage : {qv::kCodePageWestern, qv::kCodePageJapanese}) {
    InCodePage page(codePage);
    Database db;
    db.Open(path, false, true);
    EXPECT_EQ(NameOf(db, 1), written) << codePage;
    EXPECT_EQ(NameOf(db, 2), "Gr\u00F6\u00DF" "e") << codePage;
  }
}

// The files of a folder, by name.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A conversion keeps the file as it was beside it, under a name of its own,
// before anything of the file changes. One made in the wrong code page (an
// earlier version's Japanese texts read by a Western run) is undone by
// putting that file back, after which a Japanese run converts it right. A
// file with nothing to convert is only marked, and no copy is made.
TEST(DaoMark, AConversionKeepsTheFileAsItWasSoThatItCanBeUndone) {
  const std::string japanese = "\x83\x8D\x83\x4F NC12";  // "ログ NC12" in code page 932
  const std::string asWritten = "\u30ED\u30B0 NC12";
  const std::string path = UnmarkedDatabase("quorva.db", japanese);
  const std::string folder = path.substr(0, path.rfind('/'));
  const std::string copy = folder + "/quorva-cp1252.db";
  {
    InCodePage western(qv::kCodePageWestern);
    Database db;
    db.Open(path);
    const Database::TextConversion c = db.ConvertTextsToUtf8();
    ASSERT_EQ(c.outcome, Database::TextConversion::Outcome::kConverted) << c.failure;
    EXPECT_EQ(c.keptCopy, copy);
  }
  EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"quorva-cp1252.db", "quorva.db", "quorva.db.lock"}));
  // The copy is the file as it was: the same bytes, no mark.
  EXPECT_EQ(Mark(copy), "0");
  EXPECT_EQ(BytesOf(copy, 1), Hex(japanese));
  {
    InCodePage japan(qv::kCodePageJapanese);
    Database db;
    db.Open(path, false, true);
    EXPECT_NE(NameOf(db, 1), asWritten) << "read in the wrong code page, the texts are other letters";
  }
  // Undone: the copy put back, and converted under the locale the texts were
  // entered in. That conversion's copy has a name of its own.
  const auto putBack = [&] {
    std::filesystem::copy_file(copy, path, std::filesystem::copy_options::overwrite_existing);
  };
  putBack();
  {
    InCodePage japan(qv::kCodePageJapanese);
    Database db;
    db.Open(path);
    const Database::TextConversion c = db.ConvertTextsToUtf8();
    EXPECT_EQ(c.outcome, Database::TextConversion::Outcome::kConverted);
    EXPECT_EQ(c.keptCopy, folder + "/quorva-cp932.db");
    EXPECT_EQ(NameOf(db, 1), asWritten);
  }
  {
    InCodePage western(qv::kCodePageWestern);
    Database db;
    db.Open(path, false, true);
    EXPECT_EQ(NameOf(db, 1), asWritten);
  }
  // A copy is never written over: converted again in the same code page,
  // the file as it was goes beside the first copy.
  putBack();
  {
    InCodePage western(qv::kCodePageWestern);
    Database db;
    db.Open(path);
    EXPECT_EQ(db.ConvertTextsToUtf8().keptCopy, folder + "/quorva-cp1252-2.db");
  }
  EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"quorva-cp1252-2.db", "quorva-cp1252.db", "quorva-cp932.db",
                                                       "quorva.db", "quorva.db.lock"}));
  EXPECT_EQ(BytesOf(copy, 1), Hex(japanese));
  EXPECT_EQ(BytesOf(folder + "/quorva-cp1252-2.db", 1), Hex(japanese));

  // Nothing beyond ASCII: marked, nothing copied.
  const std::string plain = UnmarkedDatabase("plain.db", "KSTQ");
  const std::string plainFolder = plain.substr(0, plain.rfind('/'));
  Database db;
  db.Open(plain);
  EXPECT_EQ(db.ConvertTextsToUtf8().outcome, Database::TextConversion::Outcome::kMarked);
  EXPECT_EQ(Mark(plain), "65001");
  EXPECT_EQ(FilesIn(plainFolder), (std::vector<std::string>{"plain.db", "plain.db.lock"}));
}

// Another program on the file, in a process of its own: it takes the
// file's write lock, does WORK in that transaction (its conversion, say) and
// says so, then commits when told. Every wait is bounded: the other program
// gives up after half a minute without word, and is killed if it has not
// ended when this one goes.
class OtherProgram {
 public:
  OtherProgram(const std::string& path, const std::string& work) {
    if (::pipe(ready_) != 0 || ::pipe(go_) != 0) return;
    pid_ = ::fork();
    if (pid_ != 0) {
      ::close(ready_[1]);
      ::close(go_[0]);
      return;
    }
    ::close(ready_[0]);
    ::close(go_[1]);
    sqlite3* db = nullptr;
    int rc = sqlite3_open(path.c_str(), &db);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, work.c_str(), nullptr, nullptr, nullptr);
    const char said = rc == SQLITE_OK ? 'y' : 'n';
    if (::write(ready_[1], &said, 1) != 1) rc = SQLITE_ERROR;
    pollfd told{go_[0], POLLIN, 0};
    char go = 0;
    if (rc == SQLITE_OK && (::poll(&told, 1, 30000) != 1 || ::read(go_[0], &go, 1) != 1)) rc = SQLITE_ERROR;
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ::_exit(rc == SQLITE_OK ? 0 : 1);
  }
  ~OtherProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {ready_[0], go_[1]})
      if (fd >= 0) ::close(fd);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;
  // Whether it holds the lock with its work done.
  bool Holding() {
    pollfd said{ready_[0], POLLIN, 0};
    char c = 0;
    return pid_ > 0 && ::poll(&said, 1, 30000) == 1 && ::read(ready_[0], &c, 1) == 1 && c == 'y';
  }
  // Tells it to commit; whether it did.
  bool Commit() {
    const char go = 'c';
    if (pid_ <= 0 || ::write(go_[1], &go, 1) != 1) return false;
    int status = 0;
    const bool ended = ::waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  int ready_[2] = {-1, -1};
  int go_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// A session that opened a file without the mark while another program was
// converting it gives up its own conversion: it reads the file as the
// other's lock leaves it (unconverted, in its code page), writes nothing
// while the other holds it, and once the other has committed reads and
// writes UTF-8 as the mark now says, without opening the file again. And a
// session whose file is put back to its unconverted copy writes the copy's
// code page. The mark that decides is the one on the disk at each step.
TEST(DaoMark, EachStepFollowsTheMarkTheFileHasThen) {
  const std::string written = "NC12 ge\u00E4ndert";
  const std::string path = UnmarkedDatabase("shared.db", "NC12 ge\xE4ndert");
  const std::string unconverted = path + ".as-it-was";
  std::filesystem::copy_file(path, unconverted);
  InCodePage western(qv::kCodePageWestern);
  Database session;
  session.Open(path);
  session.SetBusyTimeout(50);

  OtherProgram other(path, "UPDATE T SET Name = CAST(X'" + Hex("NC12 ge\xC3\xA4ndert") +
                               "' AS TEXT) WHERE K = 1; PRAGMA user_version = 65001;");
  ASSERT_TRUE(other.Holding());
  EXPECT_EQ(session.ConvertTextsToUtf8().outcome, Database::TextConversion::Outcome::kBusy);
  EXPECT_EQ(NameOf(session, 1), written);
  EXPECT_FALSE(session.TextsInUtf8());
  try {
    SetName(session, 2, "caf\u00E9");
    ADD_FAILURE() << "written while another program holds the file";
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), Error::kFileInUse);
  }
  ASSERT_TRUE(other.Commit());

  EXPECT_EQ(NameOf(session, 1), written) << "UTF-8 read as UTF-8, not as code page 1252";
  EXPECT_TRUE(session.TextsInUtf8());
  SetName(session, 2, "caf\u00E9");
  EXPECT_EQ(BytesOf(path, 2), Hex("caf\xC3\xA9"));
  EXPECT_EQ(Mark(path), "65001");

  // The user copies the file as it was over the converted one.
  std::filesystem::copy_file(unconverted, path, std::filesystem::copy_options::overwrite_existing);
  SetName(session, 2, "Gr\u00F6\u00DF" "e");
  EXPECT_EQ(BytesOf(path, 2), Hex("Gr\xF6\xDF" "e"));
  EXPECT_EQ(Mark(path), "0");
  EXPECT_EQ(NameOf(session, 1), written);
  EXPECT_FALSE(session.TextsInUtf8());
}

TEST(DaoOpen, MissingFileAndNonDatabase) {
  const std::string dir = TempDir();
  Database db;
  EXPECT_THROW(db.Open(dir + "/none.db"), Error);
  const std::string junk = dir + "/junk.db";
  FILE* f = fopen(junk.c_str(), "wb");
  fputs("this is not a database file at all, not even close; padding padding padding padding", f);
  fclose(f);
  EXPECT_THROW(db.Open(junk), Error);
  EXPECT_FALSE(db.IsOpen());
}

}  // namespace
