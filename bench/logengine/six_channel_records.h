// The record loop of a live six-channel log as the benchmarks drive it: a
// new packet each iteration through the processing, counted as records per
// second.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "logdoc/engine/channel_processor.h"

namespace qv::bench {

inline void ProcessSixChannelRecords(benchmark::State& state, qv::ChannelProcessor& processor) {
  qv::SixChannelPacket packet;
  packet.rate = 50;
  std::uint16_t k = 0;
  for (auto _ : state) {
    for (int i = 0; i < 6; ++i) packet.channel[i] = ++k;
    benchmark::DoNotOptimize(processor.ProcessSixChannel(packet, {k, k}).data());
  }
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace qv::bench
