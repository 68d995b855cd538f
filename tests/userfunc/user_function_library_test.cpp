// The one loader of user-function libraries: which caller accepts which
// library and what it is told, what a refused library leaves behind, and the
// values a real library sees and gives through the record processing.
#include "userfunc/user_function_library.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "logdoc/engine/channel_processor.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "tests/support/screen_locales.h"
#include "tests/support/test_files.h"
#include "tests/support/unprivileged.h"
#include "tests/userfunc/uf_trace.h"
#include "userfunc/host_protocol.h"
#include "userfunc/user_function_check.h"

namespace {

std::string Lib(const std::string& cut) {
  return std::string(QV_UF_LIBS) + "/uf_" + cut + ".so";
}

class UserFunctionLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = qv::SetMessageBoxHandler([this](const qv::MessageBoxRequest& r) {
      shown.push_back(r.id);
      texts.push_back(r.text);
      return qv::IDOK;
    });
  }
  void TearDown() override {
    qv::SetMessageBoxHandler(previous_);
    qv::SetUserFunctionChecker({});
    qv::SetUserFunctionCheckLimit(0);
    qv::SetUserFunctionHangLimit(0);
    ::unsetenv("UF_FAULT_AT");
    ::unsetenv("UF_FAULT_VALUE");
    ::unsetenv("UF_SLOW_MS");
    ::unsetenv("UF_SPEW_BYTES");
  }
  std::vector<unsigned> shown;
  std::vector<std::string> texts;
  qv::MessageBoxHandler previous_;
};

TEST_F(UserFunctionLibraryTest, EachCallerAcceptsWhatItRequires) {
  using C = UserFunctionCaller;
  struct Case {
    C caller;
    const char* library;
    bool accepted;
    bool initWaveforms;  // looked up and found
  } cases[] = {
      {C::kChannelDocument, "full", true, false},
      {C::kChannelDocument, "no_init", true, false},
      {C::kChannelDocument, "no_initwaveforms", true, false},
      {C::kChannelDocument, "no_userfunction", false, false},
      {C::kChannelDocument, "missing", false, false},
      {C::kSonicDocument, "full", true, true},
      {C::kSonicDocument, "no_init", true, true},
      {C::kSonicDocument, "no_initwaveforms", false, false},
      {C::kSonicDocument, "no_userfunction", false, false},
      {C::kFlowmeter, "full", true, false},
      {C::kFlowmeter, "no_init", true, false},
      {C::kFlowmeter, "no_initwaveforms", true, false},
      {C::kFlowmeter, "no_userfunction", false, false},
      {C::kLasExport, "full", true, true},
      {C::kLasExport, "no_init", false, false},
      {C::kLasExport, "no_initwaveforms", true, false},
      {C::kLasExport, "no_userfunction", false, false},
      {C::kLasExport, "missing", false, false},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.library) + " for caller " + std::to_string(static_cast<int>(c.caller));
    shown.clear();
    UserFunctionLibrary lib;
    EXPECT_EQ(lib.Load(Lib(c.library), c.caller), c.accepted) << what;
    EXPECT_EQ(lib.Loaded(), c.accepted) << what;
    EXPECT_EQ(static_cast<bool>(lib.userFunction), c.accepted) << what;
    EXPECT_EQ(static_cast<bool>(lib.init), c.accepted && std::string(c.library) != "no_init") << what;
    EXPECT_EQ(static_cast<bool>(lib.initWaveforms), c.initWaveforms) << what;
    // The LAS export has no message of its own: its dialog reports the export.
    const bool message = !c.accepted && c.caller != C::kLasExport;
    EXPECT_EQ(shown, message ? std::vector<unsigned>{32199} : std::vector<unsigned>{}) << what;
    if (!c.accepted) {
      EXPECT_FALSE(UserFunctionLibraryInUse(Lib(c.library))) << what << ": a refused library is freed";
    }
  }
  EXPECT_EQ(qv::LoadString(32199), "Could not load user process file!");
}

