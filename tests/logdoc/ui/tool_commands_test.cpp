// The log tools' command table: a command a tool registered reaches every log
// document it is offered to, enabled by the tool's rule; a modeless dialog is
// made once per document and shown again; an id nobody registered stays
// disabled and does nothing.
#include "logdoc/ui/tool_commands.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <memory>
#include <vector>

#include "logdoc/ui/log_doc.h"
#include "tests/support/qt_app.h"

namespace {

// Ids no part of the program uses.
constexpr int kRunId = 4901;
constexpr int kEngineOnlyId = 4902;
constexpr int kDialogId = 4903;
constexpr int kNobodysId = 4904;

class ToolCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { qvtest::App(); }
  void TearDown() override {
    for (int id : {kRunId, kEngineOnlyId, kDialogId}) qv::UnregisterLogToolCommand(id);
  }

  static bool Enabled(CLogDoc& doc, int id) {
    qv::CmdUI ui(id);
    return doc.RunUpdate(ui) && ui.Enabled();
  }
};

TEST_F(ToolCommandsTest, ARegisteredCommandRunsOnTheDocumentsItIsOfferedTo) {
  bool on = true;
  std::vector<CLogDoc*> ran;
  qv::LogToolCommand command;
  command.enabled = [&](CLogDoc&) { return on; };
  command.run = [&](CLogDoc& doc, QWidget*) { ran.push_back(&doc); };
  qv::RegisterLogToolCommand(kRunId, command);
  qv::LogToolCommand engineOnly;
  engineOnly.offered = [](CLogDoc& doc) { return doc.Engine() != nullptr; };
  engineOnly.run = [&](CLogDoc& doc, QWidget*) { ran.push_back(&doc); };
  qv::RegisterLogToolCommand(kEngineOnlyId, engineOnly);

  CLogDoc idle;  // no engine
  C6ChannelDocument six;
  struct Case {
    CLogDoc* doc;
    int id;
    bool has;
  };
  for (const Case& c : {Case{&idle, kRunId, true}, Case{&six, kRunId, true}, Case{&idle, kEngineOnlyId, false},
                        Case{&six, kEngineOnlyId, true}}) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << (c.doc == &idle ? " idle" : " six"));
    ran.clear();
    on = true;
    EXPECT_EQ(Enabled(*c.doc, c.id), c.has);
    EXPECT_EQ(c.doc->RunCommand(c.id), c.has);
    EXPECT_EQ(ran, c.has ? std::vector<CLogDoc*>{c.doc} : std::vector<CLogDoc*>{});
  }
  // The tool's rule decides, asked each time.
  on = false;
  EXPECT_FALSE(Enabled(six, kRunId));
  on = true;
  EXPECT_TRUE(Enabled(six, kRunId));
}

TEST_F(ToolCommandsTest, AnUnregisteredCommandIsDisabledAndIgnored) {
  int runs = 0;
  qv::LogToolCommand command;
  command.run = [&](CLogDoc&, QWidget*) { ++runs; };
  qv::RegisterLogToolCommand(kRunId, command);
  CLogDoc before;
  qv::UnregisterLogToolCommand(kRunId);
  qv::UnregisterLogToolCommand(kNobodysId);  // never registered: nothing happens
  CLogDoc after;
  for (int id : {kNobodysId, kRunId}) {
    EXPECT_FALSE(Enabled(after, id)) << id;
    EXPECT_FALSE(after.RunCommand(id)) << id;
  }
  EXPECT_FALSE(Enabled(before, kNobodysId));
  EXPECT_FALSE(before.RunCommand(kNobodysId));
  EXPECT_EQ(runs, 0);
  // A document keeps what it took when it was made.
  EXPECT_TRUE(before.RunCommand(kRunId));
  EXPECT_EQ(runs, 1);
}

TEST_F(ToolCommandsTest, ADialogIsMadeOncePerDocumentAndShownAgain) {
  std::vector<QDialog*> made;
  bool refuse = true;
  qv::LogToolCommand command;
  command.dialog = [&](CLogDoc&, QWidget* parent) -> std::unique_ptr<QWidget> {
    if (refuse) return nullptr;
    auto dialog = std::make_unique<QDialog>(parent);
    made.push_back(dialog.get());
    return dialog;
  };
  qv::RegisterLogToolCommand(kDialogId, command);
  CLogDoc first;
  CLogDoc second;
  // A tool that makes no dialog leaves nothing to show.
  EXPECT_TRUE(first.RunCommand(kDialogId));
  EXPECT_TRUE(made.empty());
  refuse = false;
  EXPECT_TRUE(first.RunCommand(kDialogId));
  ASSERT_EQ(made.size(), 1u);
  EXPECT_TRUE(made[0]->isVisible());
  made[0]->hide();
  EXPECT_TRUE(first.RunCommand(kDialogId));
  ASSERT_EQ(made.size(), 1u) << "the document's dialog is shown again, not made anew";
  EXPECT_TRUE(made[0]->isVisible());
  EXPECT_TRUE(second.RunCommand(kDialogId));
  ASSERT_EQ(made.size(), 2u) << "each document has its own";
  EXPECT_NE(made[0], made[1]);
}

TEST_F(ToolCommandsTest, ADialogTheFrameDeletedIsMadeAnewAndNotDeletedTwice) {
  // The dialogs hang on the main frame; the frame can go first (the program
  // ending, a frame rebuilt) while the document lives on.
  auto frame = std::make_unique<QWidget>();
  std::vector<QDialog*> made;
  qv::LogToolCommand command;
  command.dialog = [&](CLogDoc&, QWidget*) -> std::unique_ptr<QWidget> {
    auto dialog = std::make_unique<QDialog>(frame.get());
    made.push_back(dialog.get());
    return dialog;
  };
  qv::RegisterLogToolCommand(kDialogId, command);
  {
    CLogDoc doc;
    EXPECT_TRUE(doc.RunCommand(kDialogId));
    ASSERT_EQ(made.size(), 1u);
    frame.reset();  // takes the dialog with it
    frame = std::make_unique<QWidget>();
    EXPECT_TRUE(doc.RunCommand(kDialogId));
    ASSERT_EQ(made.size(), 2u) << "the deleted dialog is made anew, not shown";
    EXPECT_TRUE(made[1]->isVisible());
  }  // the document deletes the live one, and only it
  EXPECT_TRUE(frame->findChildren<QDialog*>().isEmpty());
}

}  // namespace
