// The state of the QSO being typed on the entry line that more than the field
// editors read: its flags (set by the editors and the memory keys, read by
// the entry loop, the tallies and the keyer's Ins), and the insert mode with
// the cursor shapes that go with it (the log window and keyboard CW hide the
// cursor and bring the editing shape back).
//
// Foreground only.
#pragma once

#include <cstdint>

// Flags clear, insert mode off, the overwrite shape remembered (the screen is
// not touched).
void ResetEntryLine();

// Flags of the QSO being entered; the entry loop clears them when it logs one.
struct QsoEntryFlags {
  bool send_f3 = false;         // "+" ended the province: send F3 after logging
  bool ins_sent = false;        // Ins queued the reply memory for this QSO
  bool call_corrected = false;  // the call changed after that
  bool duplicate = false;       // result of the last duplicate check
};
QsoEntryFlags& EntryFlags();

// Insert mode (off at start: typing overwrites) and the cursor shapes that go
// with it. Shapes are BIOS start and end lines.
struct CursorShape {
  std::uint8_t start;
  std::uint8_t end;
  constexpr bool operator==(const CursorShape&) const = default;
};
constexpr CursorShape kInsertCursor{0, 31};      // block
constexpr CursorShape kOverwriteCursor{30, 31};  // thin line
constexpr CursorShape kHiddenCursor{32, 32};
bool InsertMode();
void SetInsertMode(bool on);
void SetCursorShape(CursorShape shape);  // through the video BIOS; remembered
CursorShape CurrentCursorShape();
void ShowEditCursor();  // the shape of the current insert mode
