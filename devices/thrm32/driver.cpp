/*
 * Runs a serial logger on up to twenty ports. OpenUnit power-cycles the unit until it answers a
 * version request, then a scheduler cycles through the enabled channels. Each step sends one
 * command byte and waits for a three-byte reply or a deadline. Parse keeps the last three readings
 * per channel and a recursive filter on their median; the read calls turn these into temperatures
 * against a cold junction taken from reference indices 9 and 10. One recursive mutex guards all
 * unit state, and OpenUnit drops it while the port is opened and the handshake runs. Driver holds
 * the core through a shared pointer, and an optional poller thread calls Poll every 25 ms.
 */
#include "driver.h"

#include <algorithm>

#include "platform/trace/trace.h"

namespace thrm {
namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr uint32_t kPollPeriodMs = 25;
constexpr int kMaxRetries = 3;  // above this the unit falls back to the version request

// Compares as a signed difference, so it still holds across the 32-bit wrap: now 5 and deadline
// 0xFFFFFFF0 give 21, which counts as passed.
bool Passed(uint32_t now, uint32_t deadline) {
  return static_cast<int32_t>(now - deadline) >= 0;
}

}  // namespace

DriverCore::DriverCore(Environment env) : env_(std::move(env)), clock_(env_.clock ? *env_.clock : qv::SystemClock()) {
  if (!env_.openPort) env_.openPort = [](int port) { return qv::OpenComPort(port); };
}

DriverCore::~DriverCore() {
  CloseAll();
}

DriverCore::Unit* DriverCore::UnitOf(int port) {
  // units_ has kPorts + 1 entries and slot 0 is never used, so only 1 to kPorts map to a unit.
  return port >= 1 && port <= kPorts ? &units_[port] : nullptr;
}

bool DriverCore::WaitForReply(qv::SerialPort& port) {
  clock_.SleepMs(static_cast<uint32_t>(settings_.turnround) + 100);
  // A reply counts only if exactly three bytes are waiting after turnround + 100 ms; fewer or more
  // is a failure.
  return port.BytesWaiting() == 3;
}

// Power on and ask for the version; a logger that stays silent is power
// cycled, first briefly, then for a full second.
bool DriverCore::Handshake(qv::SerialPort& port) {
  static const uint8_t kVersion = 0x01;
  port.SetRts(true);
  clock_.SleepMs(600);
  port.DiscardInput();
  port.Write(&kVersion, 1);
  bool ok = WaitForReply(port);
  port.DiscardInput();  // the scheduler starts on a clean line
  // At most two more attempts, off for 200 ms and then 1000 ms, skipped once an attempt succeeds.
  // Each sends the version twice: once 100 ms after power-on, then again 600 ms later on a cleared
  // line.
  for (uint32_t offMs : {200u, 1000u}) {
    if (ok) break;
    port.SetRts(false);
    clock_.SleepMs(offMs);
    port.SetRts(true);
    clock_.SleepMs(100);
    port.DiscardInput();
    port.Write(&kVersion, 1);
    clock_.SleepMs(600);
    port.DiscardInput();
    port.Write(&kVersion, 1);
    ok = WaitForReply(port);
    port.DiscardInput();
  }
  return ok;
}

