#include "logview/chart_feed.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/parallel/parallel.h"
#include "platform/sync/sync.h"
#include "platform/trace/trace.h"

namespace qv::logview {

namespace {
std::atomic<unsigned> g_portBackWaitMs{ChartFeed::kPortBackWaitMs};
std::atomic<std::size_t> g_working{0};
}  // namespace

void SetChartPortBackWaitMs(unsigned ms) {
  g_portBackWaitMs = ms ? ms : ChartFeed::kPortBackWaitMs;
}

unsigned ChartPortBackWaitMs() {
  return g_portBackWaitMs;
}

// Shared by the feed and its worker, so that a worker left to end on its
// own never reaches a feed that has gone.
struct ChartFeed::State {
  struct Entry {
    Job job;
    RowCount rows;
  };

  mutable std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable settled;  // the worker has returned
  std::deque<Entry> jobs;
  RowCount inHand;  // the rows of the job the worker runs
  bool released = false;
  bool failed = false;
  bool givenUp = false;    // the recorder took no data for the port-back wait
  bool abandoned = false;  // the program ends: the worker's writes fail
  bool reported = false;   // ENDED has run, or will run no more
  bool workerDone = false;
  // Set at the release.
  Job final;
  Ended ended;
  unsigned portBackMs = 0;
  std::uint32_t releasedAt = 0;  // TickCount at the release
  std::size_t rowsAtStop = 0;
  std::uint64_t sentAtStop = 0;
  // How the worker ended (once it has).
  Outcome outcome;
  // What the worker's port writes took; cancelled at the program's end.
  const std::shared_ptr<ParallelTally> tally = std::make_shared<ParallelTally>();
  // Held while the failure handler runs; emptied at the release, so that it
  // never runs once the view may have gone.
  std::mutex reportMutex;
  std::function<void()> onFailure;

  // The charts handed over whose workers may still run: the program's end
  // gives up those that do.
  struct Left {
    std::mutex mutex;
    std::vector<std::weak_ptr<State>> feeds;
  };
  static Left& Released() {
    static Left* left = new Left;  // outlives every worker
    return *left;
  }

