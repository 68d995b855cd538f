#include "logdoc/replay/replay_reader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/log_modes.h"
#include "header/section_access.h"
#include "platform/files/paths.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "platform/trace/trace.h"

namespace qv {

namespace {

constexpr unsigned kSourceNotOpened = 32212;  // "Source file could not be opened!"
constexpr std::size_t kSixSize = SixChannelFileRecord::kSize;
constexpr std::size_t kTwelveSize = TwelveChannelFileRecord::kSize;
constexpr std::size_t kSweepSize = TeleviewerFileRecord::kSize;
constexpr std::size_t kWaveSize = WaveformFileRecord::kSize;

int ClampToInt(long long v) {
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Moves a file past the record at its position without reading it, as a read
// of that record would have.
void SkipRecord(ReplayDataFile& file, std::size_t size) {
  if (file.RecordAvailable()) file.Seek(file.Position() + size);
}

// Always inline: a record handed back from a call comes through the stack
// in pieces other than those it was written in, and the reload stalls; in
// line, the decode goes straight into the packet.
template <class Record>
[[gnu::always_inline]] inline Record DecodeOrZero(int result, const std::uint8_t* bytes) {
  if (result != 1) return Record{};
  return Record::Decode(std::span<const std::uint8_t, Record::kSize>(bytes, Record::kSize));
}

// Hands the depth-step word of each of a televiewer file's sweeps from
// FIRST on to VISIT (index, word) until it returns false. The words are read
// in blocks of sweeps, not one small read each: a long log's walk costs what
// reading its file once costs. false when the file refused a read.
template <class Visit>
bool ForEachStepWord(const ReplayDataFile& file, std::uint64_t first, Visit visit) {
  constexpr std::uint64_t kBlockSweeps = 4096;  // about 1 MiB a read
  const std::uint64_t records = file.Records();
  std::vector<std::uint8_t> block;
  for (std::uint64_t at = first; at < records; at += kBlockSweeps) {
    const std::uint64_t n = std::min(kBlockSweeps, records - at);
    block.resize(static_cast<std::size_t>(n) * kSweepSize);
    if (!file.ReadAt(at * kSweepSize, block.data(), block.size())) return false;
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint8_t* w = block.data() + i * kSweepSize + TeleviewerFileRecord::kDepthStepOffset;
      if (!visit(at + i, static_cast<std::uint16_t>(w[0] | (w[1] << 8)))) return true;
    }
  }
  return true;
}

// Where a televiewer file's sweeps take the depth, in depth steps from the
// log's start: each moved sweep moves it by its depth counts (stepMode 1) or
// by one, the way it went.
struct SweepReach {
  long long last = 0;     // the last sweep's
  long long lowest = 0;   // the farthest up any sweep (or the start) lies
  long long highest = 0;  // the farthest down
};

// false when the file refused a read.
bool WalkSweepSteps(const ReplayDataFile& file, int stepMode, SweepReach* reach) {
  *reach = {};
  return ForEachStepWord(file, 0, [&](std::uint64_t i, std::uint16_t word) {
    reach->last += TeleviewerFileRecord::StepsFromPrevious(i, word, stepMode);
    reach->lowest = std::min(reach->lowest, reach->last);
    reach->highest = std::max(reach->highest, reach->last);
    return true;
  });
}

// The signed sum of the depth steps of a televiewer file's sweeps (where the
// last one ends). false when the file refused a read.
bool SumSweepSteps(const ReplayDataFile& file, int stepMode, long long* sum) {
  SweepReach reach;
  const bool read = WalkSweepSteps(file, stepMode, &reach);
  *sum = reach.last;
  return read;
}

// A log recorded by depth: up, down, or (a televiewer's) whichever way the
// winch runs.
bool DepthLogMode(int toolKind, int logMode) {
  return logMode == kLogModeUp || logMode == kLogModeDown || (toolKind == kToolTeleviewer && logMode == kLogModeAsync);
}

// Which sweeps of a televiewer log a window FROM .. TO holds. Televiewer
// records carry no depth: a sweep's depth is rebuilt from the log's start
// depth, where its first sweep lies, and the steps of the later sweeps up to
// and including it, each moving it the way it went. Sweeps are taken one by
// one, in recorded order.
class TeleviewerWindowWalk {
 public:
  TeleviewerWindowWalk(const ReplayHeader& header, long long from, long long to)
      : step_(std::llabs(static_cast<long long>(header.step))),
        logType_(header.logType),
        way_(header.startDepth < header.endDepth ? 1 : -1),
        from_(from),
        to_(to),
        start_(header.startDepth),
        depth_(header.startDepth) {}

