#include "platform/text/cnum.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_files.h"

namespace {

// A locale with a decimal comma: an installed one, else one generated into
// the test folder from the system's locale sources.
locale_t DecimalCommaLocale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"})
    if (locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0))) return l;
  const std::string dir = qv::test::TempDir("locale");
  const std::string cmd = "localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0 && !std::filesystem::exists(dir + "/de_DE.UTF-8")) return nullptr;
  setenv("LOCPATH", dir.c_str(), 1);
  locale_t l = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
  unsetenv("LOCPATH");
  return l;
}

TEST(CNumbers, FormatsAndParsesInTheCLocale) {
  const struct {
    std::string got;
    const char* want;
  } formats[] = {
      {qv::FormatC("%d", -42), "-42"},
      {qv::FormatC("%f", 2.5), "2.500000"},
      {qv::FormatC("%.2f", 1234.567), "1234.57"},
      {qv::FormatC("%.15G", 0.1), "0.1"},
      {qv::FormatC("%.15G", 1e-20), "1E-20"},
      {qv::FormatC("%G", 3.280839895), "3.28084"},
      {qv::FormatC("%s=%u", "Key", 7u), "Key=7"},
  };
  for (const auto& f : formats) EXPECT_EQ(f.got, f.want);
  EXPECT_EQ(qv::FormatC("%s", std::string(1000, 'x').c_str()).size(), 1000u);

  const struct {
    const char* text;
    int i;
    double d;
  } parses[] = {
      {"  42abc", 42, 42.0}, {"-7", -7, -7.0},
      {"3.75", 3, 3.75},     {"1,5", 1, 1.0},
      {"", 0, 0.0},          {"x", 0, 0.0},
      {"1E3", 1, 1000.0},    {"99999999999", 2147483647, 99999999999.0},  // clamped, not undefined
  };
  for (const auto& p : parses) {
    EXPECT_EQ(qv::AtoiC(p.text), p.i) << p.text;
    EXPECT_DOUBLE_EQ(qv::AtofC(p.text), p.d) << p.text;
  }
  EXPECT_EQ(qv::AtoiC(nullptr), 0);
  EXPECT_EQ(qv::AtofC(nullptr), 0.0);
}

TEST(CNumbers, RoundTripUnderDecimalCommaLocale) {
  locale_t comma = DecimalCommaLocale();
  ASSERT_NE(comma, nullptr) << "no decimal-comma locale could be installed or generated";
  const locale_t prev = uselocale(comma);
  char plain[32];
  std::snprintf(plain, sizeof plain, "%.2f", 1.5);
  EXPECT_STREQ(plain, "1,50");  // the locale is really in force
  for (double v : {0.1, -1234.5678, 3.280839895, 1e-300, 6.02214076e23}) {
    const std::string text = qv::FormatC("%.15G", v);
    EXPECT_EQ(text.find(','), std::string::npos) << text;
    EXPECT_DOUBLE_EQ(qv::AtofC(text.c_str()), v) << text;
  }
  EXPECT_EQ(qv::FormatC("%f", 0.5), "0.500000");
  EXPECT_DOUBLE_EQ(qv::AtofC("2.25"), 2.25);
  uselocale(prev);
  freelocale(comma);
}

// The fixed-point formatter must give printf's bytes: halves that are exact in
// binary round to even, near-halves that are not follow their true value,
// negatives that round to zero keep the sign, and wide values overflow the
// field as printf lets them.
TEST(CNumbers, FixedFormatterMatchesPrintf) {
  const double awkward[] = {0.0,
                            -0.0,
                            0.005,
                            0.015,
                            0.025,
                            0.125,
                            0.375,
                            2.675,
                            1.005,
                            -0.001,
                            -0.004999,
                            -0.005,
                            -0.125,
                            0.994999,
                            0.995,
                            9.995,
                            99.995,
                            -999.25,
                            -999.255,
                            1e9,
                            -1e9,
                            123456.785,
                            1e13,
                            4.4e13,
                            4.5e13,
                            1e15,
                            1e300,
                            -1e300,
                            1e-300,
                            5e-324,
                            0.5,
                            1.5,
                            2.5,
                            4503599627370495.5,
                            45035996273704.96,
                            0.045,
                            1234567.005,
                            8.345,
                            -8.345,
                            7.0 / 3.0,
                            1.0 / 3.0};
  for (int width : {0, 9, 13})
    for (int precision : {0, 1, 2, 3, 4, 5, 6})
      for (double v : awkward) {
        char fmt[16], expected[400];
        std::snprintf(fmt, sizeof fmt, "%%%d.%df", width, precision);
        std::snprintf(expected, sizeof expected, fmt, v);
        std::string got = "x";
        qv::AppendFixedC(got, v, width, precision);
        EXPECT_EQ(got, std::string("x") + expected) << fmt << " " << v;
      }
  // Every exact quarter, eighth and hundredth step over a range, and values
  // just beside each of them.
  for (int i = -40000; i <= 40000; ++i)
    for (double v : {i / 8.0, i / 100.0, i / 1000.0, std::nextafter(i / 200.0, 1e9), std::nextafter(i / 200.0, -1e9)}) {
      char expected[64];
      std::snprintf(expected, sizeof expected, "%9.2f", v);
      std::string got;
      qv::AppendFixedC(got, v, 9, 2);
      ASSERT_EQ(got, expected) << v;
    }
}

