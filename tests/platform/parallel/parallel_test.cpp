// The recorder's parallel port: which path LPTn is, that devices are never
// created, and that a write either sends every byte before its deadline or
// fails (a FIFO nobody reads, a reader that went away) without taking the
// program down, and that one port at a time holds an LPT.
#include "platform/parallel/parallel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/paths.h"
#include "platform/sync/sync.h"
#include "platform/text/msgbox.h"
#include "tests/support/gui_boxes.h"
#include "tests/support/qt_app.h"
#include "tests/support/test_files.h"

namespace {

class ParallelPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = qv::test::TempDir("parallel");
    qv::SetProgramFolder(dir);
    qv::SetUserFolders(dir, dir);
  }
  void TearDown() override {
    if (reader >= 0) ::close(reader);
    qv::SetParallelWriteTimeoutMs(0);
    qv::SetProgramFolder("");
    qv::SetUserFolders("", "");
  }
  // A FIFO with a reader that does not read, and the port on it.
  std::unique_ptr<qv::ParallelPort> FifoWithIdleReader() {
    const std::string fifo = dir + "/fifo";
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(reader, 0);
    return qv::OpenParallelPath(fifo, true);
  }
  // Ports that take every byte stand in for the devices while alive.
  struct NullPorts {
    struct Port : qv::ParallelPort {
      bool Write(const uint8_t*, size_t) override { return true; }
    };
    NullPorts() {
      qv::SetParallelPortOpener([](int) -> std::unique_ptr<qv::ParallelPort> { return std::make_unique<Port>(); });
    }
    ~NullPorts() { qv::SetParallelPortOpener(nullptr); }
  };
  std::string dir;
  int reader = -1;
};

TEST_F(ParallelPortTest, LptNamesMapToPaths) {
  std::ofstream(dir + "/win.ini") << "[ParallelDevices]\r\nLPT2=" << dir << "/capture.prn\r\nLPT3=/dev/usb/lp0\r\n";
  const struct {
    int lpt;
    std::string path;
    bool mayCreate;
  } cases[] = {{1, "/dev/lp0", false}, {2, dir + "/capture.prn", true}, {3, "/dev/usb/lp0", false}};
  for (const auto& c : cases) {
    const qv::ParallelDevice d = qv::ParallelDevicePath(c.lpt);
    EXPECT_EQ(d.path, c.path) << c.lpt;
    EXPECT_EQ(d.mayCreate, c.mayCreate) << c.lpt;
  }
}

TEST_F(ParallelPortTest, ADeviceIsNeverCreatedACaptureFileIs) {
  const std::string absent = dir + "/lp9";
  std::string error;
  EXPECT_EQ(qv::OpenParallelPath(absent, false, &error), nullptr);
  EXPECT_NE(error.find(absent), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(absent));

  const std::string capture = dir + "/capture.prn";
  auto port = qv::OpenParallelPath(capture, true);
  ASSERT_NE(port, nullptr);
  const uint8_t bytes[] = {0x1B, 'S', 0x00};
  EXPECT_TRUE(port->Write(bytes, sizeof bytes));
  port.reset();
  EXPECT_EQ(qv::test::FileBytes(capture), std::string("\x1BS", 2) + std::string(1, '\0'));

  // The next chart (or a reset sent after a chart) goes on after it, as on
  // the recorder's paper: a chart once captured is never replaced.
  port = qv::OpenParallelPath(capture, true);
  ASSERT_NE(port, nullptr);
  const uint8_t reset[] = {0x1B, 'R', 0x0D, 0x0A};
  EXPECT_TRUE(port->Write(reset, sizeof reset));
  port.reset();
  EXPECT_EQ(qv::test::FileBytes(capture), std::string("\x1BS", 2) + std::string(1, '\0') + "\x1BR\r\n");
}

TEST_F(ParallelPortTest, AFifoWithoutReaderDoesNotOpen) {
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(qv::OpenParallelPath(fifo, true), nullptr);
}

TEST_F(ParallelPortTest, AFifoNeverReadFailsAtTheDeadline) {
  auto port = FifoWithIdleReader();
  ASSERT_NE(port, nullptr);
  qv::SetParallelWriteTimeoutMs(150);
  const std::vector<uint8_t> lots(1 << 20, 0x55);  // more than any pipe holds
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(port->Write(lots.data(), lots.size()));
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, 140);
  EXPECT_LT(ms, 30000);  // it gave up, however late a loaded machine ran it
}

