/*
 * Fills a combo box with a sonde's user function names, and moves a channel filter's width and
 * type between the filter and its dialog controls, where the scroll bar holds half the odd width.
 */
#include "logdoc/replayui/setup_panels.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollBar>

#include "logdoc/newlog/new_log.h"
#include "platform/docview/qtext.h"
#include "platform/text/cnum.h"

void FillUserFunctionCombo(const std::string& sonde, QComboBox* list, std::vector<std::string>* paths) {
  // ListUserFunctions runs even when list is null.
  const std::vector<std::string> names = qv::ListUserFunctions(sonde, paths);
  if (!list) return;
  list->clear();
  for (const std::string& name : names) list->addItem(qv::QStr(name));
}

void ShowFilterEntry(const ChannelFilter& filter, QComboBox* type, QScrollBar* strength, QLabel* width) {
  width->setText(qv::QStr(qv::FormatC("%d", filter.FilterWidth)));
  {
    // Keeps setRange and setValue from emitting valueChanged.
    const QSignalBlocker block(strength);
    strength->setRange(0, kMaxFilterSpin);
    // Width 7 gives 3, and StoreFilterEntry turns 3 back into 7; an even width 6 also gives 2,
    // which stores back as 5.
    strength->setValue((filter.FilterWidth - 1) / 2);
  }
  type->setCurrentIndex(filter.FilterType);
}

void StoreFilterEntry(ChannelFilter& filter, const QComboBox* type, const QScrollBar* strength) {
  filter.FilterWidth = 2 * strength->value() + 1;
  // Index -1 (no selection) leaves the stored type unchanged.
  if (type->currentIndex() >= 0) filter.FilterType = static_cast<std::uint8_t>(type->currentIndex());
}
