// The notebook: stations the operator wants to remember during the contest,
// each a call, a province and a short remark. Alt-N opens its window; the
// notes are typed and edited there field by field, and Ctrl-Enter copies the
// call and province of a note into the QSO being typed (slot NextQso), so a
// noted station is logged without retyping. Ctrl-N saves the notebook to
// ContestName + ".NOT" (38-byte records, no header); the start-up loads it
// when it exists. It is not saved by itself.
//
// The table has 300 notes; notes 1..NoteNext - 1 are in use and NoteNext is
// the blank note offered for typing. Enter on the remarks of note 300 keeps
// it in use (NoteNext 301) and stays on it, so every note of the table can be
// kept; loading takes at most 300 records.
//
// Callers: the call editor (Alt-N, Ctrl-N), the start-up (ResetNotebook,
// LoadNotebook). Foreground only. File failures end the program with the
// run-time error report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "contest/shortstring.h"

struct NoteRecord {
  ShortString<14> NoteCall;
  ShortString<2> NoteProv;  // not checked: the entry loop judges it when the QSO is completed
  ShortString<19> NoteRemarks;
};
constexpr std::size_t kNoteRecordBytes = 38;
static_assert(sizeof(NoteRecord) == kNoteRecordBytes && alignof(NoteRecord) == 1);
static_assert(std::is_trivially_copyable_v<NoteRecord>);

constexpr std::uint16_t kNoteCount = 300;
constexpr int kNotebookRows = 5;

// Start-up and tests: every note empty, NoteNext = CurNote = NoteRow = 1.
void ResetNotebook();
// Note n, 1..300.
NoteRecord& Note(std::uint16_t n);
std::uint16_t NoteNext();
std::uint16_t CurNote();
int NoteRow();

// Alt-N: the notebook window with its help box until Esc or Ctrl-Enter.
void OpenNotebook();
// Ctrl-N: writes notes 1..NoteNext - 1 and shows a note.
void SaveNotebook();
// Start-up, when ContestName + ".NOT" exists.
void LoadNotebook();
