// A log that a new recording replaces (the user chose to overwrite it) is
// never removed before the new log is whole on the disk: its header and every
// data file, of whatever tool, are set aside whole in a hidden staging folder
// beside them, and go only once the new log's header and a whole first record
// in each of its data files are flushed to the disk. A recording that fails
// to start, or stops with nothing recorded, puts them back as they were.
//
// The protocol, step by step; on the disk, after a kill or a power cut at any
// step, either the old log or the new one is whole:
//   1. set aside: the old files move into ".qvstage-rec-XXXXXX" one by one;
//   2. mark: a record "held" of what each old file is (StageRecord), then
//      an empty file "moved" in that folder says that all of them are there
//      (nothing of the name beside it is the old log's any more); the
//      folder and the log's folder are flushed;
//   3. the new log's header and data files are made beside it;
//   4. either drop the old: once the new log's first record is flushed (the
//      recording's writer does that), the log's folder is flushed, then an
//      empty file "kept" in the staging folder, flushed with it, records the
//      decision on the disk; the old files are removed, then the marks, then
//      the staging folder;
//      or return the old: the new log's files are removed, then the mark,
//      and the old files move back to their names.
// A program killed (or a disk cut) on the way leaves that folder; the next
// recovery in the folder (RecoverInterruptedRecordings) finishes step 4: it
// drops the old log where the decision is on the disk, and returns it
// otherwise (a data file's size proves nothing: a power cut can keep a size
// and none of the data). While a recording may still decide, it holds the
// staging folder locked; and every recording holds its log's name locked
// (LogNameLock) from before the set-aside until the last write of its stop,
// so that no recovery or other writer, of this process or another, touches
// the names it owns.
//
// The locks are taken in one order everywhere: a log's name, then a staging
// folder of that name. A recovery reads the name from the folder's old files,
// takes that name's lock, then the folder's, and judges the folder only then;
// a recording takes its name's lock and, as its holder, finishes what
// recordings of that name cut short left before it makes a file. So no
// staging folder of a name waits undecided beside a recording of that name,
// and a log whose stop was reported as recorded is never taken by a recovery
// for the new log of a recording cut short. Each lock asks the file fault
// hook with the step "lock" and the file or folder it locks.
//
// Only the user who set a log aside may change its staging folder
// (MakeStageFolder), and a put-back or a drop takes only the files the
// folder's record says were set aside there, each still that file; a
// recovery judges only a folder of this user's that no other user could
// change. Anything else is left where it is and told of.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/files/log_name_lock.h"
#include "platform/files/stage_record.h"

namespace qv {

class ReplacedLog {
 public:
  ReplacedLog() = default;
  // Lets go of the folder without a decision: what is still set aside waits
  // for the next recovery in its folder.
  ~ReplacedLog();
  ReplacedLog(const ReplacedLog&) = delete;
  ReplacedLog& operator=(const ReplacedLog&) = delete;

  // Steps 1 and 2 for the log named STEM ("D/WELL."), whose name's lock the
  // caller holds. False, with errno set, when a file could not be moved or
  // the move not flushed (EWOULDBLOCK when other programs took every staging
  // folder it made before it could lock it): the files already moved are
  // back and nothing is held. True with nothing held when the log has no
  // file.
  bool SetAside(const std::string& stem);
  // Whether old files are set aside and wait for the decision.
  bool Holding() const { return lock_ >= 0; }
  // The staging folder the old files were set aside in (set by SetAside).
  const std::string& Folder() const { return folder_; }
  // Step 4, the new log recorded: called (on the writer's thread, which
  // may wait on the disk) once its header and the first record of each of
  // its data files are flushed. False, with errno set, when the decision
  // could not be put on the disk (a flush of the log's folder or of the
  // staging folder refused): the old log is still set aside, for ReturnOld.
  // Once the decision is on the disk a file that can not be removed only
  // waits for the next recovery.
  bool DropOld();
  // Step 4, the new log recorded nothing (or could not start): its files go,
  // and the old log is back under its names (true). False when nothing was
  // held, or a file could not be removed or moved back: the old log then
  // waits, hidden, for the next recovery. False (errno EPERM) with nothing
  // moved back when the folder holds a file that is not one set aside, or
  // misses one: what is there stays, and is told of (TellLogsLeftAside).
  bool ReturnOld();

 private:
  void Release();

  std::string parent_;         // the log's folder
  std::string stem_;           // the log's folder and name ("D/WELL.")
  std::string folder_;         // the staging folder in it
  std::atomic<int> lock_{-1};  // the staging folder, open and locked
  StageRecord record_;         // what was set aside in it
};

// What a recording of the log named STEM (over its old log when OVERWRITE)
// does before it makes a file: takes LOCK for the log's names, waiting at
// most WAIT_MS for another holder, and, as their holder, finishes what
// recordings of that name cut short left in staging folders. False, with
// errno set, when the recording can not go on: EWOULDBLOCK when another
// program holds the name or a staging folder of it, or put a log back under
// the name since it was chosen as a free one; ENOLCK, for a recording over
// an old log, where the file system keeps no locks (a new log is recorded
// there without the lock: nothing can lock anything there); otherwise why a
// file could not be made or removed.
bool ClaimLogNames(LogNameLock* lock, const std::string& stem, bool overwrite, int waitMs);

// The box of a recording of the log TITLE (named STEM, in TITLE's folder)
// that ClaimLogNames or ReplacedLog::SetAside refused with ERROR, when ERROR
// is a lock's (EWOULDBLOCK, ENOLCK); empty for any other, which the file
// names. The texts are the table of causes' (disk_causes.h).
std::string LogNameRefusal(int error, const std::string& stem, const std::string& title);

// Repairs what a recording killed half-way (or cut by a power loss) left in
// FOLDER: a log it set aside goes for good where the recording's decision
// to drop it is on the disk (the new log's files and folder are flushed
// again first), and goes back under its names otherwise; header temporaries
// and name locks of processes that have ended are removed. What a running
// recording holds (its staging folder or its log's name) is left alone. The one entry
// point for that repair, wherever a folder's logs are about to be used.
void RecoverInterruptedRecordings(const std::string& folder);

// The staging folders in FOLDER whose old log waits, hidden, for want of a
// put-back that failed: no running recording holds them or their log's name,
// and no recording decided to drop them (old files whose drop is decided
// only wait to be removed, unless no recovery may judge them: in a folder
// other users could write, or beside a file that is not one set aside). In a folder that can not be written, where no
// name's lock file can be made (nor any recording run), a folder is looked
// at under its own lock alone.
std::vector<std::string> ReplacedLogsWaiting(const std::string& folder);

// Whether the staging folder STAGE was made by another user's recording for
// that user alone (an earlier version made them so): this user can not even
// look into it.
bool StagedForAnotherUser(const std::string& stage);

// The old log's files in the staging folder STAGE: its entries but the
// marks and the record.
std::vector<std::string> StagedOldFileNames(const std::string& stage);

// How the files in the staging folder STAGE stand against its record of
// what was set aside there (as set aside where it keeps none).
StageRecord::Finding StagedFilesFinding(const std::string& stage);

// Whether the staging folder STAGE holds every old file of its log (step 2's
// mark is in it): files of the log's names beside it are then the new log's,
// which a recovery removes, and take no name from the old log.
bool StagedOldFilesAllMoved(const std::string& stage);

}  // namespace qv
