// Segments per second through the full-wave sonic log's per-segment work:
// the read with its checks, the first-arrival picking of each assembled
// waveform (as the device library does with the waveform program), scaling
// and calibration, the display engine's intake of the full-wave rows and its
// refresh, and the print delay rings. Beside it, the rate a fast live log
// needs: a firing of twenty segments every 20 ms, 1000 a second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/numpy_script.h"
#include "bench/ratio_report.h"
#include "bench/vdl_refresh.h"
#include "devices/tbdevice/sonic.h"
#include "tools/fws/fws_document.h"
#include "tools/waveform/vdl_engine.h"

namespace {

// The display engine of the full-wave view: 480 samples a receiver, segments 1-9.
class EngineView : public qv::WaveformSink {
 public:
  EngineView()
      : engine_([] {
          qv::vdl::VdlGeometry g;
          g.samplesPerReceiver = 480;
          g.lastSegment = 9;
          g.delayStepFactor = 20;
          g.wiggleStride = 2;
          g.imageHeight = 1124;
          return g;
        }()) {
    qv::vdl::VdlScroll s;
    s.depthScale = 200;
    s.depthStep = 10;
    engine_.ResetScroll(s);
  }
  void AddDepthRow(const CblWaveformSegment& segment, const double values[6]) override {
    engine_.AddDepthRow(segment.flags, {segment.sample, 48}, {values, 6});
    // The display pump: one refresh a firing.
    if (segment.flags == (0x80 | 9)) engine_.Refresh(false, false, 100);
  }

 private:
  qv::vdl::VdlEngine engine_;
};

// Hands out firings of near 0-9, then far 0-9, one depth step each, and
// picks each receiver's arrival after its segment 9.
class BenchLog : public qv::CFWSDocument {
 public:
  using qv::CFWSDocument::InitialiseTool;

 protected:
  std::uint32_t ReadArrival(CblWaveformSegment* segment, SixChannelPacket* packet, int) override {
    const int k = static_cast<int>(next_++ % 20);
    const int n = k % 10;
    const bool far = k >= 10;
    *segment = {};
    segment->depth = -static_cast<std::int32_t>(next_ / 20);
    segment->time = static_cast<std::int32_t>(next_);
    segment->flags = static_cast<std::uint8_t>(n | (far ? 0x80 : 0));
    const int arrival = far ? 230 : 150;
    for (int i = 0; i < 48; ++i) {
      const int s = 48 * n + i;
      segment->sample[i] = static_cast<std::int8_t>(s < arrival ? (s % 3) - 1 : ((s * 37) % 200) - 100);
    }
    std::copy(segment->sample, segment->sample + 48, wave_[far].begin() + 48 * n);
    if (n == 9)
      pick_[far] = tbdev::PickArrival(wave_[far].data(), 0, far ? 10 : 25, far ? 400 : 200, far ? 2.5f : 2.0f);
    if (!far) {
      packet->flags = 21;
      packet->rate = 50;
      const std::uint16_t words[6] = {static_cast<std::uint16_t>(pick_[0] * 8),
                                      static_cast<std::uint16_t>(pick_[1] * 8),
                                      100,
                                      200,
                                      static_cast<std::uint16_t>((pick_[1] - pick_[0]) * 8),
                                      300};
      std::copy(words, words + 6, packet->channel);
    }
    return 6;
  }

