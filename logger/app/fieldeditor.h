// The field editors of the entry line: CallEditor, ReportEditor and
// ProvinceEditor. While its field is active an editor owns the keyboard: it
// edits the text in place in the record (so the keyer's macros always see the
// current text), and it is the switchboard of the logger: memory keys, keyer
// controls, dialogs and log movement are reached from it, and it hands an
// exit code back to the entry loop, which decides which field comes next.
//
// Keys are looked up in one constant table (key -> action and exit code per
// editor). What a key starts in another module goes through EditorHooks: one
// function pointer per operation, empty until that module is linked in and
// fills it. A key whose hook is empty does nothing and sets no code.
//
// Also owned here: the insert mode with its cursor shapes, CursorPos, the flags
// of the QSO being entered, and the editors' small actions (ShowMatchingCalls,
// WipeEntryLine, ChangeBand, ChangeMode).
//
// Foreground only. The text windows are the log window (screen 2,10..60,17),
// which must be current when an editor is called, and the lower area below it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "contest/shortstring.h"
#include "platform/keycodes.h"

// Exit codes an editor hands back to the entry loop.
namespace exitcode {
constexpr std::uint8_t kEnter = 0;
constexpr std::uint8_t kTab = 1;
constexpr std::uint8_t kSpace = 2;
constexpr std::uint8_t kRedisplay = 3;
constexpr std::uint8_t kMemoryKey = 4;     // the call editor goes on editing
constexpr std::uint8_t kKeyerControl = 5;  // after keyboard CW, a speed or weighting key
constexpr std::uint8_t kPartialCheck = 6;
constexpr std::uint8_t kPageBandMode = 8;  // after a page, band or mode change
constexpr std::uint8_t kLineWiped = 9;
constexpr std::uint8_t kQuit = 254;
constexpr std::uint8_t kEditing = 255;  // never returned
}  // namespace exitcode

// Operations of other modules that the editors' keys start. Each is filled in
// by its module at start-up; an empty one makes its key do nothing.
struct EditorHooks {
  // Keyer.
  void (*AbortSending)() = nullptr;                          // Esc: stop the CW now being sent
  void (*SendMemory)(key::Code key) = nullptr;               // F1..F12, Ins
  void (*EditMemory)(key::Code key) = nullptr;               // Shift-F1..F12
  void (*AdjustKeying)(key::Code key, bool show) = nullptr;  // Ctrl-F1..F4, speed keys
  void (*KeyboardCw)() = nullptr;                            // Alt-K
  void (*SetContestTimeRunning)(bool on) = nullptr;          // stopped while the screen saver runs
  void (*FieldChanged)() = nullptr;  // after every key: the entry line may read differently now
  // Rules.
  bool (*CheckDupe)(std::string_view call, std::string_view band, std::string_view mode) = nullptr;
  void (*ShowNeeded)(std::string_view prov) = nullptr;
  void (*ShowStatistics)(std::uint16_t qsos) = nullptr;
  void (*SearchDatabase)() = nullptr;  // Alt-D
  // Commands and settings.
  bool (*IsProvinceCode)(std::string_view text) = nullptr;
  bool (*FixPrefix)() = nullptr;  // the FIXPA state
  std::string (*StationCall)() = nullptr;
  void (*SaveStartSetup)() = nullptr;                    // Ctrl-D
  void (*LoadSetupMenu)() = nullptr;                     // Ctrl-L
  void (*SaveOperatorSetup)() = nullptr;                 // Ctrl-S
  void (*SaveNotebook)() = nullptr;                      // Ctrl-N
  void (*OpenNotebook)() = nullptr;                      // Alt-N
  void (*ShowHelp)() = nullptr;                          // Alt-H
  void (*JumpToQso)() = nullptr;                         // Alt-1
  void (*ConfirmClock)() = nullptr;                      // Alt-T
  void (*SearchLog)() = nullptr;                         // Alt-S
  void (*EditQsoTime)() = nullptr;                       // Alt-F
  void (*ScreenSaver)(std::string_view text) = nullptr;  // Alt-M
  // Log window movement; the editors check that a move is possible first.
  void (*StepBack)() = nullptr;
  void (*StepForward)() = nullptr;
  void (*PageBack)() = nullptr;
  void (*PageForward)() = nullptr;
  void (*ScrollToFirst)() = nullptr;
  void (*ScrollToLast)() = nullptr;
  void (*JumpToFirst)() = nullptr;
  void (*JumpToLast)() = nullptr;
};
EditorHooks& FieldEditorHooks();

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

// 1-based cursor position inside the field being edited. ProvinceEditor starts
// where the caller put it.
int CursorPos();
void SetCursorPos(int pos);

// The editors: field column and row in the log window, maximum length, the
// field of the record on the entry line, and the exit code (255 while editing).
void CallEditor(int column, int& row, int max_length, ShortString<14>& field, std::uint8_t& exit_code);
void ReportEditor(int column, int& row, int max_length, ShortString<3>& field, std::uint8_t& exit_code);
void ProvinceEditor(int column, int& row, int max_length, ShortString<2>& field, std::uint8_t& exit_code);

// Lists, in the lower area, the logged calls that begin with the typed text.
void ShowMatchingCalls(std::string_view typed);
// Clears the new QSO on the entry line (row) back to a fresh one.
void WipeEntryLine(int row);
// Alt-F1 / Alt-F2: band up / down; Alt-F3 / Alt-F4: SSB / CW.
void ChangeBand(key::Code key);
void ChangeMode(key::Code key);
