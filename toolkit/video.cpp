// Direct video output over the emulated video memory; see video.h.
#include "toolkit/video.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/video.h"

namespace {

// Screen cell (0-based) of the window-relative position (x, y), or false
// when it lies outside the current window.
bool StartCell(int x, int y, int& col, int& row) {
  // Only the starting point is tested here; the callers shorten the run separately with ClipCount.
  if (x < 1 || y < 1 || x > WindowWidth() || y > WindowHeight()) return false;
  // Both the window edge and x count from 1, so each loses one: left edge 10 and x = 3 give screen
  // column 11, counted from 0.
  col = WindowLeft() - 1 + x - 1;
  row = WindowTop() - 1 + y - 1;
  return true;
}

// How many of count cells from column x fit before the window's right edge.
int ClipCount(int x, int count) { return std::min(count, WindowWidth() - x + 1); }

// The character takes the low byte and the attribute the high byte: 'A' (0x41) with 0x4F becomes
// 0x4F41.
std::uint16_t MakeCell(std::uint8_t ch, std::uint8_t attr) {
  return static_cast<std::uint16_t>(ch | attr << 8);
}

}  // namespace

void PutString(int x, int y, std::string_view text, std::uint8_t attr) {
  int col = 0, row = 0;
  if (text.empty() || !StartCell(x, y, col, row)) return;
  // In a window 20 wide, five characters from x = 18 are cut to 3.
  const int n = ClipCount(x, static_cast<int>(text.size()));
  for (int i = 0; i < n; ++i)
    video::SetCell(col + i, row, MakeCell(static_cast<std::uint8_t>(text[i]), attr));
}

void PutRun(int x, int y, int count, std::uint8_t ch, std::uint8_t attr) {
  int col = 0, row = 0;
  // Zero and negative counts draw nothing, which FrameWindow relies on when a narrow window makes
  // w - 2 zero or less.
  if (count <= 0 || !StartCell(x, y, col, row)) return;
  const int n = ClipCount(x, count);
  for (int i = 0; i < n; ++i) video::SetCell(col + i, row, MakeCell(ch, attr));
}

int AreaSize() { return WindowWidth() * WindowHeight() * 2; }

void SaveArea(AreaBuffer& buffer) {
  // AreaSize counts bytes and a cell takes two, so half of it is the number of cells.
  buffer.resize(static_cast<std::size_t>(AreaSize() / 2));
  std::size_t at = 0;
  // RestoreArea must walk the cells in this same order and with the same window selected, since
  // the buffer holds neither position nor width.
  for (int row = WindowTop() - 1; row < WindowBottom(); ++row)
    for (int col = WindowLeft() - 1; col < WindowRight(); ++col) buffer[at++] = video::Cell(col, row);
}

void RestoreArea(const AreaBuffer& buffer) {
  std::size_t at = 0;
  for (int row = WindowTop() - 1; row < WindowBottom(); ++row)
    for (int col = WindowLeft() - 1; col < WindowRight(); ++col) {
      if (at == buffer.size()) return;
      video::SetCell(col, row, buffer[at++]);
    }
}

void SaveWindowState(WindowState& state) {
  // Corners are stored counted from 0 and get their 1 back in RestoreWindowState; the cursor is
  // stored unchanged.
  state.left = static_cast<std::uint8_t>(WindowLeft() - 1);
  state.top = static_cast<std::uint8_t>(WindowTop() - 1);
  state.right = static_cast<std::uint8_t>(WindowRight() - 1);
  state.bottom = static_cast<std::uint8_t>(WindowBottom() - 1);
  state.cursor_x = static_cast<std::uint8_t>(CursorX());
  state.cursor_y = static_cast<std::uint8_t>(CursorY());
  state.attr = TextAttribute();
}

void RestoreWindowState(const WindowState& state) {
  // The window comes first because the cursor position that follows is relative to it.
  SetTextWindow(state.left + 1, state.top + 1, state.right + 1, state.bottom + 1);
  PlaceCursor(state.cursor_x, state.cursor_y);
  SetTextAttribute(state.attr);
}

void FrameWindow(std::string_view title, const FrameSet& frame, std::uint8_t title_attr,
                 std::uint8_t frame_attr) {
  const int w = WindowWidth();
  const int h = WindowHeight();
  PutRun(1, 1, 1, frame[0], frame_attr);
  PutRun(2, 1, w - 2, frame[1], frame_attr);
  PutRun(w, 1, 1, frame[2], frame_attr);
  for (int row = 2; row <= h - 1; ++row) {
    PutRun(1, row, 1, frame[3], frame_attr);
    PutRun(w, row, 1, frame[4], frame_attr);
  }
  PutRun(1, h, 1, frame[5], frame_attr);
  PutRun(2, h, w - 2, frame[6], frame_attr);
  PutRun(w, h, 1, frame[7], frame_attr);

  title = title.substr(0, std::min(title.size(), kMaxTitle));
  // The second cut keeps the title off both corner characters; a window two columns wide or less
  // gets no title.
  title = title.substr(0, static_cast<std::size_t>(std::clamp(w - 2, 0, static_cast<int>(title.size()))));
  // For width 20 and a title of 5 characters, the start is 15 / 2 + 1 = 8, which leaves 7 cells on
  // the left and 8 on the right.
  PutString((w - static_cast<int>(title.size())) / 2 + 1, 1, title, title_attr);

  // Shrinking comes last, because all the drawing above uses coordinates of the full window.
  // Afterwards, position (1, 1) is the first cell inside the frame.
  SetTextWindow(WindowLeft() + 1, WindowTop() + 1, WindowRight() - 1, WindowBottom() - 1);
}

void UnframeWindow() {
  // This reverses only the window change of FrameWindow; the frame characters stay on the screen.
  SetTextWindow(WindowLeft() - 1, WindowTop() - 1, WindowRight() + 1, WindowBottom() + 1);
}
