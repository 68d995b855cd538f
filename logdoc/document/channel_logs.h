// The six- and twelve-channel logs: the device read of each, the data-file
// record, the checks of every record (depth jump, winch direction, minute
// mark), the calibration, the user function and the record processing that
// hands one row of values per record to the sink.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "logdoc/document/log_engine.h"
#include "logdoc/engine/channel_processor.h"
#include "logdoc/replay/replay_reader.h"
#include "userfunc/user_function_library.h"

namespace qv {

// What the six- and twelve-channel logs share.
class ChannelLogEngine : public LogEngine {
 public:
  ~ChannelLogEngine() override;

  // The processing of the log (after InitialiseLog).
  ChannelProcessor* Processor() { return processor_.get(); }
  const ChannelProcessor* Processor() const { return processor_.get(); }
  CalibrationSet& Calibration() { return calibration_; }
  // The calibration records when there are any (the print's calibration
  // table), else null.
  const CalibrationArray* GetCalibrationArray() const;
  int SondeLength() const { return sondeLength_; }
  int SondeLengthSteps() const { return sondeLengthSteps_; }
  bool UserFunctionOn() const { return userFunctionOn_; }
  ReplayReader* Reader() { return reader_.get(); }
  const ReplayReader* Reader() const { return reader_.get(); }
  // The newest raw, calibrated and user-function values (twelve each) for the
  // channel display; any thread.
  void LatestValues(double* raw, double* calibrated, double* user) const;

  int WriteCalibrationHeader() override;
  bool RewindReplay() override;
  bool OpenReplayReader() override;
  void CloseReplayReader() override;
  bool ProcessRecord(bool forPrint) override;
  void FlushProcessing(bool onRecordThread) override;
  void FinishProcessing() override;
  std::uint64_t OwedRows() const override;
  bool ProcessingBehind() const override { return liveBehind_; }
  void BeginProcessingRun(const std::string& file, bool chart) override;
  std::vector<RowsNotShown> TakeRowsNotShown() override;
  void EndProcessing() override;
  // The most records the live processing holds waiting for the user function
  // (tests make it small; 0 restores the default).
  void SetProcessingQueueLimit(std::size_t records);
  // The processing's delay run out with empty records from LASTDEPTH on;
  // NEXT, when given, is asked before each of them and ends the run-out with
  // false.
  void ProcessTail(RecordStamp stamp, int lastDepth, const std::function<bool()>& next = {});
  // Every record read so far has been through the processing (a live log
  // with a user function processes apart from reading; tests wait for it).
  bool ProcessingCaughtUp();
  // The records holding no reading the processing takes after the log's last
  // until its most delayed entry has handed out its last reading.
  virtual int TailRows() const;
  void ApplyFilters() override;
  // Page printing: the current record through the processing with the
  // printout's channel offsets (channel i written at row 51 + givenOffsets[7 +
  // i]), or by the log's own rule when none are given (empty); the print
  // value row, indexed by physical channel - 1, valid until the next record
  // is processed.
  std::span<const double> ProcessPrintRecord(std::span<const int> givenOffsets);
  // The same row into OUT (at most its size); the count written. The print
  // leaves the newest values of the channel display as they were.
  std::size_t ProcessPrintRecord(std::span<const int> givenOffsets, std::span<double> out);
  // Page printing, reading on: up to MAX of the next records read and
  // processed for print at once, as ReadReplayRecord, TakeMinuteMark and
  // ProcessPrintRecord would one by one, where the log can take them so:
  // record k's row at OUT + k * STRIDE (*WIDTH entries), its minute mark at
  // MARKS[k]. The records taken; 0 when the next record goes the one-by-one
  // way (a user function, a live log, no run of records in the file).
  virtual std::size_t ProcessPrintRun(std::span<const int> /*givenOffsets*/, std::size_t /*max*/, double* /*out*/,
                                      std::size_t /*stride*/, std::uint8_t* /*marks*/, std::size_t* /*width*/) {
    return 0;
  }

