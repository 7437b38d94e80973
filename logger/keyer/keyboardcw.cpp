// The speed and weighting keys and keyboard sending; see keyboardcw.h.
#include "logger/keyer/keyboardcw.h"

#include <string>
#include <string_view>

#include "logger/keyer/keyer.h"
#include "logger/keyer/memories.h"
#include "logger/keyer/textkeyer.h"
#include "logger/log/entryline.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "platform/console.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace {

// ---- the speed and weighting keys ------------------------------------------

constexpr std::uint16_t kMinDashRatio = 400, kMaxDashRatio = 1200, kDashRatioStep = 25;
constexpr double kMinSpaceRatio = 0.6, kMaxSpaceRatio = 1.5, kSpaceRatioStep = 0.1;
constexpr std::uint8_t kMinSpeed = 10, kMaxSpeed = 44;

enum class Shown { kDashRatio, kSpaceRatio, kSpeed };

struct KeyingKey {
  key::Code key;
  Shown shown;
  void (*change)();
};

void SpeedTo(int wpm) { SetCwSpeed(static_cast<std::uint8_t>(wpm)); }

// Each change tests the limit the way the key does; a speed from a file that
// lies outside 10..44 keeps its parity (43 + 2 = 45) but is never moved
// further out.
constexpr KeyingKey kKeyingKeys[] = {
    {key::CtrlF(1), Shown::kDashRatio,
     [] {
       if (DashRatio() < kMaxDashRatio)
         SetDashRatio(static_cast<std::uint16_t>(DashRatio() + kDashRatioStep));
     }},
    {key::CtrlF(2), Shown::kDashRatio,
     [] {
       if (DashRatio() > kMinDashRatio)
         SetDashRatio(static_cast<std::uint16_t>(DashRatio() - kDashRatioStep));
     }},
    {key::CtrlF(3), Shown::kSpaceRatio,
     [] {
       if (SpaceRatio() < kMaxSpaceRatio - kSpaceRatioTolerance)
         SetSpaceRatio(SpaceRatio() + kSpaceRatioStep);
     }},
    {key::CtrlF(4), Shown::kSpaceRatio,
     [] {
       if (SpaceRatio() > kMinSpaceRatio + kSpaceRatioTolerance)
         SetSpaceRatio(SpaceRatio() - kSpaceRatioStep);
     }},
    {key::kCtrlLeft, Shown::kSpeed,
     [] {
       if (CwSpeed() > kMinSpeed) SpeedTo(CwSpeed() - 2);
     }},
    {key::kCtrlRight, Shown::kSpeed,
     [] {
       if (CwSpeed() < kMaxSpeed) SpeedTo(CwSpeed() + 2);
     }},
    {key::kCtrlPgDn, Shown::kSpeed, [] { SpeedTo(CwSpeed() < 20 ? kMinSpeed : CwSpeed() - 10); }},
    {key::kCtrlPgUp, Shown::kSpeed, [] { SpeedTo(CwSpeed() > 34 ? kMaxSpeed : CwSpeed() + 10); }},
};
static_assert(std::size(kKeyingKeys) == 8);
static_assert(kKeyingKeys[0].key == key::Extended(0x5E) && kKeyingKeys[3].key == key::Extended(0x61));
static_assert(kKeyingKeys[4].key == key::Extended(0x73) && kKeyingKeys[7].key == key::Extended(0x84));

const KeyingKey* FindKeyingKey(key::Code k) {
  for (const KeyingKey& entry : kKeyingKeys)
    if (entry.key == k) return &entry;
  return nullptr;
}

std::string Ratio(double value) {
  std::string text;
  FormatReal(text, value, 4, 2);
  return text;
}

// The ratio windows at the bottom right; they stay on screen.
void ShowRatio(int top, int background, std::string_view label, double value) {
  SetTextWindow(35, top, 60, top + 1);
  SetBackground(background);
  SetTextColour(15);
  ClearWindow();
  WriteLine(label);
  WriteText("          1 : " + Ratio(value));
}

void Show(Shown shown) {
  switch (shown) {
    case Shown::kDashRatio:
      return ShowRatio(22, 6, " Dot / dash ratio    :", DashRatio() / 200.0);
    case Shown::kSpaceRatio:
      return ShowRatio(24, 7, " Dot / space ratio   :", SpaceRatio());
    case Shown::kSpeed:
      SetTextWindow(2, 1, 61, 8);  // the status panel, not cleared
      SetBackground(4);
      SetTextColour(15);
      PlaceCursor(46, 6);
      WriteText(std::to_string(CwSpeed()) + " ");
      return;
  }
}

// ---- keyboard sending ---------------------------------------------------------

constexpr std::uint8_t kAltK = 0x25, kAltX = 0x2D, kIns = 0x52;
constexpr std::uint8_t kF2 = 0x3C, kF5 = 0x3F;

bool Sendable(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '?' || c == '=';
}

// F1, F3, F4, F6..F9 send their memory as it stands: 1..9 for those, else 0.
int PlainMemory(std::uint8_t scan) {
  const int n = scan - 0x3A;
  return n >= 1 && n <= 9 && scan != kF2 && scan != kF5 ? n : 0;
}

// The speed keys and the codes up to Ctrl-PgUp go to AdjustKeying.
bool SpeedCode(std::uint8_t scan) { return scan == 0x73 || scan == 0x74 || (scan >= 0x76 && scan <= 0x84); }

std::string EntryCall() { return SlotExists(CurQso()) ? CurrentRecord().Call.str() : std::string(); }

// One extended key; false when it leaves the mode.
bool ExtendedKey(std::uint8_t scan) {
  if (scan == kAltK || scan == kAltX) return false;
  if (const int n = PlainMemory(scan); n != 0) {
    AppendToCwBuffer(CwMemory(n).view());
  } else if (scan == kF2) {
    AppendToCwBuffer("5NN " + SerialText().str() + " ");
  } else if (scan == kF5) {
    AppendToCwBuffer(RemoveChar(EntryCall(), ' '));
  } else if (scan == kIns) {
    ReplaceCwBuffer("+" + EntryCall() + " 5NN -" + SerialText().str() + " ");
  } else if (SpeedCode(scan)) {
    AdjustKeying(key::Extended(scan), false);
  }
  return true;
}

// One key; false when it leaves the mode.
bool KeyboardKey(key::Code code) {
  if (key::IsExtended(code)) return ExtendedKey(key::ScanOf(code));
  char c = static_cast<char>(code & 0xFF);
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (code == key::kEsc) {
    // A keyer that takes text may still be sending what the buffer handed it.
    if (CwBufferEmpty() && !textkeyer::Sending()) return false;
    AbortSending();  // leaves the one blank
    return true;
  }
  if (Sendable(c)) AppendToCwBuffer(std::string_view(&c, 1));
  return true;
}

}  // namespace

void AdjustKeying(key::Code k, bool show) {
  const int x = CursorX(), y = CursorY();
  const KeyingKey* entry = FindKeyingKey(k);
  if (entry != nullptr) entry->change();
  if (show && entry != nullptr) {
    Show(entry->shown);
    SetBackground(2);
    SelectLogWindow();
    PlaceCursor(x, y);
  }
  ApplySpeed(CwSpeed());
}

void KeyboardCw() {
  SetCursorShape(kHiddenCursor);
  AbortSending();
  ShowMessageBox(32, 20, "CW = KEYBOARD", 139);
  while (KeyboardKey(ReadKeyCode())) {
  }
  SetTextColour(15);
  ClosePopup();
  ShowEditCursor();
}
