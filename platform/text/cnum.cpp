#include "cnum.h"

#include <locale.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv {

namespace {

locale_t CLocale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

std::string FormatFileDate(const char* fmt, std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[128];
  if (const locale_t c = CLocale()) return std::string(buf, strftime_l(buf, sizeof buf, fmt, &tm, c));
  // No C locale could be made (memory ran out): the month's name is spelled
  // as the C locale spells it; the numbers read the same in every locale.
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string spelled;
  for (const char* p = fmt; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 'b') {
      spelled += kMonths[tm.tm_mon];
      ++p;
    } else {
      spelled += *p;
      if (p[0] == '%' && p[1] != '\0') spelled += *++p;
    }
  }
  return std::string(buf, strftime(buf, sizeof buf, spelled.c_str(), &tm));
}

namespace {

// Switches the calling thread to the C locale for the life of the object.
class InCLocale {
 public:
  InCLocale() : prev_(uselocale(CLocale())) {}
  ~InCLocale() { uselocale(prev_); }
  InCLocale(const InCLocale&) = delete;
  InCLocale& operator=(const InCLocale&) = delete;

 private:
  locale_t prev_;
};

// "00" to "99": the digits of a number two at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr std::uint64_t kPow10[] = {1,
                                    10,
                                    100,
                                    1000,
                                    10000,
                                    100000,
                                    1000000,
                                    10000000,
                                    100000000,
                                    1000000000,
                                    10000000000,
                                    100000000000,
                                    1000000000000,
                                    10000000000000,
                                    100000000000000,
                                    1000000000000000,
                                    10000000000000000,
                                    100000000000000000,
                                    1000000000000000000,
                                    10000000000000000000u};

// The eight decimal digits of N (below 10^8), leading zeros included, as
// the bytes of the result from its lowest: all eight are worked out at once,
// two four-digit halves in 32-bit lanes, then four pairs in 16-bit lanes,
// then eight digits in bytes (each lane's quotient by 100 or 10 is a
// multiply and a shift, exact over the lane's range).
// Inlined: the fields of a row overlap only when nothing calls out.
[[gnu::always_inline]] inline std::uint64_t EightDigits(std::uint32_t n) {
  static_assert(std::endian::native == std::endian::little, "the digits are laid out from the lowest byte");
  std::uint64_t x = (n / 10000) | (static_cast<std::uint64_t>(n % 10000) << 32);
  const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007Fu;
  x = hundreds | ((x - hundreds * 100) << 16);
  const std::uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000Fu;
  return tens | ((x - tens * 10) << 8);
}

// Places the digits EightDigits gave as "%WIDTH.PRECISIONf" writes them: the
// integer digits without leading zeros (one at least), the point and the
// last PRECISION digits, after the sign and the blanks the width asks for.
char* PlaceFixedDigits(char* dst, std::uint64_t digits, bool negative, int width, int precision) {
  // Leading zero digits are the zero bytes at the low end.
  const int zeros = digits == 0 ? 8 : std::countr_zero(digits) / 8;
  const int whole = std::max(8 - precision - zeros, 1);
  const int len = (negative ? 1 : 0) + whole + (precision > 0 ? precision + 1 : 0);
  const int pad = std::max(width - len, 0);
  if (pad <= 16)
    std::memset(dst, ' ', 16);  // one store; the digits overwrite the rest
  else
    std::memset(dst, ' ', static_cast<std::size_t>(pad));
  const std::uint64_t ascii = digits + 0x3030303030303030u;
  char* p = dst + pad;
  *p = '-';
  p += negative ? 1 : 0;
  // Eight bytes stored whatever the field holds, the wanted digits shifted
  // to the low end (kept in a register: a store and a reload at another
  // offset would stall); the bytes past the field are scratch, and the point
  // and the fraction overwrite them.
  const std::uint64_t integer = ascii >> (8 * (8 - precision - whole));
  std::memcpy(p, &integer, sizeof integer);
  p += whole;
  if (precision > 0) {
    *p++ = '.';
    const std::uint64_t fraction = ascii >> (8 * (8 - precision));
    std::memcpy(p, &fraction, sizeof fraction);
    p += precision;
  }
  return p;
}

constexpr double kScale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6};
constexpr double kLimit[] = {4e15, 4e14, 4e13, 4e12, 4e11, 4e10, 4e9};  // 4e15 / kScale

