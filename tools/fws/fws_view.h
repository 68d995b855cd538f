// The full-wave sonic view: the waveform view (waveform_view.h) with the near and
// far waveforms of 480 samples each (segments 1-9), their delays over twice
// the depth step, the full-wave texts, no free-pipe gates, and the full-wave
// chart rows (each sample once, again at every fifteenth; wiggle traces of
// every second sample).
#pragma once

#include "tools/waveform/waveform_view.h"

class CFWSView : public CWaveformView {
  Q_OBJECT
 public:
  // imageHeight: the lines the image holds (0: the screen height + 100).
  explicit CFWSView(int imageHeight = 0, QWidget* parent = nullptr)
      : CWaveformView(qv::waveform::kFullWaveView, imageHeight, parent) {}
};
