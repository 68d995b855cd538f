// The free-pipe gates of a waveform log, as its view sees them: a log that
// searches its receivers' waveforms inside gates (the cement-bond log)
// provides this beside WaveformLogDocument, a log without gates (the
// full-wave sonic log) does not. The waveform view draws the gate lines and
// marks from it and applies a dragged gate through it. Any thread: an
// implementation keeps a gate's start and end together.
#pragma once

#include "header/section_access.h"

namespace qv {

class WaveformGates {
 public:
  virtual ~WaveformGates() = default;
  virtual FreePipeGate NearGate() const = 0;
  virtual FreePipeGate FarGate() const = 0;
  virtual void SetGates(const FreePipeGate& nearGate, const FreePipeGate& farGate) = 0;
};

}  // namespace qv
