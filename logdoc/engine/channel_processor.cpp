#include "logdoc/engine/channel_processor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <utility>

#include "core/statistics/statistics.h"
#include "platform/files/byte_order.h"

namespace qv {

namespace {

// A lag beyond this many depth steps does not size the window: a damaged
// header must not make the window take all memory. Such a channel's rows lie
// outside the window and the channel shows 0.
constexpr int kMaxLagSteps = 100000;

constexpr double kNoReading = std::numeric_limits<double>::quiet_NaN();
// The output window's column that marks the rows whose outputs are
// readings (1) or not (0).
constexpr int kOutputReadingColumn = ChannelProcessor::kMaxChannels;

int ClampToInt(long long v) {
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

int SignedStep(int logMode, int step) {
  if (logMode == kLogModeUp) return -std::abs(step);
  if (logMode == kLogModeDown) return std::abs(step);
  return 0;
}

}  // namespace

CalibrationTable CalibrationTableOf(const CalibrationSet& set) {
  CalibrationTable table{};
  for (std::size_t i = 0; i < table.size() && i < set.channels.size(); ++i)
    if (set.channels[i] && set.channels[i]->coefficients) table[i] = *set.channels[i]->coefficients;
  return table;
}

void ChangeFilters(std::array<ChannelSetting, 16>& settings, std::array<OutputFilter, 16>& outputFilters,
                   const std::array<ChannelSetting, 16>& channels, const std::array<OutputFilter, 16>& outputs) {
  for (std::size_t i = 0; i < channels.size(); ++i) {
    settings[i].filterType = channels[i].filterType;
    settings[i].filterWidth = channels[i].filterWidth;
  }
  outputFilters = outputs;
}

void ChannelProcessor::SetFilters(const std::array<ChannelSetting, 16>& channels,
                                  const std::array<OutputFilter, 16>& outputs) {
  // The records held so far keep the output filters they were read under.
  const std::array<OutputFilter, 16> current = setup_.outputFilters;
  ChangeFilters(setup_.channelSettings, setup_.outputFilters, channels, outputs);
  if (heldReady_.empty()) return;
  laterOutputFilters_ = setup_.outputFilters;
  setup_.outputFilters = current;
}

int ChannelWindowRows(int logMode, int sondeLengthSteps, std::span<const ChannelSetting> settings) {
  if (logMode != kLogModeUp && logMode != kLogModeDown) return 1000;
  int largest = 0;
  for (const auto& s : settings)
    if (s.offsetSteps <= kMaxLagSteps) largest = std::max(largest, s.offsetSteps);
  if (sondeLengthSteps <= kMaxLagSteps) largest = std::max(largest, sondeLengthSteps);
  return largest + DelayWindow::kEntryRow + 1;
}

int SondeLengthSteps(int lengthCentimetres, bool imperial, int depthStep, int logType) {
  // A length no sonde has (a spoiled header's 2147483647) counts as none:
  // it would put every record billions of steps from its depth.
  const bool real = lengthCentimetres > 0 && lengthCentimetres <= kLongestSondeCentimetres;
  const int length = real ? CentimetresToThousandths(lengthCentimetres, imperial) : 0;
  if (length > 0 && depthStep > 0) return length / depthStep;
  return logType == 2 ? 0 : 500;
}

int AlignedDisplayOffset(int logMode, int sondeLengthSteps, int depthStep, bool userFunction) {
  // A value written at the entry row reaches the output row that many
  // records later; the record in hand is the first of them.
  constexpr long long kWindowLag = DelayWindow::kEntryRow - DelayWindow::kOutputRow;
  long long steps = kWindowLag;
  if (logMode == kLogModeDown && sondeLengthSteps > 0 && sondeLengthSteps <= kMaxLagSteps) steps += sondeLengthSteps;
  if (userFunction) steps += kWindowLag;
  const long long offset = static_cast<long long>(depthStep) * steps;
  return ClampToInt(logMode == kLogModeUp ? offset : -offset);
}

int RecordDepthAt(int logMode, int startDepth, int endDepth, int step, long long index) {
  const int first = logMode == kLogModeDown ? std::min(startDepth, endDepth) : std::max(startDepth, endDepth);
  return RecordDepthFrom(logMode, first, step, index);
}

int RecordDepthFrom(int logMode, int firstDepth, int step, long long index) {
  return ClampToInt(firstDepth + index * SignedStep(logMode, step));
}

ChannelProcessor::ChannelProcessor(const ChannelProcessorSetup& setup)
    : setup_(setup),
      channelWindow_(
          ChannelWindowRows(
              setup.logMode, setup.sondeLengthSteps,
              std::span<const ChannelSetting>(setup.channelSettings).first(setup.channels == kMaxChannels ? 16 : 6)),
          kMaxChannels, kNoReading),
      outputWindow_(channelWindow_.Rows(), kMaxChannels + 1) {
  setup_.channels = setup.channels == kMaxChannels ? kMaxChannels : 6;
  // Enough records back for the longest way through both windows.
  readings_.assign(static_cast<std::size_t>(2 * channelWindow_.Rows()), 0);
  for (int i = 0; i < kMaxChannels; ++i) {
    const int row = writeRows_[static_cast<std::size_t>(i)] = WriteRow(i, std::nullopt);
    lags_[static_cast<std::size_t>(i)] = LagOfRow(row);
  }
  activeRows_ = writeRows_;
  activeLags_ = lags_;
}

long long ChannelProcessor::LagOfRow(int row) const {
  return row < 0 || row >= channelWindow_.Rows() ? -1 : static_cast<long long>(row) - DelayWindow::kOutputRow;
}

void ChannelProcessor::UseWriteRows(const std::optional<std::span<const int>>& printOffsets) {
  if (!printOffsets) {
    if (givenRows_) {
      activeRows_ = writeRows_;
      activeLags_ = lags_;
      givenRows_ = false;
    }
    return;
  }
  // A printout's offsets place its channels elsewhere in the window: whether
  // an entry holds a reading follows the rows its values were written at.
  givenRows_ = true;
  for (int i = 0; i < setup_.channels; ++i) {
    const auto c = static_cast<std::size_t>(i);
    activeRows_[c] = WriteRow(i, printOffsets);
    activeLags_[c] = LagOfRow(activeRows_[c]);
  }
}

// Offsets count up from the sonde's bottom, where the depth counter
// measures. Logging up, the bottom sensor's value is not held, so a row
// belongs to the counter's depth 26 steps back. Logging down, every channel
// waits for the sensor at the sonde's top (the one whose offset is the sonde
// length), so the row lies a sonde length further up the hole. A time log's
// rows keep the newest record's depth.
double AlignedRowDepth(int logMode, int sondeLengthSteps, int depthStep, double depth) {
  if (logMode != kLogModeUp && logMode != kLogModeDown) return depth;
  return depth + AlignedDisplayOffset(logMode, sondeLengthSteps, depthStep, false);
}

int ChannelProcessor::DisplayDepthOffset() const {
  return AlignedDisplayOffset(setup_.logMode, setup_.sondeLengthSteps, setup_.depthStep, HasUserFunction());
}

int ChannelProcessor::LongestDelay() const {
  long long most = 0;
  for (int i = 0; i < setup_.channels; ++i) most = std::max(most, ChannelLag(i));
  if (setup_.userFunction) most += DelayWindow::kEntryRow - DelayWindow::kOutputRow;
  return ClampToInt(most);
}

void ChannelProcessor::Clear() {
  heldInputs_.clear();
  heldReady_.clear();
  if (laterOutputFilters_) setup_.outputFilters = *std::exchange(laterOutputFilters_, std::nullopt);
  channelWindow_.Clear();
  outputWindow_.Clear();
  // The function's output array goes back to zeros too: a function that reads
  // its own outputs (those past the twelve carry from call to call) starts
  // the new pass as it started the first.
  outputs_.fill(0.0);
  user_.fill(0.0);
  processed_ = 0;
  nextReading_ = 0;
  readingRun_ = 0;
  std::fill(readings_.begin(), readings_.end(), std::uint8_t{0});
}

bool ChannelProcessor::HeldReading(long long age) const {
  if (age >= 0 && age < readingRun_) return true;
  const auto size = static_cast<long long>(readings_.size());
  if (age < 0 || age >= processed_ || age >= size) return false;
  const long long newest = nextReading_ == 0 ? size - 1 : static_cast<long long>(nextReading_) - 1;
  return readings_[static_cast<std::size_t>(newest >= age ? newest - age : newest + size - age)] != 0;
}

bool ChannelProcessor::OutputReady(int index) const {
  if (index < 0 || index >= kMaxChannels) return false;
  if (setup_.userFunction) {
    // The user function may read any channel: an output is a reading when
    // every channel it was given was one, and it passes the output window
    // after that.
    const long long through = DelayWindow::kEntryRow - DelayWindow::kOutputRow;
    for (int i = 0; i < setup_.channels; ++i) {
      const long long lag = activeLags_[static_cast<std::size_t>(i)];
      if (lag >= 0 && !HeldReading(through + lag)) return false;
    }
    return processed_ > through;
  }
  return index < setup_.channels && Holds(static_cast<std::size_t>(index));
}

std::size_t ChannelProcessor::ShownRow(std::span<const double> row, std::span<double> out) const {
  const std::size_t n = std::min(row.size(), out.size());
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  if (setup_.userFunction) return ShownUserRow(OutputReady(0), row, out);  // every output waits for the same inputs
  const std::size_t channels = std::min(n, static_cast<std::size_t>(setup_.channels));
  for (std::size_t i = 0; i < channels; ++i) out[i] = Shown(i, row[i]);
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(channels), out.begin() + static_cast<std::ptrdiff_t>(n), kNone);
  return n;
}

std::size_t ChannelProcessor::ShownUserRow(bool ready, std::span<const double> row, std::span<double> out) {
  const std::size_t n = std::min(row.size(), out.size());
  for (std::size_t i = 0; i < n; ++i)
    out[i] = ready && i < kMaxChannels ? row[i] : std::numeric_limits<double>::quiet_NaN();
  return n;
}

double ChannelProcessor::Calibrate(int channel, double x) const {
  return setup_.calibrationOn ? ApplyCalibration(setup_.calibration[channel], x) : x;
}

double ApplyCalibration(const std::optional<Coefficients>& coefficients, double x) {
  if (!coefficients) return x;
  const Coefficients& c = *coefficients;
  double v = c[0];
  v = v + c[1] * x;
  v = v + c[2] * x * x;
  v = v + c[3] * x * x * x;
  return v;
}

int ChannelProcessor::WriteRow(int channel, const std::optional<std::span<const int>>& printOffsets) const {
  constexpr long long entry = DelayWindow::kEntryRow;
  if (printOffsets) {
    const std::size_t at = 7 + static_cast<std::size_t>(channel);
    return ClampToInt(entry + (at < printOffsets->size() ? (*printOffsets)[at] : 0));
  }
  const long long offset = setup_.channelSettings[channel].offsetSteps;
  if (setup_.logMode == kLogModeUp) return ClampToInt(entry + offset);
  if (setup_.logMode == kLogModeDown) return ClampToInt(entry + setup_.sondeLengthSteps - offset);
  return DelayWindow::kEntryRow;
}

inline void ChannelProcessor::TakeSixCounts(const std::uint16_t* counts, std::uint8_t rate) {
  for (int i = 0; i < 6; ++i) {
    raw_[i] = ScaleCount(counts[i], rate);
    values_[i] = calibrated_[i] = Calibrate(i, raw_[i]);
  }
}

std::span<const double> ChannelProcessor::ProcessSixChannel(const SixChannelPacket& packet, const RecordStamp& stamp,
                                                            const std::optional<std::span<const int>>& printOffsets) {
  TakeSixCounts(packet.channel, packet.rate);
  // A six-channel sonde has no channels 7 to 12: the user function sees 0
  // there (whatever it left in them); nothing else writes them.
  if (setup_.userFunction) std::fill(values_.begin() + 6, values_.begin() + kMaxChannels, 0.0);
  return Finish(stamp, printOffsets);
}

std::span<const double> ChannelProcessor::ProcessTwelveChannel(
    const TwelveChannelRecord& record, const RecordStamp& stamp,
    const std::optional<std::span<const int>>& printOffsets) {
  for (int i = 0; i < kMaxChannels; ++i) {
    if ((record.mask >> i) & 1u) {
      const double x = record.value[i];
      raw_[i] = x;
      values_[i] = Calibrate(i, x);
      calibrated_[i] = values_[i];
    } else {
      // An absent channel (a merged log's channel beyond its own log's
      // ends) holds no reading: its row shows none, never a 0 that was not
      // read, and no filter takes it in. A user function is handed 0 there.
      calibrated_[i] = 0.0;
      values_[i] = kNoReading;
    }
  }
  return Finish(stamp, printOffsets);
}

void ChannelProcessor::NoteReadings(std::size_t n) {
  const std::size_t size = readings_.size();
  if (size > 0) {
    // The ring's next N slots, at most all of them, hold a reading.
    const std::size_t fill = std::min(n, size);
    const std::size_t tail = std::min(fill, size - nextReading_);
    std::fill_n(readings_.begin() + static_cast<std::ptrdiff_t>(nextReading_), tail, std::uint8_t{1});
    std::fill_n(readings_.begin(), fill - tail, std::uint8_t{1});
    nextReading_ = (nextReading_ + n) % size;
    readingRun_ = static_cast<long long>(std::min<std::size_t>(static_cast<std::size_t>(readingRun_) + n, size));
  }
  processed_ += static_cast<long long>(n);
}

inline void ChannelProcessor::NoteRecord(bool reading) {
  if (!readings_.empty()) {
    readings_[nextReading_] = reading;
    if (++nextReading_ == readings_.size()) nextReading_ = 0;
    readingRun_ = reading ? std::min(readingRun_ + 1, static_cast<long long>(readings_.size())) : 0;
  }
  ++processed_;
}

inline void ChannelProcessor::PassChannelWindow() {
  // Every value is written before any leaves: a channel's column is written
  // and read only for that channel, so the order across channels changes
  // nothing, and the loop that reads the output row does not wait on the
  // stores of the one that writes.
  const int channels = setup_.channels;
  for (int i = 0; i < channels; ++i) channelWindow_.Write(activeRows_[static_cast<std::size_t>(i)], i, values_[i]);
  const double* leaving = channelWindow_.OutputRow();
  for (int i = 0; i < channels; ++i) {
    const ChannelSetting& s = setup_.channelSettings[static_cast<std::size_t>(i)];
    values_[i] =
        s.filterType != 0 && s.filterWidth > 1 ? channelWindow_.Output(i, s.filterType, s.filterWidth) : leaving[i];
  }
  // Only the log's channels ever go through the window: the columns of a
  // twelve-channel sonde's other six stay 0 without being cleared.
  channelWindow_.Rotate(channels);
}

std::span<const double> ChannelProcessor::Finish(const RecordStamp& stamp,
                                                 const std::optional<std::span<const int>>& printOffsets) {
  if (printOffsets || givenRows_) UseWriteRows(printOffsets);
  NoteRecord(stamp.reading);
  // A record that holds no reading puts none into the window.
  if (!stamp.reading) std::fill_n(values_.begin(), setup_.channels, kNoReading);
  PassChannelWindow();
  if (!setup_.userFunction) return {values_.data(), 14};

  // The function is handed 0 for a channel without a reading, as ever; its
  // outputs are readings only when every channel it was given was one.
  for (int i = 0; i < kMaxChannels; ++i)
    if (!IsReading(values_[i])) values_[i] = 0.0;
  const bool inputsRead = InputsRead();

  // The values handed to the user function left the window at row 25, 26
  // records after they entered it: they belong to the aligned row's depth
  // behind the newest record.
  values_[kTimeIndex] = stamp.time;
  values_[kDepthIndex] =
      AlignedRowDepth(setup_.logMode, setup_.sondeLengthSteps, setup_.depthStep, static_cast<double>(stamp.depth));
  if (holding_) {
    heldInputs_.insert(heldInputs_.end(), values_.begin(), values_.end());
    heldReady_.push_back(
        static_cast<std::uint8_t>((OutputReady(0) ? kHeldRowReady : 0) | (inputsRead ? kHeldInputsRead : 0)));
    return {};
  }
  setup_.userFunction(values_.data(), outputs_.data());
  return TakeOutputs(inputsRead);
}

bool ChannelProcessor::InputsRead() const {
  for (int i = 0; i < setup_.channels; ++i)
    if (activeLags_[static_cast<std::size_t>(i)] >= 0 && !Holds(static_cast<std::size_t>(i))) return false;
  return true;
}

double ChannelProcessor::OutputLeaving(int ahead, int output) const {
  const OutputFilter& f = setup_.outputFilters[static_cast<std::size_t>(output)];
  const int centre = DelayWindow::kOutputRow + ahead;
  // An output that is a reading takes in only the readings around it.
  if (f.filterType != 0 && f.filterWidth > 1 && outputWindow_.At(centre, kOutputReadingColumn) != 0.0)
    return outputWindow_.FilteredWhere(output, f.filterType, f.filterWidth, outputWindow_, kOutputReadingColumn,
                                       centre);
  return outputWindow_.OutputAhead(ahead, output, f.filterType, f.filterWidth);
}

std::size_t ChannelProcessor::ProcessSixChannelRun(const std::uint8_t* records, std::size_t count,
                                                   const std::optional<std::span<const int>>& printOffsets, double* out,
                                                   std::size_t stride) {
  constexpr std::size_t kSize = SixChannelFileRecord::kSize;
  if (setup_.userFunction || setup_.channels != 6 || count == 0) return 0;
  const bool reading = records != nullptr;
  // The write rows are the same for every record of the run.
  if (printOffsets || givenRows_) UseWriteRows(printOffsets);
  // The usual log passes its channels through the window straight: no
  // filter, every write row inside the window. Once the records in a row
  // that held readings outnumber every channel's lag, each entry holds one.
  bool straight = true;
  long long longestLag = 0;
  for (std::size_t i = 0; i < 6; ++i) {
    const ChannelSetting& f = setup_.channelSettings[i];
    straight = straight && !(f.filterType != 0 && f.filterWidth > 1) && activeRows_[i] >= 0 &&
               activeRows_[i] < channelWindow_.Rows() && activeLags_[i] >= 0;
    longestLag = std::max(longestLag, activeLags_[i]);
  }
  static_assert(kMaxChannels >= 6);  // the channel window's columns
  const bool calibrating = setup_.calibrationOn;
  // The counts read from the record's bytes where they lie (a copy of the
  // record read back in other widths than it was stored in stalls), the rate
  // looked at once a record.
  static constexpr std::uint8_t kZeroRecord[kSize] = {};
  // Whether the values are calibrated is told as a type: the run's values
  // stay in registers where no loop over them is left to run.
  auto decode = [&](const std::uint8_t* bytes, double* in, auto calibrated) __attribute__((always_inline)) {
    const std::uint8_t rate = bytes[1];
    const std::uint8_t scale = rate == 0 ? 50 : rate;
    [&]<std::size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
      if (scale == 50)
        ((in[I] = ScaleCount(le::GetU16(bytes + 2 + 2 * I), 50)), ...);
      else
        ((in[I] = ScaleCount(le::GetU16(bytes + 2 + 2 * I), scale)), ...);
      if constexpr (decltype(calibrated)::value) ((in[I] = ApplyCalibration(setup_.calibration[I], in[I])), ...);
    }
    (std::make_index_sequence<6>{});
  };
  double in[6];
  std::size_t k = 0;
  // Record by record until every entry holds a reading.
  for (; k < count && !(reading && straight && readingRun_ > longestLag); ++k) {
    const std::uint8_t* bytes = reading ? records + k * kSize : kZeroRecord;
    if (!reading)
      std::fill_n(in, 6, kNoReading);
    else if (calibrating)
      decode(bytes, in, std::true_type{});
    else
      decode(bytes, in, std::false_type{});
    NoteRecord(reading);
    std::copy_n(in, 6, values_.begin());
    PassChannelWindow();
    double* const shown = out + k * stride;
    for (std::size_t i = 0; i < 6; ++i) shown[i] = Shown(i, values_[i]);
  }
  // Then each record's row is what leaves the window, and the records that
  // held readings are noted at once (the run reads records: a run of none
  // ends in the loop above).
  const std::size_t steady = k;
  auto pass = [&](auto calibrated) {
    channelWindow_.PassRun<6>(
        count - k, activeRows_.data(),
        [&](std::size_t j, double* v)
            __attribute__((always_inline)) { decode(records + (k + j) * kSize, v, calibrated); },
        out + k * stride, stride);
  };
  if (k < count) {
    if (calibrating)
      pass(std::true_type{});
    else
      pass(std::false_type{});
  }
  k = count;
  NoteReadings(count - steady);
  if (count > steady) std::copy_n(out + (count - 1) * stride, 6, values_.begin());
  // The channel display's raw and calibrated values are the last record's.
  const std::uint8_t* last = reading ? records + (count - 1) * kSize : kZeroRecord;
  for (int i = 0; i < 6; ++i) {
    raw_[i] = ScaleCount(le::GetU16(last + 2 + 2 * i), last[1]);
    calibrated_[i] = Calibrate(i, raw_[i]);
  }
  return count;
}

