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
// It calls the contest rules (checks, duplicates, tallies, statistics), the
// command words, the call database and the keyer (F3 after "+") directly.
//
// Capacity: the log holds at most QsoCapacity - 1 QSOs; a new QSO on the last
// slot is not completed, a note says the log is full.
//
// Foreground only; never returns (the program ends in the quit sequence).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Set by each call-database look-up that found the call; kept until the next.
bool DatabaseHit();
// Back to the start: no look-up has found a call.
void ResetEntryLoop();

// The note shown when the log has no slot for another QSO.
std::string LogFullMessage();

// Before the entry line leaves a logged QSO (Up, Down, the page and scroll
// keys, a jump, a search): a call left empty or holding a command word, or a
// province that is no code, gets its old value back; a record that then differs from what the line
// found is checked for a duplicate, the tallies are rebuilt, the line shown,
// the record written to the log file and the statistics drawn, as when the
// QSO is completed with Enter, but the line stays where it is for the move
// and no CW is sent. Nothing happens for a new QSO or an unchanged one.
void LeaveLoggedQso();

[[noreturn]] void EntryLoop();
