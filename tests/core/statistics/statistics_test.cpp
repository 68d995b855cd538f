#include "core/statistics/statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

namespace qv {
namespace {

// A window of 52 rows of two columns; column 0 holds the values under test
// around row 25, column 1 a marker that must never leak into a result.
struct Window {
  std::vector<std::vector<double>> storage = std::vector<std::vector<double>>(52, std::vector<double>(2, 0.0));
  std::vector<const double*> rows;
  Window() {
    for (auto& r : storage) rows.push_back(r.data());
  }
  // Puts values into column 0 so that they are centred on row 25 for length n.
  void Centre(const std::vector<double>& values) {
    const int first = 25 - static_cast<int>(values.size()) / 2;
    for (std::size_t i = 0; i < values.size(); ++i) storage[first + i][0] = values[i];
  }
};

TEST(WindowStatisticColumn, ModesOverOneWindow) {
  struct Case {
    int mode;
    std::vector<double> values;
    double expected;
  } cases[] = {
      {1, {1, 9, 3, 7, 5}, 5.0},
      {2, {1, 9, 3, 7, 5}, 5.0},
      {3, {1, 9, 3, 7, 5}, 5.0},     // mean of sorted 3, 5, 7
      {3, {10, 1, 2, 3, 100}, 5.0},  // mean of sorted 2, 3, 10
      {3, {4, 1, 3, 2}, 3.0},        // n = 4: sorted 1..4, indices 1, 2, 3
      {2, {4, 1, 3, 2}, 3.0},        // even n: the upper middle value
      {1, {4, 1, 3, 2}, 2.5},
      {3, {7}, 7.0},
      {3, {9, 8, 7, 6, 5, 4, 3, 2, 1}, 5.0},  // n = 9, d = 5: sorted elements 2 to 6
      {0, {1, 2, 3}, 0.0},
      {4, {1, 2, 3}, 0.0},
      {255, {1, 2, 3}, 0.0},
  };
  for (const auto& c : cases) {
    Window w;
    w.Centre(c.values);
    EXPECT_DOUBLE_EQ(WindowStatisticColumn(c.mode, static_cast<int>(c.values.size()), w.rows.data(), 25, 0), c.expected)
        << "mode " << c.mode << " n " << c.values.size();
  }
}

TEST(WindowStatisticColumn, RowSpanAroundTheCentre) {
  // Odd n = 5 reads rows 23..27; even n = 4 reads rows 23..26.
  Window w;
  for (int r = 0; r < 52; ++r) w.storage[r][0] = r;
  EXPECT_DOUBLE_EQ(WindowStatisticColumn(1, 5, w.rows.data(), 25, 0), 25.0);
  EXPECT_DOUBLE_EQ(WindowStatisticColumn(1, 4, w.rows.data(), 25, 0), 24.5);
  EXPECT_DOUBLE_EQ(WindowStatisticColumn(1, 51, w.rows.data(), 25, 0), 25.0);  // rows 0..50
}

TEST(WindowStatisticColumn, WiderWindowsAreClampedToRowsZeroToFifty) {
  Window w;
  for (int r = 0; r < 52; ++r) w.storage[r][0] = r;
  for (int n : {52, 53, 101, 1000000}) {
    EXPECT_DOUBLE_EQ(WindowStatisticColumn(1, n, w.rows.data(), 25, 0), 25.0) << n;
    EXPECT_DOUBLE_EQ(WindowStatisticColumn(2, n, w.rows.data(), 25, 0), 25.0) << n;
    EXPECT_DOUBLE_EQ(WindowStatisticColumn(3, n, w.rows.data(), 25, 0), 25.0) << n;
  }
  // A centre near the top never reaches above row 0.
  EXPECT_DOUBLE_EQ(WindowStatisticColumn(1, 51, w.rows.data(), 2, 0), 2.0);  // rows 0..4
  for (int n : {0, -5}) EXPECT_DOUBLE_EQ(WindowStatisticColumn(1, n, w.rows.data(), 25, 0), 0.0);
}

// A row without a reading (NaN, or an infinity) stays without one, whatever
// the filter; a row with one is the statistic of the readings in its window
// alone, as near an end of a log, beside a gap or where a channel starts.
TEST(WindowStatisticColumn, ARowsFilterTakesInOnlyReadings) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    int mode;
    std::vector<double> values;  // centred on the row filtered
    double expected;             // NaN: no reading
  } cases[] = {
      {2, {nan, 1, 4, 3, 2}, 3.0},             // 1 2 3 4: the upper middle
      {1, {nan, nan, 4, 2, 3}, 3.0},           // the end of a log
      {1, {3, 5, 4, nan, nan}, 4.0},           // its start
      {3, {nan, 10, 1, 2, 100, 3, nan}, 5.0},  // 1 2 3 10 100: d = 3, the mean of 2 3 10
      {1, {-inf, 2, 6, inf, nan}, 4.0},        // infinities are no readings
      {1, {1, 2, nan, 4, 5}, nan},             // a row without a reading stays so
      {2, {1, 2, inf, 4, 5}, nan},
      {3, {nan, nan, nan, nan, nan}, nan},
      {4, {1, 2, nan, 4, 5}, nan},  // even a mode without a statistic
      {4, {nan, 2, 3, 4, 5}, 0.0},
  };
  for (const auto& c : cases) {
    Window w;
    w.Centre(c.values);
    const int n = static_cast<int>(c.values.size());
    const double got = WindowStatisticColumn(c.mode, n, w.rows.data(), 25, 0);
    const double chosen = WindowStatistic(c.mode, n, 25).Column(w.rows.data(), 0);
    std::vector<double> row = c.values;
    const double* rows[] = {row.data()};
    const double along = WindowStatisticRow(c.mode, n, rows, n / 2, 0);
    for (const double v : {got, chosen, along}) {
      if (std::isnan(c.expected))
        EXPECT_TRUE(std::isnan(v)) << "mode " << c.mode << " case " << (&c - cases) << ": " << v;
      else
        EXPECT_DOUBLE_EQ(v, c.expected) << "mode " << c.mode << " case " << (&c - cases);
    }
  }
}

