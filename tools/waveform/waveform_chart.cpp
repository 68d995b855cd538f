#include "tools/waveform/waveform_chart.h"

#include <QMetaObject>
#include <QThread>
#include <limits>

#include "core/globals.h"
#include "logview/chart_feed.h"
#include "logview/model/document.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "platform/trace/trace.h"
#include "print/ui/printer_error.h"

namespace qv::waveform {
namespace {

constexpr unsigned kStrHeaderRequired = 32380;
constexpr unsigned kStrProgramTitle = 3;
constexpr int kFlushLockWaitMs = 10000;
constexpr int kWiggleTop = 100;  // the image lines that take the tops of the traces

// The cement-bond chart on the parallel port.
class GultonCbl final : public WaveformRecorder {
 public:
  explicit GultonCbl(const qv::logview::ChartRecorderArgs& a)
      : g_(static_cast<uint8_t>(a.model), a.printType, a.verticalKind, a.trackScales, a.scale, a.mode, a.upward) {}
  void SendPrintrexStart() override { g_.SendPrintrexStart(); }
  int LineFeed(int count) override { return g_.LineFeed(count); }
  void SetStartDepth(int depth) override { g_.SetStartDepth(depth); }
  void AdvanceToDepth() override { g_.AdvanceToDepth(); }
  void PrintCblTrackHeader(InscriptionList* list) override { g_.PrintCblTrackHeader(list); }
  void PrintCblRow(const std::uint8_t* rows, const double* values, int count, bool final) override {
    g_.PrintCblRow(rows, values, count, final);
  }
  void FinishPlot() override { g_.FinishPlot(); }
  void RepeatCblTrackHeader() override { g_.RepeatCblTrackHeader(); }
  void EjectToFormMark() override { g_.EjectToFormMark(); }
  void BuildGridTemplate() override { g_.BuildGridTemplate(); }
  void ClearInscriptions() override { g_.Inscriptions().clear(); }
  void SetScaleRange(int n, const std::string& l, const std::string& r) override { g_.SetScaleRange(n, l, r); }
  void SetCurveStyle(int n, int style) override { g_.SetCurveStyle(n, style); }
  void PrintLogHeading(const qv::logview::ChartLogTexts& t) override { qv::logview::PrintHeadingBlock(g_, t); }
  void PrintRemarks(const qv::logview::ChartLogTexts& t) override { qv::logview::PrintRemarksBlock(g_, t); }
  void PrintTrailerText(const qv::logview::ChartLogTexts& t) override { qv::logview::PrintTrailerBlock(g_, t); }