// MAGNITUDE (not negative, below 4e15 / SCALE) times SCALE, a power of ten,
// rounded to the nearest integer with ties to even, as printf rounds the
// exact binary value. hi is the product rounded to a double; below 2^52 every
// half is a double, so rounding the product is monotonic: the exact product
// lies on the same side of any half as hi, and the two round apart only where
// hi is itself a half. There the rounding error (exact from fma) says which
// way the exact product lies.
inline std::uint64_t RoundScaled(double magnitude, double scale) {
  const double hi = magnitude * scale;
#if defined(__SSE2__)
  // One conversion in the default rounding mode: to nearest, ties to even.
  auto n = static_cast<std::uint64_t>(_mm_cvtsd_si64(_mm_set_sd(hi)));
#else
  auto n = static_cast<std::uint64_t>(std::llrint(hi));
#endif
  // Exact: both are below 2^52 and at most a half apart.
  const double off = hi - static_cast<double>(n);
  // A half is rare in a column of readings: the branch is all but always
  // foreseen.
  if (std::fabs(off) == 0.5) [[unlikely]] {
    const double error = std::fma(magnitude, scale, -hi);
    if (off > 0 && error > 0) ++n;  // hi rounded down to even, the product lies above it
    if (off < 0 && error < 0) --n;  // hi rounded up to even, the product lies below it
  }
  return n;
}

// "%9.2f " of a value whose hundredths N are below 10^7: always ten bytes,
// so the fields of a row do not wait for each other's lengths. The digits go
// in as std::to_chars puts an integer's, two at a time from the table, from
// the units leftwards, straight into the blanks of the field: a column of
// readings keeps its digit count from row to row, so the count's few
// branches are foreseen, and no byte is read back before it is stored.
[[gnu::always_inline]] inline char* PlaceNinePointTwo(char* dst, std::uint32_t n, bool negative) {
  std::memset(dst, ' ', 16);  // one store; the field's room is far wider
  std::memcpy(dst + 7, kDigitPairs + 2 * (n % 100), 2);
  dst[6] = '.';
  char* p = dst + 6;
  std::uint32_t units = n / 100;  // below 10^5
  if (units >= 1000) {
    std::memcpy(p - 2, kDigitPairs + 2 * (units % 100), 2);
    units /= 100;
    p -= 2;
  }
  if (units >= 10) {
    std::memcpy(p - 2, kDigitPairs + 2 * (units % 100), 2);
    units /= 100;
    p -= 2;
  }
  // One digit left over (or none where the pairs took them all, unless the
  // value is below 1, which shows its 0).
  if (units > 0 || p == dst + 6) *--p = static_cast<char>('0' + units);
  if (negative) p[-1] = '-';
  return dst + 10;
}

}  // namespace

std::string VFormatC(const char* fmt, va_list args) {
  if (!fmt) return {};
  InCLocale c;
  char small[256];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, args);
  return std::string(big.data(), static_cast<size_t>(n));
}

std::string FormatC(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = VFormatC(fmt, args);
  va_end(args);
  return s;
}

long AtolC(const char* s) {
  if (!s) return 0;
  errno = 0;
  return strtol_l(s, nullptr, 10, CLocale());  // clamps to LONG_MIN/LONG_MAX on overflow
}

