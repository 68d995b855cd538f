#include "paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/files/log_name_lock.h"
#include "platform/text/codepage.h"
#include "platform/trace/trace.h"

namespace qv {
namespace {

std::mutex g_folderMutex;
std::string g_folder;  // empty: the executable's folder

std::string ExecutableFolder() {
  std::vector<char> buf(4096);
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return ".";
  std::string exe(buf.data(), static_cast<size_t>(n));
  const auto slash = exe.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return exe.substr(0, slash);
}

bool Exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

size_t LastSeparator(const std::string& path) {
  return path.find_last_of("/\\");
}

}  // namespace

std::string ProgramFolder() {
  std::lock_guard lk(g_folderMutex);
  if (g_folder.empty()) g_folder = ExecutableFolder();
  return g_folder;
}

std::string DataFolder() {
  if (const char* named = std::getenv("QUORVANTA_DATA"); named != nullptr && *named != '\0') {
    std::string folder(named);
    // A relative name is taken from where the program was started, once
    // for every path made from it: a child process started in another
    // folder, or a path shown in a box, still names the same folder.
    if (folder.front() != '/') {
      static const std::string started = [] {
        char here[4096];
        return ::getcwd(here, sizeof here) ? std::string(here) : std::string();
      }();
      if (!started.empty()) folder = JoinPath(started, folder);
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  return FindFileNoCase(JoinPath(ProgramFolder(), "DATA"));
}

void SetProgramFolder(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::lock_guard lk(g_folderMutex);
  g_folder = std::move(folder);
}

namespace {

std::string g_userSettings;  // empty: the one the environment names
std::string g_userData;

std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return home;
  std::vector<char> buf(16384);
  passwd pw;
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return {};
}

// "quorva" in the folder the XDG variable VAR names when it is absolute,
// else in FALLBACK under the home folder; the program folder where there is
// no home either (a daemon's account), so the program still runs.
std::string XdgFolder(const char* var, const char* fallback) {
  if (const char* named = std::getenv(var); named != nullptr && *named == '/')
    return JoinPath(WithoutTrailingSlash(named), "quorva");
  const std::string home = HomeFolder();
  if (home.empty()) return ProgramFolder();
  return JoinPath(JoinPath(home, fallback), "quorva");
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes FOLDER and the folders above it; true when it is there.
bool MakeFolders(const std::string& folder) {
  if (folder.empty() || IsFolder(folder)) return true;
  const std::string parent = FolderPart(folder);
  if (!parent.empty() && parent != folder && !MakeFolders(parent)) return false;
  return ::mkdir(folder.c_str(), 0777) == 0 || IsFolder(folder);
}

// Copies the regular files at the top of FROM into TO; false when one could
// not be copied.
bool CopyShippedFiles(const std::string& from, const std::string& to) {
  bool ok = true;
  for (const std::string& name : FolderEntries(from)) {
    const std::string source = JoinPath(from, name);
    if (!FileExists(source)) continue;
    std::string bytes;
    ok = ReadWholeFile(source, bytes) && WriteFileAtomically(JoinPath(to, name), bytes) && ok;
  }
  return ok;
}

// The user's folder NAME in the data folder, made from the program folder's
// shipped one when it is missing. The copy is put together in a hidden
// folder beside it and renamed into place whole, so a program that starts
// at the same time, or stops half-way, never leaves a folder that lacks a
// shipped file.
// The hidden part-copies of the user's folder NAME that a program stopped
// half-way left in DATA are removed, once in each program for each folder. A
// copy is put together under its folder's lock, so one that no program holds
// is no copy under way.
void RemoveUnfinishedCopies(const std::string& data, const char* name) {
  static std::mutex swept;
  static std::vector<std::string> done;
  {
    std::lock_guard lk(swept);
    const std::string key = JoinPath(data, name);
    if (std::find(done.begin(), done.end(), key) != done.end()) return;
    done.push_back(key);
  }
  const std::string prefix = std::string(".") + name + "-";
  for (const std::string& entry : FolderEntries(data)) {
    if (entry.size() != prefix.size() + 6 || !entry.starts_with(prefix)) continue;
    const std::string path = JoinPath(data, entry);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (TryLockFile(fd, path) && StillNamed(fd, path)) RemoveStageFolder(path);
    ::close(fd);
  }
}

std::string SeededUserFolder(const char* name) {
  const std::string data = UserDataFolder();
  if (IsFolder(data)) RemoveUnfinishedCopies(data, name);
  const std::string found = FindFileNoCase(JoinPath(data, name));
  if (IsFolder(found) || !MakeFolders(data)) return found;
  std::string staging = JoinPath(data, std::string(".") + name + "-XXXXXX");
  if (::mkdtemp(staging.data()) == nullptr) return found;
  // Held until the copy is in place or removed: a program that starts
  // meanwhile leaves it alone.
  const int held = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (held < 0 || !TryLockFile(held, staging)) {
    if (held >= 0) ::close(held);
    ::rmdir(staging.c_str());
    return found;
  }
  const std::string shipped = FindFileNoCase(JoinPath(ProgramFolder(), name));
  const std::string target = JoinPath(data, name);
  // A copy that failed is not put in place (it is tried again next time);
  // a folder another program put in place first is the user's.
  if (!(IsFolder(shipped) && !CopyShippedFiles(shipped, staging)) && ::rename(staging.c_str(), target.c_str()) == 0) {
    ::close(held);
    return target;
  }
  RemoveStageFolder(staging);
  ::close(held);
  return target;
}

}  // namespace

std::string UserSettingsFolder() {
  {
    std::lock_guard lk(g_folderMutex);
    if (!g_userSettings.empty()) return g_userSettings;
  }
  return XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string UserDataFolder() {
  {
    std::lock_guard lk(g_folderMutex);
    if (!g_userData.empty()) return g_userData;
  }
  return XdgFolder("XDG_DATA_HOME", ".local/share");
}

void SetUserFolders(std::string settings, std::string data) {
  std::lock_guard lk(g_folderMutex);
  g_userSettings = WithoutTrailingSlash(std::move(settings));
  g_userData = WithoutTrailingSlash(std::move(data));
}

std::string UserSettingsFile(const std::string& name) {
  const std::string folder = UserSettingsFolder();
  const std::string path = FindFileNoCase(JoinPath(folder, name));
  if (FileExists(path) || !MakeFolders(folder)) return path;
  const std::string shipped = FindFileNoCase(JoinPath(ProgramFolder(), name));
  std::string bytes;
  if (FileExists(shipped) && ReadWholeFile(shipped, bytes)) {
    // Linked into place only where no file is yet: a file another program
    // wrote meanwhile stays as it is.
    const std::string staging = path + ".shipped";
    if (WriteFileAtomically(staging, bytes) && ::link(staging.c_str(), path.c_str()) != 0 && errno != EEXIST)
      Trace("the settings file %s is not made: %s", path.c_str(), std::strerror(errno));
    ::unlink(staging.c_str());
  }
  return path;
}

std::string UserCalibrationFolder() {
  return SeededUserFolder("Calibration");
}
std::string UserSondeDbFolder() {
  return SeededUserFolder("SondeDB");
}
std::string UserHeaderFolder() {
  return SeededUserFolder("Header");
}
std::string UserFunctionsFolder() {
  return SeededUserFolder("Userfunction");
}
std::string UserSondePictureFolder() {
  return SeededUserFolder("SondePictures");
}

std::string JoinPath(const std::string& a, const std::string& b) {
  if (a.empty() || (!b.empty() && b.front() == '/')) return b;
  if (b.empty()) return a;
  if (a.back() == '/') return a + b;
  return a + "/" + b;
}

unsigned char FoldCase(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i])))
      return !IsAscii(a) && FoldFileName(a) == FoldFileName(b);
  return true;
}

