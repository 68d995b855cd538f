// The acquisition engine of a log on the simulated unit, on virtual time: the
// files it leaves are compared with bytes built by hand from the script.
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <future>
#include <map>
#include <set>

#include "logdoc/document/replaced_log.h"
#include "logdoc/document/strings.h"
#include "logtools/las/las_export.h"
#include "platform/text/cnum.h"
#include "platform/text/strings.h"
#include "tests/logdoc/document/engine_test.h"
#include "tests/logdoc/document/sim_unit.h"

namespace {

using LogEngineTest = EngineTest;

TEST_F(LogEngineTest, ThreeRecordsGiveTheFileTheScriptImplies) {
  qv::SixChannelEngine engine;
  Prepare(engine);
  ASSERT_TRUE(engine.InitialiseLog(1, 10));
  EXPECT_EQ(engine.State(), qv::kStateReady);
  EXPECT_TRUE(engine.Monitoring());
  Lower();
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  EXPECT_EQ(engine.State(), qv::kStateRunning);
  EXPECT_FALSE(engine.Monitoring());
  Records(3);
  engine.PumpDisplay();
  EXPECT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  EXPECT_EQ(engine.State(), qv::kStateStoppedForGood);
  EXPECT_TRUE(boxes.Shown().empty()) << boxes.Shown()[0].text;

  EXPECT_EQ(ReadBytes(folder / "WELL.LOG"), Hex("15 32 01 00 02 00 03 00 04 00 05 00 06 00 "
                                                "15 32 11 00 12 00 13 00 14 00 15 00 16 00 "
                                                "15 32 21 00 22 00 23 00 24 00 25 00 26 00"));
  ExpectGolden(folder / "WELL.hed", "THREE.hed");
  // Each record's row, and the rows that carry the last readings out of the
  // processing's delay at the stop.
  EXPECT_EQ(sink.Rows().size(), 3u + static_cast<std::size_t>(engine.Processor()->LongestDelay()));
  EXPECT_EQ(sink.DisplayDepths(), std::vector<int>{100100});
  EXPECT_GT(sink.updates, 0);
  // The unit is back in monitor mode.
  EXPECT_EQ(unit->State().loggingMode[6], 14);
  EXPECT_TRUE(engine.Monitoring());
}

// A log whose acquisition thread is held in a device call past the join
// limit stops and shuts down without waiting for it; the thread, once free,
// leaves at once and hands nothing more to the view.
TEST_F(LogEngineTest, AThreadHeldInADeviceCallIsGivenUpAndLeavesQuietly) {
  auto* engine = new qv::SixChannelEngine;
  Prepare(*engine);
  ASSERT_TRUE(engine->InitialiseLog(1, 10));
  Lower();
  ASSERT_EQ(Start(*engine, qv::kStartRecord), 1);
  Records(3);
  engine->SetJoinLimit(1);
  ASSERT_TRUE(DeviceMutex.Lock(1000));  // the next read waits for the unit
  pace->RunUntil(pace->Now() + 200, std::chrono::milliseconds(1));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (DeviceMutex.Waiting() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(DeviceMutex.Waiting(), 1u);
  engine->StopLogging(qv::kStateStop);
  EXPECT_FALSE(engine->Shutdown());
  EXPECT_TRUE(engine->ThreadsRunning());
  const std::size_t rows = sink.Rows().size();
  DeviceMutex.Unlock();
  while (engine->ThreadsRunning() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(engine->ThreadsRunning());
  EXPECT_EQ(sink.Rows().size(), rows);
  delete engine;  // no thread reaches it any more
}

// A stop shows every channel to its last reading: the view is handed each
// reading the file holds, once and in order, and no value no record held
// (the readings of a log recorded down come a sonde length late). After a
// pause and REC the next run starts from nothing: no reading of the first
// run reaches its rows.
TEST_F(LogEngineTest, AStopShowsEveryChannelToItsLastReading) {
  qv::SixChannelEngine engine;
  ASSERT_TRUE(RecordThenPause(engine, 40));
  const auto first = sink.Rows();
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  Records(30);
  ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  const auto all = sink.Rows();
  const std::vector<std::vector<double>> second(all.begin() + static_cast<std::ptrdiff_t>(first.size()), all.end());
  struct Run {
    const char* file;
    const std::vector<std::vector<double>>& rows;
  };
  for (const Run& run : {Run{"WELL.LOG", first}, Run{"WELL1.LOG", second}}) {
    const auto bytes = ReadBytes(folder / run.file);
    ASSERT_GE(bytes.size(), 14u * 30) << run.file;
    for (std::size_t c = 0; c < 6; ++c) {
      std::vector<double> recorded, shown;
      for (std::size_t at = 0; at + 14 <= bytes.size(); at += 14)
        recorded.push_back(bytes[at + 2 + 2 * c] | bytes[at + 3 + 2 * c] << 8);
      for (const auto& row : run.rows)
        if (row.size() > c && !std::isnan(row[c])) shown.push_back(row[c]);
      EXPECT_EQ(shown, recorded) << run.file << " channel " << c + 1;
    }
  }
}

TEST_F(LogEngineTest, PauseThenRecordContinuesInTheNextFileOfTheChain) {
  qv::SixChannelEngine engine;
  ASSERT_TRUE(RecordThenPause(engine, 3));
  EXPECT_EQ(unit->State().loggingMode[6], 14);
  clock->Advance(1000);  // the sonde moves on while the log is paused
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  EXPECT_EQ(engine.Title(), (folder / "WELL1").string());
  Records(2);
  ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  // A third recording is refused once the log stopped for good.
  EXPECT_EQ(Start(engine, qv::kStartRecord), 0);

  EXPECT_EQ(ReadBytes(folder / "WELL.LOG"), SixRecords(0, 3));
  EXPECT_EQ(ReadBytes(folder / "WELL1.LOG"), SixRecords(0, 2));  // the unit counts again from its new start
  EXPECT_EQ(HeaderText(folder / "WELL.hed", "General", "ChainTo"), (folder / "WELL1").string());
  EXPECT_EQ(HeaderText(folder / "WELL1.hed", "General", "ChainTo"), "");
  // Each file's header places its own records.
  EXPECT_EQ(HeaderInt(folder / "WELL.hed", "WellInfo", "Startdepth"), 100100);
  EXPECT_EQ(HeaderInt(folder / "WELL.hed", "WellInfo", "EndDepth"), 100300);
  const int secondStart = HeaderInt(folder / "WELL1.hed", "WellInfo", "Startdepth");
  EXPECT_GT(secondStart, 100300 + 100 * 5);
  EXPECT_EQ(HeaderInt(folder / "WELL1.hed", "WellInfo", "EndDepth"), secondStart + 100);
  EXPECT_EQ(HeaderInt(folder / "WELL1.hed", "WellInfo", "StartTime"), 200);
  EXPECT_TRUE(boxes.Shown().empty());
}

// The next file of a chain passes over the names of other logs in the
// folder (another log called WELL1, in any letter case): they keep their
// data and header, and the chain goes on in WELL2, which WELL's header names.
// REC after PSE whose next file of the chain cannot be created says so,
// records nothing and names no next file in the previous header; the log
// stays paused, and the next REC, once the way is clear, goes on in that file.
TEST_F(LogEngineTest, ANextFileOfTheChainThatCannotBeCreatedIsToldAndNotLinked) {
  qv::SixChannelEngine engine;
  ASSERT_TRUE(RecordThenPause(engine, 3));
  // The next name is free, but its file cannot be created there.
  qv::SetFileFaultHook(
      [](std::string_view step, const std::string& path) { return step == "open" && path.ends_with("WELL1.LOG"); });
  boxes.Clear();
  EXPECT_EQ(Start(engine, qv::kStartRecord), 0);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, NotWritten(folder / "WELL1.LOG"));
  EXPECT_EQ(engine.State(), qv::kStatePaused);
  EXPECT_EQ(engine.Title(), (folder / "WELL").string());
  EXPECT_EQ(HeaderText(folder / "WELL.hed", "General", "ChainTo"), "") << "no link to a file that does not exist";
  EXPECT_EQ(ReadBytes(folder / "WELL.LOG"), SixRecords(0, 3));

  qv::SetFileFaultHook(nullptr);
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  Records(2);
  ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  EXPECT_EQ(HeaderText(folder / "WELL.hed", "General", "ChainTo"), (folder / "WELL1").string());
  EXPECT_EQ(fs::file_size(folder / "WELL1.LOG"), 2u * 14u);
}

// A disk that refuses one flush of a new log (and takes the next: the kernel
// reports a lost write-back once), at every step where the log flushes: REC's
// header, the first records' commit (the header that places them, the data,
// the folder), the stop (the data, the header, the trailer's lines) and the
// link to the chain's next file. Each is told, in one box that says what of
// the log is kept and where; the disk keeps what the box says.
TEST_F(LogEngineTest, EveryRefusedFlushOfANewLogIsToldOnceWithWhatIsKept) {
  const fs::path hed = folder / "WELL.hed", data = folder / "WELL.LOG";
  const std::string dir = folder.string();
  const std::string cannotCreate = NotWritten(hed);
  const std::string refused =
      qv::FormatC(qv::LoadString(qv::kStrFlushRefusedLogStopped).c_str(), (folder / "WELL").string().c_str(),
                  data.string().c_str(), hed.string().c_str());
  const std::string notSaved =
      qv::FormatC(qv::LoadString(qv::kStrHeaderNotSaved).c_str(), data.string().c_str(), hed.string().c_str());
  const std::string notLinked =
      qv::FormatC(qv::LoadString(qv::kStrChainNotNamed).c_str(), hed.string().c_str(), "WELL1.LOG");
  // Where the refusal is armed: from REC on, once the first records are on
  // the disk (then STP), in the trailer dialog, or after PSE (then REC).
  enum class Armed { kAtRec, kRecording, kInTrailer, kPaused };
  struct Case {
    const char* what;
    Armed armed;
    std::string path;  // the file or folder whose flush is refused
    int nth;           // the how-manyth flush of it once armed
    const std::string& box;
  } const cases[] = {
      {"REC's header: the folder after its rename", Armed::kAtRec, dir, 1, cannotCreate},
      {"the header that places the first records", Armed::kAtRec, hed.string(), 2, refused},
      {"the folder after that header's rename", Armed::kAtRec, dir, 2, refused},
      {"the first records", Armed::kAtRec, data.string(), 1, refused},
      {"the folder with the first records", Armed::kAtRec, dir, 3, refused},
      {"the records at STP", Armed::kRecording, data.string(), 1, refused},
      {"the header at STP", Armed::kRecording, dir, 1, notSaved},
      {"the trailer's lines", Armed::kInTrailer, dir, 1, notSaved},
      {"the link to the next file", Armed::kPaused, dir, 2, notLinked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetUnit();
    qv::SixChannelEngine engine;
    auto seen = std::make_shared<std::atomic<int>>(0);
    const auto arm = [seen, c] {
      qv::SetFileFaultHook([seen, path = c.path, nth = c.nth](std::string_view step, const std::string& p) {
        return step == "sync" && p == path && ++*seen == nth;
      });
    };
    // The unit's clock waits for the writer, which flushes at the disk's pace.
    pace->HoldWhile(qvtest::VirtualPace::WriterBehind(&engine));

    Prepare(engine);
    engine.SetBuffering(4, 8);
    engine.SetCallbacks({nullptr, nullptr, nullptr, [&](TrailerText&, const std::string&) {
                           if (c.armed == Armed::kInTrailer) arm();
                           return true;
                         }});
    ASSERT_TRUE(engine.InitialiseLog(1, 10));
    Lower();
    boxes.Clear();
    if (c.armed == Armed::kAtRec) arm();
    const bool atRec = c.path == dir && c.nth == 1 && c.armed == Armed::kAtRec;
    ASSERT_EQ(Start(engine, qv::kStartRecord), atRec ? 0 : 1);
    if (!atRec) {
      // The records go on until the first of them are on the disk, or the
      // writer met the refusal and the display pump settled the stop.
      for (int i = 0; i < 300 && engine.State() == qv::kStateRunning && !engine.Pipeline().FirstRecordOnDisk(); ++i) {
        pace->RunUntil(pace->Now() + 200, std::chrono::milliseconds(200));
        engine.PumpDisplay();
      }
      ASSERT_TRUE(engine.State() != qv::kStateRunning || engine.Pipeline().FirstRecordOnDisk());
      if (engine.State() == qv::kStateRunning) {
        Records(4);
        if (c.armed == Armed::kPaused) {
          ASSERT_EQ(engine.StopLogging(qv::kStatePaused), 1);
          arm();
          ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
          Records(2);
        }
        if (c.armed == Armed::kRecording) arm();
        ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
      }
    }
    qv::SetFileFaultHook(nullptr);
    pace->HoldWhile(nullptr);
    EXPECT_GE(seen->load(), c.nth) << "the flush came";
    std::vector<std::string> shown;
    for (const auto& b : boxes.Shown()) shown.push_back(b.text);
    EXPECT_EQ(shown, std::vector<std::string>{c.box});
    if (atRec) {
      EXPECT_FALSE(fs::exists(data));
      EXPECT_FALSE(fs::exists(hed)) << "nothing of a recording that did not start stays";
      continue;
    }
    // The records the disk took, in a log whose header places them.
    const auto bytes = ReadBytes(data);
    ASSERT_GE(bytes.size(), 14u);
    EXPECT_EQ(bytes, SixRecords(0, static_cast<unsigned>(bytes.size() / 14)));
    EXPECT_EQ(HeaderInt(hed, "WellInfo", "Startdepth"), 100100);
    EXPECT_EQ(HeaderInt(hed, "WellInfo", "Step"), 100);
  }
}

TEST_F(LogEngineTest, TheChainPassesOverOtherLogsNames) {
  struct Case {
    const char* name;
    std::vector<const char*> others;  // files of other logs, there before the pause
  } cases[] = {
      {"data and header", {"WELL1.LOG", "WELL1.hed"}}, {"a header alone", {"WELL1.hed"}},
      {"another letter case", {"well1.log"}},          {"a televiewer log", {"WELL1.BTV"}},
      {"a waveform file alone", {"well1.Cbl"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetUnit();
    for (const char* f : c.others) std::ofstream(folder / f, std::ios::binary) << "another log";
    qv::SixChannelEngine engine;
    ASSERT_TRUE(RecordThenPause(engine, 2));
    ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
    EXPECT_EQ(engine.Title(), (folder / "WELL2").string());
    Records(2);
    ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
    for (const char* f : c.others) EXPECT_EQ(ReadAll(folder / f), "another log") << f;
    EXPECT_EQ(ReadBytes(folder / "WELL2.LOG"), SixRecords(0, 2));
    EXPECT_EQ(HeaderText(folder / "WELL.hed", "General", "ChainTo"), (folder / "WELL2").string());
    EXPECT_TRUE(boxes.Shown().empty());
  }
}

// The first recording of a new log never empties a file of another log the
// user was not asked about, whatever tool recorded it and whatever its letter
// case: it records under the next free name, and the user is told so once
// (not again when the log goes on after a pause). A log the user chose to
// overwrite goes whole, its waveform file with it.
TEST_F(LogEngineTest, AFirstRecordingReplacesOnlyALogTheUserChoseToOverwrite) {
  struct Case {
    const char* name;
    std::vector<const char*> others;  // another log's files, there before REC
    bool overwrite;
    const char* title;
  } const cases[] = {
      {"a televiewer log", {"WELL.BTV", "WELL.hed"}, false, "WELL1"},
      {"a sonic log in another case", {"well.lgx"}, false, "WELL1"},
      {"a cement-bond log", {"WELL.LOG", "WELL.CBL", "WELL.hed"}, false, "WELL1"},
      {"a cement-bond log to overwrite", {"WELL.LOG", "well.cbl", "WELL.hed"}, true, "WELL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetUnit();
    boxes.Clear();
    for (const char* f : c.others) std::ofstream(folder / f, std::ios::binary) << "another log";
    qv::SixChannelEngine engine;
    Prepare(engine);
    engine.Setup().overwriteExisting = c.overwrite;
    ASSERT_TRUE(engine.InitialiseLog(1, 10));
    Lower();
    ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
    EXPECT_EQ(engine.Title(), (folder / c.title).string());
    Records(2);
    ASSERT_EQ(engine.StopLogging(qv::kStatePaused), 1);
    ASSERT_EQ(Start(engine, qv::kStartRecord), 1);  // on into the chain's next file
    ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
    EXPECT_EQ(ReadBytes(folder / (std::string(c.title) + ".LOG")), SixRecords(0, 2));
    if (c.overwrite) {
      EXPECT_FALSE(fs::exists(folder / "well.cbl")) << "the overwritten log's waveforms went with it";
      EXPECT_TRUE(boxes.Shown().empty());
    } else {
      for (const char* f : c.others) EXPECT_EQ(ReadAll(folder / f), "another log") << f;
      ASSERT_EQ(boxes.Shown().size(), 1u);
      EXPECT_EQ(boxes.Shown()[0].text, "A log named WELL already exists: this log is recorded as WELL1.LOG.");
    }
  }
}

// A FIFO or folder at the data file's or the header's name of a log the
// user chose to overwrite is refused at once, with a box that says what is
// wrong, before anything of that log is touched; REC never waits in open()
// for a reader and never records without a header.
TEST_F(LogEngineTest, ALogNameHeldByAFifoOrFolderIsRefusedAtOnce) {
  for (const char* name : {"WELL.LOG", "WELL.hed"}) {
    for (const bool fifo : {true, false}) {
      SCOPED_TRACE(std::string(name) + (fifo ? " FIFO" : " folder"));
      ResetUnit();
      fs::remove_all(folder / name);
      if (fifo)
        ASSERT_EQ(::mkfifo((folder / name).c_str(), 0644), 0);
      else
        fs::create_directory(folder / name);
      std::ofstream(folder / "WELL.CBL", std::ios::binary) << "the old log";
      qv::SixChannelEngine engine;
      Prepare(engine);
      engine.Setup().overwriteExisting = true;  // the user said yes to the name
      ASSERT_TRUE(engine.InitialiseLog(1, 10));
      boxes.Clear();
      EXPECT_EQ(Start(engine, qv::kStartRecord), 0);
      ASSERT_EQ(boxes.Shown().size(), 1u);
      EXPECT_EQ(boxes.Shown()[0].text, "'" + (folder / name).string() +
                                           "' is not a file: a folder, device or pipe has that name. Choose "
                                           "another name.");
      EXPECT_NE(engine.State(), qv::kStateRunning);
      EXPECT_EQ(ReadAll(folder / "WELL.CBL"), "the old log") << "nothing of the old log goes";
      for (const char* other : {"WELL.LOG", "WELL.hed"})
        EXPECT_TRUE(std::string(other) == name || !fs::exists(folder / other)) << other;
      fs::remove_all(folder / name);
    }
  }
}

// A header that can not be written (a full disk) keeps a recording from
// starting: REC says so and records nothing, and a log the user chose to
// overwrite stays as it was.
TEST_F(LogEngineTest, AHeaderThatCanNotBeWrittenKeepsTheRecordingFromStarting) {
  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "over an old log" : "a new log");
    ResetUnit();
    if (overwrite)
      for (const char* f : {"WELL.LOG", "WELL.hed"}) std::ofstream(folder / f, std::ios::binary) << "the old log";
    qv::SetFileFaultHook([](std::string_view step, const std::string& path) {
      if (step != "write" || !path.ends_with("WELL.hed")) return false;
      errno = ENOSPC;
      return true;
    });
    qv::SixChannelEngine engine;
    Prepare(engine);
    engine.Setup().overwriteExisting = overwrite;
    ASSERT_TRUE(engine.InitialiseLog(1, 10));
    Lower();
    boxes.Clear();
    EXPECT_EQ(Start(engine, qv::kStartRecord), 0);
    qv::SetFileFaultHook(nullptr);
    std::vector<std::string> shown;
    for (const auto& b : boxes.Shown()) shown.push_back(b.text);
    EXPECT_EQ(shown, std::vector<std::string>{"The disk is full: '" + (folder / "WELL.hed").string() +
                                              "' can not be written."});
    EXPECT_NE(engine.State(), qv::kStateRunning);
    for (const char* f : {"WELL.LOG", "WELL.hed"}) {
      if (overwrite)
        EXPECT_EQ(ReadAll(folder / f), "the old log") << f;
      else
        EXPECT_FALSE(fs::exists(folder / f)) << f;
    }
    // Once the disk has room, REC records.
    ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
    Records(2);
    ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
    EXPECT_EQ(ReadBytes(folder / "WELL.LOG"), SixRecords(0, 2));
    EXPECT_EQ(HeaderText(folder / "WELL.hed", "General", "Ident"), "QUORVANTA");
  }
}

// A disk that is full from the first record on keeps none: the box says the
// file is gone, and it is, header and all.
TEST_F(LogEngineTest, ADiskFullBeforeTheFirstRecordSaysNothingWasKept) {
  qv::SixChannelEngine engine;
  Prepare(engine);
  engine.SetBuffering(4, 8);
  ASSERT_TRUE(engine.InitialiseLog(1, 10));
  Lower();
  boxes.Clear();
  ASSERT_NO_FATAL_FAILURE(RecordOntoAFullDisk(engine));
  EXPECT_EQ(engine.State(), qv::kStatePaused);
  std::vector<std::string> shown;
  for (const auto& b : boxes.Shown()) shown.push_back(b.text);
  EXPECT_EQ(shown, std::vector<std::string>{qv::FormatC(qv::LoadString(qv::kStrDiskFullNothingKept).c_str(),
                                                        (folder / "WELL.LOG").string().c_str())});
  EXPECT_FALSE(fs::exists(folder / "WELL.LOG"));
  EXPECT_FALSE(fs::exists(folder / "WELL.hed"));
}

TEST_F(LogEngineTest, ATestRunRecordsNothingAndItsRecordsNeverReachTheRecording) {
  qv::SixChannelEngine engine;
  Prepare(engine);
  ASSERT_TRUE(engine.InitialiseLog(1, 10));
  Lower();
  ASSERT_EQ(Start(engine, qv::kStartTest), 1);
  EXPECT_TRUE(engine.IsTestMode());
  EXPECT_EQ(unit->State().loggingMode[6], 10);  // the test runs on time
  ASSERT_TRUE(pace->RunUntil(pace->Now() + 1000));
  EXPECT_FALSE(fs::exists(folder / "WELL.LOG"));
  EXPECT_GE(sink.Rows().size(), 5u);  // shown, not recorded
  // REC during the test: the same thread goes on into a recording.
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  EXPECT_FALSE(engine.IsTestMode());
  Records(4);
  ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  EXPECT_EQ(ReadBytes(folder / "WELL.LOG"), SixRecords(0, 4));
  EXPECT_EQ(HeaderInt(folder / "WELL.hed", "WellInfo", "StartTime"), 200);
  EXPECT_EQ(HeaderInt(folder / "WELL.hed", "WellInfo", "Step"), 100);
  EXPECT_FALSE(fs::exists(folder / "WELL1.LOG"));

  // STP on a test run leaves nothing behind.
  qv::SixChannelEngine second;
  Prepare(second);
  second.Setup().pathStem = (folder / "OTHER.").string();
  ASSERT_TRUE(second.InitialiseLog(1, 10));
  ASSERT_EQ(Start(second, qv::kStartTest), 1);
  ASSERT_TRUE(pace->RunUntil(pace->Now() + 500));
  ASSERT_EQ(second.StopLogging(qv::kStateStoppedForGood), 1);
  EXPECT_EQ(second.State(), qv::kStateStoppedForGood);
  EXPECT_FALSE(fs::exists(folder / "OTHER.LOG"));
  EXPECT_FALSE(fs::exists(folder / "OTHER.hed"));
  EXPECT_TRUE(boxes.Shown().empty());
}

}  // namespace

namespace {

// The .LGX record of the unit's pattern for record index i at a depth count:
// the depth in header units, the time, all twelve channels present, channel
// c holding i + c/16.
std::vector<std::uint8_t> TwelveRecord(unsigned i, int depthCount, int factor, int time) {
  qv::TwelveChannelFileRecord r;
  r.depth = depthCount * factor;
  r.time = time;
  r.mask = 0x0FFF;
  for (int c = 0; c < 12; ++c) r.values[c] = static_cast<float>(i) + c / 16.0f;
  std::vector<std::uint8_t> out(qv::TwelveChannelFileRecord::kSize);
  r.Encode(std::span<std::uint8_t, qv::TwelveChannelFileRecord::kSize>(out.data(), out.size()));
  return out;
}

TEST_F(LogEngineTest, TwelveChannelDepthsAreScaledOnceInEitherUnit) {
  struct Case {
    int units, factor;
  } cases[] = {{0, 10}, {1, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    ResetUnit();
    g_nDepthUnits = c.units;
    qv::TwelveChannelEngine engine;
    Prepare(engine, 12, 10, 8);
    engine.Setup().depthStep = 10 * c.factor;
    engine.Setup().imperial = c.units == 1;
    ASSERT_TRUE(engine.InitialiseLog(1, 10));
    Lower();
    ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
    Records(3);
    ASSERT_EQ(engine.StopLogging(qv::kStatePaused), 1);
    ASSERT_EQ(Start(engine, qv::kStartRecord), 1);  // the next file scales its own records once too
    Records(2);
    ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
    g_nDepthUnits = 0;

    std::vector<std::uint8_t> first, second;
    for (unsigned k = 1; k <= 3; ++k) {
      const auto r = TwelveRecord(k - 1, 10000 + 10 * static_cast<int>(k), c.factor, 200 * static_cast<int>(k));
      first.insert(first.end(), r.begin(), r.end());
    }
    EXPECT_EQ(ReadBytes(folder / "WELL.LGX"), first);
    const auto secondFile = ReadBytes(folder / "WELL1.LGX");
    ASSERT_EQ(secondFile.size(), 2 * qv::TwelveChannelFileRecord::kSize);
    const int secondStart = HeaderInt(folder / "WELL1.hed", "WellInfo", "Startdepth");
    for (unsigned k = 0; k < 2; ++k) {
      const auto r =
          TwelveRecord(k, secondStart / c.factor + 10 * static_cast<int>(k), c.factor, 200 * static_cast<int>(k + 1));
      EXPECT_TRUE(std::equal(r.begin(), r.end(), secondFile.begin() + k * qv::TwelveChannelFileRecord::kSize)) << k;
    }
    EXPECT_EQ(HeaderInt(folder / "WELL.hed", "WellInfo", "Startdepth"), 10010 * c.factor);
    EXPECT_EQ(HeaderInt(folder / "WELL.hed", "WellInfo", "DepthUnit"), c.units);
    EXPECT_EQ(HeaderInt(folder / "WELL.hed", "File1", "RecLineSize"), 64);
    // The record the processing saw keeps the unit's count.
    EXPECT_EQ(engine.Record().depth, secondStart / c.factor + 10);
    EXPECT_TRUE(boxes.Shown().empty());
  }
}

// While a log records, the bars get the unit's analog status (the sonde
// supply) from the records: the six-channel read fills the status block
// itself, the twelve-channel record carries it.
TEST_F(LogEngineTest, TheStatusCarriesTheSondeSupplyWhileEitherToolRecords) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<qv::LogEngine>()> make;
    std::uint8_t comStd, toolType;
  } cases[] = {
      {"six channels", [] { return std::make_unique<qv::SixChannelEngine>(); }, 2, 1},
      {"twelve channels", [] { return std::make_unique<qv::TwelveChannelEngine>(); }, 10, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetUnit();
    SondePowerBlock power{120, 300, 90};
    ASSERT_EQ(SetSondePower(&power), 0u);
    auto engine = c.make();
    Prepare(*engine, 12, c.comStd, c.toolType);
    ASSERT_TRUE(engine->InitialiseLog(1, 10));
    Lower();
    ASSERT_EQ(Start(*engine, qv::kStartRecord), 1);
    Records(2);
    const qv::LogStatus status = engine->Status();
    EXPECT_EQ(status.analog[0], 120) << "supply current in mA";
    EXPECT_EQ(status.analog[1], 30) << "supply voltage in 4 V units";
    ASSERT_EQ(engine->StopLogging(qv::kStateStoppedForGood), 1);
    EXPECT_TRUE(boxes.Shown().empty());
  }
}

}  // namespace

namespace {

// A recording process killed outright leaves whole records, in order, that
// the replay reader reads back, and a header that places them.
TEST_F(LogEngineTest, AKilledRecorderLeavesAFileThatReplays) {
  const fs::path data = folder / "KILLED.LOG";
  qv::ChildProcess child;
  ASSERT_TRUE(child.Start(RECORD_CHILD, {folder.string()}, {}, (folder / "child.txt").string()));
  auto header = folder / "KILLED.hed";
  bool recorded = false;
  for (int i = 0; i < 60000 && !recorded; ++i) {
    std::error_code ec;
    recorded = fs::file_size(data, ec) > 14 * 60 * 3 && HeaderInt(header, "WellInfo", "Startdepth") == 100100;
    if (!recorded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(child.Pid(), SIGKILL);
  EXPECT_EQ(child.Wait(60000), 128 + SIGKILL);
  qvtest::ReleaseSimulatedUnit(child.Pid());
  ASSERT_TRUE(recorded) << ReadAll(folder / "child.txt") << fs::file_size(data) << " "
                        << HeaderText(header, "WellInfo", "Startdepth");

  // A kill that lands inside a write may leave part of a record behind the
  // last whole one (the kernel ends a write at a page boundary when the
  // process is being killed); the replay leaves that part out.
  const auto size = fs::file_size(data);
  const unsigned n = static_cast<unsigned>(size / 14);
  // The header as the cut left it, its end taken from the data as a replay
  // takes it: the replay runs over the header's range to the last record.
  HeaderInfo h;
  ASSERT_TRUE(ReadHeaderInfo(data.string(), &h));
  ASSERT_EQ(h.LogMode, 12);
  ASSERT_TRUE(qv::TakeEndDepthFromData(data.string(), qv::kToolSixChannel, &h));
  EXPECT_EQ(h.EndDepth, h.Startdepth + static_cast<int>(n - 1) * h.Step);
  qv::ReplayReader reader(data.string(), qv::kToolSixChannel, h.Startdepth, h.EndDepth, 12, h);
  ASSERT_TRUE(reader.IsOpen());
  EXPECT_EQ(reader.HasPartialRecord(), size % 14 != 0);
  std::vector<std::uint8_t> replayed;
  SixChannelPacket p{};
  for (unsigned i = 0; i < n; ++i) {
    ASSERT_EQ(reader.ReadSixChannel(&p), 1) << i;
    std::vector<std::uint8_t> r(14);
    qv::FileRecordOf(p).Encode(std::span<std::uint8_t, 14>(r.data(), 14));
    replayed.insert(replayed.end(), r.begin(), r.end());
  }
  EXPECT_EQ(replayed, SixRecords(0, n));
}

}  // namespace

namespace {

// The texts the bars' message lines receive.
class MessageLines {
 public:
  MessageLines() {
    for (int kind : {kSondeMessageLine, kWinchMessageLine})
      SetMessageLineSink(kind, [this, kind](const std::string& text) {
        std::lock_guard<std::mutex> lock(m_);
        texts_[kind - 1].push_back(text);
      });
  }
  ~MessageLines() {
    SetMessageLineSink(kSondeMessageLine, nullptr);
    SetMessageLineSink(kWinchMessageLine, nullptr);
  }
  bool Saw(int kind, const std::string& text) const {
    std::lock_guard<std::mutex> lock(m_);
    const auto& t = texts_[kind - 1];
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  std::string Last(int kind) const {
    std::lock_guard<std::mutex> lock(m_);
    return texts_[kind - 1].empty() ? "<none>" : texts_[kind - 1].back();
  }
  std::vector<std::string> All(int kind) const {
    std::lock_guard<std::mutex> lock(m_);
    return texts_[kind - 1];
  }

 private:
  mutable std::mutex m_;
  std::vector<std::string> texts_[2];
};

TEST_F(LogEngineTest, RecordsAgainstTheLoggingDirectionNeverReachTheFile) {
  MessageLines lines;
  qv::SixChannelEngine engine;
  Prepare(engine, 11);  // logging up
  ASSERT_TRUE(engine.InitialiseLog(1, 10));
  WinchControlBlock raise{1, 5};
  ASSERT_EQ(SetWinch(&raise), 0u);
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  Records(3);
  EXPECT_EQ(lines.Last(kWinchMessageLine), "");  // within one step: "Ready"
  unit->ReverseWinch();                          // the sonde goes down while the log goes up
  Records(4);
  EXPECT_TRUE(lines.Saw(kSondeMessageLine, "Bad Winch Direction"));
  EXPECT_GT(engine.Depth(), 9970);  // the refused records still move the depth
  ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  EXPECT_EQ(ReadBytes(folder / "WELL.LOG"), SixRecords(0, 3));
  EXPECT_EQ(HeaderInt(folder / "WELL.hed", "WellInfo", "Startdepth"), 99900);
  EXPECT_EQ(HeaderInt(folder / "WELL.hed", "WellInfo", "LogMode"), 11);
}

// A log up started while the winch still lowers the sonde: the records of
// the wrong-way travel are refused, and the log starts where the sonde
// turns. Every record the unit delivers on the way up is kept, and the
// header's start depth places the first of them (records come every 10
// counts from 10000: down at 10010, 10020, 10030, then up at 10020, 10010 ...).
TEST_F(LogEngineTest, ALogStartedTheWrongWayKeepsEveryRecordAfterTheTurn) {
  struct Case {
    const char* name;
    bool lowerFirst;
    int before, after;  // records before and after the winch turns (it turns only after a wrong-way start)
    unsigned from, to;  // the unit's records that reach the file
    int start;          // the header's start depth
  } cases[] = {
      {"lowered, then raised", true, 3, 4, 3, 6, 100200},
      {"raised from the start", false, 4, 0, 0, 4, 99900},
      {"raised, stopped after one record", false, 1, 0, 0, 1, 99900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetUnit();
    MessageLines lines;
    qv::SixChannelEngine engine;
    Prepare(engine, 11);  // logging up
    qvtest::RecordingSink view;
    engine.SetSink(&view);
    ASSERT_TRUE(engine.InitialiseLog(1, 10));
    WinchControlBlock winch{static_cast<std::uint8_t>(c.lowerFirst ? 2 : 1), 5};
    ASSERT_EQ(SetWinch(&winch), 0u);
    ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
    Records(c.before);
    if (c.lowerFirst) {
      unit->ReverseWinch();  // the engineer corrects the winch to UP
      Records(c.after);
      EXPECT_TRUE(lines.Saw(kSondeMessageLine, "Bad Winch Direction"));
    }
    ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
    EXPECT_EQ(ReadBytes(folder / "WELL.LOG"), SixRecords(c.from, c.to));
    EXPECT_EQ(HeaderInt(folder / "WELL.hed", "WellInfo", "Startdepth"), c.start);
    // What the file got, and the rows that carried its last readings out of
    // the processing's delay at the stop.
    EXPECT_EQ(view.Rows().size(), c.to - c.from + static_cast<unsigned>(engine.Processor()->LongestDelay()))
        << "the view got what the file got";
  }
}

// A depth log reads a record only when the sonde moved a step: a winch held
// still sends none, and the speed the bars get must come down to 0 rather
// than stand at the last one measured. A pause shorter than a few steps'
// worth is no stop, and a winch that runs again is measured again.
TEST_F(LogEngineTest, AWinchHeldStillReadsNoSpeedWhileALogRecords) {
  qv::SixChannelEngine engine;
  Prepare(engine, 11);  // logging up
  std::vector<int> speeds;
  qv::LogEngineCallbacks callbacks;
  callbacks.status = [&speeds](const qv::LogStatus& s) { speeds.push_back(s.logSpeed); };
  engine.SetCallbacks(callbacks);
  ASSERT_TRUE(engine.InitialiseLog(1, 10));
  WinchControlBlock raise{1, 5};  // 50 counts a second: 30 m/min
  ASSERT_EQ(SetWinch(&raise), 0u);
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  Records(20);
  engine.PumpDisplay();
  ASSERT_FALSE(speeds.empty());
  EXPECT_EQ(speeds.back(), -30000) << "rising at 30 m/min";

  WinchControlBlock hold{0, 0};
  ASSERT_EQ(SetWinch(&hold), 0u);
  struct Step {
    int heldMs;  // virtual time since the winch stopped
    int speed;
  } steps[] = {
      {1500, -30000},  // a record is late, not yet a stop
      {2500, 0},       // longer than two seconds and three steps: held
      {10000, 0},
  };
  const std::uint64_t stopped = pace->Now();
  for (const Step& st : steps) {
    ASSERT_TRUE(pace->RunUntil(stopped + st.heldMs));
    engine.PumpDisplay();
    EXPECT_EQ(speeds.back(), st.speed) << st.heldMs << " ms held";
  }
  EXPECT_EQ(engine.Status().logSpeed, 0);

  ASSERT_EQ(SetWinch(&raise), 0u);
  ASSERT_TRUE(pace->RunUntil(pace->Now() + 3000));
  engine.PumpDisplay();
  EXPECT_LT(speeds.back(), 0) << "rising again";
  ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
}

TEST_F(LogEngineTest, ALogTooFastForItsStepIsToldButKeepsEveryRecord) {
  MessageLines lines;
  qv::sim::DataOptions o;
  o.pattern = true;
  o.overSpeed = true;  // the unit keeps only every second depth step
  unit->SetDataOptions(o);
  qv::SixChannelEngine engine;
  Prepare(engine);
  ASSERT_TRUE(engine.InitialiseLog(1, 10));
  Lower();
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  Records(8);
  EXPECT_TRUE(lines.Saw(kWinchMessageLine, "Depth Error - Log speed too high"));
  ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  EXPECT_EQ(ReadBytes(folder / "WELL.LOG"), SixRecords(0, 4));
}

// STP of ENGINE, run on a thread of its own only so that a hang (HANG says
// where) fails the test instead of stopping the run: its answer.
int StopOrFail(qv::LogEngine& engine, const char* hang) {
  auto stop = std::async(std::launch::async, [&engine] { return engine.StopLogging(qv::kStateStoppedForGood); });
  if (stop.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << hang;
    std::fflush(nullptr);
    std::_Exit(1);
  }
  return stop.get();
}

// The trailer dialog of a stop runs modally: its event loop runs the display
// pump meanwhile. With a worker's error queued, or the first record's header
// write pending, the pump takes the engine's stop lock; the stop must have let
// go of it by then, and the unit must already be back in monitor mode so that
// the depth and time keep moving while the engineer types.
TEST_F(LogEngineTest, TheTrailerDialogsEventLoopRunsTheDisplayPumpWithoutHangingTheStop) {
  struct Case {
    const char* name;
    std::function<void(LogEngineTest&, qv::LogEngine&)> before;  // after REC, before STP
  };
  const Case cases[] = {
      {"first header write pending", [](LogEngineTest& t, qv::LogEngine&) { t.Records(1); }},
      {"worker error queued",
       [](LogEngineTest& t, qv::LogEngine& e) {
         t.Records(2);
         e.PumpDisplay();
         t.Faults([](qv::sim::Faults& f) { f.firstStatus = 2; });
         for (int i = 0; i < 300 && !e.StopRequested(); ++i)
           t.pace->RunUntil(t.pace->Now() + 200, std::chrono::milliseconds(200));
         t.Faults([](qv::sim::Faults& f) { f.firstStatus = -1; });
         ASSERT_TRUE(e.StopRequested());
         ASSERT_TRUE(WaitForDiagnosticsMessages(60000));  // the unit's error is shown on a thread of its own
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetUnit();
    qv::SixChannelEngine engine;
    Prepare(engine);
    int pumped = 0;
    bool monitoring = false;
    std::uint8_t unitMode = 0;
    engine.SetCallbacks({nullptr, nullptr, nullptr, [&](TrailerText& lines, const std::string&) {
                           // What exec() does: the timers run while the dialog is open.
                           for (int i = 0; i < 5; ++i, ++pumped) {
                             engine.PumpDisplay();
                             std::this_thread::sleep_for(std::chrono::milliseconds(2));
                           }
                           monitoring = engine.Monitoring();
                           unitMode = unit->State().loggingMode[6];
                           lines.Text2 = "typed while the winch ran";
                           return true;
                         }});
    ASSERT_TRUE(engine.InitialiseLog(1, 10));
    Lower();
    ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
    c.before(*this, engine);
    EXPECT_EQ(StopOrFail(engine, "the stop hangs in the trailer dialog"), 1);
    EXPECT_EQ(pumped, 5);
    EXPECT_TRUE(monitoring) << "monitor mode before the dialog opens";
    EXPECT_EQ(unitMode, 14);
    EXPECT_EQ(engine.State(), qv::kStateStoppedForGood);
    const fs::path hed = folder / "WELL.hed";
    EXPECT_EQ(HeaderInt(hed, "WellInfo", "EndDepth"), engine.Depth() * 10);
    EXPECT_EQ(HeaderInt(hed, "WellInfo", "Startdepth"), 100100);
    EXPECT_EQ(HeaderText(hed, "TrailerText", "Text2"), "typed while the winch ran");
    EXPECT_EQ(HeaderText(hed, "TrailerText", "Text1").rfind("Depth: ", 0), 0u);
  }
}

// The disk stops answering at the end of a recording: in the writer's
// appends (records wait for it) or in its flush (every record reached the
// kernel). The stop waits out the writer's silence and no more: it returns
// while the disk still hangs and says what was not written. Once the disk
// answers, the records the writer held and the header (end depth, trailer)
// reach it, byte for byte as a disk that never hung has them.
TEST_F(LogEngineTest, AStopOnADiskThatDoesNotAnswerReturnsAndTheHeaderFollowsOnceItAnswers) {
  const fs::path hed = folder / "WELL.hed", data = folder / "WELL.LOG";
  const std::string notAnswering =
      qv::FormatC(qv::LoadString(qv::kStrDiskNotAnswering).c_str(), data.string().c_str(), 1u, 6ull);
  const std::string header =
      qv::FormatC(qv::LoadString(qv::kStrHeaderNotSaved).c_str(), data.string().c_str(), hed.string().c_str()) +
      "\n\n" + NotAnswering(hed);
  struct Case {
    const char* name;
    const char* firstStep;  // the data file's step where the disk stops answering; empty: it never does
    int nth;                // the how-manyth of those steps
    std::vector<std::string> boxes;
  } cases[] = {
      {"the disk answers", "", 1, {}},
      {"the disk hangs in a write", "append", 1, {notAnswering, header}},
      // The writer flushes its first append, and everything at the end.
      {"the disk hangs in the flush", "sync", 2, {header}},
  };
  std::string answeredHeader;
  std::vector<std::uint8_t> answeredData;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetUnit();
    boxes.Clear();
    const bool hangs = *c.firstStep != '\0';
    HungDisk disk(data, c.firstStep, c.nth);
    qv::SixChannelEngine engine;
    Prepare(engine);
    engine.SetBuffering(4, 8);
    engine.Pipeline().SetSilenceLimit(1000);
    ASSERT_TRUE(engine.InitialiseLog(1, 10));
    Lower();
    ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
    Records(6);
    ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
    std::vector<std::string> shown;
    for (const auto& b : boxes.Shown()) shown.push_back(b.text);
    EXPECT_EQ(shown, c.boxes);
    EXPECT_EQ(engine.State(), qv::kStateStoppedForGood);
    if (!hangs) {
      answeredHeader = ReadAll(hed);
      answeredData = ReadBytes(data);
      EXPECT_EQ(answeredData, SixRecords(0, 6));
      EXPECT_NE(HeaderText(hed, "TrailerText", "Text1"), "<none>");
      continue;
    }
    EXPECT_TRUE(disk.Holding()) << "the stop waited for the disk";
    // After the stop the bar goes on saying what the header waits for.
    MessageLines lines;
    engine.PumpDisplay();
    EXPECT_EQ(lines.Last(kSondeMessageLine).rfind("Waiting for the disk to answer: '" + hed.string() + "'", 0), 0u);
    disk.Answer();
    // Every header write handed over after the stop (the trailer's too)
    // reaches the disk, and then none follows.
    for (int i = 0;
         i < 6000 && (engine.HeaderWritePending() || ReadAll(hed) != answeredHeader || ReadBytes(data) != answeredData);
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(engine.HeaderWritePending());
    engine.PumpDisplay();
    EXPECT_EQ(lines.Last(kSondeMessageLine), "") << "and no more once the disk has it";
    EXPECT_EQ(ReadBytes(data), answeredData);
    EXPECT_EQ(ReadAll(hed), answeredHeader);
  }
}

// A box a stop shows turns the event loop, whose timer pumps the display.
// A worker's error that reached the engine just before STP (the disk failed
// a write) is then still waiting for the pump: the pump inside the stop's box
// leaves it to the pump after the stop, which tells it, and the stop ends.
TEST_F(LogEngineTest, APumpInsideAStopsBoxLeavesAWorkersErrorToTheNextPump) {
  const fs::path hed = folder / "WELL.hed", data = folder / "WELL.LOG";
  auto failing = std::make_shared<std::atomic<bool>>(false);
  qv::SetFileFaultHook([failing, d = data.string(), h = hed.string()](std::string_view step, const std::string& path) {
    if (!*failing || !((step == "append" && path == d) || (step == "write" && path == h))) return false;
    errno = EIO;
    return true;
  });
  qv::SixChannelEngine engine;
  Prepare(engine);
  engine.SetBuffering(4, 8);
  ASSERT_TRUE(engine.InitialiseLog(1, 10));
  Lower();
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  for (int i = 0; i < 2000 && engine.Pipeline().RecordsWritten() == 0; ++i) {
    Records(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GT(engine.Pipeline().RecordsWritten(), 0u);
  *failing = true;
  for (int i = 0; i < 300 && !engine.StopRequested(); ++i)
    pace->RunUntil(pace->Now() + 200, std::chrono::milliseconds(200));
  ASSERT_TRUE(engine.StopRequested());
  // The boxes' loop: each box pumps the display once, as its timer would.
  std::vector<std::string> shown;
  int pumps = 0;
  const auto previous = qv::SetMessageBoxHandler([&](const qv::MessageBoxRequest& r) {
    shown.push_back(r.text);
    if (pumps++ == 0) engine.PumpDisplay();
    return qv::DefaultAnswer(r.flags);
  });
  EXPECT_EQ(StopOrFail(engine, "the stop hangs in its box's pump"), 1);
  EXPECT_GE(pumps, 1) << "the stop showed no box";
  const std::size_t inStop = shown.size();
  engine.PumpDisplay();
  qv::SetMessageBoxHandler(previous);
  qv::SetFileFaultHook(nullptr);
  EXPECT_EQ(engine.State(), qv::kStateStoppedForGood);
  EXPECT_EQ(shown.size(), inStop + 1) << "the worker's error is told after the stop";
  const auto bytes = ReadBytes(data);
  EXPECT_GE(bytes.size(), 14u);
  EXPECT_EQ(bytes, SixRecords(0, static_cast<unsigned>(bytes.size() / 14)));
}

// A six-channel log WELL recording eight records, a half of four at a time,
// on a clock that waits for the writer, until the writer has written them;
// its trailer dialog types TYPED. SILENCEMS: the writer's silence limit (0:
// the default).
void RecordEightWithATrailer(EngineTest& t, qv::SixChannelEngine& engine, const std::string& typed,
                             std::uint32_t silenceMs = 0, int logMode = 12) {
  t.Prepare(engine, logMode);
  engine.SetBuffering(4, 8);
  engine.Pipeline().SetSilenceLimit(silenceMs);
  engine.SetCallbacks({nullptr, nullptr, nullptr, [typed](TrailerText& l, const std::string&) {
                         l.Text2 = typed;
                         return true;
                       }});
  ASSERT_TRUE(engine.InitialiseLog(1, 10));
  if (logMode == 11) {
    WinchControlBlock raise{1, 5};
    ASSERT_EQ(SetWinch(&raise), 0u);
  } else {
    t.Lower();
  }
  t.pace->HoldWhile(qvtest::VirtualPace::WriterBehind(&engine));
  ASSERT_EQ(t.Start(engine, qv::kStartRecord), 1);
  t.Records(8);
  for (int i = 0; i < 2000 && engine.Pipeline().RecordsWritten() < 8; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The window's event loop as a test sees it: each turn runs TURN.
std::function<void()> g_turn;
void TurnForTest() {
  if (g_turn) g_turn();
}

// A disk that takes its time (it answers once the window says it waits for
// it) at each step of REC and STP: the window's loop keeps turning while the
// log waits, the sonde bar says within a second which file waits for the
// disk, and once the disk answers everything is written: the records, the
// header that places them and ends them, the trailer's lines.
TEST_F(LogEngineTest, AWindowWaitingForTheDiskTurnsAndSaysWhatItWaitsFor) {
  const fs::path hed = folder / "WELL.hed", data = folder / "WELL.LOG";
  struct Case {
    const char* what;
    fs::path file;  // where the disk stops answering
    const char* step;
    int nth;
  } const cases[] = {
      {"REC's header", hed, "open", 1},
      {"the last records at STP", data, "sync", 2},
      {"the header at STP", hed, "open", 3},
      {"the trailer's lines", hed, "open", 4},
  };
  MessageLines lines;
  qv::SetGuiEventPump(TurnForTest);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetUnit();
    boxes.Clear();
    HungDisk disk(c.file, c.step, c.nth);
    const std::string waiting = "Waiting for the disk to answer: '" + c.file.string() + "' is being written (";
    bool told = false;
    g_turn = [&] {
      if (disk.Holding() && lines.Last(kSondeMessageLine).rfind(waiting, 0) == 0) {
        told = true;
        disk.Answer();
      }
    };
    qv::SixChannelEngine engine;
    ASSERT_NO_FATAL_FAILURE(RecordEightWithATrailer(*this, engine, "typed at the stop", 20000));
    ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
    pace->HoldWhile(nullptr);
    g_turn = nullptr;
    EXPECT_TRUE(told) << "the window said what it waits for while the disk did not answer";
    EXPECT_EQ(lines.Last(kSondeMessageLine), "") << "and no more once it answered";
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(ReadBytes(data), SixRecords(0, 8));
    EXPECT_EQ(HeaderInt(hed, "WellInfo", "Startdepth"), 100100);
    EXPECT_EQ(HeaderInt(hed, "WellInfo", "EndDepth"), engine.Header().EndDepth);
    EXPECT_GE(engine.Header().EndDepth, 100800);
    EXPECT_EQ(HeaderText(hed, "TrailerText", "Text2"), "typed at the stop");
  }
  qv::SetGuiEventPump(nullptr);
}

// REC on a disk that does not answer within the writer's silence limit: REC
// is given up with one box and records nothing, the next REC is refused
// while the disk still hangs, and once it answers what REC had begun is
// undone (a log it was to replace is back as it was), and REC records.
TEST_F(LogEngineTest, ARecOnADiskThatDoesNotAnswerIsGivenUpAndUndone) {
  const fs::path hed = folder / "WELL.hed", data = folder / "WELL.LOG";
  for (const bool overwrite : {false, true}) {
    SCOPED_TRACE(overwrite ? "over an old log" : "a new log");
    ResetUnit();
    if (overwrite)
      for (const fs::path& f : {data, hed}) std::ofstream(f, std::ios::binary) << "the old log";
    qv::SixChannelEngine engine;
    Prepare(engine);
    engine.Setup().overwriteExisting = overwrite;
    engine.Pipeline().SetSilenceLimit(1000);
    ASSERT_TRUE(engine.InitialiseLog(1, 10));
    Lower();
    boxes.Clear();
    {
      // The disk stops answering as REC writes the new header; its data
      // file is made only after the old log is set aside.
      HungDisk disk(overwrite ? data : hed, "open");
      EXPECT_EQ(Start(engine, qv::kStartRecord), 0);
      EXPECT_TRUE(disk.Holding());
      EXPECT_EQ(Start(engine, qv::kStartRecord), 0) << "no REC while the last one's files wait for the disk";
      std::vector<std::string> shown;
      for (const auto& b : boxes.Shown()) shown.push_back(b.text);
      EXPECT_EQ(shown, (std::vector<std::string>{
                           qv::FormatC(qv::LoadString(qv::kStrRecGivenUp).c_str(), folder.string().c_str(), 1u),
                           qv::FormatC(qv::LoadString(qv::kStrRecWaitsForDisk).c_str(), folder.string().c_str())}));
      EXPECT_NE(engine.State(), qv::kStateRunning);
      disk.Answer();
      for (int i = 0; i < 6000 && engine.ThreadsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ASSERT_FALSE(engine.ThreadsRunning());
    }
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.is_regular_file() || e.path().filename().string().front() == '.') left.insert(e.path().filename().string());
    EXPECT_EQ(left, overwrite ? (std::set<std::string>{"WELL.LOG", "WELL.hed"}) : std::set<std::string>{});
    if (overwrite) {
      for (const fs::path& f : {data, hed}) EXPECT_EQ(ReadAll(f), "the old log") << f;
    }
    boxes.Clear();
    ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
    Records(2);
    ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
    EXPECT_EQ(ReadBytes(data), SixRecords(0, 2));
    EXPECT_TRUE(boxes.Shown().empty());
  }
}

// A disk that takes none of the records given to it (its first write held):
// from the first second the sonde bar says how many records wait for it in
// memory and for how long; the log stops once the oldest has waited the
// writer's silence limit (a time, whatever the step), with one box that says
// the disk did not take the records as fast as they came; once the disk
// takes them, every record stored is in the file.
TEST_F(LogEngineTest, RecordsWaitingForTheDiskAreToldAndStopTheLogInTime) {
  const fs::path data = folder / "WELL.LOG";
  MessageLines lines;
  qvtest::WriterGate gate;
  qv::SixChannelEngine engine;
  Prepare(engine);
  // Room for far more records than come meanwhile: the wait decides.
  engine.SetBuffering(4, 100000);
  engine.Pipeline().SetSilenceLimit(3000);
  engine.Pipeline().SetAppendHook(gate.Hook());
  ASSERT_TRUE(engine.InitialiseLog(1, 10));
  Lower();
  gate.Hold();
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  // The unit's records come on while the disk waits, in real time.
  for (int i = 0; i < 3000 && !engine.StopRequested(); ++i) {
    pace->RunUntil(pace->Now() + 200, std::chrono::milliseconds(200));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pace->HoldWhile(nullptr);
  ASSERT_TRUE(engine.StopRequested());
  const std::string told =
      " records wait in memory for the disk (1 s): the log stops once one has waited 3 s, and a crash meanwhile "
      "loses them.";
  const auto said = lines.All(kSondeMessageLine);
  EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&told](const std::string& l) { return l.ends_with(told); }))
      << "the bar said that records wait";
  gate.Release();
  engine.PumpDisplay();
  const std::uint64_t stored = engine.Pipeline().RecordsStored();
  std::vector<std::string> shown;
  for (const auto& b : boxes.Shown()) shown.push_back(b.text);
  EXPECT_EQ(shown, std::vector<std::string>{"The disk of '" + data.string() +
                                            "' did not take the log's records as fast as they came, and records wait "
                                            "in memory for it 3 s at most: the log is stopped. The " +
                                            std::to_string(stored) + " records the disk took are in the file."});
  EXPECT_EQ(ReadBytes(data), SixRecords(0, static_cast<unsigned>(stored)));
}

// A disk that holds one step: the NTH step STEP on FILE from now waits until
// the test lets the disk answer; every other step, before and after it, is
// answered at once (another program's lock of the log's name among them). A
// step held past the safety bound fails, so that a program that waits on it
// fails the test instead of hanging it.
class OneStepHeld {
 public:
  OneStepHeld(const fs::path& file, std::string step, int nth = 1) : state_(std::make_shared<State>()) {
    qv::SetFileFaultHook([state = state_, file = file.string(), step = std::move(step), nth](std::string_view at,
                                                                                             const std::string& path) {
      std::unique_lock<std::mutex> lock(state->m);
      if (at != step || path != file || ++state->seen != nth) return false;
      state->holding = true;
      state->cv.notify_all();
      const bool answered = state->cv.wait_for(lock, std::chrono::seconds(60), [&state] { return state->answered; });
      state->holding = false;
      return !answered;
    });
  }
  ~OneStepHeld() {
    Answer();
    qv::SetFileFaultHook(nullptr);
  }
  OneStepHeld(const OneStepHeld&) = delete;
  OneStepHeld& operator=(const OneStepHeld&) = delete;
  void Answer() {
    std::lock_guard<std::mutex> lock(state_->m);
    state_->answered = true;
    state_->cv.notify_all();
  }
  bool Holding() const {
    std::lock_guard<std::mutex> lock(state_->m);
    return state_->holding;
  }

 private:
  struct State {
    std::mutex m;
    std::condition_variable cv;
    int seen = 0;
    bool holding = false;
    bool answered = false;
  };
  std::shared_ptr<State> state_;
};

// Takes the name of the log STEM as another program would, trying until it
// gets it or the safety bound has passed.
bool TakeNameOnceFree(qv::LogNameLock& other, const std::string& stem) {
  for (int i = 0; i < 6000; ++i) {
    if (other.Take(stem)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The hidden folder an old log was set aside in, empty when there is none.
std::string SetAsideFolder(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind(".qvstage-rec-", 0) == 0) return entry.path().string();
  return {};
}

// STP of a REC that recorded nothing (the sonde held still) keeps no file,
// and the sonde bar's line says so with the file's name; where a box says
// it (the old log a REC was to replace is back), the line does not repeat it.
TEST_F(LogEngineTest, AStopThatRecordedNothingSaysNoFileIsKept) {
  const fs::path hed = folder / "WELL.hed", data = folder / "WELL.LOG";
  const std::string said = qv::FormatC(qv::LoadString(qv::kStrNothingRecordedNoFile).c_str(), data.string().c_str());
  for (const bool overOld : {false, true}) {
    SCOPED_TRACE(overOld ? "over an old log" : "a new log");
    ResetUnit();
    MessageLines lines;
    if (overOld)
      for (const fs::path& f : {data, hed}) std::ofstream(f, std::ios::binary) << "the old log";
    qv::SixChannelEngine engine;
    Prepare(engine);
    engine.Setup().overwriteExisting = overOld;
    ASSERT_TRUE(engine.InitialiseLog(1, 10));
    boxes.Clear();
    ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
    ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
    std::vector<unsigned> ids;
    for (const auto& b : boxes.Shown()) ids.push_back(b.id);
    if (overOld) {
      EXPECT_EQ(ids, std::vector<unsigned>{qv::kStrNothingRecordedOldLogBack});
      EXPECT_FALSE(lines.Saw(kSondeMessageLine, said));
      for (const fs::path& f : {data, hed}) EXPECT_EQ(ReadAll(f), "the old log") << f;
    } else {
      EXPECT_TRUE(ids.empty());
      EXPECT_TRUE(lines.Saw(kSondeMessageLine, said)) << lines.Last(kSondeMessageLine);
      EXPECT_FALSE(fs::exists(data));
      EXPECT_FALSE(fs::exists(hed));
    }
    engine.Shutdown();
    for (const fs::path& f : {data, hed}) fs::remove(f);
  }
}

// STP of a REC over an old log that recorded nothing (the sonde held still)
// while the disk holds the put-back of the old log: the window turns while
// it waits and the sonde bar says which file waits for the disk. A disk that
// answers within the writer's silence limit gets the old log back and the
// one box says so; one that answers later has the stop say that the old log
// comes back once it does, and it is back once it has.
TEST_F(LogEngineTest, AStopThatPutsTheOldLogBackWaitsForTheDiskWithTheWindowTurning) {
  const fs::path hed = folder / "WELL.hed", data = folder / "WELL.LOG";
  MessageLines lines;
  qv::SetGuiEventPump(TurnForTest);
  for (const bool answersInTime : {true, false}) {
    SCOPED_TRACE(answersInTime ? "the disk answers in time" : "the disk answers after the stop");
    ResetUnit();
    for (const fs::path& f : {data, hed}) std::ofstream(f, std::ios::binary) << "the old log";
    qv::SixChannelEngine engine;
    Prepare(engine);
    engine.Setup().overwriteExisting = true;
    engine.Pipeline().SetSilenceLimit(answersInTime ? 30000 : 1000);
    ASSERT_TRUE(engine.InitialiseLog(1, 10));
    boxes.Clear();
    ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
    HungDisk disk(data, "rename");
    const std::string waiting = "Waiting for the disk to answer: '" + data.string() + "' is being written (";
    int turnsHeld = 0;
    bool told = false;
    g_turn = [&] {
      if (!disk.Holding()) return;
      ++turnsHeld;
      told = told || lines.Last(kSondeMessageLine).rfind(waiting, 0) == 0;
      if (told && answersInTime) disk.Answer();
    };
    ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
    g_turn = nullptr;
    EXPECT_GT(turnsHeld, 0) << "the window turned while the disk held the put-back";
    EXPECT_TRUE(told) << "the bar said what the window waits for";
    std::vector<std::string> shown;
    for (const auto& b : boxes.Shown()) shown.push_back(b.text);
    // A stop that outlasts the put-back says where the old log waits.
    const std::string aside = SetAsideFolder(folder);
    const unsigned id = answersInTime ? qv::kStrNothingRecordedOldLogBack : qv::kStrOldLogBackWhenDiskAnswersWaitsIn;
    EXPECT_EQ(shown, std::vector<std::string>{
                         qv::FormatC(qv::LoadString(id).c_str(), (folder / "WELL").string().c_str(), aside.c_str())});
    EXPECT_EQ(aside.empty(), answersInTime) << aside;
    disk.Answer();
    for (int i = 0; i < 6000 && engine.ThreadsRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(engine.ThreadsRunning());
    for (const fs::path& f : {data, hed}) EXPECT_EQ(ReadAll(f), "the old log") << f;
    // The name goes with the put-back's end, not with this program's next
    // REC or its close: another program may record over the log now.
    qv::LogNameLock other;
    EXPECT_TRUE(other.Take((folder / "WELL.").string()));
  }
  qv::SetGuiEventPump(nullptr);
}

// Eight records with a trailer typed at the stop, then the disk fills (FULL,
// set here: the data's appends and the header's writes fail for want of
// room) and the log stops for it, the display pump told.
void StopOnAFullDisk(EngineTest& t, qv::SixChannelEngine& engine, const std::shared_ptr<std::atomic<bool>>& full,
                     int logMode = 12) {
  qv::SetFileFaultHook([full](std::string_view step, const std::string& path) {
    if (!*full || !(step == "append" || (step == "write" && path.ends_with(".hed")))) return false;
    errno = ENOSPC;
    return true;
  });
  ASSERT_NO_FATAL_FAILURE(RecordEightWithATrailer(t, engine, "typed at the full stop", 0, logMode));
  *full = true;
  for (int i = 0; i < 300 && !engine.StopRequested(); ++i)
    t.pace->RunUntil(t.pace->Now() + 200, std::chrono::milliseconds(200));
  t.pace->HoldWhile(nullptr);
  ASSERT_TRUE(engine.StopRequested());
  engine.PumpDisplay();
}

// A disk that fills as a log records: the log pauses with one box that says
// where the records are, what the header lacks and that the log is paused;
// once there is room the header gets the stop's end depth and the trailer's
// lines, whether the log stays paused or REC goes on in the chain's next
// file, whose own trailer starts empty and holds only its own lines.
TEST_F(LogEngineTest, AStopOnAFullDiskWritesItsHeaderOnceThereIsRoom) {
  const fs::path hed = folder / "WELL.hed", data = folder / "WELL.LOG";
  for (const bool recordOn : {false, true}) {
    SCOPED_TRACE(recordOn ? "REC goes on in the next file" : "the log stays paused");
    ResetUnit();
    boxes.Clear();
    auto full = std::make_shared<std::atomic<bool>>(false);
    qv::SixChannelEngine engine;
    ASSERT_NO_FATAL_FAILURE(StopOnAFullDisk(*this, engine, full));
    EXPECT_EQ(engine.State(), qv::kStatePaused);
    std::vector<std::string> shown;
    for (const auto& b : boxes.Shown()) shown.push_back(b.text);
    EXPECT_EQ(shown, std::vector<std::string>{
                         "The disk is full. Recording stopped; every record up to the last one written is kept in '" +
                         data.string() + "'. Its header '" + hed.string() +
                         "' lacks the end depth, end time and trailer lines of this stop: they are written as soon as "
                         "the disk has room, while the log is open.\n\n"
                         "The log is paused: once there is room, REC records on in the chain's next file and writes "
                         "those lines too."});
    const int endDepth = engine.Header().EndDepth;
    EXPECT_GT(endDepth, 100100);
    // The header still owes the stop's end and the trailer: the log's name
    // is this program's until they are on the disk, and another program's
    // REC over the log is refused meanwhile.
    const std::string stem = (folder / "WELL.").string();
    qv::LogNameLock other;
    EXPECT_FALSE(qv::ClaimLogNames(&other, stem, true, 0));
    EXPECT_EQ(errno, EWOULDBLOCK);
    // Room is made.
    *full = false;
    if (recordOn) {
      std::vector<std::string> offered;
      engine.SetCallbacks({nullptr, nullptr, nullptr, [&offered](TrailerText& l, const std::string&) {
                             offered.push_back(l.Text2);
                             l.Text2 = "typed at the next file's stop";
                             return true;
                           }});
      ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
      Records(2);
      ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
      EXPECT_EQ(HeaderText(hed, "General", "ChainTo"), (folder / "WELL1").string());
      EXPECT_EQ(offered, std::vector<std::string>{""}) << "the next file's trailer starts empty";
      EXPECT_EQ(HeaderText(folder / "WELL1.hed", "TrailerText", "Text2"), "typed at the next file's stop");
    } else {
      for (int i = 0; i < 2000 && HeaderInt(hed, "WellInfo", "EndDepth") != endDepth; ++i) {
        clock->Advance(200);
        engine.PumpDisplay();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      // Written: the name goes with the display pump's next turn.
      bool taken = false;
      for (int i = 0; i < 2000 && !(taken = other.Take(stem)); ++i) {
        clock->Advance(200);
        engine.PumpDisplay();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_TRUE(taken);
      other.Release();
    }
    qv::SetFileFaultHook(nullptr);
    EXPECT_EQ(HeaderInt(hed, "WellInfo", "Startdepth"), 100100);
    EXPECT_EQ(HeaderInt(hed, "WellInfo", "EndDepth"), endDepth);
    EXPECT_EQ(HeaderText(hed, "TrailerText", "Text2"), "typed at the full stop");
    const auto bytes = ReadBytes(data);
    EXPECT_GE(bytes.size(), 8u * 14);
    EXPECT_EQ(bytes, SixRecords(0, static_cast<unsigned>(bytes.size() / 14)));
  }
}

// The depth row of a LAS export of the six-channel log DATA, its range
// offered as the export dialog offers it: the STOP line's depth, and the
// depth of the last row.
struct LasEnds {
  double stop = 0, lastRow = 0;
};
LasEnds ExportLasEnds(const fs::path& data, const fs::path& las) {
  LasEnds ends;
  HeaderInfo h;
  EXPECT_EQ(ReadHeaderInfo(data.string(), &h), 1);
  TakeLasRangeFromData(data.string(), 0, &h);
  const LasRange range = LasReadingRange(data.string(), h, 0);
  CurveArray curves;
  EXPECT_EQ(ReadCurveRecords(data.string(), &curves), 1);
  LasChannels channels;
  for (const auto& c : curves) channels.push_back(c.get());
  LasExportSettings settings;
  settings.InputPath = data.string();
  settings.LasPath = las.string();
  settings.FromDepth = range.from;
  settings.ToDepth = range.to;
  settings.Interval = std::abs(h.Step);
  EXPECT_EQ(ExportLas(&settings, &h, &channels), 1);
  const std::string text = ReadAll(las);
  const std::size_t stop = text.find(" STOP.");
  EXPECT_NE(stop, std::string::npos);
  if (stop != std::string::npos) ends.stop = std::atof(text.c_str() + stop + 9);
  // The last line of the data block.
  std::size_t end = text.find_last_not_of("\r\n");
  std::size_t at = text.rfind('\n', end);
  if (end != std::string::npos && at != std::string::npos) ends.lastRow = std::atof(text.c_str() + at + 1);
  return ends;
}

// A log the full disk stopped ends where its file does: the records taken
// once the disk was full are not on it, and neither the header written once
// there is room, nor the replay's range, nor a LAS export's STOP line and
// last row claim their depth. Logging down and up.
TEST_F(LogEngineTest, ALogStoppedByAFullDiskEndsAtTheLastRecordItsFileHolds) {
  const fs::path hed = folder / "WELL.hed", data = folder / "WELL.LOG";
  struct Case {
    const char* name;
    int logMode;
    int start, direction;
  } cases[] = {{"logging down", 12, 100100, 1}, {"logging up", 11, 99900, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetUnit();
    boxes.Clear();
    auto full = std::make_shared<std::atomic<bool>>(false);
    qv::SixChannelEngine engine;
    ASSERT_NO_FATAL_FAILURE(StopOnAFullDisk(*this, engine, full, c.logMode));
    ASSERT_EQ(engine.State(), qv::kStatePaused);
    // Room is made; the owed header follows.
    *full = false;
    for (int i = 0; i < 2000 && HeaderInt(hed, "WellInfo", "EndDepth") == 0; ++i) {
      clock->Advance(200);
      engine.PumpDisplay();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    qv::SetFileFaultHook(nullptr);
    const auto bytes = ReadBytes(data);
    const unsigned n = static_cast<unsigned>(bytes.size() / 14);
    ASSERT_GE(n, 8u);
    EXPECT_EQ(bytes, SixRecords(0, n));
    // Records were taken that the disk had no room for.
    ASSERT_GT(engine.Pipeline().RecordsStored(), n);
    const int last = c.start + c.direction * static_cast<int>(n - 1) * 100;
    EXPECT_EQ(HeaderInt(hed, "WellInfo", "Startdepth"), c.start);
    EXPECT_EQ(HeaderInt(hed, "WellInfo", "EndDepth"), last);
    EXPECT_EQ(engine.Header().EndDepth, last);
    EXPECT_EQ(HeaderText(hed, "TrailerText", "Text1").rfind(qv::FormatC("Depth: %.2f m ", last / 1000.0), 0), 0u)
        << HeaderText(hed, "TrailerText", "Text1");
    EXPECT_EQ(HeaderText(hed, "TrailerText", "Text2"), "typed at the full stop");
    // The replay's range, as a replay reads the header.
    HeaderInfo h;
    ASSERT_EQ(ReadHeaderInfo(data.string(), &h), 1);
    qv::TakeEndDepthFromData(data.string(), qv::kToolSixChannel, &h);
    EXPECT_EQ(h.Startdepth, c.start);
    EXPECT_EQ(h.EndDepth, last);
    // The LAS export's depths are in metres.
    const LasEnds las = ExportLasEnds(data, folder / "WELL.LAS");
    EXPECT_DOUBLE_EQ(las.stop, last / 1000.0);
    EXPECT_DOUBLE_EQ(las.lastRow, last / 1000.0);
  }
}

// The disk fills just as STP writes the last records (two past the eight the
// writer has) and the stop's header, or only as it writes the header: one
// box, worded and titled as a full disk met mid-log is, says the disk is
// full, what is kept and that the header follows once there is room; no box
// blames the system. The file ends at its last whole record, and the header,
// written once there is room, ends the log there.
TEST_F(LogEngineTest, ADiskThatFillsAsTheLogStopsSaysTheDiskIsFull) {
  const fs::path hed = folder / "WELL.hed", data = folder / "WELL.LOG";
  struct Case {
    const char* name;
    bool appendsFail;  // the last records find no room either
    unsigned records;  // what the file holds
  } const cases[] = {{"the records and the header", true, 8}, {"the header alone", false, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetUnit();
    auto full = std::make_shared<std::atomic<bool>>(false);
    qv::SetFileFaultHook([full, appends = c.appendsFail](std::string_view step, const std::string& path) {
      if (!*full || !((appends && step == "append") || (step == "write" && path.ends_with(".hed")))) return false;
      errno = ENOSPC;
      return true;
    });
    qv::SixChannelEngine engine;
    ASSERT_NO_FATAL_FAILURE(RecordEightWithATrailer(*this, engine, "typed at the full stop"));
    Records(2);
    *full = true;
    boxes.Clear();
    ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
    const auto shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, qv::FormatC(qv::LoadString(qv::kStrDiskFullHeaderOwed).c_str(), data.string().c_str(),
                                         hed.string().c_str()));
    EXPECT_EQ(shown[0].text.find("REC"), std::string::npos) << "REC is greyed after STP: " << shown[0].text;
    EXPECT_EQ(shown[0].caption, "Quorvanta Error Message");
    EXPECT_EQ(ReadBytes(data), SixRecords(0, c.records));
    *full = false;
    for (int i = 0; i < 300 && HeaderInt(hed, "WellInfo", "EndDepth") == 0; ++i) {
      pace->RunUntil(pace->Now() + 1000, std::chrono::milliseconds(20));
      engine.PumpDisplay();
    }
    EXPECT_EQ(HeaderInt(hed, "WellInfo", "EndDepth"), 100100 + 100 * static_cast<int>(c.records - 1));
    EXPECT_EQ(HeaderText(hed, "TrailerText", "Text2"), "typed at the full stop");
    engine.Shutdown();
    qv::SetFileFaultHook(nullptr);
  }
}

// A log closed while the disk is still full after a stop: the header gets a
// last try as the log closes; what the disk still lacks of it is named in one
// box, line by line, so the engineer can enter it again, nothing else being
// left to write it. With room made just before the close the header is whole
// and nothing is said.
TEST_F(LogEngineTest, ALogClosedBeforeTheDiskHasRoomNamesWhatItsHeaderLacks) {
  const fs::path hed = folder / "WELL.hed", data = folder / "WELL.LOG";
  for (const bool roomAtClose : {false, true}) {
    SCOPED_TRACE(roomAtClose ? "room made just before the close" : "the disk still full at the close");
    ResetUnit();
    boxes.Clear();
    auto full = std::make_shared<std::atomic<bool>>(false);
    qv::SixChannelEngine engine;
    ASSERT_NO_FATAL_FAILURE(StopOnAFullDisk(*this, engine, full));
    ASSERT_EQ(engine.State(), qv::kStatePaused);
    const int endDepth = engine.Header().EndDepth;
    ASSERT_GT(endDepth, 100100);
    boxes.Clear();
    *full = !roomAtClose;
    engine.Shutdown();
    qv::SetFileFaultHook(nullptr);
    std::vector<std::string> shown;
    for (const auto& b : boxes.Shown()) shown.push_back(b.text);
    if (roomAtClose) {
      EXPECT_EQ(shown, std::vector<std::string>{});
      EXPECT_EQ(HeaderInt(hed, "WellInfo", "EndDepth"), endDepth);
      EXPECT_EQ(HeaderText(hed, "TrailerText", "Text2"), "typed at the full stop");
    } else {
      EXPECT_EQ(HeaderInt(hed, "WellInfo", "EndDepth"), 0);
      ASSERT_EQ(shown.size(), 1u);
      const std::string& box = shown[0];
      const std::string full = "The disk is full: '" + hed.string() + "' can not be written. ";
      EXPECT_EQ(box.rfind(qv::FormatC(qv::LoadString(qv::kStrHeaderOwedAtClose).c_str(), hed.string().c_str(),
                                      full.c_str(), ""),
                          0),
                0u)
          << box;
      EXPECT_NE(box.find("EndDepth=" + std::to_string(endDepth)), std::string::npos) << box;
      EXPECT_NE(box.find("Text2=typed at the full stop"), std::string::npos) << box;
      EXPECT_EQ(box.find("Startdepth="), std::string::npos) << "a line the disk has is not named: " << box;
    }
    EXPECT_EQ(ReadBytes(data), SixRecords(0, static_cast<unsigned>(ReadBytes(data).size() / 14)));
  }
}

// A slow disk: the flush of the log's folder that follows a rename of the
// header (the last step of each header write) takes until the test lets it
// go. One on the test's own thread (the window's) is let go after 3 s, so
// that a program that waits there fails the test instead of hanging it.
class SlowHeaderFlushes {
 public:
  explicit SlowHeaderFlushes(const fs::path& hed) : state_(std::make_shared<State>()) {
    state_->hed = hed;
    state_->window = std::this_thread::get_id();
    qv::SetFileFaultHook([state = state_](std::string_view step, const std::string& path) {
      thread_local bool renamedHeader = false;
      if (step == "rename") {
        renamedHeader = fs::path(path) == state->hed;
        if (renamedHeader) ++state->renames;
        return false;
      }
      std::error_code error;
      if (step != "sync" || !renamedHeader || !fs::equivalent(path, state->hed.parent_path(), error)) return false;
      renamedHeader = false;
      std::unique_lock<std::mutex> lock(state->m);
      ++state->waiting;
      state->cv.notify_all();
      const bool window = std::this_thread::get_id() == state->window;
      state->cv.wait_for(lock, window ? std::chrono::seconds(3) : std::chrono::seconds(40),
                         [&] { return state->released; });
      --state->waiting;
      return false;
    });
  }
  ~SlowHeaderFlushes() { qv::SetFileFaultHook(nullptr); }
  void Release() {
    std::lock_guard<std::mutex> lock(state_->m);
    state_->released = true;
    state_->cv.notify_all();
  }
  // Whether a flush is held now, or comes to be within the safety bound.
  bool WaitUntilHolding() const {
    std::unique_lock<std::mutex> lock(state_->m);
    return state_->cv.wait_for(lock, std::chrono::seconds(30), [this] { return state_->waiting > 0; });
  }
  // Renames of the header so far (one a header write).
  int Renames() const { return state_->renames; }

 private:
  struct State {
    fs::path hed;
    std::thread::id window;
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    int waiting = 0;
    std::atomic<int> renames{0};
  };
  std::shared_ptr<State> state_;
};

// A disk whose folder flushes take seconds while a log records: the header
// written anew at the first record goes to the disk with the first records,
// on the writer, so no step of the display pump waits for the flush; the
// records wait in memory for the header that places them, none lost. A stop
// the flush outlasts says what is not written yet; its header, written after
// the one held, reaches the disk once the disk answers, and the header ends
// as the newest write left it.
TEST_F(LogEngineTest, AHeldFolderFlushNeverHoldsTheDisplayPumpAndTheNewestHeaderWins) {
  const fs::path hed = folder / "WELL.hed", data = folder / "WELL.LOG";
  qv::SixChannelEngine engine;
  Prepare(engine);
  engine.SetBuffering(4, 8);
  engine.Pipeline().SetSilenceLimit(500);
  ASSERT_TRUE(engine.InitialiseLog(1, 10));
  Lower();
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  SlowHeaderFlushes disk(hed);
  std::chrono::steady_clock::duration longest{};
  for (int i = 0; i < 12; ++i) {
    Records(1);
    const auto start = std::chrono::steady_clock::now();
    engine.PumpDisplay();
    longest = std::max(longest, std::chrono::steady_clock::now() - start);
  }
  EXPECT_LT(longest, std::chrono::seconds(2)) << "a step of the pump waited for the disk";
  ASSERT_TRUE(disk.WaitUntilHolding()) << "the header's flush is on its way";
  EXPECT_EQ(HeaderInt(hed, "WellInfo", "Startdepth"), 100100) << "the new header was renamed into place";
  EXPECT_GE(engine.Pipeline().RecordsStored(), 12u) << "the records went on meanwhile";

  ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  std::vector<std::string> shown;
  for (const auto& b : boxes.Shown()) shown.push_back(b.text);
  const unsigned long long waiting = engine.Pipeline().RecordsNotWritten();
  EXPECT_GT(waiting, 0u);
  EXPECT_EQ(
      shown,
      (std::vector<std::string>{
          qv::FormatC(qv::LoadString(qv::kStrDiskNotAnswering).c_str(), data.string().c_str(), 0u, waiting),
          qv::FormatC(qv::LoadString(qv::kStrHeaderNotSaved).c_str(), data.string().c_str(), hed.string().c_str()) +
              "\n\n" + NotAnswering(hed)}));
  EXPECT_EQ(disk.Renames(), 1) << "nothing of the stop went to the disk before the held write ended";
  disk.Release();
  // The header writes and the records that waited for the disk reach it.
  const std::uint64_t stored = engine.Pipeline().RecordsStored();
  for (int i = 0; i < 4000 && (engine.HeaderWritePending() || ReadBytes(data).size() < stored * 14); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(engine.HeaderWritePending());
  EXPECT_GE(disk.Renames(), 2);
  EXPECT_EQ(HeaderInt(hed, "WellInfo", "Startdepth"), 100100);
  EXPECT_EQ(HeaderInt(hed, "WellInfo", "EndDepth"), engine.Depth() * 10);
  EXPECT_EQ(HeaderText(hed, "TrailerText", "Text1").rfind("Depth: ", 0), 0u);
  EXPECT_GE(stored, 12u);
  EXPECT_EQ(ReadBytes(data), SixRecords(0, static_cast<unsigned>(stored)));
}

// PSE while the header's flush is held, then REC into the chain's next
// file: the link to it goes after the header writes still waiting for the
// disk, and the previous file's header names the next file once the disk
// answers.
TEST_F(LogEngineTest, TheChainsLinkFollowsTheHeaderWritesWaitingForTheDisk) {
  const fs::path hed = folder / "WELL.hed";
  qv::SixChannelEngine engine;
  Prepare(engine);
  engine.Pipeline().SetSilenceLimit(500);
  ASSERT_TRUE(engine.InitialiseLog(1, 10));
  Lower();
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  SlowHeaderFlushes disk(hed);
  // The first records go to the file with the header that places them once
  // they have waited the hand-over age.
  Records(8);
  engine.PumpDisplay();
  ASSERT_TRUE(disk.WaitUntilHolding());
  ASSERT_EQ(engine.StopLogging(qv::kStatePaused), 1);
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  Records(2);
  disk.Release();
  for (int i = 0; i < 4000 && engine.HeaderWritePending(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(engine.HeaderWritePending());
  ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  EXPECT_EQ(HeaderText(hed, "General", "ChainTo"), (folder / "WELL1").string());
  EXPECT_EQ(HeaderInt(hed, "WellInfo", "Startdepth"), 100100);
  EXPECT_GE(HeaderInt(hed, "WellInfo", "EndDepth"), 100300);
  EXPECT_EQ(HeaderText(folder / "WELL1.hed", "General", "ChainTo"), "");
}

// A log WELL whose trailer is REMARK, recorded over eight records until its
// first records and the header that places them are on the disk.
void RecordUntilPlacedOnDisk(EngineTest& t, qv::SixChannelEngine& engine, const std::string& remark) {
  t.Prepare(engine);
  engine.SetCallbacks({nullptr, nullptr, nullptr, [remark](TrailerText& lines, const std::string&) {
                         lines.Text2 = remark;
                         return true;
                       }});
  ASSERT_TRUE(engine.InitialiseLog(1, 10));
  t.Lower();
  ASSERT_EQ(t.Start(engine, qv::kStartRecord), 1);
  t.Records(8);
  for (int i = 0; i < 600 && !engine.Pipeline().FirstRecordOnDisk(); ++i) {
    t.pace->RunUntil(t.pace->Now() + 100, std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(engine.Pipeline().FirstRecordOnDisk());
}

// A log closed while the disk holds its stop's header: the close names the
// lines the disk lacks, and the worker still at that header keeps the log's
// name past the close, so no other program records over the log meanwhile.
// Once the disk answers, nothing the close gave up is written (the header
// stays as the recording's first records left it: the lines the box named
// are not on the disk, and never land on a log another program records
// next), and the name goes with the worker's end, nothing else of this
// program needed.
TEST_F(LogEngineTest, AHeaderGivenUpAtTheCloseIsNeverWrittenAndKeepsTheNameUntilItsWorkerEnds) {
  const fs::path hed = folder / "WELL.hed";
  const std::string stem = (folder / "WELL.").string();
  std::string placed;
  std::unique_ptr<OneStepHeld> disk;
  {
    qv::SixChannelEngine engine;
    ASSERT_NO_FATAL_FAILURE(RecordUntilPlacedOnDisk(*this, engine, "the closed log's remark"));
    placed = ReadAll(hed);
    ASSERT_EQ(HeaderInt(hed, "WellInfo", "Startdepth"), 100100);
    disk = std::make_unique<OneStepHeld>(hed, "sync");
    ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
    ASSERT_TRUE(disk->Holding()) << "the stop's header waits for the disk";
    boxes.Clear();
    engine.Shutdown();
    const auto shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.rfind(qv::FormatC(qv::LoadString(qv::kStrHeaderOwedAtClose).c_str(), hed.string().c_str(),
                                              (NotAnswering(hed) + " ").c_str(), ""),
                                  0),
              0u)
        << shown[0].text;
    EXPECT_NE(shown[0].text.find("Text2=the closed log's remark"), std::string::npos) << shown[0].text;
  }
  qv::LogNameLock other;
  EXPECT_FALSE(other.Take(stem)) << "the worker still at the header keeps the name past the close";
  {
    // This program's own REC over the log meanwhile is refused too, and
    // told what holds the name: its closed log's last write, which ends by
    // itself (not another program).
    qv::SixChannelEngine next;
    Prepare(next);
    next.Setup().overwriteExisting = true;
    ASSERT_TRUE(next.InitialiseLog(1, 10));
    boxes.Clear();
    EXPECT_EQ(Start(next, qv::kStartRecord), 0);
    std::vector<std::string> shown;
    for (const auto& b : boxes.Shown()) shown.push_back(b.text);
    const std::string own = qv::FormatC(qv::LoadString(37260).c_str(), (folder / "WELL").string().c_str());
    EXPECT_EQ(shown, std::vector<std::string>{own});
    EXPECT_EQ(qv::LogInUseText(stem), own);
    next.Shutdown();
  }
  disk->Answer();
  EXPECT_TRUE(TakeNameOnceFree(other, stem)) << "let go once the worker has ended";
  EXPECT_EQ(ReadAll(hed), placed) << "nothing the close gave up is written";
  EXPECT_EQ(HeaderText(hed, "TrailerText", "Text2"), "");
  // Held by anyone else, the name is another program's again.
  EXPECT_NE(qv::LogInUseText(stem), qv::FormatC(qv::LoadString(37260).c_str(), (folder / "WELL").string().c_str()));
}

// The lines named in the box of a close, by key: their section and value.
std::map<std::string, std::pair<std::string, std::string>> NamedLines(const std::string& box) {
  std::map<std::string, std::pair<std::string, std::string>> named;
  const std::string lead = "once the disk takes them:";
  const std::size_t at = box.find(lead);
  if (at == std::string::npos) return named;
  std::istringstream lines(box.substr(at + lead.size()));
  std::string section;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.front() == '[') section = line.substr(1, line.size() - 2);
    if (const std::size_t eq = line.find('='); eq != std::string::npos)
      named[line.substr(0, eq)] = {section, line.substr(eq + 1)};
  }
  return named;
}

// A log closed while the disk still holds a write of its header: the box
// says what the disk holds once the writes that can still reach it have
// ended. A write of the stop held at its rename (past giving up: it lands
// once the disk answers) counts as on the disk, so the stop's end is not
// named, only the trailer given up behind it; a header the disk took whole
// before the close's last try was held is not named at all. Whatever the
// box names, the disk then lacks, and what it does not name, the disk has.
TEST_F(LogEngineTest, TheBoxOfAClosedLogNamesWhatTheDiskLacksOnceItsWritesHaveEnded) {
  const fs::path hed = folder / "WELL.hed";
  struct Case {
    const char* name;
    const char* step;  // the step of the stop's header write held
    bool lastTry;      // that write answered, and the close's last try held instead
  } const cases[] = {
      {"the stop's write held at its rename", "rename", false},
      {"the close's last try held, the rest on the disk", "sync", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetUnit();
    std::unique_ptr<OneStepHeld> disk;
    int endDepth = 0;
    std::string box;
    {
      qv::SixChannelEngine engine;
      ASSERT_NO_FATAL_FAILURE(RecordUntilPlacedOnDisk(*this, engine, "the closed log's remark"));
      disk = std::make_unique<OneStepHeld>(hed, c.step);
      ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
      ASSERT_TRUE(disk->Holding()) << "the stop's header waits for the disk";
      endDepth = engine.Header().EndDepth;
      ASSERT_GT(endDepth, 100100);
      if (c.lastTry) {
        // The stop's header and the trailer behind it reach the disk; the
        // header stays owed (no pump has seen it there) until the close.
        disk->Answer();
        for (int i = 0; i < 6000 && engine.HeaderWritePending(); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(HeaderInt(hed, "WellInfo", "EndDepth"), endDepth);
        ASSERT_EQ(HeaderText(hed, "TrailerText", "Text2"), "the closed log's remark");
        disk.reset();
        disk = std::make_unique<OneStepHeld>(hed, c.step);
      }
      boxes.Clear();
      engine.Shutdown();
      ASSERT_TRUE(disk->Holding()) << "a write of the header still waits for the disk at the close";
      const auto shown = boxes.Shown();
      ASSERT_EQ(shown.size(), c.lastTry ? 0u : 1u);
      if (!c.lastTry) box = shown[0].text;
    }
    disk->Answer();
    qv::LogNameLock free;
    ASSERT_TRUE(TakeNameOnceFree(free, (folder / "WELL.").string())) << "the writes have ended";
    const auto named = NamedLines(box);
    for (const auto& [key, line] : named)
      EXPECT_NE(HeaderText(hed, line.first.c_str(), key.c_str()), line.second) << key << " is named: the disk lacks it";
    if (!named.count("EndDepth")) {
      EXPECT_EQ(HeaderInt(hed, "WellInfo", "EndDepth"), endDepth);
    }
    if (!named.count("Text2")) {
      EXPECT_EQ(HeaderText(hed, "TrailerText", "Text2"), "the closed log's remark");
    }
    if (!c.lastTry) {
      EXPECT_EQ(named.count("EndDepth"), 0u) << box;
      EXPECT_EQ(named.count("Text2"), 1u) << box;
    }
  }
}

// REC over an old log and STP before any record, the disk holding the flush
// of the new, empty data file: the stop keeps nothing, whether or not the
// disk answered (no header is written into the new file, no box says a
// header may lack its end), says that the old log comes back once the disk
// answers and where it waits meanwhile, and the log's name stays with the
// writer that waits for the disk. Once the disk answers, the old log is back
// byte for byte, nothing of the new one is left, and the name is free with no
// REC or close of this program.
TEST_F(LogEngineTest, AStopThatRecordedNothingOnAHeldFlushPutsTheOldLogBackOnceTheDiskAnswers) {
  const fs::path hed = folder / "WELL.hed", data = folder / "WELL.LOG";
  const std::string stem = (folder / "WELL.").string();
  for (const fs::path& f : {data, hed}) std::ofstream(f, std::ios::binary) << "the old log";
  qv::SixChannelEngine engine;
  Prepare(engine);
  engine.Setup().overwriteExisting = true;
  engine.Pipeline().SetSilenceLimit(1000);
  ASSERT_TRUE(engine.InitialiseLog(1, 10));
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  OneStepHeld disk(data, "sync");
  boxes.Clear();
  ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  ASSERT_TRUE(disk.Holding()) << "the writer's flush waits for the disk";
  const std::string aside = SetAsideFolder(folder);
  ASSERT_FALSE(aside.empty());
  std::vector<std::string> shown;
  for (const auto& b : boxes.Shown()) shown.push_back(b.text);
  EXPECT_EQ(shown,
            std::vector<std::string>{qv::FormatC(qv::LoadString(qv::kStrOldLogBackWhenDiskAnswersWaitsIn).c_str(),
                                                 (folder / "WELL").string().c_str(), aside.c_str())});
  qv::LogNameLock other;
  EXPECT_FALSE(other.Take(stem)) << "the name stays with the writer that waits for the disk";
  disk.Answer();
  EXPECT_TRUE(TakeNameOnceFree(other, stem)) << "let go once the old log is back";
  for (const fs::path& f : {data, hed}) EXPECT_EQ(ReadAll(f), "the old log") << f;
  EXPECT_EQ(SetAsideFolder(folder), "");
}

}  // namespace

// The name of a stopped log stays this program's while the user types its
// trailer and until the trailer is on the disk: another program's REC over
// the log (which claims the name as every REC does) is refused while the
// trailer dialog is open, and the trailer lands in this log's header. Then
// the name is free.
TEST_F(LogEngineTest, TheNameIsHeldUntilTheTrailerIsWritten) {
  qv::SixChannelEngine engine;
  const std::string stem = (folder / "WELL.").string();
  bool claimed = true;
  int error = 0;
  Prepare(engine);
  engine.SetCallbacks({nullptr, nullptr, nullptr, [&](TrailerText& lines, const std::string&) {
                         qv::LogNameLock other;
                         claimed = qv::ClaimLogNames(&other, stem, true, 0);
                         error = errno;
                         lines.Text2 = "the first log's remark";
                         return true;
                       }});
  ASSERT_TRUE(engine.InitialiseLog(1, 10));
  Lower();
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  Records(3);
  ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  EXPECT_FALSE(claimed);
  EXPECT_EQ(error, EWOULDBLOCK);
  EXPECT_EQ(HeaderText(folder / "WELL.hed", "TrailerText", "Text2"), "the first log's remark");
  qv::LogNameLock after;
  EXPECT_TRUE(after.Take(stem)) << "let go once the trailer is written";
  EXPECT_TRUE(boxes.Shown().empty());
}

// REC after PSE links the paused file's header to the chain's next file
// only under that log's name: while another program holds it (records over
// it or repairs it), the link is not written, the box says the log is in
// use, and that header stays byte for byte; the recording goes on in the
// next file.
TEST_F(LogEngineTest, TheChainsLinkIsNotWrittenIntoALogAnotherProgramHolds) {
  qv::SixChannelEngine engine;
  ASSERT_TRUE(RecordThenPause(engine, 3));
  const std::string hed = ReadAll(folder / "WELL.hed");
  qv::LogNameLock other;
  ASSERT_TRUE(other.Take((folder / "WELL.").string()));
  boxes.Clear();
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  Records(2);
  EXPECT_EQ(ReadAll(folder / "WELL.hed"), hed);
  std::vector<std::string> shown;
  for (const auto& b : boxes.Shown()) shown.push_back(b.text);
  EXPECT_EQ(shown, std::vector<std::string>{qv::LogInUseText((folder / "WELL.LOG").string())});
  other.Release();
  ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  EXPECT_EQ(ReadBytes(folder / "WELL1.LOG"), SixRecords(0, 2));
  EXPECT_EQ(ReadAll(folder / "WELL.hed"), hed);
}
