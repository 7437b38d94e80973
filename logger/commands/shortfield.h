// The one-line field editor of the small dialogs (clock, QSO time, contest
// set-up, notebook): typing overwrites, a field of width w takes at most w
// characters, a..z become upper case, and the key that ends the edit is
// handed back as an exit code. FieldEdited tells whether anything was typed.
//
// Callers: the contest set-up form, the clock and QSO time dialogs, the
// notebook. Foreground only; the current text window is the dialog's.
#pragma once

#include <cstdint>
#include <string>

#include "contest/shortstring.h"

namespace shortfield {
constexpr std::uint8_t kEnter = 0;
constexpr std::uint8_t kTab = 1;
constexpr std::uint8_t kUp = 3;
constexpr std::uint8_t kDown = 4;
constexpr std::uint8_t kEsc = 5;
constexpr std::uint8_t kCtrlEnter = 6;  // only where the rules let it end the edit
}  // namespace shortfield

// What a field takes, where it differs from the dialogs' fields (blank, "/",
// digits, letters; a full field takes nothing; Ctrl-Enter ignored).
struct ShortFieldRules {
  bool (*typeable)(std::uint16_t upper_cased_key) = nullptr;  // empty: the dialogs' characters
  bool overwrite_when_full = false;  // a full field still takes a character over one of its own
  bool ctrl_enter_ends = false;
};

// Edits text in place at (x, y) of the current window, width w; returns the
// exit code.
std::uint8_t EditShortField(int x, int y, int w, std::string& text);
std::uint8_t EditShortField(int x, int y, int w, std::string& text, const ShortFieldRules& rules);
template <std::size_t N>
std::uint8_t EditShortField(int x, int y, int w, ShortString<N>& text) {
  std::string s = text.str();
  const std::uint8_t code = EditShortField(x, y, w, s);
  text = s;
  return code;
}

// Set by EditShortField (and the notebook's editors) when a character is typed.
bool FieldEdited();
void SetFieldEdited(bool on);
