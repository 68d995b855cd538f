/*
 * Collects INI lines in memory and writes them to the target in one step on Commit. The Write*
 * helpers format key=value, blank and section lines and send each through WriteTextLine, which
 * abandons the file when a write fails. Once the file is abandoned, every later write and Commit
 * returns false, and the target is not replaced.
 */
#include "header/text_lines.h"

#include <cmath>

#include "platform/profile/profile.h"
#include "platform/text/cnum.h"
#include "platform/text/codepage.h"

bool TextLineFile::WriteString(std::string_view text) {
  if (aborted_) return false;
  text_ += text;
  return true;
}

void TextLineFile::Abort() {
  aborted_ = true;
  file_.Abandon();
}

bool TextLineFile::Commit() {
  if (aborted_) return false;
  qv::ProfileFile ini;
  // A code page of 0 falls back to qv::FileCodePage(). The gathered text is parsed, fitted and
  // serialized again before it is written.
  ini.ParseText(text_, codePage_ != 0 ? codePage_ : qv::FileCodePage(), file_.path());
  ini.FitCodePage();
  // The short-circuit means file_.Commit() runs only after the serialized text was written.
  return file_.Write(ini.Serialize()) && file_.Commit();
}

int WriteTextLine(TextLineFile& file, std::string_view text) {
  if (file.WriteString(text)) return 1;
  file.Abort();
  return 0;
}

int WriteIniString(TextLineFile& file, const std::string& key, const std::string& text) {
  return WriteTextLine(file, key + "=" + text + "\n");
}

int WriteIniInt(TextLineFile& file, const std::string& key, std::int32_t value) {
  return WriteTextLine(file, key + "=" + std::to_string(value) + "\n");
}

int WriteIniUInt(TextLineFile& file, const std::string& key, std::uint32_t value) {
  return WriteTextLine(file, key + "=" + std::to_string(value) + "\n");
}

int WriteIniFloat(TextLineFile& file, const std::string& key, double value) {
  // Infinity and NaN are written as 0, so the key always holds a plain number. For example, 1e30
  // gives "1E+30" and 0.5 gives "0.5".
  return WriteTextLine(file, key + "=" + qv::FormatC("%G", std::isfinite(value) ? value : 0.0) + "\n");
}

int WriteIniByte(TextLineFile& file, const std::string& key, std::int8_t value) {
  // The int8 widens to int32, so -5 is written as the digits "-5" and not as a character.
  return WriteIniInt(file, key, value);
}

int WriteIniBlankLine(TextLineFile& file) {
  return WriteTextLine(file, "\n");
}

int WriteIniSection(TextLineFile& file, const std::string& name) {
  return WriteTextLine(file, "[" + name + "]\n");
}

int WriteIniIndexedSection(TextLineFile& file, const std::string& name, int index) {
  // With "Channel", index 0 gives "[Channel0]" and index -1 gives "[Channel]".
  return index == -1 ? WriteIniSection(file, name) : WriteTextLine(file, "[" + name + std::to_string(index) + "]\n");
}
