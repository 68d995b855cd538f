#include "logdoc/ui/log_doc.h"

#include <QApplication>
#include <QWidget>

#include "core/globals.h"
#include "core/log_frame.h"
#include "curveview/curveview.h"
#include "header/header.h"
#include "header/ui/header_editor.h"
#include "header/ui/trailer_text_dialog.h"
#include "logdoc/document/channel_logs.h"
#include "logdoc/document/print_log.h"
#include "logdoc/flowmeter/hpfm_dlg.h"
#include "logdoc/monitor/log_speed.h"
#include "logdoc/replayui/ask_replay.h"
#include "logdoc/ui/tool_commands.h"
#include "platform/docview/dialog.h"
#include "platform/docview/gui_thread.h"
#include "platform/files/log_name_lock.h"
#include "platform/files/paths.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"

namespace {
// How often the display pump runs while a log is open.
constexpr int kPumpIntervalMs = 40;
// How long closing waits for the monitor thread.
constexpr uint32_t kMonitorStopMs = 10000;
constexpr unsigned kStrOldHeaderWritten = 32273;
constexpr unsigned kStrOldHeaderFailed = 32113;

bool Hardware() {
  return g_bHardwarePresent != 0;
}

TrailerDialogRunner& TrailerRunner() {
  static TrailerDialogRunner runner;
  return runner;
}

AskReplayRunner& AskRunner() {
  static AskReplayRunner runner;
  return runner;
}

bool RunTrailerDialog(TrailerText& lines, const std::string& headerFile) {
  if (TrailerRunner()) return TrailerRunner()(lines, headerFile);
  qv::Application* app = qv::Application::Instance();
  CTrailerTextDlg dlg(app ? app->GetMainFrame() : nullptr);
  dlg.m_TrailerText = lines;
  dlg.m_strFile = headerFile;
  const int result = dlg.DoModal();
  lines = dlg.m_TrailerText;
  return result == qv::IDOK;
}
}  // namespace

void SetTrailerDialogRunner(TrailerDialogRunner runner) {
  TrailerRunner() = std::move(runner);
}

void SetAskReplayRunner(AskReplayRunner runner) {
  AskRunner() = std::move(runner);
}

CLogDoc::CLogDoc() {
  Construct();
}

CLogDoc::CLogDoc(std::unique_ptr<qv::LogEngine> engine) : engine_(std::move(engine)) {
  toolKind_ = engine_->ToolKind();
  if (auto* channels = dynamic_cast<qv::ChannelLogEngine*>(engine_.get()))
    printLog_ = std::make_unique<qv::EnginePrintLog>(*channels, [this] { return m_bFollowChain; });
  Construct();
}

void CLogDoc::Construct() {
  monitor_ = std::make_unique<qv::MonitorThread>(sharedDevice_, std::make_shared<BarMonitorSink>());
  pump_.setInterval(kPumpIntervalMs);
  connect(&pump_, &QTimer::timeout, this, [this] { PumpDisplay(); });
  if (engine_) {
    engine_->SetSink(this);
    // One logging speed for the monitor thread and the recording.
    engine_->SetLogSpeed(&device_.Speed());
    qv::LogEngineCallbacks callbacks;
    callbacks.wake = [this] { qv::PostToGui(this, [this] { PumpDisplay(); }); };
    callbacks.status = [this](const qv::LogStatus& s) { OnStatus(s); };
    callbacks.stopped = [this](int type) { OnEngineStopped(type); };
    callbacks.trailerDialog = [this](TrailerText& lines, const std::string& headerFile) {
      // The stop has put the unit back into monitor mode: the depth and time
      // displays follow the winch while the engineer types.
      device_.SetMonitoring(engine_->Monitoring());
      return RunTrailerDialog(lines, headerFile);
    };
    engine_->SetCallbacks(std::move(callbacks));
    // The tool's part of a new log may ask the user (the cement-bond log's
    // pipe sizes) while the winch runs: the bars follow the depth meanwhile.
    engine_->SetMonitoringStarted([this] { StartMonitor(); });
  }
  RegisterCommands();
}

