// A six-channel log with a user-function library built from C: what the
// library is given live, metric and imperial, that a rewound replay starts
// it afresh before its next record, that a refused library is never
// started, and that a function that fails later costs no reading, live or
// replayed.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "logdoc/document/print_log.h"
#include "tests/logdoc/document/engine_test.h"
#include "tests/logdoc/replayctl/replay_harness.h"
#include "tests/userfunc/uf_trace.h"
#include "userfunc/user_function_library.h"

namespace {

std::string Lib(const std::string& cut) {
  return std::string(QV_UF_LIBS) + "/uf_" + cut + ".so";
}

class UserFunctionLogTest : public EngineTest {
 public:
  void TearDown() override {
    g_nDepthUnits = 0;
    qv::SetUserFunctionHangLimit(0);
    ::unsetenv("UF_FAULT_AT");
    ::unsetenv("UF_FEEDBACK");
    ::unsetenv("UF_HOLD_FILE");
    ::SetMessageLineSink(kSondeMessageLine, nullptr);
    EngineTest::TearDown();
  }
  // Each channel's readings as the file holds them, and as the sink was
  // shown them (the test functions hand their inputs on): the same, once
  // each and in order.
  void ExpectEveryReadingShown(const char* file = "WELL.LOG") {
    for (std::size_t c = 0; c < 6; ++c) {
      const Readings r = ReadingsOf(file, c);
      EXPECT_EQ(r.shown, r.recorded) << "output " << c + 1;
    }
  }
  // Channel C's readings as FILE holds them, and as the sink was shown them.
  struct Readings {
    std::vector<double> recorded, shown;
  };
  Readings ReadingsOf(const char* file, std::size_t c) const {
    Readings r;
    const auto bytes = ReadBytes(folder / file);
    for (std::size_t at = 0; at + 14 <= bytes.size(); at += 14)
      r.recorded.push_back(bytes[at + 2 + 2 * c] | bytes[at + 3 + 2 * c] << 8);
    for (const auto& row : sink.Rows())
      if (row.size() > c && !std::isnan(row[c])) r.shown.push_back(row[c]);
    return r;
  }
  // A live log of 40 records (or RECORDS) on a user function that the test
  // holds inside its first call (until the file HOLD exists) and whose chart
  // waits for its outputs; the records are read and recorded (or, for a test
  // run, only read) meanwhile. STP (or the stop STOPTYPE) is asked for on a
  // thread of its own: true when it returned while the function was still
  // held (else the function is let go, so that it returns).
  bool StopWhileHeld(qv::SixChannelEngine& engine, const fs::path& hold, int records = 40, int mode = qv::kStartRecord,
                     int stopType = qv::kStateStoppedForGood) {
    if (!StartHeld(engine, hold, records, mode)) return false;
    boxes.Clear();
    std::atomic<bool> returned{false};
    std::thread stop([&] {
      EXPECT_EQ(engine.StopLogging(stopType), 1);
      returned = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!returned && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool inTime = returned && !fs::exists(hold);
    if (!returned) std::ofstream(hold) << "go";
    stop.join();
    return inTime;
  }
  // The same log up to its stop.
  bool StartHeld(qv::SixChannelEngine& engine, const fs::path& hold, int records, int mode) {
    qv::SetUserFunctionHangLimit(120000);  // the test lets it go itself
    {
      // Checked before it is held: the check tries it too.
      UserFunctionLibrary checked;
      EXPECT_TRUE(checked.Load(Lib("fault_hang"), UserFunctionCaller::kChannelDocument));
    }
    ::setenv("UF_HOLD_FILE", hold.c_str(), 1);
    Prepare(engine);
    engine.Setup().userFunction = true;
    engine.Setup().userLibrary = Lib("fault_hang");
    engine.Setup().realtimePrint = true;
    sink.stopPrint = [this](int) { chartEnds.push_back(sink.Rows().size()); };
    ::SetMessageLineSink(kSondeMessageLine, [this](const std::string& text) {
      std::lock_guard<std::mutex> lock(linesMutex);
      lines.push_back(text);
    });
    if (!engine.InitialiseLog(1, 10)) return false;
    Lower();
    if (Start(engine, mode) != 1) return false;
    Records(records);
    if (mode == qv::kStartRecord) {
      EXPECT_GE(engine.Pipeline().RecordsStored(), static_cast<std::uint64_t>(records));
    }
    return true;
  }
  // When a function held past the processing's queue is let go.
  enum class LetGo { kWhileTheLogRuns, kAfterTheStop, kNever };
  void ExpectRowsPastTheQueueCounted(LetGo letGo);
  // The box's paragraph for a log (with its chart) whose last ROWS rows
  // were not shown and whose records FILE in the test folder holds.
  std::string NotShownText(std::uint64_t rows, const char* file) const {
    return "The user function fell behind the log: the outputs of its last " + std::to_string(rows) +
           " rows are not shown, and the chart ends where they begin. Every record of the log is in '" +
           (folder / file).string() + "'.";
  }
  std::string LastLine() {
    std::lock_guard<std::mutex> lock(linesMutex);
    return lines.empty() ? std::string("<none>") : lines.back();
  }
  std::vector<std::size_t> chartEnds;  // the rows the sink held at each end of the chart
  std::mutex linesMutex;
  std::vector<std::string> lines;  // the sonde bar's message line
  // Records a log of n records with the user function LIBRARY on; the user
  // values after each record, and the texts of the boxes the display pump
  // showed while it ran.
  void RecordWith(const std::string& library, int n) {
    qv::SixChannelEngine engine;
    Prepare(engine);
    engine.Setup().userFunction = true;
    engine.Setup().userLibrary = library;
    ASSERT_TRUE(engine.InitialiseLog(1, 10));
    EXPECT_TRUE(engine.UserFunctionOn());
    Lower();
    ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
    boxes.Clear();
    userValues.clear();
    for (int i = 0; i < n; ++i) {
      Records(1);
      // The record is processed apart from its reading: its values once it has been.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!engine.ProcessingCaughtUp() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_TRUE(engine.ProcessingCaughtUp());
      engine.PumpDisplay();  // the GUI thread's pump, while the log runs
      std::array<double, 12> user{};
      engine.LatestValues(nullptr, nullptr, user.data());
      userValues.push_back(user);
    }
    toldWhileRunning = Texts();
    ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
    ASSERT_TRUE(qvtest::FinishedInBackground(engine));
    engine.PumpDisplay();
    depth = engine.Depth();
    time = engine.Time();
    lengthSteps = engine.SondeLengthSteps();
    longestDelay = engine.Processor()->LongestDelay();
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes.Shown()) texts.push_back(b.text);
    return texts;
  }
  std::uintmax_t FileSize() const { return fs::file_size(folder / "WELL.LOG"); }
  // Replays the recorded log with LIBRARY and hands PRINT its page printing,
  // started as a printout starts it and ended after.
  void PrintWith(const std::string& library, const std::function<void(qv::EnginePrintLog&)>& print) {
    qvtest::Replay r((folder / "WELL.").string(), {}, 0, [&](qv::LogSetup& s) {
      s.userFunction = true;
      s.userLibrary = library;
    });
    EXPECT_TRUE(r.opened);
    boxes.Clear();
    qv::EnginePrintLog log(r.engine, {});
    qv::logview::PrintReplayWindow window;
    EXPECT_TRUE(log.StartPrintReplay(&window));
    print(log);
    log.EndPrintReplay();
    r.engine.PumpDisplay();
  }
  int depth = 0, time = 0, lengthSteps = 0, longestDelay = 0;
  std::vector<std::array<double, 12>> userValues;
  std::vector<std::string> toldWhileRunning;
};

const char* const kTail = ".\nIts outputs hold no value from here on; everything else goes on as before.";

// What each faulting library is told as, after "The user function NAME ".
struct Fault {
  const char* library;
  const char* how;
};
const Fault kFaults[] = {
    {"fault_crash", "crashed in UserFunction() (Segmentation fault)"},
    {"fault_exit", "ended its own process in UserFunction() (exit code 3)"},
    {"fault_abort", "aborted in UserFunction()"},
    {"fault_hang", "did not return from UserFunction() within 2 s and was ended"},
};

std::string Told(const Fault& f) {
  return std::string("The user function uf_") + f.library + ".so " + f.how + kTail;
}

TEST_F(UserFunctionLogTest, LiveRecordsGiveTimeAndDepthInThousandthsOfTheUnit) {
  for (int units : {0, 1}) {
    ResetUnit();
    g_nDepthUnits = units;
    qvtest::UserFunctionTrace trace(folder.string() + ".uf_trace");
    RecordWith(Lib("full"), 40);
    // The newest record's call; the stop's calls that carried the last
    // readings out of the processing came after it.
    const std::vector<double> in = trace.LastIn(static_cast<std::size_t>(longestDelay));
    ASSERT_EQ(in.size(), 16u);
    EXPECT_EQ(in[12], time) << "unit " << units;
    // The values handed to the library left the delay window at row 25 of a
    // log going down, where every channel waits for the sonde's top sensor:
    // 26 steps of 100 and the sonde length behind the newest record.
    EXPECT_GT(lengthSteps, 0);
    EXPECT_EQ(in[13], depth * (units ? 50 : 10) - (26 + lengthSteps) * 100) << "unit " << units;
    for (int i : {6, 7, 8, 9, 10, 11, 14, 15}) EXPECT_EQ(in[static_cast<std::size_t>(i)], 0.0) << i;
  }
}

// A stop carries the function's outputs out of the processing as it does a
// log's channels, on the record thread (the function is never called on
// the user-interface thread): the view is handed each reading the file holds,
// once and in order (the library hands its inputs on).
TEST_F(UserFunctionLogTest, AStopShowsEveryOutputToItsLastReading) {
  RecordWith(Lib("full"), 40);
  ASSERT_GE(FileSize(), 14u * 40);
  ExpectEveryReadingShown();
}

// STP never waits for user code: with the function held inside its first
// call, the stop returns with every record in the file and the header
// written to the log's end. The outputs follow in the background, the sonde
// bar's message line saying how many rows are still to come and when they
// are given up; once the function is let go the view is shown every
// reading, and only then the chart ends and the line clears.
TEST_F(UserFunctionLogTest, AStopReturnsAtOnceAndTheOutputsFollowInTheBackground) {
  const fs::path hold = folder / "go-on";
  qv::SixChannelEngine engine;
  ASSERT_TRUE(StopWhileHeld(engine, hold)) << "STP waited for the user function";
  EXPECT_EQ(FileSize(), engine.Pipeline().RecordsStored() * 14u);
  EXPECT_EQ(HeaderInt(folder / "WELL.hed", "WellInfo", "EndDepth"), engine.Depth() * 10);
  EXPECT_EQ(HeaderInt(folder / "WELL.hed", "WellInfo", "EndDepth"), engine.Header().EndDepth);
  const std::uint64_t owed = engine.OwedRows();
  EXPECT_GT(owed, engine.Pipeline().RecordsStored());  // the records and the delay's run-out
  engine.PumpDisplay();
  EXPECT_EQ(LastLine(), "The user function's outputs of the stopped log: " + std::to_string(owed) +
                            " rows still to compute (given up in 60 s).");
  EXPECT_TRUE(chartEnds.empty()) << "the chart waits for the outputs";

  std::ofstream(hold) << "go";
  ASSERT_TRUE(qvtest::FinishedInBackground(engine));
  engine.PumpDisplay();
  ExpectEveryReadingShown();
  EXPECT_EQ(chartEnds, std::vector<std::size_t>{sink.Rows().size()});
  EXPECT_EQ(LastLine(), "");
  EXPECT_TRUE(Texts().empty());
}

// Rows still owed when the finish limit has passed (on the log's clock) are
// given up with one box that says what is lost and what is kept; none of
// them reaches the view, not even the one being computed then, and the
// chart ends.
TEST_F(UserFunctionLogTest, OutputsStillOwedAtTheLimitAreGivenUpWithABox) {
  const fs::path hold = folder / "go-on";
  qv::SixChannelEngine engine;
  ASSERT_TRUE(StopWhileHeld(engine, hold)) << "STP waited for the user function";
  const std::uint64_t owed = engine.OwedRows();
  clock->Advance(59000);
  engine.PumpDisplay();
  EXPECT_TRUE(Texts().empty());
  EXPECT_EQ(LastLine(), "The user function's outputs of the stopped log: " + std::to_string(owed) +
                            " rows still to compute (given up in 1 s).");
  clock->Advance(1000);
  engine.PumpDisplay();
  EXPECT_EQ(engine.OwedRows(), 0u);
  // Its count is the log's records whose outputs are not shown (here all of
  // them), not the rows of the delay's run-out.
  EXPECT_EQ(Texts(), std::vector<std::string>{NotShownText(engine.Pipeline().RecordsStored(), "WELL.LOG")});
  EXPECT_EQ(LastLine(), "");
  EXPECT_EQ(chartEnds, std::vector<std::size_t>{0});

  std::ofstream(hold) << "go";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!engine.ProcessingCaughtUp() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(engine.ProcessingCaughtUp());
  engine.PumpDisplay();
  EXPECT_TRUE(sink.Rows().empty());
  EXPECT_EQ(Texts().size(), 1u);
}

// A test run given up says it recorded nothing, and names no file.
TEST_F(UserFunctionLogTest, AGivenUpTestRunSaysItRecordedNothing) {
  const fs::path hold = folder / "go-on";
  qv::SixChannelEngine engine;
  ASSERT_TRUE(StopWhileHeld(engine, hold, 40, qv::kStartTest)) << "STP waited for the user function";
  const std::uint64_t records = engine.OwedRows() - static_cast<std::uint64_t>(engine.Processor()->LongestDelay());
  ASSERT_GT(records, 0u);
  clock->Advance(60000);
  engine.PumpDisplay();
  EXPECT_EQ(Texts(),
            std::vector<std::string>{"The user function fell behind the test run: the outputs of its last " +
                                     std::to_string(records) + " rows are not shown. A test run records nothing."});
  std::ofstream(hold) << "go";
}

// REC pressed again while the outputs of the last run are still owed: the
// box that gives them up names the file of that run, not the one recording
// now, whose outputs all follow.
TEST_F(UserFunctionLogTest, TheGiveUpBoxNamesTheFileOfTheRunItGaveUp) {
  const fs::path hold = folder / "go-on";
  qv::SixChannelEngine engine;
  ASSERT_TRUE(StopWhileHeld(engine, hold, 40, qv::kStartRecord, qv::kStatePaused))
      << "PSE waited for the user function";
  const std::uint64_t records = engine.Pipeline().RecordsStored();
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  ASSERT_EQ(engine.Title(), (folder / "WELL1").string());
  ASSERT_TRUE(pace->RunUntil(pace->Now() + 60000));
  engine.PumpDisplay();
  EXPECT_EQ(Texts(), std::vector<std::string>{NotShownText(records, "WELL.LOG")});
  std::ofstream(hold) << "go";
  ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  ASSERT_TRUE(qvtest::FinishedInBackground(engine));
  engine.PumpDisplay();
  EXPECT_EQ(Texts().size(), 1u);
  ExpectEveryReadingShown("WELL1.LOG");
}

// A function that falls the processing's whole queue behind costs no
// reading: the rest of the run is in the file, and its outputs are not
// shown, even once the function keeps up again; what the view and the chart
// show are the run's first readings, in order and so at their depths, and
// then they end. The box counts every row not shown, the ones never queued
// with them, whether the function catches up with the rest or is given up.
void UserFunctionLogTest::ExpectRowsPastTheQueueCounted(LetGo letGo) {
  const fs::path hold = folder / "go-on";
  qv::SixChannelEngine engine;
  engine.SetProcessingQueueLimit(20);
  if (letGo == LetGo::kWhileTheLogRuns) {
    ASSERT_TRUE(StartHeld(engine, hold, 80, qv::kStartRecord));
    std::ofstream(hold) << "go";
    Records(40);
    boxes.Clear();
    ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  } else {
    ASSERT_TRUE(StopWhileHeld(engine, hold, 80)) << "STP waited for the user function";
  }
  const std::uint64_t records = engine.Pipeline().RecordsStored();
  if (letGo == LetGo::kAfterTheStop) std::ofstream(hold) << "go";
  if (letGo != LetGo::kNever)
    ASSERT_TRUE(qvtest::FinishedInBackground(engine));
  else
    clock->Advance(60000);
  engine.PumpDisplay();
  std::size_t shown = 0;
  for (std::size_t c = 0; c < 6; ++c) {
    Readings r = ReadingsOf("WELL.LOG", c);
    ASSERT_EQ(r.recorded.size(), records);
    ASSERT_LT(r.shown.size(), r.recorded.size());
    r.recorded.resize(r.shown.size());
    EXPECT_EQ(r.shown, r.recorded) << "output " << c + 1;
    shown = r.shown.size();
  }
  EXPECT_EQ(shown > 0, letGo != LetGo::kNever);
  EXPECT_EQ(Texts(), std::vector<std::string>{NotShownText(records - shown, "WELL.LOG")});
  EXPECT_EQ(chartEnds, std::vector<std::size_t>{sink.Rows().size()});
  if (letGo == LetGo::kNever) std::ofstream(hold) << "go";
}

// The view and the chart stop where the function falls the queue behind:
// the sonde bar says so then, while the log records on, not only the box
// at STP.
TEST_F(UserFunctionLogTest, FallingTheQueueBehindIsSaidOnTheSondeBarAsItHappens) {
  const std::string behind = "The user function fell behind the log: its outputs are not shown from here to STP.";
  const fs::path hold = folder / "go-on";
  qv::SixChannelEngine engine;
  engine.SetProcessingQueueLimit(20);
  ASSERT_TRUE(StartHeld(engine, hold, 10, qv::kStartRecord));
  EXPECT_NE(LastLine(), behind) << "the queue still takes the records";
  Records(30);
  EXPECT_EQ(LastLine(), behind);
  std::ofstream(hold) << "go";
  Records(10);
  EXPECT_EQ(LastLine(), behind) << "the rest of the run stays unshown";
  ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  ASSERT_TRUE(qvtest::FinishedInBackground(engine));
  engine.PumpDisplay();
  EXPECT_NE(LastLine(), behind) << "the stopped log's line is the pump's";
}

TEST_F(UserFunctionLogTest, RowsPastTheQueueStayUnshownWhenTheFunctionKeepsUpAgain) {
  ExpectRowsPastTheQueueCounted(LetGo::kWhileTheLogRuns);
}

TEST_F(UserFunctionLogTest, RowsPastTheQueueAreCountedOnceTheRestIsShown) {
  ExpectRowsPastTheQueueCounted(LetGo::kAfterTheStop);
}

TEST_F(UserFunctionLogTest, RowsPastTheQueueAreCountedWithTheRowsGivenUp) {
  ExpectRowsPastTheQueueCounted(LetGo::kNever);
}

// Closing the log while its outputs are still owed drops them: nothing
// reaches the sink (the view goes with the log) once the processing has
// ended, no box is shown for them, and the chart ends once.
TEST_F(UserFunctionLogTest, ClosingWhileOutputsAreOwedDropsThem) {
  const fs::path hold = folder / "go-on";
  qv::SixChannelEngine engine;
  ASSERT_TRUE(StopWhileHeld(engine, hold)) << "STP waited for the user function";
  std::thread end([&] { engine.EndProcessing(); });
  // Let go once the processing has dropped what it owed (it then waits for
  // the call in progress).
  EXPECT_TRUE(qvtest::FinishedInBackground(engine));
  std::ofstream(hold) << "go";
  end.join();
  engine.PumpDisplay();
  EXPECT_TRUE(sink.Rows().empty());
  EXPECT_TRUE(Texts().empty());
  EXPECT_EQ(LastLine(), "");
  EXPECT_EQ(chartEnds.size(), 1u);
}

TEST_F(UserFunctionLogTest, ARewoundReplayStartsTheFunctionAfreshBeforeItsNextRecord) {
  RecordWith(Lib("full"), 60);
  qvtest::UserFunctionTrace uf(folder.string() + ".uf_trace");
  qvtest::StampedEngine engine;
  qv::LogSetup& s = engine.Setup();
  s.pathStem = (folder / "WELL.").string();
  s.logMode = 12;
  s.depthStep = 100;
  s.sondeAbbreviation = "KSTQ";
  s.userFunction = true;
  s.userLibrary = Lib("full");
  ::HeaderInfo h;
  ASSERT_TRUE(::ReadHeaderInfo(s.pathStem + "LOG", &h));
  s.replayStartDepth = h.Startdepth;
  s.replayEndDepth = h.EndDepth;
  qvtest::RecordingSink replaySink;
  engine.SetSink(&replaySink);
  // Loading and rewinding happen on the GUI thread, which runs no user code:
  // Init comes on the record thread, before the next record.
  ASSERT_TRUE(engine.InitialiseLog(0, 10));
  EXPECT_EQ(uf.Count("init"), 0);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(engine.ReadReplayRecord());
    ASSERT_TRUE(engine.ProcessRecord(false));
  }
  EXPECT_EQ(uf.Count("init"), 1);
  EXPECT_EQ(uf.CallsSinceInit(), 5);
  ASSERT_TRUE(engine.RewindReplay());
  EXPECT_EQ(uf.Count("init"), 1);
  ASSERT_TRUE(engine.ReadReplayRecord());
  ASSERT_TRUE(engine.ProcessRecord(false));
  EXPECT_EQ(uf.Count("init"), 2);
  EXPECT_EQ(uf.CallsSinceInit(), 1);
}

TEST_F(UserFunctionLogTest, ARefusedLibraryIsNeverStarted) {
  qvtest::UserFunctionTrace uf(folder.string() + ".uf_trace");
  qv::SixChannelEngine engine;
  Prepare(engine);
  engine.Setup().userFunction = true;
  engine.Setup().userLibrary = Lib("no_userfunction");
  boxes.Clear();
  ASSERT_TRUE(engine.InitialiseLog(1, 10));
  EXPECT_FALSE(engine.UserFunctionOn());
  EXPECT_FALSE(engine.Setup().userFunction);
  EXPECT_TRUE(uf.Lines().empty());
  const std::vector<unsigned> ids = boxes.Ids();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), kStrUserProcessRefused), 1);
}

