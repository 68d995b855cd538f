/*
 * Builds and opens log windows: it registers one document template per entry of kTemplates, sets
 * up the idle live document, runs File/New Log and File/Open, and opens a recorded log for replay.
 * A new log goes through the wizard, the template of its tool type, the document's LogSetup, its
 * views, InitialiseLog, the header editor and then the recorders. A replay goes through the replay
 * dialog and the same chain, then moves each view to the start depth. Each path closes the active
 * document before it opens a template, and g_pActiveDoc names the log being worked on.
 * InstallLogDocuments hands the single LogOpener to the shell, and OpenerDialogs lets tests answer
 * the modal steps.
 */
#include "app/logwindows/open_logs.h"

#include <ctime>

#include "app/ui/frames.h"
#include "app/ui/log_wizard.h"
#include "core/globals.h"
#include "core/log_modes.h"
#include "curveview/curveview.h"
#include "header/header.h"
#include "header/hed_file.h"
#include "header/ui/header_editor.h"
#include "logdoc/document/recovered_logs.h"
#include "logdoc/ui/log_doc.h"
#include "platform/docview/dialog.h"
#include "platform/docview/services.h"
#include "platform/files/paths.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "sondedb/acquisition.h"
#include "tools/cementbond/cement_bond_doc.h"
#include "tools/fws/fws_log_doc.h"
#include "tools/sonic/sonic_document.h"
#include "tools/televiewer/bhtv_document.h"

