/*
 * Builds the window as one block of rows_ × columns_ doubles, filters around a row, and empties
 * it. A pointer table twice the row count lets rotation only move base_. The filters read rows
 * through that table from base_, and FilteredWhere first masks each row by another window's
 * column.
 */
#include "logdoc/engine/delay_window.h"

#include <algorithm>
#include <limits>

#include "core/statistics/statistics.h"

namespace qv {

DelayWindow::DelayWindow(int rows, int columns, double empty)
    : rows_(std::max(rows, kEntryRow + 1)),
      columns_(std::max(columns, 1)),
      empty_(empty),
      storage_(static_cast<std::size_t>(rows_) * columns_, empty),
      pointers_(2 * static_cast<std::size_t>(rows_)) {
  // Pointer i points at storage row i % rows_, so for example with 52 rows and base_ 51, window
  // row 1 is pointers_[52], which is storage row 0.
  for (int i = 0; i < 2 * rows_; ++i) pointers_[i] = &storage_[static_cast<std::size_t>(i % rows_) * columns_];
}

double DelayWindow::Filtered(int column, int filterType, int filterWidth, int centre) const {
  return WindowStatisticColumn(filterType, filterWidth, &pointers_[base_], centre, column);
}

double DelayWindow::FilteredWhere(int column, int filterType, int filterWidth, const DelayWindow& marks, int markColumn,
                                  int centre) const {
  if (column < 0 || column >= columns_ || markColumn < 0 || markColumn >= marks.columns_) return 0.0;
  // The rows the filter reads, as WindowStatisticColumn takes them.
  const int n = std::min({filterWidth, kMaxStatisticWindow, 2 * centre + 1});
  // With centre 25 and width 5, n is 5 and rows 23 to 27 are read; the last of them must lie
  // inside both windows.
  if (n < 1 || centre - n / 2 + n > std::min(rows_, marks.rows_)) return 0.0;
  double cells[kMaxStatisticWindow];
  for (int i = 0; i < n; ++i) {
    const int r = centre - n / 2 + i;
    // A row whose mark is 0 goes in as NaN instead of its value.
    cells[i] = marks.Row(r)[markColumn] != 0.0 ? Row(r)[column] : std::numeric_limits<double>::quiet_NaN();
  }
  const double* values[] = {cells};
  return WindowStatisticRow(filterType, n, values, n / 2, 0);
}

void DelayWindow::Clear() {
  // base_ stays as it is: only the values are reset, not the rotation.
  std::fill(storage_.begin(), storage_.end(), empty_);
}

}  // namespace qv
