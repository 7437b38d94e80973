// A changed logged QSO reaches the disk when the entry line leaves it, however
// it is left, with the tallies recounted as when it is completed with Enter;
// a call left empty keeps the old call.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "logger/log/logfile.h"
#include "logger/log/logwindow.h"
#include "logger/rules/scoring.h"
#include "tests/logger/app/scenario.h"

namespace {

using scenario::Logger;

// 48 and 18 are the PC keyboard scan codes of B and E, which Alt combinations report as extended
// keys.
constexpr key::Code kAltB = key::Extended(48), kAltE = key::Extended(18);

// Keys are only queued before RunProgram plays them, so every test presses first, runs, then
// compares the slots in memory and TEST.LOG with original_. The modules keep their state after a
// run, which is what lets Slot and the tallies be read afterwards.
class ReEdit : public Logger {
 protected:
  // The base SetUp must come first: it enters the temporary directory that the relative file names
  // below rely on. WriteLog resets the modules when done, so the program under test knows these
  // QSOs only from the disk.
  void SetUp() override {
    Logger::SetUp();
    WriteParFile();
    WriteLog(9);  // PA1XA .. PA9XA, all NH on 20 m SSB; the entry line is QSO 10
    original_ = testdir::ReadBytes("TEST.LOG");
  }
  // Up to QSO 9, its call wiped and `call` typed.
  static void ChangeLastCall(std::string_view call) {
    headless::PressKeys({key::kUp});
    // Five backspaces because PA9XA has five characters; a QSO with a longer call would keep its
    // first letters in front of the new one.
    for (int i = 0; i < 5; ++i) headless::PressKeys({key::kBackspace});
    headless::Type(call);
  }
  // n counts from 1 and a record takes 55 bytes, so Record(9) is bytes 440 to 494. A file too
  // short to reach the offset makes substr throw instead of returning an empty string.
  std::string Record(int n) const { return testdir::ReadBytes("TEST.LOG").substr((n - 1) * 55, 55); }
  std::string original_;
};

TEST_F(ReEdit, ACallChangedToADuplicateReachesTheDiskByEveryWayOut) {
  struct Row {
    const char* why;
    std::vector<key::Code> leave;
  };
  const Row rows[] = {
      {"Up", {key::kUp}},
      {"Down", {key::kDown}},
      {"PgUp", {key::kPgUp}},
      {"PgDn", {key::kPgDn}},
      {"Ctrl-Home", {key::kCtrlHome}},
      {"Ctrl-End", {key::kCtrlEnd}},
      {"Alt-B", {kAltB}},
      {"Alt-E", {kAltE}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // Each way out needs the old call on disk again. Otherwise the second row would find PA1XA
    // already stored and pass even if its key wrote nothing.
    testdir::WriteBytes("TEST.LOG", original_);
    ConfirmClockThen();
    ChangeLastCall("PA1XA");  // the call of QSO 1: now a duplicate on 20 m SSB
    for (key::Code k : r.leave) headless::PressKeys({k});
    EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
    EXPECT_EQ("PA1XA", Slot(9).Call.view());
    EXPECT_EQ(0, Slot(9).Points) << "a duplicate gets no point";
    EXPECT_EQ(scenario::Bytes(Slot(9)), Record(9)) << "memory and disk agree byte for byte";
    // The first eight records, 440 bytes, must be untouched, and the size check below shows that
    // QSO 9 was replaced in place and not appended.
    EXPECT_EQ(original_.substr(0, 8 * 55), testdir::ReadBytes("TEST.LOG").substr(0, 8 * 55));
    EXPECT_EQ(original_.size(), testdir::ReadBytes("TEST.LOG").size());
    // Index 4 is 20 m here. The duplicate still counts as a QSO, so 9 remain, but only eight of
    // them carry a point; all are NH, hence one multiplier.
    EXPECT_EQ(9, BandQsos(4));
    EXPECT_EQ(8, BandPoints(4)) << "the tallies are recounted";
    EXPECT_EQ(1, MultCount(4));
    EXPECT_EQ(8, Score());
  }
}

TEST_F(ReEdit, AnUnchangedQsoIsNotWrittenAndAnEmptiedCallKeepsItsOldCall) {
  ConfirmClockThen();
  headless::PressKeys({key::kUp, key::kUp, key::kDown});  // through QSO 9 to 8 and back: nothing changed
  for (int i = 0; i < 5; ++i) headless::PressKeys({key::kBackspace});
  headless::PressKeys({key::kUp});  // QSO 9 left with an empty call
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ("PA9XA", Slot(9).Call.view());
  EXPECT_EQ(original_, testdir::ReadBytes("TEST.LOG"));
  // The cursor went up to QSO 8, so QSO 9 is one row below the entry row; the old call must be
  // back on the screen too, not just in the slot.
  EXPECT_EQ("PA9XA", Field(logcol::kCall, EntryRow() + 1, 5)) << headless::Dump();
  EXPECT_EQ(9, BandPoints(4));
}

TEST_F(ReEdit, ACommandWordLeftInTheCallFieldIsNoCall) {
  ConfirmClockThen();
  headless::PressKeys({key::kUp});
  for (int i = 0; i < 5; ++i) headless::PressKeys({key::kBackspace});
  headless::Type("MULT");
  // Down leaves the line without Enter, so MULT is not run as a command here; it must not be
  // stored as a call either.
  headless::PressKeys({key::kDown});
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ("PA9XA", Slot(9).Call.view());
  EXPECT_EQ(original_, testdir::ReadBytes("TEST.LOG"));
}

TEST_F(ReEdit, QuitAfterEmptyingACallWritesTheOldCall) {
  ConfirmClockThen();
  headless::PressKeys({key::kUp});
  for (int i = 0; i < 5; ++i) headless::PressKeys({key::kBackspace});
  // Alt-X and y quit while QSO 9 is still being edited, so no cursor move has restored its call
  // beforehand.
  headless::PressKeys({scenario::kAltX, 'y'});
  const platform::ProgramEnded end = RunProgram();
  EXPECT_EQ(0, end.code) << end.message;
  EXPECT_EQ(original_, testdir::ReadBytes("TEST.LOG"));
}

TEST_F(ReEdit, ASignalAfterEmptyingACallWritesTheOldCall) {
  ConfirmClockThen();
  headless::PressKeys({key::kUp});
  for (int i = 0; i < 5; ++i) headless::PressKeys({key::kBackspace});
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);  // still editing the emptied call
  // The emptied call sits in the slot itself while it is edited. If it had been restored already,
  // the signal below would prove nothing, so the test stops here.
  ASSERT_TRUE(Slot(9).Call.empty());
  platform::RequestTermination(SIGTERM);
  // The second Run continues on the state the first one left, as nothing resets the modules in
  // between. With SIGTERM being 15 the expected exit code is 143.
  EXPECT_EQ(128 + SIGTERM, headless::Run([] { platform::CheckSignals(); }).code);
  EXPECT_EQ(original_, testdir::ReadBytes("TEST.LOG"));
}

TEST_F(ReEdit, AProvinceLeftUnfinishedKeepsTheOldOneAndTheReportReachesTheDisk) {
  ConfirmClockThen();
  headless::PressKeys({key::kUp, key::kEnter});                                       // to the report sent
  headless::Type("7");                                                                // "59 " becomes "57 "
  headless::PressKeys({key::kEnter, key::kEnter, key::kBackspace, key::kBackspace});  // the province emptied
  headless::Type("Z");
  // Leaving the line treats the fields separately: the unfinished Z gives way to NH, while the
  // finished report change stays and must be written.
  headless::PressKeys({key::kUp});
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ("NH", Slot(9).Prov.view());
  EXPECT_EQ("57 ", Slot(9).Rs.view());
  EXPECT_EQ(scenario::Bytes(Slot(9)), Record(9));
}

TEST_F(ReEdit, ADupeOnTheEntryLineDoesNotFollowTheCursorToTheQsoItEdits) {
  // This replaces the CW file from SetUp. The logged QSOs are SSB, and the entry line has to open
  // in that mode for PA1XA to repeat QSO 1.
  WriteParFile("TEST.PAR", "SSB");
  ConfirmClockThen();
  headless::Type("PA1XA");                                       // a duplicate of QSO 1 on the entry line
  headless::PressKeys({key::kEnter, key::kUp});                  // from its report sent up to QSO 9
  // Three Enters suffice because the cursor came up in the report sent; from the call it takes
  // four, as in the last row of the next test. A duplicate mark carried over from the entry line
  // would cost QSO 9 its point.
  headless::PressKeys({key::kEnter, key::kEnter, key::kEnter});  // QSO 9 completed unchanged
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ(1, Slot(9).Points) << headless::Dump();
  EXPECT_EQ(original_, testdir::ReadBytes("TEST.LOG"));
  EXPECT_EQ(9, BandPoints(4));
}

TEST_F(ReEdit, TheRowOfAReEditedQsoStandsOutAndTheNoteSaysHowToGetBack) {
  struct Row {
    const char* why;
    std::vector<key::Code> keys;
    int marked_row;  // 0: the entry line is on the new QSO
    int qso;         // -1: nothing was drawn over the note, so what it covered comes back
  };
  // The window has eight rows. With QSO 9 in row 6, QSO 8 is in row 5 and the new QSO 10 in row 7;
  // PgUp scrolls until QSO 2 is in row 1.
  const Row rows[] = {
      {"Up", {key::kUp}, 6, 9},
      {"Up twice", {key::kUp, key::kUp}, 5, 8},
      {"PgUp, which scrolls", {key::kPgUp}, 1, 2},
      {"back with Ctrl-End", {key::kUp, key::kCtrlEnd}, 0, -1},
      {"completed with Enter", {key::kUp, key::kEnter, key::kEnter, key::kEnter, key::kEnter}, 0, 0},
  };
  ConfirmClockThen();
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code);
  // Taken from a run without editing, as the reference for what the note covers. 37 columns hold
  // the note with a QSO number of up to five digits; with one digit it takes 33.
  const std::string note_row_before = headless::Text(14, 19, 37);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    testdir::WriteBytes("TEST.LOG", original_);
    ConfirmClockThen();
    for (key::Code k : r.keys) headless::PressKeys({k});
    ASSERT_EQ(headless::kScriptEnded, RunProgram().code);
    for (int row = 1; row <= 8; ++row) {
      // A marked_row of 0 matches none of the rows 1 to 8, so the whole window must then have the
      // ordinary background.
      const int background = row == r.marked_row ? kReEditBackground : kLogBackground;
      for (int col = 2; col <= 60; ++col)
        ASSERT_EQ(background, headless::Attr(col, 9 + row) >> 4 & 7) << "row " << row << " column " << col;
    }
    if (r.marked_row != 0) {
      EXPECT_EQ(std::string(Slot(static_cast<std::uint16_t>(r.qso)).Call.view()),
                Field(logcol::kCall, r.marked_row, 5));
      const std::string note = " EDITING QSO " + std::to_string(r.qso) + ", CTRL-END: NEW QSO";
      EXPECT_EQ(note, headless::Text(14, 19, static_cast<int>(note.size())));
    } else {
      EXPECT_EQ(std::string::npos, headless::Row(19).find("EDITING")) << "the note is gone";
      if (r.qso == -1) {
        EXPECT_EQ(note_row_before, headless::Text(14, 19, 37)) << "what it covered is back";
      }
    }
  }
}

}  // namespace
