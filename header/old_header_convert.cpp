// Conversion of old binary headers into header files of this system.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>

#include "header/header.h"
#include "header/hed_file.h"
#include "header/hed_sections.h"
#include "header/old_header.h"
#include "platform/files/paths.h"
#include "platform/text/cnum.h"
#include "platform/text/codepage.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "platform/trace/trace.h"

namespace {

constexpr unsigned kNotV106 = 32140;

// The converter installed through SetOldHeaderConverter. Null means ConvertOldHeader uses
// BuiltInConversion. Being atomic, it can be swapped and read without a lock.
std::atomic<OldHeaderConverter> g_converter{nullptr};

enum class LogKind { kSixChannel, kTeleviewer, kCementBond, kOther };

// Chooses the conversion by the data file's extension, compared upper-cased, so "well.log" and
// "WELL.LOG" both give kSixChannel. Any other extension gives kOther, which still writes slot
// channels but no Track sections. BuiltInConversion checks for an extension before calling this.
LogKind KindOfLog(const std::string& dataPath) {
  const std::size_t dot = dataPath.find_last_of('.');
  std::string ext = dataPath.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (ext == "LOG") return LogKind::kSixChannel;
  if (ext == "BTV") return LogKind::kTeleviewer;
  if (ext == "CBL" || ext == "VDL") return LogKind::kCementBond;  // full-wave sonic logs convert alike
  return LogKind::kOther;
}

// A text of the binary file may hold any byte; a line break would split the
// key in the header file, so it becomes a blank.
std::string OneLine(std::string text) {
  // Only CR and LF are replaced. HedFile::Set refuses a value holding either, and Converter::Set
  // ignores that refusal, so without this the key would silently be left out of the header.
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

std::string Number(double value) {
  // A non-finite value from the binary image becomes 0 before formatting, so no "INF" or "NAN"
  // text reaches the header. "%.15G" keeps up to 15 significant digits, e.g. 0.5 gives "0.5".
  return qv::FormatC("%.15G", std::isfinite(value) ? value : 0.0);
}

// The old header of an imperial log holds sonde lengths and channel offsets
// scaled by 100 / 254; they come back x 254 / 100, truncating.
unsigned FromOldLength(unsigned word, bool imperial) {
  // Example: a stored word of 100 on an imperial log gives 100 * 254 / 100 = 254, and a word of 3
  // gives 762 / 100 = 7. The division truncates, so the export's reverse scaling need not give
  // back the stored word.
  return imperial ? word * 254u / 100u : word;
}

// Writes one HedFile from one loaded old header image. It keeps references to both, so both must
// outlive Run. channel_ numbers the Channel sections in write order, and lines_ counts header
// lines per track across all channels.
class Converter {
 public:
  Converter(const OldHeaderImage& old, HedFile& hed, LogKind kind) : old_(old), hed_(hed), kind_(kind) {}

  // Televiewer logs get Channel0 and Channel1. Other logs number the slots not titled "NULL"
  // consecutively, and the cement-bond receivers follow them. The Track sections come last and do
  // not depend on the channels.
  void Run() {
    WriteGeneral();
    WriteWellInfo();
    if (kind_ == LogKind::kTeleviewer)
      WriteTeleviewerChannels();
    else
      WriteSlotChannels();
    WriteTracks();
  }

 private:
  // The false that hed_.Set returns for a CR or LF is dropped here. Texts read from the binary
  // pass through OneLine first for that reason.
  void Set(const std::string& section, const char* key, const std::string& value) { hed_.Set(section, key, value); }
  void SetUnsigned(const std::string& section, const char* key, unsigned value) {
    Set(section, key, std::to_string(value));
  }
  // Any nonzero depth-unit byte counts as imperial. The same byte is also written as WellInfo
  // DepthUnit.
  bool Imperial() const { return old_.Byte(oldhdr::kDepthUnit) != 0; }

  void WriteGeneral() {
    WriteHeaderIdent(hed_);
    Set(kGeneral, "UserProcessFlag", "0");
    Set(kGeneral, "UserDLL", "");
    Set(kGeneral, "LogType", "0");
    // A televiewer log gets SondeLength 0, whatever word the image holds.
    const unsigned word = kind_ == LogKind::kTeleviewer ? 0 : old_.Word(oldhdr::kSondeLength);
    SetUnsigned(kGeneral, "SondeLength", FromOldLength(word, Imperial()));
  }

  void WriteWellInfo() {
    const char* w = "WellInfo";
    Set(w, "DepthUnit", CHeader::ReadOldHeaderByte(old_, oldhdr::kDepthUnit));
    // Direction byte 0, 1 and 2 map to LogMode 12, 11 and 10, and any other byte keeps 11. A
    // televiewer log is forced to 13 afterwards. The export maps these values back.
    const char* mode = "11";
    switch (old_.Byte(oldhdr::kLogDirection)) {
      case 0:
        mode = "12";
        break;
      case 1:
        mode = "11";
        break;
      case 2:
        mode = "10";
        break;
      default:
        break;
    }
    if (kind_ == LogKind::kTeleviewer) mode = "13";
    Set(w, "LogMode", mode);
    Set(w, "Startdepth", CHeader::ReadOldHeaderLong(old_, oldhdr::kStartDepth));
    Set(w, "EndDepth", CHeader::ReadOldHeaderLong(old_, oldhdr::kEndDepth));
    Set(w, "Step", CHeader::ReadOldHeaderByte(old_, oldhdr::kStep));
    Set(w, "StartTime", "0");
    Set(w, "EndTime", "0");
    Set(w, "Zero", "0");
    // A table field with offset 0 has no place in the old header. Its key is still written, empty,
    // so the WellInfo section always has every key of the table.
    std::size_t count = 0;
    const oldhdr::TextField* fields = oldhdr::ConversionTextFields(&count);
    for (std::size_t i = 0; i < count; ++i) {
      const oldhdr::TextField& f = fields[i];
      Set(w, f.key, f.offset == 0 ? std::string() : OneLine(CHeader::ReadOldHeaderString(old_, f.offset, f.width)));
    }
  }

  void WriteTeleviewerChannels() {
    struct Fixed {
      const char* track;
      const char* title;
      const char* shortTitle;
      const char* channel;
    };
    // A televiewer image is not read for channels. Two fixed channels are written: amplitude on
    // track 2 as physical channel 1, and time on track 0 as physical channel 2.
    const Fixed fixed[] = {{"2", "AMPLITUDE DATA", "AMPL", "1"}, {"0", "TIME DATA", "TIME", "2"}};
    for (const Fixed& f : fixed) {
      const std::string s = ChannelSection(channel_++);
      for (const char* key : {"FilterFlag", "FilterType", "FilterWidth", "HeaderLine"}) Set(s, key, "0");
      Set(s, "DisplayTrack", f.track);
      Set(s, "Title", f.title);
      Set(s, "TitleShort", f.shortTitle);
      Set(s, "Unit", " ");
      Set(s, "Offset", "0");
      Set(s, "PhysicalCh", f.channel);
      for (const char* key : {"LogicalCh", "Window", "LineColour"}) Set(s, key, "0");
      Set(s, "PrintParameter", "1");
      for (const char* key : {"RangeLeft", "RangeRight", "CalFlag"}) Set(s, key, "0");
    }
  }

  void WriteSlotChannels() {
    // Only a byte of exactly 1 counts as calibrated. Any other value makes every channel take the
    // default coefficients.
    const bool calibrated = old_.Byte(oldhdr::kCalibrated) == 1;
    for (int slot = 0; slot < oldhdr::kSlots; ++slot) {
      const std::string title = OneLine(CHeader::ReadOldHeaderString(old_, oldhdr::ShortTitle(slot), 4));
      const std::size_t d = oldhdr::Display(slot);
      const unsigned colour = old_.Word(d + oldhdr::kColourIndex);
      // A slot titled "NULL" is unused and takes no Channel number. A later slot's section index
      // can therefore be lower than its slot index, while PhysicalCh still records slot + 1.
      if (title == "NULL") continue;
      const std::string s = ChannelSection(channel_++);
      const unsigned width = old_.Word(d + oldhdr::kFilterWidth);
      // Widths 1 to 51 count as a filter. A width of 0 or above 51 writes both flags as 0 and
      // FilterWidth as 0.
      const bool filtered = width >= 1 && width <= 51;
      Set(s, "FilterFlag", filtered ? "1" : "0");
      Set(s, "FilterType", filtered ? "1" : "0");
      Set(s, "FilterWidth", filtered ? std::to_string(width) : "0");
      // Colour index 0 hides the curve. LineColour maps the index through ColourOfIndex, and
      // PrintParameter is the index mod 3, e.g. index 7 gives 1.
      Set(s, "Visible", colour != 0 ? "1" : "0");
      Set(s, "Title", title);
      Set(s, "TitleShort", title);
      Set(s, "Unit", OneLine(CHeader::ReadOldHeaderString(old_, oldhdr::Unit(slot), 4)));
      PlaceOnTrack(s, slot);
      SetUnsigned(s, "Offset", FromOldLength(old_.Word(d + oldhdr::kOffset), Imperial()));
      SetUnsigned(s, "PhysicalCh", static_cast<unsigned>(slot + 1));
      Set(s, "LogicalCh", "0");
      Set(s, "Window", "0");
      SetUnsigned(s, "LineColour", oldhdr::ColourOfIndex(colour));
      SetUnsigned(s, "PrintParameter", colour % 3);
      Set(s, "RangeLeft", CHeader::ReadOldHeaderFloat(old_, d + oldhdr::kRangeLeft));
      Set(s, "RangeRight", CHeader::ReadOldHeaderFloat(old_, d + oldhdr::kRangeRight));
      Set(s, "CalFlag", calibrated ? "1" : "0");
      // An uncalibrated channel gets coefficients 0, 1, 0, 0 in "%f" form. The export resets every
      // slot to the same 0, 1, 0, 0 before writing.
      static const char* const kDefaults[] = {"0.000000", "1.000000", "0.000000", "0.000000"};
      for (int k = 0; k < 4; ++k)
        Set(s, NumberedName("Coefficient", static_cast<unsigned>(k)).c_str(),
            calibrated ? CHeader::ReadOldHeaderDouble(old_, oldhdr::Coefficient(slot, k)) : kDefaults[k]);
    }
    if (kind_ == LogKind::kCementBond) WriteReceivers();
  }

  void PlaceOnTrack(const std::string& s, int slot) {
    const std::size_t d = oldhdr::Display(slot);
    // Every cement-bond channel takes code 1, which lands on track 0. Codes 3 and 4 give track 2,
    // or track 4 when the span word is 4. Codes 5 and 6 give track 3, and any other code gives
    // track 0. The span word is read as signed 16 bits.
    const unsigned code = kind_ == LogKind::kCementBond ? 1 : old_.Word(d + oldhdr::kTrackCode);
    const auto span = static_cast<std::int16_t>(old_.Word(d + oldhdr::kSpanWord));
    unsigned* line = &lines_[0];
    const char* track = "0";
    if (code == 3 || code == 4) {
      // A curve across tracks 2 and 3 takes a header line in both.
      if (span == 4) {
        ++lines_[2];
        track = "4";
      } else {
        track = "2";
      }
      line = &lines_[1];
    } else if (code == 5 || code == 6) {
      track = "3";
      line = &lines_[2];
    }
    Set(s, "DisplayTrack", track);
    // HeaderLine is the counter before the increment, so the first curve on a track gets 0 and the
    // next gets 1. A spanning curve on track 4 takes its line from track 2's counter. It has also
    // bumped track 3's counter, which pushes the next track-3 curve down one line.
    SetUnsigned(s, "HeaderLine", (*line)++);
  }

  void WriteReceivers() {
    // The receivers follow the slot channels as physical channels 7 and 8, on tracks 2 and 3. They
    // have a fixed offset of 207 and a range of 0 to 1000.
    const char* titles[][2] = {{"Near Receiver", "Near"}, {"Far Receiver", "Far"}};
    for (int r = 0; r < 2; ++r) {
      const std::string s = ChannelSection(channel_++);
      for (const char* key : {"FilterFlag", "FilterType", "FilterWidth"}) Set(s, key, "0");
      Set(s, "Title", titles[r][0]);
      Set(s, "TitleShort", titles[r][1]);
      Set(s, "Unit", "\u00B5s");  // the micro sign
      Set(s, "DisplayTrack", r == 0 ? "2" : "3");
      Set(s, "HeaderLine", "0");
      Set(s, "Offset", "207");
      Set(s, "PhysicalCh", r == 0 ? "7" : "8");
      for (const char* key : {"LogicalCh", "Window", "LineColour", "PrintParameter", "RangeLeft"}) Set(s, key, "0");
      Set(s, "RangeRight", "1000");
      Set(s, "CalFlag", "0");
      for (unsigned k = 0; k < 4; ++k) Set(s, NumberedName("Coefficient", k).c_str(), "0");
    }
  }

  // Every track gets Style 17 and GridColour 0; only the type and the grid keys vary.
  void WriteTrack(unsigned index, unsigned type, unsigned gridFlag, std::uint32_t gridStyle) {
    const std::string s = TrackSection(index);
    Set(s, "Style", "17");
    SetUnsigned(s, "Type", type);
    SetUnsigned(s, "GridFlag", gridFlag);
    SetUnsigned(s, "GridStyle", gridStyle);
    Set(s, "GridColour", "0");
  }

  void WriteTracks() {
    constexpr std::uint32_t kPlainGrid = 0x10000004;
    constexpr std::uint32_t kSecondGrid = 0x01000004;
    switch (kind_) {
      case LogKind::kTeleviewer:
        WriteTrack(1, 1, 0, 0);
        WriteTrack(0, 3, 0, 0);
        WriteTrack(2, 3, 0, 0);
        break;
      case LogKind::kSixChannel: {
        // A grid byte of exactly 1 gives tracks 1 to 3 the second grid style, while track 0 always
        // keeps the plain one. Track 1 is type 1, the rest are type 2, and all four have GridFlag
        // 1.
        const std::uint32_t style = old_.Byte(oldhdr::kGridByte) == 1 ? kSecondGrid : kPlainGrid;
        for (unsigned t = 0; t < 4; ++t) WriteTrack(t, t == 1 ? 1 : 2, 1, t == 0 ? kPlainGrid : style);
        break;
      }
      // For cement bond, only track 0 is gridded. Tracks 2 and 3, where the receivers display, are
      // type 3.
      case LogKind::kCementBond:
        WriteTrack(0, 2, 1, kPlainGrid);
        WriteTrack(1, 1, 0, 0);
        WriteTrack(2, 3, 0, 0);
        WriteTrack(3, 3, 0, 0);
        break;
      // kOther writes no Track sections, so the header keeps whatever Track sections it already
      // had.
      case LogKind::kOther:
        break;
    }
  }

  const OldHeaderImage& old_;
  HedFile& hed_;
  LogKind kind_;
  unsigned channel_ = 0;
  unsigned lines_[3] = {0, 0, 0};  // header lines of tracks 0, 2 and 3
};

// Returns 0 when the data path has no extension, or when the .hdr beside it does not load; the
// load failure also shows the message. Returns 1 after writing into header. Nothing is saved here,
// so the caller must save the header.
int BuiltInConversion(const std::string& dataPath, HedFile& header) {
  if (!qv::HasExtension(dataPath)) return 0;
  const std::string hdr = SiblingFor(dataPath, ".hdr");
  OldHeaderImage old;
  if (!old.Load(hdr)) {
    ShowNotV106(hdr);
    return 0;
  }
  Converter(old, header, KindOfLog(dataPath)).Run();
  return 1;
}

}  // namespace

// The resource text kNotV106 with its first "%s" replaced by the path. Without "%s", the text is
// shown unchanged.
void ShowNotV106(const std::string& hdrPath) {
  std::string text = qv::LoadString(kNotV106);
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, hdrPath);
  qv::ShowMessageText(kNotV106, qv::MarkFileNames(text));
}

