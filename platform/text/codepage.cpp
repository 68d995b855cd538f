#include "codepage.h"

#include <iconv.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <unordered_map>
#include <vector>

#include "cp1252.h"

namespace qv {
namespace {

std::atomic<int> g_codePage{kCodePageWestern};

// A byte the code page has no character for travels as a lone low surrogate
// (no text a user types holds one), so it is written back as the same byte.
constexpr char16_t kEscapeBase = 0xDC00;
bool IsEscape(char16_t c) {
  return c >= 0xDC80 && c <= 0xDCFF;
}
bool IsHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// ---- code page 1252

// The byte of a character, or -1 when the code page has none.
int Western(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  // The five bytes the code page leaves undefined came in as themselves and
  // go back out as themselves.
  for (int i = 0x80; i < 0xA0; ++i)
    if (Cp1252ToUnicode(static_cast<unsigned char>(i)) == c) return i;
  return -1;
}

// ---- code page 932, from the C library's converter (built once)

class Japanese {
 public:
  static const Japanese& Get() {
    static const Japanese table;
    return table;
  }
  // The character of a single byte, 0 when it is none.
  char16_t Single(unsigned char b) const { return single_[b]; }
  bool Lead(unsigned char b) const { return lead_[b]; }
  // The character of a lead and a trail byte, 0 when it is none.
  char16_t Pair(unsigned char lead, unsigned char trail) const {
    return pairs_[static_cast<std::size_t>(lead) * 256 + trail];
  }
  // The one or two bytes of a character (a pair as lead << 8 | trail), or -1.
  int Bytes(char16_t c) const {
    if (c < 0x80) return c;
    const auto it = encode_.find(c);
    return it == encode_.end() ? -1 : it->second;
  }

 private:
  Japanese() : pairs_(256 * 256, 0) {
    const iconv_t decode = iconv_open("UTF-16LE", "CP932");
    if (decode == reinterpret_cast<iconv_t>(-1)) return;  // no converter: ASCII only
    const iconv_t encode = iconv_open("CP932", "UTF-16LE");
    for (int b = 0x80; b < 0x100; ++b) {
      const unsigned char in[1] = {static_cast<unsigned char>(b)};
      int result = Convert(decode, in, 1);
      if (result > 0) single_[b] = static_cast<char16_t>(result);
      if (result != kIncomplete) continue;
      lead_[b] = true;
      for (int t = 0x40; t < 0x100; ++t) {
        const unsigned char pair[2] = {static_cast<unsigned char>(b), static_cast<unsigned char>(t)};
        result = Convert(decode, pair, 2);
        if (result > 0) pairs_[static_cast<std::size_t>(b) * 256 + static_cast<std::size_t>(t)] = static_cast<char16_t>(result);
      }
    }
    // The bytes of each character come from the converter's own direction:
    // where two byte pairs give one character, it knows the one Windows writes.
    if (encode != reinterpret_cast<iconv_t>(-1)) {
      auto add = [&](char16_t c) {
        if (encode_.count(c)) return;
        const unsigned char in[2] = {static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>(c >> 8)};
        unsigned char out[4];
        char* src = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
        char* dst = reinterpret_cast<char*>(out);
        std::size_t left = 2, room = sizeof out;
        iconv(encode, nullptr, nullptr, nullptr, nullptr);
        if (iconv(encode, &src, &left, &dst, &room) == static_cast<std::size_t>(-1) || left != 0) return;
        const std::size_t n = sizeof out - room;
        if (n == 1) encode_[c] = out[0];
        if (n == 2) encode_[c] = out[0] << 8 | out[1];
      };
      for (int b = 0x80; b < 0x100; ++b)
        if (single_[b]) add(single_[b]);
      for (char16_t c : pairs_)
        if (c) add(c);
      iconv_close(encode);
    }
    iconv_close(decode);
  }

  static constexpr int kIncomplete = -2;
  // The one character of IN (a UTF-16 unit), kIncomplete when IN is the
  // start of a longer sequence, -1 when it is no character.
  static int Convert(iconv_t cd, const unsigned char* in, std::size_t size) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
    unsigned char out[8];
    char* dst = reinterpret_cast<char*>(out);
    std::size_t left = size, room = sizeof out;
    if (iconv(cd, &src, &left, &dst, &room) == static_cast<std::size_t>(-1))
      return errno == EINVAL ? kIncomplete : -1;
    if (left != 0 || sizeof out - room != 2) return -1;  // not exactly one UTF-16 unit
    const char16_t c = static_cast<char16_t>(out[0] | out[1] << 8);
    return c == 0 || IsLowSurrogate(c) || IsHighSurrogate(c) ? -1 : c;
  }

