// LogMode of a log, the same values as the header key LogMode: the new-log
// wizard sets it, the unit's logging-mode block carries it and the channel
// processing reads it.
#pragma once

#include <cstdlib>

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
// finished log's start and end; a live log has no end yet: its way is
// LiveLogWay's, sweep by sweep (nor is a time log's way known: it has none).
constexpr LogWay WayOfLog(int logMode, long long from = 0, long long to = 0) {
  if (logMode == kLogModeDown) return LogWay::kDown;
  if (logMode == kLogModeUp) return LogWay::kUp;
  if (logMode != kLogModeAsync || from == to) return LogWay::kUnknown;
  return from < to ? LogWay::kDown : LogWay::kUp;
}

// The way the program drives the winch, from Winch Control's state (power on,
// direction 2 down, 1 up, 0 stopped): none while it is stopped or switched
// off, when the winch stands or is run by hand.
constexpr LogWay WayOfWinch(bool powerOn, int direction) {
  if (!powerOn) return LogWay::kUnknown;
  return direction == 2 ? LogWay::kDown : direction == 1 ? LogWay::kUp : LogWay::kUnknown;
}

// The way of a live log whose mode runs either way, sweep by sweep.
//
// While the program drives the winch, the log runs the way it drives it, from
// the first sweep on: a bounce of the cable or a jitter of the encoder, which
// leave the winch's command as it is, never turn it, and a reversal of the
// winch is a new way of the log. Where the program does not drive it (the
// winch stopped, or run by hand), the depth tells, by distance alone, from
// the log's start or from where the program last stopped driving it: a log
// with no way yet takes the side of that point it has gone farthest to; one
// that lies the repeat distance from it takes the side it lies on; and a way
// the log has (the winch's, or one it took at that distance) holds until it
// lies the repeat distance on the other side, so that no move shorter than
// that distance turns it. Depths are the log's thousandths of its unit,
// deeper larger.
class LiveLogWay {
 public:
  // A new log with no way; REPEAT: the distance in the log's thousandths.
  void Reset(long long repeat) {
    *this = LiveLogWay{};
    repeat_ = repeat < 1 ? 1 : repeat;
  }
  // The next sweep: it moved the log from BEFORE to AFTER while the program
  // drove the winch WINCH (kUnknown: it did not).
  void Add(LogWay winch, long long before, long long after) {
    if (winch != LogWay::kUnknown) {
      way_ = winch;
      anchored_ = false;  // when the winch stops, its way is held from where it stopped
      return;
    }
    if (!anchored_) {
      if (way_ == LogWay::kUnknown && after == before) return;  // no way and no move: nothing told
      anchor_ = before;
      deepest_ = shallowest_ = 0;
      anchored_ = true;
      settled_ = way_ != LogWay::kUnknown;
    }
    const long long net = after - anchor_;
    if (net > deepest_) deepest_ = net;
    if (net < shallowest_) shallowest_ = net;
    if (std::llabs(net) >= repeat_) {
      way_ = net < 0 ? LogWay::kUp : LogWay::kDown;
      settled_ = true;
    } else if (!settled_ && deepest_ != -shallowest_) {
      way_ = -shallowest_ > deepest_ ? LogWay::kUp : LogWay::kDown;
    }
  }
  LogWay Way() const { return way_; }

 private:
  long long repeat_ = 1;
  LogWay way_ = LogWay::kUnknown;
  // The depth rule: where it measures from (the log's start, or where the
  // winch stopped), the farthest the log went each way from there, and
  // whether the way is one the log has (only the distance turns it).
  bool anchored_ = false, settled_ = false;
  long long anchor_ = 0, deepest_ = 0, shallowest_ = 0;
};

}  // namespace qv
