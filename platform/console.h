// The console text facility: text window, cursor, colours, output with wrap
// and scroll, key reading, line input, tone and pause, all on the 80 x 25
// video memory. Positions are 1-based; the cursor is window-relative.
// Foreground only, except ToneOn/ToneOff, which the keyer thread also calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Window, in screen columns 1..80 and rows 1..25; the cursor goes to (1, 1).
// A rectangle that does not fit the screen is ignored.
void SetTextWindow(int x1, int y1, int x2, int y2);
int WindowLeft();  // screen column of the window's first column, 1-based
int WindowTop();   // screen row of the window's first row
int WindowRight();
int WindowBottom();
int WindowWidth();
int WindowHeight();

// Window-relative; a position outside the window leaves the cursor alone.
void PlaceCursor(int x, int y);
int CursorX();
int CursorY();

void ClearWindow();     // blanks in the current attribute; cursor to (1, 1)
void ClearToLineEnd();  // from the cursor to the window's right edge

void SetTextColour(int c);  // 0..15, plus 128 for blink
void SetBackground(int c);  // 0..7
std::uint8_t TextAttribute();
void SetTextAttribute(std::uint8_t attr);
std::uint8_t NormalAttribute();  // the attribute in effect at program start

// Text output at the cursor in the current attribute. Wraps at the window's
// right edge; a line end on the last row scrolls the window up one row.
// Carriage return (13), line feed (10), backspace (8) and bell (7) act; every
// other byte is drawn as its code page 437 glyph.
void WriteChar(std::uint8_t ch);
void WriteText(std::string_view text);
// Text from files (a log record, a database line): every byte drawn as its
// glyph, control bytes (CR, LF, BS, BEL, FF, ESC ...) too, so such text never
// moves the cursor but by one cell a byte, never sounds and never scrolls
// (the end of a row wraps as WriteText's does).
void WriteGlyphs(std::string_view text);
void WriteLine(std::string_view text = {});  // text, then carriage return and line feed

// Keys.
bool KeyWaiting();
std::uint8_t ReadKeyChar();  // an extended key gives 0, then its scan code
// Waits until a key is there (true; the key stays in the buffer for
// ReadKeyChar) or another thread gave a wake-up (false; see wakeup.h).
bool WaitKeyOrWakeup();

// Line input at the cursor with echo: Backspace removes, Enter ends; the text
// is cut to max_length characters. ReadNumber takes the leading number of such
// a line (0 when there is none) and discards the rest.
std::string ReadLine(int max_length = 255);
long ReadNumber();
// The same line input that Esc ends too: nothing then (the typed text is
// dropped), so a prompt can be left without doing anything.
std::optional<std::string> ReadLineOrEsc(int max_length = 255);

// The speaker. Frequencies of 18 Hz and below give no sound.
void ToneOn(int hz);
void ToneOff();
void Pause(int ms);
// BIOS 15h function 86h: waits the given number of microseconds.
void BiosWait(std::uint32_t microseconds);

// Video BIOS services (interrupt 10h).
void BiosSetCursorShape(std::uint8_t start_line, std::uint8_t end_line);  // 32, 32 hides it
bool CursorVisible();
std::uint16_t BiosCursorShape();   // start line << 8 | end line, as last set
std::uint16_t BiosReadCharAttr();  // character | attribute << 8 at the cursor
void BiosWriteCharAttr(std::uint8_t ch, std::uint8_t attr, int count = 1);  // cursor stays

namespace console {
// Program start (and every test): full-screen window, cursor (1, 1), the
// normal attribute light grey on black, cursor shape 6..7.
void Reset(std::uint8_t normal_attribute = 0x07);
// Screen position of the cursor, 0-based, for the renderer.
int CursorScreenCol();
int CursorScreenRow();
}  // namespace console