namespace {

// Resource numbers of the message texts, passed to qv::LoadString.
constexpr unsigned kStrSondeNotSupported = 32185;
constexpr unsigned kStrInitialiseFailed = 32215;
constexpr unsigned kStrAlreadyLogging = 32270;
constexpr unsigned kStrOpenLogTitle = 32271;
constexpr unsigned kStrLogFilter = 32284;

// The template (1-based, in registration order) of each tool type 0 to 10.
constexpr int kTemplateOfToolType[11] = {1, 2, 3, 4, 5, 6, 1, 2, 7, 2, 8};

// The templates in their fixed order.
enum class DocKind { Plain, SixChannel, None, TwelveChannel, Televiewer, CementBond, FullWave, Sonic };
// RegisterTemplates adds a template for each entry in this order, so an entry's 0-based index is
// also its index in app.Template(). For example, tool type 2 maps to template 3, which is index 2,
// Televiewer; tool type 8 maps to 7, which is index 6, TwelveChannel.
constexpr DocKind kTemplates[8] = {DocKind::Plain,    DocKind::SixChannel, DocKind::Televiewer,    DocKind::Plain,
                                   DocKind::FullWave, DocKind::CementBond, DocKind::TwelveChannel, DocKind::Sonic};

// Every template is registered under the same resource id.
constexpr int kTemplateResourceId = 6;
// Poll periods given to InitialiseLog: 10 ms for a new depth log, 1000 ms for the idle document. A
// time-mode log uses half the time step instead.
constexpr int kNewLogPollMs = 10;
constexpr int kIdlePollMs = 1000;

// Tool types 7 and 9 are opened as type 1, which maps through kTemplateOfToolType[1] = 2 to the
// SixChannel template.
int NormalisedToolType(int toolType) {
  return toolType == 7 || toolType == 9 ? 1 : toolType;
}

// Tool types whose window is a curve view that SetUpCurveView lays out.
bool CurveToolType(int toolType) {
  return toolType == 1 || toolType == 8;
}

// Tool-type numbers, as stored in m_nToolType and compared against the normalised type.
constexpr int kTeleviewerToolType = 2;
constexpr int kFullWaveToolType = 4;
constexpr int kCementBondToolType = 5;
constexpr int kSonicToolType = 10;

// Full-wave and cement bond logs share the waveform view set-up.
bool WaveformToolType(int toolType) {
  return toolType == kFullWaveToolType || toolType == kCementBondToolType;
}

// The depth scale of a scale index for the unit; the middle of the table for
// an index outside it.
int DepthScaleOf(int index, bool imperial) {
  // The table lengths are taken as 5 imperial and 8 metric. For example, a metric index of 9 falls
  // back to index 3.
  const int* table = imperial ? g_ImperialDepthScales : g_MetricDepthScales;
  const int count = imperial ? 5 : 8;
  if (index < 0 || index >= count) index = imperial ? 1 : 3;
  return table[index];
}

// Reads the shared atomic active-document pointer that both openers set and clear.
CLogDoc* ActiveLog() {
  return g_pActiveDoc.load();
}

// The curve view of a document's first view, or null.
CCurveView* CurveViewOf(qv::Document* doc) {
  // Returns the first view that is a CCurveView, in the document's view order.
  for (qv::View* v : doc->Views())
    if (auto* view = dynamic_cast<CCurveView*>(v)) return view;
  return nullptr;
}

// Does nothing when the document has no curve view. The layout is given before
// InitialiseFromDocument, and the view is then handed back to the document through SetCurveView.
void SetUpCurveView(CLogDoc* doc, TrackArray tracks, CurveArray curves) {
  CCurveView* view = CurveViewOf(doc);
  if (!view) return;
  view->SetLayout(std::move(tracks), std::move(curves));
  view->InitialiseFromDocument(doc);
  view->SetDepthStep(doc->DepthStep());
  doc->SetCurveView(view);
}

// Hands a view the log's layout records as plain copies.
template <typename V>
void HandLayout(V* view, const TrackArray& tracks, const CurveArray& curves) {
  // Null track or curve records are skipped, and the view receives copies, so the log's own arrays
  // stay unchanged.
  std::vector<TrackRecord> t;
  for (auto& r : tracks)
    if (r) t.push_back(*r);
  std::vector<CurveRecord> c;
  for (auto& r : curves)
    if (r) c.push_back(*r);
  view->SetLayout(std::move(t), std::move(c));
}

// A televiewer sweeps with each turn of its head, not at depth steps: a
// sweep's step word counts the depth counter's counts it moved, so one count
// of the log's depth unit is its depth step. Any other step would stretch the
// image and its depth labels by the ratio.
int TeleviewerDepthStep(bool imperial) {
  // The depth unit's counting factor from LogEngine, used as the step for both new and replayed
  // televiewer logs.
  return qv::LogEngine::DepthFactor(imperial);
}

// The televiewer view of a document: its layout from the log's records.
CBHTVView* SetUpTeleviewerView(CLogDoc* doc, TrackArray tracks, CurveArray curves) {
  // Only the document's first view is checked. Returns null, with no layout given, when it is not
  // a televiewer view.
  CBHTVView* view = doc->Views().empty() ? nullptr : dynamic_cast<CBHTVView*>(doc->Views().front());
  if (!view) return nullptr;
  HandLayout(view, tracks, curves);
  view->SetupLayout(doc->Setup().imperial, doc->Setup().depthStep);
  return view;
}

// The waveform view of a document (cement bond, full-wave sonic): its layout
// from the log's records.
CWaveformView* SetUpWaveformView(CLogDoc* doc, TrackArray tracks, CurveArray curves) {
  // Both conditions must hold: the document is a CWaveformLogDoc, and one of its views is a
  // CWaveformView. Otherwise nothing is laid out and null is returned.
  auto* cbl = dynamic_cast<CWaveformLogDoc*>(doc);
  CWaveformView* view = nullptr;
  for (qv::View* v : doc->Views())
    if ((view = dynamic_cast<CWaveformView*>(v))) break;
  if (!cbl || !view) return nullptr;
  HandLayout(view, tracks, curves);
  view->SetupLayout(doc, &cbl->Waveform());
  return view;
}

// The sonic view of a document: its layout from the log's records and the
// log's waveform geometry.
CSonicView* SetUpSonicView(CLogDoc* doc, TrackArray tracks, CurveArray curves) {
  // The view is sized from the sonic document's image width and wave count, so the document must
  // be a CSonicDoc.
  auto* sonic = dynamic_cast<CSonicDoc*>(doc);
  CSonicView* view = sonic && !doc->Views().empty() ? dynamic_cast<CSonicView*>(doc->Views().front()) : nullptr;
  if (!view) return nullptr;
  view->SetLayout(std::move(tracks), std::move(curves));
  view->SetupLayout(doc, sonic->Sonic().ImageWidth(), sonic->Sonic().WaveCount());
  return view;
}

// The communication standard a replayed log was recorded with, from its header.
int ReplayComStd(const std::string& dataPath) {
  // Called before a replayed sonic document exists, so CSonicDoc::SetNextComStd can prepare the
  // next one it creates.
  HeaderInfo header;
  ReadHeaderInfo(dataPath, &header);
  return header.ComStd;
}

// The application's LogDocuments implementation. The shell calls it for template registration, the
// idle document and the File commands.
class LogOpener : public LogDocuments {
 public:
  void RegisterTemplates(CPemmaroApp& app) override {
    // One iteration per kTemplates entry. Plain kinds keep the default CPemmaroView; each other
    // kind sets both its document and its view factory.
    for (DocKind kind : kTemplates) {
      std::function<qv::Document*()> makeDoc;
      std::function<qv::View*()> makeView = [] { return new CPemmaroView; };
      switch (kind) {
        case DocKind::Plain:
          makeDoc = [] { return new CLogDoc; };
          break;
        case DocKind::SixChannel:
          makeDoc = [] { return new C6ChannelDocument; };
          makeView = [] { return new CCurveView; };
          break;
        case DocKind::TwelveChannel:
          makeDoc = [] { return new CTwelveChanDoc; };
          makeView = [] { return new CCurveView; };
          break;
        case DocKind::Televiewer:
          makeDoc = [] { return new CBTVTBDocument; };
          makeView = [] { return new CBHTVView; };
          break;
        case DocKind::CementBond:
          makeDoc = [] { return new CCementBondDoc; };
          makeView = [] { return new CCBLView; };
          break;
        case DocKind::FullWave:
          makeDoc = [] { return new CFullWaveDoc; };
          makeView = [] { return new CFWSView; };
          break;
        case DocKind::Sonic:
          makeDoc = [] { return new CSonicDoc; };
          makeView = [] { return new CSonicView; };
          break;
        case DocKind::None:
          makeDoc = [] { return nullptr; };
          break;
      }
      app.AddDocTemplate(std::make_unique<qv::DocTemplate>(
          kTemplateResourceId, std::move(makeDoc), [] { return new CPemmaroFrame; }, std::move(makeView)));
    }
  }

