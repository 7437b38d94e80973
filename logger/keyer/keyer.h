// The CW keyer's shared state and its operations: the timing engine (the
// fast timer split into keyer ticks and user ticks, element lengths, the F1
// loop timer, the contest running time, the clock in row 1), the Morse
// sequencer that consumes the CW send buffer, and the keying port families
// (serial DTR, parallel pin 17, or none) with the sidetone.
//
// Two contexts touch this state:
//   - the keyer thread (KeyerTick, SequencerStep, UserTick, the element
//     actions, the macro hook): always with the keyer lock held;
//   - the foreground (editors, memory keys, command words, start-up, quit).
//
// Exclusion rule: every foreground change of shared keyer state goes through
// the keyer lock (timer::Guard) for exactly that change; nothing waits,
// allocates or touches a file while it is held. The plain functions below
// take the lock themselves. Functions and data marked "lock held" must only
// be used inside a timer::Guard (foreground) or from keyer-thread code, which
// already holds the lock: the lock is not recursive.
//
// Implemented in engine.cpp (timing, user tick, clock, install/remove),
// sequencer.cpp (Morse table, SequencerStep, the buffer operations),
// keyports.cpp (port families, sidetone, aborts, release steps) and
// keyerstart.cpp (start from the parameter file, the release at quit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "contest/shortstring.h"
#include "platform/threadsafety.h"
#include "platform/timer.h"

// ---- the CW send buffer -------------------------------------------------

constexpr std::size_t kCwBufferLength = 255;
using CwBuffer = ShortString<kCwBufferLength>;
constexpr char kEndOfMessage = '\xFF';  // end of a CQ of the F1 loop
constexpr char kMacroSign = '%';
constexpr char kAccelOn = '+';
constexpr char kAccelOff = '-';

// Element actions: each call is one keyer tick (keyer thread, lock held).
using ElementAction = void (*)();
struct ElementActionTable {
  ElementAction DotElement = nullptr;
  ElementAction DashElement = nullptr;
  ElementAction ElementGap = nullptr;
  ElementAction CharGap = nullptr;
  ElementAction EndOfChar = nullptr;
  ElementAction AbortSending = nullptr;  // lock held; the family's abort
};

// All state shared between the keyer thread and the foreground. Lock held
// for every access, except that the foreground may read a value only it
// writes (the settings, KeyPort, SidetoneOn, ToneHz) without the lock.
struct KeyerState {
  // Settings.
  std::uint8_t CwSpeed = 22;      // WPM
  std::uint8_t CwAccel = 0;       // WPM added after "+"
  std::uint16_t DashRatio = 600;  // dot : dash = 1 : DashRatio / 200
  double SpaceRatio = 1.0;        // dot : space = 1 : SpaceRatio
  // Element lengths in keyer ticks (SetElementLengths).
  std::uint16_t DotTicks = 9;
  std::uint16_t DashTicks = 27;
  std::uint16_t GapTicks = 6;
  std::uint16_t CharGapTicks = 27;
  // Sequencer.
  std::uint16_t ElementTicks = 0;  // ticks spent in the current element
  std::uint8_t ElementIndex = 0;   // element number within the character
  CwBuffer Buffer;
  ElementActionTable Actions;
  // F1 loop (user ticks).
  bool CqLoopOn = false;
  bool CqLoopPaused = false;
  std::int32_t CqLoopDelay = 0;
  std::int32_t CqLoopCounter = 0;
  ShortString<35> CqText;  // copy of memory F1 that the user tick loads
  // Running time (user ticks).
  std::int32_t ContestTime = 0;
  bool ContestTimeRunning = true;
  // Keying port and sidetone.
  std::uint16_t KeyPort = 744;  // copy of Params().KeyPort: serial base + 4 or parallel base + 2
  bool SidetoneOn = true;
  std::int16_t ToneHz = 500;
  // Copy of the entry line's QSO (slot CurQso) for the macros; the
  // foreground publishes it (PublishEntryQso), the macro reads it.
  ShortString<14> EntryCall;
  ShortString<3> EntryRs;
  ShortString<4> EntryNr;
  // The sending state as the keyer thread last saw it; a change wakes the
  // foreground, which shows or takes away the TX mark.
  bool SendingNoted = false;
};

// Lock held.
KeyerState& LockedKeyer() REQUIRES(timer::keyer_lock);
// Foreground, without the lock: only for the values the foreground alone
// writes (the settings, KeyPort, SidetoneOn, ToneHz).
const KeyerState& ForegroundKeyer();