 protected:
  ChannelLogEngine(std::size_t fileRecordSize, std::string ext, int toolKind, int channels);
  bool InitialiseTool(int mode) override;
  // One record through the processor (with a printout's offsets when given);
  // the row handed on.
  virtual std::span<const double> Process(const RecordStamp& stamp,
                                          const std::optional<std::span<const int>>& printOffsets) = 0;
  // A record that holds no reading (no channel, every count 0) through the
  // processing: it carries the values still in the delay out of it. Empty
  // where the log has no such processing.
  virtual std::span<const double> ProcessEmpty(const RecordStamp& /*stamp*/) { return {}; }
  // The depth and time of a replayed record into STAMP (filled in place: a
  // stamp handed back by value costs a stall at every record).
  virtual void ReplayStamp(RecordStamp* stamp) const = 0;
  // A live log with a user function processes its records on a thread of
  // their own: the record's copy taken on the acquisition thread, and that
  // copy through the processor.
  struct RecordCopy {
    SixChannelPacket six{};
    TwelveChannelRecord twelve{};
    SonicPacket sonic{};
    std::vector<std::int16_t> samples;  // the sonic record's waveforms
  };
  virtual void CopyRecord(RecordCopy* /*copy*/) const {}
  virtual std::span<const double> ProcessCopy(const RecordCopy& /*copy*/, const RecordStamp& /*stamp*/) { return {}; }
  // The processing thread: one copied record through the processing, and its
  // row to the sink.
  virtual void ProcessQueued(const RecordCopy& copy, const RecordStamp& stamp);
  // The acquisition thread: the current record, already recorded, handed to
  // the processing thread of a live log with a user function; false when
  // that thread could not be started (the caller processes it itself).
  bool QueueLiveRecord();
  // A replayed record's stamp, and whether it held a reading.
  void ReplayedStamp(RecordStamp* stamp) const;
  // Whether the record last read held a reading: a replay's records past the
  // end of its data only carry the last values out of the delay.
  bool LastRecordHeldReading() const;
  // The filters the GUI thread changed, into the processing (looked at first:
  // the hand-over is built only when there is something to hand).
  void TakeFilterChanges();
  // Record thread, before a record is processed: the filter tables the GUI
  // thread changed since the last record, handed to SET (nothing when none
  // changed).
  void TakeChangedFilters(
      const std::function<void(const std::array<ChannelSetting, 16>&, const std::array<OutputFilter, 16>&)>& set);
  // Who loads the user-function library (which exports it must have).
  virtual UserFunctionCaller UserCaller() const { return UserFunctionCaller::kChannelDocument; }
  UserFunctionLibrary& UserLibrary() { return userLibrary_; }
  std::string TakeUserFunctionFailure() override;
  void GiveUpOwedRows() override;
  // The processing thread, after rows were given up: the delay windows hold
  // nothing of them, so no later row shows them.
  virtual void ClearProcessing();
  // Hands a row to the sink with SHOW unless the processing has ended
  // (EndProcessing): a thread left behind never reaches a sink that has gone.
  // Nor does a row of the processing thread that was given up while it was
  // being computed.
  template <class Show>
  void ToSink(Show show) {
    std::lock_guard<std::mutex> lock(sinkGate_);
    if (!sinkClosed_ && !liveRowGivenUp_.load(std::memory_order_relaxed)) show();
  }
  // The thread that processes records, before a record meets the user
  // function: the library's Init (and what RunUserInit adds) once after a
  // load or a rewind. Loading and rewinding happen on the GUI thread, which
  // never runs user code.
  void TakeUserInit();
  virtual void RunUserInit();
  // Record thread: the newest values for LatestValues.
  void SetLatestValues(const std::array<double, 12>& raw, const std::array<double, 12>& calibrated,
                       const std::array<double, 12>& user);
  // ROW to the sink as the view shows it.
  virtual void ShowRow(std::span<const double> row);
  std::uint64_t replayIndex_ = 0;  // records read since the replay began

 private:
  // The current record through the processing; the row it gives. A record
  // processed for a printout is no newest value of the log's display.
  std::span<const double> RunProcessing(const std::optional<std::span<const int>>& printOffsets, bool printing = false);
  // The live record's depth (header units) and time.
  RecordStamp LiveStamp() const;
  // The live processing thread: reading the unit and storing its records
  // never wait for the user function, nor does a stop. Its queue is bounded;
  // once a run's record finds no room, the rest of that run is in the file
  // all the same but not shown (shown rows would follow the last one queued
  // without a gap, at the wrong depths): the readings queued are carried out
  // of the delay, and the display and the chart end there. It lives as long
  // as the log (EndProcessing ends it), so a run started while it still
  // works through the last one queues behind it.
  struct QueuedRecord {
    RecordCopy record;
    RecordStamp stamp;
    // The end of a run as the record thread saw it: the delay's last
    // readings are carried out from LASTDEPTH on.
    bool tail = false;
    int lastDepth = 0;
    std::uint64_t rows = 1;  // the rows it gives the sink
  };
  static constexpr std::size_t kLiveQueueLimit = 4096;
  // A run as the processing took its records, for the rows whose outputs
  // were not shown: rows are numbered from the first one queued.
  struct LiveRun {
    std::string file;  // the data file of its records; empty for a test run
    bool chart = false;
    std::uint64_t first = 0;    // the number of its first row
    std::uint64_t records = 0;  // records read, queued or not
    std::uint64_t queued = 0;   // records queued
    RecordStamp last;           // the last one queued
    bool full = false;          // a record found no room: nothing more of the run is queued
    bool ended = false;
    bool counted = false;
    std::uint64_t notShown = 0;  // once counted
  };
  // liveMutex_ held: the run the next record belongs to.
  LiveRun& CurrentRun();
  // liveMutex_ held: the rows of RUN whose outputs are not shown once the
  // processing has handed out its rows up to DONE: every record read past
  // the last one whose outputs all left the delay.
  void CountRowsNotShown(LiveRun& run, std::uint64_t done) const;
  // liveMutex_ held: the delay's run-out after the readings queued, from the
  // depth LASTDEPTH (header units) on.
  void QueueRunOut(const RecordStamp& stamp, int lastDepth);
  int LiveProcessingBody();
  mutable std::mutex liveMutex_;
  std::condition_variable liveCv_;
  std::deque<QueuedRecord> liveQueue_;
  std::size_t liveQueueLimit_ = kLiveQueueLimit;
  std::deque<LiveRun> liveRuns_;         // oldest first, until TakeRowsNotShown
  bool liveQuit_ = false;                // EndProcessing: drop everything and end
  std::atomic<bool> liveBehind_{false};  // the current run fell a whole queue behind
  bool liveBusy_ = false;                // a record is being processed
  bool liveClear_ = false;               // rows were given up since the last processed one
  // Rows counted from the first: handed to the thread, given (or dropped)
  // by it, handed before the last stop, and given up.
  std::uint64_t liveQueued_ = 0;
  std::uint64_t liveDone_ = 0;
  std::uint64_t liveOwed_ = 0;
  std::uint64_t liveDropped_ = 0;
  // The rows of the record being processed, and whether it was given up
  // meanwhile.
  std::uint64_t liveBusyStart_ = 0, liveBusyEnd_ = 0;
  std::atomic<bool> liveRowGivenUp_{false};
  std::unique_ptr<Thread> liveThread_;
  std::mutex sinkGate_;
  bool sinkClosed_ = false;

