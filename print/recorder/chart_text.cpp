#include "chart_text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>

#include "platform/text/codepage.h"
#include "platform/trace/trace.h"

namespace qv {
namespace {

constexpr const char* kDebianPath = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// The file and face index fontconfig gives FAMILY, only when it is that
// family itself (a substitute has other widths); empty when there is none.
std::pair<std::string, int> FontconfigFace(const char* family) {
  std::pair<std::string, int> found{"", 0};
  if (!FcInit()) return found;
  const std::string name = std::string(family) + ":style=Regular";
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
  if (!pattern) return found;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* matched = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        std::string(reinterpret_cast<const char*>(matched)) == family) {
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      found = {reinterpret_cast<const char*>(file), index};
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return found;
}

// The Japanese face the chart draws the characters with
// that "Arial" lacks: Noto Sans CJK JP (fonts-noto-cjk).
constexpr const char* kJapaneseDebianPath = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr const char* kJapaneseFamily = "Noto Sans CJK JP";

std::pair<std::string, int> JapaneseFace() {
  struct stat st {};
  if (::stat(kJapaneseDebianPath, &st) == 0) return {kJapaneseDebianPath, 0};  // its first face is JP
  return FontconfigFace(kJapaneseFamily);
}

// A character the chart may draw: no control character and no byte that is
// no part of a character (those come as lone surrogates).
bool Drawable(char32_t c) {
  return c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && !(c >= 0xD800 && c <= 0xDFFF);
}

// The faces of the process; FreeType objects are not shared between
// threads, so every use holds the lock. The cell is "Arial"'s; the Japanese
// face, loaded the first time a Japanese text needs it, is set to the same
// em and shares the baseline.
struct Face {
  std::mutex mutex;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FT_Face japanese = nullptr;
  bool japaneseTried = false;
  int cellUnits = 0;  // Windows ascent + descent in font units
  int ascentUnits = 0;
  int sizedFor = -1;  // the cell height the faces are set to
  long em = 0;        // 26.6, for that cell

  Face() {
    const std::string path = ChartFontPath();
    if (path.empty()) {
      Trace("chart text: Liberation Sans not found; the recorder draws no text\n");
      return;
    }
    if (FT_Init_FreeType(&library) != 0) return;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
      Trace("chart text: cannot load %s\n", path.c_str());
      face = nullptr;
      return;
    }
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
      ascentUnits = os2->usWinAscent;
      cellUnits = os2->usWinAscent + os2->usWinDescent;
    } else {
      ascentUnits = face->ascender;
      cellUnits = face->ascender - face->descender;
    }
  }
  ~Face() {
    if (japanese) FT_Done_Face(japanese);
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  FT_Face Japanese() {
    if (!japaneseTried && library) {
      japaneseTried = true;
      const auto [path, index] = JapaneseFace();
      if (path.empty() || FT_New_Face(library, path.c_str(), index, &japanese) != 0) {
        Trace("chart text: %s not found; Japanese characters print as '?'\n", kJapaneseFamily);
        japanese = nullptr;
      } else if (sizedFor > 0) {
        FT_Set_Char_Size(japanese, 0, em, 72, 72);
      }
    }
    return japanese;
  }
  bool SizeFor(int cellHeight) {
    if (!face || cellUnits <= 0 || cellHeight <= 0) return false;
    if (sizedFor == cellHeight) return true;
    // The em that makes the cell CELLHEIGHT dots, in 26.6.
    em = std::lround(64.0 * cellHeight * face->units_per_EM / cellUnits);
    if (FT_Set_Char_Size(face, 0, em, 72, 72) != 0) return false;
    if (japanese) FT_Set_Char_Size(japanese, 0, em, 72, 72);
    sizedFor = cellHeight;
    return true;
  }
  int Baseline(int cellHeight) const {
    return static_cast<int>(std::lround(static_cast<double>(cellHeight) * ascentUnits / cellUnits));
  }
  // Loads and renders the glyph of C: "Arial"'s, else the Japanese face's
  // (whatever the locale: a Japanese well name prints under any), else a
  // '?': a character the chart cannot draw never shows as another one.
  FT_GlyphSlot Render(char32_t c) {
    FT_Face from = face;
    FT_UInt index = Drawable(c) ? FT_Get_Char_Index(face, c) : 0;
    if (index == 0 && Drawable(c) && Japanese()) {
      from = japanese;
      index = FT_Get_Char_Index(japanese, c);
    }
    if (index == 0) {
      from = face;
      index = FT_Get_Char_Index(face, '?');
    }
    if (FT_Load_Glyph(from, index, FT_LOAD_RENDER) != 0) return nullptr;
    return from->glyph;
  }
};

Face& TheFace() {
  static Face f;
  return f;
}

// The characters of TEXT (the program's, UTF-8), a pair of surrogates as the
// one character it is.
std::u32string ChartCharacters(std::string_view text) {
  const std::u16string units = Utf16Of(text);
  std::u32string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
      out.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (units[++i] - 0xDC00));
    else
      out.push_back(c);
  }
  return out;
}

