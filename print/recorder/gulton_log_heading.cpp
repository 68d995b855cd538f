// The log heading on the chart recorder: the heading form's rules, logo and
// texts at their recorder dots, drawn into a 1213 x 1693 form that goes out
// turned, one form column a raster line.
#include <QImage>
#include <cctype>

#include "core/globals.h"
#include "header/header_info.h"
#include "platform/text/codepage.h"
#include "print/page/dib.h"
#include "print/page/heading.h"
#include "print/recorder/chart_text.h"
#include "print/recorder/gulton.h"
#include "print/recorder/gulton_hold.h"
#include "print/recorder/text_blocks.h"

namespace {

constexpr int kFont = 30;

// Capitals of a text, as Windows makes them of the Western letters: a to z and
// the accented small letters of Latin-1 (with the five the Western code page
// adds); every other character (a Japanese one) stays as it is.
std::string Capitals(const std::string& text) {
  std::u16string characters = qv::Utf16Of(text);
  for (char16_t& c : characters) {
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
      c = static_cast<char16_t>(c - 0x20);
    else if (c == 0x0161 || c == 0x0153 || c == 0x017E)
      c = static_cast<char16_t>(c - 1);
    else if (c == 0xFF)
      c = 0x0178;
  }
  return qv::Utf8Of(characters);
}

// The glyphs the heading centres a text by, as a Windows heading counted the
// bytes of its text: one for a character of the Western code page, its bytes
// in the Japanese one for a Japanese character (two for a full-width one,
// one for a half-width katakana), two for any other (a wide one).
int HeadingGlyphs(const std::string& text) {
  const std::u16string characters = qv::Utf16Of(text);
  int count = 0;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    std::size_t n = 1;
    if (characters[i] >= 0xD800 && characters[i] <= 0xDBFF && i + 1 < characters.size()) n = 2;
    const std::u16string_view c = std::u16string_view(characters).substr(i, n);
    i += n - 1;
    if (qv::UnstorableCharactersIn(c, qv::kCodePageWestern).empty())
      count += 1;
    else if (qv::UnstorableCharactersIn(c, qv::kCodePageJapanese).empty())
      count += static_cast<int>(qv::EncodeFileTextIn(c, qv::kCodePageJapanese).size());
    else
      count += 2;
  }
  return count;
}

// The logo stretched over its box; a pixel nearer black than white is a dot.
void DrawLogo(qv::MonoRaster& form, const std::string& programFolder) {
  using namespace qv::print;
  CDib dib;
  if (!AttachLogoBitmap(dib, programFolder)) return;
  const QImage logo =
      dib.Image()
          .scaled(kRecorderLogoWidth, kRecorderLogoHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation)
          .convertToFormat(QImage::Format_RGB32);
  dib.Release();
  for (int y = 0; y < logo.height(); ++y)
    for (int x = 0; x < logo.width(); ++x)
      if (qGray(logo.pixel(x, y)) < 128) form.SetInk(kRecorderLogoX + x, kRecorderLogoY + y);
}

}  // namespace

namespace qv {

MonoRaster LogHeadingForm(const HeaderInfo* header, const std::string& programFolder) {
  using namespace qv::print;
  MonoRaster form(kRecorderHeadingWidth, kRecorderHeadingHeight);
  // The thin rules with the 1-dot pen, which leaves a line's end dot out.
  for (const HeadingRule& r : HeadingRules())
    if (r.onRecorder && !r.thick) form.FillRect(r.x0, r.y0, r.x1 - (r.x1 > r.x0), r.y1 - (r.y1 > r.y0));
  DrawLogo(form, programFolder);
  for (const HeadingRule& r : HeadingRules())
    if (r.onRecorder && r.thick) {
      const int frame[][2] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}, {r.x0, r.y0}};
      StrokePolyline(form, frame, 5, 4);
    }
  if (header == nullptr) return form;
  for (const HeadingText& t : HeadingTexts()) {
    // The log name in capitals: a copy, the header record stays as it is.
    const std::string text = t.capitals ? Capitals(t.Text(*header)) : t.Text(*header);
    const int x = t.recX1 >= 0 ? CGulton::CenterGlyphs(t.recX, t.recX1, HeadingGlyphs(text)) : t.recX;
    DrawChartText(form, x, t.recY, text, kFont);
  }
  return form;
}

}  // namespace qv

void CGulton::PrintLogHeading(const HeaderInfo* header) {
  // Drawn before the recorder is locked: a missing logo shows its message.
  SendHeadingForm(qv::LogHeadingForm(header, g_strProgramFolder));
}
