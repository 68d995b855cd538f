// The display engine of the waveform logs (cement bond, full-wave sonic),
// free of widgets: the store of waveform rows (near and far receiver side by
// side, each waveform delayed by its receiver's depth offset), the histories
// of the curves, the emission of display lines at the depth scale (records
// averaged into a line, or a record spread over several), the channel
// filters, the depth marks, and the refresh that turns the new lines into the
// rows of the variable-density image or into wiggle traces.
//
// The geometry is a parameter: samples per receiver (240 for the cement-bond
// tool, 480 for the full-wave tool), the segment numbers a receiver stores,
// the image height and the number of curves fed.
//
// Threads: the record thread calls AddDepthRow, the display thread Refresh,
// the painter reads the image, the display histories and the marks under
// DisplayLock(). Intake and refresh are serialised under the engine's intake
// lock, so a refresh never sees half a row; a refresh whose wait for the
// display lock runs out is skipped and consumes nothing.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "core/scrolling_rows.h"
#include "logview/chart_hold.h"
#include "platform/sync/sync.h"

namespace qv::vdl {

// The shape of the store and the image.
struct VdlGeometry {
  int samplesPerReceiver = 240;
  int segmentSamples = 48;
  int firstSegment = 1;  // lowest segment number stored
  int lastSegment = 4;   // highest segment number stored
  int imageHeight = 1124;
  int curves = 6;             // histories fed by AddDepthRow
  int minimumHistory = 2400;  // the rows kept at least
  int delayStepFactor = 10;   // a receiver's delay: its offset over (depth step x this)
  int wiggleStride = 1;       // a wiggle trace takes every this many samples, at x = stride x point
  int RowWidth() const { return 2 * samplesPerReceiver; }
};

// One fed curve.
struct VdlCurve {
  int offset = 0;  // channel offset in display units, up from the sonde's bottom
  int filterType = 0;
  int filterWidth = 0;
};

// What the scroll geometry is computed from.
struct VdlScroll {
  int depthScale = 200;  // 1:N
  int depthStep = 10;    // thousandths of the depth unit
  bool imperial = false;
  bool depthMode = true;  // a depth log (not a time log)
  bool testMode = false;  // the log runs the sonde test: one line a record
  bool upward = true;
  int maxFilterWindow = 51;  // at least 51
  int nearOffset = 0;        // display units, channel 7
  int farOffset = 0;         // display units, channel 8
  int sondeLength = 0;       // display units
  std::vector<VdlCurve> curves;
};

// Depth-mark entries: low nibble the kind, bit 7 the minute mark.
enum VdlMarkKind : std::uint8_t { kMarkNone = 0, kMarkMinor = 1, kMarkMedium = 2, kMarkMajor = 3 };
inline constexpr std::uint8_t kMarkMinute = 0x80;

// What one refresh consumed.
struct VdlRefresh {
  bool done = false;    // false: skipped, nothing consumed
  int lines = 0;        // L
  int rows = 0;         // R
  int minuteLine = -1;  // index of the minute-marked line (0 newest), -1 none
  int labelDepth = 0;   // depth-track depth at the refresh
  // With collectLines: the samples of every new line, oldest first
  // (L x RowWidth bytes, signed samples as stored).
  std::vector<std::int8_t> lineSamples;
  // Wiggle mode with collectLines: the traces drawn, one y per point (on the
  // image's lines, x = the point's sample index), in the order drawn.
  std::vector<std::vector<int>> traces;
  // The oldest of the lines that were made before the chart began to keep
  // its lines (KeepChartLines): the chart has them only as the display
  // gives them.
  int unkept = 0;
};

// The lines the chart kept since it last took them (TakeChartLines), oldest
// first: each line's curve values (Geometry().curves a line, NaN where a
// line holds no reading) and minute mark (1 on a line that took the log's
// minute mark), and its waveform, the firing it was made on: runs of lines
// that show one row, RowWidth samples a run in samples and its lines in runs.
// gaps: where lines were given up between the kept ones, {kept lines before
// the gap, lines given up}; a run never spans a gap.
struct VdlChartLines {
  std::vector<double> values;
  std::vector<std::uint8_t> minutes;
  std::vector<std::int8_t> samples;
  std::vector<int> runs;
  std::vector<std::pair<int, long long>> gaps;
  // What the chart's hold counted for them (at least what the chart's
  // hand-overs of them hold).
  std::size_t bytes = 0;
  int Lines() const { return static_cast<int>(minutes.size()); }
};

// What the lines kept for the chart may hold (logview/chart_hold.h): each
// line as many bytes as the chart's hand-over of it holds, LINEVALUES values
// a line when the chart shows more curves than the engine keeps.
struct VdlChartBudget : qv::logview::ChartBudget {
  std::atomic<int> lineValues{0};
};

// The engine's intake lock. The record thread takes it for every record
// (twenty a full-wave firing) and holds it for a few hundred instructions; a
// refresh holds it for its lines. A mutex pays two locked instructions for
// each record; this lock pays one, and is released with a plain store. A
// waiter spins a little, then yields, then sleeps in short steps, so a wait
// through a long refresh costs no processor. No holder waits on anything.
// The thread sanitizer is told it is a lock (its order against the display
// lock's is checked as a mutex's).
class IntakeLock {
 public:
  void lock() {
    QV_LOCK_NOTE(__tsan_mutex_pre_lock(this, 0));
    for (int tries = 0; flag_.exchange(true, std::memory_order_acquire);)
      while (flag_.load(std::memory_order_relaxed)) Back(tries++);
    QV_LOCK_NOTE(__tsan_mutex_post_lock(this, 0, 0));
  }
  void unlock() {
    QV_LOCK_NOTE(__tsan_mutex_pre_unlock(this, 0));
    flag_.store(false, std::memory_order_release);
    QV_LOCK_NOTE(__tsan_mutex_post_unlock(this, 0));
  }

