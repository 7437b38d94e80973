// The small dialogs on the headless machine: the short field editor, the
// clock and QSO time dialogs, search, jump and quit.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "logger/app/startup.h"
#include "logger/commands/clockdialog.h"
#include "logger/commands/quit.h"
#include "logger/commands/search.h"
#include "logger/commands/shortfield.h"
#include "logger/keyer/keyer.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "logger/rules/scoring.h"
#include "platform/console.h"
#include "platform/dosclock.h"
#include "platform/headless.h"
#include "tests/logger/contestdir.h"
#include "tests/logger/entryqso.h"
#include "toolkit/window.h"

namespace {

// Keys are queued before the dialog starts inside headless::Run. With enough keys the run ends as
// returned; without, it stops at the wait for a key and the dialog can be read from the screen.
class Dialogs : public testdir::InContest {
 protected:
  Dialogs() : InContest(40) {}
  // A log of n QSOs logged through the entry line's own steps (PA1AB, PA2AB, ...,
  // CW on 20 m at 12:00), the entry line on the new one at row 8 (or n + 1 when fewer).
  static void LogQsos(int n) {
    // Log, tallies and entry row are set back together, so the helper can be called several times
    // in one test. With 3 QSOs the entry line ends on row 4; from 7 QSOs on it stays on row 8.
    AllocateLog();  // an empty log first
    ZeroTallies();
    SetEntryRow(1);
    for (int k = 1; k <= n; ++k) {
      const std::string call = "PA" + std::to_string(k) + "AB";
      entryqso::LogQso({.call = call, .mode = entryqso::kCw});
    }
  }
  static int Hour() {
    int h, m, s, cs;
    GetTime(h, m, s, cs);
    // Hour and minute form one number, as in 9:30 giving 930, which the tables can compare
    // directly.
    return h * 100 + m;
  }
  static std::string Date() {
    int y, m, d, w;
    GetDate(y, m, d, w);
    // Month and day carry no leading zero, so 6 June 2026 reads 2026-6-6.
    return std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d);
  }
};

