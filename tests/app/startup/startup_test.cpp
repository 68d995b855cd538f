// Start-up, bring-up, watchdog and exit against the simulated unit.
#include "app/startup/startup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/globals.h"
#include "platform/files/paths.h"
#include "platform/profile/profile.h"
#include "platform/text/msgbox.h"
#include "sondedb/acquisition.h"
#include "sondedb/sondedb.h"
#include "tests/devices/tbdevice/fixture.h"

namespace {

// Each test starts from a reset link. It points the program and user folders, the profile path and
// the four global set-up blocks at this fixture's own folder and members, so bring-up and exit
// read and write only test state.
class StartupTest : public TbdeviceTest {
public:
  void SetUp() override {
    TbdeviceTest::SetUp();
    ResetLinkState();
    qv::SetProgramFolder(folder.string());
    qv::SetUserFolders(folder.string(), folder.string());
    profile = (folder / "quorva.ini").string();
    // These globals point into the fixture's own members; TearDown sets them back to null before
    // those members are destroyed.
    g_pAcquisitionSetup = &setup;
    g_pUnitConfig = &config;
    g_pCableInterface = &cable;
    g_pUnitIdentity = &identity;
    g_bHardwarePresent = g_bHardwareInUse = g_bWatchdogStop = 0;
    g_nDepthUnits = 0;
    g_strCurrentSonde = "KSTQ";
    g_strSondeSerialNo = "";
    // Each box is recorded, then answered from the front of answers, with Ignore once the list is
    // empty. onBox runs after the answer is chosen, so a test can change the simulated unit while
    // the box is open, as AbortRetryIgnore does before Retry.
    prevBox = qv::SetMessageBoxHandler([this](const qv::MessageBoxRequest& r) {
      boxes.push_back(r);
      const int answer = answers.empty() ? qv::IDIGNORE : answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      if (onBox) onBox();
      return answer;
    });
  }
  void TearDown() override {
    // The earlier handler goes back first, so no later box reaches this lambda, which captures
    // this fixture.
    qv::SetMessageBoxHandler(prevBox);
    g_pAcquisitionSetup = nullptr;
    g_pUnitConfig = nullptr;
    g_pCableInterface = nullptr;
    g_pUnitIdentity = nullptr;
    TbdeviceTest::TearDown();
  }
  void MakeDatabase() { ASSERT_TRUE(qv::CreateSondeDatabase((folder / "SondeDB" / "quorva.db").string())); }
  // Firmware, the SondeDB folder and a new database: what bring-up needs besides a reachable unit.
  void Ready() {
    WriteFirmware();
    fs::create_directories(folder / "SondeDB");
    MakeDatabase();
  }
  // The command code of each record the simulated unit received, in the order it was sent.
  std::vector<uint8_t> Codes() {
    std::vector<uint8_t> codes;
    for (const auto& r : Sent()) codes.push_back(r.code);
    return codes;
  }