namespace {

char16_t FoldLetter(char16_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c + 32) : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);     // Latin-1
  if (c == 0x152 || c == 0x160 || c == 0x17D) return static_cast<char16_t>(c + 1);   // Œ Š Ž
  if (c == 0x178) return 0xFF;                                                       // Ÿ
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 32);  // Greek
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);                // Cyrillic
  if (c == 0x401) return 0x451;                                                      // Ё
  if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 32);              // full-width Latin
  return c;
}

}  // namespace

std::string FoldFileName(std::string_view name) {
  std::u16string text = DecodeFileName(name);
  for (char16_t& c : text) c = FoldLetter(c);
  return EncodeFileName(text);
}

bool SameFileName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && FoldFileName(a) == FoldFileName(b);
}

std::string FindFileNoCase(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  // Walk the components, resolving each against what the folder holds.
  std::string resolved;
  size_t pos = 0;
  if (path.front() == '/') {
    resolved.push_back('/');
    pos = 1;
  }
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    const std::string part = path.substr(pos, next - pos);
    pos = next + 1;
    if (part.empty()) continue;
    const std::string folder = resolved.empty() ? "." : resolved;
    std::string exact = resolved.empty() ? part : JoinPath(resolved, part);
    if (part == "." || part == ".." || Exists(exact)) {
      resolved = exact;
      continue;
    }
    std::vector<std::string> matches;
    const std::string folded = FoldFileName(part);
    const bool read = ForEachFolderEntry(folder, [&](std::string_view name) {
      if (name.size() == part.size() && FoldFileName(name) == folded) matches.emplace_back(name);
      return true;
    });
    if (!read || matches.empty()) return path;
    std::sort(matches.begin(), matches.end());  // same answer on every run
    resolved = resolved.empty() ? matches.front() : JoinPath(resolved, matches.front());
  }
  return resolved.empty() ? path : resolved;
}

