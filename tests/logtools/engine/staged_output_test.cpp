#include "logtools/engine/staged_output.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures.h"
#include "platform/files/atomic_file.h"
#include "platform/files/log_name_lock.h"
#include "platform/text/cnum.h"
#include "platform/text/strings.h"

using namespace qvtest;

namespace {

int FilesIn(const std::string& dir) {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file() || e.is_directory() ? 1 : 0;
  return n;
}

}  // namespace

TEST(StagedOutput, CommitReplacesTargetsAndLeavesNoStagingFolder) {
  std::string dir = FreshFolder("stage-commit");
  WriteBytes(dir + "/A.LGX", "old data");
  {
    qv::StagedOutput out;
    std::string a = out.Stage(dir + "/A.LGX");
    std::string b = out.Stage(dir + "/A.hed");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(std::filesystem::path(a).filename(), "A.LGX");
    WriteBytes(a, "new data");
    WriteBytes(b, "new header");
    ASSERT_TRUE(out.Commit());
  }
  EXPECT_EQ(ReadBytes(dir + "/A.LGX"), "new data");
  EXPECT_EQ(ReadBytes(dir + "/A.hed"), "new header");
  EXPECT_EQ(FilesIn(dir), 2);
}

TEST(StagedOutput, FailedCommitPutsEveryTargetBack) {
  // The header's rename fails after the data file and a new companion went
  // in; with links, and on a file system without them.
  for (bool links : {true, false}) {
    std::string dir = FreshFolder("stage-rollback");
    WriteBytes(dir + "/A.LGX", "old data");
    WriteBytes(dir + "/A.hed", "old header");
    HookGuard hook([links](std::string_view step, const std::string& path) {
      return (step == "link" && !links) || (step == "rename" && path.ends_with("A.hed"));
    });
    {
      qv::StagedOutput out;
      WriteBytes(out.Stage(dir + "/A.LGX"), "new data");
      WriteBytes(out.Stage(dir + "/A.CBL"), "new companion");
      WriteBytes(out.Stage(dir + "/A.hed"), "new header");
      EXPECT_FALSE(out.Commit());
    }
    EXPECT_EQ(ReadBytes(dir + "/A.LGX"), "old data") << links;
    EXPECT_EQ(ReadBytes(dir + "/A.hed"), "old header") << links;
    EXPECT_FALSE(std::filesystem::exists(dir + "/A.CBL")) << links;
    EXPECT_EQ(FilesIn(dir), 2) << links;
  }
}

// A roll-back takes back only what it kept, and removes only what it put
// in: an earlier file kept in the staging folder that is no longer that
// file (another took its place there) is not put back, and a new file put
// where none was that another replaced is not removed. What is left stays
// where it is, the staging folder with it, and the box says where the
// earlier file waits. With links, and on a file system without them.
TEST(StagedOutput, ARollBackTakesOnlyWhatItKeptAndPlaced) {
  struct Case {
    const char* what;
    bool links;
    const char* swapped;  // "kept": the earlier A.LGX kept in the staging folder; "placed": the new A.CBL
  } const cases[] = {
      {"kept file swapped, with links", true, "kept"},
      {"kept file swapped, without links", false, "kept"},
      {"placed file swapped", true, "placed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = FreshFolder("stage-swapped");
    WriteBytes(dir + "/A.LGX", "old data");
    WriteBytes(dir + "/A.hed", "old header");
    std::string stage;
    HookGuard hook([&](std::string_view step, const std::string& path) {
      if (step == "link") return !c.links;
      if (step != "rename" || !path.ends_with("A.hed")) return false;
      // Just before the roll-back: a file of the same bytes takes the place.
      for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().starts_with(".qvstage-")) stage = e.path().string();
      const std::string target = std::string(c.swapped) == "kept" ? stage + "/.old0" : dir + "/A.CBL";
      const std::string bytes = ReadBytes(target);
      std::filesystem::remove(target);
      WriteBytes(target, bytes);
      return true;
    });
    qv::OutputFailureWatch watch;
    {
      qv::StagedOutput out;
      WriteBytes(out.Stage(dir + "/A.LGX"), "new data");
      WriteBytes(out.Stage(dir + "/A.CBL"), "new companion");
      WriteBytes(out.Stage(dir + "/A.hed"), "new header");
      EXPECT_FALSE(out.Commit());
    }
    EXPECT_EQ(ReadBytes(dir + "/A.hed"), "old header");
    const qv::OutputFailure& f = watch.Failure();
    if (std::string(c.swapped) == "kept") {
      EXPECT_EQ(ReadBytes(dir + "/A.LGX"), "new data") << "the swapped file is not put back";
      EXPECT_FALSE(std::filesystem::exists(dir + "/A.CBL"));
      EXPECT_EQ(ReadBytes(stage + "/.old0"), "old data");
      EXPECT_EQ(f.keptTarget, dir + "/A.LGX");
      EXPECT_EQ(f.keptFile, stage + "/.old0");
      EXPECT_TRUE(f.keptChanged);
      const std::string paragraph =
          "\n\n" + qv::FormatC(qv::LoadString(37246).c_str(), (dir + "/A.LGX").c_str(), (stage + "/.old0").c_str());
      EXPECT_TRUE(qv::OutputFailureText(f).ends_with(paragraph)) << qv::OutputFailureText(f);
    } else {
      EXPECT_EQ(ReadBytes(dir + "/A.LGX"), "old data");
      EXPECT_EQ(ReadBytes(dir + "/A.CBL"), "new companion") << "the swapped file is not removed";
      EXPECT_FALSE(std::filesystem::exists(stage)) << "nothing was left in the staging folder";
      EXPECT_TRUE(f.keptTarget.empty());
    }
  }
}