// Program start and tests: every value back to its start value, the element
// actions set to the port-independent ones plus the no-port family, the
// macro hook kept. Foreground, keyer not installed.
void ResetKeyer();

// ---- timing engine (engine.cpp) ------------------------------------------

// Last step of start-up: takes the free vector as UserVector, saves 08h, 1Ch
// and UserVector, installs SequencerStep, UserTick and KeyerTick (in that
// order), registers the idle test and sets the timer to 200.30 Hz.
void InstallKeyer();
// Quit (after the abort and the release steps): the three vectors back, the
// timer at its normal rate, which stops the keyer thread.
void RemoveKeyer();
bool KeyerInstalled();
std::uint8_t UserVector();

// The three interrupt handlers (keyer thread).
void KeyerTick() REQUIRES(timer::keyer_lock);
void UserTick() REQUIRES(timer::keyer_lock);

// Lock held. Recomputes the four element lengths for W WPM; W = 0 keeps the
// lengths as they are (a zero speed from a file never divides).
void SetElementLengths(std::uint8_t w) REQUIRES(timer::keyer_lock);
// Foreground: SetElementLengths under the lock, then every waiting key is
// read and discarded.
void ApplySpeed(std::uint8_t w);

// The port-independent element actions (keyer thread, lock held).
void ElementGap() REQUIRES(timer::keyer_lock);
void CharGap() REQUIRES(timer::keyer_lock);
void EndOfChar() REQUIRES(timer::keyer_lock);
// The counter rule shared by every element with length L: true when this
// tick ended the element (lock held).
bool CountElementTick(std::uint16_t length) REQUIRES(timer::keyer_lock);

// "HH:MM:SS" from the BIOS tick count (now, or a given count).
ShortString<8> ClockText();
ShortString<8> ClockTextAt(std::uint32_t ticks);

// The timer's idle hooks (lock held): how many ticks from the next one on
// have nothing to do but be counted, and those n ticks counted in one step.
std::int64_t QuietTicks() REQUIRES(timer::keyer_lock);
void SkipQuietTicks(std::int64_t n) REQUIRES(timer::keyer_lock);

// Foreground getters and setters (each takes the lock).
std::uint8_t CwSpeed();
std::uint8_t CwAccel();
std::uint16_t DashRatio();
double SpaceRatio();
void SetCwSpeed(std::uint8_t wpm);  // does not recompute the lengths: ApplySpeed does
void SetCwAccel(std::uint8_t wpm);
void SetDashRatio(std::uint16_t ratio);
void SetSpaceRatio(double ratio);
struct ElementLengths {
  std::uint16_t DotTicks, DashTicks, GapTicks, CharGapTicks;
};
ElementLengths CurrentElementLengths();

std::int32_t ContestTime();
void SetContestTime(std::int32_t ticks);  // start-up, from the parameter file
bool ContestTimeRunning();
void SetContestTimeRunning(bool on);  // the screen saver stops the count

// F1 loop (each takes the lock).
struct CqLoopState {
  bool CqLoopOn, CqLoopPaused;
  std::int32_t CqLoopDelay, CqLoopCounter;
};
CqLoopState CqLoop();
void SetCqLoop(const CqLoopState& state);  // all four together
void SetCqText(std::string_view f1_text);  // whenever memory F1 changes

// ---- sequencer and buffer (sequencer.cpp) --------------------------------

// The keyer is sending: something that keys (a character with a Morse
// pattern, or a macro) is still in the buffer. The one test of it that the
// screen uses, whatever backend keys the text.
bool KeyerSendingLocked() REQUIRES(timer::keyer_lock);
bool KeyerSending();  // foreground, takes the lock
// Foreground, between two keys: the TX mark in the status panel (row 1,
// screen columns 2..5, left of the title frame, where no field of the panel
// stands) while the keyer sends; when it has stopped the mark goes, and
// nothing else that was drawn there is touched.
void ShowSendingMark();

// Handler of UserVector: one step of the Morse sequencer (keyer thread).
void SequencerStep() REQUIRES(timer::keyer_lock);

// Called by SequencerStep (lock held, keyer thread) when the buffer starts
// with "%": must remove "%" and the character after it and put the macro's
// text in their place. Without a hook the two characters are removed.
using MacroExpander = void (*)();
void SetExpandMacroHook(MacroExpander hook);
// Neither this hook nor the entry QSO source below (the start-up's reset).
void ResetSequencerHooks();

// Morse pattern of a character ('.' and '-'), empty when it has none; c is
// taken as it stands (callers turn a..z into upper case).
std::string_view MorsePattern(char c);

