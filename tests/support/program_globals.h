// The program's process-wide state as a freshly started program has it, for
// the fixtures that run the whole program (or its frame and log documents)
// test after test in one process.
#pragma once

#include "core/globals.h"

namespace qvtest {

inline void ResetProgramGlobals() {
  g_bHardwarePresent = g_bHardwareInUse = g_bWatchdogStop = 0;
  g_bLogDocumentOpen = g_bSondePowerOn = g_bUtilityActive = g_bLoggingPaused = 0;
  g_bWinchPowerOn = g_nWinchSpeed = g_nWinchDirection = 0;
  g_nDepthUnits = 0;
  g_strDefaultDataFolder.clear();
}

}  // namespace qvtest
