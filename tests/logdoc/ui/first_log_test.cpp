// A new user's first log: a program folder as the build lays it out (the
// shipped sonde database, calibration files and header template, nothing
// else), File/New Log with what the wizard takes from the database for a
// shipped sonde, the winch lowered with the bar's own slider, REC and STP.
// The log reads the simulated well through the shipped calibration: every
// value of the exported LAS file lies inside the channel's display scale and
// is in the channel's unit, not in the unit's counts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTabBar>
#include <QXmlStreamReader>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <locale>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/logwindows/open_logs.h"
#include "app/startup/startup.h"
#include "app/ui/frames.h"
#include "app/ui/log_wizard.h"
#include "app/ui/sonde_test_dlg.h"
#include "app/ui/sys_settings.h"
#include "core/globals.h"
#include "core/ui/dialog_runner.h"
#include "curveview/curveview.h"
#include "devices/simulator/unit/sonde_data.h"
#include "devices/simulator/unit/well.h"
#include "header/header.h"
#include "header/hed_file.h"
#include "header/section_access.h"
#include "header/ui/edit_fields.h"
#include "header/ui/header_editor.h"
#include "logdoc/engine/channel_processor.h"
#include "logdoc/flowmeter/hpfm_dlg.h"
#include "logdoc/monitor/live_device.h"
#include "logdoc/monitor/monitor_thread.h"
#include "logdoc/newlog/new_log.h"
#include "logdoc/records/records.h"
#include "logdoc/replayui/replay_dlg.h"
#include "logdoc/ui/log_doc.h"
#include "logtools/las/las_export.h"
#include "platform/docview/translation.h"
#include "platform/files/paths.h"
#include "platform/profile/profile.h"
#include "platform/text/codepage.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "sondedb/sondedb.h"
#include "sondedb/ui/sonde_select.h"
#include "tests/acceptance/simulated_program.h"
#include "tests/support/qt_app.h"
#include "tests/support/screen_locales.h"
#include "tests/support/test_files.h"
#include "tools/cementbond/fpg_dialogs.h"

