// The CW memories and macros; see memories.h. Foreground code takes the keyer
// lock once for each change of the buffer and the F1 loop; ExpandMacro runs
// on the keyer thread with the lock already held and works in fixed buffers.
#include "logger/keyer/memories.h"

#include <string>

#include "logger/keyer/keyboardcw.h"
#include "logger/keyer/keyer.h"
#include "logger/keyer/textkeyer.h"
#include "logger/log/entryline.h"
#include "logger/log/logstore.h"
#include "logger/log/parameters.h"
#include "platform/console.h"
#include "platform/dosclock.h"
#include "platform/timer.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace {

// The serial number the memories last sent (foreground) and the switch that
// cuts the numbers (the keyer's macros read it).
struct MemoriesState {
  ShortString<4> serial_text;
  bool abbrev GUARDED_BY(timer::keyer_lock) = true;  // read by ExpandMacro
};
MemoriesState g_mem;

constexpr int kLoopResumeLead = 5;  // F1 resumes the loop this many user ticks before its delay

// 1..12 for F1..F12 (or Shift-F1..F12 with shifted), 0 for none.
int MemoryNumber(key::Code k, bool shifted) {
  for (int n = 1; n <= kCwMemoryCount; ++n)
    if (k == (shifted ? key::ShiftF(n) : key::F(n))) return n;
  return 0;
}

// Slot CurQso's Nr without blanks, "0" in front up to three digits.
ShortString<4> SerialFrom(std::string_view nr) {
  char digits[4];
  std::size_t n = 0;
  for (char c : nr)
    if (c != ' ' && n < sizeof digits) digits[n++] = c;
  char out[4];
  std::size_t len = 0;
  for (std::size_t pad = n; pad < 3; ++pad) out[len++] = '0';
  for (std::size_t i = 0; i < n && len < sizeof out; ++i) out[len++] = digits[i];
  return ShortString<4>(std::string_view(out, len));
}

// Lock held: the text the key queues, behind what is waiting.
void QueueLocked(KeyerState& k, key::Code key) REQUIRES(timer::keyer_lock) {
  const std::string_view blank = " ";
  const std::string_view end_mark(&kEndOfMessage, 1);
  if (key == key::kIns) {
    AppendLocked(CwMemory(EntryFlags().duplicate ? 9 : 10).view());
    return;
  }
  const int n = MemoryNumber(key, false);
  if (n == 0) return;
  if (n == 1) {
    if (k.CqLoopPaused) {
      k.CqLoopPaused = false;
      k.CqLoopCounter = k.CqLoopDelay - kLoopResumeLead;
    }
    AppendLocked(CwMemory(1).view());
    if (k.CqLoopOn) AppendLocked(end_mark);
    return;
  }
  AppendLocked(CwMemory(n).view());
  if (n <= 10) AppendLocked(blank);
}

// %3's number: Nr right-aligned in four, a blank in the 2nd or 3rd place as T.
std::size_t SerialMacro(std::string_view nr, char* out) {
  if (nr.size() > 4) nr = nr.substr(0, 4);
  std::size_t len = 0;
  for (std::size_t pad = nr.size(); pad < 4; ++pad) out[len++] = ' ';
  for (char c : nr) out[len++] = c;
  for (std::size_t i : {1, 2})
    if (out[i] == ' ') out[i] = 'T';
  return len;
}

// The text of macro d into out (at least 14 characters).
std::size_t MacroText(char d, const KeyerState& k, char* out) REQUIRES(timer::keyer_lock) {
  std::string_view text;
  char scratch[4];
  switch (d) {
    case '1':
      text = k.EntryCall.view();
      break;
    case '2':
      if (g_mem.abbrev) return CutNumbers(k.EntryRs.view(), out);
      text = k.EntryRs.view();
      break;
    case '3': {
      const std::size_t n = SerialMacro(k.EntryNr.view(), scratch);
      if (g_mem.abbrev) return CutNumbers(std::string_view(scratch, n), out);
      text = std::string_view(scratch, n);
      break;
    }
    case '4':
      text = Greeting();
      break;
    default:
      return 0;
  }
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = text[i];
  return text.size();
}

}  // namespace

void ResetMemories() {
  timer::Guard guard;
  g_mem = {};
}

void SendMemory(key::Code key) {
  PublishCurrentRecord();
  if (SlotExists(CurQso())) g_mem.serial_text = SerialFrom(CurrentRecord().Nr.view());
  if (key == key::kIns) EntryFlags().ins_sent = true;
  {
    timer::Guard guard;
    KeyerState& k = LockedKeyer();
    // A CQ of the F1 loop is on its way: stop it, start after one element gap.
    if (!k.Buffer.empty() && k.Buffer[k.Buffer.length() - 1] == kEndOfMessage) {
      AbortSendingLocked();
      k.Buffer = " ";
    }
    if (k.CqLoopOn) k.CqLoopPaused = true;
    QueueLocked(k, key);
  }
  timer::Kick();
}

