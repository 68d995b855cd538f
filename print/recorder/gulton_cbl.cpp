// The cement-bond chart: curves and the near and far waveforms as ordered
// dither density strips, always on a turned chart.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/globals.h"
#include "platform/trace/trace.h"
#include "print/recorder/gulton.h"
#include "print/recorder/gulton_hold.h"

namespace {

// Thresholds read at kDither[c + 4 * (d & 3)], where c is the dithered-row count mod 4 and d & 3
// is the dot's place mod 4. The pattern therefore repeats every four dots across and every four
// dithered rows down.
constexpr int kDither[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

}  // namespace

// For each of count rows, this gathers that row's curve readings and builds a 128-byte density
// line from the row's 1024 samples. It then hands both to PlotCblCurves, which lays the line into
// the band and draws the curves.
void CGulton::PrintCblRow(const uint8_t* rows, const double* values, int count, bool final) {
  Hold hold(*this);
  if (curveCount_ <= 0) return;
  // Entries are bounded both by curveCount_ and by the stored inscriptions, so a short list caps
  // the per-row count.
  const int entries = std::min(curveCount_, static_cast<int>(inscriptions_.size()));
  // At least one element, so data() handed to PlotCblCurves always points at storage even when
  // there are no entries.
  std::vector<double> curveValues(static_cast<size_t>(std::max(entries, 1)));
  size_t next = 0;
  for (int r = 0; r < count; ++r) {
    for (int k = 0; k < entries; ++k) {
      // Only entries with a channel below 7 take a reading from values. The others get 0.0 and
      // consume nothing, so values holds exactly one reading per curve entry per row, back to
      // back. For example, entries on channels 7, 8 and 2 consume one value per row.
      const bool curve = inscriptions_[static_cast<size_t>(k)]->channel < 7;
      curveValues[static_cast<size_t>(k)] = curve && values ? values[next++] : 0.0;
    }
    uint8_t line[kCblDensityBytes] = {};
    // A null rows pointer (the blank rows FinishPlot lays) leaves the line empty apart from the
    // fixed dots set below.
    const uint8_t* row = rows ? rows + static_cast<size_t>(r) * kCblRowBytes : nullptr;
    // Byte 1024 of each row carries the marks: 0x10 selects the raw copy below instead of
    // dithering, and 0x01 asks for a tick.
    const uint8_t marks = row ? row[1024] : 0;
    if (row && !(marks & 0x10)) {
      // The phase comes from the counter of dithered rows only, so raw rows do not shift the
      // pattern.
      const int c = cblRowCounter_ & 3;
      for (int d = 0; d < 1024; ++d) {
        // Each half of the samples is laid reversed. For example, d = 0 reads row[511], d = 511
        // reads row[0], d = 512 reads row[1023] and d = 1023 reads row[512].
        const int s = d < 512 ? row[511 - d] : row[1535 - d];
        // A dot is inked, most significant bit first, when the sample exceeds 16 times its
        // threshold. For example, a sample of 100 against threshold 6 gives 96 < 100, so the dot
        // is set.
        if (16 * kDither[c + 4 * (d & 3)] < s) line[d / 8] = static_cast<uint8_t>(line[d / 8] | (0x80 >> (d % 8)));
      }
      ++cblRowCounter_;
    } else if (row) {
      // Raw rows carry packed bits: bytes 64..127 become the first half of the line and bytes
      // 0..63 the second.
      std::memcpy(line, row + 64, 64);
      std::memcpy(line + 64, row, 64);
    }
    // The edge and centre dots of both halves go on every line, blank ones included.
    for (int d : {0, 510, 511, 512, 513, 1023}) line[d / 8] = static_cast<uint8_t>(line[d / 8] | (0x80 >> (d % 8)));
    // Only the last row of a batch marked final is passed as final, so the band is sent out whole
    // just once.
    PlotCblCurves(line, curveValues.data(), (marks & 0x01) != 0, final && r == count - 1);
  }
}

void CGulton::PlotCblCurves(const uint8_t* density, const double* values, bool tick, bool final) {
  Hold hold(*this);
  // Lines are sent at every eleventh, so the band never runs full here.
  if (bandLineCount_ >= kBandLines - 1) SendBand(bandLineCount_ - kBandKeep);
  // The line index is taken before the count grows; the curves for this row are drawn at y.
  const int y = bandLineCount_;
  uint8_t* line = band_.Row(y);
  StepLine(line);
  ++bandLineCount_;
  // A tick fills bytes 150 and 151, which are dots 1200 to 1215.
  if (tick) line[150] = line[151] = 0xFF;
  const int entries = std::min(curveCount_, static_cast<int>(inscriptions_.size()));
  for (int k = 0; k < entries; ++k) {
    const Inscription& ins = *inscriptions_[static_cast<size_t>(k)];
    if (!IsStrip(ins)) continue;
    // Channel 7 takes the first 64 bytes of the density line; any other strip channel takes the
    // second 64.
    const uint8_t* half = density + (ins.channel == 7 ? 0 : 64);
    // Track 2 puts the strip at bytes 70..133 and track 3 at bytes 6..69; a strip on any other
    // track is not laid.
    if (ins.track == 2)
      std::memcpy(line + 70, half, 64);
    else if (ins.track == 3)
      std::memcpy(line + 6, half, 64);
  }
  // The copy is taken before the curves are drawn, so it holds the grid and strips of this line
  // but none of this row's curve segments.
  if (chartLineCount_ % 340 == 0) {
    std::memcpy(band_.Row(bandLineCount_), line, kRasterBytes);
    ++bandLineCount_;
  }
  // drawer counts curve entries only, so it matches the numbering PrintTrackHeader uses for a
  // cement-bond chart. At most kPlotDrawers curves are drawn.
  int drawer = 0;
  for (int k = 0; k < entries && drawer < kPlotDrawers; ++k) {
    Inscription& ins = *inscriptions_[static_cast<size_t>(k)];
    if (IsStrip(ins)) continue;
    CStyledLine& pen = drawers_[drawer++];
    // A row without a reading (NaN) draws nothing and leaves the curve open;
    // it starts again at the next reading's own dot.
    if (std::isnan(values[k])) {
      // The flag makes the next reading start at its own dot instead of joining from the last
      // row's line.
      ins.broken = true;
      continue;
    }
    const int o = TrackOrigin(curveTrack_[k]);
    // The value is rounded half up for non-negative readings: 12.5 becomes 13. A negative reading
    // is truncated toward zero after the addition: -0.7 + 0.5 gives 0.
    const int v = static_cast<int>(values[k] + 0.5);
    pen.BeginPath();
    // At the top of the band, or after a gap, the curve starts at its own dot, capped at the track
    // width. Otherwise it continues from the pen's x on the previous row's line.
    if (y == 0 || ins.broken)
      pen.MoveTo(CurveX(ins, o, std::min(v, CurveWidth(ins))), y);
    else
      pen.MoveTo(pen.CurrentX(), lastRowLine_);
    ins.broken = false;
    CurveTo(pen, ins, o, v, y);
    pen.StrokePath();
  }
  // SendBand shifts this by the lines it sends, so the next row still joins from the right band
  // line.
  lastRowLine_ = y;
  // A final call sends every line. Otherwise the last kBandKeep lines stay in the band, so the
  // next segment can start from lastRowLine_.
  if (bandLineCount_ > kBandSendAbove || final) SendBand(final ? bandLineCount_ : bandLineCount_ - kBandKeep);
}

void CGulton::PrintCblTrackHeader(InscriptionList* list) {
  Hold hold(*this);
  // Nothing is printed when neither a new list nor stored inscriptions exist.
  if ((list == nullptr || list->empty()) && inscriptions_.empty()) return;
  PrintTrackHeader(list, true);
}

// A null list makes PrintTrackHeader reuse the stored inscriptions, so the header repeats as last
// set.
void CGulton::RepeatCblTrackHeader() {
  Hold hold(*this);
  LineFeed(1);
  PrintCblTrackHeader(nullptr);
  LineFeed(1);
}