  void Take(long long i, std::uint16_t word) {
    const bool wasShortOfTo = Past(depth_, to_) < 0;
    depth_ += step_ * TeleviewerFileRecord::StepsFromPrevious(static_cast<std::uint64_t>(i), word, logType_);
    farthest_ = std::max(farthest_, Past(depth_, start_));
    NoteWindowStart(i);
    NoteWindowEnd(i, wasShortOfTo);
    NoteReachingTo(i);
  }

  // The first sweep of the window (-1: none reached its start).
  long long First() const { return first_; }
  // Where the window's first sweep lies.
  long long FirstDepth() const { return firstDepth_; }
  // The last sweep of the window (-1: none).
  long long Last() const { return last_; }
  // The first sweep at or past the window's end (-1: none).
  long long ReachedTo() const { return reachedTo_; }
  // Whether no sweep taken went beyond the window's end the log's way.
  bool EndBeyondSweeps() const { return Past(to_, start_) >= farthest_; }

 private:
  // How far a depth lies past a target the log's way (0 on it).
  long long Past(long long d, long long target) const { return way_ * (d - target); }

  // The window starts at the first sweep that reaches its start depth.
  void NoteWindowStart(long long i) {
    if (first_ >= 0 || Past(depth_, from_) < 0) return;
    first_ = i;
    firstDepth_ = depth_;
  }

  // It ends at the last sweep after that which lies within it, its end depth
  // included, or which crosses its end from within: a log whose winch turned
  // (or whose cable bounced) passes through the window more than once, and
  // every pass is read in recorded order, as are the sweeps that rest on
  // the end depth. A window that runs against the log's way holds none.
  void NoteWindowEnd(long long i, bool wasShortOfTo) {
    if (first_ < 0 || Past(to_, from_) < 0) return;
    const bool within = Past(depth_, from_) >= 0 && Past(depth_, to_) <= 0;
    const bool crossesTo = Past(depth_, to_) > 0 && wasShortOfTo;
    if (within || crossesTo) last_ = i;
  }

  void NoteReachingTo(long long i) {
    if (reachedTo_ < 0 && Past(depth_, to_) >= 0) reachedTo_ = i;
  }

