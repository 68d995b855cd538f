// Export of a recorded six-channel (.LOG) or twelve-channel (.LGX) log to a
// LAS 2.0 text file: calibrated, optionally depth-aligned and filtered
// channels, optionally passed through a user-function library, one row per
// output interval, in log order or reversed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "header/header_info.h"
#include "header/section_access.h"
#include "sondedb/records/records.h"

// The null value of the LAS file, also the empty value of the windows.
inline constexpr double kLasNull = -999.25;

struct LasExportSettings {
  std::string InputPath;         // the log's data file
  std::string LasPath;           // the LAS file to write
  std::string CalibrationPath;   // the log's data file (its header) or a .cal file; empty: none
  std::string UserFunctionPath;  // a user-function library; empty: none
  int TwelveChannel = 0;         // 1: an .LGX log with twelve channels and a TIME column
  int RawFilter = 0;             // 1: channels are filtered in the raw window
  int ReverseDepth = 0;          // 1: rows in reverse order
  double FromDepth = 0;          // thousandths of the depth unit
  double ToDepth = 0;
  double Interval = 0;
};

// The chosen channels, in column order; the export does not own them.
using LasChannels = std::vector<const CurveRecord*>;

// Whether PATH names a log the export reads: a six-channel log's .LOG file
// (also the curves of a full-wave or cement-bond log) or a twelve-channel
// .LGX file; *twelve (when given) tells which. The waveform and televiewer
// files (.VDL, .CBL, .BTV) hold no channel records.
bool IsChannelLogFile(const std::string& path, int* twelve = nullptr);

// A log cut off while recording keeps the header written as it started,
// without an end depth: its range is taken from its data, as its replay
// takes it (an .LGX's records counted in the size of its kind: a sonic log's,
// by the header's ComStd, or a twelve-channel log's). True when *header
// changed.
bool TakeLasRangeFromData(const std::string& dataPath, int twelve, HeaderInfo* header);

// The depth range the log's channels hold readings over, in log order (from
// is the first row's depth, to the last one's): each channel's sensor sits
// its offset above the depth counter's, so the readings reach that far above
// the counter's shallower end. A time log gives its header's start and end.
struct LasRange {
  int from = 0;
  int to = 0;
};
LasRange LasReadingRange(const std::string& dataPath, const HeaderInfo& header, int twelve);

// Runs the whole export; 1 on success, 0 on failure (also for an input that
// is not a channel log), kOutputLogInUse for a LAS file named as a file of a
// log whose name another program holds (nothing is written). settings' depths and interval are normalised in
// place. A header without the end its data reach is completed from the data
// first; rows before the first record hold the null value. The LAS file is replaced only when the
// export succeeds.
// FAILED (when given) learns the file a failed export could not read or
// write and the system's error; it stays empty for a failure that has no such
// cause (the user declined the overwrite, a user function that is no library).
struct LasExportFailure {
  std::string path;
  int error = 0;
  bool reading = false;  // the log could not be read (else the LAS file not written)
};
int ExportLas(LasExportSettings* settings, const HeaderInfo* header, const LasChannels* channels,
              LasExportFailure* failed = nullptr);
// What the user is told of a failure: why, and which file or folder.
std::string LasExportFailureText(const LasExportFailure& failure);

// The parts of the LAS text before its data rows, appended to out (lines end
// with CR LF).
void WriteLasHeader(std::string& out, const HeaderInfo& header, const LasExportSettings& settings);
void WriteLasCurveInfo(std::string& out, const HeaderInfo& header, const LasChannels& channels,
                       const LasExportSettings& settings);

// Overwrites entries of a 16 x 4 coefficient table (by physical channel minus
// one) from a log's header or a calibration file.
void ReadExportCalibration(const std::string& path, double (*coefficients)[4]);
// Reads the sonde length and the channel filters of the log, stores each
// channel's window row in OffsetCopy and returns the window's row count.
int SetUpExportChannels(const std::string& dataPath, const HeaderInfo& header, ChannelFilter* table, int channels);
