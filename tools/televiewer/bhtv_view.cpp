#include "tools/televiewer/bhtv_view.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <utility>

#include "core/globals.h"
#include "core/log_modes.h"
#include "header/header.h"
#include "logview/chart_feed.h"
#include "logview/model/drawing.h"
#include "platform/docview/gui_thread.h"
#include "platform/docview/qtext.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "platform/trace/trace.h"
#include "print/page/page_model.h"
#include "print/ui/printer_error.h"
#include "tools/televiewer/bhtv_pages.h"

std::atomic<int> g_bNormaliseBHTVAmplitude{0};
std::atomic<int> g_bNormaliseBHTVTransitTime{0};

namespace {

constexpr unsigned kStrDepthTitle = 32076;
constexpr unsigned kStrDepthShort = 32077;
constexpr unsigned kStrFeet = 32081;
constexpr unsigned kStrMetres = 32082;
constexpr unsigned kStrHeaderRequired = 32380;
constexpr unsigned kStrProgramTitle = 3;
constexpr int kNewest = qv::TeleviewerRowBuilder::kNewest;
// Rows wait for a flush until more than these are pending (more with a
// chart: the recorder takes rows in fewer, larger batches).
constexpr int kFlushThreshold = 4;
constexpr int kChartFlushThreshold = 9;
const QColor kFace(0xF0, 0xF0, 0xF0);
const QColor kHighlight(0xFF, 0xFF, 0xFF);
const QColor kShadow(0xA0, 0xA0, 0xA0);
const QColor kGrey(0xC0, 0xC0, 0xC0);

int ScreenHeight() {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : 1024;
}

QFont ArialFont(int weight) {
  QFont f("Arial");
  f.setPixelSize(14);
  f.setWeight(static_cast<QFont::Weight>(weight == 600 ? QFont::DemiBold : QFont::Normal));
  return f;
}

}  // namespace

// A hand-over of image rows for the recorder, with the print flags they go
// out with; hand-overs made while the batch before them still waits join it.
struct CBHTVView::ChartBatch {
  std::vector<TeleviewerImageRow> rows;
  int flags = 0;

  static bool Merge(ChartBatch& last, ChartBatch& more) {
    if (last.flags != more.flags) return false;
    last.rows.insert(last.rows.end(), more.rows.begin(), more.rows.end());
    return true;
  }
  // In pieces, each counted as it reaches the paper: a batch that gathered
  // every row of a stall loses, when a write is cut off, only the rows of
  // its piece, and the chart's box counts the rest as printed.
  static void Print(qv::TeleviewerChartRecorder& r, const ChartBatch& b,
                    const std::function<void(std::size_t)>& printed) {
    constexpr std::size_t kPiece = 16;
    for (std::size_t at = 0; at < b.rows.size(); at += kPiece) {
      const std::size_t n = std::min(kPiece, b.rows.size() - at);
      r.PrintTeleviewerRows(b.rows.data() + at, static_cast<int>(n), b.flags);
      printed(n);
    }
  }
};

struct CBHTVView::ChartStream {
  std::mutex mutex;
  qv::TeleviewerRowBuilder* builder = nullptr;  // null once the chart takes no more rows
  std::shared_ptr<qv::logview::ChartBudget> budget;
  std::unique_ptr<qv::logview::ChartQueue<qv::TeleviewerChartRecorder, ChartBatch>> queue;
  std::optional<int> startDepth;  // asked for: it goes out before the next rows
};

CBHTVView::CBHTVView(int imageHeight, QWidget* parent)
    : qv::View(parent),
      imageHeight_(imageHeight > 0 ? imageHeight : ScreenHeight()),
      builder_(imageHeight_),
      images_(builder_.Capacity()),
      flushed_(builder_.MakeFlushedRows()),
      shownHistory_(builder_.Capacity(), 1, 0),
      shownDepths_(builder_.Capacity(), sizeof(std::int32_t), 0) {
  for (std::uint32_t rgb : qv::BhtvColourTable) colours_.push_back(0xFF000000u | rgb);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  builder_.SetRecorderStartDepth([this](int depth) { QueueStartDepth(depth); });
  InstallPrintCommands();
  OnCommand(kInvertColoursCommand, [this] {
    g_bInvertBHTVColours = g_bInvertBHTVColours ? 0 : 1;
    update();
  });
  qv::CommandTarget::OnUpdate(kInvertColoursCommand, [](qv::CmdUI& ui) { ui.SetCheck(g_bInvertBHTVColours != 0); });
  OnCommand(kNormaliseAmplitudeCommand, [] { g_bNormaliseBHTVAmplitude = g_bNormaliseBHTVAmplitude ? 0 : 1; });
  qv::CommandTarget::OnUpdate(kNormaliseAmplitudeCommand,
                              [](qv::CmdUI& ui) { ui.SetCheck(g_bNormaliseBHTVAmplitude != 0); });
  OnCommand(kNormaliseTransitCommand, [] { g_bNormaliseBHTVTransitTime = g_bNormaliseBHTVTransitTime ? 0 : 1; });
  qv::CommandTarget::OnUpdate(kNormaliseTransitCommand,
                              [](qv::CmdUI& ui) { ui.SetCheck(g_bNormaliseBHTVTransitTime != 0); });
}

