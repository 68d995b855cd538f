#include "tools/waveform/waveform_chart.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

#include "core/globals.h"
#include "logview/chart_feed.h"
#include "logview/chart_hold.h"
#include "logview/model/document.h"
#include "platform/docview/gui_thread.h"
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
constexpr const char* kGiveUpTrace =
    "CWaveformView: lines of the log could not wait for the chart recorder and do not reach the paper\n";

// The cement-bond chart on the parallel port.
class GultonCbl final : public WaveformRecorder {
 public:
  explicit GultonCbl(const qv::logview::ChartRecorderArgs& a)
      : g_(static_cast<uint8_t>(a.model), a.printType, a.verticalKind, a.trackScales, a.scale, a.mode, a.upward) {
    if (a.loggedUp >= 0) g_.SetLoggedUp(a.loggedUp == 1);
  }
  void SendPrintrexStart() override { g_.SendPrintrexStart(); }
  int LineFeed(int count) override { return g_.LineFeed(count); }
  bool WaitsForPort() const override { return g_.WaitsForPort(); }
  void SetStartDepth(int depth) override { g_.SetLogDepth(depth); }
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
  void SetTrackScales(const TrackScaleTable& table) override { g_.SetTrackScales(table); }
  void PrintLogHeading(const qv::logview::ChartLogTexts& t) override { qv::logview::PrintHeadingBlock(g_, t); }
  void PrintRemarks(const qv::logview::ChartLogTexts& t) override { qv::logview::PrintRemarksBlock(g_, t); }
  void PrintTrailerText(const qv::logview::ChartLogTexts& t) override { qv::logview::PrintTrailerBlock(g_, t); }
  void MarkGap(const std::function<void()>& mark, int lines) override { qv::logview::MarkPaperGap(g_, mark, lines); }

 private:
  CGulton g_;
};

qv::logview::RecorderFactorySlot<WaveformRecorder, qv::logview::ChartRecorderArgs>& Slot() {
  static qv::logview::RecorderFactorySlot<WaveformRecorder, qv::logview::ChartRecorderArgs> slot;
  return slot;
}

}  // namespace

std::unique_ptr<WaveformRecorder> MakePortWaveformRecorder(const qv::logview::ChartRecorderArgs& args) {
  return std::make_unique<GultonCbl>(args);
}

namespace {

std::unique_ptr<WaveformRecorder> MakeRecorder(const qv::logview::ChartRecorderArgs& args) {
  return Slot().Make(args, MakePortWaveformRecorder);
}

}  // namespace

WaveformRecorderFactory SetWaveformRecorderFactory(WaveformRecorderFactory factory) {
  return Slot().Set(std::move(factory));
}

// A hand-over's lines as the display made them: the waveform of each run of
// lines that show one firing, the shown curves' positions and the minute
// ticks of each line. They wait for the recorder so, a few hundred bytes a
// firing and some fifty a line; the rows of paper (a kilobyte a line) are
// drawn from them on the recorder's worker.
struct WaveformChart::Lines {
  int count = 0;
  bool wiggle = false;
  Gates gates;
  std::vector<std::int8_t> samples;  // a line's samples (near, then far) a run
  std::vector<int> runs;             // the lines of each run, oldest first
  std::vector<double> values;        // count (+ 1) x the shown curves
  std::size_t curves = 0;            // the shown curves
  std::vector<std::uint8_t> ticks;   // 1 on a line that takes a minute tick

  std::size_t Bytes() const {
    return samples.size() + runs.size() * sizeof(int) + values.size() * sizeof(double) + ticks.size();
  }
};

// The engine's budget, and the chart's hold: every line handed over and not
// yet printed, and the rows drawn of them, count in it.
struct WaveformChart::Waiting {
  std::shared_ptr<vdl::VdlChartBudget> budget;
  std::shared_ptr<qv::logview::ChartHold> hold;
};

struct WaveformChart::Paper {
  WaveformViewKind kind;
  int height = 0;                    // the lines the wiggle bitmap holds (the view's image)
  std::vector<std::uint8_t> wiggle;  // the mirrored traces of a wiggle chart, 1024 dots a line

  Paper(const WaveformViewKind& k, int imageHeight)
      : kind(k), height(std::max(imageHeight, 1)), wiggle(static_cast<std::size_t>(kChartDots) * height, 0) {}

