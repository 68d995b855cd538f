/*
 * Tests for the merge dialog that drive qv::CMergeLog through its controls, found by resource id,
 * while DialogFakes scripts the file dialogs and records the message boxes. Logs are loaded into
 * slots, channels are ticked, and a template or the merged file is saved. The checks then read
 * labels, check boxes, the selection's header slot and the files written. A stub rename handler
 * answers every channel rename, so no test waits on that box. The last test drives the rename
 * dialog on its own.
 */
#include "logtools/ui/merge_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <deque>
#include <filesystem>

#include "../engine/fixtures.h"
#include "header/header.h"
#include "logtools/ui/file_dialog.h"
#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/text/cnum.h"
#include "platform/text/codepage.h"
#include "platform/text/msgbox.h"
#include "ui_fakes.h"

using namespace qvtest;

namespace {

// The DialogFakes base is built first, so the file and box handlers are already in place when the
// constructor builds the dialog.
struct Ui : DialogFakes {
  std::unique_ptr<qv::CMergeLog> dialog;
  Ui() {
    // The rename handler is installed before the dialog exists. The stub fills both out strings
    // with fixed titles and returns true, so a clashing channel is always renamed without a box.
    qv::SetRenameHandler([](const std::string&, const std::string&, bool, std::string* s, std::string* t) {
      *s = "REN";
      *t = "Renamed";
      return true;
    });
    dialog = std::make_unique<qv::CMergeLog>();
  }
  // Clears the rename handler so a later test does not get this stub; the base destructor then
  // clears the file and box handlers.
  ~Ui() { qv::SetRenameHandler(nullptr); }
  template <class T>
  T* Control(int id) {
    return FindControl<T>(*dialog, id);
  }
  std::string Text(int id) { return Control<QLabel>(id)->text().toStdString(); }
  void Click(int id) { Control<QPushButton>(id)->click(); }
  // Check box ids run twelve per slot from 3100. For example, slot 1 channel 0 is 3112, and slot 3
  // channel 1 is 3100 + 36 + 1 = 3137.
  QCheckBox* Box(int slot, int channel) { return Control<QCheckBox>(3100 + 12 * slot + channel); }
};

// Writes a log with six channels whose short titles are the name's first letter plus 1 to 6. Both
// "A" and "AB" therefore give A1 to A6, which makes them clash. Returns the .LOG path so it can be
// queued as a file dialog answer.
std::string MakeLog(const std::string& dir, const std::string& name, const char* sonde) {
  std::string extra;
  for (int i = 0; i < 6; ++i)
    extra += "[Channel" + std::to_string(i) + "]\r\nTitle=t\r\nTitleShort=" + name.substr(0, 1) +
             std::to_string(i + 1) + "\r\nPhysicalCh=" + std::to_string(i + 1) + "\r\n";
  WriteBytes(dir + "/" + name + ".LOG", SixRecord(0, 50, {1, 2, 3}));
  WriteHeader(dir + "/" + name + ".hed", {.logMode = 12, .startDepth = 0, .endDepth = 0, .sonde = sonde}, extra);
  return dir + "/" + name + ".LOG";
}

}  // namespace

TEST(MergeDialog, ControlsFollowTheSelection) {
  std::string dir = FreshFolder("dlg-merge");
  qv::SetProgramFolder(dir);
  qv::SetUserFolders(dir, dir);
  Ui ui;
  EXPECT_EQ(ui.Text(3322), ".....................");
  EXPECT_FALSE(ui.Control<QPushButton>(3301)->isEnabled());
  EXPECT_FALSE(ui.Box(0, 0)->isEnabled());

  ui.files.push_back(MakeLog(dir, "A", "SA"));
  ui.Click(3300);
  ui.files.push_back(MakeLog(dir, "B", "SB"));
  ui.Click(3302);
  EXPECT_EQ(ui.Text(3322), "A.LOG");
  EXPECT_TRUE(ui.Control<QPushButton>(3301)->isEnabled());
  EXPECT_EQ(ui.Box(0, 2)->text().toStdString(), "A3");
  // The log has channels 0 to 5 only, so the seventh box of the slot stays disabled.
  EXPECT_FALSE(ui.Box(0, 6)->isEnabled());

  ui.Box(0, 2)->click();
  EXPECT_TRUE(ui.Box(0, 2)->isChecked());
  EXPECT_EQ(ui.Text(3309), "A3");
  // Slot 0 channel 2 is shown counted from one, as slot 1 channel 3.
  EXPECT_EQ(ui.Text(3328), "1.3");
  ui.Box(0, 2)->click();
  EXPECT_FALSE(ui.Box(0, 2)->isChecked());
  EXPECT_EQ(ui.Text(3328), "-.-");

  // Removing slot 0 leaves slot 1 as the header source.
  ui.Box(1, 0)->click();
  // The remove button was enabled once slot 0 held a log.
  ui.Click(3301);
  EXPECT_EQ(ui.Text(3322), ".....................");
  EXPECT_EQ(ui.dialog->Selection().HeaderSlot(), 1);
  EXPECT_EQ(ui.Text(3309), "B1");

  ui.files.push_back(dir + "/M.LGX");
  ui.Click(3308);
  EXPECT_EQ(ui.Control<QLineEdit>(3321)->text().toStdString(), "M.LGX");
  // Id 1 is the dialog's accept button. With no box recorded, the merge went through and wrote the
  // output file.
  ui.Click(1);
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ui.dialog->result(), QDialog::Accepted);
  EXPECT_EQ(ui.dialog->OutputPath(), dir + "/M.LGX");
  EXPECT_EQ(ReadBytes(dir + "/M.LGX").size(), 64u);
}

