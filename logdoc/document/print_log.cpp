#include "logdoc/document/print_log.h"

namespace qv {

bool EnginePrintLog::StartPrintReplay(curveview::PrintReplayWindow* window) {
  ReplayReader* reader = engine_.Reader();
  if (!reader) return false;
  // Read on past the data until the most delayed channel has handed out its
  // last reading: the page ends with the log, not the processing's delay short.
  const ChannelProcessor* processing = engine_.Processor();
  reader->SetPrinting(true, processing ? processing->LongestDelay() : 0);
  engine_.RewindReplay();
  window->upward = reader->IsUpward();
  window->minDepth = reader->GetMinDepth();
  window->maxDepth = reader->GetMaxDepth();
  return reader->IsOpen();
}

void EnginePrintLog::SetPrintDepthWindow(int depthOffset) {
  if (ReplayReader* reader = engine_.Reader()) reader->SetDepthWindow(depthOffset, 0);
}

void EnginePrintLog::EndPrintReplay() {
  // The replay goes on over the window the user chose, from its start.
  engine_.OpenReplayReader();
  engine_.RewindReplay();
  if (ReplayReader* reader = engine_.Reader()) reader->SetPrinting(false);
}

}  // namespace qv
