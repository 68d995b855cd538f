/*
 * Looks up texts by id in a table built from string_table.inc, ending in a null-text entry;
 * LoadString passes a found text through the installed translator and keeps the table's own when
 * that returns empty, while LoadFileString never consults it.
 */
#include "strings.h"

#include <atomic>

#include "cnum.h"

namespace qv {
namespace {
struct Entry {
  unsigned id;
  const char* text;
};
// Turns each QV_STRING line of the included file into an Entry.
#define QV_STRING(id, text) {id, text},
const Entry kTable[] = {
#include "string_table.inc"
    {0, nullptr}};
#undef QV_STRING

// Atomic, so a translator may be swapped while other threads load texts.
std::atomic<StringTranslator> g_translator{nullptr};

const Entry* Find(unsigned id) {
  // A linear scan that stops at the null-text entry; with duplicate ids the first one wins.
  for (const Entry* e = kTable; e->text; ++e)
    if (e->id == id) return e;
  return nullptr;
}

}  // namespace

std::string LoadString(unsigned id) {
  const Entry* e = Find(id);
  if (!e) return std::string();
  if (StringTranslator translate = g_translator.load()) {
    std::string text = translate(id, e->text);
    // An empty result means no translation, so the table text is returned.
    if (!text.empty()) return text;
  }
  return e->text;
}

std::string LoadFileString(unsigned id) {
  const Entry* e = Find(id);
  return e ? e->text : std::string();
}

std::string LoadStoredString(unsigned id) {
  return LoadString(id);
}

std::string MarkFileNames(std::string text) {
  return text;
}

std::string TextNaming(unsigned id, const std::string& name) {
  return FormatC(LoadString(id).c_str(), name.c_str());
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
