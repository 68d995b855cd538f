// A log that a new recording replaces (the user chose to overwrite it) is
// never removed before the new log holds a record: its header and every data
// file, of whatever tool, are set aside whole in a hidden staging folder
// beside them, and go only once the new log has its first record on the disk.
// A recording that fails to start, or stops with nothing recorded, puts them
// back as they were.
//
// On the disk, at every step, either the old log or the new one is whole:
//   1. the old files move into ".qvstage-rec-XXXXXX" one by one;
//   2. an empty file "moved" in that folder marks that all of them are there
//      (nothing of the name beside it is the old log's any more);
//   3. the new log's files are made beside it;
//   4. the old files are removed, then the mark, then the folder (the new log
//      recorded), or the new log's files are removed, then the mark, and the
//      old files move back (it recorded nothing).
// A program killed on the way leaves that folder: the next recording that
// starts in the folder puts it right (RecoverInterruptedRecordings). While a
// recording may still decide, it holds the staging folder locked, so that
// nothing (another process, a later log of this one) decides for it.
#pragma once

#include <string>

namespace qv {

class ReplacedLog {
 public:
  ReplacedLog() = default;
  // Lets go of the folder without a decision: what is still set aside waits
  // for the next recovery in its folder.
  ~ReplacedLog();
  ReplacedLog(const ReplacedLog&) = delete;
  ReplacedLog& operator=(const ReplacedLog&) = delete;

  // Sets aside every file of the log named STEM ("D/WELL."). False, with
  // errno set, when one could not be moved: the files already moved are back
  // and nothing is held. True with nothing held when the log has no file.
  bool SetAside(const std::string& stem);
  // Whether old files are set aside and wait for the decision.
  bool Holding() const { return lock_ >= 0; }
  // The new log has a record on the disk: the old files go. A file that can
  // not be removed stays hidden until the next recovery removes it.
  void Discard();
  // The new log recorded nothing (or could not start): its files go, and the
  // old log is back under its names.
  void Restore();

 private:
  void Release();

  std::string parent_;  // the log's folder
  std::string stem_;    // the log's folder and name ("D/WELL.")
  std::string folder_;  // the staging folder in it
  int lock_ = -1;       // the staging folder, open and locked
};

// Puts right what a recording killed half-way left in FOLDER: a log it set
// aside goes back under its names, or goes for good when the new log beside
// it has a record; header temporaries of processes that have ended are
// removed. What a running recording holds is left alone.
void RecoverInterruptedRecordings(const std::string& folder);

}  // namespace qv
