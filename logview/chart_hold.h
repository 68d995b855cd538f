// What a chart keeps for its recorder while its display is held (a busy
// user-interface thread that does not come for its rows) or its recorder
// takes nothing: one bound for every chart kind, and the count that holds
// a chart to it. Every byte a chart keeps for the paper (rows made and not
// yet taken, rows handed over and waiting, the rows of paper drawn of them)
// is taken from its count before it is kept and given back once it is on
// the paper, so the bound is decided by the bytes themselves: what would
// pass it is given up (a gap, marked on the paper with how many rows it
// lacks there), and nothing is admitted by a look at the count that another
// thread's take could overtake. Below the hold: how every chart kind queues
// its rows for the recorder's worker (ChartBatch, ChartQueue).
#pragma once

// Header-only but for the bound's setting and a trace line: the engines
// below the views count against a chart's hold without the views' library.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace qv::logview {

// The bytes a chart may keep for its recorder.
inline constexpr std::size_t kChartHoldBytes = std::size_t{32} << 20;
// The bound of the charts made from now on; tests lower it. 0 restores
// kChartHoldBytes.
void SetChartHoldBytes(std::size_t bytes);
std::size_t ChartHoldBytes();

class ChartHold {
 public:
  explicit ChartHold(std::size_t bound = ChartHoldBytes()) : bound_(bound) {}
  std::size_t Bound() const { return bound_; }
  // Takes BYTES if what is held then stays within LIMIT (never more than
  // the bound); false, and nothing taken, otherwise.
  bool TryTake(std::size_t bytes, std::size_t limit) {
    limit = limit < bound_ ? limit : bound_;
    std::size_t held = held_.load();
    do {
      if (held > limit || bytes > limit - held) return false;
    } while (!held_.compare_exchange_weak(held, held + bytes));
    return true;
  }
  // Takes BYTES whose room was set aside within the bound beforehand (the
  // takes that admit rows leave it free).
  void Take(std::size_t bytes) { held_.fetch_add(bytes); }
  void Give(std::size_t bytes) { held_.fetch_sub(bytes); }
  std::size_t Held() const { return held_.load(); }

 private:
  const std::size_t bound_;
  std::atomic<std::size_t> held_{0};
};

// What a store of rows made for a chart (a view's engine or row builder)
// may keep of them: each row is taken from the chart's HOLD before it is
// kept, leaving ROOM free for what the chart's worker draws at once. While
// PULLS is set, PULL is asked once the rows kept reach an eighth of the
// bound (and not again until they are taken), so that the chart takes them
// on its own when the display does not come for them. PULL runs on the
// thread that makes the rows, under the store's lock: it must only post.
struct ChartBudget {
  std::shared_ptr<ChartHold> hold;
  std::atomic<std::size_t> room{0};
  std::atomic<bool> pulls{false};
  std::function<void()> pull;
};

// The keeping of a chart's rows in a store, under the store's lock: which
// rows are kept, where the rows given up lie among them (gaps) and what the
// kept ones were counted at. A row that does not fit is given up, and rows
// are kept again once what is held has come down to half of what they may
// take: a recorder that takes data slowly makes a few long gaps, not a mark
// every few rows. Without a budget every row is kept, uncounted.
class ChartKeep {
 public:
  // Gaps: {rows kept before the gap, rows given up}, in order.
  struct Taken {
    std::vector<std::pair<int, long long>> gaps;
    std::size_t bytes = 0;
  };

  ~ChartKeep() { Clear(); }
  // The rows kept count against the hold of the chart that takes them.
  void SetBudget(std::shared_ptr<ChartBudget> budget) {
    if (Counts()) budget_->hold->Give(bytes_);
    budget_ = std::move(budget);
    if (Counts())
      budget_->hold->Take(bytes_);
    else
      bytes_ = 0;
    gap_ = pullAsked_ = false;
  }
  bool Counts() const { return budget_ && budget_->hold; }
  bool InGap() const { return gap_; }
  // Rows of BYTES are kept (true: BYTES taken) if they fit.
  bool TryKeep(std::size_t bytes) {
    if (!Counts()) return true;
    const std::size_t limit = Limit();
    if (!budget_->hold->TryTake(bytes, gap_ ? limit / 2 : limit)) return false;
    bytes_ += bytes;
    gap_ = false;
    return true;
  }
  // COUNT rows that did not fit, made after KEPT rows were kept since the
  // last take, are given up.
  void GiveUp(long long count, int kept) {
    gap_ = true;
    if (!gaps_.empty() && gaps_.back().first == kept)
      gaps_.back().second += count;
    else
      gaps_.emplace_back(kept, count);
  }
  const std::vector<std::pair<int, long long>>& Gaps() const { return gaps_; }
  // After rows were kept: asks the chart to take them once they reach an
  // eighth of the bound.
  void AskPull() {
    if (!Counts() || pullAsked_ || !budget_->pulls.load(std::memory_order_relaxed) || !budget_->pull) return;
    if (bytes_ < budget_->hold->Bound() / 8) return;
    pullAsked_ = true;
    budget_->pull();
  }
  // What the rows kept since the last take were counted at, and the gaps
  // among them; the count starts again.
  Taken Take() {
    Taken t{std::exchange(gaps_, {}), std::exchange(bytes_, 0)};
    pullAsked_ = false;
    return t;
  }
  // The rows kept are dropped: their bytes go back.
  void Clear() {
    if (Counts()) budget_->hold->Give(bytes_);
    bytes_ = 0;
    gaps_.clear();
    gap_ = pullAsked_ = false;
  }

