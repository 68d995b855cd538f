#include "print/page/pdf_text.h"

#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QString>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>

namespace qv::print {
namespace {

using CodeMap = std::map<unsigned, std::u16string>;

bool IsRadical(char16_t c) {
  return c >= 0x2E80 && c <= 0x2FDF;  // CJK radicals supplement and Kangxi radicals
}

// The first ideograph of each glyph of the font of FAMILY.
class IdeographGlyphs {
 public:
  explicit IdeographGlyphs(const QString& family) : font_(QRawFont::fromFont(QFont(family))) {
    if (!font_.isValid()) return;
    // Unified ideographs first, then extension A, then the compatibility
    // ideographs code page 932 holds a few of.
    for (auto [first, last] : {std::pair{0x4E00, 0x9FFF}, std::pair{0x3400, 0x4DBF}, std::pair{0xF900, 0xFAFF}}) {
      QString all;
      for (int c = first; c <= last; ++c) all += QChar(c);
      const QList<quint32> glyphs = font_.glyphIndexesForString(all);
      for (int i = 0; i < glyphs.size() && i < all.size(); ++i)
        if (glyphs[i] != 0) first_.emplace(glyphs[i], all.at(i).unicode());
    }
  }
  char16_t Of(char16_t radical) const {
    if (!font_.isValid()) return radical;
    const QList<quint32> glyph = font_.glyphIndexesForString(QString(QChar(radical)));
    const auto it = glyph.isEmpty() ? first_.end() : first_.find(glyph[0]);
    return it == first_.end() ? radical : it->second;
  }

 private:
  QRawFont font_;
  std::map<quint32, char16_t> first_;
};

// ---- the CMap's tokens: <hex>, [, ] and words

struct Token {
  enum Kind { kHex, kOpen, kClose, kWord } kind;
  std::string text;  // the hex digits, or the word
};

std::vector<Token> Tokens(const std::string& s) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '<' && (i + 1 >= s.size() || s[i + 1] != '<')) {
      const std::size_t end = s.find('>', i);
      if (end == std::string::npos) return {};
      std::string hex;
      for (std::size_t k = i + 1; k < end; ++k)
        if (!std::isspace(static_cast<unsigned char>(s[k]))) hex += s[k];
      out.push_back({Token::kHex, hex});
      i = end + 1;
    } else if (c == '[' || c == ']') {
      out.push_back({c == '[' ? Token::kOpen : Token::kClose, {}});
      ++i;
    } else {
      std::size_t end = i + 1;
      while (end < s.size() && !std::isspace(static_cast<unsigned char>(s[end])) && s[end] != '<' && s[end] != '[' &&
             s[end] != ']')
        ++end;
      out.push_back({Token::kWord, s.substr(i, end - i)});
      i = end;
    }
  }
  return out;
}

std::optional<unsigned> Code(const Token& t) {
  if (t.kind != Token::kHex || t.text.empty() || t.text.size() > 8) return std::nullopt;
  unsigned v = 0;
  for (char c : t.text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    v = v * 16 +
        static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10));
  }
  return v;
}

// UTF-16 units of a destination string (big-endian hex, four digits a unit).
std::optional<std::u16string> Units(const Token& t) {
  if (t.kind != Token::kHex || t.text.empty() || t.text.size() % 4 != 0) return std::nullopt;
  std::u16string out;
  for (std::size_t i = 0; i < t.text.size(); i += 4) {
    const auto unit = Code(Token{Token::kHex, t.text.substr(i, 4)});
    if (!unit) return std::nullopt;
    out += static_cast<char16_t>(*unit);
  }
  return out;
}

// The last code of the two-byte code space the mended map is written with
// (Qt writes its glyph codes so).
constexpr unsigned kLastCode = 0xFFFF;

