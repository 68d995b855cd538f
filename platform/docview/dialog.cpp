/*
 * Implements dialog data exchange and the dialogs built on it. Each DDX_ function loads a member
 * into a control, or while saving reads the control back, parsing numbers in the C locale. On a
 * parse or range failure it shows one box and records the control, and the DDV_ checks test the
 * value just saved against the last control exchanged. Dialog and PropertyPage run DoDataExchange
 * through UpdateData and return focus to the failed control. PropertySheet keeps a tab bar, a page
 * stack and a button box in step: it initialises each page once, on its first activation, and lets
 * the active page veto leaving it.
 */
#include "dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <charconv>
#include <cstring>

#include "platform/docview/qtext.h"
#include "platform/text/codepage.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"

namespace qv {

// The zero-delay timer fires only once loop.exec() is running, so answer runs inside the nested
// loop and quit() ends it. The result stays Rejected only if exec returns without the timer
// firing.
int RunAsModal(const std::function<int()>& answer) {
  int result = QDialog::Rejected;
  QEventLoop loop;
  QTimer::singleShot(0, &loop, [&] {
    result = answer();
    loop.quit();
  });
  loop.exec();
  return result;
}
namespace {
// Texts of the data-exchange checks.
constexpr unsigned kNotInteger = 61712;
constexpr unsigned kIntegerRange = 61713;
constexpr unsigned kNotNumber = 61715;
constexpr unsigned kNumberRange = 61716;
constexpr unsigned kTooLong = 61717;
// String table ids passed to LoadString; kIntegerRange and kNumberRange fill %1 and %2 with the
// bounds, kTooLong and kNotStorable fill %1.
constexpr unsigned kNotStorable = 61718;

// Replaces only the first %1 and then the first %2, so a %2 inside a also gets b. Example:
// "between %1 and %2" with "0" and "10" gives "between 0 and 10"; a missing key leaves the text as
// it is.
std::string Fill(std::string text, const std::string& a, const std::string& b = {}) {
  for (auto [key, val] : {std::pair<const char*, const std::string*>{"%1", &a}, {"%2", &b}}) {
    const size_t at = text.find(key);
    if (at != std::string::npos) text.replace(at, 2, *val);
  }
  return text;
}

// Only the first failure of an exchange shows a box; later checks in the same exchange stay
// silent, and the focus goes to the first failed control.
void Complain(DataExchange& dx, QWidget* control, const std::string& text) {
  if (dx.Failed()) return;
  ShowMessageBox(text, {}, MB_OK | MB_ICONEXCLAMATION);
  dx.Fail(control);
}

// Strips spaces and tabs only; an all-blank text gives an empty string, which the parsers reject.
std::string Trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}
}  // namespace

void DataExchange::Fail(QWidget* control) {
  if (failed_) return;
  failed_ = true;
  failedControl_ = control;
}

std::string FormatNumber(double value) {
  char buf[64];
  // Fifteen significant digits, independent of the locale: 0.1 gives "0.1", 1e20 gives "1e+20"; 64
  // bytes holds any such result.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  return std::string(buf, r.ptr);
}