TEST(MergeDialog, TemplatesSaveAndApplyThroughTheButtons) {
  std::string dir = FreshFolder("dlg-merge-tpl");
  qv::SetProgramFolder(dir);
  qv::SetUserFolders(dir, dir);
  Ui ui;
  ui.files.push_back(MakeLog(dir, "A", "SA"));
  ui.Click(3300);
  ui.Box(0, 1)->click();
  ui.Box(0, 3)->click();
  ui.files.push_back(dir + "/M.LGX");
  ui.Click(3308);
  ui.files.push_back(dir + "/T.TPL");
  ui.Click(3385);
  // The same sonde's log in slot 3 takes the template's channels.
  ui.Click(3301);
  ui.files.push_back(MakeLog(dir, "C", "SA"));
  ui.Click(3306);
  ui.files.push_back(dir + "/T.TPL");
  // The template saved from slot 0 channels 1 and 3 comes back in slot 3 as rows "C2" and "4.4".
  ui.Click(3386);
  EXPECT_EQ(ui.Text(3309), "C2");
  EXPECT_EQ(ui.Text(3329), "4.4");
  EXPECT_TRUE(ui.Box(3, 1)->isChecked());
  EXPECT_EQ(ui.dialog->Selection().HeaderSlot(), 3);
}

// A template saved in a Western run and applied in a Japanese one: the
// output box shows the file's name as it was chosen, Create Merge Log makes
// that file, and the channel renamed (in Japanese, under the Western locale)
// when the template was saved keeps its new titles without the rename box
// asking again, in the dialog and in the merged log's header.
TEST(MergeDialog, ATemplateSavedUnderOneLocaleIsAppliedUnderTheOther) {
  std::string dir = FreshFolder("dlg-merge-locales");
  qv::SetProgramFolder(dir);
  qv::SetUserFolders(dir, dir);
  const std::string name = "M\xC3\xBCller merged.LGX";  // as the file system spells it
  int renames = 0;
  // The Western pass saves the template and moves on. The Japanese pass, in a fresh dialog,
  // applies it and checks the result.
  for (const int codePage : {qv::kCodePageWestern, qv::kCodePageJapanese}) {
    SCOPED_TRACE(codePage);
    qv::SetFileCodePage(codePage);
    Ui ui;
    qv::SetRenameHandler([&renames](const std::string&, const std::string&, bool, std::string* s, std::string* t) {
      ++renames;
      *s = "\u4E8C";
      *t = "\u4E8C Zwei";
      return true;
    });
    ui.files.push_back(MakeLog(dir, "A", "SA"));
    ui.Click(3300);
    ui.files.push_back(MakeLog(dir, "AB", "SB"));  // its channels are A1.. too
    ui.Click(3302);
    if (codePage == qv::kCodePageWestern) {
      ui.Box(0, 0)->click();
      ui.Box(1, 0)->click();
      // Box(1, 0) is A1 again, next to slot 0's A1. It is the only clash, so the handler ran
      // exactly once.
      ASSERT_EQ(renames, 1);
      ui.files.push_back(dir + "/" + name);
      ui.Click(3308);
      ui.files.push_back(dir + "/T.TPL");
      ui.Click(3385);
      continue;
    }
    ui.files.push_back(dir + "/T.TPL");
    ui.Click(3386);
    EXPECT_EQ(renames, 1) << "the rename box came again";
    EXPECT_EQ(ui.Text(3309), "A1");
    EXPECT_EQ(ui.Text(3310), "\u4E8C");
    EXPECT_EQ(ui.Control<QLineEdit>(3321)->text(), QString::fromUtf8(name));
    ui.Click(1);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(ui.dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(std::filesystem::exists(dir + "/" + name));
    CurveArray curves;
    ASSERT_EQ(ReadCurveRecords(dir + "/" + name, &curves), 1);
    const auto renamed = std::find_if(curves.begin(), curves.end(), [](const auto& c) { return c->shortTitle == "\u4E8C"; });
    ASSERT_NE(renamed, curves.end());
    EXPECT_EQ((*renamed)->description, "\u4E8C Zwei");
  }
  // Restores the Western code page so later tests do not run under the Japanese one.
  qv::SetFileCodePage(qv::kCodePageWestern);
}

TEST(MergeDialog, RenameDialogKeepsAClashingTitleOut) {
  qv::CMergeRenameChannel clash("GAM", "Gamma", true);
  // A clash shows the warning label and disables the button named "2" until the short title
  // changes.
  EXPECT_FALSE(clash.findChild<QLabel*>("2588")->isHidden());
  EXPECT_FALSE(clash.findChild<QPushButton*>("2")->isEnabled());
  // accept() is refused here because the short title is still GAM, which clashes.
  clash.accept();
  EXPECT_NE(clash.result(), QDialog::Accepted) << "the short title is unchanged";
  clash.findChild<QLineEdit*>("2587")->setText("GAM2");
  clash.accept();
  EXPECT_EQ(clash.result(), QDialog::Accepted);
  EXPECT_EQ(clash.NewShortTitle(), "GAM2");
  EXPECT_EQ(clash.findChild<QLineEdit*>("2587")->maxLength(), 4);

  qv::CMergeRenameChannel free("GAM", "Gamma", false);
  EXPECT_TRUE(free.findChild<QLabel*>("2588")->isHidden());
  EXPECT_TRUE(free.findChild<QPushButton*>("2")->isEnabled());
  // Without a clash, an empty title is refused in the same way.
  free.findChild<QLineEdit*>("2584")->setText("");
  free.accept();
  EXPECT_NE(free.result(), QDialog::Accepted) << "the title may not be empty";
}
