#include "platform/files/log_name.h"

#include <limits.h>

#include <string_view>

#include "platform/files/log_name_lock.h"
#include "platform/files/paths.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"

namespace qv {

namespace {

constexpr unsigned kStrNoLogName = 34120;
constexpr unsigned kStrNameCharacters = 34121;
constexpr unsigned kStrHiddenName = 34122;
constexpr unsigned kStrNameTooLong = 34123;

// What the program adds to a log's name in the names of the files it makes:
// a chain's counter, the extension, the temporary name of a header that is
// replaced whole (process, counter), the name lock.
constexpr std::size_t kLogNameRoom = 64;

// Neither Windows nor the way a stored path is read (a backslash is a
// separator) lets a file name hold these.
bool ForbiddenInFileName(unsigned char c) {
  return c < 0x20 || c == 0x7F || std::string_view("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string LogNameRefusal(const std::string& name) {
  if (name.empty()) return LoadString(kStrNoLogName);
  std::string forbidden;
  for (const char c : name)
    if (ForbiddenInFileName(static_cast<unsigned char>(c)) && forbidden.find(c) == std::string::npos) forbidden += c;
  if (!forbidden.empty()) {
    std::string text = LoadString(kStrNameCharacters);
    if (const std::size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, forbidden);
    return text;
  }
  if (name.front() == '.') return LoadString(kStrHiddenName);
  // The limit in bytes, and in the characters a name is made of: UTF-8 takes
  // one byte for a plain letter, two for an accented one, three for a
  // Japanese one.
  if (constexpr std::size_t limit = NAME_MAX - kLogNameRoom; name.size() > limit) {
    std::string text = LoadString(kStrNameTooLong);
    const std::size_t values[] = {name.size(), limit, limit / 2, limit / 3};
    for (std::size_t i = 0; i < std::size(values); ++i) {
      const std::string place = "%" + std::to_string(i + 1), value = std::to_string(values[i]);
      for (std::size_t at = text.find(place); at != std::string::npos; at = text.find(place, at + value.size()))
        text.replace(at, place.size(), value);
    }
    return text;
  }
  return {};
}

std::string LogNameOfFile(const std::string& path) {
  std::string name = FileNamePart(LogStemOf(path));
  name.pop_back();  // the stem's '.'
  return name;
}

std::string ChooseLogFileToWrite(const std::function<std::string()>& ask, LogNameLock* lock) {
  return ChooseFileToWrite(
      [&ask] {
        for (;;) {
          const std::string path = ask();
          if (path.empty()) return path;
          const std::string refusal = LogNameRefusal(LogNameOfFile(path));
          if (refusal.empty()) return path;
          ShowMessageBox(refusal, {}, MB_OK | MB_ICONEXCLAMATION);
        }
      },
      lock);
}

}  // namespace qv