TEST(CompareDoubles, NotANumberKeepsATotalOrder) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double a = nan, b = 1.0;
  EXPECT_EQ(CompareDoubles(&a, &b), 1);
  EXPECT_EQ(CompareDoubles(&b, &a), -1);
  EXPECT_EQ(CompareDoubles(&a, &a), 0);
}

// The median is the very value a sort puts in the middle, down to the sign
// of a zero: windows of every width drawn from a few values, zeros of both
// signs among them, so that equal values meet in every order.
TEST(WindowStatisticRow, MedianIsTheSortedWindowsMiddleValueBitForBit) {
  const double pool[] = {0.0, -0.0, 1.0, -1.0, 2.5, 0.0, -0.0};
  std::uint32_t seed = 12345;
  for (int n = 1; n <= kMaxStatisticWindow; ++n) {
    for (int trial = 0; trial < 200; ++trial) {
      std::vector<double> row(static_cast<std::size_t>(n));
      for (double& v : row) {
        seed = seed * 1664525u + 1013904223u;
        v = pool[(seed >> 16) % std::size(pool)];
      }
      std::vector<double> sorted = row;
      std::sort(sorted.begin(), sorted.end(), [](double a, double b) { return a < b; });
      const double* rows[] = {row.data()};
      const double median = WindowStatisticRow(2, n, rows, n / 2, 0);
      ASSERT_EQ(std::bit_cast<std::uint64_t>(median),
                std::bit_cast<std::uint64_t>(sorted[static_cast<std::size_t>(n / 2)]))
          << "width " << n << ", trial " << trial;
    }
  }
}

// The plain way to each statistic: NaN for a centre without a reading;
// else the readings alone (finite values), sorted, and their middle value or
// the mean of the middle ones.
double ReferenceStatistic(int mode, std::vector<double> all) {
  if (!std::isfinite(all[all.size() / 2])) return std::numeric_limits<double>::quiet_NaN();
  std::vector<double> v;
  std::copy_if(all.begin(), all.end(), std::back_inserter(v), [](double x) { return std::isfinite(x); });
  const int n = static_cast<int>(v.size());
  if (mode == 1) {
    double sum = 0.0;
    for (double x : v) sum += x;
    return sum / n;
  }
  std::sort(v.begin(), v.end(), [](double a, double b) { return a < b; });
  if (mode == 2) return v[static_cast<std::size_t>(n / 2)];
  const int d = (n / 2) | 1;
  double sum = 0.0;
  for (int i = n / 2 - d / 2; i < n / 2 - d / 2 + d; ++i) sum += v[static_cast<std::size_t>(i)];
  return sum / d;
}

