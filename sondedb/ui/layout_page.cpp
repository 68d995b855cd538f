/*
 * Provides the Display Layout page: the shared channel tree beside a grid of screen tracks
 * (Track1, Depth, Track2, Track3; a televiewer drops Track3). Each channel's name sits in a grid
 * row of its track column or columns. OnInitDialog maps the sonde's track orders to track keys,
 * then loads one ChannelTrackAssignment per channel from CHANNELCOLUMN joined with COLUMNS and
 * draws the grid from them. UpdateGridCtrl judges the current cell and calls Insert or Remove,
 * which change the assignments in memory. Choosing a tree item saves the previous channel's style
 * and assignment (SaveChannel), then loads the new channel's curve and grid style from its joined
 * row.
 */
#include "sondedb/ui/layout_page.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdlib>

#include "core/device_services.h"
#include "core/globals.h"
#include "core/ui/dialog_runner.h"
#include "core/ui/line_dialog.h"
#include "core/ui/range_dialogs.h"
#include "platform/docview/qtext.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "platform/trace/trace.h"
#include "sondedb/ui/channel_page.h"
#include "sondedb/ui/sonde_sheet.h"

namespace {
constexpr unsigned kStrTrack1 = 32329;
constexpr unsigned kStrTrack2 = 32330;
constexpr unsigned kStrTrack3 = 32331;
constexpr unsigned kStrDepth = 32332;
// This is the grid column of the depth track. No channel is ever placed in it.
constexpr int kDepthColumn = 1;
// These local values are compared with the sheet's m_nSondeType.
constexpr int kToolTeleviewer = 2;
constexpr int kToolFullWaveSonic = 4;
// Grid property bits of a track: bit 28 set is a linear grid.
constexpr unsigned kLinearGrid = 0x10000000;
// These are the RASTERPROPERTIES written for a linear and a logarithmic grid. Only the linear
// value carries kLinearGrid, and loading tests just that bit, so a saved scale reads back as
// saved.
constexpr unsigned kLinearGridProperties = 268435460;
constexpr unsigned kLogGridProperties = 16777220;
// The table's fixed width in pixels. OnInitDialog divides it among the columns.
constexpr int kGridWidth = 600;

// These join a channel's CHANNELCOLUMN row with the COLUMNS row of its first (COLUMNSTART) or last
// (COLUMNEND) track, whose COLUMNORDER is the track's grid column.
const char* const kJoinStart =
    "SELECT * FROM CHANNELCOLUMN,COLUMNS WHERE CHANNELCOLUMN.CHANNEL = %u AND COLUMNS.COLUMN = "
    "CHANNELCOLUMN.COLUMNSTART";
const char* const kJoinEnd =
    "SELECT * FROM CHANNELCOLUMN,COLUMNS WHERE CHANNELCOLUMN.CHANNEL = %u AND COLUMNS.COLUMN = "
    "CHANNELCOLUMN.COLUMNEND";

std::string U(std::uint32_t v) {
  return qv::FormatC("%u", v);
}
// A column's text read with atoi, so text that is not a number reads as 0.
int Int(qv::SondeRecordset* rs, const char* column) {
  return atoi(qv::GetFieldString(rs, column).c_str());
}

}  // namespace

