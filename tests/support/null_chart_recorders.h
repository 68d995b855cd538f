// Chart recorders that take every call and put nothing on paper: a test's
// recorder overrides only the calls it watches.
#pragma once

#include <cstdint>
#include <string>

#include "logview/chart_recorder.h"
#include "tools/waveform/waveform_chart.h"

namespace qvtest {

// Each call it takes is dropped; only LineFeed answers, and it answers COUNT, as if every line
// asked for was fed.
class NullCurveRecorder : public qv::logview::CurveChartRecorder {
 public:
  void SendPrintrexStart() override {}
  // LineFeed(3) gives 3, so a caller that checks the lines fed against those asked for sees no
  // shortfall.
  int LineFeed(int count) override { return count; }
  void SetStartDepth(int) override {}
  void AdvanceToDepth() override {}
  void PrintPlotTrackHeader(InscriptionList*, bool) override {}
  // The row's values are never read, so the pointer, count and flag may be anything.
  void PlotCurveRow(const int*, int, int, bool) override {}
  void FinishPlot() override {}
  void RepeatPlotTrackHeader() override {}
  void EjectToFormMark() override {}
  void BuildGridTemplate() override {}
  void ClearInscriptions() override {}
  void SetScaleEnd(int, int, const std::string&) override {}
  void SetScaleRange(int, const std::string&, const std::string&) override {}
  void SetCurveStyle(int, int) override {}
  void PrintLogHeading(const qv::logview::ChartLogTexts&) override {}
  void PrintRemarks(const qv::logview::ChartLogTexts&) override {}
  void PrintTrailerText(const qv::logview::ChartLogTexts&) override {}
};

// The waveform counterpart: the same do-nothing calls, with the Cbl track header and row in place
// of the curve ones and no SetScaleEnd.
class NullWaveformRecorder : public qv::waveform::WaveformRecorder {
 public:
  void SendPrintrexStart() override {}
  // Reports every line fed, as the curve recorder's LineFeed does.
  int LineFeed(int count) override { return count; }
  void SetStartDepth(int) override {}
  void AdvanceToDepth() override {}
  void PrintCblTrackHeader(InscriptionList*) override {}
  // Neither the byte row nor the double array is read, whatever the count says.
  void PrintCblRow(const std::uint8_t*, const double*, int, bool) override {}
  void FinishPlot() override {}
  void RepeatCblTrackHeader() override {}
  void EjectToFormMark() override {}
  void BuildGridTemplate() override {}
  void ClearInscriptions() override {}
  void SetScaleRange(int, const std::string&, const std::string&) override {}
  void SetCurveStyle(int, int) override {}
  void PrintLogHeading(const qv::logview::ChartLogTexts&) override {}
  void PrintRemarks(const qv::logview::ChartLogTexts&) override {}
  void PrintTrailerText(const qv::logview::ChartLogTexts&) override {}
};

}  // namespace qvtest
