// The curve plot: rows of curve values composed into the band over the grid,
// the curves drawn through them, and the legend (track header and legend
// lines).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/curve_wrap.h"
#include "core/globals.h"
#include "platform/trace/trace.h"
#include "print/recorder/chart_text.h"
#include "print/recorder/gulton.h"
#include "print/recorder/gulton_hold.h"

namespace {

// 1680 dots make 210 bytes per header row.
constexpr int kHeaderWidth = 1680;
constexpr int kHeaderHeight = 800;
constexpr int kLegendHeight = 80;
constexpr int kLegendFont = 40;

}  // namespace

// This prepares a 300-line band and styles the drawers for the chart: 12 for a plot and 6
// otherwise, all drawing into bandDevice_. It also sets two hooks: one restarts the curves after
// lines are fed, and one drops the inscriptions on release.
void CGulton::SetUpBand(int printType) {
  band_ = qv::MonoRaster(kRasterDots, 300);
  bandLineCount_ = 0;
  const int drawers = printType == kPrintPlot ? 12 : 6;
  const PrintLineStyle style = RecorderLineStyle(1);
  for (int i = 0; i < drawers; ++i) drawers_[i].SetStyle(&bandDevice_, style.dashStyle, style.width, 0xFFFFFF);
  // Lines fed without a row leave a gap: the curves go on from their track
  // origins on the line after it.
  chartHooks_.linesFed = [this] {
    for (int i = 0; i < curveCount_ && i < kPlotDrawers; ++i) {
      drawers_[i].BeginPath();
      drawers_[i].MoveTo(std::abs(TrackOrigin(curveTrack_[i])), 0);
    }
  };
  chartHooks_.released = [this] {
    qv::Trace("\tInscription count: %d\n", static_cast<int>(inscriptions_.size()));
    inscriptions_.clear();
  };
}

void CGulton::SendBand(int count) {
  for (int l = 0; l < count; ++l) SendRasterLine(band_.Row(l));
  const int rest = bandLineCount_ - count;
  if (rest > 0) std::memmove(band_.Row(0), band_.Row(count), static_cast<size_t>(rest) * band_.Stride());
  bandLineCount_ = rest;
  lastRowLine_ -= count;
}

// values is row-major, with curveCount_ readings per row. For example, with 4 curves and 12
// values, 3 rows are plotted.
void CGulton::PlotCurveRow(const int* values, int valueCount, int tickRow, bool final) {
  Hold hold(*this);
  if (curveCount_ <= 0 || inscriptions_.empty()) {
    qv::Trace("CGulton: rows without a legend are not plotted\n");
    return;
  }
  // A batch that is not a whole number of rows is dropped entirely.
  if (valueCount <= 0 || valueCount % curveCount_ != 0) return;
  const int rows = valueCount / curveCount_;
  // A batch larger than the band goes in parts that fit, so no chart row is
  // lost and the margin numbers stay where they belong. One line is kept
  // free for a repeated line.
  int done = 0;
  while (done < rows) {
    // The room is never below one line, so each pass makes progress even in a full band.
    const int room = std::max(kBandLines - bandLineCount_ - 1, 1);
    const int part = std::min(rows - done, room);
    // tickRow counts from the start of the whole batch. It is shifted to the part's own rows and
    // becomes zero or less once passed, so only one part ticks.
    PlotRows(values ? values + static_cast<size_t>(done) * curveCount_ : nullptr, part, tickRow - done,
             final && done + part == rows);
    done += part;
  }
}

