/*
 * Drives the LAS export dialog through its widgets the way a user would, inside a scratch program
 * folder that each test builds. Folder writes a log, its .hed header and a user-function pair,
 * then points the program and user folders at that root. Ui builds the dialog, hands out queued
 * paths whenever the dialog asks for a file, and records message boxes instead of showing them.
 * Widgets are found by object names that are their decimal control ids. Each test clicks, types
 * and checks by id, then reads back the dialog's Settings and Header or the LAS text it wrote.
 * Every test builds Folder before Ui.
 */
#include "logtools/las_ui/las_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>

#include "header/header.h"
#include "logtools/ui/file_dialog.h"
#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "tests/support/test_files.h"

namespace {

// Replaces the whole file with BYTES in binary mode, so the CRLF line ends stay exactly as
// written. An empty BYTES leaves a zero-length file, which is how KSTQ2.so is made.
void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A program folder with a twelve-channel log in DATA and a user function of
// its sonde in Userfunction.
struct Folder {
  std::string root, log;
  // Registers ROOT as both the program folder and the user folders, so paths derived from those
  // folders resolve inside this scratch tree.
  explicit Folder(const char* test) {
    root = qv::test::ScratchFolder("las_ui", test);
    std::filesystem::create_directories(root + "/DATA");
    std::filesystem::create_directories(root + "/Userfunction");
    qv::SetProgramFolder(root);
    qv::SetUserFolders(root, root);
    log = root + "/DATA/WELL9.LGX";
    // Three twelve-channel records, each with a reading of channel 1 (0).
    std::string records(64 * 3, '\0');
    // Three 64-byte records in which only byte 8 of each is set. With the header's step of 10 mm
    // this gives three rows, which the cut-off test expects at 5.00, 5.01 and 5.02 m.
    for (int i = 0; i < 3; ++i) records[64 * i + 8] = '\x01';
    Write(log, records);
    Write(root + "/Userfunction/KSTQ2.INI",
          "[General]\r\nIdent=QUORVANTA\r\nUPName=Ratio\r\n[Channel0]\r\nTitle=Ratio out\r\nTitleShort=RAT\r\n"
          "PhysicalCh=1\r\nVisible=1\r\n");
    Write(root + "/Userfunction/KSTQ2.so", "");
  }
  // Clears the program folder so that no later test inherits this scratch root.
  ~Folder() { qv::SetProgramFolder(""); }
  // EXTRA goes into the [WellInfo] section, OFFSET (cm) into the first channel's.
  void Header(int logMode, bool namesUserFunction, int start = 5000, int end = 5020, int step = 10,
              const std::string& extra = "", int offset = 0) {
    // Depths are in millimetres, so 5000 shows as 5 and 5020 as 5.02 in the dialog. Gamma is
    // visible and filtered, Neutron is hidden, and Wave on physical channel 14 is visible but kept
    // out of the channel list.
    std::string hed =
        "[General]\r\nIdent=QUORVANTA\r\n[WellInfo]\r\nDepthUnit=0\r\nLogMode=" + std::to_string(logMode) +
        "\r\nStartdepth=" + std::to_string(start) + "\r\nEndDepth=" + std::to_string(end) +
        "\r\nStep=" + std::to_string(step) + "\r\nSondeAbbreviation=KSTQ\r\n" + extra +
        "[Channel0]\r\nTitle=Gamma\r\nTitleShort=GR\r\nPhysicalCh=1\r\nVisible=1\r\nFilterType=1\r\nOffset=" +
        std::to_string(offset) +
        "\r\n"
        "[Channel1]\r\nTitle=Neutron\r\nTitleShort=NN\r\nPhysicalCh=12\r\nVisible=0\r\n"
        "[Channel2]\r\nTitle=Wave\r\nTitleShort=WV\r\nPhysicalCh=14\r\nVisible=1\r\n";
    Write(root + "/DATA/WELL9.hed", hed);
    const std::string library = root + "/Userfunction/KSTQ2.so";
    // Only when asked, records KSTQ2.so as the log's user function, which the dialog then
    // preselects.
    if (namesUserFunction) WriteUserFunctionInfo(log, &library);
  }
};

struct Ui {
  // Paths to hand out, oldest first. An empty queue answers nullopt, which the dialog treats as a
  // cancelled choice.
  std::deque<std::optional<std::string>> files;
  // Declared before the dialog, so it is constructed before the dialog and destroyed after it, and
  // sees every box the dialog raises.
  qv::MessageRecorder boxes;
  CLASCfg dialog;
  Ui() {
    // The request's contents are ignored, so whichever file the dialog asks for, whether a log to
    // open or a LAS file to write, it gets the next queued path.
    qv::SetToolFileHandler([this](const qv::ToolFileRequest&) -> std::optional<std::string> {
      if (files.empty()) return std::nullopt;
      auto f = files.front();
      files.pop_front();
      return f;
    });
  }
  // Uninstalls the handler, because the handler captures this and must not outlive it.
  ~Ui() { qv::SetToolFileHandler(nullptr); }
  template <class T>
  T* Control(int id) {
    // A missed lookup fails the test with the id attached and returns null.
    T* w = dialog.findChild<T*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  std::vector<std::string> Items(int id) {
    std::vector<std::string> items;
    auto* combo = Control<QComboBox>(id);
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i).toStdString());
    return items;
  }
  // Renders list 3076 as "Title [Short]" with " +" added to checked entries, so a single vector
  // comparison checks both contents and check states.
  std::vector<std::string> Channels() {
    std::vector<std::string> items;
    auto* list = Control<QListWidget>(3076);
    for (int i = 0; i < list->count(); ++i)
      items.push_back(list->item(i)->text().toStdString() + (list->item(i)->checkState() == Qt::Checked ? " +" : ""));
    return items;
  }
};