CSondeDBPage3::CSondeDBPage3(QWidget* parent)
    : qv::PropertyPage("Display Layout / Channel-To-Track-Assignment", parent),
      tree_(new QTreeWidget(this)),
      styles_(new CLineStyleBox(this)),
      styleLabel_(new QLabel(QStringLiteral("Printstyle"), this)),
      curveColour_(new QPushButton(QStringLiteral("Curvecolor"), this)),
      gridColour_(new QPushButton(QStringLiteral("Gridcolor"), this)),
      curveSwatch_(new QFrame(this)),
      gridSwatch_(new QFrame(this)),
      reverse_(new QCheckBox(QStringLiteral("Reverse Scales"), this)),
      showGrid_(new QCheckBox(QStringLiteral("Show Grid"), this)),
      linear_(new QRadioButton(QStringLiteral("Linear"), this)),
      log_(new QRadioButton(QStringLiteral("Logarithmic"), this)),
      table_(new QTableWidget(this)),
      grid_(std::make_unique<qv::Grid>(table_)) {
  tree_->setObjectName(QStringLiteral("2455"));
  tree_->setHeaderHidden(true);
  styles_->setObjectName(QStringLiteral("2039"));
  curveColour_->setObjectName(QStringLiteral("2020"));
  curveSwatch_->setObjectName(QStringLiteral("2275"));
  reverse_->setObjectName(QStringLiteral("2563"));
  showGrid_->setObjectName(QStringLiteral("2033"));
  linear_->setObjectName(QStringLiteral("2300"));
  log_->setObjectName(QStringLiteral("2301"));
  gridColour_->setObjectName(QStringLiteral("2016"));
  gridSwatch_->setObjectName(QStringLiteral("2270"));
  table_->setObjectName(QStringLiteral("2269"));
  // Each swatch is a small framed box whose background PaintSwatches fills with the chosen colour.
  for (QFrame* f : {curveSwatch_, gridSwatch_}) {
    f->setFrameShape(QFrame::Box);
    f->setFixedSize(40, 20);
    f->setAutoFillBackground(true);
  }
  // All eight styles at once, without a scroll bar.
  styles_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  styles_->setFixedHeight(8 * CLineStyleBox::kItemHeight + 2 * styles_->frameWidth() + 4);

  auto* curve = new QGroupBox(QStringLiteral("Curvestyle"), this);
  auto* curveLay = new QGridLayout(curve);
  curveLay->addWidget(styleLabel_, 0, 0);
  curveLay->addWidget(styles_, 1, 0, 1, 2);
  curveLay->addWidget(curveColour_, 2, 0);
  curveLay->addWidget(curveSwatch_, 2, 1);
  curveLay->addWidget(reverse_, 3, 0, 1, 2);
  auto* gridBox = new QGroupBox(QStringLiteral("Gridstyle"), this);
  auto* gridLay = new QGridLayout(gridBox);
  gridLay->addWidget(showGrid_, 0, 0, 1, 2);
  gridLay->addWidget(linear_, 1, 0);
  gridLay->addWidget(log_, 1, 1);
  gridLay->addWidget(gridColour_, 2, 0);
  gridLay->addWidget(gridSwatch_, 2, 1);
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("Available Channels"), this));
  left->addWidget(tree_, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(curve);
  right->addWidget(gridBox);
  right->addStretch(1);
  auto* upper = new QHBoxLayout;
  upper->addLayout(left, 1);
  upper->addLayout(right);
  auto* top = new QVBoxLayout(this);
  top->addLayout(upper, 1);
  top->addWidget(new QLabel(QStringLiteral("Screen Tracks"), this));
  top->addWidget(table_);
  table_->setFixedWidth(kGridWidth);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->verticalHeader()->setDefaultSectionSize(20);
  // The table is sized to show all kGridRows rows of 20 pixels without scrolling.
  table_->setFixedHeight(kGridRows * 20 + 2 * table_->frameWidth());

  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item, QTreeWidgetItem*) { OnSelchangedChannelTree(item); });
  connect(curveColour_, &QPushButton::clicked, this, [this] { OnCurveColor(); });
  connect(gridColour_, &QPushButton::clicked, this, [this] { OnGridColor(); });
  connect(showGrid_, &QCheckBox::clicked, this, [this] { OnShowGrid(); });
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{reverse_, linear_, log_})
    connect(b, &QAbstractButton::clicked, this, [this] { Changed(); });
  connect(styles_, &QListWidget::currentRowChanged, this, [this] { Changed(); });
  // Grid clicks and key presses reach the page only through these two callbacks.
  grid_->OnClick([this](int, int) { OnClickGrid(); });
  grid_->OnKeyPress([this](char16_t key) { OnKeyPressGrid(key); });
}

