// REC over a log the user chose to overwrite: at every step, whether it
// fails or the program is killed there, the disk holds either the old log
// whole (its header and every data file, of whatever tool) or the new one
// whole, and what a kill left half-way is put right when the next log starts
// in that folder.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "logdoc/document/recovered_logs.h"
#include "logdoc/document/replaced_log.h"
#include "logdoc/document/strings.h"
#include "logtools/engine/depth_shift.h"
#include "logtools/engine/merge.h"
#include "platform/files/log_name_lock.h"
#include "platform/text/cnum.h"
#include "platform/text/strings.h"
#include "tests/logdoc/document/engine_test.h"
#include "tests/logdoc/document/sim_unit.h"
#include "tests/support/unprivileged.h"

namespace {

struct OldFile {
  std::string name, bytes;
};
struct OldLog {
  const char* what;
  std::vector<OldFile> files;
};

std::string Pattern(std::size_t size, unsigned seed) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * seed + i / 251) & 0xFF);
  return out;
}

// Logs of other tools, with other data files than the six-channel log that
// replaces them; the cement-bond log's .LOG has the new log's data file name.
const OldLog kOldLogs[] = {
    {"a televiewer log",
     {{"LIVE.hed", "[General]\r\nIdent=QUORVANTA\r\nToolKind=5\r\n[WellInfo]\r\nWellname=Old televiewer well\r\n"},
      {"LIVE.BTV", Pattern(27872, 7)}}},
    {"a cement-bond log",
     {{"LIVE.hed", "[General]\r\nIdent=QUORVANTA\r\nToolKind=6\r\n[WellInfo]\r\nWellname=Old cement-bond well\r\n"},
      {"LIVE.LOG", Pattern(14 * 40, 3)},
      {"LIVE.CBL", Pattern(1024 * 40, 5)}}},
};

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    ::closedir(d);
  }
  return names;
}

// What a recording leaves hidden in DIR (a staging folder, a temporary, a
// name lock).
std::set<std::string> Hidden(const fs::path& dir) {
  std::set<std::string> hidden;
  for (const std::string& n : Names(dir))
    if (n.front() == '.') hidden.insert(n);
  return hidden;
}

// The staging folders in DIR: an old log set aside.
std::set<std::string> SetAside(const fs::path& dir) {
  std::set<std::string> staged;
  for (const std::string& n : Hidden(dir))
    if (n.rfind(".qvstage-rec-", 0) == 0) staged.insert(n);
  return staged;
}

// The files of the log LIVE in DIR.
std::set<std::string> LiveFiles(const fs::path& dir) {
  std::set<std::string> live;
  for (const std::string& n : Names(dir))
    if (n.rfind("LIVE.", 0) == 0) live.insert(n);
  return live;
}

class OverwriteTest : public EngineTest {
 public:
  void Lay(const fs::path& dir, const OldLog& log) {
    for (const OldFile& f : log.files) std::ofstream(dir / f.name, std::ios::binary) << f.bytes;
  }
  // The old log is at its names, byte for byte, and nothing else of its
  // name or hidden is there.
  void ExpectOldWhole(const fs::path& dir, const OldLog& log) {
    std::set<std::string> names;
    for (const OldFile& f : log.files) {
      names.insert(f.name);
      EXPECT_TRUE(ReadAll(dir / f.name) == f.bytes) << f.name << " is not the old log's";
    }
    EXPECT_EQ(LiveFiles(dir), names);
    EXPECT_EQ(Hidden(dir), std::set<std::string>{});
  }
  // The new six-channel log is at the name, whole: its own header, which
  // places its records, and at least MIN whole records of the unit's
  // pattern; nothing of the old log is left.
  void ExpectNewWhole(const fs::path& dir, std::size_t min = 1) {
    EXPECT_EQ(LiveFiles(dir), (std::set<std::string>{"LIVE.LOG", "LIVE.hed"}));
    EXPECT_EQ(Hidden(dir), std::set<std::string>{});
    EXPECT_EQ(HeaderText(dir / "LIVE.hed", "WellInfo", "Wellname").find("Old"), std::string::npos);
    EXPECT_EQ(HeaderInt(dir / "LIVE.hed", "WellInfo", "Startdepth"), 100100);
    EXPECT_EQ(HeaderInt(dir / "LIVE.hed", "WellInfo", "Step"), 100);
    const auto bytes = ReadBytes(dir / "LIVE.LOG");
    const unsigned n = static_cast<unsigned>(bytes.size() / 14);
    EXPECT_GE(n, min);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + n * 14), SixRecords(0, n));
  }
  // A six-channel log LIVE ready to record over the log OLD in the test
  // folder, with the sonde lowered or held still.
  void ReadyOver(qv::LogEngine& engine, const OldLog& old, bool lower) {
    ResetUnit();
    Lay(folder, old);
    ReadyIn(engine, folder, true, lower);
  }
  // A six-channel log NAME in DIR ready to record, over the log of that name
  // when OVERWRITE, with the sonde lowered or held still.
  void ReadyIn(qv::LogEngine& engine, const fs::path& dir, bool overwrite = true, bool lower = true,
               const char* name = "LIVE") {
    Prepare(engine);
    engine.Setup().pathStem = (dir / (std::string(name) + ".")).string();
    engine.Setup().overwriteExisting = overwrite;
    ASSERT_TRUE(engine.InitialiseLog(1, 10));
    if (lower) Lower();
    boxes.Clear();
  }
  // Another log starts in DIR (and stops before its first record), as the
  // next REC in that folder does.
  void StartAnotherLog(const fs::path& dir) {
    qv::SixChannelEngine other;
    Prepare(other);
    other.Setup().pathStem = (dir / "OTHER.").string();
    ASSERT_TRUE(other.InitialiseLog(1, 10));
    ASSERT_EQ(Start(other, qv::kStartRecord), 1);
    ASSERT_EQ(other.StopLogging(qv::kStateStoppedForGood), 1);
  }
  // Fails the step STEP on the N-th path that matches DIR/PATTERN (DIR
  // itself for an empty PATTERN).
  void FailAt(const fs::path& dir, const std::string& step, const std::string& pattern, int n) {
    auto seen = std::make_shared<int>(0);
    const std::string full = pattern.empty() ? dir.string() : (dir / pattern).string();
    qv::SetFileFaultHook([=](std::string_view s, const std::string& path) {
      return s == step && ::fnmatch(full.c_str(), path.c_str(), 0) == 0 && ++*seen == n;
    });
  }
  // Runs until the recording's writer has put a record on the disk and the
  // display pump has seen it.
  bool FirstRecordOnTheDisk(qv::LogEngine& engine) {
    // The writer flushes its first records, and drops the old log, at the
    // disk's pace: waited for in real time, a record at a time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (engine.Pipeline().RecordsWritten() == 0 && std::chrono::steady_clock::now() < until) {
      Records(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    engine.PumpDisplay();
    return engine.Pipeline().RecordsWritten() > 0;
  }
  // The box of a stop with nothing recorded over the log LIVE.
  std::string OldLogBackText() const {
    return qv::FormatC(qv::LoadString(qv::kStrNothingRecordedOldLogBack).c_str(), (folder / "LIVE").string().c_str());
  }
  // STP of a recording that set the old log aside, the fault hook then
  // removed: the staging folder it leaves (the only hidden entry).
  fs::path StopLeavingOneHidden(qv::LogEngine& engine) {
    EXPECT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
    qv::SetFileFaultHook(nullptr);
    const std::set<std::string> hidden = Hidden(folder);
    EXPECT_EQ(hidden.size(), 1u);
    return hidden.size() == 1 ? folder / *hidden.begin() : fs::path();
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes.Shown()) texts.push_back(b.text);
    return texts;
  }
  // What a program killed at the N-th step STEP on DIR/PATTERN of a REC over
  // the log OLD, laid in DIR, leaves (MODE: the recording child's).
  void KilledRec(const fs::path& dir, const OldLog& old, const char* mode, const char* step, const char* pattern,
                 int n) {
    fs::create_directories(dir);
    Lay(dir, old);
    const std::string childLog = (folder / "child.txt").string();
    ASSERT_EQ(qvtest::RunRecordingChild(RECORD_CHILD, {dir.string(), mode, step, pattern, std::to_string(n)}, childLog),
              std::optional<int>(128 + SIGKILL))
        << ReadAll(childLog);
  }
  // A REC over the log OLD, laid in DIR, a folder every user may write in
  // and only a file's owner remove from (mode 1777), killed with the old
  // log set aside in STAGE; given STAGEMODE, the staging folder then has
  // that mode (as an earlier version made it).
  void KilledRecInASharedFolder(const fs::path& dir, const OldLog& old, fs::path* stage, int stageMode = -1) {
    ResetUnit();
    fs::create_directories(dir);
    ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
    ASSERT_NO_FATAL_FAILURE(KilledRec(dir, old, "over", "append", "LIVE.LOG", 1));
    ASSERT_EQ(SetAside(dir).size(), 1u);
    *stage = dir / *SetAside(dir).begin();
    if (stageMode >= 0) {
      ASSERT_EQ(::chmod(stage->c_str(), static_cast<mode_t>(stageMode)), 0);
    }
  }
  // N records and STP, when REC STARTED a recording.
  void RecordThenStopIfStarted(qv::LogEngine& engine, int started, int n) {
    if (started != 1) return;
    Records(n);
    ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  }
  // How REC of LIVE over the log OLD in DIR ended: recorded (STARTED 1),
  // nothing said and the new log whole with N records or more, when REFUSAL
  // is empty; otherwise refused with that one box, and the old log whole.
  void ExpectRecEnded(const fs::path& dir, int started, const std::vector<std::string>& refusal, const OldLog& old,
                      std::size_t n) {
    EXPECT_EQ(started, refusal.empty() ? 1 : 0);
    EXPECT_EQ(Texts(), refusal);
    if (refusal.empty())
      ExpectNewWhole(dir, n);
    else
      ExpectOldWhole(dir, old);
  }
  // Another program (a recording child process) records the log KILLED in
  // DIR: true once its first record is in the file.
  bool OtherProgramRecords(qv::ChildProcess& child, const fs::path& dir) {
    fs::create_directories(dir);
    if (!child.Start(RECORD_CHILD, {dir.string()}, {}, (folder / "child.txt").string())) return false;
    const fs::path data = dir / "KILLED.LOG";
    const auto recorded = [&data] {
      std::error_code error;
      return fs::file_size(data, error) >= 14 && !error;
    };
    for (int i = 0; i < 6000 && !recorded() && child.Running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return recorded();
  }
  // That program killed, and the simulated unit it held let go.
  void EndOtherProgram(qv::ChildProcess& child) {
    if (child.Pid() <= 0) return;
    ::kill(child.Pid(), SIGKILL);
    child.Wait(60000);
    qvtest::ReleaseSimulatedUnit(child.Pid());
  }
  // The box of a REC of the log NAME in DIR refused for another program.
  std::vector<std::string> NameInUse(const fs::path& dir, const char* name = "LIVE") const {
    return {qv::LogInUseText((dir / name).string())};
  }
};

