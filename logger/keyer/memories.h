// The CW memories F1..F12 and their macros: what the memory keys and Ins put
// into the CW send buffer (with the F1 loop's pause and resume), the macro
// expansion that the sequencer runs on "%", the greeting by the time of day,
// the cut numbers, the memory editor of Shift-F1..F12 with its help box, and
// the F3 that the entry loop sends after a QSO completed with "+".
//
// The memory texts themselves are the contest parameters' (CwMemory(n),
// kept in the parameter file); this module owns the serial text (the entry
// line's QSO number as keyboard CW sends it) and the ABBREV switch.
//
// Contexts:
//   - foreground: SendMemory, EditMemory, ShowMacroHelp, SendF3, the serial
//     text, PublishCurrentRecord, the ABBREV setter;
//   - keyer thread, lock held: ExpandMacro (called by SequencerStep). It
//     never allocates and never reads the log store: it reads the entry
//     line's Call, Rs and Nr from the keyer's copy, which the foreground
//     publishes under the lock (PublishCurrentRecord, run by every buffer
//     operation and by SendMemory before it queues a memory).
#pragma once

#include <cstddef>
#include <string_view>

#include "contest/shortstring.h"
#include "platform/keycodes.h"

// Start values: serial text empty, ABBREV on.
void ResetMemories();

// F1..F12 and Ins from the three field editors. A running CQ of the F1 loop
// is stopped first; with the loop on every key pauses it and F1 resumes it.
// Ins sends F9 when the entry flags say duplicate, else F10, and sets the
// INS-sent flag. Other keys change nothing.
void SendMemory(key::Code key);
// A character typed into the call field: a station answers, so a running F1
// loop pauses as Esc pauses it (a CQ on its way is stopped); F1 resumes it.
// Without a running loop nothing changes.
void PauseCqLoopForTyping();

// Shift-F1..F12 from the call editor: the help box and the edit window; a
// non-empty line (upper-cased) becomes the memory's text.
void EditMemory(key::Code key);
void ShowMacroHelp();  // stays open; EditMemory closes it

// Keyer thread, lock held, the buffer starting with "%": replaces "%" and the
// character after it by the macro's text.
void ExpandMacro();

// "GM" (00:01..11:59), "GA" (12:00..18:59) or "GE" by the program clock.
std::string_view Greeting();
std::string_view GreetingAt(int hour, int minute);

// Cut numbers: the first four characters of text with 9 as N and 0 as T.
// Writes into out (at least 4 characters); returns the length.
std::size_t CutNumbers(std::string_view text, char* out);

// The entry loop, after a QSO completed with "+" was logged: memory F3
// appended, or, when the call was corrected after Ins, the buffer replaced
// by the call at the accelerated speed and then F3 at the normal speed.
void SendF3(bool call_corrected, std::string_view call);

// The entry line's QSO number as the last memory key or Ins saw it, blanks
// removed and at least three digits ("007", "042", "1090"); empty until the
// first memory key. Keyboard CW sends it.
const ShortString<4>& SerialText();

// The ABBREV switch: cut numbers in %2 and %3.
bool CwAbbrev();
void SetCwAbbrev(bool on);

// Copies slot CurQso's Call, Rs and Nr into the keyer for the macros.
void PublishCurrentRecord();

// On a duplicate while the keyer sends: abort, then two blanks and memory F9,
// as one change under the keyer lock; nothing when the buffer is empty.
void RedirectToDupeMessage();

// Start-up: the sequencer expands "%" with ExpandMacro, and the buffer
// operations publish slot CurQso with PublishCurrentRecord.
void InstallMacros();
