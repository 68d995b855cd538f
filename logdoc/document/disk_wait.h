// The user-interface thread waiting for a log's disk (a writer's last
// records, a header on a worker, the files of a REC): it never freezes for a
// disk that takes long or hangs. Each Turn() turns its event loop (paints,
// timers and posted calls run; user input and workers' questions wait until
// the wait is over), and once the wait has lasted half a second the sonde
// bar's message line says what it waits for, with the seconds waited, until
// the wait ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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
  GuiWaitScope noQuestions_;
  GuiTurnScope turning_;
};

}  // namespace qv
