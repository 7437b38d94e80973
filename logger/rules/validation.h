// The checks made on a QSO while it is typed: the call must hold a digit
// (CheckCallDigit, a warning window and a beep), should begin with a home
// prefix (IsHomePrefix, the blinking "unvalid QSO..." in the dupe window),
// and must not have been worked on this band and mode before (CheckDupe).
// None of them refuses a QSO: a duplicate is logged with no point.
//
// CheckDupe draws the dupe window (screen columns 1..61, rows 19..25): every
// earlier QSO with the same station (equal DupeKey) at its band row and mode
// column, duplicates in light red. It compares the entry line's slot CurQso
// with slots 1..CurQso - 1 only, so a re-edited QSO meets only the QSOs
// logged before it.
//
// With a station network the other stations' QSOs (stationlog.h) are checked
// too: each shows with its station's letter before its number, and a
// duplicate of one names its station on the window's top row ("DUPE:B").
//
// Callers: the entry loop (after the call field is left), the call field
// editor on Ins, start-up (the empty window: call "PA", empty band and mode).
// Foreground only; no state beyond the window's content on screen.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "logger/log/screenlayout.h"

constexpr std::array<std::string_view, 9> HomePrefixes = {"PA", "PB", "PC", "PD", "PE",
                                                          "PF", "PG", "PH", "PI"};
static_assert(HomePrefixes.front() == "PA" && HomePrefixes.back() == "PI");

// The dupe window.
constexpr screen::Rect kDupeWindow = screen::kLowerArea;
constexpr int kDupeLeft = kDupeWindow.left, kDupeTop = kDupeWindow.top;
constexpr int kDupeRight = kDupeWindow.right, kDupeBottom = kDupeWindow.bottom;

// A warning window on screen row 22, columns 20..45, and a 300 Hz beep of
// 500 ms, when the call holds no digit.
void CheckCallDigit(std::string_view call);

// The first two characters are one of HomePrefixes; a shorter call is not.
bool IsHomePrefix(std::string_view call);

// The call with its portable designators removed: a "/" in position 2..4 is
// dropped alone (DL/PA0ZZZ -> DLPA0ZZZ), a "/" in position 5..14 with all
// behind it (PA0ZZZ/P -> PA0ZZZ); a leading "/" stays.
std::string DupeKey(std::string_view call);

// True when slot CurQso's station was worked before on this band and mode.
// Draws the dupe window; on a duplicate redirects CW being sent to the
// duplicate message, shows " DUPE " in white on red at the start of the
// window's first row and redraws the entry line's call in light red.
bool CheckDupe(std::string_view call, std::string_view band, std::string_view mode);
