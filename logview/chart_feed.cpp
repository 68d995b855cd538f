#include "logview/chart_feed.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <utility>

#include "platform/parallel/parallel.h"
#include "platform/sync/sync.h"
#include "platform/trace/trace.h"

namespace qv::logview {

namespace {
std::atomic<unsigned> g_finishWaitMs{ChartFeed::kFinishWaitMs};
}  // namespace

void SetChartFinishWaitMs(unsigned ms) {
  g_finishWaitMs = ms ? ms : ChartFeed::kFinishWaitMs;
}

unsigned ChartFinishWaitMs() {
  return g_finishWaitMs;
}

// Shared by the feed and its worker, so that a worker left to end on its
// own never reaches a feed that has gone.
struct ChartFeed::State {
  unsigned finishWaitMs = 0;
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable ended;
  std::deque<Job> jobs;
  Job final;                // the end of the chart, after every job queued
  Job lostMark;             // before it when jobs were dropped
  std::size_t dropped = 0;  // jobs given up
  bool closed = false;      // no more jobs are taken
  std::uint32_t closedAt = 0;
  bool failed = false;
  bool done = false;       // the worker has ended
  bool abandoned = false;  // Finish stopped waiting: nothing more reaches the view
  // Held while the failure handler runs: it runs once, and never once the
  // feed has been abandoned.
  std::mutex reportMutex;
  bool reported = false;
  std::function<void()> onFailure;

  void Close() {
    if (closed) return;
    closed = true;
    closedAt = TickCount();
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

bool ChartFeed::Post(Job job) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closed || state_->failed) return false;
    state_->jobs.push_back(std::move(job));
  }
  state_->wake.notify_one();
  return true;
}

bool ChartFeed::PostFinal(Job job, Job lostMark) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closed || state_->failed) return false;
    state_->final = std::move(job);
    state_->lostMark = std::move(lostMark);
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
  bool ended;
  std::deque<Job> given;  // let go outside the lock
  {
    std::unique_lock lock(state_->mutex);
    state_->Close();
    state_->wake.notify_one();
    ended =
        state_->ended.wait_for(lock, std::chrono::milliseconds(state_->finishWaitMs), [this] { return state_->done; });
    if (!ended) {
      state_->abandoned = true;
      state_->failed = true;
      state_->dropped += state_->jobs.size();
      given.swap(state_->jobs);
    }
  }
  if (ended) {
    worker_.join();
    return true;
  }
  given.clear();
  // Told of once, now: the view that asked may be gone by the time the
  // worker is done.
  Report(*state_);
  {
    std::lock_guard report(state_->reportMutex);
    state_->onFailure = nullptr;
  }
  qv::Trace("ChartFeed: the recorder did not finish in time; what waited for it is dropped\n");
  worker_.detach();
  return false;
}

bool ChartFeed::Failed() const {
  std::lock_guard lock(state_->mutex);
  return state_->failed;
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
  std::deque<Job> given;
  Job final, mark;
  {
    std::lock_guard lock(st.mutex);
    st.failed = true;
    st.closed = true;
    st.dropped += st.jobs.size();
    given.swap(st.jobs);
    final = std::move(st.final);
    mark = std::move(st.lostMark);
  }
  // What they hold (the recorder) goes here, on the worker.
  given.clear();
  final = nullptr;
  mark = nullptr;
  Report(st);
}

void ChartFeed::Report(State& st) {
  std::lock_guard report(st.reportMutex);
  if (st.reported || !st.onFailure) return;
  st.reported = true;
  st.onFailure();
}

bool ChartFeed::KeepWaitingForPort(State& st) {
  // While the log runs its rows wait for the port however long it takes
  // nothing; a chart being finished gives it one more deadline.
  std::lock_guard lock(st.mutex);
  if (st.abandoned) return false;
  return !st.closed || TickCount() - st.closedAt < ParallelWriteTimeoutMs();
}

void ChartFeed::Run(const std::shared_ptr<State>& st) {
  // The user-interface thread waits for this thread at the end of a chart.
  qv::NeverWaitForGui goesOn;
  ParallelStallWait stallWait([&st] { return KeepWaitingForPort(*st); });
  auto end = [&st] {
    std::lock_guard lock(st->mutex);
    st->done = true;
    st->ended.notify_all();
  };
  for (;;) {
    Job job;
    {
      std::unique_lock lock(st->mutex);
      st->wake.wait(lock, [&st] { return !st->jobs.empty() || st->closed; });
      if (st->jobs.empty()) break;
      job = std::move(st->jobs.front());
      st->jobs.pop_front();
    }
    if (!RunJob(job)) {
      Fail(*st);
      end();
      return;
    }
  }
  // Closed with nothing queued: the end of the chart, after the mark when
  // the finish gave up on jobs ahead of it.
  Job mark, final;
  bool marked;
  {
    std::lock_guard lock(st->mutex);
    mark = std::move(st->lostMark);
    final = std::move(st->final);
    marked = st->dropped > 0;
  }
  bool ok = true;
  if (marked && mark) ok = RunJob(mark);
  mark = nullptr;
  if (ok && final) ok = RunJob(final);
  final = nullptr;
  if (!ok) Fail(*st);
  end();
}

}  // namespace qv::logview