// A user function that crashes, ends its process, aborts or never returns
// on its 20th record ends only its host: the log goes on recording every
// record the unit sends, the user is told once while the log runs, and the
// function's outputs hold no value from there on.
TEST_F(UserFunctionLogTest, ALiveLogOutlivesAFunctionThatFails) {
  qv::SetUserFunctionHangLimit(2000);  // a healthy call on a loaded machine keeps well within it
  ::setenv("UF_FAULT_AT", "20", 1);
  RecordWith(Lib("full"), 40);
  const std::uintmax_t whole = FileSize();
  ASSERT_GE(whole, 40u * 14u);
  for (const Fault& f : kFaults) {
    ResetUnit();
    RecordWith(Lib(f.library), 40);
    EXPECT_EQ(FileSize(), whole) << f.library << ": every record is in the file";
    EXPECT_EQ(toldWhileRunning, std::vector<std::string>{Told(f)}) << f.library;
    EXPECT_EQ(Texts(), std::vector<std::string>{Told(f)}) << f.library << ": told once";
    EXPECT_FALSE(std::isnan(userValues[10][0])) << f.library;
    for (std::size_t r = 25; r < userValues.size(); ++r)
      for (double v : userValues[r]) EXPECT_TRUE(std::isnan(v)) << f.library << ", record " << r;
  }
}

