/*
 * A dialog that walks the user through calibrating one channel of the current sonde, with a plot
 * that shows the result. Picking a channel in the list sets step_ to the channel's regime times
 * ten. Each Continue press runs one case of OnContinue's switch, which counts through counter_,
 * fits coefficients through TakeFit and finally saves. The steps fill references_, counts_ and
 * pointCount_; ComputeCorrectionCurve and Save read them, and CCorrectionTrace paints them through
 * the owner's accessors. End records the first exit code, and Run returns it, or IDCANCEL when the
 * dialog closed without one.
 */
#include "sondedb/calui/wizard.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPolygon>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <vector>

#include "core/globals.h"
#include "platform/docview/qtext.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "sondedb/acquisition.h"
#include "sondedb/calibration/fit.h"
#include "sondedb/lookups.h"

using qv::FormatC;
using qv::LoadString;
using qv::QStr;
using qv::StdStr;

namespace {

// String resource ids, each passed to LoadString for a prompt, caption or message text.
constexpr unsigned kStrCaption = 32016;
constexpr unsigned kStrContinue = 32058;
constexpr unsigned kStrSave = 32304;
constexpr unsigned kStrFinish = 32220;
constexpr unsigned kStrSelectChannel = 32041;
constexpr unsigned kStrNoChannel = 32038;
constexpr unsigned kStrFarNotFound = 32103;
constexpr unsigned kStrNotSupported = 32106;
constexpr unsigned kStrNoValidChannel = 32145;
constexpr unsigned kStrRegimeNotFound = 32105;
constexpr unsigned kStrNoCoefficients = 32104;
constexpr unsigned kStrPowerPause = 32042;
constexpr unsigned kStrNoDatabase = 32179;
constexpr unsigned kStrPressOpen = 32039;
constexpr unsigned kStrCountingJig = 32023;
constexpr unsigned kStrPlaceInWater = 32010;
constexpr unsigned kStrDensityResult = 32027;
constexpr unsigned kStrCountingSleeve = 32019;
constexpr unsigned kStrSleeveResult = 32028;
constexpr unsigned kStrExpectedRatio = 32014;
constexpr unsigned kStrRatioResult = 32029;
constexpr unsigned kStrCountingBackground = 32021;
constexpr unsigned kStrPlaceInApiJig = 32035;
constexpr unsigned kStrCountingApiJig = 32022;
constexpr unsigned kStrEnterApiValue = 32036;
constexpr unsigned kStrApiResult = 32031;
constexpr unsigned kStrEnterJigCount = 32011;
constexpr unsigned kStrPlaceInJig = 32012;
constexpr unsigned kStrEnterJigValue = 32379;
constexpr unsigned kStrJigResult = 32040;
constexpr unsigned kStrNotSaved = 34005;
constexpr unsigned kStrCountTooHigh = 34006;
constexpr unsigned kStrCps = 32060;
constexpr unsigned kStrDensityLegend = 32024;
constexpr unsigned kStrJigLegend = 32026;

// The long count is used by the density, sleeve, background and API steps; the jig steps of
// regimes 7 and 8 count each jig for the short time.
constexpr uint16_t kLongCountSeconds = 300;
constexpr uint16_t kJigCountSeconds = 15;
// Regimes 1, 7 and 8 wait the long time through StepPowerAndCaliper; regimes 2 and 4 call
// PowerPause with the short time.
constexpr uint32_t kLongPowerPauseMs = 5000;
constexpr uint32_t kShortPowerPauseMs = 3000;
constexpr uint32_t kPauseSliceMs = 50;
// Reference values used in step 13 when a jig edit reads 0; step 12 also puts them in the edits as
// starting values.
constexpr double kAluminiumDefault = 282;
constexpr double kWaterDefault = 11000;

using qv::Named;

}  // namespace

// ===========================================================================
CCorrectionTrace::CCorrectionTrace(CSondenCalibration* owner) : QWidget(owner), owner_(owner) {
  // Item looks children up by an object name equal to their decimal id; the trace is not built
  // through Named, so it gets its name here.
  setObjectName(QString::number(CSondenCalibration::kTrace));
}

