// Whole-program tests of the entry loop: what each key does on the entry line,
// and a QSO logged.
#include "logger/app/entryloop.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "logger/log/logwindow.h"
#include "platform/console.h"
#include "tests/logger/app/scenario.h"

namespace {

using scenario::Logged;
using scenario::Logger;

class EntryLoop : public Logger {
 protected:
  void SetUp() override {
    Logger::SetUp();
    WriteParFile("TEST.PAR", "SSB");
  }
};

TEST_F(EntryLoop, EnterOnAnEmptyCallLogsNothing) {
  ConfirmClockThen();
  headless::PressKeys({key::kEnter, key::kEnter, ' ', key::kTab});
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ(1, NextQso());
  EXPECT_EQ(1, EntryRow());
  EXPECT_FALSE(std::filesystem::exists("TEST.LOG"));
  EXPECT_EQ("   1", Field(logcol::kNr, 1, 4));
}

TEST_F(EntryLoop, TheKeyThatLeavesTheCallChoosesTheNextField) {
  struct Row {
    key::Code key;
    int column;  // where the cursor waits, inside the log window
    const char* why;
  };
  const Row rows[] = {
      {key::kEnter, logcol::kRs + 1, "Enter: report sent, on its middle digit"},
      {key::kTab, logcol::kRr + 1, "Tab: report received"},
      {' ', logcol::kProv, "Space: straight to the province"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    ConfirmClockThen();
    headless::Type("pa1abc");
    headless::PressKeys({r.key});
    EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
    EXPECT_EQ(r.column, CursorX());
    EXPECT_EQ(1, CursorY());
    EXPECT_EQ("PA1ABC", CurrentRecord().Call.view());
    EXPECT_EQ("1", Field(logcol::kPoints, 1, 1)) << "a QSO that is no duplicate counts 1";
    EXPECT_EQ(1, NextQso());
    ReleaseLog();
  }
}

TEST_F(EntryLoop, AnUnknownProvinceIsEmptiedAndAskedAgain) {
  ConfirmClockThen();
  headless::Type("pa1abc ");
  headless::Type("xx\r");
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_TRUE(CurrentRecord().Prov.empty());
  EXPECT_EQ("  ", Field(logcol::kProv, 1, 2));
  EXPECT_EQ(logcol::kProv, CursorX());
  EXPECT_EQ(1, NextQso());
  EXPECT_FALSE(std::filesystem::exists("TEST.LOG"));
  EXPECT_EQ(" \"XX\" IS NO PROVINCE (SEE LIST)", headless::Text(14, 19, 31)) << "the note says why";
}

// Three QSOs through Enter, Space and Tab: each is on disk when its line is
// complete, with the clock's date and time, the band and mode in use.
TEST_F(EntryLoop, CompletedQsosAreWrittenAtOnce) {
  ConfirmClockThen();
  headless::Type("pa1aa\r\r\rnh\r");
  headless::Type("pa2bb gr\r");
  headless::Type("pa3cc\t7\rut\r");
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  auto expected = [](std::uint16_t n, const char* call, const char* rr, const char* prov) {
    QsoRecord r = Logged(n, call, prov, "59 ", rr);
    r.Date = "060626";  // the headless clock: 6 June 2026, 12:00 UTC
    r.Utc = "1200";
    r.Mult = prov;
    return scenario::Bytes(r);
  };
  const std::vector<std::string> records = LogRecords();
  ASSERT_EQ(3u, records.size());
  EXPECT_EQ(expected(1, "PA1AA", "59 ", "NH"), records[0]);
  EXPECT_EQ(expected(2, "PA2BB", "59 ", "GR"), records[1]);
  EXPECT_EQ(expected(3, "PA3CC", "57 ", "UT"), records[2]);
  EXPECT_EQ(4, NextQso());
  EXPECT_EQ(4, EntryRow());
  EXPECT_EQ("      3 1200 PA3CC          20  59  57   UT  SSB   1   UT  ", WindowRow(3));
}

TEST_F(EntryLoop, TheEntryRowStopsAtEightAndTheWindowScrolls) {
  WriteLog(6);  // the entry line starts on row 7
  ConfirmClockThen();
  headless::Type("pa7aa nh\r");
  headless::Type("pa8aa nh\r");
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ(8, EntryRow());
  EXPECT_EQ(9, CurQso());
  EXPECT_EQ("   2", Field(logcol::kNr, 1, 4)) << "QSO 1 scrolled out";
  EXPECT_EQ("PA8AA", Field(logcol::kCall, 7, 5));
  EXPECT_EQ("   9", Field(logcol::kNr, 8, 4));
}

// QSO 3 of 10 re-edited: only its record changes, with its date and time;
// the entry line goes on to QSO 4 with QSO 4's own reports.
TEST_F(EntryLoop, ReEditingAnOlderQsoRewritesItsRecordOnly) {
  WriteLog(10, "TEST.LOG", [](int i, entryqso::Qso& q) {
    if (i != 4) return;
    q.rs = "57 ";
    q.rr = "58 ";
  });
  const std::string before = testdir::ReadBytes("TEST.LOG");
  ConfirmClockThen();
  for (int i = 0; i < 8; ++i) headless::PressKeys({key::kUp});  // QSO 11 on row 7 up to QSO 3 on row 1
  headless::Type("\r5\r\r\r");
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  const std::string after = testdir::ReadBytes("TEST.LOG");
  ASSERT_EQ(before.size(), after.size());
  EXPECT_EQ(scenario::Bytes(Logged(3, CallOf(3), "NH", "55 ", "59 ")), after.substr(110, 55))
      << "record 3 has its new report and keeps its date, time and band";
  EXPECT_EQ(before.substr(0, 110), after.substr(0, 110));
  EXPECT_EQ(before.substr(165), after.substr(165));
  EXPECT_EQ(4, CurQso());
  EXPECT_EQ(11, NextQso());
  EXPECT_EQ(2, EntryRow());
  EXPECT_EQ("57 ", Field(logcol::kRs, 2, 3));
  EXPECT_EQ("58 ", Field(logcol::kRr, 2, 3));
}

// With the last slot on the entry line the QSO cannot be completed: a note
// says so, nothing is written behind the log and the counters stay.
TEST_F(EntryLoop, AFullLogTakesNoFurtherQso) {
  WriteLog(kMaxQsoCapacity - 1);
  const std::string before = testdir::ReadBytes("TEST.LOG");
  ConfirmClockThen();
  headless::Type("pa9zz nh\r");
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ(kMaxQsoCapacity, NextQso());
  EXPECT_EQ(kMaxQsoCapacity, CurQso());
  EXPECT_EQ(before, testdir::ReadBytes("TEST.LOG"));
  EXPECT_NE(std::string::npos, headless::Dump().find(LogFullMessage())) << headless::Dump();
}

TEST_F(EntryLoop, QuitWithAltXAndYSavesAndEnds) {
  ConfirmClockThen();
  headless::Type("pa1aa nh\r");
  headless::PressKeys({scenario::kAltX, 'n'});
  headless::Type("pa2bb gr\r");
  headless::PressKeys({scenario::kAltX, 'y'});
  const platform::ProgramEnded end = RunProgram();
  EXPECT_EQ(0, end.code) << end.message;
  EXPECT_EQ(2u, LogRecords().size());
}

}  // namespace