CSondeDBPage3::~CSondeDBPage3() {
  // The tree's own teardown must not reach the half-destroyed page.
  tree_->blockSignals(true);
}

// Both tests are false without a sheet.
bool CSondeDBPage3::Televiewer() const {
  return m_pSheet && m_pSheet->m_nSondeType == kToolTeleviewer;
}
bool CSondeDBPage3::FullWaveSonic() const {
  return m_pSheet && m_pSheet->m_nSondeType == kToolFullWaveSonic;
}

// Every style control reports here, so values pushed into controls while loading_ is set are no
// edit.
void CSondeDBPage3::Changed() {
  if (!loading_) m_bModified = true;
}

// m_nScale is 0 for linear, 1 for logarithmic and -1 when neither button is checked.
void CSondeDBPage3::DoDataExchange(qv::DataExchange& dx) {
  qv::DDX_Check(dx, showGrid_, m_bShowGrid);
  if (dx.Saving()) {
    m_nScale = linear_->isChecked() ? 0 : log_->isChecked() ? 1 : -1;
  } else {
    // Auto-exclusive buttons do not let the checked one be unchecked, so exclusivity is off while
    // both are set. That way a scale of -1 can leave both unchecked.
    linear_->setAutoExclusive(false);
    log_->setAutoExclusive(false);
    linear_->setChecked(m_nScale == 0);
    log_->setChecked(m_nScale == 1);
    linear_->setAutoExclusive(true);
    log_->setAutoExclusive(true);
  }
  qv::DDX_Check(dx, reverse_, m_bReverseScale);
}

bool CSondeDBPage3::OnInitDialog() {
  loading_ = true;
  for (int i = 0; i < 8; ++i) styles_->AddStyle(i);
  // No style is selected until a channel with a layout row is shown.
  styles_->setCurrentRow(-1);
  linear_->hide();
  log_->hide();
  showGrid_->setEnabled(false);
  gridColour_->setEnabled(false);
  curveColour_->setEnabled(true);
  styles_->setEnabled(true);
  m_nChannel = -1;

  m_pSheet = SheetOf(this);
  qv::SondeRecordset* rs = m_pSheet ? m_pSheet->m_pRecordset : nullptr;
  if (rs && rs->IsOpen() && qv::CountRecords(rs) > 0) {
    m_nSondeId = Int(rs, "Sonde");
    m_nUserFunction = Int(rs, "USERFUNCTION");
  }

  QFont font = this->font();
  if (font.pointSize() > 0) font.setPointSize(font.pointSize() + 1);
  grid_->SetFont(font);
  const bool tv = Televiewer();
  grid_->SetRows(kGridRows);
  // A televiewer grid has three columns (Track1, Depth, Track2).
  grid_->SetCols(tv ? 3 : 4);
  grid_->SetFixedRows(1);
  // The columns fill the grid: wide track columns, a narrow depth column.
  const int unit = (table_->width() - 2 * table_->frameWidth() - 4) * 1440 / 10 / table_->logicalDpiX();
  const int wide = tv ? 4 : 3, narrow = tv ? 2 : 1;
  grid_->SetFontBold(true);
  // The headings are in grid column order. A televiewer grid uses the first three.
  const unsigned headings[] = {kStrTrack1, kStrDepth, kStrTrack2, kStrTrack3};
  for (int c = 0; c < grid_->Cols(); ++c) {
    grid_->SetColWidth(c, (c == kDepthColumn ? narrow : wide) * unit);
    grid_->SetTextAt(0, c, qv::LoadString(headings[c]));
  }
  grid_->SetFontBold(false);

  // The column recordset is made unopened. OpenOne reopens it for every lookup, and
  // OnSelchangedChannelTree leaves the selected channel's start-track row open in it.
  m_pColumnRecordset = std::make_unique<qv::SondeRecordset>(m_pSheet ? m_pSheet->m_pDatabase : nullptr);
  trackKeys_.clear();
  // trackKeys_ maps each of the sonde's tracks' COLUMNORDER to its COLUMN key. SaveChannel uses it
  // to turn grid columns back into track keys.
  if (m_pSheet && m_pSheet->m_pDatabase) {
    try {
      qv::SondeRecordset tracks(m_pSheet->m_pDatabase);
      tracks.Open(qv::FormatC("SELECT * FROM COLUMNS WHERE SONDE = %u", static_cast<unsigned>(m_nSondeId)), true);
      const int n = qv::CountRecords(&tracks);
      for (int i = 0; i < n; ++i, tracks.MoveNext())
        trackKeys_.emplace(Int(&tracks, "COLUMNORDER"), Int(&tracks, "COLUMN"));
    } catch (const qv::dao::Error& e) {
      ShowDatabaseError(&e);
    }
  }
  // Assignments must exist before the grid is drawn. loading_ is lowered for the tree fill so that
  // selecting the first channel loads it normally, and raised again while the initial values go
  // into the controls.
  LoadAssignments();
  RefreshGrid();
  loading_ = false;
  FillChannelTree();
  loading_ = true;
  UpdateData(false);
  loading_ = false;
  m_bModified = false;
  return true;
}

