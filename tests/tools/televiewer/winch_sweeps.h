// Televiewer sweeps as the unit sends them with the winch running: a sweep
// per turn of the head, the depth counter in whole counts, and each sweep's
// step word the counts moved since the sweep before (as the device library
// builds it). The samples are plain.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "logdoc/records/device_records.h"

namespace qvtest {

// The head turns once in 50 ms.
inline constexpr int kMsPerSweep = 50;

// Sweeps from FROMCOUNTS (depth counts, centimetres) at METRESPERMINUTE,
// down or up, until the counter has moved by COUNTS.
inline std::vector<TeleviewerSweep> WinchSweeps(int fromCounts, int metresPerMinute, bool down, int counts) {
  std::vector<TeleviewerSweep> sweeps;
  const long long countsPerMinute = 100LL * metresPerMinute;
  int previous = fromCounts;
  for (long long ms = 0;; ms += kMsPerSweep) {
    const int moved = static_cast<int>(countsPerMinute * ms / 60000);
    if (moved > counts) break;
    const int depth = fromCounts + (down ? moved : -moved);
    TeleviewerSweep s{};
    for (int j = 0; j < 128; ++j) s.word[1 + j] = static_cast<std::uint16_t>(40 << 8 | 45 << 1);
    const int change = depth - previous;
    s.depthStep = static_cast<std::uint16_t>((change > 0 ? 0x4000 : 0x8000) | std::abs(change));
    s.depth = depth;
    s.time = static_cast<std::int32_t>(ms);
    sweeps.push_back(s);
    previous = depth;
  }
  return sweeps;
}

}  // namespace qvtest
