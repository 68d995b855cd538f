// A program folder of its own per test, with a new sonde database in it, and
// the message-box fake recording every box.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/msgbox.h"
#include "platform/files/paths.h"
#include "platform/profile/profile.h"
#include "platform/text/cnum.h"
#include "sondedb/sondedb.h"

namespace sdbtest {

// Creates a fresh folder under QV_TEST_TMP, or under /tmp when that variable is unset or empty.
// mkdtemp overwrites the XXXXXX suffix in place, so the template must be a writable buffer.
inline std::string MakeTempDir(const char* tag) {
  const char* base = getenv("QV_TEST_TMP");
  std::string root = base && *base ? base : "/tmp";
  mkdir(root.c_str(), 0755);
  std::string tmpl = root + "/" + tag + "-XXXXXX";
  return mkdtemp(tmpl.data());
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes in binary mode and replaces any earlier contents. The temporary stream flushes and closes
// at the end of the statement.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class SondeDbTest : public ::testing::Test {
 protected:
  // The folders are set before the database is created at DbPath. The handler records every box
  // request and answers with answer_ when that is nonzero, otherwise with the default answer for
  // the box's flags.
  void SetUp() override {
    folder_ = MakeTempDir("sondedb");
    mkdir((folder_ + "/SondeDB").c_str(), 0755);
    qv::SetProgramFolder(folder_);
    qv::SetUserFolders(folder_, folder_);
    std::string error;
    ASSERT_TRUE(qv::CreateSondeDatabase(DbPath(), &error)) << error;
    previous_ = qv::SetMessageBoxHandler([this](const qv::MessageBoxRequest& r) {
      boxes_.push_back(r);
      return answer_ ? answer_ : qv::DefaultAnswer(r.flags);
    });
  }
  // Puts back the handler saved in SetUp and clears both folder settings, so that no later test
  // sees this test's folder.
  void TearDown() override {
    qv::SetMessageBoxHandler(previous_);
    qv::SetProgramFolder("");
    qv::SetUserFolders("", "");
  }

  std::string DbPath() const { return folder_ + "/SondeDB/quorva.db"; }
  // Runs SQL straight on the database file.
  void Sql(const std::string& sql) {
    qv::dao::Database db;
    db.Open(DbPath());
    db.Execute(sql);
  }
  // The first column of the first row of a query, as text.
  std::string Value(const std::string& sql, const char* column) {
    // Returns a marker text instead of aborting, so a missing database or an empty result shows up
    // in the failing EXPECT's message.
    auto db = qv::OpenSondeDatabase();
    EXPECT_TRUE(db);
    if (!db) return "<no database>";
    qv::SondeRecordset rs(db.get());
    rs.Open(sql, true);
    if (rs.GetRecordCount() == 0) return "<no row>";
    return qv::VariantToString(rs.GetFieldValue(column));
  }

  std::string folder_;
  std::vector<qv::MessageBoxRequest> boxes_;
  // Zero gives each box the default answer for its flags. A test sets IDYES or IDNO here to steer
  // the answer to a question.
  int answer_ = 0;
  qv::MessageBoxHandler previous_;
};

}  // namespace sdbtest
