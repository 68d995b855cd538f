/*
 * Runs a modeless sonde test window. At most one exists, reached through g_sondeTest, and it will
 * not open while another utility holds g_bUtilityActive. OnInitDialog picks a panel layout from
 * the current sonde's tool type and communication standard, creates one CDataMonitor per panel and
 * hands their shared traces to a SondeTestEngine. Each trace's change callback posts a repaint to
 * its monitor, and a 400 ms timer copies the engine's twelve value texts into the labels while it
 * runs. OnDestroy runs once, from close, the close event or the destructor; it stops the worker,
 * restores monitor mode and frees the panels.
 */
#include "sonde_test_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>

#include <algorithm>

#include "app/ui/bars.h"
#include "core/globals.h"
#include "core/log_document.h"
#include "platform/docview/qtext.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "sondedb/lookups.h"

namespace {

// Ids for LoadString; StartStopTest switches the button text between the start and stop strings.
constexpr unsigned kStrStartTest = 32006;
constexpr unsigned kStrStopTest = 32007;
constexpr unsigned kStrPowerOn = 32373;

// Dialog units in pixels, from the average width and the height of the
// dialog's font, so that the texts fit whatever font the desktop gives.
struct DialogUnits {
  int cx = 6, cy = 13;
  // cx is half the average letter width, rounded: a 312-pixel string of 52 letters gives
  // (312/26+1)/2 = 6. cy is the font height, and both are kept at least 1.
  explicit DialogUnits(const QFontMetrics& fm) {
    cx = std::max(1, (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2);
    cy = std::max(1, fm.height());
  }
  // Maps dialog-unit rectangles to pixels as x*cx/4 and y*cy/8; with cx 6 and cy 13 the 356 by 211
  // dialog becomes 534 by 342 pixels.
  QRect operator()(int x, int y, int w, int h) const { return QRect(x * cx / 4, y * cy / 8, w * cx / 4, h * cy / 8); }
};

// Names each control by its numeric id so it can be found by object name, then sets its pixel
// rectangle.
template <class W>
W* Place(W* w, unsigned id, const QRect& r) {
  w->setObjectName(QString::number(id));
  w->setGeometry(r);
  return w;
}

QString Str(unsigned id) { return qv::QStr(qv::LoadString(id)); }

// Points at the one open test window; QPointer clears itself when the window is deleted, which
// WA_DeleteOnClose does on close.
QPointer<CSondeTestDlg> g_sondeTest;

}  // namespace

// Lookups from a sonde name to tool type and communication standard, held in one function-local
// slot that callers may reassign; the defaults query the sonde database.
SondeTestLookups& SondeTestSources() {
  static SondeTestLookups lookups{[](const std::string& s) { return qv::GetToolType(s, false); },
                                  [](const std::string& s) { return qv::GetComStd(s, false); }};
  return lookups;
}

// Puts the database lookups back into the shared slot, replacing whatever was assigned there.
void UseDatabaseSondeTestSources() {
  SondeTestSources() = SondeTestLookups{[](const std::string& s) { return qv::GetToolType(s, false); },
                                        [](const std::string& s) { return qv::GetComStd(s, false); }};
}

// ===========================================================================
CDataMonitor::CDataMonitor(QWidget* parent)
    : QFrame(parent), trace_(std::make_shared<qv::SharedTrace>()), repaint_(this) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  // The trace calls back on every change; Changed only posts a repaint, so drawing happens later
  // in paintEvent from a snapshot.
  trace_->SetOnChange([this] { Changed(); });
}

bool CDataMonitor::Create(const std::string& title, const QRect& rect, QWidget* parent, unsigned id, bool imageMode,
                          int samples) {
  title_ = title;
  // The monitor may be constructed under one parent and created under another, so it is reparented
  // only when they differ.
  if (parent && parentWidget() != parent) setParent(parent);
  setObjectName(QString::number(id));
  setGeometry(rect);
  const QRect client = contentsRect();
  // The trace is sized to the area inside the frame border, so its points are in contentsRect
  // coordinates.
  trace_->Create(client.width(), client.height(), imageMode, samples);
  show();
  return true;
}

void CDataMonitor::ShowData(const void* data, int type, int marker, int threshold) {
  trace_->ShowData(data, type, marker, threshold);
}

