// The chart recorder's parallel port. LPTn is /dev/lp(n-1) unless win.ini
// [ParallelDevices] names another path for it (a capture file or a FIFO for a
// look at what was sent). A device is opened non-blocking and never created;
// only a named path outside /dev may be created, as a capture file, and each
// opening appends to it, as the paper of a recorder goes on. A write
// sends every byte before a deadline or fails: a short write, a passed
// deadline or a reader that went away is a failure, never a success. A
// thread that may wait longer for a port that takes nothing (paper out, a
// cable pulled and put back) says so with a ParallelStallWait.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

constexpr uint32_t kParallelWriteTimeoutMs = 3000;

// The deadline of one write; tests shorten it. 0 restores the default.
void SetParallelWriteTimeoutMs(uint32_t ms);
uint32_t ParallelWriteTimeoutMs();

// What the port writes of one thread took, read from any thread: the bytes
// of every write that went whole, and a cancel that fails every write of
// that thread from then on, at once or at its next deadline (the program
// ends).
struct ParallelTally {
  std::atomic<std::uint64_t> sent{0};
  std::atomic<bool> cancelled{false};
};

// While alive, lets writes on the constructing thread wait past their
// deadline for a port that takes nothing: each time the deadline passes,
// KEEPWAITING is asked with how long the recorder on that port has taken no
// data (in ms, whoever sent it), and the write waits one more deadline while
// it answers true. An opening of LPTn that waits for the writers ahead of it
// (OpenParallelPort) waits the same way. A port that fails or went away
// fails the write at once all the same. Scopes nest; the innermost answers.
// TALLY, when given, counts what the thread's writes took and may cancel
// them.
class ParallelStallWait {
 public:
  explicit ParallelStallWait(std::function<bool(std::uint32_t idleMs)> keepWaiting,
                             std::shared_ptr<ParallelTally> tally = nullptr);
  ~ParallelStallWait();
  ParallelStallWait(const ParallelStallWait&) = delete;
  ParallelStallWait& operator=(const ParallelStallWait&) = delete;

 private:
  std::function<bool(std::uint32_t)> keepWaiting_;
  std::shared_ptr<ParallelTally> tally_;
  const ParallelStallWait* outer_;
  friend bool ParallelStallGoesOn(std::uint32_t idleMs);
  friend ParallelTally* CurrentParallelTally();
};
// Whether the calling thread's write waits on past a passed deadline, the
// port having taken no data for IDLEMS (asks the innermost
// ParallelStallWait; false without one, or once its tally is cancelled).
bool ParallelStallGoesOn(std::uint32_t idleMs);
// The innermost ParallelStallWait's tally of the calling thread (null
// without one).
ParallelTally* CurrentParallelTally();

class ParallelPort {
 public:
  virtual ~ParallelPort() = default;
  // Sends all N bytes within the write deadline; false otherwise.
  virtual bool Write(const uint8_t* data, size_t n) = 0;
};

// The path of LPTn and whether it may be created (a named capture file).
struct ParallelDevice {
  std::string path;
  bool mayCreate = false;
};
ParallelDevice ParallelDevicePath(int lpt);

// Opens PATH for writing without blocking; null on failure with the reason
// in ERROR. A FIFO without a reader does not open.
std::unique_ptr<ParallelPort> OpenParallelPath(const std::string& path, bool mayCreate, std::string* error = nullptr);
// Opens LPTn (through the opener installed by tests, when there is one).
// One port at a time holds LPTn, from its opening until it goes, so that
// what two writers send (two charts) never meets on the paper; writers
// waiting for it get it in the order they asked. Opening LPTn while another
// port holds it (a chart whose end still goes out) waits for it at most one
// write deadline, and fails after it, or as a ParallelStallWait says.
std::unique_ptr<ParallelPort> OpenParallelPort(int lpt, std::string* error = nullptr);

// A place in the line of writers for LPTn, taken when a writer is made and
// used when it first writes, so that a writer made while an earlier one
// still holds the port (a chart made while the chart before it still goes
// out) waits on its own thread, in its turn, not where it is made. Leaves
// the line when it goes unused.
class ParallelPortTurn {
 public:
  ParallelPortTurn() = default;
  explicit ParallelPortTurn(int lpt);
  ~ParallelPortTurn();
  ParallelPortTurn(ParallelPortTurn&& other) noexcept;
  ParallelPortTurn& operator=(ParallelPortTurn&& other) noexcept;
  ParallelPortTurn(const ParallelPortTurn&) = delete;
  ParallelPortTurn& operator=(const ParallelPortTurn&) = delete;

  bool Taken() const { return ticket_ != 0; }
  int Lpt() const { return lpt_; }
  // No writer holds the port and none is ahead of this one.
  bool Now() const;
  // Opens the port at this turn: waits for the writers ahead of it (as
  // OpenParallelPort waits) and gives up the place either way.
  std::unique_ptr<ParallelPort> Open(std::string* error = nullptr);

 private:
  void Leave();
  int lpt_ = 0;
  std::uint64_t ticket_ = 0;
};

// Whether a writer holds an LPT port or waits in its line (one made whose
// port opens with its first write): a test that reads the port waits for
// every writer to have let it go before it takes the paper as whole.
bool AnyParallelPortInUse();

// Tests put a port of their own in place of the device; null restores it.
using ParallelPortOpener = std::function<std::unique_ptr<ParallelPort>(int lpt)>;
ParallelPortOpener SetParallelPortOpener(ParallelPortOpener opener);

}  // namespace qv
