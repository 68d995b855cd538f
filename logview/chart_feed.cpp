#include "logview/chart_feed.h"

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
std::atomic<unsigned> g_finishWaitMs{ChartFeed::kFinishWaitMs};
std::atomic<unsigned> g_portBackWaitMs{ChartFeed::kPortBackWaitMs};
}  // namespace

void SetChartFinishWaitMs(unsigned ms) {
  g_finishWaitMs = ms ? ms : ChartFeed::kFinishWaitMs;
}

unsigned ChartFinishWaitMs() {
  return g_finishWaitMs;
}

void SetChartPortBackWaitMs(unsigned ms) {
  g_portBackWaitMs = ms ? ms : ChartFeed::kPortBackWaitMs;
}

unsigned ChartPortBackWaitMs() {
  return g_portBackWaitMs;
}

// Shared by the feed and its worker, so that a worker left to end on its
// own never reaches a feed that has gone.
struct ChartFeed::State {
  // Where the feed stands; each moves on to a later one only.
  enum class Phase {
    kOpen,     // jobs are taken
    kClosing,  // the end of the chart is queued or the feed is finished: no more jobs
    kGivenUp,  // the jobs still queued were given up; the worker ends on its own
    kFailed,   // a job threw: everything queued is dropped and the worker ends
    kEnded,    // the worker ran every job and ended
  };
  struct Entry {
    Job job;
    RowCount rows;
  };

  unsigned finishWaitMs = 0;
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable settled;  // the phase left kOpen / kClosing
  Phase phase = Phase::kOpen;
  std::uint32_t closedAt = 0, givenUpAt = 0;
  std::deque<Entry> jobs;
  Job final;     // the end of the chart, after every job queued
  Job lostMark;  // before it when jobs were dropped
  LateLoss lateLoss;
  RowCount inHand;  // the rows of the job the worker runs
  bool endPosted = false;
  bool abandoned = false;   // the program ends: the worker waits no more
  bool workerDone = false;  // the worker has returned
  std::size_t dropped = 0;
  std::size_t missingRows = 0;
  bool rowsCounted = false;
  // Held while the failure handler runs; emptied at a give-up, so that it
  // never runs once the view may have gone.
  std::mutex reportMutex;
  std::function<void()> onFailure;

  // The feeds whose worker was left to end on its own: the program's end
  // tells of those that still wait.
  struct Left {
    std::mutex mutex;
    std::vector<std::weak_ptr<State>> feeds;
  };
  static Left& Waiting() {
    static Left* left = new Left;  // outlives every worker
    return *left;
  }

  bool Taking() const { return phase == Phase::kOpen; }
  bool Running() const { return phase == Phase::kOpen || phase == Phase::kClosing; }
  void Close() {
    if (phase != Phase::kOpen) return;
    phase = Phase::kClosing;
    closedAt = TickCount();
  }
  // Under the mutex: the jobs still queued are given up (let go by the
  // caller, outside the lock).
  std::deque<Entry> GiveUp(const std::shared_ptr<State>& self) {
    phase = Phase::kGivenUp;
    givenUpAt = TickCount();
    dropped += jobs.size();
    for (const Entry& e : jobs)
      if (e.rows) missingRows += e.rows();
    settled.notify_all();
    {
      std::lock_guard lock(State::Waiting().mutex);
      auto& feeds = State::Waiting().feeds;
      std::erase_if(feeds, [](const std::weak_ptr<State>& f) { return f.expired(); });
      feeds.push_back(self);
    }
    return std::exchange(jobs, {});
  }
  // Under the mutex, after a give-up: what the chart lacks beyond what its
  // stop told of (the rows given up then).
  Loss Unreported() const {
    Loss loss;
    loss.rows = inHand ? inHand() : 0;
    loss.counted = rowsCounted;
    loss.told = dropped > 0;
    return loss;
  }
  // Under the mutex, as the worker returns.
  void WorkerDone() {
    workerDone = true;
    settled.notify_all();
  }
};

ChartFeed::ChartFeed(std::function<void()> onFailure, unsigned finishWaitMs) : state_(std::make_shared<State>()) {
  state_->finishWaitMs = finishWaitMs ? finishWaitMs : ChartFinishWaitMs();
  state_->onFailure = std::move(onFailure);
  worker_ = std::thread([st = state_] { Run(st); });
}