TEST_F(UserFunctionLibraryTest, ARelativePathIsTakenFromTheCurrentFolderNeverSearched) {
  namespace fs = std::filesystem;
  UserFunctionLibrary lib;
  const std::string relative = fs::relative(Lib("full")).string();
  ASSERT_TRUE(lib.Load(relative, UserFunctionCaller::kChannelDocument));
  EXPECT_TRUE(fs::path(lib.Path()).is_absolute());
  EXPECT_TRUE(fs::equivalent(lib.Path(), Lib("full")));
  // A bare name that is no file of the current folder is not looked for on
  // the library search path.
  EXPECT_FALSE(lib.Load("libm.so.6", UserFunctionCaller::kChannelDocument));
  EXPECT_EQ(shown, std::vector<unsigned>{32199});
  EXPECT_FALSE(lib.Load("", UserFunctionCaller::kLasExport));
}

// Two threads calling one library take turns: each gets the answer to its
// own row, and the file is in use while any loader holds it.
TEST_F(UserFunctionLibraryTest, ThreadsCallingOneLibraryEachGetTheirOwnAnswers) {
  UserFunctionLibrary a, b;
  ASSERT_TRUE(a.Load(Lib("full"), UserFunctionCaller::kChannelDocument));
  ASSERT_TRUE(b.Load(Lib("full"), UserFunctionCaller::kLasExport));
  EXPECT_TRUE(UserFunctionLibraryInUse(Lib("full")));
  constexpr int kCalls = 2000;
  std::atomic<int> wrong{0};
  auto run = [&](int who) {
    double in[kUserFunctionInputs] = {}, out[kUserFunctionOutputs] = {};
    for (int i = 0; i < kCalls; ++i) {
      in[0] = who;
      in[1] = i;
      if (!a.userFunction(in, out) || out[0] != who || out[1] != i) ++wrong;
    }
  };
  std::thread ta(run, 1), tb(run, 2);
  ta.join();
  tb.join();
  EXPECT_EQ(wrong, 0);
  // Rows in one exchange come back in their order.
  std::vector<double> rows(3 * kUserFunctionInputs, 0.0), outs(rows.size(), -1.0);
  for (int r = 0; r < 3; ++r) rows[static_cast<std::size_t>(r * kUserFunctionInputs + 5)] = r + 10;
  ASSERT_TRUE(b.CallRows(rows.data(), outs.data(), 3));
  for (int r = 0; r < 3; ++r) EXPECT_EQ(outs[static_cast<std::size_t>(r * kUserFunctionInputs + 5)], r + 10);
  a.Unload();
  EXPECT_TRUE(UserFunctionLibraryInUse(Lib("full")));
  b.Unload();
  EXPECT_FALSE(UserFunctionLibraryInUse(Lib("full")));
}

// A library that passed its check and fails later (on its Nth call, or on a
// value the check never tried) ends only its host: the call comes back, every
// output from there on holds no value, and the user is told once which
// function failed and how.
TEST_F(UserFunctionLibraryTest, AFunctionThatFailsLaterEndsOnlyItsHost) {
  qv::SetUserFunctionHangLimit(2000);  // a healthy call on a loaded machine keeps well within it
  const std::string tail = ".\nIts outputs hold no value from here on; everything else goes on as before.";
  struct Case {
    const char* library;
    bool onValue;  // else on the 150th call
    const char* how;
  } cases[] = {
      {"fault_crash", false, "crashed in UserFunction() (Segmentation fault)"},
      {"fault_crash", true, "crashed in UserFunction() (Segmentation fault)"},
      {"fault_exit", false, "ended its own process in UserFunction() (exit code 3)"},
      {"fault_abort", true, "aborted in UserFunction()"},
      {"fault_hang", false, "did not return from UserFunction() within 2 s and was ended"},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.library) + (c.onValue ? " on a value" : " on call 150");
    ::setenv("UF_FAULT_AT", "150", 1);
    if (c.onValue)
      ::setenv("UF_FAULT_VALUE", "1", 1);
    else
      ::unsetenv("UF_FAULT_VALUE");
    UserFunctionLibrary lib;
    ASSERT_TRUE(lib.Load(Lib(c.library), UserFunctionCaller::kChannelDocument)) << what;
    int failures = 0;
    lib.SetFailureHandler([&] { ++failures; });
    double in[kUserFunctionInputs] = {}, out[kUserFunctionOutputs] = {};
    int firstFailed = 0;
    for (int call = 1; call <= 300; ++call) {
      in[0] = call * 2;  // past 2 from the second call
      in[1] = call;
      const bool ran = lib.userFunction(in, out);
      if (!ran && !firstFailed) firstFailed = call;
      if (ran) {
        EXPECT_EQ(out[1], call) << what;
      } else {
        for (double v : out) EXPECT_TRUE(std::isnan(v)) << what << ", call " << call;
      }
    }
    EXPECT_EQ(firstFailed, c.onValue ? 2 : 150) << what;
    EXPECT_TRUE(lib.Failed()) << what;
    EXPECT_EQ(failures, 1) << what;
    const std::string name = std::string("uf_") + c.library + ".so";
    const std::string message = std::string("The user function ") + name + " " + c.how + tail;
    EXPECT_EQ(lib.TakeFailureMessage(), message) << what;
    EXPECT_EQ(lib.TakeFailureMessage(), "") << what << ": told once";
    EXPECT_FALSE(lib.init()) << what;
    EXPECT_TRUE(shown.empty()) << what << ": no box from the calling thread";
  }
}

