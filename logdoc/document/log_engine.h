// The acquisition engine of one log, free of widgets: the log state, the
// recording chain, the acquisition thread, the writer (through
// RecordPipeline), the display pump, the header, well information and
// calibration of the log. A log document of the framework owns one engine of
// its tool (SixChannelEngine, TwelveChannelEngine) and drives it; tests drive
// it headless.
//
// How a document drives it (every call on the GUI thread unless it says
// otherwise):
//   1. Construct the tool engine, fill Setup() (paths, sonde, log mode, step,
//      logging-mode block, filters, calibration and user-function choices),
//      Header() and Trailer(); set the record sink (the curve view) and the
//      callbacks.
//   2. InitialiseLog(1 live / 0 replay, tool kind, poll period): loads the
//      calibration and the user function, sizes the windows and, live, puts
//      the unit into monitor mode. (The monitor thread is the document's.)
//   3. StartLogging(0) records, StartLogging(1000) runs a test that records
//      nothing; ResumeWriter() after REC as the bars do (the writer of a
//      recording runs from its start; the call is kept for the callers).
//   4. Call PumpDisplay() from a timer (about every 40 ms) while the document
//      lives, or when the wake callback asks: it lets the view take the new
//      rows, hands the bars their values, and carries out a stop that a
//      worker asked for (an error), showing its message. No worker touches a
//      widget or waits for the GUI thread; the header the first record
//      completes goes to the disk with the first records, on the writer
//      (RecordingCommit), never from the pump.
//   5. StopLogging(4) pauses, StopLogging(99) stops for good, StopLogging(2)
//      stops for a close. After an error stop (type 3) the callbacks'
//      stopped(3) tells the document to close itself.
//
// The sound hand-over: full halves are queued for the writer (never a pulse
// that a busy writer misses); a writer that falls behind by the whole queue
// stops the log with an error instead of dropping records; a stop ends the
// acquisition and joins it, then the writer writes every queued record and
// the partial half and is joined; no thread is killed; a failed write stops
// the log with "Can not write to destination file." and keeps what was
// written. Each recording starts with an empty buffer, so a test run or an
// earlier file never leaks records into a recording.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "devices/tbdevice/tbdevice.h"
#include "header/header_info.h"
#include "header/section_access.h"
#include "header/user_function_ini.h"
#include "logdoc/acquisition/record_pipeline.h"
#include "logdoc/monitor/log_speed.h"
#include "platform/files/log_name_lock.h"
#include "platform/sync/sync.h"
#include "sondedb/records/records.h"

namespace qv {

class ReplayReader;
class ProfileFile;
class ReplacedLog;
class RecordingCommit;
class HeaderWriteOrder;

// The log state, one value read by every thread of the log.
enum LogState : int {
  kStateReady = -1,      // replay ready; a live log before its first recording
  kStateRunning = 0,     // acquiring, testing or replaying
  kStateLastBuffer = 1,  // the writer writes the last buffer
  kStateStop = 2,        // every loop ends at its next pass
  kStateError = 3,       // stopped after an error
  kStatePaused = 4,      // logging paused
  kStateStoppedForGood = 99,
};

// StartLogging modes.
inline constexpr int kStartRecord = 0;
inline constexpr int kStartTest = 1000;

// Where the values of every record go: the curve view, through the document.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // Record thread (acquisition or replay): one row of values per record.
  virtual void AddSample(std::span<const double> values) = 0;
  // Record thread, first record of a run: where the display starts (header units).
  virtual void SetDisplayDepth(int /*depth*/) {}
  // GUI thread, at StartLogging: the curves start again.
  virtual void ResetCurves(bool /*restart*/) {}
  // GUI thread, from PumpDisplay: the view takes the rows AddSample queued.
  virtual void UpdateDisplay() {}
  // GUI thread, with every header write: the channel sections; 1 on success.
  virtual int WriteChannelHeader() { return 1; }
  // GUI thread: the chart recorder (mode as the documents pass it).
  virtual void StartRealtimePrint(int /*mode*/) {}
  virtual void StopRealtimePrint(int /*mode*/) {}
};

// What the bars show, handed over by PumpDisplay after new data.
struct LogStatus {
  int state = kStateReady;
  int elapsedMs = 0;  // time of the newest record
  int depth = 0;      // header units (depth count x 50 or 10)
  int logSpeed = 0;   // header units per minute
  int tension = 0;
  std::uint8_t analog[2] = {0, 0};
  int receiverStatus = -1;
  std::uint64_t records = 0;  // records of the current recording
};

// The rows of a stopped run whose outputs the processing did not show (a
// user function that fell behind): the run's last ROWS records.
struct RowsNotShown {
  std::string file;    // the data file that holds the run's records; empty when nothing was recorded
  bool chart = false;  // a real-time chart took the run's rows
  std::uint64_t rows = 0;
};

