// A log named in the script of the program's locale, as the user types the
// name into the New Log wizard: its files carry the name as the file system
// spells it, File/Replay Log lists and replays it, and the merge, the depth
// shift and the LAS export open it, under an English and a Japanese locale.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <clocale>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "app/logtools/log_tool_commands.h"
#include "app/ui/frames.h"
#include "app/ui/log_wizard.h"
#include "logtools/las_ui/las_dialog.h"
#include "logtools/ui/depth_shift_dialog.h"
#include "logtools/ui/file_dialog.h"
#include "logtools/ui/merge_dialog.h"
#include "platform/docview/qtext.h"
#include "platform/docview/services.h"
#include "platform/docview/translation.h"
#include "platform/text/codepage.h"
#include "tests/acceptance/simulated_program.h"
#include "tests/support/log_tools.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kStrLasExported = 32416;  // "LAS export successful!"

class LogNamesTest : public qvtest::SimulatedProgram {
 public:
  void TearDown() override {
    qvtest::RemoveLogTools();
    qv::SetFileDialogHandler(nullptr);
    SimulatedProgram::TearDown();
  }

  // The names of the data folder's files a user sees (hidden ones left out).
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder / "DATA"))
      if (e.path().filename().string().front() != '.') names.insert(e.path().filename().string());
    return names;
  }

  // The names the program's own file dialog lists for REQUEST.
  static QStringList Listed(const qv::FileDialogRequest& request) {
    QFileDialog dialog;
    qv::PrepareFileDialog(dialog, request);
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (!model) return {};
    const QModelIndex root = model->index(dialog.directory().absolutePath());
    // The folder is read in the background; the log is among its files.
    qvtest::SpinUntil([&] { return !model->isDir(root) || model->rowCount(root) > 0; });
    QStringList names;
    for (int row = 0; row < model->rowCount(root); ++row) {
      const QModelIndex entry = model->index(row, 0, root);
      if (model->flags(entry) & Qt::ItemIsEnabled) names << model->fileName(entry);
    }
    return names;
  }
};

