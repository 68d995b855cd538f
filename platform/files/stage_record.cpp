#include "platform/files/stage_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/files/regular_file.h"

namespace qv {
namespace {

// Whether the file system of FOLDER gives its files numbers of its own
// making, which change when a file is read in again (FAT and exFAT media,
// FUSE file systems, network shares): there a file's number and times tell
// nothing across a while.
bool NumbersFilesAnew(const std::string& folder) {
  constexpr long kAnew[] = {0x4d44 /* FAT */, 0x2011BAB0 /* exFAT */, 0x65735546 /* FUSE */, 0x517B /* SMB */,
                            static_cast<long>(0xFF534D42) /* CIFS */, static_cast<long>(0xFE534D42) /* SMB2 */};
  struct statfs fs {};
  if (::statfs(folder.c_str(), &fs) != 0) return false;
  return std::find(std::begin(kAnew), std::end(kAnew), static_cast<long>(fs.f_type)) != std::end(kAnew);
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The record is a small text: "folder DEV INO", then "file DEV INO TYPE UID
// SIZE MSEC MNSEC CSEC CNSEC NAME" for each file, then "end" (a record cut
// short has none, and is no record).
constexpr std::size_t kFileFields = 9;

std::string Number(long long n) {
  return std::to_string(n);
}

// The next number of LINE (space-separated), moved past it.
bool NextNumber(std::string_view& line, long long* n) {
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), *n);
  if (ec != std::errc() || (end != line.data() + line.size() && *end != ' ')) return false;
  line.remove_prefix(static_cast<std::size_t>(end - line.data()));
  return true;
}

bool ParseFile(std::string_view line, std::string* name, FileIdentity* id) {
  long long v[kFileFields] = {};
  for (long long& n : v)
    if (!NextNumber(line, &n)) return false;
  if (line.size() < 2 || line.front() != ' ') return false;
  *name = std::string(line.substr(1));
  id->device = static_cast<dev_t>(v[0]);
  id->inode = static_cast<ino_t>(v[1]);
  id->type = static_cast<mode_t>(v[2]);
  id->owner = static_cast<uid_t>(v[3]);
  id->size = static_cast<off_t>(v[4]);
  id->modified = {static_cast<time_t>(v[5]), static_cast<long>(v[6])};
  id->changed = {static_cast<time_t>(v[7]), static_cast<long>(v[8])};
  return true;
}

}  // namespace

bool IdentityOf(const std::string& path, FileIdentity* id) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  id->device = st.st_dev;
  id->inode = st.st_ino;
  id->type = st.st_mode & S_IFMT;
  id->owner = st.st_uid;
  id->size = st.st_size;
  id->modified = st.st_mtim;
  id->changed = st.st_ctim;
  return true;
}

FileChange ChangeOf(const std::string& path, const FileIdentity& kept, IdentityCompare compare) {
  FileIdentity now;
  if (!IdentityOf(path, &now)) return FileChange::kGone;
  if (now.owner != kept.owner) return FileChange::kOwner;
  bool same = now.type == kept.type && now.size == kept.size;
  if (compare != IdentityCompare::kRemounted)
    same = same && now.device == kept.device && now.inode == kept.inode && SameTime(now.modified, kept.modified);
  if (compare == IdentityCompare::kWhole) same = same && SameTime(now.changed, kept.changed);
  return same ? FileChange::kSame : FileChange::kReplaced;
}

