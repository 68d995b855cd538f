#include "logtools/las/las_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <span>

#include "core/statistics/statistics.h"
#include "header/header.h"
#include "header/hed_file.h"
#include "header/user_function_ini.h"
#include "logdoc/document/disk_causes.h"
#include "logdoc/engine/channel_processor.h"
#include "logdoc/records/records.h"
#include "logdoc/replay/replay_reader.h"
#include "platform/files/atomic_file.h"
#include "platform/files/byte_order.h"
#include "platform/files/log_name_lock.h"
#include "platform/files/paths.h"
#include "platform/files/regular_file.h"
#include "platform/text/cnum.h"
#include "platform/text/codepage.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "userfunc/user_function_library.h"

namespace {

constexpr unsigned kOverwriteQuestion = 32269;
constexpr unsigned kStrCannotRead = 36970;
constexpr int kProgramBuild = 406;
constexpr int kOutputRow = 25;  // the row a window hands on
constexpr int kInputRow = 51;   // the row a value enters without delay
constexpr int kMinRows = 52;
constexpr int kNoRow = -1;  // a channel's row when the window cannot delay it as its offset asks
constexpr int kMaxFilterWidth = qv::kMaxStatisticWindow;
constexpr int kMaxRecordSize = 1 << 20;
constexpr int kSixRecordSize = static_cast<int>(qv::SixChannelFileRecord::kSize);
constexpr int kTwelveRecordSize = static_cast<int>(qv::TwelveChannelFileRecord::kSize);
constexpr int kRowValues = 16;
constexpr int kTimeElement = 13;
constexpr double kFeetPerMetre = 3.280839895;
// What a window cell without a reading holds; the rows written turn it into
// the LAS null value.
constexpr double kNoReading = std::numeric_limits<double>::quiet_NaN();

const char kRule[] = "#------------------------------------------------------------------------------\r\n";
const char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

void Line(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Line(std::string& out, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = qv::VFormatC(fmt, args);
  va_end(args);
  out += text;
}

// A text of the log (its header, its channels, a user function's outputs) as
// the LAS file carries it: UTF-8, which LAS readers take text as, so a well
// named "Brunnen Müller" reads as written; a control character but the tab,
// and a byte that is no part of a character, as '?'.
std::string LasText(const std::string& text) {
  std::u16string characters = qv::Utf16Of(text);
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const char16_t c = characters[i];
    const bool pair = c >= 0xD800 && c <= 0xDBFF && i + 1 < characters.size() && characters[i + 1] >= 0xDC00 &&
                      characters[i + 1] <= 0xDFFF;
    if (pair)
      ++i;
    else if ((c < 0x20 && c != u'\t') || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c <= 0xDFFF))
      characters[i] = u'?';
  }
  return qv::Utf8Of(characters);
}