// What the user is told of a library in a folder named in the script of the
// program's locale names it as the file system spells it: a library that
// fails (its INI gives it no name), and a check program that is not there.
TEST_F(UserFunctionLibraryTest, MessagesNameFilesAsTheFileSystemSpellsThem) {
  namespace fs = std::filesystem;
  qv::SetUserFunctionHangLimit(2000);
  ::setenv("UF_FAULT_AT", "150", 1);
  qvtest::InEachScreenLocale([&](const qvtest::ScreenLocale& l) {
    const std::string folder = qv::test::ScratchFolder("userfunc", qvtest::OnDisk(l.logName));
    const std::string failing = folder + "/" + qvtest::OnDisk(l.logName) + ".so", checked = folder + "/KSTQ0.so";
    fs::copy_file(Lib("fault_crash"), failing);
    fs::copy_file(Lib("full"), checked);

    UserFunctionLibrary lib;
    ASSERT_TRUE(lib.Load(failing, UserFunctionCaller::kChannelDocument));
    double inputs[kUserFunctionInputs] = {}, outputs[kUserFunctionOutputs] = {};
    for (int call = 1; call <= 150; ++call) lib.userFunction(inputs, outputs);
    ASSERT_TRUE(lib.Failed());
    const QString failure = qv::QStr(lib.TakeFailureMessage());
    EXPECT_TRUE(failure.startsWith("The user function " + l.logName + ".so crashed")) << failure.toStdString();

    const std::string checker = folder + "/quorva-ufcheck";
    qv::SetUserFunctionChecker(checker);
    texts.clear();
    EXPECT_FALSE(lib.Load(checked, UserFunctionCaller::kChannelDocument));
    ASSERT_EQ(texts.size(), 1u);
    const QString refusal = qv::QStr(texts[0]);
    EXPECT_TRUE(refusal.contains(qv::QFileName(checker))) << refusal.toStdString();
    qv::SetUserFunctionChecker({});
  });
}

// Rows handed over in one exchange fail as they would one by one: the rows
// before the faulty one keep what the function made of them, that row and
// every later one hold no value, and the user is told once.
TEST_F(UserFunctionLibraryTest, AFunctionThatFailsInsideABatchKeepsTheRowsBeforeIt) {
  qv::SetUserFunctionHangLimit(2000);
  const char* libraries[] = {"fault_crash", "fault_exit", "fault_abort", "fault_hang"};
  constexpr int kRows = 300;
  for (const char* library : libraries) {
    ::setenv("UF_FAULT_AT", "150", 1);
    UserFunctionLibrary lib;
    ASSERT_TRUE(lib.Load(Lib(library), UserFunctionCaller::kChannelDocument)) << library;
    std::vector<double> in(kRows * kUserFunctionInputs, 0.0), out(in.size(), 0.0);
    for (int r = 0; r < kRows; ++r) in[static_cast<std::size_t>(r * kUserFunctionInputs + 1)] = r + 1;
    EXPECT_FALSE(lib.CallRows(in.data(), out.data(), kRows)) << library;
    for (int r = 0; r < kRows; ++r) {
      const double v = out[static_cast<std::size_t>(r * kUserFunctionInputs + 1)];
      if (r + 1 < 150)
        EXPECT_EQ(v, r + 1) << library << ", row " << r + 1;
      else
        EXPECT_TRUE(std::isnan(v)) << library << ", row " << r + 1;
    }
    EXPECT_TRUE(lib.Failed()) << library;
    EXPECT_NE(lib.TakeFailureMessage(), "") << library;
    EXPECT_EQ(lib.TakeFailureMessage(), "") << library << ": told once";
  }
}