struct LogEngineCallbacks {
  // From any thread, coalesced: there is work for PumpDisplay.
  std::function<void()> wake;
  // GUI thread, from PumpDisplay.
  std::function<void(const LogStatus&)> status;
  // GUI thread: the engine stopped the log itself (type 3 after an error or
  // a failed start); the document closes. It comes last in PumpDisplay and
  // StartLogging, but the document must not destroy the engine inside the
  // call: it closes through a queued call of its own.
  std::function<void(int type)> stopped;
  // GUI thread, at the end of a recording: the trailer text dialog over a copy
  // of the four lines and the first file's header; true when it closed with
  // OK. Without it the lines count as accepted.
  std::function<bool(TrailerText& lines, const std::string& firstHeaderFile)> trailerDialog;
};

// The engine's sense of time. The acquisition loop paces itself with sleep
// (which returns true when stop was signalled); today gives the header dates.
// Tests put both on virtual time.
struct LogClock {
  std::function<bool(std::uint32_t ms, Event& stop)> sleep;
  std::function<std::uint32_t()> tick;
  std::function<std::time_t()> today;
};

// What the creator of a log (the new-log wizard, the replay settings) fills in
// before InitialiseLog.
struct LogSetup {
  // Folder and name of the first data file, ending in a dot ("D/WELL.").
  std::string pathStem;
  // The user chose to overwrite the log already at pathStem; without it a
  // first recording never empties a file there but takes the next free name.
  bool overwriteExisting = false;
  int logMode = 10;         // 10 time, 11 up, 12 down
  int sampleInterval = 10;  // sent to the unit by a live InitialiseLog
  int depthStep = 10;       // header units per record
  bool imperial = false;    // the log's depth unit is feet
  int depthScale = 100;     // 1:N of the display
  std::string sondeAbbreviation;
  std::string sondeSerialNo;
  // The unit's logging mode of a recording: communication standard, tool
  // type, depth step in device units (or the time step), LogMode.
  LoggingModeBlock loggingMode{};
  std::array<ChannelFilter, kFilterTableSize> channelFilters{};
  std::array<UserFunctionFilter, kUserFunctionFilterTableSize> userFunctionFilters{};
  bool calibration = false;
  bool calibrationFromHeader = false;
  std::string calibrationFile;
  bool userFunction = false;
  std::string userLibrary;
  bool realtimePrint = false;
  int replayStartDepth = 0;
  int replayEndDepth = 0;
};

class LogEngine {
 public:
  LogEngine(std::size_t fileRecordSize, std::string dataFileExt, int toolKind);
  virtual ~LogEngine();
  LogEngine(const LogEngine&) = delete;
  LogEngine& operator=(const LogEngine&) = delete;

  // ---- set-up (GUI thread, before InitialiseLog)
  LogSetup& Setup() { return setup_; }
  const LogSetup& Setup() const { return setup_; }
  // The header record. While a recording runs the acquisition thread writes
  // its first record's LogMode, start depth, start time, step and depth unit
  // into it holding HeaderLock().
  HeaderInfo& Header() { return header_; }
  const HeaderInfo& Header() const { return header_; }
  std::mutex& HeaderLock() { return headerMutex_; }
  TrailerText& Trailer() { return trailer_; }
  // Copies of the header record and the trailer text as they stand (either
  // may be null), for output that prints them while the log goes on.
  void CopyHeaderTexts(HeaderInfo* header, TrailerText* trailer);
  // Stops the log and ends its threads, waiting for them at most the
  // acquisition join limit in all. False when a thread is still inside a
  // device call by then: it is told it was given up and leaves as soon as
  // that call returns, touching nothing beyond the engine, which its owner
  // must then never destroy (CLogDoc leaves it allocated). The most derived
  // engine calls it first in its destructor, so that no thread calls into a
  // part already gone.
  bool Shutdown();
  // A thread of the log (its replay's too) that did not end within its join
  // limit and reaches the engine: kept until Shutdown, which gives it up with
  // the acquisition thread's.
  void RetireThread(std::unique_ptr<Thread> thread) { retired_.push_back(std::move(thread)); }
  // How long a stop or Shutdown waits for the acquisition thread (tests
  // shorten it; 0 restores the default).
  void SetJoinLimit(std::uint32_t ms);
  // Whether a thread of the log (one a stop left behind, or the disk worker
  // of a REC given up, too) still runs.
  bool ThreadsRunning() const;
  void SetSink(RecordSink* sink) { sink_ = sink; }
  RecordSink* Sink() const { return sink_; }
  void SetCallbacks(LogEngineCallbacks callbacks) { callbacks_ = std::move(callbacks); }
  // Called on the GUI thread in a live InitialiseLog once the unit is in
  // monitor mode and before the tool's part, which may ask the user
  // something: whoever shows the depth starts watching it.
  void SetMonitoringStarted(std::function<void()> started) { monitoringStarted_ = std::move(started); }
  void SetClock(LogClock clock);
  // The document's speed state, shared with its monitor thread; the engine
  // keeps its own without one.
  void SetLogSpeed(LogSpeed* speed) { speed_ = speed ? speed : &ownSpeed_; }
  // Bounds of the hand-over: records per half and halves the writer may fall
  // behind (tests make them small).
  void SetBuffering(std::size_t recordsPerHalf, std::size_t maxQueuedHalves);
  RecordPipeline& Pipeline() { return *pipeline_; }

