// The new-log wizard driven offscreen on the shipped sonde database: page
// set-up per tool type, the checks and choices of both pages, and what the
// sheet hands over.
#include "app/ui/log_wizard.h"

#include <gtest/gtest.h>

#include <deque>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWindow>

#include "platform/docview/qtext.h"
#include "platform/files/log_name_lock.h"
#include "platform/text/codepage.h"
#include "tests/logdoc/newlog/fixture.h"
#include "tests/support/qt_app.h"

namespace {

using newlogtest::Write;

// Each test gets the Qt application before the base fixture sets up its folder.
class LogWizardTest : public newlogtest::ProgramFolderTest {
 protected:
  void SetUp() override {
    qvtest::App();
    ProgramFolderTest::SetUp();
  }
  // The wizard for a sonde, set up and on page 1.
  std::unique_ptr<CLogWizard> Open(const std::string& sonde) {
    // Prepare reads the current sonde global, so it is set before the wizard is made. prepared_
    // keeps Prepare's result, and the wizard is returned either way.
    g_strCurrentSonde = sonde;
    auto w = std::make_unique<CLogWizard>();
    prepared_ = w->Prepare();
    return w;
  }
  // The four log-way radios in page order. From these tests: index 1 is down (mode 12), 2 is by
  // time (mode 10), 3 is the televiewer's only way (mode 13), and index 0, the usual default,
  // gives mode 11.
  static std::vector<bool> Enabled(CLogWizardPage1* p) {
    std::vector<bool> v;
    for (int i = 0; i < 4; ++i) v.push_back(p->Radio(i)->isEnabled());
    return v;
  }
  static std::vector<bool> Checked(CLogWizardPage1* p) {
    std::vector<bool> v;
    for (int i = 0; i < 4; ++i) v.push_back(p->Radio(i)->isChecked());
    return v;
  }
  static std::vector<std::string> Items(QComboBox* c) {
    std::vector<std::string> v;
    for (int i = 0; i < c->count(); ++i) v.push_back(c->itemText(i).toStdString());
    return v;
  }
  bool prepared_ = false;
};

TEST_F(LogWizardTest, SixChannelSondeLogsUpIntoAFreeNameAndHandsOverItsSetUp) {
  // NEWLOG.LOG and NewLog1.log both count as taken despite their different case, so the first free
  // name offered is NEWLOG2.
  Write(folder_ + "/DATA/NEWLOG.LOG", "");
  Write(folder_ + "/DATA/NewLog1.log", "");
  auto w = Open("KSTQ");
  ASSERT_TRUE(prepared_);
  EXPECT_EQ(w->windowTitle().toStdString(), "Log Settings");
  EXPECT_EQ(w->ButtonWidget(qv::PropertySheet::OkButton)->text().toStdString(), "OK");
  EXPECT_EQ(w->ButtonWidget(qv::PropertySheet::CancelButton)->text().toStdString(), "Abort");
  EXPECT_TRUE(w->ButtonWidget(qv::PropertySheet::ApplyButton)->isHidden());
  EXPECT_TRUE(w->ButtonWidget(qv::PropertySheet::HelpButton)->isHidden());
  // The sheet has no close button; Abort is the way out.
  EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);