// REC over the old log fails at a step: REC says so and the old log is as it
// was; the next REC, with the fault gone, replaces it whole.
TEST_F(OverwriteTest, AFailedStepLeavesTheOldLogWhole) {
  const std::string header = NotWritten(folder / "LIVE.hed"), data = NotWritten(folder / "LIVE.LOG");
  struct Step {
    const char* at;
    const char* step;
    const char* pattern;
    int n;
    const std::string& box;
  } const steps[] = {
      {"writing the new header", "write", "LIVE.hed", 1, header},
      {"syncing the new header", "sync", "LIVE.hed", 1, header},
      {"renaming the new header into place", "rename", "LIVE.hed", 1, header},
      // The folder is flushed once the old files are set aside, and once the
      // new header is renamed into place.
      {"flushing the folder with the new header", "sync", "", 2, header},
      {"creating the data file", "open", "LIVE.LOG", 1, data},
      {"setting an old file aside", "rename", ".qvstage-rec-*/*", 2, data},
      {"recording what was set aside", "open", ".qvstage-rec-*/held", 1, data},
      {"marking the old files set aside", "open", ".qvstage-rec-*/moved", 1, data},
  };
  for (const OldLog& old : kOldLogs) {
    for (const Step& s : steps) {
      SCOPED_TRACE(std::string(old.what) + ", " + s.at);
      qv::SixChannelEngine engine;
      ReadyOver(engine, old, true);
      FailAt(folder, s.step, s.pattern, s.n);
      EXPECT_EQ(Start(engine, qv::kStartRecord), 0);
      qv::SetFileFaultHook(nullptr);
      EXPECT_EQ(Texts(), std::vector<std::string>{s.box});
      EXPECT_NE(engine.State(), qv::kStateRunning);
      ExpectOldWhole(folder, old);

      boxes.Clear();
      ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
      Records(2);
      ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
      EXPECT_EQ(Texts(), std::vector<std::string>{});
      ExpectNewWhole(folder, 2);
    }
  }
}

// Until the new log has a record on the disk the old one is only set aside:
// a stop before the first record leaves it as it was, and says so, and asks
// for no trailer of the log it did not keep. Once a record is on the disk,
// the old log goes while the new one records.
TEST_F(OverwriteTest, TheOldLogGoesOnlyOnceTheNewOneHasARecordOnTheDisk) {
  for (const OldLog& old : kOldLogs) {
    for (const bool record : {false, true}) {
      SCOPED_TRACE(std::string(old.what) + (record ? ", recorded" : ", stopped before the first record"));
      qv::SixChannelEngine engine;
      int trailers = 0;
      engine.SetCallbacks({nullptr, nullptr, nullptr, [&trailers](TrailerText& lines, const std::string&) {
                             ++trailers;
                             lines.Text2 = "typed at the stop";
                             return true;
                           }});
      ReadyOver(engine, old, record);
      ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
      EXPECT_EQ(LiveFiles(folder), (std::set<std::string>{"LIVE.LOG", "LIVE.hed"}));
      EXPECT_EQ(SetAside(folder).size(), 1u) << "the old log is set aside";
      // A log starting meanwhile in the folder leaves what a running
      // recording holds alone.
      qv::RecoverInterruptedRecordings(folder.string());
      EXPECT_EQ(SetAside(folder).size(), 1u);
      EXPECT_EQ(LiveFiles(folder), (std::set<std::string>{"LIVE.LOG", "LIVE.hed"}));
      if (record) {
        ASSERT_TRUE(FirstRecordOnTheDisk(engine));
        EXPECT_EQ(SetAside(folder), std::set<std::string>{}) << "the old log has gone";
      } else {
        ASSERT_TRUE(pace->RunUntil(pace->Now() + 3000));
        engine.PumpDisplay();
        EXPECT_EQ(engine.Pipeline().RecordsStored(), 0u);
      }
      ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
      EXPECT_EQ(trailers, record ? 1 : 0);
      if (record) {
        EXPECT_EQ(Texts(), std::vector<std::string>{});
        ExpectNewWhole(folder);
        EXPECT_EQ(HeaderText(folder / "LIVE.hed", "TrailerText", "Text2"), "typed at the stop");
      } else {
        // One box says that the new log recorded nothing and the old one is
        // back.
        ASSERT_EQ(boxes.Shown().size(), 1u);
        EXPECT_EQ(boxes.Shown()[0].text, OldLogBackText());
        EXPECT_EQ(boxes.Shown()[0].flags, static_cast<unsigned>(qv::MB_OK | qv::MB_ICONINFORMATION));
        ExpectOldWhole(folder, old);
      }
    }
  }
}

// REC over a log on a disk with no room for the first record: the new log
// recorded nothing and goes, the old log is back, and the one box says so,
// not that the old log's file holds this log's records.
TEST_F(OverwriteTest, AFullDiskBeforeTheFirstRecordSaysTheOldLogIsKept) {
  for (const OldLog& old : kOldLogs) {
    SCOPED_TRACE(old.what);
    qv::SixChannelEngine engine;
    ReadyOver(engine, old, true);
    engine.SetBuffering(4, 8);
    ASSERT_NO_FATAL_FAILURE(RecordOntoAFullDisk(engine));
    EXPECT_EQ(engine.State(), qv::kStatePaused);
    EXPECT_EQ(Texts(), std::vector<std::string>{qv::FormatC(qv::LoadString(qv::kStrDiskFullOldLogKept).c_str(),
                                                            (folder / "LIVE").string().c_str())});
    ExpectOldWhole(folder, old);
  }
}

// Old files that could not be removed once the new log recorded, or could
// not be put back after a stop with nothing recorded, stay hidden (no
// recorded data is ever removed on a failure) until the next log starts in
// the folder, which finishes the job; an old log not put back is told of.
TEST_F(OverwriteTest, WhatAFailureLeftHiddenIsPutRightByTheNextStart) {
  const OldLog& old = kOldLogs[1];
  for (const bool record : {false, true}) {
    SCOPED_TRACE(record ? "an old file not removed" : "an old file not put back");
    qv::SixChannelEngine engine;
    ReadyOver(engine, old, record);
    ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
    if (record) {
      FailAt(folder, "remove", ".qvstage-rec-*/*", 1);
      ASSERT_TRUE(FirstRecordOnTheDisk(engine));
    } else {
      FailAt(folder, "rename", "LIVE.*", 2);
    }
    const fs::path stage = StopLeavingOneHidden(engine);
    ASSERT_FALSE(stage.empty());
    // STP tells of an old log it could not put back, once, with the folder
    // it waits in; old files that only wait to be removed are no news.
    std::vector<std::string> told;
    if (!record)
      told.push_back(
          "The log a new recording was to replace could not be put back under its name: its files wait in "
          "the hidden folder '" +
          stage.string() +
          "'. They are put back when the program next opens a log of that folder or records a log there.");
    EXPECT_EQ(Texts(), told);
    qv::TellLogsLeftAside(folder.string());
    EXPECT_EQ(Texts(), told) << "told once";
    StartAnotherLog(folder);
    EXPECT_EQ(Texts(), told);
    if (record)
      ExpectNewWhole(folder);
    else
      ExpectOldWhole(folder, old);
  }
}

