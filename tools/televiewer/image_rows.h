// Televiewer sweeps into picture rows, free of widgets: the row builder (the
// running statistics of the last 20 sweeps, normalisation, inversion, the
// depth marker's ticks and the minute marks), the image store the view
// draws (two 128-wide 8-bit index images, the newest row at image row 100)
// and the 129-colour table both images index.
//
// The builder runs on the record thread and the display takes its rows: the
// hand-over is a copy under a short lock, so neither side ever sees a row or
// a mark history half written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/log_modes.h"
#include "core/scrolling_rows.h"
#include "logdoc/records/device_records.h"
#include "logview/chart_hold.h"
#include "logview/model/track_layout.h"
#include "platform/sync/sync.h"
#include "print/recorder/televiewer_row.h"
#include "tools/televiewer/depth_marks.h"

namespace qv {

// One picture row (the chart recorder prints the same rows).
using ::TeleviewerImageRow;
inline constexpr int kRowSamples = 128;

// From dark red through red, orange and yellow to white (RRGGBB); an
// amplitude pixel is twice its row byte, a transit pixel its row byte.
inline constexpr int kBhtvColours = 129;
extern const std::array<std::uint32_t, kBhtvColours> BhtvColourTable;

// Mark-history entries: low nibble the tick kind, bit 7 a minute mark.
enum DepthTickKind : std::uint8_t { kTickNone = 0, kTickMinor = 1, kTickMiddle = 2, kTickMajor = 3 };
inline constexpr std::uint8_t kHistoryMinute = 0x80;

struct RowOptions {
  bool invert = false;
  bool normaliseAmplitude = false;
  bool normaliseTransit = false;
  // The header's LogType: any other than 1 counts a moving sweep as one step.
  int logType = 1;
  // A chart recorder runs in real time and wants its start depth.
  bool recorder = false;
  // The way the program drives the winch as the sweep came (a live log's;
  // kUnknown in a replay, or while the winch stands or is run by hand).
  LogWay winch = LogWay::kUnknown;
};

// The rows a flush takes: oldest first, with the mark history as it stood
// and the depth of the newest row taken.
//
// The history is kept up to date rather than copied whole: a take moves it by
// the entries the builder moved since the take before and copies the entries
// that changed (the newest ones and those around entry 100), so a flush costs
// what its rows cost however tall the image. A copy of the history held
// elsewhere follows it with FollowHistory.
struct FlushedRows {
  std::vector<TeleviewerImageRow> rows;  // the first count of them valid
  ScrollingRows history{1, 1, 0};
  // The depth of each row's mark beside its history entry (int32, native
  // order; the row's own depth when it carries none): a label shows the
  // depth it marks, whichever way the winch ran before.
  ScrollingRows depths{1, sizeof(std::int32_t), 0};
  int count = 0;
  int shownDepth = 0;
  // The log's way as its newest sweep left it (qv::LiveLogWay: the winch's
  // while the program drives it, else the depth's): up (its newest row at the
  // top) until it is known, and whether it is known yet (the winch drove it,
  // or a sweep has moved).
  bool up = true;
  bool moved = false;
  // What the last take changed: the history moved by historyMoved entries,
  // then its first historyChanged entries were written (all of them: a whole
  // copy, and no move). take numbers the take; basis is the take the change
  // was made on (0: a whole copy).
  int historyMoved = 0;
  std::size_t historyChanged = 0;
  std::uint64_t take = 0;
  std::uint64_t basis = 0;

  std::span<const std::uint8_t> History() const { return {history.Data(), history.Size()}; }
  // The depth of the mark of the row at history entry I.
  int DepthAt(int i) const;
};

// The depth at entry I of a mark-depth store (as FlushedRows::depths).
int RowDepthAt(const ScrollingRows& depths, int i);
// The depth track's label at a large tick of a row at DEPTH (thousandths of
// the unit): the half unit nearest it, counted in half units (as DepthLabel
// prints them).
int NearestDepthLabel(int depth);

// Brings COPY, which holds the history of take copyTake, to the history FROM
// holds, and copyTake with it: by FROM's change when COPY holds the take that
// change was made on, else whole. DEPTHS, the rows' depths beside COPY,
// follows FROM's the same way.
void FollowHistory(ScrollingRows& copy, ScrollingRows& depths, std::uint64_t& copyTake, const FlushedRows& from);

// A sweep's samples as a picture row: the running statistics of the last
// 20 sweeps, normalisation against them, inversion. The page converts the
// sweeps it prints with one of its own, so that the screen's stay as they are.
class TeleviewerRowImage {
 public:
  static constexpr int kStatistics = 20;
  // Minima 0, maxima the samples' tops: as a new view starts.
  TeleviewerRowImage();
  // Every statistic 0 (a new log): the spans start at their floor of 5.
  void Reset();
  // The sweep's samples into ROW (its marks and depth are left as they are).
  void Convert(const TeleviewerSweep& sweep, const RowOptions& options, TeleviewerImageRow& row);

