// The field editors and their key table; see fieldeditor.h. Foreground only.
#include "logger/app/fieldeditor.h"

#include <array>
#include <cstddef>

#include "contest/provinces.h"
#include "contest/qsorecord.h"
#include "logger/app/entryloop.h"
#include "logger/app/testing.h"
#include "logger/commands/clockdialog.h"
#include "logger/commands/commandwords.h"
#include "logger/commands/helppages.h"
#include "logger/commands/notebook.h"
#include "logger/commands/search.h"
#include "logger/commands/setupfiles.h"
#include "logger/commands/statuspanel.h"
#include "logger/keyer/keyboardcw.h"
#include "logger/keyer/keyer.h"
#include "logger/keyer/memories.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "logger/log/screenlayout.h"
#include "logger/log/startnotes.h"
#include "logger/net/stationnet.h"
#include "logger/rig/rigfollow.h"
#include "logger/rules/calldatabase.h"
#include "logger/rules/scoring.h"
#include "logger/rules/statistics.h"
#include "logger/rules/validation.h"
#include "platform/console.h"
#include "toolkit/colours.h"
#include "toolkit/utility.h"

namespace {

// Counts from 1 and is shared by the three editors; length + 1 is the place behind the text. The
// call editor starts there and the report editor at 2, while the province editor takes the value
// its caller set with SetCursorPos.
int g_cursor_pos = 1;

// Screen regions the editors use.
using namespace colour;

constexpr std::string_view kSaverText = "VARN(WW) ver 1.0\xE1  op.";

enum class Editor : std::uint8_t { kCall, kReport, kProvince };

// What a key does in one editor. Keys marked kCode only set their exit code.
enum class Act : std::uint8_t {
  kNone,
  kCode,
  kPlus,
  kEsc,
  kBackspace,
  kDel,
  kSaveStartSetup,
  kLoadSetupMenu,
  kSaveNotebook,
  kSaveOperatorSetup,
  kMemory,
  kInsCheckDupe,
  kEditMemory,
  kAdjustKeying,
  kKeyboardCw,
  kChangeBand,
  kChangeMode,
  kWipe,
  kToggleInsert,
  kJumpToLast,
  kJumpToFirst,
  kJumpToQso,
  kConfirmClock,
  kSearchLog,
  kSearchDatabase,
  kEditQsoTime,
  kHelp,
  kNotebook,
  kScreenSaver,
  kHome,
  kEndBehind,
  kEndOnLast,
  kLeft,
  kRightInText,
  kRightInField,
  kStepBack,
  kStepForward,
  kPageBack,
  kPageForward,
  kScrollToFirst,
  kScrollToLast,
};

// The actions by name, for the tests of the key table.
constexpr std::string_view kActNames[] = {
    "",
    "Code",
    "Plus",
    "Esc",
    "Backspace",
    "Del",
    "SaveStartSetup",
    "LoadSetupMenu",
    "SaveNotebook",
    "SaveOperatorSetup",
    "Memory",
    "InsCheckDupe",
    "EditMemory",
    "AdjustKeying",
    "KeyboardCw",
    "ChangeBand",
    "ChangeMode",
    "Wipe",
    "ToggleInsert",
    "JumpToLast",
    "JumpToFirst",
    "JumpToQso",
    "ConfirmClock",
    "SearchLog",
    "SearchDatabase",
    "EditQsoTime",
    "Help",
    "Notebook",
    "ScreenSaver",
    "Home",
    "EndBehind",
    "EndOnLast",
    "Left",
    "RightInText",
    "RightInField",
    "StepBack",
    "StepForward",
    "PageBack",
    "PageForward",
    "ScrollToFirst",
    "ScrollToLast",
};
// Names are found by the action's number, so both lists must keep the same order. This catches a
// name missing or left over, but not two that are swapped, and it relies on kScrollToLast staying
// the last action.
static_assert(std::size(kActNames) == static_cast<std::size_t>(Act::kScrollToLast) + 1);

// The same value as "still editing", so a cell without a code of its own leaves the editor
// running.
constexpr std::uint8_t kNoCode = exitcode::kEditing;

struct Cell {
  Act act = Act::kNone;
  std::uint8_t code = kNoCode;  // exit code set when the action took place
};

struct KeyRow {
  key::Code key;
  Cell call, report, province;
};

constexpr Cell kIgnored{};
constexpr Cell Code(std::uint8_t code) { return {Act::kCode, code}; }
// Without a code the action is carried out and editing goes on; with one, the editor's exit code
// is set as well.
constexpr Cell Do(Act act, std::uint8_t code = kNoCode) { return {act, code}; }
constexpr KeyRow Same(key::Code k, Cell c) { return {k, c, c, c}; }
// The key still has a row for the other two editors, so there it is swallowed and not tried as
// text.
constexpr KeyRow CallOnly(key::Code k, Cell c) { return {k, c, kIgnored, kIgnored}; }

using namespace exitcode;

// The code makes the report and province editors return after sending. Returns() lets the call
// editor go on in spite of it.
constexpr Cell kMemory = Do(Act::kMemory, kMemoryKey);
// Leaving with this code sends the entry loop back to line start, which draws the line again.
constexpr Cell kEditMem = Do(Act::kEditMemory, kRedisplay);
// In the call editor the keying changes while typing goes on. The other editors return, and the
// entry loop opens the same field again.
constexpr KeyRow Keying(key::Code k) {
  return {k, Do(Act::kAdjustKeying), Do(Act::kAdjustKeying, kKeyerControl),
          Do(Act::kAdjustKeying, kKeyerControl)};
}
constexpr KeyRow Paging(key::Code k, Act act) {
  return {k, Do(act, kPageBandMode), Do(act, kRedisplay), Do(act, kRedisplay)};
}

// Letters stand here in upper case, as ReadEditorKey delivers them. Space and "+" have rows, so
// they are not typed into a field. A code takes effect only when its action took place, which
// Perform decides.
constexpr KeyRow kKeyTable[] = {
    Same(key::kEnter, Code(kEnter)),
    Same(key::kTab, Code(kTab)),
    Same(' ', Code(kSpace)),
    {'+', kIgnored, kIgnored, Do(Act::kPlus, kEnter)},
    Same(key::kEsc, Do(Act::kEsc)),
    Same(key::kBackspace, Do(Act::kBackspace)),
    CallOnly(key::Ctrl('D'), Do(Act::kSaveStartSetup)),
    CallOnly(key::Ctrl('L'), Do(Act::kLoadSetupMenu)),
    CallOnly(key::Ctrl('N'), Do(Act::kSaveNotebook)),
    CallOnly(key::Ctrl('S'), Do(Act::kSaveOperatorSetup)),
    Same(key::F(1), kMemory),
    Same(key::F(2), kMemory),
    Same(key::F(3), kMemory),
    Same(key::F(4), kMemory),
    Same(key::F(5), kMemory),
    Same(key::F(6), kMemory),
    Same(key::F(7), kMemory),
    Same(key::F(8), kMemory),
    Same(key::F(9), kMemory),
    Same(key::F(10), kMemory),
    Same(key::F(11), kMemory),
    Same(key::F(12), kMemory),
    {key::kIns, Do(Act::kInsCheckDupe, kMemoryKey), kMemory, kMemory},
    CallOnly(key::ShiftF(1), kEditMem),
    CallOnly(key::ShiftF(2), kEditMem),
    CallOnly(key::ShiftF(3), kEditMem),
    CallOnly(key::ShiftF(4), kEditMem),
    CallOnly(key::ShiftF(5), kEditMem),
    CallOnly(key::ShiftF(6), kEditMem),
    CallOnly(key::ShiftF(7), kEditMem),
    CallOnly(key::ShiftF(8), kEditMem),
    CallOnly(key::ShiftF(9), kEditMem),
    CallOnly(key::ShiftF(10), kEditMem),
    CallOnly(key::ShiftF(11), kEditMem),
    CallOnly(key::ShiftF(12), kEditMem),
    Keying(key::CtrlF(1)),
    Keying(key::CtrlF(2)),
    Keying(key::CtrlF(3)),
    Keying(key::CtrlF(4)),
    Keying(key::kCtrlLeft),
    Keying(key::kCtrlRight),
    Keying(key::kCtrlPgDn),
    Keying(key::kCtrlPgUp),
    CallOnly(key::AltF(1), Do(Act::kChangeBand, kPageBandMode)),
    CallOnly(key::AltF(2), Do(Act::kChangeBand, kPageBandMode)),
    CallOnly(key::AltF(3), Do(Act::kChangeMode, kPageBandMode)),
    CallOnly(key::AltF(4), Do(Act::kChangeMode, kPageBandMode)),
    Same(key::AltLetter('W'), Do(Act::kWipe, kLineWiped)),
    Same(key::AltF(8), Do(Act::kWipe, kLineWiped)),
    Same(key::AltLetter('I'), Do(Act::kToggleInsert)),
    Same(key::AltLetter('K'), Do(Act::kKeyboardCw, kKeyerControl)),
    Same(key::AltLetter('X'), Code(kQuit)),
    CallOnly(key::AltLetter('E'), Do(Act::kJumpToLast, kRedisplay)),
    CallOnly(key::AltLetter('B'), Do(Act::kJumpToFirst, kRedisplay)),
    CallOnly(key::AltDigit('1'), Do(Act::kJumpToQso, kRedisplay)),
    CallOnly(key::AltLetter('T'), Do(Act::kConfirmClock, kRedisplay)),
    CallOnly(key::AltLetter('P'), Code(kPartialCheck)),
    CallOnly(key::AltLetter('S'), Do(Act::kSearchLog, kRedisplay)),
    CallOnly(key::AltLetter('D'), Do(Act::kSearchDatabase)),
    CallOnly(key::AltLetter('F'), Do(Act::kEditQsoTime, kRedisplay)),
    CallOnly(key::AltLetter('H'), Do(Act::kHelp, kRedisplay)),
    CallOnly(key::AltLetter('N'), Do(Act::kNotebook, kRedisplay)),
    CallOnly(key::AltLetter('M'), Do(Act::kScreenSaver)),
    {key::kHome, Do(Act::kHome), Do(Act::kHome, kRedisplay), kIgnored},
    {key::kEnd, Do(Act::kEndBehind), Do(Act::kEndOnLast), kIgnored},
    Same(key::kLeft, Do(Act::kLeft)),
    {key::kRight, Do(Act::kRightInText), Do(Act::kRightInField), Do(Act::kRightInField)},
    Same(key::kUp, Do(Act::kStepBack, kRedisplay)),
    Same(key::kDown, Do(Act::kStepForward, kRedisplay)),
    Paging(key::kPgUp, Act::kPageBack),
    Paging(key::kPgDn, Act::kPageForward),
    Same(key::kCtrlHome, Do(Act::kScrollToFirst, kRedisplay)),
    Same(key::kCtrlEnd, Do(Act::kScrollToLast, kRedisplay)),
    Same(key::kDel, Do(Act::kDel)),
};

// FindKey stops at the first row that matches, so a second row for the same key would have no
// effect.
constexpr bool KeysAreUnique() {
  for (std::size_t i = 0; i < std::size(kKeyTable); ++i)
    for (std::size_t j = i + 1; j < std::size(kKeyTable); ++j)
      if (kKeyTable[i].key == kKeyTable[j].key) return false;
  return true;
}
static_assert(KeysAreUnique(), "a key appears twice in the key table");
// Adding or removing a row means changing this number too.
static_assert(std::size(kKeyTable) == 74, "one row per key of the editors");

// With nullptr the key has no action, and HandleKey may type it into the field.
constexpr const KeyRow* FindKey(key::Code k) {
  for (const KeyRow& row : kKeyTable)
    if (row.key == k) return &row;
  return nullptr;
}
static_assert(FindKey(key::AltF(8))->report.act == Act::kWipe && FindKey('+')->call.act == Act::kNone);

Cell CellFor(const KeyRow& row, Editor editor) {
  switch (editor) {
    case Editor::kCall:
      return row.call;
    case Editor::kReport:
      return row.report;
    case Editor::kProvince:
      return row.province;
  }
  return kIgnored;
}

bool Accepts(Editor editor, char c) {
  const bool digit = c >= '0' && c <= '9';
  // Upper case is enough, because ReadEditorKey has already folded plain letters.
  const bool letter = c >= 'A' && c <= 'Z';
  switch (editor) {
    case Editor::kCall:
      return digit || letter || c == '/';
    case Editor::kReport:
      return digit;
    case Editor::kProvince:
      return letter;
  }
  return false;
}

// One key from the console: a plain key upper-cased, an extended key as 0
// then its scan code (which is never case-folded: several scans are letters).
key::Code ReadEditorKey() {
  const std::uint8_t c = ReadKeyChar();
  if (c == 0) return key::Extended(ReadKeyChar());
  // "a" is 97 and becomes 65, "A", so the table and Accepts need one case only.
  if (c >= 'a' && c <= 'z') return static_cast<key::Code>(c - 32);
  return c;
}

// Text edits as the short strings' insert and delete behave: a position past the end appends
// or deletes nothing, a position before the start counts as 1.
std::string InsertAt(std::string_view text, int pos, char c) {
  std::string s(text);
  const std::size_t at = pos < 1 ? 0 : static_cast<std::size_t>(pos - 1);
  // A "7" put at position 2 of "59" gives "579"; at position 9 it is appended and gives "597".
  s.insert(at < s.size() ? at : s.size(), 1, c);
  return s;
}
std::string DeleteAt(std::string_view text, int pos) {
  std::string s(text);
  // Position 2 of "599" leaves "59"; positions 0 and 4 change nothing.
  if (pos >= 1 && static_cast<std::size_t>(pos) <= s.size()) s.erase(static_cast<std::size_t>(pos - 1), 1);
  return s;
}

// The field being edited and where it stands on screen.
template <std::size_t N>
struct Edit {
  Editor editor;
  int column;
  int& row;
  int max_length;
  // Refers to the caller's field, so each key changes the record itself and there is no copy to go
  // back to.
  ShortString<N>& field;
  std::uint8_t& exit_code;
  // Set by a change to the call and cleared by AfterKey, so that the list of matching calls is
  // drawn again for edits and not for cursor keys.
  bool call_edited = false;

