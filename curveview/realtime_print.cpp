// A failed write comes back to the user-interface thread as the printer error
// report, switches real-time printing off for the log and lets the log go on.
#include "curveview/realtime_print.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <tuple>

#include "core/globals.h"
#include "header/header.h"
#include "logview/chart_feed.h"
#include "logview/chart_recorder.h"
#include "logview/model/document.h"
#include "logview/model/layout.h"
#include "platform/docview/gui_thread.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "platform/trace/trace.h"
#include "print/ui/printer_error.h"

using namespace qv::logview;

namespace {

constexpr unsigned kStrHeaderRequired = 32380;
constexpr unsigned kStrProgramTitle = 3;

}  // namespace

namespace qv {

// Rows waiting for the recorder. Rows handed over while the batch before them
// still waits (and is the last job queued) join it, so a port that takes
// nothing for hours holds the rows themselves, a value in four bytes, and
// no job per display update.
struct CurveRealtimePrint::RowBatch {
  std::mutex mutex;
  bool taken = false;                      // the worker has it: later rows make a batch of their own
  std::vector<int> values;                 // chart positions, row by row
  std::vector<std::pair<int, int>> parts;  // per hand-over: its values and its minute tick row
  std::size_t rows = 0;                    // chart rows not yet on the recorder, all hand-overs together
  int width = 1;                           // values a row

  std::size_t Rows() {
    std::lock_guard lock(mutex);
    return rows;
  }