bool ParseInt(const std::string& text, int* value) {
  const std::string t = Trimmed(text);
  if (t.empty()) return false;
  const char* b = t.data();
  // from_chars takes no leading '+', so one is skipped here.
  if (*b == '+') ++b;
  auto r = std::from_chars(b, t.data() + t.size(), *value);
  // The whole trimmed text must be consumed and fit an int; out-of-range text fails. *value may
  // already be written when trailing characters make this false, so callers parse into a local.
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

bool ParseDouble(const std::string& text, double* value) {
  const std::string t = Trimmed(text);
  if (t.empty()) return false;
  const char* b = t.data();
  if (*b == '+') ++b;
  double v = 0;
  auto r = std::from_chars(b, t.data() + t.size(), v);
  // from_chars accepts "nan" and "inf": v != v rejects NaN, and v - v != 0 rejects infinities,
  // since inf - inf is NaN.
  if (r.ec != std::errc() || r.ptr != t.data() + t.size() || v != v || v - v != 0) return false;
  *value = v;
  return true;
}

void DDX_Text(DataExchange& dx, QLineEdit* edit, int& value) {
  dx.SetLastControl(edit);
  if (!dx.Saving()) {
    edit->setText(QString::number(value));
    return;
  }
  int v = 0;
  // On a bad text the member keeps its old value and the exchange fails at this edit.
  if (!ParseInt(StdStr(edit->text()), &v)) return Complain(dx, edit, LoadString(kNotInteger));
  value = v;
}

void DDX_Text(DataExchange& dx, QLineEdit* edit, double& value) {
  dx.SetLastControl(edit);
  if (!dx.Saving()) {
    edit->setText(QStr(FormatNumber(value)));
    return;
  }
  double v = 0;
  if (!ParseDouble(StdStr(edit->text()), &v)) return Complain(dx, edit, LoadString(kNotNumber));
  value = v;
}

void DDX_Text(DataExchange& dx, QLineEdit* edit, std::string& value) {
  dx.SetLastControl(edit);
  if (!dx.Saving())
    edit->setText(QStr(value));
  else
    value = StdStr(edit->text());
}

// No conversion is done here; the name passes through as the edit holds it.
void DDX_FileName(DataExchange& dx, QLineEdit* edit, std::string& name) {
  DDX_Text(dx, edit, name);
}

// An empty refusal means the value is accepted; loading never refuses.
void DDV_Refuse(DataExchange& dx, const std::string& refusal) {
  if (!dx.Saving() || refusal.empty()) return;
  Complain(dx, dx.LastControl(), refusal);
}

// UnholdableCharacters lists the characters the code page lacks; an empty list means the text
// fits.
std::string UnstorableMessage(const QString& text, int codePage) {
  const std::string missing = UnholdableCharacters(StdStr(text), codePage);
  if (missing.empty()) return {};
  return Fill(LoadString(kNotStorable), missing);
}

void DDX_Text(DataExchange& dx, QLabel* label, std::string& value) {
  dx.SetLastControl(label);
  if (dx.Saving()) {
    value = StdStr(label->text());
  } else {
    label->setText(QStr(value));
  }
}

void DDX_Check(DataExchange& dx, QCheckBox* box, int& value) {
  dx.SetLastControl(box);
  if (dx.Saving())
    value = box->isChecked() ? 1 : 0;
  else
    box->setChecked(value != 0);
}

// currentRow() is -1 when nothing is selected, and that -1 is saved as the index.
void DDX_LBIndex(DataExchange& dx, QListWidget* list, int& index) {
  dx.SetLastControl(list);
  if (dx.Saving())
    index = list->currentRow();
  else
    list->setCurrentRow(index);
}

void DDX_CBIndex(DataExchange& dx, QComboBox* combo, int& index) {
  dx.SetLastControl(combo);
  if (dx.Saving())
    index = combo->currentIndex();
  else
    combo->setCurrentIndex(index);
}

void DDX_Slider(DataExchange& dx, QSlider* slider, int& value) {
  dx.SetLastControl(slider);
  if (dx.Saving())
    value = slider->value();
  else
    slider->setValue(value);
}

void DDV_MinMaxInt(DataExchange& dx, int value, int minimum, int maximum) {
  // Skips when an earlier step failed, so a bad parse never yields a second box about a stale
  // value; both bounds are inclusive.
  if (!dx.Saving() || dx.Failed() || (value >= minimum && value <= maximum)) return;
  Complain(dx, dx.LastControl(), Fill(LoadString(kIntegerRange), std::to_string(minimum), std::to_string(maximum)));
}

void DDV_MinMaxDouble(DataExchange& dx, double value, double minimum, double maximum) {
  if (!dx.Saving() || dx.Failed() || (value >= minimum && value <= maximum)) return;
  Complain(dx, dx.LastControl(), Fill(LoadString(kNumberRange), FormatNumber(minimum), FormatNumber(maximum)));
}

void DDV_MaxChars(DataExchange& dx, const std::string& value, size_t count) {
  if (!dx.Saving() || dx.Failed() || value.size() <= count) return;
  // A UTF-8 text of at most count bytes has at most count characters, so the code points are
  // counted only past that. Example: "ééé" is 6 bytes but 3 characters, so it passes a limit of 3.
  if (static_cast<size_t>(QStr(value).toUcs4().size()) <= count) return;  // characters, not bytes
  Complain(dx, dx.LastControl(), Fill(LoadString(kTooLong), std::to_string(count)));
}

// ---------------------------------------------------------------------------
Dialog::Dialog(QWidget* parent) : QDialog(parent) {}

bool Dialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void Dialog::DoDataExchange(DataExchange&) {}

// Each call uses a fresh exchange. A failed line edit gets its text selected so the user can
// retype over it.
bool Dialog::UpdateData(bool save) {
  DataExchange dx(save);
  DoDataExchange(dx);
  if (dx.Failed() && dx.FailedControl()) {
    dx.FailedControl()->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(dx.FailedControl())) e->selectAll();
  }
  return !dx.Failed();
}

void Dialog::OnOK() {
  // A failed save keeps the dialog open.
  if (UpdateData(true)) EndDialog(QDialog::Accepted);
}

void Dialog::OnCancel() {
  EndDialog(QDialog::Rejected);
}

void Dialog::EndDialog(int result) {
  done(result);
}

// showEvent and DoModal both call this; the flag makes OnInitDialog run once.
void Dialog::EnsureInitialised() {
  if (initialised_) return;
  initialised_ = true;
  OnInitDialog();
}

void Dialog::showEvent(QShowEvent* event) {
  EnsureInitialised();
  QDialog::showEvent(event);
}

