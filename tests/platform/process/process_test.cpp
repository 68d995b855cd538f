/*
 * Runs /bin/sh scripts to check a waited child's exit code, signal death, timeout, working folder
 * and output file, and a detached start that returns before its program ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/process/process.h"

namespace fs = std::filesystem;

// The process id keeps parallel runs apart, and emptying the folder first stops files from an
// earlier run passing the checks.
static fs::path TempDir(const char* name) {
  fs::path d = fs::temp_directory_path() / ("qv_process_" + std::string(name) + std::to_string(getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

TEST(ChildProcess, ExitCodesOutputAndTimeouts) {
  const fs::path dir = TempDir("child");
  struct Case {
    const char* script;
    unsigned waitMs;
    // Empty means Wait gave up before the child ended; a killed child reports 128 plus the signal,
    // so 137 here.
    std::optional<int> expected;
  } cases[] = {
      {"exit 0", 60000, 0},
      {"exit 7", 60000, 7},
      {"kill -9 $$", 60000, 128 + 9},
      {"sleep 5", 100, std::nullopt},
  };
  for (const auto& c : cases) {
    qv::ChildProcess p;
    ASSERT_TRUE(p.Start("/bin/sh", {"-c", c.script}, dir.string()));
    EXPECT_EQ(p.Wait(c.waitMs), c.expected) << c.script;
  }
  qv::ChildProcess out;
  // One file takes both streams: pwd shows the working folder, the second line the error stream.
  ASSERT_TRUE(out.Start("/bin/sh", {"-c", "pwd; echo err >&2"}, dir.string(), (dir / "out.txt").string()));
  ASSERT_EQ(out.Wait(60000), 0);
  std::ifstream f(dir / "out.txt");
  std::string l1, l2;
  std::getline(f, l1);
  std::getline(f, l2);
  EXPECT_EQ(fs::path(l1), dir);
  EXPECT_EQ(l2, "err");

  qv::ChildProcess bad;
  EXPECT_FALSE(bad.Start("/nonexistent/program"));
}

TEST(StartDetached, RunsWithoutWaitingAndRefusesMissingPrograms) {
  const fs::path dir = TempDir("detached");
  // The program finishes only once it sees "go", which is made after the start
  // returns: a start that waited for it would leave "late" instead of "done".
  const char* script =
      "i=0; while [ ! -e go ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done; "
      "if [ -e go ]; then touch done; else touch late; fi";
  ASSERT_TRUE(qv::StartDetached("/bin/sh", {"-c", script}, dir.string()));
  std::ofstream(dir / "go").put('\n');
  // Polls for at most 60 seconds, which outlasts the script's own 30-second limit.
  for (int i = 0; i < 3000 && !fs::exists(dir / "done") && !fs::exists(dir / "late"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(fs::exists(dir / "done"));
  EXPECT_FALSE(fs::exists(dir / "late"));
  EXPECT_FALSE(qv::StartDetached("/nonexistent/program"));
}
