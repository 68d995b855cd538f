// A recording process for the kill tests: brings the simulated unit up
// in-process, lowers the sonde and records a six-channel log into the folder
// it is given, on virtual time twenty times faster than real time.
//
//   record_child FOLDER
//     records KILLED until it is killed.
//   record_child FOLDER over STEP PATTERN N
//     records LIVE over the log of that name (the user chose to overwrite
//     it) and kills itself outright at the N-th file step STEP (a step of the
//     file fault hook) on a path that matches FOLDER/PATTERN (fnmatch); a
//     header commit off the recording's writer waits meanwhile
//     (HeaderHeldOffTheWriter).
//   record_child FOLDER still STEP PATTERN N
//     the same with the sonde held still: REC, then STP before any record,
//     killed at that step of the stop.
//   record_child FOLDER recover SIGNALS
//     a second program's start-up recovery in FOLDER, held at its first
//     removal of a log file: it makes SIGNALS/held there and goes on once
//     SIGNALS/go is there (a minute at most). Exits with 0.
//   record_child FOLDER look UID
//     another account's program looking for the logs left aside in FOLDER:
//     drops to the user account UID and exits with the number of staging
//     folders ReplacedLogsWaiting lists there (their paths on its output),
//     77 when it can not be that account or enter FOLDER.
//   record_child FOLDER race GO DONE
//     a second program that recovers FOLDER and looks for the logs left
//     aside there, as its start-up and its log windows do, over and over
//     from each 'g' read from the FIFO GO to the next byte, answering it with
//     'd' on the FIFO DONE; 'q' (or a minute without a byte) ends it with 0.
// Exits with 7 when the step never came.
#include <fcntl.h>
#include <fnmatch.h>
#include <grp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/globals.h"
#include "logdoc/document/channel_logs.h"
#include "logdoc/document/replaced_log.h"
#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "tests/logdoc/document/held_header.h"
#include "tests/logdoc/document/record_until_killed.h"
#include "tests/logdoc/document/sim_unit.h"

namespace {

int RecoverHeld(const std::string& folder, const std::string& signals) {
  const std::string pattern = folder + "/LIVE.*";
  qv::SetFileFaultHook([&](std::string_view step, const std::string& path) {
    static bool held = false;
    if (held || step != "remove" || ::fnmatch(pattern.c_str(), path.c_str(), 0) != 0) return false;
    held = true;
    std::ofstream(signals + "/held") << "held\n";
    for (int i = 0; i < 6000 && !std::filesystem::exists(signals + "/go"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return false;
  });
  qv::RecoverInterruptedRecordings(folder);
  return 0;
}

// The next byte of the FIFO at FD, 'q' when none comes within a minute.
char NextByte(int fd) {
  pollfd p{fd, POLLIN, 0};
  char c = 'q';
  if (::poll(&p, 1, 60000) != 1 || ::read(fd, &c, 1) != 1) return 'q';
  return c;
}

int Race(const std::string& folder, const std::string& go, const std::string& done) {
  const int in = ::open(go.c_str(), O_RDWR | O_CLOEXEC);
  const int out = ::open(done.c_str(), O_RDWR | O_CLOEXEC);
  if (in < 0 || out < 0) return 4;
  const pid_t parent = ::getppid();
  while (NextByte(in) == 'g') {
    // A minute at most, and never past the test that started it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    pollfd p{in, POLLIN, 0};
    do {
      qv::RecoverInterruptedRecordings(folder);
      qv::ReplacedLogsWaiting(folder);
    } while (::poll(&p, 1, 0) == 0 && ::getppid() == parent && std::chrono::steady_clock::now() < until);
    if (NextByte(in) != 's' || ::write(out, "d", 1) != 1) return 5;
  }
  return 0;
}

int LookAs(const std::string& folder, uid_t uid) {
  if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0 || ::geteuid() != uid) return 77;
  if (::access(folder.c_str(), R_OK | X_OK) != 0) return 77;
  const std::vector<std::string> waiting = qv::ReplacedLogsWaiting(folder);
  for (const std::string& stage : waiting) std::printf("%s\n", stage.c_str());
  return static_cast<int>(std::min<std::size_t>(waiting.size(), 60));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string folder = argv[1];
  if (argc == 4 && std::string(argv[2]) == "recover") return RecoverHeld(folder, argv[3]);
  if (argc == 5 && std::string(argv[2]) == "race") return Race(folder, argv[3], argv[4]);
  if (argc == 4 && std::string(argv[2]) == "look") return LookAs(folder, static_cast<uid_t>(std::atoi(argv[3])));
  auto clock = std::make_shared<qv::sim::VirtualClock>();
  if (!qvtest::BringUpSimulatedUnit(folder, clock)) return 3;
  g_strProgramFolder = folder;
  qv::SetUserFolders(folder, folder);

  qv::SixChannelEngine engine;
  if (argc < 6) return qvtest::RecordUntilKilled(engine, clock, folder, 1);
  const std::string mode = argv[2];
  const std::string step = argv[3], pattern = folder + "/" + argv[4];
  const int n = std::atoi(argv[5]);
  if (mode == "over") {
    // A header the pump or a worker would write waits as a busy machine can
    // make it wait: the kill finds the disk as the recording's own order left it.
    qvtest::HeaderHeldOffTheWriter late(folder, step, pattern, n);
    return qvtest::RecordUntilKilled(engine, clock, folder, 1, "LIVE", true);
  }
  WinchControlBlock still{0, 0};
  SetWinch(&still);
  qvtest::PrepareRecording(engine, clock, folder, 1, "LIVE", true);
  if (engine.StartLogging(qv::kStartRecord) != 1) return 6;
  qvtest::KillAt(step, pattern, n);
  engine.StopLogging(qv::kStateStoppedForGood);
  return 7;
}
