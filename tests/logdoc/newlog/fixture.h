// A program folder of its own per test with a copy of the shipped sonde
// database, and fakes for the boxes, beeps and file dialogs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "platform/dao/dao.h"
#include "platform/docview/services.h"
#include "platform/files/paths.h"
#include "platform/text/msgbox.h"
#include "tests/support/test_files.h"

namespace newlogtest {

// Parent folders are made first, so a test can write into a subfolder that does not exist yet; the
// bytes go out in binary mode, so "\r\n" stays as written, and empty bytes leave an empty file.
inline void Write(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Each test runs in its own temporary folder laid out as a program folder, with the message box,
// beep and file dialog handlers and the sonde globals swapped for the test's own in SetUp and put
// back in TearDown.
class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = qv::test::TempDir("newlog");
    for (const char* sub : {"SondeDB", "DATA", "Calibration", "Userfunction"})
      std::filesystem::create_directories(folder_ + "/" + sub);
    // The database is a copy, so a test may change it through Sql or delete it without touching
    // the shipped one.
    std::filesystem::copy_file(std::string(QV_PROGRAM_DIR) + "/SondeDB/quorva.db", folder_ + "/SondeDB/quorva.db");
    qv::SetProgramFolder(folder_);
    g_strProgramFolder = folder_;
    qv::SetUserFolders(folder_, folder_);
    // The globals are saved before they are cleared, so TearDown can hand the next test the values
    // it found.
    savedSonde_ = g_strCurrentSonde;
    savedSerial_ = g_strSondeSerialNo;
    savedUnits_ = g_nDepthUnits;
    g_strSondeSerialNo = "";
    g_nDepthUnits = 0;
    // Every box is recorded; a nonzero answer_ answers it, otherwise the default answer for the
    // box's flags does.
    previousBox_ = qv::SetMessageBoxHandler([this](const qv::MessageBoxRequest& r) {
      boxes_.push_back(r);
      return answer_ ? answer_ : qv::DefaultAnswer(r.flags);
    });
    previousBeep_ = qv::SetBeepHandler([this](unsigned) { ++beeps_; });
    // Every file dialog is recorded and answered with dialogAnswer_, which is empty unless a test
    // sets it.
    previousDialog_ = qv::SetFileDialogHandler([this](const qv::FileDialogRequest& r) {
      dialogs_.push_back(r);
      return dialogAnswer_;
    });
  }
  void TearDown() override {
    qv::SetMessageBoxHandler(previousBox_);
    qv::SetBeepHandler(previousBeep_);
    qv::SetFileDialogHandler(previousDialog_);
    g_strCurrentSonde = savedSonde_;
    g_strSondeSerialNo = savedSerial_;
    g_nDepthUnits = savedUnits_;
    qv::SetProgramFolder("");
    qv::SetUserFolders("", "");
  }

  // Runs SQL straight on the test's database.
  void Sql(const std::string& sql) {
    // Each call opens the test's copy of the database afresh.
    qv::dao::Database db;
    db.Open(folder_ + "/SondeDB/quorva.db");
    db.Execute(sql);
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes_) texts.push_back(b.text);
    return texts;
  }

  std::string folder_;
  std::vector<qv::MessageBoxRequest> boxes_;
  // Zero means each box gets the default answer for its flags.
  int answer_ = 0;
  int beeps_ = 0;
  std::vector<qv::FileDialogRequest> dialogs_;
  std::string dialogAnswer_;

 private:
  std::string savedSonde_, savedSerial_;
  int savedUnits_ = 0;
  qv::MessageBoxHandler previousBox_;
  std::function<void(unsigned)> previousBeep_;
  qv::FileDialogHandler previousDialog_;
};

}  // namespace newlogtest
