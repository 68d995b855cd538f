// A chart recorder in front of another (the port's, as a view makes it) that
// passes on every call every chart kind's recorder takes; a test's recorder
// derives from it, adds the calls of its chart kind and looks at, or changes,
// what it passes on.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "logview/chart_recorder.h"

namespace qvtest {

template <class Recorder>
class PassOnRecorder : public Recorder {
 public:
  explicit PassOnRecorder(std::unique_ptr<Recorder> port) : port_(std::move(port)) {}
  void SendPrintrexStart() override { port_->SendPrintrexStart(); }
  int LineFeed(int n) override { return port_->LineFeed(n); }
  bool WaitsForPort() const override { return port_->WaitsForPort(); }
  void SetStartDepth(int d) override { port_->SetStartDepth(d); }
  void AdvanceToDepth() override { port_->AdvanceToDepth(); }
  void FinishPlot() override { port_->FinishPlot(); }
  void EjectToFormMark() override { port_->EjectToFormMark(); }
  void BuildGridTemplate() override { port_->BuildGridTemplate(); }
  void SetTrackScales(const TrackScaleTable& table) override { port_->SetTrackScales(table); }
  void ClearInscriptions() override { port_->ClearInscriptions(); }
  void SetScaleRange(int n, const std::string& l, const std::string& r) override { port_->SetScaleRange(n, l, r); }
  void SetCurveStyle(int n, int style) override { port_->SetCurveStyle(n, style); }
  void PrintLogHeading(const qv::logview::ChartLogTexts& t) override { port_->PrintLogHeading(t); }
  void PrintRemarks(const qv::logview::ChartLogTexts& t) override { port_->PrintRemarks(t); }
  void PrintTrailerText(const qv::logview::ChartLogTexts& t) override { port_->PrintTrailerText(t); }
  // The gap's mark comes through the recorder it is handed to.
  void MarkGap(const std::function<void()>& mark, int lines) override { port_->MarkGap(mark, lines); }

 protected:
  Recorder& Port() { return *port_; }
  // Lets the port's recorder go (before what the test shares learns so).
  void ReleasePort() { port_.reset(); }

 private:
  std::unique_ptr<Recorder> port_;
};

}  // namespace qvtest
