// The user-interface thread waiting for a log's disk (a writer's last
// records, a header on a worker, the files of a REC): it never freezes for a
// disk that takes long or hangs. Each Turn() turns its event loop (paints,
// timers and posted calls run; user input waits until the wait is over), and
// once the wait has lasted half a second the sonde bar's message line says
// what it waits for, with the seconds waited, until the wait ends. It is a
// plain wait for the disk, not a join of a worker that may ask something: a
// worker's question asked meanwhile is posted like any call and asked in a
// turn, never answered with its default.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/sync/sync.h"

namespace qv {

class DiskWait {
 public:
  // A wait for the disk of FILE (the file written or made there). WAITING,
  // when given, counts the waits under way (the caller's display waits too).
  explicit DiskWait(std::string file, int* waiting = nullptr);
  ~DiskWait();
  DiskWait(const DiskWait&) = delete;
  DiskWait& operator=(const DiskWait&) = delete;

  // One turn of the event loop, and the message line brought up to date.
  void Turn();
  // Turns until DONE, asked every slice (it may itself wait that long),
  // answers true: true then, false once LIMITMS have passed.
  bool Until(const std::function<bool(std::chrono::milliseconds slice)>& done, std::uint32_t limitMs);
  // How long a slice of a wait lasts between two turns.
  static constexpr std::chrono::milliseconds kSlice{20};

 private:
  std::string file_;
  int* waiting_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  unsigned shownSeconds_ = 0;
  bool shown_ = false;
  GuiTurnScope turning_;
};

// A step of a log's files (removes, renames, writes, folder flushes) run on
// a worker of its own, while the user-interface thread waits for it as a
// DiskWait for FILE does (WAITING as there), at most LIMITMS (none: not
// waited for at all).
struct DiskWork {
  bool started = false;  // false: no thread could be started, nothing ran
  bool ended = false;    // the step ended within the wait
  // The worker still at its step once the wait is over (a disk that does not
  // answer): the caller keeps it until it ends; it is never asked to stop.
  std::unique_ptr<Thread> left;
};
DiskWork RunDiskWork(std::function<void()> step, const char* name, const std::string& file, int* waiting,
                     std::uint32_t limitMs);

}  // namespace qv
