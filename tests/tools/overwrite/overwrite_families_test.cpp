// REC over an old log of the same name, for the log of every tool family
// (a table): the old log goes only once the new log is whole on the disk,
// its header and a whole first record of each of its data files flushed
// (fdatasync) and then its folder flushed, so that a power cut at any step
// leaves the old log or the new one whole. The file fault hook records the
// order of the steps.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/logdoc/document/engine_test.h"
#include "tests/tools/waveform/waveform_test_support.h"
#include "tools/cementbond/cbl_document.h"
#include "tools/sonic/sonic_log.h"
#include "tools/televiewer/televiewer_log.h"

namespace {

class NoSonicView : public qv::SonicSink {
 public:
  void AddWaveformRecord(std::span<const double>, std::span<const std::int16_t>) override {}
};

class NoSweepView : public qv::TeleviewerDisplay {
 public:
  void ConvertSweepToRow(const TeleviewerSweep&) override {}
};

// Every file step in the test folder, in order (the writer's too).
class StepLog {
 public:
  explicit StepLog(std::string folder) : folder_(std::move(folder)) {
    qv::SetFileFaultHook([this](std::string_view step, const std::string& path) {
      if (path.rfind(folder_, 0) == 0) {
        std::lock_guard<std::mutex> lock(m_);
        steps_.emplace_back(std::string(step), path);
      }
      return false;
    });
  }
  ~StepLog() { qv::SetFileFaultHook(nullptr); }
  std::vector<std::pair<std::string, std::string>> Steps() const {
    std::lock_guard<std::mutex> lock(m_);
    return steps_;
  }

 private:
  const std::string folder_;
  mutable std::mutex m_;
  std::vector<std::pair<std::string, std::string>> steps_;
};

class OverwriteFamiliesTest : public EngineTest {
 public:
  void SetUp() override {
    EngineTest::SetUp();
    std::ofstream(folder / "Header" / "STANDARD.HED", std::ios::binary) << "[General]\r\nIdent=QUORVANTA\r\n";
    g_SonicConfig = {8, {10, 11, 12}, {-3, 4, 5}};
  }
  // Whether something is hidden in the folder (the old log set aside).
  bool SomethingHidden() const {
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().front() == '.') return true;
    return false;
  }

  NoSonicView sonicView;
  NoSweepView sweepView;
  waveformtest::FakeView waveView;
  waveformtest::PipeSizeAnswer pipe;
};

struct Family {
  const char* name;
  // The engine of the family's log, prepared to log in the test folder.
  std::function<std::unique_ptr<qv::LogEngine>(OverwriteFamiliesTest&)> make;
  bool wellData;  // the simulated well's readings rather than the byte pattern
  int depth;      // where the sonde starts, in counts
  std::vector<std::pair<const char*, std::size_t>> dataFiles;  // name, record size
};

std::string Bytes(std::size_t size, unsigned seed) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * seed + i / 251) & 0xFF);
  return out;
}

