/*
 * Wraps SQLite behind a DAO-like interface. Database opens an existing file under a lock file kept
 * beside it, runs SQL, and converts texts between this session and the file, which holds either a
 * code page or UTF-8 as its user_version mark says. The record set's reads and writes and Execute
 * run inside a Work, a transaction that reads the mark again first, so conversions follow a file
 * that another program converts meanwhile. ConvertTextsToUtf8 rewrites a file's texts once, after
 * keeping a copy of it. Recordset reads a query's rows whole into memory, edits them through a
 * buffer of converted values, and writes changes back by row id; Savepoint wraps SQLite
 * savepoints.
 */
#include "platform/dao/dao.h"

#include <sqlite3.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/text/codepage.h"

namespace qv::dao {

namespace {

// The alias given to the row id that a single-table query fetches in front of its columns; Open
// skips it as column 0, so it never appears among the set's columns.
constexpr const char* kRowidColumn = "qv$rowid";
// The mark of a database whose texts are UTF-8 (PRAGMA user_version).
constexpr int kUtf8Mark = 65001;

// True when every byte is below 0x80. Such a text is the same in any code page and in UTF-8, so
// StoredText and SessionText pass it through unchanged and the conversion leaves it alone.
bool Ascii(std::string_view t) {
  for (char c : t)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Capitalises byte by byte with toupper, each byte passed as unsigned so that no negative value
// reaches it.
std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return r;
}

// The first word of an SQL text, in capitals.
std::string FirstWord(std::string_view sql) {
  size_t i = 0;
  while (i < sql.size() && isspace(static_cast<unsigned char>(sql[i]))) ++i;
  size_t j = i;
  while (j < sql.size() && isalpha(static_cast<unsigned char>(sql[j]))) ++j;
  return Upper(sql.substr(i, j - i));
}

// Compares byte by byte, ignoring ASCII case; texts of different lengths never match.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// What a declared column type stores.
enum class Kind { Any, Text, Int, Real, Bool, Date };

// Looks for substrings of the capitalised declared type in a fixed order, and the first hit wins:
// "BOOLEAN" and "YESNO" are Bool, "TIMESTAMP" is Date, "BIGINT" is Int, "DOUBLE PRECISION" is
// Real, "VARCHAR(20)" is Text, and an empty type is Any.
Kind KindOf(std::string_view declType) {
  const std::string t = Upper(declType);
  if (t.empty()) return Kind::Any;
  if (t.find("BOOL") != std::string::npos || t.find("YESNO") != std::string::npos) return Kind::Bool;
  if (t.find("DATE") != std::string::npos || t.find("TIME") != std::string::npos) return Kind::Date;
  if (t.find("INT") != std::string::npos) return Kind::Int;
  if (t.find("REAL") != std::string::npos || t.find("FLOA") != std::string::npos ||
      t.find("DOUB") != std::string::npos || t.find("NUMERIC") != std::string::npos)
    return Kind::Real;
  return Kind::Text;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A whole text as a number (C locale, surrounding blanks allowed).
bool ParseNumber(std::string_view text, double& out) {
  // from_chars does not take a leading '+', so one is dropped by hand. The whole trimmed text must
  // then be consumed: " 12.5 " gives 12.5, but "12abc", "" and "+" fail, and "inf" and "nan",
  // which from_chars reads, are refused by the finiteness test.
  std::string_view t = Trim(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  return ec == std::errc() && p == t.data() + t.size() && std::isfinite(out);
}

// Zero-padded and fixed-width, year first, so stored date texts sort in time order as plain
// strings; ParseDate reads this form back.
std::string DateText(const Variant::DateParts& d) {
  char buf[40];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
  return buf;
}

// February is listed with 29 days and cut to 28 below in non-leap years, so 1900 has 28 and 2000
// has 29. Years below 100 are refused, so a two-digit year must be widened first, as ParseDate
// does.
bool ValidDate(const Variant::DateParts& d) {
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d.year < 100 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
  const bool leap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
  const int days = d.month == 2 && !leap ? 28 : kDays[d.month - 1];
  return d.day <= days && d.hour >= 0 && d.hour < 24 && d.minute >= 0 && d.minute < 60 && d.second >= 0 &&
         d.second < 60;
}

// Reads one column of a stepped statement as the declared type says.
Variant ReadColumn(const Database& db, sqlite3_stmt* st, int i, Kind kind) {
  // The declared kind is only a preference: when the stored value does not fit it (a Bool column
  // holding text, or a Date column holding a text ParseDate refuses), the value falls through to
  // its storage type below.
  const int storage = sqlite3_column_type(st, i);
  if (storage == SQLITE_NULL) return Variant::MakeNull();
  // Texts go through the database into the session's encoding, converted from the file's code page
  // until the file is marked UTF-8. The byte count is taken after the text is fetched, so it
  // matches that text.
  auto text = [&] {
    const unsigned char* p = sqlite3_column_text(st, i);
    return db.SessionText(std::string_view(p ? reinterpret_cast<const char*>(p) : "", sqlite3_column_bytes(st, i)));
  };
  switch (kind) {
    case Kind::Bool:
      // Any non-zero number is true, so 2 and 0.5 both read as true.
      if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT) return Variant::MakeBool(sqlite3_column_double(st, i) != 0);
      break;
    case Kind::Date:
      if (storage == SQLITE_TEXT) {
        Variant::DateParts d;
        if (ParseDate(text(), d)) {
          Variant v = Variant::MakeDate(d.year, d.month, d.day, d.hour, d.minute, d.second);
          return v;
        }
      }
      break;
    default:
      break;
  }
  // A text column always gives text, even for a stored number, which SQLite hands over as its
  // text.
  if (kind == Kind::Text) return Variant::MakeText(text());
  if (storage == SQLITE_INTEGER) {
    const int64_t v = sqlite3_column_int64(st, i);
    // Integers within 32 bits stay integers; larger ones become doubles, which hold them exactly
    // only up to 2^53.
    if (v >= INT32_MIN && v <= INT32_MAX) return Variant::MakeInt(v);
    return Variant::MakeDouble(static_cast<double>(v));
  }
  if (storage == SQLITE_FLOAT) return Variant::MakeDouble(sqlite3_column_double(st, i));
  // Reached by blobs, and by texts in columns of another kind, such as "abc" in an INTEGER column.
  return Variant::MakeText(text());
}

// Every conversion that BindConverted refuses ends here, with the column named in the message.
[[noreturn]] void Conversion(std::string_view column) {
  throw Error(Error::kConversion, "Data type conversion error. (" + std::string(column) + ")");
}

// Binds a value converted to the column's declared kind.
void BindConverted(const Database& db, sqlite3_stmt* st, int idx, const Variant& v, Kind kind,
                   std::string_view column) {
  // Null and Empty bind SQL NULL, whatever the column's kind.
  if (v.type == VarType::Null || v.type == VarType::Empty) {
    sqlite3_bind_null(st, idx);
    return;
  }
  const bool isText = v.type == VarType::Text;
  // Bool counts as an integer here, so true binds 1 into a numeric column.
  const bool isInt = v.type == VarType::Int16 || v.type == VarType::Int32 || v.type == VarType::Byte ||
                     v.type == VarType::Bool;
  const bool isReal = v.type == VarType::Single || v.type == VarType::Double;
  switch (kind) {
    case Kind::Int:
    case Kind::Real: {
      double d = 0;
      if (isText) {
        // A blank text in a numeric column binds NULL rather than failing; " 42 " binds 42, and
        // "4x" throws.
        if (Trim(v.s).empty()) {
          sqlite3_bind_null(st, idx);
          return;
        }
        if (!ParseNumber(v.s, d)) Conversion(column);
      } else if (isInt) {
        d = static_cast<double>(v.i);
      } else if (isReal) {
        d = v.d;
      } else {
        Conversion(column);
      }
      if (kind == Kind::Int) {
        // Integers pass through a double, so the range check keeps llround within int64 (about
        // 9.22e18); llround takes halves away from zero, so 2.5 binds 3 and -2.5 binds -3.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18) Conversion(column);
        sqlite3_bind_int64(st, idx, std::llround(d));
      } else {
        if (!std::isfinite(d)) Conversion(column);
        sqlite3_bind_double(st, idx, d);
      }
      return;
    }
    case Kind::Bool: {
      bool b = false;
      // The words are matched after trimming and capitalising, so " yes " is true and "Off" is
      // false. Any other text must be a number, where "0.0" is false and "-1" is true, and
      // anything else throws.
      if (isText) {
        const std::string t = Upper(Trim(v.s));
        double d = 0;
        if (t.empty()) {
          sqlite3_bind_null(st, idx);
          return;
        }
        if (t == "TRUE" || t == "YES" || t == "ON") b = true;
        else if (t == "FALSE" || t == "NO" || t == "OFF") b = false;
        else if (ParseNumber(t, d)) b = d != 0;
        else Conversion(column);
      } else if (isInt) {
        b = v.i != 0;
      } else if (isReal) {
        b = v.d != 0;
      } else {
        Conversion(column);
      }
      sqlite3_bind_int(st, idx, b ? 1 : 0);
      return;
    }
    // A date column takes a date, or a text that ParseDate accepts, and always stores DateText's
    // fixed form, so a two-digit year is stored widened to four digits.
    case Kind::Date: {
      Variant::DateParts d;
      if (isText) {
        if (Trim(v.s).empty()) {
          sqlite3_bind_null(st, idx);
          return;
        }
        if (!ParseDate(v.s, d)) Conversion(column);
      } else if (v.type == VarType::Date) {
        d = v.date;
      } else {
        Conversion(column);
      }
      const std::string t = DateText(d);
      sqlite3_bind_text(st, idx, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      return;
    }
    case Kind::Text:
    case Kind::Any: {
      // A text column stores numbers and dates as their text (reals with up to 15 significant
      // digits, so 0.1 becomes "0.1"), while an untyped column keeps numbers as numbers.
      std::string t;
      if (isText) {
        t = v.s;
      } else if (isInt) {
        if (kind == Kind::Any) {
          sqlite3_bind_int64(st, idx, v.i);
          return;
        }
        t = std::to_string(v.i);
      } else if (isReal) {
        if (kind == Kind::Any) {
          sqlite3_bind_double(st, idx, v.d);
          return;
        }
        char buf[40];
        snprintf(buf, sizeof buf, "%.15g", v.d);
        t = buf;
      } else if (v.type == VarType::Date) {
        t = DateText(v.date);
      }
      // Every text, converted ones included, passes through StoredText, which throws when the file
      // is not yet UTF-8 and its code page lacks a letter.
      t = db.StoredText(t);
      sqlite3_bind_text(st, idx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      return;
    }
  }
}

// Owns one prepared statement and finalizes it when destroyed; copying is deleted, so the handle
// is finalized once. The SQL is turned into the file's encoding before it is prepared, so any
// literals in it compare with the stored texts.
class Statement {
 public:
  Statement(const Database& db, const std::string& sql) : db_(db) {
    const std::string stored = db.StoredText(sql);
    // Errors are reported with the SQL as the session gave it, not with the converted text.
    if (sqlite3_prepare_v2(db.Handle(), stored.c_str(), -1, &st_, nullptr) != SQLITE_OK) db.ThrowLast(sql);
  }
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return st_; }
  // Ends a statement that is still stepping (a transaction can end then).
  void Reset() { sqlite3_reset(st_); }
  // True while a row is delivered; throws on errors.
  bool Step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // ThrowLast raises an Error for any result other than a row or the end.
    db_.ThrowLast(sqlite3_sql(st_));
  }

 private:
  const Database& db_;
  sqlite3_stmt* st_ = nullptr;
};

}  // namespace

// Doubles each single quote, as SQL escapes it, so it's becomes 'it''s'; the text is cut at its
// first NUL byte.
std::string Quote(std::string_view text) {
  std::string r = "'";
  for (char c : text) {
    if (c == '\0') break;
    if (c == '\'') r += '\'';
    r += c;
  }
  r += '\'';
  return r;
}

// The same for identifiers with double quotes: a"b becomes "a""b".
std::string QuoteName(std::string_view name) {
  std::string r = "\"";
  for (char c : name) {
    if (c == '\0') break;
    if (c == '"') r += '"';
    r += c;
  }
  r += '"';
  return r;
}

Variant Variant::MakeInt(int64_t v) {
  Variant r = Of(VarType::Int32);
  r.i = v;
  return r;
}
Variant Variant::MakeDouble(double v) {
  Variant r = Of(VarType::Double);
  r.d = v;
  return r;
}
Variant Variant::MakeText(std::string v) {
  Variant r = Of(VarType::Text);
  r.s = std::move(v);
  return r;
}
// A Bool keeps 0 or 1 in the integer field, which BindConverted reads as an integer.
Variant Variant::MakeBool(bool v) {
  Variant r = Of(VarType::Bool);
  r.i = v ? 1 : 0;
  return r;
}
Variant Variant::MakeDate(int year, int month, int day, int hour, int minute, int second) {
  Variant r = Of(VarType::Date);
  r.date = {year, month, day, hour, minute, second};
  return r;
}

namespace {

// Reads 1 to maxDigits digits; false when there are none.
bool Digits(std::string_view& t, int maxDigits, int& value, int* count = nullptr) {
  int n = 0;
  value = 0;
  while (n < maxDigits && !t.empty() && isdigit(static_cast<unsigned char>(t.front()))) {
    value = value * 10 + (t.front() - '0');
    t.remove_prefix(1);
    ++n;
  }
  if (count) *count = n;
  return n > 0;
}

// Consumes the first character when it is any one of CHARS, such as the separators "-" or "/.-".
bool Take(std::string_view& t, std::string_view chars) {
  if (t.empty() || chars.find(t.front()) == std::string_view::npos) return false;
  t.remove_prefix(1);
  return true;
}

// "h:m[:s]" after a separator, or nothing.
bool TimePart(std::string_view t, Variant::DateParts& d) {
  if (t.empty()) return true;
  // A time must be set off from the date by a blank or a 'T', and further blanks may follow. Then
  // come hours and minutes of one or two digits each, with optional seconds, and nothing may come
  // after. Seconds that are not given stay as D had them.
  if (!Take(t, " T")) return false;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  if (!Digits(t, 2, d.hour) || !Take(t, ":") || !Digits(t, 2, d.minute)) return false;
  if (Take(t, ":") && !Digits(t, 2, d.second)) return false;
  return t.empty();
}

}  // namespace

// The length of the first run of digits picks the form: four digits start a year-month-day text,
// one or two a month/day/year text, and three fail. OUT is changed only when the whole text is
// valid.
bool ParseDate(std::string_view text, Variant::DateParts& out) {
  std::string_view t = Trim(text);
  Variant::DateParts d;
  int first = 0, digits = 0;
  if (!Digits(t, 4, first, &digits)) return false;
  if (digits == 4) {  // yyyy-mm-dd
    d.year = first;
    if (!Take(t, "-") || !Digits(t, 2, d.month) || !Take(t, "-") || !Digits(t, 2, d.day)) return false;
  } else {  // m/d/y
    d.month = first;
    if (digits > 2 || !Take(t, "/.-") || !Digits(t, 2, d.day) || !Take(t, "/.-") || !Digits(t, 4, d.year, &digits))
      return false;
    // Two-digit years below 30 are taken as 2000s and the rest as 1900s, so 29 gives 2029 and 30
    // gives 1930; a one-digit year 5 gives 2005.
    if (digits <= 2) d.year += d.year < 30 ? 2000 : 1900;
  }
  if (!TimePart(t, d) || !ValidDate(d)) return false;
  out = d;
  return true;
}

namespace {

// Matches a keyword ignoring case, after blanks. It does not look at what follows, so callers
// check the next character where a longer word must not match.
bool Word(std::string_view& t, std::string_view word) {
  while (!t.empty() && isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  if (t.size() < word.size() || !EqualNoCase(t.substr(0, word.size()), word)) return false;
  t.remove_prefix(word.size());
  return true;
}

bool IsNameChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The table of "SELECT * FROM T [WHERE ...|ORDER ...]", or "" for any other
// query (joins, column lists, quoted names).
std::string SingleTable(std::string_view sql) {
  std::string_view t = sql;
  if (!Word(t, "SELECT") || !Word(t, "*") || !Word(t, "FROM")) return {};
  while (!t.empty() && isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  size_t n = 0;
  while (n < t.size() && IsNameChar(t[n])) ++n;
  // Names that start with a digit are refused, and the name may hold only letters, digits and '_',
  // so quoted or schema-qualified names make Open treat the query as not on a single table.
  if (n == 0 || isdigit(static_cast<unsigned char>(t[0]))) return {};
  const std::string table(t.substr(0, n));
  std::string_view rest = t.substr(n);
  // The name must end at a blank or at the text's end, so "FROM t,u" is refused here; "FROM t JOIN
  // u" is refused below.
  if (!rest.empty() && !isspace(static_cast<unsigned char>(rest.front()))) return {};
  rest = Trim(rest);
  if (rest.empty()) return table;
  for (std::string_view kw : {"WHERE", "ORDER"}) {
    std::string_view r = rest;
    // The keyword must be a whole word, so "FROM t WHEREVER" is refused.
    if (Word(r, kw) && (r.empty() || !IsNameChar(r.front()))) return table;
  }
  return {};
}

}  // namespace

// ---- Database

Database::~Database() { Close(); }

// Maps SQLite's last error to this module's codes: a busy or locked file becomes kFileInUse, a
// message starting with "no such column" becomes kItemNotFound, and anything else becomes kGeneral
// with the SQL added as context. It always throws.
void Database::ThrowLast(const std::string& context) const {
  const int code = db_ ? sqlite3_errcode(db_) : SQLITE_ERROR;
  std::string msg = db_ ? sqlite3_errmsg(db_) : "database not open";
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
    throw Error(Error::kFileInUse, "Could not use '" + path_ + "'; file already in use. (" + msg + ")");
  if (msg.rfind("no such column", 0) == 0) throw Error(Error::kItemNotFound, msg);
  throw Error(Error::kGeneral, context.empty() ? msg : msg + " [" + context + "]");
}

void Database::Open(const std::string& path, bool exclusive, bool readOnly) {
  Close();
  path_ = path;
  // A missing file is reported before any lock file is made beside it.
  if (access(path.c_str(), F_OK) != 0)
    throw Error(Error::kGeneral, "Could not find file '" + path + "'.");
  // The lock lives in a file beside the database: SQLite's own locks on the
  // database file would be dropped if this process closed another descriptor
  // of that file.
  const std::string lockPath = path + ".lock";
  lockFd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // When the folder cannot be written, an existing lock file is opened read-only. When neither
  // open works, no lock is taken and the open goes on.
  if (lockFd_ < 0) lockFd_ = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
  // LOCK_NB makes a conflict fail at once: an exclusive open fails while any other holder exists,
  // and a shared one only while an exclusive holder exists.
  if (lockFd_ >= 0 && flock(lockFd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    close(lockFd_);
    lockFd_ = -1;
    throw Error(Error::kFileInUse, "Could not use '" + path + "'; file already in use.");
  }
  // FULLMUTEX lets the connection be used from more than one thread; without CREATE, only an
  // existing file opens.
  const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    Close();
    throw Error(Error::kGeneral, "Could not open '" + path + "': " + msg);
  }
  readOnly_ = readOnly;
  sqlite3_busy_timeout(db_, busyTimeoutMs_);
  // Extended codes are turned off so that ThrowLast's test for SQLITE_BUSY and SQLITE_LOCKED sees
  // the primary codes.
  sqlite3_extended_result_codes(db_, 0);
  // A file that is not a database fails here rather than at the first query.
  try {
    Statement probe(*this, "SELECT count(*) FROM sqlite_master");
    probe.Step();
    // The mark is read here once; each Work reads it again, since another program may convert the
    // file meanwhile.
    utf8_ = UserVersion() == kUtf8Mark;
  } catch (...) {
    // Close also releases the lock file, so a failed open leaves nothing held.
    Close();
    throw;
  }
}

// 0 is also what an unmarked SQLite file holds, so such a file counts as not UTF-8.
int Database::UserVersion() {
  Statement st(*this, "PRAGMA user_version");
  return st.Step() ? sqlite3_column_int(st.get(), 0) : 0;
}

// Kept so that a later Open, and the reader connection KeepUnconvertedCopy makes, use the same
// timeout.
void Database::SetBusyTimeout(int ms) {
  busyTimeoutMs_ = ms;
  if (db_) sqlite3_busy_timeout(db_, ms);
}

void Database::ReadMark() {
  utf8_ = UserVersion() == kUtf8Mark;
}

// Runs the SQL as given, with no conversion to the file's code page and no transaction of its own;
// sqlite3_exec runs every statement in the text.
void Database::Control(const std::string& sql) {
  if (!db_) throw Error(Error::kNotOpen, "Database is not open.");
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) ThrowLast(sql);
}

// One piece of work with the file, in the encoding of the mark the file has
// as it is done (see dao.h). Works nest: an inner one finds the outer one's
// transaction with the mark read, and leaves it alone.
class Database::Work {
 public:
  Work(Database& db, bool write) : db_(db) {
    if (!db.db_) throw Error(Error::kNotOpen, "Database is not open.");
    // With autocommit on, no transaction is open, so this Work starts one and owns it.
    if (sqlite3_get_autocommit(db.db_)) {
      // A change takes the file's write lock before it reads the mark, so
      // that no other program's conversion comes between the two.
      db.Control(write ? "BEGIN IMMEDIATE" : "BEGIN");
      own_ = true;
      ReadMark();
    } else if (sqlite3_txn_state(db.db_, "main") == SQLITE_TXN_NONE) {
      // The caller's transaction has not reached the file yet: the lock
      // its first read takes keeps the mark read now.
      ReadMark();
    }
  }
  // A Work left without Done, by an exception or an early return, rolls back its own transaction;
  // an inner Work never touches the outer one's.
  ~Work() {
    if (own_) sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;
  // Keeps what the work did (ends its own transaction).
  void Done() {
    if (!own_) return;
    db_.Control("COMMIT");
    own_ = false;
  }

 private:
  void ReadMark() {
    try {
      db_.ReadMark();
    } catch (...) {
      // The constructor then throws, so no destructor runs for this Work, and its transaction must
      // be rolled back here.
      if (own_) sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
      own_ = false;
      throw;
    }
  }
  Database& db_;
  bool own_ = false;
};

// Rewrites every non-ASCII text in the file's tables from its code page to UTF-8 in one write
// transaction, after keeping a copy of the file, and marks it. The outcome tells whether it was
// marked before, busy, marked with nothing to convert, converted, or failed; failures are returned
// in the result, not thrown.
Database::TextConversion Database::ConvertTextsToUtf8() {
  TextConversion result;
  result.codePage = FileCodePage();
  // It begins its own transaction with BEGIN IMMEDIATE, which fails inside a caller's, so a
  // transaction must not be open.
  if (!db_ || readOnly_ || !sqlite3_get_autocommit(db_)) {
    result.failure = "The database is not open to be written, or a transaction is open.";
    return result;
  }
  // The mark is looked at first: a file another program converted already
  // needs no write lock.
  {
    // A read transaction is enough to read the mark, and Done ends it before the write lock is
    // asked for.
    Work look(*this, false);
    look.Done();
    if (utf8_) {
      result.outcome = TextConversion::Outcome::kMarkedBefore;
      return result;
    }
  }
  // BEGIN IMMEDIATE takes the write lock at once, or fails after the busy timeout.
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    // Another program writes the file (its own conversion, perhaps): this
    // session reads and writes it as its mark says at each step meanwhile.
    result.outcome = TextConversion::Outcome::kBusy;
    result.failure = sqlite3_errmsg(db_);
    return result;
  }
  try {
    // Read again under the write lock, since another program may have converted the file between
    // the first look and here.
    ReadMark();
    if (utf8_) {
      Control("COMMIT");
      result.outcome = TextConversion::Outcome::kMarkedBefore;
      return result;
    }
    // Each text beyond ASCII, read in this session's code page, as UTF-8.
    struct Change {
      std::string table, column, utf8;
      int64_t rowid;
    };
    std::vector<Change> changes;
    std::vector<std::string> tables;
    {
      // SQLite's own tables, whose names start with sqlite, are left out.
      Statement list(*this, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'");
      while (list.Step()) tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0)));
    }
    // All changes are gathered before any row is written, so no UPDATE runs while a table is still
    // being read.
    for (const std::string& table : tables) {
      Statement rows(*this, "SELECT rowid, * FROM " + QuoteName(table));
      const int n = sqlite3_column_count(rows.get());
      while (rows.Step()) {
        // Column 0 is the row id. Only stored texts are looked at; numbers and blobs never change.
        for (int i = 1; i < n; ++i) {
          if (sqlite3_column_type(rows.get(), i) != SQLITE_TEXT) continue;
          const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), i));
          const std::string_view text(p ? p : "", sqlite3_column_bytes(rows.get(), i));
          if (Ascii(text)) continue;
          // Each text is decoded from the file's code page and encoded as UTF-8; the column name
          // is the one the SELECT reports, quoted later for the UPDATE.
          changes.push_back({table, sqlite3_column_name(rows.get(), i), EncodeFileName(DecodeFileText(text)),
                             sqlite3_column_int64(rows.get(), 0)});
        }
      }
    }
    // The file as it was, before anything of it changes: a conversion in
    // the wrong code page is undone by putting it back.
    if (!changes.empty()) result.keptCopy = KeepUnconvertedCopy(result.codePage);
    for (const Change& c : changes) {
      Statement set(*this, "UPDATE " + QuoteName(c.table) + " SET " + QuoteName(c.column) + " = ? WHERE rowid = ?");
      sqlite3_bind_text(set.get(), 1, c.utf8.data(), static_cast<int>(c.utf8.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(set.get(), 2, c.rowid);
      set.Step();
    }
    // The mark commits together with the texts, so the file ends either wholly converted or as it
    // was.
    Control("PRAGMA user_version = " + std::to_string(kUtf8Mark));
    Control("COMMIT");
    // Set only after the commit; the UPDATEs above bind the UTF-8 bytes directly, without
    // StoredText.
    utf8_ = true;
    result.outcome = changes.empty() ? TextConversion::Outcome::kMarked : TextConversion::Outcome::kConverted;
  } catch (const Error& e) {
    // Errors from the copy or from any statement end here; the rollback undoes texts and mark
    // together.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    utf8_ = false;
    // A copy of a conversion that did not happen is no copy of anything.
    if (!result.keptCopy.empty()) ::unlink(result.keptCopy.c_str());
    result.keptCopy.clear();
    result.outcome = TextConversion::Outcome::kFailed;
    result.failure = e.what();
  }
  return result;
}