  // ---- life of a log (GUI thread)
  // mode 1 live, 0 replay. Live: the unit's logging off, the sample interval,
  // monitor mode. Then the tool's part (windows, calibration, user
  // function). False after a failure it has reported; the log stays usable.
  virtual bool InitialiseLog(int mode, int pollPeriodMs);
  // Returns 1 when the log runs, 0 after a failure it has reported.
  virtual int StartLogging(int mode);
  int ResumeWriter();
  int SuspendWriter();
  // type 2 close, 3 error, 4 pause, 99 stop for good. 1, or 0 when the unit
  // could not be switched (reported). A second stop finds nothing to stop.
  int StopLogging(int type);
  // Whether a header write left to a disk that stopped answering has yet to
  // reach it; once false, nothing writes that header until the next call.
  bool HeaderWritePending() const;
  // Runs the display pump once (see the top of this file).
  void PumpDisplay();

  // ---- state
  int State() const { return state_.load(); }
  // A worker met an error and asked for a stop that PumpDisplay has not
  // carried out yet.
  bool StopRequested() const;
  bool IsLive() const { return live_; }
  bool IsTestMode() const { return testMode_.load(); }
  int ToolKind() const { return toolKind_; }
  int ChainIndex() const { return chainIndex_; }
  const std::string& PathStem() const { return pathStem_; }
  std::string DataFilePath() const { return pathStem_ + dataFileExt_; }
  std::string HeaderFilePath() const;
  const std::string& DataFileExt() const { return dataFileExt_; }
  const std::string& FirstFile() const { return firstFile_; }
  const std::string& ChainTo() const { return chainTo_; }
  // The document's title: the current stem without its dot.
  std::string Title() const;
  int PollPeriod() const { return pollPeriod_; }
  // The period of the acquisition loop from now on (ms).
  void SetPollPeriod(int ms) { pollPeriod_ = ms; }
  int DisplayDepthOffset() const { return displayDepthOffset_; }
  bool Monitoring() const { return monitoring_.load(); }
  void SetMonitoring(bool on) { monitoring_ = on; }
  // A sonde command was sent now: a second status byte of the next records
  // reads "Sonde command in progress..." for up to 300000 ms.
  void MarkSondeCommandSent();
  LogStatus Status() const;
  // Depth (counts) and time (ms) of the newest record read.
  int Depth() const { return depth_.load(); }
  int Time() const { return time_.load(); }
  // Takes the flag set by a record that starts a new minute.
  // Looked at before it is taken: a print asks at every row, and most rows
  // find no mark.
  bool TakeMinuteMark() { return minuteMark_.load(std::memory_order_relaxed) && minuteMark_.exchange(false); }
  // 50 with the system depth unit imperial, else 10.
  static int DepthFactor();
  // One count of the depth counter in thousandths of the depth unit: 50 of
  // a foot, else 10 of a metre.
  static int DepthFactor(bool imperial);

  // ---- header, well information and calibration
  // The log's header; ASTEMPLATE: its well information becomes the template
  // of the next live log too.
  int WriteHeader(bool asTemplate = true);
  virtual int WriteCalibrationHeader() { return 1; }
  // Writes the calibration of `set` into the log's header when the log is
  // calibrated (a replay first asks before it overwrites the header's own).
  int WriteCalibrationHeaderFrom(const CalibrationSet& set);
  // 0 this file, 1 the next file of the chain, 2 the first file.
  // Whether the engine may write the files of the log named STEM: it holds
  // that name (as the recording, or for a stopped log's last writes), or
  // takes it now for them, or the file system keeps no locks. False, with a
  // box that says the log is in use, when another program holds it.
  bool HoldNameForWrites(const std::string& stem);
  // GUI thread: lets the names of namesWriting_ go once nothing more is
  // written to them (no trailer to ask or write, no header owed or on its
  // way). As the log closes (GIVEN_UP) what is owed is given up, and a
  // header step still on its way keeps the names until it has ended: its
  // worker lets them go then.
  void LetWrittenNamesGo(bool givenUp = false);
  int SaveWellInfo(int mode);
  // The header record's well information into the template of the next live
  // log, on a header worker (waited for as a header is).
  void WriteTemplateAway();
  int LoadHeaderCalibration(CalibrationSet* set);
  int LoadCalibrationFile(CalibrationSet* set);

