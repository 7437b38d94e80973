// The keyer's timing engine: the shared keyer state, the fast timer with its
// ten keyer ticks and one user tick of every eleven, the element lengths and
// the counter rule of all elements, the F1 loop timer, the contest running
// time and the clock in row 1.
//
// Contexts: KeyerTick, UserTick and the element actions run on the keyer
// thread with the keyer lock held; InstallKeyer, RemoveKeyer, ApplySpeed and
// the getters and setters are foreground calls that take the lock for exactly
// the change they make (never around the timer's own calls, which stop and
// start the thread).
#include <algorithm>
#include <cmath>

#include "logger/keyer/keyer.h"
#include "logger/keyer/textkeyer.h"
#include "platform/console.h"
#include "platform/dosclock.h"
#include "platform/ports.h"
#include "platform/sysclock.h"
#include "platform/timer.h"
#include "platform/video.h"
#include "toolkit/utility.h"

namespace {

KeyerState g_state GUARDED_BY(timer::keyer_lock);

// The tick counters and the clock shown in row 1.
struct EngineTicks {
  std::int32_t tick_divider = 0;   // fast ticks 0..10; the 11th goes to the previous 08h handler
  std::uint8_t clock_divider = 0;  // user ticks since the last clock update
  // The clock text last written into video memory (empty before the first),
  // and the monotonic time at which the program clock's second it shows ends.
  ShortString<8> clock_shown;
  std::int64_t clock_shown_until = 0;
};
EngineTicks g_ticks GUARDED_BY(timer::keyer_lock);

// Vectors taken over by InstallKeyer, and what they held before; RemoveKeyer
// puts them back and leaves a fresh value. Foreground writes, before the
// vectors that lead the keyer thread here are set and after they are put back.
constexpr std::uint8_t kTimerVector = 0x08;
constexpr std::uint8_t kUserTickVector = 0x1C;
struct Installation {
  bool installed = false;
  std::uint8_t user_vector = 0xFD;
  timer::Handler saved_08 = nullptr;
  timer::Handler saved_1c = nullptr;
  timer::Handler saved_user = nullptr;
};
Installation g_install;

// Reload 5957 (1745h): 1,193,182 / 5957 = 200.30 Hz.
constexpr std::uint8_t kFastReloadLow = 0x45;
constexpr std::uint8_t kFastReloadHigh = 0x17;
static_assert((kFastReloadHigh << 8 | kFastReloadLow) == 5957);
constexpr std::uint16_t kTimerPort = 0x40;

// The clock: row 1, columns 71..78 are cells 70..77 of row 0; character bytes only.
constexpr int kClockOffset = 0x8C;
static_assert(kClockOffset == (0 * video::kCols + 70) * 2);
constexpr std::uint8_t kClockEvery = 5;  // refreshed when the divider passes 5: every 6th user tick

constexpr std::int64_t kTicksPerUserTick = 11;
constexpr std::int64_t kSecondNs = 1'000'000'000;

std::int64_t NsToNextSecond(std::int64_t program_ns) {
  return kSecondNs - (program_ns % kSecondNs + kSecondNs) % kSecondNs;
}

void WriteClock() REQUIRES(timer::keyer_lock) {
  const std::int64_t program_ns = dosclock::ProgramNs();
  const ShortString<8> text = ClockTextAt(dosclock::TicksForTimeOfDay(program_ns));
  for (std::size_t i = 0; i < text.length(); ++i)
    video::Poke(kClockOffset + 2 * static_cast<int>(i), static_cast<std::uint8_t>(text[i]));
  g_ticks.clock_shown = text;
  g_ticks.clock_shown_until = sysclock::MonotonicNs() + NsToNextSecond(program_ns);
}

// Ticks from the next one on before the j-th user tick (j >= 1) comes.
std::int64_t TicksBeforeUserTick(std::int64_t j) REQUIRES(timer::keyer_lock) {
  return 10 - g_ticks.tick_divider + kTicksPerUserTick * (j - 1);
}

// The first user tick (j >= 1) that loads a CQ of the F1 loop; 0 for none.
std::int64_t NextCqUserTick() REQUIRES(timer::keyer_lock) {
  const KeyerState& s = g_state;
  if (s.CqLoopPaused) return 0;
  if (s.CqLoopOn) return std::max<std::int64_t>(1, std::int64_t{s.CqLoopDelay} - s.CqLoopCounter + 1);
  return s.CqLoopCounter > s.CqLoopDelay ? 1 : 0;
}

// The first user tick (j >= 1) that writes a clock text other than the one
// shown: the first clock refresh whose grid point lies at or after the end of
// the second shown (the text's seconds are the program clock's own), or at
// or after now when the clock was set meanwhile.
std::int64_t NextClockUserTick() REQUIRES(timer::keyer_lock) {
  std::int64_t change_ns = g_ticks.clock_shown_until;
  const std::int64_t now = sysclock::MonotonicNs();
  if (now < change_ns && ClockText() != g_ticks.clock_shown) change_ns = now;
  const std::int64_t before = timer::TicksBefore(change_ns);  // ticks that come before the change
  const std::int64_t first = 10 - g_ticks.tick_divider;       // ticks before the next user tick
  const std::int64_t j_min =
      before > first ? (before - first + kTicksPerUserTick - 1) / kTicksPerUserTick + 1 : 1;
  const std::int64_t every = kClockEvery + 1;
  std::int64_t j = every - g_ticks.clock_divider;  // the next refresh
  if (j < j_min) j += (j_min - j + every - 1) / every * every;
  return j;
}

// The F1 loop loads its next CQ once the counter has passed the delay.
void LoadNextCq() REQUIRES(timer::keyer_lock) {
  KeyerState& s = g_state;
  if (!(s.CqLoopCounter > s.CqLoopDelay && s.Buffer.empty() && !s.CqLoopPaused)) return;
  s.ElementTicks = 0;
  s.ElementIndex = 0;
  s.Buffer = s.CqText.view();
  AppendLocked(std::string_view(&kEndOfMessage, 1));
  s.CqLoopPaused = false;
}

}  // namespace