// A live function that never returns holds neither the reading of the unit
// nor the recording: records come in and reach the file while it hangs, and
// once its host is ended every record is shown with no value and the user
// is told once.
TEST_F(UserFunctionLogTest, AHangingLiveFunctionHoldsNeitherTheReadingNorTheRecording) {
  qv::SetUserFunctionHangLimit(15000);
  ::setenv("UF_FAULT_AT", "20", 1);
  qv::SixChannelEngine engine;
  Prepare(engine);
  engine.Setup().userFunction = true;
  engine.Setup().userLibrary = Lib("fault_hang");
  ASSERT_TRUE(engine.InitialiseLog(1, 10));
  Lower();
  ASSERT_EQ(Start(engine, qv::kStartRecord), 1);
  boxes.Clear();
  // The 20th call hangs; the unit is read on past it at once (well within
  // the hang limit, which would hold a reader that waited for the call).
  ASSERT_TRUE(pace->RunUntil(base_ + 200 * 60 + 100, std::chrono::seconds(10)));
  EXPECT_GE(engine.Pipeline().RecordsStored(), 60u);
  ASSERT_EQ(engine.StopLogging(qv::kStateStoppedForGood), 1);
  EXPECT_EQ(FileSize(), engine.Pipeline().RecordsStored() * 14u);
  ASSERT_TRUE(qvtest::FinishedInBackground(engine));
  engine.PumpDisplay();
  EXPECT_EQ(Texts(), std::vector<std::string>{"The user function uf_fault_hang.so did not return from UserFunction() "
                                              "within 15 s and was ended" +
                                              std::string(kTail)});
  std::array<double, 12> user{};
  engine.LatestValues(nullptr, nullptr, user.data());
  for (double v : user) EXPECT_TRUE(std::isnan(v));
}

