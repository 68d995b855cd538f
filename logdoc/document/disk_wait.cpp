/*
 * Keeps the user-interface thread responsive while a log's disk work runs. A DiskWait adds one to
 * the caller's counter for its whole life. Each Turn pumps GUI events, and from half a second on
 * it writes the file and the whole seconds waited to the sonde message line. Until repeats done,
 * then a turn, until done answers true or the limit passes. RunDiskWork runs a step on a new
 * Thread and waits for it through a DiskWait that joins it each slice. A thread still running
 * after the wait is returned in left.
 */
#include "logdoc/document/disk_wait.h"

#include <utility>

#include "core/device_services.h"
#include "logdoc/document/strings.h"
#include "platform/text/cnum.h"
#include "platform/text/strings.h"

namespace qv {
namespace {

// The user hears of a wait within a second: a disk that answers within this
// never shows one.
constexpr std::chrono::milliseconds kShowAfter{500};

}  // namespace

DiskWait::DiskWait(std::string file, int* waiting) : file_(std::move(file)), waiting_(waiting) {
  if (waiting_) ++*waiting_;
}

DiskWait::~DiskWait() {
  // The line is cleared only if this wait wrote it, so a short wait leaves another message
  // untouched.
  if (shown_) ReportMessage(std::string(), kSondeMessageLine);
  if (waiting_) --*waiting_;
}

void DiskWait::Turn() {
  PumpGuiEvents();
  const auto waited = std::chrono::steady_clock::now() - start_;
  if (waited < kShowAfter) return;
  const auto seconds = static_cast<unsigned>(std::chrono::duration_cast<std::chrono::seconds>(waited).count());
  // The message is rewritten only when the whole second changes: at 1.2 s and 1.7 s both read 1,
  // so it is written once.
  if (shown_ && seconds == shownSeconds_) return;
  shown_ = true;
  shownSeconds_ = seconds;
  ReportMessage(MarkFileNames(FormatC(LoadString(kStrWaitingForDisk).c_str(), file_.c_str(), seconds)),
                kSondeMessageLine);
}

bool DiskWait::Until(const std::function<bool(std::chrono::milliseconds)>& done, std::uint32_t limitMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    // Done is asked before the limit is checked, so even a limit of 0 asks it once, and a step
    // ending at the limit still counts as ended.
    if (done(kSlice)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    Turn();
  }
}

DiskWork RunDiskWork(std::function<void()> step, const char* name, const std::string& file, int* waiting,
                     std::uint32_t limitMs) {
  DiskWork work;
  auto worker = std::make_unique<Thread>();
  work.started = worker->Start(
      [step = std::move(step)](Event&) {
        step();
        return 0;
      },
      false, ThreadPriority::Normal, name);
  if (!work.started) return work;
  // With a limit of 0 nothing waits: ended stays false and the running worker goes to left.
  if (limitMs > 0) {
    DiskWait wait(file, waiting);
    Thread& running = *worker;
    work.ended = wait.Until(
        [&running](std::chrono::milliseconds slice) { return running.Join(static_cast<std::uint32_t>(slice.count())); },
        limitMs);
  }
  if (!work.ended) {
    worker->SetEndLimit(0);
    work.left = std::move(worker);
  }
  return work;
}

}  // namespace qv
