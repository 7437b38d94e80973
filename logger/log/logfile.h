// The log file: ContestName + ".LOG", bare 55-byte QSO records in slot order,
// record n at byte (n - 1) x 55, no header. This module mirrors the log
// store's slots in it: LoadLog at start-up, WriteQso for every completed QSO,
// SaveLog at quit.
//
// Capacity. The log holds at most QsoCapacity - 1 QSOs (the entry line always
// needs a slot). A file with more records loads what fits and says so; its
// remaining records stay in the file: SaveLog writes them back behind the
// loaded ones instead of dropping them, and WriteQso only ever touches the
// record of its own slot.
//
// A write that fails (a full disk, a folder turned read-only, a device gone)
// never ends the contest: the file is left with its whole records only, the
// QSO stays in its slot and on a list of QSOs not on disk, a box says what
// failed and what to do, and every list member is tried again, in number
// order, on Enter in the box and before each later write (a QSO is never
// written behind one that is not on disk, so no gap of zeros appears).
//
// Callers: the start-up (LoadLog), the entry loop (WriteQso), the quit
// sequence and the saving steps of the exit path (SaveLog). Foreground only.
// Reading failures at the start end the program with the run-time error report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reads the log file into slots 1..k (k = records in the file, at most
// QsoCapacity - 1), then sets the counters (NextQso = k + 1, CurQso = k) and
// the new line's default reports; the start-up builds the tallies from the
// slots afterwards (TallyLoadedLog). A file
// that holds more than fits shows a message box naming both numbers (the
// operator confirms it with Esc) and is remembered, see SaveLog.
//
// A file that the logger did not write whole (records that fail CouldBeQso,
// or the bytes of a cut-off last record) still loads, but first its bytes are
// copied unchanged to ContestName.BAK (or .B01 .. .B99, never over another
// file; a copy with the same bytes, or with the same damaged records at
// their places, is taken as it is) and an error box names the number of such
// records and the copy. With no free name the program ends before anything
// is written; so does a copy that cannot be written (CopyFailedMessage, exit
// code 1, the log untouched). SaveLog writes a damaged record that was not changed with the
// file's own bytes.
void LoadLog();
// Forgets what the last LoadLog found (no records beyond capacity, none
// damaged) and every QSO waiting for the disk.
void ResetLogFile();
// The message for a damaged log: how many records are no QSOs, and the copy.
std::string DamagedLogMessage(std::uint32_t bad_records, std::string_view copy);
// "Contest NAME cannot start: COPY cannot be written (REASON). NAME.LOG holds ..."
std::string CopyFailedMessage(std::string_view copy, std::string_view reason);

// Records of the file that did not fit the slots at the last LoadLog (0 when
// the whole file was loaded).
std::uint32_t RecordsBeyondCapacity();
// The message LoadLog shows for a file too long for the slots.
std::string CapacityMessage(std::uint32_t records_in_file, std::uint16_t loaded);

// Writes slot n at record position n of the log file (created when missing),
// flushed to disk before it returns; the QSOs not on disk go first. False
// when n is not on disk: then the box has been shown (Enter tries again, Esc
// goes on with the contest).
bool WriteQso(std::uint16_t n);
// Tries the QSOs not on disk again; true when none is left.
bool WriteUnsavedQsos();
// The QSOs not on disk, in number order, and why the last try failed.
const std::vector<std::uint16_t>& UnsavedQsos();
std::string UnsavedReason();
// The QSOs not on disk, the file and why, in one line for the way out; and
// the shorter line of the quit question.
std::string UnsavedMessage();
std::string UnsavedQuestion();

// Rewrites the whole log file atomically from slots 1..NextQso - 1; a file
// longer than that is shortened, except for records LoadLog could not fit,
// which are copied back behind the slots. The QSOs not on disk are written
// in place first, so a rewrite that fails (it needs room for a whole new
// copy) still leaves every QSO in the file when there was room for them.
// False when a QSO is still not on disk (UnsavedQsos says which).
bool SaveLog();
