// The recovery of what recordings cut short left in a folder, where the user
// looks for logs: at start-up for the data folders, and before a log of a
// folder is opened (replay, merge, shift, export), not only when the next
// recording starts there. A replaced log that could not be put back is told
// of, once, with the hidden folder it waits in.
#pragma once

#include <string>

namespace qv {

// Puts right what a recording killed half-way left in FOLDER (its replaced
// log back under its names, or gone for the new log's record), then tells of
// a replaced log that still waits aside.
void RecoverLogFolder(const std::string& folder);

// Tells the user, in a box, of each replaced log in FOLDER that waits in a
// hidden staging folder because it could not be put back (no recording that
// runs holds it, and no new log with a record took its place); each folder
// is told of once in the program's run. The box says what then becomes of
// it: put back when the program starts again (a data folder start-up
// recovers) or opens a log of that folder, or, when files of its name are
// in its folder, left where it is for the user to move. LEAD, when given, is
// the first paragraph of the first box (why the log was left aside), or a
// box of its own when no log waits.
void TellLogsLeftAside(const std::string& folder, std::string lead = {});

}  // namespace qv
