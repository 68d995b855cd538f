/*
 * Wraps a QTableWidget as a grid addressed by row and column: it hides the headers, blocks
 * in-place editing and keeps its own current cell (row_, col_), which clicks and SetRow/SetCol set
 * and which resizes pull back into range. The first fixedRows_ rows act as headings, with cells
 * that are enabled but not selectable and painted with the palette's button brush. Item applies
 * that style when it creates a cell on demand, and ApplyFixed applies it again when the fixed
 * count or the column count changes. Key presses that carry text go to the key_ callback instead
 * of the table, and clicks go to click_ once the current cell is set. Column widths go in and come
 * out in twips, converted through the table's logical horizontal DPI.
 */
#include "platform/grid/grid.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>

#include "platform/docview/qtext.h"

namespace qv {

class Grid::KeyFilter : public QObject {
 public:
  // The filter's parent is the table, so Qt deletes it along with the table; it keeps a plain
  // pointer back to the Grid.
  explicit KeyFilter(Grid* grid) : QObject(grid->table_), grid_(grid) {}
  bool eventFilter(QObject*, QEvent* e) override {
    // Only key presses are taken, and only while a key callback is set; every other event goes on
    // to the table unchanged.
    if (e->type() != QEvent::KeyPress || !grid_->key_) return false;
    const QString text = static_cast<QKeyEvent*>(e)->text();
    // Keys with no text, such as arrows or a modifier pressed alone, are left to the table for its
    // own navigation.
    if (text.isEmpty()) return false;
    // Only the first UTF-16 unit of the text is passed on, and returning true stops the table from
    // also handling the key.
    grid_->key_(static_cast<char16_t>(text.at(0).unicode()));
    return true;
  }

 private:
  Grid* grid_;
};

Grid::Grid(QTableWidget* table) : table_(table) {
  table_->horizontalHeader()->hide();
  table_->verticalHeader()->hide();
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::ContiguousSelection);
  table_->installEventFilter(new KeyFilter(this));
  // The current cell is set before the click callback runs, so the callback already sees row_ and
  // col_ at the clicked cell.
  QObject::connect(table_, &QTableWidget::cellClicked, table_, [this](int row, int col) {
    row_ = row;
    col_ = col;
    if (click_) click_(row, col);
  });
}

void Grid::SetRows(int rows) {
  table_->setRowCount(rows < 0 ? 0 : rows);
  // After a shrink the current row is pulled back to the last row, or to 0 when no rows are left.
  if (row_ >= Rows()) row_ = Rows() > 0 ? Rows() - 1 : 0;
}

void Grid::SetCols(int cols) {
  table_->setColumnCount(cols < 0 ? 0 : cols);
  if (col_ >= Cols()) col_ = Cols() > 0 ? Cols() - 1 : 0;
  // Only cells that already exist in fixed rows are restyled here; cells created later through
  // Item get the fixed style there.
  for (int r = 0; r < fixedRows_; ++r) ApplyFixed(r);
}

void Grid::SetFixedRows(int rows) {
  // A count outside 0..Rows() is ignored, so the rows must exist before they can be made fixed.
  if (rows < 0 || rows > Rows()) return;
  fixedRows_ = rows;
  // Every row is restyled, not just the fixed ones, so rows that stop being fixed become
  // selectable again with the default brush.
  for (int r = 0; r < Rows(); ++r) ApplyFixed(r);
}

void Grid::ApplyFixed(int row) {
  const bool fixed = row < fixedRows_;
  for (int c = 0; c < Cols(); ++c) {
    QTableWidgetItem* item = Item(row, c);
    if (!item) continue;
    item->setFlags(fixed ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setBackground(fixed ? table_->palette().button() : QBrush());
  }
}

void Grid::SetRow(int row) {
  if (row >= 0 && row < Rows()) row_ = row;
}

void Grid::SetCol(int col) {
  if (col >= 0 && col < Cols()) col_ = col;
}

// Creates the cell on demand so callers can always write to it; null comes back only for a cell
// outside the grid. A new cell in a fixed row gets the same flags and background that ApplyFixed
// gives.
QTableWidgetItem* Grid::Item(int row, int col) {
  if (row < 0 || row >= Rows() || col < 0 || col >= Cols()) return nullptr;
  QTableWidgetItem* item = table_->item(row, col);
  if (!item) {
    item = new QTableWidgetItem;
    table_->setItem(row, col, item);
    if (row < fixedRows_) {
      item->setFlags(Qt::ItemIsEnabled);
      item->setBackground(table_->palette().button());
    }
  }
  return item;
}

std::string Grid::TextAt(int row, int col) const {
  // Unlike Item, reading never creates a cell: an empty cell or a negative index gives an empty
  // string.
  const QTableWidgetItem* item = row >= 0 && col >= 0 ? table_->item(row, col) : nullptr;
  return item ? qv::StdStr(item->text()) : std::string();
}

void Grid::SetTextAt(int row, int col, const std::string& text) {
  QTableWidgetItem* item = Item(row, col);
  if (!item) return;
  item->setText(qv::QStr(text));
  // Each written cell takes the table's current font with bold_ applied, so a change to bold_ only
  // affects cells written after it.
  QFont f = table_->font();
  f.setBold(bold_);
  item->setFont(f);
}

int Grid::SelStartRow() const {
  const auto ranges = table_->selectedRanges();
  // Only the first selected range is looked at; with no selection, the current row stands for both
  // the start and the end.
  return ranges.isEmpty() ? row_ : ranges.first().topRow();
}

int Grid::SelEndRow() const {
  const auto ranges = table_->selectedRanges();
  return ranges.isEmpty() ? row_ : ranges.first().bottomRow();
}

void Grid::SetColWidth(int col, int twips) {
  if (col < 0 || col >= Cols() || twips < 0) return;
  // Converts at 1440 twips per inch with integer division: 2880 twips at 96 DPI gives 192 pixels.
  table_->setColumnWidth(col, twips * table_->logicalDpiX() / 1440);
}

int Grid::ColWidth(int col) const {
  // The reverse conversion can lose part of a pixel: 100 twips at 96 DPI become 6 pixels, which
  // read back as 90 twips.
  return table_->columnWidth(col) * 1440 / table_->logicalDpiX();
}

void Grid::RemoveItem(int row) {
  if (row < 0 || row >= Rows()) return;
  table_->removeRow(row);
  // Removing a fixed row lowers the fixed count, so the row that moves up into its place does not
  // turn into a heading.
  if (row < fixedRows_) --fixedRows_;
  if (row_ >= Rows()) row_ = Rows() > 0 ? Rows() - 1 : 0;
}

void Grid::Refresh() {
  table_->viewport()->update();
}

void Grid::SetFont(const QFont& font) {
  table_->setFont(font);
}

}  // namespace qv