int DriverCore::OpenUnit(int port) {
  Unit* u = nullptr;
  {
    Lock lk(mutex_);
    u = UnitOf(port);
    if (!u || u->open || u->opening) return 0;
    // The opening flag reserves the unit, so the lock can be dropped for the slow open and
    // handshake; a second OpenUnit on this port meanwhile returns 0.
    u->opening = true;
    if (env_.settings) settings_ = env_.settings();
    // Settings are reread on every open; a negative turnround becomes 0 so it cannot shorten
    // waits.
    settings_.turnround = std::max(0, settings_.turnround);
  }
  std::unique_ptr<qv::SerialPort> p = env_.openPort(port);
  if (!p || !Handshake(*p)) {
    Lock lk(mutex_);
    u->opening = false;
    return 0;
  }
  uint32_t limit;
  {
    Lock lk(mutex_);
    u->port = std::move(p);
    u->open = true;
    u->index = 0;
    u->retries = 0;
    u->versionKnown = false;
    // Thermocouples 0 to 7 stay disabled until SetChannel. The version slot waits 100 ms, and the
    // two references are enabled with 1000 ms.
    for (int i = 0; i < kIndices; ++i) {
      Channel& c = u->ch[i];
      c.ready = false;
      c.count = 0;
      c.replyLength = 3;  // every reply is three bytes, the version's included
      if (i < 8) {
        c.enabled = false;
        c.factor = 10;
      } else if (i == kVersionIndex) {
        c.enabled = true;
        c.timeoutMs = 100;
      } else {
        c.enabled = true;
        c.factor = 10;
        c.timeoutMs = 1000;
      }
    }
    // Advancing from index 0 skips the disabled thermocouples and lands on the version slot, so
    // the first command asks for the version.
    SendNext(*u, true);
    // A turnround of 0 gives 8 s for the open, and a turnround of 200 ms gives 9 s.
    limit = clock_.NowMs() + 5u * static_cast<uint32_t>(settings_.turnround) + 8000u;
  }
  bool done = false;
  for (;;) {
    {
      Lock lk(mutex_);
      PollUnit(*u);
      // Open succeeds only when the version is known and both references hold three readings, so
      // their medians are full.
      done = u->versionKnown && u->ch[9].count == 3 && u->ch[10].count == 3;
    }
    if (done || Passed(clock_.NowMs(), limit)) break;
    // The sleep is outside the lock, so the poller and other callers can run meanwhile.
    clock_.SleepMs(kPollPeriodMs);
  }
  {
    Lock lk(mutex_);
    u->opening = false;
    if (!done) {
      // On time-out the port is released and the unit reads as closed again.
      u->port.reset();
      u->open = false;
      return 0;
    }
  }
  return 1;
}

void DriverCore::CloseUnit(int port) {
  {
    Lock lk(mutex_);
    Unit* u = UnitOf(port);
    if (!u || !u->open) return;
    u->port.reset();
    u->open = false;
  }
}

void DriverCore::CloseAll() {
  for (int p = 1; p <= kPorts; ++p) CloseUnit(p);
}

bool DriverCore::Idle() {
  Lock lk(mutex_);
  for (int p = 1; p <= kPorts; ++p)
    if (units_[p].open || units_[p].opening) return false;
  return true;
}

// The order is thermocouples 0 to 7, then one extra slot, then a wrap to 0 that increments cycle.
// That slot is the version until it is known, then reference 9 on even cycles and 10 on odd ones.
// Disabled slots are skipped, and the guard caps the search at 33 steps. With only index 2 enabled
// the sequence is 2, 9, 2, 10. Without advance the current index is sent again.
void DriverCore::SendNext(Unit& u, bool advance) {
  if (advance) {
    int i = u.index;
    for (int guard = 0; guard < 3 * kIndices; ++guard) {
      if (i < 7) {
        ++i;
      } else if (i == 7) {
        i = !u.versionKnown ? kVersionIndex : (u.cycle % 2 == 0 ? 9 : 10);
      } else {
        ++u.cycle;
        i = 0;
      }
      if (u.ch[i].enabled) break;
    }
    u.index = i;
  }
  const uint8_t cmd = CommandByte(u.index, u.resolution);
  if (u.port) u.port->Write(&cmd, 1);  // a lost command is caught by its time-out
  // For example, a reference with turnround 0 must answer within 1000 ms.
  u.deadline = clock_.NowMs() + static_cast<uint32_t>(u.ch[u.index].timeoutMs + settings_.turnround);
}

