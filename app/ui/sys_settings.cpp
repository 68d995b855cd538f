/*
 * Edits the winch, encoder, depth wheel, unit and step settings in a dialog that moves values
 * between its controls and its m_ members through DoDataExchange. OnInitDialog reads the unit
 * configuration block, the acquisition setup and the step globals. The unit radios switch which of
 * the metric and imperial circumferences and depth steps is shown, while both are kept. Set
 * Parameters validates, saves through OnSaveParameters, changes the global units and rescales the
 * active document's depth. It then re-initialises the hardware under the device mutex and closes
 * only when that bring-up succeeds.
 */
#include "sys_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/startup/startup.h"
#include "app/ui/bars.h"
#include "app/ui/pemmaro_app.h"
#include "core/control_logic.h"
#include "core/globals.h"
#include "core/log_document.h"
#include "platform/docview/qtext.h"
#include "platform/profile/profile.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "sondedb/acquisition.h"
#include "sondedb/combo/combo.h"

namespace {
// String ids for LoadString; kStrCaption and kStrBadStep are printf-style formats filled in
// OnInitDialog and OnSetParameters.
constexpr unsigned kStrMm = 32351;
constexpr unsigned kStrMft = 32349;
constexpr unsigned kStrCaption = 32222;
constexpr unsigned kStrBadStep = 32372;
constexpr unsigned kStrLogInProgress = 32182;
constexpr unsigned kStrNotSet = 32184;
constexpr unsigned kStrNotSaved = 32120;

QLineEdit* Edit(QWidget* parent, int id) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::number(id));
  return e;
}

// A live log that is recording.
bool LogRunning() {
  // Recording means log state 0 with a live depth; Set is disabled, and refused, while it lasts.
  LogDocumentShell* doc = ActiveLogDocument();
  return doc && doc->LogState() == 0 && doc->HasLiveDepth();
}

// editingFinished fires on Return or loss of focus, not on each keystroke, so the handlers see
// finished values.
void EditingFinished(QLineEdit* edit, QObject* ctx, std::function<void()> fn) {
  QObject::connect(edit, &QLineEdit::editingFinished, ctx, std::move(fn));
}
}  // namespace

