#include "printer_error.h"

#include <QCoreApplication>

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

// The text of a box naming LOG and, when known, a count of ROWS.
std::string LogBoxText(unsigned id, const std::string& log, std::optional<std::size_t> rows) {
  return rows ? qv::FormatC(qv::LoadString(id).c_str(), log.c_str(), static_cast<unsigned long long>(*rows))
              : qv::FormatC(qv::LoadString(id).c_str(), log.c_str());
}

void PostLogBox(unsigned id, const std::string& log, std::optional<std::size_t> rows) {
  PostStopBox(id, LogBoxText(id, log, rows));
}

}  // namespace

int PrinterErrorThread(QObject*) {
  PostStopBox(kStrPrinterCommunicationError, qv::LoadString(kStrPrinterCommunicationError));
  return 1;
}

void ChartRowsMissingError(const std::string& log, std::optional<std::size_t> rows, bool pastBound) {
  const unsigned id = pastBound && rows ? kStrChartRowsPastBound
                      : rows            ? kStrChartRowsGivenUp
                                        : kStrChartRowsGivenUpUncounted;
  PostLogBox(id, log, rows);
}

void ChartEndWaitsError(const std::string& log) {
  PostLogBox(kStrChartEndWaits, log, std::nullopt);
}

void ChartEndLostError(const std::string& log, std::optional<std::size_t> rows, bool told) {
  PostLogBox(!rows ? kStrChartEndLostUncounted : told ? kStrChartEndLostMore : kStrChartEndLost, log, rows);
}

void ChartEndLostAtExitError(const std::string& log, std::optional<std::size_t> rows, bool told) {
  const unsigned id = !rows  ? kStrChartEndLostAtExitUncounted
                      : told ? kStrChartEndLostAtExitMore
                             : kStrChartEndLostAtExit;
  qv::Beep(0);
  qv::ShowMessageText(id, LogBoxText(id, log, rows), qv::MB_OK | qv::MB_ICONSTOP,
                      qv::LoadString(kStrPrinterErrorCaption));
}