  // Draws PART's rows a slice at a time and hands each to the recorder: a
  // hand-over of a display held for minutes would otherwise take a
  // kilobyte a line at once. A slice and its rows count in the chart's hold
  // while they are out: as many lines as the hold has room for, down to the
  // smallest slice, for which the engine leaves room (SliceRoom); PRINTED
  // hears of the lines as they go.
  void Print(WaveformRecorder& rec, const Lines& part, qv::logview::ChartHold& hold,
             const std::function<void(std::size_t)>& printed) {
    Cursor at;
    while (at.line < part.count) {
      Lines slice;
      std::size_t bytes = 0;
      for (int most = kChartSliceLines;; most = std::max(most / 2, 1)) {
        Cursor next = at;
        slice = Slice(part, next, most);
        bytes = static_cast<std::size_t>(slice.count + 1) * kChartRowBytes + slice.Bytes();
        const bool smallest = most == 1 || part.wiggle;
        if (smallest) hold.Take(bytes);
        if (smallest || hold.TryTake(bytes, hold.Bound())) {
          at = next;
          break;
        }
      }
      struct LetGo {
        qv::logview::ChartHold& hold;
        std::size_t bytes;
        ~LetGo() { hold.Give(bytes); }
      } letGo{hold, bytes};
      const std::vector<std::uint8_t> rows = Rows(slice);
      rec.PrintCblRow(rows.data(), slice.values.data(), slice.count, false);
      printed(static_cast<std::size_t>(slice.count));
    }
  }

  // The most the smallest slice and its rows hold: a line (a wiggle run as
  // high as the bitmap lets it), each its own run, with CURVES values a line.
  std::size_t SliceRoom(bool wiggle, std::size_t width, std::size_t curves) const {
    const auto lines = static_cast<std::size_t>(wiggle ? std::max(height - kWiggleTop, kChartSliceLines) : 1);
    return (lines + 1) * (kChartRowBytes + curves * sizeof(double)) + lines * (width + sizeof(int) + 1);
  }

  // Where the slices of a hand-over have got to: its line, its run and the
  // lines of that run taken.
  struct Cursor {
    int line = 0;
    std::size_t run = 0;
    int taken = 0;
  };

  // The next slice of PART from AT, at most MOST lines; AT moves past it.
  // A wiggle slice ends at a run's end: a trace is drawn whole, as high as
  // its run (up to what the bitmap holds).
  Lines Slice(const Lines& part, Cursor& at, int most = kChartSliceLines) const {
    const auto width = static_cast<std::size_t>(2 * kind.samplesPerReceiver);
    const int tallest = std::max(height - kWiggleTop, most);
    Lines slice;
    slice.wiggle = part.wiggle;
    slice.gates = part.gates;
    slice.curves = part.curves;
    while (slice.count < most && at.line + slice.count < part.count) {
      const int left = part.count - at.line - slice.count;
      if (at.run >= part.runs.size()) {
        // Lines without a waveform: blank strips.
        slice.count += std::min(left, most - slice.count);
        break;
      }
      int take = std::min(part.runs[at.run] - at.taken, left);
      if (slice.count + take > most) {
        if (!slice.wiggle)
          take = most - slice.count;
        else if (slice.count > 0)
          break;
        else
          take = std::min(take, tallest);
      }
      if (take > 0) {
        const auto from = part.samples.begin() + static_cast<std::ptrdiff_t>(at.run * width);
        slice.samples.insert(slice.samples.end(), from, from + static_cast<std::ptrdiff_t>(width));
        slice.runs.push_back(take);
        slice.count += take;
        at.taken += take;
      }
      if (at.taken >= part.runs[at.run]) {
        ++at.run;
        at.taken = 0;
      }
    }
    const auto first = static_cast<std::ptrdiff_t>(at.line);
    slice.ticks.assign(part.ticks.begin() + first, part.ticks.begin() + first + slice.count);
    const auto c = static_cast<std::ptrdiff_t>(part.curves);
    slice.values.assign(part.values.begin() + first * c, part.values.begin() + (first + slice.count) * c);
    slice.values.resize(static_cast<std::size_t>(slice.count + 1) * part.curves,
                        std::numeric_limits<double>::quiet_NaN());
    at.line += slice.count;
    return slice;
  }