void DriverCore::Parse(Unit& u, const uint8_t* reply, int n) {
  Channel& c = u.ch[u.index];
  // A reply of the wrong length is dropped without a resend; the deadline leads to the retry.
  if (n != c.replyLength) return;
  // Bytes 1 and 2 form a big-endian magnitude from 0 to 65535. Byte 0 is the sign, and it is
  // applied only to thermocouples.
  const int32_t magnitude = (reply[1] << 8) | reply[2];
  if (u.index == kVersionIndex) {
    u.version = static_cast<int16_t>(magnitude);
    u.versionKnown = true;
    c.ready = true;
  } else {
    if (reply[0] != '+' && reply[0] != '-') return;  // not a reading: the time-out asks again
    const int32_t value = (reply[0] == '-' && u.index < 8) ? -magnitude : magnitude;
    // The window slides once full, so the median always covers the last three readings.
    if (c.count == 3) {
      c.readings[0] = c.readings[1];
      c.readings[1] = c.readings[2];
      c.readings[2] = value;
    } else {
      c.readings[c.count++] = value;
    }
    const int64_t m = MedianOfThree(c.readings, c.count);
    if (c.ready) {
      // accumulator holds factor times the filtered value. With factor 10, an accumulator of 1000
      // (value 100) and a median of 110, the new accumulator is 1000 + 110 - 100 = 1010.
      c.accumulator = c.accumulator + m - c.accumulator / c.factor;
    } else {
      c.accumulator = m * c.factor;
      c.ready = true;
    }
  }
  // Any accepted reply clears the retry count and moves the schedule on.
  u.retries = 0;
  SendNext(u, true);
}

void DriverCore::PollUnit(Unit& u) {
  if (!u.port) return;
  if (u.port->BytesWaiting() == 3) {
    uint8_t buf[10];
    // The 10-byte buffer bounds the read even if more bytes arrive after the count.
    const int n = u.port->Read(buf, sizeof buf);
    Parse(u, buf, n);
    return;
  }
  if (!Passed(clock_.NowMs(), u.deadline)) return;
  u.port->DiscardInput();
  // Consecutive time-outs resend the same index. From the fifth one on, retries exceeds
  // kMaxRetries and the version is asked for instead, with its 100 ms time-out.
  if (u.retries > kMaxRetries) u.index = kVersionIndex;
  ++u.retries;
  SendNext(u, false);
}

void DriverCore::Poll() {
  Lock lk(mutex_);
  for (int p = 1; p <= kPorts; ++p)
    if (units_[p].open) PollUnit(units_[p]);
}

// Reseeds every filter with its current median, dropping the filter history; channels with no
// readings keep their accumulator.
void DriverCore::UpdateFilters() {
  Lock lk(mutex_);
  Poll();
  for (int p = 1; p <= kPorts; ++p) {
    if (!units_[p].open) continue;
    for (Channel& c : units_[p].ch)
      if (c.count > 0) c.accumulator = static_cast<int64_t>(MedianOfThree(c.readings, c.count)) * c.factor;
  }
}

int DriverCore::SetResolution(int port, int bits) {
  Lock lk(mutex_);
  Unit* u = UnitOf(port);
  const int code = ResolutionCode(bits);
  // The unit need not be open; the code is used by every later command byte.
  if (!u || code < 0) return 0;
  u->resolution = static_cast<uint8_t>(code);
  return 1;
}

int DriverCore::SetChannel(int port, int channel, char type, int factor, int offset, int gain) {
  Lock lk(mutex_);
  Unit* u = UnitOf(port);
  if (!u || !u->open || channel < 1 || channel > 8) return 0;
  Channel& c = u->ch[channel - 1];
  const TypeTable* t = FindType(type);
  // An unknown type or a factor outside 1 to 100 disables the channel. A known type is still
  // stored with its offset and gain.
  if (!t || factor < 1 || factor > 100) {
    if (t) {
      c.type = t;
      c.offset = offset;
      c.gain = gain;
    }
    c.enabled = false;
    return 0;
  }
  c.type = t;
  c.offset = offset;
  c.gain = gain;
  // A new factor rescales the filter, so the filtered value keeps its meaning.
  if (c.ready && c.factor != factor) c.accumulator = c.accumulator * factor / c.factor;
  c.factor = factor;
  c.timeoutMs = 1000;
  c.replyLength = 3;
  c.enabled = true;
  return 1;
}