  // Sets up the idle document from the global sonde and depth settings. A sonde whose
  // communication standard is 0 is given 1. InitialiseLog then runs with tool type 0, the idle
  // poll period and no data path.
  bool InitialiseIdle(qv::Document* document) override {
    auto* doc = dynamic_cast<CLogDoc*>(document);
    if (!doc) return false;
    g_pActiveDoc = doc;
    qv::LogSetup& s = doc->Setup();
    s.depthStep = g_nDepthUnits ? g_nDepthStepImperial : g_nDepthStepMetric;
    s.imperial = g_nDepthUnits != 0;
    s.sampleInterval = g_nSampleInterval;
    s.sondeAbbreviation = g_strCurrentSonde;
    s.sondeSerialNo = g_strSondeSerialNo;
    const int comStd = qv::GetSondeComStd(g_strCurrentSonde);
    s.loggingMode.comStd = static_cast<uint8_t>(comStd == 0 ? 1 : comStd);
    s.loggingMode.toolType = static_cast<uint8_t>(qv::GetToolType(g_strCurrentSonde, false));
    doc->InitialiseLog(1, 0, kIdlePollMs, std::string());
    doc->m_bIdleDocument = true;
    return true;
  }

  // Refuses while a real log is open. Otherwise it runs the wizard, replaces the active document
  // with a new one from the tool type's template, fills its setup, lays out its views, initialises
  // the unit, and asks for the header before starting any recorder.
  void OnFileNew(CPemmaroApp& app) override {
    CLogDoc* active = ActiveLog();
    if (active && !active->IsIdleDocument()) {
      qv::ShowMessageBox(qv::LoadString(kStrAlreadyLogging));
      return;
    }
    if (g_bUtilityActive) return;  // a sonde test or a flowmeter run holds the unit
    // With tool type 6 and a live document, the heat-pulse dialog takes the place of a new log.
    if (active && qv::GetToolType(g_strCurrentSonde, false) == 6) {
      active->ShowHeatPulseDialog();
      return;
    }
    app.m_bIdleFrame = app.m_bReplayFrame = false;
    qv::LogWizardResult wizard;
    // A test hook answers the wizard when one is installed; otherwise the real wizard runs.
    const bool confirmed = OpenerDialogs().wizard ? OpenerDialogs().wizard(app.GetMainFrame(), wizard)
                                                  : RunLogWizard(app.GetMainFrame(), wizard);
    if (!confirmed) return;
    // The normalised type chooses the template. The wizard's raw tool type is still what the
    // logging mode block receives further down.
    const int toolType = NormalisedToolType(wizard.toolType);
    const int index = TemplateOfToolType(toolType);
    if (index < 0) {
      qv::ShowMessageBox(qv::LoadString(kStrSondeNotSupported));
      return;
    }
    // Clearing g_pActiveDoc keeps the closed document from being read as active while the new one
    // is created.
    if (active) app.CloseDocument(active);
    g_pActiveDoc = nullptr;
    // Must come before OpenDocumentFile, because that call constructs the sonic document.
    if (toolType == kSonicToolType) CSonicDoc::SetNextComStd(qv::GetSondeComStd(wizard.sondeAbbreviation));
    auto* doc = dynamic_cast<CLogDoc*>(app.Template(static_cast<size_t>(index))->OpenDocumentFile(nullptr));
    if (!doc) {
      app.OpenIdleDocument();
      return;
    }

    const bool imperial = g_nDepthUnits != 0;
    qv::LogSetup& s = doc->Setup();
    doc->m_Channels = wizard.channels;
    // For example, a data folder of "/data/" and a file name of "well1" give the stem
    // "/data/well1.", and the header file "/data/well1.HED".
    const std::string dataStem = wizard.dataFolder + wizard.fileName + ".";
    s.pathStem = dataStem;
    s.overwriteExisting = wizard.overwriteExisting;
    s.sondeAbbreviation = wizard.sondeAbbreviation;
    s.sondeSerialNo = g_strSondeSerialNo;
    doc->m_nToolType = toolType;
    doc->m_nDepthUnits = g_nDepthUnits;
    s.imperial = imperial;
    s.logMode = wizard.logMode;
    s.sampleInterval = g_nSampleInterval;
    s.depthStep = imperial ? g_nDepthStepImperial : g_nDepthStepMetric;
    // A televiewer overrides the unit's configured depth step; see TeleviewerDepthStep.
    if (toolType == kTeleviewerToolType) s.depthStep = TeleviewerDepthStep(imperial);
    s.depthScale = DepthScaleOf(wizard.depthScaleIndex, imperial);
    s.calibrationFile = wizard.calibrationFile;
    s.userLibrary = wizard.userFunctionPath;
    s.calibration = wizard.calibrationOn != 0;
    s.calibrationFromHeader = false;
    s.userFunction = wizard.userFunctionOn != 0;
    s.realtimePrint = wizard.printerOutput != 0;
    s.replayStartDepth = s.replayEndDepth = 0;
    // Copies only as many filters as both arrays hold.
    for (size_t i = 0; i < wizard.filters.size() && i < s.channelFilters.size(); ++i)
      s.channelFilters[i] = wizard.filters[i];
    // Without loaded sonde power, the new document is closed and the idle one reopened, with no
    // message here.
    if (!wizard.sondePowerLoaded) {
      app.CloseDocument(doc);
      app.OpenIdleDocument();
      return;
    }
    doc->m_SondePower = wizard.sondePower;

    g_bLogDocumentOpen = 1;
    g_pActiveDoc = doc;
    // The tool-type groups do not overlap, so at most one of these calls moves the wizard's tracks
    // and curves.
    if (CurveToolType(toolType)) SetUpCurveView(doc, std::move(wizard.tracks), std::move(wizard.curves));
    if (toolType == kTeleviewerToolType) SetUpTeleviewerView(doc, std::move(wizard.tracks), std::move(wizard.curves));
    CWaveformView* waveform = nullptr;
    if (WaveformToolType(toolType))
      waveform = SetUpWaveformView(doc, std::move(wizard.tracks), std::move(wizard.curves));
    else if (toolType == kSonicToolType)
      SetUpSonicView(doc, std::move(wizard.tracks), std::move(wizard.curves));

    LoggingModeBlock& mode = s.loggingMode;
    mode.mode = static_cast<uint8_t>(wizard.logMode);
    // Cement bond (type 5) is forced to communication standard 3 and mode tool type 4. The value
    // is the depth step divided by 50 imperial or 10 metric; for example, a metric step of 100
    // gives 10.
    mode.comStd = static_cast<uint8_t>(toolType == 5 ? 3 : qv::GetSondeComStd(s.sondeAbbreviation));
    mode.toolType = static_cast<uint8_t>(toolType == 5 ? 4 : wizard.toolType);
    mode.value = static_cast<int16_t>(imperial ? g_nDepthStepImperial / 50 : g_nDepthStepMetric / 10);
    int poll = kNewLogPollMs;
    // In time mode the value is the time step and the poll runs at half of it; for example, 200 ms
    // gives a 100 ms poll.
    if (wizard.logMode == qv::kLogModeTime) {
      mode.value = static_cast<int16_t>(g_nTimeStep.load());
      poll = g_nTimeStep / 2;
    }

    // The header starts from the saved template with today's date, before the unit is initialised.
    ReadHeaderTemplate(&doc->Header());
    doc->Header().Date = HeaderDateText(std::time(nullptr));
    if (!doc->InitialiseLog(1, toolType, poll, dataStem)) {
      // The unit did not take the log's set-up (already reported): the log
      // is not left open as if it were ready.
      qv::ShowMessageBox(qv::LoadString(kStrInitialiseFailed));
      app.CloseDocument(doc);
      app.OpenIdleDocument();
      return;
    }
    // A new log starts with an empty trailer.
    doc->Trailer() = TrailerText{};
    // The header and the chart's heading are asked with the window open: it
    // stays until they are answered.
    const qv::Document::Busy asking(doc);

    // The editor writes straight into the document's header and trailer through these pointers.
    CHeaderEditor editor(app.GetMainFrame());
    editor.m_pHeaderInfo = &doc->Header();
    editor.m_pTrailerText = &doc->Trailer();
    editor.m_strHeaderFile = dataStem + "HED";
    // The test hook is run through RunAsModal so that it behaves like a modal dialog.
    if (OpenerDialogs().headerEditor)
      qv::RunAsModal([&] {
        OpenerDialogs().headerEditor(editor);
        return 0;
      });
    else
      editor.DoModal();
    // The answered header is saved as the template for the next new log.
    WriteHeaderTemplate(doc->Header());
    // Scrolling resets and recording starts only after the header has been answered.
    if (CCurveView* view = doc->CurveView()) {
      view->ResetScroll();
      if (s.realtimePrint) view->StartRecorder();
    }
    if (auto* televiewer = doc->Views().empty() ? nullptr : dynamic_cast<CBHTVView*>(doc->Views().front()))
      if (s.realtimePrint) televiewer->StartChartRecorder();
    if (waveform) {
      waveform->ResetScroll();
      if (s.realtimePrint) waveform->StartChartRecorder();
    }
  }

