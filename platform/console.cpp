// The console text facility over video memory. The window is kept in 0-based
// screen coordinates; the cursor is window-relative and 1-based, as callers see it.
#include "platform/console.h"

#include <cctype>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/sidetone.h"
#include "platform/sysclock.h"
#include "platform/video.h"
#include "platform/wakeup.h"

namespace {

// One state shared by all calls here. The rectangle stays on the screen and the cursor inside it,
// because SetTextWindow and PlaceCursor refuse anything else and WriteChar wraps at once; the
// writers rely on this and pass left + x - 1 and top + y - 1 on without a check.
struct ConsoleState {
  int left = 0, top = 0, right = video::kCols - 1, bottom = video::kRows - 1;  // 0-based screen
  int x = 1, y = 1;                                                            // window-relative
  std::uint8_t attr = 0x07;
  std::uint8_t normal = 0x07;
  std::uint8_t cursor_start = 6, cursor_end = 7;
};

ConsoleState g;

int Width() { return g.right - g.left + 1; }
int Height() { return g.bottom - g.top + 1; }

// Copies from the top row down, so each row is read before it is overwritten. A one-row window
// copies nothing and is just blanked. The cursor does not move.
void ScrollUp() {
  for (int row = g.top; row < g.bottom; ++row)
    for (int col = g.left; col <= g.right; ++col) video::SetCell(col, row, video::Cell(col, row + 1));
  const std::uint16_t blank = static_cast<std::uint16_t>(' ' | g.attr << 8);
  for (int col = g.left; col <= g.right; ++col) video::SetCell(col, g.bottom, blank);
}

// Keeps the column, which is why a new line takes both 13 and 10.
void LineFeed() {
  if (g.y < Height())
    ++g.y;
  else
    ScrollUp();
}

void Beep() {
  ToneOn(800);
  Pause(250);
  ToneOff();
}

}  // namespace

void SetTextWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > video::kCols || y2 > video::kRows || x1 > x2 || y1 > y2) return;
  g.left = x1 - 1;
  g.top = y1 - 1;
  g.right = x2 - 1;
  g.bottom = y2 - 1;
  g.x = 1;
  g.y = 1;
}

int WindowLeft() { return g.left + 1; }
int WindowTop() { return g.top + 1; }
int WindowRight() { return g.right + 1; }
int WindowBottom() { return g.bottom + 1; }
int WindowWidth() { return Width(); }
int WindowHeight() { return Height(); }

void PlaceCursor(int x, int y) {
  if (x < 1 || y < 1 || x > Width() || y > Height()) return;
  g.x = x;
  g.y = y;
}

int CursorX() { return g.x; }
int CursorY() { return g.y; }

void ClearWindow() {
  const std::uint16_t blank = static_cast<std::uint16_t>(' ' | g.attr << 8);
  for (int row = g.top; row <= g.bottom; ++row)
    for (int col = g.left; col <= g.right; ++col) video::SetCell(col, row, blank);
  g.x = 1;
  g.y = 1;
}

void ClearToLineEnd() {
  const std::uint16_t blank = static_cast<std::uint16_t>(' ' | g.attr << 8);
  for (int col = g.left + g.x - 1; col <= g.right; ++col) video::SetCell(col, g.top + g.y - 1, blank);
}

// Replaces the foreground and the blink bit and keeps the background: 141 (0x8D) over attribute
// 0x17 gives 0x9D. A colour without 128 therefore ends blinking.
void SetTextColour(int c) { g.attr = static_cast<std::uint8_t>((g.attr & 0x70) | (c & 0x8F)); }
// Keeps the foreground and blink bits: background 4 over 0x9D gives 0xCD.
void SetBackground(int c) { g.attr = static_cast<std::uint8_t>((g.attr & 0x8F) | ((c & 0x07) << 4)); }
std::uint8_t TextAttribute() { return g.attr; }
void SetTextAttribute(std::uint8_t attr) { g.attr = attr; }
std::uint8_t NormalAttribute() { return g.normal; }

void WriteChar(std::uint8_t ch) {
  switch (ch) {
    case 13:
      g.x = 1;
      return;
    case 10:
      LineFeed();
      return;
    case 8:
      if (g.x > 1) --g.x;
      return;
    case 7:
      Beep();
      return;
    default:
      break;
  }
  video::SetCell(g.left + g.x - 1, g.top + g.y - 1, static_cast<std::uint16_t>(ch | g.attr << 8));
  // The wrap comes right after the last column is filled, not before the next character, so
  // filling the last cell of the bottom row already scrolls the window.
  if (++g.x > Width()) {
    g.x = 1;
    LineFeed();
  }
}

void WriteText(std::string_view text) {
  for (char c : text) WriteChar(static_cast<std::uint8_t>(c));
}

void WriteGlyphs(std::string_view text) {
  for (char c : text) {
    video::SetCell(g.left + g.x - 1, g.top + g.y - 1,
                   static_cast<std::uint16_t>(static_cast<std::uint8_t>(c) | g.attr << 8));
    if (++g.x > Width()) {
      g.x = 1;
      LineFeed();
    }
  }
}

void WriteLine(std::string_view text) {
  WriteText(text);
  WriteChar(13);
  WriteChar(10);
}

// The scan code still owed by ReadKeyChar counts as a waiting key. Otherwise the screen is brought
// up to date and the backend polled once without blocking.
bool KeyWaiting() {
  platform::CheckSignals();
  if (keyboard::HasPendingScan() || !keyboard::Empty()) return true;
  platform::CurrentBackend().Present();
  platform::CurrentBackend().WaitInput(0);
  return !keyboard::Empty();
}

