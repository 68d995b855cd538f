/*
 * A two-page property sheet that gathers the settings of a new log into the wizard's m_Result.
 * Page 1 loads the current sonde into the result, takes the log's file name, folder and log mode,
 * and cancels the sheet when no sonde can be loaded. Page 2 reads what that loading left in the
 * result and adds depth scale, printer output, calibration file, user function and a raw-data
 * filter for each channel. Each page writes its part into m_Result in OnKillActive, and
 * RunLogWizard moves the result out only when the sheet ends with OK. The overwrite question is
 * asked at most once per name, and overwriteConfirmed_ records the path the user agreed to record
 * over.
 */
#include "app/ui/log_wizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/frames.h"
#include "core/globals.h"
#include "header/section_access.h"
#include "header/user_function_ini.h"
#include "logdoc/replayui/setup_panels.h"
#include "platform/docview/qtext.h"
#include "platform/docview/services.h"
#include "platform/files/log_name_lock.h"
#include "platform/files/paths.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "sondedb/calibration.h"
#include "sondedb/display.h"
#include "sondedb/lookups.h"
#include "sondedb/records/tool_type.h"

namespace {

// Resource string ids handed to qv::LoadString and qv::LoadFileString.
constexpr unsigned kStrCaption = 32049;
constexpr unsigned kStrNotSupported = 32185;
constexpr unsigned kStrNoToolParameters = 32148;
constexpr unsigned kStrOverwrite = 32269;
constexpr unsigned kStrLogFilter = 32275;
constexpr unsigned kStrCalibrationFilter = 32045;
constexpr unsigned kStrImperial = 32243;
constexpr unsigned kStrMetric = 32080;
constexpr unsigned kStrNewLog = 32074;
constexpr unsigned kStrOk = 32369;
constexpr unsigned kStrAbort = 32336;

// Given without its dot; NameFree adds the "." itself.
constexpr const char* kLogExtension = "LOG";

using qv::Named;

bool Imperial() {
  // Any non-zero unit setting counts as imperial; it chooses the unit text, the depth scales and
  // their default index.
  return g_nDepthUnits != 0;
}

// The file name without folder and extension.
std::string FileTitle(const std::string& path) {
  // Only the last dot is cut: "/data/run.2.LOG" gives "run.2", and a name with no dot is returned
  // whole.
  const std::string name = qv::FileNamePart(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

// ===========================================================================
CLogWizardPage1::CLogWizardPage1(CLogWizard* sheet)
    : qv::PropertyPage("General Settings"),
      wizard_(sheet),
      cblMode_(Named(new QCheckBox(QStringLiteral("Log sonic in CBL mode"), this), 2200)),
      fileName_(Named(new QLineEdit(this), 2204)),
      units_(Named(new QLabel(this), 2198)),
      radios_{Named(new QRadioButton(QStringLiteral("Up"), this), 2203),
              Named(new QRadioButton(QStringLiteral("Down"), this), 2201),
              Named(new QRadioButton(QStringLiteral("Time"), this), 2202),
              Named(new QRadioButton(QStringLiteral("Async (BHTV)"), this), 2199)},
      browse_(Named(new QPushButton(QStringLiteral("Browse"), this), 2197)),
      initDepth_(Named(new QPushButton(QStringLiteral("Init Depth System"), this), 2205)),
      sondePower_(Named(new QPushButton(QStringLiteral("Sonde Power"), this), 1036)) {
  auto* lay = new QGridLayout(this);
  lay->addWidget(new QLabel(QStringLiteral("Name for log file:"), this), 0, 0);
  lay->addWidget(fileName_, 0, 1);
  lay->addWidget(browse_, 0, 2);
  auto* group = new QGroupBox(QStringLiteral("Log Mode"), this);
  auto* gl = new QGridLayout(group);
  gl->addWidget(new QLabel(QStringLiteral("Depth based"), group), 0, 0);
  gl->addWidget(radios_[0], 1, 0);
  gl->addWidget(radios_[1], 2, 0);
  gl->addWidget(new QLabel(QStringLiteral("Time based"), group), 0, 1);
  gl->addWidget(radios_[2], 1, 1);
  gl->addWidget(radios_[3], 2, 1);
  lay->addWidget(group, 1, 0, 1, 2);
  auto* side = new QVBoxLayout;
  side->addWidget(initDepth_);
  side->addWidget(cblMode_);
  side->addWidget(sondePower_);
  side->addStretch(1);
  lay->addLayout(side, 1, 2);
  auto* unitsRow = new QHBoxLayout;
  unitsRow->addWidget(new QLabel(QStringLiteral("System depth units:"), this));
  unitsRow->addWidget(units_);
  unitsRow->addStretch(1);
  lay->addLayout(unitsRow, 2, 0, 1, 3);
  // The template keeps these two hidden and disabled; the check box's state
  // still decides how a full-wave sonic sonde is logged.
  cblMode_->hide();
  // Disabled here as well as hidden; SetUpForSonde sets it again for full-wave sonic sondes.
  cblMode_->setEnabled(false);
  sondePower_->hide();
  sondePower_->setEnabled(false);

  // The filter on the edit sees focus-out events together with their reason; the same filter later
  // receives application-wide events while it waits for a mouse release.
  fileName_->installEventFilter(this);
  connect(browse_, &QPushButton::clicked, this, [this] { OnBrowse(); });
  connect(initDepth_, &QPushButton::clicked, this, [this] { OnInitDepthSystem(); });
}

// Handles two cases: the edit losing focus, and, while awaitingRelease_ is set, each event in the
// application until the first mouse release.
bool CLogWizardPage1::eventFilter(QObject* watched, QEvent* event) {
  // The edit also "loses" the focus when another window (the question box
  // itself among them) becomes active; the user has not left the name then.
  if (watched == fileName_ && event->type() == QEvent::FocusOut) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) AskAboutNameAfterClick();
  }
  if (awaitingRelease_ && event->type() == QEvent::MouseButtonRelease) {
    awaitingRelease_ = false;
    // The application-wide filter is removed before the question is asked, so the question box's
    // own events are not caught.
    qApp->removeEventFilter(this);
    // Once the release has reached its button and made its click.
    QTimer::singleShot(0, this, [this] { OnKillFocusFileName(); });
  }
  // Events are always passed on; none is swallowed here.
  return qv::PropertyPage::eventFilter(watched, event);
}

void CLogWizardPage1::AskAboutNameAfterClick() {
  // A click elsewhere takes the focus as its button goes down. A box opened
  // then would take the button's release, and the click (the log mode chosen,
  // a page or a button) would be lost: the question waits for the release.
  if (QGuiApplication::mouseButtons() == Qt::NoButton) {
    OnKillFocusFileName();
  } else if (!awaitingRelease_) {
    awaitingRelease_ = true;
    qApp->installEventFilter(this);
  }
}

void CLogWizardPage1::DoDataExchange(qv::DataExchange& dx) {
  qv::DDX_FileName(dx, fileName_, m_strFileName);
  // A non-empty refusal text from LogNameRefusal rejects the name, with that text as the reason.
  qv::DDV_Refuse(dx, qv::LogNameRefusal(m_strFileName));
  qv::DDX_Text(dx, units_, m_strUnits);
  // The radio group: the index of the checked button, -1 when none is.
  if (dx.Saving()) {
    m_nLogMode = -1;
    // Indexes follow the radios_ order: 0 Up, 1 Down, 2 Time, 3 Async; a later checked button
    // would win.
    for (int i = 0; i < 4; ++i)
      if (radios_[i]->isChecked()) m_nLogMode = i;
  } else {
    for (int i = 0; i < 4; ++i) radios_[i]->setChecked(i == m_nLogMode);
  }
}

bool CLogWizardPage1::OnInitDialog() {
  // Up is the default until SetUpForSonde sets the radios.
  m_nLogMode = 0;
  m_strUnits = qv::LoadString(Imperial() ? kStrImperial : kStrMetric);
  m_strDataFolder = qv::DefaultLogFolder();
  m_strFileName = qv::LoadFileString(kStrNewLog);
  // The default name is made unique among the logs already in the default folder.
  MakeUniqueFileName(m_strFileName, m_strDataFolder, kLogExtension);
  // The controls are filled before SetUpForSonde, which then overrides the radios and the check
  // box.
  UpdateData(false);
  SetUpForSonde();
  return true;
}

void CLogWizardPage1::SetUpForSonde() {
  qv::LogWizardResult& r = wizard_->m_Result;
  // Both failures end the sheet through EndCancelled; ended_ then makes Prepare report failure, so
  // the sheet is never shown.
  if (g_strCurrentSonde.empty()) {
    qv::ShowMessageBox(qv::LoadString(kStrNotSupported), "", qv::MB_OK | qv::MB_ICONSTOP);
    wizard_->EndCancelled();
    return;
  }
  m_strSondeAbbreviation = g_strCurrentSonde;
  // A sonde whose type cannot be read (not in the database, or the database
  // failed) has no document to log into.
  if (!qv::LoadLogWizardSonde(r, g_strCurrentSonde, g_strSondeSerialNo)) {
    qv::ShowMessageBox(qv::LoadString(kStrNotSupported), "", qv::MB_OK | qv::MB_ICONSTOP);
    wizard_->EndCancelled();
    return;
  }

  // The CBL check box is usable only for full-wave sonic. When IsSondeComStd3 returns 1, it is
  // checked and locked; otherwise it is unchecked.
  const bool fullWave = r.toolType == qv::kToolFullWaveSonic;
  cblMode_->setEnabled(fullWave);
  if (fullWave && qv::IsSondeComStd3(g_strCurrentSonde, g_strSondeSerialNo) == 1) {
    cblMode_->setChecked(true);
    cblMode_->setEnabled(false);
  } else {
    cblMode_->setChecked(false);
  }

  if (!r.sondePowerLoaded) {
    qv::ShowMessageBox(qv::LoadString(kStrNoToolParameters), "", qv::MB_OK);
    sondePower_->setEnabled(false);
  }

  // A televiewer logs only in Async mode. Other sondes start on Up, with Down offered unless
  // full-wave and Time always offered.
  if (r.toolType == qv::kToolTeleviewer) {
    for (int i = 0; i < 3; ++i) {
      radios_[i]->setEnabled(false);
      radios_[i]->setChecked(false);
    }
    radios_[3]->setEnabled(true);
    radios_[3]->setChecked(true);
  } else {
    radios_[0]->setEnabled(true);
    radios_[0]->setChecked(true);
    radios_[1]->setChecked(false);
    radios_[1]->setEnabled(!fullWave);
    radios_[2]->setEnabled(true);
    radios_[2]->setChecked(false);
    radios_[3]->setEnabled(false);
    radios_[3]->setChecked(false);
  }
}

void CLogWizardPage1::OnKillFocusFileName() {
  // One question per name: none while it is open, none again for a name the
  // user chose to overwrite.
  if (askingOverwrite_) return;
  const std::string text = qv::FileNameStr(fileName_->text());
  // A name no log can have is refused as the page is left, with its reason.
  if (!qv::LogNameRefusal(text).empty()) return;
  if (!qv::FileNameTaken(m_strDataFolder, text, kLogExtension)) return;
  // The confirmed path is compared with SameFileName, so a name the user agreed to is not asked
  // about again.
  if (!overwriteConfirmed_.empty() && qv::SameFileName(overwriteConfirmed_, m_strDataFolder + text)) return;
  askingOverwrite_ = true;
  // A log another program holds can not be recorded over now: that is said
  // first, and the name is made free as after No.
  const bool free = NameFree(m_strDataFolder, text);
  const int answer =
      free ? qv::ShowMessageBox(qv::LoadString(kStrOverwrite), "", qv::MB_YESNO | qv::MB_ICONQUESTION) : qv::IDNO;
  askingOverwrite_ = false;
  if (answer == qv::IDYES) {
    overwriteConfirmed_ = m_strDataFolder + text;
    return;
  }
  std::string name = text;
  // After No, the name is made unique and both the member and the edit show it.
  MakeUniqueFileName(name, m_strDataFolder, kLogExtension);
  m_strFileName = name;
  fileName_->setText(qv::QFileName(name));
}

bool CLogWizardPage1::NameFree(const std::string& folder, const std::string& name) {
  // Only checked: the recording takes the name when REC makes its files.
  qv::LogNameLock held;
  // For example, folder "/logs/" and name "run" claim "/logs/run.LOG"; the lock lives only until
  // this function returns.
  return qv::ClaimChosenFile(&held, folder + name + "." + kLogExtension);
}

void CLogWizardPage1::OnBrowse() {
  qv::FileDialogRequest req;
  req.open = false;
  req.defaultExt = kLogExtension;
  req.filter = qv::LoadString(kStrLogFilter);
  req.initialFolder = m_strDataFolder;
  req.parent = this;
  // The dialog asks nothing about an existing file: the name chosen is
  // checked as every save dialog's is (a log another program holds is said
  // so, and the dialog comes again), then the page asks, as for a name
  // typed, whether to record over a log of that name (No: the dialog again).
  req.asksReplace = false;
  // Each round starts with a new lock. ChooseFileToWrite shows the dialog again while the chosen
  // file is held by another program.
  for (;;) {
    qv::LogNameLock held;
    const std::string path = qv::ChooseFileToWrite(
        [&req] {
          const std::string chosen = qv::ShowFileDialog(req);
          // The log's data file, whatever extension was typed.
          return chosen.empty() ? chosen : qv::SiblingPath(chosen, kLogExtension);
        },
        &held, false);
    // Released at once: this only checks the name, and the file is not kept.
    held.Release();
    if (path.empty()) return;
    // "/data/logs/run.LOG" gives folder "/data/logs/" (slash kept) and name "run"; a path without
    // a slash gives an empty folder.
    const size_t slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = FileTitle(path);
    const bool taken = qv::FileNameTaken(folder, name, kLogExtension);
    // No shows the dialog again; Yes, or a name not yet taken, is accepted.
    if (taken && qv::ShowMessageBox(qv::LoadString(kStrOverwrite), "", qv::MB_YESNO | qv::MB_ICONQUESTION) != qv::IDYES)
      continue;
    m_strDataFolder = folder;
    m_strFileName = name;
    fileName_->setText(qv::QFileName(m_strFileName));
    // Recording the confirmation keeps the focus-out check from asking about this name again.
    if (taken) overwriteConfirmed_ = m_strDataFolder + m_strFileName;
    return;
  }
}

void CLogWizardPage1::OnInitDepthSystem() {
  CDepthDlg dlg(this);
  dlg.DoModal();
}

bool CLogWizardPage1::OnKillActive() {
  // Validation comes first. The question that follows may rename the log, and since that rename
  // writes m_strFileName directly, the result gets the new name.
  if (!UpdateData(true)) return false;
  // The name is asked about before it is handed over, also when the click
  // that leaves the page is the one the question waits for.
  OnKillFocusFileName();
  qv::LogWizardResult& r = wizard_->m_Result;
  // Page 2 sees the cement-bond type from then on, since it reads toolType from the result.
  if (r.toolType == qv::kToolFullWaveSonic && cblMode_->isChecked()) r.toolType = qv::kToolCementBond;
  r.fileName = m_strFileName;
  r.dataFolder = m_strDataFolder;
  r.overwriteExisting =
      !overwriteConfirmed_.empty() && qv::SameFileName(overwriteConfirmed_, m_strDataFolder + m_strFileName);
  // The radio index, -1 included, is turned into the result's log mode.
  r.logMode = qv::LogModeOfRadio(m_nLogMode);
  return true;
}

// ===========================================================================
CLogWizardPage2::CLogWizardPage2(CLogWizard* sheet)
    : qv::PropertyPage("Data Processing"),
      wizard_(sheet),
      browse_(Named(new QPushButton(QStringLiteral("Browse..."), this), 2207)),
      calibration_(Named(new QCheckBox(QStringLiteral("Calibration"), this), 2208)),
      channelSpin_(Named(new QScrollBar(Qt::Horizontal, this), 2219)),
      channelNumber_(Named(new QLabel(this), 2211)),
      widthNumber_(Named(new QLabel(this), 2214)),
      widthSpin_(Named(new QScrollBar(Qt::Vertical, this), 2220)),
      functions_(Named(new QComboBox(this), 2217)),
      coefficientFile_(Named(new QLineEdit(this), 2209)),
      filterType_(Named(new QComboBox(this), 2215)),
      printer_(Named(new QCheckBox(QStringLiteral("Printer Output"), this), 2218)),
      userFunction_(Named(new QCheckBox(QStringLiteral("User function"), this), 2216)),
      depthScale_(Named(new QComboBox(this), 2212)) {
  auto* lay = new QGridLayout(this);
  lay->addWidget(new QLabel(QStringLiteral("Depth\nScale:"), this), 0, 0);
  lay->addWidget(depthScale_, 0, 1);
  lay->addWidget(printer_, 1, 0, 1, 2);
  lay->addWidget(calibration_, 2, 0, 1, 2);
  lay->addWidget(new QLabel(QStringLiteral("Coefficient file:"), this), 3, 0);
  lay->addWidget(coefficientFile_, 3, 1);
  lay->addWidget(browse_, 3, 2);
  lay->addWidget(userFunction_, 4, 0, 1, 2);
  lay->addWidget(new QLabel(QStringLiteral("Function list:"), this), 5, 0);
  lay->addWidget(functions_, 5, 1, 1, 2);
  auto* group = new QGroupBox(QStringLiteral("Raw Data Filter"), this);
  auto* gl = new QGridLayout(group);
  gl->addWidget(new QLabel(QStringLiteral("Type:"), group), 0, 0);
  gl->addWidget(filterType_, 0, 1, 1, 2);
  gl->addWidget(new QLabel(QStringLiteral("Physical Channel:"), group), 1, 0);
  gl->addWidget(channelNumber_, 1, 1);
  gl->addWidget(channelSpin_, 1, 2);
  gl->addWidget(new QLabel(QStringLiteral("Strength:"), group), 2, 0);
  gl->addWidget(widthNumber_, 2, 1);
  gl->addWidget(widthSpin_, 2, 2);
  lay->addWidget(group, 0, 3, 6, 1);
  channelSpin_->setFixedWidth(40);
  widthSpin_->setFixedHeight(40);
  // Up raises the strength, as on a spin control.
  widthSpin_->setInvertedAppearance(true);
  widthSpin_->setRange(0, kMaxFilterSpin);
  // Six channels to begin with; OnSetActive widens the range to 12 for twelve-channel and sonic
  // sondes.
  channelSpin_->setRange(1, 6);
  browse_->setEnabled(false);
  coefficientFile_->setEnabled(false);

  connect(calibration_, &QCheckBox::clicked, this, [this] { OnCalibration(); });
  connect(browse_, &QPushButton::clicked, this, [this] { OnBrowseCalibration(); });
  connect(userFunction_, &QCheckBox::clicked, this, [this] { OnUserFunction(); });
  connect(functions_, qOverload<int>(&QComboBox::activated), this, [this](int) { OnFunctionSelected(); });
  connect(channelSpin_, &QScrollBar::valueChanged, this, [this](int) { OnHScroll(); });
  connect(widthSpin_, &QScrollBar::valueChanged, this, [this](int) { OnVScroll(); });
}

// The calibration file and the channel filters are not exchanged here; they are kept by their own
// handlers.
void CLogWizardPage2::DoDataExchange(qv::DataExchange& dx) {
  qv::DDX_Check(dx, printer_, m_bPrinterOutput);
  qv::DDX_Check(dx, calibration_, m_bCalibration);
  qv::DDX_Check(dx, userFunction_, m_bUserFunction);
  qv::DDX_CBIndex(dx, depthScale_, m_nDepthScale);
}

bool CLogWizardPage2::OnInitDialog() {
  // The calibration file the database names for the sonde stays chosen
  // unless the user browses for another: a calibrated log must not fall back
  // to identity coefficients because the page was merely passed through.
  m_strCalibrationFile = wizard_->m_Result.calibrationFile;
  coefficientFile_->setText(qv::QFileName(FileTitle(m_strCalibrationFile)));
  functions_->setCurrentIndex(0);
  filterType_->clear();
  // The filter type names come from kFilterTypeNames in that order.
  for (unsigned id : kFilterTypeNames) filterType_->addItem(qv::QStr(qv::LoadString(id)));
  filterType_->setCurrentIndex(0);
  depthScale_->clear();
  if (Imperial()) {
    // Each scale is shown as "1:<scale>" from the table for the current unit system.
    for (int scale : g_ImperialDepthScales) depthScale_->addItem(qv::QStr(qv::FormatC("1:%d", scale)));
  } else {
    for (int scale : g_MetricDepthScales) depthScale_->addItem(qv::QStr(qv::FormatC("1:%d", scale)));
  }
  return true;
}

// Runs on each visit. Anything but a televiewer enables the processing controls, and printer
// output is offered only with chart output.
bool CLogWizardPage2::OnSetActive() {
  const qv::LogWizardResult& r = wizard_->m_Result;
  coefficientFile_->setReadOnly(true);
  const bool enable = r.toolType != qv::kToolTeleviewer;
  for (QWidget* w :
       std::initializer_list<QWidget*>{calibration_, browse_, filterType_, widthSpin_, userFunction_, functions_})
    w->setEnabled(enable);
  channelNumber_->setText(QStringLiteral("1"));
  const bool chart = qv::HasChartOutput(r.toolType);
  printer_->setEnabled(chart);
  if (!chart) printer_->setChecked(false);

  const bool hadUserFunction = userFunction_->isChecked();
  userFunction_->setChecked(false);
  // Only six-channel, twelve-channel and sonic sondes offer user functions, and
  // FillUserFunctionCombo fills both the combo and the list of paths.
  const bool offersFunctions =
      r.toolType == qv::kToolSixChannel || r.toolType == qv::kToolTwelveChannel || r.toolType == qv::kToolSonic;
  if (offersFunctions) {
    userFunction_->setEnabled(true);
    functions_->setEnabled(true);
    FillUserFunctionCombo(r.sondeAbbreviation, functions_, &wizard_->m_UserFunctionPaths);
    functions_->setCurrentIndex(0);
  }
  // When no function is found, both controls are disabled and the combo is emptied.
  if (!offersFunctions || wizard_->m_UserFunctionPaths.empty()) {
    userFunction_->setEnabled(false);
    functions_->setEnabled(false);
    functions_->clear();
    functions_->setCurrentIndex(-1);
  }
  // The check is cleared on every visit: the curves must then be the sonde's
  // own again, not the outputs of a function that will not run.
  if (hadUserFunction) OnUserFunction();

  const bool twelve = r.toolType == qv::kToolTwelveChannel || r.toolType == qv::kToolSonic;
  {
    // Signals are blocked so the range and value change do not run OnHScroll, which would store
    // the controls' values into the old channel. That channel's filter was already saved when the
    // page was last left.
    const QSignalBlocker block(channelSpin_);
    channelSpin_->setRange(1, twelve ? 12 : 6);
    channelSpin_->setValue(1);
  }
  m_nCurrentChannel = 1;
  ShowChannelFilter(1);

  // Time and async logs have no depth scale: the index is left at -1, and OnKillActive stores 0
  // for it.
  if (r.logMode == qv::kLogModeAsync || r.logMode == qv::kLogModeTime) {
    depthScale_->setCurrentIndex(-1);
    depthScale_->setEnabled(false);
  } else {
    depthScale_->setEnabled(true);
    // The default index matches the one the wizard's constructor puts in the result.
    depthScale_->setCurrentIndex(Imperial() ? 1 : 3);
  }
  // Called last, so browse and the coefficient edit follow the calibration check and not the
  // enable loop above.
  OnCalibration();
  return true;
}

void CLogWizardPage2::ShowChannelFilter(int channel) {
  // Channels 1 to 12 map to filters[0] to filters[11], so channel 7 uses filters[6]; any other
  // channel is ignored.
  if (channel < 1 || channel > 12) return;
  ShowFilterEntry(wizard_->m_Result.filters[static_cast<size_t>(channel - 1)], filterType_, widthSpin_, widthNumber_);
}

void CLogWizardPage2::SaveChannelFilter(int channel) {
  if (channel < 1 || channel > 12) return;
  StoreFilterEntry(wizard_->m_Result.filters[static_cast<size_t>(channel - 1)], filterType_, widthSpin_);
}

void CLogWizardPage2::OnHScroll() {
  // Saving comes before showing: in the other order the old channel would get the new channel's
  // values.
  SaveChannelFilter(m_nCurrentChannel);
  const int channel = channelSpin_->value();
  ShowChannelFilter(channel);
  channelNumber_->setText(qv::QStr(qv::FormatC("%d", channel)));
  m_nCurrentChannel = channel;
}

void CLogWizardPage2::OnVScroll() {
  // The strength shown is 2 × value + 1: 0 shows 1, and 3 shows 7.
  widthNumber_->setText(qv::QStr(qv::FormatC("%u", static_cast<unsigned>(2 * widthSpin_->value() + 1))));
}

void CLogWizardPage2::OnCalibration() {
  const bool on = calibration_->isChecked();
  browse_->setEnabled(on);
  coefficientFile_->setEnabled(on);
}

void CLogWizardPage2::OnBrowseCalibration() {
  qv::FileDialogRequest req;
  req.open = true;
  req.defaultExt = "CAL";
  req.filter = qv::LoadString(kStrCalibrationFilter);
  req.initialFolder = qv::CalibrationFolder();
  req.mustExist = true;
  req.parent = this;
  const std::string path = qv::ShowFileDialog(req);
  if (path.empty()) return;
  // Only the file's title is shown; the full path is kept in m_strCalibrationFile. A cancelled
  // dialog keeps the previous file.
  coefficientFile_->setText(qv::QFileName(FileTitle(path)));
  m_strCalibrationFile = path;
}

void CLogWizardPage2::OnFunctionSelected() {
  const int i = functions_->currentIndex();
  if (i < 0 || i >= static_cast<int>(wizard_->m_UserFunctionPaths.size())) return;
  // The chosen function's path is stored, and the curves are reloaded if the user function check
  // is on.
  wizard_->m_Result.userFunctionPath = wizard_->m_UserFunctionPaths[static_cast<size_t>(i)];
  OnUserFunction();
}

void CLogWizardPage2::OnUserFunction() {
  qv::LogWizardResult& r = wizard_->m_Result;
  // Unchecked: the tracks and curves come from the database for the sonde again.
  if (!userFunction_->isChecked()) {
    qv::LoadDisplayParametersFromDatabase(&r.tracks, &r.curves, r.sondeAbbreviation, g_strSondeSerialNo);
    return;
  }
  const int i = functions_->currentIndex();
  // Checked with a valid function: only the curves are replaced by those the function's ini file
  // lists, and the tracks are kept.
  if (i >= 0 && i < static_cast<int>(wizard_->m_UserFunctionPaths.size())) {
    r.userFunctionPath = wizard_->m_UserFunctionPaths[static_cast<size_t>(i)];
    r.curves.clear();
    LoadUserFunctionIni(r.userFunctionPath, &r.curves, nullptr);
    return;
  }
  // Checked with no function to run: a beep, and the check is cleared.
  qv::Beep();
  userFunction_->setChecked(false);
}

bool CLogWizardPage2::OnKillActive() {
  if (!UpdateData(true)) return false;
  qv::LogWizardResult& r = wizard_->m_Result;
  r.printerOutput = m_bPrinterOutput;
  r.calibrationOn = m_bCalibration;
  r.userFunctionOn = m_bUserFunction;
  r.calibrationFile = m_strCalibrationFile;
  // A depth scale index of -1 (none chosen) is stored as 0.
  r.depthScaleIndex = m_nDepthScale < 0 ? 0 : m_nDepthScale;
  // The filter of the channel shown on leaving is saved here, since OnHScroll saves one only when
  // the channel changes.
  SaveChannelFilter(m_nCurrentChannel);
  return true;
}

// ===========================================================================
CLogWizard::CLogWizard(QWidget* parent)
    : qv::PropertySheet(qv::LoadString(kStrCaption), parent), page1_(this), page2_(this) {
  // The default is set before either page runs, so it holds even if page 2 is never left.
  m_Result.depthScaleIndex = Imperial() ? 1 : 3;
  AddPage(&page1_);
  AddPage(&page2_);
}

bool CLogWizard::OnInitDialog() {
  // Takes the close, system menu and help buttons off the title bar.
  setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                 ~(Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint | Qt::WindowContextHelpButtonHint));
  SetButtonText(OkButton, qv::LoadString(kStrOk));
  SetButtonText(CancelButton, qv::LoadString(kStrAbort));
  HideButton(ApplyButton);
  HideButton(HelpButton);
  return true;
}

void CLogWizard::EndCancelled() {
  // ended_ is set before done, so Prepare can tell that the sheet was cancelled during its
  // initialisation.
  ended_ = true;
  done(QDialog::Rejected);
}

bool CLogWizard::Prepare() {
  EnsureInitialised();
  // False when a page ended the sheet while it was being initialised.
  return !ended_;
}

int CLogWizard::Run() {
  if (!Prepare()) return qv::IDCANCEL;
  return DoModal();
}

bool RunLogWizard(QWidget* parent, qv::LogWizardResult& result) {
  CLogWizard wizard(parent);
  if (wizard.Run() != qv::IDOK) return false;
  // The caller's result is replaced only after OK; on any other end it is left untouched.
  result = std::move(wizard.m_Result);
  return true;
}
