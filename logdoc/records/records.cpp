/*
 * Converts each data-file record between its struct and its little-endian bytes at fixed offsets,
 * and moves fields between the device library's records and the file records. DataFileRecordSize
 * and GetSonicGeometry both go through SonicGeometryFor, so the .LGX record size and the sonic
 * layout come from one table. The FileRecordOf overloads build what the writers store. The
 * SpreadInto overloads put a replayed record back into the device record a live read would fill,
 * and zero the depth and time that those files do not carry.
 */
#include "logdoc/records/records.h"

#include <algorithm>

#include "logdoc/records/device_records.h"
#include "platform/files/byte_order.h"
#include "platform/files/paths.h"

namespace qv {

std::uint64_t WholeRecords(std::uint64_t fileLength, std::size_t recordSize) {
  // For example, a 100-byte file of 14-byte records holds 7; the trailing 2 bytes are ignored.
  return recordSize == 0 ? 0 : fileLength / recordSize;
}

// ---- six-channel

void SixChannelFileRecord::Encode(std::span<std::uint8_t, kSize> out) const {
  // Flags go in byte 0 and rate in byte 1, then counts at bytes 2, 4 and so on up to 12, two bytes
  // each, filling all 14.
  out[0] = flags;
  out[1] = rate;
  for (int i = 0; i < kChannels; ++i) le::PutU16(&out[2 + 2 * i], counts[i]);
}

// ---- twelve-channel and the sonic head

void TwelveChannelFileRecord::Encode(std::span<std::uint8_t, kSize> out) const {
  // Depth, time, mask and word go at bytes 0, 4, 8 and 12; value i goes at 16 + 4i, so the last
  // one fills bytes 60 to 63.
  le::PutI32(&out[0], depth);
  le::PutI32(&out[4], time);
  le::PutU32(&out[8], mask);
  le::PutU32(&out[12], word);
  for (int i = 0; i < kChannels; ++i) le::PutF32(&out[16 + 4 * i], values[i]);
}

TwelveChannelFileRecord TwelveChannelFileRecord::Decode(std::span<const std::uint8_t, kSize> in) {
  TwelveChannelFileRecord r;
  r.depth = le::GetI32(&in[0]);
  r.time = le::GetI32(&in[4]);
  r.mask = le::GetU32(&in[8]);
  r.word = le::GetU32(&in[12]);
  for (int i = 0; i < kChannels; ++i) r.values[i] = le::GetF32(&in[16 + 4 * i]);
  return r;
}

// ---- sonic

std::optional<SonicGeometry> SonicGeometryFor(int comStd) {
  // For example, standard 26 gives 1024 x 3 = 3072 waveform bytes, a 3136-byte record; 27 and 29
  // give 2048 + 64 = 2112; 28 gives 512 x 4 = 2048 + 64 = 2112.
  switch (comStd) {
    case 26:
      return SonicGeometry{1024, 3};
    case 27:
    case 29:
      return SonicGeometry{1024, 2};
    case 28:
      return SonicGeometry{512, 4};
    default:
      return std::nullopt;
  }
}

std::size_t DataFileRecordSize(std::string_view ext, int comStd) {
  // Extensions are compared in any case; only LGX depends on comStd.
  if (EqualNoCase(ext, "LOG")) return SixChannelFileRecord::kSize;
  if (EqualNoCase(ext, "BTV")) return TeleviewerFileRecord::kSize;
  if (EqualNoCase(ext, "CBL") || EqualNoCase(ext, "VDL")) return WaveformFileRecord::kSize;
  if (!EqualNoCase(ext, "LGX")) return 0;
  const auto g = SonicGeometryFor(comStd);
  // For example, an LGX with comStd 26 gives 3136, while with a non-sonic standard it gives 64.
  return g ? static_cast<std::size_t>(g->RecordSize()) : TwelveChannelFileRecord::kSize;
}

int GetSonicGeometry(int comStd, int* bytesPerWaveform, int* waveforms) {
  const auto g = SonicGeometryFor(comStd);
  // The outputs are left untouched for a non-sonic standard; a null output pointer is skipped.
  if (!g) return 0;
  if (bytesPerWaveform) *bytesPerWaveform = g->bytesPerWaveform;
  if (waveforms) *waveforms = g->waveforms;
  return g->RecordSize();
}

bool SonicFileRecord::Encode(const SonicGeometry& geometry, std::span<std::uint8_t> out) const {
  // The sample count is half the waveform bytes: 3072 / 2 = 1536 for standard 26.
  const auto sampleCount = static_cast<std::size_t>(geometry.WaveformBytes() / 2);
  // Both sizes are checked before anything is written, so a mismatch leaves out untouched.
  if (out.size() != static_cast<std::size_t>(geometry.RecordSize()) || samples.size() != sampleCount) return false;
  head.Encode(out.first<TwelveChannelFileRecord::kSize>());
  for (std::size_t i = 0; i < sampleCount; ++i)
    le::PutU16(&out[TwelveChannelFileRecord::kSize + 2 * i], static_cast<std::uint16_t>(samples[i]));
  return true;
}

bool SonicFileRecord::Decode(const SonicGeometry& geometry, std::span<const std::uint8_t> in, SonicFileRecord* out) {
  if (!out || in.size() != static_cast<std::size_t>(geometry.RecordSize())) return false;
  out->head = TwelveChannelFileRecord::Decode(in.first<TwelveChannelFileRecord::kSize>());
  const auto sampleCount = static_cast<std::size_t>(geometry.WaveformBytes() / 2);
  // Resized to the geometry's count, so earlier samples of another length do not remain.
  out->samples.resize(sampleCount);
  for (std::size_t i = 0; i < sampleCount; ++i)
    out->samples[i] = static_cast<std::int16_t>(le::GetU16(&in[TwelveChannelFileRecord::kSize + 2 * i]));
  return true;
}

// ---- televiewer

void TeleviewerFileRecord::Encode(std::span<std::uint8_t, kSize> out) const {
  le::PutU16(&out[0], head);
  // Samples take bytes 2 to 257, spare 258 to 263, the depth step 264 to 265 and the tail 266 to
  // 267.
  for (int j = 0; j < kSamples; ++j) le::PutU16(&out[2 + 2 * j], samples[j]);
  for (int j = 0; j < 3; ++j) le::PutU16(&out[258 + 2 * j], spare[j]);
  le::PutU16(&out[kDepthStepOffset], depthStep);
  le::PutU16(&out[266], tail);
}

TeleviewerFileRecord TeleviewerFileRecord::Decode(std::span<const std::uint8_t, kSize> in) {
  TeleviewerFileRecord r;
  r.head = le::GetU16(&in[0]);
  for (int j = 0; j < kSamples; ++j) r.samples[j] = le::GetU16(&in[2 + 2 * j]);
  for (int j = 0; j < 3; ++j) r.spare[j] = le::GetU16(&in[258 + 2 * j]);
  r.depthStep = le::GetU16(&in[kDepthStepOffset]);
  r.tail = le::GetU16(&in[266]);
  return r;
}

// ---- waveform segments

void WaveformFileRecord::Encode(std::span<std::uint8_t, kSize> out) const {
  out[0] = flags;
  out[1] = receiver;
  // Each signed sample is stored as its raw byte.
  for (int i = 0; i < kSamples; ++i) out[2 + i] = static_cast<std::uint8_t>(samples[i]);
}

WaveformFileRecord WaveformFileRecord::Decode(std::span<const std::uint8_t, kSize> in) {
  WaveformFileRecord r;
  r.flags = in[0];
  r.receiver = in[1];
  for (int i = 0; i < kSamples; ++i) r.samples[i] = static_cast<std::int8_t>(in[2 + i]);
  return r;
}

std::uint8_t WaveformFileRecord::SampleSum() const {
  unsigned sum = 0;
  // Each sample is added as an unsigned byte, so -1 adds 255; with samples -1 and 2 and the rest
  // 0, the sum 257 gives 1.
  for (std::int8_t s : samples) sum += static_cast<std::uint8_t>(s);
  return static_cast<std::uint8_t>(sum);
}

// ---- device records
// The device records are byte-packed: their fields are copied one by one,
// never through pointers into them.

SixChannelFileRecord FileRecordOf(const SixChannelPacket& packet) {
  SixChannelFileRecord r;
  r.flags = packet.flags;
  r.rate = packet.rate;
  for (int i = 0; i < SixChannelFileRecord::kChannels; ++i) r.counts[i] = packet.channel[i];
  return r;
}

namespace {
// Shared by the twelve-channel and sonic device records: it copies depth, time and mask, and the
// caller fills the word and the values.
template <class Device>
TwelveChannelFileRecord HeadOf(const Device& d) {
  TwelveChannelFileRecord r;
  r.depth = d.depth;
  r.time = d.time;
  r.mask = static_cast<std::uint32_t>(d.mask);
  return r;
}
template <class Device>
void SpreadHead(const TwelveChannelFileRecord& r, Device* d) {
  d->depth = r.depth;
  d->time = r.time;
  // The mask is cast back to whatever type the device field has.
  d->mask = static_cast<decltype(d->mask)>(r.mask);
  for (int i = 0; i < TwelveChannelFileRecord::kChannels; ++i) d->value[i] = r.values[i];
}
}  // namespace

TwelveChannelFileRecord FileRecordOf(const TwelveChannelRecord& record) {
  TwelveChannelFileRecord r = HeadOf(record);
  // In a twelve-channel record the word carries the interval; the sonic overload below carries the
  // divisor instead.
  r.word = static_cast<std::uint32_t>(record.interval);
  for (int i = 0; i < TwelveChannelFileRecord::kChannels; ++i) r.values[i] = record.value[i];
  return r;
}

TwelveChannelFileRecord FileRecordOf(const SonicPacket& packet) {
  TwelveChannelFileRecord r = HeadOf(packet);
  r.word = static_cast<std::uint32_t>(packet.divisor);
  for (int i = 0; i < TwelveChannelFileRecord::kChannels; ++i) r.values[i] = packet.value[i];
  return r;
}

TeleviewerFileRecord FileRecordOf(const TeleviewerSweep& sweep) {
  TeleviewerFileRecord r;
  // The device's word array is numbered as the file record is: word 0 head, 1 to 128 samples, 129
  // to 131 spare; the depth step and trailer are separate device fields.
  r.head = sweep.word[0];
  for (int j = 0; j < TeleviewerFileRecord::kSamples; ++j) r.samples[j] = sweep.word[1 + j];
  for (int j = 0; j < 3; ++j) r.spare[j] = sweep.word[129 + j];
  r.depthStep = sweep.depthStep;
  r.tail = sweep.trailer;
  return r;
}

WaveformFileRecord FileRecordOf(const CblWaveformSegment& segment) {
  WaveformFileRecord r;
  r.flags = segment.flags;
  r.receiver = segment.receiver;
  for (int i = 0; i < WaveformFileRecord::kSamples; ++i) r.samples[i] = segment.sample[i];
  return r;
}

void SpreadInto(const TwelveChannelFileRecord& record, TwelveChannelRecord* out) {
  SpreadHead(record, out);
  out->interval = static_cast<std::int32_t>(record.word);
}

void SpreadInto(const TwelveChannelFileRecord& head, SonicPacket* packet) {
  SpreadHead(head, packet);
  packet->divisor = static_cast<std::int32_t>(head.word);
}

void SpreadInto(const TeleviewerFileRecord& record, TeleviewerSweep* sweep) {
  // Zeroed, as the .BTV record carries neither depth nor time.
  sweep->depth = 0;
  sweep->time = 0;
  sweep->word[0] = record.head;
  for (int j = 0; j < TeleviewerFileRecord::kSamples; ++j) sweep->word[1 + j] = record.samples[j];
  for (int j = 0; j < 3; ++j) sweep->word[129 + j] = record.spare[j];
  sweep->depthStep = record.depthStep;
  sweep->trailer = record.tail;
}

void SpreadInto(const WaveformFileRecord& record, CblWaveformSegment* segment) {
  segment->depth = 0;
  segment->time = 0;
  segment->flags = record.flags;
  segment->receiver = record.receiver;
  for (int i = 0; i < WaveformFileRecord::kSamples; ++i) segment->sample[i] = record.samples[i];
  // The closing byte is summed from the samples just copied, as a live segment's check would be.
  segment->closing = record.SampleSum();
}

}  // namespace qv
