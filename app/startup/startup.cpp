/*
 * Reads and writes the SystemParameters section of a profile into program globals, brings the
 * acquisition unit up through a fixed sequence of device calls, and runs a watchdog thread that
 * pings the unit while hardware is present. Every device call goes through Locked, which holds
 * DeviceMutex for the length of the call. InitHardware opens the link in mode 1, loads the sonde's
 * acquisition setup from the database, copies it into the cable and unit blocks, and ends by
 * setting the sample interval; ShellStartup::BringUp repeats it while the user asks to retry.
 * ShellStartup also holds the named hardware lock, and Exit stops the watchdog before it switches
 * the unit off and releases that lock.
 */
#include "startup.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "core/device_services.h"
#include "core/globals.h"
#include "devices/tbdevice/tbdevice.h"
#include "platform/files/paths.h"
#include "platform/files/regular_file.h"
#include "platform/profile/profile.h"
#include "platform/text/cnum.h"
#include "platform/text/msgbox.h"
#include "platform/text/strings.h"
#include "platform/trace/trace.h"
#include "sondedb/acquisition.h"
#include "sondedb/lookups.h"

namespace {

constexpr const char* kSection = "SystemParameters";
constexpr const char* kFallbackSonde = "KSTQ";
constexpr unsigned kStrNoDatabase = 32091;
constexpr unsigned kStrInUse = 32361;
constexpr unsigned kStrCannotStart = 32362;
constexpr unsigned kStrInitFailed = 32276;
constexpr unsigned kStrInitCaption = 32246;

// Set only once InitialisePCMLink has reported the link open; BringUp reads it through LinkOpened
// to choose mode 1 (open the link) or mode 2.
std::atomic<bool> g_linkOpened{false};
// Guards g_sonicLoader, so SetSonicParamsLoader cannot replace the function while InitHardware is
// calling it.
std::mutex g_loaderMutex;
// The sonde database's configuration of the sonde (its defaults when it has
// none); tests put their own in its place.
SonicParamsLoader g_sonicLoader = [](const std::string& sonde, SonicConfigBlock* config) {
  // The memcpy below copies the whole local block, so both types must have exactly the same size.
  static_assert(sizeof(SonicConfigBlock) == qv::kSonicConfigSize);
  uint8_t block[qv::kSonicConfigSize];
  qv::LoadSonicParams(block, sonde, g_strSondeSerialNo);
  std::memcpy(config, block, sizeof block);
  return true;
};

// The status word's first non-zero byte as a text; true when there is one.
bool StatusFailed(uint32_t status, std::string* error) {
  // The low byte is the unit's error and the next byte the processor's; the unit's error wins when
  // both are set. Example: 0x0300 gives processor error 3, and 0x0203 gives unit error 3.
  const int first = static_cast<int>(status & 0xFF);
  const int second = static_cast<int>((status >> 8) & 0xFF);
  if (first) {
    FormatDeviceError(kUnitError, first, error);
    return true;
  }
  if (second) {
    FormatDeviceError(kProcessorError, second, error);
    return true;
  }
  return false;
}

template <class F>
uint32_t Locked(F call) {
  qv::MutexGuard lock(DeviceMutex, kDeviceMutexWaitMs);
  return call();
}

// def is returned when the key is missing from the SystemParameters section.
int ReadInt(const std::string& profile, const char* key, int def) {
  return qv::GetPrivateProfileInt(kSection, key, def, profile);
}

// A failed write is only traced; the caller is not told.
void WriteText(const std::string& profile, const char* key, const std::string& value) {
  if (!qv::WritePrivateProfileString(kSection, key, value.c_str(), profile))
    qv::Trace("could not write %s to %s", key, profile.c_str());
}

}  // namespace

