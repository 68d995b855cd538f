// A row of the depth acceptance table: a log of one shipped sonde recorded on
// the simulated unit through beds of the simulated well, and the outputs its
// channels are read back from.
#pragma once

#include <ostream>
#include <string>

namespace qvtest {

// The outputs of a log, as bits of DepthCase::outputs.
enum DepthOutput : unsigned {
  kView = 1u << 0,    // the rows the log's view shows, at their depth track labels
  kChart = 1u << 1,   // the chart recorder's paper, printed as the log records
  kPage = 1u << 2,    // the printed pages (PDF), at their depth labels
  kLas = 1u << 3,     // the LAS export, read by las-js
  kReplay = 1u << 4,  // the view of the log replayed to its end
};
inline constexpr unsigned kAllCurveOutputs = kView | kChart | kPage | kLas | kReplay;

// What is done to a recorded log, once closed, before it is exported,
// replayed and printed.
enum class Afterwards {
  kNothing,
  kShiftLog,      // the depth-shift tool moves the whole log `amount` metres deeper
  kShiftChannel,  // the depth-shift tool moves channel 1 alone `amount` metres deeper
  kMerge,         // the merge tool takes every channel of the log into a new log, which is used instead
  kCutOff,        // the header loses its end depth, as a recorder killed while logging leaves it
  kSondeLength,   // the header's sonde length becomes `amount` centimetres
};

struct DepthCase {
  std::string name;         // the test's name: letters, digits and '_'
  std::string sonde;        // the shipped sonde's abbreviation (the wizard takes the rest from the database)
  int logMode = 0;          // qv::kLogModeDown or qv::kLogModeUp
  double from = 0, to = 0;  // the depth counter where the log starts and where it stops, in the log's unit
  unsigned outputs = 0;     // DepthOutput bits: the outputs to read the channels from
  int depthStep = 10;       // thousandths of a metre: the system depth step the program is set to
  int scale = 100;          // the log's depth scale, 1:N
  bool feet = false;        // the program counts depth in feet
  Afterwards after = Afterwards::kNothing;
  double amount = 0;
  bool userFunction = false;  // the log runs its curves through a user function whose outputs are its inputs
  // The user-interface thread busy this long (ms), five seconds into the
  // log, while the log goes on: the display takes nothing meanwhile.
  int stallMs = 0;
  int winchSpeed = 12;  // m/min the winch runs at
};

// What gtest prints of a row.
inline void PrintTo(const DepthCase& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace qvtest
