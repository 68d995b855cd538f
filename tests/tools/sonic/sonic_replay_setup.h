// The set-up of a sonic log replaying WELL.LGX in a test folder.
#pragma once

#include <filesystem>

#include "header/header.h"
#include "tools/sonic/sonic_log.h"

namespace qvtest {

// Replays FOLDER/WELL.LGX in the log mode, its range from the header
// (into *HEADER); false when the header cannot be read.
inline bool PrepareSonicReplay(qv::SonicLogEngine& e, const std::filesystem::path& folder, int logMode,
                               ::HeaderInfo* header) {
  qv::LogSetup& s = e.Setup();
  s.pathStem = (folder / "WELL.").string();
  s.logMode = logMode;
  s.depthStep = 100;
  s.sondeAbbreviation = "SONQ";
  if (!::ReadHeaderInfo(s.pathStem + "LGX", header)) return false;
  s.replayStartDepth = header->Startdepth;
  s.replayEndDepth = header->EndDepth;
  return true;
}

}  // namespace qvtest