CBHTVView::~CBHTVView() {
  EndChartOnClose();
}

void CBHTVView::SetLayout(std::vector<TrackRecord> tracks, std::vector<CurveRecord> curves) {
  tracks_ = std::move(tracks);
  curves_ = std::move(curves);
  // Each legend takes the next heading row of its first track.
  std::array<int, 6> rows{};
  int last = 0;
  for (CurveRecord& c : curves_) {
    if (!c.headerFlag || c.firstTrack < 0 || c.firstTrack >= static_cast<int>(rows.size())) continue;
    c.headerLine = rows[static_cast<std::size_t>(c.firstTrack)]++;
    last = std::max(last, c.headerLine + 1);
  }
  headingRows_ = std::max(last, 1);
}

bool CBHTVView::SetupLayout(bool imperial, int depthStep) {
  qv::SetupTrackWidths(tracks_, width());
  depthTrack_.title = qv::LoadString(kStrDepthTitle);
  depthTrack_.shortTitle = qv::LoadString(kStrDepthShort);
  depthTrack_.unit = qv::LoadString(imperial ? kStrFeet : kStrMetres);
  depthTrack_.currentDepth = 0;
  depthTrack_.depthStep = std::abs(depthStep);
  LayoutTracks();
  imperial_ = imperial;
  builder_.Reset(depthStep, imperial);
  builder_.SetDepth(0);
  shownDepth_ = 0;
  shownUp_ = true;
  shownHistory_.Fill(0);
  shownDepths_.Fill(0);
  shownTake_ = 0;
  return true;
}

void CBHTVView::LayoutTracks() {
  qv::LayoutTracks(tracks_, {0, 0, width(), height()}, kBorderWidth);
  // Only what the history holds is drawn.
  visibleLimit_ = std::clamp(height() + kNewest - HeadingHeight(), kNewest, builder_.Capacity());
}

void CBHTVView::ConvertSweepToRow(const TeleviewerSweep& sweep) {
  qv::RowOptions o;
  o.invert = g_bInvertBHTVColours != 0;
  o.normaliseAmplitude = g_bNormaliseBHTVAmplitude != 0;
  o.normaliseTransit = g_bNormaliseBHTVTransitTime != 0;
  o.logType = logType_;
  o.recorder = chartOpen_.load();
  // A live log runs the way the program drives its winch, as Winch Control
  // hands it on (read without waiting: the bar may be changing it).
  if (engine_ && engine_->IsLive()) o.winch = qv::WayOfWinch(g_bWinchPowerOn.load() != 0, g_nWinchDirection.load());
  const bool minute = engine_ && engine_->TakeMinuteMark();
  builder_.Convert(sweep, minute, o);
}

void CBHTVView::FlushImageRows() {
  if (!RunsOnGui([this] { FlushImageRows(); })) return;
  TakeRows(Printing() ? kChartFlushThreshold : kFlushThreshold, true);
}

void CBHTVView::TakeRows(int threshold, bool screen) {
  const bool took = builder_.Take(threshold, flushed_);
  // The chart takes its rows with the screen's (at the end, whatever waits).
  if (took || threshold == 0)
    if (const std::shared_ptr<ChartStream> st = CurrentChartStream()) {
      std::lock_guard lock(st->mutex);
      TakeChartLocked(*st);
    }
  if (!took || !screen) return;
  shownDepth_ = flushed_.shownDepth;
  // A live log whose mode runs either way takes the way its sweeps tell
  // (the winch's, or its depth's) once they tell one.
  if (flushed_.moved) shownUp_ = flushed_.up;
  // A painter that holds the images past the wait skips this refresh.
  if (!images_.Apply({flushed_.rows.data(), static_cast<std::size_t>(flushed_.count)}, kViewLockWaitMs)) return;
  {
    std::lock_guard<qv::TimedMutex> lock(images_.Lock());
    qv::FollowHistory(shownHistory_, shownDepths_, shownTake_, flushed_);
  }
  update();
}

