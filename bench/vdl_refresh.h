// The waveform display engine's refresh alone, at a view's image and a
// history of the given rows: before each refresh one firing comes in (the
// intake, not timed); the refresh costs what that firing's lines cost,
// whatever the history holds. Depth logs at 1:200 (a line every few
// firings) and 1:20 (several lines a firing), and a time log (a line a
// record). The full-wave and cement-bond views share the engine with their
// own shapes.
//
// A refresh takes a microsecond or so; the harness's pause and resume around
// the intake read the thread's CPU clock, a system call that costs as much
// on a virtual machine, so each refresh is timed by hand on the steady clock
// (tens of nanoseconds) and the run reports that time, in the wall and the
// CPU column alike.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_report.h"
#include "tools/waveform/vdl_engine.h"

namespace qv::bench {

inline constexpr int kVdlShortHistory = 2400;
inline constexpr int kVdlLongHistory = 240000;  // 100 times as much stored
inline constexpr int kVdlTimeLog = 0;           // the scale argument of a time log
inline constexpr int kVdlImageHeight = 1124;

// A view's waveform shape.
struct VdlShape {
  int samplesPerReceiver;
  int lastSegment;  // segments 0 to this a receiver
  int delayStepFactor;
  int wiggleStride;
};
inline constexpr VdlShape kFullWaveShape{480, 9, 20, 2};
inline constexpr VdlShape kCementBondShape{240, 4, 10, 1};

// How the refresh is taken: the density image, the wiggle traces, or the
// lines alone for the chart and the direct print.
enum class VdlTake { kDensity, kWiggle, kLines };

inline vdl::VdlGeometry VdlBenchGeometry(const VdlShape& shape, int history) {
  vdl::VdlGeometry g;
  g.samplesPerReceiver = shape.samplesPerReceiver;
  g.lastSegment = shape.lastSegment;
  g.delayStepFactor = shape.delayStepFactor;
  g.wiggleStride = shape.wiggleStride;
  g.imageHeight = kVdlImageHeight;
  g.minimumHistory = history;
  return g;
}

inline vdl::VdlScroll VdlBenchScroll(int scale) {
  vdl::VdlScroll s;
  s.depthScale = scale == kVdlTimeLog ? 200 : scale;
  s.depthStep = 10;
  s.depthMode = scale != kVdlTimeLog;
  return s;
}

// One firing: near and far segments 0 to the shape's last, 48 varied samples each.
struct VdlFiring {
  int segments;  // a receiver
  std::vector<std::vector<std::int8_t>> samples;
  double values[6] = {1, 2, 3, 4, 5, 6};
  explicit VdlFiring(const VdlShape& shape) : segments(shape.lastSegment + 1) {
    for (int k = 0; k < 2 * segments; ++k) {
      std::vector<std::int8_t>& s = samples.emplace_back(48);
      for (int i = 0; i < 48; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<std::int8_t>((k * 48 + i) * 37 % 256 - 128);
    }
  }
  std::uint8_t Flags(int k) const { return static_cast<std::uint8_t>((k % segments) | (k >= segments ? 0x80 : 0)); }
  void Into(vdl::VdlEngine& engine) const {
    for (int k = 0; k < 2 * segments; ++k) engine.AddDepthRow(Flags(k), samples[static_cast<std::size_t>(k)], values);
  }
};

// The part of each iteration a manual-time run times: Begin() to End(), on
// the steady clock; its seconds are also the run's CPU time.
class TimedSpans {
 public:
  explicit TimedSpans(benchmark::State& state) : state_(state) {}
  ~TimedSpans() { state_.counters[kOtherProcessCpu] = benchmark::Counter(total_, benchmark::Counter::kAvgIterations); }
  TimedSpans(const TimedSpans&) = delete;
  TimedSpans& operator=(const TimedSpans&) = delete;
  void Begin() { start_ = std::chrono::steady_clock::now(); }
  void End() {
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    state_.SetIterationTime(s);
    total_ += s;
  }

 private:
  benchmark::State& state_;
  std::chrono::steady_clock::time_point start_;
  double total_ = 0;
};

// The name a manual-time run reports.
inline std::string TimedRun(const std::string& run) {
  return run + "/manual_time";
}
// A refresh run's name: the benchmark, the history's rows and the scale.
inline std::string VdlRun(const std::string& run, int history, int scale) {
  return TimedRun(run + "/" + std::to_string(history) + "/" + std::to_string(scale));
}

// Arguments: the history's rows and the scale (kVdlTimeLog: a time log).
inline void RunVdlRefresh(benchmark::State& state, const VdlShape& shape, VdlTake take) {
  const int scale = static_cast<int>(state.range(1));
  vdl::VdlEngine engine(VdlBenchGeometry(shape, static_cast<int>(state.range(0))));
  engine.ResetScroll(VdlBenchScroll(scale));
  engine.SetClientRows(kVdlImageHeight);
  const VdlFiring firing(shape);
  long long lines = 0;
  TimedSpans spans(state);
  for (auto _ : state) {
    firing.Into(engine);
    spans.Begin();
    const vdl::VdlRefresh r =
        take == VdlTake::kLines ? engine.TakeLines() : engine.Refresh(take == VdlTake::kWiggle, false, 100);
    spans.End();
    lines += r.lines;
    benchmark::DoNotOptimize(r.lines);
  }
  state.counters["history_rows"] = engine.HistoryLength();
  state.counters["lines_per_refresh"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
}

// The runs of a refresh benchmark, history by scale.
inline void VdlRefreshArgs(benchmark::internal::Benchmark* b) {
  b->ArgsProduct({{kVdlShortHistory, kVdlLongHistory}, {200, 20, kVdlTimeLog}})->UseManualTime();
}

// For each scale, the refresh at 100x the history against the one at 1x.
inline std::vector<Ratio> VdlGrowthRatios(const std::string& run, const std::string& what, double target = 1.1) {
  std::vector<Ratio> out;
  const std::pair<int, const char*> modes[] = {{200, "1:200"}, {20, "1:20"}, {kVdlTimeLog, "time log"}};
  for (const auto& [mode, name] : modes) {
    out.push_back({VdlRun(run, kVdlLongHistory, mode), VdlRun(run, kVdlShortHistory, mode), target, 1, 1,
                   what + " " + name + ": 100x the history / 1x"});
  }
  return out;
}

}  // namespace qv::bench
