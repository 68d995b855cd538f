/*
 * Binds the framework's log document to a waveform log and its waveform view, keeps the view in an
 * atomic that is cleared when the view is destroyed, and answers the view's reads from the log.
 * InitialiseLog hands the view to the log before running the base set-up.
 */
#include "tools/waveform/waveform_log_doc.h"

#include <algorithm>
#include <utility>

#include "core/device_services.h"

CWaveformLogDoc::CWaveformLogDoc(std::unique_ptr<qv::WaveformLogDocument> log) : CLogDoc(std::move(log)) {}

CWaveformLogDoc::~CWaveformLogDoc() {
  // The engine's threads end with the base; nothing reaches the view
  // meanwhile, and a view that outlives the document forgets it.
  Waveform().SetView(nullptr);
  if (CWaveformView* v = view_.exchange(nullptr)) v->Detach();
}

std::string CWaveformLogDoc::TitleExtension() const {
  return static_cast<const qv::WaveformLogDocument*>(Engine())->Kind().waveformExt;
}

bool CWaveformLogDoc::InitialiseLog(int mode, int toolKind, int pollPeriodMs, const std::string& title) {
  CWaveformView* view = nullptr;
  // Takes the first view that is a waveform view; other view types are skipped.
  for (qv::View* v : Views())
    if ((view = dynamic_cast<CWaveformView*>(v))) break;
  if (!view) {
    ReportMessage(DeviceErrorText(kSystemError, kErrNoMemory), kErrorBox);
    return false;
  }
  Waveform().SetView(view);
  view->SetFollowChain([this] { return m_bFollowChain; });
  view_ = view;
  // Once the view is destroyed, FlushRecorder and View() stop reaching it.
  connect(view, &QObject::destroyed, this, [this] { view_ = nullptr; });
  return CLogDoc::InitialiseLog(mode, toolKind, pollPeriodMs, title);
}

bool CWaveformLogDoc::LatestValues(double* raw, double* calibrated, double* user) const {
  auto& log = const_cast<CWaveformLogDoc*>(this)->Waveform();
  // Raw gets the log's six scaled values. Both buffers need room for six doubles; a non-null user
  // buffer gets twelve zeros.
  std::copy(log.Scaled().begin(), log.Scaled().end(), raw);
  std::copy(log.Calibrated().begin(), log.Calibrated().end(), calibrated);
  if (user) std::fill(user, user + 12, 0.0);
  return true;
}

int CWaveformLogDoc::SondeLength() const {
  return const_cast<CWaveformLogDoc*>(this)->Waveform().SondeLength();
}

void CWaveformLogDoc::FlushRecorder() {
  // Loads the atomic once, so the null check and the call use the same pointer.
  if (CWaveformView* v = view_) v->FlushRecorder();
}