// A sonic function (OUT1 = WAVEFORM1[10]) handed no waveform buffers by a
// six-channel log reads through a null pointer in its host, not in the
// program.
TEST_F(UserFunctionLogTest, ASonicFunctionInASixChannelLogEndsOnlyItsHost) {
  RecordWith(Lib("full"), 30);
  const std::uintmax_t whole = FileSize();
  ResetUnit();
  RecordWith(Lib("fault_waveform"), 30);
  EXPECT_EQ(FileSize(), whole);
  EXPECT_EQ(Texts(),
            std::vector<std::string>{Told({"fault_waveform", "crashed in UserFunction() (Segmentation fault)"})});
}

// Replayed, the same: every record reaches the display, the outputs after
// the fault hold no value, and the user is told once.
TEST_F(UserFunctionLogTest, AReplayOutlivesAFunctionThatFails) {
  qv::SetUserFunctionHangLimit(2000);  // a healthy call on a loaded machine keeps well within it
  ::setenv("UF_FAULT_AT", "20", 1);
  RecordWith(Lib("full"), 60);
  auto replay = [&](const std::string& library) {
    qvtest::Replay r((folder / "WELL.").string(), {}, 0, [&](qv::LogSetup& s) {
      s.userFunction = true;
      s.userLibrary = library;
    });
    EXPECT_TRUE(r.opened);
    boxes.Clear();
    r.control->OnReplay();
    EXPECT_TRUE(r.WaitForEnd()) << library;
    r.engine.PumpDisplay();
    r.control->OnStopReplay();
    return r.sink.Rows();
  };
  const auto whole = replay(Lib("full"));
  ASSERT_GT(whole.size(), 50u);
  for (const Fault& f : kFaults) {
    const auto rows = replay(Lib(f.library));
    EXPECT_EQ(rows.size(), whole.size()) << f.library;
    EXPECT_EQ(Texts(), std::vector<std::string>{Told(f)}) << f.library;
    for (std::size_t r = 25; r < rows.size(); ++r)
      for (double v : rows[r]) EXPECT_TRUE(std::isnan(v)) << f.library << ", row " << r;
  }
}