// A thread that waits for a stalled port (a chart's worker while its log
// runs) keeps a write going past its deadline for as long as it says so:
// the write sends every byte once the reader takes data again, or fails
// once the thread stops waiting; a reader gone fails it at once.
TEST_F(ParallelPortTest, AStallWaitHoldsAWriteUntilThePortTakesDataAgain) {
  struct Case {
    const char* name;
    int deadlinesUntilRead;  // the reader takes data again after this many deadlines (0: never)
    int deadlinesWaited;     // the writer waits this many deadlines, then gives up
    bool readerGone;         // the reader closes instead of reading
    bool sent;
  };
  const Case cases[] = {
      {"the port takes data again", 3, 100, false, true},
      {"the writer stops waiting", 0, 3, false, false},
      {"the reader went away", 2, 100, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir + "/fifo");
    auto port = FifoWithIdleReader();
    ASSERT_NE(port, nullptr);
    qv::SetParallelWriteTimeoutMs(10);
    const std::vector<uint8_t> lots(1 << 18, 0x55);  // more than the pipe holds
    std::vector<uint8_t> read;
    std::thread drain;
    int asked = 0;
    // Asked on the writing thread at each passed deadline: it drains the
    // pipe there, as a recorder that has its paper back would.
    qv::ParallelStallWait wait([&](std::uint32_t) {
      ++asked;
      if (asked == c.deadlinesUntilRead) {
        if (c.readerGone) {
          ::close(reader);
          reader = -1;
        } else {
          drain = std::thread([&, fd = reader] {
            uint8_t buffer[4096];
            while (read.size() < lots.size()) {
              const ssize_t n = ::read(fd, buffer, sizeof buffer);
              if (n > 0) read.insert(read.end(), buffer, buffer + n);
              if (n <= 0) ::usleep(1000);
            }
          });
        }
      }
      return asked < c.deadlinesWaited;
    });
    EXPECT_EQ(port->Write(lots.data(), lots.size()), c.sent);
    if (c.deadlinesUntilRead > 0) {
      EXPECT_GE(asked, c.deadlinesUntilRead);
    }
    if (!c.sent && !c.readerGone) {
      EXPECT_EQ(asked, c.deadlinesWaited);
    }
    port.reset();
    if (drain.joinable()) drain.join();
    if (c.sent) {
      EXPECT_EQ(read.size(), lots.size());
    }
    if (reader >= 0) ::close(reader);
    reader = -1;
  }
  EXPECT_FALSE(qv::ParallelStallGoesOn(0)) << "the wait ends with its scope";
}

TEST_F(ParallelPortTest, AReaderThatWentAwayFailsTheWriteWithoutSignal) {
  auto port = FifoWithIdleReader();
  ASSERT_NE(port, nullptr);
  ::close(reader);
  reader = -1;
  const uint8_t b = 0x0A;
  EXPECT_FALSE(port->Write(&b, 1));  // EPIPE, and the program is still here
  EXPECT_FALSE(port->Write(&b, 1));
}

// One port at a time holds LPTn, so that two charts never send to one
// recorder at once: a second opening waits for the port that holds it and
// fails after one write deadline while that one stays; a port that goes lets
// the next opening in, a waiting one too. Another LPT is free all along.
TEST_F(ParallelPortTest, OnePortAtATimeHoldsAnLpt) {
  const NullPorts ports;
  qv::SetParallelWriteTimeoutMs(50);
  auto first = qv::OpenParallelPort(1);
  ASSERT_NE(first, nullptr);
  std::string error;
  EXPECT_EQ(qv::OpenParallelPort(1, &error), nullptr);
  EXPECT_EQ(error, "LPT1 still sends an earlier chart");
  EXPECT_NE(qv::OpenParallelPort(2), nullptr) << "another port is free";
  qv::SetParallelWriteTimeoutMs(60000);
  std::unique_ptr<qv::ParallelPort> second;
  std::thread next([&] { second = qv::OpenParallelPort(1); });
  first.reset();
  next.join();
  EXPECT_NE(second, nullptr);
}

// A chart starts on the user-interface thread while an earlier chart still
// holds its port: a question a worker asks meanwhile waits for the user and
// gets the user's answer, not its default.
TEST_F(ParallelPortTest, AQuestionAskedWhileTheGuiThreadWaitsForThePortIsAsked) {
  qvtest::App();
  const NullPorts ports;
  qv::SetParallelWriteTimeoutMs(200);
  const auto earlier = qv::OpenParallelPort(1);
  ASSERT_NE(earlier, nullptr);
  qvtest::GuiBoxes boxes({qv::IDNO});
  std::atomic<bool> asking{false};
  std::atomic<int> answer{0};
  std::thread worker([&] {
    asking = true;
    answer = qv::ShowMessageBox("Go on?", "test", qv::MB_YESNO);
  });
  while (!asking) std::this_thread::yield();
  EXPECT_EQ(qv::OpenParallelPort(1), nullptr) << "the earlier chart still holds the port";
  EXPECT_TRUE(qvtest::SpinUntil([&] { return answer != 0; }));
  worker.join();
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Go on?"});
  EXPECT_EQ(answer, qv::IDNO) << "the user's answer";
}