// The idle hooks of the timer. While the buffer is empty the keyer ticks do
// nothing and the user ticks only count, except the one that loads a CQ of
// the F1 loop and the clock refresh that shows a new second: the ticks
// before the first of those are quiet.
std::int64_t QuietTicks() REQUIRES(timer::keyer_lock) {
  // A sending state the sequencer has not noted yet is the next tick's work.
  if (!g_state.Buffer.empty() || g_state.SendingNoted != KeyerSendingLocked()) return 0;
  std::int64_t j = NextClockUserTick();
  if (const std::int64_t cq = NextCqUserTick(); cq > 0) j = std::min(j, cq);
  return TicksBeforeUserTick(j);
}

// What n quiet ticks do, in one step: the dividers move on, the user ticks
// among them count the F1 loop's pause and the running time; each clock
// refresh among them would write the text already shown.
void SkipQuietTicks(std::int64_t n) REQUIRES(timer::keyer_lock) {
  KeyerState& s = g_state;
  const std::int64_t first = 10 - g_ticks.tick_divider;
  const std::int64_t user_ticks = n > first ? (n - 1 - first) / kTicksPerUserTick + 1 : 0;
  g_ticks.tick_divider = static_cast<std::int32_t>((g_ticks.tick_divider + n) % kTicksPerUserTick);
  g_ticks.clock_divider = static_cast<std::uint8_t>((g_ticks.clock_divider + user_ticks) % (kClockEvery + 1));
  if (s.CqLoopOn && !s.CqLoopPaused)
    s.CqLoopCounter = static_cast<std::int32_t>(s.CqLoopCounter + user_ticks);
  if (s.ContestTimeRunning) s.ContestTime = static_cast<std::int32_t>(s.ContestTime + user_ticks);
}

KeyerState& LockedKeyer() { return g_state; }

// The foreground writes these values itself, so it may read them without the lock.
const KeyerState& ForegroundKeyer() NO_THREAD_SAFETY_ANALYSIS { return g_state; }

void ResetKeyer() {
  textkeyer::Reset();
  timer::Guard guard;
  g_state = KeyerState{};
  g_state.Actions.ElementGap = ElementGap;
  g_state.Actions.CharGap = CharGap;
  g_state.Actions.EndOfChar = EndOfChar;
  SelectNoPortFamilyLocked();
  SetElementLengths(g_state.CwSpeed);
  g_ticks = {};
}

