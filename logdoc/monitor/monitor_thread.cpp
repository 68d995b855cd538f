/*
 * Runs a polling loop on its own thread that reads the live device and passes status and readings
 * to a sink, and wraps the start and end of depth monitoring around that thread. The thread's
 * lambda holds its own shared_ptr to Shared. That keeps the device, the sink, the stop flag and
 * the pass counter alive even after the MonitorThread object goes, if the thread is still inside a
 * device call. StartLiveMonitoring starts the thread suspended and resumes it only once the unit
 * is in monitor mode. EndLiveMonitoring stops the thread before the device ends monitoring.
 */
#include "monitor_thread.h"

#include <thread>

#include "core/device_services.h"
#include "logdoc/monitor/live_device.h"
#include "platform/trace/trace.h"

namespace qv {

MonitorTiming& MonitorTimingTable() {
  // A function-local static, so the whole process shares one table, made on the first call; Body
  // copies it on every pass, so a change takes effect on the next pass.
  static MonitorTiming timing;
  return timing;
}

MonitorThread::MonitorThread(std::shared_ptr<LiveDevice> device, std::shared_ptr<MonitorSink> sink) {
  shared_->device = std::move(device);
  shared_->sink = std::move(sink);
}

// Uses the aliasing constructor with an empty owner, so the pointers reach the caller's objects
// but own nothing and never delete them; a null sink gives an empty pointer, which SinkOf's
// callers skip.
MonitorThread::MonitorThread(LiveDevice& device, MonitorSink* sink)
    : MonitorThread(std::shared_ptr<LiveDevice>(std::shared_ptr<void>(), &device),
                    std::shared_ptr<MonitorSink>(std::shared_ptr<void>(), sink)) {}

MonitorThread::~MonitorThread() {
  // Stop returns true at once when Start was never called, so an unstarted object ends quietly.
  if (Stop(endLimitMs_)) return;
  // Every wait of the thread looks at the stop request: it ends after the
  // call it is in, which holds what it uses, and reports nothing more.
  Trace("monitor thread did not end within %u ms; it is left to end on its own", endLimitMs_);
  {
    std::lock_guard lk(shared_->sinkMutex);
    // Dropping the sink under sinkMutex makes every later SinkOf on the thread return null, so
    // nothing more is reported; a call already holding its own copy keeps that sink alive until it
    // returns.
    shared_->sink.reset();
  }
  thread_.SetEndLimit(0);
}

bool MonitorThread::Start(bool suspended) {
  // Cleared before the thread is made, so a restart after Stop does not see the old request; the
  // lambda captures its own copy of shared_.
  shared_->stopping = false;
  return thread_.Start([s = shared_](Event& stop) { return Body(*s, stop); }, suspended, ThreadPriority::Highest,
                       "monitor");
}

void MonitorThread::Resume() {
  thread_.Resume();
}

void MonitorThread::LowerPriority() {
  thread_.SetPriority(ThreadPriority::BelowNormal);
}

bool MonitorThread::Stop(uint32_t timeoutMs) {
  if (!thread_.Started()) return true;
  // Set before the join, because Body hands this flag to the device through SetCancel, and the
  // device's waits watch it while Stop waits.
  shared_->stopping = true;
  return thread_.Stop(timeoutMs);
}

bool MonitorThread::Running() const {
  return thread_.Running();
}

std::shared_ptr<MonitorSink> MonitorThread::SinkOf(Shared& s) {
  // The copy is taken under the lock and used without it, so the destructor's reset cannot free a
  // sink in the middle of a call.
  std::lock_guard lk(s.sinkMutex);
  return s.sink;
}

void MonitorThread::ReportBars(Shared& s, int timeMs) {
  const std::shared_ptr<MonitorSink> sink = SinkOf(s);
  if (!sink) return;
  // Read once, so the status bytes and the tension below come from the same block.
  const AnalogStatusBlock a = s.device->AnalogStatus();
  sink->UpdateStatus(timeMs, a.status1, a.status2, s.device->ReceiverStatus());
  sink->UpdateReadings(a.tension, s.device->HeaderDepth(), s.device->LogSpeedValue());
}

int MonitorThread::Body(Shared& s, Event& stop) {
  LiveDevice& device = *s.device;
  // Gives the device the stop flag and this thread's id so its waits can be cancelled; both are
  // cleared again before Body returns.
  device.SetCancel(&s.stopping, std::this_thread::get_id());
  while (!stop.IsSet()) {
    // A copy on each pass: a table a test shortened is seen from the next pass on.
    const MonitorTiming t = MonitorTimingTable();
    uint32_t pause = t.statusMs;
    if (device.Monitoring()) {
      const int word = device.GetDepthReport(1);
      // The low byte of the report selects its kind: only a status-data report updates the bars,
      // with time 0. Any report sets the pause to depthMs.
      if ((word & 0xFF) == TB_STATUS_DATA) ReportBars(s, 0);
      pause = t.depthMs;
    } else if (device.ScopeMode()) {
      device.GetScopeShot();
      device.RefreshAnalogStatus();
      ReportBars(s, 0);
      pause = t.scopeMs;
    } else if (device.RefreshAnalogStatus()) {
      const AnalogStatusBlock a = device.AnalogStatus();
      if (const auto sink = SinkOf(s)) sink->UpdateStatus(device.Time(), a.status1, a.status2, device.ReceiverStatus());
    }
    ++s.passes;
    // A true result leaves the loop at once, so the cancel is cleared without another pass.
    if (SleepOrStop(pause, stop)) break;
  }
  device.SetCancel(nullptr, {});
  return 0;
}

namespace {
// A status word of a mode switch: its text in a box; false when bad.
bool ModeStatusGood(uint32_t status, bool examineHigh) {
  // A unit error in the low byte comes first; the high byte counts only when examineHigh is set,
  // so 0x0300 with examineHigh false is good.
  std::string text;
  if (status & 0xFF)
    FormatDeviceError(kUnitError, static_cast<int>(status & 0xFF), &text);
  else if (examineHigh && (status & 0xFF00))
    FormatDeviceError(kProcessorError, static_cast<int>((status >> 8) & 0xFF), &text);
  else
    return true;
  ReportMessage(text, kErrorBox);
  return false;
}
}  // namespace

bool StartLiveMonitoring(LiveDevice& device, MonitorThread& monitor, int sampleInterval) {
  if (!ModeStatusGood(device.SwitchLoggingOff(), true)) return false;
  // Suspended, so it polls nothing until monitor mode is set; a failure after this point leaves
  // the thread started and suspended.
  if (!monitor.Start(true)) {
    ReportMessage(DeviceErrorText(kSystemError, kErrOperatingSystem), kErrorBox);
    return false;
  }
  SetProcessPriorityClass(ProcessPriorityClass::High);
  SetCurrentThreadPriority(ThreadPriority::Normal);
  // Checked with examineHigh false: only the low byte of the sample-interval status can fail it.
  if (!ModeStatusGood(device.SetSampleInterval(sampleInterval), false)) return false;
  if (!ModeStatusGood(device.EnterMonitorMode(), true)) return false;
  device.SetMonitoring(true);
  monitor.Resume();
  return true;
}

bool EndLiveMonitoring(LiveDevice& device, MonitorThread& monitor, uint32_t timeoutMs) {
  // Monitoring is cleared first, so a pass that runs before the stop takes effect no longer takes
  // the depth-report branch.
  device.SetMonitoring(false);
  const bool ended = monitor.Stop(timeoutMs);
  device.EndMonitoring();
  return ended;
}

}  // namespace qv
