// The waveform log documents: the framework's log document over a
// segmented-waveform log (the cement-bond CCBLDocument, the full-wave sonic
// CFWSDocument), whose rows, depths, resets and display wake-ups go to its
// waveform view (CWaveformView: the cement-bond or the full-wave variant).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "logdoc/ui/log_doc.h"
#include "tools/waveform/waveform_log.h"
#include "tools/waveform/waveform_view.h"

class CWaveformLogDoc : public CLogDoc {
  Q_OBJECT
 public:
  ~CWaveformLogDoc() override;

  qv::WaveformLogDocument& Waveform() { return *static_cast<qv::WaveformLogDocument*>(Engine()); }
  CWaveformView* View() const { return view_.load(); }

  // Finds the document's first view, which must be a waveform view (else
  // "Not enough memory available." as the log's set-up failure).
  bool InitialiseLog(int mode, int toolKind, int pollPeriodMs, const std::string& title) override;

  // ---- what the view reads of the log
  bool LatestValues(double* raw, double* calibrated, double* user) const override;
  int SondeLength() const override;
  void FlushRecorder() override;

 protected:
  explicit CWaveformLogDoc(std::unique_ptr<qv::WaveformLogDocument> log);
  // A live log's title names its waveform file.
  std::string TitleExtension() const override;

 private:
  std::atomic<CWaveformView*> view_{nullptr};
};
