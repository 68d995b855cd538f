// A failed write comes back to the user-interface thread as the printer error
// report, switches real-time printing off for the log and lets the log go on.
#include "curveview/realtime_print.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>
#include <tuple>

#include "core/globals.h"
#include "header/header.h"
#include "logview/chart_feed.h"
#include "logview/chart_hold.h"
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

// A hand-over of rows for the recorder: the chart positions row by row, and
// the parts the recorder takes them in (a minute's tick each). Hand-overs
// made while the batch before them still waits join it.
struct CurveRealtimePrint::RowBatch {
  std::vector<int> values;                 // chart positions, row by row
  std::vector<std::pair<int, int>> parts;  // per hand-over: its values and its minute tick row
  int width = 1;                           // values a row

  static bool Merge(RowBatch& last, RowBatch& more) {
    if (last.width != more.width) return false;
    last.values.insert(last.values.end(), more.values.begin(), more.values.end());
    last.parts.insert(last.parts.end(), more.parts.begin(), more.parts.end());
    return true;
  }
  // On the worker: each hand-over goes to the recorder as it was handed over.
  static void Plot(CurveChartRecorder& r, const RowBatch& b, const std::function<void(std::size_t)>& printed) {
    const int* at = b.values.data();
    for (const auto& [count, tickRow] : b.parts) {
      r.PlotCurveRow(at, count, tickRow, false);
      at += count;
      printed(static_cast<std::size_t>(count / b.width));
    }
  }
};

struct CurveRealtimePrint::DepthSlot {
  std::mutex mutex;
  std::optional<std::pair<int, bool>> depth;
};

struct CurveRealtimePrint::ChartStream {
  std::mutex mutex;
  CurveRows* rows = nullptr;  // null once the chart takes no more rows
  std::shared_ptr<ChartBudget> budget;
  std::unique_ptr<ChartQueue<CurveChartRecorder, RowBatch>> queue;
  std::shared_ptr<DepthSlot> depth;
  bool live = false;  // the paper advances to a depth set
  // The legend's curves as the chart plots them (on a logarithmic track or
  // not); none before the track header has gone out.
  struct Shown {
    int index = 0;  // among the view's curves: its value in a row
    CurveRecord curve;
    bool log = false;
  };
  std::vector<Shown> shown;
};

bool CurveOnLogTrack(const CurveRecord& c, const std::vector<TrackRecord>& tracks) {
  return c.firstTrack >= 0 && static_cast<size_t>(c.firstTrack) < tracks.size() &&
         IsLogTrack(tracks[static_cast<size_t>(c.firstTrack)]);
}

CurveRealtimePrint::CurveRealtimePrint(CurveRealtimePrintHost& host)
    : host_(host), view_(&host.PrintContext()), recorderDepth_(std::make_shared<DepthSlot>()) {}

CurveRealtimePrint::~CurveRealtimePrint() {
  // A job still queued for the worker finds no rows to take.
  if (const std::shared_ptr<ChartStream> st = CurrentChartStream()) {
    std::lock_guard lock(st->mutex);
    st->rows = nullptr;
    st->budget->pulls = false;
  }
}

bool CurveRealtimePrint::Printing() const {
  CurveDocument* const doc = host_.PrintDocument();
  return doc != nullptr && doc->RealtimePrint() && !printingOff_;
}

void CurveRealtimePrint::SetPrintingOff() {
  CurveDocument* const doc = host_.PrintDocument();
  printingOff_ = true;
  if (doc) doc->ClearRealtimePrint();
}

void CurveRealtimePrint::OpenChartStream() {
  auto st = std::make_shared<ChartStream>();
  st->rows = &host_.PrintRows();
  const ChartFeed::Poster post = chartFeed_->MakePoster();
  st->budget = std::make_shared<ChartBudget>();
  st->budget->hold = std::make_shared<ChartHold>();
  st->queue = std::make_unique<ChartQueue<CurveChartRecorder, RowBatch>>(
      post, recorder_, st->budget->hold, &RowBatch::Plot,
      [](CurveChartRecorder& r, long long rows) {
        const ChartLogTexts texts = GapRowsTexts(static_cast<std::size_t>(rows));
        r.MarkGap([&r, &texts] { r.PrintTrailerText(texts); },
                  static_cast<int>(std::min<long long>(rows, std::numeric_limits<int>::max())));
      },
      &RowBatch::Merge);
  st->depth = recorderDepth_;
  CurveDocument* const doc = host_.PrintDocument();
  st->live = doc && doc->Live();
  // Asked on the record thread (under the rows' lock, so it only queues):
  // the worker takes the rows itself, in their turn.
  st->budget->pull = [post, weak = std::weak_ptr<ChartStream>(st)] { post([weak] { PullChart(weak); }, {}); };
  // Every row the log makes reaches the paper, however long the display is
  // held up before it takes them, within the charts' bound.
  st->rows->KeepChartRows(st->budget);
  std::lock_guard lock(chartLinkMutex_);
  chartStream_ = std::move(st);
}