  int Length() const { return static_cast<int>(field.length()); }
  void PlaceAt(int pos) { PlaceCursor(column + pos - 1, row); }
  void PlaceAtCursorPos() { PlaceAt(g_cursor_pos); }
  void Blank() {
    PlaceAt(1);
    // Covers the full width, because Write draws no more than the present text and would leave the
    // tail of a longer one on screen.
    WriteText(std::string(static_cast<std::size_t>(max_length), ' '));
  }
  void Write() {
    PlaceAt(1);
    WriteText(field.view());
  }
  void CallChanged(bool counts_as_correction) {
    if (editor != Editor::kCall) return;
    call_edited = true;
    // Once the reply has been sent with Ins, a changed call is noted as corrected, and completing
    // the QSO hands that to SendF3. Typing and Backspace count as a correction, Del does not.
    if (counts_as_correction && EntryFlags().ins_sent) EntryFlags().call_corrected = true;
  }
};

template <std::size_t N>
void Begin(Edit<N>& e) {
  // The loop in RunEditor ends on this value, so a code left from the previous field would end the
  // editor after its first key.
  e.exit_code = kEditing;
  if (e.editor == Editor::kCall) {
    // The old mark no longer holds for a call that may change; Ins and the check after the field
    // set it anew.
    EntryFlags().duplicate = false;
    g_cursor_pos = e.Length() + 1;
  } else if (e.editor == Editor::kReport) {
    // On the second digit: typing 7 turns 599 into 579 without moving the cursor first.
    g_cursor_pos = 2;
  }
  if (e.field.empty()) {
    e.Blank();
    e.PlaceAt(1);
    if (e.editor == Editor::kCall) g_cursor_pos = 1;
    return;
  }
  e.Write();
  // Clears the rest of the field behind the text: "PA" in a field of 14 is followed by 12 blanks.
  if (e.editor == Editor::kCall)
    WriteText(std::string(static_cast<std::size_t>(e.max_length - e.Length()), ' '));
  e.PlaceAtCursorPos();
}

template <std::size_t N>
void Type(Edit<N>& e, char c) {
  // A call is full when its length reaches the limit, even with insert off. The other fields look
  // at the cursor instead, so a full report can still be typed over, but not from behind its last
  // column.
  const bool room = e.editor == Editor::kCall ? e.Length() < e.max_length : g_cursor_pos <= e.max_length;
  if (!room) return;
  // Typing over is a delete and then an insert at the same place: 7 at position 2 turns 599 into
  // 59 and then 579.
  std::string text = InsertMode() ? std::string(e.field.view()) : DeleteAt(e.field.view(), g_cursor_pos);
  text = InsertAt(text, g_cursor_pos, c);
  // With insert on, a full field loses its last character: 7 at position 2 of 599 gives 5799, cut
  // to 579.
  if (text.size() > static_cast<std::size_t>(e.max_length))
    text.resize(static_cast<std::size_t>(e.max_length));
  e.field = text;
  e.Write();
  ++g_cursor_pos;
  e.PlaceAtCursorPos();
  e.CallChanged(true);
  if (e.editor == Editor::kCall) PauseCqLoopForTyping();
}

template <std::size_t N>
void Backspace(Edit<N>& e) {
  // Takes the last character wherever the cursor stands, and the cursor then goes behind the text.
  // "PA3XYZ" with the cursor on 3 becomes "PA3XY" with the cursor on 6.
  if (!e.field.empty()) e.field = e.field.view().substr(0, e.field.length() - 1);
  e.Blank();
  e.Write();
  g_cursor_pos = e.Length() + 1;
  e.PlaceAtCursorPos();
  e.CallChanged(true);
}

template <std::size_t N>
void Delete(Edit<N>& e) {
  // Takes the character under the cursor, which stays where it is; behind the text there is
  // nothing to take.
  e.field = DeleteAt(e.field.view(), g_cursor_pos);
  e.Write();
  // One blank is enough, since the text is at most one character shorter than before.
  WriteChar(' ');
  e.PlaceAtCursorPos();
  e.CallChanged(false);
}

template <std::size_t N>
void MoveTo(Edit<N>& e, int pos) {
  g_cursor_pos = pos;
  e.PlaceAtCursorPos();
}

// The Ins key of the call field: check the call for a duplicate, then send
// the reply memory (which depends on the result).
void InsWithDupeCheck() {
  const int x = CursorX(), y = CursorY();
  const QsoRecord& r = CurrentRecord();
  EntryFlags().duplicate = CheckDupe(r.Call.view(), r.Band.view(), r.Mode.view());
  SendMemory(key::kIns);
  PlaceCursor(x, y);
}

// The running time stops while the saver runs.
void RunScreenSaver() {
  SetContestTimeRunning(false);
  ScreenSaver(std::string(kSaverText) + Params().StationCall.str());
  SetContestTimeRunning(true);
  SetBackground(kGreen);
  SetTextColour(kWhite);
}

// A dialog that draws in other colours; the log window's green comes back.
void Dialog(void (*dialog)()) {
  dialog();
  SetBackground(kGreen);
}

// Runs an action that always takes place.
template <typename F, typename... Args>
bool Done(F f, Args... args) {
  // The action has no verdict of its own, so true is reported for it and the exit code of its
  // table cell can take effect.
  f(args...);
  return true;
}

bool NewQso() { return CurQso() == NextQso(); }
bool CanGoBack() { return CurQso() > 1; }
bool CanGoOn() { return CurQso() < NextQso(); }
// Before a move: a changed logged QSO on the line is written first.
bool Leave() {
  // Works on the current QSO, so it must come before the move. The true result lets it stand in
  // front of Move in one condition.
  LeaveLoggedQso();
  return true;
}
// A move to another QSO: the duplicate found for the QSO left is no mark of
// the one arrived at, which keeps its logged points.
bool Move(void (*move)()) {
  // The editor still refers to the field of the QSO left, so each table row with a move carries an
  // exit code that ends the editor. A new move needs one too. A move that ends on the same QSO
  // keeps its duplicate mark.
  const std::uint16_t from = CurQso();
  move();
  if (CurQso() != from) EntryFlags().duplicate = false;
  return true;
}

// Carries out one action; false when it did not take place (its condition
// not met), so that its exit code is not set either.
template <std::size_t N>
bool Perform(Edit<N>& e, Act act, key::Code k) {
  switch (act) {
    case Act::kNone:
      return false;
    case Act::kCode:
      return true;
    case Act::kPlus:
      // On an empty province "+" does nothing. Otherwise it leaves the field as Enter does, with
      // the wish to send F3 kept for the completion.
      if (e.field.empty()) return false;
      EntryFlags().send_f3 = true;
      return true;
    case Act::kEsc:
      return Done(AbortSending);
    case Act::kBackspace:
      Backspace(e);
      return true;
    case Act::kDel:
      Delete(e);
      return true;
    case Act::kSaveStartSetup:
      return Done(SaveStartSetup);
    case Act::kLoadSetupMenu:
      return Done(LoadSetupMenu);
    case Act::kSaveNotebook:
      return Done(SaveNotebook);
    case Act::kSaveOperatorSetup:
      return Done(SaveOperatorSetup);
    case Act::kMemory:
      return Done(SendMemory, k);
    case Act::kInsCheckDupe:
      return Done(InsWithDupeCheck);
    case Act::kEditMemory:
      return Done(EditMemory, k);
    case Act::kAdjustKeying:
      return Done(AdjustKeying, k, true);
    case Act::kKeyboardCw:
      return Done(KeyboardCw);
    case Act::kChangeBand:
      ChangeBand(k);
      return true;
    case Act::kChangeMode:
      ChangeMode(k);
      return true;
    case Act::kWipe:
      // Wiping is for a new QSO. On a logged one false keeps the line-wiped code from being set,
      // and the record stays as it is.
      if (!NewQso()) return false;
      WipeEntryLine(e.row);
      return true;
    case Act::kToggleInsert:
      SetInsertMode(!InsertMode());
      ShowEditCursor();
      return true;
    case Act::kJumpToLast:
      // The jumps have no condition in front, so their exit code is set even when the line ends up
      // where it was.
      return Leave() && Move(JumpToLast);
    case Act::kJumpToFirst:
      return Leave() && Move(JumpToFirst);
    case Act::kJumpToQso:
      return Leave() && Move(JumpToQso);
    case Act::kConfirmClock:
      return Done(ConfirmClock);
    case Act::kSearchLog:
      return Leave() && Move(SearchLog);
    case Act::kSearchDatabase:
      return Done(SearchDatabase);
    case Act::kEditQsoTime:
      // Offered on a logged QSO only, since a new one gets its time when it is completed.
      return CanGoOn() && Done(Dialog, EditQsoTime);
    case Act::kHelp:
      return Done(Dialog, ShowHelp);
    case Act::kNotebook:
      return Done(OpenNotebook);
    case Act::kScreenSaver:
      return Done(RunScreenSaver);
    case Act::kHome:
      MoveTo(e, 1);
      return true;
    case Act::kEndBehind:
      MoveTo(e, e.Length() + 1);
      return true;
    // On the last digit; an empty report keeps the cursor on its first column.
    case Act::kEndOnLast:
      MoveTo(e, e.Length() > 0 ? e.Length() : 1);
      return true;
    case Act::kLeft:
      if (g_cursor_pos > 1) MoveTo(e, g_cursor_pos - 1);
      return true;
    case Act::kRightInText:
      // In a call the cursor can go one place behind the text, where the next character is added:
      // up to 4 in "PA3".
      if (g_cursor_pos < e.Length() + 1) MoveTo(e, g_cursor_pos + 1);
      return true;
    case Act::kRightInField:
      // Here the limit is the width of the field, whatever it holds: 3 in a report and 2 in a
      // province.
      if (g_cursor_pos < e.max_length) MoveTo(e, g_cursor_pos + 1);
      return true;
    case Act::kStepBack:
      // At the first QSO the condition stops the chain: nothing is checked or written, and without
      // an exit code editing goes on.
      return CanGoBack() && Leave() && Move(StepBack);
    case Act::kStepForward:
      return CanGoOn() && Leave() && Move(StepForward);
    case Act::kPageBack:
      return CanGoBack() && Leave() && Move(PageBack);
    case Act::kPageForward:
      return CanGoOn() && Leave() && Move(PageForward);
    case Act::kScrollToFirst:
      return CanGoBack() && Leave() && Move(ScrollToFirst);
    case Act::kScrollToLast:
      return CanGoOn() && Leave() && Move(ScrollToLast);
  }
  return false;
}

template <std::size_t N>
void HandleKey(Edit<N>& e, key::Code k) {
  // A key with a row ends here even if this editor ignores it, so "+" in the call field is not
  // tried as text.
  if (const KeyRow* row = FindKey(k)) {
    const Cell cell = CellFor(*row, e.editor);
    if (Perform(e, cell.act, k) && cell.code != kNoCode) e.exit_code = cell.code;
    return;
  }
  // Extended keys are kept out, since one whose scan code equals a letter would otherwise be typed
  // as that letter.
  if (!key::IsExtended(k) && Accepts(e.editor, static_cast<char>(k))) Type(e, static_cast<char>(k));
}

template <std::size_t N>
void AfterKey(Edit<N>& e) {
  if (e.editor == Editor::kCall) {
    // With no QSO logged there is nothing to match, and the lower area is left alone.
    if (e.call_edited && NextQso() > 1) ShowMatchingCalls(e.field.view());
    e.call_edited = false;
  } else if (e.editor == Editor::kProvince) {
    if (IsProvinceCode(e.field.view())) ShowNeeded(e.field.view());
  }
}

// The call editor goes on editing after a memory key; the others return.
bool Returns(Editor editor, std::uint8_t code) {
  if (code == kEditing) return false;
  // The memory code stays in exit_code until a later key sets another, so this has to hold for the
  // keys typed after the memory key as well.
  return !(editor == Editor::kCall && code == kMemoryKey);
}

template <std::size_t N>
void RunEditor(Editor editor, int column, int& row, int max_length, ShortString<N>& field,
               std::uint8_t& exit_code) {
  // Keeps the width between 0 and the room in the string: for a call 20 becomes 14 and -1 becomes
  // 0. A negative width would turn into a huge count of blanks.
  const int limit =
      max_length < 0 ? 0 : (max_length > static_cast<int>(N) ? static_cast<int>(N) : max_length);
  Edit<N> e{editor, column, row, limit, field, exit_code};
  Begin(e);
  do {
    MarkEntryLine();
    // While no key is pressed, the function passed in keeps the network, its fields on screen and
    // the sound note up to date.
    if (rig::WaitForKeyFollowingRig(editor == Editor::kCall, [] {
          net::ServiceNetwork();
          ShowNetworkFields();
          LogNewSoundNote();
        })) {  // the radio changed band or mode
      // No key is read in this case. The code ends the field, and the record is published here
      // because the break skips the call below.
      exit_code = kPageBandMode;
      PublishCurrentRecord();
      break;
    }
    HandleKey(e, ReadEditorKey());
    PublishCurrentRecord();  // the macros read the entry line as it is now
    AfterKey(e);
  } while (!Returns(editor, exit_code));
}

// Bands count from 1 and wrap round: with six bands, up from 6 gives 1 and down from 1 gives 6.
int StepBand(int band, bool up) {
  if (up) return band >= kBandCount ? 1 : band + 1;
  return band <= 1 ? kBandCount : band - 1;
}

}  // namespace