  std::vector<std::uint8_t> Rows(const Lines& lines) {
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(lines.count + 1) * kChartRowBytes, 0);
    if (lines.wiggle)
      WiggleRows(lines, rows.data());
    else
      DensityRows(lines, rows.data());
    for (int i = 0; i < lines.count; ++i)
      if (lines.ticks[static_cast<std::size_t>(i)])
        rows[static_cast<std::size_t>(i) * kChartRowBytes + kChartRowBytes - 1] |= kChartTick;
    return rows;
  }

  // Each run's density row, on each of its lines.
  void DensityRows(const Lines& lines, std::uint8_t* rows) const {
    const auto width = static_cast<std::size_t>(2 * kind.samplesPerReceiver);
    int line = 0;
    for (std::size_t r = 0; r < lines.runs.size() && line < lines.count; ++r) {
      std::uint8_t* first = rows + static_cast<std::size_t>(line) * kChartRowBytes;
      DensityChartRow({lines.samples.data() + r * width, width}, lines.gates, first, kind);
      const int n = std::min(lines.runs[r], lines.count - line);
      for (int k = 1; k < n; ++k) std::memcpy(first + static_cast<std::size_t>(k) * kChartRowBytes, first, kChartDots);
      line += n;
    }
  }

  // The traces mirrored onto the 1024 dots of the chart, in a bitmap that
  // moves down with the new lines as the screen image does: a trace a run,
  // as high as its lines, from the run's oldest line up.
  void WiggleRows(const Lines& lines, std::uint8_t* rows) {
    const int shift = std::min(lines.count, height);
    std::move_backward(wiggle.begin(), wiggle.end() - static_cast<std::ptrdiff_t>(shift) * kChartDots, wiggle.end());
    std::fill(wiggle.begin(), wiggle.begin() + static_cast<std::ptrdiff_t>(shift) * kChartDots, 0);
    const int width = 2 * kind.samplesPerReceiver;
    const int stride = std::max(kind.wiggleStride, 1);
    const int points = width / stride;
    std::vector<int> xy(static_cast<std::size_t>(2 * points));
    long long y = static_cast<long long>(lines.count) - 1 + kWiggleTop;
    for (std::size_t r = 0; r < lines.runs.size(); ++r) {
      const std::int8_t* row = lines.samples.data() + r * static_cast<std::size_t>(width);
      const double scale = lines.runs[r] / 270.0;
      for (int k = 0; k < points; ++k) {
        xy[static_cast<std::size_t>(2 * k)] = ChartWiggleDot(k, kind);
        const long long py = y - static_cast<long long>((row[stride * k] + 128) * scale);
        xy[static_cast<std::size_t>(2 * k + 1)] = static_cast<int>(std::clamp<long long>(py, -1, height));
      }
      vdl::DrawPolyline8(wiggle.data(), kChartDots, height, xy, 1);
      y -= lines.runs[r];
    }
    for (int p : ChartGateDots(lines.gates))
      if (p > 0 && kind.gates)
        for (int v = 0; v < height; ++v) wiggle[static_cast<std::size_t>(v) * kChartDots + (kChartDots - p)] = 1;
    for (int i = 0; i < lines.count; ++i) {
      const int b = lines.count - 1 - i + kWiggleTop;
      std::uint8_t* row = rows + static_cast<std::size_t>(i) * kChartRowBytes;
      if (b < height)
        for (int d = 0; d < kChartDots; ++d)
          if (wiggle[static_cast<std::size_t>(b) * kChartDots + d])
            row[d / 8] |= static_cast<std::uint8_t>(0x80 >> (d % 8));
      row[kChartRowBytes - 1] |= kChartBitImage;
    }
  }
};

// What a chart's lines are drawn with, as the view stood at its last refresh
// or edit: the recorder's worker draws the lines it takes itself with it.
struct WaveformChart::Setup {
  bool wiggle = false;
  Gates gates;
  std::size_t width = 0;  // a line's samples, both receivers
  int curves = 0;         // the values a kept line carries
  struct Shown {
    CurveRecord curve;
    bool logTrack = false;
  };
  std::vector<Shown> shown;  // the shown curves of channels 1 to 6, in curve order
};

