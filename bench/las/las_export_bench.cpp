// Exports a six-channel log of 100 000 records to LAS (DEPTH and six curves,
// seven columns) and reports rows per second, beside formatting the same
// number of values with std::to_chars into one buffer and writing it once,
// the same safe way (temporary file, flush, rename); a reversed export beside
// the same rows turned round by way of a scratch file, as the export must.
//
// The safe write alone (the export's own bytes into a temporary file, its
// flush to the disk and the rename) is measured too, and its share of the
// export printed: most of the wall time beyond the CPU time is the disk's.
// Without --benchmark_repetitions each run is repeated five times and the
// ratios are of the medians; the load average is printed with them.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/ratio_report.h"
#include "logtools/las/las_export.h"
#include "platform/files/atomic_file.h"
#include "platform/files/regular_file.h"

namespace {

constexpr int kRecords = 100000;

std::string Folder() {
  const char* tmp = std::getenv("QV_TEST_TMP");
  std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / "bench_las";
  std::filesystem::create_directories(dir);
  return dir.string();
}

std::string PrepareLog() {
  const std::string data = Folder() + "/BIG.LOG";
  if (std::filesystem::exists(data) && std::filesystem::file_size(data) == 14u * kRecords) return data;
  std::ofstream out(data, std::ios::binary | std::ios::trunc);
  unsigned char record[14] = {0, 50};
  for (int r = 0; r < kRecords; ++r) {
    for (int c = 0; c < 6; ++c) {
      const unsigned v = static_cast<unsigned>(r % 4000 + 100 * c);
      record[2 + 2 * c] = static_cast<unsigned char>(v & 0xFF);
      record[3 + 2 * c] = static_cast<unsigned char>(v >> 8);
    }
    out.write(reinterpret_cast<const char*>(record), sizeof record);
  }
  std::ofstream(Folder() + "/BIG.hed", std::ios::binary | std::ios::trunc)
      << "[General]\r\nIdent=QUORVANTA\r\nSondeLength=150\r\n[WellInfo]\r\nDepthUnit=0\r\nLogMode=12\r\n"
         "Startdepth=0\r\nEndDepth=9999990\r\nStep=10\r\n"
         "[Channel0]\r\nTitle=A\r\nTitleShort=A\r\nPhysicalCh=1\r\nFilterType=1\r\nFilterWidth=5\r\nOffset=20\r\n"
         "[Channel1]\r\nTitle=B\r\nTitleShort=B\r\nPhysicalCh=2\r\nFilterType=2\r\nFilterWidth=7\r\n";
  return data;
}

// Exports the log (PrepareLog) whole to LAS, depth down or REVERSED, with
// the sum function when USER_FUNCTION; the export's result.
int Export(const std::string& data, const std::string& las, bool reversed, bool userFunction) {
  HeaderInfo header;
  header.LogMode = 12;
  header.Startdepth = 0;
  header.EndDepth = (kRecords - 1) * 10;
  header.Step = 10;
  CurveRecord curves[6];
  LasChannels channels;
  for (int c = 0; c < 6; ++c) {
    curves[c].physicalChannel = c + 1;
    curves[c].shortTitle = "CH" + std::to_string(c + 1);
    channels.push_back(&curves[c]);
  }
  std::filesystem::remove(las);
  LasExportSettings s;
  s.InputPath = data;
  s.LasPath = las;
  s.RawFilter = 1;
  s.FromDepth = header.Startdepth;
  s.ToDepth = header.EndDepth;
  s.Interval = 10;
  s.ReverseDepth = reversed ? 1 : 0;
  if (userFunction) s.UserFunctionPath = QV_BENCH_UF;
  return ExportLas(&s, &header, &channels);
}

void BM_ExportRows(benchmark::State& state) {
  const std::string data = PrepareLog();
  for (auto _ : state) {
    if (Export(data, Folder() + "/BIG.LAS", state.range(0) != 0, state.range(1) != 0) != 1) {
      state.SkipWithError("the export failed");
      break;
    }
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kRecords) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExportRows)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Unit(benchmark::kMillisecond);

// A floor's row: seven "%9.2f " fields, each an integer count of hundredths
// (the values need no rounding) written with std::to_chars.
constexpr std::size_t kField = 10, kRow = 7 * kField + 2;

// Row R of the floor at P (kRow bytes).
void ToCharsRow(char* p, int r) {
  for (int c = 0; c < 7; ++c) {
    // r / 100 + c, in hundredths.
    const unsigned hundredths = static_cast<unsigned>(r + 100 * c);
    char digits[16];
    char* end = std::to_chars(digits, digits + sizeof digits, hundredths / 100).ptr;
    const unsigned cents = hundredths % 100;
    *end++ = '.';
    *end++ = static_cast<char>('0' + cents / 10);
    *end++ = static_cast<char>('0' + cents % 10);
    const auto len = static_cast<std::size_t>(end - digits);
    std::memset(p, ' ', 9 - len);
    std::memcpy(p + 9 - len, digits, len);
    p[9] = ' ';
    p += kField;
  }
  p[0] = '\r';
  p[1] = '\n';
}

// The floor: the same number of rows written into one buffer made once,
// and the buffer written once, the same safe way. The export cannot do less:
// it reads, scales and rounds its values as well.
void BM_ToCharsRows(benchmark::State& state) {
  std::vector<char> text(kRecords * kRow);
  for (auto _ : state) {
    char* p = text.data();
    for (int r = 0; r < kRecords; ++r, p += kRow) ToCharsRow(p, r);
    qv::WriteFileAtomically(Folder() + "/PLAIN.txt",
                            std::string_view(text.data(), static_cast<std::size_t>(p - text.data())));
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kRecords) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ToCharsRows)->Unit(benchmark::kMillisecond);

// The floor of a reversed export. The rows may not stay in memory until the
// last is made: they go out as they are made and come back the last first.
// So the same rows, each formatted straight into its place in a megabyte
// block filled from its end (a block made once), each full block written to
// a scratch file, and the blocks copied from it, the last first, into the
// file written the same safe way; the scratch file then removed.
void BM_ToCharsRowsReversed(benchmark::State& state) {
  constexpr std::size_t kBlockRows = (1 << 20) / kRow;
  std::vector<char> block(kBlockRows * kRow);
  const std::string scratch = Folder() + "/PLAIN.txt.$$$";
  for (auto _ : state) {
    const int fd = qv::OpenFileForWriting(scratch, qv::WriteOpen::kReplace, true);
    if (fd < 0) {
      state.SkipWithError("no scratch file");
      return;
    }
    std::vector<std::size_t> sizes;
    bool ok = true;
    for (int r = 0; r < kRecords && ok;) {
      std::size_t n = 0;
      for (; n < kBlockRows && r < kRecords; ++n, ++r) ToCharsRow(block.data() + (kBlockRows - 1 - n) * kRow, r);
      ok = qv::WriteFully(fd, block.data() + (kBlockRows - n) * kRow, n * kRow);
      sizes.push_back(n * kRow);
    }
    qv::AtomicFile out(Folder() + "/PLAIN.txt");
    ok = ok && out.Open();
    off_t end = 0;
    for (const std::size_t size : sizes) end += static_cast<off_t>(size);
    for (auto size = sizes.rbegin(); ok && size != sizes.rend(); ++size) {
      end -= static_cast<off_t>(*size);
      ok = out.WriteFrom(fd, end, *size);
    }
    ok = ok && out.Commit();
    ::close(fd);
    std::filesystem::remove(scratch);
    if (!ok) state.SkipWithError("the reversed floor's files failed");
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kRecords) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ToCharsRowsReversed)->Unit(benchmark::kMillisecond);

// The export's safe write alone: the bytes an export of the log writes
// depth down, into a temporary file in the export's blocks, flushed to the
// disk and renamed over the file before (which the export, too, finds
// removed). The bytes come from an export of its own, made first: in
// whatever order the runs come, this one measures the same bytes.
void BM_SafeWrite(benchmark::State& state) {
  const std::string las = Folder() + "/SAFE_SOURCE.LAS";
  std::string text;
  if (Export(PrepareLog(), las, false, false) != 1 || !qv::ReadWholeFile(las, text) || text.empty()) {
    state.SkipWithError("no export to take the bytes from");
    return;
  }
  const std::string target = Folder() + "/SAFE.LAS";
  constexpr std::size_t kBlock = 1 << 16;
  for (auto _ : state) {
    std::filesystem::remove(target);
    qv::AtomicFile out(target);
    bool ok = out.Open();
    for (std::size_t at = 0; ok && at < text.size(); at += kBlock)
      ok = out.Write(std::string_view(text).substr(at, kBlock));
    benchmark::DoNotOptimize(ok && out.Commit());
  }
}
BENCHMARK(BM_SafeWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Medians of five repetitions unless the command line asks otherwise.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=5", aggregates = "--benchmark_report_aggregates_only=true";
  bool repeated = false;
  for (int i = 1; i < argc; ++i)
    repeated = repeated || std::string_view(argv[i]).starts_with("--benchmark_repetitions");
  if (!repeated) {
    args.push_back(repetitions.data());
    args.push_back(aggregates.data());
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  qv::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const double rows = kRecords;
  const double perSecond = rows / 6000000.0;  // 6 000 000 rows per second
  const int status = qv::bench::PrintRatios(
      reporter, {{"BM_ExportRows/0/0", "BM_ToCharsRows", 1.2, rows, rows, "LAS export / to_chars rows, depth down"},
                 {"BM_ExportRows/1/0", "BM_ToCharsRowsReversed", 1.2, rows, rows,
                  "LAS export / to_chars rows turned round, reversed"},
                 {"BM_ExportRows/0/0", "", 1.0, perSecond, 1, "LAS export time / time at 6 000 000 rows/s"},
                 {"BM_ExportRows/1/0", "", 1.0, perSecond, 1, "the same, reversed"}});

  // What the safe write takes of each export, and the export without it.
  const auto wall = reporter.seconds(), cpu = reporter.cpuSeconds();
  const auto safeWall = wall.find("BM_SafeWrite"), safeCpu = cpu.find("BM_SafeWrite");
  if (safeWall != wall.end() && safeCpu != cpu.end()) {
    const std::pair<const char*, const char*> runs[] = {{"BM_ExportRows/0/0", "depth down"},
                                                        {"BM_ExportRows/1/0", "reversed"}};
    for (const auto& [run, what] : runs) {
      const auto w = wall.find(run), c = cpu.find(run);
      if (w == wall.end() || c == cpu.end() || w->second <= 0 || c->second <= 0) continue;
      std::printf("%-58s %7.0f%% %7.0f%%\n",
                  (std::string(what) + ": the safe write's share (write, fsync, rename)").c_str(),
                  100 * safeWall->second / w->second, 100 * safeCpu->second / c->second);
      std::printf("%-58s %8.2f %8.2f\n", "  the export less it / time at 6 000 000 rows/s",
                  (w->second - safeWall->second) / perSecond, (c->second - safeCpu->second) / perSecond);
    }
  }
  double load[3] = {};
  if (getloadavg(load, 3) == 3) std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  return status;
}
