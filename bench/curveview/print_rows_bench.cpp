// Records per second through the curve view's print rows (the replay reader,
// the print-time processing and the averaging into rows of paper) beside the
// replay reader alone over the same file, a plain C++ loop doing the same
// arithmetic, and a numpy script reading the file and spreading its values
// over the page's rows (left out where numpy is not installed), with the
// ratio of their time per record. A page printout reads the whole log once
// per copy: its cost per record stays the same on a log 100 times as long.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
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

// The numpy script, started once and kept waiting: each pass over the file
// is timed by the script itself (interpreter start-up is no part of it).
class NumpyScript {
 public:
  NumpyScript(const std::vector<std::string>& args) {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0) return;
    if (::pipe(fromChild) != 0) {
      ::close(toChild[0]);
      ::close(toChild[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(toChild[0], 0);
      ::dup2(fromChild[1], 1);
      for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) ::close(fd);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>("/usr/bin/python3"));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
    if (pid_ < 0) Stop();
  }
  ~NumpyScript() { Stop(); }
  NumpyScript(const NumpyScript&) = delete;
  NumpyScript& operator=(const NumpyScript&) = delete;

  // One pass: its wall and CPU seconds; false when the script is gone, has
  // no numpy, or gives no answer within a minute.
  bool Pass(double* wall, double* cpu) {
    if (in_ < 0 || ::write(in_, "go\n", 3) != 3) return false;
    std::string line;
    char c;
    while (line.size() < 200) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 60000) != 1 || ::read(out_, &c, 1) != 1) return false;
      if (c == '\n') break;
      line += c;
    }
    return std::sscanf(line.c_str(), "%lf %lf", wall, cpu) == 2;
  }

 private:
  void Stop() {
    for (int* fd : {&in_, &out_})
      if (*fd >= 0) ::close(std::exchange(*fd, -1));
    if (pid_ > 0) {
      // Its input closed, the script ends; one that does not is ended.
      for (int i = 0; i < 100 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) ::usleep(50000);
      if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
      }
    }
    pid_ = -1;
  }
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
};

// The numpy script over the same file: read it, scale the counts, delay
// each channel as the depth alignment does, and spread the page's curves
// over its rows at the page's dots per record.
void BM_NumpyScript(benchmark::State& state) {
  qvtest::RecordedLog& log = Log();
  const qv::ChannelProcessor* processing = log.engine.Processor();
  qv::logview::CurvePageSource source(log.view, *log.doc, *log.doc->Printable());
  char dots[32];
  std::snprintf(dots, sizeof dots, "%.17g", source.DotsPerRecord(PageSettings()));
  NumpyScript script({QV_NUMPY_SCRIPT, log.engine.DataFilePath(),
                      std::to_string(processing ? processing->LongestDelay() : 0), dots, "3"});
  double cpuTotal = 0;
  for (auto _ : state) {
    double wall = 0, cpu = 0;
    if (!script.Pass(&wall, &cpu)) {
      state.SkipWithError("no numpy (python3-numpy): the numpy column is left out");
      break;
    }
    state.SetIterationTime(wall);
    cpuTotal += cpu;
  }
  state.counters[qv::bench::kOtherProcessCpu] = benchmark::Counter(cpuTotal, benchmark::Counter::kAvgIterations);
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
                                           {"BM_PrintRows/1", "BM_PlainLoopFloor", 10, kRecords, kRecords,
                                            "print rows / a plain loop over the same records, per record"},
                                           {"BM_PrintRows/1", "BM_ReplayReaderAlone", 2, kRecords, kRecords,
                                            "print rows / replay reader alone, per record"},
                                           {"BM_PrintRows/100", "BM_PrintRows/1", 1.1, kLong, kRecords,
                                            "print rows, a log 100x as long / 1x, per record"}});
}