// A flush of the new log the disk refuses, and then the old log can not be
// put back under its names: one box says why the recording ended and where
// the old log waits.
TEST_F(OverwriteTest, ARefusedFlushWhoseOldLogCanNotBePutBackIsToldInOneBox) {
  const OldLog& old = kOldLogs[1];
  qv::SixChannelEngine engine;
  ReadyOver(engine, old, true);
  const std::string data = (folder / "LIVE.LOG").string();
  auto refused = std::make_shared<std::atomic<bool>>(false);
  const std::string back = (folder / "LIVE.*").string();
  qv::SetFileFaultHook([=](std::string_view step, const std::string& path) {
    if (step == "sync" && path == data) return !refused->exchange(true);
    // Once refused, the old files do not go back.
    return *refused && step == "rename" && ::fnmatch(back.c_str(), path.c_str(), 0) == 0;
  });
  // The unit's clock waits for the writer, which flushes at the disk's pace.
  pace->HoldWhile(qvtest::VirtualPace::WriterBehind(&engine));
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  for (int i = 0; i < 300 && !engine.StopRequested(); ++i)
    pace->RunUntil(pace->Now() + 200, std::chrono::milliseconds(200));
  pace->HoldWhile(nullptr);
  ASSERT_TRUE(engine.StopRequested());
  engine.PumpDisplay();
  qv::SetFileFaultHook(nullptr);
  EXPECT_EQ(engine.State(), qv::kStateError);
  const std::set<std::string> staged = SetAside(folder);
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_EQ(Texts(), std::vector<std::string>{qv::FormatC(qv::LoadString(qv::kStrNewLogNotOnDiskOldLogAside).c_str(),
                                                          (folder / "LIVE").string().c_str()) +
                                              "\n\n" +
                                              qv::FormatC(qv::LoadString(qv::kStrReplacedLogWaitsFolder).c_str(),
                                                          (folder / *staged.begin()).string().c_str())});
  for (const OldFile& f : old.files) EXPECT_TRUE(ReadAll(folder / *staged.begin() / f.name) == f.bytes) << f.name;
  StartAnotherLog(folder);
  ExpectOldWhole(folder, old);
}

// The box of an old log that could not be put back says what then becomes
// of it: in a data folder start-up puts right, it is back when the program
// starts again; in another folder, once a log of that folder is opened or
// recorded; and where files of its name took its place meanwhile (another
// program recorded under the name), no put-back comes, and the box names
// the hidden folder to move it out of.
TEST_F(OverwriteTest, TheBoxOfALogLeftAsideSaysWhatThenBecomesOfIt) {
  const std::string head =
      "The log a new recording was to replace could not be put back under its name: its files "
      "wait in the hidden folder '";
  struct Case {
    const char* what;
    bool startupFolder;  // the test folder is the session's data folder, and the settings name it
    bool nameTaken;
    std::string before, after;  // the box around the hidden folder's name
  } const cases[] = {
      {"a data folder start-up puts right", true, false, head,
       "'. They are put back when the program starts again or opens a log of that folder."},
      {"another folder", false, false, head,
       "'. They are put back when the program next opens a log of that folder or records a log there."},
      {"its name taken, in a data folder start-up puts right", true, true,
       "The log a new recording was to replace could not be put back: files of its name are in its folder again, "
       "and the program never puts a log back over other files. Its files wait in the hidden folder '",
       "': to keep that log, move them out of there yourself, under a name no other log has."},
  };
  const OldLog& old = kOldLogs[0];
  const std::string taken = "[General]\r\nIdent=QUORVANTA\r\n[WellInfo]\r\nWellname=Another program's well\r\n";
  const std::shared_ptr<void> unnamed(nullptr, [](void*) { ::unsetenv("QUORVANTA_DATA"); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& hidden : Hidden(folder)) fs::remove_all(folder / hidden);
    // Start-up puts right the remembered folder only within the session's
    // data folder (QUORVANTA_DATA names it).
    if (c.startupFolder)
      ::setenv("QUORVANTA_DATA", folder.c_str(), 1);
    else
      ::unsetenv("QUORVANTA_DATA");
    g_strDefaultDataFolder = c.startupFolder ? folder.string() : std::string();
    qv::SixChannelEngine engine;
    ReadyOver(engine, old, false);
    ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
    if (c.nameTaken) {
      // Another program records a log under the name just as STP puts the
      // old header back.
      const std::string hed = (folder / "LIVE.hed").string();
      qv::SetFileFaultHook([hed, taken](std::string_view s, const std::string& path) {
        if (s == "rename" && path == hed && !fs::exists(hed)) std::ofstream(hed, std::ios::binary) << taken;
        return false;
      });
    } else {
      FailAt(folder, "rename", "LIVE.*", 2);
    }
    const fs::path stage = StopLeavingOneHidden(engine);
    ASSERT_FALSE(stage.empty());
    EXPECT_EQ(Texts(), std::vector<std::string>{c.before + stage.string() + c.after});
    if (c.nameTaken) {
      EXPECT_EQ(ReadAll(folder / "LIVE.hed"), taken) << "the other program's header stays";
    }
  }
  g_strDefaultDataFolder.clear();
}

// The program killed outright at each step of REC over a log (a recording
// process that kills itself there, a header written by any other thread than
// the recording's writer held back meanwhile): what it leaves is put right
// when the next log starts in the folder, into the old log whole, or, once
// the recording decided on the disk to drop it, the new log whole, its header
// placing its records.
TEST_F(OverwriteTest, AKillAtAnyStepLeavesOneLogWholeOnceTheNextLogStarts) {
  struct Kill {
    const char* at;
    const char* mode;  // the recording child's: REC over the log, or REC and STP with the sonde still
    const char* step;
    const char* pattern;
    int n;
    bool newKept;
  } const kills[] = {
      {"writing the new header", "over", "write", "LIVE.hed", 1, false},
      {"syncing the new header", "over", "sync", "LIVE.hed", 1, false},
      {"setting the first old file aside", "over", "rename", ".qvstage-rec-*/*", 1, false},
      {"setting the second old file aside", "over", "rename", ".qvstage-rec-*/*", 2, false},
      {"recording what was set aside", "over", "open", ".qvstage-rec-*/held", 1, false},
      {"marking the old files set aside", "over", "open", ".qvstage-rec-*/moved", 1, false},
      {"creating the data file", "over", "open", "LIVE.LOG", 1, false},
      {"renaming the new header into place", "over", "rename", "LIVE.hed", 1, false},
      {"writing the first records", "over", "append", "LIVE.LOG", 1, false},
      {"renaming the header that places the first records", "over", "rename", "LIVE.hed", 2, false},
      {"deciding to drop the old files", "over", "open", ".qvstage-rec-*/kept", 1, false},
      {"having decided to drop the old files", "over", "sync", ".qvstage-rec-*", 2, true},
      {"removing the old files", "over", "remove", ".qvstage-rec-*/*", 1, true},
      {"unmarking the old files after a stop with nothing recorded", "still", "remove", ".qvstage-rec-*/moved", 1,
       false},
      {"putting the second old file back", "still", "rename", "LIVE.*", 2, false},
  };
  int number = 0;
  for (const OldLog& old : kOldLogs) {
    for (const Kill& k : kills) {
      SCOPED_TRACE(std::string(old.what) + ", killed " + k.at);
      const fs::path dir = folder / ("kill" + std::to_string(++number));
      ASSERT_NO_FATAL_FAILURE(KilledRec(dir, old, k.mode, k.step, k.pattern, k.n));
      EXPECT_NE(Hidden(dir), std::set<std::string>{}) << "the kill left nothing half-way";

      StartAnotherLog(dir);
      if (k.newKept)
        ExpectNewWhole(dir);
      else
        ExpectOldWhole(dir, old);
    }
  }
}

