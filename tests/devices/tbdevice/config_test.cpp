/*
 * Tests the tbdevice library's configuration exports against the fixture's simulated unit. It
 * covers each call's request code and payload bytes, read-backs into the caller's blocks, and
 * refusal of values that do not fit. It also covers the rules for switching logging modes, tool
 * start-up and the adapter file, the launch of the waveform program, blocks rewritten in place,
 * and the files the first configuration reads. Most tests call BringUp first and ClearJournal
 * before the step under test. They then inspect Sent(), whose entries carry the request code, the
 * direction and the data bytes.
 */
#include <chrono>
#include <thread>

#include "fixture.h"
#include "platform/text/msgbox.h"

using Bytes = std::vector<uint8_t>;

// What each export puts on the wire: its request code and data bytes.
TEST_F(TbdeviceTest, WirePayloadOfEveryCommand) {
  BringUp();
  struct Case {
    const char* name;
    std::function<uint32_t()> call;
    uint8_t code;
    Bytes data;
  } cases[] = {
      {"SetCableIface rate code",
       [] {
         // The block's fields are rate, threshold, cable type, pulse width, drive and gain, but
         // the wire order is threshold, cable type, drive, gain, pulse width, then the rate as 24
         // bits low byte first. Rate code 7 goes out as 0x015CC6 = 89286 bit/s.
         CableInterfaceBlock b{7, 64, 3, 25, 64, 70};
         return SetCableIface(&b);
       },
       0x44,
       {64, 3, 64, 70, 25, 0xC6, 0x5C, 0x01}},
      {"SetCableIface rate in bit/s",
       [] {
         // A rate above the code range is sent as given: 100000 = 0x0186A0, hence A0 86 01.
         CableInterfaceBlock b{100000, 1, 2, 5, 0x80, 127};
         return SetCableIface(&b);
       },
       0x44,
       {1, 2, 0x80, 127, 5, 0xA0, 0x86, 0x01}},
      {"SetLoggingMode on",
       [] {
         // The 1000 goes out as E8 03, low byte first; switching off sends standard and tool as 0
         // but keeps that value.
         LoggingModeBlock b{2, 1, 1000, 14, 0};
         return SetLoggingMode(&b);
       },
       0x40,
       {2, 1, 0xE8, 0x03, 63, 0, 14}},
      {"SetLoggingMode off",
       [] {
         LoggingModeBlock b{2, 0, 1000, 0, 0};
         return SetLoggingMode(&b);
       },
       0x40,
       {0, 0, 0xE8, 0x03, 63, 0, 0}},
      {"SetSampleInterval", [] { return SetSampleInterval(32000); }, 0x41, {0x00, 0x7D}},
      {"SetSampleInterval over 32767", [] { return SetSampleInterval(65535); }, 0x41, {0xFF, 0xFF}},
      {"SetSondePower",
       [] {
         // Each field is sent as 16 bits, low byte first: 300 = 0x012C gives 2C 01.
         SondePowerBlock b{120, 300, 165};
         return SetSondePower(&b);
       },
       0x43,
       {120, 0, 0x2C, 0x01, 165, 0}},
      {"SendSondeCommand",
       [] {
         // The negative value -2 goes out as its 16-bit two's complement, FE FF.
         SondeCommandBlock b{105, -2, 7};
         return SendSondeCommand(&b);
       },
       0x47,
       {105, 0, 0xFE, 0xFF, 7, 0}},
      {"SetWinch",
       [] {
         WinchControlBlock b{3, 9};
         return SetWinch(&b);
       },
       0x48,
       {3, 9}},
      {"Send_Winch", [] { return Send_Winch(48); }, 0x4E, {48}},
      {"Set_Depth", [] { return Set_Depth(-1500); }, 0x4B, {0x24, 0xFA, 0xFF, 0xFF}},
      {"SendConfig",
       [] {
         // Each signed byte is sent as its two's complement, so -1 becomes FF.
         SonicConfigBlock b{16, {1, 2, 3}, {-1, 0, 5}};
         return SendConfig(&b);
       },
       0x53,
       {16, 1, 2, 3, 0xFF, 0, 5}},
      {"Status_watchdog", [] { return Status_watchdog(); }, 0x4D, {}},
      {"InitialiseLumbracoder",
       [] {
         // The depth unit code is scaled by 1.6 before it is sent, so 10 becomes 16.
         UnitConfigBlock b{1, 1, 10, 2};
         return InitialiseLumbracoder(&b);
       },
       0x42,
       {1, 1, 16, 2, 4}},
  };
  // Every export must put exactly one outgoing request on the wire and return 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unit->ClearJournal();
    EXPECT_EQ(c.call(), 0u);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, c.code);
    EXPECT_FALSE(sent[0].in);
    EXPECT_EQ(sent[0].data, c.data);
  }
  // An empty list means the simulated unit accepted every payload above.
  EXPECT_TRUE(unit->ProtocolErrors().empty());
}

