// The hand-over of recorded records from the acquisition thread to the data
// file. Records are stored into the current half of a double buffer; a full
// half is queued for the writer thread, never signalled with a pulse that a
// busy writer could miss. The queue is bounded: when the writer falls that far
// behind, Store refuses and the log stops with an error instead of
// overwriting or dropping records. What decides is time: a record waits in
// memory for the disk (a disk that holds the first records' header, a slow
// or hung disk) at most the writer's silence limit, whatever the record
// rate; the queue's size only bounds the memory. Each half reaches the file as whole records
// in one append; a failed append (a full disk) leaves the file cut back to its
// last whole record, and everything written before it stays.
//
// Records wait in memory only briefly: a half is handed to the writer when it
// is full or when its first record has waited the hand-over age (one second
// unless set), whichever comes first, so a crash of the program loses at most
// that much of what the unit sent (the kernel keeps what was written), and
// besides what still waits for a disk that has not taken it (up to the
// silence limit's worth).
//
// Finish waits for the writer as long as it makes progress (a slow disk
// writes every record), and gives it up once it has written nothing for the
// writer's silence limit (a disk that no longer answers, a dead network
// mount): the records it still holds are counted for the user, and the
// writer keeps them and the file, and writes them should the disk answer
// again.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/files/regular_file.h"
#include "platform/sync/sync.h"

namespace qv {

class RecordPipeline {
 public:
  // Appends bytes to the data file; false when they did not all get there.
  using AppendFunction = std::function<bool(std::span<const std::uint8_t> bytes)>;
  // Flushes what was appended to the disk; false when the disk refused.
  using SyncFunction = std::function<bool()>;

  RecordPipeline(std::size_t recordSize, std::size_t recordsPerHalf, std::size_t maxQueuedHalves = 8);
  ~RecordPipeline();
  RecordPipeline(const RecordPipeline&) = delete;
  RecordPipeline& operator=(const RecordPipeline&) = delete;

  // Opens the data file of a new recording (HOW: empty an existing file, or
  // refuse one) and starts its writer. The buffer starts empty: nothing stored
  // before reaches this file. False, with errno set, when the file cannot be
  // opened; something other than a regular file at the name is refused
  // without blocking (OpenFileForWriting).
  bool Open(const std::string& path, WriteOpen how = WriteOpen::kReplace);
  // The same with an append function of the caller's (a log of two data
  // files, tests), and the flush of what it appended (none: nothing to flush).
  bool Open(AppendFunction append, SyncFunction sync = {});

  // Acquisition thread: one file record (recordSize bytes). False when the
  // record cannot be kept (no recording open, the queue is full, or the
  // writer has failed); the caller stops the log with an error.
  bool Store(std::span<const std::uint8_t> record);
  // Acquisition thread, on every pass that brings no record: hands the
  // partial half to the writer once its first record has waited the
  // hand-over age.
  void HandOverIfDue();
  // How long a record may wait in memory before its half goes to the writer,
  // and the clock (milliseconds) that measures it; a null clock keeps the
  // steady clock. Set before Open.
  void SetHandOverAge(std::uint32_t ms, std::function<std::uint64_t()> clockMs = {});

  // Ends the recording: the partial half is queued, the writer writes every
  // queued half, flushes and closes the file, and ends. True when every
  // stored record reached the file. A writer that writes nothing for the
  // silence limit is given up (see RecordsNotWritten). WHILEWAITING, when
  // given, is called every few milliseconds while the writer is waited for
  // (the user-interface thread turns its event loop there).
  bool Finish(const std::function<void()>& whileWaiting = {});
  // How long Finish waits for a writer that writes nothing (0 restores the
  // default).
  void SetSilenceLimit(std::uint32_t ms);
  std::uint32_t SilenceLimit() const { return silenceLimitMs_; }
  // The records the last Finish gave up with a writer that did not answer:
  // they reach the file only if the disk answers again. 0 when none.
  std::uint64_t RecordsNotWritten() const { return notWritten_; }
  // Whether the last Finish gave up its writer: the disk did not answer, even
  // if every record reached it (the writer may hang in the flush or the
  // close). Nothing of the recording's folder is then safe to wait for.
  bool WriterGivenUp() const { return givenUp_; }
  // Runs STEP on the writer the last Finish gave up, once that writer has
  // ended its work (flushed and closed the file): what must follow the
  // writer's last step (a drop of its file, the log's name let go) comes
  // after it on that one thread. False when no writer given up is still at
  // work (STEP is not run: nothing of the writer is left to wait for).
  bool AfterGivenUpWriter(std::function<void()> step);

  // Called on the writer thread before every append with its byte count; a
  // false answer counts as a failed write. Tests hold or fail the writer
  // with it. Set before Open.
  void SetAppendHook(std::function<bool(std::size_t bytes)> hook) { hook_ = std::move(hook); }
  // The commit of a recording's first records, run on the writer thread
  // once, in place of their append, before they count as on the disk: what
  // must be on the disk before them (the header that places them), their
  // append (APPENDFIRST), and what waits for them to be there (the drop of a
  // log this one replaces) run there in the commit's own order, FLUSHDATA
  // being the flush of what was appended; never on the thread that stores
  // or finishes. A false answer (errno set) fails the writer: as a failed
  // write does when APPENDFIRST failed, else as a refused flush does. Set
  // before Open; null: the append and the flush alone.
  using FirstCommit = std::function<bool(const SyncFunction& appendFirst, const SyncFunction& flushData)>;
  void SetFirstCommit(FirstCommit commit) { firstCommit_ = std::move(commit); }