namespace {

using FirstLogTest = qvtest::SimulatedProgram;
using qvtest::BoundaryDepth;
using qvtest::LasRows;
using qvtest::TrueBoundary;

TEST_F(FirstLogTest, EveryShippedCurveSondeLogsTheWellInItsUnitsInsideItsScales) {
  struct Case {
    const char* sonde;
    const char* extension;
  } cases[] = {{"KSTQ", "LOG"}, {"TWCH", "LGX"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sonde);
    Start(c.sonde);
    // Above the shoe in the pipe, down through the open hole's first beds.
    CLogDoc* doc = Record(1800, 60000);
    ASSERT_NE(doc, nullptr);
    // The shipped calibration, as the new user's own copy of it.
    ASSERT_EQ(doc->Setup().calibrationFile,
              (folder / "user" / "data" / "Calibration" / (std::string(c.sonde) + "1001.cal")).string());
    const int32_t from = 1800;

    // The LAS file of every curve of the log, calibrated by its header.
    const std::string data = (folder / "DATA" / (std::string("FIRST.") + c.extension)).string();
    HeaderInfo header;
    ASSERT_EQ(ReadHeaderInfo(data, &header), 1);
    CurveArray curves;
    ASSERT_EQ(ReadCurveRecords(data, &curves), 1);
    ASSERT_GE(curves.size(), 6u);
    const bool twelve = std::string(c.extension) == "LGX";
    LasChannels channels;
    for (const auto& curve : curves) channels.push_back(curve.get());
    const std::string las = ExportAll(data, twelve, header, curves);
    const auto rows = LasRows(las);
    ASSERT_GT(rows.size(), 100u) << las.substr(0, 2000);
    if (getenv("QV_DUMP")) std::cerr << las.substr(0, 4000);

    // The curve lines name the units; the depth is the first column.
    const qv::sim::Well& well = qv::sim::DefaultWell();
    for (size_t k = 0; k < channels.size(); ++k) {
      const CurveRecord& curve = *channels[k];
      SCOPED_TRACE(curve.shortTitle);
      EXPECT_NE(las.find("." + curve.unit + " "), std::string::npos) << curve.unit;
      const size_t column = (twelve ? 2 : 1) + k;  // a twelve-channel log has a TIME column
      std::vector<double> values;
      for (const auto& row : rows) {
        ASSERT_GT(row.size(), column);
        if (row[column] != kLasNull) values.push_back(row[column]);
      }
      ASSERT_GT(values.size(), rows.size() / 2) << "values, not nulls";
      const auto [low, high] = std::minmax_element(values.begin(), values.end());
      EXPECT_GE(*low, curve.scaleMinimum) << curve.unit;
      EXPECT_LE(*high, curve.scaleMaximum) << curve.unit;
      // The temperature of the well at the log's middle depth, in degrees.
      if (curve.shortTitle == "TEMP") {
        std::vector<double> sorted = values;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        EXPECT_NEAR(sorted[sorted.size() / 2], well.At((from + 600) / 100.0).temperature, 0.5);
      }
      if (curve.shortTitle == "GAM") {
        EXPECT_GT(*high - *low, 30) << "the beds show";
      }
    }

    Finish();
  }
}

// The run command's choice of the folder for the logs, run as the run
// command runs it: the user's data folder of the platform ($XDG_DATA_HOME,
// or ~/.local/share where that is unset, empty or relative), a folder
// "quorva/DATA" in it, made when missing and named to the program. A log the
// wizard places where it proposes lands there, not in the program folder (a
// build tree's copy), which holds no log.
TEST_F(FirstLogTest, TheRunCommandsLogsLandInTheUsersDataFolder) {
  const fs::path user = qv::test::ScratchFolder("first_log", "user");
  // The logs have a folder of their own in the user's data folder, apart
  // from the user's Calibration, Header, SondeDB and Userfunction folders.
  const fs::path home = user / "home", share = home / ".local" / "share" / "quorva" / "DATA";
  struct Case {
    const char* xdg;  // null: unset
    fs::path folder;
  } cases[] = {{"", user / "xdg" / "quorva" / "DATA"}, {nullptr, share}, {"", share}, {"relative/share", share}};
  const std::string xdg = (user / "xdg").string();
  cases[0].xdg = xdg.c_str();
  std::string chosen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QUORVANTA_DATA"));
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
    if (c.xdg)
      env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromUtf8(c.xdg));
    else
      env.remove(QStringLiteral("XDG_DATA_HOME"));
    QProcess script;
    script.setProcessEnvironment(env);
    script.start(QStringLiteral("bash"), {QStringLiteral(QV_SCRIPTS_DIR "/data_folder.sh")});
    ASSERT_TRUE(script.waitForFinished(60000));
    EXPECT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();
    const std::string out = script.readAllStandardOutput().trimmed().toStdString();
    EXPECT_EQ(out, c.folder.string());
    EXPECT_TRUE(fs::is_directory(c.folder));
    if (chosen.empty()) chosen = out;
  }
  ASSERT_FALSE(chosen.empty());

  struct Named {
    explicit Named(const std::string& folder) { ::setenv("QUORVANTA_DATA", folder.c_str(), 1); }
    ~Named() { ::unsetenv("QUORVANTA_DATA"); }
  } named(chosen);
  logMode = qv::kLogModeUp;  // the wizard's first choice
  Start("KSTQ");
  OpenerDialogs().wizard = [](QWidget* parent, qv::LogWizardResult& r) {
    CLogWizard wizard(parent);
    if (!wizard.Prepare() || !wizard.SetActivePage(1) || !wizard.OnOK()) return false;
    r = std::move(wizard.m_Result);
    return true;
  };
  CLogDoc* doc = Record(1800, 5000);
  ASSERT_NE(doc, nullptr);
  const fs::path log = fs::path(chosen) / "NEWLOG.LOG";
  EXPECT_EQ(doc->Engine()->DataFilePath(), log.string());
  ASSERT_TRUE(fs::exists(log));
  EXPECT_GT(fs::file_size(log), 14u * 10) << "records";
  EXPECT_TRUE(fs::exists(fs::path(chosen) / "NEWLOG.hed"));
  EXPECT_TRUE(fs::is_empty(folder / "DATA")) << "the program folder holds no log";
  Finish();
}

// The well's limestone gives way to shale at 45.0 m. Logged down and up, each
// curve that steps there shows the boundary where the well has it, within a
// depth step, on the depth track and in the LAS export, whatever its
// sensor's offset on the sonde. The data file keeps the records at the
// counter's depth (the sonde's bottom): there a channel's boundary lies its
// sensor's offset deeper. A program set up for feet puts it at 147.6 ft:
// the unit then counts 0.05 ft, not 1 cm. Depths are compared in metres.
// The part of [LO, HI] that SAMPLES hold readings over: the boundary is
// read within it, as the step's place follows from the share of the samples
// on either side.
std::pair<double, double> ReadingsWithin(const std::vector<std::pair<double, double>>& samples, double lo, double hi) {
  double top = hi, bottom = lo;
  for (const auto& [depth, value] : samples)
    if (std::isfinite(value)) {
      top = std::min(top, depth);
      bottom = std::max(bottom, depth);
    }
  return {std::max(lo, top), std::min(hi, bottom)};
}

