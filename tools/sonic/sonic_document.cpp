#include "tools/sonic/sonic_document.h"

#include "core/device_services.h"
#include "core/globals.h"
#include "logdoc/ui/tool_commands.h"
#include "sondedb/lookups.h"
#include "tools/sonic/sonic_params_dlg.h"

namespace {
std::atomic<int> g_nextComStd{26};
}  // namespace

void qv::InstallSonicCommands() {
  // Every log document has the command, the idle one too: it configures the
  // probe of the current sonde, enabled with the unit present and a sonic
  // sonde current. The document keeps its one dialog, which reloads the
  // configuration each time it is shown.
  LogToolCommand command;
  command.enabled = [](CLogDoc&) { return g_bHardwarePresent != 0 && GetToolType(g_strCurrentSonde, false) == 10; };
  command.dialog = [](CLogDoc&, QWidget* parent) -> std::unique_ptr<QWidget> {
    auto dialog = std::make_unique<CSonicParams>(parent);
    dialog->Create(&g_SonicConfig, static_cast<std::uint8_t>(GetComStd(g_strCurrentSonde, false)));
    return dialog;
  };
  RegisterLogToolCommand(kIdSonicConfiguration, std::move(command));
}

void CSonicDoc::SetNextComStd(int comStd) {
  g_nextComStd = comStd;
}

CSonicDoc::CSonicDoc()
    : CLogDoc(std::make_unique<qv::SonicLogEngine>(g_nextComStd.load())),
      printLog_(std::make_unique<qv::SonicPrintLog>(Sonic(), [this] { return m_bFollowChain; })) {}

CSonicDoc::~CSonicDoc() {
  // The log's threads end with the base; nothing reaches the view meanwhile.
  Sonic().SetSonicSink(nullptr);
  view_ = nullptr;
}

bool CSonicDoc::InitialiseLog(int mode, int toolKind, int pollPeriodMs, const std::string& title) {
  CSonicView* view = Views().empty() ? nullptr : dynamic_cast<CSonicView*>(Views().front());
  if (!view) {
    ReportMessage(DeviceErrorText(kSystemError, kErrNoMemory), kErrorBox);
    return false;
  }
  Sonic().SetSonicSink(view);
  view_ = view;
  const bool ok = CLogDoc::InitialiseLog(mode, toolKind, pollPeriodMs, title);
  view->ResetScroll();
  return ok;
}

int CSonicDoc::WaveformSamples() const {
  return static_cast<const qv::SonicLogEngine*>(Engine())->ImageWidth();
}