  const long long step_;
  const int logType_;
  const long long way_;
  const long long from_, to_, start_;
  long long depth_;
  long long farthest_ = 0;  // the farthest the log went from its start its way
  long long first_ = -1, last_ = -1, reachedTo_ = -1;
  long long firstDepth_ = 0;
};

void ClearSix(SixChannelPacket* packet) {
  packet->flags = 0;
  packet->rate = 0;
  for (int i = 0; i < SixChannelFileRecord::kChannels; ++i) packet->channel[i] = 0;
}

}  // namespace

std::string ChainedDataPath(const std::string& currentDataFile, const std::string& chainTo) {
  const std::string name = FileNamePart(chainTo);
  if (name.empty()) return {};
  const std::string current = FileNamePart(currentDataFile);
  const auto dot = current.find_last_of('.');
  return JoinPath(FolderPart(currentDataFile), name + (dot == std::string::npos ? std::string() : current.substr(dot)));
}

ReplayHeader ReplayHeaderOf(const HeaderInfo& header) {
  return {header.Startdepth, header.EndDepth, header.Step, header.ComStd, header.LogMode};
}

void TakeCountAsTeleviewerStep(int toolKind, HeaderInfo* header) {
  if (toolKind != kToolTeleviewer || header->LogMode == 10) return;
  const int count = header->DepthUnit != 0 ? 50 : 10;  // a count is 1 cm, or 0.05 ft
  header->Step = header->Step < 0 ? -count : count;
}

namespace {

// The header written as the recording starts has neither end depth nor end
// time; the stop writes both.
bool Unfinished(const HeaderInfo& header) {
  return header.EndDepth == 0 && header.EndTime == 0;
}

// The direction a depth log's records go from its start: the one the reader
// takes from a finished header (its end below or above its start), the log
// mode's for one without an end.
int RecordDirection(const HeaderInfo& header) {
  const long long s = header.Startdepth, e = header.EndDepth;
  return !Unfinished(header) && e != s ? (e > s ? 1 : -1) : (header.LogMode == kLogModeDown ? 1 : -1);
}

}  // namespace

bool DataEndDepth(const std::string& dataFile, int toolKind, const HeaderInfo& header, long long* reached) {
  const long long s = header.Startdepth, step = std::llabs(static_cast<long long>(header.Step));
  if (!DepthLogMode(toolKind, header.LogMode) || step == 0) return false;
  // The file that counts the records, and its record size.
  const std::string& path = dataFile;
  std::size_t size = 0;
  switch (toolKind) {
    case kToolSixChannel:
      size = kSixSize;
      break;
    case kToolTwelveChannel:
      size = kTwelveSize;
      break;
    case kToolTeleviewer:
      size = kSweepSize;
      break;
    case kToolFullWave:
    case kToolCementBond:
      size = kWaveSize;
      break;
    case kToolSonic:
      if (const auto g = SonicGeometryFor(header.ComStd)) size = static_cast<std::size_t>(g->RecordSize());
      break;
    default:
      break;
  }
  ReplayDataFile file;
  if (size == 0 || !file.Open(FindFileNoCase(path), size)) return false;
  std::uint64_t records = file.Records();
  if (toolKind == kToolFullWave || toolKind == kToolCementBond) {
    // A pair needs its .LOG part too.
    ReplayDataFile log;
    if (!log.Open(FindFileNoCase(SiblingPath(path, "LOG")), kSixSize)) return false;
    records = std::min(records, log.Records());
  }
  if (records == 0) return false;
  if (toolKind == kToolTeleviewer) {
    // The rebuilt depth moves by each sweep's counts, as the reader's does.
    int logType = 1;
    ReadLogType(dataFile, &logType);
    long long sum = 0;
    if (!SumSweepSteps(file, logType, &sum) || sum == 0) return false;
    // The depth of the last sweep.
    *reached = s + sum * step;
  } else {
    *reached = s + RecordDirection(header) * static_cast<long long>(records - 1) * step;
  }
  return true;
}

bool TakeEndDepthFromData(const std::string& dataFile, int toolKind, HeaderInfo* header) {
  const long long s = header->Startdepth, e = header->EndDepth, step = std::llabs(static_cast<long long>(header->Step));
  long long reached = 0;
  if (!DataEndDepth(dataFile, toolKind, *header, &reached)) return false;
  const bool unfinished = Unfinished(*header);
  if (toolKind == kToolTeleviewer) {
    // A header's end that lies where the sweeps went stands: a window to the
    // log's end reads on to the last sweep.
    if (!unfinished && (e - s) * (reached > s ? 1 : -1) > 0) return false;
  } else {
    // An end beyond the data is left: every record lies within it.
    const int direction = RecordDirection(*header);
    if (!unfinished && (reached - e) * direction < step) return false;
  }
  if (reached == e) return false;
  Trace("replay: the header of %s ends at %lld, its data at %lld; the data's end is taken", dataFile.c_str(), e,
        reached);
  header->EndDepth = ClampToInt(reached);
  return true;
}

int TeleviewerFarEnd(const std::string& dataFile, int toolKind, const HeaderInfo& header) {
  const long long s = header.Startdepth, e = header.EndDepth, step = std::llabs(static_cast<long long>(header.Step));
  ReplayDataFile file;
  if (toolKind != kToolTeleviewer || !DepthLogMode(toolKind, header.LogMode) || step == 0 ||
      !file.Open(FindFileNoCase(dataFile), kSweepSize))
    return header.EndDepth;
  int logType = 1;
  ReadLogType(dataFile, &logType);
  SweepReach reach;
  if (!WalkSweepSteps(file, logType, &reach)) return header.EndDepth;
  const long long lowest = s + reach.lowest * step, highest = s + reach.highest * step;
  // A log that ended where it started runs the way it went farthest.
  const bool down = e != s ? e > s : highest - s >= s - lowest;
  return ClampToInt(down ? std::max(e, highest) : std::min(e, lowest));
}

ReplayReader::ReplayReader(std::string fileName, int toolKind, int fromDepth, int toDepth, int logMode,
                           const ReplayHeader& header)
    : fileName_(std::move(fileName)),
      logMode_(logMode),
      toolKind_(toolKind),
      fromDepth_(fromDepth),
      toDepth_(toDepth),
      header_(header) {
  if (toolKind_ == kToolSonic) {
    if (const auto g = SonicGeometryFor(header_.comStd)) {
      sonicRecordSize_ = static_cast<std::size_t>(g->RecordSize());
      waveformBytes_ = static_cast<std::size_t>(g->WaveformBytes());
      // The whole record is read here; the packet points at its samples.
      waveforms_.assign(sonicRecordSize_, 0);
    }
  }
  if (IsPaired()) {
    // The .LOG of the same name holds the six channels of each segment.
    ReplayDataFile& wave = toolKind_ == kToolFullWave ? vdl_ : cbl_;
    open_ = HasExtension(fileName_) && main_.Open(FindFileNoCase(SiblingPath(fileName_, "LOG")), kSixSize) &&
            wave.Open(FindFileNoCase(fileName_), kWaveSize);
  } else {
    open_ = main_.Open(FindFileNoCase(fileName_), MainRecordSize());
  }
  if (!open_) {
    ShowMessageBox(LoadString(kSourceNotOpened), {}, MB_OK);
    return;
  }
  NoteTail(main_);
  NoteTail(vdl_);
  NoteTail(cbl_);
  ComputeWindow();
  PositionAtWindowStart();
}

ReplayReader::~ReplayReader() {
  main_.Close();
  vdl_.Close();
  cbl_.Close();
}

std::size_t ReplayReader::MainRecordSize() const {
  switch (toolKind_) {
    case kToolSixChannel:
    case kToolFullWave:
    case kToolCementBond:
      return kSixSize;
    case kToolTeleviewer:
      return kSweepSize;
    case kToolTwelveChannel:
      return kTwelveSize;
    case kToolSonic:
      return sonicRecordSize_;
    default:
      return 0;
  }
}

void ReplayReader::NoteTail(const ReplayDataFile& file) {
  if (tailNoted_ || !file.IsOpen() || !file.HasPartialRecord()) return;
  tailNoted_ = true;
  Trace("replay: %s ends in a partial record; it is read up to its last whole record", file.Path().c_str());
}

bool ReplayReader::HasPartialRecord() const {
  return main_.HasPartialRecord() || vdl_.HasPartialRecord() || cbl_.HasPartialRecord();
}

std::uint32_t ReplayReader::GetRecordCount() const {
  if (!open_) return 0;
  std::uint64_t n = 0;
  switch (toolKind_) {
    case kToolFullWave:
      n = vdl_.Records();
      break;
    case kToolCementBond:
      n = cbl_.Records();
      break;
    default:
      n = main_.Records();
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, UINT32_MAX));
}

