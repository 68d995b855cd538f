// Outputs of the log-file tools are built beside their targets and put in
// place only when every one of them is complete. A tool stages each output
// file (data, companions, header) in a hidden folder inside the target folder,
// writes it there under its final name (so names derived from a data path,
// such as the header's file directory, come out right) and commits them
// together: data first, header last. A failure before or during the commit
// leaves every target as it was. From its first Stage to its end it holds
// the name's lock of every log whose files it replaces (LogNameLock): no
// other program records, repairs or writes that log meanwhile, and none is
// written over while another program holds it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/log_name_lock.h"

namespace qv {

// Fault injection for tests: asked at each step ("open", "write", "sync",
// "rename", "link") with the file concerned; returning true makes that step
// fail. Null removes the hook.
using OutputFaultHook = std::function<bool(std::string_view step, const std::string& path)>;
void SetOutputFaultHook(OutputFaultHook hook);
bool OutputFault(std::string_view step, const std::string& path);

// Why a tool's output was not written, as its box tells it: the first write,
// flush or rename of an output that failed while an OutputFailureWatch of
// the thread lived, with the error the system gave.
struct OutputFailure {
  std::string path;      // the output file (its own name, not the staged one)
  int error = 0;         // 0: no write of an output failed
  bool inPlace = false;  // the outputs are at their names; only the flush of their folder was refused
  // A target whose earlier file the roll-back did not put back, and the file
  // in the staging folder that holds it; KEPT_CHANGED: that file is no longer
  // the one kept there, so it was left where it is.
  std::string keptTarget;
  std::string keptFile;
  bool keptChanged = false;
};

// Gathers the failures of one tool run on this thread (the run is
// synchronous: its outputs are written on the thread that asked for it).
class OutputFailureWatch {
 public:
  OutputFailureWatch();
  ~OutputFailureWatch();
  OutputFailureWatch(const OutputFailureWatch&) = delete;
  OutputFailureWatch& operator=(const OutputFailureWatch&) = delete;
  const OutputFailure& Failure() const { return failure_; }

 private:
  friend void NoteOutputFailure(const std::string& path, int error, bool inPlace);
  friend void NoteOutputKeptAside(const std::string& target, const std::string& kept, bool changed);
  OutputFailure failure_;
  OutputFailureWatch* outer_;
};

// Notes a failure of PATH (a target or a staged file) for the watch of this
// thread, when it has none yet.
void NoteOutputFailure(const std::string& path, int error, bool inPlace = false);
// Notes, for the watch of this thread, that the earlier file of TARGET waits
// as KEPT in the staging folder (CHANGED: KEPT is no longer the file kept).
void NoteOutputKeptAside(const std::string& target, const std::string& kept, bool changed);

// The box of a tool run that failed at FAILURE: its cause, in the words of
// the table every writer's box takes its cause from. Empty when no write
// failed (an unreadable input, a parameter): the tool says that its own way.
std::string OutputFailureText(const OutputFailure& failure);

class StagedOutput {
 public:
  StagedOutput() = default;
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // The staged path that will replace FINAL_PATH: the staging folder (made in
  // FINAL_PATH's folder on first use) plus STAGED_NAME, or FINAL_PATH's own
  // file name when STAGED_NAME is empty. Empty when the folder cannot be made,
  // or (NameHeld) another program holds the name of the log FINAL_PATH is a
  // file of: nothing of that log is touched then.
  std::string Stage(const std::string& finalPath, const std::string& stagedName = {});
  // Whether a Stage was refused for a name another program holds: the
  // writer says so with LogInUseText.
  bool NameHeld() const { return nameHeld_; }
  // The staging folder ("" before the first Stage).
  const std::string& Folder() const { return folder_; }
  // Renames every staged file over its target, in staging order. When a
  // rename fails, the targets already replaced get their old files back and
  // targets that did not exist before are removed. False on any failure,
  // also when only the flush of the targets' folder was refused (the new
  // files are at their names, but a power cut may undo the renames).
  bool Commit();

 private:
  struct Entry {
    std::string staged;
    std::string final;
  };
  // The lock of FINAL_PATH's log name, taken once for each name.
  bool HoldName(const std::string& finalPath);

  // Declared first: the names are let go only once the staging folder is
  // gone.
  std::vector<std::unique_ptr<LogNameLock>> names_;
  std::string folder_;
  std::vector<Entry> entries_;
  bool committed_ = false;
  bool keepFolder_ = false;
  bool nameHeld_ = false;
};

// A buffered writer of one new file. Every failure is sticky and reported by
// Close(); a writer dropped without Close() leaves a file that its staging
// folder removes.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool Open(const std::string& path);
  // Inline for the usual case, a short block that fits the buffer.
  bool Write(const void* data, std::size_t size) {
    if (ok() && size < kBufferSize - used_) {
      std::memcpy(buffer_.data() + used_, data, size);
      used_ += size;
      return true;
    }
    return WriteThrough(data, size);
  }
  // Room for SIZE bytes (at most kClaimMax) at the end of what is written,
  // for the caller to fill and then Commit: the buffer is written out first
  // when it cannot take them. Merge and depth shift make their records there
  // rather than copying them in. Null after a failure.
  static constexpr std::size_t kClaimMax = 64 * 1024;
  std::uint8_t* Claim(std::size_t size);
  // The first SIZE bytes of the room claimed last join the file's bytes.
  void Commit(std::size_t size) { used_ += std::min(size, kBufferSize - used_); }
  // Flushes, syncs and closes; true only when every byte reached the file.
  bool Close();
  bool ok() const { return fd_ >= 0 && !failed_; }

 private:
  static constexpr std::size_t kBufferSize = kClaimMax;
  // Fills the buffer and writes it out each time it is full.
  bool WriteThrough(const void* data, std::size_t size);
  bool Flush();
  std::string path_;
  int fd_ = -1;
  bool failed_ = false;
  std::vector<unsigned char> buffer_;  // kBufferSize bytes once open
  std::size_t used_ = 0;
};

// Copies FROM into a new file TO (through OutputFile). False when FROM cannot
// be read or TO not written whole.
bool CopyWholeFile(const std::string& from, const std::string& to);

}  // namespace qv
