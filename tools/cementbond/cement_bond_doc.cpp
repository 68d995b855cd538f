#include "tools/cementbond/cement_bond_doc.h"

#include <memory>
#include <utility>

namespace {
qv::PipeSizeService* g_pipeSize = nullptr;
}

qv::PipeSizeService* SetCementBondPipeSizeService(qv::PipeSizeService* service) {
  return std::exchange(g_pipeSize, service);
}

CCementBondDoc::CCementBondDoc() : CWaveformLogDoc(std::make_unique<qv::CCBLDocument>()) {
  CementBond().SetPipeSizeService(g_pipeSize ? g_pipeSize : &pipeSizeDialog_);
}