int CursorPos() { return g_cursor_pos; }
void SetCursorPos(int pos) { g_cursor_pos = pos; }

void CallEditor(int column, int& row, int max_length, ShortString<14>& field, std::uint8_t& exit_code) {
  RunEditor(Editor::kCall, column, row, max_length, field, exit_code);
}
void ReportEditor(int column, int& row, int max_length, ShortString<3>& field, std::uint8_t& exit_code) {
  RunEditor(Editor::kReport, column, row, max_length, field, exit_code);
}
void ProvinceEditor(int column, int& row, int max_length, ShortString<2>& field, std::uint8_t& exit_code) {
  RunEditor(Editor::kProvince, column, row, max_length, field, exit_code);
}

void ShowMatchingCalls(std::string_view typed) {
  // Read before the window changes and set again once the log window is back, so that typing goes
  // on in the call field.
  const int x0 = CursorX(), y0 = CursorY();
  screen::SelectWindow(screen::kLowerArea);
  SetBackground(kBlue);
  ClearWindow();
  SetTextColour(kWhite);
  // Four columns of seven calls, 14 apart, from column 3.
  constexpr int kFirstX = 3, kColumnStep = 14, kRows = 7, kLastX = 46;
  int x = kFirstX, y = 1;
  // The columns start at 3, 17, 31 and 45; the next would be 59, past kLastX, so the search stops
  // after 28 calls. With nothing typed the area is just cleared.
  for (std::uint16_t j = 1; !typed.empty() && j < NextQso() && x <= kLastX; ++j) {
    // A logged QSO being edited again would otherwise match itself.
    if (j == CurQso()) continue;
    const std::string_view call = Slot(j).Call.view();
    if (!call.starts_with(typed)) continue;
    PlaceCursor(x, y);
    WriteText(call);
    if (++y > kRows) {
      x += kColumnStep;
      y = 1;
    }
  }
  screen::SelectWindow(screen::kLogWindow);
  SetBackground(kGreen);
  SetTextColour(kWhite);
  PlaceCursor(x0, y0);
}

