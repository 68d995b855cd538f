/*
 * Finds, opens, converts and compacts the sonde database file in the user's sonde database folder,
 * and wraps its transactions and recordset fields for callers. Most calls catch dao::Error, report
 * it with ShowDatabaseError or a trace line, and answer 0, null or an empty string, so a caller
 * need only check the result. Field values leave as text through VariantToString and come in
 * through SetFieldString or SetFieldDouble. Each call looks the file up afresh through
 * GetSondeDatabasePath, where a missing file shows as an empty path.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/device_services.h"
#include "platform/files/paths.h"
#include "platform/profile/profile.h"
#include "platform/text/codepage.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "platform/trace/trace.h"
#include "sondedb/sondedb.h"

namespace qv {

namespace {
// An empty path counts as absent without asking the file system.
bool Exists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

std::string SondeDbFolder() {
  return UserSondeDbFolder();
}

// Exchanges two files' names; the compacted copy becomes the live file and
// the previous live file is kept as the copy.
bool SwapFiles(const std::string& a, const std::string& b) {
  // RENAME_EXCHANGE swaps both names in one call. When that call fails, three plain renames
  // through A's ".swap" name do the same, and a failed second rename moves A back.
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
  const std::string tmp = a + ".swap";
  if (rename(a.c_str(), tmp.c_str()) != 0) return false;
  if (rename(b.c_str(), a.c_str()) != 0) {
    rename(tmp.c_str(), a.c_str());
    return false;
  }
  return rename(tmp.c_str(), b.c_str()) == 0;
}
}  // namespace

void GetSondeDatabasePath(std::string& out) {
  // An empty result means no quorva.db exists in the folder.
  const std::string path = FindFileNoCase(JoinPath(SondeDbFolder(), "quorva.db"));
  out = Exists(path) ? path : std::string();
}

// Null when the file is missing, when opening throws, or when the database is not open afterwards.
std::unique_ptr<SondeDatabase> OpenSondeDatabase() {
  std::string path;
  GetSondeDatabasePath(path);
  if (path.empty()) return nullptr;
  auto db = std::make_unique<SondeDatabase>();
  try {
    db->Open(path);
  } catch (const dao::Error&) {
    return nullptr;
  }
  return db->IsOpen() ? std::move(db) : nullptr;
}

void ConvertSondeDatabaseTexts() {
  constexpr unsigned kStrConverted = 37220, kStrWesternCodePage = 37221, kStrJapaneseCodePage = 37222;
  std::string path;
  GetSondeDatabasePath(path);
  if (path.empty()) return;
  SondeDatabase db;
  dao::Database::TextConversion c;
  try {
    db.Open(path);
    c = db.ConvertTextsToUtf8();
  } catch (const dao::Error& e) {
    // Every lookup meets a database that cannot be opened, and says so.
    Trace("sonde database: %s", e.what());
    return;
  }
  db.Close();
  using Outcome = dao::Database::TextConversion::Outcome;
  // Only a conversion reported as done raises a box; busy or failed leaves a trace line, and any
  // other outcome passes silently.
  if (c.outcome == Outcome::kConverted) {
    const std::string codePage =
        LoadString(c.codePage == kCodePageJapanese ? kStrJapaneseCodePage : kStrWesternCodePage);
    // The box names the file, the code page its texts came from, the copy kept of the old file,
    // and the file again.
    ShowMessageText(kStrConverted,
                    MarkFileNames(FormatC(LoadString(kStrConverted).c_str(), path.c_str(), codePage.c_str(),
                                          c.keptCopy.c_str(), path.c_str())),
                    MB_OK | MB_ICONINFORMATION);
  } else if (c.outcome == Outcome::kBusy || c.outcome == Outcome::kFailed) {
    // Left as it was: read and written in its code page, as its mark says,
    // and converted at a later start.
    Trace("sonde database: not converted to UTF-8 (%s)", c.failure.c_str());
  }
}

void CloseSondeDatabase(std::unique_ptr<SondeDatabase>& db) {
  if (!db) return;
  db->Close();
  db.reset();
}

int BeginDatabaseTransaction(SondeDatabase* db) {
  // Returns 0 without a message when the database cannot update or cannot transact.
  if (!db || !db->IsOpen() || !db->CanUpdate() || !db->CanTransact()) return 0;
  try {
    db->BeginTrans();
  } catch (const dao::Error& e) {
    ShowDatabaseError(&e);
    return 0;
  }
  return 1;
}

int EndDatabaseTransaction(SondeDatabase* db, int commit) {
  if (!db || !db->IsOpen()) return 0;
  try {
    if (commit) db->CommitTrans();
    else db->Rollback();
  } catch (const dao::Error& e) {
    ShowDatabaseError(&e);
    // A commit that throws is followed by a rollback whose own error is dropped; the result is 0
    // either way.
    if (commit) {
      try {
        db->Rollback();
      } catch (const dao::Error&) {
      }
    }
    return 0;
  }
  return 1;
}

int CompactSondeDatabase() {
  // The compacted copy is built beside the live file, and after the swap this name holds the
  // previous file.
  const std::string copy = JoinPath(SondeDbFolder(), "compact.db");
  std::string path;
  GetSondeDatabasePath(path);
  SondeDatabase db;
  try {
    if (path.empty()) throw dao::Error(dao::Error::kGeneral, "Could not find the sonde database.");
    // Alone on the file for the whole operation: this fails while anyone
    // else has it open.
    db.Open(path, true);
    db.CheckIntegrity();
    if (Exists(copy)) {
      // A copy left from earlier is removed only when the user agrees; cancelling returns 1, as on
      // success.
      if (ShowMessageBox(LoadString(32069), "", MB_OKCANCEL) != IDOK) return 1;
      if (unlink(copy.c_str()) != 0) {
        ShowLastError(errno);
        return 0;
      }
    }
    db.CompactInto(copy);
    if (!SwapFiles(path, copy)) {
      ShowLastError(errno);
      return 0;
    }
  } catch (const dao::Error& e) {
    ShowDatabaseError(&e);
    return 0;
  }
  return 1;
}

// Returns 0 for a null recordset (with a message), for an empty one, or on an error. With rows,
// the count is read again after a move to the last row and back, and that second count is returned
// with the cursor on the first row.
int CountRecords(SondeRecordset* rs) {
  if (!rs) {
    ShowMessageBox(LoadString(32119), "", MB_OK);
    return 0;
  }
  try {
    int n = static_cast<int>(rs->GetRecordCount());
    if (n > 0) {
      rs->MoveLast();
      rs->MoveFirst();
      n = static_cast<int>(rs->GetRecordCount());
    }
    return n;
  } catch (const dao::Error& e) {
    ShowDatabaseError(&e);
    return 0;
  }
}

// Null gives an empty string, integers print with %d, and floats with %f, so 2.5 becomes
// "2.500000".
std::string VariantToString(const dao::Variant& v) {
  using dao::VarType;
  switch (v.type) {
    case VarType::Null:
      return {};
    case VarType::Int16:
    case VarType::Int32:
    case VarType::Byte:
      return FormatC("%d", static_cast<int>(v.i));
    case VarType::Single:
    case VarType::Double:
      return FormatC("%f", v.d);
    case VarType::Date: {
      // The date format is a loaded string. Without one, or when the result does not fit the
      // 128-byte buffer (strftime then returns 0), the date comes out empty.
      const std::string fmt = LoadFileString(32419);
      if (fmt.empty()) return {};
      std::tm tm{};
      tm.tm_year = v.date.year - 1900;
      tm.tm_mon = v.date.month - 1;
      tm.tm_mday = v.date.day;
      tm.tm_hour = v.date.hour;
      tm.tm_min = v.date.minute;
      tm.tm_sec = v.date.second;
      char buf[128];
      const size_t n = strftime(buf, sizeof buf, fmt.c_str(), &tm);
      return std::string(buf, n);
    }
    case VarType::Text:
      return v.s;
    case VarType::Bool:
      return v.i ? "TRUE" : "FALSE";
    case VarType::Empty:
      break;
  }
  // Empty, and any type not handled above, ends here with a warning box.
  ShowMessageBox(LoadString(32338), "", MB_OK | MB_ICONEXCLAMATION);
  return {};
}

std::string GetFieldString(SondeRecordset* rs, std::string_view column) {
  if (!rs) return {};
  try {
    return VariantToString(rs->GetFieldValue(column));
  } catch (const dao::Error& e) {
    ShowDatabaseError(&e);
    return {};
  }
}

int SetFieldString(SondeRecordset* rs, std::string_view column, const char* text) {
  if (!rs || !rs->IsOpen()) return 0;
  // A null text leaves the field as it was and still counts as success; errors from SetFieldValue
  // are not caught here.
  if (!text) return 1;
  rs->SetFieldValue(column, dao::Variant::MakeText(text));
  return 1;
}

int SetFieldDouble(SondeRecordset* rs, std::string_view column, double value) {
  if (!rs || !rs->IsOpen()) return 0;
  rs->SetFieldValue(column, dao::Variant::MakeDouble(value));
  return 1;
}

std::string SondeQuery(const std::string& abbreviation, const std::string& serial) {
  // Values are quoted by dao::Quote, and an empty serial matches every serial of the abbreviation.
  std::string sql = "SELECT * FROM SONDE WHERE ABBREVIATION=" + dao::Quote(abbreviation);
  if (!serial.empty()) sql += " AND SERIALNUMBER=" + dao::Quote(serial);
  return sql;
}

// Errors thrown by Open reach the caller.
std::unique_ptr<SondeRecordset> OpenQuery(SondeDatabase* db, const std::string& sql, bool readOnly) {
  auto rs = std::make_unique<SondeRecordset>(db);
  rs->Open(sql, readOnly);
  return rs;
}

}  // namespace qv