// Page printing of a replayed log runs the records through the function on
// the GUI thread: a fault ends only the host, every record still gives its
// print row, the rows after the fault hold no value, and the user is told once.
TEST_F(UserFunctionLogTest, PagePrintingOutlivesAFunctionThatFails) {
  qv::SetUserFunctionHangLimit(2000);  // a healthy call on a loaded machine keeps well within it
  ::setenv("UF_FAULT_AT", "20", 1);
  RecordWith(Lib("full"), 60);
  auto print = [&](const std::string& library) {
    qv::logview::PrintRecordBlock block;
    PrintWith(library, [&](qv::EnginePrintLog& log) {
      qv::logview::PrintRecordRun run;
      run.count = 1000;
      EXPECT_GT(log.ProcessPrintRecords(run, &block), 0);
    });
    return block;
  };
  const qv::logview::PrintRecordBlock whole = print(Lib("full"));
  ASSERT_GT(whole.count, 50);
  for (const Fault& f : kFaults) {
    const qv::logview::PrintRecordBlock block = print(Lib(f.library));
    EXPECT_EQ(block.count, whole.count) << f.library;
    EXPECT_EQ(Texts(), std::vector<std::string>{Told(f)}) << f.library;
    for (int k = 25; k < block.count; ++k)
      for (double v : block.Row(k)) EXPECT_TRUE(std::isnan(v)) << f.library << ", row " << k;
  }
}