StageOwner OwnerOfStage(const std::string& stage) {
  struct stat st {};
  if (::lstat(stage.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return StageOwner::kAnotherUser;
  const std::string folder = FolderPart(stage);
  struct stat beside {};
  const bool folderKnown = ::stat(folder.empty() ? "." : folder.c_str(), &beside) == 0;
  for (const mode_t write : {S_IWGRP, S_IWOTH}) {
    // Where the folder lets that class remove and rename the user's files
    // anyway (a file system without owners and modes shows every folder so),
    // the staging folder keeps nothing from them that the log's own names do
    // not.
    const bool folderLetsThem = folderKnown && (beside.st_mode & write) != 0 && (beside.st_mode & S_ISVTX) == 0;
    if ((st.st_mode & write) != 0 && !folderLetsThem) return StageOwner::kOpenToOthers;
  }
  if (st.st_uid == ::geteuid() || ::faccessat(AT_FDCWD, stage.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
    return StageOwner::kThisUser;
  return StageOwner::kAnotherUser;
}

bool StageRecord::Begin(const std::string& folder) {
  folder_ = folder;
  files_.clear();
  known_ = IdentityOf(folder, &identity_);
  return known_;
}

bool StageRecord::Add(const std::string& name) {
  FileIdentity id;
  if (!IdentityOf(JoinPath(folder_, name), &id)) return false;
  files_.emplace_back(name, id);
  return true;
}

bool StageRecord::Save() const {
  if (!known_) {
    errno = EINVAL;
    return false;
  }
  std::string text = "folder " + Number(static_cast<long long>(identity_.device)) + " " +
                     Number(static_cast<long long>(identity_.inode)) + "\n";
  for (const auto& [name, id] : files_) {
    text += "file";
    for (const long long n : {static_cast<long long>(id.device), static_cast<long long>(id.inode),
                              static_cast<long long>(id.type), static_cast<long long>(id.owner),
                              static_cast<long long>(id.size), static_cast<long long>(id.modified.tv_sec),
                              static_cast<long long>(id.modified.tv_nsec), static_cast<long long>(id.changed.tv_sec),
                              static_cast<long long>(id.changed.tv_nsec)})
      text += " " + Number(n);
    text += " " + name + "\n";
  }
  text += "end\n";
  const std::string path = JoinPath(folder_, kFileName);
  if (FileFaultInjected("open", path)) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // On the disk before anything relies on it: a recovery reads it.
  bool written = WriteFully(fd, text.data(), text.size()) && (::fsync(fd) == 0 || errno == EINVAL);
  const int error = errno;
  if (::close(fd) != 0) written = false;
  // Its name in the folder is on the disk too before the mark that relies
  // on it is made: a power cut never leaves the mark without the record.
  int folderError = 0;
  if (written) {
    const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    written = dir >= 0 && (::fsync(dir) == 0 || errno == EINVAL);
    folderError = errno;
    if (dir >= 0) ::close(dir);
  }
  if (!written) {
    ::unlink(path.c_str());
    errno = folderError != 0 ? folderError : error != 0 ? error : EIO;
  }
  return written;
}

StageRecord StageRecord::Load(const std::string& folder) {
  StageRecord record;
  record.folder_ = folder;
  std::string text;
  // A record is a line a file; nothing a staging folder holds needs more.
  constexpr std::uint64_t kMostBytes = 1 << 20;
  if (!ReadWholeFile(JoinPath(folder, kFileName), text, kMostBytes)) return record;
  std::string_view rest(text);
  bool first = true;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return record;  // cut short
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (first) {
      long long device = 0, inode = 0;
      if (!line.starts_with("folder ")) return record;
      line.remove_prefix(6);
      if (!NextNumber(line, &device) || !NextNumber(line, &inode) || !line.empty()) return record;
      record.identity_.device = static_cast<dev_t>(device);
      record.identity_.inode = static_cast<ino_t>(inode);
      first = false;
    } else if (line == "end") {
      record.known_ = rest.empty();
      return record;
    } else {
      std::string name;
      FileIdentity id;
      if (!line.starts_with("file ") || !ParseFile(line.substr(4), &name, &id)) return record;
      record.files_.emplace_back(std::move(name), id);
    }
  }
  return record;
}

IdentityCompare StageRecord::Comparison() const {
  // The folder is the one the record was made in, on the mount it was made
  // on: every number of its files is comparable.
  FileIdentity folder;
  const bool sameMount = IdentityOf(folder_, &folder) && folder.device == identity_.device &&
                         folder.inode == identity_.inode && !NumbersFilesAnew(folder_);
  return sameMount ? IdentityCompare::kWhole : IdentityCompare::kRemounted;
}

StageRecord::Finding StageRecord::Of(const std::string& name, IdentityCompare compare) const {
  Finding f;
  f.name = name;
  const std::string path = JoinPath(folder_, name);
  FileIdentity now;
  const bool there = IdentityOf(path, &now);
  const auto kept = std::find_if(files_.begin(), files_.end(), [&name](const auto& e) { return e.first == name; });
  if (kept == files_.end()) {
    f.kind = there ? Finding::kNotSetAside : Finding::kGone;
    f.owner = now.owner;
    return f;
  }
  f.keptOwner = kept->second.owner;
  f.owner = there ? now.owner : kept->second.owner;
  switch (ChangeOf(path, kept->second, compare)) {
    case FileChange::kSame:
      f.kind = Finding::kAsSetAside;
      break;
    case FileChange::kGone:
      f.kind = Finding::kGone;
      break;
    case FileChange::kOwner:
      f.kind = Finding::kOwner;
      break;
    case FileChange::kReplaced:
      f.kind = Finding::kReplaced;
      break;
  }
  return f;
}

bool StageRecord::Holds(const std::string& name) const {
  return !known_ || Of(name, Comparison()).kind == Finding::kAsSetAside;
}

StageRecord::Finding StageRecord::Check(const std::vector<std::string>& names, const std::string& parent,
                                        bool dropping) const {
  if (!known_) return Finding{};
  const IdentityCompare compare = Comparison();
  for (const std::string& name : names)
    if (Finding f = Of(name, compare); f.kind != Finding::kAsSetAside) return f;
  if (dropping) return Finding{};
  for (const auto& [name, id] : files_) {
    if (std::find(names.begin(), names.end(), name) != names.end()) continue;
    // Back at its name already: an earlier put-back that could not take
    // every file took this one (the move back changed its change time).
    const IdentityCompare back = compare == IdentityCompare::kWhole ? IdentityCompare::kRenamed : compare;
    if (ChangeOf(JoinPath(parent, name), id, back) == FileChange::kSame) continue;
    Finding f;
    f.kind = Finding::kGone;
    f.name = name;
    f.owner = f.keptOwner = id.owner;
    return f;
  }
  return Finding{};
}

}  // namespace qv