 private:
  static void Back(int tries) {
    if (tries < 64) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    } else if (tries < 128) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }
  std::atomic<bool> flag_{false};
};

class VdlEngine {
 public:
  explicit VdlEngine(const VdlGeometry& geometry);

  const VdlGeometry& Geometry() const { return g_; }
  int HistoryLength() const { return history_; }
  int TopRow() const { return top_; }
  int BottomRow() const { return bottom_; }

  // The minute-mark flag of the log (taken and cleared when a line closes).
  // It is called under the intake lock: it must not block or call into the
  // engine.
  void SetMinuteSource(std::function<bool()> take);
  // The depth the depth track moves by per record (+ down, - up, 0 time log).
  void SetDepthStepPerRecord(int step) {
    std::lock_guard<IntakeLock> intake(intakeLock_);
    depthPerRecord_ = step;
  }

  // The scroll geometry, delays and intake state; histories grow when the
  // delays need more rows than the image leaves above it.
  void ResetScroll(const VdlScroll& scroll);
  // Clears rows, histories, marks and the image (the intake state is kept:
  // call ResetScroll after it).
  void Clear();
  // Client height below the legend: the rows shown.
  void SetClientRows(int shownRows);
  // Depth-track depth of the newest shown row, from the depth of the newest
  // record (the depth counter's, at the sonde's bottom).
  void SetDepth(int depth);
  int Depth() const { return depth_.load(); }
  int DisplayOffset() const { return displayOffset_; }
  double PixelsPerSample() const { return pixelsPerSample_; }
  int NearDelay() const { return nearDelay_; }
  int FarDelay() const { return farDelay_; }

  // How far (display units) a reading of a sensor `offset` above the
  // sonde's bottom waits before it is shown: logging up the sensor passes a
  // depth after the bottom does, logging down before it, and every reading
  // waits for the sensor that passes last.
  int AlignmentDelay(int offset) const;

  // Record thread: one segment (flags: bits 0-3 segment number, 0x80 far
  // receiver) with its samples and the curve values (indexed by channel - 1).
  void AddDepthRow(std::uint8_t flags, std::span<const std::int8_t> samples, std::span<const double> values);
  // Record thread, at the end of a log or a replay: records that hold no
  // reading (blank waveform rows, curve values NaN), the depth moving on a
  // step each, until every waveform and curve value the delays hold has
  // reached the newest shown row: the view shows every channel to its last
  // reading.
  void Drain();

  // Display thread: moves the new lines into the image (density, or wiggle
  // traces), copies the histories for display and sets the depth marks.
  // waitMs bounds the wait for the display lock. Without collectLines the
  // chart's lines are no longer kept.
  VdlRefresh Refresh(bool wiggle, bool collectLines, int waitMs);
  // The same without touching the image (the direct print): consumes the
  // new lines and gives their samples.
  VdlRefresh TakeLines();
  // The chart's lines: while kept, every line keeps the curve values it is
  // made with until the chart takes them, however many lines are made before
  // the display takes its own (the display's histories hold only the image's
  // worth). A chart prints from these. Any thread.
  void KeepChartLines(bool keep);
  // What the chart's lines may hold (null: no bound, nothing asked).
  void SetChartBudget(std::shared_ptr<VdlChartBudget> budget);
  // The chart's lines kept since the last take. Any thread.
  VdlChartLines TakeChartLines();
  // The bytes of the chart's lines the engine holds. Any thread.
  std::size_t ChartBytes();
  // Wiggle: the image cleared white for a new mode.
  void ClearImage();