TEST_F(FirstLogTest, BedBoundaryLandsAtItsDepthLoggedDownAndUp) {
  constexpr double kBoundary = 45.0, lo = kBoundary - 2, hi = kBoundary + 2;
  // The view keeps the last 5 m at 1:50 (a shown row finer than a depth
  // step). Each log ends where that stretch, and its data file, hold every
  // checked sensor's readings a metre either side of the boundary: a
  // sensor's readings end its offset short of the counter.
  struct Case {
    const char* sonde;
    const char* extension;
    uint8_t toolType;
    int logMode;
    bool feet;
    int32_t from, to;                 // counts: centimetres, or twentieths of a foot
    std::vector<std::string> curves;  // those that step at the boundary
  } cases[] = {
      {"KSTQ", "LOG", 1, qv::kLogModeDown, false, 3800, 4900, {"GAM", "SPR", "N64"}},
      {"KSTQ", "LOG", 1, qv::kLogModeUp, false, 5400, 4300, {"GAM", "SPR", "N64"}},
      {"TWCH", "LGX", 8, qv::kLogModeDown, false, 3800, 4880, {"GAM", "DEN", "NPHI"}},
      {"TWCH", "LGX", 8, qv::kLogModeUp, false, 5400, 4430, {"GAM", "DEN", "NPHI"}},
      {"KSTQ", "LOG", 1, qv::kLogModeDown, true, 2493, 3298, {"GAM", "SPR", "N64"}},
  };
  depthScaleIndex = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sonde) + (c.logMode == qv::kLogModeUp ? " up" : " down") + (c.feet ? " in feet" : ""));
    logMode = c.logMode;
    feet = c.feet;
    Start(c.sonde);
    CLogDoc* doc = Record(c.from, std::abs(c.to - c.from) * 50);  // 20 counts a second
    ASSERT_NE(doc, nullptr);
    CCurveView* view = doc->CurveView();
    ASSERT_NE(view, nullptr);

    const std::string data = (folder / "DATA" / (std::string("FIRST.") + c.extension)).string();
    const bool twelve = std::string(c.extension) == "LGX";
    HeaderInfo header;
    ASSERT_EQ(ReadHeaderInfo(data, &header), 1);
    const double metres = c.feet ? 0.3048 : 1.0;  // of the log's depth unit
    const double step = std::abs(header.Step) / 1000.0 * metres;
    ASSERT_GT(step, 0);
    CurveArray curves;
    ASSERT_EQ(ReadCurveRecords(data, &curves), 1);
    const auto rows = LasRows(ExportAll(data, twelve, header, curves));
    const std::string raw = ReadAll(data);
    const size_t recordSize = twelve ? qv::TwelveChannelFileRecord::kSize : qv::SixChannelFileRecord::kSize;
    const long long records = static_cast<long long>(raw.size() / recordSize);
    ASSERT_GT(records, 200);
    ChannelFilter filters[16];
    ASSERT_EQ(ReadChannelFilters(data, filters), 1);
    const auto models = qv::sim::SondeChannels(1, c.toolType);

    for (const std::string& title : c.curves) {
      SCOPED_TRACE(title);
      const auto it = std::find_if(curves.begin(), curves.end(), [&](const auto& k) { return k->shortTitle == title; });
      ASSERT_NE(it, curves.end());
      const CurveRecord& curve = **it;
      const int channel = curve.physicalChannel - 1;
      ASSERT_LT(static_cast<size_t>(channel), models.size());
      const qv::sim::ChannelModel& model = models[static_cast<size_t>(channel)];
      ASSERT_EQ(model.shortTitle, title);
      const double offset = filters[channel].Offset / 100.0;  // metres above the sonde's bottom
      ASSERT_EQ(filters[channel].Offset, model.offset) << "the unit places the sensor where the sonde file does";

      // The data file: record k lies k steps from the header's start depth.
      std::vector<std::pair<double, double>> file;
      for (long long k = 0; k < records; ++k) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(raw.data()) + k * recordSize;
        double v;
        if (twelve)
          v = qv::TwelveChannelFileRecord::Decode(std::span<const std::uint8_t, 64>(p, 64)).values[channel];
        else
          v = qv::SixChannelFileRecord::Decode(std::span<const std::uint8_t, 14>(p, 14)).Scaled(channel);
        file.emplace_back(
            qv::RecordDepthAt(header.LogMode, header.Startdepth, header.EndDepth, header.Step, k) / 1000.0 * metres, v);
      }
      const auto [fileLo, fileHi] = ReadingsWithin(file, lo + offset, hi + offset);
      ASSERT_LT(fileLo, kBoundary + offset - 1) << "data file";
      ASSERT_GT(fileHi, kBoundary + offset + 1) << "data file";
      EXPECT_NEAR(BoundaryDepth(file, fileLo, fileHi), TrueBoundary(file, model, offset, fileLo, fileHi), step)
          << "data file";

      // The LAS export.
      const size_t column = (twelve ? 2 : 1) + static_cast<size_t>(it - curves.begin());
      std::vector<std::pair<double, double>> las;
      for (const auto& row : rows)
        if (row.size() > column && row[column] != kLasNull) las.emplace_back(row[0] * metres, row[column]);
      // The log's processing, and the export with it, aligns a channel by
      // whole steps of its offset: a sensor offset in centimetres is that in
      // metres, and up to a step short of it in feet.
      const double aligned = c.feet ? 2 * step : step;
      EXPECT_NEAR(BoundaryDepth(las, lo, hi), TrueBoundary(las, model, 0, lo, hi), aligned) << "LAS";
      // Gamma steps evenly about the boundary (the resistivities do not): 45.0 m is 147.6 ft.
      if (c.feet && title == "GAM") {
        EXPECT_NEAR(BoundaryDepth(las, lo, hi) / metres, 147.6, 0.1 + step / metres) << "LAS in feet";
      }

      // The depth track is pinned in metres: in feet its shown rows are
      // coarser than a step (about 0.1 ft at 1:50).
      if (c.feet) continue;

      // The depth track: every shown row with the depth it is labelled with.
      std::vector<std::pair<double, double>> shown;
      {
        auto& viewRows = view->Rows();
        std::lock_guard<std::mutex> lock(viewRows.DisplayLock());
        const auto& viewCurves = view->Curves();
        const auto k = std::find_if(viewCurves.begin(), viewCurves.end(),
                                    [&](const auto& v) { return v.physicalChannel == curve.physicalChannel; });
        ASSERT_NE(k, viewCurves.end());
        for (int i = 0; i < 2400; ++i) {
          int depth = 0;
          if (viewRows.RowDepth(i, &depth))
            shown.emplace_back(depth / 1000.0 * metres,
                               viewRows.DisplayValue(static_cast<int>(k - viewCurves.begin()), i));
        }
      }
      // The stretch of the screen that holds the channel's readings: the
      // view's last 5 m, less the end its sensor has not reached yet.
      const auto [shownLo, shownHi] = ReadingsWithin(shown, lo, hi);
      ASSERT_LT(shownLo, kBoundary - 1);
      ASSERT_GT(shownHi, kBoundary + 1);
      // The track labels a row with the depth of the record whose value left
      // the window with it, and a shown row is itself 1/7874 m of depth times
      // the scale's 50.
      const double row = 50 / 7874.015625;
      EXPECT_NEAR(BoundaryDepth(shown, shownLo, shownHi), TrueBoundary(shown, model, 0, shownLo, shownHi), step + row)
          << "depth track";
    }
    Finish();
  }
}