void CurveRealtimePrint::CloseChartStream() {
  if (const std::shared_ptr<ChartStream> st = CurrentChartStream()) {
    std::lock_guard lock(st->mutex);
    st->rows = nullptr;
    st->queue->Close();
    st->budget->pulls = false;
  }
  // The memory the rows took goes back.
  host_.PrintRows().KeepChartRows(nullptr);
}

void CurveRealtimePrint::RefreshChartCurves() {
  if (const std::shared_ptr<ChartStream> st = CurrentChartStream()) {
    std::lock_guard lock(st->mutex);
    UpdateChartCurves(*st);
  }
}

std::shared_ptr<CurveRealtimePrint::ChartStream> CurveRealtimePrint::CurrentChartStream() const {
  std::lock_guard lock(chartLinkMutex_);
  return chartStream_;
}

std::size_t CurveRealtimePrint::ChartWaitingBytes() const {
  const std::shared_ptr<ChartStream> st = CurrentChartStream();
  return st ? st->budget->hold->Held() : 0;
}

long long CurveRealtimePrint::ChartRowsGivenUp() const {
  const std::shared_ptr<ChartStream> st = CurrentChartStream();
  if (!st) return 0;
  std::lock_guard lock(st->mutex);
  return st->queue->GivenUp();
}

void CurveRealtimePrint::UpdateChartCurves(ChartStream& st) const {
  st.shown.clear();
  if (chartCurves_ == 0) return;
  const std::vector<CurveRecord>& curves = host_.PrintCurves();
  for (size_t c = 0; c < curves.size(); ++c)
    if (curves[c].headerFlag == 1)
      st.shown.push_back({static_cast<int>(c), curves[c], CurveOnLogTrack(curves[c], host_.PrintTracks())});
  // The recorder plots a row as one value per legend entry.
  if (static_cast<int>(st.shown.size()) != chartCurves_) st.shown.clear();
}

bool CurveRealtimePrint::PostLocked(ChartStream& st, std::function<void(CurveChartRecorder&)> job,
                                    ChartFeed::RowCount rows) {
  return st.queue->Post(std::move(job), std::move(rows));
}

void CurveRealtimePrint::SendDepthLocked(ChartStream& st) {
  std::optional<std::pair<int, bool>> pending;
  {
    std::lock_guard lock(st.depth->mutex);
    pending.swap(st.depth->depth);
  }
  if (!pending) return;
  const int depth = pending->first;
  const bool advance = st.live && !pending->second;
  PostLocked(st, [depth, advance](CurveChartRecorder& r) {
    r.SetStartDepth(depth);
    if (advance) r.AdvanceToDepth();
  });
}

void CurveRealtimePrint::TakeChartLocked(ChartStream& st) {
  if (!st.rows || !st.queue->Open()) return;
  CurveRows::ChartRows taken = st.rows->TakeChartRows();
  const TakenRows& rows = taken.rows;
  // Rows made before the track header went out are not printed.
  if (st.shown.empty()) {
    st.budget->hold->Give(taken.kept.bytes);
    return;
  }
  const std::size_t rowBytes = CurveRows::ChartRowBytes(rows.width);
  if (rows.Count() > 0) SendDepthLocked(st);
  // The rows FROM..TO of the take. The recorder marks one minute a
  // hand-over: rows that span several minutes (a display held up that long)
  // go in as many parts.
  auto queue = [&st, &rows, rowBytes](int from, int to) {
    const int n = to - from;
    if (n <= 0) return;
    RowBatch batch;
    batch.width = static_cast<int>(st.shown.size());
    batch.values.reserve(static_cast<size_t>(n) * st.shown.size());
    while (from < to) {
      int end = from, tickRow = 0;
      for (; end < to; ++end) {
        if (!rows.minute[static_cast<size_t>(end)]) continue;
        if (tickRow > 0) break;
        tickRow = end - from + 1;
      }
      const size_t first = batch.values.size();
      for (int i = from; i < end; ++i)
        for (const ChartStream::Shown& c : st.shown) {
          const double v = c.index < rows.width ? rows.Row(i)[c.index] : kNoData;
          batch.values.push_back(ChartValue(c.curve, v, c.log));
        }
      batch.parts.emplace_back(static_cast<int>(batch.values.size() - first), tickRow);
      from = end;
    }
    st.queue->Queue(std::move(batch), static_cast<std::size_t>(n), static_cast<std::size_t>(n) * rowBytes);
  };
  st.queue->Take(taken.kept.gaps, rows.Count(), queue,
                 "CCurveView: rows of the log could not wait for the chart recorder and do not reach the paper\n");
}

void CurveRealtimePrint::MarkGapLocked(ChartStream& st) {
  st.queue->MarkGap();
}