// A mnemonic or unit as LAS 2.0 readers split a line: the mnemonic ends at
// the first '.', the unit at the first blank and the data at the last ':', so
// none of them may appear inside one ("GR 2" becomes "GR_2", "deg C" "deg_C").
std::string LasName(std::string name) {
  for (char& ch : name)
    if (ch == '.' || ch == ':' || std::isspace(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

// A curve description as readers split a curve line: the description starts
// after a colon, some readers take the first and some the last, so it holds
// none of its own.
std::string LasDescription(std::string text) {
  std::replace(text.begin(), text.end(), ':', ';');
  return text;
}

bool SameLasName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// Whether a chosen channel has a column: its physical channel is one of the
// log's (1 to 6, or 1 to 12). The waveform pseudo-channels a sonde lists
// beyond them (the full-wave and cement-bond waveforms, a sonic log's wave
// trains) hold no value of their own in the records, so a column of theirs
// would be nothing but null values.
bool HasColumn(const CurveRecord* c, bool twelve) {
  return c != nullptr && c->physicalChannel >= 1 && c->physicalChannel <= (twelve ? 12 : 6);
}

// The mnemonics of the chosen channels, in column order. Readers find a
// curve by its mnemonic, so each is one of its own: a channel without a short
// title is named after its physical channel, and a name that an earlier
// column (DEPTH and TIME included) already has, in any letter case, gets the
// first free "_2", "_3", ... suffix.
std::vector<std::string> LasCurveNames(const LasChannels& channels, bool twelve) {
  std::vector<std::string> taken = {"DEPTH"};
  if (twelve) taken.push_back("TIME");
  std::vector<std::string> names;
  for (const CurveRecord* c : channels) {
    if (!HasColumn(c, twelve)) continue;
    std::string name = LasName(LasText(c->shortTitle));
    if (name.empty()) name = "CH" + std::to_string(c->physicalChannel);
    auto used = [&](const std::string& n) {
      return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return SameLasName(t, n); });
    };
    std::string unique = name;
    for (int k = 2; used(unique); ++k) unique = name + "_" + std::to_string(k);
    taken.push_back(unique);
    names.push_back(unique);
  }
  return names;
}

// TEXT (UTF-8) followed by blanks up to WIDTH characters.
std::string Padded(std::string text, std::size_t width) {
  const auto characters = static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
  if (characters < width) text.append(width - characters, ' ');
  return text;
}

// A well field: its text, "N/A" when empty, in a column of 40 characters.
std::string WellField(const std::string& value) {
  return Padded(value.empty() ? "N/A" : LasText(value), 40);
}

double Finite(double v) {
  return std::isfinite(v) ? v : kLasNull;
}

// A window of rows of channel values that moves by one row per record: row 0
// leaves, is refilled with no reading and becomes the last row. The row
// pointers are kept twice over, so the window's rows are the run of them from
// a moving start and a move costs one row, whatever the window's height.
class Window {
 public:
  Window(int rows, int columns)
      : rows_(rows), columns_(columns), storage_(static_cast<std::size_t>(rows) * columns, kNoReading) {
    for (int k = 0; k < 2; ++k)
      for (int r = 0; r < rows; ++r) pointers_.push_back(&storage_[static_cast<std::size_t>(r) * columns]);
  }
  double* Row(int r) { return pointers_[static_cast<std::size_t>(first_ + r)]; }
  double* const* Rows() const { return pointers_.data() + first_; }
  int RowCount() const { return rows_; }
  void Move() {
    double* leaving = Row(0);
    std::fill(leaving, leaving + columns_, kNoReading);
    if (++first_ == rows_) first_ = 0;
  }

 private:
  int rows_;
  int columns_;
  std::vector<double> storage_;
  std::vector<double*> pointers_;
  int first_ = 0;
};

// Converts centimetres (sonde length, channel offsets) into thousandths of
// the log's depth unit.
int CentimetresToLogUnits(int cm, const HeaderInfo& header) {
  if (header.DepthUnit == 0)
    return static_cast<int>(std::clamp<long long>(static_cast<long long>(cm) * 10, INT_MIN, INT_MAX));
  const double v = static_cast<double>(cm) * kFeetPerMetre * 10.0;
  return static_cast<int>(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// Whether the LAS file would overwrite one of the files the export reads.
bool LasPathIsAnInput(const LasExportSettings& s) {
  const std::string inputs[] = {s.InputPath,
                                HeaderPathFor(s.InputPath),
                                SiblingFor(s.InputPath, ".hdr"),
                                SiblingFor(s.InputPath, ".CBL"),
                                SiblingFor(s.InputPath, ".VDL"),
                                SiblingFor(s.InputPath, ".LOG"),
                                SiblingFor(s.InputPath, ".LGX"),
                                s.CalibrationPath,
                                HeaderPathFor(s.CalibrationPath),
                                s.UserFunctionPath,
                                SiblingFor(s.UserFunctionPath, ".ini")};
  for (const std::string& input : inputs)
    if (!input.empty() && qv::SameFile(s.LasPath, input)) return true;
  return false;
}

// A six-channel record's values, its counts scaled by its rate, read
// straight from the record's bytes: a record decoded whole into a struct
// is read back across the stores that copied it, which stalls, once for
// every record.
void SixChannelValues(const unsigned char* record, double* values) {
  for (int c = 0; c < qv::SixChannelFileRecord::kChannels; ++c)
    values[c] = qv::ScaleCount(qv::le::GetU16(record + 2 + 2 * c), record[1]);
}

// The fields of a data row: the depth, the time of a twelve-channel log and
// the output row element of each chosen channel with a column, in column
// order. Worked out once for an export, not again for every row.
class DataRowFields {
 public:
  DataRowFields(const LasChannels& channels, bool twelve) : twelve_(twelve) {
    for (const CurveRecord* c : channels)
      if (HasColumn(c, twelve)) elements_.push_back(c->physicalChannel);
    values_.resize(elements_.size() + 2);
  }
  // Whether a curve of ROW holds a reading: a row without one holds only
  // the null value. The TIME of a twelve-channel record is when the counter
  // passed the row, not a reading of the formation: it tells only where no
  // curve is chosen. With no field besides DEPTH there is nothing to tell:
  // every row is the export's.
  bool HoldsReading(const double* row) const {
    auto reading = [](double v) { return v != kLasNull && std::isfinite(v); };
    if (elements_.empty()) return !twelve_ || reading(row[kTimeElement]);
    return std::any_of(elements_.begin(), elements_.end(), [&](int element) { return reading(row[element]); });
  }
  // The most bytes a row takes while it is formatted.
  std::size_t Room() const { return (elements_.size() + 2) * (qv::kFixedCRoom + 1) + 2; }
  // Formats the data row of the output row ROW at DST ("%9.2f " of each
  // field, then the line end), which has Room() bytes; returns its end. The
  // fields are gathered first and formatted in one call.
  char* Format(char* dst, const double* row) {
    double* value = values_.data();
    *value++ = Finite(row[0] / 1000.0);
    if (twelve_) *value++ = Finite(row[kTimeElement] == kLasNull ? kLasNull : row[kTimeElement] / 1000.0);
    for (const int element : elements_) *value++ = Finite(row[element]);
    dst = qv::FormatFixedFieldsC(dst, values_.data(), static_cast<std::size_t>(value - values_.data()), 9, 2);
    *dst++ = '\r';
    *dst++ = '\n';
    return dst;
  }

 private:
  bool twelve_;
  std::vector<int> elements_;
  std::vector<double> values_;  // a row's fields on their way to the text
};

// The rows of a reversed export, on their way through a scratch file. The
// rows are gathered a block at a time from the block's end towards its
// start, so each block goes to the file with its rows already turned round;
// at the end the blocks go into the LAS file from the last to the first, each
// copied whole by the kernel, and no row is looked for or copied on its own. Only
// the blocks' lengths stay in memory (four bytes a block), never the rows.
class ReversedRows {
 public:
  // A megabyte: the file system takes fewer, larger writes and copies for
  // markedly less than many small ones.
  static constexpr std::size_t kBlock = 1 << 20;

  ~ReversedRows() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) std::remove(path_.c_str());
  }
  // Creates the scratch file; a FIFO or device at its name is refused,
  // never opened.
  bool Open(const std::string& path) {
    fd_ = qv::OpenFileForWriting(path, qv::WriteOpen::kReplace, true);
    if (fd_ < 0) return false;
    path_ = path;
    block_.resize(kBlock);
    at_ = kBlock;
    return true;
  }
  // Puts a row (with its line end) before the rows added since the last
  // block went out.
  bool Add(std::string_view row) {
    if (row.size() > at_) {
      if (!Flush()) return false;
      if (row.size() > block_.size()) {  // a row longer than a block has one of its own
        block_.resize(row.size());
        at_ = block_.size();
      }
    }
    at_ -= row.size();
    std::memcpy(block_.data() + at_, row.data(), row.size());
    return true;
  }
  // Copies every row into out, the last row first.
  bool CopyTo(qv::AtomicFile& out) {
    if (!Flush()) return false;
    off_t end = written_;
    for (auto size = sizes_.rbegin(); size != sizes_.rend(); ++size) {
      end -= static_cast<off_t>(*size);
      if (!out.WriteFrom(fd_, end, *size)) return false;
    }
    return true;
  }

 private:
  bool Flush() {
    const std::size_t len = block_.size() - at_;
    if (len == 0) return true;
    if (!qv::WriteFully(fd_, block_.data() + at_, len)) return false;
    sizes_.push_back(static_cast<std::uint32_t>(len));
    written_ += static_cast<off_t>(len);
    at_ = block_.size();
    return true;
  }

  std::string path_;
  int fd_ = -1;
  std::vector<char> block_;
  std::size_t at_ = 0;  // the rows of the block being gathered start here
  std::vector<std::uint32_t> sizes_;
  off_t written_ = 0;
};

}  // namespace

