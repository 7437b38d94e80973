// Pop-ups, menus and line input; see window.h.
#include "toolkit/window.h"

#include <cmath>
#include <memory>
#include <new>

#include "platform/console.h"
#include "platform/keycodes.h"
#include "platform/runerror.h"
#include "toolkit/utility.h"
#include "toolkit/video.h"

namespace {

// Keeps open pop-ups as a stack of records, each holding what is needed to undo it: the covered
// cells, the earlier window state and the framed rectangle. Opening pushes a record and closing
// pops it, and both redraw the frame of the pop-up below so that only the top one has a double
// frame. Menus, input fields and message boxes draw inside the current window with the routines of
// toolkit/video.h and read keys until they are finished. Pop-ups have to be closed in the reverse
// order of opening, since each restores the cells it found.
constexpr std::uint8_t kFullBlock = 219;

// A record owns the one below it, so destroying the top record frees the whole chain.
struct Popup {
  std::unique_ptr<Popup> previous;
  WindowState saved{};       // window, cursor and attribute before the pop-up opened
  WindowState frame_rect{};  // the framed rectangle (corners only)
  std::string title;
  std::uint8_t title_attr = 0;
  std::uint8_t frame_attr = 0;
  AreaBuffer cells;  // what the pop-up covers, frame included
};

// Null when no pop-up is open, which ClosePopup and RedrawPopupFrame check first.
std::unique_ptr<Popup> g_top;

// Makes the top pop-up's frame rectangle the current window again. The
// rectangle is kept in the record, so a caller that moved the window inside
// the pop-up cannot make it restore its cells elsewhere.
void SelectFrameRect(const Popup& p) {
  // The recorded corners are 0-based while SetTextWindow counts from 1: a left of 9 means column
  // 10.
  SetTextWindow(p.frame_rect.left + 1, p.frame_rect.top + 1, p.frame_rect.right + 1, p.frame_rect.bottom + 1);
}

void PushPopup(int x1, int y1, int x2, int y2, std::string_view title, std::uint8_t title_attr,
               std::uint8_t frame_attr) {
  title = title.substr(0, std::min(title.size(), kMaxTitle));
  // Must come before anything is saved: the new record then holds the lower pop-up's interior as
  // window and its single frame among the covered cells.
  if (g_top) RedrawPopupFrame(false);
  auto p = std::make_unique<Popup>();
  p->previous = std::move(g_top);
  SaveWindowState(p->saved);
  p->title = std::string(title);
  p->title_attr = title_attr;
  p->frame_attr = frame_attr;
  SetTextWindow(x1, y1, x2, y2);
  // Taken between setting the window and framing it, because FrameWindow shrinks the window and
  // the outer rectangle would be lost.
  SaveWindowState(p->frame_rect);
  // Has to precede FrameWindow, or the new border would be saved in place of the cells beneath it.
  SaveArea(p->cells);
  FrameWindow(p->title, kDoubleFrame, title_attr, frame_attr);
  g_top = std::move(p);
}

// Toggles the highlight of one menu line.
void ToggleLine(int x1, int y1, int x2, int line, std::uint8_t mask) {
  // Column x2 itself is not toggled: x1 = 2 and x2 = 12 cover columns 2..11. The same call sets
  // and removes the highlight.
  ToggleRun(x1, y1 + line, x2 - x1, mask);
}

// The menu loop both variants share; escaped tells whether it ended on Esc.
int RunMenu(int x1, int y1, int x2, int y2, int initial, std::uint8_t mask, std::string_view hotkeys,
            bool& escaped) {
  constexpr std::uint16_t kUpCode = 0x4800;
  constexpr std::uint16_t kDownCode = 0x5000;
  const int last = y2 - y1;
  CursorHide();
  int line = initial;
  ToggleLine(x1, y1, x2, line, mask);
  std::uint16_t code = 0;
  do {
    code = ReadKeyCode();
    int to = line;
    if (code < 256) {
      const int at = HotkeyIndex(hotkeys, static_cast<char>(code));
      // HotkeyIndex counts from 1 and lines from 0. The result is not checked against last, so
      // hotkeys must not name more lines than the menu has.
      if (at != 0) to = at - 1;
    } else if (code == kUpCode && line > 0) {
      to = line - 1;
    } else if (code == kDownCode && line < last) {
      to = line + 1;
    }
    if (to != line) {
      // The old line is toggled back before line changes; skipping either toggle would leave two
      // lines highlighted or none.
      ToggleLine(x1, y1, x2, line, mask);
      line = to;
      ToggleLine(x1, y1, x2, line, mask);
    }
  } while (code != 13 && code != 27);
  ToggleLine(x1, y1, x2, line, mask);
  CursorShow();
  escaped = code == key::kEsc;
  return line;
}

// Shows the input text in its field, with the "_" cursor or without.
void ShowField(int x, int y, int max_length, const std::string& text, bool with_cursor) {
  // One cell more than the text may have, for the cursor. Clearing first removes the end of a
  // longer text shown before.
  ClearField(x, y, max_length + 1);
  PutText(x, y, with_cursor ? text + "_" : text);
}

}  // namespace