std::vector<std::uint8_t> CBHTVView::ShownMarks() {
  std::lock_guard<qv::TimedMutex> lock(images_.Lock());
  return {shownHistory_.Data(), shownHistory_.Data() + shownHistory_.Size()};
}

void CBHTVView::ResetDisplay(bool live) {
  builder_.Reset(depthTrack_.depthStep, imperial_);
  {
    std::lock_guard<qv::TimedMutex> lock(images_.Lock());
    images_.Clear();
    shownHistory_.Fill(0);
    shownDepths_.Fill(0);
    shownTake_ = 0;
  }
  const int start = ReplayStartDepth();
  builder_.SetDepth(start);
  shownDepth_ = start;
  // A log whose way is not known shows its rows as logged up until its
  // sweeps tell it.
  shownUp_ = true;
  RestartChart(live, start);
  // A rewind may come from the replay thread: the repaint is the GUI thread's.
  if (RunsOnGui([this] { update(); })) update();
}

int CBHTVView::ReplayStartDepth() const {
  return engine_ ? engine_->WindowStartDepth() : 0;
}

void CBHTVView::RestartChart(bool live, int depth) {
  if (!RunsOnGui([this, live, depth] { RestartChart(live, depth); })) return;
  if (live)
    CreateRecorder();
  else
    StartChartRecorder();
  if (!live && chartOpen_) QueueStartDepth(depth);
}

void CBHTVView::SetDepth(int depth, bool live) {
  builder_.SetDepth(depth);
  if (!live && chartOpen_) QueueStartDepth(depth);
}

// ---------------------------------------------------------------------------
// The real-time chart

bool CBHTVView::Printing() const {
  return engine_ != nullptr && engine_->Setup().realtimePrint;
}

void CBHTVView::SetPrintingOff() {
  if (engine_) engine_->Setup().realtimePrint = false;
}

bool CBHTVView::RunsOnGui(std::function<void()> again) {
  return qv::RunsOnGui(self_, std::move(again));
}

void CBHTVView::OpenChartStream() {
  auto st = std::make_shared<ChartStream>();
  st->builder = &builder_;
  const qv::logview::ChartFeed::Poster post = chartFeed_->MakePoster();
  st->budget = std::make_shared<qv::logview::ChartBudget>();
  st->budget->hold = std::make_shared<qv::logview::ChartHold>();
  // The televiewer chart keeps no depth of its own past a gap: its word is
  // all the paper says of it.
  st->queue = std::make_unique<qv::logview::ChartQueue<qv::TeleviewerChartRecorder, ChartBatch>>(
      post, recorder_, st->budget->hold, &ChartBatch::Print,
      [](qv::TeleviewerChartRecorder& r, long long rows) {
        r.PrintTrailerText(qv::logview::GapRowsTexts(static_cast<std::size_t>(rows)));
      },
      &ChartBatch::Merge);
  // Asked on the record thread (under the builder's lock, so it only
  // queues): the worker takes the rows itself, in their turn.
  st->budget->pull = [post, weak = std::weak_ptr<ChartStream>(st)] { post([weak] { PullChart(weak); }, {}); };
  // Every sweep the log makes reaches the paper, however long the display
  // is held up before it takes the rows, within the charts' bound.
  builder_.KeepChartRows(st->budget);
  std::lock_guard lock(chartLinkMutex_);
  chartStream_ = std::move(st);
}

void CBHTVView::CloseChartStream() {
  if (const std::shared_ptr<ChartStream> st = CurrentChartStream()) {
    std::lock_guard lock(st->mutex);
    st->builder = nullptr;
    st->queue->Close();
    st->budget->pulls = false;
  }
  // The memory the rows took goes back.
  builder_.KeepChartRows(nullptr);
}

std::shared_ptr<CBHTVView::ChartStream> CBHTVView::CurrentChartStream() const {
  std::lock_guard lock(chartLinkMutex_);
  return chartStream_;
}

std::size_t CBHTVView::ChartWaitingBytes() const {
  const std::shared_ptr<ChartStream> st = CurrentChartStream();
  return st ? st->budget->hold->Held() : 0;
}

