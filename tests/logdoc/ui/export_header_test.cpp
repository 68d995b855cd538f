// File/Export/ORX2 of a log document: the log's header file written out as an
// old binary header beside the data file, and the box saying how it went.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ui/frames.h"
#include "logdoc/ui/log_doc.h"
#include "platform/files/log_name_lock.h"
#include "platform/text/msgbox.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

// The main frame's File/Export/ORX2 entry reaches the document's command.
static_assert(kIdExportOldHeader == ID_EXPORT_HEADER);

// File/Export/ORX2 of the log document LOG1 in DIR: the boxes it showed.
std::vector<std::string> ExportOf(const std::string& dir) {
  std::vector<std::string> boxes;
  auto prev = qv::SetMessageBoxHandler([&](const qv::MessageBoxRequest& r) {
    boxes.push_back(r.text);
    return qv::IDOK;
  });
  CLogDoc doc;
  doc.Setup().pathStem = dir + "/LOG1.";
  doc.m_bIdleDocument = false;
  EXPECT_TRUE(doc.RunCommand(ID_EXPORT_HEADER));
  qv::SetMessageBoxHandler(prev);
  return boxes;
}

TEST(LogDocExportHeader, WritesTheOldHeaderBesideTheDataAndSaysHowItWent) {
  qvtest::App();
  struct Case {
    const char* name;
    const char* header;  // content of LOG1.hed; null: none
    bool written;
    const char* box;
  };
  const Case cases[] = {
      {"header of this system", "[General]\r\nIdent=QUORVANTA\r\n[WellInfo]\r\nStep=10\r\nProject=North\r\n", true,
       "The header file was successfully created. "},
      {"foreign header", "[General]\r\nIdent=ELSEWHERE\r\n", false, "Creation of hdr-File failed !"},
      {"no header", nullptr, false, "Creation of hdr-File failed !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = qv::test::ScratchFolder("logdoc", c.name);
    if (c.header) std::ofstream(dir + "/LOG1.hed", std::ios::binary) << c.header;
    EXPECT_EQ(ExportOf(dir), std::vector<std::string>{c.box});
    const fs::path hdr = fs::path(dir) / "LOG1.hdr";
    ASSERT_EQ(fs::exists(hdr), c.written);
    if (c.written) {
      const std::string bytes = qv::test::FileBytes(hdr.string());
      ASSERT_EQ(bytes.size(), 4096u);
      EXPECT_EQ(bytes[8], 1) << "the old header's marker";
      EXPECT_EQ(bytes.substr(258, 5), "North");
    }
  }
}

// The old header is one of the log's files: while another program holds
// the log's name (records or repairs it) it is not written, and the one box
// says the log is in use.
TEST(LogDocExportHeader, WritesNothingUnderANameAnotherProgramHolds) {
  qvtest::App();
  const std::string dir = qv::test::ScratchFolder("logdoc", "export-held");
  std::ofstream(dir + "/LOG1.hed", std::ios::binary) << "[General]\r\nIdent=QUORVANTA\r\n[WellInfo]\r\nStep=10\r\n";
  qv::LogNameLock other;
  ASSERT_TRUE(other.Take(dir + "/LOG1."));
  EXPECT_EQ(ExportOf(dir), std::vector<std::string>{qv::LogInUseText(dir + "/LOG1.")});
  EXPECT_FALSE(fs::exists(fs::path(dir) / "LOG1.hdr"));
}

}  // namespace