  CLogWizardPage1* p1 = w->Page1();
  EXPECT_EQ(p1->FileNameEdit()->text().toStdString(), "NEWLOG2");
  EXPECT_EQ(p1->findChild<QLabel*>("2198")->text().toStdString(), "metric");
  // A six-channel sonde gets every way except index 3, with index 0 checked, and CBL mode cannot
  // be chosen.
  EXPECT_EQ(Enabled(p1), (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(Checked(p1), (std::vector<bool>{true, false, false, false}));
  EXPECT_FALSE(p1->CblMode()->isEnabled());
  EXPECT_TRUE(boxes_.empty());

  // Down is chosen before page 2 is entered, so the hand-over shows mode 12.
  p1->Radio(1)->setChecked(true);
  ASSERT_TRUE(w->SetActivePage(1));
  ASSERT_TRUE(w->OnOK());
  const qv::LogWizardResult& r = w->m_Result;
  EXPECT_EQ(r.fileName, "NEWLOG2");
  EXPECT_EQ(r.dataFolder, folder_ + "/DATA/");
  EXPECT_EQ(r.sondeAbbreviation, "KSTQ");
  EXPECT_EQ(r.toolType, 1);
  EXPECT_EQ(r.logMode, 12);
  EXPECT_EQ(r.depthScaleIndex, 3);
  EXPECT_EQ(r.sondePowerLoaded, 1);
  EXPECT_EQ(r.sondePower.voltage, 120);
  EXPECT_EQ(r.sondePower.currentLimit, 80);
  EXPECT_EQ(r.sondePower.polarity, 165);
  EXPECT_EQ(r.channels[0].shortTitle, "GAM");
  EXPECT_EQ(r.channels[0].unit, "API");
  EXPECT_EQ(r.channels[0].physicalChannel, 1);
  // Slot 6 lies beyond the six channels, so it has no physical channel (-1).
  EXPECT_EQ(r.channels[6].physicalChannel, -1);
  EXPECT_FALSE(r.curves.empty());
  EXPECT_FALSE(r.tracks.empty());
  EXPECT_EQ(r.reserved[0] + r.reserved[1] + r.reserved[2], 0);
  EXPECT_EQ(r.reservedFlag, 1);
  EXPECT_EQ(r.calibrationOn + r.userFunctionOn + r.printerOutput, 0);
  EXPECT_EQ(r.userFunctionPath, "");
}

TEST_F(LogWizardTest, FullWaveSonicOfComStd3IsLoggedAsCementBond) {
  // With ComStd 3, FWSS is logged as cement bond: CBL mode is checked and locked, and the tool
  // type is 5.
  Sql("UPDATE SONDE SET ComStd = 3 WHERE Abbreviation = 'FWSS'");
  auto w = Open("FWSS");
  ASSERT_TRUE(prepared_);
  EXPECT_TRUE(w->Page1()->CblMode()->isChecked());
  EXPECT_FALSE(w->Page1()->CblMode()->isEnabled());
  ASSERT_TRUE(w->SetActivePage(1));
  EXPECT_EQ(w->m_Result.toolType, 5);
  // Leaving page 2 and entering it again must keep tool type 5.
  ASSERT_TRUE(w->SetActivePage(0));
  ASSERT_TRUE(w->SetActivePage(1));
  EXPECT_EQ(w->m_Result.toolType, 5);
}

TEST_F(LogWizardTest, FullWaveSonicOfAnotherComStdStaysFullWaveAndCannotLogDown) {
  auto w = Open("FWSS");
  ASSERT_TRUE(prepared_);
  EXPECT_FALSE(w->Page1()->CblMode()->isChecked());
  EXPECT_TRUE(w->Page1()->CblMode()->isEnabled());
  // A full-wave tool that is not cement bond loses down and the asynchronous way, and hands over
  // tool type 4, mode 11.
  EXPECT_EQ(Enabled(w->Page1()), (std::vector<bool>{true, false, true, false}));
  ASSERT_TRUE(w->OnOK());
  EXPECT_EQ(w->m_Result.toolType, 4);
  EXPECT_EQ(w->m_Result.logMode, 11);
}

TEST_F(LogWizardTest, TeleviewerLogsOnlyAsynchronouslyWithoutDepthScaleOrProcessing) {
  auto w = Open("BTVS");
  ASSERT_TRUE(prepared_);
  // The televiewer's only way is already checked. Page 2 selects no depth scale and disables every
  // processing control, yet the hand-over gives scale index 0.
  EXPECT_EQ(Enabled(w->Page1()), (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(Checked(w->Page1()), (std::vector<bool>{false, false, false, true}));
  ASSERT_TRUE(w->SetActivePage(1));
  CLogWizardPage2* p2 = w->Page2();
  EXPECT_EQ(w->m_Result.logMode, 13);
  EXPECT_EQ(p2->DepthScale()->currentIndex(), -1);
  EXPECT_FALSE(p2->DepthScale()->isEnabled());
  for (QWidget* c : std::initializer_list<QWidget*>{p2->CalibrationCheck(), p2->BrowseButton(), p2->FilterType(),
                                                    p2->WidthSpin(), p2->UserFunctionCheck(), p2->FunctionList()})
    EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
  ASSERT_TRUE(w->OnOK());
  EXPECT_EQ(w->m_Result.depthScaleIndex, 0);
}

// "Printer Output" is offered only where the log draws a chart on the
// recorder: the sonic log has none, so it is neither offered nor handed over.
TEST_F(LogWizardTest, PrinterOutputOnlyWhereTheLogDrawsAChart) {
  // Of these sondes, only SONQ's log offers no printer output.
  const struct {
    const char* sonde;
    bool offered;
  } cases[] = {{"SONQ", false}, {"KSTQ", true}, {"TWCH", true}, {"BTVS", true}, {"CBLS", true}, {"FWSS", true}};
  for (const auto& c : cases) {
    auto w = Open(c.sonde);
    ASSERT_TRUE(prepared_) << c.sonde;
    ASSERT_TRUE(w->SetActivePage(1)) << c.sonde;
    QCheckBox* printer = w->Page2()->PrinterCheck();
    EXPECT_EQ(printer->isEnabled(), c.offered) << c.sonde;
    // The click is made in every case; the hand-over must still show printer output exactly where
    // it was offered.
    printer->click();  // what a click can do
    ASSERT_TRUE(w->OnOK()) << c.sonde;
    EXPECT_EQ(w->m_Result.printerOutput != 0, c.offered) << c.sonde;
  }
}

TEST_F(LogWizardTest, TimeModeHasNoDepthScale) {
  auto w = Open("KSTQ");
  // Time mode is chosen on page 1; page 2 then shows no depth scale, and OnOK hands over index 0.
  w->Page1()->Radio(2)->setChecked(true);
  ASSERT_TRUE(w->OnOK());
  ASSERT_TRUE(w->SetActivePage(1));
  EXPECT_EQ(w->m_Result.logMode, 10);
  EXPECT_EQ(w->Page2()->DepthScale()->currentIndex(), -1);
  ASSERT_TRUE(w->OnOK());
  EXPECT_EQ(w->m_Result.depthScaleIndex, 0);
}

TEST_F(LogWizardTest, NoCurrentOrUnknownSondeEndsTheSheetAsCancelled) {
  // An empty sonde name and one the database lacks both fail Prepare; Run then returns Cancel
  // after a stop box.
  for (const char* sonde : {"", "GONE"}) {
    boxes_.clear();
    auto w = Open(sonde);
    EXPECT_FALSE(prepared_) << sonde;
    EXPECT_EQ(w->Run(), qv::IDCANCEL) << sonde;
    ASSERT_FALSE(boxes_.empty()) << sonde;
    EXPECT_EQ(boxes_[0].text, "Sonde type not supported!");
    EXPECT_EQ(boxes_[0].flags, unsigned(qv::MB_OK | qv::MB_ICONSTOP));
  }
}

TEST_F(LogWizardTest, MissingSondePowerIsReportedAndHandedOverAsNotLoaded) {
  // Without the power row, a box reports it, the button named 1036 is disabled, and the power goes
  // over as not loaded with zero voltage.
  g_strSondeSerialNo = "999";  // no such row: the type comes by name, the power by name and number
  auto w = Open("KSTQ");
  ASSERT_TRUE(prepared_);
  EXPECT_EQ(BoxTexts().back(), "Could not load tool parameters!");
  EXPECT_FALSE(w->Page1()->findChild<QPushButton*>("1036")->isEnabled());
  ASSERT_TRUE(w->OnOK());
  EXPECT_EQ(w->m_Result.sondePowerLoaded, 0);
  EXPECT_EQ(w->m_Result.sondePower.voltage, 0);
}

TEST_F(LogWizardTest, FileNameCheckAsksBeforeOverwritingAndBrowseTakesFolderAndTitle) {
  auto w = Open("KSTQ");
  CLogWizardPage1* p1 = w->Page1();
  Write(folder_ + "/DATA/well7.log", "");
  Write(folder_ + "/DATA/well8.log", "");
  // Yes keeps WELL7, and that name is not asked about again. No on WELL8 makes the name free by
  // appending 1.
  p1->FileNameEdit()->setText("WELL7");
  answer_ = qv::IDYES;
  p1->OnKillFocusFileName();
  EXPECT_EQ(p1->FileNameEdit()->text().toStdString(), "WELL7");
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "A log file with this name already exists. Do you want to overwrite the existing file?");
  EXPECT_EQ(boxes_[0].flags, unsigned(qv::MB_YESNO | qv::MB_ICONQUESTION));
  p1->OnKillFocusFileName();
  EXPECT_EQ(boxes_.size(), 1u) << "a name the user chose to overwrite is not asked about again";
  p1->FileNameEdit()->setText("WELL8");
  answer_ = qv::IDNO;
  p1->OnKillFocusFileName();
  EXPECT_EQ(p1->FileNameEdit()->text().toStdString(), "WELL81");
  // FRESH has no file, so no box: two boxes in all, one each for WELL7 and WELL8.
  p1->FileNameEdit()->setText("FRESH");
  p1->OnKillFocusFileName();
  EXPECT_EQ(boxes_.size(), 2u);

  // Browse opens a save dialog in the data folder with LOG as default extension. The chosen path
  // splits into folder and title, and the dot in site.2 is not taken as the extension.
  dialogAnswer_ = "/logs/site.2/RUN7.LOG";
  p1->OnBrowse();
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_FALSE(dialogs_[0].open);
  EXPECT_EQ(dialogs_[0].initialFolder, folder_ + "/DATA/");
  EXPECT_EQ(dialogs_[0].defaultExt, "LOG");
  ASSERT_TRUE(w->OnOK());
  EXPECT_EQ(w->m_Result.dataFolder, "/logs/site.2/");
  EXPECT_EQ(w->m_Result.fileName, "RUN7");
}

// A log another program holds is said so before anything is asked about its
// name, the question whether to record over it never comes: typed, the name
// is made free as after No; chosen with Browse, whose dialog asks nothing
// itself, the dialog comes again. A free log's name chosen with Browse is
// asked about once, by the page's own question, and No brings the dialog
// back too; the log's name counts whatever extension was typed.
TEST_F(LogWizardTest, ANameAnotherProgramHoldsIsToldBeforeTheQuestionTypedOrBrowsed) {
  auto w = Open("KSTQ");
  CLogWizardPage1* p1 = w->Page1();
  const std::string data = folder_ + "/DATA/";
  Write(data + "LIVE.LOG", "");
  Write(data + "OLD.LGX", "");
  qv::LogNameLock other;
  // The lock on LIVE. makes LIVE.LOG a log held elsewhere; inUse is the text the page shows for
  // that path.
  ASSERT_TRUE(other.Take(data + "LIVE."));
  const std::string inUse = qv::LogInUseText(data + "LIVE.LOG");
  const std::string overwrite = "A log file with this name already exists. Do you want to overwrite the existing file?";

  // Typed, LIVE gets only the in-use box and no overwrite question, though Yes is ready, and the
  // name becomes LIVE1.
  answer_ = qv::IDYES;
  p1->FileNameEdit()->setText("LIVE");
  p1->OnKillFocusFileName();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{inUse});
  EXPECT_EQ(p1->FileNameEdit()->text().toStdString(), "LIVE1");

  // The dialog returns, in turn, the held log, OLD.txt and OLD.LOG, then an empty path if a fourth
  // dialog came.
  std::deque<std::string> chosen{data + "LIVE.LOG", data + "OLD.txt", data + "OLD.LOG", ""};
  qv::SetFileDialogHandler([&](const qv::FileDialogRequest& r) {
    dialogs_.push_back(r);
    std::string next = chosen.front();
    chosen.pop_front();
    return next;
  });
  // OK closes the in-use box. No refuses OLD.txt, which counts as the existing log OLD because
  // OLD.LGX is there. Yes accepts OLD.LOG.
  std::deque<int> answers{qv::IDOK, qv::IDNO, qv::IDYES};
  qv::SetMessageBoxHandler([&](const qv::MessageBoxRequest& r) {
    boxes_.push_back(r);
    const int a = answers.front();
    answers.pop_front();
    return a;
  });
  boxes_.clear();
  p1->OnBrowse();
  // The in-use box comes first, then the page's question once for each OLD choice; each refusal
  // brings the dialog back.
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{inUse, overwrite, overwrite}));
  ASSERT_EQ(dialogs_.size(), 3u) << "the dialog again after the refusal and after No";
  for (const auto& d : dialogs_) EXPECT_FALSE(d.asksReplace) << "the dialog itself asks nothing";
  EXPECT_EQ(p1->FileNameEdit()->text().toStdString(), "OLD");
  ASSERT_TRUE(w->OnOK());
  EXPECT_EQ(w->m_Result.fileName, "OLD");
  EXPECT_TRUE(w->m_Result.overwriteExisting) << "the user said Yes to recording over OLD";
}

