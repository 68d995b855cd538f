// REC over an old log of the same name, for the log of every tool family
// (a table): the old log goes only once the new log is whole on the disk,
// its header placing its records and a whole first record of each of its
// data files flushed (fdatasync) and then its folder flushed, so that a power
// cut at any step leaves the old log or the new one whole. The file fault
// hook records the order of the steps.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "logdoc/document/replaced_log.h"
#include "logdoc/document/strings.h"
#include "platform/text/cnum.h"
#include "platform/text/strings.h"
#include "tests/logdoc/document/engine_test.h"
#include "tests/logdoc/document/held_header.h"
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

class OverwriteFamiliesTest;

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

class OverwriteFamiliesTest : public EngineTest {
 public:
  void SetUp() override {
    EngineTest::SetUp();
    std::ofstream(folder / "Header" / "STANDARD.HED", std::ios::binary) << "[General]\r\nIdent=QUORVANTA\r\n";
    g_SonicConfig = {8, {10, 11, 12}, {-3, 4, 5}};
  }
  // Whether something is hidden in the folder (an old log set aside, a
  // name lock, a temporary).
  bool SomethingHidden(const fs::path& dir) const {
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().front() == '.') return true;
    return false;
  }
  bool SomethingHidden() const { return SomethingHidden(folder); }
  // The unit records on for 200 ms, unless the writer is that far behind
  // (it flushes at the disk's pace) that the records would fill its queue:
  // then the test waits for it a moment instead.
  bool RecordOn(qv::LogEngine& e, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const qv::RecordPipeline& p = e.Pipeline();
    if (p.RecordsStored() - p.RecordsWritten() >= 64) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return true;
    }
    return pace->RunUntil(pace->Now() + 200, limit);
  }
  // Whether an old log is set aside in the folder.
  bool OldLogSetAside() const {
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().rfind(".qvstage-rec-", 0) == 0) return true;
    return false;
  }
  // The family's log LIVE, ready to record over an old log of that name in
  // the test folder (its header and data files, as OldFile gives them).
  std::unique_ptr<qv::LogEngine> ReadyOver(const Family& f);
  // A file of the old log, as ReadyOver lays it.
  static std::string OldFile(const std::string& name, std::size_t recordSize);

  NoSonicView sonicView;
  NoSweepView sweepView;
  waveformtest::FakeView waveView;
  waveformtest::PipeSizeAnswer pipe;
};

std::string OverwriteFamiliesTest::OldFile(const std::string& name, std::size_t recordSize) {
  if (name == "LIVE.hed") return "[General]\r\nIdent=QUORVANTA\r\n[WellInfo]\r\nWellname=Old well\r\n";
  return Bytes(recordSize * 40, 7);
}

std::unique_ptr<qv::LogEngine> OverwriteFamiliesTest::ReadyOver(const Family& f) {
  ResetUnit();
  qv::sim::DataOptions o;
  o.pattern = !f.wellData;
  unit->SetDataOptions(o);
  EXPECT_EQ(Set_Depth(f.depth), 0u);
  std::ofstream(folder / "LIVE.hed", std::ios::binary) << OldFile("LIVE.hed", 0);
  for (const auto& [name, size] : f.dataFiles) std::ofstream(folder / name, std::ios::binary) << OldFile(name, size);
  auto engine = f.make(*this);
  engine->Setup().pathStem = (folder / "LIVE.").string();
  engine->Setup().overwriteExisting = true;
  engine->SetBuffering(4, 64);
  EXPECT_TRUE(engine->InitialiseLog(1, 10));
  boxes.Clear();
  return engine;
}

