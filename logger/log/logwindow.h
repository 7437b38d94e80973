// The log window: the green window of eight rows in the middle of the main
// screen (screen columns 2..60, rows 10..17) that shows the logged QSOs one
// per row. One row, EntryRow, is the entry line on which slot CurQso is typed
// or re-edited. This module owns EntryRow, draws the window and moves CurQso
// and EntryRow through the log for the cursor keys of the field editors: one
// QSO up or down, a page of eight, a continuous scroll to either end (stopped
// by a key) and a jump to either end.
//
// Invariant: 1 <= EntryRow <= 8, and row EntryRow shows slot CurQso once the
// entry loop has redrawn its line. Rows for slots beyond QsoCapacity are left
// empty.
//
// Callers: the start-up (DrawLastQsos), the entry loop, the field editors
// and the search and jump dialogs. Foreground only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "logger/log/screenlayout.h"
#include "toolkit/colours.h"

// The window and its colours.
constexpr int kLogWindowLeft = screen::kLogWindow.left, kLogWindowTop = screen::kLogWindow.top;
constexpr int kLogWindowRight = screen::kLogWindow.right, kLogWindowBottom = screen::kLogWindow.bottom;
constexpr int kLogWindowRows = kLogWindowBottom - kLogWindowTop + 1;
static_assert(kLogWindowRows == 8);
constexpr int kLogBackground = colour::kGreen;
constexpr int kLogTextColour = colour::kWhite;
// The background of the entry line while it holds a logged QSO (a re-edit);
// the window uses it nowhere else.
constexpr int kReEditBackground = colour::kCyan;

// Columns of the fields on a log line, counted inside the window.
namespace logcol {
constexpr int kNr = 4, kUtc = 9, kCall = 14, kBand = 29, kRs = 33, kRr = 37;
constexpr int kProv = 42, kMode = 46, kPoints = 52, kMult = 56;
}  // namespace logcol

// The log window becomes the current text window, green background, white text.
void SelectLogWindow();

// The row of the entry line inside the window, 1..8. The editors take it by
// reference, so a move made from inside an editor is seen at once.
int& EntryRow();
void SetEntryRow(int row);

// Cursor to (column, row), width + 1 blanks, cursor back, then the text.
void ShowField(int column, int row, int width, std::string_view text);
// Slot n's fields on a row of the window; a slot that does not exist leaves
// the row empty.
void ShowLogLine(std::uint16_t n, int row);

// kTop: slots CurQso .. CurQso + 7 on rows 1..8. kBottom: slots CurQso - 7 ..
// CurQso (nothing when CurQso < 8).
enum class RedrawFrom { kTop, kBottom };
void RedrawLogWindow(RedrawFrom from);

// Start-up, after the log was loaded: the last QSOs and the new line below
// them; CurQso becomes NextQso.
void DrawLastQsos();

// The moves. The editors check first that one is possible (CurQso > 1 for the
// backward moves, CurQso < NextQso for the forward ones).
void StepBack();
void StepForward();
void PageBack();
void PageForward();
// Step by step until the end or a key is pressed; the key is discarded.
void ScrollToFirst();
void ScrollToLast();
// Only with at least seven logged QSOs (NextQso >= 8).
void JumpToFirst();
void JumpToLast();

// The re-edit mark, before every key the editors wait for: while the entry
// line holds a logged QSO its row has the re-edit background and, when the
// line came to that QSO, the note line says which QSO is edited and that
// Ctrl-End leads back to the new one. Back on the new QSO, the row is green
// again and the note goes (what it covered comes back, unless something has
// been drawn there since).
void MarkEntryLine();
// Program start and tests: no mark, the entry line on row 1.
void ResetLogWindow();
// The note of a re-edit.
std::string ReEditNote(std::uint16_t n);

// Pause between two steps of a continuous scroll, so it can be seen and
// stopped.
constexpr int kScrollStepMs = 10;