  // ---- replay records (replay thread or GUI thread; the loop is the document's)
  virtual bool ReadReplayRecord() { return false; }
  virtual bool RewindReplay() { return false; }
  virtual bool SeekReplay(int /*depth*/) { return false; }
  // A new reader over the current data file and the setup's replay window
  // (after SaveWellInfo moved along the chain); false when it did not open.
  virtual bool OpenReplayReader() { return false; }
  virtual void CloseReplayReader() {}
  // The replay control's hold on the log: its state, and a record it read
  // and processed (the display pump then hands it on).
  void SetReplayState(int state) { state_ = state; }
  void NoteReplayRecord() {
    ++newData_;
    Wake();
  }
  // Record thread: the current record into the recording (nothing while
  // testing or replaying) and through the processing.
  bool StoreRecord();
  virtual bool ProcessRecord(bool forPrint) = 0;
  // At the end of a live run, under the record lock: what the processing
  // still holds of the run's last records goes to the sink, so that the view
  // and the chart show every channel to its last reading. ONRECORDTHREAD:
  // called by the ending record thread (a log whose processing calls user
  // code does it there), else by the stop on the user-interface thread.
  virtual void FlushProcessing(bool /*onRecordThread*/) {}
  // At the end of a live run, after the acquisition thread: a processing that
  // runs apart from it is told the run has ended. What it still owes the sink
  // (the run's outputs, from a user function slower than the unit) it hands
  // on in the background: the stop never waits for user code.
  virtual void FinishProcessing() {}
  // Any thread: the rows such a processing still owes the sink from runs
  // that have stopped.
  virtual std::uint64_t OwedRows() const { return 0; }
  // Any thread: the processing of the run going on fell a whole queue behind
  // the unit, and shows nothing more of the run (the sonde bar says so).
  virtual bool ProcessingBehind() const { return false; }
  // GUI thread, under the record lock as a run begins (a test run, a
  // recording, a test run turning into a recording): the records from now
  // on belong to a run whose records FILE holds (empty: nothing is recorded)
  // and whose rows a real-time chart takes when CHART.
  virtual void BeginProcessingRun(const std::string& /*file*/, bool /*chart*/) {}
  // GUI thread, once nothing is owed from the stopped runs (their rows are
  // with the sink or given up): each stopped run that has rows whose outputs
  // were not shown, oldest first. The stopped runs are forgotten.
  virtual std::vector<RowsNotShown> TakeRowsNotShown() { return {}; }
  // GUI thread, before the sink goes (the log closes) and in Shutdown:
  // nothing of the processing reaches the sink any more, what it owes is
  // dropped and its thread ends, waited for at most the join limit (it is
  // then at most inside one user-function call).
  virtual void EndProcessing() {}
  // GUI thread: the set-up's filter tables changed; the processing takes them
  // from its next record.
  virtual void ApplyFilters() {}

 protected:
  // Once after the log's user function failed (its host crashed, ended or
  // did not return): what the user is told; empty otherwise.
  virtual std::string TakeUserFunctionFailure() { return {}; }
  // GUI thread: the rows still owed are given up; none of them reaches the sink.
  virtual void GiveUpOwedRows() {}
  // Any thread: the display pump runs soon on the GUI thread.
  void Wake();
  std::uint32_t JoinLimit() const { return joinLimitMs_; }
  // Shutdown gave the log's threads up: they leave at once.
  bool Abandoned() const { return abandoned_; }
  // Acquisition thread, DeviceMutex held: one device read into the current
  // record; the status word (17 for a record against the logging direction).
  virtual std::uint32_t ReadPacket(int passThrough) = 0;
  // The current record as a data-file record of fileRecordSize bytes.
  virtual void EncodeFileRecord(std::span<std::uint8_t> out) const = 0;
  // A depth log's first record is held until the next record shows the way
  // the sonde moves (see AcquisitionThread): an engine that can keep a second
  // record swaps its current record with the held one here.
  virtual bool HoldsRecords() const { return false; }
  virtual void SwapHeldRecord() {}
  // The tool's part of InitialiseLog.
  virtual bool InitialiseTool(int mode) = 0;
  // The first record of a run was read: the tool may reset per-run state.
  virtual void StartRun() {}
  // The data file(s) of a new recording at stem ("D/WELL."); a tool whose
  // records go to two files in lock-step opens both. HOW says whether a file
  // already at the name is emptied (the user chose to overwrite that log) or
  // refused. False, with errno set, when they could not be opened (nothing of
  // them is left behind).
  virtual bool OpenDataFiles(const std::string& stem, WriteOpen how);
  // After the recording's last record reached the files.
  virtual void CloseDataFiles() {}
  // A recording that stayed empty: its data files (DataFilePaths) go.
  void RemoveDataFiles(const std::string& stem);
  // The data files a recording of the log named STEM makes, in the order
  // the user reads them.
  virtual std::vector<std::string> DataFilePaths(const std::string& stem) const { return {stem + dataFileExt_}; }
  // Those files as a box names them, quoted each ("A', 'B": the box's text
  // quotes the first and the last).
  std::string DataFilesNamed(const std::string& stem) const;

