// The start-up, the operator and log files, the main screen and the quit.
#include <algorithm>
#include <filesystem>

#include "labels/logwindow.h"
#include "tests/labels/labels_fixture.h"
#include "toolkit/window.h"

namespace {

using labels_test::Labels;
namespace fs = std::filesystem;

// Runs the label program against a scripted keyboard and a text screen of 80 by 25 cells. A test
// writes its operator and log files and queues its keys first, because RunProgram then reads the
// keys in order until the program ends or the script runs dry. A dry script gives kScriptEnded, so
// a test can stop at a chosen dialog and look at it. Screen, files and the state in S() stay
// readable after the run and are what the checks compare. A second start in the same test needs
// labels::ResetState or a fresh fixture in between.
class Startup : public Labels {};

// The operator step, typed in the " USER DATA " dialog.
void TypeUserData(const std::string& name, std::initializer_list<key::Code> save) {
  headless::Type(name + "\r");
  // Answers call, rig, antenna and name in that order. The lower case is deliberate, since the
  // tests check which answers are turned into capitals.
  headless::Type("pa0abc\rft-817\rdipole\rJan\r");
  // A yes takes a further Enter before the log menu, a no does not. Callers therefore pass the
  // whole answer, and keys queued afterwards start at the log menu.
  headless::PressKeys(save);
}

TEST_F(Startup, WithoutOperatorFileTheUserDataDialogComesFirstAndSmithTxtGivesSmithUsr) {
  TypeUserData("smith.txt", {key::Code('y'), key::kEnter});
  WriteLog(3);
  headless::PressKeys({key::kEsc});  // the log menu: Esc ends the program
  const platform::ProgramEnded end = RunProgram();
  EXPECT_EQ(0, end.code);
  EXPECT_EQ("No log file selected.\nMORLIK ver 1.0", end.message);
  // Call, rig and antenna are saved in capitals, the name as typed: "dipole" gives DIPOLE while
  // "Jan" stays Jan.
  EXPECT_EQ("PA0ABC\r\nFT-817\r\nDIPOLE\r\nJan\r\n", testdir::ReadBytes("SMITH.USR"));
  EXPECT_EQ("SMITH", S().OperatorName.view());
  EXPECT_EQ("SMITH.USR", S().UsrFile.view());
}

TEST_F(Startup, UserDataDialogStandsOnABlankScreenBeforeTheMainScreen) {
  // No key is queued, so the run stops at the first prompt and the screen still shows the dialog
  // as it was opened.
  const platform::ProgramEnded end = RunProgram();
  EXPECT_EQ(headless::kScriptEnded, end.code);
  EXPECT_NE(std::string::npos, headless::Row(2).find(" USER DATA "));
  EXPECT_EQ("  Enter name of the OPERATOR file : ", headless::Text(3, 3, 36));
  EXPECT_EQ(std::string(80, ' '), headless::Row(1));
  EXPECT_EQ(std::string(80, ' '), headless::Row(25)) << "no main screen yet";
}

TEST_F(Startup, ANameThatIsNoPlainFileNameIsAskedForAgain) {
  // The run happens one folder down so that "../up" would land in a folder the test can list at
  // its end.
  fs::create_directory("sub");
  fs::current_path("sub");
  headless::Type("../up\r");  // cut at the "." it is empty
  headless::Type("a/b\r");
  headless::Type("a b\r");
  TypeUserData("ok", {key::Code('y'), key::kEnter});
  const platform::ProgramEnded end = RunProgram();
  // With no log in the folder the program ends with code 1, unlike Esc in the log menu, which ends
  // it with code 0. The operator file has been saved by then.
  EXPECT_EQ("No log file exists.\nMORLIK ver 1.0", end.message) << headless::Dump();
  EXPECT_EQ(1, end.code);
  EXPECT_TRUE(fs::exists("OK.USR"));
  EXPECT_EQ(std::vector<std::string>{"OK.USR"}, testdir::Names());
  // Back in the outer folder, "sub" must be the only entry, which shows that no refused name made
  // a file there.
  fs::current_path("..");
  EXPECT_EQ(std::vector<std::string>{"sub"}, testdir::Names());
}

TEST_F(Startup, NamingAnExistingOperatorFileReadsItWithoutQuestions) {
  WriteUsr("JAN.USR", "PA9XYZ\r\nIC-7300\r\nYAGI\r\nPiet\r\n");
  WriteLog(2);
  // The operator menu: NEW FILE (line B), then the name of the existing file.
  headless::PressKeys({key::Code('B'), key::kEnter});
  // The name is typed in lower case without its extension and must still find JAN.USR. As no
  // questions follow, the next Enter already belongs to the log menu.
  headless::Type("jan\r");
  headless::PressKeys({key::kEnter});  // the log
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ("CALL :  PA9XYZ", headless::Text(31, 21, 14));
  EXPECT_EQ("TX   :  IC-7300", headless::Text(31, 22, 15));
  EXPECT_EQ("ANT  :  YAGI", headless::Text(31, 23, 12));
  EXPECT_EQ("NAME :  Piet", headless::Text(31, 24, 12));
}

TEST_F(Startup, NotSavingKeepsTheInfoForThisRunOnly) {
  WriteLog(1);
  TypeUserData("new", {key::Code('n')});
  headless::PressKeys({key::kEnter});
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  // The answers below must come from memory, as there is no file they could have been read from.
  EXPECT_FALSE(fs::exists("NEW.USR"));
  EXPECT_EQ("CALL :  PA0ABC", headless::Text(31, 21, 14));
  EXPECT_EQ("NAME :  Jan", headless::Text(31, 24, 11));
}

TEST_F(Startup, AnOperatorFileOfTwoLinesLeavesAntennaAndNameEmpty) {
  WriteUsr("TWO.USR", "PA1AA\r\nTS-50\r\n");
  WriteLog(1);
  headless::PressKeys({key::kEnter, key::kEnter});
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ("PA1AA", S().UserCall.view());
  EXPECT_EQ("TS-50", S().UserRig.view());
  EXPECT_EQ("", S().UserAnt.view());
  EXPECT_EQ("", S().UserName.view());
  // The label takes 8 cells and the 19 blanks fill the rest, columns 31 to 57, so a missing line
  // shows as an empty field.
  EXPECT_EQ("ANT  :  " + std::string(19, ' '), headless::Text(31, 23, 27));
}

TEST_F(Startup, TwentyFiveLogsOfferTheFirstTwentyTwo) {
  WriteUsr();
  // The leading zero keeps the order by name equal to the order by number, so L22 is the 22nd
  // entry and L23 to L25 are the ones left out.
  for (int i = 1; i <= 25; ++i)
    WriteLog(1, "L" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".LOG");
  // This Enter answers the operator menu only, so the run stops with the log menu open.
  headless::PressKeys({key::kEnter});
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  // LogLast is the index of the last entry counted from 0, so 22 offered logs give 21. They fill
  // rows 3 to 24.
  EXPECT_EQ(21, S().LogLast);
  EXPECT_EQ("A.  L01", headless::Text(60, 3, 7));
  EXPECT_EQ("V.  L22", headless::Text(60, 24, 7));
  EXPECT_NE(std::string::npos, headless::Row(25).find("\xc8\xcd")) << "the menu's bottom frame is on row 25";
}

TEST_F(Startup, TwentyThreeOperatorFilesOfferTwentyOneAndSaySoBelow) {
  // NEW FILE needs a line of its own in a menu of 22, which leaves 21 for files: of 23 files, 2
  // are reported as not offered.
  for (int i = 1; i <= 23; ++i) WriteUsr("U" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".USR");
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ("A.  U01", headless::Text(60, 3, 7));
  EXPECT_EQ("U.  U21", headless::Text(60, 23, 7));
  EXPECT_EQ("V.  NEW FILE... ", headless::Text(60, 24, 16));
  EXPECT_NE(std::string::npos, headless::Row(23).find("2 more operator files are not offered."));
}

TEST_F(Startup, NamesThatNoOperatorFileCouldHaveAreNotListed) {
  // One name has 11 characters before its extension and the next has a second dot. The lower-case
  // "ok.usr" is the one that must be listed, with its case kept.
  WriteUsr("TOOLONGNAME.USR");
  WriteUsr("a.b.USR");
  WriteUsr("ok.usr");
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ(0, S().UsrLast);
  EXPECT_EQ("ok", S().UsrNames[0].view());
}

TEST_F(Startup, AnEmptyLogStartsWithNothingToPrintOrPreview) {
  WriteUsr();
  testdir::WriteBytes("TEST.LOG", "");
  // The first two Enters choose operator and log. The rest ask for a print, a preview and cursor
  // moves on a table without QSOs, and none may open a popup or move to an entry that does not
  // exist.
  headless::PressKeys({key::kEnter, key::kEnter, key::kEnter, key::F(6), key::kDown, key::kUp, key::kEnd});
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ(0, S().QsoCount);
  for (int r = 1; r <= 9; ++r) EXPECT_EQ(std::string(77, ' '), WindowRow(r)) << r;
  EXPECT_EQ("", testdir::ReadBytes("TEST.QSL")) << "the label file exists and stays empty";
  EXPECT_TRUE(fs::exists("TEST.QSL"));
  EXPECT_EQ(0, PopupDepth());
}

TEST_F(Startup, TheMainScreenHasItsBoxesTitlesLogoAndHelp) {
  StandardStart(3);
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  // A text, the cell it starts in and its colour attribute. The high half of the attribute is the
  // background and the low half the foreground, so 0x1A is colour 10 on background 1.
  struct Row {
    int col, row;
    std::string text;
    int colour;
  };
  const Row rows[] = {{8, 12, " LABEL SIZE ", 10},
                      {39, 12, " H E L P ", 12},
                      {66, 12, " DEVICE ", 13},
                      {9, 20, " SELECTED ", 14},
                      {33, 20, " USER`S INFO ON LABEL ", 15},
                      {32, 1, " TEST.LOG \xcd", 11},
                      {62, 18, "VARN(WW)ver 1.0", 15},
                      {62, 19, " \xdc\xdc\xdc    \xdc\xdc\xdc   \xdc  ", 15},
                      {62, 23, " \xdf\xdf\xdf \xdf  \xdf\xdf\xdf   \xdf\xdf", 15},
                      {62, 24, "   L A B E L S ", 15},
                      {30, 13, "F1  - LOGs", 0x1A},
                      {45, 14, "ESC - QUIT", 0x1A},
                      {30, 18, "F6  - PREVIEW", 0x1A},
                      {3, 22, "TARGET: TEST.QSL", 12},
                      {3, 23, "LABEL : 1 \" x 3.5 \"", 12},
                      {65, 13, "A.  PRINTER", 11},
                      {65, 15, "C. SHEET (PDF)", 11},
                      {45, 15, "F8  - SHEET", 0x1A},
                      {4, 13, "A.    1 \"   x 3.5 \"", 11},
                      {31, 21, "CALL :  PA0ABC", 10}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(r.text, headless::Text(r.col, r.row, static_cast<int>(r.text.size())));
    // Only the first cell's colour is compared, so a change of colour further along the text would
    // not be noticed here.
    EXPECT_EQ(r.colour, headless::Attr(r.col, r.row));
  }
  EXPECT_EQ(0xC8, headless::Char(60, 16)) << "the device box's frame, one row taller";
  EXPECT_EQ(0xC9, headless::Char(60, 17)) << "the logo box's frame";
  EXPECT_EQ(0xBA, headless::Char(79, 19)) << "the logo rows leave the frame whole";
}

TEST_F(Startup, QuitIsConfirmedByYOrEnterOnly) {
  struct Row {
    const char* name;
    std::vector<key::Code> keys;
    bool quits;
  };
  // Up and F1 are here because they are extended keys: if only their first part were read as the
  // answer, the rest would be taken as a command on the main screen.
  const Row rows[] = {{"y", {key::Code('y')}, true},  {"Y", {key::Code('Y')}, true},
                      {"Enter", {key::kEnter}, true}, {"n", {key::Code('n')}, false},
                      {"Esc", {key::kEsc}, false},    {"Up", {key::kUp}, false},
                      {"F1", {key::F(1)}, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    StandardStart(3);
    headless::PressKeys({key::kEsc});
    for (key::Code k : r.keys) headless::PressKeys({k});
    const platform::ProgramEnded end = RunProgram();
    EXPECT_EQ(r.quits ? 0 : headless::kScriptEnded, end.code);
    if (r.quits) {
      EXPECT_EQ(" MORLIK-QSL ver 1.0", end.message);
    }
    if (r.quits) {
      EXPECT_EQ(" MORLIK-QSL ver 1.0", headless::Text(1, 1, 19));
    }
    if (!r.quits) {
      // The standard start with 3 QSOs leaves the cursor on QSO 3, so a stray Up would show as
      // another number.
      EXPECT_EQ(3, S().CursorQso) << "an extended key is read whole and does nothing";
    }
    // The next row starts the program again in this process and must not find the state of this
    // one.
    labels::ResetState();
  }
}

TEST_F(Startup, EscInTheLogMenuOfF1EndsAfterTheOldLogWasReleased) {
  StandardStart(5);
  headless::PressKeys({key::F(1), key::kEsc});
  const platform::ProgramEnded end = RunProgram();
  EXPECT_EQ("No log file selected.\nMORLIK ver 1.0", end.message);
  // The log held 5 QSOs before F1, so a count of 0 shows that it was dropped before the menu
  // waited for its key.
  EXPECT_EQ(0, S().QsoCount);
}

TEST_F(Startup, AlongerLogThanTheTableIsReadUpToItsEndWithAMessage) {
  WriteUsr();
  WriteLog(labels::kQsoTableSize + 2);
  // The two Enters choose operator and log, and the Esc answers the message about the log being
  // too long.
  headless::PressKeys({key::kEnter, key::kEnter, key::kEsc});
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ(labels::kQsoTableSize, S().QsoCount);
  EXPECT_EQ(labels::kQsoTableSize, S().CursorQso);
}

// The table's size is the boundary: a log of exactly that many QSOs is read
// whole without a message, one more gives the message.
TEST_F(Startup, ALogOfExactlyTheTablesSizeIsNoLongerLog) {
  WriteUsr();
  for (const std::uint32_t n : {std::uint32_t{labels::kQsoTableSize}, labels::kQsoTableSize + 1u}) {
    SCOPED_TRACE(n);
    WriteLog(static_cast<int>(n));
    // Nothing is queued after the log is chosen, so a message, if there is one, is still on the
    // screen when the script ends.
    headless::PressKeys({key::kEnter, key::kEnter});
    EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
    EXPECT_EQ(labels::kQsoTableSize, S().QsoCount);
    const bool message = headless::Dump().find("QSOs: the first") != std::string::npos;
    EXPECT_EQ(n > labels::kQsoTableSize, message) << headless::Dump();
    if (message) {
      // Only the start of the message is looked for, because the dump is broken into rows and a
      // text running over a row's end would not be found whole.
      EXPECT_NE(std::string::npos, headless::Dump().find(labels::TooLongMessage(n).substr(0, 40)));
    }
    labels::ResetState();
  }
}

TEST_F(Startup, AltMRunsTheSaverAndTheKeyThatEndsItIsTheNextCommand) {
  StandardStart(3);
  // This first run only supplies the screen to compare with; the second adds the saver to the same
  // start.
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code);
  const std::string before = headless::Dump();
  labels::ResetState();
  StandardStart(3);
  headless::PressKeys({key::Extended(50)});
  // The key comes 2 seconds later so that the saver is running. The one Enter has to end it and
  // also raise the print question.
  headless::PressKeyAfterMs(2000, key::kEnter);
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_NE(std::string::npos, headless::Dump().find("Print this label ? (Y/N)")) << headless::Dump();
  // A dumped row is 80 cells and a line break, so 81 * 3 covers the top three rows. The whole
  // screen cannot be equal, as the print question is now on it.
  EXPECT_EQ(before.substr(0, 81 * 3), headless::Dump().substr(0, 81 * 3)) << "the screen is given back";
}

TEST_F(Startup, F7ListsTheOperatorFilesAnew) {
  StandardStart(3);
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code);
  // Written after the program has listed its files, so it can be found only if the folder is read
  // again.
  WriteUsr("JAN.USR", "PA9XYZ\r\nIC-7300\r\nYAGI\r\nPiet\r\n");
  headless::PressKeys({key::F(7)});
  std::uint8_t code = 0;
  // Calls the command reader directly on the state the run left behind; there is no reset in
  // between. Code 0 means the function returned instead of running out of keys.
  EXPECT_EQ(0, headless::Run([&code] { code = labels::ReadCommand(labels::kCallColumn, 3); }).code);
  EXPECT_EQ(labels::kCmdOperators, code);
  headless::PressKeys({key::kEnter});  // JAN comes first
  EXPECT_EQ(0, headless::Run([] {
                 labels::ListFiles("USR");
                 labels::ChooseOperator();
               }).code);
  EXPECT_EQ(1, S().UsrLast);
  EXPECT_EQ("CALL :  PA9XYZ", headless::Text(31, 21, 14));
  EXPECT_EQ(0, PopupDepth());
}

