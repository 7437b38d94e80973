// The help pages: a constant text of 56 lines listing the command words and
// the keys, shown in a full-screen framed window of 23 visible lines that
// scrolls by line and by page until Esc. Nothing of the view is kept between
// two openings.
//
// Callers: the call field editor (Alt-H) and the command word HELP, which the
// start-up also runs once. Foreground only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

constexpr int kHelpLineCount = 56;
constexpr int kHelpVisibleLines = 23;
constexpr int kHelpMaxTop = 33;  // the last page shows lines 34..56
static_assert(kHelpMaxTop + kHelpVisibleLines == kHelpLineCount);

// Line n = 1..56 (index n - 1).
extern const std::array<std::string_view, kHelpLineCount> kHelpLines;

// A line that begins with a blank is light cyan (11), every other one, the
// empty line too, yellow (14).
constexpr std::uint8_t HelpLineColour(std::string_view line) {
  return !line.empty() && line[0] == ' ' ? 11 : 14;
}

// The lines above the first visible one after a key (ReadKeyCode's form):
// Up and Down by one, PgUp and PgDn by a page, never beyond the text.
int NextHelpTop(int top, std::uint16_t key);

// Shows the pages until Esc, then gives the screen back and the cursor the
// shape it had.
void ShowHelp();