  bool IsOpen() const;
  // The writer could not write, or the disk refused to flush what it
  // wrote (a flush refused once is never taken back by a later one: the
  // kernel reports a lost write-back once); set until the next Open.
  bool Failed() const;
  // The errno of the failed write (ENOSPC for a full disk); 0 while none
  // failed or the append function did not say.
  int FailureError() const;
  // The disk refused a flush of the recording (the first records' commit, or
  // the flush at the end), though what was appended may have reached the
  // file: what the file holds may not all be on the disk. Until the next Open.
  bool FlushRefused() const;
  // Some record given to the recording may be missing from its file: a
  // write failed or a flush was refused (the writer failed), or Store refused
  // one while the recording was open. Until the next Open.
  bool MayHaveLostRecords() const;
  // How long the oldest record handed to the writer and not yet written has
  // waited for the disk, in real time as the silence limit is (0: none
  // waits). Store refuses records once it reaches the silence limit.
  std::uint64_t RecordsWaitedMs() const;
  std::uint64_t RecordsStored() const;
  std::uint64_t RecordsWritten() const;
  // Whether the records written are flushed to the disk as far as the first
  // one at least (the writer flushes after its first append, and at the
  // end): a power cut from then on keeps a whole first record.
  bool FirstRecordOnDisk() const;
  std::size_t RecordSize() const { return recordSize_; }
  std::size_t RecordsPerHalf() const { return recordsPerHalf_; }

 private:
  // What the writer thread shares with the pipeline. The thread holds it, so
  // a writer given up by Finish runs on safely after the pipeline goes; the
  // file closes once the thread is done with it.
  struct Core {
    ~Core();
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::vector<std::uint8_t>> queue;   // full halves, oldest first
    std::deque<std::uint64_t> queuedSince;         // when each queued half's first record came (SteadyMs)
    bool writing = false;                          // the writer is at a half
    std::uint64_t writingSince = 0;                // when that half's first record came
    std::vector<std::vector<std::uint8_t>> spare;  // emptied halves for reuse
    // The queue's room is counted in records, not halves: a half handed over
    // early by its age holds fewer records and must not take a whole half's
    // place, or a slow disk would stop the log sooner.
    std::size_t queuedBytes = 0;
    bool finishing = false;
    bool done = false;  // the writer has written everything and closed the file
    bool flushFailed = false;
    bool flushRefused = false;  // a flush (or the first commit) was refused
    bool failed = false;
    bool refused = false;  // Store refused a record of the open recording
    int failureError = 0;
    std::uint64_t stored = 0;
    std::uint64_t written = 0;
    bool firstOnDisk = false;
    AppendFunction append;
    SyncFunction sync;
    std::function<bool(std::size_t)> hook;
    FirstCommit firstCommit;
    int fd = -1;                               // the data file, closed by the writer when it ends
    std::vector<std::function<void()>> after;  // run by the writer once it has ended (AfterGivenUpWriter)
    bool ended = false;                        // the writer has run its last step
  };
  static int WriterBody(const std::shared_ptr<Core>& core, std::size_t recordSize);
  // Writer thread: the append of HALF (the hook asked first).
  static bool Append(Core& c, const std::vector<std::uint8_t>& half);
  // Writer thread: the first records' commit around APPENDFIRST (or the
  // append and the flush alone).
  static bool CommitFirst(Core& c, const SyncFunction& appendFirst);
  bool StartWriter();
  // Queues the current half's records (the storing thread); false when the
  // queue is full.
  bool QueueCurrent(bool evenWhenFull);
  std::uint64_t NowMs() const;
  static std::uint64_t SteadyMs();
  bool QueueFull() const { return core_->queuedBytes >= maxQueued_ * recordsPerHalf_ * recordSize_; }
  // The wait of the oldest record the writer has not written; under the
  // core's mutex.
  std::uint64_t WaitedLocked() const;

  const std::size_t recordSize_;
  const std::size_t recordsPerHalf_;
  const std::size_t maxQueued_;

  // The half being filled belongs to the storing thread alone.
  std::vector<std::uint8_t> current_;
  std::size_t currentFill_ = 0;
  std::uint64_t currentSinceMs_ = 0;      // when the half's first record came
  std::uint64_t currentSinceSteady_ = 0;  // the same in real time (SteadyMs)
  std::uint32_t handOverMs_ = 1000;
  std::function<std::uint64_t()> clockMs_;
  std::uint32_t silenceLimitMs_;

  // open_ changes only on the thread that opens and finishes, under the core's
  // mutex, so that others read it there.
  std::shared_ptr<Core> core_ = std::make_shared<Core>();
  bool open_ = false;
  std::uint64_t notWritten_ = 0;
  bool givenUp_ = false;
  std::function<bool(std::size_t)> hook_;
  FirstCommit firstCommit_;
  std::unique_ptr<Thread> writer_;
};

// Flushes the data file open at FD (named PATH, for the fault hook's step
// "sync") to the disk; false when the disk refused.
bool SyncDataFile(int fd, const std::string& path);

// The path stem of the next file of a recording chain: recording n (from 0)
// of a log whose first stem is "D/WELL." is "D/WELL." for 0, then "D/WELL1.",
// "D/WELL2.", ... Each step takes the previous stem, so the number is
// replaced, never appended to (a third recording gives 2, not 12).
std::string NextChainStem(const std::string& previousStem, int index);

}  // namespace qv