CLogDoc::~CLogDoc() {
  delete m_HeatPulseDlg.data();  // its measurement ends and its thread is joined
  for (auto& [id, dialog] : toolDialogs_) delete dialog.data();
  // Normally closing has stopped everything; a document deleted without
  // closing (the program ending) stops here, before its members go.
  replay_.reset();  // its thread ends before the engine it reads goes
  // The stop and the close below may turn the event loop (a disk waited
  // for, a box): the display pump never runs inside them.
  pump_.stop();
  if (engine_) {
    if (engine_->State() == qv::kStateRunning) engine_->StopLogging(qv::kStateStop);
    engine_->EndProcessing();  // outputs a stop left owed never reach a view that has gone
    engine_->SetSink(nullptr);
    // A thread still inside a device call reaches the engine when the call
    // returns: the engine is then left allocated for it.
    // The engine reads the log speed of the document's unit side: that is
    // left allocated with it.
    if (!engine_->Shutdown()) {
      (void)engine_.release();
      (void)new std::shared_ptr<qv::LiveDevice>(sharedDevice_);
    }
    engine_.reset();
  }
  if (monitor_) monitor_->Stop(kMonitorStopMs);
  CLogDoc* self = this;
  g_pActiveDoc.compare_exchange_strong(self, nullptr);
}

bool CLogDoc::OnNewDocument() {
  Setup().depthScale = 100;
  return true;
}

// ---------------------------------------------------------------------------
// Commands and their enabling

void CLogDoc::RegisterCommands() {
  auto notIdle = [this](qv::CmdUI& ui) { ui.Enable(!m_bIdleDocument); };
  auto replay = [this](qv::CmdUI& ui) { ui.Enable(!m_bLive); };
  auto replayNotEnded = [this](qv::CmdUI& ui) { ui.Enable(!m_bLive && LogState() != qv::kStateStoppedForGood); };
  auto notRunning = [this](qv::CmdUI& ui) { ui.Enable(Hardware() && LogState() != qv::kStateRunning); };

  OnUpdate(ID_EXPORT_HEADER, notIdle);
  OnCommand(ID_EXPORT_HEADER, [this] {
    // The old header beside the data is one of the log's files: written only
    // under the log's name, which this document's engine may hold already
    // (its recording, or a stop's last writes); the engine's box, or this one,
    // says when another program holds it.
    const std::string stem = PathStem();
    qv::LogNameLock name;
    if (engine_ ? !engine_->HoldNameForWrites(stem) : !qv::ClaimLogNameForWrite(&name, stem)) {
      if (!engine_) qv::ShowMessageBox(qv::LogInUseText(stem));
      return;
    }
    CHeader header;
    const int written = header.ExportOldHeader(stem);
    if (engine_) engine_->LetWrittenNamesGo();
    qv::ShowMessageBox(qv::LoadString(written ? kStrOldHeaderWritten : kStrOldHeaderFailed));
  });
  OnCommand(ID_IMPORT, [] {});
  OnUpdate(ID_SHOW_LOG_HEADER, notIdle);
  OnCommand(ID_SHOW_LOG_HEADER, [this] {
    // The edited records stay in the document; nothing is written here.
    CHeaderEditor editor(nullptr);
    editor.m_pHeaderInfo = &Header();
    editor.m_pTrailerText = &Trailer();
    editor.m_strHeaderFile = engine_ ? engine_->HeaderFilePath() : std::string();
    editor.m_nNewLog = 0;
    editor.DoModal();
  });
  // The replay bar; a live document has no replay and its updates disable these.
  auto replayCommand = [this](int id, void (qv::ReplayControl::*command)()) {
    OnCommand(id, [this, command] {
      if (replay_) (replay_.get()->*command)();
    });
  };
  replayCommand(ID_REPLAY_DATA, &qv::ReplayControl::OnReplay);
  replayCommand(ID_PAUSE_REPLAY, &qv::ReplayControl::OnPauseReplay);
  replayCommand(ID_RESTART_REPLAY, &qv::ReplayControl::OnRestartReplay);
  replayCommand(ID_STOP_REPLAY, &qv::ReplayControl::OnStopReplay);
  OnCommand(ID_DIRECT_REALTIME_PRINT, [this] {
    if (!replay_) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    replay_->OnDirectRealtimePrint();
    QApplication::restoreOverrideCursor();
  });
  OnUpdate(ID_PAUSE_REPLAY, replayNotEnded);
  OnUpdate(ID_RESTART_REPLAY, replay);
  OnUpdate(ID_STOP_REPLAY, replay);
  OnUpdate(ID_REPLAY_DATA, replayNotEnded);
  OnUpdate(ID_CABLE_OPTIONS, notRunning);
  OnCommand(ID_CABLE_OPTIONS, [this] { OnChangeCableOptions(); });
  OnUpdate(ID_LOG_CALIBRATION,
           [this](qv::CmdUI& ui) { ui.Enable(Hardware() && !(m_bLive && LogState() == qv::kStateRunning)); });
  OnCommand(ID_LOG_CALIBRATION, [] {
    if (LogFrame* frame = g_logFrame) frame->RunCalibration();
  });
  OnUpdate(ID_LOG_TEST_SONDE, notRunning);
  OnCommand(ID_LOG_TEST_SONDE, [] {
    qv::Application* app = qv::Application::Instance();
    if (LogFrame* frame = g_logFrame) frame->TestSonde(app ? app->GetMainFrame() : nullptr);
  });
  OnUpdate(ID_DIRECT_REALTIME_PRINT, [this](qv::CmdUI& ui) { ui.Enable(!m_bLive && Setup().realtimePrint); });
  TakeToolCommands();
}