// Returns the previous converter so the caller can restore it. Installing null brings back the
// built-in conversion.
OldHeaderConverter SetOldHeaderConverter(OldHeaderConverter converter) {
  return g_converter.exchange(converter);
}

int CHeader::ConvertOldHeader(const std::string& dataPath, HedFile& header) {
  // An installed converter replaces the built-in conversion entirely, and its result is passed
  // through unchanged.
  if (OldHeaderConverter converter = g_converter.load()) return converter(dataPath, header);
  return BuiltInConversion(dataPath, header);
}

std::string CHeader::ReadOldHeaderByte(const OldHeaderImage& file, std::size_t offset) {
  return std::to_string(file.Byte(offset));
}

std::string CHeader::ReadOldHeaderWord(const OldHeaderImage& file, std::size_t offset) {
  return std::to_string(file.Word(offset));
}

std::string CHeader::ReadOldHeaderLong(const OldHeaderImage& file, std::size_t offset) {
  return std::to_string(file.Long(offset));
}

std::string CHeader::ReadOldHeaderFloat(const OldHeaderImage& file, std::size_t offset) {
  // Single and double fields both go through Number, so a non-finite stored value comes out as
  // "0".
  return Number(file.Single(offset));
}

std::string CHeader::ReadOldHeaderDouble(const OldHeaderImage& file, std::size_t offset) {
  return Number(file.Double(offset));
}

std::string CHeader::ReadOldHeaderString(const OldHeaderImage& file, std::size_t offset, std::size_t width) {
  // The old header says no code page: its texts are the session's.
  return qv::TextFromCodePage(file.Text(offset, std::min<std::size_t>(width, 255)), qv::FileCodePage());
}