void ReadSystemParameters(const std::string& profile) {
  g_nRealTimePrinter = ReadInt(profile, "RealTimePrinter", 1);
  g_nDepthUnits = ReadInt(profile, "DephUnits", 0);
  g_nDepthStepMetric = ReadInt(profile, "DepthStepMetric", 10);
  g_nDepthStepImperial = ReadInt(profile, "DepthStepImperial", 50);
  g_nTimeStep = ReadInt(profile, "TimeStep", 150);
  // -1 when the profile has no value; ComputeSampleInterval replaces it as soon as an acquisition
  // setup exists.
  g_nSampleInterval = ReadInt(profile, "SampleInterval", -1);
  g_strCurrentSonde = qv::GetProfileText(profile, kSection, "LastSonde", kFallbackSonde);
  g_strSondeSerialNo = qv::GetProfileText(profile, kSection, "SerialNo", "");
  // The folder the user last took a log from; the log dialogs open there only
  // as LogDialogFolder allows (within the session's own data folder).
  g_strDefaultDataFolder = qv::GetProfileText(profile, kSection, "DefaultDataDirectory", "");
  g_bWrapCurves = ReadInt(profile, "WrapCurves", 1);
  // Only the low byte of the stored port number is kept.
  g_nRecorderPort = ReadInt(profile, "LPT", 1) & 0xFF;
  g_bPrintFloydSteinberg = ReadInt(profile, "PrintFloydSteinberg", 1);
  g_bPrintAdaptiv = ReadInt(profile, "PrintAdaptiv", 0);
  g_nPrintMedium = ReadInt(profile, "PrintMedium", 0);
  g_bFormMarkDetect = ReadInt(profile, "FormMarkDetect", 1);
  g_bInvertBHTVColours = ReadInt(profile, "InvertBHTVColours", 0);
}

// Writes back only these five values; the other keys in the profile keep whatever they held.
void WriteExitParameters(const std::string& profile) {
  WriteText(profile, "RealTimePrinter", qv::FormatC("%d", g_nRealTimePrinter.load()));
  WriteText(profile, "LastSonde", g_strCurrentSonde);
  WriteText(profile, "SerialNo", g_strSondeSerialNo);
  WriteText(profile, "DefaultDataDirectory", g_strDefaultDataFolder);
  WriteText(profile, "InvertBHTVColours", qv::FormatC("%d", g_bInvertBHTVColours.load()));
}

void SetSonicParamsLoader(SonicParamsLoader loader) {
  std::lock_guard lk(g_loaderMutex);
  g_sonicLoader = std::move(loader);
}

bool LinkOpened() { return g_linkOpened; }
void ResetLinkState() { g_linkOpened = false; }

// Without an acquisition setup the stored interval is returned unchanged. A pulse count outside
// 1..100000 is reset to 5000 inside the setup itself, so the reset persists. Metric example: 5000
// pulses and SP2 400 give 5000*10*256/400 = 32000. Feet example: 5000 pulses and DAC2 1312 give
// 64000000/1312 ≈ 48780.49, which rounds to 48780.
int ComputeSampleInterval() {
  qv::AcquisitionSetup* s = g_pAcquisitionSetup;
  if (!s) return g_nSampleInterval;
  if (s->PulsesPerRevolution < 1 || s->PulsesPerRevolution > 100000) s->PulsesPerRevolution = 5000;
  const double n = s->PulsesPerRevolution;
  double divisor, numerator;
  if (g_nDepthUnits) {
    // A DAC2 outside 1..8999 (or an SP2 outside 1..4999, below) is replaced by a fixed divisor and
    // left unchanged in the setup.
    divisor = s->DAC2 > 0 && s->DAC2 < 9000 ? s->DAC2 : 1312;
    numerator = n * 50 * 256;
  } else {
    divisor = s->SP2 > 0 && s->SP2 < 5000 ? s->SP2 : 400;
    numerator = n * 10 * 256;
  }
  g_nSampleInterval = static_cast<int>(numerator / divisor + 0.5);
  return g_nSampleInterval;
}

