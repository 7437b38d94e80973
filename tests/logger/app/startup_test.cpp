// Tests of the logger's start-up: the contest name, the time stamps, the one
// reset of every module, and the whole program run again.
#include "logger/app/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "logger/app/entryloop.h"
#include "logger/app/fieldeditor.h"
#include "logger/commands/commandwords.h"
#include "logger/commands/notebook.h"
#include "logger/commands/shortfield.h"
#include "logger/keyer/keyer.h"
#include "logger/keyer/memories.h"
#include "logger/keyer/winkeyer.h"
#include "logger/log/contest.h"
#include "logger/log/entryline.h"
#include "logger/log/logfile.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "logger/log/stamps.h"
#include "logger/log/startnotes.h"
#include "logger/outputs/contestlog.h"
#include "logger/rules/calldatabase.h"
#include "logger/rules/scoring.h"
#include "platform/dosclock.h"
#include "platform/headless.h"
#include "platform/notes.h"
#include "platform/sidetone.h"
#include "platform/sound_paced.h"
#include "tests/eventually.h"
#include "tests/logger/app/scenario.h"

namespace {

using scenario::Logger;

TEST(TimeStamps, TicksBecomeHoursAndMinutesWithLeadingZeros) {
  struct Row {
    std::uint32_t ticks;
    const char* hhmm;
  };
  // An hour counts as 65535 ticks and a minute as 1092, so 3 h 7 min is 196605 + 7644 = 204249
  // ticks. One tick less must still read 0306, which shows that minutes are cut off, not rounded;
  // the 2359 row does the same with the last tick of its minute.
  const Row rows[] = {
      {0, "0000"},
      {65535 * 3 + 1092 * 7, "0307"},
      {65535 * 3 + 1092 * 7 - 1, "0306"},
      {65535 * 23 + 1092 * 59 + 1091, "2359"},
      {65535 * 12, "1200"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.ticks);
    EXPECT_EQ(r.hhmm, StampTimeFromTicks(r.ticks));
  }
}

TEST(TimeStamps, HexByteAndTheDateOfTheClock) {
  EXPECT_EQ("26", HexByte(0x26));
  EXPECT_EQ("AF", HexByte(0xAF));
  EXPECT_EQ("00", HexByte(0));
  headless::Start();  // 6 June 2026, 12:00 UTC
  EXPECT_EQ("060626", StampDate());
  EXPECT_EQ("1200", StampTime());
  // Day and month are both 06 in the start date, so it cannot show their order; 31 December gives
  // 311299, which fixes it as day, month, two-digit year.
  ASSERT_TRUE(SetDate(1999, 12, 31));
  ASSERT_TRUE(SetTime(0, 5, 0, 0));
  EXPECT_EQ("311299", StampDate());
  EXPECT_EQ("0005", StampTime());
  headless::Stop();
}

TEST(ContestNames, WhichNamesAreValid) {
  struct Row {
    const char* name;
    bool valid;
  };
  const Row rows[] = {
      {"VARN2026", true}, {"A", true},     {"PA-0_X", true}, {"", false},    {" A", false},  {"A B", false},
      {"../X", false},    {"..", false},   {"A.B", false},   {"A/B", false}, {"C:", false},  {"A*", false},
      {"A?", false},      {"A\\B", false}, {"[A]", false},   {"A<B", false}, {"A=B", false}, {"A;B", false},
      {"A,B", false},     {"A+B", false},  {"(A)", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.valid, IsValidFileName(r.name));
  }
  EXPECT_EQ("DEMO", ContestNameFrom("demo"));
  EXPECT_EQ("ABCDEFGHIJK", ContestNameFrom("abcdefghijk")) << "not cut: a longer name is refused";
  for (const char* name : {"VARN2026", "A", "PA-0_X"}) EXPECT_TRUE(IsValidContestName(name)) << name;
  // Length counts here as well as the characters: CONTEST25 has nine and is refused, while
  // VARN2026 with eight passes above. Control characters such as tab and Esc are refused too.
  for (const char* name : {"CONTEST25", "", "A B", "A\tB", "A\x1b", "A\x7f", "../X"})
    EXPECT_FALSE(IsValidContestName(name)) << name;
}

// Gives these tests their own suite name; the temporary directory and the module reset before each
// test come from the base class.
class Startup : public Logger {};

// A bad name on the command line is refused with a message and asked for;
// no file is made outside the current directory.
TEST_F(Startup, ANameWithAPathOnTheCommandLineIsAskedForAgain) {
  std::filesystem::create_directory("sub");
  // Running one level down keeps the parent inside the temporary directory, so a file made through
  // "../" would land where the walk at the end finds it.
  std::filesystem::current_path("sub");
  headless::Type("../y\r");  // refused at the prompt too
  headless::Type("new\r");
  headless::PressKeys({key::kEsc});  // leave the set-up form
  const platform::ProgramEnded end = RunProgram({"morlik", "../x"});
  EXPECT_EQ(0, end.code);
  EXPECT_EQ("Program aborted by user...", end.message);
  EXPECT_EQ("NEW", ContestName());
  std::filesystem::current_path("..");
  // The walk is recursive, so a file left in sub, such as one for the abandoned contest NEW, fails
  // the test as well.
  for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
    EXPECT_EQ("./sub", entry.path().string()) << "a file was made";
}

TEST_F(Startup, TheRefusedNameIsNamedOnScreen) {
  headless::Type("\r");  // an empty name is refused without a message
  EXPECT_EQ(headless::kScriptEnded, RunProgram({"morlik", "../xy"}).code);
  // Broken between words over rows 1 and 2, nothing of it cut.
  EXPECT_EQ(R"("../xy" is no contest name: use up to 8 letters or digits, without blanks or ()" +
                std::string(2, ' '),
            headless::Row(1));
  EXPECT_EQ(R"() * + , . / : ; < = > ? [ \ ])", headless::Text(1, 2, 29));
  const std::string screen = headless::Dump();
  EXPECT_NE(std::string::npos, screen.find("Enter file name (max. 8 char) : ")) << screen;
}

TEST_F(Startup, WithoutANameTheArchivedContestsAreListed) {
  WriteParFile("ALPHA.PAR");
  WriteParFile("beta.par");
  testdir::WriteBytes("OTHER.LOG", "");
  headless::Type("a.b\r");  // no valid name: asked again
  EXPECT_EQ(headless::kScriptEnded, RunProgram({"morlik"}).code);
  EXPECT_NE(std::string::npos, headless::Row(3).find(" ARCHIVED CONTEST FILES ")) << headless::Dump();
  EXPECT_EQ("ALPHA", headless::Text(8, 4, 5));
  // Names stand side by side, 14 columns apart: the first starts in column 8, the second in column
  // 22 of the same row. The file beta.par is shown in capitals.
  EXPECT_EQ("BETA", headless::Text(8 + 14, 4, 4));
  EXPECT_NE(std::string::npos, headless::Row(5).find(" kB free")) << headless::Dump();
  EXPECT_EQ("    Enter file name (max. 8 char) : ", headless::Text(1, 7, 36));
}

TEST_F(Startup, NameGivenInLowerCaseFindsTheContest) {
  WriteParFile();
  WriteLog(3);
  ConfirmClockThen();
  EXPECT_EQ(headless::kScriptEnded, RunProgram({"morlik", "test"}).code);
  EXPECT_EQ("TEST", ContestName());
  EXPECT_EQ("PA0ABC", Params().StationCall.view());
  // Three logged QSOs fill rows 1 to 3 of the window, so the entry line is row 4 and holds QSO 4.
  EXPECT_EQ(4, EntryRow());
  EXPECT_EQ(4, CurQso());
  EXPECT_EQ("   4", Field(logcol::kNr, 4, 4));
  EXPECT_EQ("PA3XA", Field(logcol::kCall, 3, 5));
  // The main screen around the window.
  EXPECT_EQ("TIME -", headless::Text(63, 1, 6));
  EXPECT_EQ("Alt-H   HELP", headless::Text(66, 24, 12));
  EXPECT_EQ("\xC9\xCD\xCD\xCD\xCD\xCD#\xCD\xCDUTC", headless::Text(1, 9, 12));
  // Column 7 is the # in the top border and column 8 the line beside it. The mask keeps the low
  // four bits of the attribute, the foreground colour, so the two must differ: 11 against 7.
  EXPECT_EQ(11, headless::Attr(7, 9) & 0x0F);
  EXPECT_EQ(7, headless::Attr(8, 9) & 0x0F);
}

// The set-up form runs before a log without its parameter file is loaded.
TEST_F(Startup, ANewContestIsSetUpThenItsLogIsLoaded) {
  WriteLog(2);
  headless::Type("pa0abc\r");                                        // call
  headless::PressKeys({key::kEnter});                                // mode menu: CW
  headless::Type("jan\r\r\r");                                       // operator, addresses
  headless::PressKeys({key::kEnter, key::kEnter, key::kCtrlEnter});  // class, port, accept
  // These keys must be queued after those of the form, because the help pages and the clock dialog
  // come up only once the form is accepted.
  ConfirmClockThen();
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_TRUE(std::filesystem::exists("TEST.PAR"));
  EXPECT_EQ(3, CurQso());
  EXPECT_EQ(3, EntryRow());
  EXPECT_EQ("PA2XA", Field(logcol::kCall, 2, 5));
}

// The whole program run again in the same process gives what it gave the
// first time, also after a run that leaves every module it can in another
// state: the one reset at start misses no module that changes what the
// program shows or writes.
class RunAgain : public Logger {
 protected:
  void Fresh() {
    TearDown();
    SetUp();
    WriteParFile();
    std::string par = testdir::ReadBytes("TEST.PAR");
    par.replace(par.rfind("FALSE"), 5, "TRUE");  // the call database on
    testdir::WriteBytes("TEST.PAR", par);
    testdir::WriteBytes(std::string(kCallDatabaseFile), "PA0ZZZ        GR\r\n");
  }
  using Outcome = testdir::RunOutcome;
  // In a fresh folder a new contest with the call database on, no log: a
  // call typed over, one the database does not know, logged; another begun,
  // then quit.
  Outcome Plain() {
    Fresh();
    ConfirmClockThen();
    headless::Type("pa1ab");
    headless::PressKeys({key::kLeft, key::kLeft});
    headless::Type("x");  // PA1XB when typing overwrites
    headless::PressKeys({' '});
    headless::Type("nh");
    headless::PressKeys({key::kEnter});
    headless::Type("pa2bb");
    headless::PressKeys({' '});
    headless::PressKeys({scenario::kAltX, 'y'});
    return testdir::OutcomeOf(RunProgram().code);
  }
  // A run that ends in the middle: a call found in the database, a log
  // longer than the slots, insert mode on.
  void Busy() {
    Fresh();
    WriteLog(3001);
    headless::PressKeys({key::kEsc});  // the box about the log's length
    ConfirmClockThen();
    headless::Type("pa0zzz");
    headless::PressKeys({key::kEnter, key::AltLetter('I')});
    EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
    EXPECT_TRUE(DatabaseHit());
    EXPECT_GT(RecordsBeyondCapacity(), 0u);
  }
};

TEST_F(RunAgain, TheSecondRunAndOneAfterABusyRunGiveWhatTheFirstGave) {
  const Outcome first = Plain();
  ASSERT_EQ(0, first.code) << first.screen;
  EXPECT_EQ(first, Plain()) << "run again";
  EXPECT_NE(std::string::npos, first.files.find("PA1XB")) << "typed over";
  Busy();
  const Outcome after_busy = Plain();
  EXPECT_EQ(first.screen, after_busy.screen);
  EXPECT_EQ(first.files, after_busy.files);
}

// Every module's state, changed from its start value, comes back with the
// one reset that the start-up and the fixtures run.
TEST(ResetModules, EveryModuleGetsItsStartValueBack) {
  headless::Start();
  ResetModules();
  SetContestName("DIRTY");
  Params().StationCall = "PA0XYZ";
  SetQsoCapacity(20);
  AllocateLog();
  SetEntryRow(5);
  EntryFlags().duplicate = true;
  SetInsertMode(true);
  SetCursorPos(7);
  SetCwSpeed(40);
  SetCwAbbrev(false);
  SetBandIndex(2);
  CurrentRecord().Band = BandCode(2);
  CurrentRecord().Mode = ModeCode(1);
  CurrentRecord().Prov = "NH";
  CheckNewMult(CurQso());
  LearnCall("PA9XX", "GR");
  SetFixPrefix(true);
  SetFieldEdited(true);
  Note(1).NoteCall = "PA1AA";
  PrintLogSettings().LinesPerPage = 40;
  KeepStartNotes({"COM2: cannot be opened"});
  InstallKeyer();
  winkeyer::Start("/nonexistent/ttyWK");  // a link that keeps trying
  static int published = 0;
  SetEntryQsoSource([] { ++published; });

  ResetModules();
  PublishEntryQsoNow();
  struct Row {
    bool at_start;
    const char* what;
  };
  const Row rows[] = {
      {ContestName().empty(), "contest name"},
      {Params().StationCall.empty() && Params().KeyPort == 744, "parameters"},
      {!SlotExists(1), "log store released"},
      {EntryRow() == 1, "entry row"},
      {!EntryFlags().duplicate, "entry flags"},
      {!InsertMode(), "insert mode"},
      {CursorPos() == 1, "cursor position"},
      {CwSpeed() == 22, "keyer"},
      {CwAbbrev(), "memories"},
      {MultCount(2) == 0, "tallies"},
      {DatabaseCount() == 0 && !DatabaseChanged(), "call database"},
      {!FixPrefix(), "command words"},
      {!FieldEdited(), "short field"},
      {Note(1).NoteCall.empty(), "notebook"},
      {PrintLogSettings().LinesPerPage == 0, "printed log answers"},
      {StartNotes().empty(), "start notes"},
      {!KeyerInstalled() && UserVector() == 0xFD, "keyer removed, no vector taken"},
      {!winkeyer::Running(), "WinKeyer link ended"},
      {published == 0, "sequencer hooks"},
  };
  for (const Row& r : rows) EXPECT_TRUE(r.at_start) << r.what;
  headless::Stop();
}

// The sound device opens at the first tone, after the start's notes were
// written: its note reaches the notes log once, when it is there.
TEST(StartNotes, TheSoundDevicesNoteIsLoggedOnceItHasOpened) {
  headless::Start();
  ResetStartNotes();
  sidetone::PlayInto(std::make_unique<sound::PacedSink>());
  const auto logged = [] {
    const std::vector<std::string>& run = notes::ThisRun();
    return std::count_if(run.begin(), run.end(),
                         [](const std::string& n) { return n.rfind("sidetone on ", 0) == 0; });
  };
  const auto before = logged();
  LogStartNotes();
  EXPECT_EQ(before, logged()) << "no tone yet: no device, no note";
  sidetone::On(600);
  ASSERT_TRUE(testtools::Eventually([] { return !sidetone::Note().empty(); }));
  sidetone::Off();
  LogNewSoundNote();
  LogNewSoundNote();
  EXPECT_EQ(before + 1, logged());
  sidetone::PlayInto(nullptr);  // nowhere, as headless::Start leaves it
  ResetStartNotes();
  headless::Stop();
}

}  // namespace