void CurveRealtimePrint::PullChart(const std::weak_ptr<ChartStream>& weak) {
  // On the recorder's worker, the display not having come for the rows.
  const std::shared_ptr<ChartStream> st = weak.lock();
  if (!st) return;
  std::lock_guard lock(st->mutex);
  TakeChartLocked(*st);
}

void CurveRealtimePrint::DropRecorder() {
  CloseChartStream();
  chartFeed_.reset();
  recorder_.reset();
  legendSent_ = false;
  chartCurves_ = 0;
}

bool CurveRealtimePrint::PostToRecorder(std::function<void(CurveChartRecorder&)> job, ChartFeed::RowCount rows) {
  if (!chartFeed_ || !recorder_) return false;
  if (const std::shared_ptr<ChartStream> st = CurrentChartStream()) {
    std::lock_guard lock(st->mutex);
    if (st->queue->RecorderOf() == recorder_) return PostLocked(*st, std::move(job), std::move(rows));
  }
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
      const bool onWorker = StartsOnWorker(*recorder_);
      legendSent_ = false;
      chartCurves_ = 0;
      chartFeed_ = MakeChartFeed(host_.PrintContext(), [this] { RecorderFailed(); });
      OpenChartStream();
      if (onWorker)
        PostToRecorder([](CurveChartRecorder& r) {
          r.SendPrintrexStart();
          r.LineFeed(1);
        });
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
    // Once the header is queued, the rows that follow it may go without the
    // display.
    if (const std::shared_ptr<ChartStream> st = CurrentChartStream()) {
      std::lock_guard lock(st->mutex);
      UpdateChartCurves(*st);
      st->budget->pulls = true;
    }
  }
  legendSent_ = true;
}

void CurveRealtimePrint::TakeChartRows() {
  const std::shared_ptr<ChartStream> st = CurrentChartStream();
  if (!st) return;
  std::lock_guard lock(st->mutex);
  if (st->queue->RecorderOf() != recorder_ || !Printing()) return;
  UpdateChartCurves(*st);
  TakeChartLocked(*st);
}

void CurveRealtimePrint::SetRecorderDepth(int depth, bool noAdvance) {
  // The depth belongs to the rows that follow it: it waits beside them and
  // goes out before the next of them, whichever reaches the recorder first,
  // a take of the rows or this call.
  {
    std::lock_guard lock(recorderDepth_->mutex);
    recorderDepth_->depth = std::make_pair(depth, noAdvance);
  }
  if (!RunsOnGui([this] { SendRecorderDepth(); })) return;
  SendRecorderDepth();
}

void CurveRealtimePrint::SendRecorderDepth() {
  const std::shared_ptr<ChartStream> st = CurrentChartStream();
  if (!st || !Printing() || !recorder_) {
    std::lock_guard lock(recorderDepth_->mutex);
    recorderDepth_->depth.reset();
    return;
  }
  std::lock_guard lock(st->mutex);
  SendDepthLocked(*st);
}

void CurveRealtimePrint::StopRealtimePrint(int mode) {
  if (!RunsOnGui([this, mode] { StopRealtimePrint(mode); })) return;
  CurveDocument* const doc = host_.PrintDocument();
  if (!Printing() || !recorder_) return;
  if (chartCurves_ == 0) {
    // No track header went out: the recorder just goes, after what it holds.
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
  long long givenUp = 0;  // counted until the next chart starts
  if (const std::shared_ptr<ChartStream> st = CurrentChartStream()) {
    // The rows still kept go out, and a chart that ends in a gap says so
    // after the last row it got.
    std::lock_guard lock(st->mutex);
    if (st->queue->RecorderOf() == recorder_) {
      UpdateChartCurves(*st);
      TakeChartLocked(*st);
      MarkGapLocked(*st);
    }
    givenUp = st->queue->GivenUp();
  }
  CloseChartStream();
  const ChartLogTexts texts = LogTextsOf(doc);
  const bool ended = EndChart<CurveChartRecorder>(
      chartFeed_, recorder_,
      [texts, trailer, heading, formMarks](CurveChartRecorder& r) {
        r.FinishPlot();
        r.RepeatPlotTrackHeader();
        CloseChart(r, texts, trailer, heading, formMarks);
      },
      texts, static_cast<std::size_t>(givenUp));
  if (!ended) SetPrintingOff();
  DropRecorder();
}

void CurveRealtimePrint::FinishFeed() {
  // What the recorder still holds goes out on its worker, the recorder after
  // it; nothing waits for it here.
  CloseChartStream();
  if (!LetChartGo(chartFeed_, recorder_, LogTextsOf(host_.PrintDocument()))) SetPrintingOff();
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
  RefreshChartCurves();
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
  RefreshChartCurves();
  PostGridUpdate([list, sent](CurveChartRecorder& r) {
    r.ClearInscriptions();
    if (sent) r.PrintPlotTrackHeader(list.get(), true);
  });
}

}  // namespace qv
