// Every text prompt of the logger can be left with Esc, doing nothing: the
// contest-name prompt ends the program (exit code 1, no file touched); the
// prompts of the entry line go back to it with the line where it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "tests/logger/app/scenario.h"

namespace {

using scenario::Logger;

constexpr key::Code kAltS = key::Extended(31), kAltD = key::Extended(32), kAlt1 = key::Extended(120);

using testdir::Names;

TEST_F(Logger, EscAtTheContestNameEndsTheProgramAndTouchesNoFile) {
  headless::Type("abc");
  headless::PressKeys({key::kEsc});
  const platform::ProgramEnded end = RunProgram({"morlik", "TOOLONGNAME123"});
  EXPECT_EQ(1, end.code) << end.message;
  EXPECT_TRUE(Names().empty()) << Names().front();
}

TEST_F(Logger, EscLeavesEveryPromptOfTheEntryLineWithNothingDone) {
  struct Row {
    const char* why;
    std::vector<key::Code> open;  // the keys that open the prompt
    int escapes_after;            // prompts answered with Enter before the Esc
  };
  const Row rows[] = {
      {"Alt-S search", {kAltS}, 0},
      {"Alt-D database search", {kAltD}, 0},
      {"Alt-1 jump", {kAlt1}, 0},
      {"Ctrl-S operator set-up", {key::Ctrl('S')}, 0},
      {"PRINTLOG, its rig", {'P', 'R', 'I', 'N', 'T', 'L', 'O', 'G', key::kEnter}, 0},
      {"PRINTLOG, its antenna", {'P', 'R', 'I', 'N', 'T', 'L', 'O', 'G', key::kEnter}, 1},
      {"PRINTLOG, its lines per page", {'P', 'R', 'I', 'N', 'T', 'L', 'O', 'G', key::kEnter}, 2},
  };
  WriteParFile();
  WriteLog(9);
  const std::vector<std::string> files_before = Names();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    ConfirmClockThen();
    for (key::Code k : r.open) headless::PressKeys({k});
    for (int i = 0; i < r.escapes_after; ++i) headless::Type("x\r");
    headless::Type("1");  // an answer that would do something: QSO 1, file 1.SET, ...
    headless::PressKeys({key::kEsc});
    headless::Type("pa5x");
    EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
    EXPECT_EQ(10, CurQso()) << "the entry line stays on the new QSO\n" << headless::Dump();
    EXPECT_EQ("PA5X", CurrentRecord().Call.view()) << "the call field is edited again";
    EXPECT_EQ(std::string::npos, headless::Dump().find("FOUND in DBASE"));
    EXPECT_EQ(files_before, Names()) << "no file written";
  }
}

}  // namespace