// All of the part's lines are laid first, each row's band line kept in rowLine (duplicated lines
// are not recorded). Then each curve is stroked through those lines in one path.
void CGulton::PlotRows(const int* values, int rows, int tickRow, bool final) {
  // A start of 0 means the band is empty, so there is no previous line to join from.
  const int start = bandLineCount_;
  std::vector<int> rowLine(static_cast<size_t>(rows));
  for (int j = 0; j < rows; ++j) {
    uint8_t* line = band_.Row(bandLineCount_);
    StepLine(line);
    rowLine[static_cast<size_t>(j)] = bandLineCount_++;
    // tickRow is 1-based; the 3-byte tick sits at byte 149 on a turned chart and at byte 64
    // otherwise.
    if (tickRow > 0 && j + 1 == tickRow) std::memset(line + (direction_ == 1 ? 149 : 64), 0xFF, 3);
    // Every 340th line is printed twice; paper position and grid stay.
    if (chartLineCount_ % 340 == 0) {
      std::memcpy(band_.Row(bandLineCount_), line, kRasterBytes);
      ++bandLineCount_;
    }
  }
  const int curves = std::min(curveCount_, kPlotDrawers);
  // Null values (FinishPlot's blank rows) lay lines only, with no curves.
  for (int i = 0; values && i < curves && i < static_cast<int>(inscriptions_.size()); ++i) {
    Inscription& ins = *inscriptions_[static_cast<size_t>(i)];
    CStyledLine& pen = drawers_[i];
    const int o = TrackOrigin(curveTrack_[i]);
    pen.BeginPath();
    // A row without a reading leaves the curve open; it starts again at the
    // next reading's own dot.
    bool down = start != 0 && !ins.broken;
    if (down) pen.MoveTo(pen.CurrentX(), lastRowLine_);
    for (int j = 0; j < rows; ++j) {
      const int v = values[static_cast<size_t>(i) + static_cast<size_t>(j) * curveCount_];
      const int y = rowLine[static_cast<size_t>(j)];
      // A missing reading lifts the pen; the next reading starts fresh at its own dot.
      if (v == kNoCurveValue) {
        down = false;
        continue;
      }
      if (!down) {
        const int w = CurveWidth(ins);
        int at = std::min(v, w);
        // When a curve restarts with wrapping on, the wrap band is taken from the value itself,
        // except on the first row of an empty band, where the value is only capped at the width.
        if (!(start == 0 && j == 0) && g_bWrapCurves && v >= 0) {
          const WrappedOffset wrapped = WrapOffset(v, w);
          ins.wrapBand = wrapped.band;
          at = wrapped.offset;
        }
        pen.MoveTo(CurveX(ins, o, at), y);
        down = true;
      }
      CurveTo(pen, ins, o, v, y);
    }
    // The open state carries into the next batch, so a gap at a batch's end is not bridged.
    ins.broken = !down;
    pen.StrokePath();
  }
  // The last row's own line, not a duplicate, is where the next batch joins.
  if (rows > 0) lastRowLine_ = rowLine.back();
  if (bandLineCount_ > kBandSendAbove || final) SendBand(final ? bandLineCount_ : bandLineCount_ - kBandKeep);
}

// A reversed curve counts from the origin; otherwise it counts back from the far edge. With origin
// 100, width 500 and v = 100, a reversed curve lands at 200 and a normal one at 500. The absolute
// value is taken of the sum, so a negative origin counts back from its magnitude.
int CGulton::CurveX(const Inscription& ins, int origin, int v) {
  return std::abs(origin + (ins.reversed ? v : CurveWidth(ins) - v));
}

// With wrapping, a change of wrap band draws to one edge and resumes at the opposite edge on the
// same line. Without wrapping, only values above the width are held at the width.
void CGulton::CurveTo(CStyledLine& pen, Inscription& ins, int origin, int v, int y) {
  const int w = CurveWidth(ins);
  if (g_bWrapCurves) {
    const WrappedOffset wrapped = WrapOffset(v, w);
    const int band = wrapped.band;
    if (band != ins.wrapBand) {
      // The curve leaves its track at one edge and comes back at the other.
      const bool rising = band > ins.wrapBand;
      // A rising value on a normal curve leaves at offset 0, where CurveX places v = w. A reversed
      // curve leaves at w.
      const int edge = rising != (ins.reversed != 0) ? 0 : w;
      pen.LineTo(std::abs(origin + edge), y);
      pen.MoveTo(std::abs(origin + w - edge), y);
      ins.wrapBand = band;
    }
    v = wrapped.offset;
  } else if (v > w) {
    v = w;
  }
  pen.LineTo(CurveX(ins, origin, v), y);
}

// This order is needed: the band goes out, one line is fed, the templates are cleared, any
// half-laid margin number is finished on blank rows, and then the raster ends.
void CGulton::FinishPlot() {
  Hold hold(*this);
  // The lines still in the band are the end of the log: they go first.
  if (bandLineCount_ > 0) SendBand(bandLineCount_);
  FeedLines(1);
  for (auto& t : templates_) t.fill(0);
  // A margin number half laid is completed on empty lines, a glyph row each.
  if (const int missing = MarkRowsOwed(numberRow_); missing > 0) {
    for (int r = 0; r < missing; ++r) {
      const bool last = r == missing - 1;
      // Blank rows go through the path of the chart in use, so margin and grid stay as that chart
      // lays them; only the last one is final.
      if (printKind_ == 2)
        PrintCblRow(nullptr, nullptr, 1, last);
      else
        PlotRows(nullptr, 1, -1, last);
    }
  }
  EndRaster();
  chartLineCount_ = 0;
}

// ---------------------------------------------------------------------------
// Legend

CGulton::LegendPlace CGulton::LegendPlaceOf(int trackCode) {
  // Each case returns the legend's x span and the column counter that stacks it. Track 1 is on the
  // left, track 3 on the right, track 4 spans the middle and right, and any other track is in the
  // middle.
  switch (trackCode) {
    case 1:
      return {0, 508, 0};
    case 3:
      return {1167, 1671, 2};
    case 4:
      return {663, 1671, 1};
    default:
      return {663, 1167, 1};
  }
}