  AnalogStatusBlock* AnalogStatus() { return &analog_; }
  // A read that takes no status block (twelve channels, sonic): the record
  // carries the analog status and tension of its own status request, which
  // the bars show while it logs.
  void TakeRecordStatus(std::int32_t analog1, std::int32_t analog2, std::int32_t analog3, std::int32_t tension) {
    analog_.status1 = static_cast<std::uint8_t>(analog1);
    analog_.status2 = static_cast<std::uint8_t>(analog2);
    analog_.status3 = static_cast<std::uint8_t>(analog3);
    analog_.zero = 0;
    analog_.tension = static_cast<std::int16_t>(tension);
  }
  void SetDepthAndTime(int depth, int time) {
    depth_ = depth;
    time_ = time;
  }
  void SetMinuteMark() { minuteMark_ = true; }
  int LastDepth() const { return lastDepth_; }
  void SetLastDepth(int d) { lastDepth_ = d; }
  int ComputeLogSpeed(int depth, int time) { return speed_->Compute(depth, time); }
  void SetLastMinute(int m) { lastMinute_ = m; }
  // True when TIMEMS (the record's time) lies in another minute than the
  // last record's: that minute becomes the last and the minute mark is set.
  bool StartsNewMinute(int timeMs);
  // The replay reader over the log's data file, its window and its header.
  std::unique_ptr<ReplayReader> MakeReplayReader();
  void SetDisplayDepthOffset(int d) { displayDepthOffset_ = d; }
  int LogType() const { return logType_; }
  // The sonde length in centimetres: from the sonde database for a live log
  // (mode 1), from the log's header for a replay; 0 when neither gives one.
  int SondeLengthCentimetres(int mode) const;
  // Kind 2 message-line text of the depth check.
  void ReportDepthCheck(int jump);
  // The checks every delivered record makes (depth jump, speed, direction);
  // returns the status word to hand on (17 against the logging direction).
  std::uint32_t CheckRecord(std::uint32_t word, int depth, int time);
  void SetReceiverStatus(int word) { receiverStatus_ = word; }

