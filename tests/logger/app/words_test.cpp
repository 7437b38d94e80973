// The command words, the help pages and the status panel in the whole
// program: the help at start, the panel with the stored settings, and words
// typed into the call field of the entry line.
#include <gtest/gtest.h>

#include <string>

#include "logger/commands/commandwords.h"
#include "logger/keyer/keyer.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "platform/console.h"
#include "tests/logger/app/scenario.h"

namespace {

// Tests write the files, queue keys and only then run the program; the screen and the module state
// are read after the script has run out. In the key strings \r stands for Enter and \b for
// Backspace.
class Words : public scenario::Logger {
 protected:
  // A parameter file whose running time (line 20) and acceleration (line 21) are set.
  void WriteParFileWith(const std::string& time, const std::string& accel) {
    // The program reads these settings by line position, so the empty strings are placeholders:
    // dropping one would move the running time and the acceleration to the wrong lines.
    const std::string lines[] = {"PA0ABC", "CW", "JAN", "",   "",    "SOSB", "1020", "CQ TEST",
                                 "",       "TU", "",    "",   "",    "",     "",     "",
                                 "",       "",   "",    time, accel, "FALSE"};
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    testdir::WriteBytes("TEST.PAR", text);
  }
  static std::string Screen() { return headless::Dump(); }
};

TEST_F(Words, HelpOpensAtEveryStartBeforeTheClock) {
  WriteParFile();
  // No key is queued, so the run ends while the first page is still open. That is why the missing
  // clock question proves the order of the two.
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_NE(std::string::npos, headless::Row(1).find(" H E L P ")) << Screen();
  EXPECT_EQ("  C O M M A N D S", headless::Text(7, 2, 17));
  EXPECT_EQ(std::string::npos, Screen().find("GMT OK?"));
}

TEST_F(Words, AfterTheHelpThePanelShowsTheStoredSettings) {
  // With 65535 ticks to the hour and 1092 to the minute, 98355 is 65535 + 30 * 1092 + 60: one
  // hour, 30 minutes and a rest too small for another minute.
  WriteParFileWith("98355", "15");  // 1 hour 30 minutes; 15 WPM acceleration
  WriteLog(3);
  ConfirmClockThen();
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ("F I L E   :   TEST", headless::Text(6, 4, 18)) << Screen();
  EXPECT_EQ("C A L L   :   PA0ABC", headless::Text(6, 5, 20));
  EXPECT_EQ("CW ACCEL. :   15 WPM", headless::Text(6, 6, 20)) << "line 21 reached the keyer";
  EXPECT_EQ("PORT CW   :   COM1", headless::Text(6, 7, 18));
  EXPECT_EQ("SETUP     :   DEFAULT.SET", headless::Text(6, 8, 25));
  EXPECT_EQ(15, CwAccel());
  EXPECT_NE(std::string::npos, Screen().find(" 1 HOUR 30 MIN")) << "the statistics know the running time\n"
                                                                << Screen();
}

TEST_F(Words, ACommandWordInTheCallFieldIsNoQso) {
  WriteParFile();
  ConfirmClockThen();
  headless::Type("fixpa\r");
  // The two backspaces take away the PA that FIXPA put there, so MULT is typed as a bare word; the
  // next test types words behind the prefix instead.
  headless::Type("\b\bmult\r");  // the call field holds "PA" now
  headless::Type("\b\babbrev\r");
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ(1, NextQso()) << "nothing was logged";
  EXPECT_TRUE(FixPrefix());
  EXPECT_EQ("PA", CurrentRecord().Call.str()) << "MULT and ABBREV leave PA with FIXPA on";
  EXPECT_EQ("PA            ", Field(logcol::kCall, 1, 14));
  EXPECT_NE(std::string::npos, Screen().find("MULTIPLIERS WKD/REMAINING"));
  // Abbreviations are on after a reset, so a single ABBREV switches them off.
  EXPECT_EQ("CW ABBREV :  OFF", headless::Text(34, 7, 16));
}

TEST_F(Words, AWordTypedBehindTheFixedPrefixIsStillAWord) {
  WriteParFile();
  ConfirmClockThen();
  headless::Type("fixpa\r");
  // No backspaces this time: the field really holds PARTS when Enter is pressed, and PA must be
  // back alone afterwards for the next word to become PAMULT.
  headless::Type("rts\r");   // "PARTS"
  headless::Type("mult\r");  // "PAMULT"
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ(1, NextQso()) << "nothing was logged";
  EXPECT_EQ("RTS STAT. :  +12 V", headless::Text(34, 4, 18)) << Screen();
  EXPECT_NE(std::string::npos, Screen().find("MULTIPLIERS WKD/REMAINING"));
  EXPECT_EQ("PA", CurrentRecord().Call.str());
  EXPECT_EQ("FIXPA", headless::Text(56, 3, 5)) << "the panel shows that FIXPA is on";
}

TEST(FixedPrefix, OnlyAWordBehindPaIsTakenForTheWord) {
  struct Row {
    bool fixed;
    const char* typed;
    const char* word;
  };
  // PA is dropped only with FIXPA on and a command word behind it. PA3ABC stays whole because 3ABC
  // is no word, and PA alone because nothing follows it.
  const Row rows[] = {
      {true, "PARTS", "RTS"}, {true, "PAMULT", "MULT"},  {true, "PA3ABC", "PA3ABC"}, {true, "MULT", "MULT"},
      {true, "PA", "PA"},     {false, "PARTS", "PARTS"}, {true, "PACQCQ5", "CQCQ5"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    SetFixPrefix(r.fixed);
    EXPECT_EQ(r.word, CommandWordOf(r.typed));
  }
  // The switch is module state and this test has no fixture to reset it, so it is put back by hand
  // for whatever runs next in the process.
  SetFixPrefix(false);
}

TEST_F(Words, FixpaTwiceLeavesTheCallFieldEmpty) {
  WriteParFile();
  ConfirmClockThen();
  headless::Type("fixpa\r");
  // The prefix is wiped first so that the field holds FIXPA alone; the second FIXPA then switches
  // the prefix off.
  headless::Type("\b\bfixpa\r");
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_FALSE(FixPrefix());
  EXPECT_EQ("", CurrentRecord().Call.str());
  EXPECT_EQ(std::string(14, ' '), Field(logcol::kCall, 1, 14));
  // The last slot stands for the unused ones: a PA left there would show up as the start of a
  // later QSO's call.
  EXPECT_EQ("", Slot(QsoCapacity()).Call.str()) << "the free slots are empty again";
  EXPECT_EQ("     ", headless::Text(56, 3, 5)) << "the panel's FIXPA mark is gone";
}

TEST_F(Words, MemInANewContestHasTheFullLog) {
  WriteParFile();
  ConfirmClockThen();
  // No log is written beforehand, so no slot is taken and MEM reports the full capacity.
  headless::Type("mem\r");
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ("  Memory available for 3000 QSO`s", headless::Text(3, 25, 33)) << Screen();
}

TEST_F(Words, AltHOpensTheHelpFromTheCallField) {
  WriteParFile();
  ConfirmClockThen();
  // ConfirmClockThen has already closed the help of the start, so the page found here is the one
  // Alt-H opened.
  headless::PressKeys({key::Extended(35), key::kPgDn, key::kPgDn});  // Alt-H, lines 34..56
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_NE(std::string::npos, headless::Row(1).find(" H E L P ")) << Screen();
  EXPECT_EQ("Alt-N              -  notebook", headless::Text(7, 1 + 49 - 33, 30));
}

}  // namespace