// Page printing hands the function a block of records in a few exchanges.
// Each call still sees what one call a record gave it, also a function that
// reads its outputs (the output window's value, and the outputs past the
// twelve from its last call); one that crashes on a record in the middle of
// an exchange leaves every row before it as one call a record did, and that
// row and every later one without a value.
TEST_F(UserFunctionLogTest, PagePrintingInBatchesGivesTheRowsOfOneCallARecord) {
  qv::SetUserFunctionHangLimit(2000);  // a healthy call on a loaded machine keeps well within it
  ::setenv("UF_FEEDBACK", "1", 1);
  RecordWith(Lib("full"), 300);
  using Rows = std::vector<std::vector<double>>;
  auto print = [&](bool batched) {
    Rows rows;
    PrintWith(Lib("fault_crash"), [&](qv::EnginePrintLog& log) {
      qv::logview::PrintRecordRun run;
      run.count = batched ? 256 : 1;  // a page's block, or one record a call (no batch)
      qv::logview::PrintRecordBlock block;
      for (;;) {
        const int n = batched ? log.ProcessPrintRecords(run, &block)
                              : log.qv::logview::PrintableLog::ProcessPrintRecords(run, &block);
        if (n < 1) break;
        for (int k = 0; k < n; ++k) rows.emplace_back(block.Row(k).begin(), block.Row(k).end());
      }
    });
    return rows;
  };
  auto same = [](const Rows& a, const Rows& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t k = 0; k < a.size(); ++k) {
      ASSERT_EQ(a[k].size(), b[k].size()) << what << ", row " << k;
      for (std::size_t i = 0; i < a[k].size(); ++i)
        if (!std::isnan(a[k][i]) || !std::isnan(b[k][i])) {
          ASSERT_EQ(a[k][i], b[k][i]) << what << ", row " << k;
        }
    }
  };

  // The header gives no sonde length: the rows hold values once the log's
  // wait for the sonde's top (500 records) is over.
  const Rows single = print(false);
  ASSERT_GT(single.size(), 800u);
  ASSERT_EQ(single[600].size(), 12u);
  EXPECT_GT(single[600][6], 1) << "the function's output window fed it back";
  EXPECT_GT(single[600][7], 500) << "its outputs past the twelve carried from call to call";
  same(print(true), single, "batched");
  EXPECT_TRUE(Texts().empty());

  ::setenv("UF_FAULT_AT", "650", 1);  // inside an exchange of the batch, not at its edge
  const Rows singleFault = print(false);
  const Rows batchedFault = print(true);
  EXPECT_EQ(Texts(), std::vector<std::string>{Told(kFaults[0])});
  same(batchedFault, singleFault, "batched, failing");
  std::size_t firstNone = 600;
  while (firstNone < batchedFault.size() && !std::isnan(batchedFault[firstNone][0])) ++firstNone;
  EXPECT_EQ(firstNone, 650u + 25) << "the row of the failing call";
  same(Rows(batchedFault.begin(), batchedFault.begin() + static_cast<std::ptrdiff_t>(firstNone)),
       Rows(single.begin(), single.begin() + static_cast<std::ptrdiff_t>(firstNone)), "the rows before the fault");
  for (std::size_t k = firstNone; k < batchedFault.size(); ++k)
    for (double v : batchedFault[k]) ASSERT_TRUE(std::isnan(v)) << "row " << k;
}

}  // namespace
