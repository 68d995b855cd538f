#include "tools/cementbond/cement_bond_doc.h"

#include <memory>
#include <utility>

#include "logdoc/ui/tool_commands.h"

namespace {
qv::PipeSizeService* g_pipeSize = nullptr;
}

qv::PipeSizeService* SetCementBondPipeSizeService(qv::PipeSizeService* service) {
  return std::exchange(g_pipeSize, service);
}

void qv::InstallCementBondCommands() {
  // The free-pipe gates are a cement-bond log's: only a document over its
  // log has the command, so the item is disabled while any other document is
  // active.
  LogToolCommand command;
  command.offered = [](CLogDoc& doc) { return dynamic_cast<CCBLDocument*>(doc.Engine()) != nullptr; };
  command.run = [](CLogDoc& doc, QWidget* parent) { OnFpgSettings(*static_cast<CCBLDocument*>(doc.Engine()), parent); };
  RegisterLogToolCommand(kIdFpgSettings, std::move(command));
}

CCementBondDoc::CCementBondDoc() : CWaveformLogDoc(std::make_unique<qv::CCBLDocument>()) {
  CementBond().SetPipeSizeService(g_pipeSize ? g_pipeSize : &pipeSizeDialog_);
}