void CSondeDBPage3::FillChannelTree() {
  QTreeWidgetItem* first =
      sondetree::Fill(tree_, m_pSheet ? m_pSheet->m_pDatabase : nullptr, m_nSondeId, m_nUserFunction);
  if (first) tree_->setCurrentItem(first);
}

// Reopens the shared column recordset read-only on a query. It is true only for exactly one row,
// which CountRecords leaves current.
bool CSondeDBPage3::OpenOne(const std::string& sql) {
  m_pColumnRecordset->Open(sql, true);
  return qv::CountRecords(m_pColumnRecordset.get()) == 1;
}

// Each ordinary channel needs three rows: its start track's join, its end track's join and its
// CHANNELCOLUMN row. A channel missing any of them, or having several, is left out, so neither the
// grid nor SaveChannel ever sees it.
void CSondeDBPage3::LoadAssignments() {
  m_assignments.clear();
  if (!m_pSheet || !m_pSheet->m_pDatabase || !m_pColumnRecordset) return;
  try {
    qv::SondeRecordset rs(m_pSheet->m_pDatabase);
    rs.Open(qv::FormatC("SELECT * FROM CHANNEL WHERE SONDE = %u AND USERFUNCTION = 0 "
                        "ORDER BY CHANNELPHYSIC,CHANNELLOGIC ASC",
                        static_cast<unsigned>(m_nSondeId)),
            true);
    const int n = qv::CountRecords(&rs);
    for (int i = 0; i < n; ++i) {
      ChannelTrackAssignment a;
      a.channel = Int(&rs, "Channel");
      const unsigned key = static_cast<unsigned>(a.channel);
      int found = 0;
      if (OpenOne(qv::FormatC(kJoinStart, key))) {
        a.firstColumn = Int(m_pColumnRecordset.get(), "COLUMNORDER");
        ++found;
      }
      if (OpenOne(qv::FormatC(kJoinEnd, key))) {
        a.lastColumn = Int(m_pColumnRecordset.get(), "COLUMNORDER");
        ++found;
      }
      if (OpenOne(qv::FormatC("SELECT * FROM CHANNELCOLUMN WHERE CHANNELCOLUMN.CHANNEL = %u", key))) {
        a.headerLine = Int(m_pColumnRecordset.get(), "HEADERLINE");
        // A yes/no value comes back as the text "TRUE" or "FALSE", so it is compared as text.
        a.assigned = qv::GetFieldString(m_pColumnRecordset.get(), "HEADER") == "TRUE";
        ++found;
      }
      if (found == 3) {
        a.physical = Int(&rs, "CHANNELPHYSIC");
        a.name = qv::GetFieldString(&rs, "HeaderDescription");
        m_assignments.push_back(a);
      }
      // The column recordset is closed after each channel, so none of the lookups stays open into
      // the next.
      m_pColumnRecordset->Close();
      rs.MoveNext();
    }
  } catch (const qv::dao::Error& e) {
    // An error ends the loading. Channels read before it stay in m_assignments.
    ShowDatabaseError(&e);
    m_pColumnRecordset->Close();
  }
}

