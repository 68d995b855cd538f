// The delay window through which the log documents align their channels in
// depth: rows of per-channel doubles; a value is written at row 51 plus its
// lag, read (or filtered) around row 25, and the rows rotate by one per record,
// so a value written at row r comes out r - 25 records later.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace qv {

class DelayWindow {
 public:
  static constexpr int kEntryRow = 51;
  static constexpr int kOutputRow = 25;

  // rows below kEntryRow + 1 are raised to it, so the entry row always exists.
  // EMPTY is what a row holds before anything is written to it: 0, or NaN
  // where a row without a reading must stay out of the filters (a filter
  // takes in only the readings around its row).
  DelayWindow(int rows, int columns, double empty = 0.0);

  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

  // Writes value at row, column; a row or column outside the window writes
  // nothing (the column then reads the empty value when that row comes out).
  void Write(int row, int column, double value) {
    if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
    Row(row)[column] = value;
  }
  // The value of a column leaving the window: the value at the output row, or
  // the window statistic of filterType over filterWidth rows around it when the
  // type is not 0 and the width above 1 (widths above 51 are clamped).
  double Output(int column, int filterType, int filterWidth) const {
    if (column < 0 || column >= columns_) return 0.0;
    if (filterType != 0 && filterWidth > 1) return Filtered(column, filterType, filterWidth, kOutputRow);
    return Row(kOutputRow)[column];
  }
  // What Output will give after AHEAD more rotations, as far as it depends
  // on the rows already in the window (those within the output row's reach:
  // AHEAD plus half the filter width below entry row - output row).
  double OutputAhead(int ahead, int column, int filterType, int filterWidth) const {
    if (column < 0 || column >= columns_) return 0.0;
    if (filterType != 0 && filterWidth > 1) return Filtered(column, filterType, filterWidth, kOutputRow + ahead);
    return Row(kOutputRow + ahead)[column];
  }
  double At(int row, int column) const { return Row(row)[column]; }
  // The filter of COLUMN around row CENTRE (as Output gives it at the output
  // row) where a row holds a reading only when its value in column
  // MARKCOLUMN of MARKS (this window, or one that turns with it) is not 0:
  // the others are left out of the window, and a row without one holds none
  // (NaN).
  double FilteredWhere(int column, int filterType, int filterWidth, const DelayWindow& marks, int markColumn,
                       int centre) const;
  // The row that leaves the window next (its values unfiltered).
  const double* OutputRow() const { return Row(kOutputRow); }

  // Row 0 is emptied and becomes the last row; every other row moves up one.
  void Rotate() { Rotate(columns_); }
  // The same where only the first COLUMNS columns are ever written or read
  // (a six-channel log in a twelve-column window): only they are cleared.
  void Rotate(int columns) {
    double* first = Row(0);
    const int n = columns < columns_ ? columns : columns_;
    for (int c = 0; c < n; ++c) first[c] = empty_;
    base_ = base_ + 1 == rows_ ? 0 : base_ + 1;
  }
  // Records through a window whose first N columns alone are used, none of
  // them filtered, each as the Write of each, OutputRow and Rotate(N) do it:
  // for record k of COUNT, DECODE(k, in) gives its N values, in[c] is
  // written at ROWS[c] (each row inside the window, none above the output
  // row), the values leaving at the output row go to OUT + k * STRIDE, then
  // the rows rotate. N at most Columns(). Inline, with N fixed: a printout
  // passes every record. The write rows are the same for the whole run and
  // are read once, and a record's values stay in registers rather than in
  // memory that a write into the window might overlap.
  //
  // The row leaving at the top is not cleared record by record: it comes
  // back at the bottom and rises to ROWS[c], where it is written before it
  // reaches the output row, so what was left in it is never read in the run.
  // The rows that have not risen to ROWS[c] yet when the run ends are
  // cleared once, so that the window holds what record-by-record passing
  // leaves.
  template <int N, class Decode>
  void PassRun(std::size_t count, const int* rows, Decode&& decode, double* out, std::size_t stride) {
    int at[N];
    for (int c = 0; c < N; ++c) at[c] = rows[c];
    double* const* const pointers = pointers_.data();
    const int last = rows_ - 1;
    int base = base_;
    for (std::size_t k = 0; k < count; ++k, out += stride) {
      double in[N];
      decode(k, in);
      double* const* const row = pointers + base;
      const double* leaving = row[kOutputRow];
      // Spelt out column by column: a loop of six is not unrolled. The
      // leaving values are copied as one piece (in pairs, not one by one).
      [&]<std::size_t... C>(std::index_sequence<C...>) {
        ((row[at[C]][C] = in[C]), ...);
      }
      (std::make_index_sequence<N>{});
      std::memcpy(out, leaving, N * sizeof(double));
      base = base == last ? 0 : base + 1;
    }
    base_ = base;
    // The rows that left the top in this run are the last min(COUNT, rows)
    // ones now; those of them at or below a column's write row were cleared
    // and not written since (a record writes before the rows turn).
    const int rotated = count < static_cast<std::size_t>(rows_) ? static_cast<int>(count) : rows_;
    for (int c = 0; c < N; ++c)
      for (int r = std::max(at[c], rows_ - rotated); r < rows_; ++r) Row(r)[c] = empty_;
  }
  // Every value empty.
  void Clear();

 private:
  double* Row(int row) const { return pointers_[base_ + row]; }
  double Filtered(int column, int filterType, int filterWidth, int centre) const;

  int rows_;
  int columns_;
  double empty_;
  std::vector<double> storage_;
  // Row pointers twice over, so that the rows from base_ on are the window's
  // rows in order without moving any of them on rotation.
  std::vector<double*> pointers_;
  int base_ = 0;
};

}  // namespace qv
