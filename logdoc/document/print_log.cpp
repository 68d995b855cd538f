#include "logdoc/document/print_log.h"

#include <algorithm>

namespace qv {

bool EnginePrintLog::StartPrintReplay(qv::logview::PrintReplayWindow* window) {
  ReplayReader* reader = engine_.Reader();
  if (!reader) return false;
  // Read on past the data until the most delayed channel has handed out its
  // last reading: the page ends with the log, not the processing's delay short.
  reader->SetPrinting(true, engine_.TailRows());
  engine_.RewindReplay();
  window->upward = reader->IsUpward();
  window->minDepth = reader->GetMinDepth();
  window->maxDepth = reader->GetMaxDepth();
  return reader->IsOpen();
}

void EnginePrintLog::SetPrintDepthWindow(int depthOffset) {
  if (ReplayReader* reader = engine_.Reader()) reader->SetDepthWindow(depthOffset, 0);
}

int EnginePrintLog::ProcessPrintRecords(const qv::logview::PrintRecordRun& run, qv::logview::PrintRecordBlock* out) {
  out->count = 0;
  if (run.count < 1) return 0;
  out->Reserve(run.count);
  constexpr auto kWidth = static_cast<std::size_t>(qv::logview::PrintRecordBlock::kWidth);
  static_assert(kWidth == 16);
  // A user function is called for the whole block at once, after its
  // records have been read.
  ChannelProcessor* processing = engine_.Processor();
  const bool held = processing != nullptr && processing->CanHoldUserFunction();
  if (held) processing->HoldUserFunction(true);
  long long depth = run.firstDepth;
  for (int k = 0; k < run.count; ++k, depth += run.step) {
    if (!run.byDepth && !held) {
      // Read on: a run of records at once where the log can take them so.
      auto room = static_cast<std::size_t>(run.count - k);
      if (run.stopsAtDepth) {
        if (depth >= run.stopDepth) break;
        if (run.step > 0)
          room =
              std::min<std::size_t>(room, static_cast<std::size_t>((run.stopDepth - depth + run.step - 1) / run.step));
      }
      std::size_t width = 0;
      const std::size_t n =
          engine_.ProcessPrintRun(run.givenOffsets, room, out->values.data() + static_cast<std::size_t>(k) * kWidth,
                                  kWidth, out->marks.data() + k, &width);
      if (n > 0) {
        out->width = static_cast<int>(width);
        out->count = k + static_cast<int>(n);
        k += static_cast<int>(n) - 1;
        depth += static_cast<long long>(run.step) * static_cast<long long>(n - 1);
        continue;
      }
    }
    if (run.byDepth) {
      if (depth > run.endDepth) break;
      engine_.SeekReplay(static_cast<int>(depth));
    } else if ((run.stopsAtDepth && depth >= run.stopDepth) || !engine_.ReadReplayRecord()) {
      break;
    }
    // Each record's minute mark goes with it: the rows made from the block
    // place it.
    out->marks[static_cast<std::size_t>(k)] = engine_.TakeMinuteMark() ? 1 : 0;
    const std::span<double, kWidth> row(out->values.data() + static_cast<std::size_t>(k) * kWidth, kWidth);
    out->width = static_cast<int>(engine_.ProcessPrintRecord(run.givenOffsets, row));
    out->count = k + 1;
  }
  if (held) {
    processing->HoldUserFunction(false);
    if (processing->ReleaseHeld(out->values.data(), kWidth, ChannelProcessor::kMaxChannels) > 0)
      out->width = ChannelProcessor::kMaxChannels;
  }
  return out->count;
}

void EnginePrintLog::EndPrintReplay() {
  // The replay goes on over the window the user chose, from its start.
  engine_.OpenReplayReader();
  engine_.RewindReplay();
  if (ReplayReader* reader = engine_.Reader()) reader->SetPrinting(false);
}

}  // namespace qv
