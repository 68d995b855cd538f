// A user-function library for one caller, run in a host process of its own
// (quorva-ufhost): the program never runs user code, and its GUI thread never
// waits for it with the window frozen (a load or a call made there runs on a
// thread of its own while the GUI thread's event loop turns without user
// input, at most as long as the call may take). Every caller loads
// through this one class: the exports each kind of caller requires, the
// refusal and its message, and what becomes of a library that crashes, ends
// its process or never returns are decided here.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// in: channels 1..12, TIME in ms, DEPTH in thousandths of the depth unit and
// two more values that are always 0; out: room for 16 values.
using UserFunctionEntry = void (*)(double* in, double* out);

// Every caller passes 16 inputs (unused ones 0) and room for 16 outputs, so a
// library never reads or writes past what a caller gave it.
inline constexpr int kUserFunctionInputs = 16;
inline constexpr int kUserFunctionOutputs = 16;
inline constexpr int kUserInputTime = 12;
inline constexpr int kUserInputDepth = 13;

// "Could not load user process file!"
inline constexpr unsigned kStrUserProcessRefused = 32199;
// "The user function %s %s. ..." (which function, what it did)
inline constexpr unsigned kStrUserFunctionFailed = 36421;

// Who loads the library; it decides which exports are required.
enum class UserFunctionCaller {
  kChannelDocument,  // six- and twelve-channel logs: UserFunction; Init when present
  kSonicDocument,    // UserFunction and InitWaveforms; Init when present
  kFlowmeter,        // UserFunction; Init when present
  kLasExport,        // UserFunction and Init; InitWaveforms when present
};

namespace qv {
class UserFunctionHost;  // the host process of one loaded library
}

// One entry point of a loaded library: false when the library does not export
// it (or was refused). A call goes to the host and waits for it at most the
// hang limit; once the host has failed, a call does nothing and every output
// holds no value (NaN).
class UserFunctionCall {
 public:
  explicit operator bool() const { return host_ != nullptr; }
  bool operator==(std::nullptr_t) const { return host_ == nullptr; }

 protected:
  friend class UserFunctionLibrary;
  std::shared_ptr<qv::UserFunctionHost> host_;
};

struct UserFunctionEntryCall : UserFunctionCall {
  // One row: 16 inputs, 16 outputs. True when the function ran.
  bool operator()(double* in, double* out) const;
};
struct UserInitCall : UserFunctionCall {
  bool operator()() const;
};
// The caller's waveform buffers (null for a waveform it does not have) and
// their length: the host hands the library a buffer of its own for each
// buffer given, refilled from the caller's before every call of
// UserFunction, and a null pointer for each one not given.
struct UserInitWaveformsCall : UserFunctionCall {
  bool operator()(const std::int16_t* w1, const std::int16_t* w2, const std::int16_t* w3, const std::int16_t* w4,
                  int points) const;
};

class UserFunctionLibrary {
 public:
  UserFunctionLibrary() = default;
  ~UserFunctionLibrary() { Unload(); }
  UserFunctionLibrary(const UserFunctionLibrary&) = delete;
  UserFunctionLibrary& operator=(const UserFunctionLibrary&) = delete;

  // Loads the library at PATH (made absolute, so the loader never searches
  // for it) in a host process and looks up the caller's entry points. The
  // library is accepted when it passed its check in a process of its own
  // (user_function_check.h, once per file and run), loaded in its host, and
  // exports as functions what CALLER requires; a refused library's host is
  // ended at once and leaves no entry point. The documents and the flowmeter
  // are told "Could not load user process file!" and what the check found;
  // the LAS export is not (its dialog reports the failed export), nor a
  // caller that loads off the GUI thread and tells the user itself (TELL
  // false; RefusalText gives what it tells).
  bool Load(const std::string& path, UserFunctionCaller caller, bool tell = true);
  // "Could not load user process file!" and why the last Load refused.
  std::string RefusalText() const;
  // Ends the host (any thread still in a call gets no values).
  void Unload();
  bool Loaded() const { return host_ != nullptr; }
  // Why the last Load refused the library: what its check found, else why
  // its host could not load it.
  const std::string& Error() const { return refusal_; }
  const std::string& Path() const { return path_; }

  // ROWS rows of 16 inputs at IN, 16 outputs each into OUT, in one exchange
  // with the host (for callers that have many rows at hand). CHAINED: each
  // row after the first starts with the outputs beyond the first twelve that
  // the row before it left, as consecutive calls on one output array would.
  bool CallRows(const double* in, double* out, std::size_t rows, bool chained = false) const;
  // Whether the host failed (crashed, ended, did not return).
  bool Failed() const;
  // Once after the host failed: "The user function NAME crashed ..." for the
  // user; empty otherwise, and ever after.
  std::string TakeFailureMessage();
  // Called on the thread that found the host failed, once (the log wakes its
  // display pump with it, which tells the user on the GUI thread).
  void SetFailureHandler(std::function<void()> handler);

  UserFunctionEntryCall userFunction;
  UserInitCall init;
  UserInitWaveformsCall initWaveforms;

 private:
  std::string path_;
  std::string refusal_;
  std::shared_ptr<qv::UserFunctionHost> host_;
};

// Whether a library of this process (any caller) holds the file at PATH
// loaded; a build must not replace such a file under its user.
bool UserFunctionLibraryInUse(const std::string& path);

namespace qv {
// The host program: the one set here, else quorva-ufhost beside this
// program's executable.
std::string UserFunctionHostPath();
void SetUserFunctionHostPath(std::string path);
// How long a call may take before its host is ended as hung (3 s; tests
// shorten it; 0 restores it).
void SetUserFunctionHangLimit(unsigned ms);
unsigned UserFunctionHangLimit();
// Exchanges with a host, checks and host starts made on the GUI thread itself
// since the program started (tests: every one is handed to a thread of its
// own while the GUI thread's event loop turns, so this stays 0).
unsigned UserFunctionExchangesOnGuiThread();
}  // namespace qv