  // ---- read under DisplayLock()
  qv::TimedMutex& DisplayLock() { return displayLock_; }
  const std::uint8_t* Image() const { return image_.Data(); }
  // A curve's display history, indexed by absolute row from TopRow() to
  // HistoryLength() - 1 (the rows above the image read 0).
  const double* DisplayHistory(int curve) const;
  // How many rows of a display history, from TopRow() on, hold values the
  // log delivered; the rows below them hold none yet and are not drawn.
  int DisplayRowsWithData(int curve) const;
  // One entry a history row (absolute row numbers, as TopRow()); the rows
  // above the image read 0.
  std::span<const std::uint8_t> Marks() const {
    return {marks_.get() + (marksOrigin_ - static_cast<std::size_t>(top_)), static_cast<std::size_t>(history_)};
  }
  int WiggleCarry() const { return wiggleCarry_; }

  // ---- intake state (tests; hold no lock meanwhile)
  const std::int8_t* Row(int index) const;  // null outside the store
  int LineCount(int index) const;
  double WorkingValue(int curve, int index) const;
  int PendingLines() const { return newLines_; }
  int PendingRows() const { return newRows_; }
  // The rows the waveform store and the working histories hold.
  int KeptRows() const { return kept_; }

 private:
  // The ring slot of a row (waveform rows and working histories): rows above
  // the lowest kept one all hold what it holds.
  // Rows past the history's end are never asked for. No division: these run
  // for every line and every curve.
  int RowSlot(int index) const { return Wrap(rowBase_ + std::max(index - low_, 0)); }
  int HistSlot(int index) const { return Wrap(histBase_ + std::max(index - low_, 0)); }
  // The absolute row of a working-history slot.
  int HistRow(int slot) const { return low_ + (slot >= histBase_ ? slot - histBase_ : slot - histBase_ + kept_); }
  // A base and an offset, each below kept_, as a slot.
  int Wrap(int slot) const { return slot >= kept_ ? slot - kept_ : slot; }
  std::int8_t* RowPtr(int index) {
    return rows_.data() + static_cast<std::size_t>(RowSlot(index)) * static_cast<std::size_t>(g_.RowWidth());
  }
  void Resize(int history, int margin);
  // The rows above the image that intake writes into: the delays, the
  // filter window and the rows a record spreads over.
  int MarginRows() const;
  // Keeps rows from the image's top less MARGIN on, with what they hold.
  void KeepRows(int margin);
  void ShiftRows();
  // One record (a new row with it when NEWROW); READING false: a record
  // that holds nothing (no segment, no curve values).
  // Inlined into its two callers: a record's call cost as much as a good
  // part of its bookkeeping.
  [[gnu::always_inline]] inline void Intake(bool newRow, std::uint8_t flags, std::span<const std::int8_t> samples,
                                            std::span<const double> values, bool reading);
  // COUNT display lines of the record's VALUES (AVERAGE: with the readings
  // summed since the last line, the sums then starting again; a line of its
  // own then), each moving the working histories down one row, all on the
  // newest waveform row.
  void EmitLines(std::span<const double> values, bool average, int count);
  // N slots of a working history from slot FROM on (N up to kept_), round the ring.
  // Inline: a record's lines are a few slots a curve.
  inline void FillRing(double* ring, int from, int n, double value) const;
  void Filter();
  // The window statistic TYPE of the N rows of history H from row FROM on,
  // as WindowStatisticRow gives it.
  double HistoryStatistic(const std::vector<double>& h, int type, int n, int from) const;
  int ConsumeLines(int lines, int rows, bool drawImage, std::vector<std::int8_t>* out);
  void DrawWiggle(int lines, int rows, std::vector<std::vector<int>>* traces);
  void SetMarks(int lines, int minuteLine, int labelDepth);
  void CopyHistories();
  // A slot of the working histories changed since the last copy.
  // Inline for the usual case, a slot marked just before: the curves of a
  // line mostly write the same slot.
  void MarkDirty(int slot) {
    if (!allDirty_ && !dirtySlots_.empty() && dirtySlots_.back() == slot &&
        static_cast<int>(dirtySlots_.size()) < kept_)
      return;
    NoteDirty(slot);
  }
  void NoteDirty(int slot);
  // The pending counters into OUT and cleared; false when no line can go out yet.
  bool TakePending(VdlRefresh& out);
  void PlaceRows();
  // Where each curve's values enter its working history: the slot offset
  // from the base, or -1 where the geometry leaves the curve no row.
  void PlaceEntries();
  std::vector<int> entryOffset_;

  const VdlGeometry g_;
  std::function<bool()> takeMinute_;
  std::atomic<int> depth_{0};
  int depthPerRecord_ = 0;

