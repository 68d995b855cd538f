#include "logdoc/flowmeter/heat_pulse_engine.h"

#include <cmath>
#include <mutex>

#include "core/globals.h"
#include "core/log_document.h"
#include "platform/sync/sync.h"
#include "platform/text/cnum.h"
#include "platform/trace/trace.h"

namespace qv {

namespace {
constexpr double kFeetPerMetre = 3.280839895;
constexpr int kSpeedOutputs = kHeatPulseSpeedOutputs;
constexpr int kFunctionSlots = 16;
}  // namespace

uint32_t DeviceHeatPulseUnit::SetLoggingMode(const LoggingModeBlock& block, uint32_t waitMs) {
  MutexGuard lock(DeviceMutex, waitMs);
  if (!lock.Acquired()) return kHeatPulseLockTimeout;
  LoggingModeBlock b = block;
  return ::SetLoggingMode(&b);
}

uint32_t DeviceHeatPulseUnit::GetPacket(SixChannelPacket* packet, AnalogStatusBlock* status) {
  MutexGuard lock(DeviceMutex, kDeviceMutexShortWaitMs);
  if (!lock.Acquired()) return kHeatPulseLockTimeout;
  return ::GetSonde6ChannelPacket(packet, status, 1);
}

double HeatPulseSample(const SixChannelPacket& packet) {
  const int rate = packet.rate == 0 ? 50 : packet.rate;
  return packet.channel[0] * 50.0 / rate;
}

double HeatPulseSpeed(double t, double d, bool imperial, const HeatPulseUserFunction& user) {
  double speed = kHeatPulseOutOfRange;
  if (user) {
    double in[kFunctionSlots] = {};
    double out[kFunctionSlots] = {};
    for (int i = 0; i < kSpeedOutputs; ++i) in[i] = t;
    user(in, out);
    for (int i = 0; i < kSpeedOutputs; ++i) {
      if (out[i] != 0) {
        speed = out[i];
        break;
      }
    }
  } else if (t > 0 && t < 30) {
    speed = 5.2502 - 1.5156 * std::log(t);
  }
  if (speed == kHeatPulseOutOfRange) return speed;
  if (d > 0) speed = -speed;
  speed *= 60;
  if (imperial) speed *= kFeetPerMetre;
  // A user function's NaN or infinity, or a speed that overflows on the way,
  // is no speed either.
  return std::isfinite(speed) ? speed : kHeatPulseOutOfRange;
}

std::string FormatHeatPulseResults(const std::vector<HeatPulseResult>& results, bool imperial) {
  std::string text = imperial ? "Depth in [ft]\tTime in [s]\tFluid Speed in [ft/min]\r\n\r\n"
                              : "Depth in [m]\tTime in [s]\tFluid Speed in [m/min]\r\n\r\n";
  // Each row is formatted whole, however wide its numbers: a cut row would
  // lose its line end and run into the next one.
  for (const HeatPulseResult& r : results) {
    text += FormatC("%11.3lf\t%7.3lf\t\t", r.depth, r.time);
    if (r.speed == kHeatPulseOutOfRange || !std::isfinite(r.speed))
      text += "Out Of Range";
    else
      text += FormatC("%7.3lf", r.speed);
    text += "\r\n";
  }
  return text;
}

HeatPulseEngine::HeatPulseEngine() : document(ActiveLogDocument) {
  SetTimeStep(timeStep_);
}

HeatPulseEngine::~HeatPulseEngine() {
  StopThread();
}

bool HeatPulseEngine::SetTimeStep(int ms) {
  if (ms <= 0 || ms > kHeatPulseMaxStepMs) return false;
  timeStep_ = ms;
  capacity_ = kHeatPulseMaxSpanMs / ms;
  samples_.assign(static_cast<size_t>(capacity_) + 10, 0.0);
  count_.store(0, std::memory_order_release);
  return true;
}

bool HeatPulseEngine::AppendSample(double v) {
  const int n = count_.load(std::memory_order_relaxed);
  if (n >= capacity_) return false;
  samples_[static_cast<size_t>(n)] = v;
  count_.store(n + 1, std::memory_order_release);
  return true;
}

double HeatPulseEngine::TakeBaseline() {
  const int n = Count();
  double sum = 0;
  int used = 0;
  for (int i = n - kHeatPulseBaselineSamples; i < n; ++i) {
    if (i < 0) continue;
    sum += samples_[static_cast<size_t>(i)];
    ++used;
  }
  baseline_ = used ? sum / used : 0;
  return baseline_;
}

HeatPulseResult HeatPulseEngine::ComputeFluidSpeed(int positionMs, int depth, bool imperial,
                                                   const HeatPulseUserFunction& user) const {
  HeatPulseResult r;
  r.depth = depth / 1000.0;
  r.time = positionMs / 1000.0;
  r.speed = HeatPulseSpeed(r.time, Differential(positionMs), imperial, user);
  return r;
}

double HeatPulseEngine::Differential(int positionMs) const {
  const int i = positionMs / timeStep_;
  return i >= 0 && i < Count() ? samples_[static_cast<size_t>(i)] - baseline_ : 0;
}

// What the log thread shares with its engine. The thread holds it (and so the
// unit) for as long as it runs; the engine and the events are reached only
// under the gate, which a stop that gives the thread up closes for good.
// Nothing done under the gate waits for another thread: the owner's wait to
// close it is as short as one report.
struct HeatPulseEngine::Shared {
  std::mutex gate;
  HeatPulseEngine* engine = nullptr;  // under gate; null once the thread is given up
  HeatPulseEvents* events = nullptr;  // under gate
  std::shared_ptr<HeatPulseUnit> unit;
  int pollMs = 0;
  bool imperial = false;

