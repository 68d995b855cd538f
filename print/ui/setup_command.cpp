/*
 * Registers the real-time printer set-up command, which builds and initialises the dialog on the
 * active window and then hands it to RUN or shows it modally.
 */
#include "print/ui/setup_command.h"

#include <QApplication>

#include "core/frame_tools.h"
#include "print/ui/setup_prn.h"

namespace qv {

void InstallRealTimePrinterSetup(PrinterSetupRunner run) {
  Tools().realTimePrinterSetup = [run = std::move(run)] {
    CSetupPrn dialog(QApplication::activeWindow());
    dialog.EnsureInitialised();
    if (run)
      run(dialog);
    else
      dialog.exec();
  };
}

}  // namespace qv
