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
// Exits with 7 when the step never came.
#include <fnmatch.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/globals.h"
#include "logdoc/document/channel_logs.h"
#include "logdoc/document/replaced_log.h"
#include "platform/files/atomic_file.h"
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string folder = argv[1];
  if (argc == 4 && std::string(argv[2]) == "recover") return RecoverHeld(folder, argv[3]);
  auto clock = std::make_shared<qv::sim::VirtualClock>();
  if (!qvtest::BringUpSimulatedUnit(folder, clock)) return 3;
  g_strProgramFolder = folder;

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