 private:
  // What the rows kept may hold: the bound less the worker's room.
  std::size_t Limit() const {
    const std::size_t room = budget_->room.load(std::memory_order_relaxed);
    const std::size_t bound = budget_->hold->Bound();
    return bound > room ? bound - room : 0;
  }

  std::shared_ptr<ChartBudget> budget_;
  std::vector<std::pair<int, long long>> gaps_;
  std::size_t bytes_ = 0;
  bool gap_ = false;
  bool pullAsked_ = false;
};

// A chart's debug trace line.
void TraceChart(const char* text);

// Rows a chart has handed to its recorder's worker, in parts as they were
// handed over, each counted in the chart's hold until it is on the paper.
// Parts handed over while the batch still waits (the last job queued) join
// it, so a recorder that takes nothing holds rows, not a job a hand-over.
// A batch dropped before it is printed (a failed write, a give-up) gives
// back what it still holds as it goes.
template <class Part>
class ChartBatch {
 public:
  explicit ChartBatch(std::shared_ptr<ChartHold> hold) : hold_(std::move(hold)) {}
  ~ChartBatch() { hold_->Give(held_); }
  ChartBatch(const ChartBatch&) = delete;
  ChartBatch& operator=(const ChartBatch&) = delete;

  // Adds PART (ROWS rows, counted at BYTES) unless the worker has taken the
  // batch; MERGE, when given, may fold it into the last part instead.
  bool Join(Part&& part, std::size_t rows, std::size_t bytes,
            const std::function<bool(Part& last, Part& more)>& merge = {}) {
    std::lock_guard lock(mutex_);
    if (taken_) return false;
    Add(std::move(part), rows, bytes, merge);
    return true;
  }
  // The rows not yet on the paper, whether the batch waits or is printed.
  std::size_t Left() {
    std::lock_guard lock(mutex_);
    return left_;
  }
  // On the worker: PRINT(part, printed) puts each part on the paper and
  // tells PRINTED of its rows as they go; their share of the part's bytes
  // goes back with them, and the rest once the part is printed.
  template <class Print>
  void Run(Print&& print) {
    {
      std::lock_guard lock(mutex_);
      taken_ = true;  // the parts are the worker's alone from here on
    }
    for (Entry& e : parts_) {
      std::size_t done = 0, back = 0;
      auto printed = [this, &e, &done, &back](std::size_t rows) {
        rows = std::min(rows, e.rows - done);
        done += rows;
        const std::size_t share =
            e.rows ? static_cast<std::size_t>(static_cast<unsigned long long>(e.bytes) * done / e.rows) : e.bytes;
        std::lock_guard lock(mutex_);
        left_ -= rows;
        GiveLocked(share - back);
        back = share;
      };
      print(e.part, printed);
      printed(e.rows);  // the rows it did not tell of, and the rest of its bytes
      e.part = Part{};
    }
  }

 private:
  template <class, class>
  friend class ChartQueue;
  struct Entry {
    Part part;
    std::size_t rows = 0, bytes = 0;
  };
  // Under the mutex: BYTES of the batch go back to the hold.
  void GiveLocked(std::size_t bytes) {
    if (bytes == 0) return;
    hold_->Give(bytes);
    held_ -= bytes;
  }
  void Add(Part&& part, std::size_t rows, std::size_t bytes, const std::function<bool(Part&, Part&)>& merge) {
    left_ += rows;
    held_ += bytes;
    if (!parts_.empty() && merge && merge(parts_.back().part, part)) {
      parts_.back().rows += rows;
      parts_.back().bytes += bytes;
      return;
    }
    parts_.push_back({std::move(part), rows, bytes});
  }