void WriteLasHeader(std::string& out, const HeaderInfo& header, const LasExportSettings& s) {
  const char* unit = header.DepthUnit == 0 ? "M" : "FT";
  const bool reversed = s.ReverseDepth == 1;
  Line(out, "#Written by Tremarin Borvanic Quorvanta V1.0/%d\r\n", kProgramBuild);
  out += "~VERSION INFORMATION\r\n";
  out += kRule;
  out += " VERS. 2.0 : CWLS LOG ASCII STANDARD - VERSION 2.0\r\n";
  out += " WRAP. NO  : ONE LINE PER DEPTH STEP\r\n";
  out += "~WELL INFORMATION\r\n";
  out += "#MNEM.UNIT         DATA                                DESCRIPTION OF MNEMONIC\r\n";
  out += kRule;
  Line(out, " STRT.%-2s  %13.4f                            :   START DEPTH\r\n", unit,
       (reversed ? s.ToDepth : s.FromDepth) / 1000.0);
  Line(out, " STOP.%-2s  %13.4f                            :   STOP DEPTH\r\n", unit,
       (reversed ? s.FromDepth : s.ToDepth) / 1000.0);
  Line(out, " STEP.%-2s  %13.4f                            :   STEP VALUE\r\n", unit,
       (reversed ? -s.Interval : s.Interval) / 1000.0);
  Line(out, " NULL.    %13.4f                            :   NULL VALUE\r\n", kLasNull);
  Line(out, " COMP.    %s :   COMPANY NAME\r\n", WellField(header.Company).c_str());
  Line(out, " WELL.    %s :   WELL NAME\r\n", WellField(header.Wellname).c_str());
  Line(out, " FLD.     %s :   FIELD NAME\r\n", WellField(header.Fieldname).c_str());
  Line(out, " LOC.     %s :   LOCATION\r\n", WellField(header.Location).c_str());
  Line(out, " PROV.    %s :   PROVINCE\r\n", WellField(header.Stat).c_str());
  Line(out, " SRVC.    %s :   SERVICE COMPANY NAME\r\n", WellField(header.ServiceCompany).c_str());
  Line(out, " DATE.    %s :   DATE\r\n", WellField(header.Date).c_str());
  Line(out, " UWI.     %s :   UNIQUE WELL IDENTIFIER\r\n", WellField("").c_str());
  out += "~PARAMETER INFORMATION\r\n";
  out += "#MNEMO.UNIT         VALUE                 DESCRIPTION OF MNEMONIC\r\n";
  out += kRule;
  out += "~OTHER INFORMATION SECTION\r\n";
  out += kRule;
  for (const std::string& comment : header.Comment) {
    if (comment.empty()) continue;
    // A remark must not start a section of its own in a reader that trims.
    std::string text = LasText(comment);
    std::size_t start = text.find_first_not_of(" \t");
    while (start != std::string::npos && start < text.size() && text[start] == '~') text.erase(start, 1);
    Line(out, " %s\r\n", text.c_str());
  }
}

void WriteLasCurveInfo(std::string& out, const HeaderInfo& header, const LasChannels& channels,
                       const LasExportSettings& s) {
  const bool twelve = s.TwelveChannel != 0;
  out += "~CURVE INFORMATION\r\n";
  out += "#MNEMO.UNIT         API CODE              CURVE DESCRIPTION\r\n";
  out += kRule;
  auto curveLine = [&](const std::string& name, const std::string& unit, int number, const std::string& text) {
    Line(out, " %s %13s :  %2d     %s\r\n", Padded(name + "." + LasName(LasText(unit)), 25).c_str(), " ", number,
         LasDescription(LasText(text)).c_str());
  };
  const std::vector<std::string> names = LasCurveNames(channels, twelve);
  int number = 0;
  curveLine("DEPTH", header.DepthUnit == 0 ? "M" : "FT", number++, "Depth");
  if (twelve) curveLine("TIME", "SEC", number++, "Time");
  std::size_t next = 0;
  for (const CurveRecord* c : channels)
    if (HasColumn(c, twelve)) curveLine(names[next++], c->unit, number++, c->description);
  out += kRule;
  out += "~A  ";
  // Columns of ten characters; a longer name still keeps a blank after it.
  auto column = [&](const std::string& name) {
    const std::string padded = Padded(name, 10);
    out += padded;
    if (padded == name) out += ' ';
  };
  column("DEPTH");
  if (twelve) column("TIME");
  for (const std::string& name : names) column(name);
  out += "\r\n";
}