  // Under the mutex: the rows not yet on the paper, of the job in hand and
  // of the jobs queued.
  std::size_t RowsLeft() const {
    std::size_t rows = inHand ? inHand() : 0;
    for (const Entry& e : jobs)
      if (e.rows) rows += e.rows();
    return rows;
  }
  // Under the mutex: what became of the chart's rest, ending as END.
  Outcome OutcomeOf(Outcome::End end) const {
    Outcome o;
    o.end = end;
    o.rowsAtStop = rowsAtStop;
    o.rowsLost = end == Outcome::End::kPrinted ? 0 : std::min(RowsLeft(), rowsAtStop);
    o.bytesTaken = tally->sent.load() - sentAtStop;
    return o;
  }
  // Under the mutex: how a chart whose rest did not all go out ended.
  Outcome::End LostEnd() const {
    return abandoned ? Outcome::End::kProgramEnds : givenUp ? Outcome::End::kPortIdle : Outcome::End::kFailed;
  }
  // Under the mutex, as the worker returns.
  void WorkerDone() {
    if (workerDone) return;
    workerDone = true;
    --g_working;
    settled.notify_all();
  }
};

ChartFeed::ChartFeed(std::function<void()> onFailure) : state_(std::make_shared<State>()) {
  state_->onFailure = std::move(onFailure);
  ++g_working;
  worker_ = std::thread([st = state_] { Run(st); });
}

ChartFeed::~ChartFeed() {
  if (!worker_.joinable()) return;
  Release();
  bool done;
  {
    std::lock_guard lock(state_->mutex);
    done = state_->workerDone;
  }
  // A worker that has returned is joined; one still at work ends on its
  // own, and nothing waits for it here.
  if (done && worker_.get_id() != std::this_thread::get_id())
    worker_.join();
  else
    worker_.detach();
}

bool ChartFeed::Post(Job job, RowCount rows) {
  return PostTo(*state_, std::move(job), std::move(rows));
}

bool ChartFeed::PostTo(State& st, Job job, RowCount rows) {
  {
    std::lock_guard lock(st.mutex);
    if (st.released || st.failed) return false;
    st.jobs.push_back({std::move(job), std::move(rows)});
  }
  st.wake.notify_one();
  return true;
}

ChartFeed::Poster ChartFeed::MakePoster() const {
  return [st = state_](Job job, RowCount rows) { return PostTo(*st, std::move(job), std::move(rows)); };
}

bool ChartFeed::Release(Job final, Ended ended) {
  State& st = *state_;
  {
    std::lock_guard lock(st.mutex);
    if (st.released) return false;
    st.released = true;
    if (st.failed) {
      // A worker that failed has let its jobs go; the failure was told.
      st.reported = true;
      return false;
    }
    st.final = std::move(final);
    st.ended = std::move(ended);
    st.portBackMs = ChartPortBackWaitMs();
    st.releasedAt = TickCount();
    st.rowsAtStop = st.RowsLeft();
    st.sentAtStop = st.tally->sent.load();
    st.reported = !st.ended;
  }
  {
    // From here on the view may go at any time.
    std::lock_guard report(st.reportMutex);
    st.onFailure = nullptr;
  }
  {
    std::lock_guard lock(State::Released().mutex);
    auto& feeds = State::Released().feeds;
    std::erase_if(feeds, [](const std::weak_ptr<State>& f) { return f.expired(); });
    feeds.push_back(state_);
  }
  st.wake.notify_one();
  return true;
}

bool ChartFeed::Failed() const {
  std::lock_guard lock(state_->mutex);
  return state_->failed;
}

std::size_t ChartFeed::Queued() const {
  std::lock_guard lock(state_->mutex);
  return state_->jobs.size();
}

std::size_t ChartFeed::Working() {
  return g_working.load();
}

bool ChartFeed::RunJob(Job& job) {
  bool threw = false;
  try {
    job();
  } catch (const std::exception&) {
    threw = true;
  } catch (...) {
    threw = true;
  }
  job = nullptr;  // what the job holds (the recorder) goes here, on the worker
  return !threw;
}

void ChartFeed::Fail(const std::shared_ptr<State>& self) {
  bool report;
  {
    std::lock_guard lock(self->mutex);
    self->failed = true;
    report = !self->released;
  }
  if (report) {
    std::lock_guard lock(self->reportMutex);
    if (self->onFailure) self->onFailure();
  } else {
    Trace("ChartFeed: the rest of a chart whose log stopped did not reach the paper\n");
  }
  End(self, false);
}

void ChartFeed::End(const std::shared_ptr<State>& self, bool whole) {
  State& st = *self;
  std::deque<State::Entry> given;
  Job final;
  RowCount inHand;
  Ended ended;
  Outcome outcome;
  {
    std::lock_guard lock(st.mutex);
    st.outcome = st.OutcomeOf(whole ? Outcome::End::kPrinted : st.LostEnd());
    // At the program's end its end tells of the chart.
    if (st.released && !st.reported && !st.abandoned) {
      outcome = st.outcome;
      ended = std::move(st.ended);
      st.reported = true;
    }
    inHand = std::move(st.inHand);
    given.swap(st.jobs);
    final = std::move(st.final);
  }
  // What they hold (the recorder) goes here, on the worker.
  given.clear();
  final = nullptr;
  inHand = nullptr;
  if (ended) ended(outcome);
  std::lock_guard lock(st.mutex);
  st.WorkerDone();
}

std::size_t ChartFeed::EndWaitingCharts(unsigned waitMs) {
  std::vector<std::shared_ptr<State>> feeds;
  {
    std::lock_guard lock(State::Released().mutex);
    for (const std::weak_ptr<State>& f : std::exchange(State::Released().feeds, {}))
      if (std::shared_ptr<State> st = f.lock()) feeds.push_back(std::move(st));
  }
  // A chart whose recorder takes data goes on for the wait: its rest
  // reaches the paper (an exit right after a stop costs no row a working
  // recorder would print).
  const auto firstUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (const std::shared_ptr<State>& st : feeds) {
    std::unique_lock lock(st->mutex);
    st->settled.wait_until(lock, firstUntil, [&st] { return st->workerDone; });
  }
  // Every chart still going out then is given up: its writes fail from now
  // on, within a write deadline where one waits for the port.
  std::vector<std::shared_ptr<State>> ending;
  for (const std::shared_ptr<State>& st : feeds) {
    {
      std::lock_guard lock(st->mutex);
      if (st->workerDone) continue;
      st->abandoned = true;
      st->tally->cancelled = true;
    }
    st->wake.notify_all();
    ending.push_back(st);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (const std::shared_ptr<State>& st : ending) {
    std::unique_lock lock(st->mutex);
    st->settled.wait_until(lock, until, [&st] { return st->workerDone; });
  }
  // Then each is told of, with what its chart lacks as it stands now (a
  // worker still in a write lacks what it holds).
  for (const std::shared_ptr<State>& st : ending) {
    Ended ended;
    Outcome outcome;
    {
      std::lock_guard lock(st->mutex);
      if (st->reported) continue;
      st->reported = true;
      outcome = st->workerDone ? st->outcome : st->OutcomeOf(Outcome::End::kProgramEnds);
      outcome.atProgramEnd = true;
      ended = std::move(st->ended);
    }
    if (ended) ended(outcome);
  }
  return ending.size();
}

bool ChartFeed::KeepWaitingForPort(const std::shared_ptr<State>& self, std::uint32_t idleMs) {
  State& st = *self;
  // While the log runs its rows wait for the port however long it takes
  // nothing. The rest of a chart handed over at its stop waits while the
  // recorder has taken data within the port-back wait; then the worker
  // gives it up: the write in hand fails, and the jobs behind it with it.
  // The wait counts from the stop: a recorder out of paper since before it
  // (its port idle for the whole LPT, an earlier chart's time too) still
  // gets the whole wait.
  std::lock_guard lock(st.mutex);
  if (!st.released) return true;
  if (st.abandoned) return false;
  if (std::min<std::uint32_t>(idleMs, TickCount() - st.releasedAt) < st.portBackMs) return true;
  if (!st.givenUp) Trace("ChartFeed: the recorder took no data after the stop; the rest of the chart is given up\n");
  st.givenUp = true;
  return false;
}

void ChartFeed::Run(const std::shared_ptr<State>& st) {
  // Nothing this thread does waits for the user-interface thread.
  qv::NeverWaitForGui goesOn;
  ParallelStallWait stallWait([&st](std::uint32_t idleMs) { return KeepWaitingForPort(st, idleMs); }, st->tally);
  for (;;) {
    Job job;
    {
      std::unique_lock lock(st->mutex);
      st->wake.wait(lock, [&st] { return !st->jobs.empty() || st->released || st->abandoned; });
      if (st->jobs.empty() || st->abandoned) break;
      job = std::move(st->jobs.front().job);
      st->inHand = std::move(st->jobs.front().rows);
      st->jobs.pop_front();
    }
    if (!RunJob(job)) {
      Fail(st);
      return;
    }
    RowCount done;
    std::lock_guard lock(st->mutex);
    done = std::move(st->inHand);
  }
  // Released with nothing queued: the end of the chart.
  Job final;
  bool abandoned;
  {
    std::lock_guard lock(st->mutex);
    final = std::move(st->final);
    abandoned = st->abandoned;
  }
  if (abandoned) {
    final = nullptr;
    End(st, false);
    return;
  }
  if (final && !RunJob(final)) {
    Fail(st);
    return;
  }
  End(st, true);
}

}  // namespace qv::logview
