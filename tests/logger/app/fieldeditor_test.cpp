// Tests of the entry line's field editors: the keys each editor takes and the
// codes it ends with.
#include "logger/app/fieldeditor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logger/app/startup.h"
#include "logger/app/testing.h"
#include "logger/commands/commandwords.h"
#include "logger/keyer/keyer.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "logger/rules/scoring.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "platform/timer.h"
#include "platform/wakeup.h"
#include "toolkit/window.h"

namespace {

using testing_only::EditorField;
using testing_only::EditorKeyFor;

std::string KeyName(key::Code k) { return std::to_string(k); }

enum class Field { kCall, kReport, kProvince };
const char* Name(Field f) { return f == Field::kCall ? "call" : f == Field::kReport ? "report" : "province"; }

// These are columns inside the log window, counted from 1. The window's left edge is screen column
// 2, so window column 14 is screen column 15; the helper Screen adds that 1, while CursorX is
// compared with the window columns directly.
constexpr int kCallColumn = 14, kRsColumn = 33, kProvColumn = 42;
constexpr int kScreenRow = 10;  // entry row 1 of the log window

// Each test gets a fresh headless screen, reset modules and an empty log with the log window
// current. Tests prepare records and flags through the global accessors, let Run drive one editor
// on the current record, then read back the record, the cursor, the flags and the screen.
class Editors : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Start();
    ResetModules();
    // The capacity is set before AllocateLog. Forty slots cover the highest QSO number used in
    // these tests, 36 in the test of the four columns of matching calls; a test that logs more has
    // to raise it.
    SetQsoCapacity(40);
    AllocateLog();
    SetTextWindow(2, 10, 60, 17);
    // Background 2 with text colour 15 gives the attribute 0x2F (2 * 16 + 15), which later tests
    // expect to find again after the help pages, the screen saver or the list of matching calls
    // has drawn elsewhere.
    SetBackground(2);
    SetTextColour(15);
    ClearWindow();
    Params().StationCall = "PA0XYZ";
    SetDefaultCwMemories();
  }
  void TearDown() override {
    ResetKeyer();
    ReleaseLog();
    headless::Stop();
  }

  // Runs one editor on the record of slot CurQso with the given keys; the
  // script must end the editor (a script that runs out fails the test).
  std::uint8_t Run(Field f, std::initializer_list<key::Code> keys) {
    // These keys join behind whatever the caller has already queued. The table tests rely on it:
    // they queue a row's keys first and pass only Enter here, so Enter is read last and ends the
    // editor.
    headless::PressKeys(keys);
    std::uint8_t code = 0;
    const platform::ProgramEnded ended = headless::Run([&] {
      // The record is taken by reference, so the editor writes straight into the log slot. Text
      // left by one Run is therefore the starting text of the next one in the same test, unless
      // the test sets the field again.
      QsoRecord& r = CurrentRecord();
      if (f == Field::kCall) CallEditor(kCallColumn, row, 14, r.Call, code);
      if (f == Field::kReport) ReportEditor(kRsColumn, row, 3, r.Rs, code);
      if (f == Field::kProvince) ProvinceEditor(kProvColumn, row, 2, r.Prov, code);
    });
    // An ASSERT cannot be used in a function that returns a value, and the draining below should
    // happen after a failure too. There an extended key takes two reads, a 0 and then its second
    // byte; reading only the 0 would leave the second byte to be taken for a typed character.
    EXPECT_EQ("returned", ended.message) << "the editor did not return";
    // Keys the editor left unread must not reach the next run.
    while (headless::KeysLeft() > 0)
      if (ReadKeyChar() == 0) ReadKeyChar();
    return code;
  }
  std::string FieldText(Field f) {
    const QsoRecord& r = CurrentRecord();
    return std::string(f == Field::kCall ? r.Call.view() : f == Field::kReport ? r.Rs.view() : r.Prov.view());
  }
  int Column(Field f) {
    return f == Field::kCall ? kCallColumn : f == Field::kReport ? kRsColumn : kProvColumn;
  }
  // Screen text of the window columns [column, column + width).
  std::string Screen(int column, int width) { return headless::Text(column + 1, kScreenRow, width); }

  // Fills the slots from 1 and leaves n one past the last call. Four calls give n = 5, so QSO 5 is
  // both the next and the current one: the entry line stands on a new QSO behind the logged ones.
  void LogCalls(std::initializer_list<const char*> calls) {
    std::uint16_t n = 1;
    for (const char* c : calls) Slot(n++).Call = c;
    SetNextQso(n);
    SetCurQso(n);
  }

  // The whole screen blank, the log window current again.
  static void ClearScreen() {
    // The window has to cover all 80 by 25 cells with background 0 before the clear, because
    // ClearWindow works on the current window. Afterwards the window and colours of SetUp are put
    // back without clearing again, so the log window's area stays black too.
    SetTextWindow(1, 1, 80, 25);
    SetBackground(0);
    ClearWindow();
    SetTextWindow(2, 10, 60, 17);
    SetBackground(2);
    SetTextColour(15);
  }

  int row = 1;
};