// Every width and mode gives the plain sort's result bit for bit, on windows
// in order, in reverse, smooth with a jump, noisy, full of repeats, and with
// rows without a reading (NaN, infinities) and zeros of both signs among the
// values.
TEST(WindowStatisticColumn, SameBitsAsSortingTheWholeWindow) {
  std::uint32_t seed = 2024;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  using Fill = double (*)(int i, int n, std::uint32_t r);
  const struct {
    const char* what;
    Fill fill;
  } kinds[] = {
      {"ascending", [](int i, int, std::uint32_t) { return i * 0.25; }},
      {"descending", [](int i, int n, std::uint32_t) { return (n - i) * 1.5 - 999.25; }},
      {"ramp with a jump", [](int i, int n, std::uint32_t) { return i < n / 3 ? 4000.0 + i : 1.0 * i; }},
      {"noise", [](int, int, std::uint32_t r) { return static_cast<double>(r % 100000) / 7.0 - 5000.0; }},
      {"repeats", [](int, int, std::uint32_t r) { return static_cast<double>(r % 3) - 999.25; }},
      {"specials", [](int, int, std::uint32_t r) {
         const double pool[] = {1.0, -2.0, 0.0, -0.0, std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
         return pool[r % 7];
       }},
      // Infinities with no NaN or -0.0 beside them: the windows the small sort
      // takes, not the general one.
      {"infinities", [](int, int, std::uint32_t r) {
         const double pool[] = {1.0, -2.0, 0.0, 7.5, std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
         return pool[r % 6];
       }},
      {"one NaN", [](int i, int n, std::uint32_t r) {
         return i == n / 2 ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(r % 50);
       }},
      // Zeros of both signs and no NaN: equal values of other bits, which
      // only the general sort puts where a sort puts them.
      {"signed zeros", [](int, int, std::uint32_t r) {
         const double pool[] = {0.0, -0.0, 1.0, -1.0};
         return pool[r % 4];
       }},
  };
  for (const auto& kind : kinds)
    for (int n = 1; n <= kMaxStatisticWindow; ++n)
      for (int trial = 0; trial < 20; ++trial) {
        std::vector<double> values(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = kind.fill(i, n, next());
        Window w;
        w.Centre(values);
        for (int mode = 1; mode <= 3; ++mode) {
          const double want = ReferenceStatistic(mode, values);
          // The statistic asked for in one call, and chosen once for its
          // mode and width (each width its own code).
          const double got = WindowStatisticColumn(mode, n, w.rows.data(), 25, 0);
          const double chosen = WindowStatistic(mode, n, 25).Column(w.rows.data(), 0);
          ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
              << kind.what << ", width " << n << ", mode " << mode << ", trial " << trial;
          const bool bothNaN = std::isnan(chosen) && std::isnan(want);
          ASSERT_TRUE(bothNaN || std::bit_cast<std::uint64_t>(chosen) == std::bit_cast<std::uint64_t>(want))
              << chosen << " for " << want << ": " << kind.what << ", width " << n << ", mode " << mode << ", trial "
              << trial << " (chosen once)";
        }
      }
}

// A statistic chosen once reads the same rows as the one asked for in one
// call wherever its centre lies: near row 0 (where the window narrows), in
// the middle and with widths and modes that give nothing; and its column
// only.
TEST(WindowStatistic, SameAsOneCallAtEveryCentre) {
  std::vector<std::vector<double>> storage(101, std::vector<double>(3));
  std::vector<const double*> rows;
  for (std::size_t r = 0; r < storage.size(); ++r) {
    const double special[] = {std::numeric_limits<double>::quiet_NaN(), -0.0, 0.0,
                              -std::numeric_limits<double>::infinity()};
    storage[r][0] = 1e9;  // the neighbouring columns must never be read
    storage[r][1] = r % 9 == 4 ? special[r / 9 % 4] : static_cast<double>((r * 37) % 23) - 11.5;
    storage[r][2] = -1e9;
    rows.push_back(storage[r].data());
  }
  for (int c : {-1, 0, 1, 2, 3, 7, 8, 25, 50})
    for (int n : {-1, 0, 1, 2, 3, 5, 7, 16, 17, 51, 52, 1000})
      for (int mode = 0; mode <= 4; ++mode) {
        const WindowStatistic chosen(mode, n, c);
        const double got = chosen.Column(rows.data(), 1);
        const double want = WindowStatisticColumn(mode, n, rows.data(), c, 1);
        ASSERT_TRUE((std::isnan(got) && std::isnan(want)) ||
                    std::bit_cast<std::uint64_t>(got) == std::bit_cast<std::uint64_t>(want))
            << got << " for " << want << ": centre " << c << ", width " << n << ", mode " << mode;
        EXPECT_EQ(chosen.Column(nullptr, 1), 0.0);
      }
}

// Every arrangement of zeros and ones in a window up to sixteen wide comes
// out sorted: a way of sorting by fixed exchanges that sorts all of these
// sorts every window of its width.
TEST(WindowStatisticRow, SmallWindowsOfZerosAndOnesSortCompletely) {
  for (int n = 1; n <= 16; ++n)
    for (std::uint32_t bits = 0; bits < (1u << n); ++bits) {
      std::vector<double> row(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) row[static_cast<std::size_t>(i)] = (bits >> i) & 1u;
      const double* rows[] = {row.data()};
      const int ones = std::popcount(bits);
      // The median is 1 exactly when the ones reach the middle from the top.
      ASSERT_EQ(WindowStatisticRow(2, n, rows, n / 2, 0), n - ones <= n / 2 ? 1.0 : 0.0)
          << "width " << n << ", bits " << bits;
      const int d = (n / 2) | 1, first = n / 2 - d / 2;
      const int onesInMiddle = std::clamp(first + d - (n - ones), 0, d);
      ASSERT_EQ(WindowStatisticRow(3, n, rows, n / 2, 0), static_cast<double>(onesInMiddle) / d)
          << "width " << n << ", bits " << bits;
    }
}

TEST(WindowStatisticRow, SameStatisticsAlongARow) {
  std::vector<double> row(52, 0.0);
  const double values[] = {1, 9, 3, 7, 5};
  for (int i = 0; i < 5; ++i) row[23 + i] = values[i];
  std::vector<double> other(52, 99.0);
  const double* rows[] = {other.data(), row.data()};
  EXPECT_DOUBLE_EQ(WindowStatisticRow(2, 5, rows, 25, 1), 5.0);
  EXPECT_DOUBLE_EQ(WindowStatisticRow(1, 5, rows, 25, 1), 5.0);
  EXPECT_DOUBLE_EQ(WindowStatisticRow(2, 5, rows, 25, 0), 99.0);
}

TEST(SampleIntervalFor, Table) {
  struct Case {
    int pulses;
    double sp2, dac2;
    bool imperial;
    int interval, pulsesOut;
  } cases[] = {
      {0, 0, 0, false, 32000, 5000},                                           // 5000 x 10 x 256 / 400
      {100001, 0, 0, false, 32000, 5000}, {1000, 1000, 0, false, 2560, 1000},  // 1000 x 10 x 256 / 1000
      {1000, 5000, 0, false, 6400, 1000},                                      // 5000 is out of range: 400
      {1000, 0, 3281, true, 3901, 1000},                                       // 12800000 / 3281 = 3901.25
      {1000, 0, 9000, true, 9756, 1000},                                       // 12800000 / 1312 = 9756.1
      {3, 0, 7, true, 5486, 3},                                                // 38400 / 7 = 5485.71 rounds up
      {1, 3, 0, false, 853, 1},                                                // 2560 / 3 = 853.3
  };
  for (const auto& c : cases) {
    const auto r = SampleIntervalFor(c.pulses, c.sp2, c.dac2, c.imperial);
    EXPECT_EQ(r.interval, c.interval) << c.pulses << " " << c.sp2 << " " << c.dac2;
    EXPECT_EQ(r.pulsesPerRevolution, c.pulsesOut);
  }
}

}  // namespace
}  // namespace qv