TEST(StagedOutput, CommitsWithoutLinks) {
  std::string dir = FreshFolder("stage-nolinks");
  WriteBytes(dir + "/A.LGX", "old data");
  HookGuard hook([](std::string_view step, const std::string&) { return step == "link"; });
  {
    qv::StagedOutput out;
    WriteBytes(out.Stage(dir + "/A.LGX"), "new data");
    WriteBytes(out.Stage(dir + "/A.hed"), "new header");
    EXPECT_TRUE(out.Commit());
  }
  EXPECT_EQ(ReadBytes(dir + "/A.LGX"), "new data");
  EXPECT_EQ(ReadBytes(dir + "/A.hed"), "new header");
  EXPECT_EQ(FilesIn(dir), 2);
}

TEST(StagedOutput, UncommittedStageLeavesTargetsAlone) {
  std::string dir = FreshFolder("stage-drop");
  WriteBytes(dir + "/A.LOG", "old");
  {
    qv::StagedOutput out;
    WriteBytes(out.Stage(dir + "/A.LOG"), "new");
    // A staged file that was never written makes the commit fail.
    out.Stage(dir + "/A.hed");
    EXPECT_FALSE(out.Commit());
  }
  EXPECT_EQ(ReadBytes(dir + "/A.LOG"), "old");
  EXPECT_EQ(FilesIn(dir), 1);
}

TEST(OutputFile, AWriteThatFailsPartWayIsReported) {
  std::string dir = FreshFolder("output-file");
  int writes = 0;
  HookGuard hook([&](std::string_view step, const std::string&) { return step == "write" && ++writes == 2; });
  qv::OutputFile f;
  ASSERT_TRUE(f.Open(dir + "/big"));
  std::string chunk(100000, 'x');
  f.Write(chunk.data(), chunk.size());
  f.Write(chunk.data(), chunk.size());
  EXPECT_FALSE(f.ok());
  EXPECT_FALSE(f.Close());
}

TEST(OutputFile, CopyWholeFileCopiesEveryByte) {
  std::string dir = FreshFolder("copy");
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 7));
  WriteBytes(dir + "/in", bytes);
  ASSERT_TRUE(qv::CopyWholeFile(dir + "/in", dir + "/out"));
  EXPECT_EQ(ReadBytes(dir + "/out"), bytes);
  EXPECT_FALSE(qv::CopyWholeFile(dir + "/missing", dir + "/out2"));
}