  std::array<char16_t, 256> single_{};
  std::array<bool, 256> lead_{};
  std::vector<char16_t> pairs_;
  std::unordered_map<char16_t, int> encode_;
};

}  // namespace

void SetFileCodePage(int codePage) {
  g_codePage.store(codePage == kCodePageJapanese ? kCodePageJapanese : kCodePageWestern);
}

int FileCodePage() {
  return g_codePage.load();
}

int MarkedCodePage(int mark) {
  if (mark == 0) return FileCodePage();
  return mark == kCodePageJapanese || mark == kCodePageUtf8 ? mark : kCodePageWestern;
}

namespace {

// Whether BYTES, beyond ASCII, are UTF-8 characters alone.
bool WholeUtf8(std::string_view bytes) {
  for (char16_t c : Utf16Of(bytes))
    if (IsEscape(c)) return false;
  return true;
}

}  // namespace

int UnmarkedCodePage(std::string_view bytes) {
  return !IsAscii(bytes) && WholeUtf8(bytes) ? kCodePageUtf8 : FileCodePage();
}

namespace {

int Known(int codePage) {
  return codePage == kCodePageJapanese || codePage == kCodePageUtf8 ? codePage : kCodePageWestern;
}

std::u16string DecodeIn(std::string_view bytes, int codePage) {
  if (codePage == kCodePageUtf8) return Utf16Of(bytes);
  std::u16string out;
  out.reserve(bytes.size());
  if (codePage != kCodePageJapanese) {
    for (char c : bytes) out += Cp1252ToUnicode(static_cast<unsigned char>(c));
    return out;
  }
  const Japanese& j = Japanese::Get();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
    } else if (const char16_t c = j.Single(b)) {
      out += c;
    } else if (const char16_t p = j.Lead(b) && i + 1 < bytes.size() ? j.Pair(b, static_cast<unsigned char>(bytes[i + 1])) : 0) {
      out += p;
      ++i;
    } else {
      out += static_cast<char16_t>(kEscapeBase + b);
    }
  }
  return out;
}

// Whether C (one UTF-16 unit, or a pair) can be written in CODEPAGE. A byte
// that is no part of a character (an escape) is written as itself, but only
// UTF-8 reads it back as that byte: in a code page it would come back as the
// letter the byte is there.
bool Holds(std::u16string_view c, int codePage) {
  if (codePage == kCodePageUtf8) return true;
  if (c.size() == 2) return false;  // beyond the code pages' plane
  if (IsEscape(c[0])) return false;
  return codePage == kCodePageJapanese ? Japanese::Get().Bytes(c[0]) >= 0 : Western(c[0]) >= 0;
}

}  // namespace

std::u16string DecodeFileText(std::string_view bytes) {
  return DecodeIn(bytes, FileCodePage());
}

std::u16string DecodeFileTextIn(std::string_view bytes, int codePage) {
  return DecodeIn(bytes, Known(codePage));
}

std::string EncodeFileTextIn(std::u16string_view text, int codePage) {
  codePage = Known(codePage);
  if (codePage == kCodePageUtf8) return Utf8Of(text);
  std::string out;
  out.reserve(text.size());
  if (codePage != kCodePageJapanese) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        out += '?';  // beyond the code page's plane: one character, one '?'
        ++i;
        continue;
      }
      // A lone escape is the byte it stands for.
      const int b = IsEscape(c) ? c - kEscapeBase : Western(c);
      out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
  }
  const Japanese& j = Japanese::Get();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      out += '?';  // beyond the code page's plane
      ++i;
      continue;
    }
    if (IsEscape(c)) {
      out += static_cast<char>(c - kEscapeBase);
      continue;
    }
    const int b = j.Bytes(c);
    if (b < 0) {
      out += '?';
    } else if (b > 0xFF) {
      out += static_cast<char>(b >> 8);
      out += static_cast<char>(b & 0xFF);
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

std::string EncodeFileText(std::u16string_view text) {
  return EncodeFileTextIn(text, FileCodePage());
}

std::u16string UnstorableCharactersIn(std::u16string_view text, int codePage) {
  codePage = Known(codePage);
  std::u16string missing;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::u16string_view c = text.substr(i, 1);
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) c = text.substr(i++, 2);
    if (!Holds(c, codePage) && missing.find(c) == std::u16string::npos) missing += c;
  }
  return missing;
}

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string TextFromCodePage(std::string_view bytes, int codePage) {
  codePage = Known(codePage);
  if (codePage == kCodePageUtf8 || IsAscii(bytes)) return std::string(bytes);
  return Utf8Of(DecodeIn(bytes, codePage));
}