// The cold junction comes from the ratio of the filtered reference accumulators, index 10 over
// index 9, as 16.16 fixed point.
bool DriverCore::ColdJunction(Unit& u, int32_t* temperature) {
  const Channel& a = u.ch[9];
  const Channel& b = u.ch[10];
  if (!a.ready || !b.ready || a.accumulator <= 0 || b.accumulator <= 0) return false;
  // Scaled so that the ratio fits 32 bits, as the logger's arithmetic always did.
  const uint64_t a10 = static_cast<uint32_t>(b.accumulator);
  const uint64_t a9 = static_cast<uint32_t>(a.accumulator);
  // For example, a10 = 131072 gives h = 2 and a10 / h = 65536. With a9 = 100000 the divisor is
  // 50000, so r = 65536 * 65536 / 50000 = 85899.
  const uint64_t h = (a10 + 65535u) / 65536u;
  const uint64_t divisor = a9 / h;
  if (h == 0 || divisor == 0) return false;  // a zero reference reading: cold junction unknown
  const uint64_t r = (a10 / h) * 65536u / divisor;
  return LinearizeThermocouple(ColdJunctionTable(), static_cast<int64_t>(r), 1, temperature);
}

int DriverCore::ReadTemp(Unit& u, long* value, int channel, bool filtered) {
  if (!u.open || channel < 1 || channel > 8) return 0;
  const Channel& c = u.ch[channel - 1];
  int32_t cjTemperature;
  // A reading needs a ready channel, a type and a known cold junction.
  if (!c.ready || !c.type || !ColdJunction(u, &cjTemperature)) return 0;
  // d is factor-scaled in both cases: the filtered accumulator, or the raw median times factor.
  const int64_t d = filtered ? c.accumulator : static_cast<int64_t>(MedianOfThree(c.readings, c.count)) * c.factor;
  if (c.type->values.empty()) {  // type X: the voltage in microvolts
    *value = static_cast<long>(MulDivRound(d, 59524, 65536) / c.factor);
    return 1;
  }
  int32_t cj;
  int32_t t;
  const int64_t v = d + c.offset;
  // gain is in hundredths of a percent, so 100 adds 1 %. The result is then scaled by 100 /
  // gainAdjust, with a setting of 0 taken as 100.
  const int gainAdjust = settings_.gainAdjust != 0 ? settings_.gainAdjust : 100;
  const int64_t g = MulDivRound(v + v * c.gain / 10000, 100, gainAdjust);
  if (!ValueAtTemperature(*c.type, cjTemperature, &cj) ||
      !LinearizeThermocouple(*c.type, g + static_cast<int64_t>(c.factor) * cj, c.factor, &t)) {
    *value = 0;  // outside the type's table
    return 0;
  }
  *value = t;
  return 1;
}

int DriverCore::GetTemp(long* value, int port, int channel, bool filtered) {
  Lock lk(mutex_);
  // Polling first lets a reply already waiting be parsed before the read.
  Poll();
  Unit* u = UnitOf(port);
  if (!u || !value) return 0;
  return ReadTemp(*u, value, channel, filtered);
}

int DriverCore::GetColdJunction(long* value, int port) {
  Lock lk(mutex_);
  Poll();
  Unit* u = UnitOf(port);
  int32_t t;
  if (!u || !value || !u->open || !ColdJunction(*u, &t)) return 0;
  *value = t;
  return 1;
}

int DriverCore::GetVersion(int16_t* version, int port) {
  Lock lk(mutex_);
  Poll();
  Unit* u = UnitOf(port);
  if (!u || !u->open) return 0;
  // The version is written even before it is known, but then the call returns 0.
  if (version) *version = u->version;
  return u->versionKnown ? 1 : 0;
}

int DriverCore::GetCycle(long* cycle, int port) {
  Lock lk(mutex_);
  Unit* u = UnitOf(port);
  if (!u) return 0;
  // cycle is written for a closed unit too; the return value tells whether the unit is open.
  if (cycle) *cycle = static_cast<long>(u->cycle);
  return u->open ? 1 : 0;
}

int DriverCore::CurrentIndex(int port) {
  Lock lk(mutex_);
  Unit* u = UnitOf(port);
  return u ? u->index : -1;
}

