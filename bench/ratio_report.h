// Runs the benchmarks of a program and then prints, for each pair of a
// measurement and its reference, the ratio of their times side by side with
// the target it must stay within. Ratios from one run are what count on a
// shared machine: both sides see the same load.
//
// A benchmark that cannot set up or measure says so with SkipWithError; the
// program then ends with a non-zero status (Google Benchmark itself only
// prints the error and exits 0), so a bench that measures nothing never
// passes for one that ran. Every bench program ends through PrintRatios.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qv::bench {

struct Ratio {
  std::string measured;   // a run name as Google Benchmark reports it
  std::string reference;  // the run it is compared with; empty: one second
  double target;          // the ratio the measurement must stay at or under
  // Units of work of one iteration of each side (rows, bytes, keys): the
  // ratio compares the time per unit.
  double measuredUnits = 1;
  double referenceUnits = 1;
  std::string what;  // one line saying what is compared
};

// A run whose work is done in another process (a reference script it waits
// for) gives that process's CPU seconds per iteration in this counter
// (averaged over the iterations): its own CPU time is only the wait.
inline constexpr const char* kOtherProcessCpu = "other_process_cpu_s";

// Keeps the wall and CPU time per iteration of each run while the console
// shows it. With repetitions, a run's time is the median of its repetitions
// (one slow repetition on a loaded machine does not decide a ratio); when
// only aggregates are reported, the median Google Benchmark computed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // Once for a run that failed in each of its repetitions alike.
      if (r.error_occurred &&
          std::find(failures_.begin(), failures_.end(), r.benchmark_name() + ": " + r.error_message) == failures_.end())
        failures_.push_back(r.benchmark_name() + ": " + r.error_message);
      if (r.iterations <= 0 || r.error_occurred) continue;
      const double iterations = static_cast<double>(r.iterations);
      const auto other = r.counters.find(kOtherProcessCpu);
      const double cpu = other != r.counters.end() ? other->second.value : r.cpu_accumulated_time / iterations;
      if (r.run_type == Run::RT_Iteration) {
        real_[r.benchmark_name()].push_back(r.real_accumulated_time / iterations);
        cpu_[r.benchmark_name()].push_back(cpu);
      } else if (r.aggregate_name == "median") {
        medianReal_[r.run_name.str()] = r.real_accumulated_time / iterations;
        medianCpu_[r.run_name.str()] = cpu;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds() const { return Medians(real_, medianReal_); }
  // The runs that reported an error, with it.
  const std::vector<std::string>& failures() const { return failures_; }
  std::map<std::string, double> cpuSeconds() const { return Medians(cpu_, medianCpu_); }

 private:
  static std::map<std::string, double> Medians(const std::map<std::string, std::vector<double>>& runs,
                                               const std::map<std::string, double>& aggregates) {
    std::map<std::string, double> out = aggregates;
    for (const auto& [name, times] : runs) {
      std::vector<double> t = times;
      std::sort(t.begin(), t.end());
      const std::size_t n = t.size();
      out[name] = n % 2 == 1 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
    }
    return out;
  }
  std::map<std::string, std::vector<double>> real_, cpu_;
  std::map<std::string, double> medianReal_, medianCpu_;
  std::vector<std::string> failures_;
};

// Prints each ratio of wall times (what the target is about) and, beside it,
// the ratio of CPU times (the work alone, without waits for a busy disk),
// then every run that failed; returns 0 when no run failed and every ratio
// measured is within its target (a ratio whose runs were not selected is
// shown as not run), 1 otherwise.
inline int PrintRatios(const RatioReporter& reporter, const std::vector<Ratio>& ratios) {
  int status = 0;
  if (!ratios.empty())
    std::printf("\n%-58s %8s %8s %8s\n", "ratio (time per unit, side by side)", "wall", "cpu", "target");
  auto ratioOf = [](const std::map<std::string, double>& times, const Ratio& q) {
    const auto m = times.find(q.measured);
    const auto r = times.find(q.reference);
    const double reference = q.reference.empty() ? 1.0 : r != times.end() ? r->second : 0.0;
    if (m == times.end() || reference <= 0) return -1.0;
    return (m->second / q.measuredUnits) / (reference / q.referenceUnits);
  };
  const std::map<std::string, double> seconds = reporter.seconds(), cpuSeconds = reporter.cpuSeconds();
  for (const Ratio& q : ratios) {
    const double wall = ratioOf(seconds, q);
    if (wall < 0) {
      std::printf("%-58s %8s %8s %8.2f  (not run)\n", q.what.c_str(), "-", "-", q.target);
      continue;
    }
    const bool within = wall <= q.target;
    if (!within) status = 1;
    std::printf("%-58s %8.2f %8.2f %8.2f  %s\n", q.what.c_str(), wall, ratioOf(cpuSeconds, q), q.target,
                within ? "ok" : "OVER");
  }
  for (const std::string& failure : reporter.failures()) {
    std::printf("FAILED %s\n", failure.c_str());
    status = 1;
  }
  std::fflush(stdout);
  return status;
}

// The body of main(): runs what the command line selects, then the ratios
// (none: only the failures count).
inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios = {}) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return PrintRatios(reporter, ratios);
}

}  // namespace qv::bench