ChartFeed::~ChartFeed() {
  Finish();
}

bool ChartFeed::Post(Job job, RowCount rows) {
  return PostTo(*state_, std::move(job), std::move(rows));
}

bool ChartFeed::PostTo(State& st, Job job, RowCount rows) {
  {
    std::lock_guard lock(st.mutex);
    if (!st.Taking()) return false;
    if (rows) st.rowsCounted = true;
    st.jobs.push_back({std::move(job), std::move(rows)});
  }
  st.wake.notify_one();
  return true;
}

ChartFeed::Poster ChartFeed::MakePoster() const {
  return [st = state_](Job job, RowCount rows) { return PostTo(*st, std::move(job), std::move(rows)); };
}

bool ChartFeed::PostFinal(Job job, Job lostMark, LateLoss lateLoss) {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->Taking()) return false;
    state_->final = std::move(job);
    state_->lostMark = std::move(lostMark);
    state_->lateLoss = std::move(lateLoss);
    state_->endPosted = true;
    state_->Close();
  }
  state_->wake.notify_one();
  return true;
}

bool ChartFeed::Finish() {
  if (!worker_.joinable()) return true;
  if (worker_.get_id() == std::this_thread::get_id()) {
    // The failure handler ending its own feed: the worker ends on its own.
    worker_.detach();
    return true;
  }
  // Boxes the worker raises meanwhile are posted, not waited for.
  qv::GuiWaitScope waiting;
  bool givenUp, endPosted;
  std::deque<State::Entry> given;  // let go outside the lock
  {
    std::unique_lock lock(state_->mutex);
    state_->Close();
    state_->wake.notify_one();
    // A failed worker only lets its jobs go and posts its report: it ends
    // at once, and is joined.
    if (!state_->settled.wait_for(lock, std::chrono::milliseconds(state_->finishWaitMs),
                                  [this] { return !state_->Running(); }))
      given = state_->GiveUp(state_);
    givenUp = state_->phase == State::Phase::kGivenUp;
    endPosted = state_->endPosted;
  }
  if (!givenUp) {
    worker_.join();
    return true;
  }
  given.clear();
  {
    // A chart's end tells of its give-up itself (EndChart); a feed given
    // up without one is reported as a failure, now: the view that asked may
    // be gone by the time the worker is done.
    std::lock_guard report(state_->reportMutex);
    if (!endPosted && state_->onFailure) state_->onFailure();
    state_->onFailure = nullptr;
  }
  qv::Trace("ChartFeed: the recorder did not finish in time; what waited for it is dropped\n");
  worker_.detach();
  return false;
}

bool ChartFeed::Failed() const {
  std::lock_guard lock(state_->mutex);
  return state_->phase == State::Phase::kGivenUp || state_->phase == State::Phase::kFailed;
}

bool ChartFeed::GaveUp() const {
  std::lock_guard lock(state_->mutex);
  return state_->phase == State::Phase::kGivenUp;
}

std::size_t ChartFeed::DroppedJobs() const {
  std::lock_guard lock(state_->mutex);
  return state_->dropped;
}

std::size_t ChartFeed::MissingRows() const {
  std::lock_guard lock(state_->mutex);
  return state_->missingRows;
}

bool ChartFeed::RowsCounted() const {
  std::lock_guard lock(state_->mutex);
  return state_->rowsCounted;
}