// Leaving the name edit asks once: the box that opens takes the focus from
// the wizard's window, and the edit's focus events meanwhile (the window
// deactivated, or any other) ask nothing more.
TEST_F(LogWizardTest, AnExistingNameIsAskedAboutOnceNotInStackedBoxes) {
  auto w = Open("KSTQ");
  CLogWizardPage1* p1 = w->Page1();
  Write(folder_ + "/DATA/well7.log", "");
  // Both a deactivated window and any other focus loss are tried while the first box is up.
  for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::OtherFocusReason}) {
    SCOPED_TRACE(reason);
    boxes_.clear();
    p1->FileNameEdit()->setText("WELL7");
    // open counts the boxes being shown at once, and most keeps its peak; a box opened inside
    // another would make it 2.
    int open = 0, most = 0;
    auto previous = qv::SetMessageBoxHandler([&](const qv::MessageBoxRequest& r) {
      boxes_.push_back(r);
      most = std::max(most, ++open);
      // What the window system does while the (first) box comes up.
      if (boxes_.size() == 1) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QApplication::sendEvent(p1->FileNameEdit(), &out);
      }
      --open;
      return qv::IDNO;
    });
    // The tab away from the edit starts the one question; No makes the name free as WELL71.
    QFocusEvent left(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(p1->FileNameEdit(), &left);
    qv::SetMessageBoxHandler(previous);
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(most, 1);
    EXPECT_EQ(p1->FileNameEdit()->text().toStdString(), "WELL71");
  }
}

