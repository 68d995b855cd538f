// The link to the unit: library load and unload, the USB link, the vendor
// request loops, the status request before every data read, the library
// mutex, the watchdog and the diagnostic switch.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "devices/simulator/unit/lumbracoder.h"
#include "devices/tbdevice/internal.h"
#include "devices/thrm32/thrm32.h"
#include "platform/files/atomic_file.h"
#include "platform/files/paths.h"
#include "platform/trace/trace.h"

namespace tbdev {
namespace {

// Heap objects, so that no static destructor of the process can free them
// before the library's own unload has run; ReleaseGlobals frees them.
LibraryState* g_state = nullptr;

// Process-wide settings and resources that outlive ResetForTests, which replaces only the
// LibraryState: the timing table, the load state, the test seams and the thermocouple binding. The
// mutex exists only between LibraryLoad and LibraryUnload.
struct Globals {
  Timing timing;
  std::unique_ptr<qv::RecursiveTimedMutex> libraryMutex;
  qv::SharedMemory shared;
  bool loaded = false;
  ToolkitFactory factory;
  std::vector<EmbeddedImage> embedded;
  std::shared_ptr<ThermoLogger> thermo;
};

Globals* g_globals = nullptr;

// Created on first use, so after ReleaseGlobals a later call starts from a fresh Globals with the
// default timings and no factory, images or logger.
Globals& G() {
  if (!g_globals) g_globals = new Globals;
  return *g_globals;
}

// The QUORVANTA_SIMULATOR setting; null when it is unset or empty.
const char* SimulatorSetting() {
  // An empty value counts as unset, so QUORVANTA_SIMULATOR= still selects libusb.
  const char* sim = std::getenv("QUORVANTA_SIMULATOR");
  return sim && *sim ? sim : nullptr;
}

// "1" gives the default simulated unit; any other value is read as a scenario file path. When that
// file fails to load, the link does not fall back to real hardware: it gets a simulated unit whose
// faults mark it absent at open.
std::shared_ptr<qv::usb::Toolkit> DefaultToolkit() {
  if (const char* sim = SimulatorSetting()) {
    if (std::strcmp(sim, "1") == 0) return std::make_shared<qv::sim::Lumbracoder>();
    std::string error;
    std::shared_ptr<qv::sim::Lumbracoder> unit = qv::sim::Lumbracoder::FromScenario(sim, &error);
    if (unit) return unit;
    qv::Trace("TBdevice: %s; the simulated unit stays absent", error.c_str());
    auto absent = std::make_shared<qv::sim::Lumbracoder>();
    qv::sim::Faults f;
    f.absentAtOpen = true;
    absent->SetFaults(f);
    return absent;
  }
  return qv::usb::CreateLibusbToolkit();
}

std::string SharedBlockName() {
  // Tests running side by side give each run its own block.
  const char* name = std::getenv("QUORVANTA_SHARED_BLOCK");
  // Falls back to "dllmemfilemap" when the variable is unset or empty, so every run without it
  // shares one block.
  return name && *name ? name : "dllmemfilemap";
}

}  // namespace

Timing& TimingTable() {
  return G().timing;
}

// A zero pause returns at once, which lets tests set pauses to 0 in the timing table.
void Pause(uint32_t ms) {
  if (ms) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The waited total lives in LibraryState, so ResetForTests sets it back to zero; with the
// simulated unit nothing is added or slept.
void BringUpPause(uint32_t ms) {
  LibraryState& s = State();
  if (s.simulatedUnit) return;
  s.bringUpPausedMs += ms;
  Pause(ms);
}

LibraryState& State() {
  if (!g_state) g_state = new LibraryState;
  return *g_state;
}

// The link is closed first, so the old toolkit gets its Uninit before the state that owns it is
// deleted; the timing table, factory, images and logger in Globals stay as they were.
void ResetForTests() {
  CloseUsbLink();
  delete g_state;
  g_state = new LibraryState;
}

// ---------------------------------------------------------------------------
// Load and unload

bool LibraryLoad() {
  Globals& g = G();
  // Loading twice is harmless: the second call keeps the existing mutex and mapping.
  if (g.loaded) return true;
  g.libraryMutex = std::make_unique<qv::RecursiveTimedMutex>();
  if (!g.shared.Open(SharedBlockName(), sizeof(SharedSonicBlock))) {
    qv::Trace("TBdevice: the shared block %s cannot be mapped", SharedBlockName().c_str());
    // Dropping the mutex on failure leaves the library looking unloaded, so DeviceLock lets
    // callers through without locking.
    g.libraryMutex.reset();
    return false;
  }
  g.loaded = true;
  return true;
}

void LibraryUnload() {
  Globals& g = G();
  if (!g.loaded) return;
  // The flag is written while the block is still mapped; once Close has run the block can no
  // longer be reached.
  if (SharedSonicBlock* b = SharedBlock()) b->terminate = 1;  // the waveform program ends
  g.shared.Close();
  CloseUsbLink();
  // With the mutex gone, DeviceLock treats the library as unloaded, and a lock still held at this
  // point is never unlocked.
  g.libraryMutex.reset();
  g.loaded = false;
}

bool LibraryLoaded() {
  return G().loaded;
}

// No CloseUsbLink happens here, so a toolkit still open would never get its Uninit; LibraryUnload
// is the step that closes the link.
void ReleaseGlobals() {
  delete g_state;
  g_state = nullptr;
  delete g_globals;
  g_globals = nullptr;
}

SharedSonicBlock* SharedBlock() {
  return static_cast<SharedSonicBlock*>(G().shared.Data());
}

void SetToolkitFactory(ToolkitFactory factory) {
  G().factory = std::move(factory);
}

// ---------------------------------------------------------------------------
// Files in the program folder

std::string ProgramFolder() {
  return qv::ProgramFolder();
}

void SetProgramFolder(const std::string& folder) {
  qv::SetProgramFolder(folder);
}

std::string FindProgramFile(const std::string& name) {
  const std::string path = qv::FindFileNoCase(qv::JoinPath(ProgramFolder(), name));
  // FindFileNoCase may return a path that does not exist, so the access check is what turns a miss
  // into an empty string.
  return ::access(path.c_str(), F_OK) == 0 ? path : std::string();
}

bool WriteProgramFile(const std::string& name, const std::string& text) {
  // An existing file keeps the letter case it was found under; a new file takes the name exactly
  // as given.
  std::string path = FindProgramFile(name);
  if (path.empty()) path = qv::JoinPath(ProgramFolder(), name);
  return qv::WriteFileAtomically(path, text);
}

void SetEmbeddedImages(std::vector<EmbeddedImage> images) {
  G().embedded = std::move(images);
}

// The pointer points into the vector, so a later SetEmbeddedImages leaves it dangling.
const EmbeddedImage* FindEmbeddedImage(int resourceId) {
  for (const EmbeddedImage& e : G().embedded)
    if (e.resourceId == resourceId) return &e;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The library mutex

DeviceLock::DeviceLock() {
  if (!G().libraryMutex) {
    acquired_ = true;  // not loaded: nothing to serialise on
    return;
  }
  // On a time-out the export reports busy rather than waiting longer; the wait bound is
  // libraryLockMs, 2000 ms by default.
  acquired_ = G().libraryMutex->Lock(TimingTable().libraryLockMs);
  if (!acquired_) qv::Trace("TBdevice: the library mutex was not free within %u ms", TimingTable().libraryLockMs);
}

DeviceLock::~DeviceLock() {
  // The mutex may already be gone if the library was unloaded while this lock was held.
  if (acquired_ && G().libraryMutex) G().libraryMutex->Unlock();
}

void StoreStatus(uint32_t word) {
  // The low byte goes to the first field and the high byte to the second, the reverse of Word():
  // 0x0312 stores first 0x12 and second 0x03.
  State().lastFirst = static_cast<uint8_t>(word & 0xFF);
  State().lastSecond = static_cast<uint8_t>((word >> 8) & 0xFF);
}

void DebugTrace(const char* fmt, unsigned long value) {
  if (State().debugTrace) qv::usb::DebugPrint(fmt, value);
}

// ---------------------------------------------------------------------------
// The link

void CloseUsbLink() {
  // Uninit runs only after a successful Init. This function can be called any number of times,
  // with or without a toolkit.
  LibraryState& s = State();
  if (s.toolkit && s.toolkitStarted) s.toolkit->Uninit();
  s.toolkitStarted = false;
  s.toolkit.reset();
  s.attachEvent.reset();
  s.attached = 0;
  s.device = nullptr;
}

namespace {

bool OnDeviceAttach(qv::usb::Device device, const qv::usb::DeviceInfo&) {
  LibraryState& s = State();
  s.device = device;
  if (device && s.toolkit) s.toolkit->SetInterface(device, 0, 0);
  // The attached flag is set before the event is signalled, so a thread woken in WaitForAttach
  // already sees the unit as attached.
  s.attached = 1;
  if (s.attachEvent) s.attachEvent->Set();
  return true;
}

// The device handle stays: a unit that comes back gets a new one.
void OnDeviceDetach(qv::usb::Device) {
  // Only the flag is cleared here; RequestLoop and ReadStatusAndData check it before every
  // transfer.
  State().attached = 0;
}

bool WaitForAttach(uint32_t ms) {
  LibraryState& s = State();
  // Without an event, for example after CloseUsbLink, this returns false at once instead of
  // waiting.
  return s.attachEvent && s.attachEvent->Wait(ms) == qv::WaitResult::Signaled;
}

qv::usb::SetupPacket VendorSetup(bool in, uint8_t code, uint16_t length) {
  qv::usb::SetupPacket p;
  // These are the standard USB request types for vendor requests to the device: 0xC0 reads from
  // the device, 0x40 writes to it. The request number is always 0x0C, and the library's own
  // request code travels in the index field.
  p.requestType = in ? 0xC0 : 0x40;
  p.request = 0x0C;
  p.value = 0;
  p.index = code;
  p.length = length;
  return p;
}

// One try of a request; true when the transfer went through (a stall of an
// OUT request counts as delivered).
bool TryRequest(bool in, uint8_t code, uint8_t* data, uint16_t length, qv::usb::Status* why) {
  LibraryState& s = State();
  if (!s.toolkit) return false;
  uint32_t moved = 0;
  const qv::usb::Status st = s.toolkit->TransferDefaultPipe(
      s.device, in, data, length, &moved, VendorSetup(in, code, length), TimingTable().controlTimeoutMs);
  *why = st;
  if (st == qv::usb::kSuccess) return moved == length;  // a short reply is no reply
  // An IN request that stalls is a failure, but an OUT request that stalls counts as delivered.
  return !in && st == qv::usb::kStall;
}

// The retry loop of both request kinds: three tries while the unit is
// attached; while it is not, each try waits for it to come back.
uint32_t RequestLoop(bool in, uint8_t code, uint8_t* data, uint16_t length) {
  LibraryState& s = State();
  uint32_t status = 0;
  // Example run: the first try fails while attached (2 tries left); the unit then detaches and two
  // waits time out, so the result is TB_STATUS_NOT_ATTACHED. A wait that sees the unit return
  // costs no try, so the loop runs until three tries have failed.
  int tries = 3;
  while (tries > 0) {
    if (s.attached) {
      qv::usb::Status why = 0;
      if (TryRequest(in, code, data, length, &why)) return 0;
      status = TB_STATUS_REQUEST_FAILED;
      DebugTrace(in ? "LB REQUEST IN: 0x%lx\n" : "LB REQUEST OUT: 0x%lx\n", why);
      // Only OUT failures reset the device, and only while it is still attached.
      if (!in && s.toolkit && s.attached) s.toolkit->ResetDevice(s.device);
      --tries;
    } else if (WaitForAttach(TimingTable().requestAttachWaitMs)) {
      continue;  // back again: the try does not count
    } else {
      status = TB_STATUS_NOT_ATTACHED;
      --tries;
    }
  }
  return status;
}

}  // namespace

uint32_t VendorRequestIn(uint8_t code, uint8_t reply[8]) {
  uint8_t buf[8] = {};
  const uint32_t st = RequestLoop(true, code, buf, 8);
  // On failure the caller's reply is left as it was, because the unit's bytes were collected in a
  // local buffer.
  if (st == 0) std::memcpy(reply, buf, 8);  // a failed request leaves the caller's reply alone
  return st;
}

uint32_t VendorRequestOut(uint8_t code, const uint8_t* data, uint16_t length) {
  uint8_t buf[16] = {};
  // Payloads longer than 16 bytes are refused. A zero length skips the copy, so data may be null,
  // as in the link-start and watchdog calls.
  if (length > sizeof buf) return TB_STATUS_BAD_PARAMETER;
  if (length) std::memcpy(buf, data, length);
  return RequestLoop(false, code, buf, length);
}

int16_t TensionFromRaw(int16_t raw) {
  const LibraryState& s = State();
  const double t = std::trunc((static_cast<double>(raw) - s.tensionOffset) * s.tensionScale);
  // A scale read from the file can push the result out of range. With offset 0 and scale 100, a
  // raw 1000 gives 100000, which is clamped to 32767. Values are truncated toward zero, so -3.7
  // becomes -3.
  if (!(t >= -32768.0 && t <= 32767.0)) return t > 0 ? 32767 : -32768;  // a scale from the file may overshoot
  return static_cast<int16_t>(t);
}

void FillAnalogStatus(AnalogStatusBlock* status) {
  if (!status) return;
  const LibraryState& s = State();
  status->status1 = s.analog[0];
  status->status2 = s.analog[1];
  status->status3 = s.analog[2];
  status->zero = 0;
  status->tension = TensionFromRaw(s.rawTension);
}

// Every data read first asks for the status, with no retries. A failed status request resets the
// device and reports no data.
uint32_t ReadStatusAndData(uint8_t* buffer, AnalogStatusBlock* status, uint32_t length) {
  LibraryState& s = State();
  if (!s.attached || !s.toolkit) return TB_STATUS_NOT_ATTACHED;
  uint8_t reply[8] = {};
  uint32_t moved = 0;
  const qv::usb::Status st = s.toolkit->TransferDefaultPipe(
      s.device, true, reply, 8, &moved, VendorSetup(true, kReqStatus, 8), TimingTable().controlTimeoutMs);
  if (st != qv::usb::kSuccess || moved != 8) {
    DebugTrace("LB STATUS REQ: 0x%lx\n", st);
    s.toolkit->ResetDevice(s.device);
    return TB_STATUS_NO_DATA;
  }
  s.lastFirst = reply[0];
  s.lastSecond = reply[1];
  // Layout of the 8-byte reply: bytes 0 and 1 are the status word, bytes 2 and 3 the raw tension
  // with the low byte first, and bytes 4 to 6 the analog status. Byte 7 is not read.
  s.rawTension = static_cast<int16_t>(reply[2] | (reply[3] << 8));
  s.analog[0] = reply[4];
  s.analog[1] = reply[5];
  s.analog[2] = reply[6];
  FillAnalogStatus(status);
  const uint32_t word = Word(reply[0], reply[1]);
  // Unless the first byte says data is waiting, the status word is returned as it stands and
  // nothing is read from the bulk pipe.
  if (reply[0] != TB_STATUS_DATA) return word;
  // The check is repeated because the detach callback can clear the flag during the status
  // transfer.
  if (!s.attached) return TB_STATUS_NOT_ATTACHED;
  if (!buffer) return word;
  if (length > 0x7FFF) return TB_STATUS_BAD_PARAMETER;
  const qv::usb::Status bst =
      s.toolkit->TransferBulk(s.device, kPipeBulkIn, true, buffer, length, &moved, TimingTable().bulkTimeoutMs);
  if (bst != qv::usb::kSuccess || moved != length) {
    // A transfer that succeeded but moved fewer bytes is traced as short, not as success.
    DebugTrace("BULK READ: 0x%lx\n", bst == qv::usb::kSuccess ? qv::usb::kShort : bst);
    return TB_STATUS_NO_DATA;  // a short record is no record
  }
  return Word(TB_STATUS_DATA, reply[1]);
}

// ---------------------------------------------------------------------------
// The thermocouple logger

void SetThermoLogger(std::shared_ptr<ThermoLogger> logger) {
  G().thermo = std::move(logger);
}

ThermoLogger* Thermo() {
  return G().thermo.get();
}

// libthrm32 is linked at load time; only the marker NEVA_THRM makes the
// library use it.
bool BindThermoLogger() {
  Globals& g = G();
  // A logger already installed, such as a test's fake, takes priority; binding always succeeds
  // because libthrm32 is linked at load time.
  if (g.thermo) return true;
  auto t = std::make_shared<ThermoLogger>();
  t->open = thrm_open_unit;
  t->close = thrm_close_unit;
  t->setResolution = thrm_set_resolution;
  t->setChannel = thrm_set_channel;
  t->getTemp = thrm_get_temp;
  g.thermo = t;
  return true;
}

}  // namespace tbdev

// ---------------------------------------------------------------------------
// Exports

using namespace tbdev;

extern "C" uint32_t InitialisePCMLink(void) {
  LibraryState& s = State();
  // Any earlier link is torn down first, so calling this again starts from scratch.
  CloseUsbLink();  // a second call starts afresh
  s.attachEvent = std::make_unique<qv::Event>(false);
  ToolkitFactory factory = G().factory ? G().factory : ToolkitFactory(DefaultToolkit);
  // The simulated-unit flag, which removes the bring-up pauses, is set only when the environment
  // chose the simulator. A test factory keeps the pauses, which the tests shorten through the
  // timing table.
  s.simulatedUnit = !G().factory && SimulatorSetting() != nullptr;
  s.toolkit = factory();
  if (!s.toolkit) {
    CloseUsbLink();
    return TB_STATUS_LINK_NOT_OPEN;
  }
  const qv::usb::MatchEntry match[1] = {{kVendorId, kProductId, 0, 0, 0, 0, 0}};
  qv::usb::Callbacks cb;
  cb.attach = OnDeviceAttach;
  cb.detach = OnDeviceDetach;
  if (s.toolkit->Init(match, cb) != qv::usb::kSuccess) {
    CloseUsbLink();
    return TB_STATUS_LINK_NOT_OPEN;
  }
  s.toolkitStarted = true;
  // The attach callback can fire during Init or afterwards; either way the event lets this wait
  // for up to linkAttachWaitMs.
  if (!WaitForAttach(TimingTable().linkAttachWaitMs)) {
    qv::Trace("TBdevice: no unit on the bus");
    CloseUsbLink();
    return TB_STATUS_LINK_NOT_OPEN;
  }
  s.toolkit->ResetPipe(s.device, kPipeBulkOut);
  s.toolkit->ResetPipe(s.device, kPipeBulkIn);
  s.toolkit->ResetDevice(s.device);
  // Both bulk pipes and the device are reset before the link-start request. The request's result
  // is ignored, so the link is reported open even if the request failed.
  VendorRequestOut(kReqLinkStart, nullptr, 0);
  BringUpPause(TimingTable().linkStartPauseMs);
  return TB_STATUS_LINK_OPEN;
}

extern "C" uint32_t Status_watchdog(void) {
  DeviceLock lock;
  LibraryState& s = State();
  // The request is skipped while logging, while no unit is attached, or when the mutex could not
  // be had. The export returns 0 in every case.
  if (lock.Acquired() && !s.logging && s.attached) VendorRequestOut(kReqWatchdog, nullptr, 0);
  return 0;
}

extern "C" void Diagnostic_on(void) {
  // The flag is atomic and is set without the library mutex.
  State().diagnostic = 1;
}
extern "C" void Diagnostic_off(void) {
  State().diagnostic = 0;
}
