#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/files/log_name_lock.h"
#include "platform/files/paths.h"
#include "platform/files/regular_file.h"
#include "platform/files/stage_record.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "tests/support/test_files.h"
#include "tests/support/unprivileged.h"

namespace fs = std::filesystem;

namespace {

std::string TempDir() {
  return qv::test::TempDir("files");
}
std::string Bytes(const std::string& path) {
  return qv::test::FileBytes(path);
}

TEST(Paths, SiblingJoinAndStoredPaths) {
  const struct {
    const char* path;
    const char* ext;
    const char* want;
  } siblings[] = {
      {"/logs/WELL7.LOG", ".hed", "/logs/WELL7.hed"},
      {"/logs/WELL7.LOG", "hed", "/logs/WELL7.hed"},
      {"/logs/run.2/WELL7", ".hed", "/logs/run.2/WELL7.hed"},  // a '.' in a folder never cuts the path
      {"/logs/a.b.LOG", ".CBL", "/logs/a.b.CBL"},              // only the last '.'
      {"WELL7.LGX", ".hdr", "WELL7.hdr"},
      {"D:\\LOGS\\WELL7.LGX", ".lgx", "D:\\LOGS\\WELL7.lgx"},
      {"/logs/WELL7.LOG", "", "/logs/WELL7"},
  };
  for (const auto& c : siblings) EXPECT_EQ(qv::SiblingPath(c.path, c.ext), c.want) << c.path;
  EXPECT_TRUE(qv::HasExtension("/a.b/c.LOG"));
  EXPECT_FALSE(qv::HasExtension("/a.b/c"));
  EXPECT_EQ(qv::FileNamePart("D:\\LOGS\\WELL7.LGX"), "WELL7.LGX");
  EXPECT_EQ(qv::FolderPart("/logs/WELL7.LOG"), "/logs");
  EXPECT_EQ(qv::FolderPart("WELL7.LOG"), "");
  EXPECT_EQ(qv::JoinPath("/prog", "Header"), "/prog/Header");
  EXPECT_EQ(qv::JoinPath("/prog/", "Header"), "/prog/Header");
  EXPECT_EQ(qv::JoinPath("", "Header"), "Header");
  EXPECT_EQ(qv::JoinPath("/prog", "/abs"), "/abs");
  EXPECT_EQ(qv::FromStoredPath("DATA\\run1\\WELL7.LOG"), "DATA/run1/WELL7.LOG");
}

// What a user makes lives in the user's own folders, which the environment
// names as the XDG base directories do, and each is made from what the
// program folder ships the first time it is needed, and never again.
TEST(Paths, UserFoldersAreMadeOnceFromWhatShips) {
  const std::string dir = TempDir();
  const std::string program = dir + "/program";
  fs::create_directories(program + "/Calibration");
  fs::create_directories(program + "/Userfunction/bin");
  std::ofstream(program + "/Calibration/KSTQ1001.cal") << "shipped";
  std::ofstream(program + "/Userfunction/bin/Header") << "fragment";
  std::ofstream(program + "/win.ini") << "[SerialDevices]\r\n";
  qv::SetProgramFolder(program);
  const char* saved[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  for (const char* name : saved) {
    const char* value = std::getenv(name);
    env.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  ::setenv("HOME", (dir + "/home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(qv::UserSettingsFolder(), dir + "/home/.config/quorva");
  EXPECT_EQ(qv::UserDataFolder(), dir + "/home/.local/share/quorva");
  ::setenv("XDG_CONFIG_HOME", (dir + "/config/").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  EXPECT_EQ(qv::UserSettingsFolder(), dir + "/config/quorva");
  EXPECT_EQ(qv::UserDataFolder(), dir + "/data/quorva");

  // A fresh user gets the shipped files; the folders of the build are left alone.
  const std::string calibration = qv::UserCalibrationFolder();
  EXPECT_EQ(calibration, dir + "/data/quorva/Calibration");
  EXPECT_EQ(Bytes(calibration + "/KSTQ1001.cal"), "shipped");
  EXPECT_EQ(qv::UserFunctionsFolder(), dir + "/data/quorva/Userfunction");
  EXPECT_TRUE(qv::FolderEntries(qv::UserFunctionsFolder()).empty()) << "the compile fragments stay shipped";
  EXPECT_TRUE(fs::is_directory(qv::UserSondePictureFolder())) << "nothing shipped: an empty folder of the user's";
  const std::string winIni = qv::UserSettingsFile("win.ini");
  EXPECT_EQ(winIni, dir + "/config/quorva/win.ini");
  EXPECT_EQ(Bytes(winIni), "[SerialDevices]\r\n");
  EXPECT_EQ(qv::UserSettingsFile("quorva.ini"), dir + "/config/quorva/quorva.ini");
  EXPECT_FALSE(fs::exists(dir + "/config/quorva/quorva.ini")) << "nothing shipped: made by its first write";

  // What the user changed survives a new build's files, and what the user
  // removed does not come back.
  ASSERT_TRUE(qv::WriteFileAtomically(calibration + "/KSTQ1001.cal", "made at the well"));
  ASSERT_TRUE(qv::WriteFileAtomically(winIni, "[SerialDevices]\r\nCOM1=/dev/ttyUSB0\r\n"));
  std::ofstream(program + "/Calibration/KSTQ1002.cal") << "shipped later";
  std::ofstream(program + "/Calibration/KSTQ1001.cal") << "rebuilt";
  EXPECT_EQ(qv::UserCalibrationFolder(), calibration);
  EXPECT_EQ(Bytes(calibration + "/KSTQ1001.cal"), "made at the well");
  EXPECT_FALSE(fs::exists(calibration + "/KSTQ1002.cal"));
  EXPECT_EQ(Bytes(qv::UserSettingsFile("win.ini")), "[SerialDevices]\r\nCOM1=/dev/ttyUSB0\r\n");
  EXPECT_EQ(Bytes(program + "/Calibration/KSTQ1001.cal"), "rebuilt");

  // Folders named to the program (tests) win over the environment.
  qv::SetUserFolders(dir + "/own/settings/", dir + "/own/data");
  EXPECT_EQ(qv::UserSettingsFile("quorva.ini"), dir + "/own/settings/quorva.ini");
  EXPECT_EQ(qv::UserCalibrationFolder(), dir + "/own/data/Calibration");
  qv::SetUserFolders("", "");
  EXPECT_EQ(qv::UserDataFolder(), dir + "/data/quorva");

  for (const auto& [name, value] : env) {
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  qv::SetProgramFolder("");
}

TEST(Paths, ProgramFolderAndCaseBlindLookup) {
  const std::string exeDir = qv::ProgramFolder();
  EXPECT_TRUE(fs::exists(exeDir + "/test_platform_files"));
  qv::SetProgramFolder("/elsewhere/");
  EXPECT_EQ(qv::ProgramFolder(), "/elsewhere");
  qv::SetProgramFolder("");
  EXPECT_EQ(qv::ProgramFolder(), exeDir);
  // The logs' folder named to the program: a relative name lies where the
  // program started.
  ::setenv("QUORVANTA_DATA", "logs/here/", 1);
  EXPECT_EQ(qv::DataFolder(), fs::current_path().string() + "/logs/here");
  ::setenv("QUORVANTA_DATA", "/data/logs/", 1);
  EXPECT_EQ(qv::DataFolder(), "/data/logs");
  ::unsetenv("QUORVANTA_DATA");

  const std::string dir = TempDir();
  fs::create_directories(dir + "/SondeDB");
  std::ofstream(dir + "/SondeDB/Default.CAL") << "x";
  EXPECT_EQ(qv::FindFileNoCase(dir + "/sondedb/DEFAULT.cal"), dir + "/SondeDB/Default.CAL");
  EXPECT_EQ(qv::FindFileNoCase(dir + "/SondeDB/Default.CAL"), dir + "/SondeDB/Default.CAL");
  EXPECT_EQ(qv::FindFileNoCase(dir + "/sondedb/missing.cal"), dir + "/sondedb/missing.cal");
  std::ofstream(dir + "/SondeDB/default.cal") << "y";  // the exact spelling wins
  EXPECT_EQ(qv::FindFileNoCase(dir + "/SondeDB/default.cal"), dir + "/SondeDB/default.cal");
}

// Names beyond ASCII (UTF-8) are found whatever the letter case of their
// letters, as Windows finds them, and never in a name of other letters.
TEST(Paths, CaseBlindLookupOfNamesBeyondAscii) {
  const std::string dir = TempDir();
  for (const char* name : {"BOHR \xC3\x9C.LOG", "\xC3\x9A.LOG", "\xE3\x83\xAD\xE3\x82\xB0\xEF\xBC\xAA.LOG",
                           "\xD0\x9A\xCE\xA3.LOG", "\xC5\xA0\xC5\x92.LOG"})
    std::ofstream(dir + "/" + name) << "x";
  const struct {
    const char* asked;
    const char* found;  // null: no file of that name
  } cases[] = {
      {"bohr \xC3\xBC.log", "BOHR \xC3\x9C.LOG"},  // ü finds Ü
      {"\xC3\x8A.LOG", nullptr},                   // Ê is no Ú
      {"\xE3\x83\xAD\xE3\x82\xB0\xEF\xBD\x8A.log",
       "\xE3\x83\xAD\xE3\x82\xB0\xEF\xBC\xAA.LOG"},      // full-width ｊ finds Ｊ
      {"\xE3\x83\xAD\xE3\x82\xB0J.LOG", nullptr},        // nor is Ｊ an ASCII J
      {"\xD0\xBA\xCF\x83.log", "\xD0\x9A\xCE\xA3.LOG"},  // Cyrillic and Greek
      {"\xC5\xA1\xC5\x93.log", "\xC5\xA0\xC5\x92.LOG"},  // the Western code page's own
  };
  for (const auto& c : cases) {
    const std::string asked = dir + "/" + c.asked;
    EXPECT_EQ(qv::FindFileNoCase(asked), c.found ? dir + "/" + c.found : asked) << c.asked;
  }
}

TEST(AtomicFile, ReplacesWholeAndKeepsBackup) {
  const std::string dir = TempDir();
  const std::string file = dir + "/a.hed";
  ASSERT_TRUE(qv::WriteFileAtomically(file, "old"));
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  qv::AtomicFile f(file);
  f.KeepBackup(true);
  ASSERT_TRUE(f.Open());
  ASSERT_TRUE(f.Write("new "));
  ASSERT_TRUE(f.Write("content"));
  EXPECT_EQ(Bytes(file), "old");  // nothing visible before the commit
  ASSERT_TRUE(f.Commit());
  EXPECT_EQ(Bytes(file), "new content");
  EXPECT_EQ(Bytes(file + ".bak"), "old");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  {
    qv::AtomicFile dropped(file);
    ASSERT_TRUE(dropped.Open());
    ASSERT_TRUE(dropped.Write("never"));
  }  // destroyed without commit
  EXPECT_EQ(Bytes(file), "new content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST(AtomicFile, FailuresLeaveOldFileByteIdentical) {
  const std::string dir = TempDir();
  const std::string file = dir + "/keep.cal";
  const std::string old("[General]\r\nName=\xe4\r\n\0tail", 22);
  ASSERT_TRUE(qv::WriteFileAtomically(file, old));
  for (const char* step : {"open", "write", "sync", "rename"}) {
    qv::SetFileFaultHook([&](std::string_view s, const std::string&) { return s == step; });
    EXPECT_FALSE(qv::WriteFileAtomically(file, "replacement")) << step;
    qv::SetFileFaultHook(nullptr);
    EXPECT_EQ(Bytes(file), old) << step;
  }
  // A real failure of the kernel: the file size limit stops the write even for root.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit tiny = saved;
  tiny.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  const bool wrote = qv::WriteFileAtomically(file, "much longer than four bytes");
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(wrote);
  EXPECT_EQ(Bytes(file), old);
  // The target's folder is a file: nothing can be created there.
  EXPECT_FALSE(qv::WriteFileAtomically(file + "/inner.hed", "x"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// The disk refuses to flush the folder after the rename: the replacement is
// at the name but may not survive a power cut, and the commit says it failed.
TEST(AtomicFile, ARefusedFolderFlushFailsTheCommit) {
  const std::string dir = TempDir();
  const std::string file = dir + "/a.hed";
  ASSERT_TRUE(qv::WriteFileAtomically(file, "old"));
  qv::SetFileFaultHook([&dir](std::string_view s, const std::string& path) { return s == "sync" && path == dir; });
  EXPECT_FALSE(qv::WriteFileAtomically(file, "new"));
  qv::SetFileFaultHook(nullptr);
  EXPECT_EQ(Bytes(file), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary is left";
}

// Ranges of a scratch file copied in, in the order asked; a range the
// scratch file does not hold, or a failed write, fails the file and leaves
// the old one as it was.
TEST(AtomicFile, WriteFromCopiesRangesOfAnotherFile) {
  const std::string dir = TempDir();
  const std::string file = dir + "/rows.las", scratch = dir + "/rows.las.$$$";
  ASSERT_TRUE(qv::WriteFileAtomically(file, "old"));
  std::string rows;
  for (int i = 0; i < 5000; ++i) rows += std::to_string(i % 10);
  { std::ofstream(scratch, std::ios::binary) << rows; }
  const int fd = ::open(scratch.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    qv::AtomicFile f(file);
    ASSERT_TRUE(f.Open());
    ASSERT_TRUE(f.WriteFrom(fd, 4000, 1000));
    ASSERT_TRUE(f.Write("|"));
    ASSERT_TRUE(f.WriteFrom(fd, 3, 4));
    ASSERT_TRUE(f.Commit());
  }
  EXPECT_EQ(Bytes(file), rows.substr(4000) + "|3456");
  for (const bool fault : {false, true}) {
    qv::SetFileFaultHook([&](std::string_view s, const std::string&) { return fault && s == "write"; });
    qv::AtomicFile f(file);
    ASSERT_TRUE(f.Open());
    EXPECT_FALSE(f.WriteFrom(fd, fault ? 0 : 4990, 20)) << fault;
    EXPECT_FALSE(f.Commit()) << fault;
    qv::SetFileFaultHook(nullptr);
    EXPECT_EQ(Bytes(file), rows.substr(4000) + "|3456") << fault;
  }
  ::close(fd);
}

TEST(AtomicFile, SameFileByDeviceAndInode) {
  const std::string dir = TempDir();
  ASSERT_TRUE(qv::WriteFileAtomically(dir + "/a.LOG", "x"));
  ASSERT_TRUE(qv::WriteFileAtomically(dir + "/b.LOG", "x"));
  fs::create_hard_link(dir + "/a.LOG", dir + "/link.LOG");
  EXPECT_TRUE(qv::SameFile(dir + "/a.LOG", dir + "/./a.LOG"));
  EXPECT_TRUE(qv::SameFile(dir + "/a.LOG", dir + "/link.LOG"));
  EXPECT_FALSE(qv::SameFile(dir + "/a.LOG", dir + "/b.LOG"));
  EXPECT_FALSE(qv::SameFile(dir + "/a.LOG", dir + "/missing.LOG"));
}

// A FIFO with nobody writing, a device and a folder are refused without
// blocking, for reading and for appending; a regular file opens, reads and
// appends whole (the descriptor may stay non-blocking: that changes nothing
// for a regular file). Every reader of a file a user picks goes through this.
TEST(RegularFile, OnlyARegularFileOpensAndNothingBlocks) {
  const std::string dir = TempDir();
  qv::test::Watchdog watchdog;
  ASSERT_TRUE(qv::WriteFileAtomically(dir + "/a.LOG", "data"));
  const std::string fifo = qv::test::MakeFifo(dir, "fifo.LOG");
  for (const std::string& path : {fifo, std::string("/dev/null"), dir}) {
    SCOPED_TRACE(path);
    errno = 0;
    EXPECT_EQ(qv::OpenRegularFile(path), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(qv::OpenRegularFileStream(path), nullptr);
    EXPECT_EQ(qv::OpenRegularFileStream(path, "ab"), nullptr);
    std::string bytes = "kept";
    EXPECT_FALSE(qv::ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "kept");
  }
  EXPECT_EQ(qv::OpenRegularFile(dir + "/missing.LOG"), -1);
  const int fd = qv::OpenRegularFile(dir + "/a.LOG");
  ASSERT_GE(fd, 0);
  char read[8] = {};
  EXPECT_EQ(::read(fd, read, sizeof read), 4);
  ::close(fd);
  std::FILE* f = qv::OpenRegularFileStream(dir + "/a.LOG", "ab");
  ASSERT_NE(f, nullptr);
  std::fputs("+", f);
  std::fclose(f);
  EXPECT_EQ(qv::test::FileBytes(dir + "/a.LOG"), "data+");
}

}  // namespace

// ---- the names of logs, as every writer of a file the user names meets them

namespace {

// The boxes shown, answered by a script (the answer to each question in
// turn; Yes once the script runs out).
struct Boxes {
  std::vector<qv::MessageBoxRequest> shown;
  std::vector<int> answers;
  qv::MessageBoxHandler previous;
  Boxes() {
    previous = qv::SetMessageBoxHandler([this](const qv::MessageBoxRequest& r) {
      shown.push_back(r);
      if ((r.flags & 0xF) == qv::MB_OK) return static_cast<int>(qv::IDOK);
      if (answers.empty()) return static_cast<int>(qv::IDYES);
      const int a = answers.front();
      answers.erase(answers.begin());
      return a;
    });
  }
  ~Boxes() { qv::SetMessageBoxHandler(previous); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& r : shown) out.push_back(r.text);
    return out;
  }
};

std::string ReplaceQuestion(const std::string& path) {
  return qv::FormatC(qv::LoadString(37081).c_str(), path.c_str());
}

}  // namespace

// A save dialog's choice: a log another program holds is refused before
// anything is asked, and the dialog comes again; an existing file is taken
// only after Yes; the chosen log's name is held for the write.
TEST(LogNames, ASaveDialogChecksTheNameBeforeItAsksToReplace) {
  const std::string dir = TempDir();
  std::ofstream(dir + "/LIVE.LOG") << "recorded";
  std::ofstream(dir + "/notes.txt") << "old";
  std::ofstream(dir + "/WELL.LGX") << "merged";
  qv::LogNameLock other;
  ASSERT_TRUE(other.Take(dir + "/LIVE."));
  const std::string live = dir + "/LIVE.LOG", liveHeader = dir + "/live.HED", notes = dir + "/notes.txt",
                    fresh = dir + "/NEW.LOG", well = dir + "/WELL.LGX";
  struct Case {
    const char* what;
    std::vector<std::string> picks;  // the dialog's answers in turn ("" cancels)
    std::vector<int> answers;        // to the questions
    std::string chosen;
    std::vector<std::string> boxes;
  };
  const Case cases[] = {
      {"a held log, then cancel", {live, ""}, {}, "", {qv::LogInUseText(live)}},
      {"its header in another case", {liveHeader, notes}, {qv::IDYES}, notes,
       {qv::LogInUseText(liveHeader), ReplaceQuestion(notes)}},
      {"No to replacing, then a new name", {notes, fresh}, {qv::IDNO}, fresh, {ReplaceQuestion(notes)}},
      {"a free log's new name", {fresh}, {}, fresh, {}},
      // The file the write would replace is the one the program finds under
      // that name: asked about, held and chosen as it is spelled on the disk.
      {"a log's file typed in another letter case", {dir + "/well.lgx"}, {qv::IDYES}, well, {ReplaceQuestion(well)}},
      {"a file typed in another letter case, No, then a new name", {dir + "/NOTES.TXT", fresh}, {qv::IDNO}, fresh,
       {ReplaceQuestion(notes)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Boxes boxes;
    boxes.answers = c.answers;
    std::size_t asked = 0;
    qv::LogNameLock name;
    const std::string chosen = qv::ChooseFileToWrite(
        [&] { return asked < c.picks.size() ? c.picks[asked++] : std::string(); }, &name);
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(asked, c.picks.size());
    EXPECT_EQ(boxes.Texts(), c.boxes);
    if (qv::IsLogFileName(qv::FileNamePart(chosen))) {
      qv::LogNameLock second;
      EXPECT_FALSE(second.Take(qv::LogStemOf(chosen))) << "the chosen log's name is held for the write";
    }
  }
  EXPECT_EQ(Bytes(live), "recorded");
}

// The holder lets the name go between this try's making of the lock file and
// its open of it: the name is free, and the try takes it without a wait.
TEST(LogNames, ANameLetGoDuringTheTryIsTaken) {
  const std::string dir = TempDir();
  const std::string stem = dir + "/WELL.";
  auto holder = std::make_unique<qv::LogNameLock>();
  ASSERT_TRUE(holder->Take(stem));
  qv::SetFileFaultHook([&holder](std::string_view step, const std::string&) {
    if (step == "reopen") holder.reset();
    return false;
  });
  qv::LogNameLock name;
  EXPECT_TRUE(qv::ClaimLogNameForWrite(&name, stem));
  qv::SetFileFaultHook(nullptr);
  EXPECT_TRUE(name.Holds(stem));
}

// A lock file another user made for that user alone (an earlier version
// under umask 077) is named for what it is, at once, with its path: no wait
// frees it, for a log that is there or one that is not.
TEST(LogNames, AnotherUsersPrivateLockFileIsNamed) {
  const std::string dir = TempDir();
  std::ofstream(dir + "/OLD.LOG") << "recorded";
  for (const char* log : {"OLD", "NONE"}) {
    SCOPED_TRACE(log);
    const std::string stem = dir + "/" + log + ".";
    const std::string lockFile = dir + "/.qvlock-" + qv::FoldFileName(log);
    { std::ofstream(lockFile) << ""; }
    ASSERT_EQ(::chmod(lockFile.c_str(), 0600), 0);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(lockFile.c_str(), 65534, 65534), 0);
    }
    qv::test::WithoutPermissionOverride asUser;
    if (!asUser.Active() || ::geteuid() != 0) GTEST_SKIP() << "needs root to stand for two users";
    qv::LogNameLock name;
    EXPECT_FALSE(name.Take(stem, 60000));
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_FALSE(qv::ClaimLogNameForWrite(&name, stem));
    const std::string text = qv::LogInUseText(stem + "LOG");
    EXPECT_EQ(text, qv::FormatC(qv::LoadString(37080).c_str(), (dir + "/" + log).c_str(), lockFile.c_str()));
    EXPECT_EQ(text.find("Try again"), std::string::npos);
  }
  EXPECT_EQ(Bytes(dir + "/OLD.LOG"), "recorded");
  // A lock file of this user's own is a name in use, as it always was.
  qv::LogNameLock own;
  ASSERT_TRUE(own.Take(dir + "/MINE."));
  EXPECT_EQ(qv::LogInUseText(dir + "/MINE.LOG"), qv::FormatC(qv::LoadString(36620).c_str(), (dir + "/MINE").c_str()));
}

// A folder the program makes to stage work in (a log set aside, a tool's
// outputs) is written by its maker alone, whatever its folder lets others do
// there (a shared folder's write for all, its sticky bit); others read and
// enter it as far as its folder lets them.
TEST(StageFolder, OnlyItsMakerWritesInIt) {
  const struct {
    mode_t parent, stage;
  } cases[] = {{0700, 0700}, {0711, 0711}, {0750, 0750}, {0755, 0755},
               {0775, 0755}, {0777, 0755}, {01777, 0755}, {02770, 0750}};
  for (const auto& c : cases) {
    SCOPED_TRACE(qv::FormatC("folder %o", static_cast<unsigned>(c.parent)));
    const std::string parent = qv::test::ScratchFolder("files", std::to_string(c.parent));
    ASSERT_EQ(::chmod(parent.c_str(), c.parent), 0);
    const std::string stage = qv::MakeStageFolder(parent, "t-");
    ASSERT_FALSE(stage.empty());
    struct stat st {};
    ASSERT_EQ(::stat(stage.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.stage);
    qv::RemoveStageFolder(stage);
  }
}

// Two accounts on a shared folder (mode 1777): the other account, which may
// not remove the user's files there, may not touch what the user set aside
// in a staging folder either: no file removed, renamed or put in its place,
// none added. It may still look at what waits there.
TEST(StageFolder, AnotherAccountChangesNothingInIt) {
  const std::string shared = qv::test::ScratchFolder("files", "shared");
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string stage = qv::MakeStageFolder(shared, "rec-");
  ASSERT_FALSE(stage.empty());
  const std::string kept = stage + "/LIVE.LOG";
  std::ofstream(kept) << "recorded";
  const auto result = qv::test::AsUnprivileged(
      [&] { return ::geteuid() != 0 && ::access(shared.c_str(), W_OK | X_OK) == 0; },
      [&] {
        const bool listed = !qv::FolderEntries(stage).empty();
        const bool removed = ::unlink(kept.c_str()) == 0;
        const bool renamed = ::rename(kept.c_str(), (stage + "/moved").c_str()) == 0;
        const int mine = ::open((stage + "/OURS.LOG").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        const bool stageRenamed = ::rename(stage.c_str(), (shared + "/taken").c_str()) == 0;
        if (mine >= 0) ::close(mine);
        return listed && !removed && !renamed && mine < 0 && !stageRenamed;
      });
  if (result == qv::test::UnprivilegedResult::kNotPossible) GTEST_SKIP() << "no second account can be had here";
  EXPECT_EQ(result, qv::test::UnprivilegedResult::kPassed);
  EXPECT_EQ(Bytes(kept), "recorded");
  EXPECT_EQ(qv::FolderEntries(stage), std::vector<std::string>{"LIVE.LOG"});
  qv::RemoveStageFolder(stage);
}

// Who could have changed what a staging folder holds: other users who may
// write in it where its folder keeps them off the user's files (no write for
// them there, or the sticky bit) could; where its folder lets them remove
// and rename the user's files anyway (as a file system without modes shows
// every folder), the staging folder keeps nothing more from them. A folder
// of another user's that this user may not write in is that user's.
TEST(StageFolder, WhoCouldHaveChangedWhatItHolds) {
  const struct {
    mode_t parent, stage;
    qv::StageOwner owner;
  } cases[] = {
      {0755, 0755, qv::StageOwner::kThisUser},      {0755, 0700, qv::StageOwner::kThisUser},
      {01777, 0777, qv::StageOwner::kOpenToOthers}, {0777, 0777, qv::StageOwner::kThisUser},
      {0775, 0777, qv::StageOwner::kOpenToOthers},  {0775, 0775, qv::StageOwner::kThisUser},
      {01775, 0775, qv::StageOwner::kOpenToOthers},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(qv::FormatC("folder %o, staging folder %o", static_cast<unsigned>(c.parent),
                             static_cast<unsigned>(c.stage)));
    const std::string parent = qv::test::ScratchFolder("files", "owner");
    const std::string stage = qv::MakeStageFolder(parent, "rec-");
    ASSERT_FALSE(stage.empty());
    ASSERT_EQ(::chmod(parent.c_str(), c.parent), 0);
    ASSERT_EQ(::chmod(stage.c_str(), c.stage), 0);
    EXPECT_EQ(qv::OwnerOfStage(stage), c.owner);
  }
  if (::geteuid() != 0) return;
  const std::string parent = qv::test::ScratchFolder("files", "theirs");
  const std::string stage = qv::MakeStageFolder(parent, "rec-");
  ASSERT_FALSE(stage.empty());
  ASSERT_EQ(::chown(stage.c_str(), 65534, 65534), 0);
  qv::test::WithoutPermissionOverride asUser;
  if (!asUser.Active()) return;
  EXPECT_EQ(qv::OwnerOfStage(stage), qv::StageOwner::kAnotherUser);
}

// A staging folder's record tells each file set aside in it from one that
// took its place, the record read back from the folder as the one kept in
// memory: whatever a file's name, size and times, another file (or the file
// changed) is not the one set aside; a file whose owner changed, one never
// set aside, and one gone are told as such. One put back under its name
// already, and one gone while its drop is under way, are no news.
TEST(StageRecord, TellsAFileSetAsideFromOneThatTookItsPlace) {
  using Kind = qv::StageRecord::Finding::Kind;
  const auto sameTimes = [](const std::string& from, const std::string& to) {
    struct stat st {};
    ASSERT_EQ(::stat(from.c_str(), &st), 0);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, to.c_str(), times, 0), 0);
  };
  struct Case {
    const char* what;
    std::function<void(const std::string& stage, const std::string& parent)> change;
    Kind kind;
    const char* name;
    bool dropping = false;
    bool needsRoot = false;
  };
  const Case cases[] = {
      {"untouched", [](const std::string&, const std::string&) {}, Kind::kAsSetAside, ""},
      {"another file of its name, size and times",
       [&](const std::string& stage, const std::string& parent) {
         std::ofstream(parent + "/copy") << "recorded";
         sameTimes(stage + "/LIVE.LOG", parent + "/copy");
         ASSERT_EQ(::rename((parent + "/copy").c_str(), (stage + "/LIVE.LOG").c_str()), 0);
       },
       Kind::kReplaced, "LIVE.LOG"},
      {"changed in place, its time put back",
       [&](const std::string& stage, const std::string& parent) {
         std::ofstream(parent + "/times") << "";
         sameTimes(stage + "/LIVE.LOG", parent + "/times");
         std::fstream(stage + "/LIVE.LOG", std::ios::in | std::ios::out) << "RECORDED";
         sameTimes(parent + "/times", stage + "/LIVE.LOG");
       },
       Kind::kReplaced, "LIVE.LOG"},
      {"given to another owner",
       [](const std::string& stage, const std::string&) {
         ASSERT_EQ(::chown((stage + "/LIVE.LOG").c_str(), 65534, 65534), 0);
       },
       Kind::kOwner, "LIVE.LOG", false, true},
      {"a file never set aside",
       [](const std::string& stage, const std::string&) { std::ofstream(stage + "/LIVE.VDL") << "ours"; },
       Kind::kNotSetAside, "LIVE.VDL"},
      {"a file gone", [](const std::string& stage, const std::string&) { fs::remove(stage + "/LIVE.hed"); },
       Kind::kGone, "LIVE.hed"},
      {"a file gone while the drop is under way",
       [](const std::string& stage, const std::string&) { fs::remove(stage + "/LIVE.hed"); }, Kind::kAsSetAside, "",
       true},
      {"a file put back under its name already",
       [](const std::string& stage, const std::string& parent) {
         ASSERT_EQ(::rename((stage + "/LIVE.hed").c_str(), (parent + "/LIVE.hed").c_str()), 0);
       },
       Kind::kAsSetAside, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && ::geteuid() != 0) continue;
    const std::string parent = qv::test::ScratchFolder("files", "record");
    const std::string stage = qv::MakeStageFolder(parent, "rec-");
    ASSERT_FALSE(stage.empty());
    qv::StageRecord record;
    ASSERT_TRUE(record.Begin(stage));
    for (const char* name : {"LIVE.LOG", "LIVE.hed"}) {
      std::ofstream(parent + "/" + name) << (std::string(name) == "LIVE.LOG" ? "recorded" : "[General]");
      ASSERT_EQ(::rename((parent + "/" + name).c_str(), (stage + "/" + name).c_str()), 0);
      ASSERT_TRUE(record.Add(name));
    }
    ASSERT_TRUE(record.Save());
    ASSERT_NO_FATAL_FAILURE(c.change(stage, parent));
    std::vector<std::string> names = qv::FolderEntries(stage);
    std::erase(names, qv::StageRecord::kFileName);
    const qv::StageRecord loaded = qv::StageRecord::Load(stage);
    EXPECT_TRUE(loaded.Known());
    for (const qv::StageRecord* r : {static_cast<const qv::StageRecord*>(&record), &loaded}) {
      const qv::StageRecord::Finding f = r->Check(names, parent, c.dropping);
      EXPECT_EQ(f.kind, c.kind);
      if (c.kind != Kind::kAsSetAside) {
        EXPECT_EQ(f.name, c.name);
      }
      if (c.kind == Kind::kOwner) {
        EXPECT_EQ(f.owner, 65534u);
        EXPECT_EQ(f.keptOwner, ::geteuid());
      }
      EXPECT_EQ(r->Holds("LIVE.LOG"), c.kind == Kind::kAsSetAside || std::string(c.name) != "LIVE.LOG");
    }
  }
}

// A record cut short (no end line: a power cut while it was written) is
// none: the folder's own privacy is all there is to go by. A record made
// before the folder's file system was mounted again (the folder has other
// numbers now) compares the owner and the size of each file alone: a file
// that kept them is taken, one of another size is not.
TEST(StageRecord, ACutRecordIsNoneAndARemountComparesOwnerAndSize) {
  const std::string parent = qv::test::ScratchFolder("files", "record");
  const std::string stage = qv::MakeStageFolder(parent, "rec-");
  ASSERT_FALSE(stage.empty());
  std::ofstream(stage + "/LIVE.LOG") << "recorded";
  qv::StageRecord record;
  ASSERT_TRUE(record.Begin(stage));
  ASSERT_TRUE(record.Add("LIVE.LOG"));
  ASSERT_TRUE(record.Save());
  const std::string path = stage + "/" + qv::StageRecord::kFileName;
  const std::string text = Bytes(path);
  ASSERT_EQ(text.substr(text.size() - 4), "end\n");
  // Another file of the name, as a remount's renumbering would show the same one.
  fs::remove(stage + "/LIVE.LOG");
  std::ofstream(stage + "/LIVE.LOG") << "RECORDED";
  using Kind = qv::StageRecord::Finding::Kind;
  EXPECT_EQ(qv::StageRecord::Load(stage).Check({"LIVE.LOG"}, parent).kind, Kind::kReplaced);
  const std::size_t folderEnd = text.find('\n');
  const std::string remounted = "folder 1 2" + text.substr(folderEnd);
  struct Case {
    const char* what;
    std::string record;
    bool known;
    const char* bytes;
    Kind kind;
  } const cases[] = {
      {"cut short", text.substr(0, text.size() - 4), false, "a file of another size", Kind::kAsSetAside},
      {"remounted, owner and size kept", remounted, true, "RECORDED", Kind::kAsSetAside},
      {"remounted, another size", remounted, true, "a file of another size", Kind::kReplaced},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << c.record;
    std::ofstream(stage + "/LIVE.LOG", std::ios::trunc) << c.bytes;
    const qv::StageRecord loaded = qv::StageRecord::Load(stage);
    EXPECT_EQ(loaded.Known(), c.known);
    EXPECT_EQ(loaded.Check({"LIVE.LOG"}, parent).kind, c.kind);
  }
}

// In a shared folder whose sticky bit keeps another user's file from being
// replaced, the box says that, not that the folder is read-only.
TEST(FileErrors, AnotherUsersFileInAStickyFolderIsNamed) {
  const std::string shared = qv::test::ScratchFolder("files", "shared");
  const std::string theirs = shared + "/THEIRS.LOG";
  std::ofstream(theirs) << "theirs";
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to stand for two users";
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
  qv::test::WithoutPermissionOverride asUser;
  if (!asUser.Active()) GTEST_SKIP() << "root's overrides can not be dropped here";
  ASSERT_FALSE(qv::WriteFileAtomically(theirs, "mine"));
  const int error = errno;
  EXPECT_EQ(qv::FileErrorText(error, theirs),
            qv::FormatC(qv::LoadString(37082).c_str(), theirs.c_str(), shared.c_str()));
  ASSERT_TRUE(qv::WriteFileAtomically(shared + "/MINE.LOG", "mine")) << "the folder is writable";
  EXPECT_EQ(Bytes(theirs), "theirs");
  // A folder that is read-only is still said to be one.
  const std::string closed = qv::test::ScratchFolder("files", "closed");
  std::ofstream(closed + "/A.LOG") << "a";
  ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
  ASSERT_FALSE(qv::WriteFileAtomically(closed + "/A.LOG", "b"));
  EXPECT_EQ(qv::FileErrorText(errno, closed + "/A.LOG"), qv::FormatC(qv::LoadString(36501).c_str(), closed.c_str(), "A.LOG"));
}

// A first copy of a user folder stopped half-way leaves its hidden part-copy;
// the next start removes it and makes the folder whole. A copy another
// program has under way is left to it.
TEST(Paths, AnUnfinishedUserFolderCopyIsRemovedAtTheNextStart) {
  const std::string dir = TempDir();
  const std::string program = dir + "/program", data = dir + "/data";
  fs::create_directories(program + "/Calibration");
  for (const char* name : {"A.cal", "B.cal", "C.cal"}) std::ofstream(program + "/Calibration/" + name) << name;
  qv::SetProgramFolder(program);
  qv::SetUserFolders(dir + "/settings", data);
  // A program killed while it writes the copy's second file.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int writes = 0;
    qv::SetFileFaultHook([&writes](std::string_view step, const std::string&) {
      if (step == "write" && ++writes == 2) ::raise(SIGKILL);
      return false;
    });
    qv::UserCalibrationFolder();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(data)) left.push_back(e.path().filename().string());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(".Calibration-"));
  // A copy under way in another program: its folder is locked.
  const std::string underWay = data + "/.Calibration-AbCdEf";
  fs::create_directories(underWay);
  const int held = ::open(underWay.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

  const std::string calibration = qv::UserCalibrationFolder();
  EXPECT_EQ(calibration, data + "/Calibration");
  for (const char* name : {"A.cal", "B.cal", "C.cal"}) EXPECT_EQ(Bytes(calibration + "/" + name), name);
  EXPECT_FALSE(fs::exists(data + "/" + left[0]));
  EXPECT_TRUE(fs::exists(underWay));
  ::close(held);
  qv::SetUserFolders("", "");
  qv::SetProgramFolder("");
}