// A name typed in either locale's script, under either, names the log's files
// as the file system spells it (UTF-8); a name no log's files can carry is
// refused, with its reason, and the page is not left.
TEST_F(LogWizardTest, TheNameTypedIsTheFileSystemsAndANameNoLogCanHaveIsRefusedWithItsReason) {
  // Each case sets the file code page and types a name. It expects either the UTF-8 name handed
  // over with no box, or one refusal box with OnOK returning false.
  struct Case {
    int codePage;
    QString typed;
    std::string fileName;  // as handed over; empty: refused
    QString box;           // the refusal's box, as the user reads it
  };
  const Case cases[] = {
      {qv::kCodePageWestern, QStringLiteral("BOHR \u00FC"), "BOHR \xC3\xBC", {}},
      {qv::kCodePageJapanese, QStringLiteral("\u30ED\u30B0JA"), "\xE3\x83\xAD\xE3\x82\xB0JA", {}},
      // The other locale's script: the headers that name the log hold it all the same.
      {qv::kCodePageWestern, QStringLiteral("\u30ED\u30B0JA"), "\xE3\x83\xAD\xE3\x82\xB0JA", {}},
      {qv::kCodePageJapanese, QStringLiteral("BOHR \u00FC"), "BOHR \xC3\xBC", {}},
      {qv::kCodePageWestern, QString(), {}, QStringLiteral("Please enter a name for the log file.")},
      {qv::kCodePageWestern,
       QStringLiteral("RUN/7:A"),
       {},
       QStringLiteral("A file name cannot hold these characters: /:\nPlease replace them.")},
      {qv::kCodePageWestern,
       QStringLiteral("RUN\\7"),
       {},
       QStringLiteral("A file name cannot hold these characters: \\\nPlease replace them.")},
      {qv::kCodePageWestern,
       QStringLiteral(".RUN7"),
       {},
       QStringLiteral("A log file name cannot begin with a dot: the file dialogs would not list the log.")},
      // The longest name the box says fits, and one character more.
      {qv::kCodePageJapanese, QString(63, QChar(0x30ED)), QString(63, QChar(0x30ED)).toStdString(), {}},
      {qv::kCodePageJapanese,
       QString(64, QChar(0x30ED)),
       {},
       QStringLiteral("This name is too long for a file name: it takes 192 bytes, and a log's name may take 191 bytes. "
                      "That is 191 letters or digits without accents, 95 accented letters or 63 Japanese characters. "
                      "Please shorten it.")},
  };
  // Each U+30ED takes 3 bytes in UTF-8: 63 of them take 189 bytes and fit the 191-byte limit,
  // while 64 take 192 and are refused with that count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    qv::SetFileCodePage(c.codePage);
    boxes_.clear();
    auto w = Open("KSTQ");
    w->Page1()->FileNameEdit()->setText(c.typed);
    EXPECT_EQ(w->OnOK(), !c.fileName.empty());
    if (!c.fileName.empty()) {
      EXPECT_EQ(w->m_Result.fileName, c.fileName);
      EXPECT_TRUE(boxes_.empty());
    } else {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(qv::QStr(boxes_[0].text), c.box);
    }
  }
  // The code page is process-wide, so it is set back to Western.
  qv::SetFileCodePage(qv::kCodePageWestern);
}

