// A recording process for the kill tests: brings the simulated unit up
// in-process, lowers the sonde and records a six-channel log into the folder
// it is given, on virtual time twenty times faster than real time.
//
//   record_child FOLDER
//     records KILLED until it is killed.
//   record_child FOLDER over STEP PATTERN N
//     records LIVE over the log of that name (the user chose to overwrite
//     it) and kills itself outright at the N-th file step STEP (a step of the
//     file fault hook) on a path that matches FOLDER/PATTERN (fnmatch).
//   record_child FOLDER still STEP PATTERN N
//     the same with the sonde held still: REC, then STP before any record,
//     killed at that step of the stop.
// Exits with 7 when the step never came.
#include <cstdlib>

#include "core/globals.h"
#include "logdoc/document/channel_logs.h"
#include "tests/logdoc/document/record_until_killed.h"
#include "tests/logdoc/document/sim_unit.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string folder = argv[1];
  auto clock = std::make_shared<qv::sim::VirtualClock>();
  if (!qvtest::BringUpSimulatedUnit(folder, clock)) return 3;
  g_strProgramFolder = folder;

  qv::SixChannelEngine engine;
  if (argc < 6) return qvtest::RecordUntilKilled(engine, clock, folder, 1);
  const std::string mode = argv[2];
  const std::string step = argv[3], pattern = folder + "/" + argv[4];
  const int n = std::atoi(argv[5]);
  if (mode == "over") {
    qvtest::KillAt(step, pattern, n);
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