TEST_F(Editors, TypingAndCursorKeysInTheCallField) {
  struct Row {
    const char* start;
    bool insert;
    std::vector<key::Code> keys;
    const char* text;
    // CursorPos counts from 1 and may stand one behind the text: after the six characters of
    // PA3ABC it is 7, which is window column 14 + 7 - 1 = 20.
    int pos;
    const char* why;
  };
  using K = std::vector<key::Code>;
  // The call editor starts behind the existing text, so rows that work inside it begin with Home.
  // Home, Right, Right reaches position 3, where 9 replaces the 3 in overwrite mode and pushes it
  // right in insert mode. The 14-letter call fills the field: X is refused until Backspace leaves
  // 13 letters, then lands on position 14 with the cursor at 15.
  const Row rows[] = {
      {"", false, K{'p', 'a', '3', 'a', 'b', 'c'}, "PA3ABC", 7, "letters upper-cased, cursor behind"},
      {"PA3ABC", false, K{key::kHome, key::kRight, key::kRight, '9'}, "PA9ABC", 4,
       "overwrite replaces the third"},
      {"PA3ABC", true, K{key::kHome, key::kRight, key::kRight, '9'}, "PA93ABC", 4, "insert pushes right"},
      {"PA", false, K{'-', '*', '.', 0x84, 'b'}, "PAB", 4, "other characters are ignored"},
      {"PA/", false, K{'2'}, "PA/2", 5, "slash and digits are call characters"},
      {"ABCDEFGHIJKLMN", false, K{key::kHome, 'X'}, "ABCDEFGHIJKLMN", 1, "a full call cannot be overwritten"},
      {"ABCDEFGHIJKLMN", true, K{key::kBackspace, 'X'}, "ABCDEFGHIJKLMX", 15, "after a removal it can"},
      {"PA3ABC", false, K{key::kHome, key::kRight, key::kBackspace}, "PA3AB", 6, "Backspace takes the last"},
      {"PA3ABC", false, K{key::kHome, key::kRight, key::kDel}, "P3ABC", 2, "Del takes the one at the cursor"},
      {"PA3ABC", false, K{key::kDel}, "PA3ABC", 7, "Del behind the end takes nothing"},
      {"", false, K{key::kBackspace}, "", 1, "Backspace on empty"},
      {"PA3ABC", false, K{key::kHome, key::kEnd}, "PA3ABC", 7, "End goes behind the text"},
      {"PA", false, K{key::kHome, key::kLeft}, "PA", 1, "Left stops at 1"},
      {"PA", false, K{key::kHome, key::kRight, key::kRight, key::kRight}, "PA", 3,
       "Right stops behind the text"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    CurrentRecord().Call = r.start;
    SetInsertMode(r.insert);
    std::vector<key::Code> keys = r.keys;
    for (key::Code k : keys) headless::PressKeys({k});
    EXPECT_EQ(exitcode::kEnter, Run(Field::kCall, {key::kEnter}));
    EXPECT_EQ(r.text, FieldText(Field::kCall));
    EXPECT_EQ(r.pos, CursorPos());
    EXPECT_EQ(kCallColumn + r.pos - 1, CursorX()) << "the screen cursor follows CursorPos";
    EXPECT_EQ(1, CursorY());
    std::string shown = r.text;
    // Padding to the full field width makes the comparison cover the cells behind the text as
    // well, so a character that Backspace or Del removed from the record but left on the screen is
    // noticed.
    shown.resize(14, ' ');
    EXPECT_EQ(shown, Screen(kCallColumn, 14));
  }
}

TEST_F(Editors, TypingAndCursorKeysInTheReportField) {
  struct Row {
    const char* start;
    bool insert;
    std::vector<key::Code> keys;
    const char* text;
    int pos;
    const char* why;
  };
  using K = std::vector<key::Code>;
  // Unlike the call editor, this one starts on position 2, so a single 7 turns 599 into 579. With
  // 7, 8, 1 the first two go to positions 2 and 3, the cursor moves to 4 and the 1 is dropped,
  // giving 578. Backspace takes the last character wherever the cursor is and goes behind the
  // rest, at 3 for 59.
  const Row rows[] = {
      {"599", false, K{'7'}, "579", 3, "starts on the middle digit"},
      {"599", true, K{'7'}, "579", 3, "insert: the digit pushed out is lost"},
      {"599", false, K{'7', '8', '1'}, "578", 4, "nothing is typed behind the third position"},
      {"", false, K{'5'}, "5", 3, "into an empty report: first character, cursor on the third column"},
      {"59 ", false, K{'A', '+'}, "59 ", 2, "letters are not report characters"},
      {"599", false, K{key::kEnd}, "599", 3, "End goes on the last digit"},
      {"", false, K{key::kEnd}, "", 1, "End on an empty report stays on the field"},
      {"599", false, K{key::kRight, key::kRight}, "599", 3, "Right stops on the third"},
      {"599", false, K{key::kBackspace}, "59", 3, "Backspace"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    CurrentRecord().Rs = r.start;
    SetInsertMode(r.insert);
    for (key::Code k : r.keys) headless::PressKeys({k});
    EXPECT_EQ(exitcode::kEnter, Run(Field::kReport, {key::kEnter}));
    EXPECT_EQ(r.text, FieldText(Field::kReport));
    EXPECT_EQ(r.pos, CursorPos());
    EXPECT_EQ(kRsColumn + r.pos - 1, CursorX());
  }
}

// The three runs share one loop state that is not reset between them, so the two cases that must
// leave the loop alone come before the one that pauses it.
TEST_F(Editors, ACharacterTypedIntoTheCallFieldPausesTheF1Loop) {
  SetCqLoop({true, false, 90, 0});
  Run(Field::kReport, {'7', key::kEnter});
  EXPECT_FALSE(CqLoop().CqLoopPaused) << "a report is typed while the loop may go on";
  Run(Field::kCall, {key::kLeft, key::kEnter});
  EXPECT_FALSE(CqLoop().CqLoopPaused) << "a cursor key types nothing";
  Run(Field::kCall, {'P', key::kEnter});
  EXPECT_TRUE(CqLoop().CqLoopPaused);
}

TEST_F(Editors, TheTxMarkStandsInThePanelWhileTheKeyerSends) {
  // Advances the keyer by one step while holding the timer guard, which is released when the
  // lambda returns. The test thus plays the part of the timer and decides how far the sending
  // gets.
  const auto step = [] {
    timer::Guard guard;
    SequencerStep();
  };
  // F4 in the call field starts a memory without ending the editor, so Enter has to follow to make
  // it return while the keyer is still sending.
  Run(Field::kCall, {key::F(4), key::kEnter});
  EXPECT_EQ(" TX ", headless::Text(2, 1, 4));
  EXPECT_EQ(0x0E, headless::Attr(2, 1));
  EXPECT_EQ("      ", headless::Text(56, 1, 6)) << "right of the title is the station network's link";
  step();
  // Takes away a wake-up that may already be pending, so that the one found after the loop must
  // have come from the steps in that loop.
  wakeup::Take();
  // The limit keeps a keyer that never finishes from hanging the test; the ASSERT below then stops
  // it, since the remaining checks only mean something once the sending has ended.
  for (int i = 0; i < 100000 && KeyerSending(); ++i) step();
  ASSERT_FALSE(KeyerSending());
  EXPECT_TRUE(wakeup::Take()) << "the keyer wakes the foreground when it stops";
  Run(Field::kCall, {key::kEnter});
  EXPECT_EQ("    ", headless::Text(2, 1, 4)) << "the mark goes when the keyer stops";
  EXPECT_EQ(0x4F, headless::Attr(2, 1)) << "the panel's own red again";
  // Text is put where the mark stood, and the log window is made current again before the editor
  // runs, since the editor's columns and row are relative to the current window.
  SetTextWindow(2, 1, 7, 1);
  WriteText("HELP");
  SetTextWindow(2, 10, 60, 17);
  Run(Field::kCall, {key::kEnter});
  EXPECT_EQ("HELP", headless::Text(2, 1, 4)) << "with nothing sent, what another drew there stays";
}

TEST_F(Editors, ReportHomeReentersTheField) {
  CurrentRecord().Rs = "599";
  // No Enter follows: Home itself must end the editor. If it did not, the script would run out and
  // Run would report that the editor did not return.
  EXPECT_EQ(exitcode::kRedisplay, Run(Field::kReport, {key::kHome}));
  EXPECT_EQ(1, CursorPos());
}

TEST_F(Editors, ProvinceTakesTwoLettersFromWhereTheCallerPutTheCursor) {
  // The province editor sets no starting position of its own, so the caller has to. From position
  // 1, n becomes N, the 5 is ignored, h becomes H, and x finds the field full with the cursor at
  // 3. In the second run Left goes from 3 to 2, where B takes the place of H.
  SetCursorPos(1);
  EXPECT_EQ(exitcode::kEnter, Run(Field::kProvince, {'n', '5', 'h', 'x', key::kEnter}));
  EXPECT_EQ("NH", FieldText(Field::kProvince));
  EXPECT_EQ(3, CursorPos());
  EXPECT_EQ("NH", Screen(kProvColumn, 2));
  CurrentRecord().Prov = "NH";
  SetCursorPos(3);
  EXPECT_EQ(exitcode::kEnter, Run(Field::kProvince, {key::kLeft, 'B', key::kEnter}));
  EXPECT_EQ("NB", FieldText(Field::kProvince));
}

TEST_F(Editors, PlusLogsWithF3OnlyWhenTheProvinceIsFilled) {
  SetCursorPos(1);
  // Alt-X follows to end an editor that took no notice of the plus. The result kQuit thus proves
  // that editing went on; a plus that logged the QSO would have returned kEnter first.
  EXPECT_EQ(exitcode::kQuit, Run(Field::kProvince, {'+', key::AltLetter('X')}));
  EXPECT_FALSE(EntryFlags().send_f3) << "+ in an empty field does nothing";
  CurrentRecord().Prov = "NH";
  SetCursorPos(3);
  EXPECT_EQ(exitcode::kEnter, Run(Field::kProvince, {'+'}));
  EXPECT_TRUE(EntryFlags().send_f3);
  CurrentRecord().Call = "PA3ABC";
  EXPECT_EQ(exitcode::kQuit, Run(Field::kCall, {'+', key::AltLetter('X')}));
  EXPECT_EQ("PA3ABC", FieldText(Field::kCall));
}

TEST_F(Editors, ProvinceCodeShowsWhatIsNeeded) {
  SetCursorPos(1);
  Run(Field::kProvince, {'N', key::kEnter});
  EXPECT_EQ(std::string::npos, headless::Row(19).find("NH")) << "N alone is no province";
  // The first run left N in the record, so it is emptied and the cursor put back to 1 before the
  // full code is typed.
  CurrentRecord().Prov.clear();
  SetCursorPos(1);
  Run(Field::kProvince, {'N', 'H', key::kEnter});
  EXPECT_NE(std::string::npos, headless::Row(19).find("\"NH\"")) << "the dupe window's top row";
}

// Every kind of key in each editor: the action of the key table and the exit
// code it sets when it takes place.
TEST_F(Editors, EachKeyGivesItsActionAndExitCode) {
  // These rows ask the key table directly and run no editor. The same key can differ by field: Ins
  // checks for a dupe in the call field but is a plain memory key in the report field, and Ctrl-D
  // acts only in the call field. An action with kEditing as its code leaves the editor running.
  struct Row {
    EditorField field;
    key::Code key;
    std::string_view action;  // "" for none
    // This is the table's code, not always what the editor returns: F2 has 4 in the call field
    // too, yet the call editor goes on after it, and a move such as Up on QSO 1 does not take
    // place and so sets none.
    std::uint8_t code;
  };
  const std::uint8_t kNone = exitcode::kEditing;
  const EditorField C = EditorField::kCall, R = EditorField::kReport, P = EditorField::kProvince;
  const Row rows[] = {
      {C, key::kEnter, "Code", 0},
      {C, key::kTab, "Code", 1},
      {C, ' ', "Code", 2},
      {R, key::kEnter, "Code", 0},
      {R, key::kTab, "Code", 1},
      {R, ' ', "Code", 2},
      {P, key::kEnter, "Code", 0},
      {P, key::kTab, "Code", 1},
      {P, ' ', "Code", 2},
      {C, '+', "", kNone},
      {P, '+', "Plus", 0},
      {C, key::kEsc, "Esc", kNone},
      {R, key::kEsc, "Esc", kNone},
      {P, key::kEsc, "Esc", kNone},
      {C, key::Ctrl('D'), "SaveStartSetup", kNone},
      {C, key::Ctrl('L'), "LoadSetupMenu", kNone},
      {C, key::Ctrl('N'), "SaveNotebook", kNone},
      {C, key::Ctrl('S'), "SaveOperatorSetup", kNone},
      {R, key::Ctrl('D'), "", kNone},
      {P, key::Ctrl('S'), "", kNone},
      {C, key::F(2), "Memory", 4},
      {R, key::F(2), "Memory", 4},
      {P, key::F(12), "Memory", 4},
      {C, key::kIns, "InsCheckDupe", 4},
      {R, key::kIns, "Memory", 4},
      {C, key::ShiftF(3), "EditMemory", 3},
      {C, key::ShiftF(11), "EditMemory", 3},
      {R, key::ShiftF(3), "", kNone},
      {C, key::CtrlF(1), "AdjustKeying", kNone},
      {R, key::CtrlF(4), "AdjustKeying", 5},
      {P, key::kCtrlPgUp, "AdjustKeying", 5},
      {C, key::kCtrlRight, "AdjustKeying", kNone},
      {C, key::AltF(1), "ChangeBand", 8},
      {R, key::AltF(1), "", kNone},
      {C, key::AltF(3), "ChangeMode", 8},
      {C, key::AltLetter('W'), "Wipe", 9},
      {P, key::AltF(8), "Wipe", 9},
      {C, key::AltLetter('I'), "ToggleInsert", kNone},
      {C, key::AltLetter('K'), "KeyboardCw", 5},
      {R, key::AltLetter('K'), "KeyboardCw", 5},
      {P, key::AltLetter('K'), "KeyboardCw", 5},
      {C, key::AltLetter('X'), "Code", 254},
      {R, key::AltLetter('X'), "Code", 254},
      {C, key::AltLetter('E'), "JumpToLast", 3},
      {C, key::AltLetter('B'), "JumpToFirst", 3},
      {C, key::AltDigit('1'), "JumpToQso", 3},
      {C, key::AltLetter('T'), "ConfirmClock", 3},
      {C, key::AltLetter('P'), "Code", 6},
      {R, key::AltLetter('P'), "", kNone},
      {C, key::AltLetter('S'), "SearchLog", 3},
      {C, key::AltLetter('D'), "SearchDatabase", kNone},
      {C, key::AltLetter('F'), "EditQsoTime", 3},
      {C, key::AltLetter('H'), "Help", 3},
      {R, key::AltLetter('H'), "", kNone},
      {C, key::AltLetter('N'), "Notebook", 3},
      {C, key::AltLetter('M'), "ScreenSaver", kNone},
      {C, key::kHome, "Home", kNone},
      {R, key::kHome, "Home", 3},
      {P, key::kHome, "", kNone},
      {R, key::kEnd, "EndOnLast", kNone},
      {P, key::kEnd, "", kNone},
      {C, key::kUp, "StepBack", 3},
      {C, key::kPgUp, "PageBack", 8},
      {R, key::kPgUp, "PageBack", 3},
      {P, key::kCtrlEnd, "ScrollToLast", 3},
      {C, 'A', "", kNone},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("field " + std::to_string(static_cast<int>(r.field)) + " key " + KeyName(r.key));
    const testing_only::EditorKey got = EditorKeyFor(r.field, r.key);
    EXPECT_EQ(r.action, got.action);
    EXPECT_EQ(r.code, got.code);
  }
}

// The keys reach the keyer: what they change there, and the code they end with.
TEST_F(Editors, MemoryAndKeyerKeysReachTheKeyer) {
  // The buffer shows this text with a space added behind it. The runs build on each other: the
  // sending started here is what Esc aborts in the next one.
  CwMemory(2) = "5NN NH";
  EXPECT_EQ(exitcode::kMemoryKey, Run(Field::kReport, {key::F(2)}));
  EXPECT_EQ("5NN NH ", CwBufferText());
  EXPECT_EQ(exitcode::kQuit, Run(Field::kCall, {key::kEsc, key::AltLetter('X')}));
  EXPECT_EQ(" ", CwBufferText()) << "Esc aborts the sending";
  EXPECT_EQ(exitcode::kQuit, Run(Field::kCall, {key::F(2), key::AltLetter('X')}))
      << "the call field goes on editing after a memory key";
  EXPECT_EQ(exitcode::kKeyerControl, Run(Field::kProvince, {key::kCtrlLeft}));
  EXPECT_EQ(20, CwSpeed());
}

TEST_F(Editors, LogMovementOnlyWhereThereIsAQsoToGoTo) {
  struct Row {
    Field field;
    key::Code key;
    // The QSO being edited and the next free number. When they are equal the entry line is on a
    // new QSO; a smaller cur means a logged one is being re-edited.
    std::uint16_t cur, next;
    std::uint8_t code;
    std::uint16_t cur_after;
  };
  const Field C = Field::kCall, R = Field::kReport, P = Field::kProvince;
  // Alt-X is queued behind the tested key in each row. If the move takes place the editor ends
  // with its own code and Run discards the Alt-X; if not, the Alt-X is read and kQuit comes back.
  const std::uint8_t kGoesOn = exitcode::kQuit;
  // Up and Down move by one, the page keys by eight: 9 goes to 1 and 1 goes to 9. Up on QSO 1, and
  // Down or PgDn on the new QSO, have nowhere to go and leave CurQso alone. Alt-F likewise finds
  // no logged QSO to work on at 10 of 10.
  const Row rows[] = {
      {C, key::kUp, 5, 10, 3, 4},
      {C, key::kUp, 1, 10, kGoesOn, 1},
      {R, key::kDown, 5, 10, 3, 6},
      {P, key::kDown, 10, 10, kGoesOn, 10},
      {C, key::kPgUp, 9, 10, 8, 1},
      {R, key::kPgUp, 9, 10, 3, 1},
      {C, key::kPgDn, 1, 10, 8, 9},
      {P, key::kPgDn, 1, 10, 3, 9},
      {C, key::kPgDn, 10, 10, kGoesOn, 10},
      {P, key::kCtrlHome, 1, 10, kGoesOn, 1},
      {C, key::AltLetter('F'), 10, 10, kGoesOn, 10},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(Name(r.field)) + " key " + KeyName(r.key) + " at " + std::to_string(r.cur));
    SetNextQso(r.next);
    SetCurQso(r.cur);
    SetEntryRow(1);
    EXPECT_EQ(r.code, Run(r.field, {r.key, key::AltLetter('X')}));
    EXPECT_EQ(r.cur_after, CurQso());
  }
}

TEST_F(Editors, InsInTheCallFieldChecksTheDupeFirstAndPutsTheCursorBack) {
  // Slot 1 gets the same call, band and mode as the entry line, which is what makes the new QSO a
  // duplicate. Band and mode are stored at three characters, with a trailing space where the code
  // is shorter.
  QsoRecord& logged = Slot(1);
  logged.Call = "PA3ABC";
  logged.Band = "20 ";
  logged.Mode = "CW ";
  SetNextQso(2);
  SetCurQso(2);
  QsoRecord& r = CurrentRecord();
  r.Call = "PA3ABC";
  r.Band = "20 ";
  r.Mode = "CW ";
  EXPECT_EQ(exitcode::kEnter, Run(Field::kCall, {key::kIns, key::kEnter}));
  EXPECT_TRUE(EntryFlags().duplicate);
  EXPECT_EQ(std::string(CwMemory(9).view()), CwBufferText())
      << "the reply memory is chosen with this call's dupe result";
  // Six characters from window column 14 put the cursor on column 20, right behind the call,
  // although the check has drawn elsewhere on the screen in between.
  EXPECT_EQ(kCallColumn + 6, CursorX());
  EXPECT_EQ(1, CursorY());
}

TEST_F(Editors, ADuplicateIsNamedInTheLowerAreaUntilTheCallChanges) {
  QsoRecord& logged = Slot(1);
  logged.Call = "PA3ABC";
  logged.Band = "20 ";
  logged.Mode = "CW ";
  SetNextQso(2);
  SetCurQso(2);
  QsoRecord& r = CurrentRecord();
  // One letter short of the logged call. Being the beginning of a logged call is not enough for a
  // dupe, so Ins leaves no mark; the next run types the missing C and gets it, and the X after
  // that makes the call different again.
  r.Call = "PA3AB";
  r.Band = "20 ";
  r.Mode = "CW ";
  Run(Field::kCall, {key::kIns, key::kEnter});
  EXPECT_NE(" DUPE ", headless::Text(2, 19, 6)) << "no duplicate, no mark";
  Run(Field::kCall, {'C', key::kIns, key::kEnter});
  EXPECT_EQ(" DUPE ", headless::Text(2, 19, 6));
  EXPECT_EQ(0x4F, headless::Attr(2, 19)) << "white on red in the blue window";
  Run(Field::kCall, {'X', key::kEnter});
  EXPECT_EQ(std::string(6, ' '), headless::Text(2, 19, 6)) << "the changed call takes the mark away";
}

TEST_F(Editors, CallEditorClearsTheDuplicateFlagAndCorrectionsAfterInsAreMarked) {
  // The flag is set by hand as if left over from an earlier call. The log holds no QSO, so the
  // check made by Ins cannot set it again once the editor has cleared it.
  EntryFlags().duplicate = true;
  CurrentRecord().Call = "PA3ABC";
  Run(Field::kCall, {key::kIns, key::kDel, key::kEnter});
  EXPECT_FALSE(EntryFlags().duplicate);
  EXPECT_TRUE(EntryFlags().ins_sent);
  EXPECT_FALSE(EntryFlags().call_corrected) << "Del is no correction";
  struct Row {
    key::Code key;
    bool corrected;
  };
  for (const Row& k : {Row{'D', true}, Row{key::kBackspace, true}, Row{key::kLeft, false}}) {
    SCOPED_TRACE(KeyName(k.key));
    // Set by hand to stand for an Ins already sent, and the correction mark cleared, so that each
    // key is judged alone. Typing D and taking it away with Backspace both change the call; Left
    // only moves the cursor.
    EntryFlags().ins_sent = true;
    EntryFlags().call_corrected = false;
    Run(Field::kCall, {k.key, key::kEnter});
    EXPECT_EQ(k.corrected, EntryFlags().call_corrected);
  }
}

TEST_F(Editors, AltITogglesInsertModeAndTheCursorShape) {
  CurrentRecord().Call = "PA";
  Run(Field::kCall, {key::AltLetter('I'), key::kEnter});
  EXPECT_TRUE(InsertMode());
  EXPECT_EQ(kInsertCursor, CurrentCursorShape());
  EXPECT_TRUE(CursorVisible());
  // Insert mode is shared by the fields: switched on in the call field, it is still on when the
  // report editor starts, and the same key there switches it off.
  Run(Field::kReport, {key::AltLetter('I'), key::kEnter});
  EXPECT_FALSE(InsertMode());
  EXPECT_EQ(kOverwriteCursor, CurrentCursorShape());
  SetCursorShape(kHiddenCursor);
  EXPECT_FALSE(CursorVisible());
}

TEST_F(Editors, EnteringAFieldShowsItAndClearsWhatWasThere) {
  PlaceCursor(kCallColumn, 1);
  // Fourteen characters fill the whole field, so a PA3 written without blanking the other eleven
  // cells would show up in the comparison.
  WriteText("OLDCALLGARBAGE");
  CurrentRecord().Call = "PA3";
  Run(Field::kCall, {key::kEnter});
  EXPECT_EQ("PA3           ", Screen(kCallColumn, 14));
  PlaceCursor(kRsColumn, 1);
  WriteText("999");
  CurrentRecord().Rs = "";
  Run(Field::kReport, {key::kEnter});
  EXPECT_EQ("   ", Screen(kRsColumn, 3));
  EXPECT_EQ(2, CursorPos()) << "an empty report still starts at position 2";
  // An exception to the rule that the screen column is the field column + CursorPos - 1: position
  // 2 would give 34, but with no text the cursor waits on 33.
  EXPECT_EQ(kRsColumn, CursorX()) << "with the screen cursor on its first column";
}

TEST_F(Editors, WipeEntryLineResetsTheNewQso) {
  struct Row {
    bool fix_prefix;
    Field field;
    key::Code key;
    const char* call;
  };
  const Row rows[] = {{false, Field::kCall, key::AltLetter('W'), ""},
                      {true, Field::kCall, key::AltF(8), "PA"},
                      {false, Field::kProvince, key::AltLetter('W'), ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(Name(r.field)) + (r.fix_prefix ? " with FIXPA" : ""));
    SetFixPrefix(r.fix_prefix);
    // Mode 2 has 599 as its default report, so the wiped line must show 599 in both reports in
    // place of the 579 and 559 set below.
    SetModeIndex(2);
    QsoRecord& q = CurrentRecord();
    q.Call = "PA3ABC";
    q.Date = "060626";
    q.Utc = "1200";
    q.Prov = "NH";
    q.Mult = "NH";
    q.Rs = "579";
    q.Rr = "559";
    q.Points = 1;
    // The editor draws only its own field, so the province and the points are written to the
    // screen by hand; otherwise there would be nothing there for the wipe to remove.
    PlaceCursor(kProvColumn, 1);
    WriteText("NH");
    PlaceCursor(52, 1);
    WriteText("1");
    SetCursorPos(3);
    EXPECT_EQ(exitcode::kLineWiped, Run(r.field, {r.key}));
    EXPECT_EQ(r.call, q.Call.view());
    EXPECT_TRUE(q.Date.empty() && q.Utc.empty() && q.Prov.empty() && q.Mult.empty());
    EXPECT_EQ(0, q.Points);
    EXPECT_EQ("599", q.Rs.view());
    EXPECT_EQ("599", q.Rr.view());
    EXPECT_EQ("    ", Screen(kProvColumn, 4));
    EXPECT_EQ("0", Screen(52, 1));
  }
}

TEST_F(Editors, WipeDoesNothingOnALoggedQso) {
  SetNextQso(10);
  // QSO 3 with 10 as the next number is a logged one. Alt-W must then leave both the record and
  // the editor alone, so it is Alt-X that ends the run.
  SetCurQso(3);
  CurrentRecord().Call = "PA3ABC";
  EXPECT_EQ(exitcode::kQuit, Run(Field::kCall, {key::AltLetter('W'), key::AltLetter('X')}));
  EXPECT_EQ("PA3ABC", CurrentRecord().Call.view());
}

TEST_F(Editors, BandKeysStepAndWrap) {
  struct Row {
    bool logged;
    int band;  // BandIndex, or the logged record's band
    key::Code key;
    int result;
  };
  // Bands run from 1 to 6 and wrap: Alt-F1 takes 6 to 1, Alt-F2 takes 1 to 6. For a logged QSO the
  // step starts from the band in its record, not from BandIndex; a record with band 0 steps up to
  // 1.
  const Row rows[] = {{false, 6, key::AltF(1), 1}, {false, 1, key::AltF(2), 6}, {false, 4, key::AltF(1), 5},
                      {true, 6, key::AltF(1), 1},  {true, 3, key::AltF(2), 2},  {true, 0, key::AltF(1), 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.logged ? "logged " : "new ") + std::to_string(r.band) + " key " +
                 KeyName(r.key));
    // Statistics drawn for a new QSO in an earlier row would still stand on the screen and spoil
    // the check that a logged QSO draws none.
    ClearScreen();
    SetNextQso(r.logged ? 5 : 3);
    SetCurQso(3);
    SetBandIndex(r.logged ? 4 : r.band);
    CurrentRecord().Band = r.logged ? BandCode(r.band) : "";
    EXPECT_EQ(exitcode::kPageBandMode, Run(Field::kCall, {r.key}));
    if (r.logged) {
      EXPECT_EQ(BandCode(r.result), CurrentRecord().Band.view());
      EXPECT_EQ(4, BandIndex()) << "the band in use stays";
      EXPECT_EQ(std::string(19, ' '), headless::Text(62, 2, 19)) << "no statistics drawn";
    } else {
      EXPECT_EQ(r.result, BandIndex());
      // Band n has its line on screen row 6 + n, so band 1 is looked for on row 7 and band 5 on
      // row 11.
      EXPECT_EQ(0x6F, headless::Attr(63, 6 + r.result)) << "the statistics mark the new band";
    }
  }
}