// ---- the same program under a Japanese locale

const QString kCatalogue = qv::JapaneseCatalogue(QStringLiteral(QV_PROGRAM_DIR));

// The catalogue's texts: the English ones that have a Japanese text, and
// those kept as they are (units, names). A table text of two lines counts
// line by line: a status prompt and a tip.
struct Catalogue {
  std::set<QString> english, kept;
};

Catalogue ReadCatalogue() {
  Catalogue out;
  QFile file(QStringLiteral(QV_TEST_SOURCE_DIR "/../../../app/i18n/quorva_ja.ts"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QXmlStreamReader xml(&file);
  QString source;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == u"source") source = xml.readElementText();
    if (xml.name() == u"translation") {
      std::set<QString>& into = xml.readElementText() != source ? out.english : out.kept;
      for (const QString& line : source.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) into.insert(line.trimmed());
    }
  }
  out.english.erase(QString());
  return out;
}

// Every text a window shows: titles, labels, buttons, group boxes, tabs, tips
// and the items of its menus.
void ShownTexts(QWidget* window, std::vector<QString>* out) {
  const auto actions = [out](const QWidget* w, auto& self) -> void {
    for (QAction* a : w->actions()) {
      out->push_back(a->text());
      if (QMenu* m = a->menu()) {
        out->push_back(m->title());
        self(m, self);
      }
    }
  };
  out->push_back(window->windowTitle());
  actions(window, actions);
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) && !qobject_cast<QMenu*>(w)) continue;
    out->push_back(w->toolTip());
    if (auto* l = qobject_cast<QLabel*>(w)) out->push_back(l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) out->push_back(b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) out->push_back(g->title());
    if (auto* t = qobject_cast<QTabBar*>(w))
      for (int i = 0; i < t->count(); ++i) out->push_back(t->tabText(i));
    actions(w, actions);
  }
}

// The window's texts that are still English texts of ours: those of the
// catalogue, and any other all-English words on it (a text the catalogue
// missed). The items of lists are the database's and the user's.
std::vector<QString> EnglishLeft(QWidget* window) {
  static const Catalogue catalogue = ReadCatalogue();
  static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
  std::vector<QString> shown, left;
  ShownTexts(window, &shown);
  for (const QString& text : shown)
    for (QString line : text.split(QLatin1Char('\n'))) {
      line = line.trimmed();
      const bool english = std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x3000; });
      if (catalogue.english.count(line) || (english && line.contains(word) && !catalogue.kept.count(line)))
        left.push_back(line);
    }
  for (QComboBox* c : window->findChildren<QComboBox*>())
    for (int i = 0; i < c->count(); ++i)
      if (catalogue.english.count(c->itemText(i))) left.push_back(c->itemText(i));
  return left;
}

// The texts a window cuts: a push button narrower than its text, or a label
// placed by hand (a layout gives a label the room of its text).
std::vector<QString> CutTexts(QWidget* window) {
  std::vector<QString> cut;
  const auto tooNarrow = [](const QWidget* w, QString text, int room) {
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    for (const QString& line : text.split(QLatin1Char('\n')))
      if (w->fontMetrics().horizontalAdvance(line) > room) return true;
    return false;
  };
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    if (auto* b = qobject_cast<QPushButton*>(w)) {
      if (tooNarrow(b, b->text(), b->width() - 4)) cut.push_back(b->text());
      continue;
    }
    if (w->parentWidget()->layout()) continue;
    if (auto* l = qobject_cast<QLabel*>(w)) {
      if (l->text().isEmpty() || l->textFormat() == Qt::RichText) continue;
      if (l->wordWrap() ? l->heightForWidth(l->width()) > l->height()
                        : tooNarrow(l, l->text(), l->contentsRect().width()))
        cut.push_back(l->text());
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      if (!b->text().isEmpty() && b->sizeHint().width() > b->width()) cut.push_back(b->text());
    }
  }
  return cut;
}

