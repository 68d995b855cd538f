// A worker thread per chart recorder. A view hands it jobs (rows it has
// copied, the legend, the end of the chart) and goes on at once: the jobs run
// in the order given on the worker, so a port that stalls holds up neither
// painting nor acquisition, nor the stop of a log.
//
// While the log runs nothing is refused: every job waits for the recorder,
// and a port that takes nothing for a while (paper out, a cable pulled and
// put back) is waited for past its write deadline, so its rows reach the
// paper once it takes data again. What waits is bounded by what the log
// makes (a view hands over its rows compactly: the curve view lets rows join
// the batch still waiting, so a long stall holds rows, not jobs).
//
// At its log's stop the rest of the chart (the rows still waiting, the end
// of the chart) is handed over to the worker (Release) and nobody waits for
// it: the worker sends it for as long as the recorder takes data, and gives
// it up once the recorder has taken none for the port-back wait; it ends on
// its own either way and says what became of the chart's rest (ENDED, on the
// worker, which posts its box to the user-interface thread). The rows it
// holds stay within the chart's bound: nothing joins them after the stop.
//
// A job that throws (a failed port write) ends the feed: the jobs still
// queued are dropped. While the log runs the failure handler then runs once,
// on the worker thread; it is expected to post the report to the
// user-interface thread. After the release it never runs (the view may have
// gone): ENDED tells of the failure with what the chart lacks. The worker
// never waits for the user-interface thread: a box raised by a job is posted
// and the job goes on; no thread waits for the worker but the program's end,
// which gives up the charts whose rest still goes out (EndWaitingCharts).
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
  // The rows a job holds that are not on the paper yet, asked from any
  // thread (a job may take on rows while it waits).
  using RowCount = std::function<std::size_t()>;
  // How long the rest of a chart handed over at its stop waits for a
  // recorder that takes no data: long enough to put paper in or a cable
  // back.
  static constexpr unsigned kPortBackWaitMs = 10 * 60 * 1000;

  // What became of the rest of a chart handed over at its log's stop: the
  // rows it still held for the paper then, those of them the paper never
  // got (the log's last ones), the bytes the recorder took of it, and how it
  // ended. Every count is the chart's own: its batches' rows and its port's
  // writes.
  struct Outcome {
    enum class End {
      kPrinted,      // every row and the chart's end reached the paper
      kPortIdle,     // the recorder took no data for the port-back wait
      kFailed,       // a write failed
      kProgramEnds,  // the program ended while it still went out
    };
    End end = End::kPrinted;
    // Told as the program ends (on the thread that ends it), not posted.
    bool atProgramEnd = false;
    std::size_t rowsAtStop = 0;
    std::size_t rowsLost = 0;
    std::uint64_t bytesTaken = 0;
  };
  using Ended = std::function<void(const Outcome&)>;

  // ONFAILURE: runs once after a job threw while the chart ran (on the
  // worker); may be empty.
  explicit ChartFeed(std::function<void()> onFailure);
  // Hands what is queued over to the worker (Release) and goes: nothing
  // waits for it.
  ~ChartFeed();
  ChartFeed(const ChartFeed&) = delete;
  ChartFeed& operator=(const ChartFeed&) = delete;

  // Queues a job; false (the job is dropped) when the feed has failed or has
  // been released. ROWS, when given, counts the chart rows the job holds.
  bool Post(Job job, RowCount rows = {});
  // Posts as Post does, from any thread, for as long as anything holds it
  // (a job may post the next one; the feed itself may have gone by then).
  using Poster = std::function<bool(Job, RowCount)>;
  Poster MakePoster() const;
  // Hands the rest of the chart over to the worker: FINAL (the end of the
  // chart; may be empty) runs after every job queued, then the worker ends
  // on its own. No job is taken from now on, and nothing waits: the call
  // returns at once. ENDED, when given, runs once as the worker ends (on the
  // worker; at the program's end on the thread that ends it). False (FINAL
  // dropped, ENDED never run) when the feed had failed or was released
  // already.
  bool Release(Job final = {}, Ended ended = {});

  // A job failed (while the chart ran, or after its release).
  bool Failed() const;
  // Jobs waiting (not counting one that runs).
  std::size_t Queued() const;

  // The workers that have not ended yet, of every chart (tests wait for a
  // chart's rest to have gone out).
  static std::size_t Working();
  // The program ends: the charts whose rest still goes out after its stop
  // go on for WAITMS (a recorder that takes data finishes its chart); every
  // one still going out then is given up for good: its writes fail from now
  // on, and the workers are waited for, at most WAITMS more. Then each one's
  // ENDED runs on the calling thread, with what its chart lacks
  // (Outcome::kProgramEnds, or how it ended meanwhile). How many charts
  // still went out when the first wait ended.
  static std::size_t EndWaitingCharts(unsigned waitMs);

 private:
  struct State;
  static bool PostTo(State& state, Job job, RowCount rows);
  static void Run(const std::shared_ptr<State>& state);
  static bool RunJob(Job& job);
  static void Fail(const std::shared_ptr<State>& state);
  // WHOLE: every job and the chart's end ran.
  static void End(const std::shared_ptr<State>& state, bool whole);
  static bool KeepWaitingForPort(const std::shared_ptr<State>& state, std::uint32_t idleMs);

  std::shared_ptr<State> state_;
  std::thread worker_;
};

// The port-back wait of charts handed over from now on; tests shorten it.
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