void ReadExportCalibration(const std::string& path, double (*coefficients)[4]) {
  const std::string hed = HeaderPathFor(path);
  if (hed.empty() || coefficients == nullptr) return;
  HedFile header;
  header.Load(hed);
  const bool headerLayout = header.HasSection("WellInfo");
  HedFile calibration;
  if (!headerLayout) calibration.Load(path);
  const HedFile& file = headerLayout ? header : calibration;
  for (unsigned j = 0; j < 16; ++j) {
    std::string section;
    int index;
    if (headerLayout) {
      section = NumberedName("Channel", j);
      index = file.GetInt(section, "PhysicalCh", "16") - 1;
      if (index < 0 || index > 15) continue;
    } else {
      section = NumberedName("Channel", j + 1);
      index = static_cast<int>(j);
    }
    for (unsigned k = 0; k < 4; ++k) {
      const std::string text = file.Get(section, NumberedName("Coefficient", k), "", 64);
      if (!text.empty()) coefficients[index][k] = qv::AtofC(text.c_str());
    }
  }
}

namespace {

// Whether the export places the log's rows by depth: a depth log with a step.
bool PlacedByDepth(const HeaderInfo& header) {
  return (header.LogMode == 11 || header.LogMode == 12) && header.Step != 0 && header.Step != INT_MIN;
}

// The sonde length in depth steps as the log's replay takes it (a log
// without one waits as long as the processing assumes).
int ExportSondeLengthSteps(const std::string& dataPath, const HeaderInfo& header) {
  if (!PlacedByDepth(header)) return 0;
  int sondeLength = 0;
  ReadSondeLength(dataPath, &sondeLength);
  int logType = 0;
  ReadLogType(dataPath, &logType);
  return qv::SondeLengthSteps(sondeLength, header.DepthUnit != 0, std::abs(header.Step), logType);
}

}  // namespace

int SetUpExportChannels(const std::string& dataPath, const HeaderInfo& header, ChannelFilter* table, int channels) {
  ReadChannelFilters(dataPath, table);
  channels = std::clamp(channels, 0, kFilterTableSize);
  const bool depthLog = PlacedByDepth(header);
  const bool imperial = header.DepthUnit != 0;
  const int step = depthLog ? std::abs(header.Step) : 1;
  const int sondeSteps = ExportSondeLengthSteps(dataPath, header);
  // The window holds the longest of the sonde length and the offsets, as the
  // log's processing sizes it. Logging down, every row waits for the top of
  // that (a sensor above the sonde length the header gives still has its
  // readings placed), so each channel lands its offset above the record.
  std::array<qv::ChannelSetting, kFilterTableSize> settings{};
  for (int c = 0; c < channels; ++c) settings[c].offsetSteps = qv::OffsetToSteps(table[c].Offset, imperial, step);
  const int rows =
      depthLog ? qv::ChannelWindowRows(header.LogMode, sondeSteps, std::span(settings).first(channels)) : kMinRows;
  for (int c = 0; c < channels; ++c) {
    ChannelFilter& entry = table[c];
    entry.Offset = CentimetresToLogUnits(entry.Offset, header);
    long long row = kInputRow;
    if (depthLog && header.LogMode == 11) row += settings[c].offsetSteps;
    if (depthLog && header.LogMode == 12) row += static_cast<long long>(rows - kMinRows) - settings[c].offsetSteps;
    // A row the window cannot hold, or one that never reaches the output
    // row, is no row: the channel holds no reading anywhere.
    entry.OffsetCopy = row >= kOutputRow && row < rows ? static_cast<int>(row) : kNoRow;
    entry.FilterWidth = std::clamp(entry.FilterWidth, 0, kMaxFilterWidth);
  }
  return rows;
}

LasRange LasReadingRange(const std::string& dataPath, const HeaderInfo& header, int twelve) {
  const bool down = header.LogMode == 12;
  const int shallow = std::min(header.Startdepth, header.EndDepth), deep = std::max(header.Startdepth, header.EndDepth);
  if (!PlacedByDepth(header)) return {header.Startdepth, header.EndDepth};
  ChannelFilter filters[kFilterTableSize];
  const int channels = twelve != 0 ? 12 : 6;
  const int rows = SetUpExportChannels(dataPath, header, filters, channels);
  // A channel's offset in steps, from the row it enters the window at.
  long long highest = 0;
  for (int c = 0; c < channels; ++c) {
    const int row = filters[c].OffsetCopy;
    if (row == kNoRow) continue;
    highest = std::max<long long>(highest, down ? rows - 1 - row : row - kInputRow);
  }
  const long long top = shallow - highest * std::abs(static_cast<long long>(header.Step));
  const int first = static_cast<int>(std::clamp<long long>(top, INT_MIN, INT_MAX));
  return down ? LasRange{first, deep} : LasRange{deep, first};
}