 private:
  CGulton g_;
};

qv::logview::RecorderFactorySlot<WaveformRecorder, qv::logview::ChartRecorderArgs>& Slot() {
  static qv::logview::RecorderFactorySlot<WaveformRecorder, qv::logview::ChartRecorderArgs> slot;
  return slot;
}

std::unique_ptr<WaveformRecorder> MakeRecorder(const qv::logview::ChartRecorderArgs& args) {
  return Slot().Make(args, [](const qv::logview::ChartRecorderArgs& a) { return std::make_unique<GultonCbl>(a); });
}

}  // namespace

WaveformRecorderFactory SetWaveformRecorderFactory(WaveformRecorderFactory factory) {
  return Slot().Set(std::move(factory));
}

WaveformChart::WaveformChart(WaveformChartHost& host, int imageHeight)
    : host_(host),
      scales_(4),
      wiggle_(static_cast<std::size_t>(kChartDots) * static_cast<std::size_t>(imageHeight), 0) {}

WaveformChart::~WaveformChart() = default;

bool WaveformChart::Printing() const {
  qv::logview::CurveDocument* const doc = host_.ChartDocument();
  return doc && doc->RealtimePrint() && !off_;
}

void WaveformChart::SetPrintingOff() {
  qv::logview::CurveDocument* const doc = host_.ChartDocument();
  off_ = true;
  if (doc) doc->ClearRealtimePrint();
}

bool WaveformChart::OnGui(std::function<void()> again) {
  if (QThread::currentThread() == host_.ChartContext().thread()) return true;
  QMetaObject::invokeMethod(&host_.ChartContext(), std::move(again), Qt::QueuedConnection);
  return false;
}

void WaveformChart::Post(std::function<void(WaveformRecorder&)> job) {
  if (!feed_ || !recorder_) return;
  feed_->Post([rec = recorder_, job = std::move(job)] { job(*rec); });
}

bool WaveformChart::Create() {
  qv::logview::CurveDocument* const doc = host_.ChartDocument();
  const int logMode = doc ? doc->LogMode() : qv::logview::kLogModeDown;
  qv::logview::ChartRecorderArgs args;
  args.model = static_cast<uint8_t>(g_nRealTimePrinter.load());
  args.printType = kPrintWaveform;
  args.verticalKind = logMode == qv::logview::kLogModeTime ? kVerticalTime : doc && doc->Imperial() ? 1 : 0;
  for (std::size_t i = 0; i < 4; ++i) scales_[i] = host_.ChartScaleTable()[i];
  args.trackScales = scales_.data();
  args.scale = logMode == qv::logview::kLogModeTime ? -1 : doc ? doc->DepthScale() : 200;
  args.mode = 0;
  args.upward = 1;
  if (Printing() && recorder_ && feed_ && !feed_->Failed()) {
    // The chart goes on: its recorder starts again after what it holds.
    Post([](WaveformRecorder& r) {
      r.SendPrintrexStart();
      r.LineFeed(1);
    });
    return true;
  }
  while (Printing()) {
    try {
      if (!recorder_) recorder_ = MakeRecorder(args);
      recorder_->SendPrintrexStart();
      recorder_->LineFeed(1);
      started_ = false;
      feed_ = qv::logview::MakeChartFeed(host_.ChartContext(), [this] { Failed(); });
      return true;
    } catch (const std::exception&) {
      feed_.reset();
      recorder_.reset();
      if (ShowMessageId(kStrPrinterCommunicationError, MB_RETRYCANCEL | MB_ICONSTOP) != IDRETRY) SetPrintingOff();
    }
  }
  return false;
}

void WaveformChart::Failed() {
  // Only the current feed's failure concerns the view.
  if (!feed_ || !feed_->Failed()) return;
  SetPrintingOff();
  feed_.reset();
  recorder_.reset();
  started_ = false;
}

bool WaveformChart::Running() const {
  return Printing() && recorder_ && started_;
}

InscriptionList WaveformChart::BuildList() const {
  InscriptionList list;
  for (const CurveRecord& c : host_.ChartCurves())
    if (c.headerFlag) {
      auto ins = qv::logview::MakeInscription(c);
      if (c.firstTrack == 0) ins->track = 1;
      list.push_back(std::move(ins));
    }
  return list;
}

void WaveformChart::SetDepth(int depth, bool noAdvance) {
  if (!OnGui([this, depth, noAdvance] { SetDepth(depth, noAdvance); })) return;
  if (!Printing() || !recorder_) return;
  const bool advance = host_.ChartDocument()->Live() && !noAdvance;
  Post([depth, advance](WaveformRecorder& r) {
    r.SetStartDepth(depth / 10);
    if (advance) r.AdvanceToDepth();
  });
}

void WaveformChart::Start(int /*mode*/) {
  if (!OnGui([this] { Start(0); })) return;
  qv::logview::CurveDocument* const doc = host_.ChartDocument();
  if (Printing() && recorder_) {
    // Every line from here on is printed with the curves it was made with.
    host_.ChartEngine().KeepChartLines(true);
    auto list = std::make_shared<InscriptionList>(BuildList());
    const bool replay = !doc->Live();
    const bool upward = doc->LogMode() == qv::logview::kLogModeUp;
    Post([list, replay, upward, texts = qv::logview::LogTextsOf(doc)](WaveformRecorder& r) {
      if (replay && !upward) r.PrintTrailerText(texts);
      r.PrintCblTrackHeader(list.get());
      if (replay) r.AdvanceToDepth();
    });
  }
  started_ = true;
}

void WaveformChart::PrintLines(const vdl::VdlRefresh& out) {
  if (!Running() || out.lines <= 0) return;
  const int lines = out.lines;
  auto rows = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(lines + 1) * kChartRowBytes, 0);
  const Gates gates = host_.ChartGates();
  const WaveformViewKind& kind = host_.ChartKind();
  const int width = 2 * kind.samplesPerReceiver;
  const int minuteRow = out.minuteLine >= 0 && out.minuteLine < lines ? lines - 1 - out.minuteLine : -1;
  if (!host_.ChartWiggle()) {
    for (int i = 0; i < lines && static_cast<std::size_t>((i + 1) * width) <= out.lineSamples.size(); ++i)
      DensityChartRow({out.lineSamples.data() + static_cast<std::size_t>(i) * width, static_cast<std::size_t>(width)},
                      gates, rows->data() + static_cast<std::size_t>(i) * kChartRowBytes, kind);
  } else {
    // The traces mirrored onto the 1024 dots of the chart, in a bitmap that
    // moves down with the new lines as the screen image does.
    const int height = static_cast<int>(wiggle_.size() / kChartDots);
    const int shift = std::min(lines, height);
    std::move_backward(wiggle_.begin(), wiggle_.end() - static_cast<std::ptrdiff_t>(shift) * kChartDots, wiggle_.end());
    std::fill(wiggle_.begin(), wiggle_.begin() + static_cast<std::ptrdiff_t>(shift) * kChartDots, 0);
    std::vector<int> xy(static_cast<std::size_t>(2 * width));
    for (const std::vector<int>& trace : out.traces) {
      const int points = std::min(width, static_cast<int>(trace.size()));
      for (int k = 0; k < points; ++k) {
        xy[static_cast<std::size_t>(2 * k)] = ChartWiggleDot(k, kind);
        xy[static_cast<std::size_t>(2 * k + 1)] = trace[static_cast<std::size_t>(k)];
      }
      vdl::DrawPolyline8(wiggle_.data(), kChartDots, height, {xy.data(), static_cast<std::size_t>(2 * points)}, 1);
    }
    for (int p : ChartGateDots(gates))
      if (p > 0 && kind.gates)
        for (int y = 0; y < height; ++y) wiggle_[static_cast<std::size_t>(y) * kChartDots + (kChartDots - p)] = 1;
    for (int i = 0; i < lines; ++i) {
      const int b = lines - 1 - i + kWiggleTop;
      std::uint8_t* row = rows->data() + static_cast<std::size_t>(i) * kChartRowBytes;
      if (b < height)
        for (int d = 0; d < kChartDots; ++d)
          if (wiggle_[static_cast<std::size_t>(b) * kChartDots + d])
            row[d / 8] |= static_cast<std::uint8_t>(0x80 >> (d % 8));
      row[kChartRowBytes - 1] |= kChartBitImage;
    }
  }
  if (minuteRow >= 0) (*rows)[static_cast<std::size_t>(minuteRow) * kChartRowBytes + kChartRowBytes - 1] |= kChartTick;