// The name of an existing log typed and "Down" clicked at once: the question
// about the name comes once the click is done (a box open under the pressed
// button would take its release), and the click still chooses the way.
TEST_F(LogWizardTest, TheOverwriteQuestionLeavesTheClickThatLeftTheNameItsButton) {
  Write(folder_ + "/DATA/WELL7.LOG", "");
  auto w = Open("KSTQ");
  // The wizard must be shown and active for real mouse events to reach the radio; the wait is
  // bounded at 60 s.
  w->show();
  QApplication::setActiveWindow(w.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get(), 60000));
  CLogWizardPage1* p1 = w->Page1();
  p1->FileNameEdit()->setFocus();
  p1->FileNameEdit()->setText("WELL7");
  QRadioButton* down = p1->Radio(1);
  QWindow* window = w->windowHandle();
  QStyleOptionButton button;
  button.initFrom(down);
  // Press and release land on the centre of Down's indicator, mapped into the wizard's
  // coordinates.
  const QPoint at =
      down->mapTo(w.get(), down->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &button, down).center());
  bool released = false;
  // The release is sent while an application-modal widget is open. If the question came during the
  // press, the box would take that release instead of Down.
  auto previous = qv::SetMessageBoxHandler([&](const qv::MessageBoxRequest& r) {
    boxes_.push_back(r);
    // The box holds every other window while it is open; the user lets go
    // of the mouse button meanwhile.
    QWidget box;
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    // released keeps the release to one, whether the handler or the code after the press sends it.
    if (!released) QTest::mouseRelease(window, Qt::LeftButton, {}, at);
    released = true;
    box.close();
    return qv::IDYES;
  });
  QTest::mousePress(window, Qt::LeftButton, {}, at);
  if (!released) QTest::mouseRelease(window, Qt::LeftButton, {}, at);
  released = true;
  // The question comes only once the click is done, so the test spins until the box appears.
  EXPECT_TRUE(qvtest::SpinUntil([this] { return !boxes_.empty(); }));
  qv::SetMessageBoxHandler(previous);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text, "A log file with this name already exists. Do you want to overwrite the existing file?");
  // Down is checked, so the release reached its button. OnOK asks nothing more and hands over Down
  // with overwriting.
  EXPECT_TRUE(down->isChecked());
  ASSERT_TRUE(w->OnOK());
  EXPECT_EQ(boxes_.size(), 1u) << "the answer stands";
  EXPECT_EQ(w->m_Result.logMode, qv::kLogModeDown);
  EXPECT_TRUE(w->m_Result.overwriteExisting);
  w->hide();
}

