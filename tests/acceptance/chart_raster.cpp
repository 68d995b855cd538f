#include "tests/acceptance/chart_raster.h"

#include <algorithm>
#include <array>

#include "print/recorder/chart_text.h"

namespace qvtest {
namespace {

// A digit of the depth column: 16 dots by 32 lines, two bytes a line.
using Glyph = std::array<std::uint8_t, 64>;

std::uint8_t Mirrored(std::uint8_t b) {
  std::uint8_t out = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1 << i)) out = static_cast<std::uint8_t>(out | (0x80 >> i));
  return out;
}

// The digits as a chart carries them: the face's, drawn at the depth
// column's cell height, upright or turned about the cell's centre.
std::array<Glyph, 10> Digits(bool turned) {
  std::array<Glyph, 10> glyphs{};
  for (int d = 0; d < 10; ++d) {
    qv::MonoRaster cell(16, 32);
    const char text[2] = {static_cast<char>('0' + d), 0};
    qv::DrawChartText(cell, 0, 0, text, 35);
    for (int r = 0; r < 32; ++r)
      for (int b = 0; b < 2; ++b)
        glyphs[d][static_cast<std::size_t>(r) * 2 + static_cast<std::size_t>(b)] =
            turned ? Mirrored(cell.Row(31 - r)[1 - b]) : cell.Row(r)[b];
  }
  return glyphs;
}

// The depth column: four digit slots from this byte on (the units first on
// a turned chart, the thousands first on an upright one); the minus bar's byte.
struct Column {
  int first, minus;
};
constexpr Column kTurned{138, 148}, kUpright{69, 67};

}  // namespace

std::vector<RasterLine> CapturedLines(const std::string& path, int model) {
  return DecodeCapture(ReadBytes(path), model).lines;
}

std::vector<PaperNumber> ChartNumbers(const std::vector<RasterLine>& lines, bool turned) {
  static const std::array<Glyph, 10> upright = Digits(false), turnedDigits = Digits(true);
  const std::array<Glyph, 10>& digits = turned ? turnedDigits : upright;
  const Column column = turned ? kTurned : kUpright;
  const int n = static_cast<int>(lines.size());
  const auto sameColumn = [&](int a, int b) {
    const RasterLine& x = lines[static_cast<std::size_t>(a)];
    const RasterLine& z = lines[static_cast<std::size_t>(b)];
    return std::equal(x.begin() + column.first, x.begin() + column.first + 8, z.begin() + column.first);
  };
  // The four digits laid from line Y on, the glyph rows on consecutive
  // lines but for at most REPEATS lines that repeat the line before them
  // (the recorder prints one line in 340 twice); -1 when there are none, and
  // the line after the number's last row in *END.
  const auto readAt = [&](int y, int repeats, int* end) {
    int value = 0;
    for (int place = 0; place < 4; ++place) {
      // A digit is the one whose every row matches.
      int found = -1;
      for (int d = 0; d < 10 && found < 0; ++d) {
        int line = y, left = repeats;
        bool same = true;
        for (int r = 0; r < 32 && same; ++r) {
          if (line >= n) {
            same = false;
            break;
          }
          const int slot = turned ? 3 - place : place;
          const auto at = static_cast<std::size_t>(column.first + 2 * slot);
          const auto matches = [&](int l) {
            return lines[static_cast<std::size_t>(l)][at] == digits[d][static_cast<std::size_t>(r) * 2] &&
                   lines[static_cast<std::size_t>(l)][at + 1] == digits[d][static_cast<std::size_t>(r) * 2 + 1];
          };
          if (!matches(line) && r > 0 && left > 0 && line + 1 < n && sameColumn(line, line - 1) && matches(line + 1)) {
            --left;
            ++line;
          }
          same = matches(line);
          ++line;
        }
        if (same) {
          found = d;
          *end = std::max(*end, line);
        }
      }
      if (found < 0) return -1;
      value = value * 10 + found;
    }
    return value;
  };
  std::vector<PaperNumber> found;
  for (int y = 0; y + 32 <= n; ++y) {
    int end = y;
    int value = readAt(y, 0, &end);
    // A number with a repeated line in it, unless it reads whole a line on.
    if (value < 0 && (y + 33 > n || readAt(y + 1, 0, &end) < 0)) {
      end = y;
      value = readAt(y, 1, &end);
    }
    if (value < 0) continue;
    const int bar = std::min(y + 16, n - 1);
    const bool negative = lines[static_cast<std::size_t>(bar)][static_cast<std::size_t>(column.minus)] == 0xFF;
    found.push_back({y, negative ? -value : value});
    y = end - 1;
  }
  return found;
}

RasterRun LogLines(const DecodedCapture& paper) {
  // The runs of raster lines, in paper order.
  std::vector<RasterRun> runs;
  int at = 0;
  bool inRun = false;
  for (const CaptureToken& t : paper.tokens) {
    const bool raster = t.name == "raster";
    if (raster && !inRun) runs.push_back({at, 0});
    if (raster) ++runs.back().count, ++at;
    inRun = raster;
  }
  // The log's lines lie between the track header and its repetition at the
  // chart's end (a replay may put the log's trailer ahead of them).
  for (std::size_t i = 1; i + 1 < runs.size(); ++i)
    if (runs[i - 1].count == runs[i + 1].count) return runs[i];
  return {};
}

}  // namespace qvtest
