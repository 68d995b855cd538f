// The body of the kill tests' recording processes: logs down on virtual
// time twenty times faster than real time (a record every 10 ms of real
// time) into FOLDER/NAME. (replacing a log of that name when OVERWRITE), until
// the process is killed.
#pragma once

#include <fnmatch.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "logdoc/document/log_engine.h"
#include "platform/files/atomic_file.h"
#include "tests/logdoc/document/sim_unit.h"

namespace qvtest {

// The process kills itself outright at the N-th file step STEP (a step of the
// file fault hook) on a path that matches PATTERN (fnmatch).
inline void KillAt(const std::string& step, const std::string& pattern, int n) {
  auto seen = std::make_shared<std::atomic<int>>(0);
  qv::SetFileFaultHook([=](std::string_view s, const std::string& path) {
    if (s == step && ::fnmatch(pattern.c_str(), path.c_str(), 0) == 0 && ++*seen == n) ::raise(SIGKILL);
    return false;
  });
}

// The recording set up and initialised as RecordUntilKilled starts it.
inline void PrepareRecording(qv::LogEngine& engine, const std::shared_ptr<qv::sim::VirtualClock>& clock,
                             const std::string& folder, std::uint8_t toolType, const std::string& name = "KILLED",
                             bool overwrite = false) {
  qv::LogSetup& s = engine.Setup();
  s.pathStem = folder + "/" + name + ".";
  s.overwriteExisting = overwrite;
  s.logMode = 12;
  s.depthStep = 100;
  s.loggingMode = {2, toolType, 10, 12, 0};
  engine.SetClock({[clock](std::uint32_t ms, qv::Event& stop) {
                     clock->Advance(ms);
                     std::this_thread::sleep_for(std::chrono::microseconds(ms * 50));
                     return stop.IsSet();
                   },
                   [clock] { return static_cast<std::uint32_t>(clock->NowMs()); }, [] { return std::time_t{0}; }});
  engine.InitialiseLog(1, 10);
}

inline int RecordUntilKilled(qv::LogEngine& engine, const std::shared_ptr<qv::sim::VirtualClock>& clock,
                             const std::string& folder, std::uint8_t toolType, const std::string& name = "KILLED",
                             bool overwrite = false) {
  PrepareRecording(engine, clock, folder, toolType, name, overwrite);
  if (engine.StartLogging(qv::kStartRecord) != 1) return 6;
  std::printf("recording\n");
  std::fflush(stdout);
  for (;;) {
    engine.PumpDisplay();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace qvtest