void ReplayReader::ComputeWindow() {
  const long long s = header_.startDepth, e = header_.endDepth;
  const long long step = std::llabs(static_cast<long long>(header_.step));
  long long from, to, span, offset;
  if (s > e) {
    from = std::min<long long>(fromDepth_, s);
    to = std::max<long long>(toDepth_, e);
    span = from - to;
    offset = s - from;
  } else {
    from = std::max<long long>(fromDepth_, s);
    to = std::min<long long>(toDepth_, e);
    span = to - from;
    offset = from - s;
  }
  if (step == 0) {
    // Without a step no record has a depth: the whole file is replayed.
    recordLimit_ = GetRecordCount();
    windowSkip_ = 0;
  } else {
    // A range against the log's direction holds no records of its own.
    recordLimit_ = static_cast<std::uint64_t>(std::max(span, 0LL) / step) + kCarryRecords;
    windowSkip_ = static_cast<std::uint64_t>(std::max(offset, 0LL) / step);
    // A header range far wider than the data would deliver empty records for
    // every step of it: the window ends at the data, and the records that
    // carry its last values through the delay windows.
    const std::uint64_t records = GetRecordCount();
    const std::uint64_t data = records > windowSkip_ ? records - windowSkip_ : 0;
    recordLimit_ = std::min<std::uint64_t>(recordLimit_, data + kCarryRecords);
    // A replay or a printout reads every record of the range (its ends
    // included), then as many as its processing holds a reading, when that
    // is more.
    const int carry = Carry();
    if (carry > 0)
      recordLimit_ = std::max<std::uint64_t>(
          recordLimit_, std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(span, 0LL) / step) + 1, data) +
                            static_cast<std::uint64_t>(carry));
  }
  if (toolKind_ == kToolTeleviewer)
    // A televiewer window may end beyond the header's end, as far as the
    // sweeps reach: a winch that turned took the log past where it stopped.
    LocateTeleviewerWindow(ClampToInt(from),
                           s > e ? std::min<long long>(toDepth_, s) : std::max<long long>(toDepth_, s));
  else if (MainRecordSize() == 0)
    recordLimit_ = 0;
  if (header_.logMode == 10) {
    // A time log has no depth window: every record, then as many as its
    // processing holds a reading, as for a depth log.
    recordLimit_ = GetRecordCount() + static_cast<std::uint64_t>(Carry());
    windowSkip_ = 0;
    sweepStartDepth_ = header_.startDepth;
  }
}

