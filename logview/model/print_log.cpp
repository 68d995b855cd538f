/*
 * Provides the default PrintableLog::ProcessPrintRecords, which reads or seeks a single record and
 * processes it for print.
 */
#include "logview/model/print_log.h"

#include <algorithm>

namespace qv::logview {

int PrintableLog::ProcessPrintRecords(const PrintRecordRun& run, PrintRecordBlock* out) {
  out->count = 0;
  if (run.count < 1) return 0;
  if (run.byDepth) {
    if (run.firstDepth > run.endDepth) return 0;
    SeekReplay(run.firstDepth);
  } else if (run.stopsAtDepth && run.firstDepth >= run.stopDepth) {
    return 0;
  } else if (!ReadReplayRecord()) {
    return 0;
  }
  const std::span<const double> row = ProcessPrintRecord(run.givenOffsets);
  out->Reserve(1);
  // The row is cut to the block's 16 entries, and the record's minute mark is left clear.
  out->width = static_cast<int>(std::min<std::size_t>(row.size(), PrintRecordBlock::kWidth));
  std::copy_n(row.begin(), out->width, out->values.begin());
  out->marks[0] = 0;
  return out->count = 1;
}

}  // namespace qv::logview
