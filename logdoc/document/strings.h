// String ids of the texts the log engine shows.
#pragma once

namespace qv {

enum LogEngineString : unsigned {
  kStrSondeLengthUnitFeet = 32078,   // "ft"
  kStrSondeLengthUnitMetre = 32079,  // "m"
  kStrCannotCreateHeader = 32114,    // "Can not create .hed file"
  kStrCalibrationNotLoaded = 32165,
  kStrCannotReadHeader = 32180,
  kStrTrailerFirstLine = 32413,
  kStrCriticalHeader = 35200,
  kStrBadWinchDirection = 35201,
  kStrSondeCommandInProgress = 35202,
  kStrDepthError = 35203,
  kStrUserProcessNotLoaded = 35204,
  kStrOverwriteCalibration = 35205,
  kStrNoReplayStep = 35206,               // "... a step of %d: the log can not be replayed!"
  kStrBadDepthStep = 32372,               // "Depth step can not be smaller then %d and must be a multiple of %d! "
  kStrDiskFullLogStopped = 36503,         // "The disk is full. The log is stopped; ... kept in '%s'."
  kStrLogRecordedAs = 36506,              // "A log named %s already exists: this log is recorded as %s."
  kStrDiskFullNothingKept = 36507,        // "The disk is full. The log is stopped; no record ... '%s' is removed."
  kStrDiskFullOldLogKept = 36512,         // "The disk is full. The log is stopped; no record could be written, so ..."
  kStrNothingRecordedOldLogBack = 36513,  // "Nothing was recorded: the new log is removed and the log '%s' ..."
  kStrNewLogNotOnDiskOldLogKept = 36514,  // "The disk did not take the new log whole: the log is stopped, ..."
  kStrDiskNotAnswering = 36520,  // "The disk of '%s' has written nothing for %u seconds: the last %llu records ..."
  kStrOutputsOwed = 36521,       // "The user function's outputs of the stopped log: %llu rows still to compute ..."
  kStrOutputsUnshown = 36522,    // "The user function fell behind the log: ... the chart ends where they begin ..."

  // The same for a log without a chart, and for a test run.
  kStrOutputsUnshownNoChart = 36540,
  kStrTestOutputsUnshown = 36541,
  kStrOutputsBehind = 36580,  // "The user function fell behind the log: its outputs are not shown from here to STP."
  // The old log waits; the box says when it is put back.
  kStrReplacedLogWaits = 36581,           // at the next start, or a log of its folder opened
  kStrReplacedLogWaitsFolder = 36582,     // a log of its folder opened or recorded
  kStrReplacedLogNameTaken = 36583,       // never: files of its name are back in its folder
  kStrReplacedLogWaitsReadOnly = 36585,   // once its folder can be written
  kStrReplacedLogWaitsOtherUser = 36586,  // in a folder only another user may change
  // No recovery judges what it holds: the folder ('%s'), which other users
  // may write in.
  kStrReplacedLogFolderOpen = 37240,
  // A file ('%s') of the folder ('%s') that is not what was set aside there:
  // another owner (now '%s', set aside '%s'); another file or changed; never
  // set aside there; set aside and gone.
  kStrStagedFileOtherOwner = 37241,
  kStrStagedFileReplaced = 37242,
  kStrStagedFileNotSetAside = 37243,
  kStrStagedFileGone = 37244,
  // "The folder '%s' keeps no file locks ...: the log '%s' is not recorded over there ..."
  kStrNoFileLocks = 36584,
  // A flush the disk refused: what is kept and where.
  kStrFlushRefusedLogStopped = 36590,      // "The disk refused to flush the log '%s': the log is stopped. ..."
  kStrHeaderNotSaved = 36591,              // the stop's header: "Critical error: ... may lack the end depth, ..."
  kStrChainNotNamed = 36592,               // the link to the chain's next file: "Critical error: ... may not name '%s'"
  kStrNewLogNotOnDiskOldLogAside = 36593,  // said before the box that says where the old log waits
  kStrWaitingForDisk = 36594,              // the sonde bar's line: "Waiting for the disk to answer: ..."
  kStrRecGivenUp = 36595,                  // "The disk of '%s' has not answered for %u seconds: REC is given up ..."
  kStrDiskFullHeaderOwed = 36596,          // "The disk is full. ... Its header '%s' lacks the end depth, ..."
  kStrRecWaitsForDisk = 36597,             // "The disk of '%s' has still not answered since the last REC: ..."
  // "The log is closed before the disk took its header '%s' whole. ..."
  kStrHeaderOwedAtClose = 36598,
  // The put-back of a stop waits for a disk that does not answer: the log
  // ('%s') and where the old log waits meanwhile ('%s'); and the drop of a
  // recording that replaced no log.
  kStrOldLogBackWhenDiskAnswersWaitsIn = 37060,
  kStrNothingRecordedGoesWhenDiskAnswers = 37061,
  // The causes of the recording path's boxes not among the file texts every
  // file of the program shares (disk_causes.h).
  kStrDiskDoesNotAnswer = 36600,  // "The disk of '%s' does not answer: '%s' can not be written now."
  kStrFileNotWritten = 36601,     // "'%s' can not be written: %s." (the system's words)
  // Records came faster than the disk took them: "The disk of '%s' did not
  // take the log's records as fast as they came ..."
  kStrRecordsOverran = 36602,
  kStrDiskFullPaused = 36603,  // "The log is paused: once there is room, REC records on ..."
  // The same, when the header still lacks the stop's lines: "... and writes
  // those lines too."
  kStrDiskFullPausedHeaderOwed = 37225,
  // The sonde bar's line after a stop that recorded nothing: "Nothing was
  // recorded, so '%s' and its header are not kept."
  kStrNothingRecordedNoFile = 37226,
  // The sonde bar's line: "%llu records wait in memory for the disk ..."
  kStrRecordsWaitForDisk = 36604,
};

}  // namespace qv