bool IsChannelLogFile(const std::string& path, int* twelve) {
  const std::string name = qv::FileNamePart(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string ext = name.substr(dot + 1);
  const bool six = qv::EqualNoCase(ext, "LOG"), lgx = qv::EqualNoCase(ext, "LGX");
  if (twelve != nullptr) *twelve = lgx ? 1 : 0;
  return six || lgx;
}

bool TakeLasRangeFromData(const std::string& dataPath, int twelve, HeaderInfo* header) {
  if (header == nullptr) return false;
  // An .LGX holds twelve-channel records or, for a sonic log, records that
  // carry the waveforms after the channels: the records are counted in the
  // size of the file's own kind.
  int kind = qv::kToolSixChannel;
  if (twelve != 0) kind = qv::SonicGeometryFor(header->ComStd) ? qv::kToolSonic : qv::kToolTwelveChannel;
  return qv::TakeEndDepthFromData(dataPath, kind, header);
}

std::string LasExportFailureText(const LasExportFailure& failure) {
  // A write takes its cause from the table every writer's box takes it from.
  if (!failure.reading) return qv::DiskCauseText(failure.error, failure.path);
  return qv::MarkFileNames(
      qv::FormatC(qv::LoadString(kStrCannotRead).c_str(), failure.path.c_str(), std::strerror(failure.error)));
}

int ExportLas(LasExportSettings* settings, const HeaderInfo* givenHeader, const LasChannels* channels,
              LasExportFailure* failed) {
  if (settings == nullptr || givenHeader == nullptr || channels == nullptr) return 0;
  LasExportSettings& s = *settings;
  // A file the export could not read or write: the user hears which, and why.
  auto failedOn = [&](const std::string& path, bool reading) {
    if (failed != nullptr) *failed = {path, errno != 0 ? errno : EIO, reading};
    return 0;
  };
  auto cannotWrite = [&] { return failedOn(s.LasPath, false); };
  auto cannotRead = [&] { return failedOn(s.InputPath, true); };
  const bool twelve = s.TwelveChannel != 0;
  // Waveform and televiewer records read as channel records would be
  // values that were never measured.
  int twelveFile = 0;
  if (!IsChannelLogFile(s.InputPath, &twelveFile) || (twelveFile != 0) != twelve) return 0;
  // Records lie one step apart from the header's start: a log cut off while
  // recording needs the end its data reach to be placed at all.
  HeaderInfo placed = *givenHeader;
  TakeLasRangeFromData(s.InputPath, s.TwelveChannel, &placed);
  const HeaderInfo* header = &placed;
  const int nch = twelve ? 12 : 6;
  int recordSize = kSixRecordSize;
  if (twelve) {
    recordSize = header->RecLineSize > 0 ? header->RecLineSize : kTwelveRecordSize;
    if (recordSize < kTwelveRecordSize || recordSize > kMaxRecordSize) return 0;
  }

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> data(qv::OpenRegularFileStream(s.InputPath), &std::fclose);
  if (!data) return cannotRead();
  // The LAS file replaces the file the program finds under its name in any
  // letter case: the check of the inputs, the lock, the question and the
  // write all take that one.
  s.LasPath = qv::FindFileNoCase(s.LasPath);
  if (s.LasPath.empty() || LasPathIsAnInput(s)) return 0;
  // A LAS file is no log's; but one named as a log's file would replace
  // that log's, and is written only by the holder of its name.
  qv::LogNameLock name;
  if (!qv::ClaimFileNameForWrite(&name, s.LasPath)) return qv::kOutputLogInUse;
  struct stat st {};
  if (::stat(s.LasPath.c_str(), &st) == 0 &&
      qv::ShowMessageId(kOverwriteQuestion, qv::MB_YESNO | qv::MB_ICONQUESTION) != qv::IDYES)
    return 0;

  qv::AtomicFile las(s.LasPath);
  if (!las.Open()) return cannotWrite();
  // Rows in file order go straight into the LAS file; reversed rows are
  // gathered in a rows file first and copied backwards at the end.
  const bool reversedRows = s.ReverseDepth == 1;
  ReversedRows reversed;
  if (reversedRows && !reversed.Open(s.LasPath + ".$$$")) return cannotWrite();
  // Rows are formatted straight into one buffer, which goes to the LAS file
  // whenever it holds a block: a megabyte, as the file system takes fewer,
  // larger writes for markedly less than many small ones. A reversed row is
  // formatted at the buffer's start and put into its block of the rows file.
  constexpr std::size_t kRowsBlock = 1 << 20;
  DataRowFields fields(*channels, twelve);
  std::vector<char> pending((reversedRows ? 0 : kRowsBlock) + fields.Room());
  std::size_t pendingBytes = 0;
  auto emitRow = [&](const double* values) {
    char* const start = pending.data() + pendingBytes;
    const auto len = static_cast<std::size_t>(fields.Format(start, values) - start);
    if (reversedRows) return reversed.Add(std::string_view(start, len));
    pendingBytes += len;
    if (pendingBytes < kRowsBlock) return true;
    const std::string_view block(pending.data(), pendingBytes);
    pendingBytes = 0;
    return las.Write(block);
  };

  // Calibration: every channel starts as the identity.
  double coefficients[16][4];
  for (auto& c : coefficients) {
    c[0] = 0;
    c[1] = 1;
    c[2] = 0;
    c[3] = 0;
  }
  if (!s.CalibrationPath.empty()) ReadExportCalibration(s.CalibrationPath, coefficients);

  UserFunctionLibrary library;
  UserFunctionFilter outputFilters[kUserFunctionFilterTableSize];
  const bool userFunction = !s.UserFunctionPath.empty();
  if (userFunction) {
    if (!library.Load(s.UserFunctionPath, UserFunctionCaller::kLasExport)) return 0;
    ReadUserFunctionFilters(s.UserFunctionPath, outputFilters);
    if (library.userFunction == nullptr || library.init == nullptr) return 0;
    library.init();
    if (library.initWaveforms != nullptr) library.initWaveforms(nullptr, nullptr, nullptr, nullptr, 0);
  }

  ChannelFilter filters[kFilterTableSize];
  const int windowRows = SetUpExportChannels(s.InputPath, *header, filters, nch);
  // The raw window's column nch carries the time; with a function the
  // columns after it mark, per channel, that its value came from a record (a
  // row before the first record or after the last holds none).
  Window raw(windowRows, userFunction ? 2 * nch + 1 : nch + 1);
  // The output window's column nch carries the time.
  Window output(windowRows, nch + 1);
  double row[kRowValues];
  std::fill(row, row + kRowValues, kLasNull);
  double blank[kRowValues];
  std::fill(blank, blank + kRowValues, kLasNull);

  // Direction of the log.
  const double step = std::abs(static_cast<double>(header->Step));
  const double startDepth = header->Startdepth;
  const double endDepth = header->EndDepth;
  double logStep;
  double firstRecordDepth;
  if (header->LogMode == 12) {
    const double from = std::min(s.FromDepth, s.ToDepth), to = std::max(s.FromDepth, s.ToDepth);
    s.FromDepth = from;
    s.ToDepth = to;
    s.Interval = std::abs(s.Interval);
    logStep = step;
    firstRecordDepth = std::min(startDepth, endDepth);
  } else if (header->LogMode == 11) {
    const double from = std::max(s.FromDepth, s.ToDepth), to = std::min(s.FromDepth, s.ToDepth);
    s.FromDepth = from;
    s.ToDepth = to;
    s.Interval = -std::abs(s.Interval);
    logStep = -step;
    firstRecordDepth = std::max(startDepth, endDepth);
  } else {
    const double from = std::max(s.FromDepth, s.ToDepth), to = std::min(s.FromDepth, s.ToDepth);
    s.FromDepth = from;
    s.ToDepth = to;
    s.Interval = 0;
    logStep = 0;
    firstRecordDepth = std::max(startDepth, endDepth);
  }
  const bool depthLog = (header->LogMode == 11 || header->LogMode == 12) && logStep != 0;
  // A value leaves a window 26 records after it entered it, so the depth that
  // labels a row starts 26 steps (52 with the user function's window) before
  // the first record. Rows that are not placed by depth (a time log, a log
  // without a step) leave out the rows before the first record and go on
  // after the end of the data until the last record has left the windows.
  const int lag = (kInputRow - kOutputRow) * (userFunction ? 2 : 1);
  // Logging down, every channel waits for the sensor at the sonde's top (its
  // offset is the sonde length), so the rows belong that much further up.
  const int waitSteps = depthLog && header->LogMode == 12 ? windowRows - kMinRows : 0;
  // A record's time goes in where a sensor at the counter's own depth (offset
  // 0) puts its value, so that a row's TIME is that of the record whose depth
  // it has.
  const int timeRow = kInputRow + waitSteps;
  double recordDepth = firstRecordDepth - lag * logStep;
  if (depthLog)
    recordDepth =
        firstRecordDepth + qv::AlignedDisplayOffset(header->LogMode, waitSteps, static_cast<int>(step), userFunction);
  row[0] = s.FromDepth;
  // Taken once into locals: the rows the loop stores are doubles as well,
  // and the compiler would read the settings again after every one.
  const int logMode = header->LogMode;
  const double interval = s.Interval, toDepth = s.ToDepth;

  std::string text;
  WriteLasHeader(text, *header, s);
  const std::size_t headerBytes = text.size();
  WriteLasCurveInfo(text, *header, *channels, s);
  // A file with a letter beyond ASCII (a well, a remark, a channel's name)
  // begins with the UTF-8 byte-order mark: readers that take a file without
  // it for the Windows code page read it as UTF-8 then. An ASCII file has
  // none, and stays as such files always were.
  std::size_t headerAt = 0;
  if (std::any_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; })) {
    text.insert(0, kUtf8ByteOrderMark);
    headerAt = sizeof kUtf8ByteOrderMark - 1;
  }
  if (!las.Write(text)) return cannotWrite();

  // A row where no curve holds a reading holds nothing: such rows at either
  // end are left out, so the first and the last row are the first and the
  // last reading, and STRT and STOP are their depths. Between readings (a
  // gap in the log) they stay: the rows go on stepping one interval from the
  // last, and every row's depth is where STRT and STEP put it. Such a row's
  // only field besides DEPTH is its TIME, which is all that waits for the
  // next reading.
  bool reading = false;
  double firstReading = 0, lastReading = 0;
  std::vector<double> heldTimes;  // of the rows without a reading since the last one with one
  double gap[kRowValues];
  std::fill(gap, gap + kRowValues, kLasNull);
  auto putRow = [&](const double* values) {
    if (!fields.HoldsReading(values)) {
      if (!reading) return true;
      if (heldTimes.empty()) gap[0] = values[0];
      heldTimes.push_back(values[kTimeElement]);
      return true;
    }
    if (!reading) firstReading = values[0];
    reading = true;
    lastReading = values[0];
    for (const double time : heldTimes) {
      gap[kTimeElement] = time;
      if (!emitRow(gap)) return false;
      gap[0] += interval;
    }
    heldTimes.clear();
    return emitRow(values);
  };

  // Records are read a block at a time and taken from it one by one. The
  // block stays small: the records are read once, and it stays in the cache
  // beside the windows the rows are worked out in.
  const auto recordBytes = static_cast<std::size_t>(recordSize);
  std::vector<unsigned char> block(recordBytes * std::max<std::size_t>(1, (1 << 14) / recordBytes));
  std::size_t blockBytes = 0, blockAt = 0;
  const unsigned char* record = nullptr;
  bool readFailed = false;
  auto nextRecord = [&]() -> const unsigned char* {
    if (blockBytes - blockAt < recordBytes) {
      std::memmove(block.data(), block.data() + blockAt, blockBytes - blockAt);
      blockBytes -= blockAt;
      blockAt = 0;
      blockBytes += std::fread(block.data() + blockBytes, 1, block.size() - blockBytes, data.get());
      readFailed = std::ferror(data.get()) != 0;
      // A trailing part of a record is no record: the data end there.
      if (blockBytes < recordBytes) return nullptr;
    }
    const unsigned char* r = block.data() + blockAt;
    blockAt += recordBytes;
    return r;
  };
  // The records go through the export a batch at a time, in two passes: the
  // first reads them through the raw window and works out where every row
  // goes (none of that depends on the user function), the host then runs the
  // function over the whole batch in one exchange, and the second pass takes
  // its outputs through the output window and writes the rows. The function
  // sees the same inputs in the same order as one call per record gave it.
  struct Pass {
    double time = kLasNull;  // the record time beside the channel values (from the raw window)
    int call = -1;           // the function's row of this record in the batch; -1: not called
    double firstBlank = 0;   // depth of the first null row written ahead of this record's row
    int blanks = 0;          // null rows ahead of it
    bool row = false;        // whether the record gives a row
    double rowDepth = 0;     // at that depth
    bool last = false;       // the export's rows end after the null rows
  };
  // A batch is what the host runs in one exchange. Without a function
  // nothing is exchanged: each record's row is written as soon as it is
  // worked out, its channel values straight into the row (no copy, and no
  // batch to page in).
  const std::size_t batch = userFunction ? 4096 : 1;
  std::vector<Pass> passes;
  passes.reserve(batch);
  // With a function, the inputs of the records it is called for, one after
  // another.
  std::vector<double> inputs(userFunction ? batch * kUserFunctionInputs : 0),
      outputs(userFunction ? batch * kUserFunctionOutputs : 0);
  std::size_t calls = 0;
  // What a record does with each channel, worked out once: a channel with a
  // row in the raw window has its value put there; the row leaving the
  // window gives an unfiltered channel's value as it stands and a filtered
  // one's from the rows around it.
  struct Stored {
    int channel;
    int row;
  };
  struct Filtered {
    int channel;
    qv::WindowStatistic statistic;
  };
  std::vector<Stored> stored;
  std::vector<int> unfiltered;
  std::vector<Filtered> filtered;
  for (int c = 0; c < nch; ++c) {
    const ChannelFilter& f = filters[c];
    if (f.OffsetCopy != kNoRow) stored.push_back({c, f.OffsetCopy});
    if (s.RawFilter != 0 && f.FilterType != 0 && f.FilterWidth > 1)
      filtered.push_back({c, qv::WindowStatistic(f.FilterType, f.FilterWidth, kOutputRow)});
    else
      unfiltered.push_back(c);
  }
  // A channel without a calibration of its own (0 + 1x + 0x^2 + 0x^3): for
  // a finite reading the polynomial gives x + 0.0 (x itself, but +0.0 for
  // -0.0), and the sum of its four terms is spared on every record.
  bool uncalibrated[qv::TwelveChannelFileRecord::kChannels];
  for (int c = 0; c < nch; ++c) {
    const double* k = coefficients[c];
    uncalibrated[c] = std::bit_cast<std::uint64_t>(k[0]) == 0 && k[1] == 1 && std::bit_cast<std::uint64_t>(k[2]) == 0 &&
                      std::bit_cast<std::uint64_t>(k[3]) == 0;
  }
  auto calibrated = [&](int c, double x) {
    const double* k = coefficients[c];
    return uncalibrated[c] && std::isfinite(x) ? x + 0.0 : k[0] + k[1] * x + k[2] * x * x + k[3] * x * x * x;
  };
  // A six-channel count, scaled, is finite and not negative, so x + 0.0 is
  // x itself: with no channel calibrated a record's values are its counts.
  const bool noneCalibrated = std::all_of(uncalibrated, uncalibrated + nch, [](bool u) { return u; });
  double rowDepth = s.FromDepth;  // the depth of the next row
  bool endOfData = false;
  int recordsAfterEnd = 0;
  int rowsBeforeTheFirstRecord = depthLog ? 0 : lag;
  for (bool finished = false; !finished;) {
    passes.clear();
    calls = 0;
    while (!finished && passes.size() < batch) {
      if (!endOfData) {
        record = nextRecord();
        if (readFailed) return cannotRead();
        if (record == nullptr) endOfData = true;
      }
      // A log placed by depth stops once the windows have emptied after the
      // end of the data, any other log once its last record has left them;
      // rows past the end of the data carry the null value, never a repeat
      // of the last record.
      if (endOfData && ++recordsAfterEnd > (depthLog ? windowRows + kMinRows : lag)) {
        finished = true;
        break;
      }

      // The record's time travels through the window beside its values, so
      // a row's TIME belongs to the same record as its channel values.
      double time = kNoReading;
      // Each channel's calibrated value, or no reading.
      double value[qv::TwelveChannelFileRecord::kChannels];
      if (endOfData) {
        std::fill_n(value, nch, kNoReading);
      } else if (twelve) {
        const auto r =
            qv::TwelveChannelFileRecord::Decode(std::span<const std::uint8_t, qv::TwelveChannelFileRecord::kSize>(
                record, qv::TwelveChannelFileRecord::kSize));
        time = r.time;
        // A twelve-channel record marks the channels it holds a reading of
        // (a merged log's channels start and end at different depths): an
        // unmarked channel's 0 was never read, and its row stays null.
        for (int c = 0; c < nch; ++c) value[c] = ((r.mask >> c) & 1u) != 0 ? calibrated(c, r.values[c]) : kNoReading;
      } else {
        SixChannelValues(record, value);
        if (!noneCalibrated)
          for (int c = 0; c < qv::SixChannelFileRecord::kChannels; ++c) value[c] = calibrated(c, value[c]);
      }
      Pass& p = passes.emplace_back();
      // Without a function a channel's value is its column of the row.
      double* input = userFunction ? inputs.data() + calls * kUserFunctionInputs : row + 1;
      if (userFunction) std::fill(input, input + kUserFunctionInputs, 0.0);
      double* const* const rawRows = raw.Rows();
      const double* const leaving = rawRows[kOutputRow];
      rawRows[timeRow][nch] = time;
      p.time = leaving[nch];
      for (const Stored& c : stored) rawRows[c.row][c.channel] = value[c.channel];
      // Whether every channel's value in the row leaving came from a record
      // (asked only for the function).
      bool fromRecords = !stored.empty();
      if (userFunction) {
        for (const Stored& c : stored) {
          if (!endOfData) rawRows[c.row][nch + 1 + c.channel] = 1;
          fromRecords = fromRecords && leaving[nch + 1 + c.channel] == 1;
        }
      }
      for (const int c : unfiltered) input[c] = leaving[c];
      for (const Filtered& c : filtered) input[c.channel] = c.statistic.Column(rawRows, c.channel);
      raw.Move();
      // The function may read any channel: it is called only for a row where
      // every channel has a value from a record, and for no other row its
      // outputs are a reading. A channel that a record marks as not held is
      // handed over as 0.
      if (userFunction && fromRecords) {
        for (int c = 0; c < nch; ++c)
          if (!qv::IsReading(input[c])) input[c] = 0;
        input[kUserInputTime] = qv::IsReading(p.time) ? p.time : kLasNull;
        // The depth its outputs are written at: they pass the output window
        // after the channel values passed the raw one.
        input[kUserInputDepth] = depthLog ? recordDepth + (kInputRow - kOutputRow) * logStep : rowDepth;
        p.call = static_cast<int>(calls++);
      }

      if (rowsBeforeTheFirstRecord > 0) {
        --rowsBeforeTheFirstRecord;
        continue;
      }
      // A row a step or more before the record in hand lies before the
      // data: it holds the null value, never the values of another depth.
      p.firstBlank = rowDepth;
      if (depthLog && interval != 0) {
        while ((logMode == 12 && rowDepth <= recordDepth - step) ||
               (logMode == 11 && rowDepth >= recordDepth + step)) {
          p.last = logMode == 12 ? rowDepth > toDepth : rowDepth < toDepth;
          if (p.last) break;
          ++p.blanks;
          rowDepth += interval;
        }
      }
      if ((logMode == 11 && toDepth > recordDepth) || (logMode == 12 && toDepth < recordDepth))
        p.last = true;
      if (p.last) {
        finished = true;
        break;
      }
      if ((logMode == 11 && rowDepth < recordDepth) || (logMode == 12 && rowDepth > recordDepth)) {
        recordDepth += logStep;
        continue;
      }
      recordDepth += logStep;
      p.row = true;
      p.rowDepth = rowDepth;
      rowDepth += interval;
    }

    // Whatever the function left alone in its outputs stays 0. A function
    // that failed in its host gives no value for its row and every later one.
    if (userFunction && calls > 0) {
      std::fill_n(outputs.begin(), calls * kUserFunctionOutputs, 0.0);
      library.CallRows(inputs.data(), outputs.data(), calls);
    }

    for (std::size_t i = 0; i < passes.size(); ++i) {
      const Pass& p = passes[i];
      if (userFunction) {
        const double* userOut = p.call >= 0 ? outputs.data() + p.call * kUserFunctionOutputs : nullptr;
        // The time goes on through the output window with the function's values.
        output.Row(kInputRow)[nch] = p.time;
        row[kTimeElement] = output.Row(kOutputRow)[nch];
        // An output is a reading where the function was called and gave
        // one other than the null value; its filter takes in only those.
        for (int c = 0; c < nch; ++c) {
          output.Row(kInputRow)[c] = userOut != nullptr && userOut[c] != kLasNull ? userOut[c] : kNoReading;
          const UserFunctionFilter& f = outputFilters[c];
          const int width = std::clamp<int>(f.FilterWidth, 0, kMaxFilterWidth);
          row[c + 1] = f.FilterType != 0 && width > 1
                           ? qv::WindowStatisticColumn(f.FilterType, width, output.Rows(), kOutputRow, c)
                           : output.Row(kOutputRow)[c];
        }
        output.Move();
      } else {
        row[kTimeElement] = p.time;
      }
      blank[0] = p.firstBlank;
      for (int b = 0; b < p.blanks; ++b) {
        if (!putRow(blank)) return cannotWrite();
        blank[0] += interval;
      }
      if (!p.row) continue;
      row[0] = p.rowDepth;
      if (!putRow(row)) return cannotWrite();
    }
  }

  // A user function that failed in its host gave no values from there on
  // (those rows hold the null value); the user hears which one, once.
  const std::string failure = library.TakeFailureMessage();
  if (!failure.empty()) qv::ShowMessageText(kStrUserFunctionFailed, failure, qv::MB_OK | qv::MB_ICONERROR);
  if (pendingBytes > 0 && !las.Write(std::string_view(pending.data(), pendingBytes))) return cannotWrite();
  if (reversedRows && !reversed.CopyTo(las)) return cannotWrite();
  // (A log not placed by depth keeps one depth in every row and its range.)
  if (depthLog && reading && (firstReading != s.FromDepth || lastReading != s.ToDepth)) {
    s.FromDepth = firstReading;
    s.ToDepth = lastReading;
    // The depths take the same width whatever they are: the header's first
    // part is written again over itself.
    std::string range;
    WriteLasHeader(range, *header, s);
    if (range.size() != headerBytes || !las.WriteAt(headerAt, range)) return cannotWrite();
  }
  return las.Commit() ? 1 : cannotWrite();
}