  // Curve positions: the shown curves of channels 1 to 6, oldest line first,
  // from the values each line was made with, not from what the display's
  // history still holds of them: that reaches back only the image's worth of
  // lines, so a large flush (a log's end, a display held up) or a batch taken
  // while the display was busy would print its image without its curves.
  std::vector<const CurveRecord*> shown;
  for (const CurveRecord& c : host_.ChartCurves())
    if (c.headerFlag && c.physicalChannel >= 1 && c.physicalChannel <= 6) shown.push_back(&c);
  const std::size_t h = shown.size();
  // A line that holds no reading (the sensor not yet at the log's first
  // depth, or made before the chart kept its lines) carries none: position
  // 0 would draw a stroke to the track's edge at a depth nothing was read.
  auto values = std::make_shared<std::vector<double>>(static_cast<std::size_t>(lines + 1) * h,
                                                      std::numeric_limits<double>::quiet_NaN());
  const int curves = host_.ChartEngine().Geometry().curves;
  const int kept = curves > 0 ? static_cast<int>(out.chartValues.size() / static_cast<std::size_t>(curves)) : 0;
  for (int line = 0; line < lines; ++line) {
    // The lines kept are the newest ones of the refresh.
    const int k = kept - lines + line;
    if (k < 0) continue;
    const double* v = out.chartValues.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(curves);
    for (std::size_t i = 0; i < h; ++i) {
      const CurveRecord& c = *shown[i];
      if (c.physicalChannel > curves) continue;
      const TrackRecord* t = host_.ChartTrackOf(c);
      const bool log = t && (t->gridStyle & kLogGridBit) != 0;
      (*values)[static_cast<std::size_t>(line) * h + i] = ChartPosition(c, log, v[c.physicalChannel - 1]);
    }
    // Every minute a batch spans keeps its tick.
    if (static_cast<std::size_t>(k) < out.chartMinutes.size() && out.chartMinutes[static_cast<std::size_t>(k)])
      (*rows)[static_cast<std::size_t>(line) * kChartRowBytes + kChartRowBytes - 1] |= kChartTick;
  }
  Post([rows, values, lines](WaveformRecorder& r) { r.PrintCblRow(rows->data(), values->data(), lines, false); });
}