 private:
  std::array<int, kStatistics> minA_{}, maxA_{}, minT_{}, maxT_{};
};

// The rows of a televiewer log: each sweep's picture row with the marks the
// depth marker gives it (the chart's depth ticks and the depth track's mark
// history), handed to the display in order. A row waits in the builder while
// the marker has not decided its marks (the counter jumped past a mark, and
// a sweep at it may yet come; or the row lies nearest a mark no move has
// reached yet, and one may jump past it), at most twice
// DepthMarker::kMarkWaitSweeps rows; it is taken with the rows before it once
// that is decided, or when the log ends.
class TeleviewerRowBuilder {
 public:
  // The entry of the mark history (and the image row) of the newest row.
  static constexpr int kNewest = 100;

  // height: the image height (the tallest screen); the stores hold that many
  // rows, and never fewer than the mark checks around entry 100 read.
  explicit TeleviewerRowBuilder(int height);

  int Capacity() const { return capacity_; }
  // Called with a chart recorder's start depth (the log's thousandths) by the first
  // moving sweep after construction.
  void SetRecorderStartDepth(std::function<void(int)> f) { startDepth_ = std::move(f); }
  // A new log: statistics 0, no rows, no marks, no way until the winch's or
  // the first sweep that moves; the depth track's step is kept as a
  // magnitude; IMPERIAL: the log counts its depth in feet.
  void Reset(int depthStep, bool imperial);
  void SetDepth(int depth);
  DepthTrackRecord Depth() const;
  // The rows a take would hand over now (not those that wait for their marks).
  int Pending() const;
  // The rows a chart prints: from now on each row is kept for it too, as
  // BUDGET lets (logview/chart_hold.h), until the chart takes them; null:
  // none is, and those kept are dropped. The screen's store gives up its
  // oldest row for each new one once full, as the screen shows no more than
  // it holds.
  void KeepChartRows(std::shared_ptr<qv::logview::ChartBudget> budget);
  // The rows kept for the chart since it last took them, oldest first, and
  // where rows were given up among them.
  struct ChartRows {
    std::vector<TeleviewerImageRow> rows;
    qv::logview::ChartKeep::Taken kept;
  };
  ChartRows TakeChartRows();

  // Record thread: one sweep into the next row; minuteMark is the log's
  // minute-mark flag, taken for this row.
  void Convert(const TeleviewerSweep& sweep, bool minuteMark, const RowOptions& options);
  // The log's sweeps have ended (a stop, the end of a replay's data): the
  // rows that wait for their marks are handed on with what is decided.
  void EndOfSweeps();
  // Display thread: the pending rows into out when more than threshold wait
  // (a full store included, and every row kept); false (nothing taken)
  // otherwise. The history reaches back over the newest capacity rows.
  bool Take(int threshold, FlushedRows& out);
  // The flushed store sized for this builder.
  FlushedRows MakeFlushedRows() const;

 private:
  // The rows whose marks are decided go to the pending store, in order.
  void Release();
  void Commit(const TeleviewerImageRow& row, std::uint8_t tick);

  const int capacity_;
  mutable std::mutex m_;
  // The pending rows, oldest first: capacity rows.
  std::vector<TeleviewerImageRow> rows_;
  // The chart's rows since its last take.
  std::vector<TeleviewerImageRow> chartRows_;
  bool keepChartRows_ = false;
  qv::logview::ChartKeep chartKeep_;
  // The rows waiting for their marks, oldest first (the marker's waiting sweeps).
  std::vector<TeleviewerImageRow> held_;
  // One byte a row, newest at entry kNewest; it moves by its origin.
  ScrollingRows history_;
  ScrollingRows depths_;  // each row's mark's depth, beside its history entry
  int pending_ = 0;
  TeleviewerRowImage image_;
  DepthMarker marker_;
  LiveLogWay way_;
  bool firstDepthPending_ = true;
  std::function<void(int)> startDepth_;
  // The entries the history moved since the last take (at most its size),
  // and whether it must go whole to the next take (after a reset).
  int movedSinceTake_ = 0;
  bool historyWhole_ = true;
  std::uint64_t lastTake_ = 0;
};

// The two images of the view: 128 x height 8-bit colour indices each, top
// row first, filled white; the newest row lands in image row 100, older rows
// below it. Guarded by a timed lock that the painter takes too.
class TeleviewerImageStore {
 public:
  static constexpr int kWidth = 128;
  static constexpr std::uint8_t kWhite = 128;

  explicit TeleviewerImageStore(int height);
  int Height() const { return height_; }
  // Fills both images white (lock held by the caller or none needed).
  void Clear();
  // Moves both images down by the rows (at most the height) and writes the
  // rows that fall inside; false when the lock did not come within waitMs
  // (that refresh is skipped).
  bool Apply(std::span<const TeleviewerImageRow> rows, int waitMs);
  TimedMutex& Lock() { return lock_; }
  const std::uint8_t* Amplitude() const { return amplitude_.Data(); }
  const std::uint8_t* Transit() const { return transit_.Data(); }

 private:
  const int height_;
  TimedMutex lock_;
  // Scrolled by moving their origins: a flush costs what its rows cost.
  ScrollingRows amplitude_;
  ScrollingRows transit_;
};

// The colour bar: colours 0 to 127, one per pixel of its 128.
std::array<std::uint32_t, TeleviewerImageStore::kWidth> BhtvColourBar();

}  // namespace qv
