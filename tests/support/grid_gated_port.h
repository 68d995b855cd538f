// The chart recorder on the port, as a view makes it, whose grid waits at a
// gate before it is built (a port that takes nothing has the worker wait
// there). What it shares with the test lives as long as the worker: a worker
// left to end on its own may outlive the view and the test.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include "logview/chart_recorder.h"
#include "tests/support/pass_on_recorder.h"
#include "tests/support/recorder_gate.h"

namespace qvtest {

struct PortGrid {
  RecorderGate gate;
  // Grids built; relaxed, so that the test reading it orders nothing with
  // the worker (as the view's own threads are not ordered with it).
  std::atomic<int> built{0};
  std::atomic<bool> gone{false};  // the worker has let the recorder go
};

// A chart kind's gated recorder adds its own rows and track headers.
template <class Recorder>
class GridGatedPort : public PassOnRecorder<Recorder> {
 public:
  GridGatedPort(std::shared_ptr<PortGrid> grid, std::unique_ptr<Recorder> port)
      : PassOnRecorder<Recorder>(std::move(port)), grid_(std::move(grid)) {}
  ~GridGatedPort() override {
    this->ReleasePort();
    grid_->gone = true;
  }
  void BuildGridTemplate() override {
    grid_->gate.Pass();
    PassOnRecorder<Recorder>::BuildGridTemplate();
    grid_->built.fetch_add(1, std::memory_order_relaxed);
  }

 protected:
  using PassOnRecorder<Recorder>::Port;

 private:
  std::shared_ptr<PortGrid> grid_;
};

}  // namespace qvtest