// Writes a snapshot of the file beside it, named after its stem and code page, and returns the
// name: "/d/sonde.db" in code page 1252 gives "/d/sonde-cp1252.db". It throws Error on any failure
// and leaves no temporary file behind.
std::string Database::KeepUnconvertedCopy(int codePage) {
  const size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash);
  std::string stem = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  // Only the last extension is dropped, and a leading dot, as in a hidden file's name, stays part
  // of the stem.
  if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
  const auto failed = [&](const std::string& what, int error) -> Error {
    return Error(Error::kGeneral, "The database as it was could not be kept beside it in '" + folder + "' (" + what +
                                      (error ? std::string(": ") + std::strerror(error) : std::string()) + ").");
  };
  // Written whole under a hidden name first: VACUUM INTO gives the rows as
  // this transaction sees them, none of its changes yet. It runs on a second
  // connection, as a reader beside this one's write lock.
  const std::string temp =
      folder + "/." + stem + "-cp" + std::to_string(codePage) + "." + std::to_string(::getpid()) + ".tmp";
  ::unlink(temp.c_str());
  // A separate read-only connection on the same path. An error from opening it or from VACUUM is
  // kept in ERROR so that the connection is closed first either way.
  sqlite3* reader = nullptr;
  std::string error;
  if (sqlite3_open_v2(path_.c_str(), &reader, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
    error = reader ? sqlite3_errmsg(reader) : "out of memory";
  } else {
    sqlite3_busy_timeout(reader, busyTimeoutMs_);
    if (sqlite3_exec(reader, ("VACUUM INTO " + Quote(temp)).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      error = sqlite3_errmsg(reader);
  }
  sqlite3_close_v2(reader);
  if (!error.empty()) {
    ::unlink(temp.c_str());
    throw failed(error, 0);
  }
  // The copy is flushed to disk before it gets its visible name, so a name that exists holds the
  // whole copy.
  const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    const int e = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    throw failed(temp, e);
  }
  ::close(fd);
  // Then named, never over another file (an earlier conversion's copy stays).
  for (int n = 1; n < 1000; ++n) {
    // link fails with EEXIST instead of replacing, so names are tried as stem-cpN.db, then
    // stem-cpN-2.db and so on up to -999; with two earlier copies, the third gets -3.
    const std::string name = folder + "/" + stem + "-cp" + std::to_string(codePage) +
                             (n > 1 ? "-" + std::to_string(n) : std::string()) + ".db";
    if (::link(temp.c_str(), name.c_str()) != 0) {
      if (errno == EEXIST) continue;
      const int e = errno;
      ::unlink(temp.c_str());
      throw failed(name, e);
    }
    ::unlink(temp.c_str());
    // Once the hard link holds the data, the temporary name is gone. The folder is then synced so
    // that the new name itself lasts, and a copy whose name may not last is removed and reported;
    // a folder that cannot be opened is not synced.
    if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
      const bool flushed = ::fsync(dir) == 0;
      const int e = errno;
      ::close(dir);
      if (!flushed) {
        ::unlink(name.c_str());
        throw failed(folder, e);
      }
    }
    return name;
  }
  ::unlink(temp.c_str());
  throw failed("no free name", 0);
}