// Writers that wait for LPTn get it in the order they asked for it, each
// once the one before it goes: a later one that waits on its own thread
// while the port is free stays behind an earlier one that has not come for
// it yet. A place left unused (a chart made and dropped before it wrote)
// holds nobody up; a place whose port is free opens at once.
TEST_F(ParallelPortTest, WritersWaitingForAnLptGetItInTheOrderTheyAsked) {
  const NullPorts ports;
  qv::SetParallelWriteTimeoutMs(20);
  auto holder = qv::OpenParallelPort(1);
  ASSERT_NE(holder, nullptr);
  qv::ParallelPortTurn second(1), dropped(1), third(1);
  EXPECT_FALSE(second.Now()) << "the port is held";
  std::atomic<int> asked{0};
  std::atomic<bool> thirdOpened{false};
  std::thread last([&, turn = std::move(third)]() mutable {
    const qv::ParallelStallWait waits([&](std::uint32_t) {
      ++asked;
      return true;
    });
    auto port = turn.Open();
    thirdOpened = port != nullptr;
  });
  holder.reset();
  dropped = qv::ParallelPortTurn();
  // The port is free, the third waits past deadlines: the second is ahead.
  const int before = asked;
  ASSERT_TRUE(qvtest::SpinUntil([&] { return asked >= before + 2; }));
  EXPECT_FALSE(thirdOpened) << "the third went ahead of the second";
  auto port = second.Open();
  EXPECT_NE(port, nullptr);
  EXPECT_FALSE(thirdOpened);
  port.reset();
  last.join();
  EXPECT_TRUE(thirdOpened);
  qv::ParallelPortTurn free(1);
  EXPECT_TRUE(free.Now());
  EXPECT_NE(free.Open(), nullptr);
}

// A writer waiting for an LPT another one holds is asked at each deadline
// how long the port's recorder has taken no data, whoever sent it: the
// holder's writes restart that count. A writer that stops waiting fails.
TEST_F(ParallelPortTest, AWaitForAnLptCountsFromTheLastDataItsRecorderTook) {
  const NullPorts ports;
  qv::SetParallelWriteTimeoutMs(20);
  auto holder = qv::OpenParallelPort(1);
  ASSERT_NE(holder, nullptr);
  std::vector<std::uint32_t> idle, waited;
  const std::uint32_t start = qv::TickCount();
  std::string error;
  {
    const qv::ParallelStallWait waits([&](std::uint32_t idleMs) {
      idle.push_back(idleMs);
      waited.push_back(qv::TickCount() - start);
      // The recorder takes a byte from the holder once.
      if (idle.size() == 1) {
        const std::uint8_t b = 0x0A;
        EXPECT_TRUE(holder->Write(&b, 1));
      }
      return idle.size() < 3;
    });
    EXPECT_EQ(qv::OpenParallelPort(1, &error), nullptr);
  }
  EXPECT_EQ(error, "LPT1 still sends an earlier chart");
  ASSERT_EQ(idle.size(), 3u);
  EXPECT_GE(idle[0], 20u) << "nothing taken since the holder opened it";
  EXPECT_LT(idle[1], waited[1]) << "counted from the byte taken, not from the wait's start";
  EXPECT_LT(idle[2], waited[2]);
}

// What a thread's port writes took is counted, whole writes only, and a
// cancel fails the thread's writes from then on, and its waits past a
// deadline.
TEST_F(ParallelPortTest, ATallyCountsTheWritesAndCancelsThem) {
  const NullPorts ports;
  auto tally = std::make_shared<qv::ParallelTally>();
  const qv::ParallelStallWait waits([](std::uint32_t) { return true; }, tally);
  auto port = qv::OpenParallelPort(2);
  ASSERT_NE(port, nullptr);
  const std::uint8_t bytes[5] = {1, 2, 3, 4, 5};
  EXPECT_TRUE(port->Write(bytes, 3));
  EXPECT_TRUE(port->Write(bytes, 5));
  EXPECT_EQ(tally->sent.load(), 8u);
  EXPECT_TRUE(qv::ParallelStallGoesOn(0));
  tally->cancelled = true;
  EXPECT_FALSE(port->Write(bytes, 1));
  EXPECT_FALSE(qv::ParallelStallGoesOn(0));
  EXPECT_EQ(tally->sent.load(), 8u);
}

TEST_F(ParallelPortTest, TestsCanPutAPortInPlaceOfTheDevice) {
  struct Port : qv::ParallelPort {
    bool Write(const uint8_t*, size_t) override { return true; }
  };
  int asked = 0;
  qv::SetParallelPortOpener([&](int lpt) -> std::unique_ptr<qv::ParallelPort> {
    asked = lpt;
    return std::make_unique<Port>();
  });
  EXPECT_NE(qv::OpenParallelPort(2), nullptr);
  EXPECT_EQ(asked, 2);
  qv::SetParallelPortOpener(nullptr);
  std::ofstream(dir + "/win.ini") << "[ParallelDevices]\r\nLPT2=" << dir << "/absent/capture.prn\r\n";
  EXPECT_EQ(qv::OpenParallelPort(2), nullptr);  // its folder does not exist
}

}  // namespace
