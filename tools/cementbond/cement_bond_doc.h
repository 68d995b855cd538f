// The cement-bond log document: the framework's waveform log document over
// the cement-bond log, shown in the cement-bond view; new logs ask for the
// pipe and sonde sizes of the free-pipe gates.
#pragma once

#include "tools/cementbond/cbl_document.h"
#include "tools/cementbond/cement_bond_view.h"
#include "tools/cementbond/fpg_dialogs.h"
#include "tools/waveform/waveform_log_doc.h"

// What asks new cement-bond documents for the pipe and sonde sizes (null:
// the "Free Pipe Gate Calculation" dialog); returns the previous one.
qv::PipeSizeService* SetCementBondPipeSizeService(qv::PipeSizeService* service);

namespace qv {
// Hands the cement-bond tool's commands to the log documents
// (tool_commands.h); the program does it once, before the first document is
// made.
void InstallCementBondCommands();
}  // namespace qv

class CCementBondDoc : public CWaveformLogDoc {
  Q_OBJECT
 public:
  CCementBondDoc();

  qv::CCBLDocument& CementBond() { return *static_cast<qv::CCBLDocument*>(Engine()); }

 private:
  PipeSizeDialogService pipeSizeDialog_;
};