void CLogDoc::TakeToolCommands() {
  for (const auto& [id, command] : qv::LogToolCommands()) {
    if (command.offered && !command.offered(*this)) continue;
    if (command.enabled) OnUpdate(id, [this, enabled = command.enabled](qv::CmdUI& ui) { ui.Enable(enabled(*this)); });
    OnCommand(id, [this, id, command] {
      qv::Application* app = qv::Application::Instance();
      QWidget* parent = app ? app->GetMainFrame() : nullptr;
      if (command.run)
        command.run(*this, parent);
      else if (command.dialog)
        ShowToolDialog(id, command, parent);
    });
  }
}

void CLogDoc::ShowToolDialog(int id, const qv::LogToolCommand& command, QWidget* parent) {
  // One dialog per document and command, made on first use; later uses show
  // it again.
  QPointer<QWidget>& dialog = toolDialogs_[id];
  if (!dialog) {
    std::unique_ptr<QWidget> made = command.dialog(*this, parent);
    if (!made) return;
    dialog = made.release();
    if (QWidget* frame = dialog->parentWidget()) {
      dialog->adjustSize();
      dialog->move(frame->geometry().center() - dialog->rect().center());
    }
  }
  dialog->show();
  dialog->raise();
}

// ---------------------------------------------------------------------------
// Opening

// Every log window's title, in one form: as the document/view framework
// titles a document by its path name, the file part of the file the log is
// on, extension and all ("WELL.LOG", "WELL1.LGX", "WELL.VDL"). The extension
// tells a log's kind and its files apart; the folder is the data folder's.
std::string CLogDoc::WindowTitle(std::string stem) const {
  if (!stem.empty() && stem.back() == '.') stem.pop_back();
  const std::string name = qv::FileNamePart(stem);
  std::string extension = TitleExtension();
  if (extension.empty() && engine_) extension = engine_->DataFileExt();
  return extension.empty() ? name : name + "." + extension;
}

bool CLogDoc::InitialiseLog(int mode, int toolKind, int pollPeriodMs, const std::string& title) {
  // A live log is named by its data files' stem ("D/WELL."), a replay by
  // its file's title ("WELL").
  if (!title.empty()) SetTitle(WindowTitle(title));
  if (!engine_) toolKind_ = toolKind;
  m_bIdleDocument = false;
  m_bLive = mode == 1;
  device_.SetLoggingModeBytes(Setup().loggingMode.comStd, Setup().loggingMode.toolType);
  device_.SetToolKind(toolKind);
  bool ok = true;
  if (engine_) {
    ok = engine_->InitialiseLog(mode, pollPeriodMs);
    pump_.start();
    if (!m_bLive) StartReplayControl();
  }
  if (m_bLive) {
    if (engine_) {
      // The engine has put the unit into monitor mode (and the monitor thread
      // may already watch the depth, see StartMonitor).
      if (!StartMonitor()) ok = false;
    } else if (!qv::StartLiveMonitoring(device_, *monitor_, Setup().sampleInterval)) {
      ok = false;
    }
  }
  return ok;
}

