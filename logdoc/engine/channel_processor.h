// The record processing of the six- and twelve-channel logs, live, replayed
// and printed: scaling, the cubic calibration, the depth alignment of the
// channels through a delay window, each channel's filter, the user function
// with its own output window and filters, and the row of values handed to the
// view. Plain C++: the document supplies the settings once and one record at a
// time; nothing is allocated per record.
#pragma once

#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <span>

#include "core/log_modes.h"
#include "logdoc/engine/delay_window.h"
#include "logdoc/records/device_records.h"
#include "sondedb/records/records.h"
#include "sondedb/records/sonde_length.h"

namespace qv {

// The "UserFunction" entry point of a user-function library (through the
// loader, which serialises the calls into one module): in holds 16 values
// (channels 1 to 12, TIME, DEPTH, two zeros), out has room for 16 outputs.
using UserFunctionEntry = std::function<void(double* in, double* out)>;
// The same entry over ROWS rows of 16 inputs and 16 outputs in one exchange,
// each row after the first starting with the outputs beyond the twelve (13 to
// 16) that the row before it left, as consecutive calls on one output array.
using UserFunctionRows = std::function<void(const double* in, double* out, std::size_t rows)>;

// What the processing takes of a channel's filter entry.
struct ChannelSetting {
  int filterType = 0;   // 0 none, 1 mean, 2 median, 3 trimmed mean, other 0.0
  int filterWidth = 0;  // rows around the output row
  int offsetSteps = 0;  // depth offset of the channel's measure point, in depth steps
};

// What the processing takes of a user-function output's filter entry.
struct OutputFilter {
  int filterType = 0;
  int filterWidth = 0;
};

// c0 to c3 of a channel's cubic calibration.
using Coefficients = ::Coefficients;
using CalibrationTable = std::array<std::optional<Coefficients>, 12>;

// The coefficients of a sonde's calibration set by channel: entry i of the set
// calibrates channel i + 1 when it exists and has a coefficient block.
CalibrationTable CalibrationTableOf(const CalibrationSet& set);
// c0 + c1 x + c2 x^2 + c3 x^3, or x itself without coefficients.
double ApplyCalibration(const std::optional<Coefficients>& coefficients, double x);

struct ChannelProcessorSetup {
  int channels = 6;  // 6 or 12
  int logMode = kLogModeTime;
  int sondeLengthSteps = 0;
  int depthStep = 0;                                 // header units (thousandths of the depth unit)
  std::array<ChannelSetting, 16> channelSettings{};  // entry i: physical channel i+1
  std::array<OutputFilter, 16> outputFilters{};      // entry j: output j+1
  bool calibrationOn = false;
  CalibrationTable calibration{};  // entry i: channel i+1
  UserFunctionEntry userFunction;
  UserFunctionRows userRows;  // optional: lets a printout hand the function its records in batches
};

// Where a record lies and when it was taken, as the user function is told:
// depth in header units of this record (the newest one), time in ms.
struct RecordStamp {
  int depth = 0;
  int time = 0;
  // False for a record that holds no reading (a replay's zero records past
  // the end of a file, which only carry the last values out of the delay).
  bool reading = true;
};

class ChannelProcessor {
 public:
  static constexpr int kMaxChannels = 12;
  static constexpr int kTimeIndex = 12;
  static constexpr int kDepthIndex = 13;

  explicit ChannelProcessor(const ChannelProcessorSetup& setup);
  ChannelProcessor(const ChannelProcessor&) = delete;
  ChannelProcessor& operator=(const ChannelProcessor&) = delete;

  // Rows of each delay window: depth logs the larger of the largest channel
  // offset and the sonde length in steps, plus 52; time logs 1000.
  int WindowRows() const { return channelWindow_.Rows(); }
  // The depth the view adds to a record's depth so that it labels the
  // delayed output: 26 steps (the records a value takes through the window),
  // 52 with a user function; positive when logging up, negative otherwise.
  // Logging down, the sonde length as well: there every channel waits for
  // the sensor at the sonde's top.
  int DisplayDepthOffset() const;
  // The most records after its own that a reading of any channel of the log
  // takes through the processing (both windows with a user function): a
  // printout reads that far past the data to print every reading.
  int LongestDelay() const;

  // Both windows and the user function's outputs back to zero (a rewound
  // replay starts again from nothing).
  void Clear();

  // Whether an entry of the result row carries a reading yet: an entry stays
  // empty until the record whose value it hands out held a reading, counted
  // through the rows the last record was written at (a printout's given
  // offsets move them); a channel the log lacks or whose row lies beyond the
  // window never does.
  bool OutputReady(int index) const;
  // ROW as a view or a page shows it, into OUT: each entry that holds no
  // reading yet (OutputReady false) is NaN, not 0. The count written.
  std::size_t ShownRow(std::span<const double> row, std::span<double> out) const;
  // ShownRow of a user function's row (its twelve outputs), READY telling
  // whether it holds a reading: the function may read any channel, so its
  // outputs are readings only where every channel it was given was one.
  // The sonic log shows its function's outputs by the same rule.
  static std::size_t ShownUserRow(bool ready, std::span<const double> row, std::span<double> out);

