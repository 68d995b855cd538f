// LogMode of a log, the same values as the header key LogMode: the new-log
// wizard sets it, the unit's logging-mode block carries it and the channel
// processing reads it.
#pragma once

namespace qv {

inline constexpr int kLogModeNone = -1;
inline constexpr int kLogModeTime = 10;
inline constexpr int kLogModeUp = 11;
inline constexpr int kLogModeDown = 12;
inline constexpr int kLogModeAsync = 13;

// The way a log runs, as far as it is known: every view of the log shows it
// deeper downward, a down log's newest row at the bottom, from its first row.
enum class LogWay { kUnknown, kDown, kUp };

// The one rule for the way of a log. A log logged down or up says its way in
// its mode. A log that runs whichever way the winch goes (the televiewer's
// asynchronous mode) says it only by where it starts and ends: FROM and TO,
// in the log's depths, are a replay's window (which runs the log's way) or a
// finished log's start and end; a live log has no end yet, and its way is not
// known (nor is a time log's, which has none).
constexpr LogWay WayOfLog(int logMode, long long from = 0, long long to = 0) {
  if (logMode == kLogModeDown) return LogWay::kDown;
  if (logMode == kLogModeUp) return LogWay::kUp;
  if (logMode != kLogModeAsync || from == to) return LogWay::kUnknown;
  return from < to ? LogWay::kDown : LogWay::kUp;
}

}  // namespace qv
