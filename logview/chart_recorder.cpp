// The chart recorder behind the log views: the real one on the parallel
// port, the slot tests put a fake recorder in, the heading, remarks and
// trailer blocks of a chart, and how a curve value becomes a chart position.
#include "logview/chart_recorder.h"

#include <QObject>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "core/paper_scale.h"
#include "logview/model/document.h"
#include "logview/strings.h"
#include "platform/docview/gui_thread.h"
#include "platform/text/cnum.h"
#include "platform/text/strings.h"
#include "print/ui/printer_error.h"

using namespace qv::logview;

namespace {

// The chart recorder on the parallel port.
class GultonChart final : public CurveChartRecorder {
 public:
  explicit GultonChart(const ChartRecorderArgs& a)
      : g_(static_cast<uint8_t>(a.model), a.printType, a.verticalKind, a.trackScales, a.scale, a.mode, a.upward) {}
  void SendPrintrexStart() override { g_.SendPrintrexStart(); }
  int LineFeed(int count) override { return g_.LineFeed(count); }
  bool WaitsForPort() const override { return g_.WaitsForPort(); }
  void SetStartDepth(int depth) override { g_.SetLogDepth(depth); }
  void AdvanceToDepth() override { g_.AdvanceToDepth(); }
  void PrintPlotTrackHeader(InscriptionList* list, bool print) override { g_.PrintPlotTrackHeader(list, print); }
  void PlotCurveRow(const int* values, int count, int tickRow, bool final) override {
    g_.PlotCurveRow(values, count, tickRow, final);
  }
  void FinishPlot() override { g_.FinishPlot(); }
  void RepeatPlotTrackHeader() override { g_.RepeatPlotTrackHeader(); }
  void EjectToFormMark() override { g_.EjectToFormMark(); }
  void BuildGridTemplate() override { g_.BuildGridTemplate(); }
  void SetTrackScales(const TrackScaleTable& table) override { g_.SetTrackScales(table); }
  void ClearInscriptions() override { g_.Inscriptions().clear(); }
  void SetScaleEnd(int n, int kind, const std::string& text) override { g_.SetScaleEnd(n, kind, text); }
  void SetScaleRange(int n, const std::string& l, const std::string& r) override { g_.SetScaleRange(n, l, r); }
  void SetCurveStyle(int n, int style) override { g_.SetCurveStyle(n, style); }
  void PrintLogHeading(const ChartLogTexts& t) override { PrintHeadingBlock(g_, t); }
  void PrintRemarks(const ChartLogTexts& t) override { PrintRemarksBlock(g_, t); }
  void PrintTrailerText(const ChartLogTexts& t) override { PrintTrailerBlock(g_, t); }
  void MarkGap(const std::function<void()>& mark, int lines) override { MarkPaperGap(g_, mark, lines); }

 private:
  CGulton g_;
};

RecorderFactorySlot<CurveChartRecorder, ChartRecorderArgs>& Slot() {
  static RecorderFactorySlot<CurveChartRecorder, ChartRecorderArgs> slot;
  return slot;
}

}  // namespace