TEST_F(Editors, ModeKeysSetTheModeAndDefaultReports) {
  struct Row {
    bool logged;
    key::Code key;
    int mode;
    const char* rst;
  };
  const Row rows[] = {{false, key::AltF(4), 2, "599"},
                      {false, key::AltF(3), 1, "59 "},
                      {true, key::AltF(4), 2, "599"},
                      {true, key::AltF(3), 1, "59 "}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.logged ? "logged " : "new ") + KeyName(r.key));
    SetNextQso(r.logged ? 5 : 3);
    SetCurQso(3);
    // Starts from the other mode, so a key that changed nothing would be noticed. For a logged
    // QSO, Alt-F4 starts from index 1, writes mode 2 into the record and must leave the index at
    // 1.
    SetModeIndex(r.mode == 1 ? 2 : 1);
    const int before = ModeIndex();
    QsoRecord& q = CurrentRecord();
    q.Mode = "";
    q.Rs = "111";
    q.Rr = "222";
    EXPECT_EQ(exitcode::kPageBandMode, Run(Field::kCall, {r.key}));
    EXPECT_EQ(r.rst, q.Rs.view());
    EXPECT_EQ(r.rst, q.Rr.view());
    if (r.logged) {
      EXPECT_EQ(ModeCode(r.mode), q.Mode.view());
      EXPECT_EQ(before, ModeIndex());
    } else {
      EXPECT_EQ(r.mode, ModeIndex());
    }
  }
}

