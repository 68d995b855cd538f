// What a test library did in its host process, read from the trace file it
// appends to (UF_TRACE; see uf_lib.c).
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qvtest {

class UserFunctionTrace {
 public:
  // Every host started from now on traces into a new file at PATH.
  explicit UserFunctionTrace(std::string path) : path_(std::move(path)) {
    std::filesystem::remove(path_);
    ::setenv("UF_TRACE", path_.c_str(), 1);
  }
  ~UserFunctionTrace() { ::unsetenv("UF_TRACE"); }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(path_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // Lines that begin with WORD.
  int Count(const std::string& word) const {
    int n = 0;
    for (const std::string& l : Lines()) n += l.rfind(word, 0) == 0;
    return n;
  }
  // Calls since the last "init".
  int CallsSinceInit() const {
    int n = 0;
    for (const std::string& l : Lines()) n = l == "init" ? 0 : n + (l.rfind("call", 0) == 0);
    return n;
  }
  // The inputs of the last call, or of the call BACK calls before it.
  std::vector<double> LastIn(std::size_t back = 0) const {
    std::vector<std::vector<double>> calls;
    for (const std::string& l : Lines()) {
      if (l.rfind("call ", 0) != 0) continue;
      std::istringstream s(l.substr(5));
      std::vector<double>& in = calls.emplace_back(16, 0.0);
      for (double& v : in) s >> v;
    }
    return back < calls.size() ? calls[calls.size() - 1 - back] : std::vector<double>{};
  }

 private:
  std::string path_;
};

}  // namespace qvtest
