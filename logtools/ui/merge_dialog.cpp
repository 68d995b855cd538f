/*
 * Builds the Merge Log Files dialog and a Rename Channel dialog it can show. The merge state lives
 * in selection_: each button, check box and combo handler passes the click to it by slot and
 * channel index, then Refresh rewrites every control from it, so the widgets only mirror that
 * state. The dialog closes on Create Merge Log only when the merge succeeds. File questions,
 * channel renames and the wait cursor are answered by the methods near the end, and the rename
 * question can be answered by an installed handler instead of a modal dialog.
 */
#include "logtools/ui/merge_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "logtools/ui/file_dialog.h"
#include "platform/docview/qtext.h"

namespace qv {

namespace {
// When set, AskRename asks this handler instead of showing the rename dialog.
RenameHandler g_renameHandler;
}

// Hands back the handler it replaces; an empty handler makes AskRename show the dialog again.
RenameHandler SetRenameHandler(RenameHandler handler) {
  return std::exchange(g_renameHandler, std::move(handler));
}

// When the title already exists in the output list, the warning shows and Cancel is disabled, so
// the dialog can only be left with OK after CheckRename accepts the new names.
CMergeRenameChannel::CMergeRenameChannel(const std::string& shortTitle, const std::string& title, bool titleExists,
                                         QWidget* parent)
    : QDialog(parent), shortTitle_(shortTitle), titleExists_(titleExists) {
  setWindowTitle("Rename Channel");
  auto* grid = new QGridLayout(this);
  auto* warning = new QLabel("Selected title already exists in output channel list!", this);
  warning->setObjectName("2588");
  warning->setVisible(titleExists);
  grid->addWidget(warning, 0, 0, 1, 2);
  auto* oldTitle = new QLineEdit(qv::QStr(title), this);
  oldTitle->setObjectName("2586");
  oldTitle->setReadOnly(true);
  auto* oldShort = new QLineEdit(qv::QStr(shortTitle), this);
  oldShort->setObjectName("2585");
  oldShort->setReadOnly(true);
  // Short titles, old and new, hold at most four characters.
  oldShort->setMaxLength(4);
  newTitle_ = new QLineEdit(qv::QStr(title), this);
  newTitle_->setObjectName("2584");
  newShort_ = new QLineEdit(qv::QStr(shortTitle), this);
  newShort_->setObjectName("2587");
  newShort_->setMaxLength(4);
  grid->addWidget(new QLabel("Full Title:", this), 1, 0);
  grid->addWidget(oldTitle, 1, 1);
  grid->addWidget(new QLabel("Short Title:", this), 2, 0);
  grid->addWidget(oldShort, 2, 1);
  grid->addWidget(new QLabel("New Full Title:", this), 3, 0);
  grid->addWidget(newTitle_, 3, 1);
  grid->addWidget(new QLabel("New Short Title:", this), 4, 0);
  grid->addWidget(newShort_, 4, 1);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("1");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("2");
  cancel->setEnabled(!titleExists);
  grid->addWidget(ok, 5, 0);
  grid->addWidget(cancel, 5, 1);
  connect(ok, &QPushButton::clicked, this, &CMergeRenameChannel::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::string CMergeRenameChannel::NewShortTitle() const {
  return qv::StdStr(newShort_->text());
}
std::string CMergeRenameChannel::NewTitle() const {
  return qv::StdStr(newTitle_->text());
}

// CheckRename's result names the edit the user must correct (2587 the short title, 2584 the full
// title); that edit gets focus and returning here keeps the dialog open. Any other result closes
// it as accepted.
void CMergeRenameChannel::accept() {
  switch (CheckRename(NewShortTitle(), NewTitle(), shortTitle_, titleExists_)) {
    case 2587:
      newShort_->setFocus();
      return;
    case 2584:
      newTitle_->setFocus();
      return;
    default:
      QDialog::accept();
  }
}

CMergeLog::CMergeLog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Merge Log Files");
  auto* top = new QHBoxLayout(this);
  auto* inputs = new QVBoxLayout;
  // Each input slot gets Select as 3300 + 2s, its remove button as 3301 + 2s and its name label as
  // 3322 + s, so slot 0 uses 3300, 3301 and 3322, and slot 1 uses 3302, 3303 and 3323.
  for (int s = 0; s < MergeSelection::kSlots; ++s) {
    auto* group = new QGroupBox(qv::Tr("Input %1").arg(s + 1), this);
    auto* grid = new QGridLayout(group);
    auto* select = new QPushButton("Select", group);
    select->setObjectName(QString::number(3300 + 2 * s));
    removes_[s] = new QPushButton("X", group);
    removes_[s]->setObjectName(QString::number(3301 + 2 * s));
    names_[s] = new QLabel(group);
    names_[s]->setObjectName(QString::number(3322 + s));
    grid->addWidget(select, 0, 0);
    grid->addWidget(removes_[s], 0, 1);
    grid->addWidget(names_[s], 0, 2, 1, 4);
    for (int c = 0; c < MergeSelection::kChannels; ++c) {
      auto* box = new QCheckBox("- not used -", group);
      // The id is 3100 + 12s + c, and the grid puts six boxes to a row under the buttons: slot 1,
      // channel 7 is id 3119 at row 2, column 1.
      box->setObjectName(QString::number(3100 + 12 * s + c));
      grid->addWidget(box, 1 + c / 6, c % 6);
      boxes_[s][c] = box;
      // The click only tells selection_ which box it was. Refresh then sets the box's text,
      // enabled state and check from the selection, which may undo or change what the click did.
      connect(box, &QCheckBox::clicked, this, [this, s, c] {
        selection_.OnChannelClicked(s, c);
        Refresh();
      });
    }
    connect(select, &QPushButton::clicked, this, [this, s] {
      selection_.OnSelect(s);
      Refresh();
    });
    connect(removes_[s], &QPushButton::clicked, this, [this, s] {
      selection_.OnRemove(s);
      Refresh();
    });
    inputs->addWidget(group);
  }
  top->addLayout(inputs);

  auto* output = new QGroupBox("Output", this);
  auto* grid = new QGridLayout(output);
  for (int i = 0; i < MergeSelection::kChannels; ++i) {
    rowTitles_[i] = new QLabel(output);
    rowTitles_[i]->setObjectName(QString::number(3309 + i));
    rowLabels_[i] = new QLabel(output);
    rowLabels_[i]->setObjectName(QString::number(3328 + i));
    grid->addWidget(new QLabel(QString("%1:").arg(i + 1), output), i, 0);
    grid->addWidget(rowTitles_[i], i, 1);
    grid->addWidget(rowLabels_[i], i, 2);
  }
  // The output file, header source, user function and template rows go below the channel rows.
  int row = MergeSelection::kChannels;
  outputName_ = new QLineEdit(output);
  outputName_->setObjectName("3321");
  outputName_->setReadOnly(true);
  auto* browse = new QPushButton("Browse Output File", output);
  browse->setObjectName("3308");
  grid->addWidget(outputName_, row, 0, 1, 2);
  grid->addWidget(browse, row++, 2);
  headerSource_ = new QComboBox(output);
  headerSource_->setObjectName("3326");
  for (int s = 0; s < MergeSelection::kSlots; ++s) headerSource_->addItem(qv::Tr("File %1").arg(s + 1));
  grid->addWidget(new QLabel("Output Header From:", output), row, 0);
  grid->addWidget(headerSource_, row++, 1, 1, 2);
  userFunctions_ = new QComboBox(output);
  userFunctions_->setObjectName("3340");
  attach_ = new QCheckBox("Attach Userfunction", output);
  attach_->setObjectName("3341");
  grid->addWidget(userFunctions_, row, 0, 1, 2);
  grid->addWidget(attach_, row++, 2);
  auto* save = new QPushButton("Save as Template", output);
  save->setObjectName("3385");
  auto* load = new QPushButton("Load a Template", output);
  load->setObjectName("3386");
  grid->addWidget(save, row, 0);
  grid->addWidget(load, row++, 1);
  auto* ok = new QPushButton("Create Merge Log", output);
  ok->setObjectName("1");
  auto* cancel = new QPushButton("Cancel", output);
  cancel->setObjectName("2");
  grid->addWidget(ok, row, 0);
  grid->addWidget(cancel, row, 1);
  top->addWidget(output);

  connect(browse, &QPushButton::clicked, this, [this] {
    selection_.BrowseOutputFile();
    Refresh();
  });
  connect(headerSource_, &QComboBox::activated, this, [this](int index) {
    selection_.SetHeaderSlot(index);
    Refresh();
  });
  // Only the choice is stored here. Unlike the other handlers, this one does not run Refresh.
  connect(userFunctions_, &QComboBox::activated, this, [this](int index) { selection_.SetUserSelection(index); });
  connect(attach_, &QCheckBox::clicked, this, [this](bool on) {
    selection_.SetAttach(on);
    Refresh();
  });
  connect(save, &QPushButton::clicked, this, [this] {
    selection_.SaveTemplate();
    Refresh();
  });
  connect(load, &QPushButton::clicked, this, [this] {
    selection_.LoadTemplate();
    Refresh();
  });
  connect(ok, &QPushButton::clicked, this, &CMergeLog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // The selection is initialised before its user function names fill the combo. The combo is
  // filled before Refresh, so the index Refresh sets has an item.
  selection_.Initialise();
  for (const auto& name : selection_.UserFunctionNames()) userFunctions_->addItem(qv::QStr(name));
  Refresh();
}

void CMergeLog::Refresh() {
  for (int s = 0; s < MergeSelection::kSlots; ++s) {
    const bool holds = selection_.SlotHoldsFile(s);
    names_[s]->setText(qv::QFileName(holds ? selection_.InputName(s) : MergeSelection::kNoFileName));
    removes_[s]->setEnabled(holds);
    for (int c = 0; c < MergeSelection::kChannels; ++c) {
      const ChannelBox& box = selection_.Box(s, c);
      boxes_[s][c]->setText(qv::QStr(box.text));
      boxes_[s][c]->setEnabled(box.enabled);
      boxes_[s][c]->setChecked(box.checked);
    }
  }
  const COutFileList& list = selection_.OutputList();
  // Only the rows the output list holds are written.
  for (int i = 0; i < list.GetCount(); ++i) {
    rowTitles_[i]->setText(qv::QStr(list.GetShortTitle(i)));
    rowLabels_[i]->setText(qv::QStr(list.GetLabel(i)));
  }
  outputName_->setText(qv::QFileName(selection_.OutputName()));
  headerSource_->setCurrentIndex(selection_.HeaderSlot());
  userFunctions_->setCurrentIndex(selection_.UserSelection());
  attach_->setChecked(selection_.Attach() != 0);
}

// When CreateMergeLog fails, the dialog stays open with the choices as they are.
void CMergeLog::accept() {
  if (selection_.CreateMergeLog()) QDialog::accept();
}

// Runs the tools' file dialog with this dialog as its parent, so an installed file handler answers
// here too.
std::optional<std::string> CMergeLog::AskFile(const ToolFileRequest& request) {
  return RunFileDialog(this, request);
}

// Gives false on Cancel or rejection and leaves both outputs untouched; they are written only
// after the dialog is accepted.
bool CMergeLog::AskRename(const std::string& shortTitle, const std::string& title, bool titleExists,
                          std::string* newShortTitle, std::string* newTitle) {
  if (g_renameHandler) return g_renameHandler(shortTitle, title, titleExists, newShortTitle, newTitle);
  CMergeRenameChannel dialog(shortTitle, title, titleExists, this);
  if (dialog.exec() != QDialog::Accepted) return false;
  *newShortTitle = dialog.NewShortTitle();
  *newTitle = dialog.NewTitle();
  return true;
}

// Qt stacks override cursors, so every BeginWait needs one EndWait, or the wait cursor stays.
void CMergeLog::BeginWait() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
}
void CMergeLog::EndWait() {
  QApplication::restoreOverrideCursor();
}

}  // namespace qv