// Where the chart's lines go to the recorder from, in the order they were
// made, whichever thread takes them from the engine: the view's refresh, or
// the recorder's worker when the display does not come for them (a display
// held up). Under its lock each take is queued before the next is made.
// POST is set before the stream is shared and never changes.
struct WaveformChart::Stream {
  std::mutex mutex;
  vdl::VdlEngine* engine = nullptr;  // null once the chart takes no more lines
  std::shared_ptr<const Setup> setup;
  std::unique_ptr<qv::logview::ChartQueue<WaveformRecorder, Lines>> queue;  // closed once the chart has ended
  std::shared_ptr<Waiting> waiting;
  std::shared_ptr<Paper> paper;
  bool live = false;
  bool started = false;     // the track header is queued
  bool depthGiven = false;  // the log's depth is queued: lines may follow it
};

// The chart's stream for the threads other than the view's (a live log's
// record thread gives the chart its depth).
struct WaveformChart::Link {
  std::mutex mutex;
  std::shared_ptr<Stream> stream;
};

WaveformChart::WaveformChart(WaveformChartHost& host, int imageHeight)
    : host_(host), view_(&host.ChartContext()), link_(std::make_shared<Link>()), imageHeight_(imageHeight) {}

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
  return qv::RunsOnGui(view_, std::move(again));
}

std::shared_ptr<const WaveformChart::Setup> WaveformChart::MakeSetup() const {
  auto s = std::make_shared<Setup>();
  s->wiggle = host_.ChartWiggle();
  s->gates = host_.ChartGates();
  s->width = static_cast<std::size_t>(2 * host_.ChartKind().samplesPerReceiver);
  s->curves = host_.ChartEngine().Geometry().curves;
  for (const CurveRecord& c : host_.ChartCurves())
    if (c.headerFlag && c.physicalChannel >= 1 && c.physicalChannel <= 6) {
      const TrackRecord* t = host_.ChartTrackOf(c);
      s->shown.push_back({c, t && (t->gridStyle & kLogGridBit) != 0});
    }
  return s;
}

void WaveformChart::Post(std::function<void(WaveformRecorder&)> job) {
  if (!feed_ || !recorder_ || !stream_) return;
  // What the job changes (a scale, the layout) the lines after it are drawn with.
  std::shared_ptr<const Setup> setup = MakeSetup();
  std::lock_guard lock(stream_->mutex);
  SetupLocked(*stream_, std::move(setup));
  PostLocked(*stream_, std::move(job));
}

void WaveformChart::PostLocked(Stream& st, std::function<void(WaveformRecorder&)> job) {
  st.queue->Post(std::move(job));
}

void WaveformChart::ArmLocked(Stream& st) {
  // Once the chart's header and the log's depth are queued, the lines that
  // follow them may go without the display.
  if (st.engine && st.started && st.depthGiven) st.waiting->budget->pulls = true;
}

void WaveformChart::SetupLocked(Stream& st, std::shared_ptr<const Setup> setup) {
  vdl::VdlChartBudget& budget = *st.waiting->budget;
  // The engine keeps a line at what its hand-over holds, and leaves the
  // worker room for the slice it draws at once.
  budget.lineValues = static_cast<int>(setup->shown.size());
  budget.room = st.paper->SliceRoom(setup->wiggle, setup->width, setup->shown.size());
  st.setup = std::move(setup);
}

std::size_t WaveformChart::WaitingBytes() const {
  return stream_ ? stream_->waiting->hold->Held() : 0;
}

long long WaveformChart::LinesGivenUp() const {
  if (!stream_) return 0;
  std::lock_guard lock(stream_->mutex);
  return stream_->queue->GivenUp();
}