void CursorHide() { BiosSetCursorShape(32, 32); }
// Sets a fixed shape, not the one in use before CursorHide. Calls are not counted, so a single one
// ends several hides.
void CursorShow() { BiosSetCursorShape(6, 7); }

void DrawDoubleFrame(int x1, int y1, int x2, int y2, int colour) {
  SetTextColour(colour);
  PlaceCursor(x1, y1);
  WriteChar(201);
  for (int col = x1 + 1; col <= x2 - 1; ++col) WriteChar(205);
  WriteChar(187);
  for (int row = y1 + 1; row <= y2 - 1; ++row) {
    PlaceCursor(x2, row);
    WriteChar(186);
  }
  // The corner is drawn before the bottom line, whose loop stops at x2 - 1 and so never writes
  // into the window's last cell.
  PlaceCursor(x2, y2);
  if (x2 == WindowWidth() && y2 == WindowHeight())
    BiosWriteCharAttr(188, TextAttribute());  // output here would scroll the window away
  else
    WriteChar(188);
  PlaceCursor(x1, y2);
  WriteChar(200);
  for (int col = x1 + 1; col <= x2 - 1; ++col) WriteChar(205);
  for (int row = y1 + 1; row <= y2 - 1; ++row) {
    PlaceCursor(x1, row);
    WriteChar(186);
  }
}

void OpenPopup(int x1, int y1, int x2, int y2, std::string_view title, std::uint8_t title_attr,
               std::uint8_t frame_attr) {
  // Running out of memory while saving the cells or the title ends in a run-time error, so callers
  // get no failure to handle.
  try {
    PushPopup(x1, y1, x2, y2, title, title_attr, frame_attr);
  } catch (const std::bad_alloc&) {
    platform::RunTimeErrorBecause(platform::dos_error::kHeapOverflow, "opening a pop-up", "",
                                  "out of memory");
  }
}

void ClosePopup() {
  if (!g_top) return;
  // The order matters: cells go back into the framed rectangle first, then the earlier window is
  // set, and only then is the record dropped.
  SelectFrameRect(*g_top);
  RestoreArea(g_top->cells);
  RestoreWindowState(g_top->saved);
  // The move takes the lower record out before the old top is destroyed, so the rest of the chain
  // survives.
  g_top = std::move(g_top->previous);
  // The cells just restored show the lower pop-up with its inactive frame. With no pop-up left
  // this returns at once.
  RedrawPopupFrame(true);
}

void RedrawPopupFrame(bool active) {
  if (!g_top) return;
  // Reframing resets the cursor; keep it, so a closed pop-up gives the one
  // below its cursor back.
  const int x = CursorX();
  const int y = CursorY();
  // FrameWindow draws on the border of the current window and then shrinks it, so the outer
  // rectangle is needed before and the interior is current afterwards.
  SelectFrameRect(*g_top);
  if (active)
    FrameWindow(g_top->title, kDoubleFrame, g_top->title_attr, g_top->frame_attr);
  else
    FrameWindow(g_top->title, kSingleFrame, g_top->frame_attr, g_top->frame_attr);
  PlaceCursor(x, y);
}

// Forgets all pop-ups without giving back cells, window or cursor.
void InitPopups() { g_top.reset(); }

int PopupDepth() {
  int n = 0;
  for (const Popup* p = g_top.get(); p; p = p->previous.get()) ++n;
  return n;
}

void FlushKeyboard() {
  while (KeyWaiting()) ReadKeyChar();
}

void PutText(int x, int y, std::string_view text) { PutString(x, y, text, TextAttribute()); }

void ToggleCellAttr(int x, int y, std::uint8_t mask) {
  PlaceCursor(x, y);
  const std::uint16_t cell = BiosReadCharAttr();
  // The character stays and only the attribute changes; applying the same mask twice gives the old
  // attribute back. The cursor remains on the cell.
  BiosWriteCharAttr(static_cast<std::uint8_t>(cell & 0xFF), static_cast<std::uint8_t>((cell >> 8) ^ mask));
}

void ToggleRun(int x, int y, int count, std::uint8_t mask) {
  for (int i = 0; i < count; ++i) ToggleCellAttr(x + i, y, mask);
}

