// The command words: texts typed into the call field instead of a call sign
// that switch options and start the dialogs and outputs. The entry loop hands
// every text that leaves the call field with Enter, Tab or Space to
// RunCommandWord before it treats the text as a call; the start-up runs the
// word HELP once.
//
// Owned here: the command table (in its fixed order, each word matched whole
// or by its first letters with the rest as its argument), the FIXPA state,
// and the province names. The settings the words switch belong to the keyer, the
// parameters and the call database; the words change them through those
// modules (the keyer's under its lock).
//
// Callers: the entry loop, the start-up. Foreground only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "contest/provinces.h"
#include "contest/qsorecord.h"  // PadCall
#include "logger/log/note.h"    // ShowNote

// What a text typed into the call field turned out to be.
enum class CommandResult : std::uint8_t {
  kNotCommand,  // a call sign
  kDone,        // a command word: the call field is emptied
  kDoneRefill,  // a command word: the call field gets "PA" again with FIXPA on
};

// Carries out the word when text is one; may open windows, wait for keys,
// write files and (QUIT, confirmed) end the program.
CommandResult RunCommandWord(std::string_view text);

// True when text is one of the table's words (what RunCommandWord would run).
bool IsCommandWord(std::string_view text);

// The FIXPA state: the free slots' calls are "PA" while it is on. Off at start.
bool FixPrefix();
void SetFixPrefix(bool on);
// The text of the call field to run as a command word: with FIXPA on, a word
// typed behind the fixed "PA" ("PARTS", "PAMULT") is that word; anything
// else is the text itself.
std::string_view CommandWordOf(std::string_view call_text);
// What the status panel shows for the FIXPA state.
std::string_view FixPrefixFieldText(bool on);

// The province names that the word LIST shows, as the codes are numbered.
constexpr std::array<std::string_view, kProvinceCount + 1> ProvinceNames = {
    "",          "GRONINGEN",    "FRIESELAND",   "DRENTHE",      "OVERIJSSEL", "GERDERLAND", "UTRECHT",
    "FLEVOLAND", "NORD-HOLLAND", "ZUID-HOLLAND", "NORD-BRABANT", "ZEELAND",    "LIMBUGR"};