bool WaveformChart::Create() {
  qv::logview::CurveDocument* const doc = host_.ChartDocument();
  const int logMode = doc ? doc->LogMode() : qv::logview::kLogModeDown;
  qv::logview::ChartRecorderArgs args;
  args.model = static_cast<uint8_t>(g_nRealTimePrinter.load());
  args.printType = kPrintWaveform;
  args.verticalKind = logMode == qv::logview::kLogModeTime ? kVerticalTime : doc && doc->Imperial() ? 1 : 0;
  // The recorder copies the table as it is made; a chart that goes on takes
  // it on its worker, between two jobs.
  const TrackScaleTable table = host_.ChartScaleTable();
  args.trackScales = table.data();
  args.scale = logMode == qv::logview::kLogModeTime ? -1 : doc ? doc->DepthScale() : 200;
  args.mode = 0;
  // The cement-bond chart is always turned; its depth numbers count the
  // way the log goes.
  args.upward = 1;
  args.loggedUp = logMode == qv::logview::kLogModeUp ? 1 : 0;
  if (Printing() && recorder_ && feed_ && !feed_->Failed()) {
    // The chart goes on: its recorder starts again after what it holds.
    Post([table](WaveformRecorder& r) {
      r.SetTrackScales(table);
      r.SendPrintrexStart();
      r.LineFeed(1);
    });
    return true;
  }
  while (Printing()) {
    try {
      if (!recorder_) recorder_ = MakeRecorder(args);
      const bool onWorker = qv::logview::StartsOnWorker(*recorder_);
      started_ = false;
      feed_ = qv::logview::MakeChartFeed(host_.ChartContext(), [this] { Failed(); });
      Open(doc && doc->Live());
      if (onWorker)
        Post([](WaveformRecorder& r) {
          r.SendPrintrexStart();
          r.LineFeed(1);
        });
      return true;
    } catch (const std::exception&) {
      feed_.reset();
      recorder_.reset();
      if (ShowMessageId(kStrPrinterCommunicationError, MB_RETRYCANCEL | MB_ICONSTOP) != IDRETRY) SetPrintingOff();
    }
  }
  return false;
}

void WaveformChart::Open(bool live) {
  auto st = std::make_shared<Stream>();
  st->engine = &host_.ChartEngine();
  const qv::logview::ChartFeed::Poster post = feed_->MakePoster();
  st->waiting = std::make_shared<Waiting>();
  auto budget = std::make_shared<vdl::VdlChartBudget>();
  budget->hold = st->waiting->hold = std::make_shared<qv::logview::ChartHold>();
  // Asked on the record thread (under the engine's intake lock, so it only
  // queues): the worker takes the lines itself, in their turn.
  budget->pull = [post, weak = std::weak_ptr<Stream>(st)] { post([weak] { Pull(weak); }, {}); };
  st->waiting->budget = budget;
  st->paper = std::make_shared<Paper>(host_.ChartKind(), imageHeight_);
  st->queue = std::make_unique<qv::logview::ChartQueue<WaveformRecorder, Lines>>(
      post, recorder_, st->waiting->hold,
      [paper = st->paper, hold = st->waiting->hold](WaveformRecorder& r, const Lines& lines,
                                                     const std::function<void(std::size_t)>& printed) {
        paper->Print(r, lines, *hold, printed);
      },
      [](WaveformRecorder& r, long long lines) {
        const qv::logview::ChartLogTexts texts = qv::logview::GapRowsTexts(static_cast<std::size_t>(lines));
        r.MarkGap([&r, &texts] { r.PrintTrailerText(texts); },
                  static_cast<int>(std::min<long long>(lines, std::numeric_limits<int>::max())));
      });
  SetupLocked(*st, MakeSetup());
  st->live = live;
  host_.ChartEngine().SetChartBudget(std::move(budget));
  stream_ = st;
  std::lock_guard lock(link_->mutex);
  link_->stream = std::move(st);
}

void WaveformChart::Revoke() {
  std::shared_ptr<Stream> st;
  {
    std::lock_guard lock(link_->mutex);
    st = std::exchange(link_->stream, nullptr);
  }
  if (st) {
    std::lock_guard lock(st->mutex);
    st->engine = nullptr;
    st->queue->Close();
    st->waiting->budget->pulls = false;
  }
  // The memory the lines took goes back.
  host_.ChartEngine().SetChartBudget(nullptr);
  host_.ChartEngine().KeepChartLines(false);
}

void WaveformChart::Failed() {
  // Only the current feed's failure concerns the view.
  if (!feed_ || !feed_->Failed()) return;
  Revoke();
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
  // A live log's first record gives the depth on the record thread: it goes
  // to the recorder at once, ahead of every line of the log, whether or not
  // the user-interface thread is free.
  std::shared_ptr<Stream> st;
  {
    std::lock_guard lock(link_->mutex);
    st = link_->stream;
  }
  if (!st) return;
  std::lock_guard lock(st->mutex);
  if (!st->engine) return;
  const bool advance = st->live && !noAdvance;
  PostLocked(*st, [depth, advance](WaveformRecorder& r) {
    r.SetStartDepth(depth);
    if (advance) r.AdvanceToDepth();
  });
  if (advance) {
    st->depthGiven = true;
    ArmLocked(*st);
  }
}

