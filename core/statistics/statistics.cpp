#include "core/statistics/statistics.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace qv {

namespace {

bool Before(double a, double b) {
  return a < b || (!std::isnan(a) && std::isnan(b));
}

// The window length that stays inside rows 0 .. 50 around centre c.
int ClampedLength(int n, int c) {
  n = std::min(n, kMaxStatisticWindow);
  if (c >= 0) n = std::min(n, 2 * c + 1);
  return n;
}

// The same comparison as an object, so that a sort inlines it rather than
// calling through a function pointer for every comparison.
constexpr auto kBefore = [](double a, double b) { return Before(a, b); };

// The pairs a sorting network of N inputs compares and exchanges: Batcher's
// odd-even merge sort over the next power of two, less the pairs that reach
// past N (those positions would hold values above all others and never move).
template <int N>
constexpr auto NetworkPairs() {
  constexpr int kSize = static_cast<int>(std::bit_ceil(static_cast<unsigned>(N)));
  struct Pairs {
    std::array<std::pair<int, int>, kSize * kSize> pair{};
    int count = 0;
  } result;
  for (int p = 1; p < kSize; p <<= 1)
    for (int k = p; k >= 1; k >>= 1)
      for (int j = k % p; j + k < kSize; j += 2 * k)
        for (int i = 0; i < std::min(k, kSize - j - k); ++i)
          if ((i + j) / (2 * p) == (i + j + k) / (2 * p) && i + j + k < N) result.pair[result.count++] = {i + j, i + j + k};
  return result;
}

// Of those pairs, the ones that decide what ends at positions FIRST to LAST:
// walking back from the end, a pair is kept where either of its positions is
// still wanted, and then both are. The rest only order values no wanted
// position is made of (a median leaves out a tenth to a sixth of them).
template <int N, int First, int Last>
constexpr auto PrunedPairs() {
  constexpr auto kAll = NetworkPairs<N>();
  auto result = kAll;
  bool wanted[N] = {};
  for (int i = First; i <= Last; ++i) wanted[i] = true;
  bool keep[kAll.pair.size()] = {};
  for (int k = kAll.count - 1; k >= 0; --k) {
    const auto [a, b] = kAll.pair[static_cast<std::size_t>(k)];
    keep[k] = wanted[a] || wanted[b];
    if (keep[k]) wanted[a] = wanted[b] = true;
  }
  result.count = 0;
  for (int k = 0; k < kAll.count; ++k)
    if (keep[k]) result.pair[static_cast<std::size_t>(result.count++)] = kAll.pair[static_cast<std::size_t>(k)];
  return result;
}

// Orders v[a] and v[b]: the minimum and maximum of the pair without a
// branch (the windows of a log are often in no order at all, and a
// mispredicted branch costs more than the whole exchange).
[[gnu::always_inline]] inline void Exchange(double* v, int a, int b) {
  const double x = v[a], y = v[b];
  // Two comparisons, not one: as one the compiler takes a branch to swap.
  // They differ only for equal values, which have the same bits here.
  v[a] = y < x ? y : x;
  v[b] = x < y ? y : x;
}

template <int N, int First, int Last, std::size_t... I>
[[gnu::always_inline]] inline void RunNetwork([[maybe_unused]] double* v, std::index_sequence<I...>) {
  [[maybe_unused]] static constexpr auto kPairs = PrunedPairs<N, First, Last>();
  (Exchange(v, kPairs.pair[I].first, kPairs.pair[I].second), ...);
}

// Puts into positions FIRST to LAST of V the values a sort of its N values
// puts there; the other positions are left in no particular order. Inline
// where the width is fixed at compile time.
template <int N, int First, int Last>
[[gnu::always_inline]] inline void SortByNetwork(double* v) {
  RunNetwork<N, First, Last>(v, std::make_index_sequence<static_cast<std::size_t>(PrunedPairs<N, First, Last>().count)>());
}

// The widest window sorted by a network; wider ones go to std::sort.
constexpr int kNetworkWidth = 16;

// The middle values a statistic takes: the median the middle one, the
// trimmed mean the middle (n / 2) | 1.
constexpr int MiddleFirst(int n, bool trimmed) {
  return trimmed ? n / 2 - ((n / 2) | 1) / 2 : n / 2;
}
constexpr int MiddleLast(int n, bool trimmed) {
  return trimmed ? MiddleFirst(n, true) + ((n / 2) | 1) - 1 : n / 2;
}

template <bool Trimmed, std::size_t... W>
constexpr auto NetworkTable(std::index_sequence<W...>) {
  return std::array<void (*)(double*), sizeof...(W)>{
      &SortByNetwork<static_cast<int>(W) + 1, MiddleFirst(static_cast<int>(W) + 1, Trimmed),
                     MiddleLast(static_cast<int>(W) + 1, Trimmed)>...};
}
// Indexed by the width less one: the median's networks and the trimmed mean's.
constexpr auto kMedianNetworks = NetworkTable<false>(std::make_index_sequence<kNetworkWidth>());
constexpr auto kTrimmedNetworks = NetworkTable<true>(std::make_index_sequence<kNetworkWidth>());

// Whether a value leaves something to the sort: NaN, or -0.0 (the only value
// equal to another of other bits). A window without any is the same bit for
// bit whichever way it is sorted.
bool Unordered(double v) {
  return (v != v) | (std::bit_cast<std::uint64_t>(v) == 0x8000000000000000u);
}

// A width: an int, or a std::integral_constant for a width fixed at compile
// time, for which the loops below are unrolled and the network called
// straight.
template <typename Width>
constexpr bool kFixedWidth = !std::is_same_v<Width, int>;

// F(0) .. F(N - 1), in that order.
template <typename Width, typename F>
[[gnu::always_inline]] inline void Repeat(Width n, F f) {
  if constexpr (kFixedWidth<Width>) {
    [&f]<std::size_t... I>(std::index_sequence<I...>) {
      (f(static_cast<int>(I)), ...);
    }(std::make_index_sequence<static_cast<std::size_t>(Width::value)>());
  } else {
    for (int i = 0; i < n; ++i) f(i);
  }
}

// The middle values of VALUES (the median's or, if TRIMMED, the trimmed
// mean's) as std::sort with Before leaves them: a small PLAIN window (nothing
// Unordered) by a network, which gives the same bits, any other by the sort
// itself.
template <bool Trimmed, typename Width>
[[gnu::always_inline]] inline void SortWindow(double* values, Width n, bool plain) {
  if (plain && n <= kNetworkWidth) [[likely]] {
    if constexpr (kFixedWidth<Width>) {
      constexpr int kN = std::min(Width::value, kNetworkWidth);
      SortByNetwork<kN, MiddleFirst(kN, Trimmed), MiddleLast(kN, Trimmed)>(values);
    } else {
      (Trimmed ? kTrimmedNetworks : kMedianNetworks)[static_cast<std::size_t>(n - 1)](values);
    }
  } else {
    std::sort(values, values + n, kBefore);
  }
}

// The statistic of the N values AT(0) .. AT(N - 1): the mean summed as they
// come, the others from the values sorted.
template <typename Width, typename At>
[[gnu::always_inline]] inline double Statistic(int mode, Width n, At at) {
  if (mode == 1) {
    double sum = 0.0;
    Repeat(n, [&](int i) { sum += at(i); });
    return sum / n;
  }
  double values[kMaxStatisticWindow];
  bool unordered = false;
  Repeat(n, [&](int i) {
    values[i] = at(i);
    unordered |= Unordered(values[i]);
  });
  switch (mode) {
    case 2:
      SortWindow<false>(values, n, !unordered);
      return values[n / 2];
    case 3: {
      SortWindow<true>(values, n, !unordered);
      const int d = (n / 2) | 1;
      const int first = n / 2 - d / 2;
      double sum = 0.0;
      for (int i = first; i < first + d; ++i) sum += values[i];
      return sum / d;
    }
    default:
      return 0.0;
  }
}

// Whether a value is a reading: a finite number. NaN (or an infinity) is
// what a row without a reading holds.
[[gnu::always_inline]] inline bool IsReadingBits(double v) {
  constexpr std::uint64_t kExponent = 0x7FF0000000000000u;
  return (std::bit_cast<std::uint64_t>(v) & kExponent) != kExponent;
}

// The filter of a reading over the N values AT(0) .. AT(N - 1) of its
// window, AT(N / 2) its own: a row without a reading stays without one
// (NaN); a row with one is the statistic of the readings in its window, in
// their order, the rows without one left out. Most windows hold nothing but
// readings and go straight to the statistic.
template <typename Width, typename At>
[[gnu::always_inline]] inline double ReadingStatistic(int mode, Width n, At at) {
  if (!IsReadingBits(at(n / 2))) return std::numeric_limits<double>::quiet_NaN();
  bool all = true;
  Repeat(n, [&](int i) { all &= IsReadingBits(at(i)); });
  if (all) [[likely]]
    return Statistic(mode, n, at);
  double readings[kMaxStatisticWindow];
  int k = 0;
  for (int i = 0; i < n; ++i) {
    const double v = at(i);
    if (IsReadingBits(v)) readings[k++] = v;
  }
  return Statistic(mode, k, [&readings](int i) { return readings[i]; });
}

// The filter of the column's N values from the window's first row: N
// fixed, so the sum and the copy are unrolled and a small window's network
// runs inline.
template <int Mode, int N>
double FixedColumnStatistic(const double* const* window, int column, int) {
  return ReadingStatistic(Mode, std::integral_constant<int, N>(),
                          [window, column](int i) { return window[i][column]; });
}

// Any mode and width: the width as it comes.
double AnyColumnStatistic(int mode, const double* const* window, int column, int n) {
  return ReadingStatistic(mode, n, [window, column](int i) { return window[i][column]; });
}
template <int Mode>
double WideColumnStatistic(const double* const* window, int column, int n) {
  return AnyColumnStatistic(Mode, window, column, n);
}

// A mode without a statistic gives 0.0 for a reading; a row without one
// still holds none.
double NoColumnStatistic(const double* const* window, int column, int n) {
  return n > 0 && !IsReadingBits(window[n / 2][column]) ? std::numeric_limits<double>::quiet_NaN() : 0.0;
}

template <int Mode, std::size_t... W>
constexpr auto FixedColumnTable(std::index_sequence<W...>) {
  return std::array<double (*)(const double* const*, int, int), sizeof...(W)>{
      &FixedColumnStatistic<Mode, static_cast<int>(W) + 1>...};
}
// Indexed by the mode less one and the width less one.
constexpr std::array<std::array<double (*)(const double* const*, int, int), kNetworkWidth>, 3> kFixedColumn = {
    FixedColumnTable<1>(std::make_index_sequence<kNetworkWidth>()),
    FixedColumnTable<2>(std::make_index_sequence<kNetworkWidth>()),
    FixedColumnTable<3>(std::make_index_sequence<kNetworkWidth>())};
constexpr double (*kWideColumn[])(const double* const*, int, int) = {&WideColumnStatistic<1>, &WideColumnStatistic<2>,
                                                                     &WideColumnStatistic<3>};

}  // namespace

