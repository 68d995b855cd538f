/*
 * Checks the curve view's legend dialogs (scale ends, line colour, print style, display layout),
 * the range dialog and the channel sheet. ScriptedDialogs replaces the dialog runner so that each
 * modal dialog the view opens is answered by the next scripted function, in the order the view
 * opens them. The ScaleEditTest fixture shows a view over a scripted log and records the text of
 * every message box, answering OK. Tests click a legend rectangle, then read the results back from
 * the curve records, the document's filters, or a header file written with WriteChannelHeader.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <cstdlib>
#include <filesystem>

#include "core/ui/dialog_runner.h"
#include "core/ui/line_dialog.h"
#include "core/ui/range_dialogs.h"
#include "header/header.h"
#include "header/hed_file.h"
#include "logview/configdisp.h"
#include "platform/text/msgbox.h"
#include "script_log.h"
#include "tests/print/page/recording_device.h"
#include "tests/support/screen_locales.h"
#include "tests/support/test_files.h"

namespace qv::logview {
namespace {

using qvtest::EnsureApp;
using qvtest::MakeCurve;
using qvtest::OpenScriptLog;
using qvtest::ScriptDoc;

// Answers each dialog from a script instead of running it.
struct ScriptedDialogs {
  // One answer per dialog, used in order; each returns the dialog's result code.
  std::vector<std::function<int(QDialog&)>> answers;
  // Index of the next answer; tests read it to count how many dialogs were opened.
  size_t next = 0;
  qv::DialogRunner previous;
  ScriptedDialogs() {
    // The lambda captures this, so the object must outlive every dialog run in its scope. Once the
    // answers run out, any further dialog counts as rejected and nothing is consumed.
    previous = qv::SetDialogRunner([this](QDialog& d) {
      if (next >= answers.size()) return static_cast<int>(QDialog::Rejected);
      return answers[next++](d);
    });
  }
  // Restores the earlier runner so that later code runs its dialogs as before.
  ~ScriptedDialogs() { qv::SetDialogRunner(previous); }
};

// Answers a CChangeH range dialog; the reference dynamic_cast throws std::bad_cast if a dialog of
// another type comes next. The text pointer is used when the answer runs, so it must still be
// valid then.
std::function<int(QDialog&)> TypeValue(const char* text) {
  return [text](QDialog& d) {
    auto& range = dynamic_cast<CChangeH&>(d);
    range.Edit()->setText(text);
    // accept can refuse text that is not a number (see RangeDialog), in which case the result is
    // not Accepted.
    range.accept();
    return range.result();
  };
}

class ScaleEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    view = std::make_unique<CCurveView>();
    OpenScriptLog(*view, doc);
    view->resize(600, 300);
    view->show();
    QApplication::processEvents();
    // Every box is answered OK and its text kept in boxes; TearDown puts the earlier handler back.
    previousBox = qv::SetMessageBoxHandler([this](const qv::MessageBoxRequest& r) {
      boxes.push_back(r.text);
      return qv::IDOK;
    });
  }
  void TearDown() override { qv::SetMessageBoxHandler(previousBox); }
  void ClickOn(int curve, QRect CCurveView::LegendHits::*which) {
    // The top-left corner: legend rectangles may overlap in a large font.
    const QRect r = view->HitRects(view->Curves()[static_cast<size_t>(curve)]).*which;
    // The swatch is hit one pixel inside its top-left corner; the other rectangles are hit at
    // their centre.
    const QPoint at = which == &CCurveView::LegendHits::swatch ? r.topLeft() + QPoint(1, 1) : r.center();
    view->EditScaleRange(curve, curve + 1, at.x(), at.y());
  }
  // The document's log becomes STEM in FOLDER with a fresh header holding
  // only the product ident.
  void NewHeader(const char* folder, const char* stem) {
    // The stem ends in '.', so the header is read back as pathStem + "hed" (e.g. "RANGE1.hed").
    const std::filesystem::path dir = qv::test::ScratchFolder("curveview_dialogs", folder);
    doc.pathStem = (dir / stem).string();
    ASSERT_EQ(WriteHeaderIdent(doc.pathStem), 1);
  }
  ScriptDoc doc;
  std::unique_ptr<CCurveView> view;
  std::vector<std::string> boxes;
  qv::MessageBoxHandler previousBox;
};

// The maximum is 100. Typing 150 as the minimum is not below it, so a box appears and the dialog
// opens again; the second answer, 40, is stored.
TEST_F(ScaleEditTest, LinearEndsAreCheckedAgainstEachOther) {
  ScriptedDialogs script;
  script.answers = {TypeValue("150"), TypeValue("40")};
  ClickOn(0, &CCurveView::LegendHits::minimum);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Start Range must be smaller than End Range");
  EXPECT_FLOAT_EQ(view->Curves()[0].scaleMinimum, 40);

  // 20 is not above the new minimum of 40, so a box appears. The reopened dialog is rejected, and
  // the maximum stays 100.
  script.answers.push_back(TypeValue("20"));
  script.answers.push_back([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
  ClickOn(0, &CCurveView::LegendHits::maximum);
  EXPECT_EQ(boxes.back(), "End Range must be larger than Start Range");
  EXPECT_FLOAT_EQ(view->Curves()[0].scaleMaximum, 100) << "cancel keeps the scale";
}

TEST_F(ScaleEditTest, LogarithmicEditKeepsTheTrackInStep) {
  auto& curves = view->Curves();
  curves[1].scaleMinimum = 2;
  curves[1].scaleMaximum = 200;
  CurveRecord second = curves[1];
  second.scaleMinimum = 5;
  second.scaleMaximum = 5000;
  second.headerLine = 1;
  curves.push_back(second);
  ScriptedDialogs script;
  script.answers = {TypeValue("3")};
  ClickOn(1, &CCurveView::LegendHits::minimum);
  EXPECT_FLOAT_EQ(curves[1].scaleMinimum, 3);
  EXPECT_FLOAT_EQ(curves[1].scaleMaximum, 300);
  EXPECT_FLOAT_EQ(curves[3].scaleMinimum, 30);
  EXPECT_FLOAT_EQ(curves[3].scaleMaximum, 3000);
}

// QColor(0x12, 0x34, 0x56) is stored as 0x563412, red in the low byte and blue in the high byte.
// The second picker sets black but is rejected, so the colour stays.
TEST_F(ScaleEditTest, SwatchPicksTheLineColour) {
  ScriptedDialogs script;
  script.answers = {[](QDialog& d) {
                      auto& c = dynamic_cast<CColorDlg&>(d);
                      c.setCurrentColor(QColor(0x12, 0x34, 0x56));
                      c.setResult(QDialog::Accepted);
                      return c.result();
                    },
                    [](QDialog& d) {
                      auto& c = dynamic_cast<CColorDlg&>(d);
                      c.setCurrentColor(QColor(0, 0, 0));
                      c.setResult(QDialog::Rejected);
                      return c.result();
                    }};
  ClickOn(0, &CCurveView::LegendHits::swatch);
  EXPECT_EQ(view->Curves()[0].lineColour, 0x563412u);
  ClickOn(0, &CCurveView::LegendHits::swatch);
  EXPECT_EQ(view->Curves()[0].lineColour, 0x563412u) << "a cancelled picker keeps the colour";
}

// Each case edits one legend target, writes the header and reads the key from section Channel0.
// 12.5 is stored as "12.500000"; the colour 0x563412 is stored in decimal as 5649426.
TEST_F(ScaleEditTest, RangeAndColourEditsReachTheHeader) {
  NewHeader("curveview_range_colour", "RANGE1.");
  const auto pickColour = [](QDialog& d) {
    auto& c = dynamic_cast<CColorDlg&>(d);
    c.setCurrentColor(QColor(0x12, 0x34, 0x56));
    c.setResult(QDialog::Accepted);
    return c.result();
  };
  struct Case {
    const char* name;
    QRect CCurveView::LegendHits::*hit;
    std::function<int(QDialog&)> answer;
    const char* key;
    const char* stored;  // the key's text in the first curve's section
  };
  const Case cases[] = {
      {"start of the range", &CCurveView::LegendHits::minimum, TypeValue("12.5"), "RangeLeft", "12.500000"},
      {"end of the range", &CCurveView::LegendHits::maximum, TypeValue("90"), "RangeRight", "90.000000"},
      {"line colour", &CCurveView::LegendHits::swatch, pickColour, "LineColour", "5649426"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedDialogs script;
    script.answers = {c.answer};
    ClickOn(0, c.hit);
    // Exactly one dialog opened for the click.
    ASSERT_EQ(script.next, 1u);
    ASSERT_EQ(view->WriteChannelHeader(), 1);
    HedFile header;
    ASSERT_EQ(header.Load(doc.pathStem + "hed"), HedFile::LoadResult::kLoaded);
    EXPECT_EQ(header.Get("Channel0", c.key, ""), c.stored);
  }
  // None of the three edits raised a message box.
  EXPECT_TRUE(boxes.empty());
}

// Text that is not a number makes accept beep once and not accept; Value keeps 2.5. The earlier
// beep handler is restored at the end.
TEST(RangeDialog, RefusesTextThatIsNoNumber) {
  EnsureApp();
  int beeps = 0;
  auto previous = qv::SetBeepHandler([&](unsigned) { ++beeps; });
  CChangeH dlg;
  dlg.SetValue(2.5f);
  EXPECT_EQ(dlg.Edit()->text(), "2.5");
  dlg.Edit()->setText("abc");
  dlg.accept();
  EXPECT_EQ(beeps, 1);
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  EXPECT_FLOAT_EQ(dlg.Value(), 2.5f);
  qv::SetBeepHandler(previous);
}

// The six-channel case shows raw -3.9 as "-3"; the other case shows 7.25 as "    7.250".
// Calibrated values take nine characters with three decimals. The curve on physical channel 2
// fills row 1.
TEST(ChannelSheet, PagesShowNamesAndFormattedValues) {
  EnsureApp();
  struct Case {
    bool six;
    double raw, calibrated;
    const char* rawText;
    const char* calText;
  };
  const Case cases[] = {{true, -3.9, 1.5, "-3", "    1.500"}, {false, 7.25, -2, "    7.250", "   -2.000"}};
  for (const auto& c : cases) {
    std::vector<CurveRecord> curves;
    curves.push_back(*MakeCurve(2, 0, 0, 0, 1, 0, "GR"));
    curves.back().unit = "API";
    curves.push_back(*MakeCurve(13, 0, 0, 0, 1, 0, "X"));
    CChannelSheet sheet;
    sheet.Setup(curves, c.six, false, "KSTQ");
    double raw[12] = {}, cal[12] = {};
    raw[1] = c.raw;
    cal[1] = c.calibrated;
    sheet.UpdateValues(raw, cal, nullptr);  // no window yet: nothing to show
    QApplication::processEvents();
    sheet.Create(nullptr);
    auto* rawPage = sheet.Page(ChannelPage::kRaw);
    auto* calPage = sheet.Page(ChannelPage::kCalibrated);
    ASSERT_NE(calPage, nullptr);
    EXPECT_EQ(sheet.Page(ChannelPage::kUserFunction), nullptr);
    EXPECT_EQ(rawPage->Rows(), c.six ? 6 : 12);
    // Row 1 still reads "0": the values given before Create did not reach the page.
    EXPECT_EQ(rawPage->ValueText(1), "0");
    EXPECT_EQ(rawPage->NameText(1), "GR");
    EXPECT_EQ(rawPage->UnitText(1), "CPS");
    EXPECT_EQ(calPage->UnitText(1), "API");
    EXPECT_EQ(calPage->NameText(0), "");
    sheet.UpdateValues(raw, cal, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(rawPage->ValueText(1).toStdString(), c.rawText);
    EXPECT_EQ(calPage->ValueText(1).toStdString(), c.calText);
  }
}

// The unknown sonde raises a box, answered OK. The outputs' names then appear on both the
// user-function page and the raw page, and 0.5 shows as "    0.500".
TEST(ChannelSheet, UserFunctionPageNamesTheOutputsWhenTheSondeIsUnknown) {
  EnsureApp();
  auto previous = qv::SetMessageBoxHandler([](const qv::MessageBoxRequest&) { return qv::IDOK; });
  std::vector<CurveRecord> outputs;
  outputs.push_back(*MakeCurve(1, 0, 0, 0, 1, 0, "RATIO"));
  CChannelSheet sheet;
  sheet.Setup(outputs, true, true, "NO SUCH SONDE");
  qv::SetMessageBoxHandler(previous);
  sheet.Create(nullptr);
  auto* user = sheet.Page(ChannelPage::kUserFunction);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->NameText(0), "RATIO");
  EXPECT_EQ(sheet.Page(ChannelPage::kRaw)->NameText(0), "RATIO");
  double raw[12] = {}, cal[12] = {}, uf[12] = {};
  uf[0] = 0.5;
  sheet.UpdateValues(raw, cal, uf);
  QApplication::processEvents();
  EXPECT_EQ(user->ValueText(0), "    0.500");
}

// The script renames curve 0, sets filter index 1 and step 2, then moves curve 2 under Gamma into
// track 1. The view must then show two legend rows 60 high, with the document's filter at type 1,
// width 5.
TEST_F(ScaleEditTest, ChangeLayoutEditsReachTheLegendTheDocumentAndTheHeader) {
  ScriptedDialogs script;
  script.answers = {[](QDialog& d) {
    auto& dlg = dynamic_cast<CConfigDisp&>(d);
    EXPECT_EQ(dlg.Model().Selected(), 0);
    EXPECT_EQ(dlg.NameEdit()->text(), "Gamma");
    dlg.NameEdit()->setText("Gamma Ray");
    dlg.FilterCombo()->setCurrentIndex(1);
    dlg.FilterStep()->setValue(2);
    EXPECT_EQ(dlg.Strength()->text(), "5");
    dlg.SelectCurve(2);   // Temperature, track 3
    dlg.ClickGrid(1, 1);  // the depth column takes no curve: refused
    dlg.ClickGrid(1, 3);  // its own cell: hidden
    dlg.ClickGrid(2, 0);  // placed under Gamma in track 1
    dlg.SelectRoot();     // the root keeps the curve selected
    QApplication::processEvents();
    EXPECT_EQ(dlg.Model().Selected(), 2);
    dlg.accept();
    return dlg.result();
  }};
  // The single beep expected comes from the refused click on the depth column.
  int beeps = 0;
  auto previousBeep = qv::SetBeepHandler([&](unsigned) { ++beeps; });
  view->OnChangeLayout();
  qv::SetBeepHandler(previousBeep);
  EXPECT_EQ(beeps, 1);
  const auto& curves = view->Curves();
  EXPECT_EQ(curves[0].description, "Gamma Ray");
  EXPECT_EQ(curves[2].firstTrack, 0);
  EXPECT_EQ(curves[2].headerLine, 1);
  EXPECT_EQ(view->LegendRows(), 2);
  EXPECT_EQ(view->LegendHeight(), 60);
  EXPECT_EQ(doc.filters[0].FilterType, 1);
  EXPECT_EQ(doc.filters[0].FilterWidth, 5);

  // The edits reach the log's header with the next header write.
  NewHeader("curveview_layout", "LAYOUT1.");
  // The header read back must hold the same three curves with the new name, track and header line.
  ASSERT_EQ(view->WriteChannelHeader(), 1);
  CurveArray back;
  ASSERT_EQ(ReadCurveRecords(doc.pathStem, &back), 1);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0]->description, "Gamma Ray");
  EXPECT_EQ(back[2]->firstTrack, 0);
  EXPECT_EQ(back[2]->headerLine, 1);
}

// The dialog is rejected after its name field changed, so the description and the legend row count
// stay as they were.
TEST_F(ScaleEditTest, CancelledLayoutLeavesTheView) {
  ScriptedDialogs script;
  script.answers = {[](QDialog& d) {
    auto& dlg = dynamic_cast<CConfigDisp&>(d);
    dlg.NameEdit()->setText("Other");
    return static_cast<int>(QDialog::Rejected);
  }};
  view->OnChangeLayout();
  EXPECT_EQ(view->Curves()[0].description, "Gamma");
  EXPECT_EQ(view->LegendRows(), 1);
}

// A curve's title and unit are the sonde database's texts, in the file code
// page: the legend, the dialog of a scale end, the display options and the
// channel sheet show their characters, and the display options give them
// back as they were.
TEST_F(ScaleEditTest, ChannelTextsShowAsTheirCharacters) {
  qvtest::InEachScreenLocale([&](const qvtest::ScreenLocale& l) {
    const std::string title = qvtest::Stored(l.title), unit = qvtest::Stored(l.unit);
    OpenScriptLog(*view, doc, title, unit);
    QApplication::processEvents();

    // The view is rendered onto a recording device so that the drawn texts can be counted.
    qvtest::RecordingDevice canvas(view->width(), view->height(), 96);
    view->render(&canvas);
    EXPECT_EQ(canvas.Engine().Texts(l.title).size(), 1u) << "the legend";
    EXPECT_EQ(canvas.Engine().Texts(l.unit).size(), 1u) << "the legend";

    QStringList rangeLabels;
    QString shownName, shownUnit;
    ScriptedDialogs script;
    // The first answer collects the labels of the range dialog from the minimum click and rejects
    // it. The second accepts the layout dialog unchanged, so the title and unit must come back as
    // the same stored bytes.
    script.answers = {[&rangeLabels](QDialog& d) {
                        for (const QLabel* label : d.findChildren<QLabel*>()) rangeLabels << label->text();
                        return static_cast<int>(QDialog::Rejected);
                      },
                      [&](QDialog& d) {
                        auto& dlg = dynamic_cast<CConfigDisp&>(d);
                        shownName = dlg.NameEdit()->text();
                        shownUnit = dlg.UnitEdit()->text();
                        dlg.accept();
                        return dlg.result();
                      }};
    ClickOn(0, &CCurveView::LegendHits::minimum);
    EXPECT_TRUE(rangeLabels.contains(l.title)) << rangeLabels.join('|').toStdString();
    view->OnChangeLayout();
    EXPECT_EQ(shownName, l.title);
    EXPECT_EQ(shownUnit, l.unit);
    EXPECT_EQ(view->Curves()[0].description, title) << "the same bytes back";
    EXPECT_EQ(view->Curves()[0].unit, unit) << "the same bytes back";

    // This opens the channel display; the second command at the end closes it again for the next
    // locale.
    ASSERT_TRUE(view->RunCommand(CCurveView::kChannelDisplayCommand));
    const CChannelPage* page = view->Sheet().Page(ChannelPage::kCalibrated);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->NameText(0), l.title);
    EXPECT_EQ(page->UnitText(0), l.unit);
    view->RunCommand(CCurveView::kChannelDisplayCommand);
  });
}

// While printing is on, the print-style hit opens a CLineDlg captioned with the curve's
// description. Choosing row 5 sets printLineStyle to 5.
TEST_F(ScaleEditTest, PrintStyleIsChosenOnlyWhileRealTimePrinting) {
  ScriptedDialogs script;
  script.answers = {[](QDialog& d) {
    auto& dlg = dynamic_cast<CLineDlg&>(d);
    EXPECT_EQ(dlg.m_strCaption, "Gamma");
    dlg.EnsureInitialised();
    dlg.StyleList()->setCurrentRow(5);
    static_cast<QDialog&>(dlg).accept();
    return dlg.result();
  }};
  doc.print = true;
  ClickOn(0, &CCurveView::LegendHits::printStyle);
  EXPECT_EQ(view->Curves()[0].printLineStyle, 5);
  EXPECT_EQ(script.next, 1u);

  // Without real-time printing the same place opens the display options.
  doc.print = false;
  // With printing off, the same hit must open a CConfigDisp, which is rejected; next reaching 2
  // shows that exactly one more dialog ran.
  script.answers.push_back([](QDialog& d) {
    EXPECT_NE(dynamic_cast<CConfigDisp*>(&d), nullptr);
    return static_cast<int>(QDialog::Rejected);
  });
  ClickOn(0, &CCurveView::LegendHits::printStyle);
  EXPECT_EQ(script.next, 2u);
}

// The channel display command starts enabled and unchecked, reads checked after one run, and the
// second run turns it off again.
TEST_F(ScaleEditTest, ViewMenuCommandsReachTheView) {
  qv::CmdUI ui(CCurveView::kChannelDisplayCommand);
  ASSERT_TRUE(view->RunUpdate(ui));
  EXPECT_TRUE(ui.Enabled());
  EXPECT_FALSE(ui.Checked());
  ASSERT_TRUE(view->RunCommand(CCurveView::kChannelDisplayCommand));
  view->RunUpdate(ui);
  EXPECT_TRUE(ui.Checked());
  view->RunCommand(CCurveView::kChannelDisplayCommand);
  EXPECT_FALSE(view->OnUpdateChannelDisplay());
  EXPECT_TRUE(view->HasCommand(CCurveView::kChangeLayoutCommand));
}

}  // namespace
}  // namespace qv::logview
