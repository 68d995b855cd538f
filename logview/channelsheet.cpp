/*
 * Shows a channel window with tabs for raw, calibrated and, when a user function is active, user
 * function values. Setup builds the name and unit tables, and Create builds the window from them,
 * so Setup must come first. The display thread hands values to UpdateValues, which stores them
 * under a mutex and posts at most one pending ShowLatest to the GUI thread. ShowLatest then writes
 * the newest values into the pages.
 */
#include "logview/channelsheet.h"

#include <QGridLayout>
#include <QLabel>
#include <QTabWidget>

#include "platform/docview/gui_thread.h"
#include "platform/docview/qtext.h"
#include "platform/text/strings.h"
#include "sondedb/display.h"

namespace {
// Tab caption string ids, indexed by page number in the same order as the ChannelPage values that
// Create casts from 0, 1 and 2.
const unsigned kPageCaptions[] = {32423, 32424, 32425};
}  // namespace

CChannelPage::CChannelPage(qv::logview::ChannelPage kind, const qv::logview::ChannelTables& tables, QWidget* parent)
    : QWidget(parent), kind_(kind), six_(tables.sixChannel) {
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel("Data channel:", this), 0, 0, 1, 2);
  grid->addWidget(new QLabel("Current Value:", this), 0, 2);
  // The user function page takes its titles and units from the user tables, and the other pages
  // take theirs from the channel tables.
  const bool user = kind == qv::logview::ChannelPage::kUserFunction;
  const auto& names = user ? tables.userNames : tables.names;
  const auto& units = user ? tables.userUnits : tables.units;
  for (int i = 0; i < tables.Rows(); ++i) {
    grid->addWidget(new QLabel(QString("%1 -").arg(i + 1), this), i + 1, 0);
    // The channels' titles and units are the sonde database's texts.
    auto* name = new QLabel(qv::QStr(names[static_cast<size_t>(i)]), this);
    auto* value = new QLabel("0", this);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The raw page shows counts whatever the channel's unit.
    const bool raw = kind == qv::logview::ChannelPage::kRaw;
    auto* unit = new QLabel(raw ? QString("CPS") : qv::QStr(units[static_cast<size_t>(i)]), this);
    grid->addWidget(name, i + 1, 1);
    grid->addWidget(value, i + 1, 2);
    grid->addWidget(unit, i + 1, 3);
    names_.push_back(name);
    values_.push_back(value);
    units_.push_back(unit);
  }
}

// Reads one value for each row built, so values must hold at least that many.
void CChannelPage::ShowValues(const double* values) {
  for (size_t i = 0; i < values_.size(); ++i)
    values_[i]->setText(QString::fromStdString(qv::logview::FormatChannelValue(kind_, six_, values[i])));
}

QString CChannelPage::ValueText(int row) const {
  return values_.at(static_cast<size_t>(row))->text();
}
QString CChannelPage::NameText(int row) const {
  return names_.at(static_cast<size_t>(row))->text();
}
QString CChannelPage::UnitText(int row) const {
  return units_.at(static_cast<size_t>(row))->text();
}

CChannelSheet::CChannelSheet() = default;

CChannelSheet::~CChannelSheet() {
  Destroy();
}

void CChannelSheet::Setup(const std::vector<CurveRecord>& curves, bool sixChannel, bool withUserFunctions,
                          const std::string& sondeAbbreviation) {
  // The tables are reset first, so names from an earlier log never remain.
  tables_ = {};
  tables_.sixChannel = sixChannel;
  tables_.withUserFunctions = withUserFunctions;
  if (!withUserFunctions) {
    tables_.Fill(curves, false);
    return;
  }
  // With a user function the view's curves are its outputs; the channels
  // themselves are named after the sonde's own layout when it is known.
  TrackArray tracks;
  CurveArray sonde;
  // A result of 1 counts as the sonde's layout being loaded; any other result falls back to the
  // view's own curves for the channel names.
  if (qv::LoadDisplayParametersFromDatabase(&tracks, &sonde, sondeAbbreviation, "") == 1) {
    std::vector<CurveRecord> records;
    for (const auto& c : sonde)
      if (c) records.push_back(*c);
    tables_.Fill(records, false);
  } else {
    tables_.Fill(curves, false);
  }
  // The second fill stores the view's curves as the user function rows.
  tables_.Fill(curves, true);
}

void CChannelSheet::Create(QWidget* parent) {
  if (HasWindow()) return;
  window_ = new QTabWidget(parent);
  window_->setWindowFlags(Qt::Tool);
  // Closing the window deletes it along with its pages.
  window_->setAttribute(Qt::WA_DeleteOnClose);
  window_->setWindowTitle(qv::QStr(qv::LoadString(32422)));
  const int pages = tables_.withUserFunctions ? 3 : 2;
  pages_ = {};
  for (int i = 0; i < pages; ++i) {
    auto* page = new CChannelPage(static_cast<qv::logview::ChannelPage>(i), tables_, window_);
    window_->addTab(page, qv::QStr(qv::LoadString(kPageCaptions[i])));
    pages_[static_cast<size_t>(i)] = page;
  }
  window_->show();
}

void CChannelSheet::Destroy() {
  if (window_) delete window_.data();
  pages_ = {};
}

CChannelPage* CChannelSheet::Page(qv::logview::ChannelPage page) const {
  return HasWindow() ? pages_[static_cast<size_t>(page)] : nullptr;
}

// Each non-null source replaces its page's stored values; a null one leaves that page's earlier
// values. queued_ keeps one post pending at a time: three reports before the event loop runs give
// one ShowLatest, which shows the third report's values.
void CChannelSheet::UpdateValues(const double* raw, const double* calibrated, const double* user) {
  std::lock_guard lock(mutex_);
  const double* src[3] = {raw, calibrated, user};
  for (size_t p = 0; p < 3; ++p)
    if (src[p]) std::copy(src[p], src[p] + qv::logview::kSheetChannels, latest_[p].begin());
  hasUser_ = user != nullptr;
  if (queued_) return;
  queued_ = true;
  // Coalesced: however often the display thread reports, the window takes the
  // newest values once per turn of the event loop.
  qv::PostToGui(self_, [this] { ShowLatest(); });
}

void CChannelSheet::ShowLatest() {
  std::array<std::array<double, qv::logview::kSheetChannels>, 3> values;
  bool user;
  {
    std::lock_guard lock(mutex_);
    values = latest_;
    user = hasUser_;
    // queued_ is cleared while the lock is held, so a report arriving after the copy posts again
    // rather than being lost.
    queued_ = false;
  }
  if (!HasWindow()) return;
  for (size_t p = 0; p < 3; ++p) {
    // The user page is skipped when the latest report had no user values, so it keeps its last
    // shown numbers.
    if (!pages_[p] || (p == 2 && !user)) continue;
    pages_[p]->ShowValues(values[p].data());
  }
}