int CompareDoubles(const double* a, const double* b) {
  if (Before(*a, *b)) return -1;
  if (Before(*b, *a)) return 1;
  return 0;
}

bool IsReading(double v) {
  return IsReadingBits(v);
}

WindowStatistic::WindowStatistic(int mode, int n, int c) : column_(&NoColumnStatistic) {
  n = ClampedLength(n, c);
  if (n < 1 || c < 0) return;
  first_ = c - n / 2;
  n_ = n;
  if (mode < 1 || mode > 3) return;
  const auto m = static_cast<std::size_t>(mode - 1);
  column_ = n <= kNetworkWidth ? kFixedColumn[m][static_cast<std::size_t>(n - 1)] : kWideColumn[m];
}

double WindowStatisticColumn(int mode, int n, const double* const* rows, int c, int column) {
  n = ClampedLength(n, c);
  if (n < 1 || c < 0 || !rows) return 0.0;
  if (mode < 1 || mode > 3) return NoColumnStatistic(rows + (c - n / 2), column, n);
  return AnyColumnStatistic(mode, rows + (c - n / 2), column, n);
}

double WindowStatisticRow(int mode, int n, const double* const* rows, int c, int row) {
  n = ClampedLength(n, c);
  if (n < 1 || c < 0 || !rows) return 0.0;
  const double* const values = rows[row] + (c - n / 2);
  if (mode < 1 || mode > 3) return IsReadingBits(values[n / 2]) ? 0.0 : std::numeric_limits<double>::quiet_NaN();
  return ReadingStatistic(mode, n, [values](int i) { return values[i]; });
}

SampleInterval SampleIntervalFor(int pulsesPerRevolution, double sp2, double dac2, bool imperial) {
  SampleInterval result;
  result.pulsesPerRevolution = (pulsesPerRevolution < 1 || pulsesPerRevolution > 100000) ? 5000 : pulsesPerRevolution;
  double s;
  double numerator;
  if (imperial) {
    s = (dac2 > 0.0 && dac2 < 9000.0) ? dac2 : 1312.0;
    numerator = result.pulsesPerRevolution * 50.0 * 256.0;
  } else {
    s = (sp2 > 0.0 && sp2 < 5000.0) ? sp2 : 400.0;
    numerator = result.pulsesPerRevolution * 10.0 * 256.0;
  }
  result.interval = static_cast<int>(numerator / s + 0.5);
  return result;
}

}  // namespace qv
