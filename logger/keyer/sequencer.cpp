// The Morse sequencer: the Morse table, SequencerStep (the handler of
// UserVector) and the operations on the CW send buffer.
//
// One step, on every keyer tick (keyer thread, lock held), looks at the
// upper-case form of the buffer's first character and makes at most one
// element action. A character of m elements e0..e(m-1) runs through
// ElementIndex k:
//
//        k = 0      1      2     ...   2m-2      2m-1      2m
//           [e0]->[gap]->[e1]-> ... ->[e(m-1)]->[chargap]->[end: delete, k = 0]
//
// each element staying for its length + 1 ticks (the counter rule advances
// k). A blank is [gap]->[end]; "+" and "-" set the element lengths and end;
// the end-of-message mark zeroes the F1 loop counter and ends; "%" hands over
// to the macro hook; anything else just ends (one tick, nothing sent).
//
// The buffer operations are foreground calls under the keyer lock, or "lock
// held" helpers for code that already holds it.
#include <array>

#include "logger/keyer/keyer.h"
#include "logger/keyer/textkeyer.h"
#include "platform/ascii.h"
#include "platform/timer.h"
#include "platform/wakeup.h"

namespace {

struct MorseCode {
  char c;
  std::string_view pattern;
};

constexpr MorseCode kMorseTable[] = {
    {'A', ".-"},     {'B', "-..."},  {'C', "-.-."},   {'D', "-.."},   {'E', "."},     {'F', "..-."},
    {'G', "--."},    {'H', "...."},  {'I', ".."},     {'J', ".---"},  {'K', "-.-"},   {'L', ".-.."},
    {'M', "--"},     {'N', "-."},    {'O', "---"},    {'P', ".--."},  {'Q', "--.-"},  {'R', ".-."},
    {'S', "..."},    {'T', "-"},     {'U', "..-"},    {'V', "...-"},  {'W', ".--"},   {'X', "-..-"},
    {'Y', "-.--"},   {'Z', "--.."},  {'1', ".----"},  {'2', "..---"}, {'3', "...--"}, {'4', "....-"},
    {'5', "....."},  {'6', "-...."}, {'7', "--..."},  {'8', "---.."}, {'9', "----."}, {'0', "-----"},
    {'?', "..--.."}, {'/', "-..-."}, {'=', "--..--"},
};
static_assert(std::size(kMorseTable) == 26 + 10 + 3);

// The table by character code, for one look-up per step.
constexpr std::array<std::string_view, 128> kPatternByCode = [] {
  std::array<std::string_view, 128> by_code{};
  for (const MorseCode& m : kMorseTable) by_code[static_cast<unsigned char>(m.c)] = m.pattern;
  return by_code;
}();

constexpr bool OnlyDotsAndDashes() {
  for (const MorseCode& m : kMorseTable) {
    if (m.pattern.empty() || m.pattern.size() > 6) return false;
    for (char e : m.pattern)
      if (e != '.' && e != '-') return false;
  }
  return true;
}
static_assert(OnlyDotsAndDashes());
static_assert(kPatternByCode['E'] == "." && kPatternByCode['='] == "--..--" && kPatternByCode['.'].empty());
static_assert(kPatternByCode['e'].empty(), "the step turns a..z into upper case itself");

// The hooks the memories put in (InstallMacros).
struct SequencerHooks {
  MacroExpander expand_macro GUARDED_BY(timer::keyer_lock) = nullptr;  // run by the keyer thread
  void (*entry_qso_source)() = nullptr;                                // foreground only
};
SequencerHooks g_hooks;

void Run(ElementAction action) {
  if (action) action();
}

// One action of a Morse character by the element number.
void SendCharacterStep(std::string_view pattern) REQUIRES(timer::keyer_lock) {
  const ElementActionTable& a = LockedKeyer().Actions;
  const std::size_t k = LockedKeyer().ElementIndex;
  const std::size_t last = 2 * pattern.size() - 1;  // the character gap
  if (k > last) return Run(a.EndOfChar);
  if (k == last) return Run(a.CharGap);
  if (k % 2 == 1) return Run(a.ElementGap);
  Run(pattern[k / 2] == '.' ? a.DotElement : a.DashElement);
}

// Speeds from a file are not range-checked: the sum is kept within a byte.
std::uint8_t AcceleratedSpeed() REQUIRES(timer::keyer_lock) {
  const int w = LockedKeyer().CwSpeed + LockedKeyer().CwAccel;
  return static_cast<std::uint8_t>(w > 255 ? 255 : w);
}

// "%" with no hook: the sign and the character after it go.
void DropMacro() REQUIRES(timer::keyer_lock) { ReplaceFrontLocked(2, {}); }

// For a keyer that takes text: a character (or a word space) goes over when
// the keyer has room; the acceleration marks become its buffered speed
// change; the end-of-message mark waits until the keyer has sent it all.
void TextStep() REQUIRES(timer::keyer_lock) {
  KeyerState& s = LockedKeyer();
  const char c = ascii::Upper(s.Buffer[0]);
  using textkeyer::Op;
  if (!MorsePattern(c).empty() || c == ' ') {
    if (!textkeyer::RoomLocked()) return;
    textkeyer::PushLocked({Op::kChar, static_cast<std::uint8_t>(c)});
    return Run(s.Actions.EndOfChar);
  }
  switch (c) {
    case kAccelOn:
      SetElementLengths(AcceleratedSpeed());
      textkeyer::PushLocked({Op::kBufferedSpeed, AcceleratedSpeed()});
      break;
    case kAccelOff:
      SetElementLengths(s.CwSpeed);
      textkeyer::PushLocked({Op::kEndBufferedSpeed, 0});
      break;
    case kMacroSign:
      return g_hooks.expand_macro ? g_hooks.expand_macro() : DropMacro();
    case kEndOfMessage:
      if (!textkeyer::IdleLocked()) return;
      s.CqLoopCounter = 0;
      break;
    default:
      break;
  }
  Run(s.Actions.EndOfChar);
}

}  // namespace