int DriverCore::LabView(float* value, int port, int channel, const char* type, int factor, int gain, int offset) {
  if (port < 1 || port > kPorts || channel < 1 || channel > 8 || factor < 0 || factor > 100 || !value) return 0;
  if (factor == 0) factor = 1;
  bool open;
  {
    Lock lk(mutex_);
    open = units_[port].open;
  }
  // An unopened port is opened on demand.
  if (!open && !OpenUnit(port)) return 0;
  const char letter = type ? type[0] : '\0';
  int result = 1;
  uint32_t limit;
  {
    Lock lk(mutex_);
    const Channel& c = units_[port].ch[channel - 1];
    // The channel is reconfigured only when a setting differs, so repeated calls keep their filter
    // history.
    if (!c.enabled || c.type != FindType(letter) || c.offset != offset || c.gain != gain || c.factor != factor)
      result = SetChannel(port, channel, letter, factor, offset, gain);
    limit = clock_.NowMs() + 5u * static_cast<uint32_t>(settings_.turnround) + 8000u;
  }
  if (!result) return 0;
  // Wait for the channel's first reading, within the same limit as an open.
  for (;;) {
    {
      Lock lk(mutex_);
      Poll();
      if (!units_[port].open) return 0;
      if (units_[port].ch[channel - 1].ready) break;
    }
    if (Passed(clock_.NowMs(), limit)) return 0;
    clock_.SleepMs(50);
  }
  long t = 0;
  // The filtered value is used only when factor is above 1. The result is scaled by 0.01, or for a
  // voltage type from microvolts to millivolts.
  if (!GetTemp(&t, port, channel, factor > 1)) return 0;
  const bool voltage = FindType(letter)->values.empty();
  *value = static_cast<float>(t) * (voltage ? 0.001f : 0.01f);
  return result;
}

// ---------------------------------------------------------------------------
Driver::Driver(Environment env) : core_(std::make_shared<DriverCore>(std::move(env))) {}

Driver::~Driver() {
  std::lock_guard lk(pollerMutex_);
  // Units are closed here only when no poller exists or it stops within pollerEndMs.
  if (!poller_ || poller_->Stop(core_->Env().pollerEndMs)) {
    core_->CloseAll();
    return;
  }
  // Still inside a port call, holding the driver lock: it ends on its own,
  // and the units close once it lets the core go.
  qv::Trace("thrm32: the poller did not end in %u ms; the units close when it does", core_->Env().pollerEndMs);
  poller_->SetEndLimit(0);
}

int Driver::OpenUnit(int port) {
  const int opened = core_->OpenUnit(port);
  // The poller starts only after a successful open, and only if the environment asks for one.
  if (opened && core_->Env().pollThread) StartPoller();
  return opened;
}

void Driver::CloseUnit(int port) {
  core_->CloseUnit(port);
  StopPollerIfIdle();
}

void Driver::CloseAll() {
  core_->CloseAll();
  StopPollerIfIdle();
}

void Driver::StartPoller() {
  std::lock_guard lk(pollerMutex_);
  // A poller already running and not asked to stop is kept.
  if (poller_ && poller_->Running() && !poller_->StopEvent().IsSet()) return;
  if (poller_ && !poller_->Stop(core_->Env().pollerEndMs))
    poller_->SetEndLimit(0);  // one told to end while the last unit closed, still in a port call
  poller_ = std::make_unique<qv::Thread>();
  poller_->Start(
      [core = core_](qv::Event& stop) {
        while (!stop.IsSet()) {
          core->Poll();
          // SleepOrStop returns true once stop is set, which ends the loop without waiting out the
          // period.
          if (qv::SleepOrStop(kPollPeriodMs, stop)) break;
        }
        return 0;
      },
      false, qv::ThreadPriority::Normal, "thrm32 poll");
}

void Driver::StopPollerIfIdle() {
  std::lock_guard lk(pollerMutex_);
  if (core_->Idle() && poller_) poller_->RequestStop();  // it ends on its own; joined when the next one starts
}

}  // namespace thrm
