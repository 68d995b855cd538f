// A user-function library loaded and called from a thread of its own, for a
// caller that must never wait for user code (a dialog on the GUI thread).
// The caller hands over a load or a call and goes on at once; the answer comes
// back through the callback it gave, run on the worker thread, which the
// caller posts to wherever it needs it. Once the worker is destroyed no
// callback runs any more, and destroying it never waits: a call still in its
// host ends there on its own (within the hang limit) and the host with it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/sync/sync.h"
#include "userfunc/user_function_library.h"

namespace qv {

class UserFunctionWorker {
 public:
  using Values = std::array<double, kUserFunctionOutputs>;
  // Whether the library was accepted, and what the user is to be told when it
  // was refused ("Could not load user process file!" and what the check found).
  using LoadDone = std::function<void(bool accepted, const std::string& refusal)>;
  // One call's answer: the ticket Call gave, whether the function ran, its
  // outputs, and the user's message when its host failed in this call.
  struct Answer {
    std::uint64_t ticket = 0;
    bool ran = false;
    Values out{};
    std::string failure;
  };
  using CallDone = std::function<void(const Answer&)>;

  UserFunctionWorker();
  ~UserFunctionWorker();
  UserFunctionWorker(const UserFunctionWorker&) = delete;
  UserFunctionWorker& operator=(const UserFunctionWorker&) = delete;

  // Frees the library loaded so far, then loads PATH for CALLER (nothing
  // for an empty path) and calls its Init when it exports one. The user is
  // not told of a refusal here: DONE gets the text.
  void Load(std::string path, UserFunctionCaller caller, LoadDone done);
  // UserFunction(IN, OUT) with OUT zeroed first, after every load and call
  // handed over before it. A call not yet begun is replaced by a newer one
  // (only the newest answer counts for a caller that asks as the user moves
  // a control); the ticket tells the answers apart.
  std::uint64_t Call(const Values& in, CallDone done);
  // Whether the worker has nothing left to do (tests).
  bool Idle() const;

 private:
  struct Shared;
  void Post(bool call, std::function<void(Shared&)> run);
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<Thread> thread_;  // started with the first job
};

}  // namespace qv