void CGulton::RestyleDrawer(int drawer, int printStyle) {
  // Drawer numbers outside 0..kPlotDrawers-1 are ignored.
  if (drawer < 0 || drawer >= kPlotDrawers) return;
  const PrintLineStyle style = RecorderLineStyle(printStyle);
  drawers_[drawer].SetStyle(&bandDevice_, style.dashStyle, style.width, 0xFFFFFF);
}

// The style sample line goes at y, the left scale above its start, the right scale right-aligned
// above its end, and the caption higher up, centred.
void CGulton::DrawInscriptionSample(const Inscription& ins, int x1, int x2, int y, int printStyle,
                                    qv::MonoRaster& header) {
  qv::RasterLineDevice device(&header);
  CStyledLine sample;
  const PrintLineStyle style = RecorderLineStyle(printStyle);
  sample.SetStyle(&device, style.dashStyle, style.width, 0);
  sample.BeginPath();
  sample.MoveTo(x1, y);
  sample.LineTo(x2, y);
  sample.StrokePath();
  qv::DrawChartText(header, x1 + 10, y - 45, ins.leftScale, kLegendFont);
  qv::DrawChartText(header, x2 - qv::ChartTextWidth(ins.rightScale, kLegendFont) - 10, y - 45, ins.rightScale,
                    kLegendFont);
  const int length = static_cast<int>(ins.caption.size());
  // The caption is centred by its byte count at 20 dots each. For x1 663, x2 1167 and 6 bytes, it
  // starts at 252 + 663 - 60 = 855.
  qv::DrawChartText(header, (x2 - x1) / 2 + x1 - 10 * length, y - 80, ins.caption, kLegendFont);
}

void CGulton::SendHeaderRows(const qv::MonoRaster& header, int first, int last) {
  uint8_t line[kRasterBytes];
  const int bytes = kHeaderWidth / 8;
  for (int k = first; k < last; ++k) {
    std::memset(line, 0, sizeof line);
    // On a turned chart, rows go out bottom first, each row read from its end through MirrorBits,
    // and placed 5 bytes in. Otherwise rows are copied as they are.
    if (direction_ == 1) {
      const uint8_t* row = header.Row(header.Height() - 1 - k);
      for (int b = 0; b < bytes; ++b) line[5 + b] = MirrorBits(row[bytes - 1 - b]);
    } else {
      std::memcpy(line, header.Row(k), static_cast<size_t>(bytes));
    }
    SendRasterLine(line);
  }
}

void CGulton::PrintPlotTrackHeader(InscriptionList* list, bool print) {
  Hold hold(*this);
  PrintTrackHeader(list, print);
}

// This rebuilds curveCount_, curveTrack_ and curveStyle_ from the list, draws one legend per entry
// stacked up by 80 dots in its column, takes over an outside list's entries, and prints the header
// when asked.
void CGulton::PrintTrackHeader(InscriptionList* list, bool print) {
  const bool cbl = printKind_ == 2;
  qv::MonoRaster header(kHeaderWidth, kHeaderHeight);
  // An outside list is drawn from, then its entries are moved into inscriptions_ and the list is
  // emptied.
  const bool own = list == nullptr || list == &inscriptions_;
  InscriptionList& entries = own ? inscriptions_ : *list;
  curveCount_ = static_cast<int>(entries.size());
  std::memset(curveTrack_, 0, sizeof curveTrack_);
  std::memset(curveStyle_, 0, sizeof curveStyle_);
  int counters[3] = {};
  // Only the first kPlotDrawers entries get a track, style and legend; the trace notes the rest.
  if (curveCount_ > kPlotDrawers) qv::Trace("CGulton: %d curves, the legend shows %d\n", curveCount_, kPlotDrawers);
  int curve = 0;  // curves (no waveform strips) so far: the drawer's number
  for (int i = 0; i < curveCount_ && i < kPlotDrawers; ++i) {
    const Inscription& ins = *entries[static_cast<size_t>(i)];
    // A track-4 curve takes track 2's origin for drawing.
    curveTrack_[i] = static_cast<uint8_t>(ins.track == 4 ? 2 : ins.track);
    curveStyle_[i] = ins.printStyle;
    const LegendPlace place = LegendPlaceOf(ins.track);
    // The third legend in a column sits at 780 - 160 = 620.
    const int y = 780 - 80 * counters[place.counter];
    // Waveform strips on other tracks get no legend and no counter, though they still count in
    // curveCount_.
    if (cbl && IsStrip(ins)) {
      // A waveform strip has its legend in track 2 or 3 only, with ticks.
      if (ins.track != 2 && ins.track != 3) continue;
      DrawInscriptionSample(ins, place.x1, place.x2, y, ins.printStyle, header);
      // Nine ticks 50 dots apart, each 10 dots tall.
      for (int t = 1; t <= 9; ++t) header.FillRect(place.x1 + 50 * t, y - 10, place.x1 + 50 * t, y);
      ++counters[place.counter];
      continue;
    }
    DrawInscriptionSample(ins, place.x1, place.x2, y, ins.printStyle, header);
    ++counters[place.counter];
    // A track-4 legend spans the right column too, so it also uses up a row there.
    if (ins.track == 4) ++counters[2];
    // On a cement-bond chart, drawers are numbered by curves only, matching the drawer count in
    // PlotCblCurves.
    RestyleDrawer(cbl ? curve : i, ins.printStyle);
    ++curve;
  }
  if (!own) {
    for (auto& ins : *list) inscriptions_.push_back(std::move(ins));
    list->clear();
  }
  SelectMedium(g_nPrintMedium);
  if (print) {
    SendStartSequence();
    LineFeed(1);
    if (direction_ == 1) {
      // For example, with r = 2, k runs 0..208, which sends rows 799 down to 591.
      const int r = *std::max_element(counters, counters + 3);
      // Rows 799 down to 750 - 80 r (exclusive), bottom first.
      SendHeaderRows(header, 0, std::min(kHeaderHeight, kHeaderHeight - 1 - (750 - 80 * r)));
    } else {
      // Upright charts skip the blank rows at the top of the header.
      int first = 0;
      while (first < kHeaderHeight) {
        const uint8_t* row = header.Row(first);
        if (std::any_of(row, row + header.Stride(), [](uint8_t b) { return b != 0; })) break;
        ++first;
      }
      SendHeaderRows(header, first, kHeaderHeight);
    }
    LineFeed(1);
    EndRaster();
  }
  // The line count is reset whether or not the header was printed.
  chartLineCount_ = 0;
}

