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
//   2. mark: an empty file "moved" in that folder says that all of them are
//      there (nothing of the name beside it is the old log's any more); the
//      folder and the log's folder are flushed;
//   3. the new log's header and data files are made beside it;
//   4. either drop the old: the new log's first record is flushed (the
//      recording does that), then the log's folder; the old files are
//      removed, then the mark, then the staging folder;
//      or return the old: the new log's files are removed, then the mark,
//      and the old files move back to their names.
// A program killed (or a disk cut) on the way leaves that folder; the next
// recovery in the folder (RecoverInterruptedRecordings) finishes step 4: it
// drops the old log when the new one beside it is whole, and returns it
// otherwise. While a recording may still decide, it holds the staging folder
// locked, so that nothing (another process, a later log of this one) decides
// for it.
#pragma once

#include <string>
#include <vector>

namespace qv {

class ReplacedLog {
 public:
  ReplacedLog() = default;
  // Lets go of the folder without a decision: what is still set aside waits
  // for the next recovery in its folder.
  ~ReplacedLog();
  ReplacedLog(const ReplacedLog&) = delete;
  ReplacedLog& operator=(const ReplacedLog&) = delete;

  // Steps 1 and 2 for the log named STEM ("D/WELL."). False, with errno set,
  // when a file could not be moved or the move not flushed: the files
  // already moved are back and nothing is held. True with nothing held when
  // the log has no file.
  bool SetAside(const std::string& stem);
  // Whether old files are set aside and wait for the decision.
  bool Holding() const { return lock_ >= 0; }
  // Step 4, the new log recorded: called once its first record is flushed.
  // The log's folder is flushed (the new log's names reach the disk), then
  // the old files go. A folder that can not be flushed, or a file that can
  // not be removed, leaves the old log hidden for the next recovery.
  void DropOld();
  // Step 4, the new log recorded nothing (or could not start): its files go,
  // and the old log is back under its names (true). False when nothing was
  // held, or a file could not be removed or moved back: the old log then
  // waits, hidden, for the next recovery.
  bool ReturnOld();

 private:
  void Release();

  std::string parent_;  // the log's folder
  std::string stem_;    // the log's folder and name ("D/WELL.")
  std::string folder_;  // the staging folder in it
  int lock_ = -1;       // the staging folder, open and locked
};

// Repairs what a recording killed half-way (or cut by a power loss) left in
// FOLDER: a log it set aside goes back under its names, or goes for good when
// the new log beside it is whole (its header, and a whole first record in
// each of its data files); header temporaries of processes that have ended
// are removed. What a running recording holds is left alone. The one entry
// point for that repair, wherever a folder's logs are about to be used.
void RecoverInterruptedRecordings(const std::string& folder);

// The staging folders in FOLDER whose old log waits, hidden, for want of a
// put-back that failed: no running recording holds them, and no whole new
// log took the old one's place (old files beside a whole new log only wait
// to be removed).
std::vector<std::string> ReplacedLogsWaiting(const std::string& folder);

}  // namespace qv