// Values whose digits go from one count to the next, at every precision and
// either side of where a field holds eight digits, and a spread of values of
// every size from one to sixteen digits.
TEST(CNumbers, FixedFormatterMatchesPrintfAcrossDigitCounts) {
  auto check = [](double v, int width, int precision) {
    char fmt[16], expected[400];
    std::snprintf(fmt, sizeof fmt, "%%%d.%df", width, precision);
    std::snprintf(expected, sizeof expected, fmt, v);
    std::string got;
    qv::AppendFixedC(got, v, width, precision);
    ASSERT_EQ(got, expected) << fmt << " " << v;
  };
  for (int precision = 0; precision <= 6; ++precision)
    for (int e = -precision; e <= 15 - precision; ++e) {
      const double p = std::pow(10.0, e);
      for (double v : {p, std::nextafter(p, 0.0), p - std::pow(10.0, -precision) / 2, p * 0.999999999, p * 1.000000001})
        for (double signed_v : {v, -v})
          for (int width : {0, 9, 20}) check(signed_v, width, precision);
    }
  std::uint64_t x = 88172645463325252u;  // xorshift: the same values every run
  for (int i = 0; i < 200000; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const double magnitude = std::pow(10.0, static_cast<double>(x % 1600) / 100.0 - 3.0);
    const double v = (x & 1u) != 0 ? -magnitude : magnitude;
    check(v, 9, static_cast<int>((x >> 11) % 7));
  }
}

// The nine-wide two-decimal fields of a LAS row, byte for byte: every digit
// count from one to five and past the field, carries that add a digit,
// binary values just either side of a hundredth's half, exact halves (to
// even), negatives that round to zero, the null value, and the values no
// number fits.
TEST(CNumbers, NinePointTwoFieldsByTheByte) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "     0.00 "},       {-0.0, "    -0.00 "},        {0.004, "     0.00 "},
      {-0.004, "    -0.00 "},    {0.005, "     0.01 "},       {-0.005, "    -0.01 "},
      {0.01, "     0.01 "},      {0.015, "     0.01 "},       {0.125, "     0.12 "},
      {-0.125, "    -0.12 "},    {0.375, "     0.38 "},       {-0.5, "    -0.50 "},
      {2.675, "     2.67 "},     {1.005, "     1.00 "},       {0.995, "     0.99 "},
      {9.995, "     9.99 "},     {9.999, "    10.00 "},       {-9.999, "   -10.00 "},
      {99.995, "   100.00 "},    {999.995, "  1000.00 "},     {1.5, "     1.50 "},
      {12.25, "    12.25 "},     {123.45, "   123.45 "},      {1234.5, "  1234.50 "},
      {9999.99, "  9999.99 "},   {12345.67, " 12345.67 "},    {-12345.67, "-12345.67 "},
      {10.0, "    10.00 "},      {100.0, "   100.00 "},       {1000.0, "  1000.00 "},
      {10000.0, " 10000.00 "},   {10005.0, " 10005.00 "},     {-999.25, "  -999.25 "},
      {-999.255, "  -999.25 "},  {99999.99, " 99999.99 "},    {99999.994, " 99999.99 "},
      {99999.995, " 99999.99 "}, {-99999.995, "-99999.99 "},  {100000.0, "100000.00 "},
      {1234567.5, "1234567.50 "}, {1e15, "1000000000000000.00 "}, {5e-324, "     0.00 "},
      {-5e-324, "    -0.00 "},   {1e-300, "     0.00 "},      {NAN, "      nan "},
      {-NAN, "     -nan "},      {INFINITY, "      inf "},    {-INFINITY, "     -inf "},
  };
  // One at a time, and all in one row (each field's bytes must not reach
  // into the next).
  std::string row, expected;
  std::vector<double> values;
  for (const auto& c : cases) {
    char buffer[qv::kFixedCRoom + 1];
    EXPECT_EQ(std::string(buffer, qv::FormatFixedFieldsC(buffer, &c.value, 1, 9, 2)), c.text) << c.value;
    values.push_back(c.value);
    expected += c.text;
  }
  std::vector<char> buffer(values.size() * (qv::kFixedCRoom + 1));
  EXPECT_EQ(std::string(buffer.data(), qv::FormatFixedFieldsC(buffer.data(), values.data(), values.size(), 9, 2)),
            expected);
  // Every case beside every other, and after one more: the fields are
  // formatted two at a time, so each value is seen first and second of a
  // pair, and beside values that take the fast way and values that do not.
  for (std::size_t lead : {std::size_t{0}, std::size_t{1}})
    for (const auto& a : cases)
      for (const auto& b : cases) {
        const double pair[] = {0.5, a.value, b.value};
        char row[3 * (qv::kFixedCRoom + 1)];
        ASSERT_EQ(std::string(row, qv::FormatFixedFieldsC(row, pair + 1 - lead, 2 + lead, 9, 2)),
                  std::string(lead != 0 ? "     0.50 " : "") + a.text + b.text)
            << a.value << " then " << b.value;
      }
}