// Row 0 keeps the headings; only the channel rows are emptied.
void CSondeDBPage3::ClearGrid() {
  for (int r = 1; r < kGridRows; ++r)
    for (int c = 0; c < grid_->Cols(); ++c) grid_->SetTextAt(r, c, "");
}

// Redraws the grid from m_assignments in their physical-then-logical order, rewriting each
// assigned channel's headerLine to the row where it lands. The current cell is kept.
void CSondeDBPage3::RefreshGrid() {
  const int row = grid_->Row(), col = grid_->Col();
  ClearGrid();
  for (ChannelTrackAssignment& e : m_assignments) {
    if (!e.assigned) continue;
    // The first header line free in the channel's track (in both tracks for
    // a channel that spans two); a track shows at most six channels, the
    // rest stay out of the grid.
    int taken = -1;
    // E.g. a channel spanning columns 2 and 3, with rows 1 and 2 taken in column 2 and row 1 in
    // column 3, lands in row 3 and gets headerLine 2.
    for (int r = 1; r < kGridRows && taken < 0; ++r)
      if (grid_->TextAt(r, e.firstColumn).empty() && grid_->TextAt(r, e.lastColumn).empty()) taken = r;
    if (taken < 0) continue;
    e.headerLine = taken - 1;
    // A single-track channel has equal first and last columns, so both writes go to the same cell.
    grid_->SetTextAt(taken, e.lastColumn, e.name);
    grid_->SetTextAt(taken, e.firstColumn, e.name);
  }
  grid_->SetRow(row);
  grid_->SetCol(col);
}

// Finds the selected channel's assignment. It is null for a root item or for a channel that
// LoadAssignments left out.
ChannelTrackAssignment* CSondeDBPage3::FindAssignment() {
  for (ChannelTrackAssignment& a : m_assignments)
    if (a.channel == m_nChannel) return &a;
  return nullptr;
}

// Judges a click on the current cell for the selected channel. With apply false it only checks and
// redraws; with apply true it also inserts or removes.
void CSondeDBPage3::UpdateGridCtrl(bool apply) {
  const int row = grid_->Row(), col = grid_->Col();
  if (col == kDepthColumn || Televiewer()) {
    qv::Beep();
    return;
  }
  ChannelTrackAssignment* e = FindAssignment();
  if (!e) {
    qv::Trace("CSondeDBPage3::UpdateGridCtrl - no channel\n");
    qv::Beep();
    return;
  }
  // Beeps and moves the current cell back to the channel's own header row.
  auto backToOwnCell = [&] {
    qv::Beep();
    grid_->SetRow(e->headerLine + 1);
    grid_->SetCol(e->firstColumn + 1);
  };
  // The waveform channels of a full-wave sonic sonde are never curves of
  // the first track.
  if (FullWaveSonic() && e->physical > 6 && col == 0) return backToOwnCell();
  // A click in one of the channel's own tracks can only remove it, and only on its own header row.
  // That removes one track of a two-track span, or the whole assignment.
  if (e->assigned && (col == e->firstColumn || col == e->lastColumn)) {
    if (row != e->headerLine + 1) return backToOwnCell();
    if (apply) Remove();
    RefreshGrid();
    return;
  }
  const bool empty = grid_->Text().empty();
  // A channel alone in track 2 or 3 may extend into one more track. An empty cell right of the
  // depth column adds it with Insert(false). A full-wave sonic sonde's channels never span two
  // tracks.
  if (e->assigned && e->firstColumn == e->lastColumn && (e->firstColumn == 2 || e->firstColumn == 3) &&
      !FullWaveSonic()) {
    if (!empty || col <= kDepthColumn) return qv::Beep();
    if (apply) Insert(false);
    RefreshGrid();
    return;
  }
  // An unplaced channel goes into any empty cell outside the depth column as a new single-track
  // assignment.
  if (!e->assigned) {
    if (!empty || col == kDepthColumn) return qv::Beep();
    if (apply) Insert(true);
    RefreshGrid();
    return;
  }
  // A channel already spanning two tracks, or alone in track 1, cannot be placed anywhere else.
  qv::Beep();
}