// Turns a text of this session into the bytes the file stores: unchanged once the file is marked
// UTF-8 or when the text is ASCII, and otherwise in the file's code page.
std::string Database::StoredText(std::string_view sessionText) const {
  if (utf8_ || Ascii(sessionText)) return std::string(sessionText);
  // A database not converted yet holds only its code page's letters: a text
  // with others is refused whole, never stored (or looked for) with '?' in
  // their place. A byte that is no part of a character (an earlier
  // version's) is written back as itself, and is no loss.
  std::string stored = TextToCodePage(sessionText, FileCodePage());
  // Letters the code page lacks come out as '?', so more '?' than the input had means a letter was
  // lost. A '?' in the input counts on both sides, so "a?b" alone passes.
  if (std::count(stored.begin(), stored.end(), '?') > std::count(sessionText.begin(), sessionText.end(), '?'))
    throw Error(Error::kConversion,
                "The sonde database is still in code page " + std::to_string(FileCodePage()) +
                    " (not yet converted to UTF-8), which has no letter for '" +
                    ShownWithReplacements(UnholdableCharacters(sessionText, FileCodePage())) +
                    "': nothing was written.");
  return stored;
}

// The reverse of StoredText for texts read from the file; it never throws for lack of a letter.
std::string Database::SessionText(std::string_view storedText) const {
  if (utf8_ || Ascii(storedText)) return std::string(storedText);
  return TextFromCodePage(storedText, FileCodePage());
}

