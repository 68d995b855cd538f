#include "strings.h"

#include <algorithm>
#include <atomic>

#include "cnum.h"
#include "codepage.h"

namespace qv {
namespace {
struct Entry {
  unsigned id;
  const char* text;
};
#define QV_STRING(id, text) {id, text},
const Entry kTable[] = {
#include "string_table.inc"
    {0, nullptr}};
#undef QV_STRING

std::atomic<StringTranslator> g_translator{nullptr};

const Entry* Find(unsigned id) {
  for (const Entry* e = kTable; e->text; ++e)
    if (e->id == id) return e;
  return nullptr;
}

// UTF-8 to UTF-16; false on a malformed sequence.
bool DecodeUtf8(std::string_view in, std::u16string* out) {
  for (std::size_t i = 0; i < in.size();) {
    const auto b = static_cast<unsigned char>(in[i]);
    const int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= in.size()) return false;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto t = static_cast<unsigned char>(in[i + static_cast<std::size_t>(k)]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      *out += static_cast<char16_t>(0xD800 + (c >> 10));
      *out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      *out += static_cast<char16_t>(c);
    }
  }
  return true;
}
}  // namespace

std::string LoadString(unsigned id) {
  const Entry* e = Find(id);
  if (!e) return std::string();
  if (StringTranslator translate = g_translator.load()) {
    std::string text = translate(id, e->text);
    if (!text.empty()) return text;
  }
  return e->text;
}

std::string LoadFileString(unsigned id) {
  const Entry* e = Find(id);
  return e ? e->text : std::string();
}

std::string LoadStoredString(unsigned id) {
  const std::string shown = LoadString(id);
  constexpr std::string_view mark(kTranslatedMark);
  if (shown.compare(0, mark.size(), mark) != 0) return LoadFileString(id);
  std::u16string text;
  if (!DecodeUtf8(std::string_view(shown).substr(mark.size()), &text) || !UnstorableCharacters(text).empty())
    return LoadFileString(id);
  return EncodeFileText(text);
}

std::string MarkFileNames(std::string text) {
  // ASCII reads the same either way: only a text beyond it needs the mark.
  const bool beyondAscii =
      std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (beyondAscii && text.rfind(kTranslatedMark, 0) != 0) text.insert(0, kTranslatedMark);
  return text;
}

std::string TextNaming(unsigned id, const std::string& name) {
  return MarkFileNames(FormatC(LoadString(id).c_str(), name.c_str()));
}

bool HasString(unsigned id) {
  return Find(id) != nullptr;
}

std::string ApplicationName() {
  return LoadString(3);
}

void SetStringTranslator(StringTranslator translator) {
  g_translator.store(translator);
}

}  // namespace qv
