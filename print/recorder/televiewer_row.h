// One picture row of the televiewer: the amplitude and transit-time samples
// of one sweep and the row's marks, as the televiewer view makes them and
// the chart recorder prints them.
#pragma once

#include <cstdint>

struct TeleviewerImageRow {
  uint8_t amplitude[128];  // sample j of the sweep, 0 to 63 (1 to 64 inverted)
  uint8_t transit[128];    // 0 to 127 (1 to 128 inverted)
  uint8_t marks;           // kRowDepthTick, kRowLoggingDown, kRowLoggingUp, kRowNewMinute
  // Where the row's sweep lies, in thousandths of the depth unit.
  int32_t depth;
  // The depth of the mark the row carries (its own depth when none): a
  // depth tick's margin number is the whole unit it marks, whichever way the
  // winch ran before (a count carried on from tick to tick would lose its
  // way at a turn of the winch) and however far the counter jumped past it.
  int32_t markDepth;
};
static_assert(sizeof(TeleviewerImageRow) == 268, "a row is its samples, its marks, its depth and its mark's");

constexpr uint8_t kRowDepthTick = 0x80;
constexpr uint8_t kRowLoggingDown = 0x40;
constexpr uint8_t kRowLoggingUp = 0x20;
constexpr uint8_t kRowNewMinute = 0x10;

// The number a depth mark shows on a row at DEPTH (thousandths of the unit):
// the multiple of PER nearest the row's depth, counted in PERs. A whole
// unit's mark (the chart's margin number, the page's label) counts units
// (PER 1000), the depth track's label half units (PER 500).
constexpr int32_t TeleviewerMarkNumber(int32_t depth, int32_t per) {
  const int64_t d = static_cast<int64_t>(depth) + per / 2;
  return static_cast<int32_t>(d / per - (d % per != 0 && d < 0 ? 1 : 0));
}