bool ForEachFolderEntry(const std::string& folder, const std::function<bool(std::string_view name)>& seen) {
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return false;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    if (name != "." && name != ".." && !seen(name)) break;
  }
  ::closedir(d);
  return true;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  ForEachFolderEntry(folder, [&names](std::string_view name) {
    names.emplace_back(name);
    return true;
  });
  return names;
}

std::string FileNamePart(const std::string& path) {
  const size_t sep = LastSeparator(path);
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string FolderPart(const std::string& path) {
  const size_t sep = LastSeparator(path);
  if (sep == std::string::npos) return {};
  return sep == 0 ? path.substr(0, 1) : path.substr(0, sep);
}

bool HasExtension(const std::string& path) {
  return FileNamePart(path).find('.') != std::string::npos;
}

std::string SiblingPath(const std::string& path, const std::string& newExt) {
  const size_t sep = LastSeparator(path);
  const size_t start = sep == std::string::npos ? 0 : sep + 1;
  const size_t dot = path.rfind('.');
  const size_t cut = (dot != std::string::npos && dot >= start) ? dot : path.size();
  std::string out = path.substr(0, cut);
  if (!newExt.empty() && newExt.front() != '.') out += '.';
  return out + newExt;
}

bool PathWithin(const std::string& path, const std::string& folder) {
  if (path.empty() || folder.empty()) return false;
  const auto resolved = [](const std::string& p) {
    std::error_code ignored;
    std::filesystem::path r = std::filesystem::weakly_canonical(p, ignored);
    if (r.empty()) r = std::filesystem::path(p).lexically_normal();
    // "a/b/" and "a/b" are one folder.
    return r.has_filename() ? r : r.parent_path();
  };
  const std::filesystem::path inner = resolved(path);
  const std::filesystem::path outer = resolved(folder);
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
    if (i == inner.end() || *i != *o) return false;
  return true;
}

std::string LogDialogFolder(const std::string& remembered) {
  const std::string data = DataFolder();
  if (!PathWithin(remembered, data)) return data + "/";
  return remembered.back() == '/' ? remembered : remembered + "/";
}

std::string FromStoredPath(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace qv