std::size_t ChartFeed::Queued() const {
  std::lock_guard lock(state_->mutex);
  return state_->jobs.size();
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

void ChartFeed::Fail(State& st) {
  std::deque<State::Entry> given;
  Job final, mark;
  RowCount inHand;
  LateLoss late;
  Loss loss;
  bool report;
  {
    std::lock_guard lock(st.mutex);
    report = st.Running();
    if (report) st.phase = State::Phase::kFailed;
    // After a give-up the view may have gone: what the stop promised (the
    // rows in hand, the mark, the chart's end) is lost, and the chart's own
    // late-loss handler tells of it.
    if (st.phase == State::Phase::kGivenUp) {
      late = std::move(st.lateLoss);
      loss = st.Unreported();
    }
    inHand = std::move(st.inHand);
    st.dropped += st.jobs.size();
    given.swap(st.jobs);
    final = std::move(st.final);
    mark = std::move(st.lostMark);
    st.settled.notify_all();
  }
  // What they hold (the recorder) goes here, on the worker.
  given.clear();
  final = nullptr;
  mark = nullptr;
  inHand = nullptr;
  if (late) late(loss);
  if (report) {
    std::lock_guard lock(st.reportMutex);
    if (st.onFailure) st.onFailure();
  }
  std::lock_guard lock(st.mutex);
  st.WorkerDone();
}

std::size_t ChartFeed::EndWaitingCharts(unsigned waitMs) {
  std::vector<std::shared_ptr<State>> feeds;
  {
    std::lock_guard lock(State::Waiting().mutex);
    for (const std::weak_ptr<State>& f : std::exchange(State::Waiting().feeds, {}))
      if (std::shared_ptr<State> st = f.lock()) feeds.push_back(std::move(st));
  }
  // Each chart still waiting is given up for good first, then told of: the
  // workers end while the user reads.
  std::vector<std::pair<LateLoss, Loss>> told;
  std::vector<std::shared_ptr<State>> ending;
  for (const std::shared_ptr<State>& st : feeds) {
    std::lock_guard lock(st->mutex);
    if (st->workerDone || st->phase != State::Phase::kGivenUp) continue;
    st->abandoned = true;
    Loss loss = st->Unreported();
    loss.programEnds = true;
    told.emplace_back(std::exchange(st->lateLoss, {}), loss);
    ending.push_back(st);
  }
  for (auto& [late, loss] : told)
    if (late) late(loss);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (const std::shared_ptr<State>& st : ending) {
    std::unique_lock lock(st->mutex);
    st->settled.wait_until(lock, until, [&st] { return st->workerDone; });
  }
  return ending.size();
}

bool ChartFeed::KeepWaitingForPort(const std::shared_ptr<State>& self) {
  State& st = *self;
  // While the log runs its rows wait for the port however long it takes
  // nothing. A chart being finished gives it one more deadline: then the
  // rows still queued are given up, and the job in hand waits on for the
  // chart's end (bounded too).
  std::deque<State::Entry> given;
  {
    std::lock_guard lock(st.mutex);
    const std::uint32_t now = TickCount();
    switch (st.phase) {
      case State::Phase::kOpen:
        return true;
      case State::Phase::kClosing:
        if (now - st.closedAt < ParallelWriteTimeoutMs()) return true;
        given = st.GiveUp(self);
        break;
      case State::Phase::kGivenUp:
        return !st.abandoned && now - st.givenUpAt < ChartPortBackWaitMs();
      default:
        return false;
    }
  }
  given.clear();
  qv::Trace("ChartFeed: the recorder took nothing at the end of the chart; the rows still queued are dropped\n");
  return true;
}

void ChartFeed::Run(const std::shared_ptr<State>& st) {
  // The user-interface thread waits for this thread at the end of a chart.
  qv::NeverWaitForGui goesOn;
  ParallelStallWait stallWait([&st] { return KeepWaitingForPort(st); });
  for (;;) {
    Job job;
    {
      std::unique_lock lock(st->mutex);
      st->wake.wait(lock, [&st] { return !st->jobs.empty() || !st->Taking(); });
      if (st->jobs.empty()) break;
      job = std::move(st->jobs.front().job);
      st->inHand = std::move(st->jobs.front().rows);
      st->jobs.pop_front();
    }
    if (!RunJob(job)) {
      Fail(*st);
      return;
    }
    RowCount done;
    std::lock_guard lock(st->mutex);
    done = std::move(st->inHand);
  }
  // Closed with nothing queued: the end of the chart, after the mark when
  // jobs ahead of it were given up.
  Job mark, final;
  bool marked;
  {
    std::lock_guard lock(st->mutex);
    mark = std::move(st->lostMark);
    final = std::move(st->final);
    marked = st->dropped > 0;
    // The program's end gave the chart up for good, and said so.
    if (st->abandoned) mark = final = nullptr;
  }
  bool ok = true;
  if (marked && mark) ok = RunJob(mark);
  mark = nullptr;
  if (ok && final) ok = RunJob(final);
  final = nullptr;
  if (!ok) {
    Fail(*st);
    return;
  }
  std::lock_guard lock(st->mutex);
  if (st->Running()) st->phase = State::Phase::kEnded;
  st->WorkerDone();
}

}  // namespace qv::logview
