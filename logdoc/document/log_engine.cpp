#include "logdoc/document/log_engine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/device_services.h"
#include "core/globals.h"
#include "header/header.h"
#include "header/hed_file.h"
#include "header/section_access.h"
#include "logdoc/document/disk_causes.h"
#include "logdoc/document/disk_wait.h"
#include "logdoc/document/recording_commit.h"
#include "logdoc/document/replaced_log.h"
#include "logdoc/document/strings.h"
#include "logdoc/replay/replay_reader.h"
#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/files/regular_file.h"
#include "platform/profile/profile.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "platform/trace/trace.h"
#include "sondedb/acquisition.h"
#include "sondedb/lookups.h"
#include "sondedb/sondedb.h"
#include "userfunc/user_function_library.h"

namespace qv {
namespace {

// A stop joins the acquisition thread at most this long: a device read holds
// DeviceMutex for at most its wait plus the library's own time-outs.
constexpr std::uint32_t kAcquisitionJoinMs = 120000;
constexpr std::uint32_t kSondeCommandMs = 300000;
constexpr int kReadsWithoutSleep = 100;
constexpr std::size_t kRecordsPerHalf = 60;
// The memory records may take while they wait for the disk: far more than
// the writer's silence limit of records at any rate, so that the wait's time
// decides when the log stops, never the record rate.
constexpr std::size_t kQueuedBytes = std::size_t{64} << 20;
constexpr std::size_t QueuedHalves(std::size_t recordSize) {
  return std::max<std::size_t>(8, kQueuedBytes / (kRecordsPerHalf * std::max<std::size_t>(recordSize, 1)));
}
// A wait of the records for the disk is told on the bar from this long on.
constexpr std::uint64_t kRecordsWaitShownMs = 1000;
// The longest a recorded record waits in memory before it goes to the writer
// (a crash of the program loses at most this much of what the unit sent).
constexpr std::uint32_t kHandOverMs = 1000;
// How long the outputs a stop leaves owed (a user function slower than the
// unit) may take to be computed in the background before they are given up.
constexpr std::uint32_t kFinishLimitMs = 60000;
// How long REC waits for the recovery of another program that holds the
// log's name (a recovery takes a moment; a recording holds it to its stop).
constexpr int kNameLockWaitMs = 2000;

std::uint8_t Low(std::uint32_t word) {
  return static_cast<std::uint8_t>(word & 0xFF);
}
std::uint8_t High(std::uint32_t word) {
  return static_cast<std::uint8_t>((word >> 8) & 0xFF);
}

// Removes the files PATHS name (in any letter case, as the log's other
// files are found).
void RemoveFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) ::unlink(FindFileNoCase(path).c_str());
}

// What the choice of a recording's name found in its folder.
struct StemChoice {
  std::string stem;
  int number = 0;  // the chain number it takes
  bool overwrite = false;
  std::string refusal;  // why no recording can be made under it
};

// The stem recording NEXT of the log at PATHSTEM takes (the chain's next
// file, under the next free number when the name is taken and not to be
// overwritten), once what a killed recording left in its folder is
// repaired. It reads the folder: a disk worker runs it.
StemChoice ChooseStem(const std::string& pathStem, const std::string& ext, int next, bool overwriteExisting) {
  StemChoice c;
  c.stem = NextChainStem(pathStem, next);
  // What a recording cut short in this folder left half-way is put right
  // before any name is chosen: a log it had set aside is back (or gone).
  RecoverInterruptedRecordings(FolderPart(c.stem));
  // No file of another log is emptied unasked, whatever tool recorded it:
  // the first file keeps its name when that is free or the user chose to
  // overwrite that log; otherwise (a later file of the chain, or a name taken
  // since the wizard asked) the recording goes on under the next free
  // number, which a previous header names.
  c.overwrite = next == 0 && overwriteExisting;
  constexpr int kMostChainNumbers = 10000;
  c.number = next;
  while (!c.overwrite && c.number < kMostChainNumbers && LogFilesExist(c.stem))
    c.stem = NextChainStem(c.stem, ++c.number);
  // A name held by something other than a file (a FIFO, a folder, a device)
  // is refused before anything of an overwritten log is touched, the
  // header's as the data file's: a recording is never made without either.
  const std::string data = c.stem + ext;
  for (const std::string& path : {data, HeaderPathFor(data)}) {
    struct stat st {};
    if (c.refusal.empty() && !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      c.refusal = FileErrorText(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);
  }
  return c;
}

std::string StatusText(std::uint32_t word) {
  if (Low(word) != 0) return DeviceErrorText(kUnitError, Low(word));
  if (High(word) != 0) return DeviceErrorText(kProcessorError, High(word));
  return {};
}

}  // namespace

LogEngine::LogEngine(std::size_t fileRecordSize, std::string dataFileExt, int toolKind)
    : fileRecordSize_(fileRecordSize),
      dataFileExt_(std::move(dataFileExt)),
      toolKind_(toolKind),
      pipeline_(std::make_unique<RecordPipeline>(fileRecordSize, kRecordsPerHalf, QueuedHalves(fileRecordSize))),
      headerOrder_(std::make_shared<HeaderWriteOrder>()),
      joinLimitMs_(kAcquisitionJoinMs) {
  SetClock({});
}

void LogEngine::SetJoinLimit(std::uint32_t ms) {
  joinLimitMs_ = ms ? ms : kAcquisitionJoinMs;
}

bool LogEngine::ThreadsRunning() const {
  if (acquisition_ && acquisition_->Running()) return true;
  if (RecordingWorkRunning()) return true;
  return std::any_of(retired_.begin(), retired_.end(), [](const auto& t) { return t->Running(); });
}

LogEngine::~LogEngine() {
  Shutdown();
}

bool LogEngine::Shutdown() {
  if (state_ == kStateRunning) StopLogging(kStateStop);
  EndProcessing();
  TellOwedHeadersAtClose();
  LetWrittenNamesGo(true);
  if (acquisition_) retired_.push_back(std::move(acquisition_));
  // A REC given up may still be making (or undoing) its files.
  if (recordingWork_) retired_.push_back(std::move(recordingWork_));
  // One limit for every thread together: the user waits for a closing log
  // once, however many stops left a thread behind.
  const std::uint32_t start = TickCount();
  const std::uint32_t limit = joinLimitMs_;
  std::erase_if(retired_, [start, limit](const std::unique_ptr<Thread>& t) {
    const std::uint32_t spent = TickCount() - start;
    return t->Stop(spent < limit ? limit - spent : 0);
  });
  if (!retired_.empty()) {
    Trace("log: %zu acquisition thread(s) did not end in time; the engine is left to them", retired_.size());
    abandoned_ = true;
    for (auto& t : retired_) t->SetEndLimit(0);
    return false;
  }
  pipeline_->Finish();
  return true;
}

void LogEngine::SetClock(LogClock clock) {
  if (!clock.sleep) clock.sleep = [](std::uint32_t ms, Event& stop) { return SleepOrStop(ms, stop); };
  if (!clock.tick) clock.tick = [] { return TickCount(); };
  if (!clock.today) clock.today = [] { return std::time(nullptr); };
  clock_ = std::move(clock);
  TimePipeline();
}

void LogEngine::TimePipeline() {
  // The hand-over age runs on the log's own clock (virtual in tests).
  if (!pipeline_->IsOpen()) pipeline_->SetHandOverAge(kHandOverMs, [this] { return std::uint64_t{clock_.tick()}; });
}