long long CBHTVView::ChartRowsGivenUp() const {
  const std::shared_ptr<ChartStream> st = CurrentChartStream();
  if (!st) return 0;
  std::lock_guard lock(st->mutex);
  return st->queue->GivenUp();
}

void CBHTVView::PostLocked(ChartStream& st, std::function<void(qv::TeleviewerChartRecorder&)> job) {
  st.queue->Post(std::move(job));
}

void CBHTVView::TakeChartLocked(ChartStream& st) {
  if (!st.builder || !st.queue->Open()) return;
  if (st.startDepth)
    PostLocked(st, [d = *std::exchange(st.startDepth, {})](qv::TeleviewerChartRecorder& r) { r.SetStartDepth(d); });
  // Each row was counted in the hold as the row itself: the batch that
  // takes it gives its bytes back once it is on the paper, or dropped.
  qv::TeleviewerRowBuilder::ChartRows taken = st.builder->TakeChartRows();
  const auto& rows = taken.rows;
  const int flags = (g_bPrintFloydSteinberg ? 1 : 0) | (g_bPrintAdaptiv ? 2 : 0);
  auto queue = [&st, &rows, flags](int from, int to) {
    if (to <= from) return;
    ChartBatch batch;
    batch.rows.assign(rows.begin() + from, rows.begin() + to);
    batch.flags = flags;
    const auto n = static_cast<std::size_t>(to - from);
    st.queue->Queue(std::move(batch), n, n * sizeof(TeleviewerImageRow));
  };
  st.queue->Take(taken.kept.gaps, static_cast<int>(rows.size()), queue,
                 "CBHTVView: rows of the log could not wait for the chart recorder and do not reach the paper\n");
}

void CBHTVView::MarkGapLocked(ChartStream& st) {
  st.queue->MarkGap();
}

void CBHTVView::PullChart(const std::weak_ptr<ChartStream>& weak) {
  // On the recorder's worker, the display not having come for the rows.
  const std::shared_ptr<ChartStream> st = weak.lock();
  if (!st) return;
  std::lock_guard lock(st->mutex);
  TakeChartLocked(*st);
}

void CBHTVView::QueueStartDepth(int depth) {
  const std::shared_ptr<ChartStream> st = CurrentChartStream();
  if (!st) return;
  std::lock_guard lock(st->mutex);
  st->startDepth = depth;
  // From another thread it goes out before the next rows do.
  if (QThread::currentThread() == thread())
    PostLocked(*st, [d = *std::exchange(st->startDepth, {})](qv::TeleviewerChartRecorder& r) { r.SetStartDepth(d); });
}

void CBHTVView::PostToRecorder(std::function<void(qv::TeleviewerChartRecorder&)> job) {
  if (!chartFeed_ || !recorder_) return;
  if (const std::shared_ptr<ChartStream> st = CurrentChartStream()) {
    std::lock_guard lock(st->mutex);
    if (st->queue->RecorderOf() == recorder_) {
      PostLocked(*st, std::move(job));
      return;
    }
  }
  chartFeed_->Post([rec = recorder_, job = std::move(job)] { job(*rec); });
}

void CBHTVView::DropRecorder() {
  chartOpen_ = false;
  CloseChartStream();
  chartFeed_.reset();
  recorder_.reset();
}

void CBHTVView::FinishFeed() {
  // What the recorder still holds goes out on its worker, the recorder after
  // it; nothing waits for it here.
  CloseChartStream();
  if (!qv::logview::LetChartGo(chartFeed_, recorder_, LogTexts())) SetPrintingOff();
  DropRecorder();
}

void CBHTVView::RecorderFailed() {
  // Only the current feed's failure concerns the view; a feed already
  // finished has reported its failure by itself.
  if (!chartFeed_ || !chartFeed_->Failed()) return;
  SetPrintingOff();
  DropRecorder();
}

