// The commit of a recording: what makes its first records count, run once by
// the recording's writer thread in place of their append, in one order that
// no other thread's timing can change:
//   1. the header that places the records (the start depth, step, log mode
//      and depth unit the first record fixed), composed from the header REC
//      wrote and written whole (temporary file, flush, rename, folder flush);
//   2. the data: the first records appended, then flushed;
//   3. the folder: the log's files named on the disk;
//   4. the decision: a log this recording replaces goes (ReplacedLog).
// A kill or a power cut at any step leaves either the old log (no decision on
// the disk) or a new log whose header places every record its data file
// holds: no record reaches the file before the header that places it.
//
// The header writes that run off the user-interface thread (this commit's,
// and those a stop hands to a worker while the disk does not answer) reach
// the disk in the order they were composed in (HeaderWriteOrder): a header
// composed before one already on the disk is never written over it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "header/header_info.h"

namespace qv {

class ProfileFile;
class ReplacedLog;

class HeaderWriteOrder {
 public:
  // A place in the order, taken when a header write is composed.
  std::uint64_t Next();
  // Replaces PATH whole with BYTES, composed at PLACE. True when it is on the
  // disk, or a header of PATH composed later already is (this one is then
  // dropped); false (errno set) when the disk refused it. Two writes never
  // run at once: one waits for the disk that another waits on (only workers
  // and the recording's writer write here, never the user-interface thread).
  // MAY_GIVE_UP false: GiveUp never drops it (the header that places a
  // recording's first records, which wait for it).
  bool Write(std::uint64_t place, const std::string& path, const std::string& bytes, bool mayGiveUp = true);
  // The place of PATH's header on the disk (0: none written here). Never
  // waits for a write.
  std::uint64_t Written(const std::string& path) const;
  // Why the last write of PATH the disk refused failed (its errno); 0 when
  // the last write of it reached the disk, or none was refused.
  int Refusal(const std::string& path) const;
  // Gives up every write of PATH composed at PLACE or before (but a
  // recording's first header) that has not
  // reached the disk: one still waiting for it ends without replacing the
  // file once the disk answers (errno ECANCELED), and none is made later.
  // False when PLACE's write is on the disk, or already renamed into place
  // (past giving up). Never waits for a write.
  bool GiveUp(const std::string& path, std::uint64_t place);
  // What PATH holds once the writes that can still reach it have ended: the
  // bytes of a write past giving up (being renamed into place), else those
  // of the last write that reached the disk. False when no write here put
  // anything there. Never waits for a write.
  bool Landing(const std::string& path, std::string* bytes) const;

 private:
  std::mutex writing_;  // held across a write
  std::atomic<std::uint64_t> next_{1};
  mutable std::mutex m_;                           // the map, held for a look only
  std::map<std::string, std::uint64_t> written_;   // the place of each file's header on the disk
  std::map<std::string, int> refused_;             // the errno of each file's last refused write
  std::map<std::string, std::uint64_t> givenUp_;   // the last place of each file's writes given up
  std::map<std::string, std::uint64_t> renaming_;  // the place of a write past giving up, not yet ended
  std::map<std::string, std::string> onDisk_;      // what each file's last write left on the disk
  std::map<std::string, std::string> landing_;     // what the write past giving up puts there
};

// The sections of a log's header that place its records: the well
// information (start, step, log mode, depth unit) and, for a log whose header
// lists its data file (tool kinds 8 and 10, live), that file's directory. 1
// when they were written.
int WritePlacingSections(const std::string& data, const HeaderInfo& info, int scale, int toolKind, bool live);

class RecordingCommit {
 public:
  // The recording whose data file is DATA, its header as REC wrote it
  // (HEADER, named after the header file), the depth scale and tool kind of
  // its log, the order of its header's writes, and the log it replaces (null
  // when none).
  RecordingCommit(std::string data, std::shared_ptr<const ProfileFile> header, int scale, int toolKind,
                  std::shared_ptr<HeaderWriteOrder> order, std::shared_ptr<ReplacedLog> replaced);

  // Record thread, as the first record of the recording is taken: the header
  // record as it now places the records.
  void Place(const HeaderInfo& info);
  // Writer thread: the four steps, APPENDFIRST appending the first records
  // and FLUSHDATA flushing them. False (errno set) at the first step that
  // failed: nothing after it is done, but the first records are appended
  // even when their header could not be written (the disk keeps them, and
  // a later header write places them), the append's failure then told
  // before the header's.
  bool Run(const std::function<bool()>& appendFirst, const std::function<bool()>& flushData);

 private:
  const std::string data_;
  const std::shared_ptr<const ProfileFile> header_;
  const int scale_;
  const int toolKind_;
  const std::shared_ptr<HeaderWriteOrder> order_;
  const std::uint64_t place_;
  const std::shared_ptr<ReplacedLog> replaced_;
  std::mutex m_;
  std::optional<HeaderInfo> placed_;
};

}  // namespace qv