TEST_F(TbdeviceTest, ReadBacksFillTheCallersBlocks) {
  BringUp();
  CableInterfaceBlock cable{5, 64, 3, 25, 0xF0, 70};
  ASSERT_EQ(SetCableIface(&cable), 0u);
  CableInterfaceBlock back{};
  ASSERT_EQ(GetCableIface(&back), 0u);
  // Rate code 5 is read back as 69444 bit/s.
  EXPECT_EQ(back.bitRate, 69444) << "the rate comes back in bit/s, not as its code";
  EXPECT_EQ(back.threshold, 64);
  EXPECT_EQ(back.cableType, 3);
  EXPECT_EQ(back.pulseWidth, 25);
  EXPECT_EQ(back.drive, 0xF0);
  EXPECT_EQ(back.gain, 70);

  qv::sim::UnitState st = unit->State();
  // Identity bytes are paired low byte first into words: word1 = bytes 5 and 6 (0x0605), word2 =
  // bytes 1 and 2, word3 = bytes 7 and 8, word4 = bytes 3 and 4.
  st.identity = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  st.absDepth = -123456;
  unit->SetState(st);
  UnitIdentityBlock id{9, 9, 9, 9, 9};
  ASSERT_EQ(IdentifyLumbracoder(&id), 0u);
  EXPECT_EQ(id.zero, 0);
  EXPECT_EQ(id.word1, 0x0605);
  EXPECT_EQ(id.word2, 0x0201);
  EXPECT_EQ(id.word3, 0x0807);
  EXPECT_EQ(id.word4, 0x0403);
  int abs = 0;
  ASSERT_EQ(GetAbsDepth(&abs), 0u);
  EXPECT_EQ(abs, -123456);
}