int ReplayReader::Carry() const {
  return std::max(carry_, printing_ ? printCarry_ : 0);
}

void ReplayReader::LocateTeleviewerWindow(int from, int to) {
  const std::uint64_t records = main_.Records();
  recordLimit_ = records;
  windowSkip_ = 0;
  sweepStartDepth_ = header_.startDepth;
  // A log of less than one depth unit is read whole.
  const double s = header_.startDepth, e = header_.endDepth;
  if (std::fabs(s - e) < 1000.0) return;
  // A window from the log's start reads from its first sweep, and one to its
  // end (the header's, or beyond every sweep) to its last: whatever a bounce
  // or a station's jitter did to the depth at either end, the log's every
  // sweep is read, and a window over the whole log (a replay as it opens)
  // needs no walk at all.
  const bool fromStart = from == header_.startDepth, toHeaderEnd = to == header_.endDepth;
  if (fromStart && toHeaderEnd) return;
  TeleviewerWindowWalk walk(header_, from, to);
  // A window that runs to the log's end needs only its start: the walk stops there.
  const bool read = ForEachStepWord(main_, 0, [&](std::uint64_t i, std::uint16_t word) {
    walk.Take(static_cast<long long>(i), word);
    return !(toHeaderEnd && walk.First() >= 0);
  });
  if (!read) {
    recordLimit_ = 0;
    return;
  }
  const bool toEnd = toHeaderEnd || walk.EndBeyondSweeps();
  if (walk.First() < 0) {
    // No sweep reaches the start: the file from its first sweep, to the one
    // that reaches the end.
    if (walk.ReachedTo() >= 0) recordLimit_ = static_cast<std::uint64_t>(walk.ReachedTo()) + 1;
    return;
  }
  const long long first = fromStart ? 0 : walk.First();
  windowSkip_ = static_cast<std::uint64_t>(first);
  if (first > 0) sweepStartDepth_ = ClampToInt(walk.FirstDepth());
  const long long last = toEnd ? static_cast<long long>(records) - 1 : walk.Last();
  recordLimit_ = last >= first ? static_cast<std::uint64_t>(last - first) + 1 : 0;
}

void ReplayReader::PositionAtWindowStart() {
  if (recordLimit_ < 1) return;
  main_.Seek(windowSkip_ * MainRecordSize());
  if (toolKind_ == kToolFullWave) vdl_.Seek(windowSkip_ * kWaveSize);
  if (toolKind_ == kToolCementBond) cbl_.Seek(windowSkip_ * kWaveSize);
}

int ReplayReader::Rewind() {
  windowSkip_ = 0;
  recordsRead_ = 0;
  if (!open_) return 0;
  main_.Seek(0);
  vdl_.Seek(0);
  cbl_.Seek(0);
  ComputeWindow();
  PositionAtWindowStart();
  return 1;
}

void ReplayReader::SetPrinting(bool printing, int carryRecords) {
  const int before = printing_ ? printCarry_ : 0;
  const int carry = printing ? std::max(carryRecords, 0) : 0;
  printing_ = printing;
  printCarry_ = carry;
  // The window's end moves with the carry; a page or replay already under
  // way keeps the records it has read.
  if (carry != before && open_) ComputeWindow();
}

void ReplayReader::SetCarry(int carryRecords) {
  const int carry = std::max(carryRecords, 0);
  if (carry == carry_) return;
  carry_ = carry;
  if (open_) ComputeWindow();
}

bool ReplayReader::CountAndCheckLimit(bool honourPrinting) {
  ++recordsRead_;
  return recordsRead_ <= recordLimit_ || ReadsPastTheLimit(honourPrinting);
}

bool ReplayReader::ReadsPastTheLimit(bool honourPrinting) const {
  // Page printing of a log recorded upward positions every row by depth and
  // stops by depth itself. One whose header does not end above its start is
  // read in file order, and ends past its data as any other log does.
  return honourPrinting && printing_ && logMode_ == 11 && IsUpward();
}

