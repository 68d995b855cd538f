// Window statistics over a delay window (the channel filters of the log
// documents) and the sample-interval formula sent to the unit. Pure functions
// without any process-wide state.
#pragma once

namespace qv {

// The widest window the statistics take: rows 0 to 50 around output row 25.
inline constexpr int kMaxStatisticWindow = 51;

// Ascending order of two doubles: -1, 0 or 1. NaN sorts after every number
// (and equal to NaN), so a window holding NaN still has a total order.
int CompareDoubles(const double* a, const double* b);

// Whether a value is a reading: a finite number. A window cell without a
// reading holds NaN (an infinity is no reading either).
bool IsReading(double v);

// The filter of a reading (a channel's or an output's, on the screen, the
// paper and in a LAS file alike) over the n values rows[c - n/2 + i][column],
// i = 0 .. n-1 (n/2 truncated), row c its own. A row without a reading
// stays without one: NaN. A row with one is the statistic of the readings in
// its window, the rows without one left out (near the ends of a log, beside
// a gap, where a channel starts or ends), so no value outside the readings
// is ever made. Modes: 1 arithmetic mean (summed in the rows' order); 2
// median (sorted ascending, the value at index k/2 of the k readings); 3
// trimmed mean (d = (k/2) | 1, the mean of the d sorted values centred on
// index k/2); any other mode 0.0.
// The window never reaches outside rows 0 .. 50: n is clamped to 51 and to
// the rows available above row 0 (2c + 1); n below 1 gives 0.0.
double WindowStatisticColumn(int mode, int n, const double* const* rows, int c, int column);

// The same over the n values rows[row][c - n/2 + i] of one row.
double WindowStatisticRow(int mode, int n, const double* const* rows, int c, int row);

// WindowStatisticColumn with its mode, width and centre chosen once: a
// filter takes the same statistic at every record, and each width has its
// own code (the mean's sum and a small window's sort unrolled), so a record
// pays neither for the choice nor for a width it does not have. Column(rows,
// column) gives WindowStatisticColumn(mode, n, rows, c, column), bit for bit.
class WindowStatistic {
 public:
  WindowStatistic(int mode, int n, int c);
  double Column(const double* const* rows, int column) const {
    return rows != nullptr ? column_(rows + first_, column, n_) : 0.0;
  }

 private:
  // The statistic of the n values window[i][column], i = 0 .. n - 1.
  using ColumnFunction = double (*)(const double* const* window, int column, int n);
  ColumnFunction column_;
  int first_ = 0;  // the window's first row
  int n_ = 0;
};

// The sample interval sent to the unit, from the encoder's pulses per wheel
// turn and the active winch's constants. Pulses outside 1 to 100000 become
// 5000 (the caller stores the corrected value back in its set-up). Imperial:
// S = dac2 (1312 unless 0 < S < 9000), N x 50 x 256 / S; metric: S = sp2 (400
// unless 0 < S < 5000), N x 10 x 256 / S; rounded half up.
struct SampleInterval {
  int interval = 0;
  int pulsesPerRevolution = 0;
};
SampleInterval SampleIntervalFor(int pulsesPerRevolution, double sp2, double dac2, bool imperial);

}  // namespace qv