std::string Joined(const std::vector<QString>& texts) {
  return QStringList(texts.begin(), texts.end()).join(QStringLiteral(" | ")).toStdString();
}

TEST_F(FirstLogTest, UnderAJapaneseLocaleTheWindowsShowNoEnglishOfOurs) {
  ASSERT_TRUE(qv::InstallJapanese(kCatalogue));
  Start("KSTQ");
  QWidget* main = QApplication::activeWindow();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !qobject_cast<QMenu*>(w)) {
      if (qobject_cast<QMainWindow*>(w)) main = w;
      EXPECT_EQ(Joined(EnglishLeft(w)), "") << "main window";
    }
  ASSERT_NE(main, nullptr);
  main->resize(1024, 768);  // the smallest screen the program is used on
  qvtest::Settle();
  EXPECT_EQ(Joined(CutTexts(main)), "") << "main window";
  EXPECT_EQ(qvtest::ClashingMnemonics(main).join(QStringLiteral(" | ")).toStdString(), "") << "menus";

  // The dialogs laid out by hand, the settings, the heat-pulse flowmeter and
  // the free-pipe gates.
  {
    CSondeTestDlg test(main);
    CSysSettings settings(main);
    CAboutDlg about(main);
    CHPFMDlg flowmeter;
    CFPGDialog gates(nullptr, main);
    for (QDialog* dlg : std::initializer_list<QDialog*>{&test, &settings, &about, &flowmeter, &gates}) {
      dlg->show();
      qvtest::Settle();
      EXPECT_EQ(Joined(EnglishLeft(dlg)), "") << dlg->windowTitle().toStdString();
      EXPECT_EQ(Joined(CutTexts(dlg)), "") << dlg->windowTitle().toStdString();
      EXPECT_EQ(qvtest::ClashingMnemonics(dlg).join(QStringLiteral(" | ")).toStdString(), "")
          << dlg->windowTitle().toStdString();
      dlg->hide();
    }
  }

  {
    CLogWizard wizard(main);
    wizard.show();
    qvtest::Settle();
    EXPECT_EQ(Joined(EnglishLeft(&wizard)), "") << "wizard, first page";
    EXPECT_EQ(Joined(CutTexts(&wizard)), "") << "wizard, first page";
    ASSERT_TRUE(wizard.SetActivePage(1));
    qvtest::Settle();
    EXPECT_EQ(Joined(EnglishLeft(&wizard)), "") << "wizard, second page";
    EXPECT_EQ(Joined(CutTexts(&wizard)), "") << "wizard, second page";
    wizard.hide();
  }

  CLogDoc* doc = Record(1800, 5000);
  ASSERT_NE(doc, nullptr);
  const std::string data = (folder / "DATA" / "FIRST.LOG").string();
  // Before Finish, which takes the log's folder away.
  CReplayDlg replay("FIRST", data, nullptr);
  replay.show();
  qvtest::Settle();
  ASSERT_EQ(replay.FilterType()->count(), 4) << "the log's header was read";
  EXPECT_EQ(Joined(EnglishLeft(&replay)), "") << "replay settings";
  EXPECT_EQ(Joined(CutTexts(&replay)), "") << "replay settings";
  EXPECT_EQ(replay.Coefficients()->currentText().toStdString(), qv::Tr("Header").toStdString())
      << "the log's own coefficients are chosen";
  EXPECT_EQ(replay.FilterType()->itemText(0).toStdString(), qv::Tr("None").toStdString());
  replay.hide();
  Finish();
  qv::RemoveTranslation();
}

// The program under LANG=ja_JP.UTF-8, as it starts there (the Japanese
// catalogue, the files' code page 932): a new log's header editor fills the
// empty run date in the one form an English run writes too ("13 Dec 26", not
// the locale's "12月" in UTF-8 inside a code page 932 file), shows it as
// stored, and the header file holds those bytes.
TEST_F(FirstLogTest, UnderAJapaneseLocaleTheRunDateIsWrittenAndShownAsAnEnglishRunWritesIt) {
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "ja_JP.UTF-8"), nullptr) << "the ja_JP.UTF-8 locale (scripts/deps.sh makes it)";
  const std::shared_ptr<void> restore(nullptr, [&previous](void*) {
    qv::RemoveTranslation();
    qv::SetFileCodePage(qv::kCodePageWestern);
    std::setlocale(LC_ALL, previous.c_str());
  });
  // Today as an English run writes it: the C library's month names.
  const auto today = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::put_time(&local, "%d %b %y");
    return text.str();
  };
  ASSERT_TRUE(qv::InstallJapanese(kCatalogue));
  qv::SetFileCodePage(qv::kCodePageJapanese);
  Start("KSTQ");
  const std::string filledOn = today();
  QString shown;
  OpenerDialogs().headerEditor = [&shown](CHeaderEditor& editor) {
    editor.EnsureInitialised();
    ASSERT_TRUE(editor.SetActivePage(2));  // Logging Run
    QLineEdit* date = Control<QLineEdit>(editor.GetActivePage(), 2114);
    ASSERT_NE(date, nullptr);
    shown = date->text();
    editor.ButtonWidget(qv::PropertySheet::OkButton)->click();
  };
  ASSERT_NE(Record(1800, 3000), nullptr);
  app->ExitInstance();  // closing the program completes the header
  app.reset();
  qvtest::Settle();
  const std::string hed = ReadAll(folder / "DATA" / "FIRST.hed");
  const auto value = [&hed](const std::string& key) {
    const std::size_t at = hed.find("\n" + key + "=");
    if (at == std::string::npos) return std::string("<no " + key + ">");
    const std::size_t from = at + key.size() + 2;
    return hed.substr(from, hed.find_first_of("\r\n", from) - from);
  };
  const std::string date = value("DateRun1");
  EXPECT_TRUE(date == filledOn || date == today()) << date << " is not " << filledOn;
  EXPECT_EQ(shown.toStdString(), date) << "the Logging Run tab shows the date as stored";
  Finish();
}