// Changes only the in-memory assignment and the clicked cell. RefreshGrid afterwards works out the
// header line again.
void CSondeDBPage3::Insert(bool isNew) {
  ChannelTrackAssignment* e = FindAssignment();
  if (!e) {
    qv::Trace("CSondeDBPage3::Insert - failed\n");
    qv::Beep();
    return;
  }
  const int col = grid_->Col();
  // UpdateGridCtrl calls this only for an empty current cell, so the clicked column has a free
  // row.
  if (isNew)
    for (int r = 1; r < kGridRows; ++r)
      if (grid_->TextAt(r, col).empty()) {
        e->headerLine = r - 1;
        break;
      }
  grid_->SetTextAt(e->headerLine + 1, col, e->name);
  // Extending sets whichever end lies on the clicked side. E.g. a channel in column 2 clicked in
  // column 3 gets lastColumn 3; one in column 3 clicked in column 2 gets firstColumn 2.
  if (isNew)
    e->firstColumn = e->lastColumn = col;
  else if (col > e->firstColumn)
    e->lastColumn = col;
  else
    e->firstColumn = col;
  e->assigned = true;
  m_bModified = true;
}

void CSondeDBPage3::Remove() {
  ChannelTrackAssignment* e = FindAssignment();
  if (!e) {
    qv::Trace("CSondeDBPage3::Remove - failed\n");
    qv::Beep();
    return;
  }
  const int row = grid_->Row(), col = grid_->Col();
  // Only a click on the channel's own header row removes anything.
  if (!e->assigned || row != e->headerLine + 1) return;
  // A two-track channel loses the clicked track and keeps the other. E.g. columns 2 to 3 clicked
  // in 2 leaves 3 to 3.
  if (e->firstColumn != e->lastColumn) {
    if (col == e->firstColumn)
      e->firstColumn = e->lastColumn;
    else
      e->lastColumn = e->firstColumn;
  } else {
    // A single-track channel becomes unassigned, and both its columns reset to 0.
    e->assigned = false;
    e->firstColumn = e->lastColumn = 0;
  }
  // Channels below it in the clicked column move up one header line to close the gap.
  for (ChannelTrackAssignment& a : m_assignments)
    if (a.assigned && a.firstColumn == col && a.headerLine > row - 1) --a.headerLine;
  grid_->SetCol(e->lastColumn);
  m_bModified = true;
}

void CSondeDBPage3::OnKeyPressGrid(char16_t key) {
  // This clears only the cell's text. m_assignments is unchanged, so the next RefreshGrid draws
  // the channel again.
  if (key == 46) grid_->SetText("");
}

void CSondeDBPage3::PaintSwatches() {
  // The colours are kept in their stored form and converted with FromColourRef for painting.
  const std::pair<QFrame*, std::uint32_t> swatches[] = {{curveSwatch_, m_crCurve}, {gridSwatch_, m_crGrid}};
  for (const auto& [frame, colour] : swatches) {
    QPalette p = frame->palette();
    p.setColor(QPalette::Window, FromColourRef(colour));
    frame->setPalette(p);
    frame->update();
  }
}

void CSondeDBPage3::ShowGridControls(bool show) {
  for (QWidget* w : std::initializer_list<QWidget*>{linear_, log_, gridColour_, gridSwatch_}) w->setVisible(show);
  // The scale buttons and the grid colour belong only to a shown grid.
  gridColour_->setEnabled(show);
}