bool CLogDoc::StartMonitor() {
  if (monitor_->Started()) return true;
  if (!monitor_->Start(true)) return false;
  device_.SetMonitoring(engine_->Monitoring());
  monitor_->Resume();
  return true;
}

void CLogDoc::SetCurveView(CCurveView* view) {
  view_ = view;
}

void CLogDoc::PumpDisplay() {
  // While the GUI thread waits for a user function (a print or an export,
  // maybe of this log) the display and what it tells the user wait too: a
  // box or a stop must not come in the middle of that job's records.
  if (qv::GuiTurnsForWorker()) {
    if (!pumpDeferred_) {
      pumpDeferred_ = true;
      QTimer::singleShot(kPumpIntervalMs, this, [this] {
        pumpDeferred_ = false;
        PumpDisplay();
      });
    }
    return;
  }
  // A stop the pump carries out asks as STP does.
  const Busy asking(this);
  if (engine_) engine_->PumpDisplay();
}

void CLogDoc::OnStatus(const qv::LogStatus& s) {
  device_.SetTime(s.elapsedMs);
  if (LogFrame* frame = g_logFrame) {
    frame->UpdateSondeStatus(s.elapsedMs, s.analog[0], s.analog[1], s.receiverStatus);
    frame->UpdateWinchReadings(s.tension, s.depth, s.logSpeed);
  }
}

void CLogDoc::OnEngineStopped(int type) {
  // A log paused by a full disk stays open, its unit back in monitor mode.
  device_.SetMonitoring(type != qv::kStateError && engine_ && engine_->Monitoring());
  if (type == qv::kStatePaused && m_bLive)
    if (LogFrame* frame = g_logFrame) frame->ShowLoggingPaused();
  // A live log stopped by an error closes; a replayed one stays open.
  if (type == qv::kStateError && m_bLive) QueueClose();
}

void CLogDoc::QueueClose() {
  if (closeQueued_) return;
  closeQueued_ = true;
  CloseWhenFree(0);
}

void CLogDoc::CloseWhenFree(int delayMs) {
  QTimer::singleShot(delayMs, this, [this] {
    // Not under a print or an export that waits for its user function: it
    // may be this document's.
    if (qv::GuiTurnsForWorker()) return CloseWhenFree(kPumpIntervalMs);
    if (qv::Application* app = qv::Application::Instance()) app->CloseDocument(this);
  });
}

// ---------------------------------------------------------------------------
// Replay

void CLogDoc::StartReplayControl() {
  qv::ReplayCallbacks cb;
  // The replay thread only posts the end of the data, to this document: the
  // notice belongs to this replay, whichever document is active when it
  // arrives (it is dropped with the document).
  cb.endOfData = [this] { qv::PostToGui(this, [this] { OnReplayEnd(false); }); };
  cb.askReplay = [this](bool offerPrintHeader) {
    // The heading can only be printed at the end of a chart that is printing.
    CAskReplay dialog(offerPrintHeader && Setup().realtimePrint, nullptr);
    const int answer = AskRunner() ? qv::RunAsModal([&] { return AskRunner()(dialog); }) : dialog.DoModal();
    return qv::ReplayEndAnswer{answer == qv::IDOK ? qv::ReplayEndChoice::Reset : qv::ReplayEndChoice::Finish,
                               dialog.m_bPrintHeader != 0};
  };
  cb.showPaused = [] {
    if (LogFrame* frame = g_logFrame) frame->ShowReplayPaused();
  };
  cb.disableButtons = [] {
    if (LogFrame* frame = g_logFrame) frame->DisableReplayButtons();
  };
  cb.uncheckPrintDirect = [] {
    if (LogFrame* frame = g_logFrame) frame->UncheckPrintDirect();
  };
  cb.flushRecorder = [this] { FlushRecorder(); };
  cb.closeDocument = [this] { QueueClose(); };
  cb.fileChanged = [this] { ShowCurrentFile(); };
  replay_ = std::make_unique<qv::ReplayControl>(*engine_, std::move(cb));
  replay_->SetFollowChain(m_bFollowChain);
}

void CLogDoc::OnReplayEnd(bool direct) {
  const Busy asking(this);  // the end-of-replay question
  if (replay_) replay_->OnReplayEnd(direct);
}