// Walks the glyphs of TEXT, calling DRAW with each rendered bitmap and its
// pen position; returns the advance in dots.
template <class Draw>
int WalkText(std::string_view text, int cellHeight, Draw&& draw) {
  const std::u32string characters = ChartCharacters(text);
  Face& f = TheFace();
  std::lock_guard lk(f.mutex);
  if (!f.SizeFor(cellHeight)) return 0;
  long pen = 0;  // 26.6
  for (char32_t c : characters) {
    const FT_GlyphSlot g = f.Render(c);
    if (!g) continue;
    draw(g, static_cast<int>(pen >> 6), f.Baseline(cellHeight));
    pen += g->advance.x;
  }
  return static_cast<int>((pen + 32) >> 6);
}

}  // namespace

std::string ChartFontPath() {
  struct stat st {};
  if (::stat(kDebianPath, &st) == 0) return kDebianPath;
  return FontconfigFace("Liberation Sans").first;
}

bool ChartJapaneseFontAvailable() {
  Face& f = TheFace();
  std::lock_guard lk(f.mutex);
  return f.Japanese() != nullptr;
}

bool ChartFontAvailable() {
  return TheFace().face != nullptr;
}

int DrawChartText(GreyImage& grey, int x, int y, std::string_view text, int cellHeight) {
  return WalkText(text, cellHeight, [&](FT_GlyphSlot g, int penX, int baseline) {
    const FT_Bitmap& b = g->bitmap;
    if (b.pixel_mode != FT_PIXEL_MODE_GRAY) return;
    const int left = x + penX + g->bitmap_left;
    const int top = y + baseline - g->bitmap_top;
    for (unsigned row = 0; row < b.rows; ++row)
      for (unsigned col = 0; col < b.width; ++col)
        grey.Add(left + static_cast<int>(col), top + static_cast<int>(row),
                 b.buffer[static_cast<int>(row) * b.pitch + static_cast<int>(col)]);
  });
}

int ChartTextBaseline(int cellHeight) {
  Face& f = TheFace();
  std::lock_guard lk(f.mutex);
  if (!f.SizeFor(cellHeight)) return cellHeight;
  return f.Baseline(cellHeight);
}

int ChartTextWidth(std::string_view text, int cellHeight) {
  return WalkText(text, cellHeight, [](FT_GlyphSlot, int, int) {});
}

int DrawChartText(MonoRaster& raster, int x, int y, std::string_view text, int cellHeight) {
  // The grey image covers the text's cell; what reaches outside it is cut,
  // as a bitmap cuts what is drawn beyond its edge.
  const int width = ChartTextWidth(text, cellHeight) + cellHeight;
  GreyImage grey(std::max(width, 1), std::max(cellHeight, 1));
  const int advance = DrawChartText(grey, 0, 0, text, cellHeight);
  PackGrey(grey, raster, x, y);
  return advance;
}

}  // namespace qv
