#include "printer_error.h"

#include <QCoreApplication>
#include <algorithm>

#include "platform/docview/gui_thread.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"

namespace {

// The box is posted rather than shown here, so that a display thread that
// lost its recorder never waits for the user; it is shown even when the
// window has gone meanwhile.
void PostStopBox(unsigned id, std::string text) {
  qv::PostToGui(QCoreApplication::instance(), [id, text = std::move(text)] {
    qv::Beep(0);
    qv::ShowMessageText(id, text, qv::MB_OK | qv::MB_ICONSTOP, qv::LoadString(kStrPrinterErrorCaption));
  });
}

}  // namespace

int PrinterErrorThread(QObject*) {
  PostStopBox(kStrPrinterCommunicationError, qv::LoadString(kStrPrinterCommunicationError));
  return 1;
}

namespace {

// A count of bytes as the box says it: bytes up to ten kilobytes, then
// kilobytes.
std::string SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kKilo = 1024;
  if (bytes < 10 * kKilo)
    return qv::FormatC(qv::LoadString(kStrChartBytes).c_str(), static_cast<unsigned long long>(bytes));
  return qv::FormatC(qv::LoadString(kStrChartKilobytes).c_str(),
                     static_cast<unsigned long long>((bytes + kKilo / 2) / kKilo));
}

}  // namespace

std::string ChartRestText(const std::string& log, const ChartRest& rest, unsigned* id) {
  auto say = [](unsigned text, auto... args) { return qv::FormatC(qv::LoadString(text).c_str(), args...); };
  const auto gaps = static_cast<unsigned long long>(rest.gapRows);
  if (rest.end == ChartRest::End::kPrinted) {
    // The rest went out whole: only gaps the log left can be missing.
    if (rest.gapRows == 0) return {};
    if (id) *id = kStrChartRowsPastBound;
    return say(kStrChartRowsPastBound, log.c_str(), gaps);
  }
  const unsigned lead = rest.end == ChartRest::End::kPortIdle ? kStrChartRestPortIdle
                        : rest.end == ChartRest::End::kFailed ? kStrChartRestFailed
                                                              : kStrChartRestProgramEnds;
  if (id) *id = lead;
  const std::size_t lost = std::min(rest.rowsLost, rest.rowsAtStop);
  std::string text = say(lead, log.c_str());
  text += " " + say(kStrChartRestTaken, SizeText(rest.bytesTaken).c_str(),
                    static_cast<unsigned long long>(rest.rowsAtStop - lost),
                    static_cast<unsigned long long>(rest.rowsAtStop));
  text += " " + (lost > 0 ? say(kStrChartRestLacksRows, static_cast<unsigned long long>(lost))
                          : qv::LoadString(kStrChartRestLacksEnd));
  if (rest.gapRows > 0) text += " " + say(kStrChartRestGaps, gaps);
  return text;
}

void ChartRestError(const std::string& log, const ChartRest& rest, bool now) {
  unsigned id = 0;
  std::string text = ChartRestText(log, rest, &id);
  if (text.empty()) return;
  if (!now) {
    PostStopBox(id, std::move(text));
    return;
  }
  qv::Beep(0);
  qv::ShowMessageText(id, text, qv::MB_OK | qv::MB_ICONSTOP, qv::LoadString(kStrPrinterErrorCaption));
}
