// The contest set-up form, driven by keys on the headless machine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "logger/app/startup.h"
#include "logger/commands/contestsetup.h"
#include "logger/log/contest.h"
#include "logger/log/parameters.h"
#include "platform/headless.h"
#include "platform/ports.h"
#include "tests/logger/tempdir.h"

namespace {

class Setup : public testdir::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    ResetModules();
    SetContestName("TEST");
  }
  static platform::ProgramEnded RunForm() {
    return headless::Run([] { RunContestSetup(); });
  }
};

TEST_F(Setup, AFilledFormWritesTheParameterFile) {
  headless::Type("pa3xyz\r");  // call, Enter
  headless::Type("2\r");       // mode menu: SSB
  headless::Type("jan\r");     // operator
  headless::Type("straat 1\r");
  headless::Type("\r");                            // portable address left empty
  headless::PressKeys({key::kDown, key::kEnter});  // class: SOMB
  headless::Type("1\r");                           // port: COM1
  headless::PressKeys({'x', key::kCtrlEnter});     // another key repeats the prompt; Ctrl-Enter accepts
  const platform::ProgramEnded ended = RunForm();
  ASSERT_EQ("returned", ended.message) << headless::Dump();
  EXPECT_EQ(
      "PA3XYZ\r\nSSB\r\nJAN\r\nSTRAAT 1\r\n\r\nSOMB\r\n1020\r\n"
      "CQ TEST  PA3XYZ  PA3XYZ\r\n\r\nTU  PA3XYZ\r\nPA3XYZ\r\n\r\nQRZ ? PA3XYZ\r\nRST?\r\n?\r\n"
      "SRI QSO B4 \r\n%1 %2 %3\r\n\r\n\r\n0\r\n0\r\nFALSE\r\n",
      testdir::ReadBytes("TEST.PAR"));
  EXPECT_EQ("SOMB          Ctrl/Enter to accept...", headless::Text(26, 15, 37));
}

TEST_F(Setup, TheFormShowsItsFrameTitleAndFileNames) {
  headless::PressKeys({key::kEsc});
  RunForm();
  // Esc cleared the screen; run again up to the first key to see the form.
  headless::Start();
  const platform::ProgramEnded ended = RunForm();  // no keys: the script ends at the call field
  EXPECT_EQ(headless::kScriptEnded, ended.code);
  EXPECT_EQ(201, headless::Char(1, 1));
  EXPECT_EQ(187, headless::Char(79, 1));
  EXPECT_EQ(204, headless::Char(1, 3));
  EXPECT_EQ(188, headless::Char(79, 21));
  EXPECT_EQ(0x01, headless::Attr(40, 1)) << "blue frame on black";
  EXPECT_EQ("Z  I  V  A - C  O  N  T  E  S  T    L  O  G  ver. 1.0\xE1", headless::Text(12, 2, 54));
  EXPECT_EQ(11, headless::Attr(12, 2));
  EXPECT_EQ("C  A  L  L      :", headless::Text(5, 5, 17));
  EXPECT_EQ("FILE NAME  :  TEST.LOG  &  TEST.PAR", headless::Text(5, 18, 35));
  EXPECT_EQ(12, headless::Attr(5, 18));
}