 private:
  int AcquisitionThread(Event& stop);
  // recordMutex_ held: the current record (or the held one) into the
  // recording and the processing; the first of a run fixes the header's start.
  bool TakeRecord(bool held);
  int StopLocked(int type);
  // The steps of a stop (stopMutex_ held). The acquisition thread ends (or
  // is left to finish in its device call), the held first record and the
  // processing's last readings are taken, and what the processing still
  // owes is left to the background.
  void EndAcquisition();
  // The writer writes every record and the data files close; the log's
  // state becomes TYPE. False when no recording was open. *DISKGONE: the
  // writer was given up (the disk does not answer).
  bool CloseRecordingFiles(int type, bool* diskGone);
  // The recording just closed is kept (true), or, with nothing recorded,
  // removed with its header and the log it was to replace put back. Sets up
  // the trailer of the stop.
  bool SettleRecording(bool diskGone);
  // The recording that recorded nothing goes, its header too, and the log it
  // was to replace is back (*BACK). False when the disk did not answer
  // within the writer's silence limit: a worker finishes it once it does.
  bool DropUnrecordedLog(bool* back);
  // The one box of a log stopped by a full disk, whose data file DATA kept
  // records (KEPT) or none, and whose header the disk may still owe; PAUSED:
  // the full disk paused the log (REC goes on in the chain's next file).
  void TellDiskFull(const std::string& data, bool kept, bool paused);
  // The sonde bar's line while records wait for the disk a second or more
  // (empty otherwise): how many, how long, and when the log stops for it.
  std::string RecordsWaitLine() const;
  // The header's end depth placed at the last record the data file holds,
  // as its replay places it (GUI thread, the writer ended).
  void EndAtLastRecordInFile();
  // Whether the log this recording replaces is still set aside: the
  // writer has not put the new log's first record, header and folder on the
  // disk (GUI thread, once the writer failed or ended).
  bool NewLogUnproven() const;
  // The unit out of logging mode: powered off after an error, else back to
  // monitoring. 1 when it answered.
  int ReturnUnitToMonitoring(int type, bool unitGone);
  // The first trailer line of a stop: the header's end depth (set first),
  // the date and time, the data file.
  void SetEndLine();
  // The trailer dialog over the lines; true when it closed with OK.
  bool RunTrailerDialog();
  // A header write of the stop under way failed: one box says what of the
  // log DATA is kept and what its header may lack, once per stop.
  void TellHeaderNotSaved(const std::string& data);
  // Why the header HED is not on the disk: ETIMEDOUT while a step of it
  // still waits for the disk, else the errno of its last write the disk
  // refused; 0 when neither is known.
  int HeaderWriteCause(const std::string& hed) const;
  // The display pump: the sonde bar says that a stopped log's header still
  // waits for the disk, as long as it does.
  void TendHeaderWait();
  // The box text of a flush the disk refused: where the records and the
  // header of the log are.
  std::string FlushRefusedText() const;
  // After a stop, with no lock held: the trailer dialog of the recording
  // that stopped, its lines into that recording's header, then the end of
  // the real-time chart.
  void AskTrailer();
  int WriteChannelHeader() { return sink_ ? sink_->WriteChannelHeader() : 1; }
  // GUI thread, from the display pump: how far the rows a stop left owed
  // have come (the sonde bar's message line), and, past the finish limit,
  // giving them up (on the log's clock). Once none is owed, one box tells of
  // every row whose outputs were not shown, and the chart that waited for
  // them ends.
  void TendOwedRows();
  // The real-time chart a stop left to end, ended now.
  void EndChart();
  // The header writes of a live log's recordings (at a stop, the trailer's
  // lines, the link to the chain's next file): the header of DATA is taken
  // as the last call (or the recording's start) left it, or as a write still
  // owes it, or else read on a worker; WRITES change it in memory here, and
  // a worker replaces it in one atomic write. Each worker is waited for at
  // most the header wait, the window turning (DiskWait); true when the
  // header was written whole. HANDONLY: nothing is waited for (a header not
  // in memory is not written); true when the writes were composed and handed
  // over. A worker left behind finishes on its own, after every earlier one,
  // and reaches nothing of the engine: should the disk answer again, the
  // header reaches it complete. A header the disk did not take (a full disk)
  // stays owed and is handed over again (RetryOwedHeaders).
  bool WriteHeaderAway(const std::string& data, const std::function<bool()>& writes, bool handOnly = false);
  // Hands BYTES, composed at PLACE, to a worker that replaces the header HED
  // with them; true when it was written within WAITMS.
  bool HandHeaderOver(const std::string& hed, std::uint64_t place, std::string bytes, std::uint32_t waitMs);
  // Whether the header HED owes nothing (its newest write is on the disk);
  // it is no longer owed then.
  bool SettleOwedHeader(const std::string& hed);
  // GUI thread, from the display pump: each header still owed goes to the
  // disk again, about once a second while no worker waits for it.
  void RetryOwedHeaders();
  // GUI thread, as the log closes: each header still owed gets a last try,
  // waited for as a header write is; one the disk still lacks is named in
  // one box with the lines of it the disk does not hold, nothing being left
  // to write them once the log is closed.
  void TellOwedHeadersAtClose();
  // The lines of the header HED as BYTES has it that the disk does not hold,
  // under their sections, once the writes that can still reach it have
  // ended; on a disk that does not answer within a header wait, those that
  // the last write it took (or the one past giving up) left out, and the
  // stop's lines when no write of it reached the disk here.
  std::string HeaderLinesNotOnDisk(const std::string& hed, const std::string& bytes);
  // Runs WORK on a worker, after every step handed over before it; true
  // when it ended within WAITMS (the window turning meanwhile). FILE names
  // the file WORK writes; with REPLACES, WORK replaces it whole: such a step
  // still waiting behind another of that file takes its place.
  bool RunHeaderDiskStep(std::function<void()> work, std::uint32_t waitMs, const std::string& file, bool replaces);
  // Whether every header step handed to a worker ended within MS (the window
  // turning meanwhile).
  bool WaitForHeaderDisk(std::uint32_t ms);
  void StopFromWorker(int kind, int code, bool shown, bool unitGone);
  bool SwitchUnit(const LoggingModeBlock& block, bool report);
  bool OpenRecording();
  // The steps of OpenRecording. WORK, a step of REC on the disk, runs on a
  // worker while the window turns (DiskWait on FILE); true when it ended
  // within the writer's silence limit. Otherwise REC is given up with one
  // box, and WORK ends on its own: what it returns (what undoes it) then
  // runs once it has ended, and no REC starts before (RecordingWorkRunning).
  bool RunRecordingDiskWork(std::function<std::function<void()>()> work, const std::string& file);
  bool RecordingWorkRunning() const;
  // What CreateRecordingFiles made for STEM, undone: the files go, an old
  // log set aside comes back, the name is free (a worker of a REC given up).
  void UndoRecordingFiles(const std::string& stem);
  // The new header composed in memory for the names now set; *COMPOSED is
  // false when a record of it could not be written.
  std::string ComposeRecordingHeader(const std::string& hed, bool* composed);
  // The header and data files of the recording STEM made, an old log of
  // that name (OVERWRITE) set aside; the text of the box that says why
  // not, the disk left as it was.
  std::string CreateRecordingFiles(const std::string& stem, const std::shared_ptr<const ProfileFile>& recorded,
                                   bool overwrite);
  // GUI thread: a depth log reads a record only when the sonde moved a step,
  // so a winch held still sends nothing that would bring the shown speed
  // down. True when no record came for long enough that the speed now reads
  // 0 (the bars are then handed it).
  bool HeldStill();
  std::time_t Today() const;