  std::string profile;
  qv::AcquisitionSetup setup;
  UnitConfigBlock config{};
  CableInterfaceBlock cable{};
  UnitIdentityBlock identity{};
  std::vector<qv::MessageBoxRequest> boxes;
  std::vector<int> answers;
  std::function<void()> onBox;
  qv::MessageBoxHandler prevBox;
};

TEST_F(StartupTest, BringUpConfiguresTheUnitInOrder) {
  Ready();
  g_SonicConfig = SonicConfigBlock{};
  std::string error = "stale";
  ASSERT_EQ(InitHardware(1, &error), 1) << error;
  EXPECT_EQ(error, "");
  // The sonic configuration comes from the database (its defaults here).
  EXPECT_EQ(g_SonicConfig.sampleInterval, 4);
  EXPECT_EQ(g_SonicConfig.gain[2], 1);
  EXPECT_EQ(g_SonicConfig.threshold[2], 1);
  EXPECT_TRUE(LinkOpened());
  // Other commands may come in between; only the relative order of these four codes is checked.
  std::vector<uint8_t> order;
  for (uint8_t c : Codes())
    if (c == 0x42 || c == 0x44 || c == 0x46 || c == 0x41) order.push_back(c);
  EXPECT_EQ(order, (std::vector<uint8_t>{0x42, 0x44, 0x46, 0x41})) << "configure, cable, identify, sample interval";
  EXPECT_TRUE(unit->FirmwareLoaded());
  EXPECT_EQ(setup.PulsesPerRevolution, 1000) << "the standard encoder";
  // The interval is 1000 × 10 × 256 / SP2, rounded to the nearest whole number; an SP2 of 400, for
  // example, gives 6400.
  EXPECT_EQ(g_nSampleInterval, static_cast<int>(1000 * 10 * 256 / setup.SP2 + 0.5));
  EXPECT_EQ(unit->State().sampleInterval, g_nSampleInterval);
  EXPECT_EQ(config.depthUnitCode, 10) << "refilled after the library rewrote it";
  EXPECT_EQ(unit->State().identity[0], identity.word2 & 0xFF);

  // Again on the open link: the link is not opened a second time.
  const int starts = unit->State().linkStarts;
  ASSERT_EQ(InitHardware(2, &error), 1) << error;
  EXPECT_EQ(unit->State().linkStarts, starts);
}

TEST_F(StartupTest, ASondeTheDatabaseDoesNotHoldBringsUpOnTheStandardSondesSetUp) {
  Ready();
  {
    // The database closes at the end of this scope, before InitHardware opens it.
    qv::dao::Database db;
    db.Open((folder / "SondeDB" / "quorva.db").string());
    db.Execute("INSERT INTO SONDE (Sonde, Abbreviation, SerialNumber, Voltage, CurrentLimit, Polarity)"
               " VALUES (7, 'KSTQ', '', 144, 60, 1)");
  }
  // GONE with serial 3 matches no row, so the set-up must carry the inserted KSTQ row's id 7,
  // voltage 144 and current limit 60.
  g_strCurrentSonde = "GONE";
  g_strSondeSerialNo = "3";
  std::string error;
  ASSERT_EQ(InitHardware(1, &error), 1) << error;
  EXPECT_EQ(setup.SondeId, 7);
  EXPECT_EQ(setup.Voltage, 144);
  EXPECT_EQ(setup.CurrentLimit, 60);
  EXPECT_EQ(g_strCurrentSonde, "GONE") << "the current sonde's name is kept";
}

TEST_F(StartupTest, BringUpFailures) {
  struct Case {
    const char* name;
    std::function<void(StartupTest&)> arrange;
    const char* error;
  };
  // Each case arranges only what its name says on a fresh fixture. The unit-absent case has
  // neither firmware nor database, yet gets the link error.
  const Case cases[] = {
      {"unit absent", [](StartupTest& t) { t.Faults([](qv::sim::Faults& f) { f.absentAtOpen = true; }); },
       "Could not connect to the Logger. Link could not be established. Check power supply and cable connections."},
      {"no sonde database", [](StartupTest& t) { t.WriteFirmware(); }, "Could not access sonde database"},
      {"no firmware",
       [](StartupTest& t) {
         fs::create_directories(t.folder / "SondeDB");
         t.MakeDatabase();
       },
       "Could not load <LBAPP.DLL> or <SIGWORK.DLL>. File(s) inaccessable or not found in Quorvanta subdirectory."},
      {"no set-up record", [](StartupTest&) { g_pAcquisitionSetup = nullptr; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // TearDown then SetUp resets the globals, the box handler and the simulated unit between
    // cases. The framework's own SetUp before the test and TearDown after it keep the calls
    // paired.
    TearDown();
    SetUp();
    c.arrange(*this);
    std::string error;
    // The set-up case fails with an empty error, although neither firmware nor database exists for
    // it.
    EXPECT_EQ(InitHardware(1, &error), 0);
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(StartupTest, AbortRetryIgnore) {
  Ready();
  Faults([](qv::sim::Faults& f) { f.absentAtOpen = true; });
  // One ShellStartup is brought up three times; each call here shows exactly one box.
  ShellStartup startup;
  // Ignore makes BringUp report success while the hardware stays marked absent.
  answers = {qv::IDIGNORE};
  EXPECT_TRUE(startup.BringUp()) << "Ignore goes on offline";
  EXPECT_EQ(g_bHardwarePresent, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "Lumbracoder could not be initialised! \nError report:\nCould not connect to the Logger. Link could not be "
            "established. Check power supply and cable connections.");
  EXPECT_EQ(boxes[0].caption, "Quorvanta Init");
  EXPECT_EQ(boxes[0].flags, qv::MB_ABORTRETRYIGNORE | qv::MB_ICONINFORMATION | qv::MB_DEFBUTTON2);

  boxes.clear();
  // Abort makes BringUp report failure.
  answers = {qv::IDABORT};
  EXPECT_FALSE(startup.BringUp());

  // The unit is switched on while the box is open; Retry reaches it.
  boxes.clear();
  answers = {qv::IDRETRY};
  // The unit becomes reachable inside the box handler, before Retry is returned. The retried
  // attempt then finds it, and no second box opens.
  onBox = [this] {
    Faults([](qv::sim::Faults& f) { f.absentAtOpen = false; });
    unit->Attach();
  };
  EXPECT_TRUE(startup.BringUp());
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(g_bHardwarePresent, 1);
  EXPECT_TRUE(unit->FirmwareLoaded());
}

// A lock file that cannot be made (its folder cannot be written) is named in
// the box beside the program's old text, not left at "Operationg system error".
TEST_F(StartupTest, AFolderThatCannotBeWrittenIsNamedWhenTheProgramCannotStart) {
  // No file can be made in sysfs, not even by root.
  const std::string lockFolder = "/sys";
  // If even this open succeeds, the probe file is removed and the test is skipped, because the
  // failure it needs cannot happen here.
  const int probe = ::open((lockFolder + "/LBDLLINUSE.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (probe >= 0) {
    ::close(probe);
    ::unlink((lockFolder + "/LBDLLINUSE.lock").c_str());
    GTEST_SKIP() << "this system lets a file be made in " << lockFolder;
  }
  ShellStartup startup;
  // The lock file cannot be made, so the outcome is Failed. The one box names both the folder and
  // the lock file.
  EXPECT_EQ(startup.TakeHardwareLock(lockFolder), LockOutcome::Failed);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text,
            "The program could not be started - Operationg system error!\nThe folder '/sys' is read-only (or you may "
            "not write to it): 'LBDLLINUSE.lock' can not be written.");
}

TEST_F(StartupTest, SecondInstanceRunsOffline) {
  // Both instances use the fixture's folder, so they compete for the same lock file.
  const std::string lockFolder = folder.string();
  ShellStartup first;
  EXPECT_EQ(first.TakeHardwareLock(lockFolder), LockOutcome::Owned);
  EXPECT_EQ(g_bHardwareInUse, 0);
  ShellStartup second;
  // The second instance does not fail. It runs offline, marks the hardware as in use and not
  // present, and shows one box saying so.
  EXPECT_EQ(second.TakeHardwareLock(lockFolder), LockOutcome::Offline);
  EXPECT_EQ(g_bHardwareInUse, 1);
  EXPECT_EQ(g_bHardwarePresent, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Hardware is accessed by another application - program will run in offline mode.");
  // Exit of the first instance lets go of the lock before the cross-process part below.
  first.Exit(profile);

  // A lock left by a process that was killed does not block.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  // The child reports 1 only if it acquired the lock, then holds it in pause(). _exit keeps the
  // forked copy from running the test process's exit handlers.
  if (child == 0) {
    qv::NamedLock held;
    const char ok = held.Acquire("LBDLLINUSE", lockFolder) == qv::NamedLock::Result::Acquired ? 1 : 0;
    if (write(ready[1], &ok, 1) != 1) _exit(2);
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  ShellStartup third;
  EXPECT_EQ(third.TakeHardwareLock(lockFolder), LockOutcome::Offline) << "held while the other program lives";
  // SIGKILL gives the child no chance to release the lock itself. waitpid reaps the child, so the
  // fourth attempt runs only after the process is gone.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ShellStartup fourth;
  EXPECT_EQ(fourth.TakeHardwareLock(lockFolder), LockOutcome::Owned);
  close(ready[0]);
  close(ready[1]);
}

TEST_F(StartupTest, WatchdogRunsUntilExitAndExitSwitchesTheUnitOff) {
  Ready();
  ShellStartup startup;
  ASSERT_TRUE(startup.BringUp());
  EXPECT_EQ(ShellStartup::kWatchdogPeriodMs, 2000u);
  // The unit must receive at least three watchdogs; the 30 s deadline bounds the wait if they
  // never come.
  ASSERT_TRUE(startup.StartWatchdog(5));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (unit->State().watchdogs < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(unit->State().watchdogs, 3);

  // These values are set just before Exit, which must write them under SystemParameters.
  g_nRealTimePrinter = 2;
  g_strCurrentSonde = "GAMMA";
  g_strSondeSerialNo = "12";
  g_strDefaultDataFolder = "/data/logs/";
  g_bInvertBHTVColours = 1;
  // Clearing the journal leaves only what Exit sends, so the power record found below is Exit's.
  unit->ClearJournal();
  startup.Exit(profile);
  EXPECT_FALSE(startup.WatchdogRunning());
  const int after = unit->State().watchdogs;
  // No new watchdog after 30 ms shows the thread has stopped, not only that its flag is down.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(unit->State().watchdogs, after) << "no watchdog after exit";
  std::vector<uint8_t> power;
  // The loop keeps the data of the last 0x43 record sent, which must be six zero bytes.
  for (const auto& r : Sent())
    if (r.code == 0x43) power = r.data;
  EXPECT_EQ(power, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0})) << "sonde power off at exit";

  struct Key {
    const char* key;
    const char* value;
  };
  for (const Key k : {Key{"RealTimePrinter", "2"}, Key{"LastSonde", "GAMMA"}, Key{"SerialNo", "12"},
                      Key{"DefaultDataDirectory", "/data/logs/"}, Key{"InvertBHTVColours", "1"}})
    EXPECT_EQ(qv::GetProfileText(profile, "SystemParameters", k.key, "missing"), k.value) << k.key;
  // DephUnits is the key the depth units are read from (see SettingsFromTheProfile). Its absence
  // shows Exit wrote only the five keys above.
  EXPECT_EQ(qv::GetProfileText(profile, "SystemParameters", "DephUnits", "missing"), "missing")
      << "only the five keys are written at exit";
}

TEST_F(StartupTest, SettingsFromTheProfile) {
  // The profile file does not exist yet, so every global checked below takes its default.
  ReadSystemParameters(profile);  // no file: the defaults
  EXPECT_EQ(g_nRealTimePrinter, 1);
  EXPECT_EQ(g_nDepthUnits, 0);
  EXPECT_EQ(g_nDepthStepMetric, 10);
  EXPECT_EQ(g_nDepthStepImperial, 50);
  EXPECT_EQ(g_nTimeStep, 150);
  EXPECT_EQ(g_nSampleInterval, -1);
  EXPECT_EQ(g_strCurrentSonde, "KSTQ");
  EXPECT_EQ(g_strSondeSerialNo, "");
  EXPECT_EQ(g_bWrapCurves, 1);
  EXPECT_EQ(g_nRecorderPort, 1);
  EXPECT_EQ(g_bPrintFloydSteinberg, 1);
  EXPECT_EQ(g_bFormMarkDetect, 1);
  EXPECT_EQ(g_bInvertBHTVColours, 0);
  // The lines are CRLF-separated; each of the four keys given replaces its default on the second
  // read.
  WriteText("quorva.ini", "[SystemParameters]\r\nDephUnits=1\r\nTimeStep=200\r\nLastSonde=ABCD\r\nSerialNo=9\r\n");
  ReadSystemParameters(profile);
  EXPECT_EQ(g_nDepthUnits, 1);
  EXPECT_EQ(g_nTimeStep, 200);
  EXPECT_EQ(g_strCurrentSonde, "ABCD");
  EXPECT_EQ(g_strSondeSerialNo, "9");
}

// The folder the last session took a log from is remembered in the user's
// settings; a session opens its log dialogs there only when it lies within
// its own data folder, never in a folder another data folder's session left.
TEST_F(StartupTest, TheRememberedLogFolderIsOpenedOnlyWithinTheSessionsDataFolder) {
  // The variable is process-wide, so it is saved here and restored at the end.
  const char* was = std::getenv("QUORVANTA_DATA");
  const std::string saved = was ? was : "";
  const fs::path mine = folder / "mine";
  fs::create_directories(mine / "run1");
  fs::create_directories(folder / "theirs");
  fs::create_directories(folder / "mine2");
  ::setenv("QUORVANTA_DATA", mine.c_str(), 1);
  // A remembered folder is opened only if it lies inside mine. An empty opened column stands for
  // falling back to mine with a trailing slash.
  const struct {
    std::string remembered;
    std::string opened;
  } cases[] = {
      {(mine / "run1").string() + "/", (mine / "run1").string() + "/"},
      {mine.string() + "/", mine.string() + "/"},
      {(folder / "theirs").string() + "/", ""},
      {(mine / ".." / "theirs").string() + "/", ""},
      {(folder / "mine2").string() + "/", ""},  // a name that only begins like it
      {"relative/run1/", ""},
      {"", ""},
  };
  // mine2 shares mine's text as a prefix, and mine/../theirs begins with it. Both must still fall
  // back, as must a relative or empty name.
  for (const auto& c : cases) {
    WriteText("quorva.ini", "[SystemParameters]\r\nDefaultDataDirectory=" + c.remembered + "\r\n");
    ReadSystemParameters(profile);
    EXPECT_EQ(qv::LogDialogFolder(g_strDefaultDataFolder), c.opened.empty() ? mine.string() + "/" : c.opened)
        << c.remembered;
  }
  if (was)
    ::setenv("QUORVANTA_DATA", saved.c_str(), 1);
  else
    ::unsetenv("QUORVANTA_DATA");
  // The global is cleared so the last case's folder does not carry into other tests.
  g_strDefaultDataFolder.clear();
}

// ComputeSampleInterval returns the interval, also stores it in g_nSampleInterval, and may rewrite
// PulsesPerRevolution: 0 and 100001 both become 5000.
TEST(SampleInterval, Formula) {
  struct Case {
    int units, pulses;
    double sp2, dac2;
    int interval, pulsesAfter;
  };
  // Metric rows with 1000 pulses follow 2 560 000 / SP2: 400 gives 6400 and 250 gives 10240.
  // Imperial rows have SP2 at zero and vary with DAC2.
  const Case cases[] = {
      {0, 0, 0, 0, 32000, 5000},      {0, 1000, 400, 0, 6400, 1000},  {0, 1000, 5000, 0, 6400, 1000},
      {0, 1000, 250, 0, 10240, 1000}, {1, 5000, 0, 0, 48780, 5000},   {1, 1000, 0, 6400, 2000, 1000},
      {1, 100001, 0, 9000, 48780, 5000},
  };
  qv::AcquisitionSetup s;
  g_pAcquisitionSetup = &s;
  for (const Case& c : cases) {
    g_nDepthUnits = c.units;
    s.PulsesPerRevolution = c.pulses;
    s.SP2 = c.sp2;
    s.DAC2 = c.dac2;
    EXPECT_EQ(ComputeSampleInterval(), c.interval) << c.units << " " << c.pulses;
    EXPECT_EQ(g_nSampleInterval, c.interval);
    EXPECT_EQ(s.PulsesPerRevolution, c.pulsesAfter);
  }
  // Other tests in the process read these globals, so they are reset.
  g_pAcquisitionSetup = nullptr;
  g_nDepthUnits = 0;
}

}  // namespace
