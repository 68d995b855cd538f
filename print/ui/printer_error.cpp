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

}  // namespace

int PrinterErrorThread(QObject*) {
  PostStopBox(kStrPrinterCommunicationError, qv::LoadString(kStrPrinterCommunicationError));
  return 1;
}

void ChartRowsMissingError(const std::string& log, std::optional<std::size_t> rows, bool pastBound) {
  const unsigned id = pastBound && rows ? kStrChartRowsPastBound
                      : rows            ? kStrChartRowsGivenUp
                                        : kStrChartRowsGivenUpUncounted;
  PostStopBox(id, rows ? qv::FormatC(qv::LoadString(id).c_str(), log.c_str(), static_cast<unsigned long long>(*rows))
                       : qv::FormatC(qv::LoadString(id).c_str(), log.c_str()));
}