  LogSetup setup_;
  HeaderInfo header_;
  std::mutex headerMutex_;
  TrailerText trailer_;
  std::atomic<bool> chartEndPending_{false};  // a stop has left the chart's end to AskTrailer
  // A stop left rows owed (GUI thread), since this time on the log's clock,
  // or rows not shown to tell of.
  bool owedPending_ = false;
  std::uint32_t owedSince_ = 0;
  std::vector<RowsNotShown> notShown_;
  // The box that tells of the rows whose outputs were not shown (GUI thread,
  // no lock held).
  void TellRowsNotShown(std::vector<RowsNotShown> runs);
  RecordSink* sink_ = nullptr;
  LogEngineCallbacks callbacks_;
  std::function<void()> monitoringStarted_;
  LogClock clock_;

  const std::size_t fileRecordSize_;
  const std::string dataFileExt_;
  const int toolKind_;
  std::unique_ptr<RecordPipeline> pipeline_;
  void TimePipeline();

  // Chain.
  std::string pathStem_;
  // A box of the stop under way already said that the log's header may not
  // be whole on the disk (a full disk, a refused flush, a header write that
  // failed): no later write of that stop says it again. Cleared once the
  // stop's last write (the trailer's) is done.
  bool headerFailureTold_ = false;
  std::string headerWaitLine_;   // what TendHeaderWait last put on the bar
  bool diskFullAtStop_ = false;  // the disk filled as the stop wrote the last records: said with the header
  // A record was refused for a full queue while the writer had not failed:
  // the disk did not take the records as fast as they came.
  std::atomic<bool> recordsOverran_{false};
  std::string previousStem_;
  // Set when the log's first file could not take the name the user gave it.
  std::string movedNotice_;
  std::string firstFile_;
  std::string chainTo_;
  int chainIndex_ = -1;
  int previousChainIndex_ = -1;
  // The log the current recording replaces, set aside until the
  // recording's first record is flushed to the disk: the writer's thread
  // drops it then; the GUI thread puts it back after the writer has ended.
  std::shared_ptr<ReplacedLog> replaced_;
  // The commit of the current recording's first records (its writer runs
  // it), and the order of the header writes off this thread.
  std::shared_ptr<RecordingCommit> commit_;
  std::shared_ptr<HeaderWriteOrder> headerOrder_;
  // The current recording's log name, held from before its files are made
  // until it has stopped (then namesWriting_ holds it): no recovery or other
  // writer of any process touches them.
  // Shared with every worker that still writes under it (a writer given up,
  // the stop's drop of a log that recorded nothing, a header step past the
  // close): the name is let go when the last of them lets it go.
  std::shared_ptr<LogNameLock> nameLock_;
  // The names of logs whose last writes are still to come (a stop's header
  // and trailer, a header the disk still owes, a chain's link), held until
  // those are on the disk or given up as the log closes: no other program
  // records over a log this one still writes (GUI thread).
  std::vector<std::shared_ptr<LogNameLock>> namesWriting_;
  bool trailerWriting_ = false;  // the trailer dialog is open, or its lines on their way (GUI thread)
  // The disk worker of a REC given up while the disk did not answer: until
  // it has ended (and undone its work) no REC starts and the display pump
  // leaves the recording alone.
  std::unique_ptr<Thread> recordingWork_;
  // The same for a stop's drop of a log that recorded nothing left to the
  // writer it waits for (the writer's thread runs it once it has ended):
  // false until it has run.
  std::shared_ptr<std::atomic<bool>> dropAfterWriterDone_;
  // The name of a log the last stop put back (its new log recorded
  // nothing, or did not reach the disk whole), for the box that says so
  // once the stop is done, and that box's text.
  std::string returnedLog_;
  unsigned returnedText_ = 0;
  // Where that log waits meanwhile, when a disk that does not answer keeps
  // it from its names (the staging folder beside them).
  std::string returnedAside_;

