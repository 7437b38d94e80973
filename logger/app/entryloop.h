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

// The two steps of the entry line that decide what a QSO counts, as the loop
// runs them and the tests that need logged QSOs call them.
//
// After the call field: the call's digit checked, band and mode of a new QSO
// taken from the ones in use, the duplicate marked (EntryFlags), the call
// database asked for the province, the points set (0 for a duplicate) and shown.
void CheckEntryCall();
// Enter on a valid province: a new QSO gets its time stamps, band, band
// points, call-database entry, multiplier mark and band QSO; a re-edited one
// is counted again (RecountLog). Then the line is shown, the record written
// to the log file, the rig's frequency noted, the statistics drawn, F3 sent
// when asked, and the entry line moves to the next QSO with its reports.
// False, with a note and nothing logged, when the log has no slot for a new QSO.
bool CompleteEntryQso();

// Before the entry line leaves a logged QSO (Up, Down, the page and scroll
// keys, a jump, a search): a call left empty or holding a command word, or a
// province that is no code, gets its old value back; a record that then differs from what the line
// found is checked for a duplicate, the tallies are rebuilt, the line shown,
// the record written to the log file and the statistics drawn, as when the
// QSO is completed with Enter, but the line stays where it is for the move
// and no CW is sent. Nothing happens for a new QSO or an unchanged one.
void LeaveLoggedQso();

[[noreturn]] void EntryLoop();