// A new log (no old log of its name) killed at each step of the commit of its
// first records: every record its data file holds is placed by the header
// beside it, which the replay opens at the depth the first record was read
// at. The header that places them reaches the disk before they do.
TEST_F(OverwriteTest, ANewLogKilledInItsFirstCommitHoldsNoRecordItsHeaderDoesNotPlace) {
  struct Kill {
    const char* at;
    const char* step;
    const char* pattern;
    int n;
  } const kills[] = {
      {"writing the header that places the first records", "write", "LIVE.hed", 2},
      {"flushing that header", "sync", "LIVE.hed", 2},
      {"renaming that header into place", "rename", "LIVE.hed", 2},
      {"appending the first records", "append", "LIVE.LOG", 1},
      {"flushing the first records", "sync", "LIVE.LOG", 1},
      {"appending the next records", "append", "LIVE.LOG", 2},
  };
  const OldLog none{"no old log", {}};
  int number = 0;
  for (const Kill& k : kills) {
    SCOPED_TRACE(std::string("killed ") + k.at);
    const fs::path dir = folder / ("new" + std::to_string(++number));
    ASSERT_NO_FATAL_FAILURE(KilledRec(dir, none, "over", k.step, k.pattern, k.n));
    StartAnotherLog(dir);
    const unsigned records = static_cast<unsigned>(ReadBytes(dir / "LIVE.LOG").size() / 14);
    if (records == 0) continue;
    qv::SixChannelEngine replay;
    replay.Setup().pathStem = (dir / "LIVE.").string();
    ASSERT_TRUE(replay.InitialiseLog(0, 10)) << records << " records the replay can not place";
    EXPECT_EQ(replay.Header().Startdepth, 100100);
    EXPECT_EQ(replay.Header().Step, 100);
    const auto bytes = ReadBytes(dir / "LIVE.LOG");
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + records * 14), SixRecords(0, records));
  }
}

// A recording killed right after it decided on the disk to drop the old log:
// the repair flushes the new log's files and folder to the disk before the
// old log goes (the kill may have left the last flushes undone), and when the
// disk refuses that flush, the old log waits hidden for a later repair.
TEST_F(OverwriteTest, TheRepairFlushesTheNewLogBeforeTheOldOneGoes) {
  const OldLog& old = kOldLogs[1];
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "the disk refuses the new log's flush" : "the disk takes it");
    const fs::path dir = folder / (refused ? "refused" : "taken");
    fs::create_directories(dir);
    Lay(dir, old);
    ASSERT_EQ(qvtest::RunRecordingChild(RECORD_CHILD, {dir.string(), "over", "remove", ".qvstage-rec-*/*", "1"},
                                        (folder / "child.txt").string()),
              std::optional<int>(128 + SIGKILL))
        << ReadAll(folder / "child.txt");
    ASSERT_EQ(SetAside(dir).size(), 1u);
    const fs::path stage = dir / *SetAside(dir).begin();
    const std::string data = (dir / "LIVE.LOG").string();
    auto steps = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
    qv::SetFileFaultHook([steps, data, refused](std::string_view step, const std::string& path) {
      steps->emplace_back(std::string(step), path);
      return refused && step == "sync" && path == data;
    });
    qv::RecoverInterruptedRecordings(dir.string());
    qv::SetFileFaultHook(nullptr);
    if (refused) {
      // The old log's files wait whole in the staging folder.
      for (const OldFile& f : old.files) EXPECT_TRUE(ReadAll(stage / f.name) == f.bytes) << f.name;
      EXPECT_EQ(LiveFiles(dir), (std::set<std::string>{"LIVE.LOG", "LIVE.hed"}));
      qv::RecoverInterruptedRecordings(dir.string());
    } else {
      std::size_t removed = 0;
      while (removed < steps->size() && (*steps)[removed].first != "remove") ++removed;
      std::set<std::string> flushed;
      for (std::size_t i = 0; i < removed; ++i)
        if ((*steps)[i].first == "sync") flushed.insert((*steps)[i].second);
      EXPECT_EQ(flushed, (std::set<std::string>{data, (dir / "LIVE.hed").string(), dir.string()}))
          << "the new log's files and folder are flushed before the old files go";
    }
    ExpectNewWhole(dir);
  }
}

