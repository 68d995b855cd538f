// Sweeps per second through the televiewer's row building and the flush into
// the two images (one flush per five sweeps, as the display pump takes them).
// Beside it, the rate a fast log needs: the scanner turns every 50 ms, 20
// sweeps a second.
//
// The flush alone at a screen's image and one 100 times as tall (108 000
// rows): five sweeps' rows into the images and the mark history, beside a
// copy of those rows' bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/copy_floor.h"
#include "bench/ratio_report.h"
#include "tools/televiewer/image_rows.h"

namespace {

void BM_SweepToImage(benchmark::State& state) {
  constexpr int kHeight = 1080;
  qv::TeleviewerRowBuilder builder(kHeight);
  builder.Reset(25, false);
  qv::TeleviewerImageStore image(kHeight);
  qv::FlushedRows rows = builder.MakeFlushedRows();
  qv::RowOptions options;
  options.normaliseAmplitude = options.normaliseTransit = state.range(0) != 0;
  TeleviewerSweep sweep{};
  std::uint32_t n = 0;
  for (auto _ : state) {
    for (int j = 0; j < 128; ++j)
      sweep.word[1 + j] = static_cast<std::uint16_t>(((n + j) & 0x3F) << 8 | ((n * 3 + j) & 0x7F) << 1);
    sweep.depthStep = static_cast<std::uint16_t>(0x4000 | (n % 3));
    builder.Convert(sweep, n % 1200 == 0, options);
    if (++n % 5 == 0 && builder.Take(4, rows))
      image.Apply({rows.rows.data(), static_cast<std::size_t>(rows.count)}, 1000);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
  state.counters["fast_log_sweeps_per_s"] = 20;
}
BENCHMARK(BM_SweepToImage)->Arg(0)->Arg(1);

constexpr int kShortImage = 1080;
constexpr int kTallImage = 108000;
constexpr int kRowsAFlush = 5;

// The sweeps of one flush, numbered on from n.
void ConvertSweeps(qv::TeleviewerRowBuilder& builder, TeleviewerSweep& sweep, std::uint32_t& n) {
  for (int k = 0; k < kRowsAFlush; ++k, ++n) {
    for (int j = 0; j < 128; ++j)
      sweep.word[1 + j] = static_cast<std::uint16_t>(((n + j) & 0x3F) << 8 | ((n * 3 + j) & 0x7F) << 1);
    sweep.depthStep = static_cast<std::uint16_t>(0x4000 | (n % 3));
    builder.Convert(sweep, false, {});
  }
}

// A screen's or a tall image with its row builder, flushed five sweeps at a time.
struct FlushBench {
  explicit FlushBench(int height) : builder(height), image(height), rows(builder.MakeFlushedRows()) {
    builder.Reset(25, false);
  }
  void Sweeps() { ConvertSweeps(builder, sweep, n); }
  void Flush() {
    if (builder.Take(0, rows)) image.Apply({rows.rows.data(), static_cast<std::size_t>(rows.count)}, 1000);
  }

  qv::TeleviewerRowBuilder builder;
  qv::TeleviewerImageStore image;
  qv::FlushedRows rows;
  TeleviewerSweep sweep{};
  std::uint32_t n = 0;
};

// Five sweeps (not timed), then their flush: the hand-over and the images.
void BM_FlushRows(benchmark::State& state) {
  FlushBench b(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    b.Sweeps();
    state.ResumeTiming();
    b.Flush();
  }
}
BENCHMARK(BM_FlushRows)->Arg(kShortImage)->Arg(kTallImage);

// The same flush timed by the clock around it alone: the timer's stop and
// start around the sweeps cost several times a flush, and in the ratio of
// the two heights they would hide what the flush itself grows by.
void BM_FlushRowsManual(benchmark::State& state) {
  FlushBench b(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    b.Sweeps();
    const auto t0 = std::chrono::steady_clock::now();
    b.Flush();
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
}
BENCHMARK(BM_FlushRowsManual)->Arg(kShortImage)->Arg(kTallImage)->UseManualTime();

// The floor: a copy of the five rows' bytes into both images, in the same
// harness (the timer stopped and started around an untimed step).
void BM_CopyFlushRows(benchmark::State& state) {
  qv::bench::CopyFloor(state, kRowsAFlush * sizeof(TeleviewerImageRow) * 2, true);
}
BENCHMARK(BM_CopyFlushRows);

}  // namespace

int main(int argc, char** argv) {
  std::vector<qv::bench::Ratio> ratios = qv::bench::FlatAndFloorRatios(
      "BM_FlushRows", kShortImage, kTallImage, "BM_CopyFlushRows", 1.1, 3,
      "televiewer flush: a 100x taller image against a screen's",
      "televiewer flush of five rows against a copy of their bytes", "the same at the tall image");
  const std::string manual = "BM_FlushRowsManual/";
  ratios.push_back({manual + std::to_string(kTallImage) + "/manual_time",
                    manual + std::to_string(kShortImage) + "/manual_time", 1.1, 1, 1,
                    "the flush alone (clock around it), 100x taller against 1x"});
  return qv::bench::RunWithRatios(argc, argv, ratios);
}