TEST_F(Dialogs, ShortFieldKeysAndExitCodes) {
  struct Row {
    std::string start;
    std::vector<key::Code> keys;
    std::string result;
    std::uint8_t code;
    const char* why;
  };
  // The field is 5 wide and the cursor starts on the first character. In the fourth row Left has
  // nowhere to go, Backspace removes C and Z is added behind AB. In the sixth, - and * are
  // dropped, then the blank and / replace A and B.
  const Row rows[] = {
      {"", {'p', 'a', '1', key::kEnter}, "PA1", shortfield::kEnter, "letters upper-cased"},
      {"ABC", {'X', key::kTab}, "XBC", shortfield::kTab, "typing overwrites"},
      {"ABC", {key::kRight, key::kDel, key::kUp}, "AC", shortfield::kUp, "Del at the cursor"},
      {"ABC",
       {key::kLeft, key::kBackspace, 'Z', key::kDown},
       "ABZ",
       shortfield::kDown,
       "Backspace takes the last character and moves behind the text"},
      {"ABCDE", {'Q', key::kEsc}, "ABCDE", shortfield::kEsc, "a full field takes no more"},
      {"AB", {'-', '*', ' ', '/', key::kEnter}, " /", shortfield::kEnter, "only blank, /, digits, letters"},
      {"",
       {key::kRight, key::kRight, 'X', key::kEnter},
       "  X",
       shortfield::kEnter,
       "a gap before the cursor"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // Restarting the machine drops keys and screen contents of the row before, so a failing row
    // does not disturb the next.
    headless::Start();
    SetFieldEdited(false);
    for (key::Code k : r.keys) headless::PressKeys({k});
    std::string text = r.start;
    std::uint8_t code = 255;
    headless::Run([&] { code = EditShortField(3, 2, 5, text); });
    EXPECT_EQ(r.result, text);
    EXPECT_EQ(r.code, code);
  }
}

// Moving and leaving do not count as editing; only a character taken into the field sets the flag.
// The text carries over between the runs, so the 3 typed over the 1 makes 32.
TEST_F(Dialogs, ShortFieldSetsFieldEditedOnlyWhenTyped) {
  headless::PressKeys({key::kLeft, key::kEnter});
  std::string text = "12";
  SetFieldEdited(false);
  headless::Run([&] { EditShortField(1, 1, 5, text); });
  EXPECT_FALSE(FieldEdited());
  headless::PressKeys({'3', key::kEnter});
  headless::Run([&] { EditShortField(1, 1, 5, text); });
  EXPECT_TRUE(FieldEdited());
  EXPECT_EQ("32", text);
}

TEST_F(Dialogs, ConfirmClockMovesTheProgramClockAndRefusesImpossibleValues) {
  struct Row {
    std::string keys;
    int hhmm;
    std::string date;
    const char* why;
    const char* note = "";  // what the note line says of a refused value
  };
  // The first field is the time, the second the date as DDMMYY. A time refused at Enter does not
  // stop the dialog: 2500 is reported, then Tab leaves the date field. Esc in the time field ends
  // the dialog at once, so a single key is enough there.
  const Row rows[] = {
      {"\r\r", 1200, "2026-6-6", "two Enters keep time and date"},
      {"0930\r\r", 930, "2026-6-6", "typed time set"},
      {"2500\r\t", 1200, "2026-6-6", "hour 25 refused", " TIME 2500 REFUSED: HHMM, 0000-2359"},
      {"\x1b", 1200, "2026-6-6", "Esc in the time field"},
      {"\r311250\r", 1200, "2050-12-31", "year 50 is 2050"},
      {"\r010151\r", 1200, "2026-6-6", "year 51 is 1951, which the clock refuses",
       " DATE 010151 REFUSED: DDMMYY"},
      {"\r311326\r", 1200, "2026-6-6", "month 13 refused", " DATE 311326 REFUSED: DDMMYY"},
      {"\r0101AB\r", 1200, "2026-6-6", "no number", " DATE 0101AB REFUSED: DDMMYY"},
      {"0815\t010227\r", 1200, "2027-2-1", "only Enter sets the time; Tab goes on to the date"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // The clock a row sets would remain for the next one; the restart brings back 12:00 on 6 June
    // 2026, which the rows take for granted.
    headless::Start();
    headless::Type(r.keys);
    EXPECT_EQ("returned", headless::Run([] { ConfirmClock(); }).message);
    EXPECT_EQ(r.hhmm, Hour());
    EXPECT_EQ(r.date, Date());
    const std::string note = r.note;
    if (note.empty()) {
      // Rows without a note demand that no refusal appears, so a value wrongly turned down is
      // caught even where the clock happens to look right.
      EXPECT_EQ(std::string::npos, headless::Row(19).find("REFUSED"));
    } else {
      EXPECT_EQ(note, headless::Text(14, 19, static_cast<int>(note.size())));
    }
  }
}

// The refused comma leaves the text alone, and the field goes on until Enter. The note names the
// character and the ones allowed.
TEST_F(Dialogs, AShortFieldNamesACharacterItDoesNotTake) {
  headless::Type(",\r");
  std::string text = "DORP";
  EXPECT_EQ("returned", headless::Run([&] { EditShortField(5, 3, 20, text); }).message);
  EXPECT_EQ("DORP", text);
  EXPECT_EQ(" \",\" REFUSED: A-Z 0-9 / BLANK ONLY", headless::Text(14, 19, 34));
  // Showing the note makes another window current; unless it is switched back, the field would go
  // on drawing inside the note.
  EXPECT_EQ(1, WindowLeft()) << "the dialog's window is current again";
}

TEST_F(Dialogs, ConfirmClockShowsTimeAndDateInItsBox) {
  // No key is queued, so the run stops at the dialog's first wait and the box is still on the
  // screen for the checks below.
  const platform::ProgramEnded ended = headless::Run([] { ConfirmClock(); });
  EXPECT_EQ(headless::kScriptEnded, ended.code);
  EXPECT_EQ(" GMT OK? ", headless::Text(64, 3, 9));
  EXPECT_EQ("TIME : 1200", headless::Text(61, 4, 11));
  EXPECT_EQ("DATE : 060626", headless::Text(61, 5, 13));
}

TEST_F(Dialogs, EditQsoTimeChangesTheLoggedQsoOnly) {
  LogQsos(5);
  // No key is queued here: the dialog must return before it opens a window or waits, and the depth
  // of 0 shows that no window was left behind.
  headless::Run([] { EditQsoTime(); });
  EXPECT_EQ(0, PopupDepth());
  EXPECT_TRUE(Slot(6).Utc.empty()) << "a new QSO on the entry line: nothing happens";
  // Going back to a logged QSO is what makes the dialog open. The time comes first and then the
  // date, and both are stored in that QSO.
  SetCurQso(3);
  headless::Type("0930\r070626\r");
  headless::Run([] { EditQsoTime(); });
  EXPECT_EQ("0930", Slot(3).Utc.view());
  EXPECT_EQ("070626", Slot(3).Date.view());
  // Esc drops the 1111 already typed, so the time from the earlier run stays.
  headless::Type("1111\x1b");
  headless::Run([] { EditQsoTime(); });
  EXPECT_EQ("0930", Slot(3).Utc.view()) << "Esc in the time field keeps it";
}

// The search starts one QSO before the current one and goes down. Without a match it ends at QSO
// 1, so a miss and a hit on QSO 1 give the same result. The last row shows this: QSO 4 is skipped,
// QSOs 3 to 1 do not match, and the answer is 1.
TEST_F(Dialogs, SearchGoesBackwardsToTheMatchOrToQsoOne) {
  struct Row {
    int from;
    std::string text;
    int found;
    const char* why;
  };
  const Row rows[] = {
      {11, "pa3a\r", 3, "call contains the text, small letters typed"},
      {11, "7\r", 7, "QSO number, or a call with 7: QSO 7 comes first"},
      {5, "PA1A\r", 1, "only QSO 1 has it"},
      {11, "\r", 1, "empty text"},
      {11, "NONE\r", 1, "nothing matches"},
      {4, "PA4A\r", 1, "the QSO on the entry line is not searched"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    LogQsos(10);
    SetCurQso(static_cast<std::uint16_t>(r.from));
    headless::Type(r.text);
    headless::Run([] { SearchLog(); });
    EXPECT_EQ(r.found, CurQso());
  }
}

TEST_F(Dialogs, SearchScrollsWhenItPassesTheTopRow) {
  // With QSO 11 on row 8, the top row holds QSO 4, so QSO 2 lies above the window. The window is
  // redrawn with the match on top: QSOs 2 to 9 on screen rows 10 to 17.
  LogQsos(10);  // entry line: QSO 11 on row 8
  headless::Type("PA2AB\r");
  headless::Run([] { SearchLog(); });
  EXPECT_EQ(2, CurQso());
  EXPECT_EQ(1, EntryRow());
  EXPECT_EQ("   2", headless::Text(5, 10, 4)) << headless::Dump();
  EXPECT_EQ("   9", headless::Text(5, 17, 4));
  EXPECT_EQ(10, WindowTop()) << "the log window is current again";
}

// A jump puts its target on row 1, whatever row the entry line was on. Valid targets run from 1 to
// the last logged QSO; other input leaves both the QSO and the row unchanged.
TEST_F(Dialogs, JumpMovesToANumberedQsoOnTheFirstRow) {
  struct Row {
    int logged;
    std::string text;
    int cur;
    const char* why;
  };
  const Row rows[] = {
      {10, "7\r", 7, "a logged QSO"},
      {10, " 10 \r", 10, "blanks around the number"},
      {10, "11\r", 11, "the new line is no target"},
      {10, "0\r", 11, "below 1"},
      {10, "5x\r", 11, "no whole number"},
      {10, "\r", 11, "empty"},
      {0, "1\r", 1, "empty log: every number ignored"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    LogQsos(r.logged);
    const int row_before = EntryRow();
    headless::Type(r.text);
    headless::Run([] { JumpToQso(); });
    EXPECT_EQ(r.cur, CurQso());
    // A current QSO of logged + 1 means the input was ignored, so the row must be the old one; any
    // other value means a jump, so it must be 1. In the empty log this makes the typed 1 an
    // ignored number.
    EXPECT_EQ(r.cur == r.logged + 1 ? row_before : 1, EntryRow());
  }
  LogQsos(10);
  headless::Type("4\r");
  headless::Run([] { JumpToQso(); });
  EXPECT_EQ("   4", headless::Text(5, 10, 4));
  EXPECT_EQ(14, CursorX());
  EXPECT_EQ(1, CursorY());
}

TEST_F(Dialogs, QuitAnsweredNoReturnsWithTheCallFieldBlankAndSavesNothing) {
  // N is not the only way out: Esc and the Down key also count as no.
  for (key::Code answer : {key::Code{'n'}, key::kEsc, key::kDown}) {
    SCOPED_TRACE(answer);
    LogQsos(3);
    std::filesystem::remove("TEST.LOG");  // their records: a save would write it again
    // The call field of the entry line, on row 4 after three QSOs. Window cell (14, 4) is screen
    // cell (15, 13), where the 14 blanks are looked for afterwards.
    PlaceCursor(14, 4);
    WriteText("PA9XX");
    headless::PressKeys({answer});
    EXPECT_EQ("returned", headless::Run([] { QuitDialog(); }).message);
    EXPECT_EQ(std::string(14, ' '), headless::Text(15, 13, 14));
    EXPECT_EQ(14, CursorX());
    EXPECT_EQ(4, CursorY());
    EXPECT_FALSE(std::filesystem::exists("TEST.PAR"));
    EXPECT_FALSE(std::filesystem::exists("TEST.LOG"));
  }
}

// Writes each step into steps, and whether the files were written before it.
class RecordingQuitSteps final : public QuitSteps {
 public:
  std::string steps;
  void AbortSending() override { steps += "abort "; }
  void ReleaseKeyLines() override { steps += "release "; }
  // Finding the parameter file here would mean that saving had begun while the keyer was still
  // installed.
  void RemoveKeyer() override {
    steps += std::filesystem::exists("TEST.PAR") ? "files-too-early " : "remove ";
  }
  // The call database comes after the log, so the log file must already exist when this step is
  // reached.
  std::string SaveCallDatabase() override {
    steps += std::filesystem::exists("TEST.LOG") ? "database" : "no-log";
    return {};
  }
};

TEST_F(Dialogs, QuitAnsweredYesRunsTheStepsInOrderAndSavesTheContest) {
  static RecordingQuitSteps recording;
  // Ten records' worth, 550 bytes. Three QSOs must leave exactly 165, so the save may not leave an
  // old tail behind the last record.
  testdir::WriteBytes("TEST.LOG", std::string(10 * 55, 'x'));  // longer than the log
  LogQsos(3);
  Params().StationCall = "PA3XYZ";
  for (key::Code answer : {key::Code{'Y'}, key::Code{'y'}, key::kEnter}) {
    SCOPED_TRACE(answer);
    recording.steps.clear();
    // The previous answer wrote this file; if it stayed, the keyer step would report it as written
    // too early.
    std::filesystem::remove("TEST.PAR");
    AllocateLog();
    LogQsos(3);
    headless::PressKeys({answer});
    // The recorder is static, so the lambda can use it without a capture.
    const platform::ProgramEnded ended = headless::Run([] { QuitDialog(recording); });
    EXPECT_EQ(0, ended.code);
    EXPECT_EQ("abort release remove database", recording.steps);
    EXPECT_EQ(3u * 55, testdir::ReadBytes("TEST.LOG").size());
    EXPECT_EQ("PA3XYZ\r\n", testdir::ReadBytes("TEST.PAR").substr(0, 8));
    EXPECT_FALSE(SlotExists(1)) << "the slots are released";
    EXPECT_EQ(std::string(80, ' '), headless::Row(13)) << "the screen is cleared";
    // Quitting released the slots, so the capacity is set again before the next round allocates
    // its log.
    SetQsoCapacity(40);
  }
}

// The saved time must come from the keyer, 1234, and not from the parameters read at the start,
// 5000. The last 18 bytes of the file hold that line and the two after it, with their line ends.
TEST_F(Dialogs, QuitWritesTheKeyersRunningTimeIntoLineTwenty) {
  Params().ContestTime = 5000;  // as read at start: stale by now
  SetContestTime(1234);
  headless::PressKeys({key::Code{'Y'}});
  EXPECT_EQ(0, headless::Run([] { QuitDialog(); }).code);
  const std::string bytes = testdir::ReadBytes("TEST.PAR");
  EXPECT_EQ("\r\n1234\r\n0\r\nFALSE\r\n", bytes.substr(bytes.size() - 18));
  // The keyer's time outlives the fixture's contest, so it is set back for the tests that follow.
  SetContestTime(0);
}

TEST_F(Dialogs, ASignalSavesTheContestOnceTheStepsAreRegistered) {
  LogQsos(2);
  std::filesystem::remove("TEST.LOG");  // their records: a save writes it again
  // The request is only noted here; the work is done when CheckSignals runs. Before registration
  // there is nothing to run, so the log file stays missing.
  platform::RequestTermination(SIGTERM);
  headless::Run([] { platform::CheckSignals(); });
  EXPECT_FALSE(std::filesystem::exists("TEST.LOG")) << "nothing registered yet";
  RegisterSaveSteps();
  platform::RequestTermination(SIGTERM);
  const platform::ProgramEnded ended = headless::Run([] { platform::CheckSignals(); });
  // Ending by a signal gives 128 plus the signal's number, which is 143 for SIGTERM.
  EXPECT_EQ(128 + SIGTERM, ended.code);
  EXPECT_EQ(2u * 55, testdir::ReadBytes("TEST.LOG").size());
  EXPECT_TRUE(std::filesystem::exists("TEST.PAR"));
}

}  // namespace