// Two programs on one data folder: the second one's start-up recovery
// repairs what a killed REC over LIVE left, while the first starts a REC over
// LIVE. The recovery owns the name while it works and the recording owns it
// from then to its stop: whichever comes first, the other leaves the names
// alone, and the recording's log is whole at the end, never unlinked under
// it.
TEST_F(OverwriteTest, AnotherProgramsRecoveryLeavesTheNamesARecordingOwns) {
  ResetUnit();
  const OldLog& old = kOldLogs[0];
  const fs::path dir = folder / "shared";
  ASSERT_NO_FATAL_FAILURE(KilledRec(dir, old, "over", "append", "LIVE.LOG", 1));
  const std::string childLog = (folder / "child.txt").string();
  ASSERT_EQ(SetAside(dir).size(), 1u) << "the killed REC left the old log set aside";

  // The other program's recovery, held once it has judged the folder and
  // is about to remove the killed REC's new files.
  qv::ChildProcess other;
  ASSERT_TRUE(other.Start(RECORD_CHILD, {dir.string(), "recover", folder.string()}, {}, childLog));
  for (int i = 0; i < 6000 && !fs::exists(folder / "held"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(folder / "held")) << ReadAll(childLog);

  qv::SixChannelEngine engine;
  ASSERT_NO_FATAL_FAILURE(ReadyIn(engine, dir));
  const int started = Start(engine, qv::kStartRecord);
  std::ofstream(folder / "go") << "go\n";
  ASSERT_EQ(other.Wait(60000), std::optional<int>(0)) << ReadAll(childLog);
  if (started != 1) {
    // REC found the name held by the other program's repair, said so, and
    // touched nothing: that repair put the old log back whole.
    EXPECT_EQ(Texts(), NameInUse(dir));
    ExpectOldWhole(dir, old);
    boxes.Clear();
    ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  }
  Records(3);
  // A later start-up recovery leaves the names the recording owns alone.
  qv::RecoverInterruptedRecordings(dir.string());
  ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  ExpectNewWhole(dir, 3);
}

// A disk that holds the flush of the log's folder for seconds just when a
// REC over an old log is to drop it: the window's display pump never waits
// on that flush, the records go on meanwhile, and the old log goes once the
// flush returns.
TEST_F(OverwriteTest, AFolderFlushHeldForSecondsHoldsNeitherTheWindowNorTheRecords) {
  const OldLog& old = kOldLogs[1];
  qv::SixChannelEngine engine;
  ReadyOver(engine, old, true);
  const std::string dir = folder.string(), data = (folder / "LIVE.LOG").string();
  std::atomic<bool> dataSynced{false}, holding{false}, held{false};
  std::atomic<std::uint64_t> storedBefore{0}, storedAfter{0};
  qv::SetFileFaultHook([&](std::string_view step, const std::string& path) {
    if (step != "sync") return false;
    if (path == data) dataSynced = true;
    if (path == dir && dataSynced && !held.exchange(true)) {
      holding = true;
      storedBefore = engine.Pipeline().RecordsStored();
      std::this_thread::sleep_for(std::chrono::seconds(3));
      storedAfter = engine.Pipeline().RecordsStored();
      holding = false;
    }
    return false;
  });
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  auto longest = std::chrono::steady_clock::duration::zero();
  for (int i = 0; i < 3000 && !(held && !holding && SetAside(folder).empty()); ++i) {
    ASSERT_TRUE(pace->RunUntil(pace->Now() + 200));
    const auto begun = std::chrono::steady_clock::now();
    engine.PumpDisplay();
    longest = std::max(longest, std::chrono::steady_clock::now() - begun);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  qv::SetFileFaultHook(nullptr);
  ASSERT_TRUE(held) << "the flush was held";
  EXPECT_EQ(SetAside(folder), std::set<std::string>{}) << "the old log has gone";
  EXPECT_LT(longest, std::chrono::seconds(2)) << "the pump waited on the held flush";
  EXPECT_GT(storedAfter.load(), storedBefore.load()) << "records went on while the flush was held";
  EXPECT_EQ(engine.State(), qv::kStateRunning);
  ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  ExpectNewWhole(folder);
}

// A step of another program's work, run on a thread of its own, held until
// the test lets it go (a minute at most); the thread ends with the object.
thread_local bool t_otherProgram = false;
class OtherProgram {
 public:
  explicit OtherProgram(std::function<void()> work)
      : thread_([this, work = std::move(work)] {
          t_otherProgram = true;
          work();
        }) {}
  ~OtherProgram() {
    Go();
    thread_.join();
  }
  // Called at the step: waits there until Go.
  void Hold() {
    std::unique_lock<std::mutex> lock(m_);
    held_ = true;
    cv_.notify_all();
    cv_.wait_for(lock, std::chrono::minutes(1), [this] { return go_; });
  }
  bool WaitHeld() {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, std::chrono::minutes(1), [this] { return held_; });
  }
  void Go() {
    std::lock_guard<std::mutex> lock(m_);
    go_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool held_ = false, go_ = false;
  std::thread thread_;
};

// Another program looks for the logs left aside in a folder where a REC
// over LIVE was killed, and is about to take LIVE's lock just as this
// program's REC over LIVE starts. Before that lock it holds nothing of the
// name (no staging folder of it either): REC neither waits for it nor is
// refused, puts right what the killed REC left, records, and its log is
// whole once the other program is done and a later recovery has run.
TEST_F(OverwriteTest, AnotherProgramHoldsNothingOfALogBeforeItsNamesLock) {
  ResetUnit();
  const fs::path dir = folder / "shared";
  ASSERT_NO_FATAL_FAILURE(KilledRec(dir, kOldLogs[0], "over", "append", "LIVE.LOG", 1));
  const std::string nameLock = (dir / ".qvlock-live").string();
  OtherProgram* held = nullptr;
  std::mutex heldMutex;
  qv::SetFileFaultHook([&](std::string_view step, const std::string& path) {
    if (!t_otherProgram || step != "lock" || path != nameLock) return false;
    OtherProgram* hold = nullptr;
    {
      std::lock_guard<std::mutex> lock(heldMutex);
      hold = std::exchange(held, nullptr);
    }
    if (hold) hold->Hold();
    return false;
  });
  {
    std::unique_ptr<OtherProgram> other;
    {
      std::lock_guard<std::mutex> lock(heldMutex);
      other = std::make_unique<OtherProgram>([&dir] { qv::ReplacedLogsWaiting(dir.string()); });
      held = other.get();
    }
    ASSERT_TRUE(other->WaitHeld());
    qv::SixChannelEngine engine;
    ASSERT_NO_FATAL_FAILURE(ReadyIn(engine, dir));
    ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
    Records(3);
    other.reset();
    ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  }
  qv::SetFileFaultHook(nullptr);
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  qv::RecoverInterruptedRecordings(dir.string());
  ExpectNewWhole(dir, 3);
}

// Another program holds LIVE's name (it looks at the folder a killed REC
// over LIVE left) while this program's REC passes its recovery, and lets it
// go while REC waits for it: REC, the name's holder then, puts right what the
// killed REC left before it makes a file. Over the log, REC records and its
// log is whole after any later recovery, with no word of a log left aside; as
// a new log (the name was free while the old log was set aside), REC finds
// the old log back under the name, is refused, and leaves it whole.
TEST_F(OverwriteTest, TheNamesHolderPutsRightWhatARecordingOfItCutShortLeft) {
  struct Case {
    const char* what;
    bool overwrite;
    const char* killedAt;  // the killed REC's step on LIVE.LOG
  } const cases[] = {{"over the log", true, "append"}, {"a new log of the name", false, "open"}};
  const OldLog& old = kOldLogs[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetUnit();
    const fs::path dir = folder / (c.overwrite ? "over" : "new");
    ASSERT_NO_FATAL_FAILURE(KilledRec(dir, old, "over", c.killedAt, "LIVE.LOG", 1));
    auto other = std::make_shared<qv::LogNameLock>();
    ASSERT_TRUE(other->Take((dir / "LIVE.").string()));
    // REC's recovery tries the name once for the staging folder and once for
    // the lock file the killed REC left; the other program lets go at REC's
    // own try, and REC waits for the name.
    auto tries = std::make_shared<int>(0);
    const std::string nameLock = (dir / ".qvlock-live").string();
    qv::SetFileFaultHook([=](std::string_view step, const std::string& path) {
      if (step == "lock" && path == nameLock && ++*tries == 3) other->Release();
      return false;
    });
    qv::SixChannelEngine engine;
    ASSERT_NO_FATAL_FAILURE(ReadyIn(engine, dir, c.overwrite));
    const int started = Start(engine, qv::kStartRecord);
    ASSERT_NO_FATAL_FAILURE(RecordThenStopIfStarted(engine, started, 3));
    qv::SetFileFaultHook(nullptr);
    EXPECT_GE(*tries, 3);
    qv::RecoverInterruptedRecordings(dir.string());
    ExpectRecEnded(dir, started, c.overwrite ? std::vector<std::string>{} : NameInUse(dir), old, 3);
  }
}

// Another program's recovery runs just as REC over a log has made its
// staging folder and locked it, still empty (no old file in it names a log):
// the folder's lock keeps the recovery off it, and REC records.
TEST_F(OverwriteTest, ARecoveryLeavesTheStagingFolderARecordingHolds) {
  const OldLog& old = kOldLogs[1];
  qv::SixChannelEngine engine;
  ReadyOver(engine, old, true);
  const std::string dir = folder.string(), staged = (folder / ".qvstage-rec-*/*").string();
  auto ran = std::make_shared<bool>(false);
  qv::SetFileFaultHook([=](std::string_view step, const std::string& path) {
    if (step == "rename" && !*ran && ::fnmatch(staged.c_str(), path.c_str(), 0) == 0) {
      *ran = true;
      qv::RecoverInterruptedRecordings(dir);
    }
    return false;
  });
  const int started = Start(engine, qv::kStartRecord);
  EXPECT_TRUE(*ran);
  ASSERT_NO_FATAL_FAILURE(RecordThenStopIfStarted(engine, started, 3));
  qv::SetFileFaultHook(nullptr);
  ExpectRecEnded(folder, started, {}, old, 3);
}

// Another program's recovery takes the staging folder REC over a log has
// just made, before REC could lock it (empty, it names no log): it removes
// it, or holds it locked just then. REC makes another and records; when that
// happens at every try, REC is refused with a box that says another program
// is at the log, and the old log stays whole.
TEST_F(OverwriteTest, AStagingFolderTakenBeforeItsLockIsMadeAgain) {
  const OldLog& old = kOldLogs[1];
  for (const bool removed : {true, false}) {
    for (const bool always : {false, true}) {
      SCOPED_TRACE(std::string(removed ? "removed" : "held") + (always ? " at every try" : " once"));
      qv::SixChannelEngine engine;
      ReadyOver(engine, old, true);
      const std::string dir = folder.string(), stages = (folder / ".qvstage-rec-*").string();
      auto held = std::make_shared<std::vector<int>>();
      auto taken = std::make_shared<int>(0);
      auto inside = std::make_shared<bool>(false);
      qv::SetFileFaultHook([=](std::string_view step, const std::string& path) {
        if (step != "lock" || *inside || !(always || *taken == 0) || ::fnmatch(stages.c_str(), path.c_str(), 0) != 0)
          return false;
        *inside = true;
        ++*taken;
        if (removed) {
          qv::RecoverInterruptedRecordings(dir);
        } else {
          const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
          if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) held->push_back(fd);
        }
        *inside = false;
        return false;
      });
      const int started = Start(engine, qv::kStartRecord);
      qv::SetFileFaultHook(nullptr);
      for (const int fd : *held) ::close(fd);
      ASSERT_NO_FATAL_FAILURE(RecordThenStopIfStarted(engine, started, 3));
      EXPECT_EQ(*taken > 1, always) << "REC made its staging folder again";
      ExpectRecEnded(folder, started, always ? NameInUse(folder) : std::vector<std::string>{}, old, 3);
    }
  }
}

// Another program records a log: REC over that log here is refused, after a
// moment's wait, with a box that says another program records it, and the
// other program's log goes on as it records it.
TEST_F(OverwriteTest, ALogAnotherProgramRecordsIsNotRecordedOver) {
  ResetUnit();
  const fs::path dir = folder / "shared";
  const fs::path data = dir / "KILLED.LOG";
  qv::ChildProcess child;
  const bool running = OtherProgramRecords(child, dir);
  int started = -1;
  std::uintmax_t before = 0;
  if (running) {
    qv::SixChannelEngine engine;
    ASSERT_NO_FATAL_FAILURE(ReadyIn(engine, dir, true, true, "KILLED"));
    started = Start(engine, qv::kStartRecord);
    before = fs::file_size(data);
    if (started == 1) engine.StopLogging(qv::kStateStoppedForGood);
  }
  EndOtherProgram(child);
  ASSERT_TRUE(running) << ReadAll(folder / "child.txt");
  EXPECT_EQ(started, 0);
  EXPECT_EQ(Texts(), NameInUse(dir, "KILLED"));
  // The other program's log, as it recorded it.
  EXPECT_GE(fs::file_size(data), before);
  EXPECT_NE(HeaderText(dir / "KILLED.hed", "WellInfo", "Wellname"), "Test Well");
}

// The log tools of a second program on the folder (it runs offline, but
// offers them) aimed at the name of a log another program records: a depth
// shift and a merge onto it are refused with nothing touched, and that
// program records on into its own files.
TEST_F(OverwriteTest, TheLogToolsDoNotWriteOverALogAnotherProgramRecords) {
  ResetUnit();
  const fs::path dir = folder / "shared";
  fs::create_directories(dir);
  const std::vector<std::uint8_t> full = SixRecords(0, 5);
  std::ofstream(dir / "FULL.LOG", std::ios::binary) << std::string(full.begin(), full.end());
  std::ofstream(dir / "FULL.hed", std::ios::binary)
      << "[General]\r\nIdent=QUORVANTA\r\n[WellInfo]\r\nLogMode=12\r\nStartdepth=1000\r\nEndDepth=1040\r\n"
         "Step=10\r\n[Channel0]\r\nTitle=Gamma\r\nTitleShort=GAM\r\nUnit=CPS\r\nPhysicalCh=1\r\n";
  const fs::path data = dir / "KILLED.LOG";
  qv::ChildProcess child;
  const bool running = OtherProgramRecords(child, dir);
  int shifted = -2, merged = -2;
  std::uintmax_t before = 0;
  std::set<std::string> names;
  if (running) {
    before = fs::file_size(data);
    names = Names(dir);
    qv::DepthShiftRequest shift;
    shift.inputPath = (dir / "FULL.LOG").string();
    shift.outputPath = data.string();
    shift.toolType = 1;
    shift.wholeLog = 1;
    shift.shifts[1] = 500;
    shifted = qv::DoDepthShift(shift);
    qv::MergeParameters merge;
    merge.outputPath = (dir / "KILLED.LGX").string();
    merge.headerSource = shift.inputPath;
    merge.channels = {{"GAM", "Gamma", shift.inputPath, 0, 1, 1, 0}};
    merge.channelCount = 1;
    merged = qv::MergeLogFiles(&merge);
  }
  const std::set<std::string> after = Names(dir);
  EndOtherProgram(child);
  ASSERT_TRUE(running) << ReadAll(folder / "child.txt");
  EXPECT_EQ(shifted, qv::kOutputLogInUse);
  EXPECT_EQ(merged, qv::kOutputLogInUse);
  EXPECT_EQ(after, names) << "no file made, none removed";
  // The other program's log, as it recorded it.
  EXPECT_GE(fs::file_size(data), before);
  EXPECT_NE(HeaderText(dir / "KILLED.hed", "WellInfo", "Startdepth"), "1500");
  EXPECT_EQ(ReadBytes(dir / "FULL.LOG"), full);
}

// A program killed after its REC over a log decided to drop the old log:
// the recovery flushes the new log to the disk before the old one goes, and
// where the disk refuses that flush the old log waits aside, for the next
// recovery, which drops it once the new log is flushed.
TEST_F(OverwriteTest, ARecoveryDropsTheOldLogOnlyOnceTheNewOneIsFlushed) {
  ResetUnit();
  const fs::path dir = folder / "decided";
  ASSERT_NO_FATAL_FAILURE(KilledRec(dir, kOldLogs[1], "over", "remove", ".qvstage-rec-*/*", 1));
  ASSERT_EQ(SetAside(dir).size(), 1u);
  const fs::path stage = dir / *SetAside(dir).begin();
  const std::string data = (dir / "LIVE.LOG").string();
  qv::SetFileFaultHook(
      [data](std::string_view step, const std::string& path) { return step == "sync" && path == data; });
  qv::RecoverInterruptedRecordings(dir.string());
  qv::SetFileFaultHook(nullptr);
  for (const OldFile& f : kOldLogs[1].files)
    EXPECT_TRUE(!fs::exists(stage / f.name) || ReadAll(stage / f.name) == f.bytes) << f.name;
  EXPECT_TRUE(fs::exists(stage / "LIVE.CBL")) << "the old log went with the new one not flushed";
  qv::RecoverInterruptedRecordings(dir.string());
  ExpectNewWhole(dir);
}

// A folder whose file system keeps no locks (flock fails with ENOLCK, as on
// some network shares): a new log is recorded there as anywhere, and no lock
// file is left; REC over an old log is refused with a box that names the
// folder and says why, and the old log stays whole.
TEST_F(OverwriteTest, AFolderWithoutLocksRecordsNewLogsAndSaysWhyItReplacesNone) {
  const OldLog& old = kOldLogs[0];
  for (const bool over : {false, true}) {
    SCOPED_TRACE(over ? "over an old log" : "a new log");
    qv::SixChannelEngine engine;
    ReadyOver(engine, old, true);
    if (!over) {
      for (const OldFile& f : old.files) fs::remove(folder / f.name);
      engine.Setup().overwriteExisting = false;
    }
    qv::SetFileFaultHook([](std::string_view step, const std::string&) {
      if (step != "lock") return false;
      errno = ENOLCK;
      return true;
    });
    const int started = Start(engine, qv::kStartRecord);
    const std::set<std::string> hiddenWhileRecording = Hidden(folder);
    ASSERT_NO_FATAL_FAILURE(RecordThenStopIfStarted(engine, started, 3));
    qv::SetFileFaultHook(nullptr);
    EXPECT_EQ(hiddenWhileRecording, std::set<std::string>{});
    std::vector<std::string> refusal;
    if (over)
      refusal.push_back(qv::FormatC(qv::LoadString(qv::kStrNoFileLocks).c_str(), folder.string().c_str(),
                                    (folder / "LIVE").string().c_str()));
    ExpectRecEnded(folder, started, refusal, old, 3);
  }
}

// A name's lock file left by a program of another user account in a folder
// every user may write (mode 0777): one readable by all, as such files are
// made, is locked by a recording of that name all the same, which records;
// one made for that user alone (an earlier version under a strict umask)
// can not be opened, and says that the name is another's, not that the
// folder is read-only.
TEST_F(OverwriteTest, ALockFileOfAnotherUserBlocksTheNameOnlyWhenItCanNotBeOpened) {
  for (const mode_t mode : {0644, 0600}) {
    SCOPED_TRACE(mode == 0644 ? "readable by all" : "for its user alone");
    ResetUnit();
    const fs::path dir = folder / (mode == 0644 ? "open" : "own");
    fs::create_directories(dir);
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    const fs::path lock = dir / ".qvlock-live";
    std::ofstream(lock).close();
    ASSERT_EQ(::chmod(lock.c_str(), mode), 0);
    constexpr uid_t kNobody = 65534;
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(lock.c_str(), kNobody, kNobody), 0);
    }
    struct stat st {};
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    const qv::test::WithoutPermissionOverride user;
    if (!user.Active() || st.st_uid == ::geteuid()) GTEST_SKIP() << "no other user account to leave the lock file";
    qv::SixChannelEngine engine;
    ASSERT_NO_FATAL_FAILURE(ReadyIn(engine, dir, false));
    const int started = Start(engine, qv::kStartRecord);
    ASSERT_NO_FATAL_FAILURE(RecordThenStopIfStarted(engine, started, 3));
    EXPECT_EQ(started, mode == 0644 ? 1 : 0);
    EXPECT_EQ(Texts(), mode == 0644 ? std::vector<std::string>{} : NameInUse(dir));
  }
}

