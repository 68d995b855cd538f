/*
 * Fills Qt combo boxes from sonde-database lookups. Each reader returns ComboItem pairs, and each
 * pair becomes one entry: the text passes through QStr and the number is stored as qlonglong item
 * data.
 */
#include "sondedb/combo/combo.h"

#include <QComboBox>

#include "platform/docview/qtext.h"
#include "sondedb/acquisition.h"
#include "sondedb/lookups.h"

namespace qv {

// Database texts are in the file code page, as the widgets' decoder reads them.
int FillComboFromTable(QComboBox* combo, const std::string& table) {
  if (!combo) return 0;
  std::vector<ComboItem> items;
  ReadComboItems(table, items);
  for (const auto& item : items) combo->addItem(QStr(item.text), QVariant::fromValue<qlonglong>(item.data));
  // Returns 1 only when at least one item was read. Entries already in the box are kept, whereas
  // FillSondeComboBox clears the box first.
  return items.empty() ? 0 : 1;
}

void FillSondeComboBox(QComboBox* combo, int t1, int t2, int t3, int t4, int t5, int t6) {
  if (!combo) return;
  combo->clear();
  const int types[6] = {t1, t2, t3, t4, t5, t6};
  std::vector<ComboItem> items;
  ReadSondeList(types, items);
  for (const auto& item : items) combo->addItem(QStr(item.text), QVariant::fromValue<qlonglong>(item.data));
}

}  // namespace qv