// A batch takes as long as its rows: one whose rows together take longer
// than a call may is no hung function while the rows go on being done.
TEST_F(UserFunctionLibraryTest, ABatchLongerThanTheHangLimitIsNotTakenForAHang) {
  qv::SetUserFunctionHangLimit(1000);
  ::setenv("UF_SLOW_MS", "20", 1);
  UserFunctionLibrary lib;
  const bool loaded = lib.Load(Lib("fault_crash"), UserFunctionCaller::kChannelDocument);
  constexpr int kRows = 150;  // 3 s of rows
  std::vector<double> in(kRows * kUserFunctionInputs, 0.0), out(in.size(), 0.0);
  for (int r = 0; r < kRows; ++r) in[static_cast<std::size_t>(r * kUserFunctionInputs + 1)] = r + 1;
  const bool ran = loaded && lib.CallRows(in.data(), out.data(), kRows);
  ::unsetenv("UF_SLOW_MS");
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(ran) << lib.TakeFailureMessage();
  EXPECT_FALSE(lib.Failed());
  EXPECT_EQ(out[(kRows - 1) * kUserFunctionInputs + 1], kRows);
}

// A sonic function reads the caller's waveform buffers as they are at each
// call; handed none, it fails in its host and nowhere else.
TEST_F(UserFunctionLibraryTest, ASonicFunctionSeesTheCallersWaveformsOrFailsInItsHost) {
  std::vector<std::int16_t> w(4 * 64, 0);
  UserFunctionLibrary lib;
  ASSERT_TRUE(lib.Load(Lib("fault_waveform"), UserFunctionCaller::kSonicDocument));
  ASSERT_TRUE(lib.initWaveforms(w.data(), w.data() + 64, w.data() + 128, w.data() + 192, 64));
  double in[kUserFunctionInputs] = {}, out[kUserFunctionOutputs] = {};
  for (std::int16_t v : {1234, -77}) {
    w[10] = v;
    ASSERT_TRUE(lib.userFunction(in, out));
    EXPECT_EQ(out[0], v);
  }
  ASSERT_TRUE(lib.Load(Lib("fault_waveform"), UserFunctionCaller::kLasExport));
  ASSERT_TRUE(lib.initWaveforms(nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_FALSE(lib.userFunction(in, out));
  EXPECT_TRUE(std::isnan(out[0]));
  EXPECT_EQ(lib.TakeFailureMessage(),
            "The user function uf_fault_waveform.so crashed in UserFunction() (Segmentation fault).\nIts outputs hold "
            "no value from here on; everything else goes on as before.");
}

// A marker in channel k comes out as output k 26 records after it would have
// come out without a user function, with and without an output filter.
TEST_F(UserFunctionLibraryTest, AMarkerPassesTheLibraryWithTheOutputLag) {
  UserFunctionLibrary lib;
  ASSERT_TRUE(lib.Load(Lib("full"), UserFunctionCaller::kChannelDocument));
  constexpr int kMarker = 5, kRecords = 80;
  // Column k - 1 of the rows handed on for a marker of 9 in channel k.
  auto run = [](int k, const qv::ChannelProcessorSetup& s) {
    qv::ChannelProcessor p(s);
    std::vector<double> out;
    // The rows handed on before the channels' windows hold a record have no
    // reading (NaN); from the first reading on every row has one.
    bool read[12] = {};
    for (int r = 0; r < kRecords; ++r) {
      qv::TwelveChannelRecord rec;
      rec.mask = 0xFFF;
      for (float& v : rec.value) v = 0;
      if (r == kMarker) rec.value[k - 1] = 9;
      const auto row = p.ProcessTwelveChannel(rec, {});
      for (int c = 0; c < 12; ++c) {
        if (c == k - 1) continue;
        if (std::isnan(row[c])) {
          EXPECT_FALSE(read[c]) << "no reading after readings: record " << r << ", column " << c;
          continue;
        }
        read[c] = true;
        EXPECT_EQ(row[c], 0.0) << "record " << r << ", column " << c;
      }
      out.push_back(row[k - 1]);
    }
    return out;
  };
  for (int k : {1, 7, 12}) {
    qv::ChannelProcessorSetup s;
    s.channels = 12;
    s.logMode = qv::kLogModeUp;
    s.depthStep = 100;
    const std::vector<double> plain = run(k, s);
    const int handedOn = static_cast<int>(std::find(plain.begin(), plain.end(), 9.0) - plain.begin());
    ASSERT_LT(handedOn, kRecords - 30);
    for (bool filtered : {false, true}) {
      s.userFunction = lib.userFunction;
      s.outputFilters = {};
      if (filtered) s.outputFilters[static_cast<std::size_t>(k - 1)] = {1, 3};  // moving average of 3
      std::vector<double> expected(kRecords, 0.0);
      const int at = handedOn + 26;
      if (filtered) {
        expected[at - 1] = expected[at] = expected[at + 1] = 3.0;
      } else {
        expected[at] = 9.0;
      }
      EXPECT_EQ(run(k, s), expected) << "channel " << k << (filtered ? " filtered" : "");
    }
  }
}

TEST_F(UserFunctionLibraryTest, TheLibrarySeesSixteenInputsTheUnusedOnesZero) {
  qvtest::UserFunctionTrace trace(qv::test::TempDir("uf_sixteen") + "/trace");
  UserFunctionLibrary lib;
  ASSERT_TRUE(lib.Load(Lib("full"), UserFunctionCaller::kChannelDocument));
  qv::ChannelProcessorSetup s;
  s.channels = 6;
  s.logMode = qv::kLogModeTime;
  s.userFunction = lib.userFunction;
  qv::ChannelProcessor p(s);
  qv::SixChannelPacket packet;
  for (auto& c : packet.channel) c = 3;
  packet.rate = 50;
  p.ProcessSixChannel(packet, {4000, 777});
  const std::vector<double> in = trace.LastIn();
  ASSERT_EQ(in.size(), 16u);
  EXPECT_EQ(in[12], 777);
  EXPECT_EQ(in[13], 4000);
  for (int i : {6, 7, 8, 9, 10, 11, 14, 15}) EXPECT_EQ(in[static_cast<std::size_t>(i)], 0.0) << i;
}

// A library that would crash, hang or end the program on some inputs, or as
// it is loaded, or that exports its entry point as data, is refused before
// this process loads it, and the user is told what it did.
TEST_F(UserFunctionLibraryTest, ALibraryThatFailsItsCheckIsNeverLoaded) {
  qv::SetUserFunctionCheckLimit(3000);  // a sanitizer build on a loaded machine starts its checker slowly
  const std::string refused = "Could not load user process file!\n";
  struct Case {
    const char* library;
    std::string said;
  } cases[] = {
      {"bad_crash_on_one", "The library crashed in UserFunction() with every input 1."},
      {"bad_hang_on_negative", "The library did not return from UserFunction() with every input -1 within 3 s."},
      {"bad_exit_on_nan", "The library ended the program itself (exit) in UserFunction() with every input nan."},
      {"bad_data_entry", "The library exports UserFunction, but not as a function."},
      {"bad_crash_when_loaded", "The library crashed in loading the library."},
      {"bad_hang_when_loaded", "The library did not return from loading the library within 3 s."},
      {"bad_hang_in_init", "The library did not return from Init() within 3 s."},
      {"bad_exit0_in_init", "The library ended the program itself (exit) in Init()."},
      {"no_userfunction", "The library does not export the function UserFunction."},
  };
  for (const Case& c : cases) {
    shown.clear();
    texts.clear();
    UserFunctionLibrary lib;
    EXPECT_FALSE(lib.Load(Lib(c.library), UserFunctionCaller::kChannelDocument)) << c.library;
    EXPECT_FALSE(lib.Loaded()) << c.library;
    EXPECT_FALSE(UserFunctionLibraryInUse(Lib(c.library))) << c.library;
    EXPECT_EQ(texts, std::vector<std::string>{refused + c.said}) << c.library;
    EXPECT_EQ(shown, std::vector<unsigned>{32199}) << c.library;
    // The LAS export is refused the same library, silently.
    texts.clear();
    EXPECT_FALSE(lib.Load(Lib(c.library), UserFunctionCaller::kLasExport)) << c.library;
    EXPECT_EQ(lib.Error(), c.said) << c.library;
    EXPECT_TRUE(texts.empty()) << c.library;
  }
}

// The check calls each channel at the ends of the display range the
// function's INI gives it.
TEST_F(UserFunctionLibraryTest, TheCheckCallsTheChannelsAtTheirDisplayRanges) {
  namespace fs = std::filesystem;
  UserFunctionLibrary lib;
  EXPECT_TRUE(lib.Load(Lib("bad_crash_at_maximum"), UserFunctionCaller::kChannelDocument));  // no INI beside it
  lib.Unload();
  const std::string dir = qv::test::TempDir("uf_check_ranges");
  fs::copy_file(Lib("bad_crash_at_maximum"), dir + "/KSTQ0.so", fs::copy_options::overwrite_existing);
  std::ofstream(dir + "/KSTQ0.ini") << "[General]\r\nIdent=QUORVANTA\r\n\r\n"
                                    << "[Channel0]\r\nTitle=Gamma\r\nPhysicalCh=2\r\nRangeLeft=0\r\n"
                                    << "RangeRight=1234\r\n";
  texts.clear();
  EXPECT_FALSE(lib.Load(dir + "/KSTQ0.so", UserFunctionCaller::kChannelDocument));
  EXPECT_EQ(texts, std::vector<std::string>{"Could not load user process file!\nThe library crashed in UserFunction() "
                                            "with each channel at the maximum of its display range."});
}

// Each library is checked once per run: its verdict holds until the file changes.
TEST_F(UserFunctionLibraryTest, ALibraryIsCheckedOnceUntilItChanges) {
  namespace fs = std::filesystem;
  const std::string dir = qv::test::TempDir("uf_check_once");
  const std::string path = dir + "/KSTQ0.so";
  fs::copy_file(Lib("full"), path, fs::copy_options::overwrite_existing);
  UserFunctionLibrary lib;
  ASSERT_TRUE(lib.Load(path, UserFunctionCaller::kChannelDocument));
  lib.Unload();
  qv::SetUserFunctionChecker(dir + "/no-such-checker");
  EXPECT_TRUE(lib.Load(path, UserFunctionCaller::kChannelDocument)) << "checked again";
  lib.Unload();
  // A changed file is checked again (and, with no check program, refused).
  const timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 100, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
  texts.clear();
  EXPECT_FALSE(lib.Load(path, UserFunctionCaller::kChannelDocument));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("could not be checked"), std::string::npos) << texts[0];
}

// The output file OUTPUT holds the start of what the test function wrote,
// cut at the limit.
void ExpectTheStartCutAtTheLimit(const std::string& output) {
  ASSERT_TRUE(std::filesystem::exists(output));
  EXPECT_EQ(std::filesystem::file_size(output), qv::ufhost::kOutputLimit);
  std::ifstream kept(output);
  std::string first;
  std::getline(kept, first);
  EXPECT_EQ(first, "user function output");
}

// Whoever started the program may read its output streams: a function that
// writes to its standard output and error writes into a file of its own
// beside its library instead, which keeps the start of what it wrote, cut at
// the limit, and is made only once something is written.
TEST_F(UserFunctionLibraryTest, AFunctionsOutputGoesToAFileOfItsOwnCutAtTheLimit) {
  namespace fs = std::filesystem;
  const std::string dir = qv::test::TempDir("uf_output");
  const std::string path = dir + "/KSTQ0.so";
  const std::string output = dir + "/KSTQ0" + qv::ufhost::kOutputExt;
  fs::copy_file(Lib("fault_crash"), path, fs::copy_options::overwrite_existing);
  UserFunctionLibrary lib;
  ASSERT_TRUE(lib.Load(path, UserFunctionCaller::kChannelDocument));  // checked before it writes
  double in[16] = {}, out[16] = {};
  EXPECT_TRUE(lib.userFunction(in, out));
  lib.Unload();
  EXPECT_FALSE(fs::exists(output)) << "nothing written, no file";

  const std::string streams = dir + "/streams";
  const int capture = ::open(streams.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(capture, 0);
  std::fflush(stdout);
  std::fflush(stderr);
  const int savedOut = ::dup(STDOUT_FILENO), savedErr = ::dup(STDERR_FILENO);
  ::dup2(capture, STDOUT_FILENO);
  ::dup2(capture, STDERR_FILENO);
  ::setenv("UF_SPEW_BYTES", std::to_string(4 << 20).c_str(), 1);
  const bool loaded = lib.Load(path, UserFunctionCaller::kChannelDocument);
  int calls = 0;
  for (int i = 0; i < 4; ++i) calls += lib.userFunction(in, out) ? 1 : 0;
  lib.Unload();
  ::unsetenv("UF_SPEW_BYTES");
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(savedOut, STDOUT_FILENO);
  ::dup2(savedErr, STDERR_FILENO);
  ::close(savedOut);
  ::close(savedErr);
  ::close(capture);

  EXPECT_TRUE(loaded);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(fs::file_size(streams), 0u) << "the program's own streams";
  ExpectTheStartCutAtTheLimit(output);
}

// The check runs the library as the host does, and what the library writes
// there is cut as the host cuts it: into the library's own output file, at
// the limit, however much the library writes, and the verdict still holds.
TEST_F(UserFunctionLibraryTest, TheChecksOutputIsCutAsTheHostsIs) {
  namespace fs = std::filesystem;
  const std::string dir = qv::test::TempDir("uf_check_output");
  const std::string path = dir + "/KSTQ0.so";
  fs::copy_file(Lib("fault_crash"), path, fs::copy_options::overwrite_existing);
  ::setenv("UF_SPEW_BYTES", std::to_string(4 << 20).c_str(), 1);
  const qv::UserFunctionVerdict verdict = qv::CheckUserFunctionLibrary(path);
  EXPECT_TRUE(verdict.passed) << verdict.what;
  ExpectTheStartCutAtTheLimit(dir + "/KSTQ0" + qv::ufhost::kOutputExt);
}

// A library whose folder takes no file (read-only, met as an ordinary user)
// writes into one file of its own in the temporary folder, made anew at each
// start of it: after two hosts, one file there, another than the first
// host's, holding the start of what the second host's library wrote.
TEST_F(UserFunctionLibraryTest, AReadOnlyFoldersLibraryKeepsOneOutputFileInTheTemporaryFolder) {
  namespace fs = std::filesystem;
  const std::string dir = qv::test::TempDir("uf_output_read_only");
  const std::string folder = dir + "/Userfunction";
  const std::string tmp = dir + "/tmp";
  fs::create_directories(folder);
  fs::create_directories(tmp);
  const std::string path = folder + "/KSTQ0.so";
  fs::copy_file(Lib("fault_crash"), path, fs::copy_options::overwrite_existing);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(tmp.c_str(), 0777), 0);
  const auto result = qv::test::AsUnprivileged(
      [&] { return ::access(path.c_str(), R_OK) == 0 && ::access(folder.c_str(), W_OK) != 0; },
      [&] {
        ::setenv("TMPDIR", tmp.c_str(), 1);
        // More than the pipe holds and the limit: each call returns once the
        // file holds all it keeps.
        ::setenv("UF_SPEW_BYTES", std::to_string(4 << 20).c_str(), 1);
        std::vector<std::string> names;
        std::vector<ino_t> files;
        for (int run = 0; run < 2; ++run) {
          UserFunctionLibrary lib;
          double in[16] = {}, out[16] = {};
          if (!lib.Load(path, UserFunctionCaller::kChannelDocument) || !lib.userFunction(in, out)) return false;
          lib.Unload();
          int count = 0;
          for (const auto& entry : fs::directory_iterator(tmp)) {
            struct stat st {};
            if (::stat(entry.path().c_str(), &st) != 0 || st.st_size != static_cast<off_t>(qv::ufhost::kOutputLimit))
              return false;
            names.push_back(entry.path().filename().string());
            files.push_back(st.st_ino);
            ++count;
          }
          if (count != 1 || fs::exists(folder + "/KSTQ0" + qv::ufhost::kOutputExt)) return false;
        }
        return names[0] == names[1] && files[0] != files[1] && names[1].rfind("quorva-ufhost-KSTQ0-", 0) == 0 &&
               names[1].ends_with(qv::ufhost::kOutputExt);
      });
  ::chmod(folder.c_str(), 0755);
  if (result == qv::test::UnprivilegedResult::kNotPossible) GTEST_SKIP() << "no ordinary user to run it as";
  EXPECT_EQ(result, qv::test::UnprivilegedResult::kPassed)
      << "the temporary folder held other than one output file of the library's, made anew at each start";
}

}  // namespace
