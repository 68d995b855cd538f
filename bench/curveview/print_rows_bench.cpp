// Records per second through the curve view's print rows (the replay reader,
// the print-time processing and the averaging into rows of paper) beside the
// replay reader alone over the same file, a plain C++ loop doing the same
// arithmetic, and a numpy script reading the file and spreading its values
// over the page's rows (left out where numpy is not installed), with the
// ratio of their time per record. A page printout reads the whole log once
// per copy: its cost per record stays the same on a log 100 times as long.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/numpy_script.h"
#include "bench/ratio_report.h"
#include "logdoc/replay/replay_reader.h"
#include "logview/print_pages.h"
#include "print/page/print_settings.h"
#include "tests/curveview/recorded_log.h"

namespace {

constexpr int kRecords = 20000;
constexpr int kLongerLog = 100;  // the long log, in lengths of the short one

const std::string& BenchFolder() {
  static const std::string dir =
      (std::filesystem::temp_directory_path() / ("qv_bench_print_" + std::to_string(::getpid()))).string();
  return dir;
}

// The recorded log of LENGTH times kRecords records.
qvtest::RecordedLog& Log(int length = 1) {
  static std::map<int, std::unique_ptr<qvtest::RecordedLog>> logs;
  std::unique_ptr<qvtest::RecordedLog>& log = logs[length];
  if (!log) {
    const std::string dir = BenchFolder() + "/" + std::to_string(length);
    std::filesystem::create_directories(dir);
    log = std::make_unique<qvtest::RecordedLog>(dir, std::vector<qvtest::FileSpec>{{kRecords * length, 0}});
  }
  return *log;
}

qv::print::PrintSettings PageSettings() {
  qv::print::PrintSettings s;
  qv::print::InitPrintSettings(&s);
  qv::print::PrinterCaps caps;
  caps.logPixelsX = caps.logPixelsY = 300;
  caps.horzRes = caps.physicalWidth = 2480;
  caps.vertRes = caps.physicalHeight = 3508;
  qv::print::ComputePageGeometry(s, caps, false);
  s.scale = 200;
  return s;
}

void BM_PrintRows(benchmark::State& state) {
  const int length = static_cast<int>(state.range(0));
  qvtest::RecordedLog& log = Log(length);
  qv::logview::CurvePageSource source(log.view, *log.doc, *log.doc->Printable());
  qv::print::PrintSettings s = PageSettings();
  int rows = 0;
  for (auto _ : state) {
    source.BeginReplay(s, false);
    rows = 0;
    for (;;) {
      const qv::logview::PrintRows r = source.ReadPrintRows(s, 3000);
      rows += r.count;
      if (r.count < 3000) break;
    }
    benchmark::DoNotOptimize(rows);
  }
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRecords * length, benchmark::Counter::kIsRate);
  state.counters["rows/record"] = static_cast<double>(rows) / (kRecords * length);
}
BENCHMARK(BM_PrintRows)->Arg(1)->Arg(kLongerLog);

void BM_ReplayReaderAlone(benchmark::State& state) {
  qvtest::RecordedLog& log = Log();
  const qv::ReplayHeader header{0, kRecords * 100, 100, 0, 12};
  qv::ReplayReader reader(log.engine.DataFilePath(), qv::kToolSixChannel, 0, kRecords * 100, 12, header);
  qv::SixChannelPacket p;
  for (auto _ : state) {
    reader.Rewind();
    while (reader.ReadSixChannel(&p)) benchmark::DoNotOptimize(p.channel[0]);
  }
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRecords, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplayReaderAlone);

// The floor: a plain C++ loop over the same file doing the same arithmetic
// as the print rows (read each 14-byte record, scale its six counts, pass
// each through a delay of 26 records, keep a row where it holds a reading),
// without the program's layers. The print rows are held to a small multiple
// of it.
void BM_PlainLoopFloor(benchmark::State& state) {
  qvtest::RecordedLog& log = Log();
  constexpr std::size_t kSize = 14, kLag = 26, kRing = 64;
  std::vector<std::uint8_t> bytes(kSize * 4096);
  std::vector<double> rows(6 * 4096);
  for (auto _ : state) {
    std::FILE* f = std::fopen(log.engine.DataFilePath().c_str(), "rb");
    if (!f) {
      state.SkipWithError("no log");
      return;
    }
    double ring[kRing][6] = {};
    std::size_t k = 0;
    std::size_t got;
    while ((got = std::fread(bytes.data(), kSize, 4096, f)) > 0) {
      for (std::size_t r = 0; r < got; ++r, ++k) {
        const std::uint8_t* b = bytes.data() + r * kSize;
        const double rate = b[1] == 0 ? 50.0 : b[1];
        double* in = ring[(k + kLag) % kRing];
        for (int c = 0; c < 6; ++c) in[c] = (b[2 + 2 * c] | b[3 + 2 * c] << 8) * 50.0 / rate;
        const double* out = ring[k % kRing];
        for (int c = 0; c < 6; ++c) rows[r * 6 + static_cast<std::size_t>(c)] = k >= kLag ? out[c] : std::nan("");
      }
      benchmark::DoNotOptimize(rows.data());
    }
    std::fclose(f);
  }
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRecords, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainLoopFloor);

// The numpy script over the same file: read it, scale the counts, delay
// each channel as the depth alignment does, and spread the page's curves
// over its rows at the page's dots per record.
void BM_NumpyScript(benchmark::State& state) {
  qvtest::RecordedLog& log = Log();
  const qv::ChannelProcessor* processing = log.engine.Processor();
  qv::logview::CurvePageSource source(log.view, *log.doc, *log.doc->Printable());
  char dots[32];
  std::snprintf(dots, sizeof dots, "%.17g", source.DotsPerRecord(PageSettings()));
  qv::bench::NumpyScript script({QV_NUMPY_SCRIPT, log.engine.DataFilePath(),
                                 std::to_string(processing ? processing->LongestDelay() : 0), dots, "3"});
  qv::bench::TimeNumpyPasses(state, script);
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRecords, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NumpyScript)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  qv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::filesystem::remove_all(BenchFolder());
  constexpr double kLong = static_cast<double>(kRecords) * kLongerLog;
  return qv::bench::PrintRatios(reporter, {{"BM_PrintRows/1", "BM_NumpyScript/manual_time", 0.5, kRecords, kRecords,
                                            "print rows / numpy reading and spreading, per record"},
                                           {"BM_PrintRows/1", "BM_PlainLoopFloor", 1.2, kRecords, kRecords,
                                            "print rows / a plain loop over the same records, per record"},
                                           {"BM_PrintRows/1", "BM_ReplayReaderAlone", 2, kRecords, kRecords,
                                            "print rows / replay reader alone, per record"},
                                           {"BM_PrintRows/100", "BM_PrintRows/1", 1.1, kLong, kRecords,
                                            "print rows, a log 100x as long / 1x, per record"}});
}
