/*
 * Edits a probe configuration block: the sample interval (4, 8 or 16 µs) and each of three
 * receivers' gain and threshold. Create binds the block and the communication standard, and every
 * show reloads the fields from the block, disables what the standard lacks and fills the widgets.
 * Apply validates the widgets, writes them back into the block, sends a copy of it under
 * DeviceMutex and saves it.
 */
#include "tools/sonic/sonic_params_dlg.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/globals.h"
#include "platform/docview/qtext.h"
#include "platform/sync/sync.h"
#include "sondedb/lookups.h"

namespace {

// Indexed by m_nInterval, the checked radio's position: index 2 gives 16 µs.
constexpr int kIntervals[3] = {4, 8, 16};

QLineEdit* MakeEdit(QWidget* parent, int id) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::number(id));
  return e;
}

}  // namespace

CSonicParams::CSonicParams(QWidget* parent) : qv::Dialog(parent) {
  setWindowTitle(QStringLiteral("Probe Configuration"));
  setObjectName(QString::number(kIdDialog));
  setModal(false);
  const char* intervals[3] = {"4 \xC2\xB5s", "8 \xC2\xB5s", "16 \xC2\xB5s"};
  auto* rate = new QGroupBox(QStringLiteral("Sample rate"), this);
  auto* rateRow = new QHBoxLayout(rate);
  auto* group = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    radios_[i] = new QRadioButton(QString::fromUtf8(intervals[i]), rate);
    radios_[i]->setObjectName(QString::number(kId4us + i));
    group->addButton(radios_[i], i);
    rateRow->addWidget(radios_[i]);
  }
  auto* receivers = new QHBoxLayout;
  for (int r = 0; r < 3; ++r) {
    gains_[r] = MakeEdit(this, kIdGain1 + r);
    thresholds_[r] = MakeEdit(this, kIdThreshold1 + r);
    auto* box = new QGroupBox(qv::Tr("Receiver %1").arg(r + 1), this);
    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel(QStringLiteral("Gain"), box), 0, 0);
    grid->addWidget(gains_[r], 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Threshold"), box), 1, 0);
    grid->addWidget(thresholds_[r], 1, 1);
    receivers->addWidget(box);
  }
  auto* apply = new QPushButton(QStringLiteral("Apply"), this);
  apply->setObjectName(QStringLiteral("1"));
  apply->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("2"));
  connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(apply);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(rate);
  layout->addLayout(receivers);
  layout->addLayout(buttons);

  // When DeviceMutex is not acquired within the wait, the block is not sent and nothing reports
  // it.
  send = [](SonicConfigBlock* block) {
    // Like every device call, the configuration goes out holding DeviceMutex.
    qv::MutexGuard guard(DeviceMutex, kDeviceMutexWaitMs);
    if (guard.Acquired()) SendConfig(block);
  };
  // The save takes the block's raw bytes.
  save = [](const SonicConfigBlock& block) { qv::SaveSonicParams(reinterpret_cast<const std::uint8_t*>(&block)); };
}

// The gain and threshold ids must each run in one unbroken range for the subtraction to pick the
// right edit; any other id gives null.
QLineEdit* CSonicParams::Edit(int id) const {
  if (id >= kIdGain1 && id <= kIdGain3) return gains_[id - kIdGain1];
  if (id >= kIdThreshold1 && id <= kIdThreshold3) return thresholds_[id - kIdThreshold1];
  return nullptr;
}

QRadioButton* CSonicParams::Radio(int id) const {
  return id >= kId4us && id <= kId16us ? radios_[id - kId4us] : nullptr;
}

void CSonicParams::Create(SonicConfigBlock* block, std::uint8_t comStd) {
  block_ = block;
  comStd_ = comStd;
  FromBlock();
}

void CSonicParams::FromBlock() {
  if (!block_) return;
  // The byte is read as signed; 8 maps to index 1, 16 to index 2, and any other value (4 included)
  // to index 0.
  const int interval = static_cast<std::int8_t>(block_->sampleInterval);
  m_nInterval = interval == 8 ? 1 : interval == 16 ? 2 : 0;
  for (int r = 0; r < 3; ++r) {
    m_nGain[r] = static_cast<std::int8_t>(block_->gain[r]);
    m_nThreshold[r] = block_->threshold[r];
  }
}

void CSonicParams::ApplyStandard() {
  // Standard 28 samples only every 4 us; 27 and 29 have no third receiver.
  if (comStd_ == 28) m_nInterval = 0;
  radios_[1]->setEnabled(comStd_ != 28);
  radios_[2]->setEnabled(comStd_ != 28);
  gains_[2]->setEnabled(comStd_ != 27 && comStd_ != 29);
  thresholds_[2]->setEnabled(comStd_ != 27 && comStd_ != 29);
}

// With no radio checked the interval saves as index 0; on loading, an index outside 0 to 2 checks
// the first radio.
void CSonicParams::DoDataExchange(qv::DataExchange& dx) {
  if (dx.Saving()) {
    m_nInterval = 0;
    for (int i = 0; i < 3; ++i)
      if (radios_[i]->isChecked()) m_nInterval = i;
  } else {
    radios_[m_nInterval >= 0 && m_nInterval < 3 ? m_nInterval : 0]->setChecked(true);
  }
  // Each loop stops at the first failed check, so the later fields are neither read nor checked;
  // the threshold range matches the signed byte it is stored in.
  for (int r = 0; r < 3 && !dx.Failed(); ++r) {
    qv::DDX_Text(dx, gains_[r], m_nGain[r]);
    qv::DDV_MinMaxInt(dx, m_nGain[r], 0, 31);
  }
  for (int r = 0; r < 3 && !dx.Failed(); ++r) {
    qv::DDX_Text(dx, thresholds_[r], m_nThreshold[r]);
    qv::DDV_MinMaxInt(dx, m_nThreshold[r], -128, 127);
  }
}

bool CSonicParams::OnInitDialog() {
  ApplyStandard();
  return qv::Dialog::OnInitDialog();
}

void CSonicParams::showEvent(QShowEvent* event) {
  qv::Dialog::showEvent(event);
  // FromBlock must come before ApplyStandard, or the reload would undo the interval that standard
  // 28 forces to 4 µs before UpdateData shows it.
  FromBlock();
  ApplyStandard();
  UpdateData(false);
}

void CSonicParams::OnApply() {
  // A failed validation returns before any field is written, so the block keeps its earlier
  // values.
  if (!block_ || !UpdateData(true)) return;
  block_->sampleInterval = static_cast<std::uint8_t>(m_nInterval >= 0 && m_nInterval < 3 ? kIntervals[m_nInterval] : 4);
  for (int r = 0; r < 3; ++r) {
    block_->gain[r] = static_cast<std::uint8_t>(m_nGain[r]);
    block_->threshold[r] = static_cast<std::int8_t>(m_nThreshold[r]);
  }
  // The send gets a copy, so the block keeps its values whatever the device call does with what it
  // is passed; the save reads the block itself.
  SonicConfigBlock copy = *block_;
  if (send) send(&copy);
  if (save) save(*block_);
}