TEST(LasDialogTest, ChoosingALogFillsTheDialog) {
  Folder folder("fills");
  folder.Header(12, false);
  Ui ui;
  // Before any log is chosen, both 3087 and 3080 are disabled.
  EXPECT_FALSE(ui.Control<QPushButton>(3087)->isEnabled());
  EXPECT_FALSE(ui.Control<QComboBox>(3080)->isEnabled());
  ui.files.push_back(folder.log);
  // The click asks the file handler, which returns the queued log.
  ui.Control<QPushButton>(3075)->click();

  EXPECT_EQ(ui.Control<QLabel>(3089)->text().toStdString(), "WELL9.LGX");
  // The LAS name swaps the extension in the same folder: WELL9.LGX becomes WELL9.LAS.
  EXPECT_EQ(ui.Control<QLabel>(3074)->text().toStdString(), "WELL9.LAS");
  EXPECT_EQ(ui.dialog.Settings().TwelveChannel, 1);
  EXPECT_EQ(ui.dialog.Settings().LasPath, folder.root + "/DATA/WELL9.LAS");
  EXPECT_TRUE(ui.Control<QPushButton>(3087)->isEnabled());
  EXPECT_EQ(ui.Channels(), (std::vector<std::string>{"Gamma [GR] +", "Neutron [NN]"})) << "channel 14 is left out";
  EXPECT_TRUE(ui.Control<QCheckBox>(3090)->isChecked()) << "a filtered channel turns raw filtering on";
  EXPECT_EQ(ui.Control<QLabel>(3088)->text().toStdString(), "mm");
  EXPECT_EQ(ui.Items(3086), (std::vector<std::string>{"10", "20", "50", "100"}));
  // The header's 5000 and 5020 mm show as 5 and 5.02 m.
  EXPECT_EQ(ui.Control<QLineEdit>(3085)->text().toStdString(), "5");
  EXPECT_EQ(ui.Control<QLineEdit>(3084)->text().toStdString(), "5.02");
  EXPECT_EQ(ui.Items(3080), (std::vector<std::string>{"*** N/A ***", "Header"}));
  EXPECT_EQ(ui.dialog.Settings().CalibrationPath, folder.log);
  EXPECT_EQ(ui.Items(3079), (std::vector<std::string>{"*** N/A ***", "Ratio"}));
  EXPECT_EQ(ui.Control<QComboBox>(3079)->currentIndex(), 0);

  // Typing a From past To resets it to the log's start.
  ui.Control<QLineEdit>(3085)->setText("6");
  // The kill-focus handler is called directly after setText. A From of 6 lies past To (5.02), so
  // it falls back to the start, 5.
  ui.dialog.OnFromKillFocus();
  EXPECT_EQ(ui.Control<QLineEdit>(3085)->text().toStdString(), "5");

  // Start with only the unchecked channel: DEPTH and TIME only.
  ui.Control<QListWidget>(3076)->item(0)->setCheckState(Qt::Unchecked);
  ui.Control<QPushButton>(3087)->click();
  // A finished export in these tests raises exactly one box, 32416.
  EXPECT_EQ(ui.boxes.Ids(), std::vector<unsigned>{32416});
  std::ifstream las(ui.dialog.Settings().LasPath);
  std::string text((std::istreambuf_iterator<char>(las)), std::istreambuf_iterator<char>());
  // The data section's title row then holds only the two fixed columns.
  EXPECT_NE(text.find("~A  DEPTH     TIME      \r\n"), std::string::npos);
}

