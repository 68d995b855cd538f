// A recorded televiewer log's files as the program writes them: one .BTV
// record a sweep, each sweep's step word the counts it moved since the one
// before (its first lying at the header's start depth, whatever its word
// says), and the header that places them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/log_modes.h"
#include "header/header.h"
#include "header/section_access.h"
#include "logdoc/records/records.h"
#include "tools/televiewer/televiewer_log.h"

namespace qvtest {

struct BtvLog {
  std::vector<int> moves;  // the counts each sweep moved, deeper positive
  int start = 110000;      // where the first sweep lies (thousandths of the unit)
  int step = 10;           // thousandths of the unit a count: a centimetre
  int logMode = qv::kLogModeAsync;
  // Sample J of sweep I (amplitude in bits 8-13, transit time in bits 1-7);
  // plain without.
  std::function<std::uint16_t(int i, int j)> sample;
  // Whether sweep I is the first of a new minute.
  std::function<bool(int i)> minute;
};

// Where the last sweep of LOG lies.
inline int BtvEndDepth(const BtvLog& log) {
  int end = log.start;
  for (std::size_t i = 0; i < log.moves.size(); ++i)
    if (qv::TeleviewerFileRecord::MovesFromPrevious(i)) end += log.moves[i] * log.step;
  return end;
}

// Writes LOG's data file PATH (a .BTV) and its header, which says the log
// ends where its last sweep lies and counts every count its sweeps moved.
inline bool WriteBtvLog(const std::string& path, const BtvLog& log) {
  std::vector<std::uint8_t> bytes(log.moves.size() * qv::TeleviewerFileRecord::kSize);
  for (std::size_t i = 0; i < log.moves.size(); ++i) {
    qv::TeleviewerFileRecord r;
    const int n = static_cast<int>(i);
    for (int j = 0; j < qv::TeleviewerFileRecord::kSamples; ++j)
      r.samples[j] = log.sample ? log.sample(n, j) : static_cast<std::uint16_t>(40 << 8 | 45 << 1);
    const int move = log.moves[i];
    r.depthStep = static_cast<std::uint16_t>(
        (move < 0 ? qv::TeleviewerFileRecord::kStepNotIncreased : qv::TeleviewerFileRecord::kStepIncreased) |
        std::abs(move));
    if (log.minute && log.minute(n)) r.depthStep |= qv::TeleviewerFileRecord::kMinuteMark;
    r.Encode(std::span<std::uint8_t, qv::TeleviewerFileRecord::kSize>(
        bytes.data() + i * qv::TeleviewerFileRecord::kSize, qv::TeleviewerFileRecord::kSize));
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  std::ofstream(path.substr(0, path.size() - 3) + "hed") << "[General]\r\nIdent=QUORVANTA\r\n";
  HeaderInfo h;
  h.Company = "Tremarin";
  h.LogMode = log.logMode;
  h.Step = log.step;
  h.DepthUnit = log.step == 50 ? 1 : 0;  // a count of a log in feet is a twentieth of a foot
  h.Startdepth = log.start;
  h.EndDepth = BtvEndDepth(log);
  return WriteHeaderInfo(path, &h, nullptr) && WriteLogType(path, 1);
}

// ENGINE set up to replay the log FOLDER/WELL.BTV (recorded in LOGMODE, a
// count STEP thousandths of the unit) over FROM .. TO, the replay settings'
// range, as the replay settings hand them over; false when it did not open.
inline bool OpenBtvReplay(qv::TeleviewerEngine& engine, const std::string& folder, int logMode, int step, int from,
                          int to) {
  qv::LogSetup& s = engine.Setup();
  s.pathStem = folder + "/WELL.";
  s.logMode = logMode;
  s.imperial = step == 50;
  s.depthStep = step;
  s.depthScale = 200;
  s.replayStartDepth = from;
  s.replayEndDepth = to;
  return engine.InitialiseLog(0, 10);
}

// LOG written as FOLDER/WELL.BTV and ENGINE set up to replay it over FROM .. TO.
inline bool OpenBtvReplay(qv::TeleviewerEngine& engine, const std::string& folder, const BtvLog& log, int from,
                          int to) {
  return WriteBtvLog(folder + "/WELL.BTV", log) && OpenBtvReplay(engine, folder, log.logMode, log.step, from, to);
}

}  // namespace qvtest