int CBHTVView::CreateRecorder() {
  if (!RunsOnGui([this] { CreateRecorder(); })) return 0;
  if (Printing() && recorder_ && chartFeed_ && !chartFeed_->Failed()) {
    // The chart goes on: its recorder starts again after what it holds.
    PostToRecorder([](qv::TeleviewerChartRecorder& r) {
      r.SendPrintrexStart();
      r.LineFeed(1);
    });
    return 1;
  }
  qv::TeleviewerChartArgs args;
  args.model = static_cast<uint8_t>(g_nRealTimePrinter.load());
  args.verticalKind = engine_ && engine_->Setup().imperial ? 1 : 0;
  while (Printing()) {
    try {
      if (!recorder_) recorder_ = qv::MakeTeleviewerRecorder(args);
      const bool onWorker = qv::logview::StartsOnWorker(*recorder_);
      chartFeed_ = qv::logview::MakeChartFeed(*this, [this] { RecorderFailed(); });
      OpenChartStream();
      chartOpen_ = true;
      if (onWorker)
        PostToRecorder([](qv::TeleviewerChartRecorder& r) {
          r.SendPrintrexStart();
          r.LineFeed(1);
        });
      return 1;
    } catch (const std::exception&) {
      DropRecorder();
      if (qv::ShowMessageId(kStrPrinterCommunicationError, qv::MB_RETRYCANCEL | qv::MB_ICONSTOP) != qv::IDRETRY)
        SetPrintingOff();
    }
  }
  return 0;
}

void CBHTVView::StartChartRecorder() {
  if (!RunsOnGui([this] { StartChartRecorder(); })) return;
  // A recorder still open (a rewind while printing) goes after what it
  // holds; the next chart's port waits for it, so two charts never share
  // the port.
  if (recorder_) FinishFeed();
  if (!CreateRecorder()) qv::Trace("Error during printer initialisation\n");
}

qv::logview::ChartLogTexts CBHTVView::LogTexts() const {
  qv::logview::ChartLogTexts t;
  if (!engine_) return t;
  engine_->CopyHeaderTexts(&t.header, &t.trailer);
  t.haveHeader = true;
  t.headerName = qv::logview::ChartHeaderName(engine_->PathStem());
  return t;
}

void CBHTVView::BeginChart(int mode) {
  if (!RunsOnGui([this, mode] { BeginChart(mode); })) return;
  if (!Printing() || !recorder_) return;
  const bool trailerFirst = !engine_->IsLive() && engine_->Setup().logMode != qv::kLogModeUp;
  PostToRecorder([trailerFirst, texts = LogTexts()](qv::TeleviewerChartRecorder& r) {
    if (trailerFirst) r.PrintTrailerText(texts);
    r.PrintTeleviewerHeader();
  });
  // Once the header is queued, the rows that follow it may go without the
  // display.
  if (const std::shared_ptr<ChartStream> st = CurrentChartStream()) st->budget->pulls = true;
}

void CBHTVView::EndChart(int mode) {
  if (!RunsOnGui([this, mode] { EndChart(mode); })) return;
  if (!Printing() || !recorder_ || !chartFeed_) return;
  // The chart ends with the log's last sweep: none waits for its marks.
  builder_.EndOfSweeps();
  const bool pending = builder_.Pending() > 0;
  // The last rows of the log reach the chart before its footer.
  TakeRows(0, true);
  const bool trailer = engine_->IsLive() || engine_->Setup().logMode == qv::kLogModeUp;
  bool heading = false;
  // Every recorder of this view runs in direction 1: the question comes
  // only while rows were pending.
  if (!g_bLoggingPaused.load() && mode != -2) {
    if (mode == -1 && pending)
      mode = qv::ShowMessageId(kStrHeaderRequired, qv::MB_YESNO, qv::LoadString(kStrProgramTitle)) == qv::IDYES ? 1 : 0;
    heading = mode == 1;
  }
  // A stop that came again while the question was open has ended the chart.
  if (!recorder_ || !chartFeed_) return;
  const bool formMarks = g_bFormMarkDetect.load() != 0;
  long long givenUp = 0;  // counted until the next chart starts
  if (const std::shared_ptr<ChartStream> st = CurrentChartStream()) {
    // The rows still kept go out, and a chart that ends in a gap says so
    // after the last row it got.
    std::lock_guard lock(st->mutex);
    TakeChartLocked(*st);
    MarkGapLocked(*st);
    givenUp = st->queue->GivenUp();
  }
  CloseChartStream();
  chartOpen_ = false;
  const qv::logview::ChartLogTexts texts = LogTexts();
  const bool ended = qv::logview::EndChart<qv::TeleviewerChartRecorder>(
      chartFeed_, recorder_,
      [texts, trailer, heading, formMarks](qv::TeleviewerChartRecorder& r) {
        r.PrintTeleviewerFooter();
        qv::logview::CloseChart(r, texts, trailer, heading, formMarks);
      },
      texts, static_cast<std::size_t>(givenUp));
  if (!ended) SetPrintingOff();
  DropRecorder();
}

void CBHTVView::FlushRecorder() {
  if (!RunsOnGui([this] { FlushRecorder(); })) return;
  TakeRows(0, false);
}

