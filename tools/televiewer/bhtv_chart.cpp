/*
 * Builds the televiewer chart recorders: an adapter that passes each interface call straight to a
 * CGulton, and a file-scope factory slot that tests can fill. MakeTeleviewerRecorder asks the slot
 * and passes the port recorder as its fallback. MakePortTeleviewerRecorder skips the slot and
 * always builds the CGulton adapter.
 */
#include "tools/televiewer/bhtv_chart.h"

#include <mutex>

#include "logview/chart_recorder.h"
#include "print/recorder/gulton.h"

namespace qv {

namespace {

class GultonTeleviewerChart final : public TeleviewerChartRecorder {
 public:
  // The model is narrowed to a byte, so a model outside 0 to 255 wraps. The vertical kind is
  // passed on unchanged.
  explicit GultonTeleviewerChart(const TeleviewerChartArgs& a)
      : g_(static_cast<uint8_t>(a.model), kPrintTeleviewer, a.verticalKind, nullptr, 1, 0, 1) {}
  void SendPrintrexStart() override { g_.SendPrintrexStart(); }
  int LineFeed(int count) override { return g_.LineFeed(count); }
  bool WaitsForPort() const override { return g_.WaitsForPort(); }
  // The start depth goes to CGulton as its log depth, in the same units.
  void SetStartDepth(int depth) override { g_.SetLogDepth(depth); }
  void PrintTeleviewerRows(const TeleviewerImageRow* rows, int count, int flags) override {
    g_.PrintTeleviewerRows(rows, count, flags);
  }
  void PrintTeleviewerHeader() override { g_.PrintTeleviewerHeader(); }
  void PrintTeleviewerFooter() override { g_.PrintTeleviewerFooter(); }
  // The log's blocks are drawn by the shared chart helpers on the same CGulton, so they share its
  // port and paper position.
  void PrintLogHeading(const qv::logview::ChartLogTexts& t) override { qv::logview::PrintHeadingBlock(g_, t); }
  void PrintRemarks(const qv::logview::ChartLogTexts& t) override { qv::logview::PrintRemarksBlock(g_, t); }
  void PrintTrailerText(const qv::logview::ChartLogTexts& t) override { qv::logview::PrintTrailerBlock(g_, t); }
  void EjectToFormMark() override { g_.EjectToFormMark(); }

 private:
  CGulton g_;
};

// One slot for the whole program. Every televiewer view's recorder comes from it.
qv::logview::RecorderFactorySlot<TeleviewerChartRecorder, TeleviewerChartArgs> slot;

}  // namespace

TeleviewerRecorderFactory SetTeleviewerRecorderFactory(TeleviewerRecorderFactory f) {
  return slot.Set(std::move(f));
}

std::unique_ptr<TeleviewerChartRecorder> MakePortTeleviewerRecorder(const TeleviewerChartArgs& args) {
  return std::make_unique<GultonTeleviewerChart>(args);
}

std::unique_ptr<TeleviewerChartRecorder> MakeTeleviewerRecorder(const TeleviewerChartArgs& args) {
  return slot.Make(args, MakePortTeleviewerRecorder);
}

}  // namespace qv