void LogEngine::SetBuffering(std::size_t recordsPerHalf, std::size_t maxQueuedHalves) {
  if (pipeline_->IsOpen()) return;
  pipeline_ = std::make_unique<RecordPipeline>(fileRecordSize_, recordsPerHalf, maxQueuedHalves);
  TimePipeline();
}

int LogEngine::DepthFactor() {
  return DepthFactor(g_nDepthUnits.load() != 0);
}

int LogEngine::DepthFactor(bool imperial) {
  return imperial ? 50 : 10;
}

std::string LogEngine::HeaderFilePath() const {
  return HeaderPathFor(DataFilePath());
}

std::string LogEngine::Title() const {
  std::string t = pathStem_;
  if (!t.empty() && t.back() == '.') t.pop_back();
  return t;
}

std::time_t LogEngine::Today() const {
  return clock_.today();
}

void LogEngine::MarkSondeCommandSent() {
  sondeCommandTick_ = clock_.tick();
  sondeCommandPending_ = true;
}

LogStatus LogEngine::Status() const {
  LogStatus s;
  s.state = state_;
  s.elapsedMs = time_;
  s.depth = depth_ * DepthFactor();
  s.logSpeed = speed_->Current();
  s.tension = tension_;
  const int a = analogBytes_;
  s.analog[0] = static_cast<std::uint8_t>(a & 0xFF);
  s.analog[1] = static_cast<std::uint8_t>((a >> 8) & 0xFF);
  s.receiverStatus = receiverStatus_;
  s.records = pipeline_->RecordsStored();
  return s;
}

bool LogEngine::StopRequested() const {
  std::lock_guard<std::mutex> lock(errorMutex_);
  return errorPending_;
}

void LogEngine::Wake() {
  if (!wakePending_.exchange(true) && callbacks_.wake) callbacks_.wake();
}

void LogEngine::ReportDepthCheck(int jump) {
  if (setup_.logMode != 11 && setup_.logMode != 12) return;
  ReportMessage(jump > setup_.depthStep ? LoadString(kStrDepthError) : std::string(), kWinchMessageLine);
}