namespace qv::logview {

ChartRecorderFactory SetChartRecorderFactory(ChartRecorderFactory factory) {
  return Slot().Set(std::move(factory));
}

ChartLogTexts LogTextsOf(CurveDocument* doc) {
  ChartLogTexts t;
  if (!doc) return t;
  t.haveHeader = doc->LogHeaderTexts(&t.header, &t.trailer);
  t.headerName = ChartHeaderName(doc->PathStem());
  return t;
}

std::string ChartHeaderName(const std::string& pathStem) {
  return pathStem.empty() ? std::string() : std::filesystem::path(pathStem + "hed").filename().string();
}

void MarkPaperGap(CGulton& g, const std::function<void()>& mark, int lines) {
  constexpr int kNumberLines = 32;  // the height of a depth number
  const double at = g.PaperPosition();
  g.FinishPlot();
  g.BuildGridTemplate();
  mark();
  // The paper's depth moves on by the lines left out, less those the finish
  // fed. The last of them are composed and dropped, so that a depth number
  // falling in them goes on in the lines after the gap as far as it reaches
  // there, and one falling before them is not drawn at all.
  const auto fed = static_cast<int>(std::lround((g.PaperPosition() - at) / qv::kPaperLineMm));
  const int left = std::max(lines - fed, 0);
  const int composed = std::min(left, kNumberLines);
  if (left > composed) g.FeedLines(left - composed);
  std::uint8_t dropped[kRasterBytes];
  for (int i = 0; i < composed; ++i) g.ComposeChartLine(dropped);
}

ChartLogTexts GapRowsTexts(std::size_t rows) {
  ChartLogTexts gap;
  gap.trailer.Text1 =
      qv::FormatC(qv::LoadFileString(kStrChartGapRowsMissing).c_str(), static_cast<unsigned long long>(rows));
  return gap;
}

std::unique_ptr<ChartFeed> MakeChartFeed(QObject& view, std::function<void()> failed) {
  return std::make_unique<ChartFeed>([target = QPointer<QObject>(&view), failed = std::move(failed)] {
    // On the feed's worker: the box is posted by the report itself, and the
    // view's part goes the same way, through the queue whose lock hands the
    // call over to the user-interface thread (dropped once the view is gone).
    PrinterErrorThread(nullptr);
    qv::PostToGui(target, failed);
  });
}

namespace {

// The log a chart's boxes name: its header file's stem (as the file system
// spells it), else its log name (a header text, in the file code page).
std::string LogNameOf(const ChartLogTexts& texts) {
  const std::string stem = std::filesystem::path(texts.headerName).stem().string();
  return stem.empty() ? texts.header.LogName : qv::MarkFileNames(stem);
}

}  // namespace

ChartFeed::Ended ChartEndReport(const ChartLogTexts& texts, std::size_t givenUp) {
  return [log = LogNameOf(texts), givenUp](const ChartFeed::Outcome& o) {
    ChartRest rest;
    using End = ChartFeed::Outcome::End;
    rest.end = o.end == End::kPrinted    ? ChartRest::End::kPrinted
               : o.end == End::kPortIdle ? ChartRest::End::kPortIdle
               : o.end == End::kFailed   ? ChartRest::End::kFailed
                                         : ChartRest::End::kProgramEnds;
    rest.rowsAtStop = o.rowsAtStop;
    rest.rowsLost = o.rowsLost;
    rest.bytesTaken = o.bytesTaken;
    rest.gapRows = givenUp;
    ChartRestError(log, rest, o.atProgramEnd);
  };
}

void PrintHeadingBlock(CGulton& g, const ChartLogTexts& texts) {
  HeaderInfo h = texts.header;  // the heading writes the log name in capitals
  g.PrintLogHeading(texts.haveHeader ? &h : nullptr);
}

void PrintRemarksBlock(CGulton& g, const ChartLogTexts& texts) {
  HeaderInfo h = texts.header;
  g.PrintRemarks(texts.haveHeader ? &h : nullptr, texts.headerName);
}

void PrintTrailerBlock(CGulton& g, const ChartLogTexts& texts) {
  TrailerText t = texts.trailer;
  g.PrintTrailerText(&t);
}

std::unique_ptr<CurveChartRecorder> MakeChartRecorder(const ChartRecorderArgs& args) {
  return Slot().Make(args, MakePortChartRecorder);
}

std::unique_ptr<CurveChartRecorder> MakePortChartRecorder(const ChartRecorderArgs& args) {
  return std::make_unique<GultonChart>(args);
}

int ChartValue(const CurveRecord& curve, double value, bool logTrack) {
  if (std::isnan(value)) return kNoCurveValue;
  const double lo = curve.scaleMinimum, hi = curve.scaleMaximum;
  double r;
  if (logTrack) {
    if (value <= 0.0) return 0;
    const double a = std::log10(static_cast<float>(lo)), b = std::log10(static_cast<float>(hi));
    const double f = a == b ? 1.0 : 508.0 / (b - a);
    r = (std::log10(value) - a) * f;
  } else {
    const double f = hi == lo ? 1.0 : 508.0 / (hi - lo);
    r = (value - lo) * f;
  }
  if (!(r > 0.0)) return 0;
  if (curve.firstTrack != curve.lastTrack) r *= 2.0;
  // Far beyond the scale a value stays a wide position (the recorder clamps
  // or wraps it); the int conversion stays defined.
  return r >= 1e9 ? 1000000000 : static_cast<int>(r);
}

std::unique_ptr<Inscription> MakeInscription(const CurveRecord& c) {
  auto ins = std::make_unique<Inscription>();
  ins->caption = c.shortTitle + "  " + c.unit;
  const std::string lo = qv::FormatC("%.2f", static_cast<double>(c.scaleMinimum));
  const std::string hi = qv::FormatC("%.2f", static_cast<double>(c.scaleMaximum));
  ins->leftScale = c.scaleFlag == 1 ? lo : hi;
  ins->rightScale = c.scaleFlag == 1 ? hi : lo;
  const bool two = c.firstTrack != c.lastTrack;
  ins->track = static_cast<int16_t>(two ? 4 : c.firstTrack == 0 ? 1 : c.firstTrack);
  ins->printStyle = static_cast<int16_t>(c.printLineStyle + 1);
  ins->channel = c.physicalChannel;
  ins->reversed = c.scaleFlag;
  ins->doubleWidth = two ? 1 : 0;
  return ins;
}

}  // namespace qv::logview
