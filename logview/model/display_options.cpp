/*
 * Holds working copies of a log view's curve and track records for the display options dialog,
 * along with a legend grid: row 0 holds column headings, and rows 1 to kGridLegendRows hold curve
 * descriptions per track column. Load must run first. Select then sets the selected curve;
 * Controls, Store, Click, Logarithmic, Linear and Rename all act on it and do nothing, or refuse,
 * while none is selected. Click and Rename rebuild the grid from each curve's headerFlag,
 * firstTrack and lastTrack. Save copies the records back over the caller's.
 */
#include "logview/model/display_options.h"

#include <algorithm>
#include <cmath>

#include "logview/model/layout.h"
#include "platform/text/strings.h"

namespace qv::logview {
namespace {
// String resource ids, loaded into row 0 by Load.
const unsigned kHeadings[kGridColumns] = {32329, 32332, 32330, 32331};

bool InGrid(int track) {
  return track >= 0 && track < kGridColumns;
}
}  // namespace

DisplayOptions::DisplayOptions(bool restricted, CurveDocument* document) : restricted_(restricted), doc_(document) {}

void DisplayOptions::Load(const std::vector<CurveRecord>& curves, const std::vector<TrackRecord>& tracks) {
  curves_ = curves;
  tracks_ = tracks;
  // Padding to kGridColumns lets every in-grid track index address tracks_ directly.
  tracks_.resize(kGridColumns);
  for (auto& row : grid_) row.fill({});
  for (int c = 0; c < kGridColumns; ++c) grid_[0][static_cast<size_t>(c)] = qv::LoadString(kHeadings[c]);
  // The grid starts from the rows the curves bring; a row beyond the grid's
  // six has no cell until the grid is rebuilt.
  for (const auto& c : curves_) {
    if (!c.headerFlag || c.headerLine < 0 || c.headerLine >= kGridLegendRows) continue;
    // Two curves claiming the same cell leave the later curve's description.
    auto& row = grid_[static_cast<size_t>(c.headerLine + 1)];
    if (InGrid(c.lastTrack) && c.lastTrack != c.firstTrack) row[static_cast<size_t>(c.lastTrack)] = c.description;
    if (InGrid(c.firstTrack)) row[static_cast<size_t>(c.firstTrack)] = c.description;
  }
  selected_ = -1;
}

void DisplayOptions::Save(std::vector<CurveRecord>& curves, std::vector<TrackRecord>& tracks) const {
  // The caller's vectors are never resized: only entries present on both sides are copied.
  for (size_t i = 0; i < curves.size() && i < curves_.size(); ++i) curves[i] = curves_[i];
  for (size_t i = 0; i < tracks.size() && i < tracks_.size(); ++i) tracks[i] = tracks_[i];
}

const std::string& DisplayOptions::Cell(int row, int column) const {
  static const std::string none;
  // Row 0 holds the headings, so the grid has kGridLegendRows + 1 rows and the bound here is
  // inclusive.
  if (row < 0 || row > kGridLegendRows || column < 0 || column >= kGridColumns) return none;
  return grid_[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

bool DisplayOptions::CellEmpty(int row, int column) const {
  // Heading and out-of-range cells count as occupied, so clicks on them are refused.
  return row >= 1 && row <= kGridLegendRows && InGrid(column) && Cell(row, column).empty();
}

CurveControls DisplayOptions::Select(int index) {
  if (index < 0 || index >= static_cast<int>(curves_.size())) return {};
  selected_ = index;
  const CurveRecord& c = curves_[static_cast<size_t>(index)];
  colour_ = c.lineColour;
  printStyle_ = c.printLineStyle;
  if (c.headerFlag) {
    // A hidden curve leaves the saved cell at the previously selected curve's values.
    savedRow_ = c.headerLine + 1;
    savedColumn_ = c.firstTrack;
  }
  return Controls();
}

CurveControls DisplayOptions::Controls() const {
  CurveControls k;
  if (selected_ < 0) return k;
  const CurveRecord& c = curves_[static_cast<size_t>(selected_)];
  k.shown = c.headerFlag != 0;
  k.reverse = c.scaleFlag == 0;
  int type = 0, width = 1;
  if (doc_ && doc_->GetFilter(c.physicalChannel, &type, &width)) {
    k.filterType = type >= 0 && type < kFilterKinds ? type : -1;
    // Filter widths are odd, 2*step+1: a width of 5 shows as step 2. A type outside the list shows
    // as -1.
    k.filterStep = std::clamp((width - 1) / 2, 0, kMaxFilterStep);
  }
  k.minimum = c.scaleMinimum;
  k.maximum = c.scaleMaximum;
  k.title = c.description;
  k.shortTitle = c.shortTitle;
  k.unit = c.unit;
  // Grid options come from the track of the curve's first column only.
  if (InGrid(c.firstTrack)) {
    const TrackRecord& t = tracks_[static_cast<size_t>(c.firstTrack)];
    k.gridEnable = t.gridFlag != 0;
    k.logarithmic = (t.gridStyle & kGridLogarithmic) != 0;
    k.linear = (t.gridStyle & kGridLinear) != 0;
  }
  return k;
}

void DisplayOptions::Store(int index, const CurveControls& k) {
  if (index < 0 || index >= static_cast<int>(curves_.size())) return;
  CurveRecord& c = curves_[static_cast<size_t>(index)];
  c.lineColour = colour_;
  c.printLineStyle = printStyle_;
  c.headerFlag = k.shown ? 1 : 0;
  // A zero scaleFlag marks a reversed scale.
  c.scaleFlag = k.reverse ? 0 : 1;
  if (doc_) {
    int type = 0, width = 1;
    doc_->GetFilter(c.physicalChannel, &type, &width);
    // A type the list cannot show stays as it was.
    doc_->SetFilter(c.physicalChannel, k.filterType >= 0 ? k.filterType : type,
                    2 * std::clamp(k.filterStep, 0, kMaxFilterStep) + 1);
  }
  // Unless the maximum is strictly above the minimum, the curve keeps its old scale.
  if (k.maximum > k.minimum) {
    c.scaleMinimum = static_cast<float>(k.minimum);
    c.scaleMaximum = static_cast<float>(k.maximum);
  }
  c.shortTitle = k.shortTitle;
  c.description = k.title;
  c.unit = k.unit;
  if (InGrid(c.firstTrack)) {
    TrackRecord& t = tracks_[static_cast<size_t>(c.firstTrack)];
    t.gridFlag = k.gridEnable ? 1 : 0;
    // With neither box set, the track's grid style is left as it was.
    if (k.logarithmic)
      t.gridStyle = kLogGridStyle;
    else if (k.linear)
      t.gridStyle = kLinearGridStyle;
  }
}

void DisplayOptions::RebuildGrid() {
  // Greedy fit in curve order: each shown curve takes the lowest row whose first-track and
  // last-track cells are both empty. A curve that finds no row keeps its old headerLine but gets
  // no cell.
  for (int r = 1; r <= kGridLegendRows; ++r) grid_[static_cast<size_t>(r)].fill({});
  for (auto& c : curves_) {
    if (!c.headerFlag || !InGrid(c.firstTrack) || !InGrid(c.lastTrack)) continue;
    for (int r = 1; r <= kGridLegendRows; ++r) {
      if (!CellEmpty(r, c.firstTrack) || !CellEmpty(r, c.lastTrack)) continue;
      c.headerLine = r - 1;
      grid_[static_cast<size_t>(r)][static_cast<size_t>(c.firstTrack)] = c.description;
      grid_[static_cast<size_t>(r)][static_cast<size_t>(c.lastTrack)] = c.description;
      break;
    }
  }
  // The saved cell follows the selected curve to its new row, which is where refused clicks send
  // the grid back.
  if (selected_ >= 0) {
    const CurveRecord& s = curves_[static_cast<size_t>(selected_)];
    savedRow_ = s.headerLine + 1;
    savedColumn_ = s.firstTrack;
  }
}

GridClick DisplayOptions::Click(int row, int column) {
  // By default the grid stays on the clicked cell.
  GridClick out{false, false, row, column};
  // Refused clicks beep; those on a forbidden column or another row of the
  // curve's own column also put the grid back on the curve's cell.
  auto refuse = [&](bool restore = false) {
    out.beep = true;
    if (restore) {
      out.row = savedRow_;
      out.column = savedColumn_;
    }
    return out;
  };
  auto rebuilt = [&] {
    RebuildGrid();
    out.changed = true;
    return out;
  };
  if (selected_ < 0) return refuse();
  CurveRecord& s = curves_[static_cast<size_t>(selected_)];
  // Restricted mode keeps channels above 6 out of columns 0 and 1.
  if (restricted_ && s.physicalChannel > 6 && column < 2) return refuse(true);
  if (s.headerFlag && (column == s.firstTrack || column == s.lastTrack)) {
    // Clicking the curve's own row drops the clicked column from a spanning curve, or hides a
    // single-column curve and resets its tracks to 0. Clicking another row in the saved column
    // only rebuilds the grid.
    if (row != savedRow_ && column != savedColumn_) return refuse(true);
    if (row == savedRow_) {
      if (s.firstTrack != s.lastTrack) {
        if (column == s.firstTrack)
          s.firstTrack = s.lastTrack;
        else
          s.lastTrack = s.firstTrack;
      } else {
        s.headerFlag = 0;
        s.firstTrack = s.lastTrack = 0;
      }
    }
    return rebuilt();
  }
  // Unrestricted, a shown curve in a single column above 1 can spread to an empty cell in column 2
  // or higher, on either side.
  if (!restricted_ && s.headerFlag && s.firstTrack == s.lastTrack && s.firstTrack > 1) {
    if (!CellEmpty(row, column) || column <= 1) return refuse();
    if (column > s.firstTrack)
      s.lastTrack = column;
    else
      s.firstTrack = column;
    return rebuilt();
  }
  // A curve that is hidden is placed in any empty cell except the depth track.
  if (s.headerFlag) return refuse();
  // The depth track takes no curve.
  if (!CellEmpty(row, column) || column == kDepthTrackNumber) return refuse();
  s.firstTrack = s.lastTrack = column;
  s.headerFlag = 1;
  return rebuilt();
}

void DisplayOptions::Logarithmic(CurveControls& k) {
  if (selected_ < 0) return;
  // s is a copy taken before the loop, which rewrites curves_, the selected curve included.
  const CurveRecord s = curves_[static_cast<size_t>(selected_)];
  const bool span = Spans(s);
  // A spanning curve switches both tracks 2 and 3 to the log grid.
  if (span) tracks_[kTrack2].gridStyle = tracks_[kTrack3].gridStyle = kLogGridStyle;
  const LogScale scale =
      NormaliseLogScale(static_cast<float>(k.minimum), static_cast<float>(k.maximum), span, 0.999999f);
  // The normalised ends go back to the caller's controls.
  k.minimum = scale.minimum;
  k.maximum = scale.maximum;
  const int decades = scale.Decades(span);
  // Every curve in the selected curve's columns keeps the decade of its minimum; a non-positive
  // minimum is treated as 1. If that decade is 1, with mantissa 2 and 2 decades, a spanning curve
  // (f 2) gets 20 to 2*10^5.
  for (auto& c : curves_) {
    if (c.firstTrack != s.firstTrack && c.firstTrack != s.lastTrack) continue;
    const int f = Spans(c) ? 2 : 1;
    if (!(c.scaleMinimum > 0.0f)) c.scaleMinimum = 1.0f;
    const int low = ScaleDecade(c.scaleMinimum, 0.99999f);
    c.scaleMinimum = static_cast<float>(scale.mantissa * std::pow(10.0, low));
    c.scaleMaximum = static_cast<float>(scale.mantissa * std::pow(10.0, low + decades * f));
  }
}

void DisplayOptions::Linear(const CurveControls&) {
  if (selected_ < 0) return;
  // Only a spanning curve changes the track styles, and scales are never touched here.
  if (Spans(curves_[static_cast<size_t>(selected_)]))
    tracks_[kTrack2].gridStyle = tracks_[kTrack3].gridStyle = kLinearGridStyle;
}

void DisplayOptions::Rename(const std::string& title) {
  if (selected_ < 0) return;
  curves_[static_cast<size_t>(selected_)].description = title;
  // The rebuild puts the new title into the grid cells.
  RebuildGrid();
}

}  // namespace qv::logview
