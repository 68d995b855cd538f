// The cement-bond view's hot paths beside what a fast log needs of them:
// display lines per second through the waveform display engine (intake of
// every segment and a refresh every ten firings) at 1:200, 1:20 and in a time
// log, and printed dot rows per second of a replayed log at 300 dpi. Then the
// engine's refresh alone at 1x and 100x the history, each ratio printed
// against staying flat.
//
// A fast log: the fastest time log fires every 10 ms, ten segments (records)
// a firing, so 1000 records a second; a depth log at 0.5 m/s with a 10 mm
// step fires 50 times a second, 500 records. Lines per record: 0.394 at
// 1:200 and 3.94 at 1:20 (metric, 10 mm), one in a time log; a printed time
// log takes 0.127 mm a record, 1.5 dot rows at 300 dpi.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/vdl_refresh.h"
#include "logview/chart_feed.h"
#include "logview/chart_hold.h"
#include "tests/support/null_chart_recorders.h"
#include "tests/tools/waveform/waveform_test_doc.h"
#include "tools/cementbond/cbl_document.h"
#include "tools/cementbond/cement_bond_view.h"
#include "tools/waveform/vdl_engine.h"
#include "tools/waveform/waveform_chart.h"
#include "tools/waveform/waveform_print.h"

namespace {

// The samples of firing K repeat every kSampleCycle firings: made once,
// before any timing, so that the runs time the engine and not the making of
// its input.
constexpr int kSampleCycle = 120;
using FiringSamples = std::array<std::array<std::int8_t, 48>, kSampleCycle>;

const FiringSamples& Samples() {
  static const FiringSamples samples = [] {
    FiringSamples s;
    for (int k = 0; k < kSampleCycle; ++k)
      for (int i = 0; i < 48; ++i)
        s[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] = static_cast<std::int8_t>((i * 7 + k) % 120);
    return s;
  }();
  return samples;
}

void Firing(qv::vdl::VdlEngine& e, const FiringSamples& samples, int k) {
  const std::array<double, 6> values{1, 2, 3, 4, 5, 6};
  const std::array<std::int8_t, 48>& firing = samples[static_cast<std::size_t>(k % kSampleCycle)];
  for (int far = 0; far < 2; ++far)
    for (int n = 0; n <= 4; ++n) e.AddDepthRow(static_cast<std::uint8_t>(n | (far ? 0x80 : 0)), firing, values);
}

// The display lines' engine: the cement-bond shape, curve 3 filtered (a
// mean over 11 rows), at the depth scale SCALE (0: a time log).
constexpr int kFilteredCurve = 2;
constexpr int kFilterWidth = 11;
constexpr int kFiringsPerRefresh = 10;
// The display lines against their plain loop, as the refresh against its own.
constexpr double kDisplayLinesFloorTarget = 1.5;

std::unique_ptr<qv::vdl::VdlEngine> DisplayEngine(int scale) {
  qv::vdl::VdlGeometry g;
  g.imageHeight = 1124;
  auto e = std::make_unique<qv::vdl::VdlEngine>(g);
  qv::vdl::VdlScroll s;
  s.depthScale = scale > 0 ? scale : 200;
  s.depthMode = scale > 0;
  s.depthStep = 10;
  s.curves.assign(6, {});
  s.curves[kFilteredCurve] = {0, 1, kFilterWidth};
  e->ResetScroll(s);
  e->SetClientRows(1000);
  return e;
}

// Arg: the depth scale (0: a time log).
void BM_DisplayLines(benchmark::State& state) {
  const std::unique_ptr<qv::vdl::VdlEngine> engine = DisplayEngine(static_cast<int>(state.range(0)));
  qv::vdl::VdlEngine& e = *engine;
  const FiringSamples& samples = Samples();
  std::int64_t lines = 0, records = 0;
  int k = 0;
  for (auto _ : state) {
    for (int f = 0; f < kFiringsPerRefresh; ++f) Firing(e, samples, k++);
    records += 100;
    lines += e.Refresh(false, true, 1000).lines;
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
  state.counters["records_per_s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  const double perRecord = state.range(0) == 200 ? 0.3937 : state.range(0) == 20 ? 3.937 : 1.0;
  state.counters["fast_log_needs_lines_per_s"] = (state.range(0) > 0 ? 500 : 1000) * perRecord;
}
BENCHMARK(BM_DisplayLines)->Arg(200)->Arg(20)->Arg(0);

// The floor of the display lines: a plain loop doing what they cannot do
// without, on the same records and with the same lines a refresh as the
// engine gives: each segment's samples copied into its firing's row, and
// for each line the row's grey levels into the image and its samples out,
// the six curve values with it and the filtered curve's mean over its rows.
void BM_DisplayLinesFloor(benchmark::State& state) {
  constexpr int kCycle = 1000;  // refreshes whose lines are taken from the engine
  const std::unique_ptr<qv::vdl::VdlEngine> engine = DisplayEngine(static_cast<int>(state.range(0)));
  const FiringSamples& samples = Samples();
  std::vector<int> linesOf;
  for (int i = 0, k = 0; i < kCycle; ++i) {
    for (int f = 0; f < kFiringsPerRefresh; ++f) Firing(*engine, samples, k++);
    linesOf.push_back(engine->Refresh(false, true, 1000).lines);
  }
  constexpr std::size_t kWidth = 480, kSegment = 48, kHeight = 1124, kRing = 64;
  std::vector<std::int8_t> rows(kRing * kWidth), out;
  std::vector<std::uint8_t> image(kHeight * kWidth);
  std::vector<double> curves(kRing * 6), shown(kHeight * 6);
  const std::array<double, 6> values{1, 2, 3, 4, 5, 6};
  std::size_t refresh = 0, firing = 0;
  std::int64_t lines = 0;
  for (auto _ : state) {
    for (int f = 0; f < kFiringsPerRefresh; ++f, ++firing) {
      std::int8_t* row = rows.data() + firing % kRing * kWidth;
      const std::array<std::int8_t, 48>& in = samples[firing % kSampleCycle];
      for (std::size_t n = 0; n < 10; ++n) std::memcpy(row + (n % 5) * kSegment + (n / 5) * 240, in.data(), kSegment);
      std::copy(values.begin(), values.end(), curves.begin() + static_cast<std::ptrdiff_t>(firing % kRing * 6));
    }
    const auto n = static_cast<std::size_t>(std::min<int>(linesOf[refresh++ % linesOf.size()], kHeight));
    out.resize(n * kWidth);
    for (std::size_t line = 0; line < n; ++line) {
      const std::size_t from = (firing - 1 - line * kFiringsPerRefresh / std::max<std::size_t>(n, 1)) % kRing;
      const std::int8_t* row = rows.data() + from * kWidth;
      std::uint8_t* grey = image.data() + line * kWidth;
      for (std::size_t i = 0; i < kWidth; ++i) grey[i] = static_cast<std::uint8_t>(row[i] + 128);
      std::memcpy(out.data() + line * kWidth, row, kWidth);
      std::copy_n(curves.begin() + static_cast<std::ptrdiff_t>(from * 6), 6,
                  shown.begin() + static_cast<std::ptrdiff_t>(line * 6));
      double sum = 0;
      for (std::size_t i = 0; i < kFilterWidth; ++i) sum += curves[(from + kRing - i) % kRing * 6 + kFilteredCurve];
      shown[line * 6 + kFilteredCurve] = sum / kFilterWidth;
    }
    lines += static_cast<std::int64_t>(n);
    benchmark::DoNotOptimize(image.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(shown.data());
    benchmark::ClobberMemory();
  }
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DisplayLinesFloor)->Arg(200)->Arg(20)->Arg(0);

// The display engine's refresh alone at the cement-bond view's shape (480 x
// 1124), at 1x and 100x the history: density and wiggle.
void BM_CblVdlRefresh(benchmark::State& state) {
  qv::bench::RunVdlRefresh(state, qv::bench::kCementBondShape, qv::bench::VdlTake::kDensity);
}
BENCHMARK(BM_CblVdlRefresh)->Apply(qv::bench::VdlRefreshArgs);

void BM_CblVdlWiggleRefresh(benchmark::State& state) {
  qv::bench::RunVdlRefresh(state, qv::bench::kCementBondShape, qv::bench::VdlTake::kWiggle);
}
BENCHMARK(BM_CblVdlWiggleRefresh)->Apply(qv::bench::VdlRefreshArgs);

void BM_PrintedDotRows(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "qv_cbl_print_bench";
  std::filesystem::create_directories(folder);
  waveformtest::WriteLog(folder, 2000, 10, 0, 0, 10);
  waveformtest::ViewDoc doc;
  qv::CCBLDocument log;
  qv::LogSetup& setup = log.Setup();
  setup.pathStem = (folder / "WELL.").string();
  setup.logMode = 10;
  setup.depthStep = 10;
  setup.depthScale = 200;
  ReadHeaderInfo((folder / "WELL.hed").string(), &log.Header());
  CCBLView view(300);
  std::vector<TrackRecord> tracks(4);
  tracks[1].type = 1;
  CurveRecord c;
  c.headerFlag = 1;
  c.physicalChannel = 1;
  CurveRecord wave = c;
  wave.physicalChannel = 7;
  wave.firstTrack = wave.lastTrack = 2;
  view.SetLayout(tracks, {c, wave});
  view.SetupLayout(&doc, &log);
  log.SetView(&view);
  if (!log.InitialiseLog(0, 0)) {
    state.SkipWithError("the log did not open");
    return;
  }
  qv::waveform::WaveformPageSource source(view, log, {});
  std::int64_t rows = 0;
  for (auto _ : state) {
    qv::print::PrintSettings s;
    qv::print::InitPrintSettings(&s);
    s.mmPerPixel = 25.4 / 300;
    s.inchPerPixel = 1.0 / 300;
    source.BeginReplay(s, false);
    qv::waveform::PrintBlock block;
    bool first = true;
    for (int made = qv::waveform::kPrintBlock; made == qv::waveform::kPrintBlock; first = false) {
      block.rows[0].samples = source.CarriedRow().samples;
      made = source.BuildPrintRows(s, qv::waveform::kPrintBlock, block, first);
      rows += made;
    }
    source.EndReplay();
  }
  state.counters["dot_rows_per_s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  state.counters["fast_log_needs_dot_rows_per_s"] = 1000 * 0.127 * 300 / 25.4;
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_PrintedDotRows)->Unit(benchmark::kMillisecond);

// What the chart held at its most while the recorder took its rows: the
// bytes it counts as waiting, and the rows of paper handed over at once.
struct MostHeld {
  std::atomic<std::size_t> waiting{0};
  std::atomic<std::size_t> rowBytes{0};
};

// A recorder that takes every row at once and notes what the chart held.
class TakingRecorder final : public qvtest::NullWaveformRecorder {
 public:
  TakingRecorder(const std::function<std::size_t()>& waiting, MostHeld& most) : waiting_(waiting), most_(most) {}
  void PrintCblRow(const std::uint8_t* rows, const double*, int count, bool) override {
    benchmark::DoNotOptimize(rows[static_cast<std::size_t>(count - 1) * qv::waveform::kChartRowBytes]);
    const std::size_t waiting = waiting_ ? waiting_() : 0;
    if (waiting > most_.waiting.load()) most_.waiting = waiting;
    const auto bytes = static_cast<std::size_t>(count + 1) * qv::waveform::kChartRowBytes;
    if (bytes > most_.rowBytes.load()) most_.rowBytes = bytes;
  }

 private:
  const std::function<std::size_t()>& waiting_;
  MostHeld& most_;
};

// The chart's worker drawing the rows of paper of kChartLines display lines
// of a time log, handed over Arg lines at a time: a few tens as a display
// that keeps up hands them over, all at once after a display held for
// minutes. Timed from the hand-over until the recorder has every row; the
// most bytes the chart held meanwhile (the lines it counts as waiting, the
// rows of paper handed over at once) beside its bound.
constexpr int kChartLines = 20000;

void BM_ChartLines(benchmark::State& state) {
  const int perHandOver = static_cast<int>(state.range(0));
  std::function<std::size_t()> waiting;
  MostHeld most;
  const auto previous = qv::waveform::SetWaveformRecorderFactory(
      [&](const qv::logview::ChartRecorderArgs&) { return std::make_unique<TakingRecorder>(waiting, most); });
  waveformtest::ViewDoc doc;
  doc.print = true;
  doc.live = false;
  qv::CCBLDocument log;
  CCBLView view(400);
  std::vector<TrackRecord> tracks(4);
  for (int i = 0; i < 4; ++i) tracks[static_cast<std::size_t>(i)].order = i;
  tracks[1].type = 1;
  view.resize(860, 400);
  view.SetLayout(tracks, {waveformtest::Curve(1, 0), waveformtest::Curve(2, 0), waveformtest::Curve(7, 2),
                          waveformtest::Curve(8, 3)});
  view.SetupLayout(&doc, &log);
  waiting = [&view] { return view.Chart().WaitingBytes(); };
  if (!view.CreateRecorder()) {
    state.SkipWithError("no recorder");
    return;
  }
  view.StartRealtimePrint(0);
  const FiringSamples& samples = Samples();
  std::int64_t lines = 0;
  int record = 0;
  for (auto _ : state) {
    double seconds = 0;
    for (int done = 0; done < kChartLines; done += perHandOver) {
      // One line a record in a time log.
      for (int i = 0; i < perHandOver; ++i, ++record) {
        CblWaveformSegment s{};
        s.flags = static_cast<std::uint8_t>(record % 5 | (record / 5 % 2 ? 0x80 : 0));
        const std::array<std::int8_t, 48>& firing = samples[static_cast<std::size_t>(record / 10 % kSampleCycle)];
        std::copy(firing.begin(), firing.end(), std::begin(s.sample));
        double v[6] = {0.01 * (record % 1000), 0, 0, 0, 0, 0};
        view.AddDepthRow(s, v);
      }
      const auto start = std::chrono::steady_clock::now();
      view.FlushRecorder();
      while (view.Chart().WaitingBytes() > 0) std::this_thread::yield();
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    lines += kChartLines;
    state.SetIterationTime(seconds);
  }
  view.StopRealtimePrint(-2);
  // The end of the chart goes out on its worker, whose recorder notes into
  // what this function holds: it has gone before they do.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (qv::logview::ChartFeed::Working() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  qv::waveform::SetWaveformRecorderFactory(previous);
  state.counters["seconds_per_line"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["most_waiting_bytes"] = static_cast<double>(most.waiting.load());
  state.counters["most_row_bytes_at_once"] = static_cast<double>(most.rowBytes.load());
  state.counters["bound_bytes"] = static_cast<double>(qv::logview::kChartHoldBytes);
}
BENCHMARK(BM_ChartLines)->Arg(40)->Arg(kChartLines)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  std::vector<qv::bench::Ratio> ratios = qv::bench::VdlGrowthRatios("BM_CblVdlRefresh", "cement-bond VDL refresh");
  const std::vector<qv::bench::Ratio> wiggle =
      qv::bench::VdlGrowthRatios("BM_CblVdlWiggleRefresh", "cement-bond wiggle refresh");
  ratios.insert(ratios.end(), wiggle.begin(), wiggle.end());
  // The display lines (intake and refresh) against their plain loop.
  const std::pair<int, const char*> scales[] = {{200, "1:200"}, {20, "1:20"}, {0, "time log"}};
  for (const auto& [scale, name] : scales)
    ratios.push_back({"BM_DisplayLines/" + std::to_string(scale), "BM_DisplayLinesFloor/" + std::to_string(scale),
                      kDisplayLinesFloorTarget, 1, 1, std::string("display lines ") + name + " / plain loop"});
  return qv::bench::RunWithRatios(argc, argv, ratios);
}