void CLogDoc::ComputePollInterval(int speed) {
  if (!engine_) return;
  const qv::LogSetup& s = Setup();
  engine_->SetPollPeriod(qv::ComputePollInterval(speed, s.depthStep, s.imperial, s.realtimePrint, s.depthScale));
}

// ---------------------------------------------------------------------------
// Recording

int CLogDoc::LogState() const {
  return engine_ ? engine_->State() : qv::kStateReady;
}

bool CLogDoc::IsTestMode() const {
  return engine_ && engine_->IsTestMode();
}

int CLogDoc::StartLogging(int mode) {
  if (!engine_ || !m_bLive) return 0;
  const Busy asking(this);  // a failed start says why
  // The monitor thread leaves the depth report alone while the unit logs.
  device_.SetMonitoring(false);
  const int started = engine_->StartLogging(mode);
  ShowCurrentFile();
  if (!started) {
    if (engine_->State() != qv::kStateError) device_.SetMonitoring(engine_->Monitoring());
    return 0;
  }
  if (!loweredMonitor_) {
    monitor_->LowerPriority();
    loweredMonitor_ = true;
  }
  return started;
}

int CLogDoc::ResumeWriter() {
  return engine_ ? engine_->ResumeWriter() : 0;
}

void CLogDoc::StopLogging(int type) {
  if (!engine_) return;
  // The stop asks for the trailer text and the chart's heading: the log's
  // window stays until they are answered.
  const Busy asking(this);
  engine_->StopLogging(type);
  device_.SetMonitoring(engine_->Monitoring());
  ShowCurrentFile();  // a file of the chain that stayed empty is gone
}

void CLogDoc::ShowCurrentFile() {
  if (!engine_) return;
  const std::string stem = engine_->Title();
  if (!stem.empty()) SetTitle(WindowTitle(stem));
}

// ---------------------------------------------------------------------------
// Device commands

int CLogDoc::SendSondeCommand(SondeCommandBlock* block) {
  const bool ok = device_.SendSondeCommand(block);
  if (ok && engine_) engine_->MarkSondeCommandSent();
  return ok ? 1 : 0;
}

int CLogDoc::SetSondePower(SondePowerBlock* block) {
  return device_.SetSondePower(block) ? 1 : 0;
}

int CLogDoc::SetWinch(WinchControlBlock* block) {
  return device_.SetWinch(block) ? 1 : 0;
}

void CLogDoc::SetWinchMode(bool on) {
  device_.SetWinchMode(on);
}

void CLogDoc::SetDepth(int depth) {
  device_.SetDepth(depth);
}

int CLogDoc::CurrentDepth() const {
  if (engine_ && engine_->State() == qv::kStateRunning) return engine_->Depth();
  return device_.Depth();
}

void CLogDoc::SetMonitoring(bool on) {
  device_.SetMonitoring(on);
  if (engine_) engine_->SetMonitoring(on);
}

void CLogDoc::SetReading(int timeMs, int depth) {
  device_.SetTime(timeMs);
  device_.SetDepthCounts(depth);
}

void CLogDoc::OnChangeCableOptions() {
  qv::Application* app = qv::Application::Instance();
  ChangeCableOptions(device_, app ? app->GetMainFrame() : nullptr);
}

void CLogDoc::OnScopeShot() {
  const bool monitoring = device_.Monitoring();
  qv::Application* app = qv::Application::Instance();
  ShowScopeShot(device_, app ? app->GetMainFrame() : nullptr);
  // The scope leaves logging off: the document's own monitor mode comes back.
  if (monitoring && device_.EnterMonitorMode() == 0) device_.SetMonitoring(true);
}

// ---------------------------------------------------------------------------
// The curve view

bool CLogDoc::LatestValues(double* raw, double* calibrated, double* user) const {
  auto* channels = dynamic_cast<qv::ChannelLogEngine*>(engine_.get());
  if (!channels) return false;
  channels->LatestValues(raw, calibrated, user);
  return true;
}

std::string CLogDoc::PathStem() const {
  return engine_ ? engine_->PathStem() : Setup().pathStem;
}

bool CLogDoc::LogHeaderTexts(HeaderInfo* header, TrailerText* trailer) const {
  if (!engine_) return false;
  engine_->CopyHeaderTexts(header, trailer);
  return true;
}

