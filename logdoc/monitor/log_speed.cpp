/*
 * Turns depth and time reports into a smoothed logging speed and works out the poll period.
 * Compute first stores a reference point. After that it skips short intervals, then folds each
 * interval's rate into the four-entry history through ShiftInSpeed. Standstill sets the speed to 0
 * when no records have come for long enough.
 */
#include "log_speed.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/log_speed.h"

namespace qv {

namespace {
// NaN or infinity gives 0; other values are truncated toward zero and clamped to int.
int ToInt(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}
}  // namespace

int LogSpeed::Compute(int depth, int timeMs) {
  std::lock_guard lk(m_);
  const auto time = static_cast<uint32_t>(timeMs);
  if (!haveReference_) {
    haveReference_ = true;
    lastDepth_ = depth;
    lastTime_ = time;
    return speed_;
  }
  const double dt = static_cast<double>(time) - static_cast<double>(lastTime_);
  // A wrap of the 32-bit tick count also shows up as a negative dt and starts again from here.
  if (dt < 0) {  // the unit's clock ran back: start again from here
    lastDepth_ = depth;
    lastTime_ = time;
    std::fill(std::begin(history_), std::end(history_), 0.0);
    return speed_;
  }
  // With reports 100 ms apart, six calls are skipped and the seventh takes a 700 ms interval.
  if (calls_ < 6 && dt < 1000) {
    ++calls_;
    return speed_;
  }
  // Two reports of the same moment give no interval to divide by.
  if (dt == 0) return speed_;
  const double dd = static_cast<double>(depth) - static_cast<double>(lastDepth_);
  calls_ = 0;
  lastDepth_ = depth;
  lastTime_ = time;
  speed_ = ShiftInSpeed(history_, dd / dt);
  return speed_;
}

int LogSpeed::Current() const {
  std::lock_guard lk(m_);
  return speed_;
}

void LogSpeed::Reset() {
  std::lock_guard lk(m_);
  std::fill(std::begin(history_), std::end(history_), 0.0);
  calls_ = 0;
  lastDepth_ = 0;
  lastTime_ = 0;
  haveReference_ = false;
}

void LogSpeed::ClearHistory() {
  std::lock_guard lk(m_);
  std::fill(std::begin(history_), std::end(history_), 0.0);
}

bool LogSpeed::Standstill(std::uint32_t sinceMs, int depthStep) {
  constexpr double kStepsMissed = 3;
  constexpr double kShortestMs = 2000;
  std::lock_guard lk(m_);
  if (speed_ == 0) return false;
  // A depth step of 100 at speed 3000 gives stepMs 2000, so the standstill wait is max(2000, 6000)
  // = 6000 ms.
  const double stepMs = std::abs(static_cast<double>(depthStep)) * 60000.0 / std::abs(static_cast<double>(speed_));
  if (sinceMs < std::max(kShortestMs, kStepsMissed * stepMs)) return false;
  std::fill(std::begin(history_), std::end(history_), 0.0);
  calls_ = 0;
  speed_ = 0;
  return true;
}

int ComputePollInterval(int n, int depthStep, bool imperial, bool realtimePrint, int depthScale) {
  n = std::clamp(n, 1, 100);
  if (depthScale < 1) depthScale = 100;
  double s = depthStep;
  if (imperial) s *= 0.3048;
  const double r = realtimePrint ? 150 : 50;
  // A step of 100 in metric units, at pace 50, not printing and depth scale 200, gives 100 × 2 ×
  // 50 / 200 = 50 ms.
  const int period = ToInt(s * (100.0 / n) * r / depthScale);
  return period < 1 ? 1 : period;
}

}  // namespace qv
