// The log window of the main screen (columns 2..78, rows 2..10, white on
// green): nine QSO rows, one under the cursor, the movements, the backward
// search with its triangle mark, the label preview and the QSL mark, which
// lives in memory only (Mult = "-") until the log is released.
//
// Every operation reads only QSOs 1..QsoCount; with an empty log there is no
// current QSO and nothing is drawn, previewed or marked.
//
// Callers: the command loop and the print command. Foreground only.
#pragma once

#include <cstdint>
#include <string_view>

namespace labels {

// The cursor's column: the call sign's.
constexpr int kCallColumn = 27;

void DrawLogWindow();
// The row layout of QSO k in window row `row` (1..9).
void ShowQsoRow(std::uint16_t k, int row);
enum class Direction { kDown, kUp };
void RedrawRows(Direction direction);

void LineDown();
void LineUp();
void PageDown();
void PageUp();
// Steps until the end of the log or a key; the key is discarded.
void RunToEnd();
void RunToStart();

// F4 (ask) and F5: back from the QSO before the cursor to the first match.
void SearchBack(bool ask);
// The QSO's number (blanks removed) is the text, or its call holds the text;
// a match is marked with a triangle behind the call on the cursor's row.
bool MatchQso(std::uint16_t k, std::string_view text);

// The preview pop-up of the current QSO's label; waiting: until a key, then
// closed; otherwise left open. Nothing with an empty log.
void PreviewLabel(bool waiting);

void SetQslMark();
bool HasQslMark(std::uint16_t k);

}  // namespace labels