// Foreground buffer operations: each takes the lock, publishes the entry QSO
// copy with it, and kicks the keyer thread when the buffer has content.
void AppendToCwBuffer(std::string_view text);  // cut at 255 characters
void ReplaceCwBuffer(std::string_view text);
void ClearCwBuffer();
bool CwBufferEmpty();
std::string CwBufferText();  // a copy (allocates after the lock is given back)
// Replacing or clearing cuts off the character being sent: the counters go
// to 0 and a key that was down goes up, so the new text starts cleanly.
// Lock held: the same on LockedKeyer().Buffer (without the cut-off).
void AppendLocked(std::string_view text) REQUIRES(timer::keyer_lock);
// Lock held: the first count characters replaced by text (cut at 255); the
// macro expansion's edit of the buffer front.
void ReplaceFrontLocked(std::size_t count, std::string_view text) REQUIRES(timer::keyer_lock);
// Lock held: the counters to 0 and the key up (tone off) when an element
// was in progress.
void CutOffCharacterLocked() REQUIRES(timer::keyer_lock);

// Foreground: the entry line's Call, Rs and Nr copied for the macros (under
// the lock). The editors call it after every change of the record; the
// buffer operations above call it too.
void PublishEntryQso(std::string_view call, std::string_view rs, std::string_view nr);
// Filled at start-up with a function that publishes slot CurQso; the buffer
// operations call it. Empty in tests that publish by hand.
void SetEntryQsoSource(void (*publish)());
void PublishEntryQsoNow();  // runs that function, if any

// ---- keying ports (keyports.cpp) ------------------------------------------

// Foreground, each under the lock. The family takes over KeyPort as the
// contest parameters hold it (Params().KeyPort, or SetKeyPort first) and
// derives KeyPortName from it.
void SelectSerialFamily();
void SelectParallelFamily();
void SelectNoPortFamily();            // times, sounds and aborts, keys nothing
void SetKeyPort(std::uint16_t port);  // Params().KeyPort and the keyer's copy
void SetKeyPortLocked(std::uint16_t port) REQUIRES(timer::keyer_lock);
std::uint16_t KeyPort();
// Lock held: the same three selections.
void SelectSerialFamilyLocked() REQUIRES(timer::keyer_lock);
void SelectParallelFamilyLocked() REQUIRES(timer::keyer_lock);
void SelectNoPortFamilyLocked() REQUIRES(timer::keyer_lock);
// kWinkeyer, kRigCw: a keyer that takes text keys for the serial port
// (textkeyer.h); SelectSerialFamily picks them from the port file.
enum class KeyFamily { kNone, kSerial, kParallel, kWinkeyer, kRigCw };
KeyFamily SelectedFamily();

// "COMn" / "LPTn", empty when no port is selected (foreground).
ShortString<4> KeyPortName();

// "COMn" / "LPTn" for the port at Params().KeyPort, empty when none matches.
// It also selects the family of that kind of port (a parallel control
// register gets bits 0 and 3 set first, so its key line is up).
ShortString<4> DerivePortName();

bool SidetoneOn();
void SetSidetoneOn(bool on);
std::int16_t ToneHz();
void SetToneHz(std::int16_t hz);

// Foreground: the selected family's abort under the lock (key up, tone off,
// buffer one blank, counters 0, F1 loop paused with its counter 0).
void AbortSending();
void AbortSendingLocked() REQUIRES(timer::keyer_lock);  // lock held
// Lock held: the key line of the selected family up, tone off.
void KeyUpLocked() REQUIRES(timer::keyer_lock);

// The release steps before a port switch and at quit (read, change one bit,
// write back, on the register at KeyPort). Foreground / lock held.
void ReleaseParallelLines();
void ReleaseSerialLines();
void ReleaseParallelLinesLocked() REQUIRES(timer::keyer_lock);
void ReleaseSerialLinesLocked() REQUIRES(timer::keyer_lock);

// ---- start and stop (keyerstart.cpp) -------------------------------------

// Start-up, right after the parameter file was read: the running time and
// the acceleration it keeps, so the statistics drawn before the keyer runs
// show the time, and a start set-up may still change the acceleration.
void TakeKeyerParameters();
// Last step of start-up: memory F1 as the parameter file left it for the F1
// loop, then InstallKeyer.
void InstallKeyerFromParameters();
// Quit: the parallel, then the serial lines released, under one lock; then
// a WinKeyer's buffer cleared and its host mode closed.
void ReleaseKeyLines();
// Start-up, after the ports: the thread of the first WinKeyer in the port
// file (COMn=winkeyer:DEVICE), which connects by itself.
void StartKeyerDevices();