void CCorrectionTrace::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  // Everything below is drawn shifted right by kGutter, so the reference labels may start as far
  // left as -kGutter + 1 and still lie inside the widget.
  p.translate(kGutter, 0);
  const int m = CSondenCalibration::kMargin;
  const int r = PlotWidth();
  const int b = PlotHeight();
  QFont font(QStringLiteral("Sans Serif"));
  font.setPixelSize(13);
  font.setStyleHint(QFont::SansSerif);
  p.setFont(font);
  const QFontMetrics fm(font);

  // The count axis and the reference axis.
  p.setPen(QPen(Qt::black, 2));
  // The vertical axis runs at x = m from the top down to b - m, and the horizontal axis runs from
  // there to the right edge.
  p.drawPolyline(QPolygon({QPoint(m, 0), QPoint(m, b - m), QPoint(r - 1, b - m)}));

  // Labels stand on the dialog's face colour, over any line beneath them.
  p.setBackgroundMode(Qt::OpaqueMode);
  // In opaque mode drawText fills each label's box with the window colour, which hides the grid
  // lines under the text.
  p.setBackground(palette().window());
  p.setPen(QPen(Qt::black, 1));
  const qv::TraceScale scale = owner_->Scale();
  // The point count is clamped so that the loops index only the coefficient slots that Counts and
  // References provide.
  const int points = std::max(0, std::min(owner_->PointCount(), kCoefficientSlots));
  std::vector<QString> countTexts, referenceTexts;
  std::vector<qv::LabelSpan> countSpans, referenceSpans;
  for (int i = 0; i < points; ++i) {
    // Counts rise upward from the horizontal axis at b - m; the + 0.5 is added before TracePixel
    // turns the value into pixels.
    const int y = (b - m) - qv::TracePixel(owner_->Counts()[i] * scale.y + 0.5);
    // Each count gets a line that starts 4 px left of the axis as a tick, and each reference gets
    // a line that starts 5 px below the axis.
    p.drawLine(m - 4, y, r - 1, y);
    const int x = qv::TracePixel(owner_->References()[i] * scale.x) + m;
    p.drawLine(x, b - m + 5, x, 0);
    // The count on its line, the reference centred under its line.
    countTexts.push_back(QString::number(owner_->Counts()[i]));
    // The span's top is the text's top when its baseline sits 4 px below the line, and the span's
    // height is one text line.
    countSpans.push_back({y + 4 - fm.ascent(), fm.height()});
    referenceTexts.push_back(QStr(FormatC("%.1f", owner_->References()[i])));
    const int width = fm.horizontalAdvance(referenceTexts.back());
    // The reference label is centred on x + 1, its left edge placed half its width to the left.
    referenceSpans.push_back({x + 1 - width / 2, width});
  }
  // Labels of nearly equal counts or sizes move apart; the counts stay below
  // "CPS", the references inside the trace.
  const std::vector<int> countAt = qv::SpreadLabels(countSpans, 1, fm.height(), b);
  const std::vector<int> referenceAt = qv::SpreadLabels(referenceSpans, 8, -kGutter + 1, r - 1);
  for (int i = 0; i < points; ++i) {
    const size_t k = static_cast<size_t>(i);
    // Count labels end 7 px left of the axis. drawText takes a baseline, so the spread top
    // position gets the ascent added.
    p.drawText(m - 7 - fm.horizontalAdvance(countTexts[k]), countAt[k] + fm.ascent(), countTexts[k]);
    p.drawText(referenceAt[k], b - m + 5 + fm.ascent(), referenceTexts[k]);
  }
  // What the axes carry: counts up the left, the jig values along the
  // bottom (where a rising calibration curve leaves room). The legend wraps
  // at its blanks to stay right of the count axis.
  p.drawText(m - 7 - fm.horizontalAdvance(QStr(LoadString(kStrCps))), fm.ascent(), QStr(LoadString(kStrCps)));
  // Regime 1, the two-jig density sequence, gets its own legend; every other regime uses the jig
  // legend. LegendUnit fills the legend's format argument.
  const unsigned legendId = owner_->Regime() == 1 ? kStrDensityLegend : kStrJigLegend;
  const QString legend = QStr(FormatC(LoadString(legendId).c_str(), owner_->LegendUnit().c_str()));
  // The legend box lies between the two axes and ends 4 px above the horizontal axis, so
  // bottom-right alignment puts the text just above it.
  p.drawText(QRect(m + 4, 0, r - 4 - (m + 4), b - m - 4), Qt::AlignRight | Qt::AlignBottom | Qt::TextWordWrap, legend);

  // The curve stays in the quadrant the axes span: left of the count axis
  // it would cross the count labels.
  p.setBackgroundMode(Qt::TransparentMode);
  // The clip starts one pixel right of the vertical axis and stops at the horizontal one, so the
  // curve never paints over either axis or its labels.
  p.setClipRect(QRect(m + 1, 0, r - (m + 1), b - m));
  p.setPen(QPen(QColor(255, 0, 0), 1));
  const auto& curve = owner_->CurvePoints();
  QPolygon line;
  // At most b - m of the curve's points are joined; a curve with fewer than two points draws
  // nothing.
  const size_t n = std::min(curve.size(), static_cast<size_t>(std::max(0, b - m)));
  for (size_t i = 0; i < n; ++i) line << QPoint(curve[i].x, curve[i].y);
  if (line.size() > 1) p.drawPolyline(line);
}