TEST(LasDialogTest, UserFunctionOfTheLogIsSelectedAndNAGivesBackTheLogsChannels) {
  Folder folder("user_function");
  folder.Header(12, true);
  Ui ui;
  ui.files.push_back(folder.log);
  ui.Control<QPushButton>(3075)->click();
  // The header named KSTQ2.so, so its INI's UPName "Ratio" is selected and its single channel
  // replaces the log's channels.
  EXPECT_EQ(ui.Control<QComboBox>(3079)->currentText().toStdString(), "Ratio");
  EXPECT_EQ(ui.dialog.Settings().UserFunctionPath, folder.root + "/Userfunction/KSTQ2.so");
  EXPECT_EQ(ui.Channels(), (std::vector<std::string>{"Ratio out [RAT] +"}));

  ui.Control<QComboBox>(3079)->setCurrentIndex(0);
  // Index 0 is the N/A entry. Choosing it clears the user-function path and brings back the log's
  // own channels with their check states.
  ui.dialog.OnUserFunctionChange();
  EXPECT_TRUE(ui.dialog.Settings().UserFunctionPath.empty());
  EXPECT_EQ(ui.Channels(), (std::vector<std::string>{"Gamma [GR] +", "Neutron [NN]"}));

  // A user function that is no library makes the export fail, and says so.
  ui.Control<QComboBox>(3079)->setCurrentIndex(1);
  ui.dialog.OnUserFunctionChange();
  // KSTQ2.so is zero bytes, so using it fails and the export reports box 32417.
  ui.Control<QPushButton>(3087)->click();
  EXPECT_EQ(ui.boxes.Ids(), std::vector<unsigned>{32417});
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(LasDialogTest, ALogWhoseHeaderCannotBeReadCannotBeExported) {
  Folder folder("no_header");
  folder.Header(12, false);
  const std::string bare = folder.root + "/DATA/BARE.LGX";  // no header of any kind
  Write(bare, std::string(64 * 3, '\0'));
  Ui ui;
  ui.files.push_back(folder.log);
  ui.Control<QPushButton>(3075)->click();
  ASSERT_TRUE(ui.Control<QPushButton>(3087)->isEnabled());

  ui.files.push_back(bare);
  // The bare log is chosen right after a good one, and must clear every value the good log set.
  ui.Control<QPushButton>(3075)->click();
  EXPECT_EQ(ui.boxes.Ids(), std::vector<unsigned>{32169}) << "the header reader says why, once";
  EXPECT_EQ(ui.Control<QLabel>(3089)->text().toStdString(), "BARE.LGX");
  EXPECT_FALSE(ui.Control<QPushButton>(3087)->isEnabled()) << "no export with the previous log's depths";
  EXPECT_EQ(ui.Control<QLineEdit>(3085)->text().toStdString(), "");
  EXPECT_EQ(ui.Control<QLineEdit>(3084)->text().toStdString(), "");
  // The header is reset rather than kept from WELL9, so its end depth reads 0.
  EXPECT_EQ(ui.dialog.Header().EndDepth, 0);
  EXPECT_TRUE(ui.Channels().empty());
  // Calling OnStart directly goes around the disabled button; it still raises no second box and
  // writes no BARE.LAS.
  ui.dialog.OnStart();
  EXPECT_EQ(ui.boxes.Ids(), std::vector<unsigned>{32169});
  EXPECT_FALSE(std::filesystem::exists(folder.root + "/DATA/BARE.LAS"));

  ui.files.push_back(folder.log);
  // Choosing the good log again restores export, so the failed state does not stick.
  ui.Control<QPushButton>(3075)->click();
  EXPECT_TRUE(ui.Control<QPushButton>(3087)->isEnabled());
  EXPECT_EQ(ui.Control<QLineEdit>(3084)->text().toStdString(), "5.02");
}

TEST(LasDialogTest, ATimeLogKeepsTheHeadersDepths) {
  // A log standing at 100 m; its step (150) is a time step, not a depth step.
  Folder folder("time_log_depths");
  // Time mode (10) with start 100000 and end 99950 mm. The fields show 100 and 99.95, and the LAS
  // header writes them with four decimals.
  folder.Header(10, false, 100000, 99950, 150);
  Ui ui;
  ui.files.push_back(folder.log);
  ui.Control<QPushButton>(3075)->click();
  EXPECT_EQ(ui.Control<QLineEdit>(3085)->text().toStdString(), "100");
  EXPECT_EQ(ui.Control<QLineEdit>(3084)->text().toStdString(), "99.95");
  ui.Control<QPushButton>(3087)->click();
  ASSERT_EQ(ui.boxes.Ids(), std::vector<unsigned>{32416});
  const std::string las = ReadText(ui.dialog.Settings().LasPath);
  EXPECT_NE(las.find(" STRT.M        100.0000 "), std::string::npos) << las;
  EXPECT_NE(las.find(" STOP.M         99.9500 "), std::string::npos) << las;
  // The first data row sits at 100.00, the log's standing depth, with 0.00 in the next column.
  EXPECT_NE(las.find("\r\n   100.00      0.00 "), std::string::npos) << "rows at the log's depth";
}

TEST(LasDialogTest, ATimeLogHasNoDepthRangeToChoose) {
  Folder folder("time_log");
  folder.Header(10, false);
  Ui ui;
  ui.files.push_back(folder.log);
  ui.Control<QPushButton>(3075)->click();
  // For a time log, From, To and the step box 3086 are disabled, while the user-function box stays
  // usable.
  for (int id : {3085, 3084, 3086}) EXPECT_FALSE(ui.dialog.findChild<QWidget*>(QString::number(id))->isEnabled()) << id;
  EXPECT_TRUE(ui.Control<QComboBox>(3079)->isEnabled());

  // The queue is empty, so the handler returns nullopt and the dialog drops the log it had.
  ui.Control<QPushButton>(3075)->click();  // cancelled: no input, no export
  EXPECT_EQ(ui.Control<QLabel>(3089)->text().toStdString(), "- No Selection -");
  EXPECT_FALSE(ui.Control<QPushButton>(3087)->isEnabled());
  EXPECT_FALSE(ui.Control<QComboBox>(3080)->isEnabled());
}

// A log cut off while recording: its header gives no end depth (nor end
// time), its three records lie at 5.00 to 5.02 m. The dialog offers the
// data's range and says where it came from; the export writes the records
// at their depths.
TEST(LasDialogTest, ACutOffLogOffersTheRangeOfItsData) {
  Folder folder("cut_off");
  // An end of 0 marks the log as cut off. Three records at 10 mm from 5000 span 5000 to 5020 mm,
  // that is 5.00 to 5.02 m.
  folder.Header(12, false, 5000, 0);
  Ui ui;
  ui.files.push_back(folder.log);
  ui.Control<QPushButton>(3075)->click();
  const auto shown = ui.boxes.Shown();
  ASSERT_EQ(shown.size(), 1u);
  // The single box is string 35251 formatted with the data's start, end and depth unit.
  EXPECT_EQ(shown[0].text, qv::FormatC(qv::LoadString(35251).c_str(), 5.0, 5.02, "m"));
  EXPECT_EQ(ui.Control<QLineEdit>(3085)->text().toStdString(), "5");
  EXPECT_EQ(ui.Control<QLineEdit>(3084)->text().toStdString(), "5.02");

  ui.Control<QPushButton>(3087)->click();
  EXPECT_EQ(ui.boxes.Ids().back(), 32416u);
  const std::string las = ReadText(ui.dialog.Settings().LasPath);
  EXPECT_NE(las.find(" STRT.M          5.0000 "), std::string::npos) << las;
  EXPECT_NE(las.find(" STOP.M          5.0200 "), std::string::npos) << las;
  for (const char* row : {"\r\n     5.00 ", "\r\n     5.01 ", "\r\n     5.02 "})
    EXPECT_NE(las.find(row), std::string::npos) << row;
}

// A sensor 3 cm above the counter reads 3 cm above the counter's shallower
// end: the range offered and the depths the user may type take in those
// readings, logged down and up.
TEST(LasDialogTest, TheRangeOfferedSpansEveryChannelsReadings) {
  struct Case {
    int logMode, start, end;
    const char *from, *to;
  };
  // An offset of 3 cm on the first channel moves its readings 0.03 m shallower. Logging down (12),
  // From drops from 5.00 to 4.97; logging up (11), To does.
  for (const Case& c : {Case{12, 5000, 5020, "4.97", "5.02"}, Case{11, 5020, 5000, "5.02", "4.97"}}) {
    SCOPED_TRACE(c.logMode);
    Folder folder("range_readings");
    // EndTime is set here and no box is expected, unlike the cut-off case.
    folder.Header(c.logMode, false, c.start, c.end, 10, "EndTime=1\r\n", 3);
    Ui ui;
    ui.files.push_back(folder.log);
    ui.Control<QPushButton>(3075)->click();
    EXPECT_TRUE(ui.boxes.Shown().empty());
    auto* from = ui.Control<QLineEdit>(3085);
    auto* to = ui.Control<QLineEdit>(3084);
    EXPECT_EQ(from->text().toStdString(), c.from);
    EXPECT_EQ(to->text().toStdString(), c.to);
    // Typed beyond the readings, a depth goes back to their end.
    QLineEdit* shallow = c.logMode == 12 ? from : to;
    shallow->setText("4.9");
    // editingFinished is emitted by hand. Since 4.9 lies above the readings' shallow end, the
    // field snaps back to 4.97.
    emit shallow->editingFinished();
    EXPECT_EQ(shallow->text().toStdString(), "4.97");
  }
}

// A finished sonic log's .LGX holds records of RecLineSize bytes: it is not
// taken for a log cut off while recording, and keeps its range.
TEST(LasDialogTest, AFinishedSonicLogIsNotCalledCutOff) {
  Folder folder("sonic");
  // Replaces the 64-byte records with three records of 3136 bytes, the size the header's
  // RecLineSize gives.
  Write(folder.log, std::string(3136 * 3, '\0'));
  folder.Header(12, false, 5000, 5020, 10, "ComStd=26\r\nEndTime=1\r\n[File1]\r\nRecLineSize=3136\r\n");
  Ui ui;
  ui.files.push_back(folder.log);
  ui.Control<QPushButton>(3075)->click();
  EXPECT_TRUE(ui.boxes.Shown().empty());
  EXPECT_EQ(ui.Control<QLineEdit>(3085)->text().toStdString(), "5");
  EXPECT_EQ(ui.Control<QLineEdit>(3084)->text().toStdString(), "5.02");
}

// The file a full-wave, cement-bond or televiewer replay opens holds no
// channel records: choosing it says so and leaves nothing to export.
TEST(LasDialogTest, AFileWithoutChannelRecordsIsRefused) {
  for (const char* name : {"WELL9.VDL", "WELL9.CBL", "WELL9.BTV"}) {
    SCOPED_TRACE(name);
    Folder folder("not_channels");
    folder.Header(12, false);
    const std::string path = folder.root + "/DATA/" + name;
    Write(path, std::string(50 * 3, '\x7f'));
    Ui ui;
    ui.files.push_back(path);
    ui.Control<QPushButton>(3075)->click();
    const auto shown = ui.boxes.Shown();
    ASSERT_EQ(shown.size(), 1u);
    // The box text is string 35252 formatted with the chosen file's name.
    EXPECT_EQ(shown[0].text, qv::FormatC(qv::LoadString(35252).c_str(), name));
    EXPECT_EQ(ui.Control<QLabel>(3089)->text().toStdString(), "- No Selection -");
    EXPECT_FALSE(ui.Control<QPushButton>(3087)->isEnabled());
    EXPECT_TRUE(ui.Channels().empty());
    // OnStart, called directly, adds no second box and writes no WELL9.LAS.
    ui.dialog.OnStart();
    EXPECT_EQ(ui.boxes.Shown().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder.root + "/DATA/WELL9.LAS"));
  }
}

}  // namespace