void CSondeDBPage3::OnSelchangedChannelTree(QTreeWidgetItem* item) {
  try {
    if (m_pColumnRecordset && m_pColumnRecordset->IsOpen()) {
      // The column recordset still holds the previous channel's joined row, which SaveChannel
      // checks and reads before it is closed.
      SaveChannel(true);
      m_pColumnRecordset->Close();
    }
    m_nChannel = sondetree::ChannelOf(item);
    m_strChannelName = item ? qv::StdStr(item->text(0)) : std::string();
    // The new channel's start-track join row stays open in m_pColumnRecordset. SaveChannel later
    // reads COLUMNSTART and COLUMNORDER from it.
    const bool one =
        m_nChannel >= 0 && m_pColumnRecordset && OpenOne(qv::FormatC(kJoinStart, static_cast<unsigned>(m_nChannel)));
    if (one) {
      qv::SondeRecordset* rs = m_pColumnRecordset.get();
      m_bShowGrid = qv::GetFieldString(rs, "RASTER") == "TRUE";
      // If the kLinearGrid bit is set the scale is linear (0); if clear it is logarithmic (1).
      m_nScale = (static_cast<unsigned>(Int(rs, "RASTERPROPERTIES")) & kLinearGrid) ? 0 : 1;
      m_crGrid = static_cast<std::uint32_t>(atol(qv::GetFieldString(rs, "RASTERCOLOUR").c_str()));
      m_crCurve = static_cast<std::uint32_t>(atol(qv::GetFieldString(rs, "LINECOLOUR").c_str()));
      // SCALE "FALSE" means reversed scales, and SaveChannel writes the same way.
      m_bReverseScale = qv::GetFieldString(rs, "SCALE") == "FALSE";
      const int style = Int(rs, "LINESTYLE");
      loading_ = true;
      // A stored style outside the list's rows leaves no style selected.
      styles_->setCurrentRow(style >= 0 && style < styles_->count() ? style : -1);
      UpdateData(false);
      loading_ = false;
      PaintSwatches();
      m_bModified = false;
      showGrid_->setEnabled(true);
      // A channel shown after one without a layout row can be styled again.
      curveColour_->setEnabled(true);
      styles_->setEnabled(true);
    } else {
      // Without exactly one join row, as for a root item or a channel without layout, styling is
      // disabled. A zero m_bShowGrid then hides the grid controls below.
      linear_->hide();
      log_->hide();
      for (QWidget* w : std::initializer_list<QWidget*>{showGrid_, gridColour_, curveColour_, styles_})
        w->setEnabled(false);
      m_bShowGrid = 0;
    }
    // A televiewer's layout has no curve or grid styling, so those controls are hidden altogether.
    if (Televiewer()) {
      for (QWidget* w : std::initializer_list<QWidget*>{showGrid_, reverse_, linear_, log_, gridColour_, curveColour_,
                                                        curveSwatch_, gridSwatch_, styles_, styleLabel_})
        w->hide();
    } else {
      ShowGridControls(m_bShowGrid != 0);
    }
  } catch (const qv::dao::Error& e) {
    ShowDatabaseError(&e);
  }
}

void CSondeDBPage3::ChooseColour(std::uint32_t& colour) {
  CColorDlg dlg(colour, 0, this);
  // A cancelled dialog leaves the colour and the modified flag as they were.
  if (qv::RunDialog(dlg) != QDialog::Accepted) return;
  colour = dlg.GetColor();
  PaintSwatches();
  m_bModified = true;
}

void CSondeDBPage3::OnCurveColor() {
  ChooseColour(m_crCurve);
}
void CSondeDBPage3::OnGridColor() {
  ChooseColour(m_crGrid);
}

void CSondeDBPage3::OnShowGrid() {
  m_bModified = true;
  // UpdateData(true) reads every exchanged control, and m_bShowGrid among them decides the grid
  // controls.
  UpdateData(true);
  ShowGridControls(m_bShowGrid != 0);
}