// Values that do not fit their field on the wire are refused, not wrapped,
// and nothing reaches the unit.
TEST_F(TbdeviceTest, ValuesThatDoNotFitAreRefused) {
  BringUp();
  struct Case {
    const char* name;
    std::function<uint32_t()> call;
  } cases[] = {
      {"interval over 65535", [] { return SetSampleInterval(65536); }},
      {"negative interval", [] { return SetSampleInterval(-1); }},
      {"threshold over 255",
       [] {
         CableInterfaceBlock b{0, 256, 1, 25, 0, 0};
         return SetCableIface(&b);
       }},
      {"cable type over 255",
       [] {
         CableInterfaceBlock b{0, 64, 300, 25, 0, 0};
         return SetCableIface(&b);
       }},
      {"pulse width over 255",
       [] {
         CableInterfaceBlock b{0, 64, 1, 500, 0, 0};
         return SetCableIface(&b);
       }},
      {"bit rate over 24 bits",
       [] {
         // 0x1000000 needs 25 bits, one more than the three rate bytes hold.
         CableInterfaceBlock b{0x1000000, 64, 1, 25, 0, 0};
         return SetCableIface(&b);
       }},
      {"negative bit rate",
       [] {
         CableInterfaceBlock b{-5, 64, 1, 25, 0, 0};
         return SetCableIface(&b);
       }},
      {"winch value over 255", [] { return Send_Winch(256); }},
      {"depth unit code scaling past a byte",
       [] {
         // 200 x 1.6 = 320, which is past a byte once scaled.
         UnitConfigBlock b{1, 0, 200, 1};
         return InitialiseLumbracoder(&b);
       }},
      {"communication standard outside the table",
       [] {
         LoggingModeBlock b{30, 1, 1000, 14, 0};
         return SetLoggingMode(&b);
       }},
      {"null block", [] { return SetWinch(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unit->ClearJournal();
    // Each refusal must return TB_STATUS_BAD_PARAMETER with an empty journal, so nothing partial
    // reaches the unit.
    EXPECT_EQ(c.call(), static_cast<uint32_t>(TB_STATUS_BAD_PARAMETER));
    EXPECT_TRUE(Sent().empty());
  }
}

TEST_F(TbdeviceTest, LoggingModeSwitching) {
  BringUp();
  LoggingModeBlock six{2, 1, 1000, 14, 0};
  ASSERT_EQ(SetLoggingMode(&six), 0u);
  unit->ClearJournal();
  LoggingModeBlock other{10, 8, 150, 10, 0};
  EXPECT_EQ(SetLoggingMode(&other), 0u);
  EXPECT_TRUE(Sent().empty()) << "on while on sends nothing";
  // The mode word is the tool type in the high byte and the standard in the low byte: tool 1,
  // standard 2 gives 0x102, and tool 8, standard 26 gives 0x81A.
  EXPECT_EQ(tbdev::State().modeWord, 0x102) << "and keeps the old mode";

  LoggingModeBlock off{};
  ASSERT_EQ(SetLoggingMode(&off), 0u);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(SetLoggingMode(&off), 0u);
  EXPECT_EQ(Sent().size(), 1u) << "off while off sends nothing";

  // The speed mode of the twelve-channel tool is announced to the unit as
  // standard 1, tool 9; the caller's block and the library keep 0x81A, so the
  // same block switches the same mode on every time.
  LoggingModeBlock speed{26, 8, 150, 10, 0};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    unit->ClearJournal();
    ASSERT_EQ(SetLoggingMode(&speed), 0u);
    EXPECT_EQ(speed.comStd, 26);
    EXPECT_EQ(speed.toolType, 8);
    EXPECT_EQ(tbdev::State().modeWord, 0x81A);
    EXPECT_EQ(Sent().at(0).data, (Bytes{1, 9, 150, 0, 15, 0, 10}));
    // Switching off at the end of each round keeps the next round from being an ignored
    // on-while-on call.
    SetLoggingMode(&off);
  }

  // A switch the unit did not take is reported, and a repeat sends it again.
  Faults([](qv::sim::Faults& f) { f.failControl = 3; });
  EXPECT_EQ(SetLoggingMode(&six), static_cast<uint32_t>(TB_STATUS_REQUEST_FAILED));
  AnalogStatusBlock a{};
  EXPECT_EQ(GetAnalogStatus(&a), static_cast<uint32_t>(TB_STATUS_REQUEST_FAILED));
  unit->ClearJournal();
  EXPECT_EQ(SetLoggingMode(&six), 0u);
  EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(TbdeviceTest, ToolStartUpAndAdapterCommands) {
  BringUp();
  // Full-wave start-up: three start commands after the mode.
  LoggingModeBlock fws{3, 4, 1000, 11, 0};
  ASSERT_EQ(SetLoggingMode(&fws), 0u);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 4u);
  // sent[0] is the mode request and sent[1..3] are the start commands, each command 105 with two
  // values of 255 as 16-bit fields.
  for (int i = 1; i < 4; ++i) EXPECT_EQ(sent[i].data, (Bytes{105, 0, 255, 0, 255, 0}));
  LoggingModeBlock off{};
  SetLoggingMode(&off);

  // An adapter mode without ADAPTER.TXT creates it and sends nothing more.
  unit->ClearJournal();
  LoggingModeBlock adapter{20, 4, 1000, 11, 0};
  ASSERT_EQ(SetLoggingMode(&adapter), 0u);
  EXPECT_EQ(Sent().size(), 1u);
  // With no file, defaults are written and only the mode request goes out.
  EXPECT_EQ(ReadText("ADAPTER.TXT"), "64 64 64 64 0 0");
  SetLoggingMode(&off);

  // With the file, its six values go out as sonde commands.
  fs::remove(folder / "ADAPTER.TXT");
  WriteText("adapter.txt", "1 2 3 4 5 300");
  unit->ClearJournal();
  ASSERT_EQ(SetLoggingMode(&adapter), 0u);
  sent = Sent();
  ASSERT_EQ(sent.size(), 6u) << "the value that does not fit a byte is not sent";
  // Each value i becomes command i with value i, both as 16-bit fields; the sixth value, 300, is
  // dropped.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(sent[i].data, (Bytes{uint8_t(i), 0, uint8_t(i), 0, 0, 0}));

  // A sonde command in an adapter mode is kept in the file.
  SondeCommandBlock cmd{3, 77, 0};
  // The command number 3 picks the third value in the file, which becomes 77 instead of a request
  // to the unit.
  ASSERT_EQ(SendSondeCommand(&cmd), 0u);
  EXPECT_EQ(ReadText("adapter.txt"), "1 2 77 4 5 300");
}

TEST_F(TbdeviceTest, SondeCommandsInCountedModesAndTheWaveProgram) {
  BringUp();
  LoggingModeBlock twelve{10, 8, 150, 10, 0};
  ASSERT_EQ(SetLoggingMode(&twelve), 0u);
  unit->ClearJournal();
  SondeCommandBlock cmd{33, 1, 0};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SendSondeCommand(&cmd), 0u);
  // In standard 10 with tool 8, three calls put one request on the wire.
  EXPECT_EQ(Sent().size(), 1u) << "only every third call reaches the unit";
  LoggingModeBlock off{};
  SetLoggingMode(&off);

  // Command 106 in the full-wave mode starts the waveform program once.
  WriteText("WAVPR001.EXE", "#!/bin/sh\necho \"$@\" >> started.txt\n");
  // The script appends its arguments to started.txt, and owner_all makes it executable.
  fs::permissions(folder / "WAVPR001.EXE", fs::perms::owner_all);
  LoggingModeBlock fws{2, 4, 1000, 11, 0};
  ASSERT_EQ(SetLoggingMode(&fws), 0u);
  unit->ClearJournal();
  SondeCommandBlock start{106, 0, 0};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SendSondeCommand(&start), 0u);
  EXPECT_TRUE(Sent().empty()) << "command 106 does not go to the unit";
  EXPECT_EQ(tbdev::SharedBlock()->spawned, 1);
  WaitForLine("started.txt");
  EXPECT_EQ(ReadText("started.txt"), "two\n");
  for (int i = 0; i < 3; ++i) SendSondeCommand(&start);
  // The pause gives a second launch time to write to the file before the file is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(ReadText("started.txt"), "two\n") << "a running program is not started twice";
  EXPECT_TRUE(Sent().empty());
}