void CBHTVView::EndChartOnClose() noexcept {
  try {
    EndChart(-1);
  } catch (...) {
    qv::Trace("CBHTVView: the chart could not be ended\n");
  }
  try {
    FinishFeed();
  } catch (...) {
  }
}

int CBHTVView::SaveLayoutToHeader() {
  if (!engine_ || curves_.empty()) return 0;
  CurveArray curves;
  for (const CurveRecord& c : curves_) curves.push_back(std::make_unique<CurveRecord>(c));
  TrackArray tracks;
  for (const TrackRecord& t : tracks_) tracks.push_back(std::make_unique<TrackRecord>(t));
  const std::string path = engine_->DataFilePath();
  int ok = WriteCurveRecords(path, &curves);
  if (!tracks.empty()) ok = ok && WriteTrackRecords(path, &tracks) != 0;
  return ok;
}

// ---------------------------------------------------------------------------
// Painting

void CBHTVView::OnDraw(QPainter& p) {
  std::unique_lock<qv::TimedMutex> lock(images_.Lock(), std::chrono::milliseconds(kViewLockWaitMs));
  if (!lock.owns_lock()) return;
  for (const TrackRecord& t : tracks_) {
    for (int j = 0; j < headingRows_; ++j) {
      const QRect cell(t.screenRect.left, kHeadingRowHeight * j, t.width + 1, kHeadingRowHeight);
      p.fillRect(cell, kFace);
      p.setPen(kHighlight);
      p.drawLine(cell.topLeft(), cell.topRight());
      p.drawLine(cell.topLeft(), cell.bottomLeft());
      p.setPen(kShadow);
      p.drawLine(cell.bottomLeft(), cell.bottomRight());
      p.drawLine(cell.topRight(), cell.bottomRight());
    }
  }
  for (const TrackRecord& t : tracks_)
    if (t.width > 0 && t.type == 1) DrawDepthTrack(p, t);
  p.setPen(QPen(Qt::black, kBorderWidth));
  for (const TrackRecord& t : tracks_)
    if (t.width > 0) p.drawLine(t.screenRect.right + 1, 0, t.screenRect.right + 1, height());
  for (const CurveRecord& c : curves_) {
    if (!c.headerFlag || c.firstTrack < 0 || c.firstTrack >= static_cast<int>(tracks_.size())) continue;
    if (qv::ImageOfChannel(c.physicalChannel) == qv::TeleviewerImage::kNone) continue;
    const TrackRecord& t = tracks_[static_cast<std::size_t>(c.firstTrack)];
    if (t.width > 0) DrawImageTrack(p, c, t);
  }
}

qv::LogWay CBHTVView::WayOfTheLog() const {
  if (!engine_) return qv::LogWay::kUnknown;
  const qv::LogSetup& s = engine_->Setup();
  // A replay runs its window, which runs the log's way; a live log has only
  // its mode (the asynchronous mode runs either way: its sweeps tell it).
  return engine_->IsLive() ? qv::WayOfLog(s.logMode) : qv::WayOfLog(s.logMode, s.replayStartDepth, s.replayEndDepth);
}

bool CBHTVView::NewestAtBottom() const {
  // The log's way from its first row where it is known, whatever a first
  // reading or a bounce does; else the way its sweeps took it from its start.
  switch (WayOfTheLog()) {
    case qv::LogWay::kDown:
      return true;
    case qv::LogWay::kUp:
      return false;
    case qv::LogWay::kUnknown:
      break;
  }
  return !shownUp_;
}

int CBHTVView::RowLine(int age) const {
  return qv::logview::AgedRowY(HeadingHeight(), height() - HeadingHeight(), age, NewestAtBottom());
}