void WaveformChart::Start(int /*mode*/) {
  if (!OnGui([this] { Start(0); })) return;
  qv::logview::CurveDocument* const doc = host_.ChartDocument();
  if (Printing() && recorder_ && stream_) {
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
    std::lock_guard lock(stream_->mutex);
    stream_->started = true;
    // A replay's chart is at its depth once the header is out.
    if (replay) stream_->depthGiven = true;
    ArmLocked(*stream_);
  }
  started_ = true;
}

void WaveformChart::PrintLines(const vdl::VdlRefresh& out) {
  if (!Running() || !stream_) return;
  std::shared_ptr<const Setup> setup = MakeSetup();
  Lines unkept = UnkeptLines(*setup, out);
  std::lock_guard lock(stream_->mutex);
  SetupLocked(*stream_, std::move(setup));
  TakeLocked(*stream_, &unkept);
}

WaveformChart::Lines WaveformChart::UnkeptLines(const Setup& s, const vdl::VdlRefresh& out) {
  // Lines made before the chart kept its lines take what the display gave:
  // their samples, no curves.
  Lines lines;
  lines.count = std::max(std::min(out.unkept, out.lines), 0);
  if (lines.count == 0) return lines;
  lines.wiggle = s.wiggle;
  lines.gates = s.gates;
  lines.curves = s.shown.size();
  for (int i = 0; i < lines.count; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * s.width;
    if (at + s.width <= out.lineSamples.size())
      lines.samples.insert(lines.samples.end(), out.lineSamples.begin() + static_cast<std::ptrdiff_t>(at),
                           out.lineSamples.begin() + static_cast<std::ptrdiff_t>(at + s.width));
    else
      lines.samples.resize(lines.samples.size() + s.width, 0);
    lines.runs.push_back(1);
  }
  lines.values.assign(static_cast<std::size_t>(lines.count + 1) * lines.curves,
                      std::numeric_limits<double>::quiet_NaN());
  lines.ticks.assign(static_cast<std::size_t>(lines.count), 0);
  const int minute = out.minuteLine >= 0 ? out.lines - 1 - out.minuteLine : -1;
  if (minute >= 0 && minute < lines.count) lines.ticks[static_cast<std::size_t>(minute)] = 1;
  return lines;
}

WaveformChart::Lines WaveformChart::KeptLines(const Setup& s, const vdl::VdlChartLines& kept, int from, int to,
                                              KeptCursor& at) {
  // Each line's waveform is the firing it was made on, and its curves the
  // values it was made with: the display's rows and histories reach back
  // only the image's worth of lines, so a batch longer than that (a display
  // held up, a log's end drained at once) would print the newest firings
  // and no curves at the oldest depths.
  Lines lines;
  lines.count = std::max(to - from, 0);
  if (lines.count == 0) return lines;
  lines.wiggle = s.wiggle;
  lines.gates = s.gates;
  lines.curves = s.shown.size();
  int covered = 0;
  while (covered < lines.count && at.run < kept.runs.size()) {
    const int n = std::min(kept.runs[at.run] - at.taken, lines.count - covered);
    const std::size_t begin = at.run * s.width;
    if (begin + s.width <= kept.samples.size())
      lines.samples.insert(lines.samples.end(), kept.samples.begin() + static_cast<std::ptrdiff_t>(begin),
                           kept.samples.begin() + static_cast<std::ptrdiff_t>(begin + s.width));
    else
      lines.samples.resize(lines.samples.size() + s.width, 0);
    lines.runs.push_back(n);
    covered += n;
    at.taken += n;
    if (at.taken >= kept.runs[at.run]) {
      ++at.run;
      at.taken = 0;
    }
  }
  // A line that holds no reading (the sensor not yet at the log's first
  // depth) carries none: position 0 would draw a stroke to the track's edge
  // at a depth nothing was read.
  const std::size_t h = lines.curves;
  lines.values.assign(static_cast<std::size_t>(lines.count + 1) * h, std::numeric_limits<double>::quiet_NaN());
  lines.ticks.assign(static_cast<std::size_t>(lines.count), 0);
  const auto per = static_cast<std::size_t>(std::max(s.curves, 0));
  for (int i = 0; i < lines.count; ++i) {
    const auto k = static_cast<std::size_t>(from + i);
    if (k < kept.minutes.size()) lines.ticks[static_cast<std::size_t>(i)] = kept.minutes[k];
    if ((k + 1) * per > kept.values.size()) continue;
    const double* v = kept.values.data() + k * per;
    for (std::size_t c = 0; c < h; ++c) {
      const Setup::Shown& shown = s.shown[c];
      if (shown.curve.physicalChannel > s.curves) continue;
      lines.values[static_cast<std::size_t>(i) * h + c] =
          ChartPosition(shown.curve, shown.logTrack, v[shown.curve.physicalChannel - 1]);
    }
  }
  return lines;
}

