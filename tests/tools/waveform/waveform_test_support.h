// Shared pieces of the waveform-log tests (cement bond, full-wave sonic): a
// view that keeps what it was given, a pipe-size answer, and a log whose
// unit reads come from the test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/device_services.h"
#include "core/globals.h"
#include "platform/files/paths.h"
#include "platform/text/msgbox.h"
#include "tools/cementbond/cbl_document.h"

namespace waveformtest {

struct Row {
  CblWaveformSegment segment;
  SixChannelPacket packet;
  std::array<double, 6> values;
};

class FakeView : public qv::WaveformSink {
 public:
  explicit FakeView(const qv::WaveformLogDocument* doc = nullptr) : doc_(doc) {}
  // The log whose current packet goes with each row.
  void SetDocument(const qv::WaveformLogDocument* doc) { doc_ = doc; }
  void AddDepthRow(const CblWaveformSegment& segment, const double values[6]) override {
    std::lock_guard<std::mutex> lock(m_);
    Row r{segment, doc_ ? doc_->Packet() : SixChannelPacket{}, {}};
    std::copy(values, values + 6, r.values.begin());
    rows_.push_back(r);
  }
  void ResetDisplay(bool live) override { (live ? liveResets : replayResets)++; }
  void DrainDisplay() override { ++drains; }
  void Redraw() override { ++redraws; }
  std::vector<Row> Rows() const {
    std::lock_guard<std::mutex> lock(m_);
    return rows_;
  }
  std::size_t Count() const {
    std::lock_guard<std::mutex> lock(m_);
    return rows_.size();
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_);
    rows_.clear();
  }
  int liveResets = 0, replayResets = 0, redraws = 0;
  std::atomic<int> drains{0};  // the log carried the display to its last reading

 private:
  const qv::WaveformLogDocument* doc_;
  mutable std::mutex m_;
  std::vector<Row> rows_;
};

// Answers the pipe-size question with fixed values (or keeps the offered ones).
class PipeSizeAnswer : public qv::PipeSizeService {
 public:
  void Ask(qv::PipeSizeValues& values) override {
    ++asked;
    offered = values;
    if (answer) values = *answer;
  }
  int asked = 0;
  qv::PipeSizeValues offered;
  const qv::PipeSizeValues* answer = nullptr;
};

// A waveform log whose unit reads the test queues.
template <class Document>
class FedLogOf : public Document {
 public:
  struct Read {
    CblWaveformSegment segment;
    SixChannelPacket packet;  // used for a near segment
    std::uint32_t word;
  };
  using Document::InitialiseTool;
  std::deque<Read> reads;

 protected:
  std::uint32_t ReadArrival(CblWaveformSegment* segment, SixChannelPacket* packet, int) override {
    if (reads.empty()) return 0;  // no data
    Read r = reads.front();
    reads.pop_front();
    *segment = r.segment;
    if ((r.segment.flags & 0x80) == 0) *packet = r.packet;
    return r.word;
  }
};
using FedLog = FedLogOf<qv::CCBLDocument>;

inline SixChannelPacket Companion(std::uint16_t base) {
  SixChannelPacket p{};
  p.flags = 21;
  p.rate = 50;
  for (int i = 0; i < 6; ++i) p.channel[i] = static_cast<std::uint16_t>(base + i);
  return p;
}

// The output of a shell command.
inline std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// A test folder as the program folder (with its Header folder), a view and
// the message boxes, for logs fed by the test.
template <class Log>
class FedLogFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("QV_TEST_TMP");
    folder_ =
        std::filesystem::path(tmp ? tmp : std::filesystem::temp_directory_path().string()) /
        ("fed-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "Header");
    g_strProgramFolder = folder_.string();
    qv::SetUserFolders(folder_.string(), folder_.string());
    g_nDepthUnits = 0;
  }
  void TearDown() override {
    SetMessageLineSink(kWinchMessageLine, nullptr);
    g_strProgramFolder.clear();
    qv::SetUserFolders("", "");
    std::filesystem::remove_all(folder_);
  }
  // A log set up as a live one would be, without touching a unit.
  void Prepare(Log& log, int logMode, int depthStep) {
    log.Setup().logMode = logMode;
    log.Setup().depthStep = depthStep;
    log.SetView(&view_);
    ASSERT_TRUE(log.InitialiseTool(1));
  }
  std::filesystem::path folder_;
  FakeView view_;
  qv::MessageRecorder boxes_;
};