std::string_view MorsePattern(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code < kPatternByCode.size() ? kPatternByCode[code] : std::string_view{};
}

void ResetSequencerHooks() {
  timer::Guard guard;
  g_hooks = {};
}

void SetExpandMacroHook(MacroExpander hook) {
  timer::Guard guard;
  g_hooks.expand_macro = hook;
}

bool KeyerSendingLocked() {
  for (const char c : LockedKeyer().Buffer.view())
    if (c == kMacroSign || !MorsePattern(ascii::Upper(c)).empty()) return true;
  // A keyer that takes text may still be sending what it was handed.
  return textkeyer::ActiveLocked() && !textkeyer::IdleLocked();
}

bool KeyerSending() {
  timer::Guard guard;
  return KeyerSendingLocked();
}

namespace {

void StepOnce() REQUIRES(timer::keyer_lock) {
  KeyerState& s = LockedKeyer();
  if (s.Buffer.empty()) return;
  if (textkeyer::ActiveLocked()) return TextStep();
  const char c = ascii::Upper(s.Buffer[0]);
  if (const std::string_view pattern = MorsePattern(c); !pattern.empty()) return SendCharacterStep(pattern);
  switch (c) {
    case ' ':
      return Run(s.ElementIndex == 0 ? s.Actions.ElementGap : s.Actions.EndOfChar);
    case kAccelOn:
      SetElementLengths(AcceleratedSpeed());
      return Run(s.Actions.EndOfChar);
    case kAccelOff:
      SetElementLengths(s.CwSpeed);
      return Run(s.Actions.EndOfChar);
    case kMacroSign:
      return g_hooks.expand_macro ? g_hooks.expand_macro() : DropMacro();
    case kEndOfMessage:
      s.CqLoopCounter = 0;
      return Run(s.Actions.EndOfChar);
    default:
      return Run(s.Actions.EndOfChar);
  }
}

}  // namespace

void SequencerStep() {
  StepOnce();
  // Sending began (an F1 loop's CQ) or ended: the foreground redraws the mark.
  KeyerState& s = LockedKeyer();
  if (const bool sending = KeyerSendingLocked(); sending != s.SendingNoted) {
    s.SendingNoted = sending;
    wakeup::Wake();  // one non-blocking byte into a pipe
  }
}

// ---- the buffer -------------------------------------------------------------

void ReplaceFrontLocked(std::size_t count, std::string_view text) {
  CwBuffer& b = LockedKeyer().Buffer;
  const std::string_view rest = count < b.length() ? b.view().substr(count) : std::string_view{};
  char joined[kCwBufferLength];
  std::size_t n = 0;
  for (char c : text)
    if (n < kCwBufferLength) joined[n++] = c;
  for (char c : rest)
    if (n < kCwBufferLength) joined[n++] = c;
  b = std::string_view(joined, n);
}

void AppendLocked(std::string_view text) {
  CwBuffer& b = LockedKeyer().Buffer;
  char joined[kCwBufferLength];
  std::size_t n = 0;
  for (char c : b.view()) joined[n++] = c;
  for (char c : text)
    if (n < kCwBufferLength) joined[n++] = c;
  b = std::string_view(joined, n);
}

void CutOffCharacterLocked() {
  KeyerState& s = LockedKeyer();
  if (textkeyer::ActiveLocked()) {
    if (!textkeyer::IdleLocked()) KeyUpLocked();  // the keyer's own buffer cleared
    return;
  }
  if (s.ElementIndex == 0 && s.ElementTicks == 0) return;  // between characters nothing is down
  s.ElementIndex = 0;
  s.ElementTicks = 0;
  KeyUpLocked();
}

void AppendToCwBuffer(std::string_view text) {
  PublishEntryQsoNow();
  {
    timer::Guard guard;
    AppendLocked(text);
  }
  timer::Kick();
}

void ReplaceCwBuffer(std::string_view text) {
  PublishEntryQsoNow();
  {
    timer::Guard guard;
    CutOffCharacterLocked();
    LockedKeyer().Buffer = text;
  }
  timer::Kick();
}

void ClearCwBuffer() {
  timer::Guard guard;
  CutOffCharacterLocked();
  LockedKeyer().Buffer.clear();
}

bool CwBufferEmpty() {
  timer::Guard guard;
  return LockedKeyer().Buffer.empty();
}

std::string CwBufferText() {
  CwBuffer copy;
  {
    timer::Guard guard;
    copy = LockedKeyer().Buffer;
  }
  return copy.str();
}

// ---- the entry QSO for the macros ----------------------------------------

void PublishEntryQso(std::string_view call, std::string_view rs, std::string_view nr) {
  timer::Guard guard;
  KeyerState& s = LockedKeyer();
  s.EntryCall = call;
  s.EntryRs = rs;
  s.EntryNr = nr;
}

void SetEntryQsoSource(void (*publish)()) { g_hooks.entry_qso_source = publish; }

void PublishEntryQsoNow() {
  if (g_hooks.entry_qso_source) g_hooks.entry_qso_source();
}