TEST_F(OverwriteFamiliesTest, TheOldLogGoesOnlyOnceTheNewLogIsWholeOnTheDisk) {
  const Family families[] = {
      {"six channels",
       [](OverwriteFamiliesTest& t) {
         auto e = std::make_unique<qv::SixChannelEngine>();
         t.Prepare(*e, 12, 2, 1);
         return std::unique_ptr<qv::LogEngine>(std::move(e));
       },
       false,
       10000,
       {{"LIVE.LOG", 14}}},
      {"twelve channels",
       [](OverwriteFamiliesTest& t) {
         auto e = std::make_unique<qv::TwelveChannelEngine>();
         t.Prepare(*e, 12, 10, 8);
         return std::unique_ptr<qv::LogEngine>(std::move(e));
       },
       false,
       10000,
       {{"LIVE.LGX", 64}}},
      {"sonic",
       [](OverwriteFamiliesTest& t) {
         auto e = std::make_unique<qv::SonicLogEngine>(26);
         t.Prepare(*e, 12, 26, 10);
         e->Setup().sondeAbbreviation = "SONQ";
         e->SetSonicSink(&t.sonicView);
         return std::unique_ptr<qv::LogEngine>(std::move(e));
       },
       true,
       10000,
       {{"LIVE.LGX", 64 + 1024 * 3}}},
      {"cement bond (waveform)",
       [](OverwriteFamiliesTest& t) {
         auto e = std::make_unique<qv::CCBLDocument>();
         t.Prepare(*e, 12, 2, 5);
         e->SetView(&t.waveView);
         e->SetPipeSizeService(&t.pipe);
         return std::unique_ptr<qv::LogEngine>(std::move(e));
       },
       false,
       10000,
       {{"LIVE.LOG", 14}, {"LIVE.CBL", 50}}},
      {"televiewer",
       [](OverwriteFamiliesTest& t) {
         auto e = std::make_unique<qv::TeleviewerEngine>();
         t.Prepare(*e, 13, 5, 2);
         e->Setup().depthStep = 20;
         e->SetDisplay(&t.sweepView);
         return std::unique_ptr<qv::LogEngine>(std::move(e));
       },
       true,
       10950,
       {{"LIVE.BTV", 268}}},
  };
  const std::string dir = folder.string();
  const auto at = [&dir](const char* name) { return dir + "/" + name; };
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    ResetUnit();
    qv::sim::DataOptions o;
    o.pattern = !f.wellData;
    unit->SetDataOptions(o);
    ASSERT_EQ(Set_Depth(f.depth), 0u);
    // The old log of the same name: its header and data files.
    std::ofstream(folder / "LIVE.hed", std::ios::binary)
        << "[General]\r\nIdent=QUORVANTA\r\n[WellInfo]\r\nWellname=Old well\r\n";
    for (const auto& [name, size] : f.dataFiles) std::ofstream(folder / name, std::ios::binary) << Bytes(size * 40, 7);

    auto engine = f.make(*this);
    engine->Setup().pathStem = at("LIVE.");
    engine->Setup().overwriteExisting = true;
    engine->SetBuffering(4, 64);
    ASSERT_TRUE(engine->InitialiseLog(1, 10));
    Lower();
    {
      StepLog log(dir);
      ASSERT_EQ(Start(*engine, qv::kStartRecord), 1);
      ASSERT_TRUE(SomethingHidden()) << "the old log is set aside";
      // The log records until the old log has gone.
      for (int i = 0; i < 3000 && SomethingHidden(); ++i) {
        ASSERT_TRUE(pace->RunUntil(pace->Now() + 200));
        engine->PumpDisplay();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_FALSE(SomethingHidden()) << "the old log has gone while the new one records";
      const auto steps = log.Steps();
      const auto first = [&steps](const std::string& step, const std::function<bool(const std::string&)>& path) {
        for (std::size_t i = 0; i < steps.size(); ++i)
          if (steps[i].first == step && path(steps[i].second)) return static_cast<long>(i);
        return -1L;
      };
      const long removed =
          first("remove", [](const std::string& p) { return p.find("/.qvstage-rec-") != std::string::npos; });
      ASSERT_GE(removed, 0);
      const long headerSynced = first("sync", [&](const std::string& p) { return p == at("LIVE.hed"); });
      const long headerNamed = first("rename", [&](const std::string& p) { return p == at("LIVE.hed"); });
      EXPECT_TRUE(headerSynced >= 0 && headerSynced < headerNamed && headerNamed < removed)
          << "the new header is flushed and in place before the old log goes";
      long lastDataSync = -1;
      for (const auto& [name, size] : f.dataFiles) {
        const std::string path = at(name);
        const long appended = first("append", [&](const std::string& p) { return p == path; });
        const long synced = first("sync", [&](const std::string& p) { return p == path; });
        EXPECT_TRUE(appended >= 0 && appended < synced && synced < removed)
            << name << ": its first record is flushed (fdatasync) before the old log goes";
        lastDataSync = std::max(lastDataSync, synced);
      }
      long folderSynced = -1;
      for (long i = std::max(lastDataSync, headerNamed) + 1; i < removed && folderSynced < 0; ++i)
        if (steps[static_cast<std::size_t>(i)] == std::make_pair(std::string("sync"), dir)) folderSynced = i;
      EXPECT_GE(folderSynced, 0) << "the folder is flushed after the new log's files, before the old log goes";
    }
    ASSERT_EQ(engine->StopLogging(qv::kStateStoppedForGood), 1);
    engine.reset();
    // The new log alone, whole: its own header, a whole record or more in
    // every data file.
    EXPECT_EQ(HeaderText(folder / "LIVE.hed", "WellInfo", "Wellname"), "Test Well");
    for (const auto& [name, size] : f.dataFiles) {
      const auto bytes = fs::file_size(folder / name);
      EXPECT_GE(bytes, size) << name;
      EXPECT_EQ(bytes % size, 0u) << name;
    }
    EXPECT_FALSE(SomethingHidden());
  }
}

}  // namespace
