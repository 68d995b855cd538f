// Numbers as text in the C locale, whatever locale the user runs under: a
// decimal comma must never reach a file, and files written with a point must
// read back the same under a German or French desktop.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <ctime>
#include <string>

namespace qv {

// printf in the C locale.
std::string FormatC(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatC(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));
// strftime of T (local time) in the C locale: the dates files hold ("%d %b %y"
// and the like) read alike whatever locale wrote them.
std::string FormatFileDate(const char* fmt, std::time_t t);
// atoi in the C locale: leading blanks, sign, leading digits; 0 when there are
// none. Values beyond the int range are clamped rather than left undefined.
int AtoiC(const char* s);
// atol: the same with a long result.
long AtolC(const char* s);
// atof / strtod in the C locale; 0 for null or no number.
double AtofC(const char* s);
double StrtodC(const char* s, char** end);

// Appends VALUE as printf's "%WIDTH.PRECISIONf" would write it in the C
// locale (the same digits, rounding and padding, "-0.00" included), without
// going through printf: the rows of an export format millions of values.
// PRECISION is 0..6 and WIDTH at most 99; a non-finite value is written as
// printf writes it.
void AppendFixedC(std::string& out, double value, int width, int precision);
// The same into DST, which has room for kFixedCRoom bytes; returns the end of
// the field (no terminating zero; the bytes after it, up to kFixedCRoom, are
// scratch). Rows of fields are formatted into one buffer and appended at once.
inline constexpr std::size_t kFixedCRoom = 400;
char* FormatFixedC(char* dst, double value, int width, int precision);
// Each of the COUNT VALUES as FormatFixedC writes it, followed by one blank,
// into DST, which has room for COUNT * (kFixedCRoom + 1) bytes; returns the
// end of the last. The columns of a text table ("%9.2f " above all) come out
// several times faster than one field at a time.
char* FormatFixedFieldsC(char* dst, const double* values, std::size_t count, int width, int precision);

}  // namespace qv