int CLogDoc::SondeLength() const {
  auto* channels = dynamic_cast<qv::ChannelLogEngine*>(engine_.get());
  return channels ? channels->SondeLength() : 0;
}

void CLogDoc::AddSample(std::span<const double> values) {
  if (CCurveView* view = view_) view->AddSample(values);
}

void CLogDoc::SetDisplayDepth(int depth) {
  // From the record thread, before the record's rows: the depth belongs to
  // them, so it is set at once (the view's rows take it under their own
  // lock), as AddSample hands over the rows themselves.
  if (CCurveView* view = view_) view->SetDisplayDepth(depth, false);
}

void CLogDoc::ResetCurves(bool restart) {
  if (CCurveView* view = view_) view->ResetCurves(restart);
}

void CLogDoc::UpdateDisplay() {
  if (CCurveView* view = view_) view->UpdateDisplay();
}

void CLogDoc::StartRealtimePrint(int mode) {
  if (CCurveView* view = view_) view->StartRealtimePrint(mode);
}

void CLogDoc::FlushRecorder() {
  if (CCurveView* view = view_) view->FlushRecorder();
}

void CLogDoc::StopRealtimePrint(int mode) {
  if (CCurveView* view = view_) view->StopRealtimePrint(mode);
}

int CLogDoc::WriteChannelHeader() {
  CCurveView* view = view_;
  return view ? view->WriteChannelHeader() : 1;
}

// ---------------------------------------------------------------------------
// Closing

void CLogDoc::EndMonitor() {
  if (!m_bLive || !monitor_) return;
  // The monitor thread ends first (its waits for DeviceMutex give up at
  // once), then the unit leaves monitor mode.
  qv::EndLiveMonitoring(device_, *monitor_, kMonitorStopMs);
}

CHPFMDlg* CLogDoc::HeatPulseDialog() const {
  return m_HeatPulseDlg.data();
}

void CLogDoc::ShowHeatPulseDialog() {
  if ((m_HeatPulseDlg && m_HeatPulseDlg->HasWindow()) || g_bUtilityActive) return;
  // Every measurement needs the sonde's power: the dialog opens with it.
  if (!CHPFMDlg::SondePowered()) return;
  if (!m_HeatPulseDlg) {
    qv::Application* app = qv::Application::Instance();
    m_HeatPulseDlg = new CHPFMDlg(app ? app->GetMainFrame() : nullptr);
  }
  m_HeatPulseDlg->SetCurrentDepth(device_.HeaderDepth());
  m_HeatPulseDlg->SetCpsRange(2000);
  m_HeatPulseDlg->SetTimeStep(g_nTimeStep);
  m_HeatPulseDlg->Create();
}

void CLogDoc::OnCloseDocument() {
  if (engine_ && m_bLive && engine_->State() == qv::kStateRunning) StopLogging(qv::kStateStop);
  if (replay_ && replay_->State() == qv::kStateRunning) replay_->StopReplay(qv::kStateStoppedForGood);
  replay_.reset();
  if (LogFrame* frame = g_logFrame) frame->CloseSondeTestFor(this);
  // The flowmeter stops its measurement and offers its stored results first.
  if (m_HeatPulseDlg && m_HeatPulseDlg->HasWindow()) m_HeatPulseDlg->OnOK();
  EndMonitor();
  pump_.stop();
  // Outputs a stop left to compute in the background go with the log: the
  // view goes soon, and nothing of the processing may reach it then.
  if (engine_) engine_->EndProcessing();
  if (engine_) engine_->PumpDisplay();  // a stop a worker asked for is carried out
  view_ = nullptr;
  g_bLogDocumentOpen = 0;
  CLogDoc* self = this;
  g_pActiveDoc.compare_exchange_strong(self, nullptr);
  if (!m_bIdleDocument && !g_bWatchdogStop) {
    // The idle document comes back once this one is gone; unless another log
    // document has become active by then.
    if (LogFrame* frame = g_logFrame) frame->ReopenIdleDocument();
  }
  qv::Document::OnCloseDocument();
}

// ---------------------------------------------------------------------------

C6ChannelDocument::C6ChannelDocument() : CLogDoc(std::make_unique<qv::SixChannelEngine>()) {}

CTwelveChanDoc::CTwelveChanDoc() : CLogDoc(std::make_unique<qv::TwelveChannelEngine>()) {}
