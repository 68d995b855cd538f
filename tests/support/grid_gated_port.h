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
#include "tests/support/recorder_gate.h"

namespace qvtest {

struct PortGrid {
  RecorderGate gate;
  // Grids built; relaxed, so that the test reading it orders nothing with
  // the worker (as the view's own threads are not ordered with it).
  std::atomic<int> built{0};
  std::atomic<bool> gone{false};  // the worker has let the recorder go
};

// What every chart kind's recorder takes alike; a chart kind's gated
// recorder adds its own rows and track headers.
template <class Recorder>
class GridGatedPort : public Recorder {
 public:
  GridGatedPort(std::shared_ptr<PortGrid> grid, std::unique_ptr<Recorder> port)
      : grid_(std::move(grid)), port_(std::move(port)) {}
  ~GridGatedPort() override {
    port_.reset();
    grid_->gone = true;
  }
  void BuildGridTemplate() override {
    grid_->gate.Pass();
    port_->BuildGridTemplate();
    grid_->built.fetch_add(1, std::memory_order_relaxed);
  }
  void SetTrackScales(const TrackScaleTable& table) override { port_->SetTrackScales(table); }
  void SendPrintrexStart() override { port_->SendPrintrexStart(); }
  int LineFeed(int n) override { return port_->LineFeed(n); }
  bool WaitsForPort() const override { return port_->WaitsForPort(); }
  void SetStartDepth(int d) override { port_->SetStartDepth(d); }
  void AdvanceToDepth() override { port_->AdvanceToDepth(); }
  void FinishPlot() override { port_->FinishPlot(); }
  void EjectToFormMark() override { port_->EjectToFormMark(); }
  void ClearInscriptions() override { port_->ClearInscriptions(); }
  void SetScaleRange(int n, const std::string& l, const std::string& r) override { port_->SetScaleRange(n, l, r); }
  void SetCurveStyle(int n, int style) override { port_->SetCurveStyle(n, style); }
  void PrintLogHeading(const qv::logview::ChartLogTexts& t) override { port_->PrintLogHeading(t); }
  void PrintRemarks(const qv::logview::ChartLogTexts& t) override { port_->PrintRemarks(t); }
  void PrintTrailerText(const qv::logview::ChartLogTexts& t) override { port_->PrintTrailerText(t); }

 protected:
  Recorder& Port() { return *port_; }

 private:
  std::shared_ptr<PortGrid> grid_;
  std::unique_ptr<Recorder> port_;
};

}  // namespace qvtest
