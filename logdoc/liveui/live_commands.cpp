/*
 * Runs two live commands and holds the monitor sink for the bars. The cable options are read from
 * the unit, edited in CCableDlg and sent back only on OK. The scope shot shows its dialog only if
 * scope mode was entered. A runner, when given, takes the place of DoModal. BarMonitorSink
 * forwards its readings to the log frame only while a frame exists.
 */
#include "live_commands.h"

#include "core/globals.h"
#include "core/log_frame.h"
#include "logdoc/liveui/cable_dlg.h"
#include "logdoc/liveui/scope_shot_dlg.h"
#include "logdoc/monitor/live_device.h"
#include "platform/text/msgbox.h"

void ChangeCableOptions(qv::LiveDevice& device, QWidget* parent, const CableDialogRunner& run) {
  CableInterfaceBlock local{};
  // With a global cable interface the edited values land in it as well as in the unit; otherwise a
  // zeroed local block is used.
  CableInterfaceBlock* block = g_pCableInterface ? g_pCableInterface : &local;
  device.ReadCableInterface(block);
  CCableDlg dlg(parent);
  dlg.FromBlock(*block);
  const int result = run ? run(dlg) : dlg.DoModal();
  if (result != qv::IDOK) return;
  dlg.ToBlock(block);
  device.SendCableInterface(block);
}

void ShowScopeShot(qv::LiveDevice& device, QWidget* parent, const ScopeDialogRunner& run) {
  if (device.EnterScopeMode()) {
    CScopeShotDlg dlg(parent, &device);
    if (run)
      run(dlg);
    else
      dlg.DoModal();
  }
  // Scope mode is left even when entering it failed, so the unit is switched off logging in every
  // case.
  device.LeaveScopeMode();
}

void BarMonitorSink::UpdateStatus(int timeMs, uint8_t status1, uint8_t status2, int receiverStatus) {
  if (LogFrame* frame = g_logFrame) frame->UpdateSondeStatus(timeMs, status1, status2, receiverStatus);
}

void BarMonitorSink::UpdateReadings(int tension, int depth, int speed) {
  if (LogFrame* frame = g_logFrame) frame->UpdateWinchReadings(tension, depth, speed);
}