// One user's header template serves the user's runs under either locale,
// German and Japanese texts side by side: what an English run typed, a
// Japanese run shows as typed while it changes the country and adds a remark,
// and the next English run shows every text as it was typed; the template
// holds them all, read under either locale.
TEST_F(FirstLogTest, TheHeaderTemplateKeepsEveryTextAsTypedUnderEitherLocale) {
  struct Texts {
    const char *well, *company, *field, *country, *remarks;
  };
  const Texts english = {"Brunnen M\u00FCller", "Stra\u00DFe Bohrtechnik", "\u00D8rsted", "", "Bohrung 3\nSp\u00FClung klar"};
  const Texts japanese = {english.well, english.company, english.field, "\u30C9\u30A4\u30C4 \u5317\u533A",
                          "Bohrung 3\nSp\u00FClung klar\n\u6DF1\u5EA6 \u78BA\u8A8D\u6E08"};
  const struct Run {
    bool japanese;
    const Texts* seen;   // null: the shipped template's, not looked at
    const Texts* typed;  // null: left as shown
  } runs[] = {{false, nullptr, &english}, {true, &english, &japanese}, {false, &japanese, nullptr}};
  int n = 0;
  for (const Run& run : runs) {
    SCOPED_TRACE("run " + std::to_string(++n));
    qvtest::InScreenLocale locale(qvtest::kScreenLocales[run.japanese ? 1 : 0]);
    ASSERT_TRUE(locale.Ok()) << "the ja_JP.UTF-8 locale (scripts/deps.sh makes it)";
    Start("KSTQ");
    OpenerDialogs().headerEditor = [&run](CHeaderEditor& editor) {
      editor.EnsureInitialised();
      ASSERT_TRUE(editor.SetActivePage(0));
      const struct {
        int id;
        const char* Texts::*text;
      } fields[] = {{2170, &Texts::well}, {2112, &Texts::company}, {2125, &Texts::field}, {2113, &Texts::country}};
      for (const auto& f : fields) {
        QLineEdit* edit = Control<QLineEdit>(editor.GetActivePage(), f.id);
        ASSERT_NE(edit, nullptr) << f.id;
        if (run.seen) {
          EXPECT_EQ(edit->text(), QString::fromUtf8(run.seen->*f.text)) << f.id;
        }
        if (run.typed) edit->setText(QString::fromUtf8(run.typed->*f.text));
      }
      ASSERT_TRUE(editor.SetActivePage(4));
      auto* remarks = Control<QPlainTextEdit>(editor.GetActivePage(), 2111);
      ASSERT_NE(remarks, nullptr);
      if (run.seen) {
        EXPECT_EQ(remarks->toPlainText(), QString::fromUtf8(run.seen->remarks));
      }
      if (run.typed) remarks->setPlainText(QString::fromUtf8(run.typed->remarks));
      editor.ButtonWidget(qv::PropertySheet::OkButton)->click();
    };
    app->ExecuteCommand(ID_FILE_NEW);
    EXPECT_NE(g_pActiveDoc, nullptr);
    Finish();
  }
  // The file holds them all (in UTF-8: no one code page holds both scripts),
  // and either locale reads them as typed.
  const std::string templ = ReadAll(HeaderTemplateFile());
  EXPECT_NE(templ.find("CodePage=65001\r\n"), std::string::npos) << templ;
  for (const qvtest::ScreenLocale& l : qvtest::kScreenLocales) {
    qvtest::InScreenLocale in(l);
    HeaderInfo info;
    ASSERT_EQ(ReadHeaderTemplate(&info), 1);
    EXPECT_EQ(info.Wellname, japanese.well) << l.locale;
    EXPECT_EQ(info.Company, japanese.company) << l.locale;
    EXPECT_EQ(info.Fieldname, japanese.field) << l.locale;
    EXPECT_EQ(info.Country, japanese.country) << l.locale;
    EXPECT_EQ(info.Comment[1], "Sp\u00FClung klar") << l.locale;
    EXPECT_EQ(info.Comment[2], "\u6DF1\u5EA6 \u78BA\u8A8D\u6E08") << l.locale;
  }
}