void WaveformChart::Flush() {
  if (!OnGui([this] { Flush(); })) return;
  // A wiggle chart's traces are drawn as a screen refresh draws them: its
  // lines go through one, or the paper would never get them. The display
  // lock is the user-interface thread's own, so it is free here.
  vdl::VdlRefresh out =
      host_.ChartWiggle() ? host_.ChartEngine().Refresh(true, true, kFlushLockWaitMs) : host_.ChartEngine().TakeLines();
  if (!out.done) return;
  host_.ChartRepaint();
  PrintLines(out);
}

void WaveformChart::ScaleEdited(int ordinal, const CurveRecord& c) {
  if (!Running()) return;
  // The edited curve's own legend entry: the recorder's list holds the shown
  // curves in curve order, so its place is the curve's ordinal. Both ends go
  // again: a logarithmic end rounds the other one too, and a reversed curve
  // carries its minimum on the right.
  auto ins = qv::logview::MakeInscription(c);
  Post([ordinal, left = ins->leftScale, right = ins->rightScale](WaveformRecorder& r) {
    r.SetScaleRange(ordinal, left, right);
  });
}

void WaveformChart::StyleEdited(int ordinal, const CurveRecord& c) {
  if (!Running()) return;
  Post([ordinal, style = c.printLineStyle + 1](WaveformRecorder& r) { r.SetCurveStyle(ordinal, style); });
}

void WaveformChart::LayoutChanged() {
  if (!Printing() || !recorder_) return;
  auto list = std::make_shared<InscriptionList>(BuildList());
  std::array<TrackScale, 4> table{};
  for (std::size_t i = 0; i < 4; ++i) table[i] = host_.ChartScaleTable()[i];
  const bool started = started_;
  auto* scales = &scales_;
  Post([list, table, started, scales](WaveformRecorder& r) {
    for (std::size_t i = 0; i < 4; ++i) (*scales)[i] = table[i];
    r.BuildGridTemplate();
    r.ClearInscriptions();
    // The cement-bond header restyles the drawers of the new list.
    if (started) r.PrintCblTrackHeader(list.get());
  });
}

void WaveformChart::Stop(int mode) {
  if (!OnGui([this, mode] { Stop(mode); })) return;
  qv::logview::CurveDocument* const doc = host_.ChartDocument();
  if (!doc || !Printing() || !recorder_) return;
  if (!started_) {
    if (feed_) feed_->PostFinal([rec = std::move(recorder_)]() mutable { rec.reset(); });
    FinishFeed();
    return;
  }
  const bool upward = doc->LogMode() == qv::logview::kLogModeUp;
  const bool trailer = doc->Live() || upward;
  const int endFeed = host_.ChartKind().endFeed;
  qv::logview::ChartLogTexts texts = qv::logview::LogTextsOf(doc);
  // The chart is the question's from here on: a stop that comes again while
  // the heading is asked finds no chart left to end, and asks nothing.
  std::shared_ptr<WaveformRecorder> rec = std::move(recorder_);
  std::unique_ptr<qv::logview::ChartFeed> feed = std::move(feed_);
  started_ = false;
  bool heading = false;
  if (!g_bLoggingPaused.load() && mode != -2) {
    if (mode == -1) mode = ShowMessageId(kStrHeaderRequired, MB_YESNO, LoadString(kStrProgramTitle)) == IDYES ? 1 : 0;
    heading = mode == 1;
  }
  const bool formMarks = g_bFormMarkDetect.load() != 0;
  const bool ended = qv::logview::EndChart<WaveformRecorder>(
      feed, rec,
      [texts, trailer, heading, formMarks, endFeed](WaveformRecorder& r) {
        r.FinishPlot();
        r.RepeatCblTrackHeader();
        qv::logview::CloseChart(r, texts, trailer, heading, formMarks, endFeed);
      },
      texts);
  if (!ended) SetPrintingOff();
}

void WaveformChart::FinishFeed() {
  std::unique_ptr<qv::logview::ChartFeed> feed = std::move(feed_);
  if (feed) feed->Finish();
  // A failed last write has posted the printer error by itself.
  if (feed && feed->Failed()) SetPrintingOff();
  recorder_.reset();
  started_ = false;
}

void WaveformChart::EndOnClose() noexcept {
  try {
    Stop(-1);
  } catch (...) {
    Trace("CWaveformView: the chart could not be ended\n");
  }
  try {
    FinishFeed();
  } catch (...) {
  }
}

}  // namespace qv::waveform
