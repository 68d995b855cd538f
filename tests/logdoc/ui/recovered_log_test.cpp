// REC over a log the user chose to overwrite, stopped with nothing recorded,
// where putting the old log back fails: STP says where the old log waits,
// and the log is back where the user looks for it before anything reads the
// folder: when the program starts again, and when File/Replay, the merge,
// the depth shift or the LAS export opens a log of that folder.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <filesystem>
#include <map>
#include <string>

#include "app/logtools/log_tool_commands.h"
#include "app/ui/frames.h"
#include "logtools/las_ui/las_dialog.h"
#include "logtools/ui/depth_shift_dialog.h"
#include "logtools/ui/file_dialog.h"
#include "logtools/ui/merge_dialog.h"
#include "platform/files/atomic_file.h"
#include "tests/acceptance/simulated_program.h"
#include "tests/support/log_tools.h"

namespace {

namespace fs = std::filesystem;

class RecoveredLogTest : public qvtest::SimulatedProgram {
 public:
  void TearDown() override {
    qv::SetFileFaultHook(nullptr);
    qvtest::RemoveLogTools();
    SimulatedProgram::TearDown();
  }
  fs::path Data() const { return folder / "DATA"; }
  // Every file of the data folder, hidden ones too, with its bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(Data())) files[e.path().filename().string()] = ReadAll(e.path());
    return files;
  }
  // File/New over the log FIRST, the user having chosen to overwrite it,
  // REC with the sonde still and STP with nothing recorded, where the old
  // log's second file can not be put back. The staging folder it waits in.
  fs::path RecordNothingOverTheFirstLog() {
    // The log open is closed first, as File/New asks.
    if (CLogDoc* open = g_pActiveDoc; open && !open->IsIdleDocument()) {
      app->CloseDocument(open);
      if (!qvtest::SpinUntil([] {
            CLogDoc* active = g_pActiveDoc;
            return active && active->IsIdleDocument();
          })) {
        ADD_FAILURE() << "the log open closed";
        return {};
      }
    }
    const auto wizard = OpenerDialogs().wizard;
    OpenerDialogs().wizard = [wizard](QWidget* parent, qv::LogWizardResult& r) {
      if (!wizard(parent, r)) return false;
      r.overwriteExisting = true;
      return true;
    };
    app->ExecuteCommand(ID_FILE_NEW);
    OpenerDialogs().wizard = wizard;
    CLogDoc* doc = g_pActiveDoc;
    if (!doc || !doc->Engine() || doc->IsIdleDocument()) {
      ADD_FAILURE() << "the new log opened";
      return {};
    }
    pace->HoldWhile(qvtest::VirtualPace::WriterBehind(doc->Engine()));
    doc->Engine()->SetClock(pace->Clock());
    g_pSondeControl.load()->OnRecord();
    EXPECT_EQ(doc->LogState(), 0);
    EXPECT_TRUE(pace->RunUntil(pace->Now() + 1000));
    qvtest::Settle();
    auto seen = std::make_shared<int>(0);
    const std::string names = (Data() / "FIRST.*").string();
    qv::SetFileFaultHook([seen, names](std::string_view step, const std::string& path) {
      return step == "rename" && ::fnmatch(names.c_str(), path.c_str(), 0) == 0 && ++*seen == 2;
    });
    g_pSondeControl.load()->OnStop();
    qv::SetFileFaultHook(nullptr);
    EXPECT_EQ(doc->Engine()->Pipeline().RecordsStored(), 0u) << "the sonde stood still";
    for (const auto& e : fs::directory_iterator(Data()))
      if (e.path().filename().string().rfind(".qvstage-rec-", 0) == 0) return e.path();
    ADD_FAILURE() << "the old log was put back whole";
    return {};
  }
  static std::string WaitsText(const fs::path& stage) {
    return "The log a new recording was to replace could not be put back under its name: its files wait in the "
           "hidden folder '" +
           stage.string() + "'. They are put back when the program starts again or opens a log of that folder.";
  }
};

TEST_F(RecoveredLogTest, ALogThatCouldNotBePutBackIsToldAtStpAndIsBackWhenTheProgramStarts) {
  Start("KSTQ");
  ASSERT_NE(Record(1800, 3000), nullptr);
  const std::map<std::string, std::string> old = Files();
  ASSERT_EQ(old.count("FIRST.LOG"), 1u);
  ASSERT_GT(old.at("FIRST.LOG").size(), 0u);

  const fs::path stage = RecordNothingOverTheFirstLog();
  ASSERT_FALSE(stage.empty());
  EXPECT_EQ(boxes, std::vector<std::string>{WaitsText(stage)}) << "told once, naming where the old log waits";
  EXPECT_NE(Files(), old);

  // The program killed now would leave the same: it starts again.
  app->ExitInstance();
  app.reset();
  qvtest::Settle();
  boxes.clear();
  Start("KSTQ");
  EXPECT_TRUE(Files() == old) << "the old log is back, byte for byte, and nothing is hidden";
  EXPECT_EQ(boxes, std::vector<std::string>{});
  Finish();
}

TEST_F(RecoveredLogTest, ReplayMergeShiftAndExportOpenTheLogThatWasAside) {
  Start("KSTQ");
  CLogDoc* doc = Record(1800, 3000);
  ASSERT_NE(doc, nullptr);
  const std::map<std::string, std::string> old = Files();
  const std::string data = (Data() / "FIRST.LOG").string();
  // The tools' dialogs choose the log FIRST as their input.
  qv::SetToolFileHandler([data](const qv::ToolFileRequest&) -> std::optional<std::string> { return data; });
  qv::InstallLogTools([](QDialog& dialog) {
    if (auto* merge = qobject_cast<qv::CMergeLog*>(&dialog)) merge->Selection().OnSelect(0);
    if (auto* shift = qobject_cast<qv::DepthShift*>(&dialog)) shift->OnSelectInput();
    if (auto* las = qobject_cast<CLASCfg*>(&dialog)) las->OnBrowseInput();
    return static_cast<int>(QDialog::Rejected);
  });
  struct Case {
    const char* what;
    std::function<void()> open;
  } const cases[] = {
      {"the merge", [] { Tools().mergeLogs(nullptr, nullptr); }},
      {"the depth shift", [] { Tools().depthShift(); }},
      {"the LAS export", [] { Tools().exportLas(); }},
      {"File/Replay",
       [&] {
         int ends = 0;
         ReplayToEnd(g_pActiveDoc, [&](CLogDoc& replay) {
           ++ends;
           EXPECT_EQ(replay.Engine()->DataFilePath(), data);
         });
         EXPECT_EQ(ends, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    ASSERT_FALSE(RecordNothingOverTheFirstLog().empty());
    boxes.clear();
    c.open();
    EXPECT_TRUE(Files() == old) << "the old log is back before it is read";
    EXPECT_EQ(boxes, std::vector<std::string>{}) << "the log was read";
  }
  Finish();
}

}  // namespace