TEST_F(Editors, ScreenSaverStopsTheContestTimeAndRestoresTheColours) {
  CurrentRecord().Call = "PA";
  headless::PressKeys({key::AltLetter('M')});
  headless::PressKeyAfterMs(2000, 'x');  // ends the saver
  headless::PressKeyAfterMs(2000, key::kEnter);
  // The list is empty because the script is already queued: Alt-M starts the saver, x ends it
  // after a delay, and the later Enter ends the editor.
  Run(Field::kCall, {});
  EXPECT_TRUE(ContestTimeRunning());
  EXPECT_EQ("PA", Screen(kCallColumn, 2)) << "the screen comes back";
  EXPECT_EQ(0x2F, TextAttribute());
}

TEST_F(Editors, HelpGivesTheGreenBackgroundBack) {
  EXPECT_EQ(exitcode::kRedisplay,
            Run(Field::kCall, {key::AltLetter('H'), key::kEsc}));  // Esc leaves the pages
  EXPECT_EQ(0x2F, TextAttribute());
}

TEST_F(Editors, MatchingCallsAreListedWhileTheCallIsTyped) {
  // After P and A the two calls beginning with PA are listed in log order, PA3ABC on row 19 and
  // PA0AA on row 20; DL1XX and PB2B leave no gaps.
  LogCalls({"PA3ABC", "DL1XX", "PA0AA", "PB2B"});
  Run(Field::kCall, {'P', 'A', key::kEnter});
  // Lower area: screen columns 1..61, rows 19..25, calls from window column 3.
  EXPECT_EQ("PA3ABC", headless::Text(3, 19, 6));
  EXPECT_EQ("PA0AA ", headless::Text(3, 20, 6));
  EXPECT_EQ("      ", headless::Text(3, 21, 6)) << "PB2B does not begin with PA";
  EXPECT_EQ(0x1F, headless::Attr(3, 19));
  EXPECT_EQ(0x2F, TextAttribute()) << "the log window is current again";
  EXPECT_EQ(2, WindowLeft());
  EXPECT_EQ(kCallColumn + 2, CursorX());
}