// The whole label printer run again in the same process gives what it gave
// the first time, also after a run that left the sheet chosen, a print offset
// and a label queued, a second operator file and a log that it ended in the
// middle of: the one reset at start misses no module that changes what the
// program shows or writes.
class RunAgain : public Labels {
 protected:
  using Outcome = testdir::RunOutcome;
  // Repeats the fixture's own steps inside a test. The order keeps them paired with the
  // framework's calls: its SetUp is closed by this TearDown, and this SetUp by its TearDown at the
  // end.
  void Fresh() {
    TearDown();
    SetUp();
  }
  // In a fresh folder: QSO 3's label written to the device a new start uses,
  // then the sheet in use picked again: its print offset is asked for.
  Outcome Plain() {
    Fresh();
    StandardStart(3);
    // Enter and 'y' print the label, F3 with 'C' and Enter picks the sheet device, and the last
    // Enter takes the sheet in use. The script ends at the offset question, the same one Busy
    // answers with 2 and 3.
    headless::PressKeys({key::kEnter, key::Code('y'), key::F(3), key::Code('C'), key::kEnter, key::kEnter});
    return testdir::OutcomeOf(RunProgram().code);
  }
  void Busy() {
    Fresh();
    WriteUsr("JAN.USR", "PA9XYZ\r\nIC-7300\r\nYAGI\r\nPiet\r\n");
    StandardStart(5);
    // The sheet device, the second sheet, an offset of 2, 3; QSO 5 queued.
    headless::PressKeys({key::F(3), key::Code('C'), key::kEnter, key::kDown, key::kEnter});
    headless::Type("2\r3\r");
    headless::PressKeys({key::kEnter, key::Code('y'), key::kUp});
    EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
    // Proves that the keys got as far as the sheet device. If they had gone astray, Busy would
    // leave little behind and the comparison after it would prove nothing.
    EXPECT_EQ(labels::kDeviceSheet, S().LabelDevice) << headless::Dump();
  }
};

TEST_F(RunAgain, TheSecondRunAndOneAfterABusyRunGiveWhatTheFirstGave) {
  const Outcome first = Plain();
  ASSERT_EQ(headless::kScriptEnded, first.code) << first.screen;
  // Makes sure the first run really wrote a label, so that the comparisons below are not between
  // empty results.
  EXPECT_NE(std::string::npos, first.files.find("To radio :      PA3XA")) << first.files;
  EXPECT_EQ(first, Plain()) << "run again";
  Busy();
  const Outcome after_busy = Plain();
  // Screen and files are compared one by one, so a failure tells which of the two kept something
  // from the busy run.
  EXPECT_EQ(first.screen, after_busy.screen);
  EXPECT_EQ(first.files, after_busy.files);
}

}  // namespace