// The log of every tool family, prepared to log LIVE in the test folder.
std::vector<Family> Families() {
  return {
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
}

TEST_F(OverwriteFamiliesTest, TheOldLogGoesOnlyOnceTheNewLogIsWholeOnTheDisk) {
  const std::vector<Family> families = Families();
  const std::string dir = folder.string();
  const auto at = [&dir](const char* name) { return dir + "/" + name; };
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    auto engine = ReadyOver(f);
    Lower();
    std::string atDecision;
    {
      // Every file step in the folder is logged; a header written off the
      // recording's writer reaches the disk late, as a busy machine can
      // have it.
      qvtest::HeaderHeldOffTheWriter log(dir);
      ASSERT_EQ(Start(*engine, qv::kStartRecord), 1);
      ASSERT_TRUE(OldLogSetAside()) << "the old log is set aside";
      // The log records until the old log has gone.
      for (int i = 0; i < 3000 && OldLogSetAside(); ++i) {
        ASSERT_TRUE(RecordOn(*engine));
        engine->PumpDisplay();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_FALSE(OldLogSetAside()) << "the old log has gone while the new one records";
      const auto steps = log.Steps();
      const auto first = [&steps](const std::string& step, const std::function<bool(const std::string&)>& path) {
        for (std::size_t i = 0; i < steps.size(); ++i)
          if (steps[i].first == step && path(steps[i].second)) return static_cast<long>(i);
        return -1L;
      };
      const long removed =
          first("remove", [](const std::string& p) { return p.find("/.qvstage-rec-") != std::string::npos; });
      ASSERT_GE(removed, 0);
      // The last header written before the old log goes (the one that
      // places the records) was flushed before its rename.
      const auto lastBefore = [&steps](const std::string& step, const std::string& path, long before) {
        for (long i = before - 1; i >= 0; --i)
          if (steps[static_cast<std::size_t>(i)] == std::make_pair(step, path)) return i;
        return -1L;
      };
      const long headerNamed = lastBefore("rename", at("LIVE.hed"), removed);
      const long headerSynced = lastBefore("sync", at("LIVE.hed"), headerNamed);
      EXPECT_TRUE(headerSynced >= 0 && headerNamed >= 0)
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
      // The decision to drop the old log is on the disk before it goes: a
      // mark made in the staging folder once the new log is flushed, and
      // that folder flushed.
      const long decided = first("open", [](const std::string& p) {
        return p.find("/.qvstage-rec-") != std::string::npos && p.ends_with("/kept");
      });
      EXPECT_TRUE(decided > folderSynced && decided < removed) << "the decision is made once the new log is flushed";
      long decisionSynced = -1;
      for (long i = decided + 1; decided >= 0 && i < removed && decisionSynced < 0; ++i)
        if (steps[static_cast<std::size_t>(i)].first == "sync" &&
            steps[static_cast<std::size_t>(i)].second.find("/.qvstage-rec-") != std::string::npos)
          decisionSynced = i;
      EXPECT_GE(decisionSynced, 0) << "the decision is flushed before the old log goes";
      atDecision = log.HeaderAtDecision();
    }
    ASSERT_EQ(engine->StopLogging(qv::kStateStoppedForGood), 1);
    engine.reset();
    // The header on the disk when the decision was made places the records
    // where the log's final header does.
    const fs::path decided = folder / "decided.hed";
    std::ofstream(decided, std::ios::binary) << atDecision;
    EXPECT_GT(HeaderInt(decided, "WellInfo", "Step"), 0);
    EXPECT_EQ(HeaderInt(decided, "WellInfo", "Step"), HeaderInt(folder / "LIVE.hed", "WellInfo", "Step"));
    EXPECT_EQ(HeaderInt(decided, "WellInfo", "Startdepth"), HeaderInt(folder / "LIVE.hed", "WellInfo", "Startdepth"));
    fs::remove(decided);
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

// A power cut while the new log's first record is on its way to the disk
// can leave its data file with its size and none of its data (zeros), or
// with a torn record: the recording had not yet decided on the disk to drop
// the old log, so the recovery at the next start gives the old log back
// whole, whatever the data files' sizes say.
TEST_F(OverwriteFamiliesTest, APowerCutBeforeTheDecisionGivesTheOldLogBack) {
  const fs::path cut = folder / "cut";
  for (const Family& f : Families()) {
    for (const bool torn : {false, true}) {
      SCOPED_TRACE(std::string(f.name) + (torn ? ", a torn first record" : ", a first record of zeros"));
      auto engine = ReadyOver(f);
      ASSERT_EQ(Start(*engine, qv::kStartRecord), 1);  // the sonde held still: no record yet
      ASSERT_TRUE(OldLogSetAside());
      // What the disk holds when the power goes now, the data files as the
      // file system left them.
      fs::remove_all(cut);
      fs::create_directories(cut);
      for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("LIVE.", 0) == 0 || name.front() == '.')
          fs::copy(e.path(), cut / name, fs::copy_options::recursive);
      }
      for (const auto& [name, size] : f.dataFiles)
        std::ofstream(cut / name, std::ios::binary | std::ios::trunc)
            << (torn ? Bytes(size / 2, 3) : std::string(size, '\0'));

      qv::RecoverInterruptedRecordings(cut.string());
      std::set<std::string> names{"LIVE.hed"}, left;
      EXPECT_EQ(ReadAll(cut / "LIVE.hed"), OldFile("LIVE.hed", 0));
      for (const auto& [name, size] : f.dataFiles) {
        names.insert(name);
        EXPECT_TRUE(ReadAll(cut / name) == OldFile(name, size)) << name << " is not the old log's";
      }
      for (const auto& e : fs::directory_iterator(cut)) left.insert(e.path().filename().string());
      EXPECT_EQ(left, names) << "the old log alone, nothing hidden";
      ASSERT_EQ(engine->StopLogging(qv::kStateStoppedForGood), 1);
    }
  }
}

// A flush of the new log the disk refuses once (the header's that places
// the first records, a data file's after its first record, or the folder's
// before the old log would go) is a failure, though the next flush succeeds
// (a lost write-back is reported once): the recording stops, one box says
// why, and the old log stays whole under its names.
TEST_F(OverwriteFamiliesTest, AFlushTheDiskRefusesOnceEndsTheRecordingAndKeepsTheOldLog) {
  const std::string dir = folder.string();
  enum class Flush { kHeader, kHeaderFolder, kData, kFolder };
  const std::pair<Flush, const char*> flushes[] = {{Flush::kHeader, ", the header's flush"},
                                                   {Flush::kHeaderFolder, ", the folder's flush after the header"},
                                                   {Flush::kData, ", a data file's flush"},
                                                   {Flush::kFolder, ", the folder's flush"}};
  for (const Family& f : Families()) {
    for (const auto& [flush, what] : flushes) {
      SCOPED_TRACE(std::string(f.name) + what);
      auto engine = ReadyOver(f);
      Lower();
      const std::string data = dir + "/" + f.dataFiles.back().first, hed = dir + "/LIVE.hed";
      auto dataSynced = std::make_shared<std::atomic<bool>>(false);
      auto headerSyncs = std::make_shared<std::atomic<int>>(0), headerRenames = std::make_shared<std::atomic<int>>(0);
      auto refused = std::make_shared<std::atomic<bool>>(false);
      qv::SetFileFaultHook([=, flush = flush](std::string_view step, const std::string& path) {
        if (step == "rename" && path == hed) ++*headerRenames;
        if (step != "sync") return false;
        if (flush == Flush::kHeaderFolder && path == dir && *headerRenames == 2) return !refused->exchange(true);
        // REC's header is flushed first; the second is the one that places the records.
        if (path == hed && ++*headerSyncs == 2 && flush == Flush::kHeader) return !refused->exchange(true);
        if (path == data && !dataSynced->exchange(true) && flush == Flush::kData) return !refused->exchange(true);
        return flush == Flush::kFolder && path == dir && *dataSynced && !refused->exchange(true);
      });
      ASSERT_EQ(Start(*engine, qv::kStartRecord), 1);
      // The run goes on until its records find the writer failed; then the
      // display pump settles the stop.
      for (int i = 0; i < 3000 && !engine->StopRequested(); ++i) RecordOn(*engine, std::chrono::milliseconds(200));
      engine->PumpDisplay();
      qv::SetFileFaultHook(nullptr);
      EXPECT_TRUE(*refused);
      EXPECT_EQ(engine->State(), qv::kStateError) << "the recording went on past a refused flush";
      std::vector<std::string> texts;
      for (const auto& b : boxes.Shown()) texts.push_back(b.text);
      EXPECT_EQ(texts, std::vector<std::string>{qv::FormatC(qv::LoadString(qv::kStrNewLogNotOnDiskOldLogKept).c_str(),
                                                            (folder / "LIVE").string().c_str())});
      engine.reset();
      std::set<std::string> names{"LIVE.hed"}, live;
      EXPECT_EQ(ReadAll(folder / "LIVE.hed"), OldFile("LIVE.hed", 0));
      for (const auto& [name, size] : f.dataFiles) {
        names.insert(name);
        EXPECT_TRUE(ReadAll(folder / name) == OldFile(name, size)) << name << " is not the old log's";
      }
      for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind("LIVE.", 0) == 0) live.insert(e.path().filename().string());
      EXPECT_EQ(live, names);
      EXPECT_FALSE(SomethingHidden());
    }
  }
}

}  // namespace