TEST_F(Setup, EscAnywhereEndsTheProgramAndWritesNothing) {
  struct Row {
    std::string keys;
    const char* why;
  };
  const Row rows[] = {
      {"\x1b", "in the call field"},
      {"PA1A\r1\r\x1b", "in the operator field"},
      {"PA1A\r1\rOP\rH\rP\r1\r1\r\x1b", "at the accept prompt"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    headless::Start();
    headless::Type(r.keys);
    const platform::ProgramEnded ended = RunForm();
    EXPECT_EQ(0, ended.code);
    EXPECT_EQ("Program aborted by user...", ended.message);
    EXPECT_EQ("Program aborted by user...", headless::Text(1, 1, 26));
    EXPECT_FALSE(std::filesystem::exists("TEST.PAR"));
  }
}

// The parameter file cannot be written as the form is accepted (here a
// FIFO in its place): the start ends and says why; nothing was logged yet.
TEST_F(Setup, AParameterFileThatCannotBeWrittenEndsTheStart) {
  ASSERT_EQ(0, mkfifo("TEST.PAR", 0666));
  headless::Type("PA1A\r\r\r\r\r\r\r");
  headless::PressKeys({key::kCtrlEnter});
  const platform::ProgramEnded ended = RunForm();
  EXPECT_EQ(1, ended.code);
  EXPECT_EQ("Contest TEST cannot start: TEST.PAR not written: it is no regular file (a FIFO)", ended.message);
  EXPECT_TRUE(std::filesystem::is_fifo("TEST.PAR"));
}

TEST_F(Setup, EscInTheMenusKeepsTheFirstChoice) {
  headless::Type("PA1A\r");
  headless::PressKeys({key::kDown, key::kEsc});  // mode menu: moved, then Esc
  headless::Type("\r\r\r");
  headless::PressKeys({key::kDown, key::kEsc});  // class menu
  headless::PressKeys({key::kEsc});              // port menu: Esc keeps the second line, COM2
  headless::PressKeys({key::kCtrlEnter});
  ASSERT_EQ("returned", RunForm().message);
  ReadParameters();
  EXPECT_EQ("CW", Params().ContestModeText.view());
  EXPECT_EQ("SOSB", Params().ContestClass.view());
  EXPECT_EQ(764, Params().KeyPort);
}

TEST_F(Setup, PortMenuListsTwoSerialPortsAndOneParallelPort) {
  headless::Type("PA1A\r1\r\r\r\r1\r");
  headless::Type("3");  // the digit moves the highlight to the third line
  const platform::ProgramEnded ended = RunForm();
  ASSERT_EQ(headless::kScriptEnded, ended.code);
  // Pop-up 57,10 .. 73,14: interior rows 11..13, lines at window column 4.
  EXPECT_EQ("1. COM1", headless::Text(61, 11, 7));
  EXPECT_EQ("2. COM2", headless::Text(61, 12, 7));
  EXPECT_EQ("3. LPT1", headless::Text(61, 13, 7));
  EXPECT_EQ(200, headless::Char(57, 14)) << "the frame closes below line 3";
  const std::uint8_t plain = headless::Attr(61, 11);
  EXPECT_EQ(plain, headless::Attr(61, 12));
  EXPECT_EQ(plain ^ 32, headless::Attr(61, 13)) << "highlight on line 3";
}

// A printer alone makes LPTn exist for printing, but it is never offered for keying.
TEST_F(Setup, PortMenuOffersOnlyPortsThatCanKey) {
  struct Row {
    const char* port_file;
    const char* first_line;  // "" when the menu is skipped
    const char* stored;      // line 7 of the parameter file
  };
  const Row rows[] = {
      {"COM2=sim\nPRN1=file:LABELS.PRN\n", "1. COM2", "764"},
      {"PRN1=file:LABELS.PRN\nLPT2=sim\n", "1. LPT2", "634"},
      {"PRN1=file:LABELS.PRN\n", "", "744"},  // no menu: the start value stays
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.port_file);
    ports::ConfigureFromText(r.port_file, "nodev");
    const bool menu = *r.first_line != '\0';
    if (menu) {  // the script ends in the open menu
      ResetModules();
      SetContestName("TEST");
      headless::Type("PA1A\r1\r\r\r\r1\r");  // call, mode, three texts, class
      ASSERT_EQ(headless::kScriptEnded, RunForm().code);
      EXPECT_EQ(r.first_line, headless::Text(61, 11, 7));
      EXPECT_EQ(200, headless::Char(57, 12)) << "one line only";
    }
    ResetModules();
    SetContestName("TEST");
    headless::Type("PA1A\r1\r\r\r\r1\r");
    if (menu) headless::Type("1\r");
    headless::PressKeys({key::kCtrlEnter});
    ASSERT_EQ("returned", RunForm().message) << headless::Dump();
    EXPECT_NE(std::string::npos,
              testdir::ReadBytes("TEST.PAR").find("\r\nSOSB\r\n" + std::string(r.stored) + "\r\n"))
        << testdir::ReadBytes("TEST.PAR");
    std::filesystem::remove("TEST.PAR");
  }
}

TEST_F(Setup, UpAndDownMoveBetweenTheFields) {
  // Call -> mode -> operator; Up goes back to the mode menu, which is chosen again.
  headless::Type("PA1A\r1\rOP");
  headless::PressKeys({key::kUp});
  headless::Type("3\rOP\rH\rP\r1\r2\r");
  headless::PressKeys({key::kUp});  // at the prompt: back to the class
  headless::Type("3\r3\r");
  headless::PressKeys({key::kCtrlEnter});
  ASSERT_EQ("returned", RunForm().message);
  EXPECT_EQ("MIX", Params().ContestModeText.view());
  EXPECT_EQ("MOMB", Params().ContestClass.view());
  EXPECT_EQ(890, Params().KeyPort);
}

}  // namespace