inline CblWaveformSegment MakeSegment(int number, bool far, int depth = 0, int time = 0, std::int8_t fill = 0) {
  CblWaveformSegment s{};
  s.depth = depth;
  s.time = time;
  s.flags = static_cast<std::uint8_t>((number & 15) | (far ? 0x80 : 0));
  for (auto& v : s.sample) v = fill;
  return s;
}

// For the show programs: the log's clock runs in real time, moving the
// simulated unit's clock along.
template <class UnitClock>
qv::LogClock RealTimeClock(std::shared_ptr<UnitClock> clock) {
  return {[clock](std::uint32_t ms, qv::Event& stop) {
            clock->Advance(ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return stop.IsSet();
          },
          [clock] { return static_cast<std::uint32_t>(clock->NowMs()); }, [] { return std::time_t{0}; }};
}

// The program folder's header template with the free-pipe gates given (µs).
inline void WriteGateTemplate(const std::string& folder, int nearStart, int nearEnd, int farStart, int farEnd) {
  std::filesystem::create_directories(folder + "/Header");
  std::ofstream(folder + "/Header/STANDARD.HED", std::ios::binary)
      << "[General]\r\nIdent=QUORVANTA\r\n[FreePipeGateNear]\r\nPipeSize=80\r\nSondeDiameter=60\r\nLeftGate="
      << nearStart << "\r\nRightGate=" << nearEnd
      << "\r\n[FreePipeGateFar]\r\nPipeSize=80\r\nSondeDiameter=60\r\nLeftGate=" << farStart
      << "\r\nRightGate=" << farEnd << "\r\n";
}

// A filter's statistic the plain way over the readings in its window: 1 the
// mean, 2 the median, 3 the mean of the (k/2)|1 middle values sorted.
inline double PlainStatistic(int type, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size(), d = type == 3 ? (n / 2) | 1 : type == 2 ? 1 : n;
  double sum = 0;
  for (std::size_t i = type == 1 ? 0 : n / 2 - d / 2; i < (type == 1 ? n : n / 2 - d / 2 + d); ++i) sum += v[i];
  return sum / static_cast<double>(d);
}

// A curve's filter on the page takes in only the readings around its row:
// the first rows of a log, whose filter window reaches back to rows no
// reading has reached, are the statistic of the readings in it alone (not
// of empty rows counted as 0), for every filter type; the rows before the
// first reading print no curve. Record k reads 100 k on channel 1 of a time
// log (PREPARE readies LOG as one), whose print rows lag the records by 26.
template <class Log>
void ExpectThePrintFilterTakesOnlyReadings(const std::function<void(Log&)>& prepare) {
  constexpr int kLag = 26, kWidth = 5, kRecords = kLag + 4;
  for (const int type : {1, 2, 3}) {
    SCOPED_TRACE("filter type " + std::to_string(type));
    Log log;
    prepare(log);
    log.Setup().channelFilters[0].FilterType = type;
    log.Setup().channelFilters[0].FilterWidth = kWidth;
    std::vector<double> printed;
    for (int k = 1; k <= kRecords; ++k) {
      SixChannelPacket p = Companion(0);
      p.channel[0] = static_cast<std::uint16_t>(100 * k);
      log.MutablePacket() = p;
      ASSERT_TRUE(log.ProcessPrintRecord(true, false, nullptr));
      printed.push_back(log.PrintValues()[0]);
    }
    for (int k = 0; k < kLag; ++k) EXPECT_TRUE(std::isnan(printed[static_cast<std::size_t>(k)])) << "row " << k;
    for (int r = 1; r + kLag <= kRecords; ++r) {
      std::vector<double> readings;
      for (int j = r - kWidth / 2; j <= r + kWidth / 2; ++j)
        if (j >= 1) readings.push_back(100.0 * j);
      EXPECT_DOUBLE_EQ(printed[static_cast<std::size_t>(r + kLag - 1)], PlainStatistic(type, readings))
          << "the row of record " << r;
    }
  }
}

}  // namespace waveformtest