template <class Record, class Device>
int ReplayReader::ReadSingle(int kind, Device* device) {
  if (!open_ || toolKind_ != kind || !device) return 0;
  if (!CountAndCheckLimit(true)) {
    SkipRecord(main_, Record::kSize);
    return 0;
  }
  // Decoded where it lies in the block: a copy first would be reloaded in
  // other pieces than it was stored in, which stalls.
  const std::uint8_t* bytes = nullptr;
  const int r = main_.NextRecord(&bytes);
  if (r < 0) return 0;
  lastHeldData_ = r == 1;
  if constexpr (std::is_same_v<Record, SixChannelFileRecord>) {
    if (r == 1)
      SpreadInto(std::span<const std::uint8_t, Record::kSize>(bytes, Record::kSize), device);
    else
      SpreadInto(Record{}, device);
  } else {
    SpreadInto(DecodeOrZero<Record>(r, bytes), device);
  }
  return 1;
}

int ReplayReader::ReadSixChannel(SixChannelPacket* packet) {
  return ReadSingle<SixChannelFileRecord>(kToolSixChannel, packet);
}

std::size_t ReplayReader::NextSixChannelRecords(const std::uint8_t** first, std::size_t max) {
  if (!open_ || toolKind_ != kToolSixChannel || !first) return 0;
  // As many as the end rule lets through: a printout of a log recorded
  // upward reads on by depth past the window's count.
  if (!ReadsPastTheLimit(true)) {
    if (recordsRead_ >= recordLimit_) return 0;
    max = static_cast<std::size_t>(std::min<std::uint64_t>(max, recordLimit_ - recordsRead_));
  }
  long long n = main_.NextRecords(first, max);
  if (n < 0 || max == 0) return 0;
  // No whole record at the position: the rest of the window are zero records.
  lastHeldData_ = n > 0;
  if (n == 0) {
    *first = nullptr;
    n = static_cast<long long>(max);
  }
  recordsRead_ += static_cast<std::uint64_t>(n);
  return static_cast<std::size_t>(n);
}

int ReplayReader::ReadTwelveChannel(TwelveChannelRecord* record) {
  return ReadSingle<TwelveChannelFileRecord>(kToolTwelveChannel, record);
}

int ReplayReader::ReadSonic(SonicPacket* packet) {
  if (!open_ || toolKind_ != kToolSonic || sonicRecordSize_ == 0 || !packet) return 0;
  if (!CountAndCheckLimit(true)) {
    SkipRecord(main_, sonicRecordSize_);
    return 0;
  }
  const int r = main_.ReadRecord(waveforms_.data());
  if (r < 0) return 0;
  lastHeldData_ = r == 1;
  if (r == 0) std::fill(waveforms_.begin(), waveforms_.end(), 0);
  SpreadInto(DecodeOrZero<TwelveChannelFileRecord>(1, waveforms_.data()), packet);
  packet->samples = reinterpret_cast<const std::int16_t*>(waveforms_.data() + kTwelveSize);
  return 1;
}

int ReplayReader::ReadTeleviewer(TeleviewerSweep* sweep) {
  if (!open_ || toolKind_ != kToolTeleviewer || !sweep) return 0;
  // The end of the data ends a televiewer replay before anything is counted.
  if (!main_.RecordAvailable()) return 0;
  if (!CountAndCheckLimit(false)) {
    SkipRecord(main_, kSweepSize);
    return 0;
  }
  std::uint8_t bytes[kSweepSize];
  if (main_.ReadRecord(bytes) != 1) return 0;
  SpreadInto(DecodeOrZero<TeleviewerFileRecord>(1, bytes), sweep);
  return 1;
}

void ReplayReader::ClosePair() {
  main_.Close();
  vdl_.Close();
  cbl_.Close();
  open_ = false;
}

int ReplayReader::ReadPair(CblWaveformSegment* segment, SixChannelPacket* packet, int kind) {
  if (!open_ || toolKind_ != kind || !segment || !packet) return 0;
  ReplayDataFile& wave = kind == kToolFullWave ? vdl_ : cbl_;
  if (!CountAndCheckLimit(true)) {
    SkipRecord(wave, kWaveSize);
    SkipRecord(main_, kSixSize);
    return 0;
  }
  std::uint8_t waveBytes[kWaveSize];
  std::uint8_t sixBytes[kSixSize];
  const int rw = wave.ReadRecord(waveBytes);
  const int rm = rw < 0 ? -1 : main_.ReadRecord(sixBytes);
  if (rw < 0 || rm < 0) {
    ClosePair();
    return 0;
  }
  // Each part of the pair is judged by itself: a missing part is a zero
  // record. A pair counts by its waveform part, as the writer counts it.
  lastHeldData_ = rw == 1;
  SpreadInto(DecodeOrZero<WaveformFileRecord>(rw, waveBytes), segment);
  SpreadInto(DecodeOrZero<SixChannelFileRecord>(rm, sixBytes), packet);
  return 1;
}

