// A header that reaches the disk late, as a busy machine can have it: while a
// REC over an old log runs, a commit of its header made by any thread but the
// one that started the recording and the recording's own writer waits (at
// most the safety bound) before its rename. The step that puts the decision
// to drop the old log on the disk reads the header as the disk then has it.
// The steps are those of the file fault hook; the hook set here fails none,
// logs every step in the folder, and kills the process at a step when asked
// (the kill tests' children).
#pragma once

#include <fnmatch.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/files/atomic_file.h"

namespace qvtest {

class HeaderHeldOffTheWriter {
 public:
  // The recording of the log LIVE in FOLDER, started on this thread. Kills the
  // process at the N-th step KILLSTEP on a path matching KILLPATTERN
  // (fnmatch), when given.
  explicit HeaderHeldOffTheWriter(const std::string& folder, std::string killStep = {}, std::string killPattern = {},
                                  int n = 0)
      : state_(std::make_shared<State>()) {
    state_->folder = folder;
    state_->data = folder + "/LIVE.";
    state_->hed = folder + "/LIVE.hed";
    state_->decision = folder + "/.qvstage-rec-*/kept";
    state_->starter = std::this_thread::get_id();
    state_->killStep = std::move(killStep);
    state_->killPattern = std::move(killPattern);
    state_->killAt = n;
    qv::SetFileFaultHook([state = state_](std::string_view step, const std::string& path) {
      state->Step(step, path);
      return false;
    });
  }
  ~HeaderHeldOffTheWriter() {
    qv::SetFileFaultHook(nullptr);
    std::lock_guard<std::mutex> lock(state_->m);
    state_->released = true;
    state_->cv.notify_all();
  }
  // The header file as the disk had it when the decision was made; empty
  // before.
  std::string HeaderAtDecision() const {
    std::lock_guard<std::mutex> lock(state_->m);
    return state_->atDecision;
  }
  // Every file step in the folder so far, in order.
  std::vector<std::pair<std::string, std::string>> Steps() const {
    std::lock_guard<std::mutex> lock(state_->m);
    return state_->steps;
  }

 private:
  struct State {
    void Step(std::string_view step, const std::string& path) {
      if (!killStep.empty() && step == killStep && ::fnmatch(killPattern.c_str(), path.c_str(), 0) == 0 &&
          ++killSeen == killAt)
        ::raise(SIGKILL);
      std::unique_lock<std::mutex> lock(m);
      if (path.rfind(folder, 0) == 0) steps.emplace_back(std::string(step), path);
      const auto self = std::this_thread::get_id();
      // The recording's writer is the thread that appends its records.
      if (step == "append" && path.rfind(data, 0) == 0) writer = self;
      if (step == "open" && ::fnmatch(decision.c_str(), path.c_str(), 0) == 0) {
        std::ifstream in(hed, std::ios::binary);
        atDecision.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      if (step == "rename" && path == hed && self != starter && self != writer)
        cv.wait_for(lock, std::chrono::seconds(20), [this] { return released; });
    }
    std::string folder, data, hed, decision, killStep, killPattern;
    int killAt = 0;
    std::atomic<int> killSeen{0};
    std::thread::id starter, writer;
    mutable std::mutex m;
    std::condition_variable cv;
    bool released = false;
    std::string atDecision;
    std::vector<std::pair<std::string, std::string>> steps;
  };
  std::shared_ptr<State> state_;
};

}  // namespace qvtest