TEST_F(LogWizardTest, CalibrationFileOfTheDatabaseStaysUnlessAnotherIsChosen) {
  // The database names the file in lower case while the file on disk is KSTQ1001.cal. The page
  // shows KSTQ1001, and the path handed over is spelled as on disk.
  Sql("UPDATE SONDE SET CALIBFILE = 'kstq1001' WHERE Abbreviation = 'KSTQ'");
  Write(folder_ + "/Calibration/KSTQ1001.cal", "[General]\r\nSonde=KSTQ\r\n");
  auto w = Open("KSTQ");
  ASSERT_TRUE(w->SetActivePage(1));
  CLogWizardPage2* p2 = w->Page2();
  EXPECT_EQ(p2->CoefficientFile()->text().toStdString(), "KSTQ1001");
  // The database's file is shown read-only; Browse is enabled only after calibration is checked.
  EXPECT_TRUE(p2->CoefficientFile()->isReadOnly());
  EXPECT_FALSE(p2->BrowseButton()->isEnabled());
  p2->CalibrationCheck()->click();
  EXPECT_TRUE(p2->BrowseButton()->isEnabled());
  ASSERT_TRUE(w->OnOK());
  EXPECT_EQ(w->m_Result.calibrationOn, 1);
  EXPECT_EQ(w->m_Result.calibrationFile, folder_ + "/Calibration/KSTQ1001.cal");

  // A chosen file replaces the database's. The dialog lists .cal files in the Calibration folder
  // and requires an existing file.
  dialogAnswer_ = folder_ + "/Calibration/Other.cal";
  p2->OnBrowseCalibration();
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0].filter, "Calibration File (*.cal)|*.cal||");
  EXPECT_EQ(dialogs_[0].initialFolder, folder_ + "/Calibration");
  EXPECT_TRUE(dialogs_[0].mustExist);
  EXPECT_EQ(p2->CoefficientFile()->text().toStdString(), "Other");
  ASSERT_TRUE(w->OnOK());
  EXPECT_EQ(w->m_Result.calibrationFile, folder_ + "/Calibration/Other.cal");
}