int ReplayReader::ReadFullWave(CblWaveformSegment* segment, SixChannelPacket* packet) {
  return ReadPair(segment, packet, kToolFullWave);
}

int ReplayReader::ReadCementBond(CblWaveformSegment* segment, SixChannelPacket* packet) {
  return ReadPair(segment, packet, kToolCementBond);
}

int ReplayReader::PositionAt(ReplayDataFile& file, std::size_t recordSize, int depth) {
  const long long step = std::llabs(static_cast<long long>(header_.step));
  const std::uint64_t length = file.UsableLength();
  if (step == 0 || length == 0) return -1;
  const long long d = static_cast<long long>(depth) - depthOffset_;
  const long long k = IsUpward() ? (header_.startDepth - d) / step : (d - header_.startDepth) / step;
  if (k < 0) return -1;
  std::uint64_t p = static_cast<std::uint64_t>(k) * recordSize;
  if (p > length) return -1;
  // A depth one record past the end delivers the last record.
  if (p == length) p -= recordSize;
  file.Seek(p);
  return 0;
}

int ReplayReader::SeekSixChannel(SixChannelPacket* packet, int depth) {
  if (!packet) return 0;
  ClearSix(packet);
  if (!main_.IsOpen() || (logMode_ != 11 && logMode_ != 12)) return 1;
  if (PositionAt(main_, kSixSize, depth) < 0) {
    lastHeldData_ = false;  // no record of the file at that depth
    return 0;
  }
  return ReadSixChannel(packet);
}

int ReplayReader::SeekTwelveChannel(TwelveChannelRecord* record, int depth) {
  if (!record) return 0;
  for (int i = 0; i < TwelveChannelFileRecord::kChannels; ++i) record->value[i] = 0.0f;
  if (!main_.IsOpen() || (logMode_ != 11 && logMode_ != 12)) return 1;
  if (PositionAt(main_, kTwelveSize, depth) < 0) {
    lastHeldData_ = false;  // no record of the file at that depth
    return 0;
  }
  return ReadTwelveChannel(record);
}

int ReplayReader::SeekSonic(SonicPacket* packet, int depth) {
  if (!packet) return 0;
  for (int i = 0; i < TwelveChannelFileRecord::kChannels; ++i) packet->value[i] = 0.0f;
  if (!main_.IsOpen() || (logMode_ != 11 && logMode_ != 12)) return 1;
  if (sonicRecordSize_ == 0 || PositionAt(main_, sonicRecordSize_, depth) < 0) return 0;
  return ReadSonic(packet);
}

int ReplayReader::SeekPaired(CblWaveformSegment* segment, SixChannelPacket* packet, int depth, int kind) {
  if (!segment || !packet) return 0;
  segment->flags = WaveformFileRecord::kFarReceiver;
  segment->receiver = 0;
  for (int i = 0; i < WaveformFileRecord::kSamples; ++i) segment->sample[i] = 0;
  ClearSix(packet);
  ReplayDataFile& wave = kind == kToolFullWave ? vdl_ : cbl_;
  // The cleared pair answered without reading holds no reading.
  lastHeldData_ = false;
  if (!main_.IsOpen() || !wave.IsOpen() || (logMode_ != 11 && logMode_ != 12)) return 1;
  if (PositionAt(main_, kSixSize, depth) < 0) return 0;  // no record of the file at that depth
  if (kind == kToolCementBond) {
    const long long d = static_cast<long long>(depth) - depthOffset_;
    if (d < windowLow_ || d > windowHigh_) return 1;
  }
  if (PositionAt(wave, kWaveSize, depth) < 0) return 0;
  return ReadPair(segment, packet, kind);
}

int ReplayReader::SeekFullWave(CblWaveformSegment* segment, SixChannelPacket* packet, int depth) {
  return SeekPaired(segment, packet, depth, kToolFullWave);
}