  const int channels_;
  std::unique_ptr<ChannelProcessor> processor_;
  CalibrationSet calibration_;
  UserFunctionLibrary userLibrary_;
  bool userFunctionOn_ = false;
  std::atomic<bool> userInitPending_{false};  // Init is due before the next record
  std::unique_ptr<ReplayReader> reader_;
  int sondeLength_ = 0;
  int sondeLengthSteps_ = 0;
  // Filters the GUI thread changed, taken by the record thread at its next record.
  std::mutex filterMutex_;
  std::atomic<bool> filtersChanged_{false};
  std::array<ChannelSetting, 16> newChannelFilters_{};
  std::array<OutputFilter, 16> newOutputFilters_{};
  mutable std::mutex latestMutex_;
  std::array<double, 12> raw_{}, calibrated_{}, user_{};
  std::array<double, 16> printValues_{};  // the print value row
};

// The six-channel log: GetSonde6ChannelPacket, 14-byte .LOG records.
class SixChannelEngine : public ChannelLogEngine {
 public:
  SixChannelEngine();
  ~SixChannelEngine() override { Shutdown(); }
  const SixChannelPacket& Packet() const { return packet_; }
  bool ReadReplayRecord() override;
  bool SeekReplay(int depth) override;
  // Runs of records straight from the replay reader's block.
  std::size_t ProcessPrintRun(std::span<const int> givenOffsets, std::size_t max, double* out, std::size_t stride,
                              std::uint8_t* marks, std::size_t* width) override;

 protected:
  std::uint32_t ReadPacket(int passThrough) override;
  void EncodeFileRecord(std::span<std::uint8_t> out) const override;
  bool HoldsRecords() const override { return true; }
  void SwapHeldRecord() override { std::swap(packet_, heldPacket_); }
  std::span<const double> Process(const RecordStamp& stamp,
                                  const std::optional<std::span<const int>>& printOffsets) override;
  std::span<const double> ProcessEmpty(const RecordStamp& stamp) override;
  void ReplayStamp(RecordStamp* stamp) const override;
  void CopyRecord(RecordCopy* copy) const override { copy->six = packet_; }
  std::span<const double> ProcessCopy(const RecordCopy& copy, const RecordStamp& stamp) override;

 private:
  SixChannelPacket packet_{};
  SixChannelPacket heldPacket_{};
};

// The twelve-channel log: GetTwelve, 64-byte .LGX records carrying their
// depth in header units.
class TwelveChannelEngine : public ChannelLogEngine {
 public:
  TwelveChannelEngine();
  ~TwelveChannelEngine() override { Shutdown(); }
  const TwelveChannelRecord& Record() const { return record_; }
  bool ReadReplayRecord() override;
  bool SeekReplay(int depth) override;

 protected:
  bool InitialiseTool(int mode) override;
  std::uint32_t ReadPacket(int passThrough) override;
  // The depth becomes header units here, from the unit's count in the
  // current record, which itself is never changed: it is scaled exactly once.
  void EncodeFileRecord(std::span<std::uint8_t> out) const override;
  bool HoldsRecords() const override { return true; }
  void SwapHeldRecord() override { std::swap(record_, heldRecord_); }
  std::span<const double> Process(const RecordStamp& stamp,
                                  const std::optional<std::span<const int>>& printOffsets) override;
  std::span<const double> ProcessEmpty(const RecordStamp& stamp) override;
  void ReplayStamp(RecordStamp* stamp) const override;
  void CopyRecord(RecordCopy* copy) const override { copy->twelve = record_; }
  std::span<const double> ProcessCopy(const RecordCopy& copy, const RecordStamp& stamp) override;

 private:
  TwelveChannelRecord record_{};
  TwelveChannelRecord heldRecord_{};
};

}  // namespace qv
