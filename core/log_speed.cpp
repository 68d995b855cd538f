/*
 * Turns the unit's depth and clock reads into a smoothed logging speed: Compute picks the
 * intervals and ShiftInSpeed averages their speeds.
 */
#include "log_speed.h"

#include <algorithm>
#include <climits>
#include <cmath>

int ShiftInSpeed(std::span<double> history, double unitsPerMs) {
  if (history.empty()) return 0;
  std::shift_right(history.begin(), history.end(), 1);
  history.front() = unitsPerMs;
  double sum = 0;
  int n = 0;
  for (double v : history)
    if (v != 0) {
      sum += v;
      ++n;
    }
  // Zeros count as empty slots: history {0.002, 0.001, 0, 0} gives 0.0015 per ms, times 60000, 90
  // per minute.
  const double speed = n ? sum / n * 60000.0 : 0.0;
  if (!std::isfinite(speed)) return 0;
  return static_cast<int>(std::clamp(std::trunc(speed), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

int LogSpeedMeter::Compute(int depth, int timeMs) {
  const double dt = static_cast<double>(static_cast<uint32_t>(timeMs)) - static_cast<double>(lastTime_);
  const double dd = static_cast<double>(depth) - static_cast<double>(lastDepth_);
  if (dt < 0) {  // the unit's clock started again
    lastDepth_ = depth;
    lastTime_ = static_cast<uint32_t>(timeMs);
    history_ = {};
    return speed_;
  }
  // Up to six reads under a second apart are only counted; the seventh, or a gap of a second,
  // closes an interval.
  if (calls_ < 6 && dt < 1000) {
    ++calls_;
    return speed_;
  }
  // Two reads of the same millisecond give no interval to divide by.
  if (dt == 0) return speed_;
  calls_ = 0;
  lastDepth_ = depth;
  lastTime_ = static_cast<uint32_t>(timeMs);
  speed_ = ShiftInSpeed(history_, dd / dt);
  return speed_;
}