CSysSettings::CSysSettings(QWidget* parent)
    : qv::Dialog(parent),
      encoder_(new QComboBox(this)),
      gauge_(new QComboBox(this)),
      winch_(new QComboBox(this)),
      reverse_(new QCheckBox(QStringLiteral("Reverse direction"), this)),
      depthStep_(Edit(this, 2448)),
      timeStep_(Edit(this, 2443)),
      pulses_(Edit(this, 2440)),
      circumference_(Edit(this, 2451)),
      metric_(new QRadioButton(QStringLiteral("metric"), this)),
      imperial_(new QRadioButton(QStringLiteral("imperial"), this)),
      circumferenceUnit_(new QLabel(this)),
      stepUnit_(new QLabel(this)),
      set_(new QPushButton(QStringLiteral("Set Parameters"), this)) {
  setWindowTitle(QStringLiteral("System Settings"));
  gauge_->addItems({qv::Tr("None"), qv::Tr("Standard")});
  auto* units = new QGroupBox(QStringLiteral("System Units"), this);
  auto* ul = new QGridLayout(units);
  ul->addWidget(metric_, 0, 0);
  ul->addWidget(imperial_, 0, 1);
  ul->addWidget(new QLabel(QStringLiteral("Depth Mode Step"), this), 1, 0);
  ul->addWidget(depthStep_, 1, 1);
  ul->addWidget(stepUnit_, 1, 2);
  ul->addWidget(new QLabel(QStringLiteral("Time Mode Step"), this), 2, 0);
  ul->addWidget(timeStep_, 2, 1);
  ul->addWidget(new QLabel(QStringLiteral("ms"), this), 2, 2);
  auto* winch = new QGroupBox(QStringLiteral("Winch Parameters"), this);
  auto* wl = new QGridLayout(winch);
  wl->addWidget(new QLabel(QStringLiteral("Winch:"), this), 0, 0);
  wl->addWidget(winch_, 0, 1);
  wl->addWidget(new QLabel(QStringLiteral("Encoder:"), this), 1, 0);
  wl->addWidget(encoder_, 1, 1);
  wl->addWidget(new QLabel(QStringLiteral("Gauge:"), this), 2, 0);
  wl->addWidget(gauge_, 2, 1);
  wl->addWidget(reverse_, 3, 0, 1, 2);
  auto* wheel = new QGroupBox(QStringLiteral("Depth Wheel:"), this);
  auto* dl = new QGridLayout(wheel);
  dl->addWidget(new QLabel(QStringLiteral("Circumference:"), this), 0, 0);
  dl->addWidget(circumference_, 0, 1);
  dl->addWidget(circumferenceUnit_, 0, 2);
  dl->addWidget(pulses_, 1, 1);
  dl->addWidget(new QLabel(QStringLiteral("p/rev"), this), 1, 2);
  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  set_->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(set_);
  buttons->addWidget(cancel);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(units);
  lay->addWidget(winch);
  lay->addWidget(wheel);
  lay->addLayout(buttons);

  connect(set_, &QPushButton::clicked, this, [this] { OnSetParameters(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(metric_, &QRadioButton::clicked, this, [this] { OnMetric(); });
  connect(imperial_, &QRadioButton::clicked, this, [this] { OnImperial(); });
  connect(winch_, QOverload<int>::of(&QComboBox::activated), this, [this] { OnWinchSelected(); });
  connect(encoder_, QOverload<int>::of(&QComboBox::activated), this, [this] { OnEncoderSelected(); });
  EditingFinished(pulses_, this, [this] { OnKillFocusPulses(); });
  EditingFinished(circumference_, this, [this] { OnKillFocusCircumference(); });
}

// 1 for imperial, 0 for metric, -1 when neither radio is checked.
int CSysSettings::UnitsShown() const { return imperial_->isChecked() ? 1 : metric_->isChecked() ? 0 : -1; }

// The validators hold the time step to 10..1000, pulses to 0..20000 and circumference to 0..10000.
// On saving, the units come from the radios; on loading, the radios follow m_nUnits.
void CSysSettings::DoDataExchange(qv::DataExchange& dx) {
  qv::DDX_CBIndex(dx, encoder_, m_nEncoder);
  qv::DDX_Check(dx, reverse_, m_bReverse);
  qv::DDX_Text(dx, depthStep_, m_nDepthStep);
  qv::DDX_CBIndex(dx, gauge_, m_nGauge);
  qv::DDX_CBIndex(dx, winch_, m_nWinch);
  qv::DDX_Text(dx, timeStep_, m_nTimeStep);
  qv::DDV_MinMaxInt(dx, m_nTimeStep, 10, 1000);
  if (dx.Saving()) {
    m_nUnits = UnitsShown();
  } else {
    metric_->setChecked(m_nUnits == 0);
    imperial_->setChecked(m_nUnits == 1);
  }
  qv::DDX_Text(dx, circumferenceUnit_, m_strCircumferenceUnit);
  qv::DDX_Text(dx, stepUnit_, m_strStepUnit);
  qv::DDX_Text(dx, pulses_, m_nPulses);
  qv::DDV_MinMaxInt(dx, m_nPulses, 0, 20000);
  qv::DDX_Text(dx, circumference_, m_dCircumference);
  qv::DDV_MinMaxDouble(dx, m_dCircumference, 0, 10000);
}

// The setup keeps the metric circumference in SP2 and the imperial one in DAC2; both are loaded,
// and the one for the current units is shown.
bool CSysSettings::OnInitDialog() {
  if (g_pUnitConfig) {
    m_nEncoder = g_pUnitConfig->encoderId;
    m_bReverse = g_pUnitConfig->reverseWheelDirection;
    m_nWinch = g_pUnitConfig->winchId;
  }
  if (const qv::AcquisitionSetup* s = g_pAcquisitionSetup) {
    m_dMetricCircumference = s->SP2;
    m_dImperialCircumference = s->DAC2;
    m_nPulses = s->PulsesPerRevolution;
  }
  m_nUnits = g_nDepthUnits ? 1 : 0;
  m_dCircumference = m_nUnits ? m_dImperialCircumference : m_dMetricCircumference;
  m_nTimeStep = g_nTimeStep;
  m_nDepthStep = m_nUnits ? g_nDepthStepImperial : g_nDepthStepMetric;
  // The combos are filled from the WINCH and ENCODER tables before the base dialog initialisation.
  qv::FillComboFromTable(winch_, "WINCH");
  qv::FillComboFromTable(encoder_, "ENCODER");
  qv::Dialog::OnInitDialog();
  // A recording log keeps Set disabled for the life of the dialog.
  if (LogRunning()) set_->setEnabled(false);
  LogDocumentShell* doc = ActiveLogDocument();
  // With a log document open, the caption format combines the window title and the sonde name.
  if (g_bLogDocumentOpen && doc)
    setWindowTitle(qv::QStr(qv::FormatC(qv::LoadString(kStrCaption).c_str(), qv::StdStr(windowTitle()).c_str(),
                                        doc->SondeName().c_str())));
  ShowUnits();
  return true;
}

// Reloads the depth step from the global for the chosen units, so a step typed before switching is
// dropped, then pushes everything to the controls.
void CSysSettings::ShowUnits() {
  const bool imperial = m_nUnits == 1;
  m_strCircumferenceUnit = m_strStepUnit = qv::LoadString(imperial ? kStrMft : kStrMm);
  m_nDepthStep = imperial ? g_nDepthStepImperial : g_nDepthStepMetric;
  m_dCircumference = imperial ? m_dImperialCircumference : m_dMetricCircumference;
  UpdateData(false);
}

void CSysSettings::OnImperial() {
  if (!UpdateData(true)) return;
  // The value shown was the metric one.
  m_dMetricCircumference = m_dCircumference;
  m_nUnits = 1;
  ShowUnits();
}

void CSysSettings::OnMetric() {
  if (!UpdateData(true)) return;
  // The value shown until now was the imperial one.
  m_dImperialCircumference = m_dCircumference;
  m_nUnits = 0;
  ShowUnits();
}

void CSysSettings::OnKillFocusCircumference() {
  double v = 0;
  // Unparsable or unchanged text is ignored. Otherwise the other unit's circumference is derived
  // at once, so switching units later shows the converted figure.
  if (!qv::ParseDouble(qv::StdStr(circumference_->text()), &v) || v == m_dCircumference) return;
  m_dCircumference = v;
  if (UnitsShown() == 1) {
    m_dImperialCircumference = v;
    m_dMetricCircumference = v * kMetresPerFoot;
  } else {
    m_dMetricCircumference = v;
    m_dImperialCircumference = v * kFeetPerMetre;
  }
}

void CSysSettings::OnWinchSelected() {
  const int sel = winch_->currentIndex();
  if (sel < 0) return;
  // Reads the controls first so other edits survive the UpdateData(false) below. A winch with a
  // stored set point replaces both circumferences and the reverse flag; a failed lookup leaves
  // them as they were.
  UpdateData(true);
  m_nWinch = sel;
  double sp2 = 0, dac2 = 0;
  int reverse = 0;
  if (qv::GetWinchSetPoint(sel, &sp2, &dac2, &reverse)) {
    m_dMetricCircumference = sp2;
    m_dImperialCircumference = dac2;
    m_bReverse = reverse;
  }
  m_dCircumference = m_nUnits == 1 ? m_dImperialCircumference : m_dMetricCircumference;
  UpdateData(false);
}

void CSysSettings::OnEncoderSelected() {
  const int sel = encoder_->currentIndex();
  if (sel < 0) return;
  m_nEncoder = sel;
  // The pulses come from the encoder table and go straight into the edit, leaving the other
  // controls untouched.
  m_nPulses = qv::GetEncoderPulsesPerRevolution(sel);
  pulses_->setText(qv::QStr(qv::FormatC("%d", m_nPulses)));
}

void CSysSettings::OnKillFocusPulses() {
  int v = 0;
  // Only 1..20000 pulses are accepted; anything else beeps and restores the last good value.
  if (!qv::ParseInt(qv::StdStr(pulses_->text()), &v) || v < 1 || v > 20000) {
    qv::Beep(0);
    pulses_->setText(qv::QStr(qv::FormatC("%d", m_nPulses)));
    return;
  }
  m_nPulses = v;
}

bool CSysSettings::OnSaveParameters() {
  if (!UpdateData(true)) return false;
  // The time step is taken back from the global, so OnSetParameters sets the global first.
  m_nTimeStep = g_nTimeStep;
  (m_nUnits == 1 ? g_nDepthStepImperial : g_nDepthStepMetric) = m_nDepthStep;
  if (qv::AcquisitionSetup* s = g_pAcquisitionSetup) {
    s->WinchId = m_nWinch;
    s->WinchActive = 1;
    s->ReverseWheelDirection = m_bReverse;
    (m_nUnits == 1 ? m_dImperialCircumference : m_dMetricCircumference) = m_dCircumference;
    s->SP2 = m_dMetricCircumference;
    s->DAC2 = m_dImperialCircumference;
    s->EncoderId = m_nEncoder;
    s->PulsesPerRevolution = m_nPulses;
    s->EncoderActive = 1;
    s->CableActive = 1;
    // The cable values are copied from the interface block only when one exists.
    if (const CableInterfaceBlock* c = g_pCableInterface) {
      s->PulseWidth = c->pulseWidth;
      s->CableType = c->cableType;
      s->Gain = c->gain;
      s->Threshold = c->threshold;
      s->BaudRate = c->bitRate;
      s->Drive = c->drive;
    }
    // Gauge index 0 maps to 0 and any other index to 2.
    s->TensionGauge = m_nGauge < 1 ? 0 : 2;
  }
  ComputeSampleInterval();
  // Writes to the SystemParameters section of the program profile; only the depth step for the
  // current units is written.
  const std::string profile = qv::ProgramProfileFile();
  auto put = [&profile](const char* key, int value) {
    qv::WritePrivateProfileString("SystemParameters", key, qv::FormatC("%d", value).c_str(), profile);
  };
  put("DephUnits", m_nUnits);
  put(m_nUnits == 1 ? "DepthStepImperial" : "DepthStepMetric", m_nDepthStep);
  put("TimeStep", m_nTimeStep);
  put("SampleInterval", g_nSampleInterval);
  // A missing setup or a failed save shows a message and returns false.
  if (!g_pAcquisitionSetup || !qv::SaveAcquisitionSetup(g_pAcquisitionSetup, 0)) {
    qv::ShowMessageBox(qv::LoadString(kStrNotSaved), {}, qv::MB_OK | qv::MB_ICONEXCLAMATION);
    return false;
  }
  return true;
}

void CSysSettings::OnSetParameters() {
  if (!UpdateData(true)) return;
  // n fills both numbers in the bad-step message.
  const int n = DepthCount(m_nUnits);
  if (!ValidDepthStep(m_nDepthStep, m_nUnits)) {
    qv::ShowMessageBox(qv::FormatC(qv::LoadString(kStrBadStep).c_str(), n, n), {}, qv::MB_OK | qv::MB_ICONSTOP);
    depthStep_->setFocus();
    return;
  }
  if (LogRunning()) {
    qv::ShowMessageBox(qv::LoadString(kStrLogInProgress));
    return;
  }
  g_nTimeStep = m_nTimeStep;
  // The factor comes from the old and new units, so it must be taken before g_nDepthUnits changes;
  // the document's depth is then scaled by it.
  const double factor = DepthFactor(g_nDepthUnits, m_nUnits);
  OnSaveParameters();
  g_nDepthUnits = m_nUnits;
  UpdateUnitLabels();
  if (g_pUnitConfig) {
    g_pUnitConfig->encoderId = static_cast<uint8_t>(m_nEncoder);
    g_pUnitConfig->reverseWheelDirection = static_cast<uint8_t>(m_bReverse);
    g_pUnitConfig->winchId = static_cast<uint8_t>(m_nWinch);
  }
  bool ok = false;
  // Without an active log document the hardware is not initialised, ok stays false and the dialog
  // stays open.
  if (LogDocumentShell* doc = ActiveLogDocument()) {
    doc->SetDepth(ScaleDepth(doc->CurrentDepth(), factor));
    // No other thread talks to the unit between the bring-up and the return
    // to monitoring.
    qv::MutexGuard lock(DeviceMutex, kDeviceMutexWaitMs);
    std::string error;
    // A failed bring-up keeps the dialog open with a message. A monitoring document is put back
    // into logging mode with its standard and tool type.
    ok = InitHardware(3, &error) != 0;
    if (doc->IsMonitoring()) {
      LoggingModeBlock monitor{doc->ComStd(), doc->ToolType(), 1000, 14, 0};
      SetLoggingMode(&monitor);
    }
  }
  // The winch bar reloads its setup whether or not the bring-up worked.
  if (CWinchControl* bar = g_pWinchControl) bar->LoadWinchSetup();
  if (ok)
    EndDialog(QDialog::Accepted);
  else
    qv::ShowMessageBox(qv::LoadString(kStrNotSet));
}