  // Forwards to qv::RecoverLogFolder. The tool commands reach it through SetLogFolderRecovery.
  void RecoverLogFolder(const std::string& folder) override { qv::RecoverLogFolder(folder); }

  // Refuses while a real log is open. Otherwise it asks for a .LOG file starting in the last data
  // folder, remembers that file's folder, and hands the title and path to the application.
  void OnFileOpen(CPemmaroApp& app) override {
    CLogDoc* active = ActiveLog();
    if (active && !active->IsIdleDocument()) {
      qv::ShowMessageBox(qv::LoadString(kStrAlreadyLogging));
      return;
    }
    qv::FileDialogRequest r;
    r.open = true;
    r.title = qv::LoadString(kStrOpenLogTitle);
    r.defaultExt = "LOG";
    r.filter = qv::LoadString(kStrLogFilter);
    r.mustExist = true;
    r.initialFolder = qv::LogDialogFolder(g_strDefaultDataFolder);
    r.parent = app.GetMainFrame();
    RecoverLogFolder(r.initialFolder);  // before the dialog lists it
    const std::string path = qv::ShowFileDialog(r);
    if (path.empty()) return;
    // Splits on the last '/'. For example, "/data/well1.LOG" gives the folder "/data/" and the
    // title "well1". A path with no slash leaves the folder empty and uses the whole path as the
    // title.
    const size_t slash = path.find_last_of('/');
    g_strDefaultDataFolder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string title = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const size_t dot = title.find_last_of('.'); dot != std::string::npos) title.erase(dot);
    app.OpenLogForReplay(title, path);
  }

