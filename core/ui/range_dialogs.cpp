/*
 * Holds the New Range dialog, the colour picker and helpers for both. The range dialog shows a
 * float with %G. On OK it parses the text in the C locale, and if the text is not a usable number
 * it beeps and stays open. Colours are kept as 0x00BBGGRR integers and converted to and from
 * QColor. The picker hands back its initial colour unless it was accepted.
 */
#include "core/ui/range_dialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>
#include <cmath>

#include "platform/docview/qtext.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"

QColor FromColourRef(std::uint32_t c) {
  // Red is the low byte. For example, 0x0000FF is pure red and 0xFF0000 is pure blue.
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

std::uint32_t ToColourRef(const QColor& c) {
  return static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
         static_cast<std::uint32_t>(c.blue()) << 16;
}

bool ParseNumber(const QString& text, double* value) {
  bool ok = false;
  // The C locale means the decimal point is always a dot, whatever the system locale. Spaces
  // around the number are trimmed, and infinite or NaN results are refused.
  const double v = QLocale::c().toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

CChangeH::CChangeH(QWidget* parent) : QDialog(parent) {
  setWindowTitle("New Range");
  auto* box = new QVBoxLayout(this);
  prompt_ = new QLabel("Please enter a new Start Range for", this);
  name_ = new QLabel(this);
  name_->setAlignment(Qt::AlignHCenter);
  edit_ = new QLineEdit(this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CChangeH::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CChangeH::reject);
  box->addWidget(prompt_);
  box->addWidget(name_);
  box->addWidget(edit_);
  box->addWidget(buttons);
  // The edit field starts out showing "0".
  SetValue(0.0f);
}

// The prompt is the string table's, the name a curve's title: both in the
// file code page.
void CChangeH::SetPrompt(const std::string& prompt) {
  prompt_->setText(qv::QStr(prompt));
}
void CChangeH::SetCurveName(const std::string& name) {
  name_->setText(qv::QStr(name));
}

void CChangeH::SetValue(float value) {
  value_ = value;
  // %G drops trailing zeros and switches to an exponent for small or large values. For example,
  // 1500 shows as "1500" and 0.00001 as "1E-05".
  edit_->setText(QString::fromStdString(qv::FormatC("%G", static_cast<double>(value))));
}

std::string CChangeH::Prompt() const {
  // Only the first 40 characters of the prompt are returned.
  return qv::StdStr(prompt_->text().left(40));
}

void CChangeH::accept() {
  double v = 0;
  // Values beyond about the largest float are refused just like text that is not a number.
  if (!ParseNumber(edit_->text(), &v) || std::fabs(v) > 3.4e38) {
    // Not a number: the dialog stays open on the old value.
    qv::Beep();
    edit_->setFocus();
    return;
  }
  value_ = static_cast<float>(v);
  QDialog::accept();
}

CColorDlg::CColorDlg(std::uint32_t initial, unsigned /*flags*/, QWidget* parent)
    : QColorDialog(FromColourRef(initial), parent), initial_(initial) {
  // The Qt-drawn dialog is used instead of the platform's own. The flags argument is ignored.
  setOption(QColorDialog::DontUseNativeDialog, true);
}

std::uint32_t CColorDlg::GetColor() const {
  // Anything but an accepted result, including a dialog never run, gives the initial colour.
  return result() == QDialog::Accepted ? ToColourRef(currentColor()) : initial_;
}
