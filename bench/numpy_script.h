// A numpy reference script run beside a benchmark: started once and kept
// waiting, it answers each line "go" on its input with one pass of its work,
// timed by the script itself ("<wall seconds> <cpu seconds> <count>"), so
// the interpreter's start-up is no part of it. Without numpy the script
// answers otherwise and its column is left out: the ratios against it print
// "(not run)".
#pragma once

#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_report.h"

namespace qv::bench {

// The python the scripts run with: Debian's (where the project's
// dependencies install numpy) or the one on the path, whichever imports
// numpy first; Debian's when neither does (the script then says so).
inline const std::string& NumpyPython() {
  static const std::string python = [] {
    for (const char* candidate : {"/usr/bin/python3", "python3"})
      if (std::system((std::string(candidate) + " -c 'import numpy' >/dev/null 2>&1").c_str()) == 0)
        return std::string(candidate);
    return std::string("/usr/bin/python3");
  }();
  return python;
}

class NumpyScript {
 public:
  explicit NumpyScript(const std::vector<std::string>& args) {
    const std::string& python = NumpyPython();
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
      argv.push_back(const_cast<char*>(python.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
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

  // One pass: its wall and CPU seconds and the count it gives; false when
  // the script is gone, has no numpy, or gives no answer within a minute.
  bool Pass(double* wall, double* cpu, long long* count = nullptr) {
    if (in_ < 0 || ::write(in_, "go\n", 3) != 3) return false;
    std::string line;
    char c;
    while (line.size() < 200) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 60000) != 1 || ::read(out_, &c, 1) != 1) return false;
      if (c == '\n') break;
      line += c;
    }
    long long n = 0;
    const int got = std::sscanf(line.c_str(), "%lf %lf %lld", wall, cpu, &n);
    if (count) *count = n;
    return got >= 2;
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

// The iterations of a manual-time benchmark as passes of the script: each
// iteration's time is the pass's wall time, and the script's CPU seconds go
// to the reporter as the run's CPU time. Returns the count of the last pass,
// -1 when the script gave none (the run is then skipped with an error).
inline long long TimeNumpyPasses(benchmark::State& state, NumpyScript& script) {
  double cpuTotal = 0;
  long long count = -1;
  for (auto _ : state) {
    double wall = 0, cpu = 0;
    if (!script.Pass(&wall, &cpu, &count)) {
      state.SkipWithError("no numpy (python3-numpy): the numpy column is left out");
      count = -1;
      break;
    }
    state.SetIterationTime(wall);
    cpuTotal += cpu;
  }
  state.counters[kOtherProcessCpu] = benchmark::Counter(cpuTotal, benchmark::Counter::kAvgIterations);
  return count;
}

}  // namespace qv::bench