// Writes the selected channel's grid style to its start track's COLUMNS row, and its curve style
// and track assignment to its CHANNELCOLUMN row. Returns 0 only when validation fails. In every
// other case it returns 1, including a refusal or an error.
int CSondeDBPage3::SaveChannel(bool ask) {
  ChannelTrackAssignment* e = FindAssignment();
  if (!e) {
    // Nothing shown has a layout row (a root item, or a sonde without
    // channels): there is nothing to store, and the sheet can still be left
    // with OK.
    qv::Trace("CSondeDBPage3::SaveChannel - failed\n");
    m_bModified = false;
    return 1;
  }
  if (!m_bModified) return 1;
  const bool yes = ask ? AskSaveChanges() : true;
  // The flag is cleared before the checks, so a refusal or a row that cannot be written drops the
  // edits without asking again.
  m_bModified = false;
  qv::SondeRecordset* joined = m_pColumnRecordset.get();
  qv::SondeDatabase* db = m_pSheet ? m_pSheet->m_pDatabase : nullptr;
  // Saving needs a writable database and the single joined row still open for this channel.
  if (!yes || !db || !db->CanUpdate() || !joined || !joined->IsOpen() || qv::CountRecords(joined) != 1) return 1;
  if (!UpdateData(true)) {
    m_bModified = true;
    return 0;
  }
  try {
    // The track keys of the sonde, found by their order; arithmetic from the
    // row's own track only when the sonde lacks a track of that order.
    const int start = Int(joined, "COLUMNSTART");
    // E.g. a row with COLUMNSTART 41 and COLUMNORDER 1 gives base 40, so order 3 without a map
    // entry becomes key 43.
    const int base = start - Int(joined, "COLUMNORDER");
    auto trackKey = [&](int order) {
      auto it = trackKeys_.find(order);
      return it != trackKeys_.end() ? it->second : base + order;
    };
    // Both rows or neither.
    qv::dao::Savepoint unit(db, "display_layout");
    qv::SondeRecordset track(db);
    // Grid settings are kept on the channel's start track only.
    track.Open(qv::FormatC("SELECT * FROM COLUMNS WHERE COLUMN = %u", static_cast<unsigned>(start)));
    if (qv::CountRecords(&track) == 1) {
      track.Edit();
      qv::SetFieldString(&track, "RASTER", m_bShowGrid ? "TRUE" : "FALSE");
      qv::SetFieldString(&track, "RASTERPROPERTIES",
                         U(m_nScale == 1 ? kLogGridProperties : kLinearGridProperties).c_str());
      qv::SetFieldString(&track, "RASTERCOLOUR", U(m_crGrid).c_str());
      track.Update();
    }
    qv::SondeRecordset cc(db);
    cc.Open(qv::FormatC("SELECT * FROM CHANNELCOLUMN WHERE CHANNEL = %u", static_cast<unsigned>(e->channel)));
    // CountRecords leaves the first row current, so with several rows only the first is edited.
    if (qv::CountRecords(&cc) > 0) {
      cc.Edit();
      qv::SetFieldString(&cc, "LINECOLOUR", U(m_crCurve).c_str());
      qv::SetFieldString(&cc, "SCALE", m_bReverseScale ? "FALSE" : "TRUE");
      qv::SetFieldString(&cc, "LINESTYLE", U(static_cast<std::uint32_t>(styles_->currentRow())).c_str());
      // An end of -1 means no track. The header is switched off and the stored header line and
      // tracks stay as they are.
      if (e->firstColumn == -1 || e->lastColumn == -1) {
        qv::SetFieldString(&cc, "HEADER", "FALSE");
      } else {
        qv::SetFieldString(&cc, "HEADER", e->assigned ? "TRUE" : "FALSE");
        // The header line is the row RefreshGrid last gave the channel.
        qv::SetFieldString(&cc, "HEADERLINE", qv::FormatC("%d", e->headerLine).c_str());
        qv::SetFieldString(&cc, "COLUMNSTART", U(static_cast<std::uint32_t>(trackKey(e->firstColumn))).c_str());
        qv::SetFieldString(&cc, "COLUMNEND", U(static_cast<std::uint32_t>(trackKey(e->lastColumn))).c_str());
      }
      cc.Update();
    }
    unit.Release();
  } catch (const qv::dao::Error& err) {
    // The error is shown and the method still returns 1, as for a stored channel.
    ShowDatabaseError(&err);
  }
  return 1;
}
