/*
 * Takes each sonic record through cubic calibration, per-channel delay windows with filters, an
 * optional user function with its own output window and filters, and a ring of waveform rows. It
 * returns sixteen values, of which the last four are arrivals. Each value is written at a row
 * chosen by its offset, or by printOffsets when printing, and is read at the window's output row.
 * Every window then rotates one row. This write, read, rotate order for each record is what gives
 * a channel its delay. Parallel reading windows record which delayed rows hold real readings, and
 * ShownRow turns the others into NaN.
 */
#include "tools/sonic/sonic_processor.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/log_modes.h"

namespace qv {

SonicProcessor::SonicProcessor(const SonicProcessorSetup& setup)
    : setup_(setup),
      values_(ChannelWindowRows(setup.logMode, setup.sondeLengthSteps, setup.channelSettings), 12),
      outputs_(values_.Rows(), 12),
      readings_(values_.Rows(), 12),
      recordReadings_(values_.Rows(), 12),
      outputReadings_(values_.Rows(), 1),
      waveformSamples_(setup.geometry.WaveformBytes() / 2),
      waveRing_(static_cast<std::size_t>(values_.Rows()) * static_cast<std::size_t>(waveformSamples_), 0),
      current_(static_cast<std::size_t>(waveformSamples_), 0) {}

int SonicProcessor::DisplayDelay() const {
  return AlignedDisplayOffset(setup_.logMode, setup_.sondeLengthSteps, setup_.depthStep, HasUserFunction());
}

int SonicProcessor::LongestDelay() const {
  int most = 0;
  // The twelve channels plus the waveforms; the waveform count is clamped to 0..4 so the index
  // stays within the sixteen settings.
  const int entries = 12 + std::clamp(setup_.geometry.waveforms, 0, 4);
  for (int i = 0; i < entries; ++i) {
    const int row = WriteRow(setup_.channelSettings[static_cast<std::size_t>(i)].offsetSteps, std::nullopt, 0);
    // A row outside the window holds nothing (its entry is never written).
    if (row >= 0 && row < values_.Rows()) most = std::max(most, row - DelayWindow::kOutputRow);
  }
  // The user function's outputs pass through their own window, from the entry row to the output
  // row.
  if (HasUserFunction()) most += DelayWindow::kEntryRow - DelayWindow::kOutputRow;
  return most;
}

void SonicProcessor::Clear() {
  values_.Clear();
  outputs_.Clear();
  readings_.Clear();
  recordReadings_.Clear();
  outputReadings_.Clear();
  ready_.fill(false);
  userReady_ = false;
  std::fill(waveRing_.begin(), waveRing_.end(), 0);
  std::fill(current_.begin(), current_.end(), 0);
  // Ring row 0 is again physical row 0.
  waveBase_ = 0;
}

void SonicProcessor::SetFilters(const std::array<ChannelSetting, 16>& channels,
                                const std::array<OutputFilter, 16>& outputs) {
  ChangeFilters(setup_.channelSettings, setup_.outputFilters, channels, outputs);
}

std::int16_t* SonicProcessor::Waveform(int w) {
  if (w < 0 || w >= setup_.geometry.waveforms) return nullptr;
  return current_.data() + static_cast<std::size_t>(w) * static_cast<std::size_t>(SamplesPerWaveform());
}

int SonicProcessor::WriteRow(int offsetSteps, std::optional<std::span<const int>> printOffsets, int printEntry) const {
  if (printOffsets) {
    const auto i = static_cast<std::size_t>(printEntry);
    // A print entry missing from printOffsets counts as offset 0, which is the entry row itself.
    return DelayWindow::kEntryRow + (i < printOffsets->size() ? (*printOffsets)[i] : 0);
  }
  // A log recorded up writes at entry row + offset. A log recorded down writes at entry row +
  // sonde length − offset; for example, sonde 40 and offset 10 give entry row + 30. Other modes
  // take no offset.
  if (setup_.logMode == kLogModeUp) return DelayWindow::kEntryRow + offsetSteps;
  if (setup_.logMode == kLogModeDown) return DelayWindow::kEntryRow + setup_.sondeLengthSteps - offsetSteps;
  return DelayWindow::kEntryRow;
}

std::span<const double> SonicProcessor::Process(const SonicInput& in, int sampleInterval,
                                                std::optional<std::span<const int>> printOffsets) {
  constexpr int kOut = DelayWindow::kOutputRow;
  // Calibration and the channel delay.
  std::array<double, 4> delayed{};
  // Whether every channel the window hands out holds a record's value (a
  // channel whose row lies outside the window is none of the log's).
  bool everyChannel = true;
  for (int c = 0; c < 12; ++c) {
    const auto ci = static_cast<std::size_t>(c);
    double value = 0.0;
    // An absent channel is written as 0, and raw_ keeps that channel's last present value.
    if (in.mask & (1 << c)) {
      const double x = in.values[ci];
      value = setup_.calibrationOn ? ApplyCalibration(setup_.calibration[ci], x) : x;
      raw_[ci] = x;
    }
    calibrated_[ci] = value;
    const ChannelSetting& s = setup_.channelSettings[ci];
    const int row = WriteRow(s.offsetSteps, printOffsets, 7 + c);
    values_.Write(row, c, value);
    readings_.Write(row, c, (in.mask & (1 << c)) ? 1.0 : 0.0);
    // Marks every channel of a record that held any channel at all.
    recordReadings_.Write(row, c, in.mask != 0 ? 1.0 : 0.0);
    // A channel whose row lies outside the window can never hold a reading, so it does not count
    // against everyChannel.
    if (row >= 0 && row < values_.Rows()) everyChannel = everyChannel && recordReadings_.At(kOut, c) != 0.0;
    ready_[ci] = readings_.At(kOut, c) != 0.0;
    // A filter takes in only the readings around its row.
    in_[ci] = ready_[ci] && s.filterType != 0 && s.filterWidth > 1
                  ? values_.FilteredWhere(c, s.filterType, s.filterWidth, readings_, c, kOut)
                  : values_.Output(c, s.filterType, s.filterWidth);
    // Channels 1 to 4 are taken at the output row before the rotation, to serve as the arrivals.
    if (c < 4) delayed[ci] = values_.At(kOut, c);
  }
  // Rotation comes after every read at the output row, or the reads would see the next record's
  // row.
  values_.Rotate();
  readings_.Rotate();
  recordReadings_.Rotate();

  // The waveforms' delay: each waveform its own write row, all read at row 25.
  const int rows = values_.Rows();
  const int perWave = SamplesPerWaveform();
  const auto rowAt = [&](int r) {
    // Logical row r is physical row (waveBase_ + r) % rows. With 100 rows, base 98 and r 5, the
    // physical row is 3.
    return waveRing_.data() +
           static_cast<std::size_t>((waveBase_ + r) % rows) * static_cast<std::size_t>(waveformSamples_);
  };
  for (int w = 0; w < setup_.geometry.waveforms; ++w) {
    const int row =
        WriteRow(setup_.channelSettings[static_cast<std::size_t>(12 + w)].offsetSteps, printOffsets, 19 + w);
    const auto from = static_cast<std::size_t>(w) * static_cast<std::size_t>(perWave);
    // A write row outside the ring, or a record carrying too few samples, leaves that waveform's
    // ring row as it was.
    if (row < 0 || row >= rows || in.samples.size() < from + static_cast<std::size_t>(perWave)) continue;
    std::memcpy(rowAt(row) + from, in.samples.data() + from, static_cast<std::size_t>(perWave) * sizeof(std::int16_t));
  }
  // current_ is refilled in place and never resized, which keeps its pointers valid.
  std::memcpy(current_.data(), rowAt(kOut), current_.size() * sizeof(std::int16_t));
  // The cleared row becomes ring row rows − 1 once the base advances, so a ring row that no
  // waveform writes again hands out zeros.
  std::fill(rowAt(0), rowAt(0) + waveformSamples_, std::int16_t{0});
  waveBase_ = (waveBase_ + 1) % rows;

  double* handed = in_.data();
  if (setup_.userFunction) {
    in_[12] = in.time;
    // The values left the channel window at its output row: they belong to
    // that row's depth, behind the newest record in the log's direction.
    in_[13] = AlignedRowDepth(setup_.logMode, setup_.sondeLengthSteps, setup_.depthStep, static_cast<double>(in.depth));
    // Entries 14 and 15 are zeroed before the call.
    in_[14] = in_[15] = 0.0;  // no library reads what it was not given
    // Outputs the function leaves unset are 0.
    out_.fill(0.0);
    setup_.userFunction(in_.data(), out_.data());
    std::copy_n(out_.begin(), 12, user_.begin());
    for (int c = 0; c < 12; ++c) outputs_.Write(DelayWindow::kEntryRow, c, out_[static_cast<std::size_t>(c)]);
    // An output is a reading where every channel was one; its filter takes
    // in only such rows.
    const bool outputReading = outputReadings_.At(kOut, 0) != 0.0;
    for (int c = 0; c < 12; ++c) {
      const OutputFilter& f = setup_.outputFilters[static_cast<std::size_t>(c)];
      out_[static_cast<std::size_t>(c)] =
          outputReading && f.filterType != 0 && f.filterWidth > 1
              ? outputs_.FilteredWhere(c, f.filterType, f.filterWidth, outputReadings_, 0, kOut)
              : outputs_.Output(c, f.filterType, f.filterWidth);
    }
    outputs_.Rotate();
    // The mark is written at the entry row with the outputs, so it reaches the output row together
    // with them.
    outputReadings_.Write(DelayWindow::kEntryRow, 0, everyChannel ? 1.0 : 0.0);
    userReady_ = outputReadings_.At(kOut, 0) != 0.0;
    outputReadings_.Rotate();
    handed = out_.data();
  }
  // The arrivals: a probe interval of 0 gives no arrival rather than a division by it.
  for (int i = 0; i < 4; ++i)
    handed[12 + i] = sampleInterval != 0 ? delayed[static_cast<std::size_t>(i)] / sampleInterval : 0.0;
  // Points into in_ or out_, so the result is valid until the next Process call.
  return {handed, static_cast<std::size_t>(kValues)};
}

std::size_t SonicProcessor::ShownRow(std::span<const double> row, std::span<double> out) const {
  const std::size_t n = std::min(row.size(), out.size());
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  // With a user function, the first twelve entries are shown or hidden by userReady_ through
  // ShownUserRow.
  const std::size_t user = setup_.userFunction ? std::min<std::size_t>(n, 12) : 0;
  ChannelProcessor::ShownUserRow(userReady_, row.first(user), out.first(user));
  for (std::size_t i = user; i < n; ++i) {
    bool reading = true;
    if (i < 12)
      reading = ready_[i];
    else if (i < 16)
      reading = ready_[i - 12];  // the arrival of channel i - 11
    out[i] = reading ? row[i] : kNone;
  }
  return n;
}

}  // namespace qv