// ===========================================================================
CSondenCalibration::CSondenCalibration(QWidget* parent, qv::CalibrationWizardServices services)
    : qv::Dialog(parent),
      services_(std::move(services)),
      counter_(services_.device, services_.clock, this),
      list_(Named(new QComboBox(this), kChannelList)),
      prompt_(Named(new QLabel(QStringLiteral("Textfeld"), this), kPrompt)),
      stepButton_(Named(new QPushButton(this), kStepButton)),
      abort_(Named(new QPushButton(QStringLiteral("&Abort"), this), kAbort)),
      value_(Named(new QLineEdit(this), kValueEdit)),
      unit_(Named(new QLineEdit(this), kUnitEdit)),
      open_(Named(new QPushButton(QStringLiteral("Open Caliper"), this), kOpenCaliper)),
      close_(Named(new QPushButton(QStringLiteral("Close Caliper"), this), kCloseCaliper)),
      progress_(Named(new QProgressBar(this), kProgress)),
      rateLabel_(Named(new QLabel(QStringLiteral("Count Rate:"), this), kRateLabel)),
      rateValue_(Named(new QLabel(QStringLiteral("9999.99"), this), kRateValue)),
      rateUnit_(Named(new QLabel(QStringLiteral("CPS"), this), kRateUnit)),
      refGroup_(Named(new QGroupBox(QStringLiteral("Adjust Reference Values"), this), kReferenceGroup)),
      jig1Label_(Named(new QLabel(QStringLiteral("Jig 1:"), this), kJig1Label)),
      jig2Label_(Named(new QLabel(QStringLiteral("Jig 2:"), this), kJig2Label)),
      jig1_(Named(new QLineEdit(this), kJig1Edit)),
      jig2_(Named(new QLineEdit(this), kJig2Edit)),
      trace_(new CCorrectionTrace(this)) {
  // A fixed layout: the value edit lies inside the reference group's area. The density steps that
  // show the group never show the value edit, and the other regimes never show the group.
  setFixedSize(640, 372);
  list_->setGeometry(12, 12, 220, 24);
  unit_->setGeometry(244, 12, 100, 24);
  prompt_->setGeometry(12, 46, 332, 150);
  prompt_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  prompt_->setWordWrap(true);
  value_->setGeometry(12, 202, 120, 24);
  refGroup_->setGeometry(12, 196, 332, 58);
  jig1Label_->setGeometry(24, 222, 44, 22);
  jig1_->setGeometry(70, 220, 90, 24);
  jig2Label_->setGeometry(176, 222, 44, 22);
  jig2_->setGeometry(222, 220, 90, 24);
  open_->setGeometry(12, 262, 120, 28);
  close_->setGeometry(140, 262, 120, 28);
  progress_->setGeometry(12, 298, 332, 18);
  rateLabel_->setGeometry(12, 322, 80, 20);
  rateValue_->setGeometry(96, 322, 70, 20);
  rateValue_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  rateUnit_->setGeometry(172, 322, 40, 20);
  trace_->setGeometry(356, 12, 272, 304);
  stepButton_->setGeometry(428, 332, 96, 28);
  abort_->setGeometry(532, 332, 96, 28);

  // Only the channel list, the prompt and Abort stay visible at first; each step shows the widgets
  // it needs.
  for (QWidget* w : std::initializer_list<QWidget*>{stepButton_, value_, unit_, open_, close_, progress_, rateLabel_,
                                                    rateValue_, rateUnit_, refGroup_, jig1Label_, jig2Label_, jig1_,
                                                    jig2_, trace_})
    w->hide();
  // The trace takes no input; it is only painted.
  trace_->setEnabled(false);

  connect(stepButton_, &QPushButton::clicked, this, [this] { OnContinue(); });
  connect(abort_, &QPushButton::clicked, this, [this] { OnCancel(); });
  // QComboBox::activated fires only on a user's choice, so the setCurrentIndex(-1) calls in
  // OnInitDialog and InvalidChannel do not re-enter the selection handler.
  connect(list_, QOverload<int>::of(&QComboBox::activated), this, [this] { OnSelchangeChannel(); });
  connect(open_, &QPushButton::clicked, this, [this] { OnOpenCaliper(); });
  connect(close_, &QPushButton::clicked, this, [this] { OnCloseCaliper(); });
  // QLineEdit::textChanged also fires on setText and clear, so programmatic changes set
  // valueChanged_ too; StepJigCount resets the flag after clearing the edit.
  connect(value_, &QLineEdit::textChanged, this, [this] { OnChangeValue(); });
}

// Closes the history that OnInitDialog opened with the set's file path.
CSondenCalibration::~CSondenCalibration() { history_.Close(); }

// Initialisation may already have ended the dialog (OnInitDialog calls End(-1)); that code is then
// returned without showing the dialog.
int CSondenCalibration::Run() {
  EnsureInitialised();
  if (endCode_ != 0) return endCode_;
  exec();
  return endCode_ != 0 ? endCode_ : qv::IDCANCEL;
}

// The first code sticks: a later End still closes the dialog but does not overwrite endCode_. IDOK
// and IDCANCEL map to Qt's accept and reject results, and any other code such as -1 passes through
// as is.
void CSondenCalibration::End(int code) {
  if (endCode_ == 0) endCode_ = code;
  EndDialog(code == qv::IDOK ? QDialog::Accepted : code == qv::IDCANCEL ? QDialog::Rejected : code);
}