// ---- install and remove ---------------------------------------------------

void InstallKeyer() {
  if (g_install.installed) return;
  g_install.user_vector = FindFreeVector();
  g_install.saved_08 = timer::GetVector(kTimerVector);
  g_install.saved_1c = timer::GetVector(kUserTickVector);
  g_install.saved_user = timer::GetVector(g_install.user_vector);
  // Each handler is in place before the one that raises it.
  timer::SetVector(g_install.user_vector, SequencerStep);
  timer::SetVector(kUserTickVector, UserTick);
  timer::SetVector(kTimerVector, KeyerTick);
  timer::SetIdleHooks(QuietTicks, SkipQuietTicks);
  g_install.installed = true;
  PortOut(kTimerPort, kFastReloadLow);
  PortOut(kTimerPort, kFastReloadHigh);
}

void RemoveKeyer() {
  if (!g_install.installed) return;
  timer::SetVector(kTimerVector, g_install.saved_08);
  timer::SetVector(kUserTickVector, g_install.saved_1c);
  timer::SetVector(g_install.user_vector, g_install.saved_user);
  // The normal rate stops the keyer thread; it is joined before this returns.
  PortOut(kTimerPort, 0xFF);
  PortOut(kTimerPort, 0xFF);
  timer::SetIdleHooks(nullptr, nullptr);
  g_install = {};
}

bool KeyerInstalled() { return g_install.installed; }
std::uint8_t UserVector() { return g_install.user_vector; }

// ---- the handlers ---------------------------------------------------------

void KeyerTick() {
  ++g_ticks.tick_divider;
  if (g_ticks.tick_divider > 10) {
    g_ticks.tick_divider = 0;
    if (g_install.saved_08) g_install.saved_08();  // the BIOS tick, which raises 1Ch
    return;
  }
  timer::RaiseInterrupt(g_install.user_vector);
}

void UserTick() {
  KeyerState& s = g_state;
  ++g_ticks.clock_divider;
  if (s.CqLoopOn && !s.CqLoopPaused) ++s.CqLoopCounter;
  if (s.ContestTimeRunning) ++s.ContestTime;
  LoadNextCq();
  if (g_ticks.clock_divider > kClockEvery) {
    WriteClock();
    g_ticks.clock_divider = 0;
  }
}

// ---- element lengths and actions -------------------------------------------

void SetElementLengths(std::uint8_t w) {
  if (w == 0) return;  // no lengths for a zero speed; the old ones stay
  KeyerState& s = g_state;
  s.DotTicks = static_cast<std::uint16_t>(200 / w);
  s.DashTicks = static_cast<std::uint16_t>(s.DashRatio / w);
  s.GapTicks = static_cast<std::uint16_t>(std::lround(s.SpaceRatio * 140.0 / w));
  s.CharGapTicks = s.DashTicks;
}

void ApplySpeed(std::uint8_t w) {
  {
    timer::Guard guard;
    SetElementLengths(w);
    textkeyer::QueueSpeedLocked(w, g_state.DashRatio);
  }
  while (KeyWaiting()) ReadKeyChar();
}

bool CountElementTick(std::uint16_t length) {
  KeyerState& s = g_state;
  if (s.ElementTicks < length) {
    ++s.ElementTicks;
    return false;
  }
  s.ElementTicks = 0;
  ++s.ElementIndex;
  return true;
}

void ElementGap() { CountElementTick(g_state.GapTicks); }
void CharGap() { CountElementTick(g_state.CharGapTicks); }

void EndOfChar() {
  KeyerState& s = g_state;
  if (!s.Buffer.empty()) s.Buffer = s.Buffer.view().substr(1);
  s.ElementTicks = 0;
  s.ElementIndex = 0;
}

// ---- the clock ------------------------------------------------------------

ShortString<8> ClockText() { return ClockTextAt(BiosTickCount()); }

