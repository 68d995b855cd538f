/*
 * Both commands open the sonde database and let the user pick in the selection dialog, which reads
 * a recordset on it. Once the database is open, it is closed on every path. The editor then runs
 * its sheet inside a transaction, while the selection copies the picked record into the
 * current-sonde globals.
 */
#include "sondedb/ui/sondedb_commands.h"

#include <QDialog>
#include <memory>

#include "core/globals.h"
#include "core/ui/dialog_runner.h"
#include "platform/text/msgbox.h"
#include "sondedb/sondedb.h"
#include "sondedb/ui/sonde_select.h"
#include "sondedb/ui/sonde_sheet.h"

namespace qv {
namespace {
constexpr unsigned kStrOpenFailed = 32211;
constexpr unsigned kStrNoAccess = 32091;
}  // namespace

void RunSondeDatabaseEditor(QWidget* parent) {
  std::unique_ptr<SondeDatabase> db = OpenSondeDatabase();
  if (!db) {
    ShowMessageId(kStrOpenFailed);
    return;
  }
  {
    auto rs = std::make_unique<SondeRecordset>(db.get());
    CSondeSelect select(rs.get(), parent);
    if (qv::RunDialog(select) == QDialog::Accepted) {
      if (!BeginDatabaseTransaction(db.get())) {
        ShowMessageId(kStrNoAccess);
      } else {
        CSondeDBSheet sheet;
        sheet.m_pDatabase = db.get();
        sheet.m_pRecordset = rs.get();
        const bool ok = qv::RunDialog(sheet) == QDialog::Accepted;
        // Passes 1 when the sheet was accepted, otherwise 0; if ending the transaction fails, the
        // user is told there is no access.
        if (!EndDatabaseTransaction(db.get(), ok ? 1 : 0)) ShowMessageId(kStrNoAccess);
      }
    }
  }
  CloseSondeDatabase(db);
}

bool RunSondeSelection(QWidget* parent) {
  std::unique_ptr<SondeDatabase> db = OpenSondeDatabase();
  if (!db) {
    ShowMessageId(kStrOpenFailed);
    return false;
  }
  bool chosen = false;
  {
    auto rs = std::make_unique<SondeRecordset>(db.get());
    CSondeSelect select(rs.get(), parent);
    if (qv::RunDialog(select) == QDialog::Accepted) {
      try {
        // Fields are read only when exactly one record is selected; an empty abbreviation leaves
        // both globals unchanged.
        if (rs->IsOpen() && CountRecords(rs.get()) == 1) {
          const std::string abbreviation = GetFieldString(rs.get(), "Abbreviation");
          if (!abbreviation.empty()) {
            g_strCurrentSonde = abbreviation;
            g_strSondeSerialNo = GetFieldString(rs.get(), "SerialNumber");
          }
        }
        // True whenever the dialog was accepted and nothing threw, even if no record was copied.
        chosen = true;
      } catch (const dao::Error&) {
        ShowMessageId(kStrNoAccess);
      }
    }
  }
  CloseSondeDatabase(db);
  return chosen;
}

}  // namespace qv