void CBHTVView::DrawImageTrack(QPainter& p, const CurveRecord& c, const TrackRecord& t) {
  const int top = kHeadingRowHeight * c.headerLine;
  p.setFont(ArialFont(400));
  p.setPen(palette().color(QPalette::ButtonText));
  const QFontMetrics fm(p.font());
  // The sonde database's texts, in the file code page.
  const QString title = qv::QStr(c.description), shortTitle = qv::QStr(c.shortTitle);
  const QString shown = fm.horizontalAdvance(title) + 2 * fm.height() < t.width        ? title
                        : fm.horizontalAdvance(shortTitle) + 2 * fm.height() < t.width ? shortTitle
                                                                                       : QString();
  p.drawText(QRect(t.screenRect.left, top, t.width, fm.height()), Qt::AlignHCenter | Qt::AlignTop, shown);
  const QString unit = qv::QStr(c.unit);
  if (fm.horizontalAdvance(unit) < t.width)
    p.drawText(QRect(t.screenRect.left, top + fm.height(), t.width, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
               unit);
  // The colour scale, mirrored when the colours are inverted.
  QImage bar(qv::TeleviewerImageStore::kWidth, 1, QImage::Format_Indexed8);
  bar.setColorTable(colours_);
  const bool invert = g_bInvertBHTVColours != 0;
  for (int x = 0; x < qv::TeleviewerImageStore::kWidth; ++x)
    bar.scanLine(0)[x] = static_cast<uchar>(invert ? qv::TeleviewerImageStore::kWidth - 1 - x : x);
  p.drawImage(QRect(t.screenRect.left, 15, t.width, 14), bar);
  // The image: one image row per screen row from row 100 down.
  const int rows = std::min(height() - HeadingHeight(), images_.Height() - kNewest);
  if (rows <= 0) return;
  const std::uint8_t* bits = qv::ImageOfChannel(c.physicalChannel) == qv::TeleviewerImage::kAmplitude
                                 ? images_.Amplitude()
                                 : images_.Transit();
  const QImage image(bits + kNewest * qv::TeleviewerImageStore::kWidth, qv::TeleviewerImageStore::kWidth, rows,
                     qv::TeleviewerImageStore::kWidth, QImage::Format_Indexed8);
  QImage coloured = image.copy();
  coloured.setColorTable(colours_);
  // The store holds the newest row first: a log run down shows it at the bottom.
  if (NewestAtBottom()) coloured = coloured.mirrored(false, true);
  p.drawImage(QRect(t.screenRect.left, NewestAtBottom() ? height() - rows : HeadingHeight(), t.width, rows), coloured);
}

void CBHTVView::DrawDepthTrack(QPainter& p, const TrackRecord& t) {
  const int left = t.screenRect.left, w = t.width;
  p.setFont(ArialFont(400));
  p.setPen(palette().color(QPalette::ButtonText));
  QFontMetrics fm(p.font());
  const int th = fm.height();
  const QString title = qv::QStr(depthTrack_.title), shortTitle = qv::QStr(depthTrack_.shortTitle);
  switch (qv::ChooseDepthHeading(fm.horizontalAdvance(title), fm.horizontalAdvance(shortTitle), w)) {
    case qv::DepthHeading::kTitle:
      p.drawText(QRect(left, 0, w, th), Qt::AlignHCenter | Qt::AlignTop, title);
      break;
    case qv::DepthHeading::kShortTitle:
      p.drawText(QRect(left, 0, w, th), Qt::AlignHCenter | Qt::AlignTop, shortTitle);
      break;
    case qv::DepthHeading::kNone:
      break;
  }
  const QString unit = qv::QStr(depthTrack_.unit);
  if (fm.horizontalAdvance(unit) < w) p.drawText(QRect(left, th, w, th), Qt::AlignHCenter | Qt::AlignTop, unit);

  p.setFont(ArialFont(600));
  fm = QFontMetrics(p.font());
  const int heading = HeadingHeight();
  for (int g = kNewest; g < visibleLimit_; ++g) {
    const int y = RowLine(g - kNewest);
    if (y < heading) continue;
    const std::uint8_t m = shownHistory_.Data()[g];
    p.setPen(kGrey);
    switch (m & 0x0F) {
      case qv::kTickMajor:
        p.drawLine(left, y, left + w, y);
        break;
      case qv::kTickMiddle:
        p.drawLine(left, y, left + w / 3, y);
        p.drawLine(left + w - w / 3, y, left + w, y);
        break;
      case qv::kTickMinor:
        p.drawLine(left, y, left + w / 5, y);
        p.drawLine(left + w - w / 5, y, left + w, y);
        break;
      default:
        break;
    }
    if (m & qv::kHistoryMinute) {
      p.setPen(Qt::black);
      const int lengths[] = {2, 4, 6, 4, 2};
      for (int k = 0; k < 5; ++k) p.drawLine(left, y - 2 + k, left + lengths[k] - 1, y - 2 + k);
    }
  }
  for (const auto& [y, n] : DepthLabelsLocked()) {
    const QString label = QString::fromStdString(qv::DepthLabel(n));
    const int lw = fm.horizontalAdvance(label);
    if (lw < w && y - th / 2 > heading) {
      const QRect box(left + (w - lw) / 2, y + th / 2 - fm.height(), lw, fm.height());
      p.fillRect(box, Qt::white);
      p.setPen(palette().color(QPalette::ButtonText));
      p.drawText(box, Qt::AlignHCenter | Qt::AlignBottom, label);
    }
  }
}

std::vector<std::pair<int, int>> CBHTVView::DepthLabels() {
  std::lock_guard<qv::TimedMutex> lock(images_.Lock());
  return DepthLabelsLocked();
}

std::vector<std::pair<int, int>> CBHTVView::DepthLabelsLocked() const {
  // One label at each large tick: the half unit its own row's sweep lies at,
  // whichever way the winch ran before it (a count carried on from the
  // newest row would go wrong at every turn of the winch).
  std::vector<std::pair<int, int>> labels;
  for (int g = kNewest; g < visibleLimit_; ++g) {
    if ((shownHistory_.Data()[g] & 0x0F) != qv::kTickMajor) continue;
    const int y = RowLine(g - kNewest);
    if (y >= HeadingHeight()) labels.emplace_back(y, qv::NearestDepthLabel(qv::RowDepthAt(shownDepths_, g)));
  }
  return labels;
}

// ---------------------------------------------------------------------------
// Track borders

void CBHTVView::resizeEvent(QResizeEvent* event) {
  qv::View::resizeEvent(event);
  LayoutTracks();
  update();
}

int CBHTVView::BorderAt(int x) const {
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    const int right = tracks_[i].screenRect.right;
    if (x >= right - kBorderHit && x <= right + kBorderHit) return static_cast<int>(i);
  }
  return -1;
}