void PauseCqLoopForTyping() {
  {
    timer::Guard guard;
    KeyerState& k = LockedKeyer();
    if (!k.CqLoopOn || k.CqLoopPaused) return;
    if (!k.Buffer.empty() && k.Buffer[k.Buffer.length() - 1] == kEndOfMessage) {
      AbortSendingLocked();
    } else {
      k.CqLoopCounter = 0;
      k.CqLoopPaused = true;
    }
  }
  timer::Kick();
}

void ShowMacroHelp() {
  OpenPopup(53, 11, 76, 19, " MACRO-HELP ", 10, 12);
  ClearWindow();
  WriteLine("  %1  =  HIS_CALL");
  WriteLine("  %2  =  RST_SEND");
  WriteLine("  %3  =  SERIAL_NR");
  WriteLine("  %4  =  GM/GA/GE");
  WriteLine(" --------------------");
  WriteLine("  +   =  accel ON");
  WriteText("  -   =  accel OFF");
}

void EditMemory(key::Code key) {
  const int n = MemoryNumber(key, true);
  if (n == 0) return;
  const std::string k = std::to_string(n);
  ShowMacroHelp();
  OpenPopup(9, 21, 69, 24, " CW BUFFER F" + k + " ", 10, 12);
  ClearWindow();
  WriteLine(" Current F" + k + " text -  " + CwMemory(n).str());
  WriteText(" New F" + k + " text     -");
  CursorShow();
  std::string line;
  LineInput(line, 21, 2, static_cast<int>(CwMemoryText::kMaxLength), "");
  CursorHide();
  line = UpperText(line);
  if (!line.empty()) {
    CwMemory(n) = line;
    if (n == 1) SetCqText(CwMemory(1).view());
  }
  ClosePopup();
  ClosePopup();
}

void ExpandMacro() REQUIRES(timer::keyer_lock) {
  KeyerState& k = LockedKeyer();
  const char d = k.Buffer.length() >= 2 ? k.Buffer[1] : '\0';
  char text[ShortString<14>::kMaxLength];
  const std::size_t n = MacroText(d, k, text);
  ReplaceFrontLocked(2, std::string_view(text, n));
}

std::string_view GreetingAt(int hour, int minute) {
  const int a = hour * 60 + minute;
  if (a >= 1 && a <= 719) return "GM";
  if (a >= 720 && a <= 1139) return "GA";
  return "GE";
}

std::string_view Greeting() {
  int hour = 0, minute = 0, second = 0, hundredths = 0;
  GetTime(hour, minute, second, hundredths);
  return GreetingAt(hour, minute);
}

std::size_t CutNumbers(std::string_view text, char* out) {
  const std::size_t n = text.size() < 4 ? text.size() : 4;
  for (std::size_t i = 0; i < n; ++i) out[i] = text[i] == '9' ? 'N' : text[i] == '0' ? 'T' : text[i];
  return n;
}

void SendF3(bool call_corrected, std::string_view call) {
  const std::string_view f3 = CwMemory(3).view();
  if (!call_corrected) return AppendToCwBuffer(f3);
  // The corrected call fast, a word space, then F3 at the normal speed.
  std::string text = "+";
  text.append(call).append(" -").append(f3);
  ReplaceCwBuffer(text);
}

const ShortString<4>& SerialText() { return g_mem.serial_text; }

bool CwAbbrev() {
  timer::Guard guard;
  return g_mem.abbrev;
}

void SetCwAbbrev(bool on) {
  timer::Guard guard;
  g_mem.abbrev = on;
}

void PublishCurrentRecord() {
  if (!SlotExists(CurQso())) return;
  const QsoRecord& r = CurrentRecord();
  PublishEntryQso(r.Call.view(), r.Rs.view(), r.Nr.view());
}

void RedirectToDupeMessage() {
  const CwMemoryText f9 = CwMemory(9);
  {
    timer::Guard guard;
    // A keyer that takes text may still be sending with the buffer empty.
    if (LockedKeyer().Buffer.empty() && textkeyer::IdleLocked()) return;
    AbortSendingLocked();
    LockedKeyer().Buffer = "  ";
    AppendLocked(f9.view());
  }
  timer::Kick();
}

void InstallMacros() {
  SetExpandMacroHook(ExpandMacro);
  SetEntryQsoSource(PublishCurrentRecord);
}
