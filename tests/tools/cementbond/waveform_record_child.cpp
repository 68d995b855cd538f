// A recording process for the kill tests: brings the simulated unit up
// in-process, lowers the sonde and records a waveform log (cement bond, or
// full-wave sonic with "fws") into the folder it is given, on virtual time
// twenty times faster than real time, until it is killed.
//
//   waveform_record_child FOLDER [fws]
//     records KILLED until it is killed.
//   waveform_record_child FOLDER cbl STEP PATTERN N
//     records the cement-bond log LIVE over the log of that name (the user
//     chose to overwrite it) and kills itself outright at the N-th file step
//     STEP on a path that matches FOLDER/PATTERN (fnmatch).
#include <cstdlib>

#include "core/globals.h"
#include "platform/files/paths.h"
#include "tests/logdoc/document/record_until_killed.h"
#include "tests/logdoc/document/sim_unit.h"
#include "tests/tools/waveform/waveform_test_support.h"
#include "tools/fws/fws_document.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string folder = argv[1];
  const bool fullWave = argc > 2 && std::string(argv[2]) == "fws";
  auto clock = std::make_shared<qv::sim::VirtualClock>();
  if (!qvtest::BringUpSimulatedUnit(folder, clock)) return 3;
  g_strProgramFolder = folder;
  qv::SetUserFolders(folder, folder);

  qv::CCBLDocument cementBond;
  qv::CFWSDocument fws;
  qv::WaveformLogDocument& engine = fullWave ? static_cast<qv::WaveformLogDocument&>(fws) : cementBond;
  waveformtest::FakeView view;
  waveformtest::PipeSizeAnswer pipe;
  engine.SetView(&view);
  cementBond.SetPipeSizeService(&pipe);
  if (argc >= 6) {
    qvtest::KillAt(argv[3], folder + "/" + argv[4], std::atoi(argv[5]));
    return qvtest::RecordUntilKilled(engine, clock, folder, fullWave ? 4 : 5, "LIVE", true);
  }
  return qvtest::RecordUntilKilled(engine, clock, folder, fullWave ? 4 : 5);
}
