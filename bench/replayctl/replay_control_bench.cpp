// Records per second of an unthrottled replay (the replay thread reading,
// processing and handing each record to a sink) beside the replay reader
// alone over the same six-channel file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "bench/ratio_report.h"
#include "header/header.h"
#include "logdoc/document/channel_logs.h"
#include "logdoc/replayctl/replay_control.h"
#include "platform/text/msgbox.h"

namespace {

// Each record is written as the two bytes 21 and 50, then six 16-bit channel values, low byte
// first.
constexpr int kRecords = 100000;

// A time log of kRecords records with its header; returns the stem
// ("D/BENCH."), empty when the log could not be written.
const std::string& Stem() {
  // Built once, on the first call, and shared by both benchmarks and by main's cleanup, so the
  // file is written only once per program.
  static const std::string stem = []() -> std::string {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qv_bench_replay_" + std::to_string(::getpid()));
    std::error_code error;
    // A directory that cannot be made throws nothing here: the writes below then fail and the stem
    // comes back empty.
    std::filesystem::create_directories(dir, error);
    const std::string s = (dir / "BENCH.").string();
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(kRecords) * qv::SixChannelFileRecord::kSize);
    for (int i = 0; i < kRecords; ++i) {
      bytes.push_back(21);
      bytes.push_back(50);
      for (int c = 1; c <= 6; ++c) {
        // The value is masked to 16 bits, so it wraps on large record numbers: record 2, channel 3
        // gives 35 (bytes 0x23, 0x00); record 5000, channel 1 gives 80001 & 0xFFFF = 14465.
        const unsigned v = static_cast<unsigned>(i * 16 + c) & 0xFFFF;
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
      }
    }
    std::ofstream data(s + "LOG", std::ios::binary);
    data.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closed before the header calls open the same file, so the records are flushed first; `!data`
    // below then also catches a failed write or close.
    data.close();
    // A header of this system: the replay reads no other.
    HeaderInfo h;
    h.SondeAbbreviation = "KSTQ";
    h.LogMode = 10;
    h.Step = 100;
    if (!data || !WriteHeaderIdent(s + "LOG") || !WriteHeaderInfo(s + "LOG", &h, nullptr)) return {};
    return s;
  }();
  return stem;
}

// The counter divides iterations times records per iteration by the run's time: 10 passes of
// 100000 records in 2 s give 500000 records/s.
void SetRate(benchmark::State& state, double perIteration) {
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * perIteration, benchmark::Counter::kIsRate);
}

void BM_ReaderAlone(benchmark::State& state) {
  if (Stem().empty()) {
    state.SkipWithError("the log could not be written");
    return;
  }
  const qv::ReplayHeader timeLog{0, 0, 100, 0, 10};
  qv::ReplayReader reader(Stem() + "LOG", qv::kToolSixChannel, 0, 0, 10, timeLog);
  qv::SixChannelPacket p;
  std::size_t n = 0;
  for (auto _ : state) {
    // Every pass starts the file again from its first record, so each iteration times one full
    // read.
    reader.Rewind();
    n = 0;
    while (reader.ReadSixChannel(&p)) {
      benchmark::DoNotOptimize(p.channel[0]);
      ++n;
    }
    if (n < kRecords) {
      state.SkipWithError("the reader did not deliver every record");
      break;
    }
  }
  // Uses the count of the last pass; a pass cut short has already skipped the run with an error.
  SetRate(state, static_cast<double>(n));
}
BENCHMARK(BM_ReaderAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

class CountingSink : public qv::RecordSink {
 public:
  void AddSample(std::span<const double> values) override {
    benchmark::DoNotOptimize(values.data());
    ++rows;
  }
  // Atomic because AddSample runs on the replay thread while the benchmark thread resets and reads
  // the count.
  std::atomic<std::size_t> rows{0};
};

void BM_UnthrottledReplay(benchmark::State& state) {
  if (Stem().empty()) {
    state.SkipWithError("the log could not be written");
    return;
  }
  qv::SixChannelEngine engine;
  qv::LogSetup& s = engine.Setup();
  s.pathStem = Stem();
  s.logMode = 10;
  s.depthStep = 100;
  s.sondeAbbreviation = "KSTQ";
  CountingSink sink;
  engine.SetSink(&sink);
  qv::MessageRecorder boxes;  // the log has no calibration sections: its boxes are not shown
  if (!engine.InitialiseLog(0, 10)) {
    state.SkipWithError("the replay did not open");
    return;
  }
  std::mutex m;
  std::condition_variable cv;
  bool ended = false;
  qv::ReplayCallbacks cb;
  // Runs on the replay thread; setting the flag under the mutex lets the waiting predicate see it.
  cb.endOfData = [&] {
    std::lock_guard<std::mutex> lock(m);
    ended = true;
    cv.notify_all();
  };
  qv::ReplayControl control(engine, cb);
  control.SetPollPeriod(0);
  std::size_t n = 0;
  for (auto _ : state) {
    // Both are cleared before OnReplay, so a row count or end from the previous pass is never
    // taken for this one.
    sink.rows = 0;
    {
      std::lock_guard<std::mutex> lock(m);
      ended = false;
    }
    control.OnReplay();
    bool reachedEnd;
    {
      std::unique_lock<std::mutex> lock(m);
      // False when a minute passes without endOfData.
      reachedEnd = cv.wait_for(lock, std::chrono::minutes(1), [&] { return ended; });
    }
    n = sink.rows;
    control.OnRestartReplay();
    if (!reachedEnd || n < kRecords) {
      state.SkipWithError(reachedEnd ? "the replay did not show every record" : "the replay did not reach its end");
      break;
    }
  }
  SetRate(state, static_cast<double>(n));
}
BENCHMARK(BM_UnthrottledReplay)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const int status = qv::bench::RunWithRatios(argc, argv);
  // If no benchmark ran, this call to Stem() writes the log first, and it is removed just the
  // same.
  if (!Stem().empty()) std::filesystem::remove_all(std::filesystem::path(Stem()).parent_path());
  return status;
}
