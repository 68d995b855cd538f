// A worker thread per chart recorder. A view hands it jobs (rows it has
// copied, the legend, the end of the chart) and goes on at once: the jobs run
// in the order given on the worker, so a port that stalls holds up neither
// painting nor acquisition.
//
// While the log runs nothing is refused: every job waits for the recorder,
// and a port that takes nothing for a while (paper out, a cable pulled and
// put back) is waited for past its write deadline, so its rows reach the
// paper once it takes data again. What waits is bounded by what the log
// makes (a view hands over its rows compactly: the curve view lets rows join
// the batch still waiting, so a long stall holds rows, not jobs).
//
// A job that throws (a failed port write) ends the feed: the jobs still
// queued are dropped and the failure handler runs once, on the worker
// thread; it is expected to post the report to the user-interface thread.
// The user-interface thread waits for the worker at the end of a chart, so
// the worker never waits for the user-interface thread: a box raised by a
// job is posted and the job goes on. That wait is bounded: once the chart is
// being finished a port that takes nothing is given one more write deadline
// (or the finish wait, whichever ends first). Then the rows still queued are
// given up, the finish returns, and the worker is left to end on its own:
// the write it is in goes on waiting for the port (at most the port-back
// wait), so that a recorder that takes data again still gets the rows of
// that job, a mark saying rows are missing and the end of the chart. The
// stop that queued the chart's end tells of the give-up itself (see
// EndChart); a feed given up without one runs the failure handler then and
// there. After a give-up the failure handler never runs: the view may have
// gone. When the worker left to end does not get the chart's end to the
// paper after all (the port-back wait ran out, the port failed), the
// chart's late-loss handler tells of it, on the worker.
// Nothing of the chart views' types is known here, so the televiewer and
// cement-bond views can feed their recorders the same way.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qv::logview {

class ChartFeed {
 public:
  using Job = std::function<void()>;
  // The rows a job holds, asked when the job is given up (a job may take
  // on rows while it waits).
  using RowCount = std::function<std::size_t()>;
  // How long the end of a chart is waited for: far longer than a recorder
  // that takes data needs for the heading blocks and the rows of a stall of
  // a few minutes.
  static constexpr unsigned kFinishWaitMs = 30000;
  // How long a worker left to end on its own waits for a port that takes
  // nothing: long enough to put paper in or a cable back.
  static constexpr unsigned kPortBackWaitMs = 10 * 60 * 1000;
  // What a chart given up at its finish lost after all, beyond what its
  // stop told of: the rows of the job the worker held (the rows given up at
  // the finish were counted by the stop's box), and whether some job was
  // posted with a row count.
  // PROGRAMENDS: the program ends while the chart still waits (the handler
  // then runs on the program's end, which tells the user before it goes).
  // TOLD: the finish gave up queued rows, which the stop's box told of.
  struct Loss {
    std::size_t rows = 0;
    bool counted = false;
    bool programEnds = false;
    bool told = false;
  };
  using LateLoss = std::function<void(const Loss&)>;

  // ONFAILURE: runs once after a job threw (on the worker) or when the
  // finish gave up on the worker (on the finishing thread); may be empty.
  // FINISHWAITMS: how long Finish waits for the worker (0: ChartFinishWaitMs).
  explicit ChartFeed(std::function<void()> onFailure, unsigned finishWaitMs = 0);
  // Runs what is queued, then ends the worker (Finish).
  ~ChartFeed();
  ChartFeed(const ChartFeed&) = delete;
  ChartFeed& operator=(const ChartFeed&) = delete;

  // Queues a job; false (the job is dropped) when the feed has failed or has
  // been finished. ROWS, when given, counts the chart rows the job holds.
  bool Post(Job job, RowCount rows = {});
  // Posts as Post does, from any thread, for as long as anything holds it
  // (a job may post the next one; the feed itself may have gone by then).
  using Poster = std::function<bool(Job, RowCount)>;
  Poster MakePoster() const;
  // Queues the last job of the feed after whatever the queue holds (the end
  // of a chart must not be lost), then lets the worker end after it; false
  // when the feed has failed or was finished already. LOSTMARK, when given,
  // runs just before JOB if jobs were dropped ahead of it (the finish gave up
  // on them): the paper then says that rows are missing. LATELOSS, when
  // given, runs once on the worker when, after a give-up, the job in hand,
  // the mark or the end fails (the chart's end never reaches the paper).
  bool PostFinal(Job job, Job lostMark = {}, LateLoss lateLoss = {});
  // Waits until every queued job has run and the worker has ended, at most
  // the finish wait; false when the rows still queued were given up and the
  // worker was left to end on its own (GaveUp).
  bool Finish();

  // A job failed, or the finish gave up on jobs.
  bool Failed() const;
  // The finish gave up on the jobs still queued; how many, and the rows the
  // counted ones held (RowsCounted: some job was posted with a row count).
  bool GaveUp() const;
  std::size_t DroppedJobs() const;
  std::size_t MissingRows() const;
  bool RowsCounted() const;
  // Jobs waiting (not counting one that runs).
  std::size_t Queued() const;

  // The program ends: every chart whose end still waits for its recorder
  // after its stop gave up is given up for good. Each one's late-loss
  // handler runs now, on the calling thread, with what its chart lacks
  // (Loss::programEnds), then the workers are waited for, at most WAITMS
  // in all (a write gives up at its next deadline). How many charts waited.
  static std::size_t EndWaitingCharts(unsigned waitMs);

 private:
  struct State;
  static bool PostTo(State& state, Job job, RowCount rows);
  static void Run(const std::shared_ptr<State>& state);
  static bool RunJob(Job& job);
  static void Fail(State& state);
  static bool KeepWaitingForPort(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::thread worker_;
};

// The finish wait of the feeds made from now on; tests shorten it. 0
// restores ChartFeed::kFinishWaitMs.
void SetChartFinishWaitMs(unsigned ms);
unsigned ChartFinishWaitMs();
// The port-back wait of workers left to end on their own; tests shorten it.
// 0 restores ChartFeed::kPortBackWaitMs.
void SetChartPortBackWaitMs(unsigned ms);
unsigned ChartPortBackWaitMs();

// The end of a chart after its last rows, on any recorder: the log's
// trailer, the remarks and heading when asked for (all with TEXTS), then the
// paper out to the next form mark or on by FEED lines.
template <typename Recorder, typename Texts>
void CloseChart(Recorder& r, const Texts& texts, bool trailer, bool heading, bool formMarks, int feed = 8) {
  if (trailer) r.PrintTrailerText(texts);
  if (heading) {
    r.PrintRemarks(texts);
    r.PrintLogHeading(texts);
  }
  if (formMarks)
    r.EjectToFormMark();
  else
    r.LineFeed(feed);
}

}  // namespace qv::logview