void CDataMonitor::SetZoom(int horizontal, int vertical) { trace_->SetZoom(horizontal, vertical); }

void CDataMonitor::Changed() {
  repaint_.Post([this] { update(); });
}

void CDataMonitor::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  // Draws from a snapshot so the trace can keep changing while the frame is painted.
  const qv::MonitorTrace t = trace_->Snapshot();
  const QRect client = contentsRect();
  QPainter p(this);
  p.setClipRect(client);
  // Translating to the contents origin lets trace points and the image use coordinates from 0.
  p.translate(client.topLeft());
  const QColor face(240, 240, 240);
  if (t.ImageMode()) {
    if (t.Samples() > 0 && t.Height() > 0) {
      // Image mode shows the samples as an 8-bit grey picture, one byte per sample and one row per
      // line, stretched over the client area; with no samples or rows the area is only filled.
      const QImage image(t.Image().data(), t.Samples(), t.Height(), t.Samples(), QImage::Format_Grayscale8);
      p.drawImage(QRect(0, 0, client.width(), client.height()), image);
    } else {
      p.fillRect(QRect(0, 0, client.width(), client.height()), face);
    }
  } else {
    p.fillRect(QRect(0, 0, client.width(), client.height()), face);
    const int threshold = t.ThresholdLine();
    // A negative threshold or marker means that line is not drawn.
    if (threshold >= 0) {
      p.setPen(QColor(170, 170, 170));
      p.drawLine(0, threshold, t.Width(), threshold);
    }
    std::vector<QPoint> pts;
    pts.reserve(static_cast<size_t>(t.PointsDrawn()));
    for (int i = 0; i < t.PointsDrawn(); ++i) pts.emplace_back(t.Points()[static_cast<size_t>(i)].x, t.Points()[static_cast<size_t>(i)].y);
    const int marker = t.MarkerPoint();
    // The marker splits the curve: points up to the marker in red, from the marker on in black,
    // sharing the marker point. With 10 points and marker 3, 4 points are red and 7 black; a grey
    // vertical line marks the marker's x.
    if (marker >= 0) {
      p.setPen(QColor(170, 170, 170));
      p.drawLine(pts[static_cast<size_t>(marker)].x(), 0, pts[static_cast<size_t>(marker)].x(), t.Height());
      p.setPen(QColor(210, 0, 0));
      p.drawPolyline(pts.data(), marker + 1);
      p.setPen(Qt::black);
      p.drawPolyline(pts.data() + marker, static_cast<int>(pts.size()) - marker);
    } else if (!pts.empty()) {
      p.setPen(Qt::black);
      p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
    }
  }
  // The panel title is drawn in red at the top left, over the trace.
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSize(8);
  p.setFont(font);
  p.setPen(QColor(255, 0, 0));
  p.drawText(QPoint(5, 5 + QFontMetrics(font).ascent()), qv::QStr(title_));
}

