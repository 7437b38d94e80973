// The entry loop: edits the QSO on the entry line field by field through the
// field editors and decides, by each editor's exit code, which field comes
// next; a valid province completes the QSO (time stamps, tallies, the record
// written to the log file, the next line). Re-editing a logged QSO rewrites
// its record in place and goes on with the following QSO.
//
// States: line start -> call -> (check) -> report sent / report received /
// province -> complete -> line start. Codes that leave a field early go back
// to line start or to another field; see entryloop.cpp.
//
// The steps of the contest rules, the command words, the call database and
// the keyer go through EntryLoopHooks; the duplicate check, the statistics,
// the FIXPA state and the province test are the field editors' hooks
// (FieldEditorHooks), filled once for both. An empty hook does nothing: then
// no QSO is a duplicate (Points 1) and no multiplier is marked.
//
// Capacity: the log holds at most QsoCapacity - 1 QSOs; a new QSO on the last
// slot is not completed, a note says the log is full.
//
// Foreground only; never returns (the program ends in the quit sequence).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "contest/qsorecord.h"

// What a text typed into the call field turned out to be.
enum class CommandResult : std::uint8_t {
  kNotCommand,  // a call sign
  kDone,        // a command word: the call field is emptied
  kDoneRefill,  // a command word: the call field gets "PA" again with FIXPA on
};

struct EntryLoopHooks {
  CommandResult (*RunCommandWord)(std::string_view text) = nullptr;
  void (*PartialCheck)(std::string_view call) = nullptr;  // Alt-P
  void (*CheckCallDigit)(std::string_view call) = nullptr;
  // Call database: true on a hit; may fill the record's Prov.
  bool (*LookUpCall)(std::string_view call, QsoRecord& record) = nullptr;
  bool (*IsKnownProvince)(std::string_view prov) = nullptr;
  void (*LearnCall)(std::string_view call, std::string_view prov) = nullptr;
  void (*ClearFoundProvinces)() = nullptr;
  // Tallies: a new QSO's multiplier check (true when its province is new on
  // its band), its points and its count; a re-edited QSO rebuilds them all.
  bool (*CheckNewMult)(std::uint16_t slot) = nullptr;
  void (*AddBandPoints)(int band, int points) = nullptr;
  void (*AddBandQso)(int band) = nullptr;
  void (*RecountLog)(std::uint16_t slot) = nullptr;
  // "+" ended the province: queue memory F3 (after "+" and the call when the
  // call was corrected after Ins).
  void (*SendF3)(bool call_corrected, std::string_view call) = nullptr;
  void (*QuitDialog)() = nullptr;  // Alt-X
};
EntryLoopHooks& LoopHooks();

// Set by each call-database look-up that found the call; kept until the next.
bool DatabaseHit();

// The note shown when the log has no slot for another QSO.
std::string LogFullMessage();

[[noreturn]] void EntryLoop();