void WaveformChart::TakeLocked(Stream& st, Lines* unkept) {
  if (!st.engine || !st.setup) return;
  qv::logview::ChartHold& hold = *st.waiting->hold;
  if (unkept && unkept->count > 0) {
    // Lines the display made before the chart kept its lines: they count
    // from here on, if they fit.
    const std::size_t room = st.waiting->budget->room.load();
    if (hold.TryTake(unkept->Bytes(), hold.Bound() > room ? hold.Bound() - room : 0))
      QueueLocked(st, std::move(*unkept));
    else
      st.queue->GiveUp(unkept->count, kGiveUpTrace);
  }
  const vdl::VdlChartLines kept = st.engine->TakeChartLines();
  // The hand-overs of the lines, each followed by the lines given up after it.
  std::vector<std::pair<Lines, long long>> parts;
  KeptCursor at;
  int from = 0;
  for (const auto& [before, lines] : kept.gaps) {
    parts.emplace_back(KeptLines(*st.setup, kept, from, before, at), lines);
    from = before;
  }
  parts.emplace_back(KeptLines(*st.setup, kept, from, kept.Lines(), at), 0);
  // The engine counted at least what the hand-overs hold: the rest goes back.
  std::size_t bytes = 0;
  for (const auto& part : parts) bytes += part.first.Bytes();
  if (bytes <= kept.bytes)
    hold.Give(kept.bytes - bytes);
  else
    hold.Take(bytes - kept.bytes);
  for (auto& [lines, given] : parts) {
    QueueLocked(st, std::move(lines));
    st.queue->GiveUp(given, kGiveUpTrace);
  }
}

void WaveformChart::Pull(const std::weak_ptr<Stream>& weak) {
  // On the recorder's worker, the display not having come for the lines.
  const std::shared_ptr<Stream> st = weak.lock();
  if (!st) return;
  std::lock_guard lock(st->mutex);
  TakeLocked(*st, nullptr);
}

void WaveformChart::QueueLocked(Stream& st, Lines&& lines) {
  // The lines' bytes are counted in the hold: they go back once the lines
  // are on the paper, or when they go nowhere.
  const std::size_t bytes = lines.Bytes();
  const auto count = static_cast<std::size_t>(std::max(lines.count, 0));
  st.queue->Queue(std::move(lines), count, bytes);
}

void WaveformChart::GapLocked(Stream& st) {
  st.queue->MarkGap();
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
  const bool started = started_;
  Post([list, table = host_.ChartScaleTable(), started](WaveformRecorder& r) {
    r.SetTrackScales(table);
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
    FinishFeed();
    return;
  }
  const bool upward = doc->LogMode() == qv::logview::kLogModeUp;
  const bool trailer = doc->Live() || upward;
  const int endFeed = host_.ChartKind().endFeed;
  qv::logview::ChartLogTexts texts = qv::logview::LogTextsOf(doc);
  long long givenUp = 0;  // counted until the next chart starts
  if (stream_) {
    std::lock_guard lock(stream_->mutex);
    // The lines still kept go out, and a chart that ends in a gap says so
    // after the last line it got.
    TakeLocked(*stream_, nullptr);
    GapLocked(*stream_);
    givenUp = stream_->queue->GivenUp();
  }
  Revoke();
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
      texts, static_cast<std::size_t>(givenUp));
  if (!ended) SetPrintingOff();
}

void WaveformChart::FinishFeed() {
  Revoke();
  // What the recorder still holds goes out on its worker, the recorder after
  // it; nothing waits for it here.
  if (!qv::logview::LetChartGo(feed_, recorder_, qv::logview::LogTextsOf(host_.ChartDocument()))) SetPrintingOff();
  feed_.reset();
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
