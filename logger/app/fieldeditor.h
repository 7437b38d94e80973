// The field editors of the entry line: CallEditor, ReportEditor and
// ProvinceEditor. While its field is active an editor owns the keyboard: it
// edits the text in place in the record (so the keyer's macros always see the
// current text), and it is the switchboard of the logger: memory keys, keyer
// controls, dialogs and log movement are reached from it, and it hands an
// exit code back to the entry loop, which decides which field comes next.
//
// Keys are looked up in one constant table (key -> action and exit code per
// editor); each action calls the module that carries it out. A key whose
// action does not take place (a move past either end of the log, Alt-F on a
// new QSO) sets no code.
//
// Also owned here: CursorPos and the editors' small actions
// (ShowMatchingCalls, WipeEntryLine, ChangeBand, ChangeMode). The entry
// line's flags and the insert mode are in logger/log/entryline.h.
//
// Foreground only. The text windows are the log window (screen 2,10..60,17),
// which must be current when an editor is called, and the lower area below it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "contest/shortstring.h"
#include "logger/log/entryline.h"
#include "platform/keycodes.h"

// Exit codes an editor hands back to the entry loop.
namespace exitcode {
constexpr std::uint8_t kEnter = 0;
constexpr std::uint8_t kTab = 1;
constexpr std::uint8_t kSpace = 2;
constexpr std::uint8_t kRedisplay = 3;
constexpr std::uint8_t kMemoryKey = 4;     // the call editor goes on editing
constexpr std::uint8_t kKeyerControl = 5;  // after keyboard CW, a speed or weighting key
constexpr std::uint8_t kPartialCheck = 6;
constexpr std::uint8_t kPageBandMode = 8;  // after a page, band or mode change
constexpr std::uint8_t kLineWiped = 9;
constexpr std::uint8_t kQuit = 254;
constexpr std::uint8_t kEditing = 255;  // never returned
}  // namespace exitcode

// 1-based cursor position inside the field being edited. ProvinceEditor starts
// where the caller put it.
int CursorPos();
void SetCursorPos(int pos);

// The editors: field column and row in the log window, maximum length, the
// field of the record on the entry line, and the exit code (255 while editing).
void CallEditor(int column, int& row, int max_length, ShortString<14>& field, std::uint8_t& exit_code);
void ReportEditor(int column, int& row, int max_length, ShortString<3>& field, std::uint8_t& exit_code);
void ProvinceEditor(int column, int& row, int max_length, ShortString<2>& field, std::uint8_t& exit_code);

// Lists, in the lower area, the logged calls that begin with the typed text.
void ShowMatchingCalls(std::string_view typed);
// Clears the new QSO on the entry line (row) back to a fresh one.
void WipeEntryLine(int row);
// Alt-F1 / Alt-F2: band up / down; Alt-F3 / Alt-F4: SSB / CW.
void ChangeBand(key::Code key);
void ChangeMode(key::Code key);