// The glyph-to-text map of a CMap's bfchar and bfrange blocks; none when a
// block is not understood or holds a code beyond the two-byte code space.
std::optional<CodeMap> ReadMap(const std::string& cmap) {
  const std::vector<Token> t = Tokens(cmap);
  CodeMap map;
  std::size_t i = 0;
  auto word = [&](std::size_t k, const char* w) { return k < t.size() && t[k].kind == Token::kWord && t[k].text == w; };
  while (i < t.size()) {
    if (word(i, "beginbfchar")) {
      ++i;
      while (i < t.size() && !word(i, "endbfchar")) {
        if (i + 1 >= t.size()) return std::nullopt;
        const auto code = Code(t[i]);
        const auto text = Units(t[i + 1]);
        if (!code || !text || *code > kLastCode) return std::nullopt;
        map[*code] = *text;
        i += 2;
      }
    } else if (word(i, "beginbfrange")) {
      ++i;
      while (i < t.size() && !word(i, "endbfrange")) {
        if (i + 2 >= t.size()) return std::nullopt;
        const auto lo = Code(t[i]);
        const auto hi = Code(t[i + 1]);
        if (!lo || !hi || *hi < *lo || *hi > kLastCode) return std::nullopt;
        // Counted, not compared with the range's end: the file is read back
        // from the disk, and an end at the largest code must end the loop too.
        const unsigned count = *hi - *lo + 1;
        if (t[i + 2].kind == Token::kOpen) {
          std::size_t k = i + 3;
          for (unsigned n = 0; n < count; ++n, ++k) {
            const auto text = k < t.size() ? Units(t[k]) : std::nullopt;
            if (!text) return std::nullopt;
            map[*lo + n] = *text;
          }
          if (k >= t.size() || t[k].kind != Token::kClose) return std::nullopt;
          i = k + 1;
        } else {
          auto text = Units(t[i + 2]);
          if (!text) return std::nullopt;
          // Each further code takes the next value of the last unit.
          for (unsigned n = 0; n < count; ++n, ++text->back()) map[*lo + n] = *text;
          i += 3;
        }
      }
    }
    ++i;
  }
  return map;
}

std::string Hex(unsigned v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

std::string WriteMap(const CodeMap& map) {
  std::string s =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // A block holds at most 100 entries.
  auto it = map.begin();
  while (it != map.end()) {
    const std::size_t n = std::min<std::size_t>(100, static_cast<std::size_t>(std::distance(it, map.end())));
    s += std::to_string(n) + " beginbfchar\n";
    for (std::size_t k = 0; k < n; ++k, ++it) {
      s += "<" + Hex(it->first, 4) + "> <";
      for (char16_t u : it->second) s += Hex(u, 4);
      s += ">\n";
    }
    s += "endbfchar\n";
  }
  s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return s;
}

// ---- the file: cross-reference table, objects, trailer

std::optional<long long> Number(const std::string& s, std::size_t at) {
  if (at >= s.size() || !std::isdigit(static_cast<unsigned char>(s[at]))) return std::nullopt;
  long long v = 0;
  for (; at < s.size() && std::isdigit(static_cast<unsigned char>(s[at])); ++at) {
    v = v * 10 + (s[at] - '0');
    if (v > (1LL << 40)) return std::nullopt;
  }
  return v;
}

std::size_t SkipSpace(const std::string& s, std::size_t at) {
  while (at < s.size() && std::isspace(static_cast<unsigned char>(s[at]))) ++at;
  return at;
}

// An object reference "N G R" at AT (after blanks): N, and where it ends.
std::optional<std::pair<long long, std::size_t>> Reference(const std::string& s, std::size_t at) {
  at = SkipSpace(s, at);
  const auto number = Number(s, at);
  if (!number) return std::nullopt;
  while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
  const std::size_t generation = SkipSpace(s, at);
  if (!Number(s, generation)) return std::nullopt;
  at = generation;
  while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) ++at;
  at = SkipSpace(s, at);
  if (at >= s.size() || s[at] != 'R') return std::nullopt;
  return std::pair{*number, at + 1};
}

