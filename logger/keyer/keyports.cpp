// The keying port families: serial (DTR, bit 0 of the modem control register
// at base + 4), parallel (select-in, bit 3 of the control register at base +
// 2, inverted to pin 17) and none (no port: the timing, the sidetone and the
// abort's effects, no keying). Each family fills DotElement, DashElement and
// AbortSending of the element-action table; the sidetone follows the key.
// Also the port settings, the aborts and the two release steps.
//
// Contexts: dot and dash run on the keyer thread (lock held); selection,
// abort, release and the settings are foreground calls that take the lock,
// or their "Locked" forms inside a caller's timer::Guard. Every bit change is
// a read of the register, a change of that one bit and a write back, so the
// device line changes in the tick that makes the change.
#include <string>

#include "logger/keyer/keyer.h"
#include "logger/keyer/textkeyer.h"
#include "logger/log/parameters.h"
#include "platform/console.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "toolkit/utility.h"

namespace {

constexpr std::uint8_t kDtrBit = 0;
constexpr std::uint8_t kRtsBit = 1;
constexpr std::uint8_t kSelectInBit = 3;
constexpr std::uint8_t kStrobeBit = 0;
constexpr std::uint16_t kModemControlOffset = 4;
constexpr std::uint16_t kParallelControlOffset = 2;

// The family selected and its port's name; each selection assigns a fresh value.
struct Selection {
  KeyFamily family = KeyFamily::kNone;
  ShortString<4> port_name;
};
Selection g_selection GUARDED_BY(timer::keyer_lock);

void SetRegisterBit(std::uint8_t bit) REQUIRES(timer::keyer_lock) {
  const std::uint16_t port = LockedKeyer().KeyPort;
  PortOut(port, static_cast<std::uint8_t>(PortIn(port) | 1u << bit));
}
void ClearRegisterBit(std::uint8_t bit) REQUIRES(timer::keyer_lock) {
  const std::uint16_t port = LockedKeyer().KeyPort;
  PortOut(port, static_cast<std::uint8_t>(PortIn(port) & ~(1u << bit)));
}
bool RegisterBit(std::uint8_t bit) REQUIRES(timer::keyer_lock) {
  return (PortIn(LockedKeyer().KeyPort) >> bit & 1u) != 0;
}

void SerialKeyDown() REQUIRES(timer::keyer_lock) { SetRegisterBit(kDtrBit); }
void SerialKeyUp() REQUIRES(timer::keyer_lock) { ClearRegisterBit(kDtrBit); }
void ParallelKeyDown() REQUIRES(timer::keyer_lock) { ClearRegisterBit(kSelectInBit); }
void ParallelKeyUp() REQUIRES(timer::keyer_lock) { SetRegisterBit(kSelectInBit); }
void NoKey() {}

void SoundSidetone() REQUIRES(timer::keyer_lock) {
  if (LockedKeyer().SidetoneOn) ToneOn(LockedKeyer().ToneHz);
}

// One tick of a dot or dash: key down (again) with the tone, the counter rule,
// and at the element's last tick key up. The dash silences the speaker only
// when the sidetone is on; the dot always does.
template <void (*KeyDown)(), void (*KeyUp)()>
void Dot() REQUIRES(timer::keyer_lock) {
  KeyDown();
  SoundSidetone();
  if (!CountElementTick(LockedKeyer().DotTicks)) return;
  KeyUp();
  ToneOff();
}
template <void (*KeyDown)(), void (*KeyUp)()>
void Dash() REQUIRES(timer::keyer_lock) {
  KeyDown();
  SoundSidetone();
  if (!CountElementTick(LockedKeyer().DashTicks)) return;
  KeyUp();
  if (LockedKeyer().SidetoneOn) ToneOff();
}

// What every abort does after its key-up step.
void AbortEffects() REQUIRES(timer::keyer_lock) {
  KeyerState& s = LockedKeyer();
  s.ElementTicks = 0;
  s.ElementIndex = 0;
  s.Buffer = " ";
  s.CqLoopCounter = 0;
  s.CqLoopPaused = true;
}

void SerialAbort() REQUIRES(timer::keyer_lock) {
  ClearRegisterBit(kDtrBit);
  ToneOff();
  AbortEffects();
}
void ParallelAbort() REQUIRES(timer::keyer_lock) {
  SetRegisterBit(kSelectInBit);
  SetRegisterBit(kStrobeBit);
  ToneOff();
  AbortEffects();
}
void NoPortAbort() REQUIRES(timer::keyer_lock) {
  ToneOff();
  AbortEffects();
}
// A keyer that takes text: what was not handed over goes, its buffer is cleared.
void TextAbort() REQUIRES(timer::keyer_lock) {
  textkeyer::ClearLocked();
  ToneOff();
  AbortEffects();
}

// "COMn" / "LPTn" for KeyPort, empty when no port of that kind matches.
ShortString<4> PortName(KeyFamily family) REQUIRES(timer::keyer_lock) {
  const std::uint16_t port = LockedKeyer().KeyPort;
  const bool serial =
      family == KeyFamily::kSerial || family == KeyFamily::kWinkeyer || family == KeyFamily::kRigCw;
  const int count = serial ? ComPortCount() : family == KeyFamily::kParallel ? LptPortCount() : 0;
  for (int n = 1; n <= count; ++n) {
    const std::uint16_t base = serial ? ComPortBase(n) : LptPortBase(n);
    if (base == 0 || port != base + (serial ? kModemControlOffset : kParallelControlOffset)) continue;
    const char name[4] = {serial ? 'C' : 'L', serial ? 'O' : 'P', serial ? 'M' : 'T',
                          static_cast<char>('0' + n)};
    return ShortString<4>(std::string_view(name, 4));
  }
  return {};
}

void Select(KeyFamily family, ElementAction dot, ElementAction dash, ElementAction abort)
    REQUIRES(timer::keyer_lock) {
  LockedKeyer().KeyPort = Params().KeyPort;
  ElementActionTable& a = LockedKeyer().Actions;
  a.DotElement = dot;
  a.DashElement = dash;
  a.AbortSending = abort;
  g_selection = {family, PortName(family)};
  if (family == KeyFamily::kWinkeyer)
    textkeyer::SelectLocked(textkeyer::Device::kWinkeyer);
  else if (family == KeyFamily::kRigCw)
    textkeyer::SelectLocked(textkeyer::Device::kRigCw);
  else
    textkeyer::SelectLocked(std::nullopt);
}

}  // namespace