// A waveform program that does not start is reported and stays unstarted, so
// the next command 106 starts it once it can.
TEST_F(TbdeviceTest, FailedStartOfTheWaveProgramIsReportedAndRetried) {
  BringUp();
  WriteText("WAVPR001.EXE", "not a program");  // present but not executable
  LoggingModeBlock fws{2, 4, 1000, 11, 0};
  ASSERT_EQ(SetLoggingMode(&fws), 0u);
  SondeCommandBlock start{106, 0, 0};
  EXPECT_EQ(SendSondeCommand(&start), 0u);
  EXPECT_EQ(SendSondeCommand(&start), 0u);
  // Only the third call reports the failure; the first two return 0 as in the successful case.
  EXPECT_EQ(SendSondeCommand(&start), static_cast<uint32_t>(TB_STATUS_REQUEST_FAILED))
      << "the failed start is reported";
  EXPECT_EQ(tbdev::SharedBlock()->spawned, 0);

  WriteText("WAVPR001.EXE", "#!/bin/sh\necho \"$@\" >> started.txt\n");
  fs::permissions(folder / "WAVPR001.EXE", fs::perms::owner_all);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SendSondeCommand(&start), 0u);
  // The count stays 0 after the failure, so the next round of three calls launches it.
  EXPECT_EQ(tbdev::SharedBlock()->spawned, 1) << "started on the next try";
  WaitForLine("started.txt");
  EXPECT_EQ(ReadText("started.txt"), "two\n");
}

TEST_F(TbdeviceTest, CallerBlocksRewrittenInPlace) {
  BringUp();
  UnitConfigBlock cfg{1, 0, 50, 2};
  ASSERT_EQ(InitialiseLumbracoder(&cfg), 0u);
  // The block itself is rewritten: 50 x 1.6 = 80. A second call therefore sends 80 x 1.6 = 128.
  EXPECT_EQ(cfg.depthUnitCode, 80);
  ASSERT_EQ(InitialiseLumbracoder(&cfg), 0u);
  EXPECT_EQ(Sent().back().data[2], 128) << "a block not refilled is scaled again";

  WinchControlBlock w{3, 0};
  ASSERT_EQ(SetWinch(&w), 0u);
  // A speed of 0 is rewritten to 1 in the caller's block and on the wire.
  EXPECT_EQ(w.speed, 1);
  EXPECT_EQ(Sent().back().data, (Bytes{3, 1}));

  LoggingModeBlock sonic{27, 10, 20, 10, 0};
  ASSERT_EQ(SetLoggingMode(&sonic), 0u);
  unit->ClearJournal();
  SonicConfigBlock cfgSonic{16, {1, 2, 3}, {4, 5, 6}};
  ASSERT_EQ(SendConfig(&cfgSonic), 0u);
  EXPECT_EQ(Sent().at(0).data.at(0), 0x13);
}