// A failed export says why and where: the folder or disk that refused the
// LAS file, by its path, and no part of the file is left.
TEST(LasDialogTest, AFailedExportSaysWhyAndWhere) {
  Folder folder("why");
  folder.Header(12, false);
  const std::string las = folder.root + "/DATA/WELL9.LAS";
  struct Case {
    const char* step;  // the file operation refused, with ERROR; none: a folder that is not there
    int error;
    std::string path;
    std::string box;
  };
  // Read-only and permission errors share one message that names the folder. A full disk names the
  // file. Any other error appends the system's error text, as for EIO and for the missing GONE
  // folder.
  const Case cases[] = {
      {"open", EROFS, las,
       "LAS export failed!\nThe folder '" + folder.root +
           "/DATA' is read-only (or you may not write to it): 'WELL9.LAS' can not be written."},
      {"open", EACCES, las,
       "LAS export failed!\nThe folder '" + folder.root +
           "/DATA' is read-only (or you may not write to it): 'WELL9.LAS' can not be written."},
      {"write", ENOSPC, las, "LAS export failed!\nThe disk is full: '" + las + "' can not be written."},
      {"sync", EIO, las, "LAS export failed!\n'" + las + "' can not be written: Input/output error."},
      {nullptr, 0, folder.root + "/GONE/WELL9.LAS",
       "LAS export failed!\n'" + folder.root + "/GONE/WELL9.LAS' can not be written: No such file or directory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    Ui ui;
    ui.files.push_back(folder.log);
    ui.Control<QPushButton>(3075)->click();
    ui.files.push_back(c.path);
    // Clicking 3082 asks the handler for the LAS path, so the export targets C.PATH.
    ui.Control<QPushButton>(3082)->click();
    if (c.step != nullptr)
      qv::SetFileFaultHook([&c](std::string_view step, const std::string&) {
        if (step != c.step) return false;
        errno = c.error;
        return true;
      });
    ui.Control<QPushButton>(3087)->click();
    // Removed right after the click, so the checks below use real file operations.
    qv::SetFileFaultHook(nullptr);
    ASSERT_EQ(ui.boxes.Shown().size(), 1u);
    EXPECT_EQ(ui.boxes.Shown()[0].id, 32417u);
    EXPECT_EQ(ui.boxes.Shown()[0].text, c.box);
    // After a failed export, neither the target file nor any entry with ".tmp" in its name is left
    // in DATA.
    EXPECT_FALSE(std::filesystem::exists(c.path));
    for (const auto& entry : std::filesystem::directory_iterator(folder.root + "/DATA"))
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}