  // Runs fn with the engine and the events while the thread is not given up;
  // false (and fn not run) once it is.
  template <class F>
  bool Enter(F fn) {
    std::lock_guard<std::mutex> lock(gate);
    if (!engine) return false;
    fn(*engine, *events);
    return true;
  }
  void GiveUp() {
    std::lock_guard<std::mutex> lock(gate);
    engine = nullptr;
    events = nullptr;
  }
};

void HeatPulseEngine::AskStop(HeatPulseEvents& events, int run, bool keep) {
  stopAsked_ = true;
  events.StopRequested(run, keep);
}

bool HeatPulseEngine::BeforeRead(HeatPulseEvents& events) {
  if (document && document()) return true;
  AskStop(events, run_, false);
  return false;
}

void HeatPulseEngine::AfterRead(uint32_t word, const SixChannelPacket& packet, const AnalogStatusBlock& status,
                                HeatPulseEvents& events, bool imperial) {
  if (word == kHeatPulseLockTimeout) return;  // the unit is busy: try again next poll
  const int run = run_;
  const int low = static_cast<int>(word & 0xFF), high = static_cast<int>((word >> 8) & 0xFF);
  if (low == 6) {
    // The document is looked up again: it may have gone while the unit was read.
    LogDocumentShell* doc = document ? document() : nullptr;
    if (!doc) {
      AskStop(events, run, false);
      return;
    }
    if (Count() >= capacity_) {
      if (state_ == kEqualising) {
        ClearSamples();
      } else {
        AskStop(events, run, true);
        return;
      }
    }
    if (high == 0) {
      AppendSample(HeatPulseSample(packet));
      events.SampleAdded(run, Count() - 1);
    }
    const int factor = imperial ? 50 : 10;
    const int depth = packet.depth * factor;
    const int speed = doc->ComputeLogSpeed(depth, packet.time);
    events.Reading(run, depth, speed, packet.time, status);
  } else if (low != 5 && low != 0) {
    events.ReadError(run, low);
    AskStop(events, run, false);
  }
}

uint32_t HeatPulseEngine::ReadSample(HeatPulseUnit& unit, HeatPulseEvents& events, bool imperial) {
  if (!BeforeRead(events)) return 0;
  SixChannelPacket packet{};
  AnalogStatusBlock status{};
  const uint32_t word = unit.GetPacket(&packet, &status);
  AfterRead(word, packet, status, events, imperial);
  return word;
}

void HeatPulseEngine::StartThread(std::shared_ptr<HeatPulseUnit> unit, HeatPulseEvents& events, int pollMs,
                                  bool imperial) {
  StopThread();
  stopAsked_ = false;
  ++run_;
  auto shared = std::make_shared<Shared>();
  shared->engine = this;
  shared->events = &events;
  shared->unit = std::move(unit);
  shared->pollMs = pollMs;
  shared->imperial = imperial;
  auto thread = std::make_unique<Thread>();
  if (!thread->Start([shared](Event& stop) { return Loop(*shared, stop); }, false, ThreadPriority::Normal,
                     "flowmeter")) {
    Trace("flowmeter: the log thread could not be created");
    return;
  }
  shared_ = std::move(shared);
  thread_ = std::move(thread);
}

bool HeatPulseEngine::StopThread() {
  if (!thread_) return true;
  const bool ended = thread_->Stop(endLimitMs_);
  if (!ended) {
    // Still inside a device call: from here on the thread reaches only what
    // it holds itself, and ends after the call.
    shared_->GiveUp();
    Trace("flowmeter: the log thread did not end within %u ms; it is left to end on its own", endLimitMs_);
    thread_->SetEndLimit(0);
  }
  thread_.reset();
  shared_.reset();
  return ended;
}

int HeatPulseEngine::Loop(Shared& s, Event& stop) {
  const auto periodMs = static_cast<uint32_t>(s.pollMs > 0 ? s.pollMs : 1);
  for (;;) {
    bool go = false;
    if (!s.Enter([&](HeatPulseEngine& e, HeatPulseEvents& events) {
          go = !stop.IsSet() && (e.state_ == kHeatPulse || e.state_ == kEqualising) && e.BeforeRead(events);
        }) ||
        !go)
      break;
    SixChannelPacket packet{};
    AnalogStatusBlock status{};
    const uint32_t word = s.unit->GetPacket(&packet, &status);
    if (!s.Enter([&](HeatPulseEngine& e, HeatPulseEvents& events) {
          e.AfterRead(word, packet, status, events, s.imperial);
          go = !e.stopAsked_;
        }) ||
        !go)
      break;
    if (SleepOrStop(periodMs, stop)) break;
  }
  Trace("The LogThread has terminated normaly.\n");
  return 8;
}

}  // namespace qv
