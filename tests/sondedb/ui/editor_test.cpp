// The sonde database editor run from its command on the shipped sondes:
// Cancel leaves the database as it was, OK stores what the pages show; and
// the sonde, power and channel pages' own rules.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeWidget>

#include "core/globals.h"
#include "platform/grid/grid.h"
#include "sondedb/ui/channel_page.h"
#include "sondedb/ui/layout_page.h"
#include "sondedb/ui/sonde_select.h"
#include "sondedb/ui/sonde_sheet.h"
#include "sondedb/ui/sondedb_commands.h"
#include "tests/platform/metafile/wmf_builder.h"
#include "tests/sondedb/ui/ui_fixture.h"
#include "tests/support/screen_locales.h"

namespace {

using uitest::EditorTest;
using uitest::OpenSheet;

// Returns the first item anywhere in the tree whose column-0 text matches exactly, or null when
// none does.
QTreeWidgetItem* FindItem(QTreeWidget* tree, const std::string& text) {
  const auto found = tree->findItems(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

// Emits the grid's cellClicked signal directly, so the page's handler runs as it would for a mouse
// click, without the grid being shown.
void ClickCell(CSondeDBPage3* page, int row, int col) {
  emit page->GridWidget()->cellClicked(row, col);
}

// Runs the whole editor twice with the same edits: the Cancel pass must leave Dump unchanged, and
// the OK pass must store every edit. The dialog runner takes the place of exec: it picks KSTQ in
// the selector, then drives the sheet page by page.
TEST_F(EditorTest, CancelLeavesTheDatabaseUnchangedAndOkStoresWhatThePagesShow) {
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    const std::string before = Dump();
    // The key is read before the run because every SQL check afterwards selects KSTQ's rows by it.
    const std::string kstq = SondeKey("KSTQ");
    qv::SetDialogRunner([&](QDialog& d) -> int {
      if (auto* select = dynamic_cast<CSondeSelect*>(&d)) {
        select->EnsureInitialised();
        const int i = select->AbbreviationList()->findText("KSTQ");
        select->AbbreviationList()->setCurrentIndex(i);
        // Setting the index does not emit activated, so the signal is sent by hand to let the
        // selector react. The run counts as accepted only if that enabled OK.
        emit select->AbbreviationList()->activated(i);
        return select->OkButton()->isEnabled() ? QDialog::Accepted : QDialog::Rejected;
      }
      auto* sheet = dynamic_cast<CSondeDBSheet*>(&d);
      EXPECT_TRUE(sheet);
      if (!sheet) return QDialog::Rejected;
      // The runner gets the sheet before it is shown, so its pages are built here before any of
      // them is touched.
      sheet->EnsureInitialised();
      EXPECT_EQ(sheet->windowTitle().toStdString(), "Sonde base");
      EXPECT_EQ(sheet->m_nSondeType, 1);
      CSondeDBPage1* sonde = sheet->SondePage();
      EXPECT_EQ(sonde->NameEdit()->text().toStdString(), "Six-channel gamma/resistivity sonde");
      sonde->NameEdit()->setText("Gamma sonde");
      sonde->LengthEdit()->setText("260");
      EXPECT_TRUE(sheet->SetActivePage(1));
      CSondeDBPagePower* power = sheet->PowerPage();
      EXPECT_TRUE(power->NegativeButton()->isChecked());  // stored 165
      power->VoltageEdit()->setText("100");
      // Choosing positive polarity is what makes Polarity read 90 after OK.
      power->PositiveButton()->click();
      EXPECT_TRUE(sheet->SetActivePage(2));
      CSondeDBPage2* channels = sheet->ChannelPage();
      EXPECT_EQ(channels->NameEdit()->text().toStdString(), "Natural gamma");
      channels->NameEdit()->setText("Gamma ray");
      channels->MinimumEdit()->setText("0.5");
      EXPECT_TRUE(sheet->SetActivePage(3));
      CSondeDBPage3* layout = sheet->LayoutPage();
      ClickCell(layout, 3, 2);  // "Natural gamma" into Track 2, first free line
      // The layout grid already shows the channel page's new name, so the rename reached the
      // layout page before OK.
      EXPECT_EQ(layout->Grid().TextAt(1, 2), "Gamma ray");
      if (!ok) {
        sheet->OnCancel();
        return QDialog::Rejected;
      }
      // OnOK's result decides between Accepted and Rejected, so a page that refuses its data ends
      // the run rejected.
      return sheet->OnOK() ? QDialog::Accepted : QDialog::Rejected;
    });
    // Opens the selector and then the sheet, each through the runner above.
    qv::RunSondeDatabaseEditor(nullptr);
    if (!ok) {
      EXPECT_EQ(Dump(), before);
      continue;
    }
    const std::string sonde = "SELECT * FROM SONDE WHERE Sonde = " + kstq;
    EXPECT_EQ(Value(sonde, "Name"), "Gamma sonde");
    EXPECT_EQ(Value(sonde, "Length"), "260");
    // CALIBFILE becomes the abbreviation followed by the serial, KSTQ and 1001, because the serial
    // field still held 1001 on OK.
    EXPECT_EQ(Value(sonde, "CALIBFILE"), "KSTQ1001");
    EXPECT_EQ(Value(sonde, "Voltage"), "100");
    EXPECT_EQ(Value(sonde, "Polarity"), "90");
    const std::string gamma = "SELECT * FROM CHANNEL WHERE SONDE = " + kstq + " AND CHANNELPHYSIC = 1";
    EXPECT_EQ(Value(gamma, "HeaderDescription"), "Gamma ray");
    EXPECT_EQ(Value(gamma, "Minimum"), "0.500000");
    const std::string layout = "SELECT * FROM CHANNELCOLUMN WHERE CHANNEL = " + Value(gamma, "CHANNEL");
    EXPECT_EQ(Value(layout, "HEADER"), "TRUE");
    EXPECT_EQ(Value(layout, "HEADERLINE"), "0");
    const std::string track2 = Value("SELECT * FROM COLUMNS WHERE SONDE = " + kstq + " AND COLUMNORDER = 2", "COLUMN");
    EXPECT_EQ(Value(layout, "COLUMNSTART"), track2);
    EXPECT_EQ(Value(layout, "COLUMNEND"), track2);
  }
}

TEST_F(EditorTest, SheetStaysOpenWhenShownAndHasNoCloseBox) {
  // This sheet is built outside the dialog runner, so the real show path is exercised.
  OpenSheet s("KSTQ");
  // A sheet that initialises as it is first shown, as a modal run does.
  CSondeDBSheet sheet;
  sheet.m_pDatabase = s.db.get();
  sheet.m_pRecordset = s.rs.get();
  // The flags are set before the first show: changing them on a shown
  // window hides it, which would end a modal run at once.
  EXPECT_FALSE(sheet.windowFlags() & Qt::WindowCloseButtonHint);
  sheet.show();
  qvtest::Settle();
  EXPECT_TRUE(sheet.isVisible());
  // Apply is hidden, and OK keeps its plain caption.
  EXPECT_TRUE(sheet.ButtonWidget(qv::PropertySheet::ApplyButton)->isHidden());
  EXPECT_EQ(sheet.ButtonWidget(qv::PropertySheet::OkButton)->text().toStdString(), "OK");
  sheet.hide();
  s.End(false);
}

TEST_F(EditorTest, SondePageKeepsStoredTextsForEmptyFieldsAndRefusesABadNumber) {
  OpenSheet s("KSTQ");
  CSondeDBPage1* page = s.sheet->SondePage();
  // The emptied name and serial fall back to their stored texts, as the checks after End show,
  // while an empty length is refused below.
  page->NameEdit()->setText("");
  page->SerialNumberEdit()->setText("");
  page->ManufacturerEdit()->setText("Acme");
  page->LengthEdit()->setText("");
  EXPECT_FALSE(page->OnKillActive());  // the length does not parse: the page stays
  page->LengthEdit()->setText("300");
  boxes_.clear();
  EXPECT_TRUE(page->OnKillActive());  // asked again: the entry was still pending
  EXPECT_EQ(BoxIds(), std::vector<unsigned>{32290});
  boxes_.clear();
  EXPECT_TRUE(page->OnKillActive());  // nothing new: no question
  EXPECT_TRUE(boxes_.empty());
  s.End(true);
  const std::string sonde = "SELECT * FROM SONDE WHERE Abbreviation = 'KSTQ'";
  // Only the typed Manufacturer and Length change. The emptied Name and SerialNumber read back as
  // they were stored.
  EXPECT_EQ(Value(sonde, "Name"), "Six-channel gamma/resistivity sonde");
  EXPECT_EQ(Value(sonde, "SerialNumber"), "1001");
  EXPECT_EQ(Value(sonde, "CALIBFILE"), "");  // no serial number entered: not touched
  EXPECT_EQ(Value(sonde, "Manufacturer"), "Acme");
  EXPECT_EQ(Value(sonde, "Length"), "300");
}

TEST_F(EditorTest, SondePagePictureIsCopiedIntoThePicturesFolder) {
  // The picture comes from a folder outside SondePictures. The page copies it there with a
  // lower-case extension and keeps only the file name.
  const std::string other = folder_ + "/elsewhere";
  mkdir(other.c_str(), 0755);
  const std::vector<uint8_t> wmf = wmftest::Builder().Rectangle(10, 10, 80, 80).Placeable(0, 0, 100, 100);
  const std::string bytes(wmf.begin(), wmf.end());
  sdbtest::WriteFile(other + "/probe.WMF", bytes);
  OpenSheet s("KSTQ");
  CSondeDBPage1* page = s.sheet->SondePage();
  // The file dialog returns this file. Cleared later, it stands for a cancelled dialog.
  chosenFile_ = other + "/probe.WMF";
  page->OnBrowsePicture();
  ASSERT_EQ(fileRequests_.size(), 1u);
  // The dialog title names the sonde, and the filter is given in pipe-separated form.
  EXPECT_EQ(fileRequests_[0].title, "Load sketch file for Six-channel gamma/resistivity sonde - sonde");
  EXPECT_EQ(fileRequests_[0].filter, "wmf File (*.wmf)|*.wmf|");
  EXPECT_EQ(page->PictureEdit()->text().toStdString(), "probe.wmf");
  EXPECT_EQ(sdbtest::ReadFile(folder_ + "/SondePictures/probe.wmf"), bytes);
  // The frame holds the picture loaded from the copy.
  EXPECT_TRUE(page->PictureFrame()->Picture());
  EXPECT_TRUE(page->OnKillActive());
  s.End(true);
  EXPECT_EQ(Value("SELECT * FROM SONDE WHERE Abbreviation = 'KSTQ'", "PictureFile"), "probe.wmf");
}

// A picture named in either locale's script, chosen under either locale: the
// page shows its name as it was named, the database keeps the name, and the
// sheet opened again (under the other locale too) finds the picture by it.
TEST_F(EditorTest, SondePagePictureNamedBeyondAsciiIsFoundAgain) {
  // Every pairing of running locale and name script is tried. The file is written under its
  // on-disk spelling, the edit shows the name as written, and the database keeps the stored
  // encoding.
  const std::string other = folder_ + "/elsewhere";
  mkdir(other.c_str(), 0755);
  const std::vector<uint8_t> wmf = wmftest::Builder().Rectangle(10, 10, 80, 80).Placeable(0, 0, 100, 100);
  const std::string bytes(wmf.begin(), wmf.end());
  qvtest::InEachScreenLocale([&](const qvtest::ScreenLocale&) {
    for (const qvtest::ScreenLocale& name : qvtest::kScreenLocales) {
      SCOPED_TRACE(name.locale);
      boxes_.clear();
      // Clearing PictureFile makes each pairing start with no picture.
      Sql("UPDATE SONDE SET PictureFile = NULL");
      sdbtest::WriteFile(other + "/" + qvtest::OnDisk(name.logName) + ".WMF", bytes);
      OpenSheet s("KSTQ");
      CSondeDBPage1* page = s.sheet->SondePage();
      chosenFile_ = other + "/" + qvtest::OnDisk(name.logName) + ".WMF";
      page->OnBrowsePicture();
      EXPECT_TRUE(boxes_.empty());
      EXPECT_EQ(page->PictureEdit()->text(), name.logName + ".wmf");
      EXPECT_EQ(sdbtest::ReadFile(folder_ + "/SondePictures/" + qvtest::OnDisk(name.logName) + ".wmf"), bytes);
      EXPECT_TRUE(page->OnKillActive());
      s.End(true);
      EXPECT_EQ(Value("SELECT * FROM SONDE WHERE Abbreviation = 'KSTQ'", "PictureFile"),
                qvtest::Stored(name.logName) + ".wmf");
      // Reopened under each locale in turn, the sheet must find the file from the stored name and
      // propose its on-disk name to the dialog.
      for (const qvtest::ScreenLocale& later : qvtest::kScreenLocales) {
        qvtest::InScreenLocale in(later);
        OpenSheet again("KSTQ");
        EXPECT_TRUE(again.sheet->SondePage()->PictureFrame()->Picture()) << "found by its stored name";
        chosenFile_.clear();  // the dialog proposes the picture, and is cancelled
        again.sheet->SondePage()->OnBrowsePicture();
        EXPECT_EQ(fileRequests_.back().fileName, qvtest::OnDisk(name.logName) + ".wmf");
        again.End(false);
      }
    }
  });
}

// One user's sonde database serves the user's runs under either locale: a
// name typed under one shows as typed under the other, and OK there, with
// another field changed, keeps it.
TEST_F(EditorTest, SondeNamesReadBackAsWrittenUnderEitherLocale) {
  // The six runs alternate between locales. A name typed under one locale must read back
  // identically under the other, and a later OK that changes only Manufacturer must leave the name
  // as it is.
  const struct Run {
    int locale;  // index into kScreenLocales
    const char16_t* seen;   // null: not looked at
    const char16_t* typed;  // null: left as shown
  } runs[] = {
      {0, nullptr, u"KSTQ NC12 ge\u00E4ndert"},
      {1, u"KSTQ NC12 ge\u00E4ndert", nullptr},
      {0, u"KSTQ NC12 ge\u00E4ndert", nullptr},
      {1, nullptr, u"\u30ED\u30B0 NC12"},
      {0, u"\u30ED\u30B0 NC12", nullptr},
      {1, u"\u30ED\u30B0 NC12", nullptr},
  };
  int n = 0;
  for (const Run& run : runs) {
    SCOPED_TRACE("run " + std::to_string(++n));
    qvtest::InScreenLocale locale(qvtest::kScreenLocales[run.locale]);
    ASSERT_TRUE(locale.Ok()) << "the ja_JP.UTF-8 locale (scripts/deps.sh makes it)";
    OpenSheet s("KSTQ");
    CSondeDBPage1* page = s.sheet->SondePage();
    if (run.seen) {
      // The name shown must match, character for character, what an earlier run typed.
      EXPECT_EQ(page->NameEdit()->text(), QString::fromUtf16(run.seen));
    }
    if (run.typed) page->NameEdit()->setText(QString::fromUtf16(run.typed));
    // A different Manufacturer in each run shows that each OK reached the database.
    page->ManufacturerEdit()->setText(QString::fromStdString("Run " + std::to_string(n)));
    EXPECT_TRUE(page->OnKillActive());
    s.End(true);
    EXPECT_EQ(Value("SELECT * FROM SONDE WHERE Abbreviation = 'KSTQ'", "Manufacturer"), "Run " + std::to_string(n));
  }
}

TEST_F(EditorTest, PowerPageChecksItsRangesAndAsksForAPowerCycleOfTheCurrentSonde) {
  const struct {
    const char *voltage, *current;
    bool accepted;
  } cases[] = {{"251", "10", false}, {"10", "5001", false}, {"x", "10", false}, {"250", "5000", true}};
  // A voltage over 250, a current over 5000 or a non-numeric entry is refused, and the stored
  // voltage of 120 stays. 250 and 5000 are accepted.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.voltage) + "/" + c.current);
    OpenSheet s("KSTQ");
    s.sheet->SetActivePage(1);
    CSondeDBPagePower* page = s.sheet->PowerPage();
    page->VoltageEdit()->setText(c.voltage);
    page->CurrentLimitEdit()->setText(c.current);
    EXPECT_EQ(page->OnKillActive(), c.accepted);
    s.End(true);
    EXPECT_EQ(Value("SELECT * FROM SONDE WHERE Abbreviation = 'KSTQ'", "Voltage"), c.accepted ? c.voltage : "120");
  }
  // With the power on, changing polarity asks question 32290. Only when the edited sonde is the
  // current one does it also ask 32426, and "kstq" still matches KSTQ despite its letter case.
  for (const bool current : {false, true}) {
    g_strCurrentSonde = current ? "kstq" : "TWCH";
    g_strSondeSerialNo = "1001";
    g_bSondePowerOn = 1;
    boxes_.clear();
    OpenSheet s("KSTQ");
    s.sheet->SetActivePage(1);
    s.sheet->PowerPage()->NegativeButton()->click();
    EXPECT_TRUE(s.sheet->PowerPage()->OnKillActive());
    EXPECT_EQ(BoxIds(), current ? (std::vector<unsigned>{32290, 32426}) : std::vector<unsigned>{32290});
    s.End(false);
  }
  // The globals are reset so that later tests do not inherit a powered current sonde.
  g_bSondePowerOn = 0;
  g_strCurrentSonde = "KSTQ";
  g_strSondeSerialNo = "";
}

TEST_F(EditorTest, ChannelTreeHangsWindowChannelsUnderTheirTopChannel) {
  const std::string kstq = SondeKey("KSTQ");
  // Marks channels 1, 3 and 4 as window channels.
  Sql("UPDATE CHANNEL SET Window = 1 WHERE SONDE = " + kstq + " AND CHANNELPHYSIC IN (1, 3, 4)");
  OpenSheet s("KSTQ");
  s.sheet->SetActivePage(2);
  QTreeWidget* tree = s.sheet->ChannelPage()->Tree();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = tree->topLevelItem(0);
  EXPECT_EQ(root->text(0).toStdString(), "Physical channel");
  // Channel 1 has no top channel before it and is not listed.
  ASSERT_EQ(root->childCount(), 3);
  // Channels 2, 5 and 6 remain at the top level. Single point resistance, channel 2, carries 3 and
  // 4 beneath it.
  EXPECT_EQ(root->child(0)->text(0).toStdString(), "Single point resistance");
  EXPECT_EQ(root->child(0)->childCount(), 2);
  // The first listed channel is the one the page shows.
  EXPECT_EQ(s.sheet->ChannelPage()->NameEdit()->text().toStdString(), "Single point resistance");
  s.End(false);
}

TEST_F(EditorTest, UserFunctionItemsNeverReachAnotherSondesChannel) {
  const std::string kstq = SondeKey("KSTQ");
  // Adds a user-function channel to KSTQ and checks that channel key 1 belongs to another sonde,
  // so a stray write to it would show up in Dump.
  Sql("UPDATE SONDE SET USERFUNCTION = 9 WHERE Sonde = " + kstq);
  Sql("INSERT INTO CHANNEL (SONDE, USERFUNCTION, HeaderDescription, CHANNELPHYSIC) VALUES (" + kstq +
      ", 9, 'Porosity', 13)");
  ASSERT_NE(Value("SELECT * FROM CHANNEL WHERE CHANNEL = 1", "SONDE"), kstq);
  const std::string before = Dump();
  OpenSheet s("KSTQ");
  s.sheet->SetActivePage(2);
  CSondeDBPage2* page = s.sheet->ChannelPage();
  QTreeWidget* tree = page->Tree();
  // The second root holds the user functions, here only the Porosity channel.
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  QTreeWidgetItem* functions = tree->topLevelItem(1);
  ASSERT_EQ(functions->childCount(), 1);
  // The roots stand for no channel: nothing is loaded or stored.
  for (QTreeWidgetItem* root : {functions, tree->topLevelItem(0)}) {
    tree->setCurrentItem(root);
    // A selected root shows channel -1, disables the fields and lets the page be left.
    EXPECT_EQ(page->ShownChannel(), -1);
    EXPECT_FALSE(page->NameEdit()->isEnabled());
    EXPECT_TRUE(page->OnKillActive());
  }
  tree->setCurrentItem(functions->child(0));
  EXPECT_EQ(page->NameEdit()->text().toStdString(), "Porosity");
  EXPECT_TRUE(page->NameEdit()->isEnabled());
  s.sheet->SetActivePage(3);
  s.sheet->LayoutPage()->Tree()->setCurrentItem(s.sheet->LayoutPage()->Tree()->topLevelItem(1));
  // On the layout page too, selecting the second root picks no channel.
  EXPECT_EQ(s.sheet->LayoutPage()->m_nChannel, -1);
  s.End(true);
  // Nothing was edited, so OK must leave every row as it was.
  EXPECT_EQ(Dump(), before);
}

TEST_F(EditorTest, ChannelPageStoresTheShownChannelOnlyAfterYes) {
  OpenSheet s("KSTQ");
  s.sheet->SetActivePage(2);
  CSondeDBPage2* page = s.sheet->ChannelPage();
  QTreeWidget* tree = page->Tree();
  page->NameEdit()->setText("Changed A");
  // Answering No to the question on leaving the edited channel drops "Changed A", so channel 1
  // keeps Natural gamma.
  answer_ = qv::IDNO;
  tree->setCurrentItem(FindItem(tree, "Single point resistance"));
  EXPECT_EQ(page->NameEdit()->text().toStdString(), "Single point resistance");
  answer_ = qv::IDYES;
  page->NameEdit()->setText("Changed B");
  page->FilterTypeList()->setCurrentIndex(2);
  emit page->FilterTypeList()->activated(2);  // a new filter type is a change, its parameter shows
  EXPECT_FALSE(page->FilterParameterBar()->isHidden());
  // A non-numeric offset keeps the page open. -20 is accepted and stored.
  page->OffsetEdit()->setText("x");
  EXPECT_FALSE(page->OnKillActive());
  page->OffsetEdit()->setText("-20");
  EXPECT_TRUE(page->OnKillActive());
  s.End(true);
  const std::string kstq = SondeKey("KSTQ");
  const std::string ch = "SELECT * FROM CHANNEL WHERE SONDE = " + kstq + " AND CHANNELPHYSIC = ";
  EXPECT_EQ(Value(ch + "1", "HeaderDescription"), "Natural gamma");
  EXPECT_EQ(Value(ch + "2", "HeaderDescription"), "Changed B");
  EXPECT_EQ(Value(ch + "2", "Offset"), "-20");
  EXPECT_EQ(Value(ch + "2", "FilterType"), "2");
}

TEST_F(EditorTest, AFilterTypeTheListCannotShowIsKept) {
  const std::string kstq = SondeKey("KSTQ");
  const std::string ch = "SELECT * FROM CHANNEL WHERE SONDE = " + kstq + " AND CHANNELPHYSIC = 2";
  // Filter type 7 is not an entry in the list, so the list shows no selection. The parameter bar
  // still shows, and both values survive a save.
  Sql("UPDATE CHANNEL SET FilterType = 7, FilterParameter = 9 WHERE SONDE = " + kstq + " AND CHANNELPHYSIC = 2");
  OpenSheet s("KSTQ");
  s.sheet->SetActivePage(2);
  CSondeDBPage2* page = s.sheet->ChannelPage();
  page->Tree()->setCurrentItem(FindItem(page->Tree(), "Single point resistance"));
  EXPECT_EQ(page->FilterTypeList()->currentIndex(), -1);
  EXPECT_FALSE(page->FilterParameterBar()->isHidden());
  answer_ = qv::IDYES;
  page->NameEdit()->setText("Renamed");
  EXPECT_TRUE(page->OnKillActive());
  s.End(true);
  EXPECT_EQ(Value(ch, "HeaderDescription"), "Renamed");
  EXPECT_EQ(Value(ch, "FilterType"), "7");
  EXPECT_EQ(Value(ch, "FilterParameter"), "9");
}

TEST_F(EditorTest, FilterParameterArrowsStepByTwoWithinTheRange) {
  OpenSheet s("KSTQ");
  s.sheet->SetActivePage(2);
  CSondeDBPage2* page = s.sheet->ChannelPage();
  const struct {
    int start;
    QAbstractSlider::SliderAction action;
    int result;
  } cases[] = {{49, QAbstractSlider::SliderSingleStepSub, 51},
               {50, QAbstractSlider::SliderSingleStepSub, 50},
               {3, QAbstractSlider::SliderSingleStepAdd, 1},
               {2, QAbstractSlider::SliderSingleStepAdd, 2},
               {7, QAbstractSlider::SliderPageStepAdd, 7}};
  for (const auto& c : cases) {
    page->FilterParameterBar()->setValue(c.start);
    page->OnVScroll(c.action);
    EXPECT_EQ(page->FilterParameterBar()->value(), c.result) << c.start;
    EXPECT_EQ(page->FilterParameterText()->text().toInt(), c.result);
  }
  s.End(false);
}

}  // namespace