// Only direct children are searched, by the object name Named gave them.
QWidget* CSondenCalibration::Item(int id) const {
  if (id == kTrace) return trace_;
  return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// The prompt as the program put it there: a translated text would not
// survive the way back through CP1252.
std::string CSondenCalibration::PromptText() const {
  // While the label still holds exactly what SetPrompt put there, the stored string is returned
  // unchanged instead of being converted back from Qt.
  return prompt_->text() == QStr(promptText_) ? promptText_ : StdStr(prompt_->text());
}

ChannelCalibration* CSondenCalibration::Record() const {
  // Null when no set is attached or selected_ falls outside the channel vector.
  if (!m_pCalibSet || selected_ < 0 || static_cast<size_t>(selected_) >= m_pCalibSet->channels.size()) return nullptr;
  return m_pCalibSet->channels[static_cast<size_t>(selected_)].get();
}

void CSondenCalibration::Show(int id, bool shown) {
  if (QWidget* w = Item(id)) w->setVisible(shown);
}

void CSondenCalibration::Focus(int id) {
  if (QWidget* w = Item(id)) w->setFocus();
}

void CSondenCalibration::SetStepText(unsigned id) { stepButton_->setText(QStr(LoadString(id))); }

void CSondenCalibration::Prompt(unsigned id) { SetPrompt(LoadString(id)); }

// --- what counting shows ----------------------------------------------------
std::string CSondenCalibration::Prompt() const { return PromptText(); }
void CSondenCalibration::SetPrompt(const std::string& text) {
  promptText_ = text;
  prompt_->setText(QStr(text));
}

void CSondenCalibration::ShowProgress(unsigned range) {
  progress_->setRange(0, static_cast<int>(range));
  progress_->setValue(0);
  progress_->show();
}

void CSondenCalibration::StepProgress() {
  // The bar stops at its maximum, so extra steps past the range leave it full.
  if (progress_->value() < progress_->maximum()) progress_->setValue(progress_->value() + 1);
}

void CSondenCalibration::HideProgress() { progress_->hide(); }

void CSondenCalibration::ShowRate(bool shown) {
  for (QLabel* l : {rateLabel_, rateValue_, rateUnit_}) l->setVisible(shown);
  // Pumping makes the rate labels appear at once, even while a blocking count is running.
  Pump();
}

void CSondenCalibration::SetRate(const std::string& text) { rateValue_->setText(QStr(text)); }

// User input events stay queued for later, so clicks made during a count are acted on only after
// the count returns.
void CSondenCalibration::Pump() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

// --- opening and selection --------------------------------------------------
bool CSondenCalibration::OnInitDialog() {
  // The opening time is taken first and is used later to open the history.
  openedAt_ = services_.now();
  qv::Dialog::OnInitDialog();
  CalibrationSet* set = m_pCalibSet;
  if (set && !set->sondeName.empty()) {
    setWindowTitle(QStr(FormatC(LoadString(kStrCaption).c_str(), set->sondeName.c_str())));
    // At most 256 channels are listed. Each entry stores its index into channels, so a selection
    // maps back to the right record even when channels that cannot be calibrated were skipped.
    for (size_t i = 0; i < set->channels.size() && i < 256; ++i) {
      const ChannelCalibration* rec = set->channels[i].get();
      if (rec && rec->calibratable) list_->addItem(QStr(rec->shortTitle), static_cast<int>(i));
    }
    // No entry is current, so the user must make a choice before any step starts.
    list_->setCurrentIndex(-1);
    if (list_->count() > 0) {
      Prompt(kStrSelectChannel);
      list_->show();
      list_->setFocus();
    } else {
      Prompt(kStrNoChannel);
      list_->hide();
      abort_->setFocus();
    }
  }
  // A set with no sonde name or no channels ends the wizard with -1. A set whose channels cannot
  // be calibrated still runs and shows the no-channel prompt.
  if (!set || set->sondeName.empty() || set->channels.empty()) {
    End(-1);
    return false;
  }
  jigCount_ = pointCount_ = step_ = jigIndex_ = 0;
  history_.Open(set->filePath, openedAt_);
  return true;
}

void CSondenCalibration::DoDataExchange(qv::DataExchange& dx) {
  // An empty value edit is no entry (the jig step asks for one itself).
  if (!dx.Saving() || !value_->text().isEmpty()) qv::DDX_Text(dx, value_, enteredValue_);
  qv::DDX_Text(dx, unit_, unitText_);
  // The list's text is kept in caption_ so paintEvent can draw it after the list is hidden.
  if (dx.Saving()) caption_ = StdStr(list_->currentText());
}

void CSondenCalibration::OnChangeValue() { valueChanged_ = true; }

// Clears the selection and hides Continue; with step_ 0 any later Continue falls to the default
// case and does nothing.
void CSondenCalibration::InvalidChannel(unsigned promptId) {
  list_->setCurrentIndex(-1);
  stepButton_->hide();
  value_->hide();
  Prompt(promptId);
  abort_->setFocus();
  step_ = 0;
}

void CSondenCalibration::OnSelchangeChannel() {
  // A missing selection or a bad index resets step_ to 0, so Continue does nothing.
  selected_ = 0;
  if (list_->currentIndex() < 0) {
    step_ = 0;
    return;
  }
  selected_ = list_->currentData().toInt();
  ChannelCalibration* rec = Record();
  if (!rec) {
    step_ = 0;
    return;
  }
  prompt_->show();
  stepButton_->show();
  stepButton_->setEnabled(true);
  SetStepText(kStrContinue);
  stepButton_->setFocus();
  caption_ = rec->shortTitle;
  unitText_.clear();
  // Only the low byte of the stored regime chooses the step sequence.
  regime_ = rec->regime & 0xFF;
  switch (regime_) {
    case 1:
      Prompt(32015);
      step_ = 1;
      break;
    case 2: {
      // The pair's lower physical channel is the near detector and receives
      // the coefficients; the other is the far detector.
      int found = -1;
      // The first other channel whose regime is 2 becomes the partner.
      for (size_t i = 0; i < m_pCalibSet->channels.size(); ++i) {
        const ChannelCalibration* other = m_pCalibSet->channels[i].get();
        if (static_cast<int>(i) != selected_ && other && other->regime == 2) {
          found = static_cast<int>(i);
          break;
        }
      }
      if (found < 0) {
        InvalidChannel(kStrFarNotFound);
        return;
      }
      const ChannelCalibration* other = m_pCalibSet->channels[static_cast<size_t>(found)].get();
      // Example: if the selected channel is physical 3 and its partner is physical 2, far is 3 and
      // selected_ moves to the partner. If the selected channel is 2 and the partner is 3, far is
      // 3 and the selection stays.
      if (other->physicalChannel < rec->physicalChannel) {
        farChannel_ = rec->physicalChannel;
        selected_ = found;
      } else {
        farChannel_ = other->physicalChannel;
      }
      Prompt(32013);
      step_ = 2;
      break;
    }
    case 4:
      Prompt(32034);
      step_ = 4;
      break;
    case 7:
    case 8:
      Prompt(32009);
      unitText_ = rec->unit;
      unit_->show();
      unit_->setFocus();
      // Regimes 7 and 8 become steps 70 and 80 below; the unit edit is shown so the unit can be
      // typed first.
      step_ = regime_;
      break;
    case 0:
    case 3:
    case 5:
    case 6:
      // These regimes have no step sequence; the message is shown and the channel is refused.
      qv::ShowMessageBox(LoadString(kStrNotSupported), "", qv::MB_OK | qv::MB_ICONSTOP);
      InvalidChannel(kStrNoValidChannel);
      return;
    // An unknown regime leaves step_ at 0, but the record's coefficients are still checked and
    // cleared below.
    default:
      stepButton_->hide();
      Prompt(kStrRegimeNotFound);
      abort_->setFocus();
      jigCount_ = pointCount_ = 0;
      step_ = 0;
      break;
  }
  // The record is read again because regime 2 may have moved selected_ to the near channel.
  rec = Record();
  // A record with no coefficient storage cannot take a fit, so the whole wizard ends with -1.
  if (!rec->coefficients) {
    qv::ShowMessageBox(LoadString(kStrNoCoefficients), "", qv::MB_OK);
    End(-1);
    return;
  }
  // The usable coefficients are zeroed as soon as a channel is chosen, before any count is taken.
  for (int i = 0; i < rec->UsableCoefficientCount(); ++i) (*rec->coefficients)[static_cast<size_t>(i)] = 0;
  // The step numbers come from the regime: 1 gives 10, 2 gives 20, 4 gives 40, 7 gives 70, 8 gives
  // 80, and OnContinue dispatches on these.
  step_ *= 10;
  unit_->setText(QStr(unitText_));
  update();
}

// --- the steps --------------------------------------------------------------
void CSondenCalibration::Pause(uint32_t ms) {
  // Example: 120 ms sleeps for 50, 50 and then 20 ms, pumping events after each slice so the
  // dialog keeps repainting.
  Pump();
  for (uint32_t done = 0; done < ms; done += kPauseSliceMs) {
    services_.clock.sleep(std::min(kPauseSliceMs, ms - done));
    Pump();
  }
}

// The sonde's supply is read while the voltage settles; the caller switched
// the power on before the wizard ran.
bool CSondenCalibration::PowerPause(uint32_t ms) {
  // Both buttons are hidden during the pause; callers show them again once it succeeds.
  Prompt(kStrPowerPause);
  stepButton_->hide();
  abort_->hide();
  auto db = qv::OpenSondeDatabase();
  qv::SondePowerValues power;
  const int read = db ? qv::GetSondePower(&power, db.get(), m_pCalibSet->abbreviation, m_pCalibSet->serialNumber) : 0;
  qv::CloseSondeDatabase(db);
  // Without a readable power record from the sonde database, the wizard ends with -1 and the
  // callers stop.
  if (!read) {
    qv::ShowMessageBox(LoadString(kStrNoDatabase), "", qv::MB_OK);
    End(-1);
    return false;
  }
  Pause(ms);
  return true;
}

qv::CountingSetup CSondenCalibration::CountSetup() const {
  qv::CountingSetup s;
  // The counting parameters come from the current sonde's globals. The channel is the selected
  // record's physical channel, or 1 when there is no record.
  s.comStd = static_cast<uint8_t>(qv::GetSondeComStd(g_strCurrentSonde));
  s.toolType = static_cast<uint8_t>(qv::GetToolType(g_strCurrentSonde, false));
  s.timeStep = static_cast<int16_t>(g_nTimeStep.load());
  s.channel = Record() ? Record()->physicalChannel : 1;
  return s;
}

// The count blocks for the given number of seconds and keeps its results in counter_ for CountOf.
void CSondenCalibration::Count(uint16_t seconds) { counter_.CountPackets(CountSetup(), seconds); }

uint16_t CSondenCalibration::CountOf(int physicalChannel) const { return counter_.Count(physicalChannel); }

// A count above 65535 cannot be held as a calibration point: made from the
// clipped value the fit would be wrong without anyone knowing. The user is
// told, and the step counts again when Continue is pressed.
bool CSondenCalibration::CountsInRange(std::initializer_list<int> physicalChannels) {
  // The check stops at the first channel over the range. Averages is indexed by channel - 1, so
  // physical channels start at 1. step_ is left unchanged, so Continue repeats the same count.
  for (int channel : physicalChannels) {
    if (!counter_.AboveCountRange(channel)) continue;
    const std::string text =
        FormatC(LoadString(kStrCountTooHigh).c_str(), counter_.Averages()[static_cast<size_t>(channel - 1)]);
    qv::ShowMessageBox(text, "", qv::MB_OK | qv::MB_ICONWARNING);
    SetPrompt(text);
    prompt_->show();
    abort_->show();
    stepButton_->show();
    stepButton_->setFocus();
    return false;
  }
  return true;
}

void CSondenCalibration::OnOpenCaliper() { counter_.OpenCaliper(CountSetup()); }

void CSondenCalibration::OnCloseCaliper() { counter_.CloseCaliper(CountSetup()); }

void CSondenCalibration::OnCancel() {
  // End keeps any code that was recorded earlier; otherwise the result is IDCANCEL.
  counter_.CloseOnAbort();
  End(qv::IDCANCEL);
}

bool CSondenCalibration::TakeFit(const qv::FitResult& fit) {
  ChannelCalibration* rec = Record();
  // On failure the fit's error text becomes the prompt and step_ drops to 0, so only Abort remains
  // useful.
  if (!fit.ok || !rec || !rec->coefficients) {
    qv::ShowMessageBox(fit.error, "", qv::MB_OK | qv::MB_ICONSTOP);
    SetPrompt(fit.error);
    stepButton_->hide();
    value_->hide();
    abort_->show();
    abort_->setFocus();
    step_ = 0;
    return false;
  }
  *rec->coefficients = fit.c;
  return true;
}

// The arms variant offers the caliper buttons; the other variant asks for the number of jigs. If
// PowerPause fails the dialog has ended, which callers detect through endCode_.
void CSondenCalibration::StepPowerAndCaliper(uint32_t pauseMs, bool arms) {
  if (!PowerPause(pauseMs)) return;
  abort_->show();
  stepButton_->show();
  SetStepText(kStrContinue);
  if (arms) {
    Prompt(kStrPressOpen);
    open_->show();
    close_->show();
  } else {
    Prompt(kStrEnterJigCount);
    value_->setFocus();
    value_->show();
  }
}

void CSondenCalibration::StepJigCount() {
  ChannelCalibration* rec = Record();
  // The record's unit is shown while the jig values are entered.
  unitText_ = rec->unit;
  const double entered = enteredValue_;
  enteredValue_ = 0;
  value_->clear();
  // Only 2, 3 or 4 jigs make a fit (a value far out of range must not wrap
  // into one).
  if (!(entered >= 2 && entered < kCoefficientSlots + 1)) {
    value_->setFocus();
    qv::Beep(0xFFFFFFFFu);
    return;
  }
  jigCount_ = static_cast<int>(entered);
  SetPrompt(FormatC(LoadString(kStrPlaceInJig).c_str(), 1));
  value_->setFocus();
  pointCount_ = 0;
  valueChanged_ = false;
  value_->selectAll();
  // Regime 7 goes from step 72 to 73, and regime 8 goes from 81 to 82.
  step_ = step_ == 72 ? 73 : 82;
}

void CSondenCalibration::StepJig() {
  value_->selectAll();
  // A new value is required for each jig. Without one the user is asked, and the step waits.
  if (!valueChanged_) {
    qv::ShowMessageBox(LoadString(kStrEnterJigValue), "", qv::MB_OK);
    value_->setFocus();
    return;
  }
  valueChanged_ = false;
  // Guards the fixed slots; a jig index past the last slot ignores the press.
  if (jigIndex_ >= kCoefficientSlots) return;
  ChannelCalibration* rec = Record();
  references_[static_cast<size_t>(jigIndex_)] = enteredValue_;
  SetPrompt(FormatC(LoadString(kStrCountingJig).c_str(), static_cast<int>(kJigCountSeconds), jigIndex_ + 1));
  stepButton_->hide();
  abort_->hide();
  Count(kJigCountSeconds);
  // jigIndex_ has not advanced, so the retry overwrites the same reference and count slot.
  if (!CountsInRange({rec->physicalChannel})) {
    // The same jig is counted again with the value already entered.
    valueChanged_ = true;
    return;
  }
  counts_[static_cast<size_t>(jigIndex_)] = CountOf(rec->physicalChannel);
  ++jigIndex_;
  ++pointCount_;
  stepButton_->show();
  abort_->show();
  // Example: with 3 jigs, the first two counts prompt for the next jig, and the third goes on to
  // the fit.
  if (pointCount_ < jigCount_) {
    SetPrompt(FormatC(LoadString(kStrPlaceInJig).c_str(), jigIndex_ + 1));
    value_->setFocus();
    return;
  }
  unitText_.clear();
  value_->hide();
  double counts[kCoefficientSlots];
  // The integer counts are copied into doubles for FitJigPoints.
  for (int i = 0; i < pointCount_; ++i) counts[i] = counts_[static_cast<size_t>(i)];
  if (!TakeFit(qv::FitJigPoints(counts, references_.data(), pointCount_))) return;
  trace_->show();
  ComputeCorrectionCurve();
  std::string text = LoadString(kStrJigResult);
  // One line per coefficient, from A0 up to A(pointCount - 1).
  for (int i = 0; i < pointCount_; ++i) text += FormatC("\nA%d = %.5G", i, (*rec->coefficients)[static_cast<size_t>(i)]);
  SetPrompt(text);
  SetStepText(kStrSave);
  stepButton_->setFocus();
  step_ = 100;
}

void CSondenCalibration::OnContinue() {
  // A value that is not a number has been reported by the exchange; the
  // steps that take a value then wait for a valid one.
  const bool exchanged = UpdateData(true);
  list_->hide();
  unit_->hide();
  ChannelCalibration* rec = Record();
  const int channel = rec ? rec->physicalChannel : 0;
  switch (step_) {
    case 10:
      StepPowerAndCaliper(kLongPowerPauseMs, true);
      // The step advances only while the dialog is still open, since a failed power pause has
      // already ended it.
      if (endCode_ == 0) step_ = 11;
      break;
    case 11:
      SetPrompt(FormatC(LoadString(kStrCountingJig).c_str(), static_cast<int>(kLongCountSeconds), 1));
      Count(kLongCountSeconds);
      // On an over-range count step_ stays 11, so Continue counts the first jig again.
      if (!CountsInRange({channel})) break;
      jig1Count_ = CountOf(channel);
      Prompt(kStrPlaceInWater);
      abort_->show();
      stepButton_->show();
      step_ = 12;
      break;
    case 12:
      stepButton_->hide();
      abort_->hide();
      SetPrompt(FormatC(LoadString(kStrCountingJig).c_str(), static_cast<int>(kLongCountSeconds), 2));
      Count(kLongCountSeconds);
      if (!CountsInRange({channel})) break;
      jig2Count_ = CountOf(channel);
      stepButton_->show();
      abort_->show();
      prompt_->hide();
      // The default references are offered in the edits for the user to change.
      jig1_->setText(QStr(FormatC("%d", static_cast<int>(kAluminiumDefault))));
      jig2_->setText(QStr(FormatC("%d", static_cast<int>(kWaterDefault))));
      for (QWidget* w : std::initializer_list<QWidget*>{refGroup_, jig1Label_, jig2Label_, jig1_, jig2_}) w->show();
      step_ = 13;
      break;
    case 13: {
      prompt_->show();
      for (QWidget* w : std::initializer_list<QWidget*>{refGroup_, jig1Label_, jig2Label_, jig1_, jig2_}) w->hide();
      double r1 = qv::AtofC(StdStr(jig1_->text()).c_str());
      // A jig edit that reads 0 falls back to its default value.
      if (r1 == 0) r1 = kAluminiumDefault;
      double r2 = qv::AtofC(StdStr(jig2_->text()).c_str());
      if (r2 == 0) r2 = kWaterDefault;
      references_ = {r1, r2, 0, 0};
      counts_ = {jig1Count_, jig2Count_, 0, 0};
      pointCount_ = 2;
      if (!TakeFit(qv::FitTwoJigLine(jig1Count_, r1, jig2Count_, r2))) break;
      legendUnit_ = rec->unit;
      SetPrompt(FormatC(LoadString(kStrDensityResult).c_str(), static_cast<unsigned>(jig1Count_),
                        static_cast<unsigned>(jig2Count_), (*rec->coefficients)[0], (*rec->coefficients)[1]));
      trace_->show();
      ComputeCorrectionCurve();
      abort_->show();
      SetStepText(kStrSave);
      stepButton_->setFocus();
      step_ = 100;
      break;
    }
    case 20: {
      if (!PowerPause(kShortPowerPauseMs)) break;
      SetPrompt(FormatC(LoadString(kStrCountingSleeve).c_str(), static_cast<int>(kLongCountSeconds)));
      Count(kLongCountSeconds);
      if (!CountsInRange({channel, farChannel_})) break;
      nearCount_ = CountOf(channel);
      farCount_ = CountOf(farChannel_);
      pointCount_ = 2;
      counts_ = {static_cast<uint16_t>(nearCount_), static_cast<uint16_t>(farCount_), 0, 0};
      references_ = {0, 0, 0, 0};
      // Example: with near 2000 and far 500 the ratio is 0.25; a near count of 0 shows a ratio of
      // 0 instead of dividing.
      const double ratio = nearCount_ != 0 ? static_cast<double>(farCount_) / nearCount_ : 0.0;
      SetPrompt(FormatC(LoadString(kStrSleeveResult).c_str(), static_cast<long>(farCount_),
                        static_cast<long>(nearCount_), ratio));
      abort_->show();
      stepButton_->show();
      value_->show();
      value_->setFocus();
      unitText_.clear();
      // The expected-ratio label is drawn where the list was while the value is entered; step 21
      // restores the channel title.
      caption_ = LoadString(kStrExpectedRatio);
      step_ = 21;
      break;
    }
    case 21:
      // An unreadable entry keeps step 21, so the user can correct the value and press Continue
      // again.
      if (!exchanged) break;
      caption_ = rec->shortTitle;
      value_->hide();
      expectedRatio_ = enteredValue_;
      if (!TakeFit(qv::FitRatioCorrection(nearCount_, farCount_, expectedRatio_))) break;
      SetPrompt(FormatC(LoadString(kStrRatioResult).c_str(), (*rec->coefficients)[1]));
      SetStepText(kStrSave);
      stepButton_->setFocus();
      step_ = 100;
      break;
    case 40:
      if (!PowerPause(kShortPowerPauseMs)) break;
      SetPrompt(FormatC(LoadString(kStrCountingBackground).c_str(), static_cast<int>(kLongCountSeconds)));
      Count(kLongCountSeconds);
      if (!CountsInRange({channel})) break;
      background_ = CountOf(channel);
      Prompt(kStrPlaceInApiJig);
      abort_->show();
      stepButton_->show();
      step_ = 41;
      break;
    case 41:
      abort_->hide();
      stepButton_->hide();
      SetPrompt(FormatC(LoadString(kStrCountingApiJig).c_str(), static_cast<int>(kLongCountSeconds)));
      Count(kLongCountSeconds);
      if (!CountsInRange({channel})) break;
      apiCount_ = CountOf(channel);
      unitText_ = rec->unit;
      Prompt(kStrEnterApiValue);
      abort_->show();
      stepButton_->show();
      value_->show();
      value_->setFocus();
      step_ = 42;
      break;
    case 42:
      if (!exchanged) break;
      expectedRatio_ = enteredValue_;
      // The background point has a reference of 0, and the API jig carries the entered value.
      references_ = {0, expectedRatio_, 0, 0};
      counts_ = {background_, apiCount_, 0, 0};
      pointCount_ = 2;
      if (!TakeFit(qv::FitApiCorrection(background_, apiCount_, expectedRatio_))) break;
      SetPrompt(FormatC(LoadString(kStrApiResult).c_str(), static_cast<unsigned>(background_),
                        static_cast<unsigned>(apiCount_), (*rec->coefficients)[1]));
      value_->hide();
      SetStepText(kStrSave);
      stepButton_->setFocus();
      step_ = 100;
      break;
    case 70:
    case 80:
      rec->unit = unitText_;
      legendUnit_ = unitText_;
      unitText_.clear();
      // The edit is pre-filled with the record's coefficient count as the proposed number of jigs.
      enteredValue_ = rec->coefficientCount;
      value_->setText(QStr(qv::FormatNumber(enteredValue_)));
      // Regime 7 shows the caliper buttons and then asks for the jig count at step 71; regime 8
      // asks for it at once and goes to step 81.
      StepPowerAndCaliper(kLongPowerPauseMs, step_ == 70);
      if (endCode_ == 0) step_ = step_ == 70 ? 71 : 81;
      break;
    case 71:
      Prompt(kStrEnterJigCount);
      value_->setFocus();
      abort_->show();
      value_->show();
      stepButton_->show();
      SetStepText(kStrContinue);
      step_ = 72;
      break;
    case 72:
    case 81:
      if (exchanged) StepJigCount();
      break;
    case 73:
    case 82:
      // A readable entry counts the jig. An unchanged value lets StepJig ask for one, while
      // unreadable changed text waits.
      if (exchanged || !valueChanged_) StepJig();
      break;
    case 100:
      // Save moves to step 101 only on success; otherwise step 100 remains, so Continue tries the
      // save again.
      Save();
      break;
    case 101:
      End(qv::IDOK);
      break;
    default:
      break;
  }
  update();
}

void CSondenCalibration::Save() {
  ChannelCalibration* rec = Record();
  if (!rec) return;
  qv::CalibrationMeasurement m;
  // Every slot is copied, including the zero slots past pointCount_.
  m.regime = regime_;
  m.pointCount = pointCount_;
  for (size_t i = 0; i < references_.size(); ++i) {
    m.references[i] = references_[i];
    m.counts[i] = counts_[i];
  }
  m.nearCount = nearCount_;
  m.farCount = farCount_;
  m.expectedRatio = expectedRatio_;
  // The history and the save time go with the record and the measurement to
  // SaveChannelCalibration.
  if (!qv::SaveChannelCalibration(*m_pCalibSet, *rec, m, &history_, services_.now())) {
    // The date of a calibration that did not reach its file must not be
    // recorded as done.
    qv::ShowMessageBox(qv::TextNaming(kStrNotSaved, m_pCalibSet->filePath), "", qv::MB_OK | qv::MB_ICONSTOP);
    return;
  }
  SetStepText(kStrFinish);
  stepButton_->setFocus();
  step_ = 101;
}

void CSondenCalibration::ComputeCorrectionCurve() {
  const ChannelCalibration* rec = Record();
  // The scale is chosen so that the stored points fit the plot. Without coefficients the curve is
  // built from an empty coefficient set.
  scale_ = qv::CorrectionTraceScale(references_.data(), counts_.data(), pointCount_, trace_->PlotWidth(),
                                    trace_->PlotHeight());
  curve_ = qv::CorrectionCurve(rec && rec->coefficients ? *rec->coefficients : Coefficients{}, pointCount_, scale_,
                               0, trace_->PlotHeight());
  trace_->update();
}

// The channel's title and the unit stand where the list and the unit edit
// were once those are hidden.
void CSondenCalibration::paintEvent(QPaintEvent* event) {
  // The base dialog paints first, so the caption and unit text are drawn over it.
  qv::Dialog::paintEvent(event);
  QPainter p(this);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(14);
  font.setWeight(QFont::DemiBold);
  p.setFont(font);
  if (!caption_.empty())
    p.drawText(list_->geometry().adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, QStr(caption_));
  if (!unitText_.empty())
    p.drawText(unit_->geometry().adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, QStr(unitText_));
}