int ReplayReader::SeekCementBond(CblWaveformSegment* segment, SixChannelPacket* packet, int depth) {
  return SeekPaired(segment, packet, depth, kToolCementBond);
}

void ReplayReader::SeekToWindowEnd() {
  if (toolKind_ != kToolSixChannel && toolKind_ != kToolTeleviewer && !IsPaired() && toolKind_ != kToolTwelveChannel)
    return;
  const std::uint64_t n = std::min<std::uint64_t>(GetRecordCount(), recordLimit_);
  const std::uint64_t p = (windowSkip_ + n) * MainRecordSize();
  if (main_.IsOpen()) main_.Seek(std::min(p, main_.UsableLength()));
  const std::uint64_t w = (windowSkip_ + n) * kWaveSize;
  if (toolKind_ == kToolFullWave && vdl_.IsOpen()) vdl_.Seek(w);
  if (toolKind_ == kToolCementBond && cbl_.IsOpen()) cbl_.Seek(w);
}

int ReplayReader::StepBack() {
  if (toolKind_ != kToolSixChannel && toolKind_ != kToolTeleviewer && !IsPaired() && toolKind_ != kToolTwelveChannel)
    return 1;
  // Where a file goes back to; -1 when it is at its first record.
  // Just after the window's end with nothing read yet (SeekToWindowEnd), the
  // record before is the window's last one, whether or not the file ends there.
  const std::uint64_t windowEnd = windowSkip_ + std::min<std::uint64_t>(GetRecordCount(), recordLimit_);
  auto target = [&](const ReplayDataFile& file, std::uint64_t size) -> long long {
    if (!file.IsOpen()) return -2;  // not stepped
    const std::uint64_t p = file.Position();
    if ((p == file.UsableLength() || p == windowEnd * size) && recordsRead_ == 0)
      return p >= size ? static_cast<long long>(p - size) : -1;
    return p >= 2 * size ? static_cast<long long>(p - 2 * size) : -1;
  };
  long long waveTarget = -2;
  ReplayDataFile* wave = toolKind_ == kToolFullWave ? &vdl_ : toolKind_ == kToolCementBond ? &cbl_ : nullptr;
  if (wave) {
    waveTarget = target(*wave, kWaveSize);
    if (waveTarget == -1) return 0;
  }
  const long long mainTarget = target(main_, MainRecordSize());
  // Neither file of a pair moves unless both can: the pair stays aligned.
  if (mainTarget == -1) return 0;
  if (wave && waveTarget >= 0) wave->Seek(static_cast<std::uint64_t>(waveTarget));
  if (mainTarget >= 0) main_.Seek(static_cast<std::uint64_t>(mainTarget));
  return 1;
}

int ReplayReader::SumTeleviewerSteps(int stepMode) {
  if (toolKind_ != kToolTeleviewer || !main_.IsOpen()) return 0;
  long long sum = 0;
  if (!SumSweepSteps(main_, stepMode, &sum)) {
    main_.Close();
    open_ = false;
    return 0;
  }
  main_.Seek(windowSkip_ * kSweepSize);
  return ClampToInt(sum);
}

void ReplayReader::SetDepthWindow(int depthOffset, int stepMode) {
  const long long n = GetRecordCount();
  const long long step = header_.step;
  long long to = toDepth_;
  if (toolKind_ != kToolTeleviewer) {
    if (logMode_ == 11) to = std::max<long long>(to, fromDepth_ - n * step);
    if (logMode_ == 12) to = std::min<long long>(to, fromDepth_ + n * step);
  } else {
    const long long m = SumTeleviewerSteps(stepMode);
    const long long x = fromDepth_ + m * step;
    to = m > 0 ? std::min(to, x) : std::max(to, x);
  }
  toDepth_ = ClampToInt(to);
  windowLow_ = ClampToInt(static_cast<long long>(std::min(fromDepth_, toDepth_)) - depthOffset);
  const long long h = std::max(fromDepth_, toDepth_);
  windowHigh_ = ClampToInt(h - depthOffset > header_.startDepth ? h + depthOffset : h - depthOffset);
  depthOffset_ = depthOffset;
}

int ReplayReader::CloseFiles() {
  if (open_ && main_.IsOpen()) {
    main_.Close();
    open_ = false;
  }
  if (vdl_.IsOpen()) {
    vdl_.Close();
    open_ = false;
  }
  if (cbl_.IsOpen()) {
    cbl_.Close();
    open_ = false;
  }
  return 1;
}

}  // namespace qv