// REC over another user's log in a shared folder whose sticky bit keeps
// that log from being replaced by anyone but its owner: the box names the
// sticky bit, not a read-only folder (the folder is writable), and the log
// is as it was.
TEST_F(OverwriteTest, ALogOfAnotherUserInAStickyFolderIsNamedSo) {
  const OldLog& old = kOldLogs[1];
  ResetUnit();
  const fs::path dir = folder / "sticky";
  fs::create_directories(dir);
  Lay(dir, old);
  constexpr uid_t kNobody = 65534;
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to stand for two users";
  ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
  for (const auto& entry : fs::directory_iterator(dir)) ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
  {
    const qv::test::WithoutPermissionOverride user;
    if (!user.Active()) GTEST_SKIP() << "root's overrides can not be dropped here";
    qv::SixChannelEngine engine;
    ASSERT_NO_FATAL_FAILURE(ReadyIn(engine, dir, true, false));
    EXPECT_EQ(Start(engine, qv::kStartRecord), 0);
    const std::string log = (dir / "LIVE.LOG").string();
    EXPECT_EQ(Texts(), std::vector<std::string>{qv::FormatC(qv::LoadString(37082).c_str(), log.c_str(),
                                                            dir.string().c_str())});
  }
  ExpectOldWhole(dir, old);
}

// A recording under a strict umask (077) makes what another user of a shared
// folder needs to take over its name once it is done or killed: the name's
// lock file readable by every user; its staging folder is read and entered
// as the log's folder is, and written by its maker alone.
TEST_F(OverwriteTest, AStrictUmaskLeavesTheLockOpenAndTheStagingFolderReadable) {
  const fs::path dir = folder / "shared";
  fs::create_directories(dir);
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
  ResetUnit();
  Lay(dir, kOldLogs[0]);
  qv::SixChannelEngine engine;
  ASSERT_NO_FATAL_FAILURE(ReadyIn(engine, dir, true, false));
  struct Umask {
    mode_t saved = ::umask(077);
    ~Umask() { ::umask(saved); }
  } strict;
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  struct stat lock {
  }, stage{};
  ASSERT_EQ(::stat((dir / ".qvlock-live").c_str(), &lock), 0);
  ASSERT_EQ(SetAside(dir).size(), 1u);
  ASSERT_EQ(::stat((dir / *SetAside(dir).begin()).c_str(), &stage), 0);
  EXPECT_EQ(lock.st_mode & 0777, 0644u);
  EXPECT_EQ(stage.st_mode & 07777, 0755u);
  ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
}