void WipeEntryLine(int row) {
  QsoRecord& r = CurrentRecord();
  r.Date.clear();
  r.Utc.clear();
  r.Prov.clear();
  r.Mult.clear();
  r.Points = 0;
  // With FIXPA on the free slots carry the home prefix "PA"; a wiped line gets it back.
  r.Call = FixPrefix() ? "PA" : "";
  r.Rs = DefaultRstOf(ModeIndex());
  r.Rr = DefaultRstOf(ModeIndex());
  // Province and points are drawn here because line start, which follows a wipe, does not draw
  // them. It shows the time and the reports, and the call editor draws the call.
  PlaceCursor(logcol::kProv, row);
  WriteText("    ");
  PlaceCursor(logcol::kPoints, row);
  WriteText("0");
}

void ChangeBand(key::Code k) {
  const bool up = k == key::AltF(1);
  if (k != key::AltF(1) && k != key::AltF(2)) return;
  // For a new QSO the band in use changes, and line start copies it into the record. For a logged
  // one only its record changes, and the band in use stays.
  if (NewQso()) {
    SetBandIndex(StepBand(BandIndex(), up));
    ShowStatistics(static_cast<std::uint16_t>(NextQso() - 1));
    return;
  }
  QsoRecord& r = CurrentRecord();
  r.Band = BandCode(StepBand(BandPosition(r.Band.view()), up));
}

void ChangeMode(key::Code k) {
  int mode = 0;
  if (k == key::AltF(3)) mode = 1;
  if (k == key::AltF(4)) mode = 2;
  // Any other key leaves the mode and the reports alone.
  if (mode == 0) return;
  QsoRecord& r = CurrentRecord();
  // A new QSO changes the mode in use, a logged one just its own. In both cases the reports go
  // back to the default of the mode chosen, over any typed before.
  if (NewQso())
    SetModeIndex(mode);
  else
    r.Mode = ModeCode(mode);
  r.Rs = DefaultRstOf(mode);
  r.Rr = DefaultRstOf(mode);
}

testing_only::EditorKey testing_only::EditorKeyFor(EditorField field, key::Code k) {
  const KeyRow* row = FindKey(k);
  // A key without a row gives the same empty name and code as one its editor ignores, so a caller
  // cannot tell the two apart.
  if (row == nullptr) return {"", kNoCode};
  const Editor editor = field == EditorField::kCall     ? Editor::kCall
                        : field == EditorField::kReport ? Editor::kReport
                                                        : Editor::kProvince;
  const Cell cell = CellFor(*row, editor);
  return {kActNames[static_cast<std::size_t>(cell.act)], cell.code};
}
