// Pop-up windows, menus and line input: the framed pop-ups that save what
// they cover and nest as a stack (only the top one has a double frame and a
// coloured title), a double frame drawn through the console output, the
// attribute toggling of menu highlights, a one-line text input, two vertical
// menus, and the label printer's hot-key label and error box.
//
// The module's only state is the pop-up stack. While a pop-up is open its
// interior is the current text window; every OpenPopup is matched by one
// ClosePopup, in reverse order.
//
// Callers: the dialogs of both programs. Foreground only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The hardware cursor off (shape 32, 32) and on again (lines 6 to 7).
void CursorHide();
void CursorShow();

// A double-line rectangle written through the console's cursor and output in
// the text colour, window-relative corners.
void DrawDoubleFrame(int x1, int y1, int x2, int y2, int colour);

// Opens a framed pop-up over the screen rectangle (x1, y1)-(x2, y2); the
// pop-up below, if any, turns single-framed. The interior becomes the current
// window and is not cleared. The title is cut to 63 characters.
void OpenPopup(int x1, int y1, int x2, int y2, std::string_view title, std::uint8_t title_attr,
               std::uint8_t frame_attr);
// Gives back the cells the top pop-up covered (the rectangle it framed, kept
// in its record), the window, cursor and text attribute as they were before
// it opened, and makes the pop-up below active. Nothing when none is open.
// Running out of memory while opening ends the program with run-time error 203.
void ClosePopup();
// Redraws the top pop-up's frame: double with the title attribute when
// active, single in the frame attribute when not. Its interior becomes the
// current window; the cursor stays where it was.
void RedrawPopupFrame(bool active);
// Empties the pop-up stack (program start).
void InitPopups();
int PopupDepth();

// Reads and discards keys while one is pending.
void FlushKeyboard();

// PutString in the current text attribute.
void PutText(int x, int y, std::string_view text);
// XORs the attribute of the cell at (x, y) with mask, through the console
// cursor and the video BIOS. The cursor does not move for a position outside
// the window, so such a position toggles the cell the cursor is on.
void ToggleCellAttr(int x, int y, std::uint8_t mask);
void ToggleRun(int x, int y, int count, std::uint8_t mask);
// count full blocks (219) in the text attribute's background colour.
void ClearField(int x, int y, int count);

// One-line input at (x, y) of at most max_length characters, in a field of
// max_length + 1 cells with a "_" cursor. The first typed character replaces
// the initial text; Enter ends, Esc gives an empty result; a longer text
// scrolls, keeping its last max_length characters.
void LineInput(std::string& result, int x, int y, int max_length, std::string_view initial);

// A vertical menu on rows y1..y2 of the current window, lines 0..y2 - y1,
// highlighted by XOR of mask over columns x1 .. x2 - 1. Up and Down move, a
// hot key moves to its line (without choosing), Enter chooses. Esc gives 255
// (MenuChoice) or the initial line (MenuChoiceKeep).
std::uint8_t MenuChoice(int x1, int y1, int x2, int y2, int initial, std::uint8_t mask,
                        std::string_view hotkeys);
std::uint8_t MenuChoiceKeep(int x1, int y1, int x2, int y2, int initial, std::uint8_t mask,
                            std::string_view hotkeys);

// The first character at (x, y) in first_attr, the rest from (x + 1, y) in rest_attr.
void PutHotkeyLabel(int x, int y, std::string_view text, std::uint8_t rest_attr, std::uint8_t first_attr);

// A centred red box on rows 12..14 with the message and "Press  ESC.",
// waiting for Esc; the screen and text attribute are given back afterwards.
void ErrorBox(std::string_view message);

// A framed box centred on column x from row y to y + 2, the text at its
// column 3 in the given attribute. The caller closes it with ClosePopup.
void ShowMessageBox(int x, int y, std::string_view text, std::uint8_t colour);