  const std::shared_ptr<ChartHold> hold_;
  std::mutex mutex_;
  bool taken_ = false;
  std::vector<Entry> parts_;
  std::size_t left_ = 0, held_ = 0;
};

// Where a chart's rows go to its recorder's worker from, the same way for
// every chart kind, used under the lock of the chart's stream (each take is
// queued before the next is made, whichever thread takes them): the jobs
// for the recorder, the batches of rows, and the gaps where rows that could
// not wait were given up, each marked on the paper ahead of the rows after
// it and counted.
template <class Recorder, class Part>
class ChartQueue {
 public:
  using Job = std::function<void(Recorder&)>;
  // Queues a job with the rows it holds (ChartFeed::Poster).
  using Poster = std::function<bool(std::function<void()>, std::function<std::size_t()>)>;
  // Puts a part on the paper, telling of its rows as they go.
  using Print = std::function<void(Recorder&, const Part&, const std::function<void(std::size_t)>& printed)>;
  // The paper's word at a gap of ROWS rows.
  using Mark = std::function<void(Recorder&, long long rows)>;
  using Merge = std::function<bool(Part& last, Part& more)>;

  ChartQueue(Poster post, std::shared_ptr<Recorder> recorder, std::shared_ptr<ChartHold> hold, Print print, Mark mark,
             Merge merge = {})
      : post_(std::move(post)),
        recorder_(std::move(recorder)),
        hold_(std::move(hold)),
        print_(std::move(print)),
        mark_(std::move(mark)),
        merge_(std::move(merge)) {}

  bool Open() const { return post_ && recorder_; }
  // The chart takes nothing more: what is queued goes on.
  void Close() {
    recorder_.reset();
    open_.reset();
  }
  const std::shared_ptr<Recorder>& RecorderOf() const { return recorder_; }
  // Queues JOB; the rows handed over after it wait behind it.
  bool Post(Job job, std::function<std::size_t()> rows = {}) {
    if (!Open()) return false;
    open_.reset();
    return post_([rec = recorder_, job = std::move(job)] { job(*rec); }, std::move(rows));
  }
  // Queues PART: ROWS rows whose BYTES are counted in the hold already
  // (they go back once on the paper, or here when the chart takes none).
  void Queue(Part&& part, std::size_t rows, std::size_t bytes) {
    if (rows == 0 || !Open()) {
      hold_->Give(bytes);
      return;
    }
    MarkGap();
    if (open_ && open_->Join(std::move(part), rows, bytes, merge_)) return;
    auto batch = std::make_shared<ChartBatch<Part>>(hold_);
    batch->Add(std::move(part), rows, bytes, merge_);
    const bool posted = post_(
        [rec = recorder_, batch, print = print_] {
          batch->Run([&](const Part& p, const std::function<void(std::size_t)>& printed) { print(*rec, p, printed); });
        },
        [batch] { return batch->Left(); });
    if (posted) open_ = std::move(batch);  // else it gives its bytes back as it goes
  }
  // ROWS rows were given up here: the recorder took nothing while they
  // would have waited past the chart's bound. The paper says so where they
  // would have been, ahead of the next rows queued.
  void GiveUp(long long rows, const char* trace) {
    if (rows <= 0) return;
    if (gapRows_ == 0 && trace) TraceChart(trace);
    gapRows_ += rows;
    givenUp_ += rows;
  }
  // The mark of the rows given up since the last rows queued, if any.
  void MarkGap() {
    if (gapRows_ == 0) return;
    Post([rows = std::exchange(gapRows_, 0), mark = mark_](Recorder& r) { mark(r, rows); });
  }
  // Rows given up, over every gap.
  long long GivenUp() const { return givenUp_; }

  // The rows of a take from a store (COUNT rows kept, with GAPS: {rows kept
  // before it, rows given up}), each stretch queued by QUEUE(from, to) with
  // the gap after it counted.
  template <class QueueRange>
  void Take(const std::vector<std::pair<int, long long>>& gaps, int count, QueueRange&& queue, const char* trace) {
    int from = 0;
    for (const auto& [before, given] : gaps) {
      const int at = std::clamp(before, from, count);
      queue(from, at);
      GiveUp(given, trace);
      from = at;
    }
    queue(from, count);
  }

 private:
  Poster post_;
  std::shared_ptr<Recorder> recorder_;
  std::shared_ptr<ChartHold> hold_;
  Print print_;
  Mark mark_;
  Merge merge_;
  std::shared_ptr<ChartBatch<Part>> open_;  // the batch later rows may join
  long long gapRows_ = 0;                   // given up since the last rows queued: the mark is due
  long long givenUp_ = 0;
};

}  // namespace qv::logview
