// The header, well information and calibration of a log.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <utility>

#include "core/device_services.h"
#include "core/globals.h"
#include "header/header.h"
#include "header/hed_file.h"
#include "header/section_access.h"
#include "logdoc/document/disk_causes.h"
#include "logdoc/document/disk_wait.h"
#include "logdoc/document/log_engine.h"
#include "logdoc/document/recording_commit.h"
#include "logdoc/document/recovered_logs.h"
#include "logdoc/document/strings.h"
#include "logdoc/replay/replay_reader.h"
#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/profile/profile.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "platform/trace/trace.h"

namespace qv {
namespace {

// How long the user-interface thread waits for each step of a header on a
// disk that stopped answering (a header is a few kilobytes).
constexpr std::uint32_t kHeaderWaitMs = 3000;
// How often a header the disk did not take (a full disk) is handed to it
// again, on the log's clock.
constexpr std::uint32_t kOwedRetryMs = 1000;

// Whether A and B name one header file (its name in any letter case).
bool SameHeaderPath(const std::string& a, const std::string& b) {
  return FolderPart(a) == FolderPart(b) && EqualNoCase(FileNamePart(a), FileNamePart(b));
}

}  // namespace

int LogEngine::WriteHeader(bool asTemplate) {
  if (pathStem_.empty()) return 0;
  const std::string data = DataFilePath();
  HeaderInfo info;
  {
    std::lock_guard<std::mutex> lock(headerMutex_);
    if (live_) header_.Date = HeaderDateText(Today());
    info = header_;
  }
  int ok = WritePlacingSections(data, info, setup_.depthScale, toolKind_, live_) && WriteTrailerText(data, &trailer_) &&
           WriteChainTo(data, chainTo_) && WriteLogType(data, logType_);
  if (live_) {
    if (ok) ok = WriteHeaderIdent(data);
    // The well information of the last live log is the template of the next.
    if (asTemplate) WriteHeaderTemplate(info);
  }
  return ok ? 1 : 0;
}

void LogEngine::WriteTemplateAway() {
  if (!live_) return;
  HeaderInfo info;
  {
    std::lock_guard<std::mutex> lock(headerMutex_);
    info = header_;
  }
  // The well information of the last live log is the template of the next:
  // read, changed in memory and replaced on a worker, which holds no lock of
  // the profiles while it waits for the disk.
  const std::string path = HeaderTemplateFile();
  RunHeaderDiskStep(
      [path, info] {
        if (!WriteHeaderTemplate(info)) Trace("log: the header template %s is not written", path.c_str());
      },
      kHeaderWaitMs, path, true);
}

int LogEngine::SaveWellInfo(int mode) {
  const std::string kept = pathStem_;
  HeaderInfo info;
  {
    std::lock_guard<std::mutex> lock(headerMutex_);
    info = header_;
  }
  // Into the file's header only under the log's name.
  if (HoldNameForWrites(pathStem_) && !WriteHeaderInfo(DataFilePath(), &info, nullptr)) Trace("Error saving WELLINFO");
  LetWrittenNamesGo();
  if (mode == 1) {
    std::string next;
    if (!ReadChainTo(DataFilePath(), &next) || next.empty()) return 0;
    chainTo_ = next;
    const auto slash = pathStem_.find_last_of("/\\");
    pathStem_ = (slash == std::string::npos ? std::string() : pathStem_.substr(0, slash + 1)) + chainTo_ + ".";
  } else if (mode == 2) {
    if (!firstFile_.empty() && firstFile_.back() == '.') {
      pathStem_ = firstFile_;
    } else {
      const auto dot = firstFile_.find_last_of('.');
      pathStem_ = (dot == std::string::npos ? firstFile_ : firstFile_.substr(0, dot)) + ".";
    }
    std::string next;
    if (ReadChainTo(DataFilePath(), &next)) chainTo_ = next;
  }
  HeaderInfo read;
  if (!ReadHeaderInfo(DataFilePath(), &read)) {
    ShowMessageBox(LoadString(kStrCannotReadHeader));
    pathStem_ = kept;
    return 0;
  }
  if (!ReplayHeaderUsable(read)) {
    // A file of the chain whose records cannot be placed is not moved to.
    pathStem_ = kept;
    return 0;
  }
  TakeCountAsTeleviewerStep(ToolKind(), &read);
  TakeEndDepthFromData(DataFilePath(), ToolKind(), &read);
  ReadTrailerText(DataFilePath(), &trailer_);
  std::lock_guard<std::mutex> lock(headerMutex_);
  header_ = read;
  if (mode == 2) {
    setup_.replayStartDepth = savedStartDepth_;
    setup_.replayEndDepth = savedEndDepth_;
  } else {
    setup_.replayStartDepth = header_.Startdepth;
    setup_.replayEndDepth = header_.EndDepth;
  }
  return 1;
}

void LogEngine::SetEndLine() {
  const std::string unit = LoadFileString(setup_.imperial ? kStrSondeLengthUnitFeet : kStrSondeLengthUnitMetre);
  // The depth where the log ends, as its header ends it (the last record its
  // file holds when records were lost), to the hundredth as the winch bar
  // shows it (cutting it to whole units before the two decimals would put up
  // to a metre or a foot of error into the log's record).
  double depth = 0;
  {
    std::lock_guard<std::mutex> lock(headerMutex_);
    depth = header_.EndDepth / 1000.0;
  }
  const std::time_t now = Today();
  // The date as the header dates the log, and the data file's name.
  std::string line =
      FormatC(LoadFileString(kStrTrailerFirstLine).c_str(), depth, unit.c_str(), HeaderDateText(now).c_str(),
              FormatFileDate("%H:%M:%S", now).c_str(), DataFilePath().c_str());
  std::lock_guard<std::mutex> lock(headerMutex_);
  trailer_.Text1 = std::move(line);
}

// One worker of a header on its way to the disk: its own step, then every
// step handed to it while it waited, in order, so that a late step never
// overtakes an earlier one and none is dropped: the header ends as the last
// step left it. A replacement of a file whole that waits behind another of
// the same file takes its place: only the newest content is written.
struct LogEngine::HeaderDiskStep {
  struct Queued {
    std::string replaces;  // the file the step replaces whole; empty for any other step
    std::function<void()> work;
  };
  std::mutex m;
  std::condition_variable ended;
  bool done = false;
  std::deque<Queued> next;  // steps handed over while this worker waits for the disk
  // The names of the logs it writes, left to it as the log closed while it
  // still waited for the disk: let go as it ends.
  std::vector<std::shared_ptr<LogNameLock>> names;
  bool waitedOut = false;  // the window waited for it the whole header wait (GUI thread)
  std::string file;        // the file of its first step (GUI thread)
  std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
};

bool LogEngine::RunHeaderDiskStep(std::function<void()> work, std::uint32_t waitMs, const std::string& file,
                                  bool replaces) {
  // A step behind one still under way is handed to that step's worker. It is
  // waited for only while the disk has not yet had a whole header wait to
  // answer.
  if (headerDisk_) {
    bool queued = false, waitedOut = false;
    {
      std::lock_guard<std::mutex> lock(headerDisk_->m);
      if (!headerDisk_->done) {
        auto& next = headerDisk_->next;
        if (replaces && !next.empty() && next.back().replaces == file)
          next.back().work = std::move(work);
        else
          next.push_back({replaces ? file : std::string(), std::move(work)});
        queued = true;
        waitedOut = headerDisk_->waitedOut;
      }
    }
    if (queued) {
      if (waitMs == 0 || waitedOut) {
        Trace("log: the header's disk has not answered; the step waits for it");
        return false;
      }
      return WaitForHeaderDisk(waitMs);
    }
  }
  std::erase_if(headerWorkers_, [](const std::unique_ptr<Thread>& t) { return !t->Running(); });
  auto step = std::make_shared<HeaderDiskStep>();
  step->file = file;
  // Steps handed over from now on (a timer in a turn of the wait) queue
  // behind this one.
  auto previous = std::exchange(headerDisk_, step);
  // The window keeps turning while the header's disk is waited for.
  DiskWork run = RunDiskWork(
      [step, work = std::move(work)] {
        work();
        for (;;) {
          std::function<void()> more;
          std::vector<std::shared_ptr<LogNameLock>> names;
          {
            std::lock_guard<std::mutex> lock(step->m);
            if (step->next.empty()) {
              step->done = true;
              names = std::move(step->names);
              step->ended.notify_all();
            } else {
              more = std::move(step->next.front().work);
              step->next.pop_front();
            }
          }
          // The last step has ended: the names it kept go with it.
          if (!more) return;
          more();
        }
      },
      "log header", file, &diskWaits_, waitMs);
  if (!run.started) {
    headerDisk_ = std::move(previous);
    return false;
  }
  if (run.ended) return true;
  if (waitMs > 0) {
    step->waitedOut = true;
    Trace("log: the header's disk has not answered; its writer is left to finish");
  }
  // Kept until it ends: a worker is never asked to stop. Every step handed
  // to it is written once the disk answers, but a write given up as the log
  // closed (HeaderWriteOrder::GiveUp), which is never made.
  headerWorkers_.push_back(std::move(run.left));
  return false;
}

bool LogEngine::HeaderWritePending() const {
  if (!headerDisk_) return false;
  std::lock_guard<std::mutex> lock(headerDisk_->m);
  return !headerDisk_->done;
}

bool LogEngine::WaitForHeaderDisk(std::uint32_t ms) {
  if (!HeaderWritePending()) return true;
  DiskWait wait(HeaderFilePath(), &diskWaits_);
  const auto step = headerDisk_;
  if (wait.Until(
          [&step](std::chrono::milliseconds slice) {
            std::unique_lock<std::mutex> lock(step->m);
            return step->ended.wait_for(lock, slice, [&step] { return step->done; });
          },
          ms))
    return true;
  step->waitedOut = true;
  return false;
}

bool LogEngine::WriteHeaderAway(const std::string& data, const std::function<bool()>& writes, bool handOnly) {
  // The worker fills these and the engine reads them only once it has ended.
  struct Read {
    ProfileFile file;
    bool ok = false;
  };
  const std::string hed = HeaderPathFor(data);
  if (hed.empty()) return false;
  // The header in memory is this file's, or the one a write still owes it,
  // or else the disk's.
  if (awayHeader_ && !SameHeaderPath(awayHeader_->path(), hed)) awayHeader_.reset();
  for (const auto& [owedPath, owed] : owedHeaders_) {
    if (awayHeader_ || !SameHeaderPath(owedPath, hed)) continue;
    auto file = std::make_shared<ProfileFile>();
    file->Parse(owed.bytes, owedPath);
    awayHeader_ = std::move(file);
  }
  if (!awayHeader_) {
    // Only a wait could tell what the header holds.
    if (handOnly) return false;
    auto read = std::make_shared<Read>();
    if (!RunHeaderDiskStep([read, hed] { read->ok = read->file.Load(hed); }, kHeaderWaitMs, hed, false) || !read->ok)
      return false;
    awayHeader_ = std::make_shared<const ProfileFile>(std::move(read->file));
  }
  std::string path, bytes;
  bool ok;
  {
    // Every write of the header goes into memory: nothing here waits on the
    // disk or holds the profile lock while the disk is written.
    ProfileInMemory memory(*awayHeader_);
    ok = writes();
    awayHeader_ = memory.Shared();
    if (!memory.Saved()) return ok;
    path = memory.path();
    bytes = memory.File().Serialize();
  }
  // Owed until a worker has it on the disk: a write the disk refused (a
  // full disk) is handed over again (RetryOwedHeaders).
  const std::uint64_t place = headerOrder_->Next();
  owedHeaders_[path] = {place, bytes};
  if (!HandHeaderOver(path, place, std::move(bytes), handOnly ? 0 : kHeaderWaitMs)) return handOnly && ok;
  if (!SettleOwedHeader(path)) return false;
  // On the disk: a later write of a log that does not record reads the
  // header afresh, as anything else may write it meanwhile.
  if (state_ != kStateRunning) awayHeader_.reset();
  return ok;
}

bool LogEngine::HandHeaderOver(const std::string& hed, std::uint64_t place, std::string bytes, std::uint32_t waitMs) {
  return RunHeaderDiskStep(
      [order = headerOrder_, place, hed, bytes = std::move(bytes)] { order->Write(place, hed, bytes); }, waitMs, hed,
      true);
}

bool LogEngine::SettleOwedHeader(const std::string& hed) {
  const auto owed = std::find_if(owedHeaders_.begin(), owedHeaders_.end(),
                                 [&hed](const auto& entry) { return SameHeaderPath(entry.first, hed); });
  if (owed == owedHeaders_.end()) return true;
  if (headerOrder_->Written(owed->first) < owed->second.place) return false;
  owedHeaders_.erase(owed);
  return true;
}

void LogEngine::RetryOwedHeaders() {
  if (owedHeaders_.empty() || HeaderWritePending()) return;
  for (auto it = owedHeaders_.begin(); it != owedHeaders_.end();) {
    const std::string hed = it->first;
    ++it;
    // On the disk at last: a later write of a stopped log reads the header
    // afresh, as anything else may have written it since.
    if (SettleOwedHeader(hed) && state_ != kStateRunning && awayHeader_ && SameHeaderPath(awayHeader_->path(), hed))
      awayHeader_.reset();
  }
  const std::uint32_t now = clock_.tick();
  if (owedHeaders_.empty() || now - lastOwedTry_ < kOwedRetryMs) return;
  lastOwedTry_ = now;
  // Each header the disk did not take is handed over again, whole, as its
  // newest write left it; nothing waits for it.
  for (auto& [hed, owed] : owedHeaders_) {
    owed.place = headerOrder_->Next();
    HandHeaderOver(hed, owed.place, owed.bytes, 0);
  }
}

int LogEngine::HeaderWriteCause(const std::string& hed) const {
  if (HeaderWritePending()) return ETIMEDOUT;
  return headerOrder_->Refusal(hed);
}

void LogEngine::TendHeaderWait() {
  // A stop returned while its header still waits for a disk that does not
  // answer: the bar goes on saying so until the disk has it. The record
  // thread and the outputs still owed have the line meanwhile.
  if (state_ == kStateRunning || owedPending_) return;
  std::string line;
  if (headerDisk_ && headerDisk_->waitedOut && HeaderWritePending()) {
    const auto waited = std::chrono::steady_clock::now() - headerDisk_->since;
    const auto seconds = static_cast<unsigned>(std::chrono::duration_cast<std::chrono::seconds>(waited).count());
    line = MarkFileNames(FormatC(LoadString(kStrWaitingForDisk).c_str(), headerDisk_->file.c_str(), seconds));
  }
  if (line == headerWaitLine_) return;
  headerWaitLine_ = line;
  ReportMessage(line, kSondeMessageLine);
}

void LogEngine::TellOwedHeadersAtClose() {
  if (owedHeaders_.empty()) return;
  for (auto& [hed, owed] : owedHeaders_) {
    owed.place = headerOrder_->Next();
    HandHeaderOver(hed, owed.place, owed.bytes, kHeaderWaitMs);
  }
  std::string text;
  for (const auto& [hed, owed] : owedHeaders_) {
    // What the disk still lacks is given up for good before the user hears
    // so: a worker that still holds it never writes it once the disk answers
    // (the name may be another's by then). A write already past giving up
    // (renamed into place) is on its way and not named.
    if (!headerOrder_->GiveUp(hed, owed.place)) continue;
    // The box says what the disk holds once the writes that can still reach
    // it have ended: a header whose every line is there is not named, and
    // the cause is the one met by then.
    const std::string lacking = HeaderLinesNotOnDisk(hed, owed.bytes);
    if (lacking.empty()) continue;
    if (!text.empty()) text += "\n\n";
    const int cause = HeaderWriteCause(hed);
    const std::string why = cause != 0 ? DiskCauseText(cause, hed) + " " : std::string();
    text += MarkFileNames(FormatC(LoadString(kStrHeaderOwedAtClose).c_str(), hed.c_str(), why.c_str(), ""));
    text += lacking;
  }
  owedHeaders_.clear();
  if (!text.empty()) ShowMessageText(kStrHeaderOwedAtClose, text, MB_OK | MB_ICONERROR);
}

bool LogEngine::HoldNameForWrites(const std::string& stem) {
  if (stem.empty()) return true;  // no file to write
  if (nameLock_ && nameLock_->Holds(stem)) return true;
  for (const auto& name : namesWriting_)
    if (name->Holds(stem)) return true;
  auto name = std::make_unique<LogNameLock>();
  if (!ClaimLogNameForWrite(name.get(), stem)) {
    Trace("log: %s is not written: another program holds the log's name", stem.c_str());
    ReportMessage(LogInUseText(stem), kErrorBox);
    return false;
  }
  if (name->Held()) namesWriting_.push_back(std::move(name));
  return true;
}

void LogEngine::LetWrittenNamesGo(bool givenUp) {
  if (namesWriting_.empty()) return;
  if (!givenUp && (trailerPending_ || trailerWriting_ || !owedHeaders_.empty() || HeaderWritePending())) return;
  // A header step still in flight as the log closes keeps the names past
  // the close, however long the disk takes: its worker lets them go once
  // it has ended (the display pump does while the log is open).
  if (headerDisk_) {
    std::lock_guard<std::mutex> lock(headerDisk_->m);
    if (!headerDisk_->done) {
      for (auto& name : namesWriting_) {
        name->MarkFinishing();
        headerDisk_->names.push_back(std::move(name));
      }
    }
  }
  namesWriting_.clear();
}

std::string LogEngine::HeaderLinesNotOnDisk(const std::string& hed, const std::string& bytes) {
  // The worker fills these and the engine reads them only once it has ended.
  struct Read {
    ProfileFile file;
    bool ok = false;
  };
  auto read = std::make_shared<Read>();
  // Read behind every step handed to the worker before: once the writes
  // that can still reach the header have ended.
  const ProfileFile* disk = nullptr;
  if (RunHeaderDiskStep([read, hed] { read->ok = read->file.Load(hed); }, kHeaderWaitMs, hed, false) && read->ok)
    disk = &read->file;
  // A disk that does not answer holds what the last write of the header
  // left there, or what the write past giving up (being renamed into place)
  // puts there: no other write of it is made any more. (The read still
  // waiting on the worker is left alone: it may yet run.)
  ProfileFile landed;
  if (std::string landing; !disk && HeaderWritePending() && headerOrder_->Landing(hed, &landing)) {
    landed.Parse(landing, hed);
    disk = &landed;
  }
  // Else the disk is taken to lack what a stop writes: the end of the log,
  // the link to the chain's next file and the trailer.
  const auto stopWrites = [](const std::string& section, const std::string& key) {
    return section == "TrailerText" || key == "EndDepth" || key == "EndTime" || key == "ChainTo";
  };
  ProfileFile owed;
  owed.Parse(bytes, hed);
  std::string lines;
  for (const std::string& section : owed.Sections()) {
    std::string lacking;
    for (const std::string& key : owed.Keys(section)) {
      std::string value, held;
      owed.Find(section, key, &value);
      const bool lacks = disk ? !disk->Find(section, key, &held) || held != value : stopWrites(section, key);
      if (lacks) lacking += "\n" + key + "=" + value;
    }
    if (!lacking.empty()) lines += "\n[" + section + "]" + lacking;
  }
  return lines;
}

bool LogEngine::RunTrailerDialog() {
  TrailerText lines;
  CopyHeaderTexts(nullptr, &lines);
  const bool accepted = callbacks_.trailerDialog ? callbacks_.trailerDialog(lines, firstFile_ + "hed") : true;
  std::lock_guard<std::mutex> lock(headerMutex_);
  trailer_ = lines;
  return accepted;
}

void LogEngine::TellHeaderNotSaved(const std::string& data) {
  // A header the stop already said may not be whole is not said twice.
  if (!headerFailureTold_) {
    // Every data file of the log holds its records (a waveform log's two).
    const std::string files = DataFilesNamed(data.substr(0, data.rfind('.') + 1));
    const std::string hed = HeaderPathFor(data);
    ReportBox(HeaderNotWholeText(HeaderWriteCause(hed), files, hed));
  }
  headerFailureTold_ = true;
}

std::string LogEngine::FlushRefusedText() const {
  return MarkFileNames(FormatC(LoadString(kStrFlushRefusedLogStopped).c_str(), Title().c_str(), DataFilePath().c_str(),
                               HeaderFilePath().c_str()));
}

void LogEngine::AskTrailer() {
  // A stop with nothing recorded over a log the user chose to replace: that
  // log is back, and the user hears it before anything else of the stop.
  // Where it could not be put back, the box that says where it waits says
  // why the recording ended too.
  std::string lead;
  // A box that follows says what became of a recording that recorded
  // nothing; else the sonde bar's line says it.
  const bool toldInABox = !returnedLog_.empty();
  if (!returnedLog_.empty()) {
    const unsigned text = returnedText_;
    // The one that puts the log back once the disk answers says where it
    // waits meanwhile.
    std::string said = MarkFileNames(FormatC(LoadString(text).c_str(), std::exchange(returnedLog_, {}).c_str(),
                                             std::exchange(returnedAside_, {}).c_str()));
    if (text == kStrNewLogNotOnDiskOldLogAside)
      lead = std::move(said);
    else
      ShowMessageText(text, said,
                      text == kStrNothingRecordedOldLogBack ? MB_OK | MB_ICONINFORMATION : MB_OK | MB_ICONERROR);
  }
  if (!lead.empty() && (!trailerPending_ || trailerDiskGone_))
    ShowMessageText(kStrNewLogNotOnDiskOldLogAside, std::exchange(lead, {}), MB_OK | MB_ICONERROR);
  if (trailerPending_) {
    // The log's name stays held while the dialog (or a box before it) is
    // open and until its lines are on their way: no other program records
    // over the log meanwhile.
    trailerWriting_ = true;
    trailerPending_ = false;
    // The file of the recording that stopped; empty when nothing was
    // recorded and the file is gone.
    const std::string stem = trailerStem_;
    // A recording that replaced a log and recorded nothing put that log back;
    // one that could not be put back is told of now, with no lock held
    // (nothing of a folder whose disk stopped answering is looked at).
    if (!trailerDiskGone_) TellLogsLeftAside(FolderPart(pathStem_), std::exchange(lead, {}));
    // The header was written at the stop; the lines as the dialog left them
    // complete it, whichever button closed it. A recording that kept nothing
    // (its files are gone) has no trailer to ask for.
    if (!stem.empty()) {
      RunTrailerDialog();
      const std::string data = stem + dataFileExt_;
      const auto write = [this, &data] { return WriteTrailerText(data, &trailer_) != 0; };
      if (HoldNameForWrites(stem) && !WriteHeaderAway(data, write)) TellHeaderNotSaved(data);
      WriteTemplateAway();
    } else if (!toldInABox && !unrecordedFile_.empty()) {
      ReportMessage(MarkFileNames(FormatC(LoadString(kStrNothingRecordedNoFile).c_str(), unrecordedFile_.c_str())),
                    kSondeMessageLine);
    }
    trailerWriting_ = false;
  }
  LetWrittenNamesGo();
  headerFailureTold_ = false;
  // The real-time chart ends after the dialog, so that its trailer block
  // carries the lines as the dialog left them, and after the outputs the
  // stop left owed (the display pump ends it then).
  if (!owedPending_) EndChart();
}

void LogEngine::CopyHeaderTexts(HeaderInfo* header, TrailerText* trailer) {
  std::lock_guard<std::mutex> lock(headerMutex_);
  if (header) *header = header_;
  if (trailer) *trailer = trailer_;
}

int LogEngine::LoadHeaderCalibration(CalibrationSet* set) {
  CalibrationArray records;
  ReadCalibration(DataFilePath(), &records);
  if (setup_.calibration && set) {
    for (auto& r : records) set->channels.push_back(std::move(r));
  }
  return 1;
}

int LogEngine::LoadCalibrationFile(CalibrationSet* set) {
  if (!set) return 0;
  const std::string& file = setup_.calibrationFile;
  for (unsigned n = 1; n <= 12; ++n) {
    auto rec = std::make_unique<ChannelCalibration>();
    rec->physicalChannel = static_cast<int>(n);
    rec->validity = -1;
    rec->regime = -1;
    rec->method = 1;
    rec->coefficientCount = 4;
    rec->calibratable = 1;
    rec->calFlag = 1;
    Coefficients& c = rec->EnsureCoefficients();
    const std::string section = "Channel" + std::to_string(n);
    if (GetProfileText(file, section, "CalibrationMethod", "", 500).empty()) {
      c = kIdentityCoefficients;
      set->channels.push_back(std::move(rec));
      continue;
    }
    rec->shortTitle = GetProfileText(file, section, "TitleShort", "", 256);
    for (int i = 0; i < 4; ++i) {
      const std::string value = GetProfileText(file, section, "Coefficient" + std::to_string(i), "0", 1024);
      if (value.empty()) return 0;  // the channels loaded so far stay in the set
      c[static_cast<std::size_t>(i)] = AtofC(value.c_str());
    }
    int jigs = AtoiC(GetProfileText(file, section, "JigCount", "", 256).c_str());
    if (jigs < 0) jigs = 0;
    for (int j = 0; j < jigs; ++j) {
      std::string point = GetProfileText(file, section, "ReferencePoint" + std::to_string(j), "", 256);
      if (!point.empty()) rec->referencePoints.push_back(std::move(point));
    }
    set->channels.push_back(std::move(rec));
  }
  return 1;
}

}  // namespace qv
