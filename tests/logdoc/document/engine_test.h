// The fixture of the log engine tests: the in-process device library on a
// simulated unit, virtual time, a test folder as the program folder, and the
// bytes the unit's data pattern gives.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/device_services.h"
#include "core/globals.h"
#include "header/header.h"
#include "logdoc/document/channel_logs.h"
#include "logdoc/document/log_engine.h"
#include "logdoc/replay/replay_reader.h"
#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/process/process.h"
#include "platform/text/msgbox.h"
#include "tests/devices/tbdevice/fixture.h"
#include "tests/logdoc/document/engine_harness.h"

inline std::vector<std::uint8_t> ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The cause a box names for a write the fault hook fails (an I/O error) at
// the file P.
inline std::string NotWritten(const fs::path& p) {
  return "'" + p.string() + "' can not be written: Input/output error.";
}
// The cause a box names for the file P on a disk that does not answer.
inline std::string NotAnswering(const fs::path& p) {
  return "The disk of '" + p.parent_path().string() + "' does not answer: '" + p.string() + "' can not be written now.";
}

inline std::vector<std::uint8_t> Hex(const std::string& text) {
  std::vector<std::uint8_t> out;
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

// The .LOG record the simulated unit's pattern gives record index i: flag
// byte 21, rate 50, channel c counting index x 16 + c. Records come every
// 200 ms from the start of the run, so every 300th starts a new minute and
// carries the minute mark.
inline std::vector<std::uint8_t> SixRecord(unsigned i) {
  const std::uint8_t flags = (i + 1) % 300 == 0 ? 21 | 0x80 : 21;
  std::vector<std::uint8_t> r{flags, 50};
  for (unsigned c = 1; c <= 6; ++c) {
    const unsigned v = (i * 16 + c) & 0xFFFF;
    r.push_back(static_cast<std::uint8_t>(v));
    r.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return r;
}

inline std::vector<std::uint8_t> SixRecords(unsigned from, unsigned to) {
  std::vector<std::uint8_t> out;
  for (unsigned i = from; i < to; ++i) {
    const auto r = SixRecord(i);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// A disk that stops answering (a hung network mount, a pulled USB disk) at
// a step of a kind on one file: that step and every later one in the
// file's folder wait until the test lets the disk answer again. A step held past the
// safety bound fails and the disk answers from then on, so that a program
// that waits on the disk fails the test instead of hanging it.
class HungDisk {
 public:
  // The disk hangs at the NTH step FIRSTSTEP on FILE.
  HungDisk(const fs::path& file, std::string firstStep, int nth = 1) : state_(std::make_shared<State>()) {
    state_->file = file;
    state_->firstStep = std::move(firstStep);
    state_->nth = nth;
    qv::SetFileFaultHook(
        [state = state_](std::string_view step, const std::string& path) { return state->Step(step, path); });
  }
  ~HungDisk() { qv::SetFileFaultHook(nullptr); }
  void Answer() {
    std::lock_guard<std::mutex> lock(state_->m);
    state_->answering = true;
    state_->cv.notify_all();
  }
  // Whether a step waits for the disk now.
  bool Holding() const {
    std::lock_guard<std::mutex> lock(state_->m);
    return !state_->answering && state_->waiting > 0;
  }
  bool WaitUntilHolding() const {
    std::unique_lock<std::mutex> lock(state_->m);
    return state_->cv.wait_for(lock, std::chrono::seconds(60), [this] { return state_->waiting > 0; });
  }

 private:
  struct State {
    bool Step(std::string_view step, const std::string& path) {
      // A folder's own flush is a step in that folder.
      std::error_code error;
      const fs::path at = fs::is_directory(path, error) ? fs::path(path) : fs::path(path).parent_path();
      if (at != file.parent_path()) return false;
      std::unique_lock<std::mutex> lock(m);
      hung = hung || (step == firstStep && path == file && ++seen == nth);
      if (!hung || answering) return false;
      ++waiting;
      cv.notify_all();
      const bool answered = cv.wait_for(lock, std::chrono::seconds(40), [this] { return answering; });
      --waiting;
      answering = true;
      cv.notify_all();
      return !answered;
    }
    fs::path file;
    std::string firstStep;
    int nth = 1, seen = 0;
    mutable std::mutex m;
    std::condition_variable cv;
    bool hung = false;
    bool answering = false;
    int waiting = 0;
  };
  std::shared_ptr<State> state_;
};

class EngineTest : public TbdeviceTest {
 public:
  void SetUp() override {
    TbdeviceTest::SetUp();
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    BringUp();
    qv::sim::DataOptions o;
    o.pattern = true;
    unit->SetDataOptions(o);
    ASSERT_EQ(Set_Depth(10000), 0u);
    g_nDepthUnits = 0;
    g_nTimeStep = 150;
    fs::create_directories(folder / "Header");
    g_strProgramFolder = folder.string();
    qv::SetUserFolders(folder.string(), folder.string());
    pace = std::make_unique<qvtest::VirtualPace>(clock);
  }
  void TearDown() override {
    qv::SetFileFaultHook(nullptr);
    g_strProgramFolder.clear();
    qv::SetUserFolders("", "");
    TbdeviceTest::TearDown();
  }

  // A six-channel log logging down (metric, a record every 10 counts, that
  // is every 100 header units) named WELL in the test folder.
  void Prepare(qv::LogEngine& e, int logMode = 12, std::uint8_t comStd = 2, std::uint8_t toolType = 1) {
    qv::LogSetup& s = e.Setup();
    s.pathStem = (folder / "WELL.").string();
    s.logMode = logMode;
    s.depthStep = 100;
    s.sampleInterval = 10;
    s.sondeAbbreviation = "KSTQ";
    s.loggingMode = {comStd, toolType, 10, static_cast<std::uint8_t>(logMode), 0};
    e.SetSink(&sink);
    e.SetClock(pace->Clock());
    e.Header().Wellname = "Test Well";
  }
  // Lowers the sonde at 50 counts a second: a record every 200 ms.
  void Lower() {
    WinchControlBlock w{2, 5};
    ASSERT_EQ(SetWinch(&w), 0u);
  }
  // Back to the start for another row of a table: the unit attached, not
  // logging, at depth 10000 with the winch stopped, no faults, no log files.
  void ResetUnit() {
    unit->SetFaults({});
    unit->Attach();
    LoggingModeBlock off{};
    SetLoggingMode(&off);
    WinchControlBlock stop{0, 0};
    SetWinch(&stop);
    ASSERT_EQ(Set_Depth(10000), 0u);
    for (const auto& e : fs::directory_iterator(folder))
      if (e.is_regular_file()) fs::remove(e.path());
  }
  // Starts a run; the unit makes its records on a 200 ms grid from here.
  int Start(qv::LogEngine& e, int mode) {
    pace->HoldHere();
    base_ = pace->Now();
    return e.StartLogging(mode);
  }
  // REC onto a disk that is full from the first record on: the run goes on
  // until its records find the writer failed (however early or late the
  // writer meets the full disk), then the display pump settles the stop.
  void RecordOntoAFullDisk(qv::LogEngine& e) {
    qv::SetFileFaultHook([](std::string_view step, const std::string&) {
      if (step != "append") return false;
      errno = ENOSPC;
      return true;
    });
    const int started = Start(e, qv::kStartRecord);
    for (int i = 0; started == 1 && i < 300 && !e.StopRequested(); ++i)
      pace->RunUntil(pace->Now() + 200, std::chrono::milliseconds(200));
    const bool stopped = e.StopRequested();
    if (stopped) e.PumpDisplay();
    qv::SetFileFaultHook(nullptr);
    ASSERT_EQ(started, 1);
    ASSERT_TRUE(stopped);
  }
  // Runs until n more records of the run's grid have been read.
  void Records(int n) {
    const std::uint64_t done = (pace->Now() - base_) / 200;
    ASSERT_TRUE(pace->RunUntil(base_ + 200 * (done + n) + 100));
  }
  // A six-channel log WELL lowered from its start over n records. False
  // when it did not get that far.
  bool RecordFromStart(qv::LogEngine& e, int n) {
    Prepare(e);
    if (!e.InitialiseLog(1, 10)) return false;
    Lower();
    if (Start(e, qv::kStartRecord) != 1) return false;
    Records(n);
    return true;
  }
  // The same, its first file taking n records, then PSE.
  bool RecordThenPause(qv::LogEngine& e, int n) {
    return RecordFromStart(e, n) && e.StopLogging(qv::kStatePaused) == 1 && e.State() == qv::kStatePaused;
  }
  // The same, then STP for good.
  bool RecordThenStop(qv::LogEngine& e, int n) {
    return RecordFromStart(e, n) && e.StopLogging(qv::kStateStoppedForGood) == 1;
  }
  // A header file against its golden copy, the test folder written as
  // <folder>. QV_UPDATE_GOLDEN=1 rewrites the golden copy instead.
  void ExpectGolden(const fs::path& file, const std::string& golden) {
    std::string text = ReadAll(file);
    const std::string f = folder.string();
    for (auto at = text.find(f); at != std::string::npos; at = text.find(f)) text.replace(at, f.size(), "<folder>");
    const fs::path path = fs::path(QV_TEST_SOURCE_DIR) / "golden" / golden;
    if (std::getenv("QV_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(text, ReadAll(path)) << golden;
  }

  std::uint64_t base_ = 0;
  qvtest::RecordingSink sink;
  std::unique_ptr<qvtest::VirtualPace> pace;
  qv::MessageRecorder boxes;
};

inline std::string HeaderText(const fs::path& hed, const char* section, const char* key) {
  std::ifstream in(hed);
  std::string line, current;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[')
      current = line.substr(1, line.size() - 2);
    else if (current == section && line.rfind(std::string(key) + "=", 0) == 0)
      return line.substr(std::strlen(key) + 1);
  }
  return "<none>";
}

inline int HeaderInt(const fs::path& hed, const char* section, const char* key) {
  return std::atoi(HeaderText(hed, section, key).c_str());
}