void CBHTVView::StartTracking(int track) {
  if (track < 0 || track >= static_cast<int>(tracks_.size())) return;
  tracking_ = true;
  trackedBorder_ = track;
  trackerX_ = tracks_[static_cast<std::size_t>(track)].screenRect.right;
  grabMouse();
  setFocus();
  setCursor(Qt::SplitHCursor);
  update();
}

void CBHTVView::MoveTracker(int x) {
  const int left = tracks_[static_cast<std::size_t>(trackedBorder_)].screenRect.left;
  trackerX_ = std::clamp(x, left, width());
  update();
}

void CBHTVView::StopTracking(bool accept) {
  if (!tracking_) return;
  releaseMouse();
  tracking_ = false;
  if (accept && trackedBorder_ >= 0) {
    TrackRecord& t = tracks_[static_cast<std::size_t>(trackedBorder_)];
    t.idealWidth = std::max(trackerX_ - t.screenRect.left, t.minimalWidth);
    LayoutTracks();
  }
  unsetCursor();
  update();
}

void CBHTVView::mousePressEvent(QMouseEvent* event) {
  if (!tracking_ && event->button() == Qt::LeftButton) StartTracking(BorderAt(event->position().toPoint().x()));
}

void CBHTVView::mouseMoveEvent(QMouseEvent* event) {
  const int x = event->position().toPoint().x();
  if (tracking_)
    MoveTracker(x);
  else if (BorderAt(x) >= 0)
    setCursor(Qt::SplitHCursor);
  else
    unsetCursor();
}

void CBHTVView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) StopTracking(true);
}

void CBHTVView::mouseDoubleClickEvent(QMouseEvent*) {
  StopTracking(false);
}

bool CBHTVView::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      TrackNextBorder(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier));
      return true;
    }
  }
  return qv::View::event(event);
}

void CBHTVView::TrackNextBorder(bool previous) {
  const int n = static_cast<int>(tracks_.size());
  if (n == 0) return;
  StopTracking(false);
  const int from = trackedBorder_ < 0 ? (previous ? 0 : -1) : trackedBorder_;
  StartTracking(((from + (previous ? -1 : 1)) % n + n) % n);
  // The cursor goes to the middle of the tracker.
  QCursor::setPos(mapToGlobal(QPoint(trackerX_, height() / 2)));
}

void CBHTVView::keyPressEvent(QKeyEvent* event) {
  if (!tracking_) {
    qv::View::keyPressEvent(event);
    return;
  }
  const int step = event->modifiers() & Qt::ControlModifier ? 1 : 16;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      StopTracking(true);
      break;
    case Qt::Key_Escape:
      StopTracking(false);
      break;
    case Qt::Key_Left:
      MoveTracker(trackerX_ - step);
      break;
    case Qt::Key_Right:
      MoveTracker(trackerX_ + step);
      break;
    default:
      qv::View::keyPressEvent(event);
  }
}
