// What a user function in its host process costs: a live six-channel record
// through the processing without a user function and with one, and rows
// through the host one exchange per row (a live log, page printing) against
// one exchange per 256 rows (what a caller with many rows at hand can do).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "logdoc/engine/channel_processor.h"
#include "userfunc/user_function_library.h"

namespace {

UserFunctionLibrary& Library() {
  static UserFunctionLibrary* library = [] {
    auto* l = new UserFunctionLibrary;
    if (!l->Load(QV_BENCH_UF, UserFunctionCaller::kLasExport)) std::abort();
    return l;
  }();
  return *library;
}

void BM_LiveRecord(benchmark::State& state) {
  qv::ChannelProcessorSetup s;
  s.channels = 6;
  s.logMode = qv::kLogModeDown;
  s.sondeLengthSteps = 50;
  s.depthStep = 100;
  if (state.range(0)) s.userFunction = Library().userFunction;
  qv::ChannelProcessor p(s);
  qv::SixChannelPacket packet;
  packet.rate = 50;
  std::uint16_t k = 0;
  for (auto _ : state) {
    for (int i = 0; i < 6; ++i) packet.channel[i] = ++k;
    benchmark::DoNotOptimize(p.ProcessSixChannel(packet, {k, k}).data());
  }
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LiveRecord)->Arg(0)->Arg(1)->ArgName("userfn");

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
BENCHMARK(BM_HostRows)->Arg(1)->Arg(256)->ArgName("rows");

}  // namespace

BENCHMARK_MAIN();
