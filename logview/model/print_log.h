// What the curve view's page printing needs of its log document besides the
// display: the well information and chain, and a replay of the log's files
// that it reads and processes itself, record by record, with the printout's
// channel offsets.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "header/header_info.h"
#include "sondedb/records/records.h"

namespace qv::logview {

// The reader's view of the file being printed.
struct PrintReplayWindow {
  bool upward = false;  // recorded logging up
  int minDepth = 0;
  int maxDepth = 0;
};

// A run of records a printout asks for, one depth step apart from firstDepth.
struct PrintRecordRun {
  int count = 0;  // at most this many
  int firstDepth = 0;
  int step = 0;
  // Each record sought at its depth (a log recorded up, printed from its top)
  // while the depth is at most endDepth; otherwise read on from the reader,
  // ending before a depth at or past stopDepth when stopsAtDepth.
  bool byDepth = false;
  int endDepth = 0;
  bool stopsAtDepth = false;
  int stopDepth = 0;
  std::span<const int> givenOffsets;  // as ProcessPrintRecord takes them
};

// Records processed for print: each one's print value row (entries past its
// width hold no value) and whether it began a new minute (a log that leaves
// its minute mark to the document gives none here).
struct PrintRecordBlock {
  static constexpr int kWidth = 16;  // room in a row; width entries are used
  int count = 0;
  int width = 0;
  std::vector<double> values;  // record k's row at k * kWidth
  std::vector<std::uint8_t> marks;
  void Reserve(int records) {
    values.resize(static_cast<std::size_t>(records) * kWidth);
    marks.resize(static_cast<std::size_t>(records));
  }
  std::span<const double> Row(int k) const {
    return {values.data() + static_cast<std::size_t>(k) * kWidth, static_cast<std::size_t>(width)};
  }
};

class PrintableLog {
 public:
  virtual ~PrintableLog() = default;

  virtual int LogState() const = 0;
  // A log acquired from the unit (its files are printed once replayed).
  virtual bool IsLive() const = 0;

  virtual bool FollowChain() const = 0;
  virtual int ReplayEndDepth() const = 0;
  virtual const HeaderInfo* PrintHeader() const = 0;
  virtual const TrailerText* PrintTrailer() const = 0;
  // The current data file (folder, name and extension).
  virtual std::string DataPath() const = 0;
  // The log's calibration records, or null without any.
  virtual const CalibrationArray* Calibrations() const = 0;
  // Writes the well information; 1 moves on to the next file of the chain
  // (false when there is none), 2 goes back to the first file.
  virtual bool SaveWellInfo(int mode) = 0;
  // A new replay reader over the current file and the replay window.
  virtual bool ReopenReplay() = 0;
  // The reader in printing mode, rewound with the processing cleared; false
  // without a reader.
  virtual bool StartPrintReplay(PrintReplayWindow* window) = 0;
  // The reader's depth window moved by the given offset (logs recorded up).
  virtual void SetPrintDepthWindow(int depthOffset) = 0;
  virtual bool ReadReplayRecord() = 0;
  virtual bool SeekReplay(int depth) = 0;
  // The current record processed for print with the given offsets (none:
  // empty, the log's own alignment): the print value row by physical
  // channel - 1.
  virtual std::span<const double> ProcessPrintRecord(std::span<const int> givenOffsets) = 0;
  // Records of RUN read (or sought) and processed for print into OUT, as
  // ReadReplayRecord or SeekReplay and ProcessPrintRecord would one by one;
  // fewer when the data or the depth ends. This one takes a single record: a
  // log whose print state lies beside its values (what a view's rows take
  // from the current record) is read no further than the rows made.
  virtual int ProcessPrintRecords(const PrintRecordRun& run, PrintRecordBlock* out);
  // After the job: a fresh reader at the start of the replay window, out of
  // printing mode.
  virtual void EndPrintReplay() = 0;
};

}  // namespace qv::logview