// An extended key takes two calls: the first pops it, stores its scan code and returns 0, the
// second returns that scan code before the buffer is looked at again.
std::uint8_t ReadKeyChar() {
  if (keyboard::HasPendingScan()) return keyboard::TakePendingScan();
  while (keyboard::Empty()) {
    platform::CheckSignals();
    // Shown before blocking, so that text written just before, such as a prompt, is visible during
    // the wait.
    platform::CurrentBackend().Present();
    platform::CurrentBackend().WaitInput(-1);
  }
  const key::Code code = keyboard::Pop();
  if (key::IsExtended(code)) {
    keyboard::SetPendingScan(key::ScanOf(code));
    return 0;
  }
  return static_cast<std::uint8_t>(code & 0xFF);
}

bool WaitKeyOrWakeup() {
  for (;;) {
    platform::CheckSignals();
    if (keyboard::HasPendingScan() || !keyboard::Empty()) return true;
    // Looked at only after the keys, so when both are there the key is reported first and the
    // wake-up is left for a later call.
    if (wakeup::Take()) return false;
    platform::CurrentBackend().Present();
    platform::CurrentBackend().WaitInput(-1);
  }
}

namespace {

// Line input; with esc_ends, Esc ends it with nothing.
std::optional<std::string> LineInput(int max_length, bool esc_ends) {
  constexpr int kTypedMax = 127;  // what the line buffer holds; the result is cut afterwards
  constexpr std::uint8_t kEsc = 27;
  std::string text;
  for (;;) {
    const std::uint8_t ch = ReadKeyChar();
    if (ch == 0) {
      // Takes the second half of the key, which would otherwise be read as a typed character: scan
      // code 72 would enter an "H".
      ReadKeyChar();  // an extended key has no place in a line
      continue;
    }
    if (ch == 13) break;
    if (ch == kEsc && esc_ends) {
      WriteChar(13);
      WriteChar(10);
      return std::nullopt;
    }
    if (ch == 8) {
      if (!text.empty()) {
        text.pop_back();
        WriteChar(8);
        WriteChar(' ');
        WriteChar(8);
      }
      continue;
    }
    // Enter, Backspace and Esc are handled above, so a full line can still be ended or shortened.
    if (ch < 32 || static_cast<int>(text.size()) >= kTypedMax) continue;
    text.push_back(static_cast<char>(ch));
    WriteChar(ch);
  }
  WriteChar(13);
  WriteChar(10);
  // The cut comes after the echo: with max_length 4, typing "ABCDEF" shows all six characters and
  // returns "ABCD". A negative max_length means no cut.
  if (max_length >= 0 && static_cast<int>(text.size()) > max_length)
    text.resize(static_cast<std::size_t>(max_length));
  return text;
}

}  // namespace

// The result always holds a value here, since only the Esc branch returns nothing.
std::string ReadLine(int max_length) { return *LineInput(max_length, false); }

std::optional<std::string> ReadLineOrEsc(int max_length) { return LineInput(max_length, true); }

long ReadNumber() {
  const std::string line = ReadLine();
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  // Stops at the first character that is no digit, after an optional sign: "  12abc" gives 12.
  return std::strtol(line.c_str() + i, nullptr, 10);
}

void ToneOn(int hz) {
  if (hz <= 18) return;
  sidetone::On(hz);
}

void ToneOff() { sidetone::Off(); }

void Pause(int ms) {
  // Sleeping does not refresh the screen, so pending output is shown first.
  platform::CurrentBackend().Present();
  sysclock::SleepNs(static_cast<std::int64_t>(ms) * 1'000'000);
}

void BiosWait(std::uint32_t microseconds) {
  platform::CurrentBackend().Present();
  sysclock::SleepNs(static_cast<std::int64_t>(microseconds) * 1000);
}

void BiosSetCursorShape(std::uint8_t start_line, std::uint8_t end_line) {
  g.cursor_start = start_line;
  g.cursor_end = end_line;
}

// Bit 5 of the start line hides the cursor: 32 hides it, the initial 6 shows it.
bool CursorVisible() { return (g.cursor_start & 0x20) == 0; }
std::uint16_t BiosCursorShape() { return static_cast<std::uint16_t>(g.cursor_start << 8 | g.cursor_end); }

std::uint16_t BiosReadCharAttr() { return video::Cell(g.left + g.x - 1, g.top + g.y - 1); }

void BiosWriteCharAttr(std::uint8_t ch, std::uint8_t attr, int count) {
  // The BIOS writes from the cursor across the screen, whatever the window.
  int at = (g.top + g.y - 1) * video::kCols + (g.left + g.x - 1);
  // Counts cells linearly, so three cells from column 79 of row 0 continue at columns 0 and 1 of
  // row 1. It stops at the last screen cell without scrolling.
  for (int i = 0; i < count && at < video::kCols * video::kRows; ++i, ++at)
    video::SetCell(at % video::kCols, at / video::kCols, static_cast<std::uint16_t>(ch | attr << 8));
}

namespace console {

// Resets only this state; the contents of video memory stay.
void Reset(std::uint8_t normal_attribute) {
  g = ConsoleState{};
  g.attr = normal_attribute;
  g.normal = normal_attribute;
}

int CursorScreenCol() { return g.left + g.x - 1; }
int CursorScreenRow() { return g.top + g.y - 1; }

}  // namespace console