int Dialog::DoModal() {
  EnsureInitialised();
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// ---------------------------------------------------------------------------
PropertyPage::PropertyPage(const std::string& title, QWidget* parent) : QWidget(parent), title_(title) {}

bool PropertyPage::OnInitDialog() {
  UpdateData(false);
  return true;
}

void PropertyPage::DoDataExchange(DataExchange&) {}

bool PropertyPage::UpdateData(bool save) {
  DataExchange dx(save);
  DoDataExchange(dx);
  // Unlike Dialog, the failed control is only focused; its text is not selected.
  if (dx.Failed() && dx.FailedControl()) dx.FailedControl()->setFocus();
  return !dx.Failed();
}

PropertySheet::PropertySheet(const std::string& caption, QWidget* parent)
    : QDialog(parent),
      tabs_(new QTabBar(this)),
      stack_(new QStackedWidget(this)),
      buttons_(new QDialogButtonBox(this)) {
  setWindowTitle(QStr(caption));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(tabs_);
  lay->addWidget(stack_, 1);
  lay->addWidget(buttons_);
  buttons_->addButton(QDialogButtonBox::Ok);
  buttons_->addButton(QDialogButtonBox::Cancel);
  buttons_->addButton(QDialogButtonBox::Apply)->setEnabled(false);
  buttons_->addButton(QDialogButtonBox::Help);
  connect(buttons_, &QDialogButtonBox::accepted, this, &PropertySheet::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &PropertySheet::reject);
  // switching_ is set whenever this class moves the tab bar itself, so those moves are not taken
  // for a user's click.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    if (switching_ || index == active_) return;
    // The tab bar has moved already; put it back when the change is refused.
    const int before = active_;
    if (!SetActivePage(index)) {
      switching_ = true;
      tabs_->setCurrentIndex(before);
      switching_ = false;
    }
  });
}

void PropertySheet::AddPage(PropertyPage* page) {
  page->sheet_ = this;
  pages_.push_back(page);
  stack_->addWidget(page);
  // Adding the first tab moves the bar to it and would signal a change; the guard suppresses that.
  // The bar stays on the active page, or on 0 while none is active; no page is activated here.
  switching_ = true;
  tabs_->addTab(QStr(page->Title()));
  tabs_->setCurrentIndex(active_ < 0 ? 0 : active_);
  switching_ = false;
}

PropertyPage* PropertySheet::Page(int index) const {
  return index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

bool PropertySheet::Activate(int index) {
  PropertyPage* p = Page(index);
  if (!p) return false;
  // The page is marked initialised before OnSetActive, so a page that refuses activation still
  // gets OnOK or OnCancel later.
  if (!p->initialised_) {
    p->initialised_ = true;
    p->OnInitDialog();
  }
  if (!p->OnSetActive()) return false;
  active_ = index;
  stack_->setCurrentWidget(p);
  switching_ = true;
  tabs_->setCurrentIndex(index);
  switching_ = false;
  return true;
}

bool PropertySheet::SetActivePage(int index) {
  if (!Page(index)) return false;
  // Reselecting the active page asks it nothing.
  if (index == active_) return true;
  if (PropertyPage* cur = GetActivePage())
    if (!cur->OnKillActive()) return false;
  return Activate(index);
}

void PropertySheet::EnsureInitialised() {
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
  // Activate(0) can be refused by the page, leaving active_ at -1.
  if (active_ < 0 && !pages_.empty()) Activate(0);
}

QPushButton* PropertySheet::ButtonWidget(Button b) const {
  // Indexed by the Button value, so this order must match the enum's.
  static const QDialogButtonBox::StandardButton map[] = {QDialogButtonBox::Ok, QDialogButtonBox::Cancel,
                                                         QDialogButtonBox::Apply, QDialogButtonBox::Help};
  return buttons_->button(map[b]);
}

void PropertySheet::SetButtonText(Button b, const std::string& text) {
  if (QPushButton* p = ButtonWidget(b)) p->setText(QStr(text));
}

void PropertySheet::HideButton(Button b) {
  if (QPushButton* p = ButtonWidget(b)) p->hide();
}

bool PropertySheet::OnOK() {
  if (PropertyPage* cur = GetActivePage())
    if (!cur->OnKillActive()) return false;
  for (PropertyPage* p : pages_)
    if (p->initialised_) p->OnOK();
  return true;
}

void PropertySheet::OnCancel() {
  for (PropertyPage* p : pages_)
    if (p->initialised_) p->OnCancel();
}

void PropertySheet::accept() {
  // When the active page will not be left, the sheet stays open.
  if (OnOK()) QDialog::accept();
}

void PropertySheet::reject() {
  OnCancel();
  QDialog::reject();
}

void PropertySheet::showEvent(QShowEvent* event) {
  EnsureInitialised();
  QDialog::showEvent(event);
}

int PropertySheet::DoModal() {
  EnsureInitialised();
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// ---------------------------------------------------------------------------
DialogBar::DialogBar(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::StyledPanel);
}

void DialogBar::ApplyPrompt(QWidget* control, unsigned id) {
  const std::string s = LoadString(id);
  // The text before the first newline is the status tip and the rest is the tool tip; without a
  // newline, the whole text is the status tip and the tool tip is left as it was.
  const size_t nl = s.find('\n');
  control->setStatusTip(QStr(s.substr(0, nl)));
  if (nl != std::string::npos) control->setToolTip(QStr(s.substr(nl + 1)));
}

}  // namespace qv
