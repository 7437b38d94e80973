// One-line notes about this run's machine (ports that could not be opened,
// the keyer's scheduling, the sound device), kept for the status panel and
// written to the notes log.
//
// Callers: the start-up (ResetStartNotes, KeepStartNotes, LogStartNotes), the
// status panel (StartNotes), the key wait (LogNewSoundNote). Foreground only.
#pragma once

#include <string>
#include <vector>

void ResetStartNotes();  // none
void KeepStartNotes(std::vector<std::string> notes);
// Writes the kept notes, the keyer's scheduling, the memory lock and the sound
// device's note to the notes log.
void LogStartNotes();
// The sound device's note when it is new since the last one written: the
// device opens at the first tone, after the start, so the key wait calls this
// between keys.
void LogNewSoundNote();
const std::vector<std::string>& StartNotes();