// ===========================================================================
CSondeTestDlg::CSondeTestDlg(QWidget* parent) : qv::Dialog(parent), errorPost_(this) {
  // All layout is in dialog units, so the fixed size follows the font.
  const DialogUnits Du(fontMetrics());
  setWindowTitle(QStringLiteral("Sonde Test Utility"));
  setModal(false);
  setFixedSize(Du(0, 0, 356, 211).size());
  frame_ = Place(new QGroupBox(QStringLiteral("Data output from sonde"), this), kIdTestFrame, Du(7, 5, 232, 160));
  channelCaption_ = Place(new QLabel(QStringLiteral("Channel"), this), kIdTestChannelCaption, Du(248, 5, 40, 9));
  valueCaption_ = Place(new QLabel(QStringLiteral("Value (CPS)"), this), kIdTestValueCaption, Du(292, 5, 58, 9));
  separator1_ = Place(new QFrame(this), kIdTestSeparator1, Du(248, 15, 102, 1));
  separator1_->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  // Twelve channel rows, 10 dialog units apart; ShowValueFields later shows or hides them all and
  // enables only the first enabledFields.
  for (int i = 0; i < 12; ++i) {
    numbers_.push_back(Place(new QLabel(QString::number(i + 1), this), static_cast<unsigned>(kIdTestFirstNumber + i),
                             Du(252, 18 + 10 * i, 24, 9)));
    auto* value = Place(new QLabel(QStringLiteral("99999"), this), static_cast<unsigned>(kIdTestFirstValue + i),
                        Du(292, 18 + 10 * i, 58, 9));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    values_.push_back(value);
  }
  separator2_ = Place(new QFrame(this), kIdTestSeparator2, Du(248, 139, 102, 1));
  separator2_->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  auto* errorCaption = new QLabel(QStringLiteral("Reported hardware errors:"), this);
  errorCaption->setGeometry(Du(7, 168, 120, 9));
  error_ = Place(new QLabel(QStringLiteral("No error"), this), kIdTestError, Du(7, 178, 232, 20));
  error_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  error_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  showData_ = Place(new QCheckBox(QStringLiteral("Show Data"), this), kIdTestShowData, Du(248, 145, 50, 14));
  start_ = Place(new QPushButton(Str(kStrStartTest), this), kIdTestStart, Du(302, 145, 48, 14));
  cable_ = Place(new QPushButton(QStringLiteral("Cable Settings"), this), kIdTestCableSettings, Du(248, 163, 50, 14));
  cableIf_ = Place(new QPushButton(QStringLiteral("Test Cable IF"), this), kIdTestCableIf, Du(302, 163, 48, 14));
  close_ = Place(new QPushButton(QStringLiteral("Close"), this), kIdTestClose, Du(302, 190, 48, 14));
  // No button takes Enter as the default; keyPressEvent also swallows Enter.
  for (QPushButton* b : {start_, cable_, cableIf_, close_}) b->setAutoDefault(false);
  zoomCaption_ = Place(new QLabel(QStringLiteral("Window Zoom"), this), kIdTestZoomCaption, Du(7, 200, 56, 9));
  vCaption_ = Place(new QLabel(QStringLiteral("V"), this), kIdTestVCaption, Du(66, 200, 6, 9));
  vZoom_ = Place(new QSlider(Qt::Horizontal, this), kIdTestVZoom, Du(73, 199, 66, 11));
  hCaption_ = Place(new QLabel(QStringLiteral("H"), this), kIdTestHCaption, Du(146, 200, 6, 9));
  hZoom_ = Place(new QSlider(Qt::Horizontal, this), kIdTestHZoom, Du(153, 199, 66, 11));
  // The zoom controls stay hidden unless the layout asks for them in OnInitDialog.
  for (QWidget* w : std::initializer_list<QWidget*>{zoomCaption_, vCaption_, vZoom_, hCaption_, hZoom_}) w->hide();

  connect(start_, &QPushButton::clicked, this, [this] { OnStartTest(); });
  connect(showData_, &QCheckBox::clicked, this, [this] { OnShowData(); });
  connect(cable_, &QPushButton::clicked, this, [this] { OnCableSettings(); });
  connect(cableIf_, &QPushButton::clicked, this, [this] { OnTestCableIF(); });
  connect(close_, &QPushButton::clicked, this, [this] { OnClose(); });
  // Both sliders call OnHScroll, which passes both values to the engine together.
  connect(hZoom_, &QSlider::valueChanged, this, [this] { OnHScroll(); });
  connect(vZoom_, &QSlider::valueChanged, this, [this] { OnHScroll(); });
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

CSondeTestDlg::~CSondeTestDlg() { OnDestroy(); }

CSondeTestDlg* CSondeTestDlg::Current() { return g_sondeTest.data(); }

void CSondeTestDlg::CloseFor(const LogDocumentShell* doc) {
  CSondeTestDlg* dlg = g_sondeTest.data();
  if (dlg && doc && dlg->doc_ == doc) dlg->OnClose();
}

// Opens the single test window, or returns the one already open. While another utility is active
// and no test window exists it returns null. A window whose Create fails is deleted before it is
// shown.
CSondeTestDlg* CSondeTestDlg::OnTestSonde(QWidget* parent) {
  if (g_sondeTest || g_bUtilityActive) return g_sondeTest.data();
  auto* dlg = new CSondeTestDlg(parent);
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  if (!dlg->Create()) {
    delete dlg;
    return nullptr;
  }
  g_sondeTest = dlg;
  dlg->show();
  return dlg;
}

// Reports created_, which OnInitDialog sets only as its last step, so any early return there makes
// Create fail.
bool CSondeTestDlg::Create() {
  EnsureInitialised();
  return created_;
}

// Needs both an active log document and a current sonde name. A missing lookup gives tool type -1
// and standard 0, and a layout of family None ends the set-up.
bool CSondeTestDlg::OnInitDialog() {
  doc_ = ActiveLogDocument();
  sonde_ = g_strCurrentSonde;
  if (sonde_.empty() || !doc_) return false;
  const int toolType = SondeTestSources().toolType ? SondeTestSources().toolType(sonde_) : -1;
  const int comStd = SondeTestSources().comStd ? SondeTestSources().comStd(sonde_) : 0;
  const qv::SondeTestLayout layout = qv::LayoutForTool(toolType, comStd);
  if (layout.family == qv::TestFamily::None) return false;

  // The panels fill the frame below its caption, 6 pixels in from every side.
  const QRect area = frame_->geometry().adjusted(6, 6 + fontMetrics().height(), -6, -6);
  // One rectangle per panel, stacked with the layout's gap; each panel's trace is collected for
  // the engine.
  const std::vector<qv::PanelRect> rects = qv::StackPanels({area.x(), area.y(), area.width(), area.height()},
                                                           static_cast<int>(layout.panels.size()), layout.gap);
  std::vector<std::shared_ptr<qv::SharedTrace>> traces;
  for (size_t i = 0; i < layout.panels.size(); ++i) {
    auto* panel = new CDataMonitor(this);
    const qv::PanelRect& r = rects[i];
    panel->Create(layout.panels[i].title, QRect(r.x, r.y, r.width, r.height), this,
                  static_cast<unsigned>(kIdTestFirstPanel + static_cast<int>(i)), layout.panels[i].imageMode,
                  layout.samples);
    panels_.push_back(panel);
    traces.push_back(panel->Trace());
  }
  if (layout.zoomControls) {
    // Horizontal zoom runs 1 to 5 and vertical 1 to 10, both starting at 1.
    hZoom_->setRange(1, 5);
    vZoom_->setRange(1, 10);
    hZoom_->setValue(1);
    vZoom_->setValue(1);
    for (QWidget* w : std::initializer_list<QWidget*>{zoomCaption_, vCaption_, vZoom_, hCaption_, hZoom_}) w->show();
  }
  // The engine gets the traces it draws into, the document and this dialog as its SondeTestHost.
  engine_ = std::make_unique<qv::SondeTestEngine>(toolType, comStd, doc_, static_cast<qv::SondeTestHost*>(this),
                                                  std::move(traces));
  // Polling starts at once. StartStopTest and StopWorker stop it, and after that only checking
  // Show Data restarts it.
  timer_.start(400);
  showData_->setChecked(false);
  InitTestState();
  // Centres the dialog on the parent's screen, or on the primary screen when there is no parent.
  if (QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  created_ = true;
  return true;
}

void CSondeTestDlg::InitTestState() {
  ShowValueFields();
  update();
  // Marks a utility as active so OnTestSonde refuses a second one; OnDestroy clears it. If the
  // engine already reports running, OnStartTest then asks StartStopTest to stop it.
  g_bUtilityActive = 1;
  if (engine_ && engine_->Running()) OnStartTest();
}

void CSondeTestDlg::ShowValueFields() {
  const bool show = engine_ && engine_->Layout().valueFields;
  const int enabled = engine_ ? engine_->Layout().enabledFields : 0;
  channelCaption_->setVisible(show);
  valueCaption_->setVisible(show);
  for (int i = 0; i < 12; ++i) {
    numbers_[static_cast<size_t>(i)]->setVisible(show);
    values_[static_cast<size_t>(i)]->setVisible(show);
    numbers_[static_cast<size_t>(i)]->setEnabled(i < enabled);
    values_[static_cast<size_t>(i)]->setEnabled(i < enabled);
  }
}

// Starting needs the sonde powered, but stopping a running test does not; the engine's running
// state decides which way StartStopTest goes.
void CSondeTestDlg::OnStartTest() {
  if (!engine_) return;
  if (!g_bSondePowerOn && !engine_->Running()) {
    qv::ShowMessageBox(qv::LoadString(kStrPowerOn), {}, qv::MB_OK | qv::MB_ICONSTOP);
    return;
  }
  StartStopTest(engine_->Running());
}

// Show Data is cleared and disabled and polling stops during the switch. A true result from the
// engine shows the stop text and re-enables Show Data for every family but Televiewer; a false one
// shows the start text.
void CSondeTestDlg::StartStopTest(bool stop) {
  if (!engine_) return;
  EnableShowData(false);
  timer_.stop();
  if (engine_->StartStopTest(stop)) {
    EnableShowData(engine_->Layout().family != qv::TestFamily::Televiewer);
    start_->setText(Str(kStrStopTest));
  } else {
    start_->setText(Str(kStrStartTest));
  }
}

void CSondeTestDlg::StopWorker() {
  EnableShowData(false);
  timer_.stop();
  if (engine_) engine_->StopWorker();
}

// Any change of availability also unchecks the box, so polling restarts only on a new click.
void CSondeTestDlg::EnableShowData(bool enable) {
  showData_->setChecked(false);
  showData_->setEnabled(enable);
}

void CSondeTestDlg::OnShowData() {
  if (showData_->isChecked())
    timer_.start(400);
  else
    timer_.stop();
}

// Copies all twelve value texts on each tick, whether the rows are shown or not.
void CSondeTestDlg::OnTimer() {
  if (!engine_) return;
  const std::array<std::string, 12> texts = engine_->ValueTexts();
  for (size_t i = 0; i < 12; ++i) values_[i]->setText(qv::QStr(texts[i]));
}

// Stops the test before the document changes the cable options.
void CSondeTestDlg::OnCableSettings() {
  if (!doc_) return;
  StartStopTest(true);
  doc_->OnChangeCableOptions();
}

// Requires power. The test stops, the document takes its scope shot, the worker stops and the
// engine returns to monitor mode, in that order.
void CSondeTestDlg::OnTestCableIF() {
  if (!g_bSondePowerOn) {
    qv::ShowMessageBox(qv::LoadString(kStrPowerOn), {}, qv::MB_OK | qv::MB_ICONSTOP);
    return;
  }
  StartStopTest(true);
  if (doc_) doc_->OnScopeShot();
  StopWorker();
  if (engine_) engine_->RestoreMonitorMode();
}

void CSondeTestDlg::OnHScroll() {
  if (engine_) engine_->SetZoom(hZoom_->value(), vZoom_->value());
}

// Tears down before close, which with WA_DeleteOnClose then deletes the window.
void CSondeTestDlg::OnClose() {
  OnDestroy();
  close();
}

// Runs once, and only for a dialog whose set-up finished, so the engine exists here. The
// destroyed_ flag makes later calls from close, the close event or the destructor do nothing.
// Clearing g_bUtilityActive lets another utility open.
void CSondeTestDlg::OnDestroy() {
  if (destroyed_ || !created_) return;
  destroyed_ = true;
  StopWorker();
  engine_->RestoreMonitorMode();
  g_bUtilityActive = 0;
  engine_.reset();
  for (CDataMonitor* panel : panels_) delete panel;
  panels_.clear();
}

void CSondeTestDlg::closeEvent(QCloseEvent* event) {
  OnDestroy();
  // Closing always ends the window (the dialog's own handler would ask
  // reject() again, which lands back here).
  QWidget::closeEvent(event);
}

// Enter and Return are swallowed so they never close the dialog or press a button.
void CSondeTestDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  qv::Dialog::keyPressEvent(event);
}

// The post captures the label through a QPointer, so a post that runs after the label is gone does
// nothing; the text is converted before posting.
void CSondeTestDlg::ShowErrorText(const std::string& text) {
  QPointer<QLabel> label(error_);
  const QString q = qv::QStr(text);
  errorPost_.Post([label, q] {
    if (label) label->setText(q);
  });
}

// Forwards the readings to the sonde and winch bars, skipping either one that does not exist.
void CSondeTestDlg::UpdateBars(int timeMs, uint8_t status1, uint8_t status2, int sondeValue, int tension, int depth,
                               int speed) {
  if (CSondeControl* bar = g_pSondeControl) bar->UpdateStatus(timeMs, status1, status2, sondeValue);
  if (CWinchControl* bar = g_pWinchControl) bar->UpdateReadings(tension, depth, speed);
}
