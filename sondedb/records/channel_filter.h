// The raw-data filter and depth offset of one physical channel: kept per
// channel in the sonde database and in a log's header.
#pragma once

#include <cstdint>

// The raw-data filter of one physical channel; tables of kFilterTableSize
// entries indexed by physical channel minus one.
struct ChannelFilter {
  std::uint8_t FilterType = 0;  // 0 none, 1..4 the filter kinds
  int Present = 0;              // 1: the header has a section for the channel
  int FilterWidth = 0;          // samples, odd after reading
  int Offset = 0;               // depth offset of the measure point, centimetres
  int OffsetCopy = 0;           // working copy of Offset; never stored

  bool operator==(const ChannelFilter&) const = default;
};
inline constexpr int kFilterTableSize = 16;
// The string ids of the filter types' names, by FilterType: "None",
// "Moving Average", "Median Filter", "Combined Filter".
inline constexpr unsigned kFilterTypeNames[] = {32342, 32340, 32440, 32441};
