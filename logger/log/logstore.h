// The log store: the QSO slots 1..QsoCapacity in memory and their counters
// CurQso (the slot on the entry line), NextQso (logged QSOs + 1), BandIndex and
// ModeIndex (the band and mode in use).
//
// The slots are created once at start-up (AllocateLog) and released only at
// quit. The log file that mirrors them (load at start-up, one record written
// per completed QSO, whole rewrite at quit) is added beside these functions
// on top of the platform's file services.
//
// The foreground owns all of it. The keyer thread never reads a slot: its
// macros read the copy of the entry line's call, report and number that the
// foreground publishes to the keyer under the keyer lock (PublishEntryQso).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "contest/qsorecord.h"

// Capacity rule: one slot per 90 bytes of the largest free memory block, at
// most 3000. Start-up passes the platform's free-memory figure.
constexpr std::uint16_t kMaxQsoCapacity = 3000;
constexpr std::size_t kBytesPerSlot = 90;
constexpr std::uint16_t ComputeQsoCapacity(std::size_t largest_free_block) {
  const std::size_t n = largest_free_block / kBytesPerSlot;
  return static_cast<std::uint16_t>(n > kMaxQsoCapacity ? kMaxQsoCapacity : n);
}
static_assert(ComputeQsoCapacity(kMaxQsoCapacity * kBytesPerSlot + 89) == kMaxQsoCapacity);
static_assert(ComputeQsoCapacity(1000 * 90 - 1) == 999);

// Set once at start-up, before AllocateLog.
void SetQsoCapacity(std::uint16_t capacity);
std::uint16_t QsoCapacity();

// Creates slots 1..QsoCapacity, each a fresh record with its Nr, and resets
// the counters to their start values (CurQso = NextQso = 1, band 4, mode 1).
void AllocateLog();
// Releases the slots (quit); QsoCapacity becomes 0.
void ReleaseLog();
// Everything back to the start: no slots, capacity 0, the start counters.
void ResetLogStore();

bool SlotExists(std::uint16_t n);
// Slot n, 1..QsoCapacity. Asking for a slot that does not exist ends the
// program through the exit path rather than touch memory that is not a slot.
QsoRecord& Slot(std::uint16_t n);
// Copies a whole record into slot n.
void StoreRecord(std::uint16_t n, const QsoRecord& record);

// Counters. Invariant: 1 <= CurQso <= NextQso <= QsoCapacity, so the slot of
// the entry line always exists and the log holds at most QsoCapacity - 1 QSOs.
std::uint16_t CurQso();
std::uint16_t NextQso();
void SetCurQso(std::uint16_t n);
void SetNextQso(std::uint16_t n);
// True when the entry line is on the last slot: a new QSO there cannot be
// completed, because the next entry line would have no slot.
bool LogFull();

int BandIndex();  // 0..6, 0 after loading a record of an unknown band
int ModeIndex();  // 0..2
void SetBandIndex(int index);
void SetModeIndex(int index);

// The mode a new QSO starts in, as the contest's mode text says: CW for "CW",
// SSB for "SSB", and for "MIX" (or anything else) the mode of the last logged
// QSO, SSB in an empty log.
int ContestStartMode(std::string_view contest_mode_text);

// The record on the entry line.
inline QsoRecord& CurrentRecord() { return Slot(CurQso()); }

// Loading the log, per record read from the file (k counts from 1): copies
// every field but Nr into slot k (the slot number wins over the file's) and
// takes BandIndex and ModeIndex from it. Returns false, copying nothing, when
// slot k may not hold a logged QSO (k >= QsoCapacity).
bool AdoptLoadedRecord(std::uint16_t k, const QsoRecord& from_file);
// After the last record, k records loaded: NextQso = k + 1, CurQso = k (the
// log window's first drawing moves it on), and the new line gets the default
// reports of ModeIndex.
void FinishLoad(std::uint16_t k);

// The word FIXPA: the call of every slot not yet logged (NextQso..QsoCapacity)
// becomes call ("PA", or empty).
void SetFreeSlotCalls(std::string_view call);

// The logged QSO on the entry line as it stood when the line came to it, so
// that a change is known and can be written when the line leaves it.
// NoteEntryLine keeps a copy of slot CurQso whenever CurQso moved since the
// last call (the entry loop calls it before every field).
void NoteEntryLine();
// Slot CurQso is a logged QSO that differs from its copy.
bool EntryLineChanged();
// The copy becomes the slot as it is now (after it was written).
void AcceptEntryLine();
// A logged QSO on the entry line keeps its old call when its call field was
// left empty, and its old province when the province is no province code:
// what no completed QSO can hold never reaches the log.
void KeepLoggableEntryLine();