TEST_F(LogWizardTest, SondeWithoutCalibrationFileHandsOverNone) {
  // With no file in the database, both the page and the hand-over are empty.
  Sql("UPDATE SONDE SET CALIBFILE = '' WHERE Abbreviation = 'KSTQ'");
  auto w = Open("KSTQ");
  ASSERT_TRUE(w->SetActivePage(1));
  EXPECT_EQ(w->Page2()->CoefficientFile()->text().toStdString(), "");
  ASSERT_TRUE(w->OnOK());
  EXPECT_EQ(w->m_Result.calibrationFile, "");
}

TEST_F(LogWizardTest, UserFunctionReplacesTheCurvesUntilItIsClearedOrThePageRevisited) {
  const std::string uf = folder_ + "/Userfunction/";
  Write(uf + "KSTQ.ini",
        "[General]\r\nIdent=QUORVANTA\r\nUPName=Porosity\r\n\r\n"
        "[Channel0]\r\nTitle=Porosity\r\nTitleShort=POR\r\nUnit=%\r\nPhysicalCh=1\r\n\r\n");
  Write(uf + "KSTQ.SO", "");
  Write(uf + "KSTQ2.INI", "[General]\r\nIdent=QUORVANTA\r\nUPName=\r\n");
  Write(uf + "kstq2.dll", "");
  auto w = Open("KSTQ");
  ASSERT_TRUE(w->SetActivePage(1));
  CLogWizardPage2* p2 = w->Page2();
  // The sonde's own curve count, for comparison after the function is switched off.
  const size_t sondeCurves = w->m_Result.curves.size();
  EXPECT_EQ(Items(p2->FunctionList()), (std::vector<std::string>{"Porosity", "???"}));
  EXPECT_EQ(w->m_UserFunctionPaths, (std::vector<std::string>{uf + "KSTQ.SO", uf + "kstq2.dll"}));
  EXPECT_TRUE(p2->UserFunctionCheck()->isEnabled());
  EXPECT_FALSE(p2->UserFunctionCheck()->isChecked());

  // Checking the function replaces the sonde's curves with its channels: one POR curve for
  // Porosity, none for the second function.
  p2->UserFunctionCheck()->click();
  ASSERT_EQ(w->m_Result.curves.size(), 1u);
  EXPECT_EQ(w->m_Result.curves[0]->shortTitle, "POR");
  EXPECT_EQ(w->m_Result.userFunctionPath, uf + "KSTQ.SO");
  p2->FunctionList()->setCurrentIndex(1);
  p2->OnFunctionSelected();
  EXPECT_EQ(w->m_Result.userFunctionPath, uf + "kstq2.dll");
  EXPECT_TRUE(w->m_Result.curves.empty());
  // Unchecking brings back the sonde's curves.
  p2->UserFunctionCheck()->click();
  EXPECT_EQ(w->m_Result.curves.size(), sondeCurves);

  // The function is checked again, then page 2 is left and re-entered: the function is cleared,
  // the sonde's curves return, and OnOK hands over userFunctionOn 0.
  p2->UserFunctionCheck()->click();
  ASSERT_TRUE(w->SetActivePage(0));
  ASSERT_TRUE(w->SetActivePage(1));
  EXPECT_FALSE(p2->UserFunctionCheck()->isChecked());
  EXPECT_EQ(w->m_Result.curves.size(), sondeCurves);
  ASSERT_TRUE(w->OnOK());
  EXPECT_EQ(w->m_Result.userFunctionOn, 0);
}

TEST_F(LogWizardTest, UserFunctionOnWithoutSelectionBeepsAndClears) {
  Write(folder_ + "/Userfunction/KSTQ.INI", "[General]\r\nIdent=QUORVANTA\r\nUPName=Only\r\n");
  Write(folder_ + "/Userfunction/KSTQ.DLL", "");
  auto w = Open("KSTQ");
  ASSERT_TRUE(w->SetActivePage(1));
  CLogWizardPage2* p2 = w->Page2();
  // With no function selected, checking the box beeps once and leaves it unchecked.
  p2->FunctionList()->setCurrentIndex(-1);
  p2->UserFunctionCheck()->click();
  EXPECT_EQ(beeps_, 1);
  EXPECT_FALSE(p2->UserFunctionCheck()->isChecked());
}