// Refuses a path that exists, and marks the new file UTF-8 at once, so no code-page conversion
// ever applies to it. No lock file is taken, unlike Open.
void Database::Create(const std::string& path) {
  Close();
  path_ = path;
  if (access(path.c_str(), F_OK) == 0) throw Error(Error::kGeneral, "Database '" + path + "' already exists.");
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    Close();
    throw Error(Error::kGeneral, "Could not create '" + path + "': " + msg);
  }
  readOnly_ = false;
  Execute("PRAGMA user_version = " + std::to_string(kUtf8Mark));
  utf8_ = true;
}

// Can be called with nothing open. A transaction begun by BeginTrans is rolled back before
// closing, and the lock file is released last.
void Database::Close() {
  utf8_ = false;
  if (db_) {
    if (inTransaction_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  inTransaction_ = false;
  if (lockFd_ >= 0) {
    close(lockFd_);
    lockFd_ = -1;
  }
}

void Database::Execute(const std::string& sql) {
  if (!db_) throw Error(Error::kNotOpen, "Database is not open.");
  // Transaction control, VACUUM and PRAGMA hold no text (and some may not
  // run inside a transaction of their own).
  static constexpr std::string_view kControl[] = {"BEGIN",     "COMMIT",  "END",    "ROLLBACK",
                                                  "SAVEPOINT", "RELEASE", "VACUUM", "PRAGMA"};
  // The first word decides: control statements go to Control unchanged, and any other SQL runs in
  // a write Work, converted in the encoding the mark has at that moment.
  const std::string first = FirstWord(sql);
  for (std::string_view word : kControl)
    if (first == word) return Control(sql);
  // The write lock, or the caller's transaction, is held before StoredText runs, so the mark
  // cannot change between the conversion and the write.
  Work work(*this, true);
  if (sqlite3_exec(db_, StoredText(sql).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) ThrowLast(sql);
  work.Done();
}

// inTransaction_ tracks only this explicit transaction, which Close rolls back; Works opened
// inside it find autocommit off and leave it alone.
void Database::BeginTrans() {
  Control("BEGIN");
  inTransaction_ = true;
}

void Database::CommitTrans() {
  Control("COMMIT");
  inTransaction_ = false;
}

// Rolling back with no transaction open is no error; the flag is cleared either way.
void Database::Rollback() {
  if (!db_) throw Error(Error::kNotOpen, "Database is not open.");
  if (!sqlite3_get_autocommit(db_)) Control("ROLLBACK");
  inTransaction_ = false;
}

void Database::CheckIntegrity() {
  if (!db_) throw Error(Error::kNotOpen, "Database is not open.");
  Statement st(*this, "PRAGMA integrity_check");
  std::string findings;
  while (st.Step()) {
    const unsigned char* t = sqlite3_column_text(st.get(), 0);
    const std::string line = t ? reinterpret_cast<const char*>(t) : "";
    if (line != "ok") findings += line + "\n";
  }
  if (!findings.empty()) throw Error(Error::kGeneral, "The database '" + path_ + "' is damaged:\n" + findings);
}

void Database::CompactInto(const std::string& target) {
  // The target is a file name as the file system spells it, no text of the
  // database's.
  Control("VACUUM INTO " + Quote(target));
}

std::vector<Database::ColumnInfo> Database::TableColumns(const std::string& table) {
  std::vector<ColumnInfo> cols;
  Statement st(*this, "PRAGMA table_info(" + QuoteName(table) + ")");
  while (st.Step()) {
    ColumnInfo c;
    const unsigned char* n = sqlite3_column_text(st.get(), 1);
    const unsigned char* t = sqlite3_column_text(st.get(), 2);
    c.name = n ? reinterpret_cast<const char*>(n) : "";
    c.declType = t ? reinterpret_cast<const char*>(t) : "";
    // table_info's column 5 is the column's place in the primary key. Only the first key column,
    // declared exactly INTEGER, counts as a key; in a one-column key that is SQLite's row id
    // alias, which AddNew fills in.
    c.isKey = sqlite3_column_int(st.get(), 5) == 1 && Upper(c.declType) == "INTEGER";
    cols.push_back(std::move(c));
  }
  return cols;
}

// ---- Savepoint

Savepoint::Savepoint(Database* db, const std::string& name) : db_(db), name_(QuoteName(name)) {
  // The name is quoted once here and used again for ROLLBACK TO and RELEASE.
  db_->Control("SAVEPOINT " + name_);
}

// Without Release, everything since the savepoint is undone and the savepoint removed. Errors are
// swallowed, because an exception leaving a destructor would end the program.
Savepoint::~Savepoint() {
  if (done_) return;
  try {
    db_->Control("ROLLBACK TO " + name_);
    db_->Control("RELEASE " + name_);
  } catch (const Error&) {
  }
}

// RELEASE keeps the changes, which join the enclosing transaction when one is open.
void Savepoint::Release() {
  db_->Control("RELEASE " + name_);
  done_ = true;
}

// ---- Recordset

void Recordset::RequireOpen() const {
  if (!open_) throw Error(Error::kNotOpen, "Operation is not allowed when the object is closed.");
}

// A row deleted through this set is never current, even while pos_ still points at it.
void Recordset::RequireCurrent() const {
  RequireOpen();
  if (pos_ < 0 || pos_ >= static_cast<long>(rows_.size()) || rows_[pos_].deleted)
    throw Error(Error::kNoCurrentRecord, "No current record.");
}

void Recordset::Open(const std::string& sql, bool readOnly) {
  Close();
  if (!db_ || !db_->IsOpen()) throw Error(Error::kNotOpen, "Database is not open.");
  readOnly_ = readOnly;
  // A plain query on one table is updatable: its rows are fetched with their
  // row ids so that edits and deletes can find them again.
  std::string query = sql;
  table_ = SingleTable(sql);
  if (!table_.empty()) {
    const size_t star = sql.find('*');
    // The row id goes in place of the first '*', so "SELECT * FROM t WHERE a=1" becomes SELECT
    // rowid AS "qv$rowid", * FROM t WHERE a=1.
    query = sql.substr(0, star) + "rowid AS \"" + kRowidColumn + "\", " + sql.substr(star);
  }
  // The rows are read whole, in the encoding of the mark they are read under.
  Database::Work work(*db_, false);
  {
    Statement st(*db_, query);
    const int n = sqlite3_column_count(st.get());
    // With a row id, column 0 is skipped, so columns_ and each row's values share one index either
    // way.
    const int first = table_.empty() ? 0 : 1;
    columns_.clear();
    std::vector<Database::ColumnInfo> info;
    // Key flags are found by name in the table's declaration; a query that is not on one table has
    // no keys.
    if (!table_.empty()) info = db_->TableColumns(table_);
    for (int i = first; i < n; ++i) {
      Column c;
      c.name = sqlite3_column_name(st.get(), i);
      const char* dt = sqlite3_column_decltype(st.get(), i);
      c.declType = dt ? dt : "";
      for (const auto& ci : info)
        if (EqualNoCase(ci.name, c.name)) c.isKey = ci.isKey;
      columns_.push_back(std::move(c));
    }
    std::vector<Kind> kinds;
    // Kinds are worked out once per column, not once per row.
    for (const auto& c : columns_) kinds.push_back(KindOf(c.declType));
    rows_.clear();
    while (st.Step()) {
      Row r;
      if (first) r.rowid = sqlite3_column_int64(st.get(), 0);
      for (int i = first; i < n; ++i) r.values.push_back(ReadColumn(*db_, st.get(), i, kinds[i - first]));
      rows_.push_back(std::move(r));
    }
  }
  work.Done();
  // A fresh set has no deleted rows, so row 0 is current when there is any; an empty set is at EOF
  // and BOF at once.
  pos_ = 0;
  mode_ = EditMode::None;
  open_ = true;
}

void Recordset::Close() {
  open_ = false;
  rows_.clear();
  columns_.clear();
  buffer_.clear();
  dirty_.clear();
  mode_ = EditMode::None;
  pos_ = 0;
}

// Rows deleted through this set stay in rows_ with a mark, so the count skips them.
long Recordset::GetRecordCount() const {
  RequireOpen();
  long n = 0;
  for (const auto& r : rows_)
    if (!r.deleted) ++n;
  return n;
}

// Moves in STEP's direction past deleted rows, and may leave pos_ one past either end.
void Recordset::SkipDeleted(int step) {
  while (pos_ >= 0 && pos_ < static_cast<long>(rows_.size()) && rows_[pos_].deleted) pos_ += step;
}

void Recordset::MoveFirst() {
  RequireOpen();
  // Moving drops any edit in progress without writing it.
  CancelUpdate();
  pos_ = 0;
  SkipDeleted(1);
  if (pos_ >= static_cast<long>(rows_.size())) throw Error(Error::kNoCurrentRecord, "No current record.");
}

void Recordset::MoveLast() {
  RequireOpen();
  CancelUpdate();
  pos_ = static_cast<long>(rows_.size()) - 1;
  SkipDeleted(-1);
  if (pos_ < 0) {
    pos_ = 0;
    throw Error(Error::kNoCurrentRecord, "No current record.");
  }
}

void Recordset::MoveNext() {
  RequireOpen();
  // Past the last row, pos_ equals the row count and IsEOF is true; one more MoveNext throws.
  if (pos_ >= static_cast<long>(rows_.size())) throw Error(Error::kNoCurrentRecord, "No current record.");
  CancelUpdate();
  ++pos_;
  SkipDeleted(1);
}

bool Recordset::IsEOF() const {
  RequireOpen();
  for (long i = std::max(pos_, 0L); i < static_cast<long>(rows_.size()); ++i)
    if (!rows_[i].deleted) return false;
  return true;
}

bool Recordset::IsBOF() const {
  RequireOpen();
  return pos_ < 0 || GetRecordCount() == 0;
}

// Field names match ignoring case; the first match wins when two columns share a name, and -1
// means none.
int Recordset::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (EqualNoCase(columns_[i].name, name)) return static_cast<int>(i);
  return -1;
}

Variant Recordset::GetFieldValue(std::string_view name) const {
  RequireOpen();
  const int i = FieldIndex(name);
  if (i < 0) throw Error(Error::kItemNotFound, "Item not found in this collection. (" + std::string(name) + ")");
  // While editing or adding, values come from the edit buffer, so a value just set reads back
  // before Update.
  if (mode_ != EditMode::None) return buffer_[i];
  RequireCurrent();
  return rows_[pos_].values[i];
}

void Recordset::SetFieldValue(std::string_view name, const Variant& value) {
  RequireOpen();
  const int i = FieldIndex(name);
  if (i < 0) throw Error(Error::kItemNotFound, "Item not found in this collection. (" + std::string(name) + ")");
  if (mode_ == EditMode::None) throw Error(Error::kGeneral, "Update or CancelUpdate without AddNew or Edit.");
  // A text set back as it was read keeps what the database holds, with the
  // letters this session's code page could not give.
  if (mode_ == EditMode::Edit && value.type == VarType::Text) {
    const Variant& was = rows_[pos_].values[i];
    if (was.type == VarType::Text && was.s == value.s) {
      buffer_[i] = was;
      dirty_[i] = false;
      return;
    }
  }
  // Converted now, so a bad value fails at the assignment, as it always has.
  Statement probe(*db_, "SELECT ?");
  // Binding into SELECT ? and reading the result back gives the value as Update would store it, so
  // "42" set into an INTEGER column reads back as the integer 42 before anything is written.
  BindConverted(*db_, probe.get(), 1, value, KindOf(columns_[i].declType), columns_[i].name);
  probe.Step();
  buffer_[i] = ReadColumn(*db_, probe.get(), 0, KindOf(columns_[i].declType));
  dirty_[i] = true;
}

void Recordset::Edit() {
  RequireCurrent();
  if (!CanUpdate()) throw Error(Error::kNotUpdatable, "Database or object is read-only.");
  // The buffer starts as a copy of the current row, and Update writes only the fields set since.
  buffer_ = rows_[pos_].values;
  dirty_.assign(columns_.size(), false);
  mode_ = EditMode::Edit;
}

void Recordset::AddNew() {
  RequireOpen();
  if (!CanUpdate()) throw Error(Error::kNotUpdatable, "Database or object is read-only.");
  buffer_.assign(columns_.size(), Variant::MakeNull());
  dirty_.assign(columns_.size(), false);
  // An INTEGER key is filled in at once with one more than the table's largest value, or 1 for an
  // empty table, so keys 1, 2 and 7 give 8; it counts as set, so Update writes it.
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (!columns_[i].isKey) continue;
    Database::Work work(*db_, false);
    {
      Statement st(*db_, "SELECT COALESCE(MAX(" + QuoteName(columns_[i].name) + "), 0) + 1 FROM " + QuoteName(table_));
      st.Step();
      buffer_[i] = Variant::MakeInt(sqlite3_column_int64(st.get(), 0));
    }
    work.Done();
    dirty_[i] = true;
  }
  mode_ = EditMode::Add;
}

void Recordset::CancelUpdate() {
  mode_ = EditMode::None;
  buffer_.clear();
  dirty_.clear();
}

void Recordset::Update() {
  RequireOpen();
  if (mode_ == EditMode::None) throw Error(Error::kGeneral, "Update or CancelUpdate without AddNew or Edit.");
  std::vector<size_t> cols;
  for (size_t i = 0; i < columns_.size(); ++i)
    if (dirty_[i]) cols.push_back(i);
  // Written, and read back, in the encoding of the mark the file has now.
  Database::Work work(*db_, true);
  int64_t rowid = 0;
  // Edit writes only the changed fields, by row id; with none changed, no UPDATE runs, but the row
  // is still read back.
  if (mode_ == EditMode::Edit) {
    rowid = rows_[pos_].rowid;
    if (!cols.empty()) {
      std::string sql = "UPDATE " + QuoteName(table_) + " SET ";
      for (size_t k = 0; k < cols.size(); ++k) sql += (k ? ", " : "") + QuoteName(columns_[cols[k]].name) + " = ?";
      sql += " WHERE rowid = ?";
      Statement st(*db_, sql);
      for (size_t k = 0; k < cols.size(); ++k)
        BindConverted(*db_, st.get(), static_cast<int>(k + 1), buffer_[cols[k]], KindOf(columns_[cols[k]].declType),
                      columns_[cols[k]].name);
      sqlite3_bind_int64(st.get(), static_cast<int>(cols.size() + 1), rowid);
      st.Step();
    }
  } else {
    std::string sql = "INSERT INTO " + QuoteName(table_);
    // An insert with no field set lets the table fill every column with its defaults.
    if (cols.empty()) {
      sql += " DEFAULT VALUES";
    } else {
      std::string names, marks;
      for (size_t k = 0; k < cols.size(); ++k) {
        names += (k ? ", " : "") + QuoteName(columns_[cols[k]].name);
        marks += k ? ", ?" : "?";
      }
      sql += " (" + names + ") VALUES (" + marks + ")";
    }
    Statement st(*db_, sql);
    for (size_t k = 0; k < cols.size(); ++k)
      BindConverted(*db_, st.get(), static_cast<int>(k + 1), buffer_[cols[k]], KindOf(columns_[cols[k]].declType),
                    columns_[cols[k]].name);
    st.Step();
    // The new row id is taken before any other statement runs on this connection.
    rowid = sqlite3_last_insert_rowid(db_->Handle());
  }
  // Read the stored row back, with the defaults the table filled in.
  Statement back(*db_, "SELECT * FROM " + QuoteName(table_) + " WHERE rowid = ?");
  sqlite3_bind_int64(back.get(), 1, rowid);
  Row r;
  r.rowid = rowid;
  if (back.Step()) {
    const int n = sqlite3_column_count(back.get());
    r.values.assign(columns_.size(), Variant::MakeNull());
    // Columns are matched by name into a row as wide as columns_.
    for (int i = 0; i < n; ++i) {
      const int idx = FieldIndex(sqlite3_column_name(back.get(), i));
      if (idx >= 0) r.values[idx] = ReadColumn(*db_, back.get(), i, KindOf(columns_[idx].declType));
    }
  }
  // The read-back statement is reset before Done, so none is still stepping when the Work commits.
  back.Reset();
  work.Done();
  // The edited row replaces the current one; an added row goes at the end, where MoveLast finds
  // it.
  if (mode_ == EditMode::Edit) {
    rows_[pos_] = std::move(r);
  } else {
    // An appended row joins the end of the set; the current row stays.
    rows_.push_back(std::move(r));
  }
  CancelUpdate();
}

void Recordset::Delete() {
  RequireCurrent();
  if (!CanUpdate()) throw Error(Error::kNotUpdatable, "Database or object is read-only.");
  CancelUpdate();
  Database::Work work(*db_, true);
  {
    Statement st(*db_, "DELETE FROM " + QuoteName(table_) + " WHERE rowid = ?");
    sqlite3_bind_int64(st.get(), 1, rows_[pos_].rowid);
    st.Step();
  }
  work.Done();
  // The row is only marked here, so the other rows keep their positions. pos_ stays on the deleted
  // row until the next move, and GetFieldValue meanwhile reports no current record.
  rows_[pos_].deleted = true;
}

}  // namespace qv::dao