// ---- family selection ----------------------------------------------------

void SelectSerialFamilyLocked() {
  // A serial port may stand for a keyer that takes text instead of a DTR line.
  switch (ports::KeyingAt(static_cast<std::uint16_t>(Params().KeyPort))) {
    case ports::Keying::kWinkeyer:
      return Select(KeyFamily::kWinkeyer, NoKey, NoKey, TextAbort);
    case ports::Keying::kRigCw:
      return Select(KeyFamily::kRigCw, NoKey, NoKey, TextAbort);
    case ports::Keying::kLine:
      break;
  }
  Select(KeyFamily::kSerial, Dot<SerialKeyDown, SerialKeyUp>, Dash<SerialKeyDown, SerialKeyUp>, SerialAbort);
  if (RegisterBit(kDtrBit)) SerialKeyUp();  // the line is up when the family takes over
}

void SelectParallelFamilyLocked() {
  Select(KeyFamily::kParallel, Dot<ParallelKeyDown, ParallelKeyUp>, Dash<ParallelKeyDown, ParallelKeyUp>,
         ParallelAbort);
  if (!RegisterBit(kSelectInBit)) ParallelKeyUp();
}

void SelectNoPortFamilyLocked() {
  Select(KeyFamily::kNone, Dot<NoKey, NoKey>, Dash<NoKey, NoKey>, NoPortAbort);
}

void SelectSerialFamily() {
  timer::Guard guard;
  SelectSerialFamilyLocked();
}
void SelectParallelFamily() {
  timer::Guard guard;
  SelectParallelFamilyLocked();
}
void SelectNoPortFamily() {
  timer::Guard guard;
  SelectNoPortFamilyLocked();
}

KeyFamily SelectedFamily() {
  timer::Guard guard;
  return g_selection.family;
}

ShortString<4> KeyPortName() {
  timer::Guard guard;
  return g_selection.port_name;
}

// ---- settings --------------------------------------------------------------

void SetKeyPort(std::uint16_t port) {
  timer::Guard guard;
  SetKeyPortLocked(port);
}
void SetKeyPortLocked(std::uint16_t port) {
  ForgetAbsentKeyPort();  // the operator's own choice replaces a stored port that was missing
  Params().KeyPort = port;
  LockedKeyer().KeyPort = port;
}
std::uint16_t KeyPort() { return Params().KeyPort; }

bool SidetoneOn() { return ForegroundKeyer().SidetoneOn; }
void SetSidetoneOn(bool on) {
  timer::Guard guard;
  LockedKeyer().SidetoneOn = on;
}
std::int16_t ToneHz() { return ForegroundKeyer().ToneHz; }
void SetToneHz(std::int16_t hz) {
  timer::Guard guard;
  LockedKeyer().ToneHz = hz;
}

// ---- aborts, key up and release ---------------------------------------------

void AbortSendingLocked() {
  if (ElementAction abort = LockedKeyer().Actions.AbortSending) abort();
}

void AbortSending() {
  timer::Guard guard;
  AbortSendingLocked();
}

void KeyUpLocked() {
  switch (g_selection.family) {
    case KeyFamily::kSerial:
      if (RegisterBit(kDtrBit)) SerialKeyUp();
      break;
    case KeyFamily::kParallel:
      if (!RegisterBit(kSelectInBit)) ParallelKeyUp();
      break;
    case KeyFamily::kWinkeyer:
    case KeyFamily::kRigCw:
      textkeyer::ClearLocked();  // a keyer that times itself stops sending
      break;
    case KeyFamily::kNone:
      break;
  }
  ToneOff();
}

void ReleaseParallelLinesLocked() {
  SetRegisterBit(kSelectInBit);
  ClearRegisterBit(kStrobeBit);
}

void ReleaseSerialLinesLocked() {
  ClearRegisterBit(kDtrBit);
  ClearRegisterBit(kRtsBit);
}

void ReleaseParallelLines() {
  timer::Guard guard;
  ReleaseParallelLinesLocked();
}

void ReleaseSerialLines() {
  timer::Guard guard;
  ReleaseSerialLinesLocked();
}

ShortString<4> DerivePortName() {
  ShortString<4> name;
  const std::uint16_t port = Params().KeyPort;
  for (int n = 1; n <= ComPortCount(); ++n) {
    if (!IsSerialKeyPort(port, n)) continue;
    name = "COM" + std::to_string(n);
    SelectSerialFamily();
  }
  for (int n = 1; n <= LptPortCount(); ++n) {
    if (!IsParallelKeyPort(port, n)) continue;
    name = "LPT" + std::to_string(n);
    // Key line up (bit 3 set) before the parallel routines take over.
    PortOut(port, static_cast<std::uint8_t>(PortIn(port) | 0x01));
    PortOut(port, static_cast<std::uint8_t>(PortIn(port) | 0x08));
    SelectParallelFamily();
  }
  return name;
}