// A full block shows only its foreground, so the background colour is moved there: 0x1F >> 4 = 1.
void ClearField(int x, int y, int count) { PutRun(x, y, count, kFullBlock, TextAttribute() >> 4); }

void LineInput(std::string& result, int x, int y, int max_length, std::string_view initial) {
  std::string text(initial);
  ShowField(x, y, max_length, text, true);
  // The first key is handled apart, since a character replaces the initial text while Backspace
  // edits it. Enter and Esc pass through to the loop unchanged.
  std::uint8_t ch = ReadKeyChar();
  if (ch == 0)
    FlushKeyboard();
  else if (ch == 8 && !text.empty())
    text.pop_back();  // Backspace edits the initial text, as it does every later text
  else if (ch != 8 && ch != 13 && ch != 27)
    text.assign(1, static_cast<char>(ch));  // typing replaces the initial text
  while (ch != key::kEnter) {
    if (ch == key::kEsc) {
      text.clear();
      break;
    }
    ShowField(x, y, max_length, text, true);
    ch = ReadKeyChar();
    if (ch == 8) {
      if (!text.empty()) text.pop_back();
    } else if (ch == 0) {
      // An extended key arrives as 0 followed by its scan code. Flushing keeps that code from
      // being taken as a character, and drops whatever else is waiting.
      FlushKeyboard();
    } else if (ch >= 32) {
      text.push_back(static_cast<char>(ch));
    }
    // Characters drop out at the front: with a maximum of 3, "ABC" and then D gives "BCD".
    if (static_cast<int>(text.size()) > max_length) text.erase(0, 1);
  }
  result = text;
  ShowField(x, y, max_length, text, false);
}

std::uint8_t MenuChoice(int x1, int y1, int x2, int y2, int initial, std::uint8_t mask,
                        std::string_view hotkeys) {
  bool escaped = false;
  const int line = RunMenu(x1, y1, x2, y2, initial, mask, hotkeys, escaped);
  // 255 stands for Esc, so line numbers must stay below it.
  return escaped ? 255 : static_cast<std::uint8_t>(line);
}

std::uint8_t MenuChoiceKeep(int x1, int y1, int x2, int y2, int initial, std::uint8_t mask,
                            std::string_view hotkeys) {
  bool escaped = false;
  const int line = RunMenu(x1, y1, x2, y2, initial, mask, hotkeys, escaped);
  // Callers cannot tell Esc from Enter on the initial line.
  return static_cast<std::uint8_t>(escaped ? initial : line);
}

void PutHotkeyLabel(int x, int y, std::string_view text, std::uint8_t rest_attr, std::uint8_t first_attr) {
  PutString(x, y, text.substr(0, 1), first_attr);
  // The size check also keeps substr(1) from throwing on an empty text.
  if (text.size() > 1) PutString(x + 1, y, text.substr(1), rest_attr);
}

void ErrorBox(std::string_view message) {
  constexpr std::uint8_t kText = 79;   // white on red
  constexpr std::uint8_t kFrame = 78;  // yellow on red
  CursorHide();
  const std::uint8_t remembered = TextAttribute();
  const int length = static_cast<int>(message.size());
  // Half the message rounded up plus room for "Press  ESC."; the box gets 2 * w + 1 columns. A
  // length of 17 gives w = 17 and 35 columns.
  int w = (length + 1) / 2 + 8;
  if (w >= 40) w = 39;
  OpenPopup(40 - w, 12, 40 + w, 14, "Error", kText, kFrame);
  SetTextAttribute(kText);
  ClearWindow();
  PutString(3, 1, std::string(message) + "Press ", kText);
  // "Press " ends at column length + 8, so one further blank comes before the key name.
  PutString(length + 10, 1, "ESC.", kFrame);
  while (ReadKeyCode() != 27) {
  }
  ClosePopup();
  CursorShow();
  SetTextAttribute(remembered);
}

void ShowMessageBox(int x, int y, std::string_view text, std::uint8_t colour) {
  constexpr std::uint8_t kTitleAttr = 79, kFrameAttr = 78;
  constexpr int kMaxHalfWidth = 39;
  // Half the length rounded, halves up, plus the frame and a blank.
  int h = static_cast<int>(std::lround(static_cast<double>(text.size()) / 2.0)) + 2;
  // With x = 40 the widest box covers columns 1..79; a longer text is cut at the window edge.
  if (h > kMaxHalfWidth) h = kMaxHalfWidth;
  // The pop-up stays open when the function returns, so the caller has to call ClosePopup.
  OpenPopup(x - h, y, x + h, y + 2, "", kTitleAttr, kFrameAttr);
  ClearWindow();
  PutString(3, 1, text, colour);
}
