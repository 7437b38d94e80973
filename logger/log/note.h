// The note line: a one-row magenta note that a command word, a set-up file
// or an export shows for what it did ("Conversion ready -> VARN.ADI !"). It
// stays on screen until something overwrites it; the log window is current
// again afterwards.
//
// Callers: the command words, the set-up files, the notebook and the
// contest outputs. Foreground only.
#pragma once

#include <string>
#include <string_view>

#include "logger/log/screenlayout.h"
#include "platform/dosfile.h"

// The row every caller uses.
constexpr int kNoteRow = screen::kNoteRow;
// The longest text shown; a longer one is cut.
constexpr int kNoteMaxLength = 35;

// On screen row `row` from column 14: a blank and the text (cut to 35
// characters, a..z upper-cased) on magenta, white, in a window just wide
// enough; then the log window becomes current with background 2.
void ShowNote(int row, std::string_view text);
// The same note from inside a dialog or form: afterwards the window, the
// colours and the cursor are the ones that were current before.
void ShowNoteInDialog(std::string_view text);

// A file failure in the few words a note has room for after "... not
// written: " (at most 10 characters: "disk full", "read-only", "not a file").
std::string NoteReason(const FileFailure& failure);
// Program start and tests: no note on screen.
void ResetNote();