  // One record through the processing. The result row is indexed by physical
  // channel - 1: the 14 values without a user function, its 12 outputs with
  // one. printOffsets, when given, replaces the log's own write rows (page
  // printing): channel i is written at row 51 + printOffsets[7 + i], offset 0
  // where the block is shorter. The span stays valid until the next call.
  // The screen, the chart and the page all take their rows from here and
  // ShownRow, so that they can never disagree on a value or on whether it is
  // one.
  std::span<const double> ProcessSixChannel(const SixChannelPacket& packet, const RecordStamp& stamp,
                                            const std::optional<std::span<const int>>& printOffsets = std::nullopt);
  std::span<const double> ProcessTwelveChannel(const TwelveChannelRecord& record, const RecordStamp& stamp,
                                               const std::optional<std::span<const int>>& printOffsets = std::nullopt);
  // Page printing of a six-channel log without a user function: COUNT
  // 14-byte file records from RECORDS (each one holding a reading), or COUNT
  // zero records holding none when RECORDS is null, through the processing
  // as ProcessSixChannel and ShownRow would take them one by one, record k's
  // shown row (six values) at OUT + k * STRIDE. The records processed; 0
  // where the processing takes its records one at a time (a user function, a
  // twelve-channel processing).
  std::size_t ProcessSixChannelRun(const std::uint8_t* records, std::size_t count,
                                   const std::optional<std::span<const int>>& printOffsets, double* out,
                                   std::size_t stride);

  // The newest raw, calibrated (before the window) and user-function values
  // (before the output window), for the channel display.
  const std::array<double, 12>& RawValues() const { return raw_; }
  const std::array<double, 12>& CalibratedValues() const { return calibrated_; }
  const std::array<double, 12>& UserValues() const { return user_; }
  // The 14 values after the last record (delayed and filtered).
  std::span<const double> Values() const { return {values_.data(), 14}; }
  bool HasUserFunction() const { return setup_.userFunction != nullptr; }
  const ChannelProcessorSetup& Settings() const { return setup_; }

  // Holding the user function (page printing, which has many records at
  // hand): while on, each record goes through the channel side as ever, but
  // its call of the function waits, and its processing returns an empty row.
  // ReleaseHeld then runs the function over the held records in their order,
  // a batch an exchange, each call with the inputs and the outputs it would
  // have had one record at a time (a function that reads its outputs sees
  // what the output window made of its earlier ones), and writes each
  // record's shown row (ShownRow's) at OUT + k * STRIDE. Only with a user
  // function and its batch entry (userRows).
  bool CanHoldUserFunction() const { return setup_.userFunction != nullptr && setup_.userRows != nullptr; }
  void HoldUserFunction(bool hold) { holding_ = hold && CanHoldUserFunction(); }
  // The held records' rows written; the width of each row.
  std::size_t ReleaseHeld(double* out, std::size_t stride, std::size_t width);
  // New filters of the channels and of the user-function outputs (type and
  // width; the offsets, which size the windows, stay), from the next record on.
  void SetFilters(const std::array<ChannelSetting, 16>& channels, const std::array<OutputFilter, 16>& outputs);

 private:
  double Calibrate(int channel, double x) const;
  // A six-channel record's counts, scaled and calibrated, into values_ (and
  // the raw and calibrated values of the channel display).
  void TakeSixCounts(const std::uint16_t* counts, std::uint8_t rate);
  // The channels of values_ through the channel window at the active write
  // rows: values_ then holds what leaves it (filtered where a channel has a
  // filter).
  void PassChannelWindow();
  std::span<const double> Finish(const RecordStamp& stamp, const std::optional<std::span<const int>>& printOffsets);
  // The outputs of the function's call in outputs_ through the output
  // window (INPUTSREAD: whether every channel it was given was a reading,
  // so that its outputs are): the row handed on.
  std::span<const double> TakeOutputs(bool inputsRead);
  // Whether every channel of the record in hand leaving the channel window
  // holds a reading.
  bool InputsRead() const;
  // What OUTPUT gives leaving the output window AHEAD rotations from now, as
  // far as the rows already in it decide: its value at the output row, or
  // its filter, which takes in only the rows whose outputs are readings.
  double OutputLeaving(int ahead, int output) const;
  int WriteRow(int channel, const std::optional<std::span<const int>>& printOffsets) const;
  // The records a value written at ROW takes to the output row; -1: never.
  long long LagOfRow(int row) const;
  // The write rows (and their lags) of the record in hand: the log's own, or
  // those of a printout's given offsets.
  void UseWriteRows(const std::optional<std::span<const int>>& printOffsets);
  // Whether the entry of CHANNEL leaving the window holds a reading.
  bool Holds(std::size_t channel) const {
    const long long lag = activeLags_[channel];
    return lag >= 0 && (lag < readingRun_ || HeldReading(lag));
  }