std::uint32_t LogEngine::CheckRecord(std::uint32_t word, int depth, int time) {
  auto clampToInt = [](long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
  const int factor = DepthFactor();
  const long long jump = std::llabs(static_cast<long long>(Depth()) - depth) * factor;
  SetDepthAndTime(depth, time);
  ReportDepthCheck(clampToInt(jump));
  ComputeLogSpeed(clampToInt(static_cast<long long>(depth) * factor), time);
  const int mode = setup_.logMode;
  if ((mode == 11 && depth > LastDepth()) || (mode == 12 && depth < LastDepth())) return 17;
  return word & 0xFFFF;
}

bool LogEngine::SwitchUnit(const LoggingModeBlock& block, bool report) {
  LoggingModeBlock copy = block;
  std::uint32_t word = TB_STATUS_REQUEST_FAILED;
  {
    MutexGuard guard(DeviceMutex, kDeviceMutexWaitMs);
    if (guard.Acquired()) word = SetLoggingMode(&copy);
  }
  if ((word & 0xFFFF) == 0) return true;
  if (report) ReportBox(StatusText(word));
  return false;
}

// ---------------------------------------------------------------------------
// Initialisation

bool LogEngine::InitialiseLog(int mode, int pollPeriodMs) {
  bool ok = true;
  {
    std::lock_guard<std::mutex> lock(headerMutex_);
    header_.SondeAbbreviation = setup_.sondeAbbreviation;
    header_.Startdepth = header_.EndDepth = header_.Step = header_.StartTime = header_.EndTime = 0;
  }
  speed_->Reset();
  sondeCommandPending_ = false;
  sondeCommandTick_ = 0;
  pathStem_ = setup_.pathStem;
  firstFile_ = pathStem_;
  chainIndex_ = -1;
  lastRunRecorded_ = false;
  if (mode == 1) {
    {
      std::lock_guard<std::mutex> lock(headerMutex_);
      header_.ComStd = GetSondeComStd(setup_.sondeAbbreviation);
    }
    // A depth log places every record by its step, in whole depth counts of
    // the unit: a step the unit cannot take would record a header that
    // places nothing.
    const int count = DepthFactor();
    const bool depthLog = setup_.logMode == 11 || setup_.logMode == 12;
    if (depthLog && (setup_.depthStep < count || setup_.depthStep % count != 0)) {
      ShowMessageBox(FormatC(LoadString(kStrBadDepthStep).c_str(), count, count));
      return false;
    }
    live_ = true;
    pollPeriod_ = pollPeriodMs;
    logType_ = 1;
    ok = SwitchUnit(LoggingModeBlock{}, true);
    if (ok) {
      std::uint32_t word = TB_STATUS_REQUEST_FAILED;
      {
        MutexGuard guard(DeviceMutex, kDeviceMutexWaitMs);
        if (guard.Acquired()) word = SetSampleInterval(setup_.sampleInterval & 0xFFFF);
      }
      if (Low(word) != 0) {
        ReportBox(DeviceErrorText(kUnitError, Low(word)));
        ok = false;
      }
    }
    if (ok) {
      LoggingModeBlock monitor{setup_.loggingMode.comStd, setup_.loggingMode.toolType, 1000, 14, 0};
      ok = SwitchUnit(monitor, true);
      monitoring_ = ok;
      if (ok && monitoringStarted_) monitoringStarted_();
    }
  } else {
    HeaderInfo info;
    const bool read = ReadHeaderInfo(DataFilePath(), &info);
    if (!read) {
      // A header too large to be one was refused with its own box already;
      // it is not read again for the log's type, calibration and filters.
      if (!ProfileFileTooLarge(HeaderFilePath())) ShowMessageBox(LoadString(kStrCannotReadHeader));
      live_ = false;
      state_ = kStateReady;
      return false;
    } else {
      TakeCountAsTeleviewerStep(ToolKind(), &info);
      // A log cut off while recording replays to its last whole record.
      TakeEndDepthFromData(DataFilePath(), ToolKind(), &info);
      std::lock_guard<std::mutex> lock(headerMutex_);
      header_ = info;
    }
    // Without a usable step no record can be placed: the replay would run
    // blank, or its depths past the int range.
    if (!ReplayHeaderUsable(info)) ok = false;
    int logType = logType_;
    if (ReadLogType(DataFilePath(), &logType)) logType_ = logType;
    // The replay pace of the middle slider position.
    pollPeriod_ = ComputePollInterval(50, setup_.depthStep, setup_.imperial, setup_.realtimePrint, setup_.depthScale);
    savedStartDepth_ = setup_.replayStartDepth;
    savedEndDepth_ = setup_.replayEndDepth;
    live_ = false;
    state_ = kStateReady;
  }
  const bool tool = InitialiseTool(mode);
  return ok && tool;
}

// ---------------------------------------------------------------------------
// Starting

bool LogEngine::OpenDataFiles(const std::string& stem, WriteOpen how) {
  return pipeline_->Open(stem + dataFileExt_, how);
}

void LogEngine::RemoveDataFiles(const std::string& stem) {
  RemoveFiles(DataFilePaths(stem));
}

int LogEngine::WriteCalibrationHeaderFrom(const CalibrationSet& set) {
  CalibrationArray list;
  if (setup_.calibration && !set.channels.empty()) {
    if (!IsLive() && !setup_.calibrationFromHeader &&
        ShowMessageBox(LoadString(kStrOverwriteCalibration), {}, MB_YESNO) == IDNO)
      return 1;
    for (const auto& c : set.channels) list.push_back(c ? std::make_unique<ChannelCalibration>(*c) : nullptr);
  }
  return WriteCalibration(DataFilePath(), &list);
}

int LogEngine::SondeLengthCentimetres(int mode) const {
  int lengthCm = 0;
  if (mode == 1) {
    if (auto db = OpenSondeDatabase()) {
      lengthCm = GetSondeLength(db.get(), setup_.sondeAbbreviation, setup_.sondeSerialNo);
      CloseSondeDatabase(db);
    }
  } else {
    ReadSondeLength(DataFilePath(), &lengthCm);
  }
  return lengthCm;
}

std::string LogEngine::ComposeRecordingHeader(const std::string& hed, bool* composed) {
  // The header is written afresh, never over what an overwritten log's
  // header held: composed whole in memory, for the recording's own names.
  ProfileFile fresh;
  fresh.Parse({}, hed);
  ProfileInMemory memory(fresh);
  // The template of the next log is left to the stop.
  *composed = WriteHeader(false) && WriteChannelHeader() && WriteCalibrationHeader();
  return memory.File().Serialize();
}

std::string LogEngine::CreateRecordingFiles(const std::string& stem, const std::shared_ptr<const ProfileFile>& recorded,
                                            bool overwrite) {
  const std::string data = stem + dataFileExt_;
  const std::string hed = HeaderPathFor(data);
  // Every data file of the log (a waveform log's two): the one the disk
  // refused is among them.
  const std::string files = DataFilesNamed(stem);
  const auto dataFileError = [&files](int error) { return DiskCauseText(error, files); };
  // Made on a disk worker: the log's title is taken from its stem, not from
  // the engine's state.
  const auto lockError = [&](int error) {
    std::string title = stem;
    if (!title.empty() && title.back() == '.') title.pop_back();
    const std::string text = LogNameRefusal(error, stem, title);
    return text.empty() ? dataFileError(error) : text;
  };
  // The log's names are this recording's until it stops: a recovery of
  // another program (or of another log of this one) that holds them now is
  // waited for a moment, never longer.
  // A lock of its own: one an earlier recording left with a worker still
  // writing under it stays with that worker.
  nameLock_ = std::make_shared<LogNameLock>();
  if (!ClaimLogNames(nameLock_.get(), stem, overwrite, kNameLockWaitMs)) return lockError(errno);
  // The header is written beside the data file before anything of an
  // overwritten log is touched: one that can not be written leaves the disk
  // as it was.
  AtomicFile header(hed);
  const auto refuse = [this](std::string text) {
    nameLock_->Release();
    return text;
  };
  if (!header.Open() || !header.Write(recorded->Serialize())) return refuse(DiskCauseText(errno, hed));
  // The overwritten log goes whole (a waveform or other data file of it left
  // beside the new one would be read as part of the new log), but only once
  // the new log is whole on the disk: until then it is set aside, and put
  // back when the recording can not start or its first record does not
  // reach the disk. The writer drops it, once it has flushed that record:
  // the disk is never waited for on the GUI thread.
  auto replaced = std::make_shared<ReplacedLog>();
  if (overwrite && !replaced->SetAside(stem)) return refuse(lockError(errno));
  // The writer runs the recording's commit with its first records: the
  // header that places them, the data, the folder, then the drop of the old
  // log, in that order on that one thread.
  auto commit = std::make_shared<RecordingCommit>(data, recorded, setup_.depthScale, toolKind_, headerOrder_,
                                                  replaced->Holding() ? replaced : nullptr);
  pipeline_->SetFirstCommit(
      [commit](const RecordPipeline::SyncFunction& appendFirst, const RecordPipeline::SyncFunction& flushData) {
        return commit->Run(appendFirst, flushData);
      });
  if (!OpenDataFiles(stem, WriteOpen::kCreateNew)) {
    const int error = errno;
    replaced->ReturnOld();
    return refuse(dataFileError(error));
  }
  if (!header.Commit()) {
    const int error = errno;
    pipeline_->Finish();
    CloseDataFiles();
    RemoveDataFiles(stem);
    // A header renamed into place whose folder the disk refused to flush
    // goes too (nothing of the name was there before it); an old log set
    // aside takes its names back, the new header's included.
    if (!replaced->Holding()) ::unlink(hed.c_str());
    replaced->ReturnOld();
    return refuse(DiskCauseText(error, hed));
  }
  // A log an earlier recording set aside stays with that recording's writer.
  replaced_ = replaced->Holding() ? std::move(replaced) : nullptr;
  commit_ = std::move(commit);
  return {};
}

bool LogEngine::RunRecordingDiskWork(std::function<std::function<void()>()> work, const std::string& file) {
  enum : int { kRunning, kDone, kGivenUp };
  auto state = std::make_shared<std::atomic<int>>(kRunning);
  const std::uint32_t limit = pipeline_->SilenceLimit();
  DiskWork run = RunDiskWork(
      [state, work = std::move(work)] {
        const std::function<void()> undo = work();
        // Given up by the window meanwhile: nothing of it stays.
        if (state->exchange(kDone) == kGivenUp && undo) undo();
      },
      "log files", file, &diskWaits_, limit);
  if (!run.started) {
    ReportBox(DeviceErrorText(kSystemError, kErrOperatingSystem));
    return false;
  }
  if (run.ended || state->exchange(kGivenUp) == kDone) {
    if (run.left) run.left->Join(limit);
    return true;
  }
  // The disk does not answer: REC is given up, and what it began there is
  // undone by its worker once the disk answers. No other REC starts until
  // then.
  Trace("log: the disk of %s has not answered; REC is given up", file.c_str());
  recordingWork_ = std::move(run.left);
  ReportBox(MarkFileNames(FormatC(LoadString(kStrRecGivenUp).c_str(), FolderPart(file).c_str(), limit / 1000)));
  return false;
}

bool LogEngine::RecordingWorkRunning() const {
  return (recordingWork_ && recordingWork_->Running()) || (dropAfterWriterDone_ && !*dropAfterWriterDone_);
}

void LogEngine::UndoRecordingFiles(const std::string& stem) {
  pipeline_->Finish();
  CloseDataFiles();
  RemoveDataFiles(stem);
  if (replaced_)
    replaced_->ReturnOld();
  else
    ::unlink(HeaderPathFor(stem + dataFileExt_).c_str());
  replaced_.reset();
  commit_.reset();
  if (nameLock_) nameLock_->Release();
}

bool LogEngine::OpenRecording() {
  // The name is chosen, and the folder repaired, on a disk worker.
  const int next = chainIndex_ + 1;
  auto choice = std::make_shared<StemChoice>();
  if (!RunRecordingDiskWork(
          [choice, pathStem = pathStem_, ext = dataFileExt_, next, overwriteExisting = setup_.overwriteExisting] {
            *choice = ChooseStem(pathStem, ext, next, overwriteExisting);
            return std::function<void()>();
          },
          HeaderPathFor(NextChainStem(pathStem_, next) + dataFileExt_)))
    return false;
  if (!choice->refusal.empty()) {
    ReportBox(choice->refusal);
    return false;
  }
  const std::string stem = choice->stem;
  const bool overwrite = choice->overwrite;
  const std::string data = stem + dataFileExt_;
  const std::string hed = HeaderPathFor(data);
  // The user named the log's first file; when that name is taken by another
  // log, the user is told where this one goes.
  movedNotice_.clear();
  if (next == 0 && choice->number > 0)
    movedNotice_ = MarkFileNames(
        FormatC(LoadString(kStrLogRecordedAs).c_str(), FileNamePart(Title()).c_str(), FileNamePart(data).c_str()));
  // The header is composed for the recording's own names.
  const std::string keptStem = pathStem_, keptChainTo = chainTo_;
  const int keptIndex = chainIndex_;
  pathStem_ = stem;
  chainIndex_ = next > 0 ? choice->number : next;
  chainTo_.clear();
  // Each file of the chain has a trailer of its own: the next file starts
  // without the lines typed at the stop of the one before.
  TrailerText keptTrailer;
  if (next > 0) {
    std::lock_guard<std::mutex> lock(headerMutex_);
    keptTrailer = std::exchange(trailer_, TrailerText{});
  }
  bool composed = false;
  auto recorded = std::make_shared<ProfileFile>();
  recorded->Parse(ComposeRecordingHeader(hed, &composed), hed);
  // The files are made on a disk worker too; given up, it undoes them.
  auto refusal = std::make_shared<std::string>();
  const bool made = RunRecordingDiskWork(
      [this, refusal, stem, recorded, overwrite] {
        *refusal = CreateRecordingFiles(stem, recorded, overwrite);
        return refusal->empty() ? std::function<void()>([this, stem] { UndoRecordingFiles(stem); })
                                : std::function<void()>();
      },
      hed);
  if (!made || !refusal->empty()) {
    pathStem_ = keptStem;
    chainIndex_ = keptIndex;
    chainTo_ = keptChainTo;
    if (next > 0) {
      std::lock_guard<std::mutex> lock(headerMutex_);
      trailer_ = std::move(keptTrailer);
    }
    if (made) ReportBox(*refusal);
    return false;
  }
  // The link is written only now that the next file exists; a header of the
  // previous file still on its way to the disk takes it along.
  if (next > 0) {
    std::string link = stem;
    link.pop_back();
    const std::string previous = keptStem + dataFileExt_;
    // Written whole with what the previous file's header still owes (its
    // stop on a full disk), on a worker the window waits for turning.
    const auto write = [&previous, &link] { return WriteChainTo(previous, link) != 0; };
    if (HoldNameForWrites(keptStem) && !WriteHeaderAway(previous, write))
      ShowMessageBox(MarkFileNames(FormatC(LoadString(kStrChainNotNamed).c_str(), HeaderPathFor(previous).c_str(),
                                           FileNamePart(stem + dataFileExt_).c_str())));
  }
  // The header the live log's later writes start from while its disk does
  // not answer.
  awayHeader_ = std::move(recorded);
  previousStem_ = keptStem;
  previousChainIndex_ = keptIndex;
  // A record of the header that could not be written (a value it can not
  // hold) leaves the rest of the header to place the recording.
  if (!composed) ShowMessageBox(LoadString(kStrCriticalHeader));
  return true;
}

// The stop lock, its holder known to the display pump.
class LogEngine::StopLock {
 public:
  explicit StopLock(LogEngine& engine) : engine_(engine), lock_(engine.stopMutex_) {
    engine_.stopHolder_ = std::this_thread::get_id();
  }
  ~StopLock() {
    if (lock_.owns_lock()) unlock();
  }
  StopLock(const StopLock&) = delete;
  StopLock& operator=(const StopLock&) = delete;
  void unlock() {
    engine_.stopHolder_ = std::thread::id();
    lock_.unlock();
  }

 private:
  LogEngine& engine_;
  std::unique_lock<std::mutex> lock_;
};

int LogEngine::StartLogging(int mode) {
  StopLock stopLock(*this);
  const bool record = mode != kStartTest;
  if (state_ == kStateStoppedForGood) return 0;
  if (RecordingWorkRunning()) {
    // The last REC's files are still on their way, or being undone.
    stopLock.unlock();
    ReportBox(MarkFileNames(FormatC(LoadString(kStrRecWaitsForDisk).c_str(), FolderPart(pathStem_).c_str())));
    return 0;
  }
  if (state_ == kStateRunning && (!testMode_ || !record)) return 0;  // already running as asked
  if (!live_) return 0;
  // REC after PSE continues the log on the screen below the sections it has
  // recorded; a first start, or a test run, starts the curves afresh.
  if (sink_ && !(record && lastRunRecorded_)) sink_->ResetCurves(true);
  if (record) {
    // A chart still waiting for the outputs of the last run ends before this
    // recording starts its own; those outputs still reach the screen.
    EndChart();
    if (!OpenRecording()) return 0;
    if (setup_.realtimePrint && sink_) sink_->StartRealtimePrint(1);
  }
  SetProcessPriorityClass(ProcessPriorityClass::High);
  SetCurrentThreadPriority(ThreadPriority::AboveNormal);

  monitoring_ = false;
  LoggingModeBlock block = setup_.loggingMode;
  if (!record) {
    block.value = static_cast<std::int16_t>(g_nTimeStep.load());
    block.mode = 10;
  }
  bool switched = false;
  {
    // The unit is switched and the run begins under DeviceMutex, so that a
    // record read before the switch is known as one of the earlier run.
    MutexGuard guard(DeviceMutex, kDeviceMutexWaitMs);
    if (guard.Acquired()) {
      LoggingModeBlock off{};
      std::uint32_t word = SetLoggingMode(&off);
      if ((word & 0xFFFF) == 0) word = SetLoggingMode(&block);
      switched = (word & 0xFFFF) == 0;
      if (!switched) {
        guard.Release();
        ReportBox(StatusText(word));
      } else {
        std::lock_guard<std::mutex> lock(*recordMutex_);
        ++runGeneration_;
        BeginProcessingRun(record ? DataFilePath() : std::string(), record && setup_.realtimePrint && sink_);
        recording_ = record;
        lastRunRecorded_ = record;
        testMode_ = !record;
        firstRecord_ = true;
        haveReference_ = holding_ = false;
        lastDepth_ = setup_.logMode == 11 ? INT_MAX : INT_MIN;
        speed_->ClearHistory();
        lastReadTick_ = clock_.tick();
      }
    } else {
      ReportBox(DeviceErrorText(kSystemError, kErrOperatingSystem));
    }
  }
  if (!switched) {
    StopLocked(kStateError);
    stopLock.unlock();
    AskTrailer();
    if (callbacks_.stopped) callbacks_.stopped(kStateError);
    return 0;
  }
  if (!acquisition_) {
    acquisition_ = std::make_unique<Thread>();
    if (!acquisition_->Start([this](Event& stop) { return AcquisitionThread(stop); }, true,
                             ThreadPriority::TimeCritical, "log acquisition")) {
      acquisition_.reset();
      ReportBox(DeviceErrorText(kSystemError, kErrOperatingSystem));
      StopLocked(kStateError);
      stopLock.unlock();
      AskTrailer();
      if (callbacks_.stopped) callbacks_.stopped(kStateError);
      return 0;
    }
    state_ = kStateRunning;
    acquisition_->Resume();
  }
  state_ = kStateRunning;
  if (!movedNotice_.empty()) {
    const std::string notice = std::move(movedNotice_);
    movedNotice_.clear();
    stopLock.unlock();
    // The log is already recording; the box only says where it goes.
    ShowMessageBox(notice, {}, MB_OK | MB_ICONINFORMATION);
  }
  return 1;
}

std::string LogEngine::RecordsWaitLine() const {
  const std::uint64_t waited = pipeline_->RecordsWaitedMs();
  if (waited < kRecordsWaitShownMs) return {};
  const std::uint64_t waiting = pipeline_->RecordsStored() - pipeline_->RecordsWritten();
  return FormatC(LoadString(kStrRecordsWaitForDisk).c_str(), static_cast<unsigned long long>(waiting),
                 static_cast<unsigned>(waited / 1000), pipeline_->SilenceLimit() / 1000);
}

int LogEngine::ResumeWriter() {
  return 1;
}
int LogEngine::SuspendWriter() {
  return 1;
}

// ---------------------------------------------------------------------------
// The acquisition thread

int LogEngine::AcquisitionThread(Event& stop) {
  std::string text;
  int burst = 0;
  while (state_ != kStateStop && !stop.IsSet()) {
    std::uint32_t word = TB_STATUS_NO_DATA;
    std::uint64_t generation = 0;
    {
      MutexGuard guard(DeviceMutex, kDeviceMutexWaitMs);
      if (guard.Acquired()) {
        generation = runGeneration_;
        word = ReadPacket(1);
      }
    }
    // Given up while in the device call: the engine's owner has gone.
    if (abandoned_) return 0;
    const std::uint8_t lo = Low(word), hi = High(word);
    if (lo == TB_STATUS_DATA || lo == 17) lastReadTick_ = clock_.tick();
    if (lo == TB_STATUS_DATA) {
      if (hi == 0) {
        text.clear();
        sondeCommandPending_ = false;
      } else if (sondeCommandPending_ && clock_.tick() - sondeCommandTick_ < kSondeCommandMs) {
        text = LoadString(kStrSondeCommandInProgress);
      } else {
        sondeCommandPending_ = false;
        text = DeviceErrorText(kProcessorError, hi);
      }
      std::unique_lock<std::mutex> lock(*recordMutex_);
      if (generation == runGeneration_) {
        bool ok = true;
        const bool depthLog = setup_.logMode == 11 || setup_.logMode == 12;
        if (depthLog && HoldsRecords() && firstRecord_ && !haveReference_) {
          // The first record read: whether the sonde moves in the log's
          // direction shows only with the next one. A record against it
          // drops this one, and the log starts where the sonde turns.
          SwapHeldRecord();
          heldDepth_ = depth_;
          heldTime_ = time_;
          holding_ = haveReference_ = true;
          lastDepth_ = depth_;
        } else {
          haveReference_ = true;
          if (holding_) ok = TakeRecord(true);  // this one went on in the log's direction
          if (ok) ok = TakeRecord(false);
        }
        if (!ok) {
          lock.unlock();
          if (pipeline_->Failed()) {
            StopFromWorker(kSystemError, kErrWriteDestination, false, false);
          } else {
            // The records came faster than the disk took them: the close
            // says what the disk did (CloseRecordingFiles).
            recordsOverran_ = true;
            StopFromWorker(kSystemError, kErrOperatingSystem, false, false);
          }
          return 100;
        }
      }
      lock.unlock();
      ++newData_;
      Wake();
    } else if (lo == 17) {
      {
        std::lock_guard<std::mutex> lock(*recordMutex_);
        if (generation == runGeneration_ && firstRecord_) {
          // Nothing is recorded yet and the sonde moves against the log's
          // direction: a held first record belonged to that travel. The
          // direction is judged from here on, so every record after the turn
          // is recorded.
          holding_ = false;
          haveReference_ = true;
          lastDepth_ = depth_;
        }
      }
      text = LoadString(kStrBadWinchDirection);
      ++newData_;
      Wake();
    } else if (lo != TB_STATUS_NO_DATA && lo != TB_STATUS_DONE) {
      const std::string message = DeviceErrorText(kUnitError, lo);
      Beep();
      ShowDiagnosticsMessage(message);
      StopFromWorker(kUnitError, lo, true, lo == TB_STATUS_NOT_ATTACHED);
      return 100;
    }
    tension_ = analog_.tension;
    analogBytes_ = analog_.status1 | (analog_.status2 << 8);
    if (lo != TB_STATUS_DATA) {
      // No record came: records that have waited their time go to the file.
      std::lock_guard<std::mutex> lock(*recordMutex_);
      pipeline_->HandOverIfDue();
    }
    if (pipeline_->Failed()) {
      StopFromWorker(kSystemError, kErrWriteDestination, false, false);
      return 100;
    }
    // A unit may hold more than one record a poll (a cement-bond sonde sends
    // a waveform as ten segments at once): read on until it has none, so that
    // its memory never overflows and no record is lost. The burst is bounded
    // so that a stop and the message line are still seen.
    if (lo == TB_STATUS_DATA && ++burst < kReadsWithoutSleep) continue;
    burst = 0;
    const int period = pollPeriod_;
    if (clock_.sleep(static_cast<std::uint32_t>(period > 0 ? period : 0), stop)) break;
    // The bar's line, unless the unit has something to say: the sonde, that
    // records wait for the disk, or that the display and the chart stopped
    // with the processing behind.
    std::string line = text;
    if (line.empty()) line = RecordsWaitLine();
    if (line.empty() && ProcessingBehind()) line = LoadString(kStrOutputsBehind);
    ReportMessage(line, kSondeMessageLine);
  }
  // The stop waits for this thread (a bounded join): the run's last readings
  // come out of the processing here when it calls user code, which runs on
  // the record thread alone, never on the user-interface thread.
  bool flushed = false;
  {
    std::lock_guard<std::mutex> lock(*recordMutex_);
    if (flushAtEnd_ && !firstRecord_ && !holding_) {
      FlushProcessing(true);
      flushed = true;
    }
    flushAtEnd_ = false;
  }
  if (flushed) {
    ++newData_;
    Wake();
  }
  return 1;
}

bool LogEngine::TakeRecord(bool held) {
  auto swap = [this] {
    SwapHeldRecord();
    const int d = depth_, t = time_;
    depth_ = heldDepth_;
    time_ = heldTime_;
    heldDepth_ = d;
    heldTime_ = t;
  };
  if (held) {
    holding_ = false;
    swap();
  }
  if (firstRecord_.exchange(false)) {
    const int d = depth_ * DepthFactor();
    if (sink_) sink_->SetDisplayDepth(d);
    std::lock_guard<std::mutex> h(headerMutex_);
    header_.LogMode = setup_.logMode;
    header_.Startdepth = d;
    header_.StartTime = time_;
    header_.Step = setup_.logMode == 10 ? g_nTimeStep.load() : setup_.depthStep;
    header_.DepthUnit = setup_.imperial ? 1 : 0;
    // The header that places the records goes to the disk with the first of
    // them, on the writer's thread, before anything counts on them.
    if (recording_ && commit_) commit_->Place(header_);
  }
  const bool ok = StoreRecord();
  if (ok) ProcessRecord(false);
  if (held) swap();
  return ok;
}

bool LogEngine::StoreRecord() {
  if (!recording_) return true;  // testing or replaying: nothing is kept
  std::uint8_t bytes[512];
  std::vector<std::uint8_t> large;
  std::span<std::uint8_t> out(bytes, fileRecordSize_);
  if (fileRecordSize_ > sizeof bytes) {
    large.resize(fileRecordSize_);
    out = large;
  }
  EncodeFileRecord(out);
  return pipeline_->Store(out);
}

void LogEngine::StopFromWorker(int kind, int code, bool shown, bool unitGone) {
  {
    std::lock_guard<std::mutex> lock(errorMutex_);
    if (!errorPending_) {
      errorPending_ = true;
      errorKind_ = kind;
      errorCode_ = code;
      errorShown_ = shown;
      unitGone_ = unitGone;
    }
  }
  Wake();
}

// ---------------------------------------------------------------------------
// The display pump

void LogEngine::PumpDisplay() {
  // The window waits for the disk in a stop or a REC, or shows a box of a
  // start or a stop under way, or a REC given up still has its files on the
  // way: the pump leaves the log alone (a worker's error waits for the next
  // pump).
  if (diskWaits_ > 0 || stopHolder_ == std::this_thread::get_id() || RecordingWorkRunning()) return;
  wakePending_ = false;
  RetryOwedHeaders();
  TendHeaderWait();
  LetWrittenNamesGo();
  const std::uint64_t seen = newData_;
  if (seen != shownData_) {
    shownData_ = seen;
    if (sink_) sink_->UpdateDisplay();
    if (callbacks_.status) callbacks_.status(Status());
  } else if (HeldStill()) {
    if (callbacks_.status) callbacks_.status(Status());
  }
  TendOwedRows();
  // The user function failed on a worker: the user hears of it here, once,
  // and the log goes on with its outputs holding no value.
  const std::string failure = TakeUserFunctionFailure();
  if (!failure.empty()) ShowMessageText(kStrUserFunctionFailed, failure, MB_OK | MB_ICONERROR);
  bool error = false, shown = false;
  int kind = 0, code = 0;
  {
    std::lock_guard<std::mutex> lock(errorMutex_);
    if (errorPending_) {
      error = true;
      errorPending_ = false;
      kind = errorKind_;
      code = errorCode_;
      shown = errorShown_;
    }
  }
  if (!error) return;
  // A full disk is said once, in those words. Every record that reached the
  // disk whole stays, and the log pauses instead of closing: the user sees
  // what was recorded and, with room made, records on in the chain's next
  // file.
  // A record refused for a full queue while the writer meets the full disk
  // is the same fault: the writer's error decides.
  const bool writing = code == kErrWriteDestination || code == kErrOperatingSystem;
  const int writeError = writing ? pipeline_->FailureError() : 0;
  const bool diskFull = kind == kSystemError && DiskCauseOf(writeError) == DiskCause::kFull;
  const int type = diskFull ? kStatePaused : kStateError;
  // A new log whose writer failed before its first record was on the disk
  // makes way for the log it was to replace: the stop's one box says that,
  // and why. A flush the disk refused leaves the records the file took: the
  // box says where they are, and no header write of the stop says it again.
  const bool unproven = writing && pipeline_->Failed() && NewLogUnproven();
  const bool refused = writing && !unproven && pipeline_->Failed() && pipeline_->FlushRefused();
  const bool overran = writing && !pipeline_->Failed() && recordsOverran_;
  if (refused)
    ReportBox(FlushRefusedText());
  else if (!diskFull && !shown && !unproven && !overran)
    ReportBox(writing && writeError != 0 ? DiskCauseText(writeError, DataFilePath()) : DeviceErrorText(kind, code));
  const std::string data = DataFilePath();
  bool stopped;
  {
    StopLock lock(*this);
    stopped = state_ == kStateRunning;
    if (stopped) {
      headerFailureTold_ = diskFull || refused;
      StopLocked(type);
    }
    unitGone_ = false;
  }
  if (diskFull) {
    // Said once the stop is done, as the disk then has it: a file that got
    // no record whole is removed by the stop, header and all, and a log it
    // was to replace is back under the name (its file is no record of this
    // run). One box says it all.
    if (!returnedLog_.empty()) {
      ReportBox(
          MarkFileNames(FormatC(LoadString(kStrDiskFullOldLogKept).c_str(), std::exchange(returnedLog_, {}).c_str())));
    } else {
      struct stat st {};
      TellDiskFull(data, ::stat(data.c_str(), &st) == 0 && st.st_size > 0, stopped);
    }
  }
  if (stopped) AskTrailer();
  if (stopped && callbacks_.stopped) callbacks_.stopped(type);  // last: an error closes the document
}

void LogEngine::TellDiskFull(const std::string& data, bool kept, bool paused) {
  // A header the disk had no room for is said too: it follows once there is
  // room.
  const bool owed = kept && !SettleOwedHeader(HeaderPathFor(data));
  std::string text =
      owed ? HeaderNotWholeText(ENOSPC, data, HeaderPathFor(data))
           : MarkFileNames(
                 FormatC(LoadString(kept ? kStrDiskFullLogStopped : kStrDiskFullNothingKept).c_str(), data.c_str()));
  // A log the disk stopped (not the user) pauses: its file is done, with the
  // trailer asked next, and REC goes on in the chain's next file, writing
  // what that file's header still lacks. After the user's STP REC is greyed:
  // nothing is said of it then.
  if (kept && paused) text += "\n\n" + LoadString(owed ? kStrDiskFullPausedHeaderOwed : kStrDiskFullPaused);
  ReportBox(text);
}

void LogEngine::TendOwedRows() {
  if (!owedPending_) return;
  const bool running = state_ == kStateRunning;  // the record thread has the message line then
  const std::uint64_t owed = OwedRows();
  if (owed > 0) {
    const std::uint32_t spent = clock_.tick() - owedSince_;
    if (spent < kFinishLimitMs) {
      const unsigned left = (kFinishLimitMs - spent + 999) / 1000;
      if (!running)
        ReportMessage(FormatC(LoadString(kStrOutputsOwed).c_str(), static_cast<unsigned long long>(owed), left),
                      kSondeMessageLine);
      return;
    }
    GiveUpOwedRows();
  }
  owedPending_ = false;
  if (!running) ReportMessage(std::string(), kSondeMessageLine);
  std::vector<RowsNotShown> runs = std::exchange(notShown_, {});
  for (RowsNotShown& r : TakeRowsNotShown()) runs.push_back(std::move(r));
  TellRowsNotShown(std::move(runs));
  // The last rows reach the view before the chart that waited for them ends.
  if (chartEndPending_ && sink_) sink_->UpdateDisplay();
  EndChart();
}

void LogEngine::TellRowsNotShown(std::vector<RowsNotShown> runs) {
  // One box, a paragraph for each run: a run given up while the next one
  // records names its own file, not the one recording now.
  std::string text;
  unsigned first = 0;
  for (const RowsNotShown& r : runs) {
    const unsigned id = r.file.empty() ? kStrTestOutputsUnshown
                        : r.chart      ? kStrOutputsUnshown
                                       : kStrOutputsUnshownNoChart;
    if (!text.empty()) text += "\n\n";
    text += MarkFileNames(FormatC(LoadString(id).c_str(), static_cast<unsigned long long>(r.rows), r.file.c_str()));
    if (!first) first = id;
  }
  if (!text.empty()) ShowMessageText(first, text, MB_OK | MB_ICONWARNING);
}

void LogEngine::EndChart() {
  if (chartEndPending_.exchange(false) && sink_) sink_->StopRealtimePrint(-1);
}

bool LogEngine::HeldStill() {
  const bool depthLog = setup_.logMode == 11 || setup_.logMode == 12;
  if (!live_ || !depthLog || state_ != kStateRunning) return false;
  return speed_->Standstill(clock_.tick() - lastReadTick_.load(), setup_.depthStep);
}

// ---------------------------------------------------------------------------
// Stopping

int LogEngine::StopLogging(int type) {
  int result;
  {
    StopLock lock(*this);
    if (state_ != kStateRunning) return 1;
    result = StopLocked(type);
  }
  // The trailer dialog runs an event loop whose timers pump the display and
  // may take the stop lock: it is asked only once the stop is complete and
  // the lock released.
  AskTrailer();
  return result;
}

void LogEngine::EndAcquisition() {
  if (acquisition_) {
    {
      std::lock_guard<std::mutex> records(*recordMutex_);
      flushAtEnd_ = true;
    }
    acquisition_->RequestStop();
    // A thread inside a user function comes back within the host's hang
    // limit at most.
    const bool ended = acquisition_->Join(joinLimitMs_);
    if (ended) {
      acquisition_.reset();
    } else {
      // Still inside a device call: it finds the state 2 when it returns and
      // can no longer reach the recording, which is closed below.
      Trace("log: the acquisition thread did not end in time; it is left to finish");
      retired_.push_back(std::move(acquisition_));
    }
  }
  {
    std::lock_guard<std::mutex> records(*recordMutex_);
    // A record thread left to finish carries nothing out when it ends.
    flushAtEnd_ = false;
    // A first record still held when the log stops: nothing showed it went
    // against the log's direction, so it is kept.
    if (holding_ && !acquisition_ && retired_.empty()) TakeRecord(true);
    holding_ = false;
    // The run's last readings are still inside the processing's delay: a
    // page reads on past the data for them, and the view and the chart take
    // them here. Only once the record thread has ended, and never past a
    // user function given up.
    if (!firstRecord_ && !acquisition_ && retired_.empty()) FlushProcessing(false);
    ++runGeneration_;
    recording_ = false;
  }
  // What the processing still owes of this run is computed in the
  // background; the display pump shows how far it has come.
  FinishProcessing();
  if (OwedRows() > 0) {
    owedPending_ = true;
    owedSince_ = clock_.tick();
  } else {
    // Rows the processing dropped while the run went on (it fell too far
    // behind) are told of by the display pump, with no lock held.
    for (RowsNotShown& r : TakeRowsNotShown()) notShown_.push_back(std::move(r));
    if (!notShown_.empty()) owedPending_ = true;
  }
}

bool LogEngine::CloseRecordingFiles(int type, bool* diskGone) {
  const bool open = pipeline_->IsOpen();
  bool writeFailed = false;
  if (open) {
    const bool failedBefore = pipeline_->Failed();
    // The window turns while the writer writes its last records.
    DiskWait wait(DataFilePath(), &diskWaits_);
    writeFailed = !pipeline_->Finish([&wait] { wait.Turn(); }) && !failedBefore;
    CloseDataFiles();
  }
  state_ = type;
  if (!open) return false;
  // Records a writer given up still holds: the file is kept for them.
  const std::uint64_t waiting = pipeline_->RecordsNotWritten();
  // A writer given up (even one that wrote every record and hangs in the
  // flush) shows a disk that does not answer: nothing of the recording's
  // folder is waited for here, where the user-interface thread would hang
  // with it.
  *diskGone = pipeline_->WriterGivenUp();
  const bool overran = recordsOverran_.exchange(false);
  if (waiting > 0) {
    ReportBox(MarkFileNames(FormatC(LoadString(kStrDiskNotAnswering).c_str(), DataFilePath().c_str(),
                                    pipeline_->SilenceLimit() / 1000, static_cast<unsigned long long>(waiting))));
  } else if (writeFailed && !(NewLogUnproven() && !*diskGone)) {
    const int error = pipeline_->FailureError();
    if (pipeline_->FlushRefused()) {
      ReportBox(FlushRefusedText());
      headerFailureTold_ = true;
    } else if (DiskCauseOf(error) == DiskCause::kFull) {
      // Said as the stop of a full disk is, once its header is handed over.
      diskFullAtStop_ = headerFailureTold_ = true;
    } else {
      ReportBox(DiskCauseText(error, DataFilePath()));
    }
  } else if (overran && !pipeline_->Failed()) {
    // The disk took every record in the end, but not as fast as they came
    // (a writer that failed meanwhile said why).
    ReportBox(MarkFileNames(FormatC(LoadString(kStrRecordsOverran).c_str(), DataFilePath().c_str(),
                                    pipeline_->SilenceLimit() / 1000,
                                    static_cast<unsigned long long>(pipeline_->RecordsWritten()))));
  }
  return true;
}

bool LogEngine::SettleRecording(bool diskGone) {
  {
    std::lock_guard<std::mutex> h(headerMutex_);
    header_.EndDepth = depth_ * DepthFactor();
    header_.EndTime = time_;
  }
  // The depth of the last record taken is the end only when every record
  // reached the file: after a failed or refused write (a full disk) the log
  // ends at the last record the file holds, or the header would claim depth
  // nothing was recorded at. A writer given up may still write what it
  // holds: its end stays that of the records taken.
  if (!diskGone && pipeline_->MayHaveLostRecords()) EndAtLastRecordInFile();
  SetEndLine();
  trailerPending_ = true;
  trailerStem_.clear();
  unrecordedFile_.clear();
  trailerDiskGone_ = diskGone;
  bool keep = true;
  // Nothing recorded is decided by what the recording took, never by
  // whether the disk answered: a recording that took no record keeps
  // nothing, even where its writer hangs in the flush of its empty file.
  // Where the disk answered, a file that holds no record, or a new log the
  // disk never took whole (the log it replaces still set aside), keeps
  // nothing either. The writer drops a log this one replaces once the first
  // record is on the disk; one still set aside after the writer ended (a
  // flush or write the disk refused) stays, and the new log makes way for it.
  const bool unproven = !diskGone && NewLogUnproven();
  struct stat st {};
  const bool tookNone = pipeline_->RecordsStored() == 0;
  if (tookNone || (!diskGone && ::stat(DataFilePath().c_str(), &st) == 0 && (st.st_size == 0 || unproven))) {
    // Nothing was recorded: the file and its header go, the previous file
    // of the chain no longer names it, and its name is free again; a log
    // it was to replace is back as it was, and the user is told so.
    keep = false;
    unrecordedFile_ = DataFilePath();
    const bool failed = !tookNone && (pipeline_->Failed() || st.st_size > 0);
    bool back = false;
    if (!DropUnrecordedLog(&back)) {
      // The disk stopped answering on the way: nothing more of its folder
      // is touched here; the worker (or the writer it follows) drops the
      // new log and puts the old one back once the disk answers, and lets
      // the name go then. The box says where the old log waits meanwhile.
      diskGone = trailerDiskGone_ = true;
      returnedLog_ = Title();
      returnedText_ = replaced_ ? kStrOldLogBackWhenDiskAnswersWaitsIn : kStrNothingRecordedGoesWhenDiskAnswers;
    } else if (replaced_ && (back || failed)) {
      // Why the recording ended is said whether or not the old log could be
      // put back: where it waits then follows in the same box.
      returnedLog_ = Title();
      returnedText_ = !failed ? kStrNothingRecordedOldLogBack
                      : back  ? kStrNewLogNotOnDiskOldLogKept
                              : kStrNewLogNotOnDiskOldLogAside;
    }
    if (chainIndex_ > 0 && HoldNameForWrites(previousStem_)) {
      // With what the previous file's header may still owe, on a worker.
      const std::string previous = previousStem_ + dataFileExt_;
      WriteHeaderAway(previous, [&previous] { return WriteChainTo(previous, std::string()) != 0; });
    }
    pathStem_ = previousStem_;
    chainIndex_ = previousChainIndex_;
  } else {
    trailerStem_ = pathStem_;
  }
  // A writer left to finish may still drop the old log: what it replaces
  // stays its own.
  if (!diskGone) replaced_.reset();
  // The name belongs to the writes that still need it, and is let go when
  // the last of them has ended: a writer given up keeps it until it ends;
  // a kept log's stop keeps it until its last write is on the disk or given
  // up (LetWrittenNamesGo): its header's end, the trailer the user types,
  // what the disk still owes. A drop of a log that recorded nothing keeps
  // it until the drop has ended (DropUnrecordedLog).
  if (nameLock_ && nameLock_->Held()) {
    // From here on the name serves only this stopped log's last writes.
    nameLock_->MarkFinishing();
    if (pipeline_->WriterGivenUp()) pipeline_->AfterGivenUpWriter([name = nameLock_]() mutable { name.reset(); });
    if (keep) namesWriting_.push_back(nameLock_);
  }
  nameLock_.reset();
  return keep;
}

std::string LogEngine::DataFilesNamed(const std::string& stem) const {
  std::string files;
  for (const std::string& f : DataFilePaths(stem)) files += (files.empty() ? "" : "', '") + f;
  return files;
}

bool LogEngine::DropUnrecordedLog(bool* back) {
  // Removes, renames and folder flushes, holding the log's name until they
  // have ended: on a worker, the window turning and the bar saying what it
  // waits for, as every other disk step of a stop. Behind a writer given up
  // (hung in the flush of the empty file) they run on that writer's thread
  // once it has ended, in order after it, and nothing waits for them.
  auto returned = std::make_shared<std::atomic<bool>>(false);
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::function<void()> drop = [files = DataFilePaths(pathStem_), hed = HeaderFilePath(), replaced = replaced_,
                                returned, done, name = nameLock_]() mutable {
    RemoveFiles(files);
    ::unlink(hed.c_str());
    if (replaced) *returned = replaced->ReturnOld();
    replaced.reset();
    name.reset();
    *done = true;
  };
  if (pipeline_->AfterGivenUpWriter(drop)) {
    Trace("log: the disk of %s has not answered; the log that recorded nothing goes once the writer ends",
          DataFilePath().c_str());
    dropAfterWriterDone_ = std::move(done);
    returnedAside_ = replaced_ ? replaced_->Folder() : std::string();
    return false;
  }
  DiskWork run = RunDiskWork(drop, "log files", DataFilePath(), &diskWaits_, pipeline_->SilenceLimit());
  if (!run.started) drop();
  *back = *returned;
  if (!run.left) return true;
  Trace("log: the disk of %s has not answered; the log that recorded nothing goes once it does",
        DataFilePath().c_str());
  recordingWork_ = std::move(run.left);
  returnedAside_ = replaced_ ? replaced_->Folder() : std::string();
  return false;
}

void LogEngine::EndAtLastRecordInFile() {
  HeaderInfo placed;
  {
    std::lock_guard<std::mutex> h(headerMutex_);
    placed = header_;
  }
  TakeCountAsTeleviewerStep(ToolKind(), &placed);
  long long reached = 0;
  if (!DataEndDepth(DataFilePath(), ToolKind(), placed, &reached)) return;
  const int end = static_cast<int>(std::clamp<long long>(reached, INT_MIN, INT_MAX));
  std::lock_guard<std::mutex> h(headerMutex_);
  if (end != header_.EndDepth)
    Trace("log: %d was taken to %d, the file holds records to %d; the log ends there", header_.Startdepth,
          header_.EndDepth, end);
  header_.EndDepth = end;
}

bool LogEngine::NewLogUnproven() const {
  return replaced_ && replaced_->Holding();
}

int LogEngine::ReturnUnitToMonitoring(int type, bool unitGone) {
  int result = SwitchUnit(LoggingModeBlock{}, !unitGone) ? 1 : 0;
  if (type == kStateError) {
    SondePowerBlock off{};
    std::uint32_t word = TB_STATUS_REQUEST_FAILED;
    {
      MutexGuard guard(DeviceMutex, kDeviceMutexWaitMs);
      if (guard.Acquired()) word = SetSondePower(&off);
    }
    if ((word & 0xFFFF) != 0 && !unitGone) ReportBox(StatusText(word));
  } else {
    LoggingModeBlock monitor{setup_.loggingMode.comStd, setup_.loggingMode.toolType, 1000, 14, 0};
    if (!SwitchUnit(monitor, !unitGone)) result = 0;
    monitoring_ = true;
  }
  return result;
}

int LogEngine::StopLocked(int type) {
  const bool test = testMode_;
  const bool unitGone = unitGone_;
  if (!test) state_ = kStateLastBuffer;
  state_ = kStateStop;
  EndAcquisition();
  bool diskGone = false;
  const bool hadFile = CloseRecordingFiles(type, &diskGone);
  // The header rewrites handed to a worker while the log ran reach the disk
  // before anything of the stop touches the log's files: waited for as the
  // writer is. One still waiting by then shows a disk that does not answer.
  if (hadFile && !diskGone && !WaitForHeaderDisk(pipeline_->SilenceLimit())) {
    Trace("log: the header's disk has not answered by the stop; the header follows when it does");
    diskGone = true;
  }
  const bool keepFile = hadFile && SettleRecording(diskGone);
  // The chart ends once the trailer is asked for (AskTrailer).
  if (sink_ && setup_.realtimePrint && hadFile) chartEndPending_ = true;
  SetProcessPriorityClass(ProcessPriorityClass::Normal);
  const int result = ReturnUnitToMonitoring(type, unitGone);
  if (keepFile) {
    // The header of the stop is composed in memory and a worker writes it,
    // the window turning while it waits: a disk that does not answer, or is
    // full, holds neither the window nor the header, which stays owed until
    // the disk takes it. On a full disk the header keeps its end depth when
    // it still fits; a box of this stop that said the disk failed covers a
    // header that did not.
    const auto writes = [this] { return WriteHeader(false) && WriteChannelHeader() && WriteCalibrationHeader(); };
    const bool written = WriteHeaderAway(DataFilePath(), writes);
    if (std::exchange(diskFullAtStop_, false))
      TellDiskFull(DataFilePath(), true, false);
    else if (!written)
      TellHeaderNotSaved(DataFilePath());
  }
  diskFullAtStop_ = false;
  testMode_ = false;
  return result;
}

bool LogEngine::StartsNewMinute(int timeMs) {
  const int minute = timeMs / 60000;
  if (minute == lastMinute_) return false;
  lastMinute_ = minute;
  SetMinuteMark();
  return true;
}

std::unique_ptr<ReplayReader> LogEngine::MakeReplayReader() {
  HeaderInfo info;
  {
    std::lock_guard<std::mutex> lock(HeaderLock());
    info = Header();
  }
  ReplayHeader header = ReplayHeaderOf(info);
  header.logType = logType_;
  return std::make_unique<ReplayReader>(DataFilePath(), ToolKind(), setup_.replayStartDepth, setup_.replayEndDepth,
                                        setup_.logMode, header);
}

}  // namespace qv
