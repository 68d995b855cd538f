// The hand-over from the acquisition thread to the data file: every stored
// record reaches the file once, in order, as whole records, whatever the
// writer does meanwhile.
#include "logdoc/acquisition/record_pipeline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/test_files.h"

namespace qv {
namespace {

constexpr std::size_t kSize = 3;

std::vector<std::uint8_t> Rec(int i) {
  return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0xEE};
}

std::vector<std::uint8_t> Expected(int from, int to) {
  std::vector<std::uint8_t> out;
  for (int i = from; i < to; ++i) {
    const auto r = Rec(i);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// An in-memory data file whose appends can be held or made to fail.
struct FakeFile {
  std::mutex m;
  std::vector<std::uint8_t> bytes;
  int appends = 0;
  int failFrom = -1;  // the append with this number (from 0) and later fail
  std::promise<void> release;
  std::shared_future<void> gate;  // when valid, the first append waits for it
  std::promise<void> firstAppendStarted;

  RecordPipeline::AppendFunction Append() {
    return [this](std::span<const std::uint8_t> b) {
      int n;
      {
        std::lock_guard<std::mutex> lock(m);
        n = appends++;
      }
      if (n == 0 && gate.valid()) {
        firstAppendStarted.set_value();
        gate.wait();
      }
      std::lock_guard<std::mutex> lock(m);
      if (failFrom >= 0 && n >= failFrom) return false;
      bytes.insert(bytes.end(), b.begin(), b.end());
      return true;
    };
  }
};

TEST(RecordPipeline, EveryRecordOnceAtTheHalfBoundaries) {
  for (int n : {0, 1, 3, 4, 5, 8, 9, 41}) {
    FakeFile file;
    RecordPipeline pipeline(kSize, 4, 16);  // room for every half: no refusal whatever the writer's pace
    ASSERT_TRUE(pipeline.Open(file.Append()));
    for (int i = 0; i < n; ++i) ASSERT_TRUE(pipeline.Store(Rec(i))) << n << " " << i;
    EXPECT_TRUE(pipeline.Finish()) << n;
    EXPECT_EQ(file.bytes, Expected(0, n)) << n;
    EXPECT_EQ(pipeline.RecordsWritten(), static_cast<std::uint64_t>(n));
  }
}

TEST(RecordPipeline, BlockedWriterLosesNothingAndAFullQueueRefuses) {
  FakeFile file;
  file.gate = file.release.get_future().share();
  RecordPipeline pipeline(kSize, 2, 2);
  ASSERT_TRUE(pipeline.Open(file.Append()));
  ASSERT_TRUE(pipeline.Store(Rec(0)));
  ASSERT_TRUE(pipeline.Store(Rec(1)));  // first half: the writer takes it and is held
  file.firstAppendStarted.get_future().wait();
  for (int i = 2; i < 6; ++i) ASSERT_TRUE(pipeline.Store(Rec(i)));  // two more halves wait in the queue
  ASSERT_TRUE(pipeline.Store(Rec(6)));
  EXPECT_FALSE(pipeline.Store(Rec(7)));  // it would complete a third queued half: refused, nothing overwritten
  file.release.set_value();
  EXPECT_TRUE(pipeline.Finish());
  EXPECT_EQ(file.bytes, Expected(0, 7));
}

TEST(RecordPipeline, StopWhileTheWriterIsHeldWritesEverything) {
  FakeFile file;
  file.gate = file.release.get_future().share();
  RecordPipeline pipeline(kSize, 2, 8);
  ASSERT_TRUE(pipeline.Open(file.Append()));
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(pipeline.Store(Rec(i)));
  file.firstAppendStarted.get_future().wait();
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    file.release.set_value();
  });
  EXPECT_TRUE(pipeline.Finish());  // waits for the writer to drain, whatever the timing
  releaser.join();
  EXPECT_EQ(file.bytes, Expected(0, 7));
}

TEST(RecordPipeline, AFailedWriteKeepsWhatWasWrittenAndStopsStoring) {
  FakeFile file;
  file.failFrom = 1;
  RecordPipeline pipeline(kSize, 2, 8);
  ASSERT_TRUE(pipeline.Open(file.Append()));
  bool refused = false;
  for (int i = 0; i < 50 && !refused; ++i) refused = !pipeline.Store(Rec(i));
  for (int i = 0; i < 30000 && !pipeline.Failed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(pipeline.Failed());
  EXPECT_FALSE(pipeline.Store(Rec(99)));
  EXPECT_FALSE(pipeline.Finish());
  EXPECT_EQ(file.bytes, Expected(0, 2));
}

// A flush of the first records that the disk refuses once fails the writer
// as a failed write does, though the next flush would succeed (the kernel
// reports a lost write-back once): nothing that waits for the first records
// to be on the disk is done, and nothing more is stored. The same when what
// waits for them can not be done (its own flush refused).
TEST(RecordPipeline, AFlushRefusedOnceFailsTheWriter) {
  for (const bool hookRefuses : {false, true}) {
    SCOPED_TRACE(hookRefuses ? "the first-on-disk step refused" : "the data file's flush refused");
    FakeFile file;
    std::atomic<int> syncs{0}, firstOnDisk{0};
    RecordPipeline pipeline(kSize, 2, 8);
    pipeline.SetFirstCommit(
        [&](const RecordPipeline::SyncFunction& appendFirst, const RecordPipeline::SyncFunction& flushData) {
          if (!appendFirst() || !flushData()) return false;
          ++firstOnDisk;
          errno = EIO;
          return !hookRefuses;
        });
    ASSERT_TRUE(pipeline.Open(file.Append(), [&] {
      if (++syncs > 1 || hookRefuses) return true;
      errno = EIO;
      return false;
    }));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(pipeline.Store(Rec(i)));  // one half
    for (int i = 0; i < 30000 && !pipeline.Failed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(pipeline.Failed());
    EXPECT_EQ(pipeline.FailureError(), EIO);
    EXPECT_FALSE(pipeline.Store(Rec(99)));
    EXPECT_FALSE(pipeline.Finish());
    EXPECT_FALSE(pipeline.FirstRecordOnDisk());
    EXPECT_EQ(firstOnDisk.load(), hookRefuses ? 1 : 0);
  }
}

TEST(RecordPipeline, EachRecordingStartsEmpty) {
  FakeFile first, second;
  RecordPipeline pipeline(kSize, 4, 2);
  EXPECT_FALSE(pipeline.Store(Rec(0)));  // no recording open (a test run): nothing is kept
  ASSERT_TRUE(pipeline.Open(first.Append()));
  for (int i = 1; i < 4; ++i) ASSERT_TRUE(pipeline.Store(Rec(i)));
  ASSERT_TRUE(pipeline.Finish());
  ASSERT_TRUE(pipeline.Open(second.Append()));
  for (int i = 10; i < 12; ++i) ASSERT_TRUE(pipeline.Store(Rec(i)));
  ASSERT_TRUE(pipeline.Finish());
  EXPECT_EQ(first.bytes, Expected(1, 4));
  EXPECT_EQ(second.bytes, Expected(10, 12));
}

// A disk that stops answering (a dead network mount) holds the stop only for
// the writer's silence limit. The records it holds are counted for the user,
// stay with the writer, and reach the file when the disk answers again, after
// the pipeline is gone.
TEST(RecordPipeline, AWriterThatDoesNotAnswerIsGivenUpAndStillWritesWhatItHolds) {
  FakeFile file;
  file.gate = file.release.get_future().share();
  auto held = std::make_shared<int>(0);  // lives as long as the writer's append
  std::weak_ptr<int> writerAlive = held;
  {
    RecordPipeline pipeline(kSize, 2, 8);
    pipeline.SetSilenceLimit(100);
    ASSERT_TRUE(pipeline.Open([append = file.Append(), held](std::span<const std::uint8_t> b) { return append(b); }));
    held.reset();
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(pipeline.Store(Rec(i)));
    file.firstAppendStarted.get_future().wait();
    EXPECT_FALSE(pipeline.Finish());
    EXPECT_EQ(pipeline.RecordsNotWritten(), 7u);
    EXPECT_FALSE(pipeline.IsOpen());
    EXPECT_FALSE(pipeline.Store(Rec(7)));
  }
  file.release.set_value();
  for (int i = 0; i < 10000 && !writerAlive.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(writerAlive.expired()) << "the writer did not end once the disk answered";
  std::lock_guard<std::mutex> lock(file.m);
  EXPECT_EQ(file.bytes, Expected(0, 7));
}

// A slow disk that keeps writing is waited for however long the whole takes.
TEST(RecordPipeline, ASlowWriterThatKeepsWritingIsWaitedFor) {
  FakeFile file;
  RecordPipeline pipeline(kSize, 2, 128);
  pipeline.SetSilenceLimit(2000);
  pipeline.SetAppendHook([](std::size_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return true;
  });
  ASSERT_TRUE(pipeline.Open(file.Append()));
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(pipeline.Store(Rec(i)));
  EXPECT_TRUE(pipeline.Finish());  // a hundred halves: longer than the silence limit in all
  EXPECT_EQ(pipeline.RecordsNotWritten(), 0u);
  EXPECT_EQ(file.bytes, Expected(0, 200));
}

// A fresh, empty folder of the running test's own.
std::filesystem::path TempFolder() {
  return qv::test::TempDir("pipeline");
}

TEST(RecordPipeline, RealFileAndAKilledRecorderLeaveWholeRecords) {
  const auto folder = TempFolder();
  const auto path = (folder / "REAL.LOG").string();
  {
    RecordPipeline pipeline(14, 60, 8);
    ASSERT_TRUE(pipeline.Open(path));
    for (int i = 0; i < 61; ++i)
      ASSERT_TRUE(pipeline.Store(std::vector<std::uint8_t>(14, static_cast<std::uint8_t>(i))));
    ASSERT_TRUE(pipeline.Finish());
  }
  EXPECT_EQ(std::filesystem::file_size(path), 61u * 14);
  EXPECT_FALSE(RecordPipeline(14, 60).Open(folder.string() + "/no/such/folder/X.LOG"));

  const auto killed = (folder / "KILLED.LOG").string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RecordPipeline pipeline(14, 7, 64);
    if (!pipeline.Open(killed)) ::_exit(1);
    for (std::uint32_t i = 0;;) {
      if (pipeline.Store(std::vector<std::uint8_t>(14, static_cast<std::uint8_t>(i))))
        ++i;
      else
        ::usleep(100);
    }
  }
  // The recorder is killed once it has written twenty halves (however long
  // a busy machine makes that take, within a generous bound).
  bool written = false;
  for (int i = 0; i < 120000 && !written; ++i) {
    struct stat st {};
    written = ::stat(killed.c_str(), &st) == 0 && st.st_size > 14 * 7 * 20;
    if (!written) ::usleep(1000);
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(written) << "the recorder wrote nothing";
  // Every whole record the killed recorder left is intact and in order. A
  // kill that lands inside a write may leave less than a record behind the
  // last whole one: the kernel ends a write at a page boundary when the
  // process is being killed, so no writer can rule it out. Readers cut such
  // a tail when they open the file.
  std::ifstream in(killed, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t records = bytes.size() / 14;
  EXPECT_GT(records, 0u);
  for (std::size_t r = 0; r < records; ++r)
    for (std::size_t b = 0; b < 14; ++b)
      ASSERT_EQ(bytes[r * 14 + b], static_cast<std::uint8_t>(r)) << "record " << r << " byte " << b;
}

// Waits (bounded) until the writer has written N records.
bool WrittenReaches(const RecordPipeline& pipeline, std::uint64_t n) {
  for (int i = 0; i < 20000 && pipeline.RecordsWritten() < n; ++i) ::usleep(1000);
  return pipeline.RecordsWritten() >= n;
}

// A record waits in memory at most the hand-over age before its half goes to
// the writer, whether more records come (Store) or none do (HandOverIfDue):
// a crash of the program loses no more than that.
TEST(RecordPipeline, ARecordWaitsInMemoryAtMostTheHandOverAge) {
  FakeFile file;
  std::atomic<std::uint64_t> now{5000};
  RecordPipeline pipeline(kSize, 60, 8);
  pipeline.SetHandOverAge(1000, [&] { return now.load(); });
  ASSERT_TRUE(pipeline.Open(file.Append()));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pipeline.Store(Rec(i)));
  now = 5999;
  pipeline.HandOverIfDue();
  ASSERT_TRUE(pipeline.Store(Rec(3)));
  now = 6000;
  pipeline.HandOverIfDue();  // the first record's second is up: four go at once
  ASSERT_TRUE(WrittenReaches(pipeline, 4));
  ASSERT_TRUE(pipeline.Store(Rec(4)));
  now = 6500;
  ASSERT_TRUE(pipeline.Store(Rec(5)));
  now = 7000;
  ASSERT_TRUE(pipeline.Store(Rec(6)));  // a record that comes late hands its half over itself
  ASSERT_TRUE(WrittenReaches(pipeline, 7));
  ASSERT_TRUE(pipeline.Store(Rec(7)));
  ASSERT_TRUE(pipeline.Finish());
  EXPECT_EQ(file.bytes, Expected(0, 8));
  EXPECT_EQ(file.appends, 3) << "four records, three records, the last one at the end";
}

// A write the disk can take only part of leaves every whole record that got
// there, and nothing of the record it cut (RLIMIT_FSIZE makes the kernel
// take part of a write, as a disk that fills does).
TEST(RecordPipeline, AWriteCutShortKeepsEveryWholeRecord) {
  const auto path = (TempFolder() / "CUT.LOG").string();
  constexpr std::size_t kRecord = 14, kHalf = 10;
  constexpr std::size_t kRoom = kRecord * kHalf + kRecord * 4 + 9;  // one half, four records and a part
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kRoom, kRoom};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    RecordPipeline pipeline(kRecord, kHalf, 8);
    if (!pipeline.Open(path)) ::_exit(3);
    for (int i = 0; i < 2 * static_cast<int>(kHalf); ++i)
      pipeline.Store(std::vector<std::uint8_t>(kRecord, static_cast<std::uint8_t>(i)));
    const bool finished = pipeline.Finish();
    ::_exit(!finished && pipeline.Failed() && pipeline.FailureError() == EFBIG ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), kRecord * (kHalf + 4));
  for (std::size_t r = 0; r < kHalf + 4; ++r)
    EXPECT_EQ(bytes[r * kRecord + kRecord - 1], static_cast<std::uint8_t>(r)) << "record " << r;
}

// The data file's name held by something other than a file: the open is
// refused at once and says why, and nothing there is emptied.
TEST(RecordPipeline, ANameHeldByAFifoOrFolderIsRefusedWithoutBlocking) {
  const auto dir = TempFolder();
  std::filesystem::create_directories(dir / "FOLDER.LOG");
  ASSERT_EQ(::mkfifo((dir / "FIFO.LOG").c_str(), 0644), 0);
  std::ofstream(dir / "KEPT.LOG", std::ios::binary) << "another log";
  struct Case {
    const char* name;
    WriteOpen how;
    int error;
  } const cases[] = {
      {"FIFO.LOG", WriteOpen::kReplace, EINVAL},
      {"FIFO.LOG", WriteOpen::kCreateNew, EINVAL},
      {"FOLDER.LOG", WriteOpen::kReplace, EISDIR},
      {"KEPT.LOG", WriteOpen::kCreateNew, EEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordPipeline pipeline(14, 60);
    errno = 0;
    EXPECT_FALSE(pipeline.Open((dir / c.name).string(), c.how));
    EXPECT_EQ(errno, c.error);
  }
  // A reader waiting at the FIFO does not make it a data file either.
  const int reader = ::open((dir / "FIFO.LOG").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(RecordPipeline(14, 60).Open((dir / "FIFO.LOG").string()));
  ::close(reader);
  EXPECT_EQ(std::filesystem::file_size(dir / "KEPT.LOG"), 11u);
  EXPECT_NE(FileErrorText(EINVAL, "D/FIFO.LOG").find("'D/FIFO.LOG' is not a file"), std::string::npos);
  EXPECT_EQ(FileErrorText(EROFS, "D/X.LOG"),
            "The folder 'D' is read-only (or you may not write to it): 'X.LOG' can not be written.");
  EXPECT_EQ(FileErrorText(ENOSPC, "D/X.LOG"), "The disk is full: 'D/X.LOG' can not be written.");
  EXPECT_EQ(FileErrorText(EIO, "D/X.LOG"), "");
}

TEST(NextChainStem, NamesOfARecordingChain) {
  struct Case {
    const char* previous;
    int index;
    const char* next;
  } cases[] = {
      {"D/WELL.", 0, "D/WELL."},     {"D/WELL.", 1, "D/WELL1."}, {"D/WELL1.", 2, "D/WELL2."},
      {"D/WELL9.", 10, "D/WELL10."}, {"D/LOG1.", 1, "D/LOG11."}, {"D/LOG11.", 2, "D/LOG12."},
  };
  for (const auto& c : cases) EXPECT_EQ(NextChainStem(c.previous, c.index), c.next) << c.previous << " " << c.index;
}

}  // namespace
}  // namespace qv