// The name after KEY in TEXT ("/BaseFont /Name"), empty when there is none.
std::string NameAfter(const std::string& text, const std::string& key) {
  const std::size_t found = text.find(key);
  if (found == std::string::npos) return {};
  std::size_t at = SkipSpace(text, found + key.size());
  if (at >= text.size() || text[at] != '/') return {};
  const std::size_t begin = ++at;
  while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])) &&
         std::string_view("/<>[]()").find(text[at]) == std::string_view::npos)
    ++at;
  return text.substr(begin, at - begin);
}

// Offsets of the objects in the table at OFFSET ("xref", then subsections
// of "first count" with 20-byte entries).
std::optional<std::map<long long, long long>> Objects(const std::string& pdf, long long offset) {
  std::map<long long, long long> objects;
  std::istringstream in(pdf.substr(static_cast<std::size_t>(offset)));
  std::string word;
  if (!(in >> word) || word != "xref") return std::nullopt;
  long long first = 0, count = 0;
  while (in >> first >> count) {
    if (count < 0 || count > 10000000) return std::nullopt;
    for (long long k = 0; k < count; ++k) {
      long long at = 0;
      int generation = 0;
      std::string kind;
      if (!(in >> at >> generation >> kind)) return std::nullopt;
      if (kind == "n") objects[first + k] = at;
    }
  }
  return objects;
}

struct Stream {
  std::string dictionary;
  std::string data;
};

// Object NUMBER at OFFSET when it is a stream with a direct length and no filter.
std::optional<Stream> PlainStream(const std::string& pdf, long long number, long long offset) {
  const std::string head = std::to_string(number) + " 0 obj";
  if (offset < 0 || static_cast<std::size_t>(offset) >= pdf.size() ||
      pdf.compare(static_cast<std::size_t>(offset), head.size(), head) != 0)
    return std::nullopt;
  const std::size_t open = pdf.find("<<", static_cast<std::size_t>(offset));
  const std::size_t close = open == std::string::npos ? open : pdf.find(">>", open);
  if (close == std::string::npos) return std::nullopt;
  Stream s;
  s.dictionary = pdf.substr(open + 2, close - open - 2);
  if (s.dictionary.find("/Filter") != std::string::npos) return std::nullopt;
  // A direct length: a number that is no reference.
  const std::size_t key = s.dictionary.find("/Length");
  if (key == std::string::npos) return std::nullopt;
  const std::size_t value = SkipSpace(s.dictionary, key + 7);
  const auto length = Number(s.dictionary, value);
  if (!length || Reference(s.dictionary, value)) return std::nullopt;
  std::size_t data = pdf.find("stream", close);
  if (data == std::string::npos) return std::nullopt;
  data += 6;
  if (data < pdf.size() && pdf[data] == '\r') ++data;
  if (data < pdf.size() && pdf[data] == '\n') ++data;
  if (data + static_cast<std::size_t>(*length) > pdf.size()) return std::nullopt;
  s.data = pdf.substr(data, static_cast<std::size_t>(*length));
  return s;
}

}  // namespace

char16_t InstalledIdeographOfRadical(const std::string& font, char16_t radical) {
  // "NotoSansCJKjp-Bold" is the family "Noto Sans CJK JP": the name without
  // its style, blanks and case.
  std::string name = font.substr(font.find('+') == 6 ? 7 : 0);
  name = name.substr(0, name.find('-'));
  const QString key = QString::fromStdString(name).toLower();
  static std::mutex mutex;
  static std::map<QString, std::unique_ptr<IdeographGlyphs>> fonts;
  std::lock_guard<std::mutex> lock(mutex);
  auto& glyphs = fonts[key];
  if (!glyphs) {
    QString family;
    for (const QString& f : QFontDatabase::families())
      if (QString(f).remove(QLatin1Char(' ')).toLower() == key) family = f;
    if (family.isEmpty()) return radical;
    glyphs = std::make_unique<IdeographGlyphs>(family);
  }
  return glyphs->Of(radical);
}