 private:
  std::uint64_t next_ = 0;
  std::array<std::array<std::int8_t, 480>, 2> wave_{};
  int pick_[2] = {0, 0};
};

void BM_SegmentReadPickDisplay(benchmark::State& state) {
  BenchLog log;
  EngineView view;
  log.SetView(&view);
  log.Setup().logMode = 11;
  log.Setup().depthStep = 10;
  log.InitialiseTool(1);
  int offsets[14] = {};
  for (auto _ : state) {
    benchmark::DoNotOptimize(log.ReadPacket(1));
    log.ProcessRecord(false);
    log.ProcessFullWaveRecord(true, true, offsets);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["fast_log_segments_per_s"] = 1000;
}
BENCHMARK(BM_SegmentReadPickDisplay);

// The display engine's refresh alone at the full-wave view's image (960 x
// 1124): density (the screen), wiggle traces, and the lines alone (the chart
// and the direct print).

// The density refresh's target against a plain loop doing its arithmetic.
constexpr double kVdlFloorTarget = 1.5;
// Its target against a numpy script doing the same: ten times as fast.
constexpr double kVdlNumpyTarget = 0.1;

void BM_VdlRefresh(benchmark::State& state) {
  qv::bench::RunVdlRefresh(state, qv::bench::kFullWaveShape, qv::bench::VdlTake::kDensity);
}
BENCHMARK(BM_VdlRefresh)->Apply(qv::bench::VdlRefreshArgs);

void BM_VdlWiggleRefresh(benchmark::State& state) {
  qv::bench::RunVdlRefresh(state, qv::bench::kFullWaveShape, qv::bench::VdlTake::kWiggle);
}
BENCHMARK(BM_VdlWiggleRefresh)->Apply(qv::bench::VdlRefreshArgs);

void BM_VdlTakeLines(benchmark::State& state) {
  qv::bench::RunVdlRefresh(state, qv::bench::kFullWaveShape, qv::bench::VdlTake::kLines);
}
BENCHMARK(BM_VdlTakeLines)->Apply(qv::bench::VdlRefreshArgs);

// The display engine's whole work on a firing at the full-wave view's image:
// the intake of its twenty segments and the refresh that follows, as the
// view's pump does it, one refresh a firing. The numpy script does the same
// from the records; the refresh alone leaves the intake out. Nothing in an
// iteration is left out, so the harness times the run as a whole: a clock
// read by hand around each firing would add its own cost (some tens of
// nanoseconds on a virtual machine) to every firing's.
void BM_VdlIntakeAndRefresh(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  qv::vdl::VdlEngine engine(qv::bench::VdlBenchGeometry(qv::bench::kFullWaveShape, qv::bench::kVdlShortHistory));
  engine.ResetScroll(qv::bench::VdlBenchScroll(scale));
  engine.SetClientRows(qv::bench::kVdlImageHeight);
  const qv::bench::VdlFiring firing(qv::bench::kFullWaveShape);
  for (auto _ : state) {
    firing.Into(engine);
    const int lines = engine.Refresh(false, false, 100).lines;
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_VdlIntakeAndRefresh)->Arg(200)->Arg(20)->Arg(qv::bench::kVdlTimeLog);

// The firings of a cycle of the floor and of the numpy log.
constexpr int kCycleFirings = 1000;

// The lines each firing of a cycle gives at the scale, as the engine emits them.
std::vector<int> EngineLines(int scale, double* pixelsPerSample = nullptr) {
  qv::vdl::VdlEngine engine(qv::bench::VdlBenchGeometry(qv::bench::kFullWaveShape, qv::bench::kVdlShortHistory));
  engine.ResetScroll(qv::bench::VdlBenchScroll(scale));
  engine.SetClientRows(qv::bench::kVdlImageHeight);
  if (pixelsPerSample) *pixelsPerSample = scale == qv::bench::kVdlTimeLog ? 0.0 : engine.PixelsPerSample();
  const qv::bench::VdlFiring firing(qv::bench::kFullWaveShape);
  std::vector<int> linesOf;
  for (int i = 0; i < kCycleFirings; ++i) {
    firing.Into(engine);
    linesOf.push_back(engine.Refresh(false, false, 100).lines);
  }
  return linesOf;
}

// The floor: a plain loop doing the refresh's arithmetic on the same records
// (the firing's two waveforms as one 960-sample row, each of the lines it
// gives mapped sample by sample to a grey level, and the six curve values
// with it), timed as the refresh is (by hand, the untimed step outside).
// The lines a firing gives are the engine's own.
void BM_PlainRefreshLoop(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  const std::vector<int> linesOf = EngineLines(scale);
  const qv::bench::VdlFiring firing(qv::bench::kFullWaveShape);
  std::vector<std::int8_t> row(960);
  for (int k = 0; k < 20; ++k)
    std::copy_n(firing.samples[static_cast<std::size_t>(k)].begin(), 48,
                row.begin() + 48 * (k % 10) + (k >= 10 ? 480 : 0));
  std::vector<std::uint8_t> image(1124 * 960);
  std::vector<double> curves(1124 * 6);
  std::size_t n = 0;
  qv::bench::TimedSpans spans(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(row.data());
    const int lines = std::min(linesOf[n++ % linesOf.size()], 1124);
    spans.Begin();
    for (int line = 0; line < lines; ++line) {
      std::uint8_t* out = image.data() + static_cast<std::size_t>(line) * 960;
      for (int k = 0; k < 960; ++k) out[k] = static_cast<std::uint8_t>(row[static_cast<std::size_t>(k)] + 128);
      for (int c = 0; c < 6; ++c) curves[static_cast<std::size_t>(line * 6 + c)] = firing.values[c];
    }
    benchmark::DoNotOptimize(image.data());
    benchmark::DoNotOptimize(curves.data());
    benchmark::ClobberMemory();
    spans.End();
  }
}
BENCHMARK(BM_PlainRefreshLoop)->Arg(200)->Arg(20)->Arg(qv::bench::kVdlTimeLog)->UseManualTime();

const std::string& NumpyLogPath() {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("qv_bench_vdl_" + std::to_string(::getpid()) + ".log")).string();
  return path;
}

// The numpy script over the same records: a cycle of the bench's firings
// (twenty 48-sample segments, each with the six curve values), their grey
// levels spread over the lines the scale gives them, screen by screen, each
// line with its curve values (averaged over its records where a line takes
// several) and its depth mark. One pass is a cycle; the ratios compare the
// time per firing. The script's lines must be the engine's.
void BM_NumpyVdl(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  double pixels = 0;
  const std::vector<int> linesOf = EngineLines(scale, &pixels);
  const qv::bench::VdlFiring firing(qv::bench::kFullWaveShape);
  {
    // A record a segment, as the engine takes them: its samples and the
    // curve values that come with it.
    std::ofstream out(NumpyLogPath(), std::ios::binary | std::ios::trunc);
    for (int i = 0; i < kCycleFirings; ++i)
      for (const std::vector<std::int8_t>& s : firing.samples) {
        out.write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
        out.write(reinterpret_cast<const char*>(firing.values), sizeof firing.values);
      }
  }
  // The depth marks as the engine sets them at the bench's metric scale: a
  // line moves the depth by scale x 1.27, a minor mark every scale x 10.
  const int markScale = qv::bench::VdlBenchScroll(scale).depthScale;
  auto text = [](double v) {
    char s[32];
    std::snprintf(s, sizeof s, "%.17g", v);
    return std::string(s);
  };
  qv::bench::NumpyScript script({QV_NUMPY_VDL_SCRIPT, NumpyLogPath(), std::to_string(2 * firing.segments), text(pixels),
                                 std::to_string(qv::bench::kVdlImageHeight), text(markScale * 1.27),
                                 std::to_string(markScale * 10)});
  const long long lines = qv::bench::TimeNumpyPasses(state, script);
  std::filesystem::remove(NumpyLogPath());
  long long engineLines = 0;
  for (const int n : linesOf) engineLines += n;
  if (lines >= 0 && lines != engineLines) state.SkipWithError("the numpy script's lines are not the engine's");
  state.counters["lines_per_firing"] = static_cast<double>(lines) / kCycleFirings;
}
BENCHMARK(BM_NumpyVdl)->Arg(200)->Arg(20)->Arg(qv::bench::kVdlTimeLog)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  using qv::bench::kVdlLongHistory, qv::bench::kVdlShortHistory, qv::bench::TimedRun, qv::bench::VdlRun;
  std::vector<qv::bench::Ratio> ratios = qv::bench::VdlGrowthRatios("BM_VdlRefresh", "VDL refresh");
  const std::pair<int, const char*> modes[] = {{200, "1:200"}, {20, "1:20"}, {qv::bench::kVdlTimeLog, "time log"}};
  for (const auto& [mode, name] : modes) {
    const std::string floor = TimedRun("BM_PlainRefreshLoop/" + std::to_string(mode));
    ratios.push_back({VdlRun("BM_VdlRefresh", kVdlShortHistory, mode), floor, kVdlFloorTarget, 1, 1,
                      std::string("VDL refresh ") + name + " / plain loop"});
    ratios.push_back({VdlRun("BM_VdlRefresh", kVdlLongHistory, mode), floor, kVdlFloorTarget, 1, 1,
                      std::string("the same at 100x the history")});
  }
  // Against numpy, time per firing: the refresh is to take a tenth of the
  // script's time; the plain loop's own ratio shows whether any program
  // doing that arithmetic gets there.
  for (const auto& [mode, name] : modes) {
    const std::string numpy = TimedRun("BM_NumpyVdl/" + std::to_string(mode));
    ratios.push_back({VdlRun("BM_VdlRefresh", kVdlShortHistory, mode), numpy, kVdlNumpyTarget, 1, kCycleFirings,
                      std::string("VDL refresh ") + name + " / numpy, per firing"});
    ratios.push_back({TimedRun("BM_PlainRefreshLoop/" + std::to_string(mode)), numpy, kVdlNumpyTarget, 1, kCycleFirings,
                      std::string("plain loop ") + name + " / numpy, per firing"});
    ratios.push_back({"BM_VdlIntakeAndRefresh/" + std::to_string(mode), numpy, kVdlNumpyTarget, 1, kCycleFirings,
                      std::string("VDL intake and refresh ") + name + " / numpy, per firing"});
  }
  const std::pair<const char*, const char*> growth[] = {{"BM_VdlWiggleRefresh", "VDL wiggle refresh"},
                                                        {"BM_VdlTakeLines", "VDL lines for the chart"}};
  for (const auto& [run, what] : growth) {
    const std::vector<qv::bench::Ratio> more = qv::bench::VdlGrowthRatios(run, what);
    ratios.insert(ratios.end(), more.begin(), more.end());
  }
  return qv::bench::RunWithRatios(argc, argv, ratios);
}
