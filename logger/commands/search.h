// Search and jump in the log: Alt-S looks backwards from the QSO before the
// entry line for a QSO number or a call containing the text; Alt-1 jumps to a
// QSO by number. Both move CurQso and EntryRow and redraw the log window;
// the entry loop then shows slot CurQso for re-editing.
//
// Callers: the call field editor (Alt-S, Alt-1). Foreground only.
#pragma once

#include <cstdint>
#include <string_view>

void SearchLog();
void JumpToQso();

// The search's match: the slot's Nr without blanks equals the text, or the
// text occurs in its Call.
bool SlotMatches(std::uint16_t n, std::string_view text);
