// What a chart keeps for its recorder while its display is held (a busy
// user-interface thread that does not come for its rows) or its recorder
// takes nothing: one bound for every chart kind, and the count that holds
// a chart to it. Every byte a chart keeps for the paper (rows made and not
// yet taken, rows handed over and waiting, the rows of paper drawn of them)
// is taken from its count before it is kept and given back once it is on
// the paper, so the bound is decided by the bytes themselves: what would
// pass it is given up (a gap, marked on the paper with how many rows it
// lacks there), and nothing is admitted by a look at the count that another
// thread's take could overtake.
#pragma once

// Header-only but for the bound's setting: the engines below the views
// count against a chart's hold without the views' library.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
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
    ChartHold& hold = *budget_->hold;
    const std::size_t room = budget_->room.load(std::memory_order_relaxed);
    const std::size_t limit = hold.Bound() > room ? hold.Bound() - room : 0;
    if (!hold.TryTake(bytes, gap_ ? limit / 2 : limit)) return false;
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
  std::shared_ptr<ChartBudget> budget_;
  std::vector<std::pair<int, long long>> gaps_;
  std::size_t bytes_ = 0;
  bool gap_ = false;
  bool pullAsked_ = false;
};

}  // namespace qv::logview