  // The dialog is scoped so that it is gone, with its settings taken out, before any document is
  // closed or opened.
  void OpenLogForReplay(CPemmaroApp& app, const std::string& first, const std::string& second) override {
    // The log read is the one the user named, not the empty log of a
    // recording over it that was cut short.
    RecoverLogFolder(qv::FolderPart(second));
    ReplaySettings settings;
    {
      CReplayDlg dialog(first, second, nullptr);
      const int answer = OpenerDialogs().replaySettings
                             ? qv::RunAsModal([&] { return OpenerDialogs().replaySettings(dialog); })
                             : dialog.DoModal();
      // Any answer other than IDOK cancels, leaving the active document open.
      if (answer != qv::IDOK) return;
      settings = dialog.TakeSettings();
    }
    const int toolType = NormalisedToolType(settings.toolType);
    const int index = TemplateOfToolType(toolType);
    if (index < 0) {
      qv::ShowMessageBox(qv::LoadString(kStrSondeNotSupported));
      return;
    }
    if (CLogDoc* active = ActiveLog()) app.CloseDocument(active);
    g_pActiveDoc = nullptr;
    // Marks the frame as a replay frame before the template creates the document and its frame.
    app.m_bReplayFrame = true;
    app.m_bIdleFrame = false;
    if (toolType == kSonicToolType) CSonicDoc::SetNextComStd(ReplayComStd(settings.dataPath));
    auto* doc = dynamic_cast<CLogDoc*>(app.Template(static_cast<size_t>(index))->OpenDocumentFile(nullptr));
    if (!doc) {
      app.OpenIdleDocument();
      return;
    }
    const bool imperial = settings.depthUnits != 0;
    qv::LogSetup& s = doc->Setup();
    doc->m_Channels = settings.channels;
    s.replayStartDepth = settings.startDepth;
    s.replayEndDepth = settings.endDepth;
    std::string stem = settings.dataPath;
    // Keeps the dot. For example, "/data/well1.LOG" becomes "/data/well1.", the same form as a new
    // log's stem.
    if (const size_t dot = stem.find_last_of('.'); dot != std::string::npos) stem.erase(dot + 1);
    s.pathStem = stem;
    doc->m_nToolType = toolType;
    s.logMode = settings.logMode;
    s.depthStep = settings.depthStep;
    // A televiewer log recorded before its step was one count may hold a
    // coarser step in its header; its sweeps counted counts all the same.
    if (toolType == kTeleviewerToolType) s.depthStep = TeleviewerDepthStep(imperial);
    s.sampleInterval = g_nSampleInterval;
    doc->m_nDepthUnits = settings.depthUnits;
    s.imperial = imperial;
    s.depthScale = DepthScaleOf(settings.depthScaleIndex, imperial);
    s.calibrationFile = settings.calibrationFile;
    s.calibrationFromHeader = settings.calibrationFromDataFile;
    s.userLibrary = settings.userLibrary;
    s.calibration = settings.calibration;
    s.userFunction = settings.userFunction;
    s.realtimePrint = settings.printer;
    s.channelFilters = settings.filters;
    doc->m_bFollowChain = settings.followChain;
    doc->Trailer() = settings.trailer;
    // The replay document becomes active before its views are set up and the unit is initialised.
    g_pActiveDoc = doc;
    // The bar names the log's way before any question of its views is open.
    if (CReplayControl* bar = g_pReplayControl)
      bar->ShowLogDirection(ReplayRunsDown(s.logMode, s.replayStartDepth, s.replayEndDepth));

    CBHTVView* televiewer = nullptr;
    CWaveformView* waveform = nullptr;
    CSonicView* sonic = nullptr;
    // Exactly one view family is laid out, chosen by the normalised tool type.
    if (toolType == kTeleviewerToolType)
      televiewer = SetUpTeleviewerView(doc, std::move(settings.tracks), std::move(settings.curves));
    else if (WaveformToolType(toolType))
      waveform = SetUpWaveformView(doc, std::move(settings.tracks), std::move(settings.curves));
    else if (toolType == kSonicToolType)
      sonic = SetUpSonicView(doc, std::move(settings.tracks), std::move(settings.curves));
    else if (!CurveToolType(toolType))
      return;
    else
      SetUpCurveView(doc, std::move(settings.tracks), std::move(settings.curves));
    // Replay is initialised with a first argument of 0 and a poll period of 0, from the settings'
    // file name rather than the stem.
    if (!doc->InitialiseLog(0, toolType, 0, settings.fileName)) {
      qv::ShowMessageBox(qv::LoadString(kStrInitialiseFailed));
      app.CloseDocument(doc);
      app.OpenIdleDocument();
      return;
    }
    const qv::Document::Busy asking(doc);  // the chart's heading is asked
    // Each view is moved to the replay start depth. The televiewer instead uses the start depth
    // its own view reports.
    if (CCurveView* view = doc->CurveView()) {
      view->ResetScroll();
      if (s.realtimePrint) view->StartRecorder();
      view->SetDisplayDepth(s.replayStartDepth, true);
    }
    if (televiewer) {
      if (s.realtimePrint) televiewer->StartChartRecorder();
      televiewer->SetDepth(televiewer->ReplayStartDepth(), false);
    }
    if (waveform) {
      waveform->ResetScroll();
      if (s.realtimePrint) waveform->StartChartRecorder();
      waveform->SetDepth(s.replayStartDepth, true);
    }
    if (sonic) sonic->SetDepth(s.replayStartDepth);
    // The replay bar shows the data file's path and offers direct printing only when real-time
    // print is on.
    if (CReplayControl* bar = g_pReplayControl) {
      bar->SetPositionText(settings.dataPath);
      bar->EnablePrintDirect(s.realtimePrint);
    }
  }
};

