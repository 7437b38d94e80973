// Direct video output and window framing: strings and character runs written
// straight into the text video memory, clipped to the console's current text
// window, the cells of a window saved and restored, the window state recorded
// and set back, and a frame drawn on a window's border cells.
//
// All positions are 1-based and relative to the current text window. Writes
// are one pass over the cells (there is no retrace wait: the snow-check switch
// stays off). Cells are reached through the emulated video memory, 80 cells
// per row.
//
// Callers: the pop-ups and menus of toolkit/window.h, and every dialog of both
// programs. Foreground only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// Writes the characters with the attribute from (x, y) to the right, cut at
// the window's right edge; nothing when (x, y) lies outside the window.
void PutString(int x, int y, std::string_view text, std::uint8_t attr);
// Writes the character count times from (x, y), clipped like PutString.
void PutRun(int x, int y, int count, std::uint8_t ch, std::uint8_t attr);

// The cells of the current window, row by row (character | attribute << 8).
using AreaBuffer = std::vector<std::uint16_t>;
// Width x height x 2 of the current window: what its cells take in bytes.
int AreaSize();
void SaveArea(AreaBuffer& buffer);
// Copies the buffer back into the current window's cells; a buffer smaller
// than the window gives back only the cells it holds.
void RestoreArea(const AreaBuffer& buffer);

// Window, cursor and text attribute, laid out as bytes: corners in 0-based
// screen coordinates, the cursor window-relative.
struct WindowState {
  std::uint8_t left;
  std::uint8_t top;
  std::uint8_t right;
  std::uint8_t bottom;
  std::uint8_t cursor_x;
  std::uint8_t cursor_y;
  std::uint8_t attr;
};
static_assert(sizeof(WindowState) == 7);

void SaveWindowState(WindowState& state);
void RestoreWindowState(const WindowState& state);

// Frame characters in the order top-left, top, top-right, left, right,
// bottom-left, bottom, bottom-right.
using FrameSet = std::array<std::uint8_t, 8>;
inline constexpr FrameSet kSingleFrame = {218, 196, 191, 179, 179, 192, 196, 217};
inline constexpr FrameSet kDoubleFrame = {201, 205, 187, 186, 186, 200, 205, 188};

// Longest title a frame carries.
inline constexpr std::size_t kMaxTitle = 63;

// Draws the frame on the border cells of the current window, the title
// centred in its top line, then shrinks the window by one cell on each side.
void FrameWindow(std::string_view title, const FrameSet& frame, std::uint8_t title_attr,
                 std::uint8_t frame_attr);
// Grows the current window by one cell on each side.
void UnframeWindow();
