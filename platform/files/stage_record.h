// A file set aside is taken back only when it is still that file. Work that
// sets files aside (a log a new recording replaces, a target a tool's output
// replaces) keeps them in a staging folder only its owner may open
// (MakeStageFolder), notes what each file is as it lands there, and before
// it puts one back, or removes one, sees that what is under that name is
// the file it noted: another program, or another user where a folder let
// one in, may have put something else there.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// What tells a file from another that took its name.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  mode_t type = 0;  // regular file, link, ...
  uid_t owner = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};  // any change of the file itself, its links and owner too
};

// The identity of what is at PATH (a link itself, not what it names);
// false (errno set) when nothing is there.
bool IdentityOf(const std::string& path, FileIdentity* id);

enum class FileChange {
  kSame,      // still the file noted
  kGone,      // nothing is under its name
  kOwner,     // a file of another owner is
  kReplaced,  // another file is, or the file was changed since
};

// How much of an identity is compared.
enum class IdentityCompare {
  kWhole,    // everything
  kRenamed,  // all but the change time: the file was renamed since it was noted
  kRemounted,  // its file system was mounted again since (it may have another
               // device number, and some number their files anew at each
               // mount): the kind, the owner and the size
};
// How what is at PATH differs from KEPT.
FileChange ChangeOf(const std::string& path, const FileIdentity& kept,
                    IdentityCompare compare = IdentityCompare::kWhole);

// Who could have changed what a staging folder holds.
enum class StageOwner {
  kThisUser,      // this user's to change (its owner's, or on a file system
                  // that keeps no owners), and no other user's more than the
                  // user's files beside it
  kOpenToOthers,  // group or others may change in it what its folder keeps
                  // them off beside it (the folder grants them no write, or
                  // lets only a file's owner remove it: the sticky bit)
  kAnotherUser,   // another user's, which this user may not change (or no folder)
};
StageOwner OwnerOfStage(const std::string& stage);

// The record a staging folder keeps of the files set aside in it, written
// into it (kFileName) once they are all there, so that a recovery after a
// kill or a power cut judges them as the program that set them aside does.
class StageRecord {
 public:
  static constexpr const char* kFileName = "held";

  // Starts the record of FOLDER: its own identity now, no file yet.
  bool Begin(const std::string& folder);
  // Notes the file NAME of the folder as it is there now.
  bool Add(const std::string& name);
  // Writes the record into the folder and flushes it to the disk; false
  // (errno set) when it could not be. Asks the file fault hook with the
  // step "open" and the record's path.
  bool Save() const;
  // The record FOLDER keeps. Known() is false when it keeps none whole: a
  // folder an earlier version made, or one cut short before the record was
  // written.
  static StageRecord Load(const std::string& folder);
  bool Known() const { return known_; }
  const std::string& Folder() const { return folder_; }

  // How the folder's entries NAMES (its marks and the record left out)
  // stand against the record: the first that is not a file set aside, or,
  // unless DROPPING (the files set aside are being removed), that was set
  // aside and is gone (from the folder, and not back at its name in PARENT,
  // where an earlier put-back took it).
  struct Finding {
    enum Kind {
      kAsSetAside,   // every file is one set aside, and none is gone
      kNotSetAside,  // NAME was never set aside here
      kGone,         // NAME was set aside here and is gone
      kOwner,        // NAME belongs to another owner than the file set aside (KEPT_OWNER)
      kReplaced,     // NAME is another file than the one set aside, or was changed since
    } kind = kAsSetAside;
    std::string name;
    uid_t owner = 0;      // the owner of what is there now
    uid_t keptOwner = 0;  // the owner of the file set aside
  };
  Finding Check(const std::vector<std::string>& names, const std::string& parent, bool dropping = false) const;
  // Whether the folder's file NAME is the one set aside under it (any file
  // is, where the folder keeps no record).
  bool Holds(const std::string& name) const;

 private:
  // How the folder's files compare with the record: whole on the mount the
  // record was made on, else (or on a file system that numbers its files
  // anew) as remounted.
  IdentityCompare Comparison() const;
  Finding Of(const std::string& name, IdentityCompare compare) const;

  std::string folder_;
  FileIdentity identity_{};
  std::vector<std::pair<std::string, FileIdentity>> files_;
  bool known_ = false;
};

}  // namespace qv