// Two accounts on a shared folder (mode 1777), the user's REC over LIVE
// killed with the old log set aside. The second account, which may not
// remove the user's LIVE.hed there, may not remove the old LIVE.LOG in the
// staging folder nor put a file of its own in its place; the user's next
// start puts the old log back whole.
TEST_F(OverwriteTest, ASecondAccountCanNotSwapALogSetAsideInASharedFolder) {
  const OldLog& old = kOldLogs[1];
  const fs::path dir = folder / "shared";
  fs::path stage;
  ASSERT_NO_FATAL_FAILURE(KilledRecInASharedFolder(dir, old, &stage));
  const std::string kept = (stage / "LIVE.LOG").string(), header = (dir / "LIVE.hed").string();
  const auto result = qv::test::AsUnprivileged(
      [&] { return ::geteuid() != 0 && ::access(dir.c_str(), W_OK | X_OK) == 0; },
      [&] {
        const bool headerRemoved = ::unlink(header.c_str()) == 0;
        const bool keptRemoved = ::unlink(kept.c_str()) == 0;
        const int ours = ::open(kept.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (ours >= 0) ::close(ours);
        return !headerRemoved && !keptRemoved && ours < 0;
      });
  if (result == qv::test::UnprivilegedResult::kNotPossible) GTEST_SKIP() << "no second account can be had here";
  EXPECT_EQ(result, qv::test::UnprivilegedResult::kPassed);
  boxes.Clear();
  qv::RecoverLogFolder(dir.string());
  EXPECT_EQ(Texts(), std::vector<std::string>{});
  ExpectOldWhole(dir, old);
}

// Another account's program on a shared folder (mode 1777) looks for logs
// left aside there: what the user's killed recording left is one (the
// user's to put back), while the staging folder a running recording of the
// user holds is none, though that account may look into it.
TEST_F(OverwriteTest, AnotherAccountIsToldOfALogLeftAsideNotOfOneARecordingHolds) {
  const OldLog& old = kOldLogs[1];
  const fs::path dir = folder / "shared";
  fs::path stage;
  ASSERT_NO_FATAL_FAILURE(KilledRecInASharedFolder(dir, old, &stage));
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to stand for a second account";
  const std::string log = (folder / "look.txt").string();
  const auto looked = [&] { return qvtest::RunRecordingChild(RECORD_CHILD, {dir.string(), "look", "65534"}, log); };
  const std::optional<int> leftAside = looked();
  if (leftAside == std::optional<int>(77)) GTEST_SKIP() << "no second account can be had here";
  EXPECT_EQ(leftAside, std::optional<int>(1)) << ReadAll(log);
  EXPECT_EQ(ReadAll(log), stage.string() + "\n");

  boxes.Clear();
  qv::RecoverLogFolder(dir.string());
  ExpectOldWhole(dir, old);
  qv::SixChannelEngine engine;
  ASSERT_NO_FATAL_FAILURE(ReadyIn(engine, dir, true, false));
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  ASSERT_EQ(SetAside(dir).size(), 1u);
  EXPECT_EQ(looked(), std::optional<int>(0)) << ReadAll(log);
  ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  ExpectOldWhole(dir, old);
}

// A REC over the name of a staging folder the user may not judge (others
// may write in it) is refused, and the folder and the log beside it stay as
// they are: the recovery its owner runs later would take a log recorded
// beside it for the one it cut short, and remove it.
TEST_F(OverwriteTest, ARecordingBesideAStagingFolderItMayNotJudgeIsRefused) {
  const OldLog& old = kOldLogs[1];
  const fs::path dir = folder / "sharedrec";
  fs::path stage;
  ASSERT_NO_FATAL_FAILURE(KilledRecInASharedFolder(dir, old, &stage, 0777));
  const std::set<std::string> staged = Names(stage), beside = LiveFiles(dir);
  boxes.Clear();
  qv::SixChannelEngine engine;
  ASSERT_NO_FATAL_FAILURE(ReadyIn(engine, dir, true, false));
  EXPECT_EQ(Start(engine, qv::kStartRecord), 0);
  EXPECT_NE(engine.State(), qv::kStateRunning);
  EXPECT_FALSE(Texts().empty()) << "the refusal is told";
  EXPECT_EQ(Names(stage), staged);
  EXPECT_EQ(LiveFiles(dir), beside);
  ::chmod(stage.c_str(), 0755);
}

// A staging folder other users may write in, as an earlier version made
// them in a shared folder: the second account swaps the old LIVE.LOG for a
// file of its own there. The user's next start judges nothing there: no
// file of it is put back (the swapped one least of all) or removed, and one
// box names the folder and why.
TEST_F(OverwriteTest, AStagingFolderOthersMayWriteInIsLeftAsItIsAndToldOf) {
  const OldLog& old = kOldLogs[1];
  const fs::path dir = folder / "shared";
  fs::path stage;
  ASSERT_NO_FATAL_FAILURE(KilledRecInASharedFolder(dir, old, &stage, 0777));
  const std::string kept = (stage / "LIVE.LOG").string();
  const auto result = qv::test::AsUnprivileged(
      [&] { return ::geteuid() != 0 && ::access(stage.c_str(), W_OK | X_OK) == 0; },
      [&] {
        if (::unlink(kept.c_str()) != 0) return false;
        std::ofstream(kept) << "theirs\n";
        return true;
      });
  if (result == qv::test::UnprivilegedResult::kNotPossible) GTEST_SKIP() << "no second account can be had here";
  ASSERT_EQ(result, qv::test::UnprivilegedResult::kPassed);
  const std::set<std::string> staged = Names(stage), beside = LiveFiles(dir);
  boxes.Clear();
  qv::RecoverLogFolder(dir.string());
  EXPECT_EQ(Texts(), std::vector<std::string>{
                         qv::FormatC(qv::LoadString(qv::kStrReplacedLogFolderOpen).c_str(), stage.string().c_str())});
  EXPECT_EQ(Names(stage), staged);
  EXPECT_EQ(LiveFiles(dir), beside);
  EXPECT_NE(ReadAll(dir / "LIVE.LOG"), "theirs\n");
  EXPECT_EQ(ReadAll(kept), "theirs\n");
}

// A put-back that finds in the staging folder a file that is not the one it
// set aside there, by STP's put-back of a recording that recorded nothing or
// by the next start's recovery of one killed: nothing of the old log goes
// back (a log is put back whole or not at all), what is in the folder stays,
// and one box names the file and why. A second look changes nothing and
// says nothing more.
TEST_F(OverwriteTest, APutBackTakesOnlyTheFilesItSetAside) {
  const OldLog& old = kOldLogs[1];
  const auto userName = [](uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry != nullptr ? std::string(entry->pw_name) : std::to_string(uid);
  };
  struct Tamper {
    const char* what;
    const char* file;
    std::function<void(const fs::path& stage)> change;
    std::function<std::string(const std::string& file, const std::string& stage)> box;
    bool needsRoot = false;
  };
  const auto text = [](unsigned id) {
    return [id](const std::string& file, const std::string& stage) {
      return qv::FormatC(qv::LoadString(id).c_str(), file.c_str(), stage.c_str());
    };
  };
  const Tamper tampers[] = {
      {"given to another account", "LIVE.LOG",
       [](const fs::path& stage) { ASSERT_EQ(::chown((stage / "LIVE.LOG").c_str(), 65534, 65534), 0); },
       [&](const std::string& file, const std::string& stage) {
         return qv::FormatC(qv::LoadString(qv::kStrStagedFileOtherOwner).c_str(), file.c_str(), stage.c_str(),
                            userName(65534).c_str(), userName(::geteuid()).c_str());
       },
       true},
      {"replaced by another file", "LIVE.LOG",
       [](const fs::path& stage) {
         fs::remove(stage / "LIVE.LOG");
         std::ofstream(stage / "LIVE.LOG") << "theirs\n";
       },
       text(qv::kStrStagedFileReplaced)},
      {"a file added", "LIVE.VDL", [](const fs::path& stage) { std::ofstream(stage / "LIVE.VDL") << "theirs\n"; },
       text(qv::kStrStagedFileNotSetAside)},
      {"a file removed", "LIVE.CBL", [](const fs::path& stage) { fs::remove(stage / "LIVE.CBL"); },
       text(qv::kStrStagedFileGone)},
  };
  int number = 0;
  for (const bool killed : {false, true}) {
    for (const Tamper& t : tampers) {
      SCOPED_TRACE(std::string(killed ? "the next start's recovery, " : "STP's put-back, ") + t.what);
      if (t.needsRoot && ::geteuid() != 0) continue;
      ResetUnit();
      boxes.Clear();
      const fs::path dir = folder / ("tamper" + std::to_string(++number));
      qv::SixChannelEngine engine;
      if (killed) {
        ASSERT_NO_FATAL_FAILURE(KilledRec(dir, old, "over", "append", "LIVE.LOG", 1));
      } else {
        fs::create_directories(dir);
        Lay(dir, old);
        ASSERT_NO_FATAL_FAILURE(ReadyIn(engine, dir, true, false));
        ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
      }
      ASSERT_EQ(SetAside(dir).size(), 1u);
      const fs::path stage = dir / *SetAside(dir).begin();
      ASSERT_NO_FATAL_FAILURE(t.change(stage));
      if (killed)
        qv::RecoverLogFolder(dir.string());
      else
        ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
      const std::vector<std::string> told{t.box((stage / t.file).string(), stage.string())};
      EXPECT_EQ(Texts(), told);
      EXPECT_EQ(LiveFiles(dir), std::set<std::string>{}) << "nothing of the old log is back, the new one is gone";
      std::set<std::string> staged = Names(stage);
      staged.erase("moved");
      qv::RecoverLogFolder(dir.string());
      StartAnotherLog(dir);
      EXPECT_EQ(Texts(), told);
      EXPECT_EQ(LiveFiles(dir), std::set<std::string>{});
      EXPECT_EQ(Names(stage), staged);
      ::chown(stage.c_str(), ::geteuid(), ::getegid());
    }
  }
}

// A REC over a log killed in a folder whose file system keeps no locks, and
// a staging folder another user's recording made for that user alone: the
// next log opened there tells of the old log that waits, and where.
TEST_F(OverwriteTest, ALogLeftAsideWhereNoLockCanBeHadIsToldOf) {
  const OldLog& old = kOldLogs[1];
  ResetUnit();
  const fs::path dir = folder / "nolocks";
  ASSERT_NO_FATAL_FAILURE(KilledRec(dir, old, "over", "append", "LIVE.LOG", 1));
  ASSERT_EQ(SetAside(dir).size(), 1u);
  const fs::path stage = dir / *SetAside(dir).begin();
  boxes.Clear();
  qv::SetFileFaultHook([](std::string_view step, const std::string&) {
    if (step != "lock") return false;
    errno = ENOLCK;
    return true;
  });
  qv::TellLogsLeftAside(dir.string());
  qv::SetFileFaultHook(nullptr);
  EXPECT_EQ(Texts(), std::vector<std::string>{
                         qv::FormatC(qv::LoadString(qv::kStrReplacedLogWaitsFolder).c_str(), stage.string().c_str())});
  // Another user's: this user may not even look into it.
  boxes.Clear();
  fs::remove(dir / ".qvlock-live");
  const fs::path others = dir / ".qvstage-rec-others";
  fs::rename(stage, others);
  ASSERT_EQ(::chmod(others.c_str(), 0700), 0);
  constexpr uid_t kNobody = 65534;
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(others.c_str(), kNobody, kNobody), 0);
  }
  {
    const qv::test::WithoutPermissionOverride user;
    struct stat st {};
    ASSERT_EQ(::stat(others.c_str(), &st), 0);
    if (!user.Active() || st.st_uid == ::geteuid()) GTEST_SKIP() << "no other user account to make the folder";
    qv::TellLogsLeftAside(dir.string());
  }
  EXPECT_EQ(Texts(), std::vector<std::string>{qv::FormatC(qv::LoadString(qv::kStrReplacedLogWaitsOtherUser).c_str(),
                                                          others.string().c_str())});
  ::chown(others.c_str(), ::geteuid(), ::getegid());
}