TEST_F(LogNamesTest, ALogNamedInTheLocalesScriptIsFoundAndOpenedByEveryDialog) {
  struct Case {
    const char* locale;
    int codePage;
    QString name;
  } const cases[] = {
      {"C.UTF-8", qv::kCodePageWestern, QStringLiteral("BOHR \u00FC")},
      {"ja_JP.UTF-8", qv::kCodePageJapanese, QStringLiteral("\u30ED\u30B0JA")},
  };
  const std::string previousLocale = std::setlocale(LC_ALL, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    ASSERT_NE(std::setlocale(LC_ALL, c.locale), nullptr) << c.locale << " (scripts/deps.sh makes it)";
    const std::shared_ptr<void> restore(nullptr, [&previousLocale](void*) {
      qv::RemoveTranslation();
      qv::SetFileCodePage(qv::kCodePageWestern);
      std::setlocale(LC_ALL, previousLocale.c_str());
    });
    if (c.codePage == qv::kCodePageJapanese) {
      ASSERT_TRUE(qv::InstallJapanese(qv::JapaneseCatalogue(QStringLiteral(QV_PROGRAM_DIR))));
    }
    qv::SetFileCodePage(c.codePage);
    qvtest::ResetProgramGlobals();  // a program started afresh
    Start("KSTQ");
    // The name as the user types it into the wizard; the rest as the
    // program's test run sets it up.
    const auto setUp = OpenerDialogs().wizard;
    OpenerDialogs().wizard = [&c, setUp](QWidget* parent, qv::LogWizardResult& r) {
      CLogWizard wizard(parent);
      if (!wizard.Prepare()) return false;
      wizard.Page1()->FileNameEdit()->setText(c.name);
      if (!wizard.OnOK() || !setUp(parent, r)) return false;
      r.fileName = wizard.m_Result.fileName;
      r.dataFolder = wizard.m_Result.dataFolder;
      return true;
    };
    CLogDoc* doc = Record(1800, 3000);
    ASSERT_NE(doc, nullptr);
    const std::string name = c.name.toStdString();
    EXPECT_EQ(Files(), (std::set<std::string>{name + ".LOG", name + ".hed"}));
    const std::string data = (folder / "DATA" / (name + ".LOG")).string();
    app->CloseDocument(doc);
    ASSERT_TRUE(qvtest::SpinUntil([] {
      CLogDoc* active = g_pActiveDoc;
      return active && active->IsIdleDocument();
    }));

    // File/Replay Log: the program's file dialog lists the log, and the log
    // chosen there replays.
    QStringList listed;
    qv::SetFileDialogHandler([&](const qv::FileDialogRequest& request) {
      listed = Listed(request);
      return listed.contains(c.name + ".LOG") ? qv::JoinPath(request.initialFolder, name + ".LOG") : std::string();
    });
    bool headerRead = false;
    OpenerDialogs().replaySettings = [&headerRead](CReplayDlg& dialog) {
      headerRead = dialog.Initialise();
      if (headerRead) dialog.OnOK();
      return dialog.Result();
    };
    app->ExecuteCommand(ID_FILE_OPEN);
    EXPECT_TRUE(listed.contains(c.name + ".LOG")) << listed.join(' ').toStdString();
    EXPECT_TRUE(headerRead);
    CLogDoc* replay = g_pActiveDoc;
    ASSERT_TRUE(replay && !replay->IsIdleDocument());
    EXPECT_EQ(replay->Engine()->DataFilePath(), data);
    EXPECT_EQ(replay->Views().front()->GetParentFrame()->windowTitle(), c.name + ".LOG");
    app->CloseDocument(replay);
    ASSERT_TRUE(qvtest::SpinUntil([] {
      CLogDoc* active = g_pActiveDoc;
      return active && active->IsIdleDocument();
    }));

    // The tools take the log from their file dialogs and show its name; each
    // reads its channels.
    expectedBoxIds = {kStrLasExported};
    expectedBoxes.clear();
    qv::SetToolFileHandler([data](const qv::ToolFileRequest&) -> std::optional<std::string> { return data; });
    QString shown, channel;
    qv::InstallLogTools([&](QDialog& dialog) {
      if (auto* merge = qobject_cast<qv::CMergeLog*>(&dialog)) {
        merge->findChild<QPushButton*>(QStringLiteral("3300"))->click();
        shown = dialog.findChild<QLabel*>(QStringLiteral("3322"))->text();
        channel = dialog.findChild<QCheckBox*>(QStringLiteral("3100"))->text();
      }
      if (auto* shift = qobject_cast<qv::DepthShift*>(&dialog)) {
        shift->OnSelectInput();
        shown = dialog.findChild<QLabel*>(QStringLiteral("3389"))->text();
        channel = dialog.findChild<QLabel*>(QStringLiteral("3406"))->text();
      }
      if (auto* las = qobject_cast<CLASCfg*>(&dialog)) {
        las->OnBrowseInput();
        shown = dialog.findChild<QLabel*>(QStringLiteral("3089"))->text();
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("3076"));
        channel = list && list->count() > 0 ? list->item(0)->text() : QString();
        las->OnStart();
      }
      return static_cast<int>(QDialog::Rejected);
    });
    struct Tool {
      const char* what;
      std::function<void()> open;
    } const tools[] = {
        {"the merge", [] { Tools().mergeLogs(nullptr, nullptr); }},
        {"the depth shift", [] { Tools().depthShift(); }},
        {"the LAS export", [] { Tools().exportLas(); }},
    };
    for (const Tool& t : tools) {
      SCOPED_TRACE(t.what);
      shown.clear();
      channel.clear();
      t.open();
      EXPECT_EQ(shown, c.name + ".LOG");
      EXPECT_TRUE(channel.contains(QStringLiteral("GAM"))) << channel.toStdString();
    }
    EXPECT_TRUE(fs::exists(folder / "DATA" / (name + ".LAS"))) << "the LAS export wrote beside the log";
    EXPECT_EQ(expectedBoxes.size(), 1u) << "LAS export successful!";
    EXPECT_EQ(boxes, std::vector<std::string>{});
    qv::InstallLogTools(nullptr);
    qv::SetToolFileHandler(nullptr);
    qv::SetFileDialogHandler(nullptr);
    Finish();
  }
}

}  // namespace