void CGulton::RepeatPlotTrackHeader() {
  Hold hold(*this);
  LineFeed(1);
  PrintPlotTrackHeader(nullptr, true);
  LineFeed(1);
}

// n is 1-based; out-of-range numbers print nothing.
void CGulton::PrintInscription(int n) {
  Hold hold(*this);
  if (n < 1 || n > static_cast<int>(inscriptions_.size())) return;
  const Inscription& ins = *inscriptions_[static_cast<size_t>(n - 1)];
  qv::MonoRaster legend(kHeaderWidth, kLegendHeight);
  const LegendPlace place = LegendPlaceOf(ins.track);
  DrawInscriptionSample(ins, place.x1, place.x2, 75, ins.printStyle, legend);
  SelectMedium(g_nPrintMedium);
  SendStartSequence();
  SendHeaderRows(legend, 0, kLegendHeight);
  EndRaster();
}

void CGulton::SetScaleEnd(int n, int kind, const std::string& text) {
  Hold hold(*this);
  Inscription* ins = GetInscription(n - 1);
  if (!ins) return;
  // Kind 1 sets the left scale and kind 3 the right; any other kind only reprints the legend.
  if (kind == 1)
    ins->leftScale = text;
  else if (kind == 3)
    ins->rightScale = text;
  LineFeed(1);
  PrintInscription(n);
  LineFeed(1);
}

void CGulton::SetScaleRange(int n, const std::string& left, const std::string& right) {
  Hold hold(*this);
  Inscription* ins = GetInscription(n - 1);
  if (!ins) return;
  ins->leftScale = left;
  ins->rightScale = right;
  LineFeed(1);
  PrintInscription(n);
  LineFeed(1);
}

void CGulton::SetCurveStyle(int n, int style) {
  Hold hold(*this);
  Inscription* ins = GetInscription(n - 1);
  if (!ins) return;
  ins->printStyle = static_cast<int16_t>(style);
  // curveStyle_ holds 20 entries, so later curves keep only the inscription's own style.
  if (n <= 20) curveStyle_[n - 1] = style;
  // The cement-bond chart's curves are counted after its two waveforms.
  const int curve = printKind_ == 2 && n > 2 ? n - 2 : n;
  // Print kinds other than 0 and 2 have no drawers to restyle.
  if (printKind_ == 0 || printKind_ == 2) RestyleDrawer(curve - 1, style);
  LineFeed(1);
  PrintInscription(curve);
  LineFeed(1);
}

// The index is 0-based, unlike the n of the setters.
Inscription* CGulton::GetInscription(int index) {
  Hold hold(*this);
  if (index < 0 || index >= static_cast<int>(inscriptions_.size())) return nullptr;
  return inscriptions_[static_cast<size_t>(index)].get();
}

// When there is no legend, or the curve number is outside 1..20, style 1 is returned.
int CGulton::GetCurveStyle(int curve) const {
  if (inscriptions_.empty()) return 1;
  return curve >= 1 && curve <= 20 ? curveStyle_[curve - 1] : 1;
}
