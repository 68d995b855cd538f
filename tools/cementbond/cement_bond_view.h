// The cement-bond view: the waveform view (waveform_view.h) with 240 samples
// a receiver (segments 1-4), delays over ten times the depth step, the
// cement-bond texts, the free-pipe gates the cement-bond log provides drawn
// and dragged over the waveform tracks and marked in the chart rows, and the
// cement-bond chart rows (each sample twice, again at every eighth and
// 119th; wiggle traces of every sample).
#pragma once

#include "tools/waveform/waveform_view.h"

class CCBLView : public CWaveformView {
  Q_OBJECT
 public:
  // imageHeight: the lines the image holds (0: the screen height + 100).
  explicit CCBLView(int imageHeight = 0, QWidget* parent = nullptr)
      : CWaveformView(qv::waveform::kCementBondView, imageHeight, parent) {}
};
