/*
 * Runs the heat-pulse flowmeter dialog: Create builds the plot, slider and combos and resets the
 * engine, Equalise and Fire Heaters send a sonde command, switch the unit to timed logging and
 * start the engine's log thread, and Accept, Discard and Exit end or keep the measurement. The
 * thread's reports and the speed function's answers are only queued under mutexes by the
 * callbacks; a 10 ms pump takes them over on the GUI thread, redraws, updates the depth, reports
 * errors and stops the measurement. The slider sets the interpretation point, whose speed comes
 * straight from the engine with the internal function or later, matched by ticket, from a loaded
 * user function. The state must be set before StartThread, and the thread must be stopped before
 * the unit is switched back.
 */
#include "logdoc/flowmeter/hpfm_dlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <limits>
#include <thread>
#include <utility>

#include "core/device_services.h"
#include "core/globals.h"
#include "core/log_document.h"
#include "logdoc/liveui/live_commands.h"
#include "logdoc/replayui/setup_panels.h"
#include "platform/docview/qtext.h"
#include "platform/docview/services.h"
#include "platform/files/atomic_file.h"
#include "platform/files/log_name_lock.h"
#include "platform/files/paths.h"
#include "platform/files/regular_file.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "print/recorder/gulton.h"
#include "print/recorder/heat_pulse.h"
#include "print/ui/printer_error.h"

namespace qv {
// One timing table for the whole program, built on first use; this file reads its equaliseWaitMs
// and modeSwitchWaitMs.
HeatPulseTiming& HeatPulseTimingTable() {
  static HeatPulseTiming timing;
  return timing;
}
}  // namespace qv

