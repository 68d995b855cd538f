// The free-pipe gate dialogs driven offscreen: their ranges, the pipe-size
// dialog that Escape does not close, and the settings dialog's OK, Cancel and
// "Set Default".
#include "tools/cementbond/fpg_dialogs.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/text/msgbox.h"
#include "tests/support/qt_app.h"
#include "tests/tools/waveform/waveform_test_support.h"

namespace {

// Types the value as decimal text into the edit; the dialogs check the text only when OK is
// pressed.
void SetText(QLineEdit* edit, int value) {
  edit->setText(QString::number(value));
}

// Each case starts from the same values, puts one field out of or at its range and presses Escape,
// then OK. The cases pin the ranges: pipe diameter 10 to 1000, short spacing 0 to 2000, long
// spacing up to 4000 with -1 refused. A refused value keeps the dialog open and shows a message
// box.
TEST(PipeSizeDialog, RangesAndNoWayOutButOK) {
  qvtest::App();
  struct Case {
    int id, value;
    bool closes;
  } cases[] = {
      {CPipeSize::kIdPipeDiameter, 10, true},   {CPipeSize::kIdPipeDiameter, 9, false},
      {CPipeSize::kIdPipeDiameter, 1000, true}, {CPipeSize::kIdPipeDiameter, 1001, false},
      {CPipeSize::kIdSondeDiameter, 9, false},  {CPipeSize::kIdSondeDiameter, 1000, true},
      {CPipeSize::kIdShortSpacing, 0, true},    {CPipeSize::kIdShortSpacing, 2001, false},
      {CPipeSize::kIdShortSpacing, 2000, true}, {CPipeSize::kIdLongSpacing, 4000, true},
      {CPipeSize::kIdLongSpacing, 4001, false}, {CPipeSize::kIdLongSpacing, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " = " + std::to_string(c.value));
    // A new recorder for each case, so only this case's boxes are checked.
    qv::MessageRecorder boxes;
    CPipeSize dlg;
    dlg.m_nPipeDiameter = 80;
    dlg.m_nSondeDiameter = 60;
    dlg.m_nShortSpacing = 915;
    dlg.m_nLongSpacing = 1525;
    dlg.show();
    // Waits until the dialog is shown, so the Escape key reaches a visible window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    SetText(dlg.Edit(c.id), c.value);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible()) << "Escape does not close it";
    // The button named "1" acts as OK here and "2" as Cancel.
    dlg.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(!dlg.isVisible(), c.closes);
    EXPECT_EQ(boxes.Shown().empty(), c.closes);
  }
  // A new dialog is checked for a Cancel button, because the loop's dialogs may already be closed.
  CPipeSize dlg;
  EXPECT_EQ(dlg.findChild<QPushButton*>("2"), nullptr) << "no Cancel button";
  EXPECT_EQ(dlg.windowTitle(), "Free Pipe Gate Calculation");
}

// Ask runs the dialog modally and does not return until it closes. So the zero-delay timer makes
// the edit from inside the modal loop. It sets pipe diameter 120 and presses OK, and the other
// values come back unchanged.
TEST(PipeSizeDialog, TheServiceAsksModally) {
  qvtest::App();
  qv::PipeSizeValues values{80, 60, 1525, 915};
  QTimer::singleShot(0, [] {
    auto* dlg = qobject_cast<CPipeSize*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    SetText(dlg->Edit(CPipeSize::kIdPipeDiameter), 120);
    dlg->findChild<QPushButton*>("1")->click();
  });
  PipeSizeDialogService().Ask(values);
  EXPECT_EQ(values.pipeDiameter, 120);
  EXPECT_EQ(values.shortSpacing, 915);
}

// The gates are set as start and end: near 201 to 233 and far 315 to 347, each 32 wide. The fake
// view counts redraws.
class FpgDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::App();
    doc.SetView(&view);
    doc.SetPipeSizeService(&pipe);
    doc.SetGates(FreePipeGate{80, 60, 915, 201, 233}, FreePipeGate{80, 60, 1525, 315, 347});
  }
  qv::CCBLDocument doc;
  waveformtest::FakeView view;
  waveformtest::PipeSizeAnswer pipe;
};

