/*
 * Keeps the byte bound given to charts made from now on, and hands chart trace lines to the
 * platform trace.
 */
#include "logview/chart_hold.h"

#include "platform/trace/trace.h"

namespace qv::logview {

namespace {
std::atomic<std::size_t> g_holdBytes{kChartHoldBytes};
}  // namespace

void SetChartHoldBytes(std::size_t bytes) {
  // Zero restores the default bound rather than setting a bound of zero.
  g_holdBytes = bytes ? bytes : kChartHoldBytes;
}

std::size_t ChartHoldBytes() {
  return g_holdBytes;
}

void TraceChart(const char* text) {
  qv::Trace("%s", text);
}

}  // namespace qv::logview