// A REC over a log killed in a folder that is read-only since (a card write
// locked, a share mounted read-only), with the killed program's name lock
// left there or not (a copy of the folder without it): the recovery can put
// nothing back, and says so, naming the folder and where the old log is;
// once the folder can be written, the old log is put back whole.
TEST_F(OverwriteTest, AReadOnlyFoldersLogLeftAsideIsToldOf) {
  const OldLog& old = kOldLogs[1];
  for (const bool lockLeft : {true, false}) {
    SCOPED_TRACE(lockLeft ? "its name lock left" : "no name lock");
    ResetUnit();
    boxes.Clear();
    const fs::path dir = folder / (lockLeft ? "card" : "copy");
    ASSERT_NO_FATAL_FAILURE(KilledRec(dir, old, "over", "append", "LIVE.LOG", 1));
    if (!lockLeft) fs::remove(dir / ".qvlock-live");
    ASSERT_EQ(SetAside(dir).size(), 1u);
    const fs::path stage = dir / *SetAside(dir).begin();
    const std::set<std::string> left = Names(dir);
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    bool active = false;
    {
      const qv::test::WithoutPermissionOverride user;
      active = user.Active();
      if (active) qv::RecoverLogFolder(dir.string());
    }
    ::chmod(dir.c_str(), 0755);
    if (!active) GTEST_SKIP() << "the read-only folder can not be met as an ordinary user here";
    EXPECT_EQ(Texts(), std::vector<std::string>{qv::FormatC(qv::LoadString(qv::kStrReplacedLogWaitsReadOnly).c_str(),
                                                            dir.string().c_str(), stage.string().c_str())});
    EXPECT_EQ(Names(dir), left) << "a read-only folder changed";
    qv::RecoverLogFolder(dir.string());
    EXPECT_EQ(boxes.Shown().size(), 1u) << "told once";
    ExpectOldWhole(dir, old);
  }
}

// Two programs on one folder, over and over (no step held, each at its own
// pace): one starts up there again and again, recovering the folder and
// looking for logs left aside, while the other starts a REC over LIVE, which
// a killed REC over LIVE had left half-way. Whatever the order they meet in,
// a REC that records leaves its log whole, a REC refused says another
// program is at the log and leaves the old log whole, and nothing else is
// ever said.
TEST_F(OverwriteTest, TwoProgramsOnOneFolderLoseNothing) {
  const OldLog& old = kOldLogs[0];
  const fs::path dir = folder / "race";
  const std::string go = (folder / "go").string(), done = (folder / "done").string();
  ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(done.c_str(), 0600), 0);
  const int toOther = ::open(go.c_str(), O_RDWR | O_CLOEXEC);
  const int fromOther = ::open(done.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(toOther, 0);
  ASSERT_GE(fromOther, 0);
  const std::string childLog = (folder / "child.txt").string();
  qv::ChildProcess other;
  ASSERT_TRUE(other.Start(RECORD_CHILD, {dir.string(), "race", go, done}, {}, childLog));
  // The other program ends with the test, however it ends.
  std::shared_ptr<void> quit(nullptr, [toOther, fromOther](void*) {
    if (::write(toOther, "q", 1) != 1) std::cout << "the other program was not told to end\n";
    ::close(toOther);
    ::close(fromOther);
  });
  const std::string stem = (dir / "LIVE.").string();
  int recorded = 0, refused = 0;
  for (int attempt = 0; attempt < 100 && !HasFailure(); ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    ResetUnit();
    fs::remove_all(dir);
    fs::create_directories(dir);
    Lay(dir, old);
    {
      // A REC over LIVE cut short once its new files were made: the old
      // log set aside, undecided.
      qv::LogNameLock name;
      ASSERT_TRUE(name.Take(stem));
      qv::ReplacedLog cut;
      ASSERT_TRUE(cut.SetAside(stem));
      std::ofstream(dir / "LIVE.hed", std::ios::binary) << "[General]\r\nIdent=QUORVANTA\r\n";
      std::ofstream(dir / "LIVE.LOG", std::ios::binary) << std::string(14 * 3, '\0');
    }
    ASSERT_EQ(::write(toOther, "g", 1), 1);
    qv::SixChannelEngine engine;
    ASSERT_NO_FATAL_FAILURE(ReadyIn(engine, dir));
    const int started = Start(engine, qv::kStartRecord);
    ASSERT_NO_FATAL_FAILURE(RecordThenStopIfStarted(engine, started, 2));
    ASSERT_EQ(::write(toOther, "s", 1), 1);
    pollfd answer{fromOther, POLLIN, 0};
    char c = 0;
    ASSERT_TRUE(::poll(&answer, 1, 60000) == 1 && ::read(fromOther, &c, 1) == 1) << ReadAll(childLog);
    qv::RecoverInterruptedRecordings(dir.string());
    ++(started == 1 ? recorded : refused);
    ExpectRecEnded(dir, started, started == 1 ? std::vector<std::string>{} : NameInUse(dir), old, 2);
  }
  quit.reset();
  EXPECT_EQ(other.Wait(60000), std::optional<int>(0)) << ReadAll(childLog);
  std::cout << recorded << " recorded, " << refused << " refused\n";
}

}  // namespace