  int savedStartDepth_ = 0;  // the replay window chosen when the log was opened
  int savedEndDepth_ = 0;
  bool live_ = true;
  int logType_ = 1;
  std::atomic<int> pollPeriod_{-1};
  int displayDepthOffset_ = 0;
  std::atomic<int> state_{kStateReady};
  std::atomic<bool> testMode_{false};
  std::atomic<bool> monitoring_{false};

  // Threads and the stop.
  std::unique_ptr<Thread> acquisition_;
  std::vector<std::unique_ptr<Thread>> retired_;  // threads a stop could not join in time
  std::atomic<bool> abandoned_{false};            // Shutdown gave its threads up: they leave at once
  std::uint32_t joinLimitMs_;                     // how long a stop waits for a thread
  std::mutex stopMutex_;                          // one stop at a time
  // The thread that holds the stop lock. A box or a disk wait under it
  // turns that thread's event loop, whose display pump then leaves the log
  // alone: its stop would take the lock again on the same thread.
  std::atomic<std::thread::id> stopHolder_{};
  class StopLock;
  bool trailerPending_ = false;   // a stop left the trailer dialog to ask (GUI thread)
  std::string trailerStem_;       // the stem of the recording it belongs to, empty when none was kept
  std::string unrecordedFile_;    // the data file of a recording that recorded nothing, kept by none
  bool trailerDiskGone_ = false;  // that recording's disk stopped answering
  // The recording's header as its start or WriteHeaderAway last left it.
  std::shared_ptr<const ProfileFile> awayHeader_;
  // The header writes handed to a worker and not yet on the disk: the header
  // file, the place of its newest write and its bytes.
  struct OwedHeader {
    std::uint64_t place = 0;
    std::string bytes;
  };
  std::map<std::string, OwedHeader> owedHeaders_;
  std::uint32_t lastOwedTry_ = 0;  // when they were last handed over, on the log's clock
  // Waits of the user-interface thread for the disk under way (DiskWait):
  // the display pump waits with them.
  int diskWaits_ = 0;
  struct HeaderDiskStep;
  std::shared_ptr<HeaderDiskStep> headerDisk_;          // the last header worker started
  std::vector<std::unique_ptr<Thread>> headerWorkers_;  // header workers still waiting for their disk
  // The per-record work against a change of recording. On the heap: a thread
  // inside a user-function call that was given up holds it for good, and it
  // is then never destroyed.
  std::unique_ptr<std::mutex> recordMutex_ = std::make_unique<std::mutex>();
  std::atomic<bool> recording_{false};  // changed under recordMutex_: records go to the pipeline
  bool lastRunRecorded_ = false;        // the last run recorded a section of this log
  // Changed under DeviceMutex and recordMutex_ when a run begins or ends: a
  // record read under an older value belongs to an earlier run.
  std::atomic<std::uint64_t> runGeneration_{0};
  std::atomic<bool> firstRecord_{false};
  // Until a depth log's first record is taken (recordMutex_): a record read in
  // this run gives the direction of the next, and the first one read is held.
  bool haveReference_ = false;
  bool holding_ = false;
  // Set by a stop waiting for the record thread (recordMutex_): the thread
  // carries the run's last readings out of the processing as it ends.
  bool flushAtEnd_ = false;
  int heldDepth_ = 0, heldTime_ = 0;
  std::atomic<bool> wakePending_{false};
  // A stop a worker asked for, carried out by PumpDisplay.
  mutable std::mutex errorMutex_;
  bool errorPending_ = false;
  int errorKind_ = 0, errorCode_ = 0;
  bool errorShown_ = false;
  std::atomic<bool> unitGone_{false};

  // The current record's values as the acquisition thread leaves them.
  AnalogStatusBlock analog_{};
  std::atomic<int> depth_{0};
  std::atomic<int> time_{0};
  std::atomic<int> tension_{0};
  std::atomic<int> analogBytes_{0};
  std::atomic<int> receiverStatus_{-1};
  std::atomic<bool> minuteMark_{false};
  std::atomic<std::uint64_t> newData_{0};
  std::uint64_t shownData_ = 0;
  int lastDepth_ = 0;
  int lastMinute_ = 0;
  LogSpeed ownSpeed_;
  LogSpeed* speed_ = &ownSpeed_;
  std::atomic<bool> sondeCommandPending_{false};
  std::atomic<std::uint32_t> sondeCommandTick_{0};
  std::atomic<std::uint32_t> lastReadTick_{0};  // the clock's tick of the newest record read
};

}  // namespace qv
