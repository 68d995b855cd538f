// What a user function in its host process costs its callers, each beside
// the same work without one: a live six-channel record (one exchange a
// record), a LAS export row and a printed record (rows handed over in
// batches), and raw rows through the host one exchange per row against one
// exchange per 256 rows, and asked for on the GUI thread against elsewhere.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/logengine/six_channel_records.h"
#include "bench/ratio_report.h"
#include "logdoc/engine/channel_processor.h"
#include "logtools/las/las_export.h"
#include "platform/sync/sync.h"
#include "userfunc/user_function_library.h"

namespace {

constexpr int kLasRecords = 100000;  // the measure: 5 s with one exchange a row, 0.1 s without a function
constexpr int kPrintBlock = 256;     // the records page printing processes at a time

// The function's INI file (no output filters), so that loading it shows no message.
void WriteFunctionIni() {
  std::string ini = QV_BENCH_UF;
  ini = ini.substr(0, ini.rfind('.')) + ".ini";
  if (!std::filesystem::exists(ini)) std::ofstream(ini) << "[General]\r\nIdent=QUORVANTA\r\n";
}

UserFunctionLibrary& Library() {
  static UserFunctionLibrary* library = [] {
    WriteFunctionIni();
    auto* l = new UserFunctionLibrary;
    if (!l->Load(QV_BENCH_UF, UserFunctionCaller::kLasExport)) std::abort();
    return l;
  }();
  return *library;
}

qv::ChannelProcessorSetup SixChannelSetup(bool userFunction) {
  qv::ChannelProcessorSetup s;
  s.channels = 6;
  s.logMode = qv::kLogModeDown;
  s.sondeLengthSteps = 50;
  s.depthStep = 100;
  if (userFunction) {
    s.userFunction = Library().userFunction;
    s.userRows = [](const double* in, double* out, std::size_t rows) { Library().CallRows(in, out, rows, true); };
  }
  return s;
}

void BM_LiveRecord(benchmark::State& state) {
  qv::ChannelProcessor p(SixChannelSetup(state.range(0) != 0));
  qv::bench::ProcessSixChannelRecords(state, p);
}
BENCHMARK(BM_LiveRecord)->Arg(0)->Arg(1)->ArgName("userfn");

// A block of records as page printing takes them: the function (when there
// is one) held over the block and run over it in batches.
void BM_PrintRecords(benchmark::State& state) {
  qv::ChannelProcessor p(SixChannelSetup(state.range(0) != 0));
  std::vector<double> rows(kPrintBlock * 16);
  qv::SixChannelPacket packet;
  packet.rate = 50;
  std::uint16_t k = 0;
  for (auto _ : state) {
    p.HoldUserFunction(true);
    for (int r = 0; r < kPrintBlock; ++r) {
      for (int i = 0; i < 6; ++i) packet.channel[i] = ++k;
      const auto row = p.ProcessSixChannel(packet, {k, k});
      p.ShownRow(row, std::span<double>(rows.data() + 16 * r, 16));
    }
    p.HoldUserFunction(false);
    p.ReleaseHeld(rows.data(), 16, 12);
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPrintBlock, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PrintRecords)->Arg(0)->Arg(1)->ArgName("userfn");

// A six-channel log logged down, exported with every channel.
std::string LasLog() {
  const char* tmp = std::getenv("QV_TEST_TMP");
  const std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / "bench_userfunc_las";
  std::filesystem::create_directories(dir);
  const std::string data = (dir / "UF.LOG").string();
  if (std::filesystem::exists(data) && std::filesystem::file_size(data) == 14u * kLasRecords) return data;
  std::string bytes;
  for (int r = 0; r < kLasRecords; ++r) {
    bytes += '\0';
    bytes += '\x32';
    for (int c = 0; c < 6; ++c) {
      const int v = (r * 7 + c * 300) % 4000;
      bytes += static_cast<char>(v & 0xFF);
      bytes += static_cast<char>(v >> 8);
    }
  }
  std::ofstream(data, std::ios::binary | std::ios::trunc) << bytes;
  std::ofstream((dir / "UF.hed").string(), std::ios::binary | std::ios::trunc)
      << "[General]\r\nIdent=QUORVANTA\r\nSondeLength=150\r\n[WellInfo]\r\nDepthUnit=0\r\nLogMode=12\r\n"
         "Startdepth=0\r\nStep=10\r\nEndDepth="
      << (kLasRecords - 1) * 10 << "\r\n";
  return data;
}

void BM_LasRows(benchmark::State& state) {
  const std::string data = LasLog();
  WriteFunctionIni();
  HeaderInfo header;
  header.LogMode = 12;
  header.EndDepth = (kLasRecords - 1) * 10;
  header.Step = 10;
  std::vector<CurveRecord> curves(6);
  LasChannels channels;
  for (int c = 0; c < 6; ++c) {
    curves[c].physicalChannel = c + 1;
    curves[c].shortTitle = "C" + std::to_string(c + 1);
    channels.push_back(&curves[c]);
  }
  const std::string las = data.substr(0, data.size() - 3) + "LAS";
  for (auto _ : state) {
    std::filesystem::remove(las);
    LasExportSettings s;
    s.InputPath = data;
    s.LasPath = las;
    s.ToDepth = header.EndDepth;
    s.Interval = 10;
    if (state.range(0)) s.UserFunctionPath = QV_BENCH_UF;
    if (ExportLas(&s, &header, &channels) != 1) state.SkipWithError("the export failed");
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kLasRecords, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LasRows)->Arg(0)->Arg(1)->ArgName("userfn")->Unit(benchmark::kMillisecond);

void BM_HostRows(benchmark::State& state) {
  const auto batch = static_cast<std::size_t>(state.range(0));
  std::vector<double> in(batch * kUserFunctionInputs, 1.0), out(batch * kUserFunctionOutputs);
  for (auto _ : state) {
    if (batch == 1) {
      Library().userFunction(in.data(), out.data());
    } else {
      Library().CallRows(in.data(), out.data(), batch);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * batch), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HostRows)->Arg(1)->Arg(256)->Arg(4096)->ArgName("rows");

// The same batches asked for on the GUI thread: each is handed to a thread
// of its own and waited for (no event loop turns here).
thread_local bool t_asGuiThread = false;

void BM_GuiHostRows(benchmark::State& state) {
  qv::SetGuiThreadTest([] { return t_asGuiThread; });
  t_asGuiThread = true;
  BM_HostRows(state);
  t_asGuiThread = false;
}
BENCHMARK(BM_GuiHostRows)->Arg(1)->Arg(4096)->ArgName("rows");

}  // namespace

int main(int argc, char** argv) {
  return qv::bench::RunWithRatios(
      argc, argv,
      {// A LAS export with a user function takes at most three times as long as
       // without one (one exchange a row took fifty times as long): the host's
       // start and its calls come on top of the export's own work.
       {"BM_LasRows/userfn:1", "BM_LasRows/userfn:0", 3.0, 1, 1, "LAS row with user function / without"},
       // Printing: at most 5 us a record with a user function (a page of
       // 3 000 records in 15 ms, 100 000 records in half a second); the
       // processing alone takes a small part of a microsecond.
       {"BM_PrintRecords/userfn:1", "", 1.0, kPrintBlock * 5e-6, 1, "printed record with user function / 5 us"},
       {"BM_PrintRecords/userfn:1", "BM_PrintRecords/userfn:0", 100.0, 1, 1,
        "printed record with user function / without"},
       // A live log pays at most a fraction of a millisecond a record: 100 us.
       {"BM_LiveRecord/userfn:1", "", 1.0, 1e-4, 1, "live record with user function / 100 us"},
       // The GUI thread's hand-off costs a few microseconds of a batch of about a tenth
       // of a millisecond: within a few per cent, a tenth with the noise of a shared machine.
       {"BM_GuiHostRows/rows:4096", "BM_HostRows/rows:4096", 1.10, 1, 1,
        "4096 rows asked for on the GUI thread / elsewhere"}});
}