TEST_F(TbdeviceTest, FirstConfigurationReadsTheProgramFolder) {
  // TENSION.TXT gives offset 100 and scale 0.5, so raw 333 reads (333 - 100) x 0.5 = 116.5,
  // truncated to 116.
  WriteText("TENSION.TXT", "100 0.5");
  WriteText("debug_lumbracoder", "");
  WriteText("WAVPR001.EXE", "");
  WriteText("NEVA_THRM", "");
  std::vector<std::string> calls;
  auto t = std::make_shared<tbdev::ThermoLogger>();
  t->open = [&](int16_t port) {
    calls.push_back("open " + std::to_string(port));
    // Only port 1 opens, so the expected calls try 2, then 1, set 1 up, and end with close 2.
    return port == 1 ? 1 : 0;
  };
  t->close = [&](int16_t port) { calls.push_back("close " + std::to_string(port)); };
  t->setResolution = [&](int16_t port, int16_t bits) {
    calls.push_back("resolution " + std::to_string(port) + " " + std::to_string(bits));
    return 1;
  };
  t->setChannel = [&](int16_t port, int16_t ch, char type, int16_t factor, int16_t offset, int16_t gain) {
    calls.push_back("channel " + std::to_string(port) + " " + std::to_string(ch) + " " + type + " " +
                    std::to_string(factor) + " " + std::to_string(offset) + " " + std::to_string(gain));
    return 1;
  };
  t->getTemp = [](long*, int16_t, int16_t, int16_t) { return 0; };
  tbdev::SetThermoLogger(t);
  std::vector<std::string> boxes;
  // The handler records each box and answers IDOK so no dialog waits; the previous handler is
  // restored after BringUp.
  auto old = qv::SetMessageBoxHandler([&](const qv::MessageBoxRequest& r) {
    boxes.push_back(r.text + "|" + r.caption);
    return qv::IDOK;
  });

  BringUp();
  qv::SetMessageBoxHandler(old);
  EXPECT_EQ(boxes, std::vector<std::string>{"ENTERING DEBUG MODE|"});
  EXPECT_EQ(unit->State().sendWinch, (Bytes{255, 48}));
  std::vector<std::string> expected = {"open 2", "open 1", "resolution 1 13"};
  for (int ch = 1; ch <= 8; ++ch) expected.push_back("channel 1 " + std::to_string(ch) + " K 10 0 0");
  expected.push_back("close 2");
  EXPECT_EQ(calls, expected);
  EXPECT_TRUE(tbdev::State().thermoPresent);

  const SharedSonicBlock* b = tbdev::SharedBlock();
  EXPECT_EQ(b->nearLongWindow, 200);
  EXPECT_EQ(b->nearShortWindow, 25);
  EXPECT_FLOAT_EQ(b->nearThreshold, 2.0f);
  EXPECT_EQ(b->farLongWindow, 400);
  EXPECT_EQ(b->farShortWindow, 10);
  EXPECT_FLOAT_EQ(b->farThreshold, 2.5f);
  EXPECT_FLOAT_EQ(b->spacingFactor, 1.0f);

  // Tension is reported as (raw - offset) x scale, truncated toward zero.
  qv::sim::UnitState st = unit->State();
  st.rawTension = 333;
  unit->SetState(st);
  // The bufferless read returns NO_DATA; it is made before GetAnalogStatus, after the raw tension
  // is changed.
  ASSERT_EQ(tbdev::ReadStatusAndData(nullptr, nullptr, 0), static_cast<uint32_t>(TB_STATUS_NO_DATA));
  AnalogStatusBlock a{};
  GetAnalogStatus(&a);
  EXPECT_EQ(a.tension, 116);

  // The winch start and the one-time work happen once.
  UnitConfigBlock cfg{1, 0, 50, 2};
  ASSERT_EQ(InitialiseLumbracoder(&cfg), 0u);
  // A second configuration neither sends the winch start again nor shows the debug box again.
  EXPECT_EQ(unit->State().sendWinch.size(), 2u);
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(TbdeviceTest, SondePowerWaitsForTheConfiguredUnit) {
  // Only the link is open here and the unit is not configured, so the power call returns 0 but
  // sends nothing.
  ASSERT_EQ(InitialisePCMLink(), TB_STATUS_LINK_OPEN);
  unit->ClearJournal();
  SondePowerBlock zero{};
  EXPECT_EQ(SetSondePower(&zero), 0u);
  EXPECT_TRUE(Sent().empty());
}