// Returns 1 on success. On failure it returns 0 with the reason in *error, except when a global
// block is missing: it then returns 0 with an empty error. Modes 1 and 2 send a zeroed power block
// first; any other mode sends a zeroed logging-mode block instead.
int InitHardware(int mode, std::string* error) {
  std::string scratch;
  // error may be null; the texts then go into scratch and are lost.
  std::string& err = error ? *error : scratch;
  err.clear();
  Diagnostic_off();
  if (!g_pAcquisitionSetup || !g_pUnitConfig || !g_pCableInterface || !g_pUnitIdentity) return 0;
  LoggingModeBlock modeBlock{};
  SondePowerBlock power{};

  if (mode == 1) {
    const uint32_t st = Locked([] { return InitialisePCMLink(); });
    // Only the link-open status counts. On any other status g_linkOpened stays false, so the next
    // try opens the link again.
    if ((st & 0xFF) != TB_STATUS_LINK_OPEN) {
      FormatDeviceError(kUnitError, static_cast<int>(st & 0xFF), &err);
      return 0;
    }
    g_linkOpened = true;
  }
  const uint32_t first = mode == 1 || mode == 2 ? Locked([&] { return SetSondePower(&power); })
                                                : Locked([&] { return SetLoggingMode(&modeBlock); });
  if (StatusFailed(first, &err)) return 0;

  // The substituted sonde name stays in the global, and WriteExitParameters saves it.
  if (g_strCurrentSonde.empty()) g_strCurrentSonde = kFallbackSonde;
  // A current sonde the database does not hold (no sonde row) falls back to
  // the standard sonde's set-up like a failed lookup does.
  bool loaded = qv::LoadAcquisitionSetup(g_pAcquisitionSetup, g_strCurrentSonde, g_strSondeSerialNo) != 0 &&
                g_pAcquisitionSetup->SondeId != 0;
  // The fallback lookup uses an empty serial number. Failing that as well is the only case
  // reported as the no-database text.
  if (!loaded) loaded = qv::LoadAcquisitionSetup(g_pAcquisitionSetup, kFallbackSonde, "") != 0;
  if (!loaded) {
    err = qv::LoadString(kStrNoDatabase);
    return 0;
  }
  {
    std::lock_guard lk(g_loaderMutex);
    // The loader's return value is ignored.
    if (g_sonicLoader) g_sonicLoader(g_strCurrentSonde, &g_SonicConfig);
  }

  const qv::AcquisitionSetup& s = *g_pAcquisitionSetup;
  CableInterfaceBlock& cable = *g_pCableInterface;
  cable.bitRate = s.BaudRate;
  cable.threshold = static_cast<uint16_t>(s.Threshold);
  cable.cableType = static_cast<uint16_t>(s.CableType);
  cable.pulseWidth = static_cast<uint16_t>(s.PulseWidth);
  cable.drive = static_cast<uint8_t>(s.Drive);
  cable.gain = static_cast<uint8_t>(s.Gain);
  UnitConfigBlock& config = *g_pUnitConfig;
  config.encoderId = static_cast<uint8_t>(s.EncoderId);
  config.reverseWheelDirection = static_cast<uint8_t>(s.ReverseWheelDirection);
  config.winchId = static_cast<uint8_t>(s.WinchId);
  config.depthUnitCode = g_nDepthUnits ? 50 : 10;  // rewritten by the library: set before every call

  if (StatusFailed(Locked([&] { return InitialiseLumbracoder(&config); }), &err)) return 0;
  config.depthUnitCode = g_nDepthUnits ? 50 : 10;
  if (StatusFailed(Locked([&] { return SetCableIface(&cable); }), &err)) return 0;
  // The statuses of Identify and of this SetLoggingMode are not checked, so a failure here does
  // not stop the bring-up.
  Locked([] { return IdentifyLumbracoder(g_pUnitIdentity); });
  // Zeroed again, so this call sends a zeroed block even if the earlier call changed it.
  modeBlock = LoggingModeBlock{};
  Locked([&] { return SetLoggingMode(&modeBlock); });

  const int interval = ComputeSampleInterval();
  const uint32_t st = Locked([interval] { return SetSampleInterval(interval); });
  // This failure is the only one that InitHardware also shows in a message box, besides returning
  // it.
  if (st & 0xFF) {
    FormatDeviceError(kUnitError, static_cast<int>(st & 0xFF), &err);
    ReportMessage(err, kErrorBox, 0);
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------------------
ShellStartup::~ShellStartup() { watchdog_.Stop(kThreadStopWaitMs); }

// Acquired clears the in-use flag. HeldElsewhere marks the hardware absent and in use, and the
// program goes on offline. Any other result reports the lock file's folder, using errno as Acquire
// left it, and returns Failed.
LockOutcome ShellStartup::TakeHardwareLock(const std::string& folder) {
  switch (lock_.Acquire("LBDLLINUSE", folder)) {
    case qv::NamedLock::Result::Acquired: g_bHardwareInUse = 0; return LockOutcome::Owned;
    case qv::NamedLock::Result::HeldElsewhere:
      qv::ShowMessageBox(qv::LoadString(kStrInUse));
      g_bHardwarePresent = 0;
      g_bHardwareInUse = 1;
      return LockOutcome::Offline;
    default: {
      // Said in the user's terms when the folder of the lock file cannot be
      // written (a read-only folder), else as the program always said it.
      const std::string lockFolder = folder.empty() ? qv::NamedLock::DefaultFolder() : folder;
      const std::string why = qv::FileErrorText(errno, qv::JoinPath(lockFolder, "LBDLLINUSE.lock"));
      qv::ShowMessageText(kStrCannotStart,
                          why.empty() ? qv::LoadString(kStrCannotStart) : qv::LoadString(kStrCannotStart) + "\n" + why);
      return LockOutcome::Failed;
    }
  }
}

// Retry loops for another try. Ignore returns true with g_bHardwarePresent left at 0, so the
// program runs without hardware. Abort returns false.
bool ShellStartup::BringUp() {
  const std::string heading = qv::LoadString(kStrInitFailed);
  for (;;) {
    std::string error;
    // Until the link has been opened every try opens it, so a unit switched
    // on after the program started can still be reached.
    if (InitHardware(LinkOpened() ? 2 : 1, &error)) {
      g_bHardwarePresent = 1;
      return true;
    }
    g_bHardwarePresent = 0;
    // The heading and the error are joined with no separator.
    const int answer = qv::ShowMessageBox(heading + error, qv::LoadString(kStrInitCaption),
                                          qv::MB_ABORTRETRYIGNORE | qv::MB_ICONINFORMATION | qv::MB_DEFBUTTON2);
    if (answer == qv::IDRETRY) continue;
    return answer != qv::IDABORT;
  }
}

// Each period it calls Status_watchdog under the device lock, but only while hardware is present.
// It leaves when the stop event is set or g_bWatchdogStop is raised, and 6 is the thread's exit
// code.
bool ShellStartup::StartWatchdog(uint32_t periodMs) {
  const bool started = watchdog_.Start(
      [periodMs](qv::Event& stop) {
        while (!stop.IsSet() && !g_bWatchdogStop) {
          if (g_bHardwarePresent) Locked([] { return Status_watchdog(); });
          if (qv::SleepOrStop(periodMs, stop)) break;
        }
        return 6;
      },
      false, qv::ThreadPriority::TimeCritical, "watchdog");
  return started;
}

// The order matters. The flag and Stop end the watchdog, so it no longer competes for DeviceMutex.
// Logging and then sonde power are switched off, each under its own short-wait guard. The lock is
// released last.
void ShellStartup::Exit(const std::string& profile) {
  g_bWatchdogStop = 1;
  if (!watchdog_.Stop(kThreadStopWaitMs)) qv::Trace("the watchdog did not end in time");
  WriteExitParameters(profile);
  if (g_bHardwarePresent) {
    LoggingModeBlock off{};
    {
      qv::MutexGuard lock(DeviceMutex, kDeviceMutexShortWaitMs);
      SetLoggingMode(&off);
    }
    SondePowerBlock noPower{};
    qv::MutexGuard lock(DeviceMutex, kDeviceMutexShortWaitMs);
    SetSondePower(&noPower);
  }
  lock_.Release();
}
