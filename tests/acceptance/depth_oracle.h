// How far an output puts a channel from the formation's depth: the shift
// that best lines the whole curve the output shows up with what the channel's
// sensor recorded, searched far wider than any real error. The readings the
// sensor recorded come from the simulated unit's own model of the sonde in
// the simulated well, record by record, not from the program's files.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "devices/simulator/unit/sonde_data.h"

namespace qvtest {

using DepthSamples = std::vector<std::pair<double, double>>;

// What one channel's sensor recorded: a reading at each record of a log on
// the depth counter's grid, laid at the sensor's depth in the formation.
class RecordedChannel {
 public:
  // The sensor of word WORD of MODELS (the sonde's packet). Records lie
  // every STEPCOUNTS counts of the depth counter from ORIGINCOUNTS to
  // ENDCOUNTS (a count is 1 cm, or 0.05 ft when FEET). HOLD: a waveform sonde's curve words
  // come with the near receiver's segments of each firing only; the far
  // half of a firing of HOLD records each holds the last near reading.
  // MEASUREDAT: a word the program works out itself from one segment of
  // each firing (a gate search) instead of taking the unit's: the segment
  // of the firing whose record it is measured on; that record and the
  // rest of the firing, up to the next such record, hold it. -1: the unit's word.
  RecordedChannel(std::span<const qv::sim::ChannelModel> models, std::size_t word, uint8_t comStd, uint8_t toolType,
                  int32_t originCounts, int32_t endCounts, int32_t stepCounts, bool feet, int hold = 0,
                  int measuredAt = -1);

  // Where the sensor has nothing to record (a receiver whose arrival sinks
  // into its waveform's noise, so that what it reports is the noise's):
  // NOISE(metres of the sensor) says so, and FitDepth reads no shift from
  // what an output shows at those depths.
  void ExcludeWhere(std::function<bool(double metres)> noise) { noise_ = std::move(noise); }
  bool RecordsNothingAt(double metres) const { return noise_ && noise_(metres); }

  // The readings the sensor recorded between LO and HI (metres of the
  // formation), as the log's records in order of depth, each record's
  // reading held as the sonde sends it when PHASE is the firing's segment
  // at the origin record (each record's own reading when PHASE is -1).
  DepthSamples Readings(double lo, double hi, int phase = 0) const;
  // Metres between two records' sensor depths.
  double Step() const { return step_; }
  // The phases a firing can take (1 when the words come every record).
  int Phases() const { return hold_ > 0 ? hold_ : 1; }
  // The phase the log's records take (the firing's segment of its first
  // record, as the data file holds it), or -1 when it is to be searched:
  // every output of a log holds its readings by the same firings, and a
  // reading held through a half firing that changes only every few records
  // (a travel time ramping across a bed) cannot tell its phase from a record
  // of depth.
  void SetPhase(int phase) { phase_ = phase >= 0 && phase < Phases() ? phase : -1; }
  int Phase() const { return phase_; }
  const char* Title() const { return models_[word_].shortTitle; }
  // Where the sensor was in the formation from the log's start to its end.
  double Top() const { return top_; }
  double Bottom() const { return bottom_; }

 private:
  double Reading(int64_t record) const;  // through readings_
  double Read(int64_t record) const;
  double SensorDepth(int64_t record) const;

  std::span<const qv::sim::ChannelModel> models_;
  std::size_t word_;
  uint8_t comStd_, toolType_;
  int32_t origin_, stepCounts_;
  bool feet_;
  int hold_;
  int measuredAt_;
  std::function<bool(double)> noise_;
  int phase_ = -1;
  double step_;
  double top_ = 0, bottom_ = 0;
  mutable std::unordered_map<int64_t, double> readings_;  // by record, as read
};

// The verdict on one output of one channel.
struct DepthFit {
  bool checkable = false;  // the recorded curve has a feature a shift can be read from
  std::string why;         // why not, when not
  double shift = 0;        // metres the output lies deeper than the formation
  double match = 0;        // how well the output follows the recording there (correlation, up to 1)
};

// The shift (within +-SEARCH metres) that best lines OUTPUT's samples up
// with what CHANNEL recorded: the one whose recorded readings, each taken at
// the output's depth less the shift, follow the output's values best (the
// output's values on a linear or a logarithmic scale of the readings: a
// value, a pixel of a track, a pixel of a logarithmic track).
// Not checkable when the recording over the stretch of the log the output
// claims to show (the whole log, when that is under a metre) is flat or a
// straight ramp: any shift would fit. An output claiming a featureless
// stretch thus cannot pass, only go unchecked; the table allows that of
// named channels alone.
// LOGARITHMIC: the channel lies on a logarithmic track, so an output may
// draw it on either scale; otherwise only the linear one is tried.
DepthFit FitDepth(const DepthSamples& output, const RecordedChannel& channel, double search = 5.0,
                  bool logarithmic = true);

// The same samples moved DELTA metres deeper.
DepthSamples Moved(DepthSamples samples, double delta);

// What an output must hold of a channel: every reading the log has of it,
// from its first to its last, none missing inside and none beyond.
struct Coverage {
  double top = 0, bottom = 0;  // metres: the log's shallowest and deepest reading of the channel
  double reach = 0;            // metres an output's end may lie off the log's (a step, what the output resolves)
  double gap = 0;              // the longest stretch an output may leave without a value between two of its own
  // Where a full screen of a longer log ends (metres; NaN: the output is no
  // screen, or one that is not full): the screen shows the newest stretch,
  // and its oldest end is there, not at the log's.
  double windowEdge = NAN;
  bool upward = false;  // the log ran up: its newest reading is its shallowest
};

// What is wrong with how OUTPUT covers what it must (COVERAGE): each fault a
// line naming the end or stretch, where the output has it and where the log
// has it. Empty when the output holds the log's readings end to end.
std::vector<std::string> CoverageFaults(const DepthSamples& output, const Coverage& coverage);

// What is wrong with a LAS file's TIME column, TIMES (depth in metres, seconds),
// a line each: each row between the first record's depth and the last's
// holds the time of the record at its depth (RECORDED: each record's time in
// seconds, the first at START metres, each STEP metres on), and no other row
// holds one. Where the file's rows span less (TOP to BOTTOM metres: the
// curves' readings, since a row where only the TIME is known holds none),
// the rows within it.
std::vector<std::string> TimeFaults(const DepthSamples& times, const std::vector<double>& recorded, double start,
                                    double step, double top = -INFINITY, double bottom = INFINITY);

// The mutations every check of an output must see: the output moved a tenth
// of a metre either way, a metre cut off either end, half a metre blanked in
// the middle. Each with its name.
std::vector<std::pair<std::string, DepthSamples>> Mutations(const DepthSamples& output);

}  // namespace qvtest