std::string MendedToUnicodeMap(const std::string& cmap, const std::function<char16_t(char16_t)>& ideograph) {
  auto map = ReadMap(cmap);
  if (!map) return {};
  bool changed = false;
  for (auto& [code, text] : *map) {
    if (text.size() != 1) continue;
    // Qt draws a tab with the blank's glyph.
    const char16_t drawn = text[0] == u'\t' ? u' ' : IsRadical(text[0]) ? ideograph(text[0]) : text[0];
    if (drawn == text[0]) continue;
    text[0] = drawn;
    changed = true;
  }
  return changed ? WriteMap(*map) : std::string();
}

std::string PdfTextUpdate(const std::string& pdf, const IdeographOfRadical& ideograph) {
  const std::size_t startxref = pdf.rfind("startxref");
  const std::size_t trailer = pdf.rfind("trailer", startxref);
  if (startxref == std::string::npos || trailer == std::string::npos) return {};
  std::size_t at = startxref + 9;
  while (at < pdf.size() && std::isspace(static_cast<unsigned char>(pdf[at]))) ++at;
  const auto table = Number(pdf, at);
  if (!table || *table >= static_cast<long long>(pdf.size())) return {};
  const auto objects = Objects(pdf, *table);
  if (!objects) return {};
  // The trailer's dictionary, carried into the update's trailer.
  const std::size_t open = pdf.find("<<", trailer);
  const std::size_t close =
      open == std::string::npos || open > startxref ? std::string::npos : pdf.rfind(">>", startxref);
  if (close == std::string::npos || close < open) return {};
  std::string dictionary = pdf.substr(open + 2, close - open - 2);
  if (dictionary.find("/Prev") != std::string::npos) return {};  // an update already: leave it

  // Each map with the base font of the font that names it.
  std::map<long long, std::string> maps;
  const std::string key = "/ToUnicode";
  for (std::size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + key.size())) {
    const auto map = Reference(pdf, at + key.size());
    if (!map) continue;
    const std::size_t object = pdf.rfind(" obj", at);
    const std::size_t from = object == std::string::npos ? 0 : object;
    maps[map->first] = NameAfter(pdf.substr(from, at - from), "/BaseFont");
  }

  std::string update = pdf.empty() || pdf.back() == '\n' ? "" : "\n";
  std::map<long long, long long> written;
  for (const auto& [number, baseFont] : maps) {
    const auto found = objects->find(number);
    if (found == objects->end()) continue;
    const auto stream = PlainStream(pdf, number, found->second);
    if (!stream) continue;
    const std::string mended =
        MendedToUnicodeMap(stream->data, [&, font = baseFont](char16_t radical) { return ideograph(font, radical); });
    if (mended.empty()) continue;
    written[number] = static_cast<long long>(pdf.size() + update.size());
    update += std::to_string(number) + " 0 obj\n<< /Length " + std::to_string(mended.size()) + " >>\nstream\n" +
              mended + "\nendstream\nendobj\n";
  }
  if (written.empty()) return {};
  const long long xref = static_cast<long long>(pdf.size() + update.size());
  update += "xref\n";
  for (const auto& [number, offset] : written) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", offset);
    update += std::to_string(number) + " 1\n" + entry;
  }
  update += "trailer\n<<" + dictionary + "/Prev " + std::to_string(*table) + "\n>>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
  return update;
}

bool MendPdfText(const std::string& path) {
  std::string pdf;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    if (!in && !in.eof()) return false;
    pdf = all.str();
  }
  const std::string update = PdfTextUpdate(pdf, InstalledIdeographOfRadical);
  if (update.empty()) return true;
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(update.data(), static_cast<std::streamsize>(update.size()));
  out.close();
  if (out) return true;
  // A part of the update would end the file with no valid trailer.
  std::error_code ignored;
  std::filesystem::resize_file(path, pdf.size(), ignored);
  return false;
}

}  // namespace qv::print