// A log recorded under one locale and read under the other: its LAS export,
// the header viewer and a replay all give the texts as they were typed (the
// log's header says the code page they are in).
TEST_F(FirstLogTest, ALogRecordedUnderOneLocaleReadsAsWrittenUnderTheOther) {
  struct Case {
    int recordedIn;
    const char *company, *field, *country, *remark;
  };
  const Case cases[] = {
      {0, "Stra\u00DFe Bohrtechnik", "\u00D8rsted", "Deutschland", "Sp\u00FClung klar"},
      {1, "\u65E5\u672C\u5730\u4E0B\u6C34", "\u5317\u533A", "\u30C9\u30A4\u30C4 \u5317\u533A", "\u6DF1\u5EA6 \u78BA\u8A8D"},
  };
  for (const Case& c : cases) {
    const qvtest::ScreenLocale& recorded = qvtest::kScreenLocales[c.recordedIn];
    const qvtest::ScreenLocale& reading = qvtest::kScreenLocales[1 - c.recordedIn];
    SCOPED_TRACE(std::string("recorded under ") + recorded.locale);
    const std::string data = (folder / "DATA" / "FIRST.LOG").string();
    {
      qvtest::InScreenLocale in(recorded);
      Start("KSTQ");
      OpenerDialogs().headerEditor = [&c](CHeaderEditor& editor) {
        editor.EnsureInitialised();
        ASSERT_TRUE(editor.SetActivePage(0));
        Control<QLineEdit>(editor.GetActivePage(), 2112)->setText(QString::fromUtf8(c.company));
        Control<QLineEdit>(editor.GetActivePage(), 2125)->setText(QString::fromUtf8(c.field));
        Control<QLineEdit>(editor.GetActivePage(), 2113)->setText(QString::fromUtf8(c.country));
        ASSERT_TRUE(editor.SetActivePage(4));
        Control<QPlainTextEdit>(editor.GetActivePage(), 2111)->setPlainText(QString::fromUtf8(c.remark));
        editor.ButtonWidget(qv::PropertySheet::OkButton)->click();
      };
      ASSERT_NE(Record(1800, 3000), nullptr);
      app->ExitInstance();
      app.reset();
      qvtest::Settle();
    }
    qvtest::InScreenLocale in(reading);
    HeaderInfo header;
    ASSERT_EQ(ReadHeaderInfo(data, &header), 1);
    EXPECT_EQ(header.Company, c.company);
    EXPECT_EQ(header.Comment[0], c.remark);
    // The LAS file: UTF-8, every text as typed.
    CurveArray curves;
    ASSERT_EQ(ReadCurveRecords(data, &curves), 1);
    const std::string las = ExportAll(data, false, header, curves);
    EXPECT_NE(las.find(" COMP.    " + std::string(c.company)), std::string::npos) << las.substr(0, 1500);
    EXPECT_NE(las.find(" FLD.     " + std::string(c.field)), std::string::npos);
    EXPECT_NE(las.find(" " + std::string(c.remark) + "\r\n"), std::string::npos);
    // The header viewer.
    TrailerText trailer;
    CHeaderEditor viewer;
    viewer.m_pHeaderInfo = &header;
    viewer.m_pTrailerText = &trailer;
    viewer.EnsureInitialised();
    ASSERT_TRUE(viewer.SetActivePage(0));
    EXPECT_EQ(Control<QLineEdit>(viewer.GetActivePage(), 2113)->text(), QString::fromUtf8(c.country));
    ASSERT_TRUE(viewer.SetActivePage(4));
    EXPECT_EQ(Control<QPlainTextEdit>(viewer.GetActivePage(), 2111)->toPlainText(), QString::fromUtf8(c.remark));
    // The replay: the document holds the texts as typed.
    Start("KSTQ");
    OpenerDialogs().replaySettings = [](CReplayDlg& dialog) {
      if (dialog.Initialise()) dialog.OnOK();
      return dialog.Result();
    };
    app->OpenLogForReplay("FIRST", data);
    CLogDoc* replay = g_pActiveDoc;
    ASSERT_NE(replay, nullptr);
    ASSERT_FALSE(replay->IsIdleDocument());
    EXPECT_EQ(replay->Header().Company, c.company);
    EXPECT_EQ(replay->Header().Country, c.country);
    EXPECT_EQ(replay->Header().Comment[0], c.remark);
    Finish();
  }
}