// Records made in the writer's own buffer go out in order with the bytes
// written beside them, a claim the buffer cannot take after them written out
// first; a claim past the buffer's size, or after a failed write, gets no
// room and the file reports the failure.
TEST(OutputFile, ClaimedRoomJoinsTheFileInOrder) {
  std::string dir = FreshFolder("claim");
  std::string want;
  {
    qv::OutputFile f;
    ASSERT_TRUE(f.Open(dir + "/out"));
    for (int block = 0; block < 40; ++block) {
      // Blocks of uneven sizes, so that claims fall across the buffer's end.
      const std::size_t n = 1000 + static_cast<std::size_t>(block) * 997 % 15000;
      std::uint8_t* room = f.Claim(n + 10);
      ASSERT_NE(room, nullptr);
      for (std::size_t i = 0; i < n + 10; ++i) room[i] = static_cast<std::uint8_t>(block * 31 + i);
      f.Commit(n);  // the last ten bytes claimed are not taken
      for (std::size_t i = 0; i < n; ++i) want.push_back(static_cast<char>(block * 31 + i));
      const std::string written(static_cast<std::size_t>(block % 3), static_cast<char>('a' + block % 26));
      ASSERT_TRUE(f.Write(written.data(), written.size()));
      want += written;
    }
    EXPECT_EQ(f.Claim(qv::OutputFile::kClaimMax + 1), nullptr);
    ASSERT_TRUE(f.Close());
  }
  EXPECT_EQ(ReadBytes(dir + "/out"), want);

  HookGuard hook([](std::string_view step, const std::string&) { return step == "write"; });
  qv::OutputFile failed;
  ASSERT_TRUE(failed.Open(dir + "/failed"));
  ASSERT_NE(failed.Claim(qv::OutputFile::kClaimMax), nullptr);
  failed.Commit(qv::OutputFile::kClaimMax);
  EXPECT_EQ(failed.Claim(1), nullptr);  // the full buffer's write fails
  EXPECT_FALSE(failed.ok());
  EXPECT_FALSE(failed.Close());
}

// The disk refuses to flush the targets' folder after the renames: the new
// files are at their names but may not survive a power cut, and the commit
// says it failed (merge and depth shift then say so too).
TEST(StagedOutput, ARefusedFolderFlushFailsTheCommit) {
  std::string dir = FreshFolder("stage-sync");
  WriteBytes(dir + "/A.LGX", "old data");
  qv::SetFileFaultHook([&dir](std::string_view s, const std::string& path) { return s == "sync" && path == dir; });
  {
    qv::StagedOutput out;
    WriteBytes(out.Stage(dir + "/A.LGX"), "new data");
    WriteBytes(out.Stage(dir + "/A.hed"), "new header");
    EXPECT_FALSE(out.Commit());
  }
  qv::SetFileFaultHook(nullptr);
  EXPECT_EQ(ReadBytes(dir + "/A.LGX"), "new data");
  EXPECT_EQ(FilesIn(dir), 2) << "nothing staged is left";
}

// Another program holds the log's name (as a recording there does): nothing
// is staged and nothing of the log is touched. While the output stages and
// commits, it holds the name itself: no other program can take it until the
// output is in place.
TEST(StagedOutput, TheLogsNameIsHeldFromTheFirstStageToTheEnd) {
  std::string dir = FreshFolder("stage-name");
  WriteBytes(dir + "/A.LGX", "old data");
  {
    qv::LogNameLock other;
    ASSERT_TRUE(other.Take(dir + "/a."));
    qv::StagedOutput out;
    EXPECT_EQ(out.Stage(dir + "/A.LGX"), "");
    EXPECT_TRUE(out.NameHeld());
    EXPECT_EQ(out.Folder(), "");
  }
  EXPECT_EQ(ReadBytes(dir + "/A.LGX"), "old data");
  EXPECT_EQ(FilesIn(dir), 1);

  bool takenDuringCommit = true;
  HookGuard hook([&](std::string_view step, const std::string& path) {
    if (step == "rename" && path.ends_with("A.hed")) {
      qv::LogNameLock other;
      takenDuringCommit = other.Take(dir + "/A.");
    }
    return false;
  });
  {
    qv::StagedOutput out;
    WriteBytes(out.Stage(dir + "/A.LGX"), "new data");
    WriteBytes(out.Stage(dir + "/A.hed"), "new header");
    EXPECT_FALSE(out.NameHeld());
    ASSERT_TRUE(out.Commit());
  }
  EXPECT_FALSE(takenDuringCommit);
  qv::LogNameLock after;
  EXPECT_TRUE(after.Take(dir + "/A.")) << "let go once the output is in place";
}