int AtoiC(const char* s) {
  const long v = AtolC(s);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

double StrtodC(const char* s, char** end) {
  if (!s) {
    if (end) *end = nullptr;
    return 0.0;
  }
  return strtod_l(s, end, CLocale());
}

double AtofC(const char* s) {
  return StrtodC(s, nullptr);
}

char* FormatFixedC(char* dst, double value, int width, int precision) {
  const double magnitude = std::fabs(value);
  width = std::clamp(width, 0, 99);
  // The fast path needs the scaled value below 2^52, so that its integer
  // part and the distance to the next half are exact in a double.
  if (precision < 0 || precision > 6 || !(magnitude < kLimit[precision])) {
    char fmt[32];
    std::snprintf(fmt, sizeof fmt, "%%%d.%df", width, std::clamp(precision, 0, 99));
    InCLocale c;
    const int n = std::snprintf(dst, kFixedCRoom, fmt, value);
    return dst + std::clamp<int>(n, 0, static_cast<int>(kFixedCRoom) - 1);
  }
  std::uint64_t n = RoundScaled(magnitude, kScale[precision]);
  const bool negative = std::signbit(value);
  if (n < kPow10[8])
    return PlaceFixedDigits(dst, EightDigits(static_cast<std::uint32_t>(n)), negative, width, precision);
  // The field's length first (the integer digits at least one, the fraction
  // digits as asked), then the digits straight into place from the right,
  // two at a time.
  const int t = (std::bit_width(n | 1) * 1233) >> 12;  // log10(n), or one less
  const int digits = std::max(t + 1 - (n < kPow10[t] ? 1 : 0), 1);
  const int len = (negative ? 1 : 0) + std::max(digits - precision, 1) + (precision > 0 ? precision + 1 : 0);
  const int pad = std::max(width - len, 0);
  if (pad <= 16)
    std::memset(dst, ' ', 16);  // one store; the digits overwrite the rest
  else
    std::memset(dst, ' ', static_cast<std::size_t>(pad));
  char* const end = dst + pad + len;
  char* p = end;
  int fraction = precision;
  for (; fraction >= 2; fraction -= 2) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (n % 100), 2);
    n /= 100;
  }
  if (fraction == 1) {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  if (precision > 0) *--p = '.';
  while (n >= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (n % 100), 2);
    n /= 100;
  }
  if (n >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * n, 2);
  } else {
    *--p = static_cast<char>('0' + n);
  }
  if (negative) *--p = '-';
  return end;
}

namespace {

// "%9.2f " of VALUE, any value.
[[gnu::always_inline]] inline char* NinePointTwoField(char* dst, double value) {
  const double magnitude = std::fabs(value);
  if (magnitude < 100000) {
    const std::uint64_t n = RoundScaled(magnitude, 100);
    if (n < 10000000) return PlaceNinePointTwo(dst, static_cast<std::uint32_t>(n), std::signbit(value));
  }
  dst = FormatFixedC(dst, value, 9, 2);
  *dst++ = ' ';
  return dst;
}

}  // namespace

char* FormatFixedFieldsC(char* dst, const double* values, std::size_t count, int width, int precision) {
  if (width == 9 && precision == 2) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Two values at a time as far as their hundredths: the same product as
    // RoundScaled's, rounded the same way (in the thread's rounding mode, to
    // nearest, ties to even, unless something changed it). A pair where
    // either product is a half (its rounding wants the exact product) or
    // either value's product reaches 9999999 goes the general way, value by
    // value: below that no rounding mode takes the hundredths to 10^7, which
    // the field has no digit for (infinities and NaN go that way too).
    const __m128d signBit = _mm_set1_pd(-0.0), hundred = _mm_set1_pd(100), half = _mm_set1_pd(0.5),
                  fieldLimit = _mm_set1_pd(9999999.0);
    for (; i + 2 <= count; i += 2) {
      // Loaded one value at a time: the values are most often stored just
      // before, one at a time, and a load that spans two stores waits for
      // both to reach the cache.
      const __m128d v = _mm_loadh_pd(_mm_load_sd(values + i), values + i + 1);
      const __m128d hi = _mm_mul_pd(_mm_andnot_pd(signBit, v), hundred);
      const __m128i n = _mm_cvtpd_epi32(hi);
      const __m128d off = _mm_andnot_pd(signBit, _mm_sub_pd(hi, _mm_cvtepi32_pd(n)));
      if (_mm_movemask_pd(_mm_and_pd(_mm_cmplt_pd(hi, fieldLimit), _mm_cmpneq_pd(off, half))) == 3) [[likely]] {
        const int negative = _mm_movemask_pd(v);
        dst = PlaceNinePointTwo(dst, static_cast<std::uint32_t>(_mm_cvtsi128_si32(n)), (negative & 1) != 0);
        dst = PlaceNinePointTwo(dst, static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(n, 1))),
                                (negative & 2) != 0);
      } else {
        dst = NinePointTwoField(dst, values[i]);
        dst = NinePointTwoField(dst, values[i + 1]);
      }
    }
#endif
    for (; i < count; ++i) dst = NinePointTwoField(dst, values[i]);
    return dst;
  }
  for (std::size_t i = 0; i < count; ++i) {
    dst = FormatFixedC(dst, values[i], width, precision);
    *dst++ = ' ';
  }
  return dst;
}

void AppendFixedC(std::string& out, double value, int width, int precision) {
  char field[kFixedCRoom];
  out.append(field, static_cast<std::size_t>(FormatFixedC(field, value, width, precision) - field));
}

}  // namespace qv