std::span<const double> ChannelProcessor::TakeOutputs(bool inputsRead) {
  for (int j = 0; j < kMaxChannels; ++j) {
    user_[j] = outputs_[j];
    outputWindow_.Write(DelayWindow::kEntryRow, j, outputs_[j]);
  }
  outputWindow_.Write(DelayWindow::kEntryRow, kOutputReadingColumn, inputsRead ? 1.0 : 0.0);
  // Every output passes the output window, so that all of them stay aligned in
  // depth with each other and with the depth the view shows beside them.
  for (int j = 0; j < kMaxChannels; ++j) outputs_[j] = OutputLeaving(0, j);
  outputWindow_.Rotate();
  return {outputs_.data(), kMaxChannels};
}

std::size_t ChannelProcessor::ReleaseHeld(double* out, std::size_t stride, std::size_t width) {
  constexpr std::size_t kValues = 16;
  const std::size_t held = heldReady_.size();
  // A call one record at a time starts with the outputs the output window
  // handed on for the record before. That value left the window's output
  // row, filtered over the rows around it, and was written there at least
  // (entry row - output row + 1 - half the widest filter) records earlier:
  // for that many records in a row it is in the window before any of them is
  // called, and they go to the function in one exchange.
  int half = 0;
  for (int j = 0; j < kMaxChannels; ++j) {
    const OutputFilter& f = setup_.outputFilters[static_cast<std::size_t>(j)];
    if (f.filterType != 0 && f.filterWidth > 1) half = std::max(half, std::min(f.filterWidth, kMaxStatisticWindow) / 2);
  }
  const auto batch = static_cast<std::size_t>(DelayWindow::kEntryRow - DelayWindow::kOutputRow + 1 - half);
  for (std::size_t first = 0; first < held; first += batch) {
    const std::size_t rows = std::min(batch, held - first);
    heldOutputs_.assign(rows * kValues, 0.0);
    std::copy(outputs_.begin(), outputs_.end(), heldOutputs_.begin());
    for (std::size_t k = 1; k < rows; ++k)
      for (int j = 0; j < kMaxChannels; ++j)
        heldOutputs_[k * kValues + static_cast<std::size_t>(j)] = OutputLeaving(static_cast<int>(k) - 1, j);
    setup_.userRows(heldInputs_.data() + first * kValues, heldOutputs_.data(), rows);
    for (std::size_t k = 0; k < rows; ++k) {
      std::copy_n(heldOutputs_.begin() + static_cast<std::ptrdiff_t>(k * kValues), kValues, outputs_.begin());
      const std::uint8_t held = heldReady_[first + k];
      ShownUserRow((held & kHeldRowReady) != 0, TakeOutputs((held & kHeldInputsRead) != 0),
                   std::span<double>(out + (first + k) * stride, width));
    }
  }
  heldInputs_.clear();
  heldReady_.clear();
  if (laterOutputFilters_) setup_.outputFilters = *std::exchange(laterOutputFilters_, std::nullopt);
  return held;
}

}  // namespace qv
