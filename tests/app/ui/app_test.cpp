// The application object starting and ending against the simulated unit.
#include <gtest/gtest.h>

#include "app/ui/frames.h"
#include "core/globals.h"
#include "platform/files/paths.h"
#include "platform/profile/profile.h"
#include "platform/text/msgbox.h"
#include "sondedb/sondedb.h"
#include "tests/devices/tbdevice/fixture.h"
#include "tests/support/qt_app.h"

namespace {

// The same set-up as the start-up fixture, plus the Qt application, with every box answered
// Ignore.
class AppStartTest : public TbdeviceTest {
public:
  void SetUp() override {
    TbdeviceTest::SetUp();
    qvtest::App();
    ResetLinkState();
    qv::SetProgramFolder(folder.string());
    qv::SetUserFolders(folder.string(), folder.string());
    g_bHardwarePresent = g_bHardwareInUse = g_bWatchdogStop = 0;
    // Every box is recorded and answered Ignore, so a failed bring-up goes on offline instead of
    // ending start-up.
    prev = qv::SetMessageBoxHandler([this](const qv::MessageBoxRequest& r) {
      boxes.push_back(r);
      return qv::IDIGNORE;
    });
  }
  void TearDown() override {
    qv::SetMessageBoxHandler(prev);
    TbdeviceTest::TearDown();
  }
  void Ready() {
    WriteFirmware();
    fs::create_directories(folder / "SondeDB");
    ASSERT_TRUE(qv::CreateSondeDatabase((folder / "SondeDB" / "quorva.db").string()));
  }
  std::vector<qv::MessageBoxRequest> boxes;
  qv::MessageBoxHandler prev;
};

TEST_F(AppStartTest, StartsOnTheUnitAndEndsInOrder) {
  Ready();
  // LastSonde and SerialNo let the test see what InitInstance reads and what ExitInstance writes
  // back.
  WriteText("quorva.ini", "[SystemParameters]\r\nLastSonde=GAMMA\r\nSerialNo=3\r\n");
  {
    CPemmaroApp app;
    app.SetLockFolder(folder.string());
    ASSERT_TRUE(app.InitInstance());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(g_bHardwarePresent, 1);
    EXPECT_EQ(g_strProgramFolder, folder.string());
    EXPECT_NE(CStartWnd::Current(), nullptr) << "the splash window is up";
    ASSERT_NE(app.Frame(), nullptr);
    EXPECT_TRUE(app.Frame()->isVisible());
    EXPECT_TRUE(app.Startup().WatchdogRunning());
    EXPECT_EQ(app.ActiveDocument(), nullptr) << "the log documents are not installed here: no log window";
    // With the unit brought up, Initialise Hardware is disabled.
    EXPECT_FALSE(app.QueryCommand(ID_INIT_HARDWARE).Enabled());
    EXPECT_TRUE(unit->FirmwareLoaded());
    EXPECT_EQ(g_strSondeSerialNo, "") << "read from the profile, then the empty sonde list chose none";
    // The sonde is changed just before exit, so the LastSonde read back below must be the value
    // current at exit, not the profile's.
    g_strCurrentSonde = "KSTQ";
    unit->ClearJournal();
    app.ExitInstance();
    EXPECT_FALSE(app.Startup().WatchdogRunning());
  }
  EXPECT_EQ(qv::GetProfileText((folder / "quorva.ini").string(), "SystemParameters", "LastSonde", ""), "KSTQ");
  EXPECT_EQ(qv::GetProfileText((folder / "quorva.ini").string(), "SystemParameters", "SerialNo", "x"), "")
      << "the selector of an empty sonde list named no sonde";
  bool powerOff = false;
  // This is the same record the start-up test expects at exit: code 0x43 with six zero bytes.
  for (const auto& r : Sent())
    if (r.code == 0x43 && r.data == std::vector<uint8_t>(6, 0)) powerOff = true;
  EXPECT_TRUE(powerOff);
}

// A sonde database an earlier version left in the user's folder (no UTF-8
// mark) is converted as the program starts, before the bring-up reads it,
// and the first box names the file as it was.
TEST_F(AppStartTest, AnEarlierVersionsSondeDatabaseIsConvertedAsTheProgramStarts) {
  Ready();
  const std::string db = (folder / "SondeDB" / "quorva.db").string();
  {
    // user_version 0 and a lone 0xFC byte, which is not valid UTF-8 by itself, make an unconverted
    // database. The scope closes it before InitInstance.
    qv::dao::Database earlier;
    earlier.Open(db);
    earlier.Execute("PRAGMA user_version = 0");
    earlier.Execute("INSERT INTO SONDE (Sonde, Abbreviation, Name) VALUES (1, 'KSTQ', 'Sonde f\xFCr Wasser')");
  }
  CPemmaroApp app;
  app.SetLockFolder(folder.string());
  ASSERT_TRUE(app.InitInstance());
  ASSERT_FALSE(boxes.empty());
  // The first box comes from the conversion, and its text holds the path of quorva-cp1252.db.
  EXPECT_EQ(boxes[0].id, 37220u);
  EXPECT_NE(boxes[0].text.find((folder / "SondeDB" / "quorva-cp1252.db").string()), std::string::npos)
      << boxes[0].text;
  app.ExitInstance();
  // Reopened after exit, the database must report its texts as UTF-8.
  qv::dao::Database converted;
  converted.Open(db, false, true);
  EXPECT_TRUE(converted.TextsInUtf8());
}

TEST_F(AppStartTest, SecondInstanceStartsOfflineWithoutTouchingTheUnit) {
  Ready();
  // Holding LBDLLINUSE in the lock folder makes InitInstance find the hardware lock already taken.
  qv::NamedLock other;
  ASSERT_EQ(other.Acquire("LBDLLINUSE", folder.string()), qv::NamedLock::Result::Acquired);
  CPemmaroApp app;
  app.SetLockFolder(folder.string());
  ASSERT_TRUE(app.InitInstance());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Hardware is accessed by another application - program will run in offline mode.");
  EXPECT_EQ(g_bHardwareInUse, 1);
  EXPECT_EQ(g_bHardwarePresent, 0);
  // Offline through the lock, nothing is sent and Initialise Hardware stays disabled, unlike the
  // ignored bring-up below.
  EXPECT_TRUE(Sent().empty()) << "no call into the device library";
  EXPECT_EQ(app.ActiveDocument(), nullptr);
  EXPECT_FALSE(app.QueryCommand(ID_INIT_HARDWARE).Enabled());
  app.ExitInstance();
}

TEST_F(AppStartTest, IgnoredBringUpRunsOfflineAndInitialiseHardwareReachesTheUnitLater) {
  Ready();
  // With the unit absent at open, the bring-up box appears, and Ignore leaves the program offline
  // with Initialise Hardware enabled.
  Faults([](qv::sim::Faults& f) { f.absentAtOpen = true; });
  CPemmaroApp app;
  app.SetLockFolder(folder.string());
  ASSERT_TRUE(app.InitInstance());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Quorvanta Init");
  EXPECT_EQ(g_bHardwarePresent, 0);
  EXPECT_EQ(app.ActiveDocument(), nullptr);
  EXPECT_TRUE(app.QueryCommand(ID_INIT_HARDWARE).Enabled());

  // Once the unit is reachable, the command performs the bring-up that InitInstance gave up.
  Faults([](qv::sim::Faults& f) { f.absentAtOpen = false; });
  unit->Attach();
  app.ExecuteCommand(ID_INIT_HARDWARE);
  EXPECT_EQ(g_bHardwarePresent, 1) << "the link is opened now";
  app.ExitInstance();
}

}  // namespace
