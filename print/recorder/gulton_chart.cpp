// The recorder set up for one chart: the device first, then what the chart
// of its print type draws with. The device part knows none of the charts;
// each chart's set-up fills in the device's chart hooks.
#include "platform/trace/trace.h"
#include "print/recorder/gulton.h"

CGulton::CGulton(uint8_t model, int printType, int verticalKind, const TrackScale* trackScales, int scale,
                 int firstMarkValue, int direction) {
  OpenDevice(model, printType, verticalKind, scale, direction);
  switch (printType) {
    case kPrintPlot:
    case kPrintWaveform:
      qv::Trace(printType == kPrintPlot ? "\tType is PLOT\n" : "\tType is CBL\n");
      SetUpBand(printType);
      SetUpGrid(printType, trackScales, scale);
      break;
    case kPrintTeleviewer:
    case kPrintTest:
      qv::Trace(printType == kPrintTest ? "\tType is TEST\n" : "\tType is BHTV\n");
      SetUpTeleviewer();
      SetUpMarkNumbers(firstMarkValue);
      break;
    default:
      break;
  }
  qv::Trace("Printer Konstruktor completed\n");
}