TEST_F(Editors, MatchingCallsFillFourColumnsOfSevenAndSkipTheEntryLine) {
  std::vector<std::string> calls;
  // Gives PA10 to PA44 in slots 1 to 35. Without PA11, which is being edited, 34 calls match, more
  // than the 28 places of four columns of seven.
  for (int i = 0; i < 35; ++i) calls.push_back("PA" + std::to_string(10 + i));
  for (std::size_t i = 0; i < calls.size(); ++i) Slot(static_cast<std::uint16_t>(i + 1)).Call = calls[i];
  SetNextQso(36);
  SetCurQso(2);  // re-editing PA11: it is not listed
  ShowMatchingCalls("PA");
  EXPECT_EQ("PA10", headless::Text(3, 19, 4));
  // PA10 and PA12 to PA17 fill the first column, so PA18 is the eighth and opens the second at
  // screen column 3 + 14 = 17. The 28th is PA38, at column 3 + 3 * 14 = 45 on the bottom row; a
  // fifth column would begin at 59.
  EXPECT_EQ("PA12", headless::Text(3, 20, 4));
  EXPECT_EQ("PA18", headless::Text(17, 19, 4)) << "second column 14 further";
  EXPECT_EQ("PA38", headless::Text(45, 25, 4)) << "the 28th call ends the fourth column";
  EXPECT_EQ(' ', headless::Char(59, 19)) << "no fifth column";
  ShowMatchingCalls("");
  EXPECT_EQ("    ", headless::Text(3, 19, 4)) << "an empty text matches nothing";
}

TEST_F(Editors, NoMatchingCallsBeforeTheFirstQso) {
  Run(Field::kCall, {'P', key::kEnter});
  // SetUp paints only the log window, rows 10 to 17, so row 19 still has the attribute of the
  // fresh screen unless the editor draws a list there.
  EXPECT_EQ(0x07, headless::Attr(3, 19)) << "the lower area is not touched";
}

}  // namespace
