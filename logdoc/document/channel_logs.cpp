#include "logdoc/document/channel_logs.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <limits>
#include <utility>

#include "header/header.h"
#include "logdoc/document/strings.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "platform/trace/trace.h"
#include "sondedb/lookups.h"
#include "sondedb/sondedb.h"
#include "userfunc/user_function_files.h"

namespace qv {
namespace {

std::uint8_t Low(std::uint32_t word) {
  return static_cast<std::uint8_t>(word & 0xFF);
}

int ClampToInt(long long v) {
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

}  // namespace

ChannelLogEngine::ChannelLogEngine(std::size_t fileRecordSize, std::string ext, int toolKind, int channels)
    : LogEngine(fileRecordSize, std::move(ext), toolKind), channels_(channels) {}

ChannelLogEngine::~ChannelLogEngine() {
  Shutdown();  // the threads end before the library they call goes
  userLibrary_.Unload();
}

std::string ChannelLogEngine::TakeUserFunctionFailure() {
  return userLibrary_.TakeFailureMessage();
}

const CalibrationArray* ChannelLogEngine::GetCalibrationArray() const {
  return calibration_.channels.empty() ? nullptr : &calibration_.channels;
}

void ChannelLogEngine::LatestValues(double* raw, double* calibrated, double* user) const {
  std::lock_guard<std::mutex> lock(latestMutex_);
  if (raw) std::copy(raw_.begin(), raw_.end(), raw);
  if (calibrated) std::copy(calibrated_.begin(), calibrated_.end(), calibrated);
  if (user) std::copy(user_.begin(), user_.end(), user);
}

void ChannelLogEngine::SetLatestValues(const std::array<double, 12>& raw, const std::array<double, 12>& calibrated,
                                       const std::array<double, 12>& user) {
  std::lock_guard<std::mutex> lock(latestMutex_);
  raw_ = raw;
  calibrated_ = calibrated;
  user_ = user;
}

bool ChannelLogEngine::InitialiseTool(int mode) {
  LogSetup& s = Setup();
  // The sonde length in centimetres, from the database (live) or the log's header.
  const int lengthCm = SondeLengthCentimetres(mode);
  sondeLength_ = lengthCm > 0 ? CentimetresToThousandths(lengthCm, s.imperial) : 0;
  sondeLengthSteps_ = qv::SondeLengthSteps(lengthCm, s.imperial, s.depthStep, LogType());

  // The channel offsets become depth steps in the processing's own table;
  // the set-up keeps its centimetres, so a second initialisation converts
  // them once again from the same values.
  ChannelProcessorSetup ps;
  ps.channels = channels_;
  ps.logMode = s.logMode;
  ps.sondeLengthSteps = sondeLengthSteps_;
  ps.depthStep = s.depthStep;
  const int offsets = channels_ == 12 ? kFilterTableSize : 6;
  for (int i = 0; i < kFilterTableSize; ++i) {
    const ChannelFilter& f = s.channelFilters[static_cast<std::size_t>(i)];
    ChannelSetting& c = ps.channelSettings[static_cast<std::size_t>(i)];
    c.filterType = f.FilterType;
    c.filterWidth = f.FilterWidth;
    c.offsetSteps = i < offsets ? OffsetToSteps(f.OffsetCopy, s.imperial, s.depthStep) : 0;
  }

  bool ok = true;
  calibration_ = CalibrationSet{};
  if (s.calibration) {
    const int loaded = (mode != 1 && s.calibrationFromHeader) ? LoadHeaderCalibration(&calibration_)
                                                              : LoadCalibrationFile(&calibration_);
    if (!loaded) {
      s.calibration = false;
      ShowMessageBox(LoadString(kStrCalibrationNotLoaded));
    }
  }
  ps.calibrationOn = s.calibration;
  ps.calibration = CalibrationTableOf(calibration_);

  userLibrary_.Unload();
  userFunctionOn_ = false;
  if (s.userFunction) {
    // A refused library is freed and leaves no entry point; the loader shows
    // why. Nothing of it runs and its filters do not reach the processing.
    if (!userLibrary_.Load(s.userLibrary, UserCaller())) {
      s.userFunction = false;
    } else {
      // A failing host wakes the display pump, which tells the user.
      userLibrary_.SetFailureHandler([this] { Wake(); });
      userInitPending_ = true;
      ReadUserFunctionFilters(s.userLibrary, s.userFunctionFilters.data());
    }
    userFunctionOn_ = s.userFunction;
  }
  for (int j = 0; j < kUserFunctionFilterTableSize; ++j) {
    ps.outputFilters[static_cast<std::size_t>(j)].filterType =
        s.userFunctionFilters[static_cast<std::size_t>(j)].FilterType;
    ps.outputFilters[static_cast<std::size_t>(j)].filterWidth =
        s.userFunctionFilters[static_cast<std::size_t>(j)].FilterWidth;
  }
  if (userFunctionOn_) {
    ps.userFunction = userLibrary_.userFunction;
    ps.userRows = [this](const double* in, double* out, std::size_t rows) {
      userLibrary_.CallRows(in, out, rows, true);
    };
  }
  processor_ = std::make_unique<ChannelProcessor>(ps);
  SetDisplayDepthOffset(processor_->DisplayDepthOffset());

  CloseReplayReader();
  if (mode != 1) ok = OpenReplayReader() && ok;
  return ok;
}

bool ChannelLogEngine::OpenReplayReader() {
  reader_ = MakeReplayReader();
  // A replay carries every channel to its last reading, as the live log's
  // stop does.
  if (processor_) reader_->SetCarry(TailRows());
  replayIndex_ = 0;
  return reader_->IsOpen();
}

void ChannelLogEngine::CloseReplayReader() {
  reader_.reset();
  replayIndex_ = 0;
}

int ChannelLogEngine::WriteCalibrationHeader() {
  return WriteCalibrationHeaderFrom(calibration_);
}

bool ChannelLogEngine::RewindReplay() {
  if (!reader_ || !reader_->Rewind()) return false;
  replayIndex_ = 0;
  if (processor_) processor_->Clear();
  userInitPending_ = userFunctionOn_;
  if (Sink()) Sink()->ResetCurves(false);
  return Sink() != nullptr;
}

void ChannelLogEngine::ApplyFilters() {
  const LogSetup& s = Setup();
  std::lock_guard<std::mutex> lock(filterMutex_);
  for (std::size_t i = 0; i < newChannelFilters_.size(); ++i) {
    newChannelFilters_[i].filterType = s.channelFilters[i].FilterType;
    newChannelFilters_[i].filterWidth = s.channelFilters[i].FilterWidth;
  }
  for (std::size_t j = 0; j < newOutputFilters_.size(); ++j) {
    newOutputFilters_[j].filterType = s.userFunctionFilters[j].FilterType;
    newOutputFilters_[j].filterWidth = s.userFunctionFilters[j].FilterWidth;
  }
  filtersChanged_ = true;
}

void ChannelLogEngine::TakeChangedFilters(
    const std::function<void(const std::array<ChannelSetting, 16>&, const std::array<OutputFilter, 16>&)>& set) {
  if (!filtersChanged_.exchange(false)) return;
  std::lock_guard<std::mutex> lock(filterMutex_);
  set(newChannelFilters_, newOutputFilters_);
}

void ChannelLogEngine::TakeFilterChanges() {
  if (filtersChanged_.load(std::memory_order_relaxed))
    TakeChangedFilters(
        [this](const auto& channels, const auto& outputs) { processor_->SetFilters(channels, outputs); });
}

void ChannelLogEngine::ReplayedStamp(RecordStamp* stamp) const {
  ReplayStamp(stamp);
  // The zero records past the end of a file only carry the last values out
  // of the delay: what they put in holds no reading.
  stamp->reading = LastRecordHeldReading();
}

bool ChannelLogEngine::LastRecordHeldReading() const {
  return IsLive() || !Reader() || Reader()->LastReadHeldData();
}

void ChannelLogEngine::TakeUserInit() {
  // Looked at first: an exchange on every record of a replay or printout
  // costs more than the record's processing, and Init is rarely due.
  if (userInitPending_.load(std::memory_order_relaxed) && userInitPending_.exchange(false) && userFunctionOn_)
    RunUserInit();
}

void ChannelLogEngine::RunUserInit() {
  if (userLibrary_.init) userLibrary_.init();
}

std::span<const double> ChannelLogEngine::RunProcessing(const std::optional<std::span<const int>>& printOffsets,
                                                        bool printing) {
  TakeUserInit();
  TakeFilterChanges();
  RecordStamp stamp;
  if (IsLive()) {
    stamp = LiveStamp();
    SetLastDepth(Depth());
  } else if (printing && !processor_->HasUserFunction()) {
    // Without a user function a printed record's depth and time count for
    // nothing: only whether it held a reading.
    stamp.reading = LastRecordHeldReading();
  } else {
    ReplayedStamp(&stamp);
  }
  const std::span<const double> row = Process(stamp, printOffsets);
  // The channel display keeps the last record that held a reading.
  if (!printing && stamp.reading)
    SetLatestValues(processor_->RawValues(), processor_->CalibratedValues(), processor_->UserValues());
  return row;
}

std::span<const double> ChannelLogEngine::ProcessPrintRecord(std::span<const int> givenOffsets) {
  return {printValues_.data(), ProcessPrintRecord(givenOffsets, printValues_)};
}

std::size_t ChannelLogEngine::ProcessPrintRecord(std::span<const int> givenOffsets, std::span<double> out) {
  if (!processor_) return 0;
  // Without given offsets the channels are aligned by the log's own rule, as
  // on the screen: offsets of 0 would put every sensor at the sonde's bottom.
  const std::span<const double> row =
      RunProcessing(givenOffsets.empty() ? std::nullopt : std::optional<std::span<const int>>(givenOffsets), true);
  // As on the screen: an entry that holds no reading yet is no value, not 0.
  // Without a user function the row's width is the channels: the entries
  // after them (TIME, DEPTH) are no curve of a page.
  const std::size_t width = processor_->HasUserFunction() ? row.size() : std::min(row.size(), std::size_t(channels_));
  return processor_->ShownRow(row.first(width), out);
}

RecordStamp ChannelLogEngine::LiveStamp() const {
  RecordStamp stamp;
  stamp.depth = ClampToInt(static_cast<long long>(Depth()) * DepthFactor());
  stamp.time = Time();
  return stamp;
}

bool ChannelLogEngine::ProcessRecord(bool forPrint) {
  if (!processor_) return true;
  if (!forPrint && IsLive() && userFunctionOn_ && QueueLiveRecord()) return true;
  const std::span<const double> row = RunProcessing(std::nullopt);
  if (!forPrint) ShowRow(row);
  return true;
}

bool ChannelLogEngine::QueueLiveRecord() {
  // The acquisition thread: the record is already in the recording.
  SetLastDepth(Depth());
  QueuedRecord q;
  CopyRecord(&q.record);
  q.stamp = LiveStamp();
  {
    std::lock_guard<std::mutex> lock(liveMutex_);
    if (liveQuit_) return true;  // the log is closing: nothing more is shown
    if (!liveThread_) {
      liveThread_ = std::make_unique<Thread>();
      if (!liveThread_->Start([this](Event&) { return LiveProcessingBody(); }, false, ThreadPriority::AboveNormal,
                              "log processing")) {
        liveThread_.reset();
        return false;  // processed here, as without a user function
      }
    }
    LiveRun& run = CurrentRun();
    ++run.records;
    if (run.full) return true;  // in the file; counted as not shown
    if (liveQueue_.size() >= liveQueueLimit_) {
      Trace("log: the processing is %zu records behind; the rest of the run is recorded but not shown",
            liveQueue_.size());
      run.full = true;
      liveBehind_ = true;
      if (run.queued > 0) QueueRunOut(run.last, run.last.depth);
      return true;
    }
    run.last = q.stamp;
    ++run.queued;
    liveQueue_.push_back(std::move(q));
    ++liveQueued_;
  }
  liveCv_.notify_one();
  return true;
}

ChannelLogEngine::LiveRun& ChannelLogEngine::CurrentRun() {
  if (liveRuns_.empty() || liveRuns_.back().ended) {
    liveRuns_.emplace_back();
    liveRuns_.back().first = liveQueued_;
  }
  return liveRuns_.back();
}

void ChannelLogEngine::BeginProcessingRun(const std::string& file, bool chart) {
  std::lock_guard<std::mutex> lock(liveMutex_);
  liveBehind_ = false;
  LiveRun run;
  run.file = file;
  run.chart = chart;
  run.first = liveQueued_;
  liveRuns_.push_back(std::move(run));
}

void ChannelLogEngine::CountRowsNotShown(LiveRun& run, std::uint64_t done) const {
  // A record's outputs have all left the delay once the processing has
  // taken the delay's rows after it.
  const std::uint64_t delay = static_cast<std::uint64_t>(std::max(TailRows(), 0));
  const std::uint64_t shown = done > run.first + delay ? std::min(run.queued, done - run.first - delay) : 0;
  run.notShown = run.records - shown;
  run.counted = true;
}

std::vector<RowsNotShown> ChannelLogEngine::TakeRowsNotShown() {
  std::vector<RowsNotShown> runs;
  std::lock_guard<std::mutex> lock(liveMutex_);
  while (!liveRuns_.empty() && liveRuns_.front().ended) {
    LiveRun& run = liveRuns_.front();
    if (!run.counted) CountRowsNotShown(run, liveDone_);
    if (run.notShown > 0) runs.push_back({run.file, run.chart, run.notShown});
    liveRuns_.pop_front();
  }
  return runs;
}

void ChannelLogEngine::SetProcessingQueueLimit(std::size_t records) {
  std::lock_guard<std::mutex> lock(liveMutex_);
  liveQueueLimit_ = records ? records : kLiveQueueLimit;
}

void ChannelLogEngine::QueueRunOut(const RecordStamp& stamp, int lastDepth) {
  QueuedRecord tail;
  tail.stamp = stamp;
  tail.stamp.reading = false;
  tail.tail = true;
  tail.lastDepth = lastDepth;
  tail.rows = static_cast<std::uint64_t>(std::max(TailRows(), 0));
  liveQueued_ += tail.rows;
  liveQueue_.push_back(std::move(tail));
  liveCv_.notify_one();
}

int ChannelLogEngine::LiveProcessingBody() {
  std::unique_lock<std::mutex> lock(liveMutex_);
  for (;;) {
    liveCv_.wait(lock, [this] { return liveQuit_ || !liveQueue_.empty(); });
    if (liveQuit_ || Abandoned()) return 0;
    QueuedRecord q = std::move(liveQueue_.front());
    liveQueue_.pop_front();
    const std::uint64_t start = liveDone_, end = start + q.rows;
    // Whether the rows from START to END lie in what was given up.
    const auto givenUp = [this, start, end] { return start < liveDropped_ && end <= liveDropped_; };
    if (givenUp()) {
      // Given up: the record is in the file; only its outputs are not shown.
      liveDone_ = end;
      liveClear_ = true;
      continue;
    }
    const bool clear = std::exchange(liveClear_, false);
    liveBusy_ = true;
    liveBusyStart_ = start;
    liveBusyEnd_ = end;
    liveRowGivenUp_ = false;
    lock.unlock();
    if (clear) ClearProcessing();
    if (q.tail) {
      std::uint64_t given = 0;
      ProcessTail(q.stamp, q.lastDepth, [this, &givenUp, &given] {
        std::lock_guard<std::mutex> l(liveMutex_);
        if (liveQuit_ || givenUp()) return false;
        if (given++ > 0) ++liveDone_;  // the row before this one is given
        return true;
      });
    } else {
      ProcessQueued(q.record, q.stamp);
    }
    lock.lock();
    // Counted before the display pump hears of it: once it finds nothing
    // owed, every row is with the sink.
    liveDone_ = end;
    if (givenUp()) liveClear_ = true;  // given up while it ran
    liveBusy_ = false;
    lock.unlock();
    NoteReplayRecord();  // the display pump hands it on
    lock.lock();
  }
}

void ChannelLogEngine::ClearProcessing() {
  if (processor_) processor_->Clear();
}

void ChannelLogEngine::ProcessQueued(const RecordCopy& copy, const RecordStamp& stamp) {
  TakeUserInit();
  TakeFilterChanges();
  const std::span<const double> row = ProcessCopy(copy, stamp);
  SetLatestValues(processor_->RawValues(), processor_->CalibratedValues(), processor_->UserValues());
  ShowRow(row);
}

bool ChannelLogEngine::ProcessingCaughtUp() {
  std::lock_guard<std::mutex> lock(liveMutex_);
  return liveQueue_.empty() && !liveBusy_;
}

void ChannelLogEngine::FinishProcessing() {
  // Every row queued so far belongs to a run that has ended.
  std::lock_guard<std::mutex> lock(liveMutex_);
  liveOwed_ = liveQueued_;
  for (LiveRun& run : liveRuns_) run.ended = true;
}

std::uint64_t ChannelLogEngine::OwedRows() const {
  std::lock_guard<std::mutex> lock(liveMutex_);
  const std::uint64_t done = std::max(liveDone_, liveDropped_);
  return liveOwed_ > done ? liveOwed_ - done : 0;
}

void ChannelLogEngine::GiveUpOwedRows() {
  {
    std::lock_guard<std::mutex> lock(liveMutex_);
    // What the stopped runs have shown is what they show for good.
    for (LiveRun& run : liveRuns_)
      if (run.ended && !run.counted) CountRowsNotShown(run, liveDone_);
    liveDropped_ = std::max(liveDropped_, liveOwed_);
    if (liveBusy_ && liveBusyStart_ < liveDropped_ && liveBusyEnd_ <= liveDropped_) liveRowGivenUp_ = true;
  }
  liveCv_.notify_all();
}

void ChannelLogEngine::EndProcessing() {
  {
    std::lock_guard<std::mutex> gate(sinkGate_);
    sinkClosed_ = true;
  }
  std::unique_ptr<Thread> thread;
  {
    std::lock_guard<std::mutex> lock(liveMutex_);
    liveQuit_ = true;
    liveQueue_.clear();
    liveRuns_.clear();
    liveDropped_ = std::max(liveDropped_, liveQueued_);
    thread = std::move(liveThread_);
  }
  liveCv_.notify_all();
  if (!thread) return;
  // The thread is at most inside one call of the user function, which
  // returns within the host's hang limit.
  if (!thread->Join(JoinLimit())) {
    Trace("log: the processing thread did not end in time; it is left to finish");
    RetireThread(std::move(thread));
  }
}

int ChannelLogEngine::TailRows() const {
  return processor_ ? processor_->LongestDelay() : 0;
}

void ChannelLogEngine::ShowRow(std::span<const double> row) {
  ToSink([&] {
    if (!Sink()) return;
    // The display draws nothing for an entry that holds no reading yet (the
    // delay of the processing still filling): not a line at 0 down the track.
    std::array<double, 16> shown{};
    Sink()->AddSample(std::span<const double>(shown.data(), processor_->ShownRow(row, shown)));
  });
}

void ChannelLogEngine::FlushProcessing(bool onRecordThread) {
  // A user function is never called on the user-interface thread: a log with
  // one carries its tail out as its record thread ends, or, when its records
  // are processed on a thread of their own, there after the queued records.
  if (!processor_ || !Sink() || !IsLive() || processor_->HasUserFunction() != onRecordThread) return;
  RecordStamp stamp;
  stamp.reading = false;
  stamp.time = Time();
  const int last = ClampToInt(static_cast<long long>(Depth()) * DepthFactor());
  {
    std::lock_guard<std::mutex> lock(liveMutex_);
    if (liveThread_) {
      // Queued whatever the queue holds: without it the run's last readings
      // would never leave the delay. A run whose records stopped being
      // queued had its run-out queued after the last of them.
      if (!CurrentRun().full) QueueRunOut(stamp, last);
      return;
    }
  }
  ProcessTail(stamp, last);
  // The record thread leaves the display to the pump, as with every record.
  if (!onRecordThread) Sink()->UpdateDisplay();
}

void ChannelLogEngine::ProcessTail(RecordStamp stamp, int lastDepth, const std::function<bool()>& next) {
  // Records that hold no reading, one depth step on each in the log's
  // direction, until the most delayed channel has handed out its last
  // reading: as many as a page reads on past the data. Every entry shows
  // only what a record held.
  const int rows = TailRows();
  // They come at once and wait for no chart recorder: a chart keeps them
  // within its bound for its worker, as it keeps every row of the log.
  for (int k = 1; k <= rows; ++k) {
    if (next && !next()) return;
    stamp.depth = RecordDepthFrom(Setup().logMode, lastDepth, Setup().depthStep, k);
    const std::span<const double> row = ProcessEmpty(stamp);
    if (row.empty()) return;
    ShowRow(row);
  }
}

// ---------------------------------------------------------------------------
// Six channels

SixChannelEngine::SixChannelEngine() : ChannelLogEngine(SixChannelFileRecord::kSize, "LOG", kToolSixChannel, 6) {}

std::uint32_t SixChannelEngine::ReadPacket(int passThrough) {
  SixChannelPacket scratch{};
  std::uint32_t word = GetSonde6ChannelPacket(&scratch, AnalogStatus(), passThrough);
  if (Low(word) != TB_STATUS_DATA) return word & 0xFFFF;
  packet_ = scratch;
  word = CheckRecord(word, packet_.depth, packet_.time);
  if (StartsNewMinute(Time())) packet_.flags |= SixChannelFileRecord::kMinuteMark;  // the stored record carries it
  return word;
}

void SixChannelEngine::EncodeFileRecord(std::span<std::uint8_t> out) const {
  FileRecordOf(packet_).Encode(out.first<SixChannelFileRecord::kSize>());
}

std::span<const double> SixChannelEngine::Process(const RecordStamp& stamp,
                                                  const std::optional<std::span<const int>>& printOffsets) {
  return Processor()->ProcessSixChannel(packet_, stamp, printOffsets);
}

std::span<const double> SixChannelEngine::ProcessCopy(const RecordCopy& copy, const RecordStamp& stamp) {
  return Processor()->ProcessSixChannel(copy.six, stamp);
}

std::span<const double> SixChannelEngine::ProcessEmpty(const RecordStamp& stamp) {
  return Processor()->ProcessSixChannel(SixChannelPacket{}, stamp);
}

void SixChannelEngine::ReplayStamp(RecordStamp* stamp) const {
  // A .LOG record carries no depth: it follows from the record's place in
  // the file, which is the window's first record plus the records read since.
  const HeaderInfo& h = Header();
  const std::uint64_t skip = Reader() ? Reader()->GetWindowSkip() : 0;
  const std::uint64_t index = skip + (replayIndex_ ? replayIndex_ - 1 : 0);
  stamp->depth = RecordDepthFrom(Setup().logMode, h.Startdepth, Setup().depthStep, static_cast<long long>(index));
  stamp->time = 0;
}

bool SixChannelEngine::ReadReplayRecord() {
  if (!Reader() || !Reader()->ReadSixChannel(&packet_)) return false;
  ++replayIndex_;
  if (packet_.flags & SixChannelFileRecord::kMinuteMark) SetMinuteMark();
  return true;
}

std::size_t SixChannelEngine::ProcessPrintRun(std::span<const int> givenOffsets, std::size_t max, double* out,
                                              std::size_t stride, std::uint8_t* marks, std::size_t* width) {
  ChannelProcessor* processing = Processor();
  if (!processing || processing->HasUserFunction() || IsLive() || !Reader()) return 0;
  // What the one-by-one way does before each record, once for the run.
  TakeUserInit();
  TakeFilterChanges();
  const std::uint8_t* first = nullptr;
  const std::size_t n = Reader()->NextSixChannelRecords(&first, max);
  if (n == 0) return 0;
  constexpr std::size_t kSize = SixChannelFileRecord::kSize;
  processing->ProcessSixChannelRun(
      first, n, givenOffsets.empty() ? std::nullopt : std::optional<std::span<const int>>(givenOffsets), out, stride);
  replayIndex_ += n;
  // A mark left from before goes with the first record, as the one-by-one
  // way takes it with that record's own; zero records carry none.
  const bool pending = TakeMinuteMark();
  for (std::size_t k = 0; k < n; ++k)
    marks[k] = first && (first[k * kSize] & SixChannelFileRecord::kMinuteMark) ? 1 : 0;
  if (pending) marks[0] = 1;
  // The log's current record is the run's last, as after reading it alone.
  if (first)
    SpreadInto(std::span<const std::uint8_t, kSize>(first + (n - 1) * kSize, kSize), &packet_);
  else
    SpreadInto(SixChannelFileRecord{}, &packet_);
  *width = 6;
  return n;
}

bool SixChannelEngine::SeekReplay(int depth) {
  if (!Reader()) return false;
  const bool ok = Reader()->SeekSixChannel(&packet_, depth) != 0;
  if (packet_.flags & SixChannelFileRecord::kMinuteMark) SetMinuteMark();
  return ok;
}

// ---------------------------------------------------------------------------
// Twelve channels

TwelveChannelEngine::TwelveChannelEngine()
    : ChannelLogEngine(TwelveChannelFileRecord::kSize, "LGX", kToolTwelveChannel, 12) {}

bool TwelveChannelEngine::InitialiseTool(int mode) {
  if (mode == 1) Setup().calibrationFromHeader = false;
  const bool ok = ChannelLogEngine::InitialiseTool(mode);
  std::lock_guard<std::mutex> lock(HeaderLock());
  Header().RecLineSize = static_cast<int>(TwelveChannelFileRecord::kSize);
  return ok;
}

std::uint32_t TwelveChannelEngine::ReadPacket(int) {
  TwelveChannelRecord scratch{};
  std::uint32_t word = GetTwelve(&scratch);
  if (Low(word) != TB_STATUS_DATA) return word & 0xFFFF;
  record_ = scratch;
  TakeRecordStatus(record_.analog1, record_.analog2, record_.analog3, record_.tension);
  word = CheckRecord(word, record_.depth, record_.time);
  if (record_.mask & TwelveChannelFileRecord::kMinuteMark) SetMinuteMark();
  return word;
}

void TwelveChannelEngine::EncodeFileRecord(std::span<std::uint8_t> out) const {
  TwelveChannelFileRecord r = FileRecordOf(record_);
  r.depth = ClampToInt(static_cast<long long>(record_.depth) * DepthFactor());
  r.Encode(out.first<TwelveChannelFileRecord::kSize>());
}

std::span<const double> TwelveChannelEngine::Process(const RecordStamp& stamp,
                                                     const std::optional<std::span<const int>>& printOffsets) {
  return Processor()->ProcessTwelveChannel(record_, stamp, printOffsets);
}

std::span<const double> TwelveChannelEngine::ProcessCopy(const RecordCopy& copy, const RecordStamp& stamp) {
  return Processor()->ProcessTwelveChannel(copy.twelve, stamp);
}

std::span<const double> TwelveChannelEngine::ProcessEmpty(const RecordStamp& stamp) {
  return Processor()->ProcessTwelveChannel(TwelveChannelRecord{}, stamp);
}

void TwelveChannelEngine::ReplayStamp(RecordStamp* stamp) const {
  // A replayed record's depth is already in header units.
  stamp->depth = record_.depth;
  stamp->time = record_.time;
}

bool TwelveChannelEngine::ReadReplayRecord() {
  if (!Reader() || !Reader()->ReadTwelveChannel(&record_)) return false;
  ++replayIndex_;
  if (record_.mask & TwelveChannelFileRecord::kMinuteMark) SetMinuteMark();
  return true;
}

bool TwelveChannelEngine::SeekReplay(int depth) {
  if (!Reader()) return false;
  const bool ok = Reader()->SeekTwelveChannel(&record_, depth) != 0;
  if (record_.mask & TwelveChannelFileRecord::kMinuteMark) SetMinuteMark();
  return ok;
}

}  // namespace qv