// A sonde whose name, abbreviation and serial number hold letters of the
// other locale's script: the tool bar lists it, Select Sonde finds it by each
// of them, File/New Log logs with it, and after a restart under the other
// locale it is the current sonde again and logs there too.
TEST_F(FirstLogTest, ASondeNamedInTheOtherScriptIsListedChosenLoggedAndChosenAgain) {
  struct Case {
    int chosenIn;
    std::string abbreviation, serial, name;
  };
  const Case cases[] = {
      {0, "\u8A66\u4F5CW", "\u8A66\u4F5C-1001", "TWCH NC12 \u30BE\u30F3\u30C7"},
      {1, "TWCH\u00DC", "Pr\u00FCf-1001", "TWCH NC12 ge\u00E4ndert"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto newLog = [this](const std::string& name) {
      OpenerDialogs().wizard = [this, name](QWidget*, qv::LogWizardResult& r) {
        if (!qv::LoadLogWizardSonde(r, g_strCurrentSonde, g_strSondeSerialNo)) return false;
        r.logMode = logMode;
        r.fileName = name;
        r.dataFolder = (folder / "DATA").string() + "/";
        r.calibrationOn = r.calibrationFile.empty() ? 0 : 1;
        r.depthScaleIndex = depthScaleIndex;
        return true;
      };
      CLogDoc* doc = Record(1800, 2000);
      ASSERT_NE(doc, nullptr);
      EXPECT_EQ(doc->Header().SondeAbbreviation, g_strCurrentSonde);
      EXPECT_FALSE(doc->Setup().calibrationFile.empty()) << "the sonde's calibration was found by its row";
    };
    {
      qvtest::InScreenLocale in(qvtest::kScreenLocales[c.chosenIn]);
      // The user's database: the shipped TWCH renamed.
      {
        auto db = qv::OpenSondeDatabase();
        ASSERT_NE(db, nullptr);
        db->Execute("UPDATE SONDE SET Abbreviation = " + qv::dao::Quote(c.abbreviation) +
                    ", SerialNumber = " + qv::dao::Quote(c.serial) + ", Name = " + qv::dao::Quote(c.name) +
                    " WHERE Abbreviation = 'TWCH'");
      }
      Start("KSTQ");
      QComboBox* selector = app->Frame()->MainToolBar()->SondeSelector();
      const QString item = QString::fromUtf8(c.abbreviation + " [" + c.serial + "] - " + c.name);
      EXPECT_GE(selector->findText(item), 0) << "listed";
      qv::SetDialogRunner([&c](QDialog& d) {
        auto* select = dynamic_cast<CSondeSelect*>(&d);
        if (!select) return int(QDialog::Rejected);
        select->EnsureInitialised();
        const auto choose = [](QComboBox* list, const std::string& text) {
          const int i = list->findText(QString::fromUtf8(text));
          EXPECT_GE(i, 0) << text;
          list->setCurrentIndex(i);
          emit list->activated(i);
        };
        choose(select->AbbreviationList(), c.abbreviation);
        choose(select->SerialNumberList(), c.serial);
        choose(select->NameList(), c.name);
        EXPECT_EQ(select->CountText()->text(), QStringLiteral("1 entries found"));
        EXPECT_TRUE(select->OkButton()->isEnabled());
        return int(QDialog::Accepted);
      });
      app->ExecuteCommand(ID_SELECT_SONDE);
      qv::SetDialogRunner(nullptr);
      EXPECT_EQ(g_strCurrentSonde, c.abbreviation);
      EXPECT_EQ(g_strSondeSerialNo, c.serial);
      EXPECT_EQ(selector->currentText(), item);
      newLog("CHOSEN");
      app->ExitInstance();  // the settings keep the sonde
      app.reset();
      qvtest::Settle();
    }
    qvtest::InScreenLocale in(qvtest::kScreenLocales[1 - c.chosenIn]);
    Start("KSTQ");
    EXPECT_EQ(g_strCurrentSonde, c.abbreviation) << "the settings' LastSonde";
    EXPECT_EQ(g_strSondeSerialNo, c.serial) << "the settings' SerialNo";
    EXPECT_EQ(app->Frame()->MainToolBar()->SondeSelector()->currentText(),
              QString::fromUtf8(c.abbreviation + " [" + c.serial + "] - " + c.name));
    newLog("AGAIN");
    Finish();
    // The next case starts from the shipped database.
    fs::remove_all(folder / "user" / "data" / "SondeDB");
  }
}

TEST_F(FirstLogTest, AJapaneseRunWritesTheSameFilesAsAnEnglishOne) {
  std::map<std::string, std::string> written[2];
  for (int japanese = 0; japanese < 2; ++japanese) {
    SCOPED_TRACE(japanese ? "Japanese" : "English");
    if (japanese) {
      ASSERT_TRUE(qv::InstallJapanese(kCatalogue));
    }
    Start("KSTQ");
    CLogDoc* doc = Record(1800, 20000);
    ASSERT_NE(doc, nullptr);
    const std::string data = (folder / "DATA" / "FIRST.LOG").string();
    HeaderInfo header;
    ASSERT_EQ(ReadHeaderInfo(data, &header), 1);
    CurveArray curves;
    ASSERT_EQ(ReadCurveRecords(data, &curves), 1);
    ExportAll(data, false, header, curves);
    // Closing the program completes the header with the trailer lines.
    app->ExitInstance();
    app.reset();
    qvtest::Settle();
    for (const auto& entry : fs::directory_iterator(folder / "DATA"))
      written[japanese][entry.path().filename().string()] = ReadAll(entry.path());
    Finish();
    qv::RemoveTranslation();
  }
  ASSERT_GE(written[0].size(), 3u);  // the data file, its header and the LAS file
  for (const auto& [name, bytes] : written[0]) {
    ASSERT_EQ(written[1].count(name), 1u) << name;
    EXPECT_TRUE(written[1][name] == bytes) << name << " differs";
  }
  EXPECT_EQ(written[1].size(), written[0].size());
}

}  // namespace