std::string TextToCodePage(std::string_view text, int codePage) {
  codePage = Known(codePage);
  if (codePage == kCodePageUtf8 || IsAscii(text)) return std::string(text);
  return EncodeFileTextIn(Utf16Of(text), codePage);
}

std::string UnholdableCharacters(std::string_view text, int codePage) {
  if (Known(codePage) == kCodePageUtf8 || IsAscii(text)) return {};
  return Utf8Of(UnstorableCharactersIn(Utf16Of(text), codePage));
}

int CodePageToHold(std::string_view text, int codePage) {
  codePage = Known(codePage);
  if (codePage == kCodePageUtf8 || IsAscii(text)) return codePage;
  const std::u16string characters = Utf16Of(text);
  for (std::size_t i = 0; i < characters.size(); ++i) {
    std::u16string_view c = std::u16string_view(characters).substr(i, 1);
    if (IsHighSurrogate(characters[i]) && i + 1 < characters.size() && IsLowSurrogate(characters[i + 1]))
      c = std::u16string_view(characters).substr(i++, 2);
    if (!Holds(c, codePage)) return kCodePageUtf8;
  }
  return codePage;
}

namespace {
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
}  // namespace

PlainText ReadPlainText(std::string_view bytes) {
  if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark)
    return {std::string(bytes.substr(kUtf8Mark.size())), kCodePageUtf8};
  const int codePage = UnmarkedCodePage(bytes);
  return {TextFromCodePage(bytes, codePage), codePage};
}

std::string PlainTextBytes(std::string_view text, int codePage) {
  if (IsAscii(text)) return std::string(text);  // the same in every code page, with no mark
  const int written = CodePageToHold(text, codePage);
  if (written != kCodePageUtf8) return TextToCodePage(text, written);
  std::string out(kUtf8Mark);
  out += text;
  return out;
}

namespace {
// A byte without a character, or a control character (the bytes the Western
// code page leaves undefined come in as such): no letter of a name.
bool NoLetter(char16_t c) {
  return IsEscape(c) || c < 0x20 || (c >= 0x7F && c < 0xA0);
}
}  // namespace

bool AllCharacters(std::string_view text) {
  for (char16_t c : Utf16Of(text))
    if (NoLetter(c)) return false;
  return true;
}

std::string ShownWithReplacements(std::string_view text) {
  std::u16string characters = Utf16Of(text);
  for (char16_t& c : characters)
    if (NoLetter(c)) c = u'\uFFFD';
  return Utf8Of(characters);
}

std::u16string Utf16Of(std::string_view name) {
  std::u16string out;
  out.reserve(name.size());
  const auto at = [&name](std::size_t k) { return static_cast<unsigned char>(name[k]); };
  for (std::size_t i = 0; i < name.size();) {
    const unsigned char b = at(i);
    // The length and the smallest code point of a sequence led by b (no
    // overlong forms, no surrogates, nothing above U+10FFFF).
    const std::size_t n = b < 0x80                 ? 1
                          : b >= 0xC2 && b <= 0xDF ? 2
                          : b >= 0xE0 && b <= 0xEF ? 3
                          : b >= 0xF0 && b <= 0xF4 ? 4
                                                   : 0;
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
    bool whole = n != 0 && i + n <= name.size();
    for (std::size_t k = 1; whole && k < n; ++k) {
      whole = (at(i + k) & 0xC0) == 0x80;
      c = c << 6 | (at(i + k) & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!whole || c < kSmallest[n] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
      out += static_cast<char16_t>(kEscapeBase + b);
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += n;
  }
  return out;
}

std::string Utf8Of(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (IsEscape(text[i])) {
      out += static_cast<char>(c - kEscapeBase);
      continue;
    }
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i])) {
      c = 0xFFFD;  // half a pair is no character
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace qv
