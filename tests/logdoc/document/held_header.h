// A header that reaches the disk late, as a busy machine can have it: while a
// REC over an old log runs, a commit of its header made by any thread but the
// one that started the recording, REC's file worker and the recording's own
// writer waits (at most the safety bound) before its rename. The step that
// puts the decision to drop the old log on the disk reads the header as the
// disk then has it. The steps are those of the file fault hook; the hook set
// here fails none, logs every step in the folder, and kills the process at a
// step when asked (the kill tests' children).
#pragma once

#include <fnmatch.h>
#include <pthread.h>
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
      if (step == "open" && ::fnmatch(decision.c_str(), path.c_str(), 0) == 0) {
        std::ifstream in(hed, std::ios::binary);
        atDecision.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      if (step == "rename" && path == hed && !OfTheRecordingsOrder())
        cv.wait_for(lock, std::chrono::seconds(20), [this] { return released; });
    }
    // The thread that started the recording, the worker that makes REC's
    // files for it, and the recording's writer (which writes the header that
    // places the first records before it appends them) write in the
    // recording's own order; every other header write may come late.
    bool OfTheRecordingsOrder() const {
      char name[16] = {};
      if (std::this_thread::get_id() == starter || ::pthread_getname_np(::pthread_self(), name, sizeof name) != 0)
        return true;
      const std::string_view n(name);
      return n == "log writer" || n == "log files";
    }
    std::string folder, hed, decision, killStep, killPattern;
    int killAt = 0;
    std::atomic<int> killSeen{0};
    std::thread::id starter;
    mutable std::mutex m;
    std::condition_variable cv;
    bool released = false;
    std::string atDecision;
    std::vector<std::pair<std::string, std::string>> steps;
  };
  std::shared_ptr<State> state_;
};

}  // namespace qvtest