namespace {

TEST_F(Logger, TheEntryLineOpensInTheContestsMode) {
  struct Row {
    const char* contest_mode;
    const char* last_logged_mode;  // nullptr: an empty log
    const char* mode;
    const char* report;
  };
  const Row rows[] = {
      {"CW", nullptr, "CW ", "599"}, {"CW", "SSB", "CW ", "599"},  {"SSB", "CW ", "SSB", "59 "},
      {"MIX", "CW ", "CW ", "599"},  {"MIX", "SSB", "SSB", "59 "}, {"MIX", nullptr, "SSB", "59 "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.contest_mode) + " after " +
                 (r.last_logged_mode ? r.last_logged_mode : "none"));
    ResetModules();
    std::filesystem::remove("TEST.LOG");
    WriteParFile("TEST.PAR", r.contest_mode);
    if (r.last_logged_mode != nullptr)
      WriteLog(1, "TEST.LOG", [&](int, entryqso::Qso& q) { q.mode = ModePosition(r.last_logged_mode); });
    ConfirmClockThen();
    EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
    const int row = r.last_logged_mode ? 2 : 1;
    EXPECT_EQ(r.mode, Field(46, row, 3)) << headless::Dump();
    EXPECT_EQ(r.report, Field(33, row, 3));
    EXPECT_EQ(r.report, Field(37, row, 3));
  }
}

TEST_F(Logger, WhatThePortFileRefusedIsOnScreenAtStart) {
  WriteParFile();
  ConfirmClockThen();
  const char* args[] = {"morlik", "TEST"};
  SetCommandLine(2, args);
  EXPECT_EQ(headless::kScriptEnded, headless::Run([] {
                                      RunLogger(
                                          {"PORTS.CFG line 1: RIG: not HOST:PORT or "
                                           "hamlib:MODEL:DEVICE:SPEED: \"localhost\"",
                                           "COM2: /dev/ttyUSB9 cannot be opened"});
                                    }).code);
  EXPECT_EQ(" PORTS.CFG line 1: RIG: not HOST:PORT or" + std::string(20, ' '), headless::Text(1, 20, 60))
      << headless::Dump();
  EXPECT_EQ(" hamlib:MODEL:DEVICE:SPEED: \"localhost\"", headless::Text(1, 21, 39))
      << "a long note goes on on the next row, broken between words";
  EXPECT_EQ(" COM2: /dev/ttyUSB9 cannot be opened", headless::Text(1, 22, 36));
  EXPECT_EQ(0x1E, headless::Attr(2, 20)) << "yellow on the lower area's blue";
}

}  // namespace