// Width is shown as end minus start: 233 - 201 = 32.
TEST_F(FpgDialogTest, ShowsTheGatesAsPositionAndWidth) {
  CFPGDialog dlg(&doc);
  dlg.show();
  EXPECT_EQ(dlg.Edit(CFPGDialog::kIdNearPosition)->text(), "201");
  EXPECT_EQ(dlg.Edit(CFPGDialog::kIdNearWidth)->text(), "32");
  EXPECT_EQ(dlg.Edit(CFPGDialog::kIdFarPosition)->text(), "315");
  EXPECT_EQ(dlg.Edit(CFPGDialog::kIdFarWidth)->text(), "32");
  EXPECT_EQ(dlg.windowTitle(), "Free Pipe Gate Settings");
}

// An accepted OK redraws once and moves a gate's start while keeping its width. For example, near
// position 1000 gives 1000 to 1032. A refused value leaves the gates as they were.
TEST_F(FpgDialogTest, RangesOkAndCancel) {
  struct Case {
    int id, value;
    bool accepted;
  } cases[] = {{CFPGDialog::kIdNearPosition, 0, true},     {CFPGDialog::kIdNearPosition, 1000, true},
               {CFPGDialog::kIdNearPosition, 1001, false}, {CFPGDialog::kIdNearWidth, -1, false},
               {CFPGDialog::kIdFarPosition, 400, true},    {CFPGDialog::kIdFarWidth, 1001, false},
               {CFPGDialog::kIdFarWidth, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " = " + std::to_string(c.value));
    qv::MessageRecorder boxes;
    // Resets the gates so each case starts from 201 and 315.
    doc.SetGates(FreePipeGate{80, 60, 915, 201, 233}, FreePipeGate{80, 60, 1525, 315, 347});
    const int redraws = view.redraws;
    CFPGDialog dlg(&doc);
    dlg.show();
    SetText(dlg.Edit(c.id), c.value);
    dlg.findChild<QPushButton*>("1")->click();
    EXPECT_EQ(!dlg.isVisible(), c.accepted);
    const FreePipeGate n = doc.NearGate(), f = doc.FarGate();
    if (c.accepted) {
      EXPECT_EQ(view.redraws, redraws + 1);
      const int nearStart = c.id == CFPGDialog::kIdNearPosition ? c.value : 201;
      const int farStart = c.id == CFPGDialog::kIdFarPosition ? c.value : 315;
      EXPECT_EQ(n.GateStart, nearStart);
      EXPECT_EQ(f.GateStart, farStart);
      EXPECT_EQ(f.GateEnd, farStart + (c.id == CFPGDialog::kIdFarWidth ? c.value : 32));
      EXPECT_EQ(n.GateEnd, nearStart + 32);
    } else {
      EXPECT_EQ(n.GateStart, 201);
      EXPECT_EQ(f.GateEnd, 347);
      // Closes the dialog that the refused value left open.
      dlg.findChild<QPushButton*>("2")->click();
    }
  }
  // Cancel changes nothing.
  CFPGDialog dlg(&doc);
  dlg.show();
  SetText(dlg.Edit(CFPGDialog::kIdNearPosition), 500);
  dlg.findChild<QPushButton*>("2")->click();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(doc.NearGate().GateStart, 201);
}

// Set Default asks the pipe-size service once and stores the new gates in the document at once. So
// Cancel afterwards does not undo them: the far gate becomes 237 to 269, still 32 wide.
TEST_F(FpgDialogTest, SetDefaultThenCancelKeepsTheNewGates) {
  doc.Setup().sondeAbbreviation = "dulm";
  CFPGDialog dlg(&doc);
  dlg.show();
  dlg.findChild<QPushButton*>(QString::number(CFPGDialog::kIdSetDefault))->click();
  EXPECT_EQ(pipe.asked, 1);
  EXPECT_EQ(dlg.Edit(CFPGDialog::kIdNearPosition)->text(), "162");
  EXPECT_EQ(dlg.Edit(CFPGDialog::kIdFarPosition)->text(), "237");
  dlg.findChild<QPushButton*>("2")->click();
  EXPECT_EQ(doc.NearGate().GateStart, 162);
  EXPECT_EQ(doc.FarGate().GateEnd, 269);
}

// The timer edits the modal dialog that the command opens. A far width of 40 from start 315 ends
// the gate at 355.
TEST_F(FpgDialogTest, Command1033ShowsTheSettingsModally) {
  EXPECT_EQ(qv::kIdFpgSettings, 1033);
  QTimer::singleShot(0, [] {
    auto* dlg = qobject_cast<CFPGDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    SetText(dlg->Edit(CFPGDialog::kIdFarWidth), 40);
    dlg->findChild<QPushButton*>("1")->click();
  });
  qv::OnFpgSettings(doc);
  EXPECT_EQ(doc.FarGate().GateEnd, 355);
}

}  // namespace