  // On the worker: each hand-over goes to the recorder as it was handed over.
  void Plot(CurveChartRecorder& r) {
    std::vector<int> all;
    std::vector<std::pair<int, int>> each;
    {
      std::lock_guard lock(mutex);
      taken = true;
      all.swap(values);
      each.swap(parts);
    }
    const int* at = all.data();
    for (const auto& [count, tickRow] : each) {
      r.PlotCurveRow(at, count, tickRow, false);
      at += count;
      // What is on the recorder is no longer missing if the rest is given up.
      std::lock_guard lock(mutex);
      rows -= std::min(rows, static_cast<std::size_t>(count / width));
    }
  }
};

bool CurveOnLogTrack(const CurveRecord& c, const std::vector<TrackRecord>& tracks) {
  return c.firstTrack >= 0 && static_cast<size_t>(c.firstTrack) < tracks.size() &&
         IsLogTrack(tracks[static_cast<size_t>(c.firstTrack)]);
}

CurveRealtimePrint::CurveRealtimePrint(CurveRealtimePrintHost& host) : host_(host), view_(&host.PrintContext()) {}

CurveRealtimePrint::~CurveRealtimePrint() = default;

bool CurveRealtimePrint::Printing() const {
  CurveDocument* const doc = host_.PrintDocument();
  return doc != nullptr && doc->RealtimePrint() && !printingOff_;
}

void CurveRealtimePrint::SetPrintingOff() {
  CurveDocument* const doc = host_.PrintDocument();
  printingOff_ = true;
  if (doc) doc->ClearRealtimePrint();
}

void CurveRealtimePrint::DropRecorder() {
  host_.PrintKeepEveryRow(false);
  openRows_.reset();
  chartFeed_.reset();
  recorder_.reset();
  legendSent_ = false;
  chartCurves_ = 0;
}

bool CurveRealtimePrint::PostToRecorder(std::function<void(CurveChartRecorder&)> job, ChartFeed::RowCount rows) {
  if (!chartFeed_ || !recorder_) return false;
  openRows_.reset();  // rows after this job wait behind it
  return chartFeed_->Post([rec = recorder_, job = std::move(job)] { job(*rec); }, std::move(rows));
}

int CurveRealtimePrint::CreateRecorder(bool* upwardOut) {
  CurveDocument* const doc = host_.PrintDocument();
  const int logMode = doc ? doc->LogMode() : kLogModeDown;
  const bool upward = logMode == kLogModeUp;
  ChartRecorderArgs args;
  args.model = static_cast<uint8_t>(g_nRealTimePrinter.load());
  args.printType = kPrintPlot;
  args.verticalKind = logMode == kLogModeTime ? 2 : doc && doc->Imperial() ? 1 : 0;
  // The recorder copies the table as it is made; a chart that goes on takes
  // it on its worker, between two jobs.
  const std::array<std::pair<int, int>, 5> decades = host_.PrintDecadeTable();
  args.trackScales = decades.data();
  args.scale = logMode == kLogModeTime ? -1 : doc ? doc->DepthScale() : 200;
  args.mode = 0;
  args.upward = upward ? 1 : 0;
  int result = 0;
  if (Printing() && recorder_ && chartFeed_ && !chartFeed_->Failed()) {
    // The chart goes on: its recorder starts again after what it holds.
    PostToRecorder([scales = TrackScalesOf(decades.data())](CurveChartRecorder& r) {
      r.SetTrackScales(scales);
      r.SendPrintrexStart();
      r.LineFeed(1);
    });
    if (upwardOut) *upwardOut = upward;
    return 1;
  }
  while (Printing()) {
    try {
      if (!recorder_) recorder_ = MakeChartRecorder(args);
      recorder_->SendPrintrexStart();
      recorder_->LineFeed(1);
      legendSent_ = false;
      chartCurves_ = 0;
      chartFeed_ = MakeChartFeed(host_.PrintContext(), [this] { RecorderFailed(); });
      // Every row the log makes is printed, however long the display is
      // held up before it takes them.
      host_.PrintKeepEveryRow(true);
      result = 1;
      break;
    } catch (const std::exception&) {
      DropRecorder();
      if (qv::ShowMessageId(kStrPrinterCommunicationError, qv::MB_RETRYCANCEL | qv::MB_ICONSTOP) != qv::IDRETRY)
        SetPrintingOff();
    }
  }
  if (upwardOut) *upwardOut = upward;
  return result;
}

void CurveRealtimePrint::StartRecorder() {
  bool upward = false;
  if (!CreateRecorder(&upward)) {
    qv::Trace("Error during printer initialisation\n");
    return;
  }
  if (!upward && qv::ShowMessageId(kStrHeaderRequired, qv::MB_YESNO, qv::LoadString(kStrProgramTitle)) == qv::IDYES)
    PostToRecorder([texts = LogTextsOf(host_.PrintDocument())](CurveChartRecorder& r) {
      r.PrintLogHeading(texts);
      r.PrintRemarks(texts);
    });
}

void CurveRealtimePrint::StartRealtimePrint(int /*mode*/) {
  CurveDocument* const doc = host_.PrintDocument();
  if (!Printing() || legendSent_) {
    legendSent_ = true;
    return;
  }
  if (recorder_) {
    auto list = std::make_shared<InscriptionList>();
    for (const CurveRecord& c : host_.PrintCurves())
      if (c.headerFlag == 1) list->push_back(MakeInscription(c));
    chartCurves_ = static_cast<int>(list->size());
    const bool replay = doc && !doc->Live();
    const bool upward = doc && doc->LogMode() == kLogModeUp;
    PostToRecorder([list, replay, upward, texts = LogTextsOf(doc)](CurveChartRecorder& r) {
      if (replay && !upward) r.PrintTrailerText(texts);
      r.PrintPlotTrackHeader(list.get(), true);
      if (replay) r.AdvanceToDepth();
    });
  }
  legendSent_ = true;
}

void CurveRealtimePrint::HandOverRows(const TakenRows& rows) {
  const std::vector<CurveRecord>& curves = host_.PrintCurves();
  // Rows go out once the track header has: the recorder plots a row as one
  // value per legend entry.
  const int n = rows.Count();
  if (n <= 0 || !Printing() || !recorder_ || chartCurves_ == 0) return;
  SendRecorderDepth();
  std::vector<std::pair<int, bool>> shown;  // curve, on a logarithmic track
  for (size_t c = 0; c < curves.size(); ++c)
    if (curves[c].headerFlag == 1)
      shown.emplace_back(static_cast<int>(c), CurveOnLogTrack(curves[c], host_.PrintTracks()));
  if (static_cast<int>(shown.size()) != chartCurves_) return;
  // The recorder marks one minute a hand-over: rows that span several
  // minutes (a display held up that long) go in as many parts.
  std::vector<int> values;
  std::vector<std::pair<int, int>> parts;
  values.reserve(static_cast<size_t>(n) * shown.size());
  for (int from = 0; from < n;) {
    int to = from, tickRow = 0;
    for (; to < n; ++to) {
      if (!rows.minute[static_cast<size_t>(to)]) continue;
      if (tickRow > 0) break;
      tickRow = to - from + 1;
    }
    const size_t first = values.size();
    for (int i = from; i < to; ++i)
      for (const auto& [c, log] : shown) {
        const double v = c < rows.width ? rows.Row(i)[c] : kNoData;
        values.push_back(ChartValue(curves[static_cast<size_t>(c)], v, log));
      }
    parts.emplace_back(static_cast<int>(values.size() - first), tickRow);
    from = to;
  }
  if (openRows_) {
    std::lock_guard lock(openRows_->mutex);
    if (!openRows_->taken) {
      openRows_->values.insert(openRows_->values.end(), values.begin(), values.end());
      openRows_->parts.insert(openRows_->parts.end(), parts.begin(), parts.end());
      openRows_->rows += static_cast<std::size_t>(n);
      return;
    }
  }
  auto batch = std::make_shared<RowBatch>();
  batch->values = std::move(values);
  batch->parts = std::move(parts);
  batch->rows = static_cast<std::size_t>(n);
  batch->width = static_cast<int>(shown.size());
  if (PostToRecorder([batch](CurveChartRecorder& r) { batch->Plot(r); }, [batch] { return batch->Rows(); }))
    openRows_ = batch;
}

void CurveRealtimePrint::SetRecorderDepth(int depth, bool noAdvance) {
  // The depth belongs to the rows that follow it: it waits beside them and
  // goes out before the next of them, whichever reaches the user-interface
  // thread first, the rows' flush or this call.
  {
    std::lock_guard lock(recorderDepthMutex_);
    recorderDepth_ = std::make_pair(depth, noAdvance);
  }
  if (!RunsOnGui([this] { SendRecorderDepth(); })) return;
  SendRecorderDepth();
}

void CurveRealtimePrint::SendRecorderDepth() {
  std::optional<std::pair<int, bool>> pending;
  {
    std::lock_guard lock(recorderDepthMutex_);
    pending.swap(recorderDepth_);
  }
  if (!pending || !Printing() || !recorder_) return;
  const int depth = pending->first;
  const bool advance = host_.PrintDocument()->Live() && !pending->second;
  PostToRecorder([depth, advance](CurveChartRecorder& r) {
    r.SetStartDepth(depth / 10);
    if (advance) r.AdvanceToDepth();
  });
}

void CurveRealtimePrint::StopRealtimePrint(int mode) {
  if (!RunsOnGui([this, mode] { StopRealtimePrint(mode); })) return;
  CurveDocument* const doc = host_.PrintDocument();
  if (!Printing() || !recorder_) return;
  if (chartCurves_ == 0) {
    // No track header went out: the recorder just goes, after what it holds.
    if (chartFeed_) chartFeed_->PostFinal([rec = std::move(recorder_)]() mutable { rec.reset(); });
    FinishFeed();
    return;
  }
  const bool upward = doc->LogMode() == kLogModeUp;
  const bool trailer = doc->Live() || upward;
  bool heading = false;
  if (!g_bLoggingPaused.load() && mode != -2 && upward) {
    if (mode == -1)
      mode = qv::ShowMessageId(kStrHeaderRequired, qv::MB_YESNO, qv::LoadString(kStrProgramTitle)) == qv::IDYES ? 1 : 0;
    heading = mode == 1;
  }
  // A stop that came again while the question was open has ended the chart.
  if (!recorder_) return;
  const bool formMarks = g_bFormMarkDetect.load() != 0;
  const ChartLogTexts texts = LogTextsOf(doc);
  const bool ended = EndChart<CurveChartRecorder>(
      chartFeed_, recorder_,
      [texts, trailer, heading, formMarks](CurveChartRecorder& r) {
        r.FinishPlot();
        r.RepeatPlotTrackHeader();
        CloseChart(r, texts, trailer, heading, formMarks);
      },
      texts);
  if (!ended) SetPrintingOff();
  DropRecorder();
}

void CurveRealtimePrint::FinishFeed() {
  // The end of the chart runs after the rows still queued; the feed bounds
  // the wait, and what it gives up it reports (the printer error).
  std::unique_ptr<ChartFeed> feed = std::move(chartFeed_);
  if (feed) feed->Finish();
  // A failure of the last jobs has posted its report by itself.
  if (feed && feed->Failed()) SetPrintingOff();
  DropRecorder();
}

void CurveRealtimePrint::RecorderFailed() {
  // Only the current feed's failure concerns the view; a feed already
  // finished has reported its failure by itself.
  if (!chartFeed_ || !chartFeed_->Failed()) return;
  SetPrintingOff();
  DropRecorder();
}

void CurveRealtimePrint::EndRealtimePrintOnClose() noexcept {
  try {
    StopRealtimePrint(-1);
  } catch (...) {
    qv::Trace("CCurveView: the chart could not be ended\n");
  }
  try {
    FinishFeed();
  } catch (...) {
  }
}

bool CurveRealtimePrint::RunsOnGui(std::function<void()> again) {
  return qv::RunsOnGui(view_, std::move(again));
}

int CurveRealtimePrint::ChartPosition(int curve) const {
  const std::vector<CurveRecord>& curves = host_.PrintCurves();
  if (curve < 0 || static_cast<size_t>(curve) >= curves.size() || curves[static_cast<size_t>(curve)].headerFlag != 1)
    return 0;
  int n = 0;
  for (int i = 0; i <= curve; ++i)
    if (curves[static_cast<size_t>(i)].headerFlag == 1) ++n;
  return n;
}

bool CurveRealtimePrint::ChartRunning() const {
  return Printing() && recorder_ && legendSent_ && chartCurves_ > 0;
}

void CurveRealtimePrint::PostGridUpdate(std::function<void(CurveChartRecorder&)> then) {
  // The recorder builds its grid from a table of its own: the worker takes
  // the new one over between two jobs, and nothing of the view.
  PostToRecorder(
      [scales = TrackScalesOf(host_.PrintDecadeTable().data()), then = std::move(then)](CurveChartRecorder& r) {
        r.SetTrackScales(scales);
        r.BuildGridTemplate();
        if (then) then(r);
      });
}

void CurveRealtimePrint::ChartScaleEdited(int curve, bool minimum) {
  const std::vector<CurveRecord>& curves = host_.PrintCurves();
  const int position = ChartPosition(curve);
  if (!ChartRunning() || position == 0) return;
  const CurveRecord& c = curves[static_cast<size_t>(curve)];
  const bool log = CurveOnLogTrack(c, host_.PrintTracks());
  auto text = [](float v) { return qv::FormatC("%.7G", static_cast<double>(v)); };
  if (!log) {
    // The edited end is at the left when the minimum is and it was edited.
    const bool left = (c.scaleFlag == 1) == minimum;
    PostGridUpdate([position, left, t = text(minimum ? c.scaleMinimum : c.scaleMaximum)](CurveChartRecorder& r) {
      r.SetScaleEnd(position, left ? 1 : 3, t);
    });
    return;
  }
  // A logarithmic edit moves the scales of every curve of the track.
  std::vector<std::tuple<int, std::string, std::string>> ranges;
  for (size_t i = 0; i < curves.size(); ++i) {
    const CurveRecord& k = curves[i];
    const int at = ChartPosition(static_cast<int>(i));
    if (k.firstTrack != c.firstTrack || at == 0) continue;
    const std::string lo = text(k.scaleMinimum), hi = text(k.scaleMaximum);
    ranges.emplace_back(at, k.scaleFlag == 1 ? lo : hi, k.scaleFlag == 1 ? hi : lo);
  }
  PostGridUpdate([ranges](CurveChartRecorder& r) {
    for (const auto& [at, left, right] : ranges) r.SetScaleRange(at, left, right);
  });
}

void CurveRealtimePrint::ChartStyleEdited(int curve) {
  const int position = ChartPosition(curve);
  if (!ChartRunning() || position == 0) return;
  const int style = host_.PrintCurves()[static_cast<size_t>(curve)].printLineStyle + 1;
  PostToRecorder([position, style](CurveChartRecorder& r) { r.SetCurveStyle(position, style); });
}

void CurveRealtimePrint::ChartLayoutChanged() {
  if (!Printing() || !recorder_) return;
  auto list = std::make_shared<InscriptionList>();
  for (const CurveRecord& c : host_.PrintCurves())
    if (c.headerFlag == 1) list->push_back(MakeInscription(c));
  const bool sent = legendSent_;
  if (sent) chartCurves_ = static_cast<int>(list->size());
  PostGridUpdate([list, sent](CurveChartRecorder& r) {
    r.ClearInscriptions();
    if (sent) r.PrintPlotTrackHeader(list.get(), true);
  });
}

}  // namespace qv
