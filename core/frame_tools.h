// The dialogs the program's frame runs for its menu commands but other parts
// of the program supply (the print set-up, the user functions, the log
// tools): each installs its own here at start-up, as a log document reaches
// the frame through LogFrame, so none of them includes the frame.
#pragma once

#include <functional>
#include <string>

// The dialogs other parts of the program supply; a command whose dialog has
// not been supplied does nothing.
struct MainFrameTools {
  std::function<void()> sondeDatabase;  // selection, then the editor sheet
  std::function<bool()> selectSonde;    // true when a sonde was chosen
  std::function<void()> userFunctions;
  // File/Export/LAS 2.0: the LAS export dialog.
  std::function<void()> exportLas;
  // File/Depth Shift: the depth-shift dialog.
  std::function<void()> depthShift;
  // File/Merge Logs: the merge dialog; true after a merge, with the merged
  // log's title and full path for its replay.
  std::function<bool(std::string* title, std::string* path)> mergeLogs;
  // Opens a text file in the text editor.
  std::function<void(const std::string& path)> editText;
  // Tools/Calibration: the calibration wizard against the unit.
  std::function<void()> calibration;
  // File/Real Time Printer Setup: the chart recorder's set-up dialog.
  std::function<void()> realTimePrinterSetup;
};
MainFrameTools& Tools();