  // A channel's value as a row shows it: NaN while it holds no reading.
  double Shown(std::size_t channel, double value) const {
    return Holds(channel) ? value : std::numeric_limits<double>::quiet_NaN();
  }

  // Records a channel's value takes through the channel window as the log
  // itself writes it; -1: never.
  long long ChannelLag(int channel) const { return lags_[static_cast<std::size_t>(channel)]; }
  // Whether the record `age` records before the newest one held readings
  // (false before the first record).
  bool HeldReading(long long age) const;
  // The ring of readings and the count of records, for one more record.
  void NoteRecord(bool reading);
  // The same for N records in a row that all held readings.
  void NoteReadings(std::size_t n);

  ChannelProcessorSetup setup_;
  long long processed_ = 0;
  // Per record, newest last in a ring: whether it held readings.
  std::vector<std::uint8_t> readings_;
  std::size_t nextReading_ = 0;  // the ring's slot for the next record
  // How many of the newest records in a row held readings, at most the
  // ring's size: an age below it needs no look into the ring.
  long long readingRun_ = 0;
  // Each channel's write row and its lag, fixed by the offsets and the
  // sonde length, which stay for the processing's life: worked out once.
  std::array<int, kMaxChannels> writeRows_{};
  std::array<long long, kMaxChannels> lags_{};
  DelayWindow channelWindow_;
  DelayWindow outputWindow_;
  // Room beyond the 14 inputs and 12 outputs, so that a user function that
  // touches a few elements more than its contract allows cannot write past
  // the arrays.
  std::array<double, 16> values_{};
  std::array<double, 16> outputs_{};
  std::array<double, 12> raw_{};
  std::array<double, 12> calibrated_{};
  std::array<double, 12> user_{};
  // The write rows and lags the newest record went through (the log's own
  // unless a printout gave its offsets).
  std::array<int, kMaxChannels> activeRows_{};
  std::array<long long, kMaxChannels> activeLags_{};
  bool givenRows_ = false;
  // Records whose call of the user function waits (HoldUserFunction): the
  // 16 inputs of each, whether its row will hold a reading
  // (kHeldRowReady) and whether its inputs were readings (kHeldInputsRead).
  static constexpr std::uint8_t kHeldRowReady = 1;
  static constexpr std::uint8_t kHeldInputsRead = 2;
  bool holding_ = false;
  std::vector<double> heldInputs_;
  std::vector<std::uint8_t> heldReady_;
  std::vector<double> heldOutputs_;
  std::optional<std::array<OutputFilter, 16>> laterOutputFilters_;  // a change that waits for the held records
};

// The delay window's row count for a log.
int ChannelWindowRows(int logMode, int sondeLengthSteps, std::span<const ChannelSetting> settings);

// A processing's filter tables take the filter types and widths of CHANNELS
// and the output filters OUTPUTS; the channels' offsets stay.
void ChangeFilters(std::array<ChannelSetting, 16>& settings, std::array<OutputFilter, 16>& outputFilters,
                   const std::array<ChannelSetting, 16>& channels, const std::array<OutputFilter, 16>& outputs);
// No sonde is longer than this (100 m); a header that says so is spoiled.
inline constexpr int kLongestSondeCentimetres = 10000;
// The sonde length in depth steps: length / step when both are positive and
// the length is one a sonde can have; otherwise 0 for a merged log (LogType
// 2) and 500 for every other log.
int SondeLengthSteps(int lengthCentimetres, bool imperial, int depthStep, int logType);
// The depth a view adds to the newest record's depth so that it labels the
// row the delay window hands out: 26 steps, the records a value takes from
// the window's entry row to its output row (52 with a user function's own
// window), positive when logging up, negative otherwise. Offsets count up
// from the sonde's bottom, where the counter measures; logging down every
// channel waits for the sensor at the sonde's top, so the row lies a sonde
// length further up the hole as well.
int AlignedDisplayOffset(int logMode, int sondeLengthSteps, int depthStep, bool userFunction);
// The depth of the row the channel window hands out with the record at DEPTH
// (the depth the user function is told its values belong to): DEPTH moved
// by the display depth offset without a user function in a depth log, DEPTH
// itself in a time log.
double AlignedRowDepth(int logMode, int sondeLengthSteps, int depthStep, double depth);

// The depth of record index (from 0) of a data file that carries no depth,
// as the LAS export places it: logging down the first record lies at the
// smaller of start and end, otherwise at the larger; each record moves one
// step in the log's direction (time logs do not move).
int RecordDepthAt(int logMode, int startDepth, int endDepth, int step, long long index);
// The depth of record index of a log whose first record lies at firstDepth
// (a live log: the depth of its first record).
int RecordDepthFrom(int logMode, int firstDepth, int step, long long index);

}  // namespace qv
