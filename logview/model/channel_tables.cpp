/*
 * Fills the Channel Display sheet's name and unit tables from curve records, and formats a value
 * for a sheet page.
 */
#include "logview/model/channel_tables.h"

#include <cmath>

#include "platform/text/cnum.h"

namespace qv::logview {

// A later record for the same channel overwrites an earlier one. Rows no record names keep their
// previous text.
void ChannelTables::Fill(const std::vector<CurveRecord>& curves, bool userFunction) {
  auto& n = userFunction ? userNames : names;
  auto& u = userFunction ? userUnits : units;
  for (const auto& c : curves) {
    if (c.physicalChannel < 1 || c.physicalChannel > kSheetChannels) continue;
    n[static_cast<size_t>(c.physicalChannel - 1)] = c.shortTitle;
    u[static_cast<size_t>(c.physicalChannel - 1)] = c.unit;
  }
}

// The raw six-channel page shows integers truncated toward zero: 2.9 gives "2". NaN, infinities
// and magnitudes of 9e18 or more give "0", which keeps the cast within long long. Every other page
// uses "%9.3f", so 2.5 gives "    2.500".
std::string FormatChannelValue(ChannelPage page, bool sixChannel, double value) {
  if (page == ChannelPage::kRaw && sixChannel) {
    if (!std::isfinite(value)) return "0";
    const double t = std::trunc(value);
    return qv::FormatC("%lld", static_cast<long long>(std::fabs(t) < 9e18 ? t : 0.0));
  }
  return qv::FormatC("%9.3f", value);
}

}  // namespace qv::logview