// Values around every digit count, sign and rounding tie of the nine-wide
// two-decimal columns of a LAS file, values that leave a row's fast fields,
// and RANDOMS more.
std::vector<double> RowValues(int randoms) {
  std::vector<double> values = {0.0,        -0.0,      0.004,     -0.004,    0.005,      -0.005,     0.015,
                                0.125,      -0.125,    -999.25,   99999.99,  -99999.99,  99999.994,  99999.995,
                                -99999.995, 99999.996, 99999.993, -99999.993, 100000.0,  -100000.0,  1234567.5,
                                1e300,      -1e300,    NAN,       -NAN,      INFINITY,   -INFINITY,  5e-324,
                                9.995,      -9.995};
  for (double p = 1; p <= 1e6; p *= 10)
    for (double v : {p, std::nextafter(p, 0.0), p - 0.005, std::nextafter(p - 0.005, 0.0), p + 0.005})
      for (double signed_v : {v, -v}) values.push_back(signed_v);
  std::uint64_t x = 88172645463325252u;  // xorshift: the same values every run
  for (int i = 0; i < randoms; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Hundredths and half-hundredths (ties in decimal, near ties in binary)
    // and arbitrary values up to 10^6.
    const double v = (x % 3 == 0)   ? static_cast<double>(static_cast<std::int64_t>(x >> 20) % 20000001) / 200.0
                     : (x % 3 == 1) ? std::ldexp(static_cast<double>(x >> 11), -33)
                                    : static_cast<double>(x >> 40) / 100.0;
    values.push_back((x & 1u) != 0 ? -v : v);
  }
  return values;
}

// The VALUES formatted seven to a row, as printf writes each field and its blank.
void ExpectRowsAsPrintf(const std::vector<double>& values, int width, int precision, const char* what) {
  char fmt[16];
  std::snprintf(fmt, sizeof fmt, "%%%d.%df ", width, precision);
  for (std::size_t first = 0; first < values.size(); first += 7) {
    const std::size_t count = std::min<std::size_t>(7, values.size() - first);
    std::string expected;
    for (std::size_t i = first; i < first + count; ++i) {
      char field[400];
      std::snprintf(field, sizeof field, fmt, values[i]);
      expected += field;
    }
    std::vector<char> buffer(count * (qv::kFixedCRoom + 1));
    char* end = qv::FormatFixedFieldsC(buffer.data(), values.data() + first, count, width, precision);
    ASSERT_EQ(std::string(buffer.data(), end), expected) << fmt << " from " << values[first] << ", " << what;
  }
}

// A row of fields formatted at once reads as printf writes each field and
// its blank, whatever the values.
TEST(CNumbers, FieldsOfARowMatchPrintf) {
  const std::vector<double> values = RowValues(100000);
  for (auto [width, precision] : {std::pair{9, 2}, std::pair{13, 4}, std::pair{0, 0}})
    ExpectRowsAsPrintf(values, width, precision, "to nearest");
}

// In any rounding mode a row of fields reads as its values formatted one by
// one: the fields taken two at a time must not round a value just under a
// field's limit past it, into a digit that is no digit.
TEST(CNumbers, FieldsOfARowAreTheirValuesOneByOneInEveryRoundingMode) {
  const std::vector<double> values = RowValues(20000);
  const std::pair<int, const char*> modes[] = {
      {FE_UPWARD, "upward"}, {FE_DOWNWARD, "downward"}, {FE_TOWARDZERO, "toward zero"}, {FE_TONEAREST, "to nearest"}};
  for (const auto& [mode, name] : modes) {
    ASSERT_EQ(std::fesetround(mode), 0);
    std::string alone;
    for (const double v : values) {
      char field[qv::kFixedCRoom + 1];
      alone.append(field, qv::FormatFixedFieldsC(field, &v, 1, 9, 2));
    }
    std::vector<char> row(values.size() * (qv::kFixedCRoom + 1));
    const std::string together(row.data(), qv::FormatFixedFieldsC(row.data(), values.data(), values.size(), 9, 2));
    std::fesetround(FE_TONEAREST);
    const auto at = static_cast<std::size_t>(std::mismatch(together.begin(), together.end(), alone.begin()).first -
                                             together.begin());
    ASSERT_EQ(together.size(), alone.size()) << name;
    ASSERT_EQ(at, together.size()) << name << ": " << together.substr(at - std::min<std::size_t>(at, 20), 40)
                                   << " for " << alone.substr(at - std::min<std::size_t>(at, 20), 40);
  }
}

}  // namespace