  // Whoever needs both takes the display lock first: the view and the chart
  // hold it while they read, and a second order could deadlock them against
  // a resize or a rescale.
  IntakeLock intakeLock_;
  qv::TimedMutex displayLock_;

  int history_ = 0;
  // The waveform rows and working histories keep rows low_ to history_ - 1
  // only (kept_ of them): a row moves down one a line from where the intake
  // writes it, so every row above the highest a write reaches holds the same
  // as the lowest kept one, and the store costs the image and its margin
  // however long the history is.
  int low_ = 0, kept_ = 1;
  int shownRows_ = 0;
  int top_ = -1, bottom_ = -1;
  int rowBase_ = 0, histBase_ = 0;
  std::vector<std::int8_t> rows_;  // history_ x RowWidth
  std::vector<int> counts_;        // display lines per row still to draw
  std::vector<int> totals_;        // display lines per row in all (wiggle height)
  std::vector<std::vector<double>> working_;
  // The display histories hold only the rows a view reads, those of the
  // image (TopRow() on). Each curve's buffer has the rows above the image in
  // front (allocated zeroed, never touched, so that a view indexes it by the
  // absolute row) and then room for the image's rows several times over: a
  // new line moves the image's origin one row up, and only when it meets the
  // front are the image's rows copied to the back. A copy takes the rows
  // that entered the image and the image's rows written since the one before,
  // so it costs what its lines cost whatever the history holds.
  struct FreeBuffer {
    void operator()(void* p) const { std::free(p); }
  };
  struct DisplayRows {
    std::unique_ptr<double[], FreeBuffer> buffer;
    std::size_t origin = 0;  // where the image's first row lies in buffer
  };
  std::vector<DisplayRows> display_;
  int historyShifts_ = 0;  // lines the working histories moved since the last copy
  // A copy's rows of the image written since the one before, with their slots.
  std::vector<std::pair<int, int>> written_;
  void ScrollDisplay(DisplayRows& d, int lines) const;
  std::vector<int> dirtySlots_;
  bool allDirty_ = false;
  long long linesInHistories_ = 0;        // lines emitted since the histories were cleared
  std::vector<int> displayRowsWithData_;  // by curve, as of the last copy
  // The marks are held as the display histories are: only the image's rows,
  // several times over, behind a front that is never written; the rows a
  // scroll leaves behind are cleared, so the rows above the image read 0.
  std::unique_ptr<std::uint8_t[], FreeBuffer> marks_;
  std::size_t marksOrigin_ = 0;  // where the image's first row's mark lies in marks_
  void ClearMarks();
  ScrollingRows image_;  // RowWidth x imageHeight

  VdlScroll scroll_;
  bool depthScaled_ = true;
  bool filtering_ = false;  // a fed curve has a filter
  double pixelsPerSample_ = 1.0;
  double accumulated_ = 0.0;
  std::vector<double> sums_;
  std::vector<double> shown_;   // a line's curve values, as EmitLines works them out
  std::vector<double> summed_;  // readings in sums_, by curve (a record without one adds none)
  int recordsInRow_ = 0;        // records since the newest row began
  long long emittedCompressed_ = 0, emittedExpanded_ = 0;
  int nearDelay_ = 0, farDelay_ = 0;
  std::vector<int> curveDelay_;
  int displayOffset_ = 0;
  int newLines_ = 0, newRows_ = 0, minuteLine_ = -1;
  int wiggleCarry_ = 0;
  // The chart's lines since the last take (KeepChartLines).
  bool keepChart_ = false;
  VdlChartLines chart_;
  int chartOpenLines_ = 0;  // lines made on the newest row, its samples not yet kept
  int unkept_ = 0;          // pending lines made before the chart kept its lines
  std::shared_ptr<VdlChartBudget> budget_;
  qv::logview::ChartKeep chartKeep_;
  bool chartSegment_ = false;  // lines kept since the last take or gap: their hand-over is counted
  // Of the chart's lines: the bytes held, and whether COUNT more fit.
  std::size_t ChartBytesHeld() const;
  bool ChartRoom(int count);
  // The newest row's samples for the lines made on it.
  void KeepOpenRow();
  // The COUNT lines a record just made, FIRST the first of them among the
  // new lines, into the chart's lines, with the values the rows of the
  // newest lines hold now and the waveform row they show.
  void KeepMadeLines(int first, int count);
  void ClearChartLines();
};

// Draws a polyline of 1-pixel lines with the value into an 8-bit image
// (points outside are clipped pixel by pixel).
void DrawPolyline8(std::uint8_t* image, int width, int height, std::span<const int> xy, std::uint8_t value);

}  // namespace qv::vdl