ShortString<8> ClockTextAt(std::uint32_t ticks) {
  const std::uint32_t h = ticks / 65535;
  std::uint32_t r = ticks % 65535;
  const std::uint32_t m = r / 1092;
  r %= 1092;
  const auto sec = static_cast<std::uint32_t>(r / 18.2);
  char text[8];
  const std::uint32_t parts[3] = {h, m, sec};
  for (int i = 0; i < 3; ++i) {
    // Right-aligned in width 2 with blanks turned into "0": two digits (hour
    // 24 stays 24; the counts never reach 100).
    text[i * 3] = static_cast<char>('0' + parts[i] / 10 % 10);
    text[i * 3 + 1] = static_cast<char>('0' + parts[i] % 10);
    if (i < 2) text[i * 3 + 2] = ':';
  }
  return ShortString<8>(std::string_view(text, 8));
}

// ---- the TX mark ------------------------------------------------------------

void ShowSendingMark() {
  constexpr std::string_view kMark = " TX ";
  constexpr std::uint16_t kMarkAttr = 0x0E;  // yellow on black, in the red panel
  constexpr std::uint16_t kPanelAttr = 0x4F;
  // Screen column 2, row 1 (0-based): left of the title frame, clear of the
  // station network's link right of it.
  constexpr int kCol = 1, kRow = 0;
  const bool sending = KeyerSending();
  bool shown = true;
  for (std::size_t i = 0; i < kMark.size(); ++i)
    shown = shown && video::Cell(kCol + static_cast<int>(i), kRow) ==
                         (static_cast<std::uint8_t>(kMark[i]) | kMarkAttr << 8);
  if (sending == shown) return;
  for (std::size_t i = 0; i < kMark.size(); ++i) {
    const std::uint16_t cell =
        sending ? static_cast<std::uint16_t>(static_cast<std::uint8_t>(kMark[i]) | kMarkAttr << 8)
                : static_cast<std::uint16_t>(' ' | kPanelAttr << 8);
    video::SetCell(kCol + static_cast<int>(i), kRow, cell);
  }
}

// ---- foreground getters and setters -----------------------------------------

std::uint8_t CwSpeed() { return ForegroundKeyer().CwSpeed; }
std::uint8_t CwAccel() { return ForegroundKeyer().CwAccel; }
std::uint16_t DashRatio() { return ForegroundKeyer().DashRatio; }
double SpaceRatio() { return ForegroundKeyer().SpaceRatio; }

void SetCwSpeed(std::uint8_t wpm) {
  timer::Guard guard;
  g_state.CwSpeed = wpm;
}
void SetCwAccel(std::uint8_t wpm) {
  timer::Guard guard;
  g_state.CwAccel = wpm;
}
void SetDashRatio(std::uint16_t ratio) {
  timer::Guard guard;
  g_state.DashRatio = ratio;
}
void SetSpaceRatio(double ratio) {
  timer::Guard guard;
  g_state.SpaceRatio = ratio;
}

ElementLengths CurrentElementLengths() {
  timer::Guard guard;
  return {g_state.DotTicks, g_state.DashTicks, g_state.GapTicks, g_state.CharGapTicks};
}

std::int32_t ContestTime() {
  timer::Guard guard;
  return g_state.ContestTime;
}
void SetContestTime(std::int32_t ticks) {
  timer::Guard guard;
  g_state.ContestTime = ticks;
}
bool ContestTimeRunning() {
  timer::Guard guard;
  return g_state.ContestTimeRunning;
}
void SetContestTimeRunning(bool on) {
  timer::Guard guard;
  g_state.ContestTimeRunning = on;
}

CqLoopState CqLoop() {
  timer::Guard guard;
  return {g_state.CqLoopOn, g_state.CqLoopPaused, g_state.CqLoopDelay, g_state.CqLoopCounter};
}
void SetCqLoop(const CqLoopState& state) {
  timer::Guard guard;
  g_state.CqLoopOn = state.CqLoopOn;
  g_state.CqLoopPaused = state.CqLoopPaused;
  g_state.CqLoopDelay = state.CqLoopDelay;
  g_state.CqLoopCounter = state.CqLoopCounter;
}
void SetCqText(std::string_view f1_text) {
  timer::Guard guard;
  g_state.CqText = f1_text;
}