// The single opener instance that InstallLogDocuments hands to SetLogDocuments.
LogOpener g_opener;

}  // namespace

bool ReplayRunsDown(int logMode, int startDepth, int endDepth) {
  return qv::WayOfLog(logMode, startDepth, endDepth) == qv::LogWay::kDown;
}

// Normalises first, so types 7 and 9 answer as 1. For example, 9 becomes 1, then template 2, which
// is index 1, SixChannel; 11 or a negative type gives -1.
int TemplateOfToolType(int toolType) {
  toolType = NormalisedToolType(toolType);
  if (toolType < 0 || toolType > 10) return -1;
  const int index = kTemplateOfToolType[toolType] - 1;
  return kTemplates[index] == DocKind::None ? -1 : index;
}

// A function-local static whose hooks start empty, so the real dialogs run until a test installs
// answers.
LogOpenerDialogs& OpenerDialogs() {
  static LogOpenerDialogs dialogs;
  return dialogs;
}

// Installs the sonic and cement bond commands, maps each CLogDoc to its shell interface through
// the base conversion, and hands g_opener over as the log documents.
void InstallLogDocuments() {
  qv::InstallSonicCommands();
  qv::InstallCementBondCommands();
  SetLogDocumentResolver([](CLogDoc* d) -> LogDocumentShell* { return d; });
  SetLogDocuments(&g_opener);
}