TEST_F(LogWizardTest, ToolsWithoutUserFunctionsOfferNone) {
  // CBLS has an INI and a library here, yet neither CBLS nor KSTQ, which has none, enables the
  // controls or lists a function.
  Write(folder_ + "/Userfunction/CBLS.INI", "[General]\r\nIdent=QUORVANTA\r\nUPName=Bond\r\n");
  Write(folder_ + "/Userfunction/CBLS.so", "");
  for (const char* sonde : {"CBLS", "KSTQ"}) {
    auto w = Open(sonde);
    ASSERT_TRUE(w->SetActivePage(1));
    EXPECT_FALSE(w->Page2()->UserFunctionCheck()->isEnabled()) << sonde;
    EXPECT_FALSE(w->Page2()->FunctionList()->isEnabled()) << sonde;
    EXPECT_EQ(w->Page2()->FunctionList()->count(), 0) << sonde;
  }
}

// TWCH has twelve channels. A spin value w stands for width 2w+1, so 25 shows 51. Type and width
// are stored for the channel being left when the channel spin moves.
TEST_F(LogWizardTest, FiltersPerPhysicalChannel) {
  auto w = Open("TWCH");
  ASSERT_TRUE(w->SetActivePage(1));
  CLogWizardPage2* p2 = w->Page2();
  EXPECT_EQ(p2->ChannelSpin()->maximum(), 12);
  EXPECT_EQ(Items(p2->FilterType()),
            (std::vector<std::string>{"None", "Moving Average", "Median Filter", "Combined Filter"}));
  p2->WidthSpin()->setValue(25);
  EXPECT_EQ(p2->WidthNumber()->text().toStdString(), "51");
  p2->FilterType()->setCurrentIndex(2);
  p2->ChannelSpin()->setValue(12);
  EXPECT_EQ(p2->ChannelNumber()->text().toStdString(), "12");
  EXPECT_EQ(w->m_Result.filters[0].FilterWidth, 51);
  EXPECT_EQ(w->m_Result.filters[0].FilterType, 2);
  // Channel 2's stored width 1 shows as spin 0 and "1", and channel 12, left at spin 3, now holds
  // width 7.
  w->m_Result.filters[1].FilterWidth = 1;
  w->m_Result.filters[1].FilterType = 3;
  p2->WidthSpin()->setValue(3);
  p2->ChannelSpin()->setValue(2);
  EXPECT_EQ(p2->WidthSpin()->value(), 0);
  EXPECT_EQ(p2->WidthNumber()->text().toStdString(), "1");
  EXPECT_EQ(p2->FilterType()->currentIndex(), 3);
  EXPECT_EQ(w->m_Result.filters[11].FilterWidth, 7);
  // Spin 4 on channel 2 is stored as width 9 on leaving. Channel 3's type 4 has no entry, so the
  // list selects nothing, and OnOK keeps 4.
  p2->WidthSpin()->setValue(4);
  w->m_Result.filters[2].FilterType = 4;  // a kind the list does not offer
  p2->ChannelSpin()->setValue(3);
  EXPECT_EQ(w->m_Result.filters[1].FilterWidth, 9);
  EXPECT_EQ(p2->FilterType()->currentIndex(), -1);
  ASSERT_TRUE(w->OnOK());
  EXPECT_EQ(w->m_Result.filters[2].FilterType, 4);

  // A six-channel sonde's channel spin stops at 6.
  auto six = Open("KSTQ");
  ASSERT_TRUE(six->SetActivePage(1));
  EXPECT_EQ(six->Page2()->ChannelSpin()->maximum(), 6);
}

TEST_F(LogWizardTest, ImperialUnitsOfferTheFeetScales) {
  // Imperial units make the default scale index 1 and offer five feet scales; index 4, once
  // chosen, is handed over unchanged.
  g_nDepthUnits = 1;
  auto w = Open("KSTQ");
  EXPECT_EQ(w->m_Result.depthScaleIndex, 1);
  EXPECT_EQ(w->Page1()->findChild<QLabel*>("2198")->text().toStdString(), "imperial");
  ASSERT_TRUE(w->SetActivePage(1));
  EXPECT_EQ(Items(w->Page2()->DepthScale()), (std::vector<std::string>{"1:60", "1:120", "1:240", "1:600", "1:1200"}));
  EXPECT_EQ(w->Page2()->DepthScale()->currentIndex(), 1);
  w->Page2()->DepthScale()->setCurrentIndex(4);
  ASSERT_TRUE(w->OnOK());
  EXPECT_EQ(w->m_Result.depthScaleIndex, 4);
}

}  // namespace
