#include "logdoc/replayctl/replay_control.h"

#include <string>

#include "core/device_services.h"
#include "header/header.h"
#include "platform/files/paths.h"
#include "platform/text/msgbox.h"
#include "platform/trace/trace.h"

namespace qv {

namespace {

// How long a stop waits for the replay thread to finish the record in hand.
constexpr std::uint32_t kJoinMs = 30000;

void ReportInternalError() {
  Beep();
  ReportMessage(DeviceErrorText(kSystemError, kErrOperatingSystem), kErrorBox);
}

}  // namespace

ReplayControl::ReplayControl(LogEngine& engine, ReplayCallbacks callbacks)
    : engine_(engine), callbacks_(std::move(callbacks)), joinLimitMs_(kJoinMs) {
  if (!callbacks_.sleep) callbacks_.sleep = [](std::uint32_t ms, Event& stop) { return SleepOrStop(ms, stop); };
  shared_->endOfData = callbacks_.endOfData;
  shared_->sleep = callbacks_.sleep;
}

ReplayControl::~ReplayControl() {
  JoinThread();
  // A thread left to the engine tells nobody of its end.
  std::lock_guard lock(shared_->m);
  shared_->endOfData = nullptr;
}

void ReplayControl::SetJoinLimit(std::uint32_t ms) {
  joinLimitMs_ = ms ? ms : kJoinMs;
}

int ReplayControl::ThreadExitCode() const {
  return thread_ ? thread_->ExitCode() : -1;
}

void ReplayControl::Beep() const {
  qv::Beep();
}

void ReplayControl::JoinThread() {
  if (!thread_) return;
  // A thread inside a user function comes back within the host's hang limit.
  if (!thread_->Stop(joinLimitMs_)) {
    // A thread that does not come back in time is left to end on its own; it
    // is never killed. It reaches the engine, which keeps it until then.
    Trace("ReplayControl: replay thread did not end in time");
    engine_.RetireThread(std::move(thread_));
    return;
  }
  thread_.reset();
}

bool ReplayControl::StartReplay() {
  JoinThread();  // a thread of an earlier run (ended, or paused) goes first
  shared_->endPending = false;
  bool ok = true;
  if (!SetProcessPriorityClass(ProcessPriorityClass::High)) Trace("ReplayControl: high priority class refused");
  SetCurrentThreadPriority(ThreadPriority::AboveNormal);
  engine_.SetReplayState(kStateRunning);
  thread_ = std::make_unique<Thread>();
  if (!thread_->Start(
          [&engine = engine_, shared = shared_](Event& stop) { return ReplayThread(stop, engine, *shared); }, true,
          ThreadPriority::TimeCritical, "replay")) {
    thread_.reset();
    engine_.SetReplayState(kStateError);
    ReportInternalError();
    ok = false;
  } else {
    thread_->Resume();
  }
  return ok;
}

int ReplayControl::ReplayThread(Event& stop, LogEngine& engine, Shared& shared) {
  while (!stop.IsSet() && engine.State() == kStateRunning) {
    if (!engine.ReadReplayRecord()) {
      // The end of the data (or a read failure, taken the same way): the GUI
      // thread decides what follows.
      shared.endPending = true;
      std::lock_guard lock(shared.m);
      if (shared.endOfData) shared.endOfData();
      return kEndOfData;
    }
    if (!engine.StoreRecord()) {
      engine.SetReplayState(kStateError);
      ReportInternalError();
      return kFailed;
    }
    engine.ProcessRecord(false);
    engine.NoteReplayRecord();
    // Read on every pass: the replay bar's speed slider changes it meanwhile.
    const int period = shared.pollPeriod;
    const int pause = period >= 0 ? period : engine.PollPeriod();
    if (pause > 0 && shared.sleep(static_cast<std::uint32_t>(pause), stop)) break;
  }
  return kEndOfData;
}

bool ReplayControl::StopReplay(int type) {
  engine_.SetReplayState(kStateStop);
  JoinThread();
  shared_->endPending = false;  // an end the thread reported before the stop is overtaken
  engine_.SetReplayState(type);
  SetProcessPriorityClass(ProcessPriorityClass::Normal);
  if (type == kStateStoppedForGood) engine_.CloseReplayReader();
  return true;
}

void ReplayControl::OnReplay() {
  const int state = State();
  if (state == kStateRunning || state == kStateStoppedForGood) {
    Beep();
    return;
  }
  if (state == kStateReady && engine_.Setup().realtimePrint && engine_.Sink()) engine_.Sink()->StartRealtimePrint(1);
  StartReplay();
}

void ReplayControl::OnPauseReplay() {
  const int state = State();
  if (state == kStateStop || state == kStateStoppedForGood) {
    Beep();
    return;
  }
  StopReplay(kStateStop);
}

void ReplayControl::OnRestartReplay() {
  const int state = State();
  if (state == kStateReady || state == kStateStoppedForGood) return;
  if (callbacks_.showPaused) callbacks_.showPaused();
  // A paused replay is not paused again (that would only beep).
  if (state != kStateStop) StopReplay(kStateStop);
  if (engine_.Sink()) engine_.Sink()->StopRealtimePrint(-1);
  engine_.RewindReplay();
  engine_.SetReplayState(kStateReady);
}

void ReplayControl::OnStopReplay() {
  if (State() == kStateStoppedForGood) {
    Beep();
    return;
  }
  if (callbacks_.disableButtons) callbacks_.disableButtons();
  StopReplay(kStateStoppedForGood);
  if (engine_.Sink()) engine_.Sink()->StopRealtimePrint(-1);
  if (callbacks_.closeDocument) callbacks_.closeDocument();
}

bool ReplayControl::OfferPrintHeader() const {
  const int mode = engine_.Setup().logMode;
  return mode == 11 || (mode == 13 && televiewerFlag_);
}

// Moves the log to another file of its chain (1 the next, 2 the first, with
// the window chosen at the start) and opens a reader over it.
bool ReplayControl::ReopenAt(int saveMode) {
  engine_.CloseReplayReader();
  StopReplay(kStateStop);
  const bool moved = engine_.SaveWellInfo(saveMode) != 0;
  if (callbacks_.fileChanged) callbacks_.fileChanged();
  if (!moved && saveMode == 1) return false;
  if (!engine_.OpenReplayReader()) Trace("ReplayControl: the reader of the next file did not open");
  if (RecordSink* sink = engine_.Sink()) {
    int start;
    {
      std::lock_guard<std::mutex> lock(engine_.HeaderLock());
      start = engine_.Header().Startdepth;
    }
    sink->SetDisplayDepth(start);
    if (engine_.Setup().realtimePrint) sink->StartRealtimePrint(-2);
  }
  return true;
}

bool ReplayControl::ChainTurnsBack(const std::string& name) const {
  // The files of a chain lie in one folder, found whatever their letter case.
  if (SameFileName(name, FileNamePart(engine_.Title()))) return true;
  for (const std::string& played : played_)
    if (SameFileName(name, played)) return true;
  return false;
}

bool ReplayControl::OnReplayEnd(bool direct) {
  if (!direct && !shared_->endPending.exchange(false)) return false;  // not an end of this replay's run
  JoinThread();                                                       // the thread has posted the end and is ending
  const bool offer = OfferPrintHeader();
  std::string chainTo;
  if (followChain_) ReadChainTo(engine_.DataFilePath(), &chainTo);
  // A chain that comes back to a file already played would play (and print)
  // round and round: it ends where it turns back.
  if (!chainTo.empty() && ChainTurnsBack(chainTo)) {
    Trace("ReplayControl: the chain turns back to %s; it ends here", chainTo.c_str());
    chainTo.clear();
  }
  if (followChain_ && !chainTo.empty()) {
    played_.push_back(FileNamePart(engine_.Title()));
    if (engine_.Sink()) engine_.Sink()->StopRealtimePrint(-2);
    if (!ReopenAt(1)) {
      if (callbacks_.disableButtons) callbacks_.disableButtons();
      engine_.SetReplayState(kStateStoppedForGood);
      if (callbacks_.closeDocument) callbacks_.closeDocument();
      return false;
    }
    if (direct) {
      engine_.SetReplayState(kStateReady);
      if (callbacks_.showPaused) callbacks_.showPaused();
    } else {
      StartReplay();  // the next file plays on without a pause
    }
    return true;
  }
  played_.clear();  // the chain has ended: whatever plays next starts a run of it
  const ReplayEndAnswer answer = callbacks_.askReplay ? callbacks_.askReplay(offer) : ReplayEndAnswer{};
  if (engine_.Sink()) engine_.Sink()->StopRealtimePrint(answer.printHeader ? 1 : 0);
  if (answer.choice == ReplayEndChoice::Reset) {
    ReopenAt(2);
    engine_.RewindReplay();  // the processing starts afresh with the first file
    engine_.SetReplayState(kStateReady);
    if (callbacks_.showPaused) callbacks_.showPaused();
  } else {
    if (callbacks_.disableButtons) callbacks_.disableButtons();
    StopReplay(kStateStoppedForGood);
    if (callbacks_.closeDocument) callbacks_.closeDocument();
  }
  return false;
}

void ReplayControl::OnDirectRealtimePrint() {
  if (engine_.IsLive()) return;
  if (State() == kStateRunning) {
    if (callbacks_.showPaused) callbacks_.showPaused();
    OnPauseReplay();
  }
  bool more = true;
  while (more) {
    if (State() == kStateReady && engine_.Setup().realtimePrint && engine_.Sink())
      engine_.Sink()->StartRealtimePrint(1);
    int count = 0;
    while (engine_.ReadReplayRecord()) {
      engine_.StoreRecord();
      engine_.ProcessRecord(false);
      engine_.NoteReplayRecord();
      if (++count == kFlushEvery) {
        if (callbacks_.flushRecorder) callbacks_.flushRecorder();
        count = 0;
      }
    }
    if (count > 0 && callbacks_.flushRecorder) callbacks_.flushRecorder();
    if (callbacks_.uncheckPrintDirect) callbacks_.uncheckPrintDirect();
    more = OnReplayEnd(true);
  }
}

}  // namespace qv
