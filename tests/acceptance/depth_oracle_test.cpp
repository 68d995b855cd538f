// The depth check itself, on outputs made here of what a sensor recorded:
// it reads each move of an output wherever in its search the move lies, on
// any scale the output draws on, and calls a featureless channel so.
#include "tests/acceptance/depth_oracle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qvtest {
namespace {

// A six-channel log recorded down from 26 m to 37.5 m a centimetre a record.
RecordedChannel SixChannel(const char* title, int hold = 0, int measuredAt = -1, int32_t step = 1) {
  const auto models = qv::sim::SondeChannels(1, 1);
  std::size_t word = 0;
  while (word < models.size() && std::string(models[word].shortTitle) != title) ++word;
  return RecordedChannel(models, word, 1, 1, 2600, 3750, step, false, hold, measuredAt);
}

// What an output shows of CHANNEL when it lies MOVE metres deeper: each
// reading DRAW transforms, every second centimetre.
template <typename Draw>
DepthSamples Output(const RecordedChannel& channel, double move, Draw draw) {
  DepthSamples out;
  for (const auto& [depth, value] : channel.Readings(channel.Top(), channel.Bottom()))
    if (std::lround(depth * 100) % 2 == 0) out.emplace_back(depth + move, draw(value));
  return out;
}

TEST(DepthCheck, ReadsEveryMoveOfAnOutputOnAnyScale) {
  struct Case {
    const char* title;
    double move;
    double (*draw)(double);
  };
  const Case cases[] = {
      {"GAM", 0, [](double v) { return v; }},
      {"GAM", 0.1, [](double v) { return v; }},
      {"GAM", -0.1, [](double v) { return 3 * v + 7; }},          // pixels of a track
      {"SPR", 2.5, [](double v) { return 40 * std::log10(v); }},  // a logarithmic track
      {"SP", -2.5, [](double v) { return std::round(v); }},       // a coarse paper
      {"N64", 4.8, [](double v) { return v; }},                   // near the end of the search
  };
  for (const Case& c : cases) {
    const RecordedChannel channel = SixChannel(c.title);
    const DepthFit fit = FitDepth(Output(channel, c.move, c.draw), channel);
    EXPECT_TRUE(fit.checkable) << c.title << ": " << fit.why;
    EXPECT_NEAR(fit.shift, c.move, 0.011) << c.title << " moved " << c.move;
  }
}

TEST(DepthCheck, ReadsTheMoveOfAReadingHeldThroughAFiring) {
  // A waveform sonde's curve words come with the near half of each firing
  // of 20 records: the far half holds the last near reading. A word the log
  // measures itself on one record of a firing of 10 (a gate search) holds
  // through the whole firing, a metre of log at 10 cm a record.
  struct Case {
    int hold, measuredAt, phase;
    int32_t step;  // counts a record
    double move;
  };
  const Case cases[] = {
      {20, -1, 7, 1, 0.0}, {20, -1, 7, 1, 0.05}, {20, -1, 7, 1, -0.1}, {10, 6, 3, 1, 0.0},  {10, 6, 3, 1, 0.05},
      {10, 1, 0, 5, 0.0},  {10, 6, 4, 5, 0.25},  {10, 6, 4, 5, -0.1},  {10, 6, 9, 10, 0.0}, {10, 1, 2, 10, -0.3},
  };
  for (const Case& c : cases) {
    const RecordedChannel held = SixChannel("GAM", c.hold, c.measuredAt, c.step);
    DepthSamples out;
    for (const auto& [depth, value] : held.Readings(held.Top(), held.Bottom(), c.phase))
      out.emplace_back(depth + c.move, value);
    EXPECT_NEAR(FitDepth(out, held).shift, c.move, 0.011 * c.step)
        << "held " << c.hold << " from " << c.measuredAt << ", " << c.step << " cm a record, moved " << c.move;
  }
}

TEST(DepthCheck, ReadsAReadingHeldThroughAFiringByTheLogsOwnPhase) {
  // A full-wave log recorded up from 64.5 m, 5 cm a record, across the
  // shale-sand boundary at 59 m: its travel times ramp over the receivers'
  // spacing and change only every second or fourth record, and the far half
  // of each firing of 20 records holds the last near pick. Drawn as four
  // lines a record, half a record off, such a curve fits a firing's phase
  // one record on and a record further just as well: the log's own phase
  // (the segment its first record is) leaves the move alone to be read.
  const auto models = qv::sim::SondeChannels(1, 4);
  for (const char* title : {"TTN", "TTF"}) {
    std::size_t word = 0;
    while (word < models.size() && std::string(models[word].shortTitle) != title) ++word;
    ASSERT_LT(word, models.size());
    RecordedChannel pick(models, word, 1, 4, 6450, 5600, -5, false, 20);
    constexpr int kPhase = 3;
    pick.SetPhase(kPhase);
    for (const double move : {-0.025, -0.02, 0.025, 0.03}) {
      DepthSamples out;
      for (const auto& [depth, value] : pick.Readings(pick.Top(), pick.Bottom(), kPhase))
        for (int line = 0; line < 4; ++line) out.emplace_back(depth + move + (line - 1.5) * 0.0127, value);
      EXPECT_NEAR(FitDepth(out, pick, 5.0, false).shift, move, 0.0127) << title << " moved " << move;
    }
  }
}

TEST(DepthCheck, FitsAChannelOnLinearTracksAsItIs) {
  // A cement-bond log recorded down from 6.5 m, 5 cm a record: its bond
  // index as the log wrote it, each far-gate peak held through its firing
  // of 10 records (the first at 6.75 m). In free pipe the low readings carry
  // the gate's noise, which on a logarithmic scale outweighs the bond's ramp
  // over 10 to 12.5 m: read so, the curve seemed 0.4 m too deep.
  const auto models = qv::sim::SondeChannels(1, 5);
  std::size_t word = 0;
  while (word < models.size() && std::string(models[word].shortTitle) != "BI") ++word;
  ASSERT_LT(word, models.size());
  const RecordedChannel bond(models, word, 1, 5, 650, 1740, 5, false, 10, 6);
  const double firings[] = {0.09, 0.07, 0.02, 0.0,  0.13, 0.11, 0.07, 0.07, 0.24,
                            0.63, 0.85, 0.93, 0.96, 0.93, 0.91, 1.0,  1.0,  1.0};
  DepthSamples out;
  for (int record = 0; record < 10 * static_cast<int>(std::size(firings)); ++record)
    out.emplace_back(6.75 + 0.05 * record, firings[record / 10]);
  const DepthFit fit = FitDepth(out, bond, 5.0, false);
  EXPECT_NEAR(fit.shift, 0, 0.0627) << "correlation " << fit.match;
}

// A cement-bond log recorded down from 6.5 m to 17.4 m, STEP counts a
// record: the gate word TITLE, measured on the record of each firing of 10
// that carries its gate's end (the far gate's on the seventh).
RecordedChannel CementBond(const char* title, int32_t step) {
  const auto models = qv::sim::SondeChannels(1, 5);
  std::size_t word = 0;
  while (word < models.size() && std::string(models[word].shortTitle) != title) ++word;
  return RecordedChannel(models, word, 1, 5, 650, 1740, step, false, 10, word >= 4 ? 6 : 1);
}

// Noise as a gate search picks it from a waveform: a value of a few, by record.
double Noise(long long record, double spread) {
  return spread * (static_cast<double>((record * 2654435761LL) % 8) / 3.5 - 1);
}

TEST(DepthCheck, LeavesOutWhatAReceiverPickedFromNoise) {
  // The far receiver's gate time is the pipe's, 344 us, wherever its arrival
  // rises clear of the noise; in bonded pipe it is a sample of noise. The
  // noiseless model steps there (344, 340, then the gate's start): lined up
  // with the noise, an output read some tenths of a metre off.
  RecordedChannel time = CementBond("TT5", 1);
  DepthSamples out;
  long long record = 0;
  for (const auto& [depth, value] : time.Readings(time.Top(), time.Bottom(), 0)) {
    const bool heard = qv::sim::CementBondGatePeak(qv::sim::DefaultWell(), depth, true) > 2 * qv::sim::kWaveNoise;
    out.emplace_back(depth, heard ? value : 330 + Noise(record++ / 10, 14));
  }
  EXPECT_TRUE(FitDepth(out, time).checkable) << "the noise read as a feature";
  time.ExcludeWhere([](double metres) {
    return qv::sim::CementBondGatePeak(qv::sim::DefaultWell(), metres, true) <= 2 * qv::sim::kWaveNoise;
  });
  const DepthFit fit = FitDepth(out, time);
  EXPECT_FALSE(fit.checkable);
  EXPECT_EQ(fit.why, "flat");
}

TEST(DepthCheck, CallsAChannelWithoutFeatureNotCheckable) {
  // The temperature grows evenly with depth: any shift fits it.
  const RecordedChannel temperature = SixChannel("TEMP");
  const DepthFit fit = FitDepth(Output(temperature, 1.0, [](double v) { return v; }), temperature);
  EXPECT_FALSE(fit.checkable);
  EXPECT_EQ(fit.why, "a straight ramp");
}

TEST(DepthCheck, AnEmptyOutputFails) {
  const RecordedChannel gamma = SixChannel("GAM");
  const DepthFit fit = FitDepth({}, gamma);
  EXPECT_TRUE(fit.checkable);
  EXPECT_TRUE(std::isnan(fit.shift));
}

// A channel read every centimetre from 26 m to 37.5 m, as an output holds it.
DepthSamples EveryCentimetre(double from, double to) {
  DepthSamples out;
  for (long cm = std::lround(from * 100); cm <= std::lround(to * 100); ++cm) out.emplace_back(cm / 100.0, 1.0 + cm % 7);
  return out;
}

TEST(CoverageCheck, SeesEveryMissingStretchAndEveryInventedReading) {
  const Coverage down{.top = 26.0, .bottom = 37.5, .reach = 0.05, .gap = 0.2};
  // A full screen of the newest 5.4 m.
  Coverage upWindow = down;
  upWindow.windowEdge = 31.4;
  upWindow.upward = true;
  Coverage downWindow = down;
  downWindow.windowEdge = 32.1;
  struct Case {
    const char* what;
    DepthSamples output;
    Coverage coverage;
    std::size_t faults;
  };
  DepthSamples nulls = EveryCentimetre(26.0, 37.5);
  for (auto& s : nulls)
    if (s.first > 30 && s.first < 30.4) s.second = std::nan("");

  const Case cases[] = {
      {"the whole log", EveryCentimetre(26.0, 37.5), down, 0},
      {"within a step of either end", EveryCentimetre(26.04, 37.46), down, 0},
      {"the deep end lost", EveryCentimetre(26.0, 36.9), down, 1},
      {"the shallow end lost", EveryCentimetre(26.5, 37.5), down, 1},
      {"readings invented above", EveryCentimetre(25.8, 37.5), down, 1},
      {"readings invented below", EveryCentimetre(26.0, 37.7), down, 1},
      {"a stretch of nulls", nulls, down, 1},
      {"nothing", {}, down, 1},
      {"a full window of the newest readings, down", EveryCentimetre(32.1, 37.5), downWindow, 0},
      {"a full window of the newest readings, up", EveryCentimetre(26.0, 31.4), upWindow, 0},
      {"a full window short of the newest reading", EveryCentimetre(32.1, 36.4), downWindow, 1},
      {"a full window short of its edge", EveryCentimetre(33.0, 37.5), downWindow, 1},
  };
  for (const Case& c : cases) {
    const auto faults = CoverageFaults(c.output, c.coverage);
    std::string said;
    for (const auto& f : faults) said += "\n  " + f;
    EXPECT_EQ(faults.size(), c.faults) << c.what << said;
  }
}

TEST(CoverageCheck, EveryMutationOfAWholeOutputIsSeen) {
  const Coverage down{.top = 26.0, .bottom = 37.5, .reach = 0.05, .gap = 0.2};
  Coverage window = down;
  window.windowEdge = 32.1;
  for (const Coverage& c : {down, window}) {
    const DepthSamples whole = EveryCentimetre(std::isnan(c.windowEdge) ? 26.0 : 32.1, 37.5);
    ASSERT_TRUE(CoverageFaults(whole, c).empty());
    const auto mutations = Mutations(whole);
    EXPECT_EQ(mutations.size(), 5u);
    for (const auto& [name, output] : mutations)
      EXPECT_FALSE(CoverageFaults(output, c).empty()) << name << (std::isnan(c.windowEdge) ? "" : " of a screen");
  }
}

TEST(CoverageCheck, ReadsATimeColumnAgainstTheRecordsItCameFrom) {
  // A log recorded down from 26 m to 38.5 m, a record a centimetre every
  // twentieth of a second.
  std::vector<double> recorded;
  for (int i = 0; i <= 1250; ++i) recorded.push_back(100 + 0.05 * i);
  const auto column = [&](double late, double from, double to) {
    DepthSamples out;
    for (int i = 0; i <= 1250; ++i) {
      const double depth = 26 + 0.01 * i;
      if (depth >= from - 1e-9 && depth <= to + 1e-9) out.emplace_back(depth, recorded[i] + late);
    }
    return out;
  };
  struct Case {
    const char* what;
    DepthSamples times;
    std::size_t faults;
  };
  const Case cases[] = {
      {"each record's own time", column(0, 26, 38.5), 0},
      {"a sonde length late", column(16, 26, 38.5), 1},
      {"the last 3.2 m without a time", column(0, 26, 35.3), 1},
      {"late and cut short", column(16, 26, 35.3), 2},
      {"no column", {}, 1},
  };
  for (const Case& c : cases) {
    const auto faults = TimeFaults(c.times, recorded, 26.0, 0.01);
    std::string said;
    for (const auto& f : faults) said += "\n  " + f;
    EXPECT_EQ(faults.size(), c.faults) << c.what << said;
  }
}

}  // namespace
}  // namespace qvtest