namespace {
constexpr unsigned kStrPowerOn = 32373;
constexpr unsigned kStrAccept = 32374;
constexpr unsigned kStrStore = 32375;
constexpr unsigned kStrResultsFilter = 32376;
constexpr unsigned kStrResultsTitle = 32377;
constexpr unsigned kStrInternal = 32378;
constexpr unsigned kStrFeet = 32081;
constexpr unsigned kStrMetres = 32082;
constexpr int kCmdEqualise = 135;
constexpr int kCmdFireHeaters = 105;

// Blocks the calling thread, which here is always the GUI thread; a wait of 0 or less returns at
// once.
void Wait(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// One sink shared by every dialog; Reading feeds it from the log thread.
BarMonitorSink& DefaultBars() {
  static BarMonitorSink bars;
  return bars;
}

// One device unit shared by every dialog; the thread gets its own shared_ptr in StartThread, so a
// given-up thread keeps the unit alive after the dialog is gone.
std::shared_ptr<qv::HeatPulseUnit> DefaultUnit() {
  static const auto unit = std::make_shared<qv::DeviceHeatPulseUnit>();
  return unit;
}

// Without an active log document the command is dropped silently.
void SendCommand(int code) {
  if (LogDocumentShell* doc = ActiveLogDocument()) {
    SondeCommandBlock block{static_cast<int16_t>(code), 255, 255};
    doc->SendSondeCommand(&block);
  }
}

// Each item's text is the decimal number, so SelectedNumber can parse it back and Create's select
// can find it by text.
QComboBox* NumberCombo(QWidget* parent, std::initializer_list<int> items) {
  auto* c = new QComboBox(parent);
  for (int v : items) c->addItem(QString::number(v));
  return c;
}
}  // namespace

// Only builds the widgets and connections; nothing is read or started until Create, and the pump
// stays stopped until then.
CHPFMDlg::CHPFMDlg(QWidget* parent) : QDialog(parent), unit_(DefaultUnit()), bars_(&DefaultBars()) {
  setWindowTitle("Heat Pulse Flowmeter");
  setModal(false);
  display_ = new CDataDisplay(this);
  display_->setMinimumSize(600, 240);
  upperCps_ = new QLabel(this);
  lowerCps_ = new QLabel(this);
  upperCps_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  lowerCps_->setAlignment(Qt::AlignRight | Qt::AlignBottom);
  auto* zero = new QLabel("0", this);
  zero->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* startTime = new QLabel("0", this);
  endTime_ = new QLabel(this);
  endTime_->setAlignment(Qt::AlignRight);
  depth_ = new QLabel("-19999.999", this);
  unit_label_ = new QLabel("m", this);
  auto* interpretationLabel = new QLabel("Interpretation Point:", this);
  interpretation_ = new QLabel(this);
  for (QLabel* l : {interpretationLabel, interpretation_}) l->setStyleSheet("color: red");
  slider_ = new QSlider(Qt::Horizontal, this);
  timeCombo_ = NumberCombo(this, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
  cpsCombo_ = NumberCombo(this, {100, 200, 500, 1000, 2000, 5000, 10000, 20000, 30000});
  speedCombo_ = new QComboBox(this);
  equalise_ = new QPushButton("&Equalise", this);
  fire_ = new QPushButton("&Fire Heaters", this);
  accept_ = new QPushButton(qv::QStr(qv::LoadString(kStrAccept)), this);
  discard_ = new QPushButton("&Discard", this);
  print_ = new QPushButton("&Print", this);
  exit_ = new QPushButton("&Exit", this);
  for (QPushButton* b : {equalise_, fire_, accept_, discard_, print_, exit_}) b->setAutoDefault(false);

  auto* plot = new QGridLayout;
  plot->addWidget(new QLabel("Temperature Differential [CPS]", this), 0, 0, 1, 3);
  auto* scale = new QVBoxLayout;
  scale->addWidget(upperCps_);
  scale->addStretch();
  scale->addWidget(zero);
  scale->addStretch();
  scale->addWidget(lowerCps_);
  plot->addLayout(scale, 1, 0);
  plot->addWidget(display_, 1, 1, 1, 2);
  plot->addWidget(startTime, 2, 1);
  plot->addWidget(endTime_, 2, 2);
  plot->addWidget(slider_, 3, 1, 1, 2);
  plot->addWidget(new QLabel("Time [seconds]", this), 4, 1, 1, 2, Qt::AlignHCenter);
  auto* side = new QGridLayout;
  int row = 0;
  side->addWidget(new QLabel("Current Depth:", this), row, 0);
  side->addWidget(depth_, row, 1);
  side->addWidget(unit_label_, row++, 2);
  side->addWidget(new QLabel("Timescale [s]", this), row, 0);
  side->addWidget(timeCombo_, row++, 1, 1, 2);
  side->addWidget(new QLabel("CPS scale:", this), row, 0);
  side->addWidget(cpsCombo_, row++, 1, 1, 2);
  side->addWidget(new QLabel("Speed Function:", this), row, 0);
  side->addWidget(speedCombo_, row++, 1, 1, 2);
  side->addWidget(interpretationLabel, row++, 0, 1, 3);
  side->addWidget(interpretation_, row++, 0, 1, 3);
  for (QPushButton* b : {equalise_, fire_, accept_, discard_, print_, exit_}) side->addWidget(b, row++, 0, 1, 3);
  side->setRowStretch(row, 1);
  auto* top = new QHBoxLayout(this);
  top->addLayout(plot, 1);
  top->addLayout(side);

  connect(equalise_, &QPushButton::clicked, this, &CHPFMDlg::OnEqualise);
  connect(fire_, &QPushButton::clicked, this, &CHPFMDlg::OnFireHeaters);
  connect(accept_, &QPushButton::clicked, this, &CHPFMDlg::OnAccept);
  connect(discard_, &QPushButton::clicked, this, &CHPFMDlg::OnDiscard);
  connect(print_, &QPushButton::clicked, this, &CHPFMDlg::OnPrint);
  connect(exit_, &QPushButton::clicked, this, &CHPFMDlg::OnOK);
  connect(slider_, &QSlider::valueChanged, this, &CHPFMDlg::OnHScroll);
  connect(timeCombo_, &QComboBox::activated, this, &CHPFMDlg::OnSelChangeTimescale);
  connect(cpsCombo_, &QComboBox::activated, this, [this] {
    equaliseScale_ = false;  // the user's own choice now
    OnSelChangeCpsScale();
  });
  connect(speedCombo_, &QComboBox::activated, this, &CHPFMDlg::OnSelChangeSpeedFunction);
  // Every tick takes the speed answers and the log thread's reports; the pump runs from Create to
  // OnDestroy.
  pump_.setInterval(10);
  connect(&pump_, &QTimer::timeout, this, &CHPFMDlg::PumpReports);
}

// OnDestroy only runs if the dialog is still open. StopThread is called again regardless, and it
// is harmless without a thread, so no thread can reach this dialog as its events after
// destruction.
CHPFMDlg::~CHPFMDlg() {
  if (m_bWindow) OnDestroy();
  engine_.StopThread();
}

// Any id not listed gives the Exit button.
QPushButton& CHPFMDlg::Button(int id) {
  switch (id) {
    case 2537:
      return *fire_;
    case 2539:
      return *equalise_;
    case 2542:
      return *accept_;
    case 2544:
      return *discard_;
    case 2546:
      return *print_;
    default:
      return *exit_;
  }
}

QString CHPFMDlg::InterpretationText() const {
  return interpretation_->text();
}
QString CHPFMDlg::DepthText() const {
  return depth_->text() + " " + unit_label_->text();
}

bool CHPFMDlg::Create() {
  // The sample array and the plot divide by the time step, and the unit logs
  // at it: a step it cannot take opens nothing.
  if (m_nTimeStep <= 0 || !engine_.SetTimeStep(m_nTimeStep)) {
    ReportMessage(DeviceErrorText(kSystemError, kErrOperatingSystem), kErrorBox);
    return false;
  }
  // Marks the dialog open; OnOK, the destructor and OnDestroy check or clear it.
  m_bWindow = true;
  display_->SetScales(m_nTimeSpan, m_nTimeStep, m_nCpsRange);
  {
    // Blocks valueChanged while the range is set, so OnHScroll does not run half-configured; it is
    // called explicitly below. For example, a span of 30000 ms gives a range of 0..30000 and a
    // start at 15000.
    const QSignalBlocker block(slider_);
    slider_->setRange(0, m_nTimeSpan);
    slider_->setSingleStep(1);
    slider_->setPageStep(1000);
    slider_->setValue(m_nTimeSpan / 2);
  }
  SetDepth(m_nDepth);
  // A value not in the list falls back to the first item, so 300 would select 100.
  const auto select = [](QComboBox* c, int value) {
    const int i = c->findText(QString::number(value));
    c->setCurrentIndex(i < 0 ? 0 : i);
  };
  select(cpsCombo_, m_nCpsRange);
  select(timeCombo_, m_nTimeSpan / 1000);
  // User functions of the current sonde come first and the internal entry last, so combo index i
  // matches m_LibraryPaths[i] and the internal entry lies past the paths.
  speedCombo_->clear();
  m_LibraryPaths.clear();
  FillUserFunctionCombo(g_strCurrentSonde, speedCombo_, &m_LibraryPaths);
  speedCombo_->addItem(qv::QStr(qv::LoadString(kStrInternal)));
  speedCombo_->setCurrentIndex(speedCombo_->count() - 1);
  // A fresh start: idle, baseline 0, no results, and the internal speed function (empty path).
  engine_.SetState(qv::HeatPulseEngine::kIdle);
  engine_.SetBaseline(0);
  engine_.Results().clear();
  LoadUserProcess({});
  m_nSavedCpsSel = 0;
  display_->Clear();
  OnHScroll();
  g_bUtilityActive = 1;
  pump_.start();
  WriteLabels();
  accept_->setText(qv::QStr(qv::LoadString(kStrAccept)));
  // At first only Equalise and Exit; Fire Heaters is enabled only after an equalisation is
  // discarded.
  SetButtons(true, false, false, false, false, true);
  show();
  return true;
}

// The span is in ms and shown in seconds (30000 gives "30"); the CPS axis is symmetric about 0.
void CHPFMDlg::WriteLabels() {
  endTime_->setText(QString::number(m_nTimeSpan / 1000));
  upperCps_->setText(QString::number(m_nCpsRange));
  lowerCps_->setText(QString::number(-m_nCpsRange));
}

void CHPFMDlg::SetButtons(bool equalise, bool fire, bool accept, bool discard, bool print, bool exit) {
  equalise_->setEnabled(equalise);
  fire_->setEnabled(fire);
  accept_->setEnabled(accept);
  discard_->setEnabled(discard);
  print_->setEnabled(print);
  exit_->setEnabled(exit);
}

// The depth is in thousandths, so 12345 is shown as "12.345"; g_nDepthUnits 0 picks metres, any
// other value feet.
void CHPFMDlg::SetDepth(int depth) {
  m_nDepth = depth;
  depth_->setText(QString::asprintf("%.3f", depth / 1000.0));
  unit_label_->setText(qv::QStr(qv::LoadString(g_nDepthUnits == 0 ? kStrMetres : kStrFeet)));
}

// The command is sent, then the GUI thread waits. The baseline goes to 0 so the equalisation is
// plotted raw; it is taken from these samples only when the equalisation is discarded.
void CHPFMDlg::OnEqualise() {
  SendCommand(kCmdEqualise);
  Wait(qv::HeatPulseTimingTable().equaliseWaitMs);
  engine_.SetBaseline(0);
  // A second equalisation keeps the user's scale saved by the first.
  if (!equaliseScale_) m_nSavedCpsSel = cpsCombo_->currentIndex();
  // The last entry (30000) is the widest scale; equaliseScale_ lets a later fire or discard go
  // back to the saved choice.
  cpsCombo_->setCurrentIndex(cpsCombo_->count() - 1);
  equaliseScale_ = true;
  OnSelChangeCpsScale();
  StartMeasurement(true);
}

// Heaters fire only from idle; any other state just beeps.
void CHPFMDlg::OnFireHeaters() {
  if (engine_.State() != qv::HeatPulseEngine::kIdle) {
    qv::Beep();
    return;
  }
  SendCommand(kCmdFireHeaters);
  RestoreCpsScale();
  OnSelChangeCpsScale();
  StartMeasurement(false);
}

void CHPFMDlg::RestoreCpsScale() {
  // Restores only while the equalise scale is still shown; if the user picked a scale since, the
  // combo handler has already cleared equaliseScale_.
  if (equaliseScale_ && cpsCombo_->currentIndex() == cpsCombo_->count() - 1) cpsCombo_->setCurrentIndex(m_nSavedCpsSel);
  equaliseScale_ = false;
}

bool CHPFMDlg::SondePowered() {
  if (g_bSondePowerOn) return true;
  qv::ShowMessageBox(qv::LoadString(kStrPowerOn), {}, qv::MB_ICONSTOP);
  return false;
}

int CHPFMDlg::StartMeasurement(bool equalise) {
  if (!SondePowered()) return 0;
  // While measuring, only Discard and, for a heat pulse, Accept are enabled; Exit stays disabled.
  SetButtons(false, false, !equalise, true, false, false);
  // Ends a thread left by an earlier start whose setup failed after it had begun.
  engine_.StopThread();  // a thread of an earlier start that failed
  LogDocumentShell* doc = ActiveLogDocument();
  // The document's monitoring is off for the measurement; StopMeasurement turns it back on.
  if (doc) doc->SetMonitoring(false);
  const LoggingModeBlock off{};
  // Logging is switched off before the timed mode is set.
  unit_->SetLoggingMode(off, kDeviceMutexShortWaitMs);
  // The unit delivers at the step the samples are read with (the one of the showing).
  const int step = m_nTimeStep;
  // SetTimeStep in Create refused steps over 32767, so the 16-bit cast keeps the value.
  const LoggingModeBlock timed{1, 1, static_cast<int16_t>(step), 10, 0};
  const uint32_t status = unit_->SetLoggingMode(timed, kDeviceMutexShortWaitMs);
  // The status word is checked in order: all ones is a lock timeout, then the low byte is a unit
  // error, then the second byte a processor error; 0x0203 reports unit error 3.
  if (status == qv::kHeatPulseLockTimeout) {
    qv::Beep();
    ReportMessage(DeviceErrorText(kSystemError, kErrOperatingSystem), kErrorBox);
    return 0;
  }
  if (status & 0xFF) {
    qv::Beep();
    ReportMessage(DeviceErrorText(kUnitError, static_cast<int>(status & 0xFF)), kErrorBox);
    return 0;
  }
  if (status & 0xFF00) {
    qv::Beep();
    ReportMessage(DeviceErrorText(kProcessorError, static_cast<int>((status >> 8) & 0xFF)), kErrorBox);
    return 0;
  }
  // Polls at half the step, at least 1 ms: a step of 100 gives 50, a step of 1 gives 1.
  m_nPollPeriod = std::max(1, step / 2);
  engine_.ClearSamples();
  display_->Clear();
  // The state must be set before StartThread, as the engine requires.
  engine_.SetState(equalise ? qv::HeatPulseEngine::kEqualising : qv::HeatPulseEngine::kHeatPulse);
  engine_.StartThread(unit_, *this, m_nPollPeriod, g_nDepthUnits != 0);
  return 1;
}

// Only a measuring state stops; otherwise it returns 0, so a second stop report does nothing. The
// state is set first, then the thread is stopped before the unit is switched off, and only then
// does the unit go back to its 1000 ms mode.
int CHPFMDlg::StopMeasurement(bool keep) {
  const int state = engine_.State();
  if (state != qv::HeatPulseEngine::kHeatPulse && state != qv::HeatPulseEngine::kEqualising) return 0;
  if (keep) {
    engine_.SetState(qv::HeatPulseEngine::kKept);
    accept_->setText(qv::QStr(qv::LoadString(kStrStore)));
    SetButtons(false, false, true, true, true, true);
  } else {
    engine_.SetState(qv::HeatPulseEngine::kIdle);
  }
  engine_.StopThread();
  unit_->SetLoggingMode(LoggingModeBlock{}, kDeviceMutexShortWaitMs);
  Wait(qv::HeatPulseTimingTable().modeSwitchWaitMs);
  // The longer mutex wait is used here, since this call restores normal logging.
  unit_->SetLoggingMode(LoggingModeBlock{1, 1, 1000, 14, 0}, kDeviceMutexWaitMs);
  if (LogDocumentShell* doc = ActiveLogDocument()) doc->SetMonitoring(true);
  return 1;
}

// From a heat pulse the first press keeps the measurement; from the kept state a second press
// stores m_Result. While equalising it does nothing.
void CHPFMDlg::OnAccept() {
  const int state = engine_.State();
  if (state == qv::HeatPulseEngine::kHeatPulse) {
    StopMeasurement(true);
  } else if (state == qv::HeatPulseEngine::kKept) {
    engine_.Results().push_back(m_Result);
    // A speed still awaited goes into the stored result when it comes.
    storedTicket_ = speedTicket_;
    storedIndex_ = engine_.Results().size() - 1;
    engine_.SetState(qv::HeatPulseEngine::kIdle);
    accept_->setText(qv::QStr(qv::LoadString(kStrAccept)));
    SetButtons(true, false, false, false, true, true);
  }
}

// The state is read before StopMeasurement changes it. TakeBaseline must run before ClearSamples,
// or the mean would be over no samples and give 0.
void CHPFMDlg::OnDiscard() {
  const int state = engine_.State();
  if (state == qv::HeatPulseEngine::kHeatPulse || state == qv::HeatPulseEngine::kEqualising) StopMeasurement(false);
  if (state == qv::HeatPulseEngine::kEqualising) engine_.TakeBaseline();
  engine_.SetState(qv::HeatPulseEngine::kIdle);
  engine_.ClearSamples();
  display_->Clear();
  if (state == qv::HeatPulseEngine::kEqualising) {
    // The equalisation is over: the plot goes back to the user's scale.
    RestoreCpsScale();
    OnSelChangeCpsScale();
  }
  accept_->setText(qv::QStr(qv::LoadString(kStrAccept)));
  // Fire Heaters is enabled only when an equalisation was just discarded.
  SetButtons(true, state == qv::HeatPulseEngine::kEqualising, false, false, false, true);
}

// The samples below Count are copied; each retry builds a new recorder, and any answer other than
// retry ends the loop.
void CHPFMDlg::OnPrint() {
  HeatPulseResult r;
  r.durationMs = m_nTimeSpan;
  r.plotRange = m_nCpsRange;
  r.samplePeriodMs = m_nTimeStep;
  r.samples.assign(engine_.Samples(), engine_.Samples() + engine_.Count());
  r.baseline = engine_.Baseline();
  r.interpretationTime = m_Result.time;
  r.fluidSpeed = m_Result.speed;
  // The chart reads its texts in the file code page.
  r.depthText = qv::StdStr(depth_->text());
  r.unitText = qv::StdStr(unit_label_->text());
  r.imperial = g_nDepthUnits != 0;
  const TrackScale noScales[5] = {};
  for (;;) {
    try {
      CGulton recorder(static_cast<uint8_t>(g_nRealTimePrinter.load()), kPrintPlot, kVerticalTime, noScales, -1, 0, 1);
      recorder.SendPrintrexStart();
      recorder.LineFeed(1);
      recorder.PrintHeatPulseResult(r, std::time(nullptr));
      return;
    } catch (const CUserException&) {
      if (qv::ShowMessageBox(qv::LoadString(kStrPrinterCommunicationError), {}, qv::MB_RETRYCANCEL | qv::MB_ICONSTOP) !=
          qv::IDRETRY)
        return;
    }
  }
}

// speedTicket_ 0 means no answer is awaited. With neither a user function nor a load pending, the
// internal function gives the speed at once.
void CHPFMDlg::ComputeFluidSpeed() {
  const int position = slider_->value();
  const bool imperial = g_nDepthUnits != 0;
  speedTicket_ = 0;
  if (!userFunction_ && !loading_) {
    m_Result = engine_.ComputeFluidSpeed(position, m_nDepth, imperial, {});
    return;
  }
  // The speed function's answer comes later; until then there is no speed.
  m_Result = engine_.ComputeFluidSpeed(position, m_nDepth, imperial, [](double*, double*) {});
  qv::UserFunctionWorker::Values in{};
  for (int i = 0; i < qv::kHeatPulseSpeedOutputs; ++i) in[static_cast<std::size_t>(i)] = m_Result.time;
  const double differential = engine_.Differential(position);
  // The differential is taken now, so a later slider move does not change it. The answer is only
  // queued under answers_.m; the pump handles it on the GUI thread.
  speedTicket_ = speedFunction_.Call(in, [this, differential](const qv::UserFunctionWorker::Answer& a) {
    std::lock_guard<std::mutex> lock(answers_.m);
    answers_.speeds.emplace_back(a, differential);
  });
}

// Only the latest ticket's answer updates the result, so an answer from an earlier slider position
// is ignored. A stored result waiting on this ticket gets the speed too.
void CHPFMDlg::SpeedComputed(const qv::UserFunctionWorker::Answer& answer, double differential) {
  if (answer.ticket == speedTicket_) {
    speedTicket_ = 0;
    m_Result.speed =
        qv::HeatPulseSpeed(m_Result.time, differential, g_nDepthUnits != 0,
                           [&answer](double*, double* out) { std::copy(answer.out.begin(), answer.out.end(), out); });
    auto& results = engine_.Results();
    if (storedTicket_ == answer.ticket && storedIndex_ < results.size()) results[storedIndex_].speed = m_Result.speed;
    storedTicket_ = 0;
    ShowInterpretation();
  }
  // A speed function that failed in its host gives no speed from here on;
  // the user hears of it once.
  if (!answer.failure.empty())
    qv::ShowMessageText(kStrUserFunctionFailed, answer.failure, qv::MB_OK | qv::MB_ICONERROR);
}

void CHPFMDlg::OnHScroll() {
  ComputeFluidSpeed();
  ShowInterpretation();
  display_->SetMarker(slider_->value());
}

// Three cases in order: an answer still pending, an out-of-range speed, or the speed in the depth
// unit per minute.
void CHPFMDlg::ShowInterpretation() {
  QString text;
  if (speedTicket_ != 0)  // the speed function's answer is on its way
    text = QString::asprintf(qv::Tr("Time: %.3f [s], Speed: computing...").toUtf8().constData(), m_Result.time);
  else if (m_Result.speed == qv::kHeatPulseOutOfRange)
    text = QString::asprintf(qv::Tr("Time: %.3f [s], Speed: out of range").toUtf8().constData(), m_Result.time);
  else
    text = QString::asprintf(
        qv::Tr(g_nDepthUnits ? "Time: %.3f [s], Speed: %.3f [ft/min]" : "Time: %.3f [s], Speed: %.3f [m/min]")
            .toUtf8()
            .constData(),
        m_Result.time, m_Result.speed);
  interpretation_->setText(text);
}

// With no selection, the first item is used.
int CHPFMDlg::SelectedNumber(QComboBox* combo) const {
  const int i = combo->currentIndex() < 0 ? 0 : combo->currentIndex();
  return combo->itemText(i).toInt();
}

void CHPFMDlg::OnSelChangeCpsScale() {
  m_nCpsRange = SelectedNumber(cpsCombo_);
  display_->SetData(m_nTimeSpan, m_nCpsRange, engine_.Samples(), engine_.Count(), engine_.Baseline());
  WriteLabels();
}

// Selecting 20 gives a span of 20000 ms, and a slider at 25000 moves to 10000. Slider signals are
// blocked while it is set, then OnHScroll runs once.
void CHPFMDlg::OnSelChangeTimescale() {
  m_nTimeSpan = 1000 * SelectedNumber(timeCombo_);
  int position = slider_->value();
  if (m_nTimeSpan < position) position = m_nTimeSpan / 2;
  display_->SetData(m_nTimeSpan, m_nCpsRange, engine_.Samples(), engine_.Count(), engine_.Baseline());
  {
    const QSignalBlocker block(slider_);
    slider_->setRange(0, m_nTimeSpan);
    slider_->setValue(position);
  }
  OnHScroll();
  WriteLabels();
}

void CHPFMDlg::OnSelChangeSpeedFunction() {
  const int i = speedCombo_->currentIndex();
  // The internal entry lies past the paths, so it loads the empty path, which is the internal
  // function.
  LoadUserProcess(i >= 0 && i < static_cast<int>(m_LibraryPaths.size()) ? m_LibraryPaths[static_cast<size_t>(i)]
                                                                        : std::string());
}

// Each load is numbered, so only the newest load's answer is applied. It returns whether a user
// function is being loaded.
bool CHPFMDlg::LoadUserProcess(const std::string& path) {
  userFunction_ = false;
  loading_ = !path.empty();
  const std::uint64_t load = ++loads_;
  speedFunction_.Load(path, UserFunctionCaller::kFlowmeter, [this, load](bool accepted, const std::string& refusal) {
    std::lock_guard<std::mutex> lock(answers_.m);
    answers_.loaded = true;
    answers_.load = load;
    answers_.accepted = accepted;
    answers_.refusal = refusal;
  });
  OnHScroll();
  return loading_;
}

// Everything is copied out under the lock and handled after it, so message boxes and widgets are
// never used while answers_.m is held. Only the last load answer is kept, because each one
// overwrites the fields.
void CHPFMDlg::TakeSpeedAnswers() {
  bool loaded;
  std::uint64_t load;
  bool accepted;
  std::string refusal;
  std::vector<std::pair<qv::UserFunctionWorker::Answer, double>> speeds;
  {
    std::lock_guard<std::mutex> lock(answers_.m);
    loaded = std::exchange(answers_.loaded, false);
    load = answers_.load;
    accepted = answers_.accepted;
    refusal = answers_.refusal;
    speeds.swap(answers_.speeds);
  }
  // A load's answer comes before the speeds computed with what it loaded.
  if (loaded) UserProcessLoaded(load, accepted, refusal);
  for (const auto& [answer, differential] : speeds) SpeedComputed(answer, differential);
}

void CHPFMDlg::UserProcessLoaded(std::uint64_t load, bool accepted, const std::string& refusal) {
  // The answer is dropped unless it is the newest load and one is still awaited.
  if (load != loads_ || !loading_) return;  // another selection came since
  loading_ = false;
  userFunction_ = accepted;
  // A refused function puts the combo back on the internal entry and leaves userFunction_ false.
  if (!accepted) {
    speedCombo_->setCurrentIndex(speedCombo_->count() - 1);
    qv::ShowMessageText(kStrUserProcessRefused, refusal, qv::MB_OK);
  }
  OnHScroll();
}

// Loops until the file is written or the user cancels. The name lock lives for one pass, covering
// the choice and the write.
bool CHPFMDlg::SaveResults() {
  for (;;) {
    qv::FileDialogRequest request;
    request.open = false;
    request.title = qv::LoadString(kStrResultsTitle);
    request.filter = qv::LoadString(kStrResultsFilter);
    request.defaultExt = "txt";
    request.initialFolder = qv::DataFolder() + "/";
    request.parent = this;
    request.asksReplace = false;
    // A name of a log another program records is refused before anything
    // is asked, and held until the results are written.
    qv::LogNameLock name;
    const std::string path = qv::ChooseFileToWrite([&request] { return qv::ShowFileDialog(request); }, &name);
    if (path.empty()) return false;
    // Written whole beside the old file and renamed over it: the open never
    // waits on a FIFO or device at the name, and a failure leaves the old
    // file as it was.
    const std::string text = qv::FormatHeatPulseResults(engine_.Results(), g_nDepthUnits != 0);
    if (!qv::WriteFileAtomically(path, text)) {
      // errno is read straight after the failed write; if no text results, the generic
      // open-destination error is shown.
      const std::string why = qv::FileErrorText(errno, path);
      if (ReportMessage(why.empty() ? DeviceErrorText(kSystemError, kErrOpenDestination) : why, kErrorBox,
                        qv::MB_RETRYCANCEL | qv::MB_ICONSTOP) == qv::IDCANCEL)
        return false;
      continue;
    }
    return true;
  }
}

// Results are saved before OnDestroy clears them. The dialog is hidden, not deleted, so Create can
// open it again.
void CHPFMDlg::OnOK() {
  if (!m_bWindow) return;
  if (!engine_.Results().empty()) SaveResults();
  OnDestroy();
  hide();
}

void CHPFMDlg::closeEvent(QCloseEvent* e) {
  // Qt's close is refused so that closing the window takes the same path as Exit.
  e->ignore();
  OnOK();
}

// The window is marked closed first. A running measurement is stopped without keeping, after the
// mode-switch wait.
void CHPFMDlg::OnDestroy() {
  m_bWindow = false;
  g_bUtilityActive = 0;
  const int state = engine_.State();
  if (state == qv::HeatPulseEngine::kHeatPulse || state == qv::HeatPulseEngine::kEqualising) {
    Wait(qv::HeatPulseTimingTable().modeSwitchWaitMs);
    StopMeasurement(false);
  }
  // Also ends a thread that no longer belongs to a measuring state.
  engine_.StopThread();
  pump_.stop();
  engine_.Results().clear();
  m_LibraryPaths.clear();
  LoadUserProcess({});
}

// ---- The log thread's reports. The thread only notes them; the dialog's pump
// takes them over on the GUI thread, so no widget is touched from the thread.

void CHPFMDlg::SampleAdded(int run, int index) {
  // Keeps the earliest new index, so several samples between pump ticks are redrawn from the
  // first.
  std::lock_guard<std::mutex> lock(pending_.m);
  pending_.Begin(run);
  pending_.firstNew = std::min(pending_.firstNew, index);
}

void CHPFMDlg::Reading(int run, int depth, int logSpeed, int timeMs, const AnalogStatusBlock& status) {
  // The monitor is held while the flowmeter reads the unit: the bars get the
  // readings from here (the flowmeter has no receiver status of its own).
  bars_->UpdateStatus(timeMs, status.status1, status.status2, 0);
  bars_->UpdateReadings(status.tension, depth, logSpeed);
  // Only the last depth between ticks is kept.
  std::lock_guard<std::mutex> lock(pending_.m);
  pending_.Begin(run);
  pending_.depthSet = true;
  pending_.depth = depth;
}

void CHPFMDlg::StopRequested(int run, bool keep) {
  std::lock_guard<std::mutex> lock(pending_.m);
  pending_.Begin(run);
  pending_.stop = true;
  pending_.keep = keep;
}

void CHPFMDlg::ReadError(int run, int code) {
  std::lock_guard<std::mutex> lock(pending_.m);
  pending_.Begin(run);
  pending_.error = code;
}

// Every report goes through this under pending_.m.
void CHPFMDlg::Pending::Begin(int r) {
  if (r == run) return;
  *this = Pending{};  // reports of an earlier measurement are dropped
  run = r;
}

// Speed answers are handled first. Only reports of the engine's current run are taken, and they
// are copied out so the lock is not held while drawing or stopping. The error is shown before the
// stop, which comes last; firstNew at int max means no new sample.
void CHPFMDlg::PumpReports() {
  TakeSpeedAnswers();
  Pending p;
  {
    std::lock_guard<std::mutex> lock(pending_.m);
    if (pending_.run != engine_.Run()) return;
    p.run = pending_.run;
    p.firstNew = std::exchange(pending_.firstNew, std::numeric_limits<int>::max());
    p.depthSet = std::exchange(pending_.depthSet, false);
    p.depth = pending_.depth;
    p.stop = std::exchange(pending_.stop, false);
    p.keep = pending_.keep;
    p.error = std::exchange(pending_.error, 0);
  }
  if (p.firstNew != std::numeric_limits<int>::max())
    display_->ComputePoints(engine_.Samples(), engine_.Count(), p.firstNew, engine_.Baseline());
  if (p.depthSet && p.depth != m_nDepth) SetDepth(p.depth);
  if (p.error) {
    qv::Beep();
    ReportMessage(DeviceErrorText(kUnitError, p.error), kSondeMessageLine);
  }
  if (p.stop) StopMeasurement(p.keep);
}
