// The set-up files on the headless machine: the ten lines byte for byte, the
// round trip through Ctrl-D and Ctrl-L, what a bad or short file does, the
// load menu with its limit and Esc, and the operator set-up.
#include "logger/commands/setupfiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "logger/app/startup.h"
#include "logger/commands/statuspanel.h"
#include "logger/keyer/keyer.h"
#include "logger/keyer/memories.h"
#include "logger/log/contest.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/headless.h"
#include "platform/timer.h"
#include "tests/logger/tempdir.h"
#include "toolkit/window.h"

namespace {

using testdir::ReadBytes;
using testdir::WriteBytes;

// Screen column of a status panel column (the panel starts at screen column 2).
constexpr int PanelColumn(int x) { return x + 1; }

// The tests use bare file names in the current directory. Those that count the .SET files or pick
// one from the menu by its place need a directory that holds none at the start, so every test has
// to begin in one of its own.
class SetupFiles : public testdir::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    ResetModules();
    SetContestName("TEST");
    SelectLogWindow();
  }
  // The keys are queued before the dialog starts, behind any text already typed with
  // headless::Type. A dialog that finishes gives the message "returned"; one that still waits when
  // the keys run out gives the code kScriptEnded.
  static platform::ProgramEnded Run(void (*dialog)(), std::initializer_list<key::Code> keys = {}) {
    headless::PressKeys(keys);
    return headless::Run(dialog);
  }
  // The settings in use, as a loaded file gives them.
  static void Use(const SetupValues& v) { TakeOverSetup({.values = v}); }
  // Every line, the last one included, ends in CR LF, as the set-up files are written.
  static std::string Lines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) text += std::string(line) + "\r\n";
    return text;
  }
};

TEST_F(SetupFiles, WritesTheTenLinesOfTheExample) {
  Use({.CqLoopOn = true, .CqLoopDelay = 35});
  ASSERT_EQ("returned", Run(SaveStartSetup).message);
  EXPECT_EQ(Lines({"22", "0", "TRUE", "TRUE", "500", " 1.0000000000E+00", "600", "TRUE", "35", "FALSE"}),
            ReadBytes("DEFAULT.SET"));
  EXPECT_EQ("START SETUP SAVED -> DEFAULT.SET", headless::Text(16, 19, 32)) << headless::Dump();
}

// The width is fixed at 17: a blank or minus, one digit, the point, ten decimals, E, the sign and
// two digits of the exponent. Further digits are lost, so 12345.678901234 keeps only eleven.
TEST_F(SetupFiles, RealNotation) {
  struct Row {
    double value;
    std::string_view text;
  } rows[] = {
      {1.0, " 1.0000000000E+00"},   {1.5, " 1.5000000000E+00"}, {0.6, " 6.0000000000E-01"},
      {-2.25, "-2.2500000000E+00"}, {0.0, " 0.0000000000E+00"}, {12345.678901234, " 1.2345678901E+04"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(row.text, SetupRealText(row.value));
    EXPECT_EQ(17u, SetupRealText(row.value).size());
  }
}

TEST_F(SetupFiles, SavedWithCtrlDAndLoadedWithCtrlLGivesTheSameValues) {
  // No value here equals the one in the example file above, so a line that is skipped or swapped
  // with another shows up in the comparison.
  const SetupValues tuned{.CwSpeed = 31,
                          .CwAccel = 5,
                          .CwAbbrev = false,
                          .SidetoneOn = false,
                          .ToneHz = 700,
                          .SpaceRatio = 1.2345678901234,
                          .DashRatio = 650,
                          .CqLoopOn = true,
                          .CqLoopDelay = 90,
                          .DbaseOn = true};
  Use(tuned);
  ASSERT_EQ("returned", Run(SaveStartSetup).message);
  // The settings are thrown away between saving and loading, so that only the file can bring them
  // back. The check that they differ keeps the test from passing when the load does nothing.
  ResetKeyer();
  ResetMemories();
  ResetParameters();
  ASSERT_NE(tuned, CurrentSetup());

  // DEFAULT.SET is the only set-up file here, so Enter on the first entry chooses it.
  ASSERT_EQ("returned", Run(LoadSetupMenu, {key::kEnter}).message) << headless::Dump();
  SetupValues loaded = CurrentSetup();
  // Ten decimals leave an error of at most half a unit in the tenth, 5e-11. The ratio is then
  // copied over, so that the exact comparison can cover the other nine values.
  EXPECT_NEAR(tuned.SpaceRatio, loaded.SpaceRatio, 5e-11) << "the real to 11 significant digits";
  loaded.SpaceRatio = tuned.SpaceRatio;
  EXPECT_EQ(tuned, loaded);
  EXPECT_TRUE(CqLoop().CqLoopPaused) << "a loaded loop waits for F1";
  const ElementLengths lengths = CurrentElementLengths();
  // Dot and dash are whole-number divisions that drop the remainder, 200 / 31 = 6 and 650 / 31 =
  // 20; the gap is rounded instead, 172.84 / 31 = 5.58 giving 6.
  EXPECT_EQ(200 / 31, lengths.DotTicks) << "the lengths follow the loaded speed";
  EXPECT_EQ(650 / 31, lengths.DashTicks);
  EXPECT_EQ(std::lround(1.2345678901234 * 140 / 31), lengths.GapTicks);
}

TEST_F(SetupFiles, LinesAsTheyAreRead) {
  const std::vector<std::string> good = {"22",  "0",     "TRUE", "TRUE", "500", " 1.0000000000E+00",
                                         "600", "FALSE", "0",    "FALSE"};
  // A bad_line of 0 means that the file was accepted, otherwise it is the number of the refused
  // line, counted from 1. Rows with a refused line have no expect, and their values are not
  // compared.
  struct Row {
    int line;
    std::string text;
    int bad_line;
    SetupValues (*expect)(SetupValues);
    const char* why;
  } rows[] = {
      {3, "true", 0,
       [](SetupValues v) {
         // A switch line is not refused for odd text: what is not exactly TRUE counts as off, be
         // it lower case or a blank too many.
         v.CwAbbrev = false;
         return v;
       },
       "lower case is off"},
      {4, "TRUE ", 0,
       [](SetupValues v) {
         v.SidetoneOn = false;
         return v;
       },
       "only TRUE itself is on"},
      {10, "TRUE and more text", 0, [](SetupValues v) { return v; }, "14 characters are read"},
      {1, "  35  WPM", 0,
       [](SetupValues v) {
         // Blanks before the number are skipped and a blank must end it. That is why "22WPM" below
         // is refused while this line is taken.
         v.CwSpeed = 35;
         return v;
       },
       "blanks, then the rest skipped"},
      {1, "60", 0,
       [](SetupValues v) {
         v.CwSpeed = 60;
         return v;
       },
       "the fastest speed taken"},
      {2, "300", 0,
       [](SetupValues v) {
         // The acceleration keeps only its low byte: 300 - 256 = 44.
         v.CwAccel = 44;
         return v;
       },
       "the low byte"},
      {5, "-1", 0,
       [](SetupValues v) {
         v.ToneHz = -1;
         return v;
       },
       "a signed tone"},
      {5, "70000", 0,
       [](SetupValues v) {
         // The tone keeps the low 16 bits, 70000 - 65536 = 4464. The cut comes after the reading,
         // so a number beyond 32 bits, as in the last row, is refused and not shortened.
         v.ToneHz = 4464;
         return v;
       },
       "16 bits of the tone"},
      {6, "1.5", 0,
       [](SetupValues v) {
         v.SpaceRatio = 1.5;
         return v;
       },
       "a plain real"},
      {6, "  9E-1", 0,
       [](SetupValues v) {
         v.SpaceRatio = 0.9;
         return v;
       },
       "exponent without a point"},
      {9, "-5", 0,
       [](SetupValues v) {
         v.CqLoopDelay = -5;
         return v;
       },
       "the delay as it stands"},
      {1, "", 1, nullptr, "an empty number line"},
      {1, "22WPM", 1, nullptr, "no blank after the number"},
      {6, "inf", 6, nullptr, "no word for a real"},
      {6, "1E999", 6, nullptr, "a real too large"},
      {6, "0x1p3", 6, nullptr, "no hexadecimal real"},
      {7, "six hundred", 7, nullptr, "words for a number"},
      {9, "99999999999", 9, nullptr, "beyond 32 bits"},
  };
  // The start values are what ParseSetup keeps for lines that a file does not reach. The good file
  // has all ten lines, so none of them is left in base.
  const SetupValues start{.CwSpeed = 28, .ToneHz = 600, .DashRatio = 700};
  const SetupParse base = ParseSetup(good, start);
  ASSERT_EQ(0, base.bad_line);
  ASSERT_EQ(10, base.lines);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    // Each row changes one line in a fresh copy of the good file, so a difference from base can
    // only come from that line.
    std::vector<std::string> lines = good;
    lines[static_cast<std::size_t>(row.line - 1)] = row.text;
    const SetupParse p = ParseSetup(lines, start);
    EXPECT_EQ(row.bad_line, p.bad_line);
    if (row.expect != nullptr) {
      EXPECT_EQ(row.expect(base.values), p.values);
    }
  }
}

TEST_F(SetupFiles, SpeedOutsideTheRangeIsRefusedAndTheRestTaken) {
  for (std::string_view speed : {"0", "61", "256", "-22"}) {
    SCOPED_TRACE(speed);
    // Without the reset a pass would start from what the pass before had loaded. The speed of 26
    // is then set because it is in none of the files, so finding it again proves that the refused
    // one was not taken.
    ResetKeyer();
    SetCwSpeed(26);
    WriteBytes("DEFAULT.SET", Lines({speed, "4", "TRUE", "TRUE", "800"}));
    ASSERT_EQ("returned", Run(LoadStartSetup, {key::kEsc}).message) << headless::Dump();
    EXPECT_EQ(26, CwSpeed());
    EXPECT_EQ(800, ToneHz()) << "the other lines are taken";
    // The queued Esc must have been used up: had the refusal not waited for a key, it would still
    // be there.
    EXPECT_EQ(0u, headless::KeysLeft()) << "the refusal is shown until Esc";
  }
}

TEST_F(SetupFiles, ShortFileKeepsTheValuesItDidNotReach) {
  Use({.CwSpeed = 30, .SpaceRatio = 1.3, .DashRatio = 700, .CqLoopOn = true, .CqLoopDelay = 50});
  WriteBytes("DEFAULT.SET", Lines({"24", "2", "FALSE", "FALSE", "650"}));
  ASSERT_EQ("returned", Run(LoadStartSetup).message);
  const SetupValues v = CurrentSetup();
  EXPECT_EQ(24, v.CwSpeed);
  EXPECT_EQ(650, v.ToneHz);
  EXPECT_DOUBLE_EQ(1.3, v.SpaceRatio);
  EXPECT_EQ(700, v.DashRatio);
  EXPECT_TRUE(v.CqLoopOn);
  EXPECT_FALSE(CqLoop().CqLoopPaused) << "the loop line was not reached";
}

TEST_F(SetupFiles, FileThatIsNoSetupFileIsReportedAndChangesNothing) {
  Use({.CwSpeed = 30, .ToneHz = 650});
  const SetupValues before = CurrentSetup();
  // The second file has five good lines before the bad sixth; its speed of 25 must not be taken,
  // so nothing may be stored until the whole file is read. The third begins with a zero byte and
  // needs its length of 6 given, or the string would be empty.
  for (const std::string& bytes :
       {std::string("[settings]\r\nspeed=30\r\n"), Lines({"25", "0", "TRUE", "TRUE", "500", "one"}),
        std::string("\x00\xff\x1b[2J", 6)}) {
    SCOPED_TRACE(bytes);
    WriteBytes("BAD.SET", bytes);
    // Enter chooses the only file and Esc closes the report.
    ASSERT_EQ("returned", Run(LoadSetupMenu, {key::kEnter, key::kEsc}).message) << headless::Dump();
    EXPECT_EQ(before, CurrentSetup());
    EXPECT_EQ(0u, headless::KeysLeft()) << "the report waits for Esc";
  }
}

TEST_F(SetupFiles, LoadedLoopIsOnButPausedAndShownInThePanel) {
  WriteBytes("LOOP.SET",
             Lines({"22", "0", "TRUE", "TRUE", "500", " 1.0000000000E+00", "600", "TRUE", "35", "FALSE"}));
  // The loop starts off and unpaused, so both flags found after the load come from the file.
  SetCqLoop({false, false, 0, 0});
  ASSERT_EQ("returned", Run(LoadSetupMenu, {key::kEnter}).message);
  const CqLoopState loop = CqLoop();
  EXPECT_TRUE(loop.CqLoopOn);
  EXPECT_TRUE(loop.CqLoopPaused);
  EXPECT_EQ(35, loop.CqLoopDelay);
  // 35 ticks at about 18.2 a second are 1.9 seconds, shown as 2.
  EXPECT_EQ("F1 LOOP   :  ON 2 sec.", headless::Text(PanelColumn(33), 8, 22)) << headless::Dump();
  EXPECT_EQ("SETUP     :   LOOP.SET", headless::Text(PanelColumn(5), 8, 22));
  SetCqText("CQ TEST");
  // 200 ticks are well past the delay of 35, so a loop that is not paused must have come round to
  // its CQ. The guard is taken anew for each tick.
  const auto ticks = [] {
    for (int i = 0; i < 200; ++i) {
      timer::Guard guard;
      UserTick();
    }
  };
  ticks();
  EXPECT_TRUE(CwBufferEmpty()) << "nothing is sent until F1";
  // Only the pause differs from the loaded state. This shows that the silence before came from the
  // pause and not from a missing text or too few ticks.
  SetCqLoop({true, false, 35, 0});
  ticks();
  EXPECT_FALSE(CwBufferEmpty()) << "the same loop unpaused sends its CQ";
  ClearCwBuffer();

  // The loop runs unpaused before a file with FALSE is loaded. Only TRUE sets the pause, so here
  // the loop goes off and the pause flag stays clear.
  SetCqLoop({true, false, 35, 0});
  WriteBytes("LOOP.SET",
             Lines({"22", "0", "TRUE", "TRUE", "500", " 1.0E+00", "600", "FALSE", "35", "FALSE"}));
  ASSERT_EQ("returned", Run(LoadSetupMenu, {key::kEnter}).message);
  EXPECT_FALSE(CqLoop().CqLoopOn);
  EXPECT_FALSE(CqLoop().CqLoopPaused) << "FALSE leaves the pause as it was";
}

TEST_F(SetupFiles, MenuOffersTheFirstTwentyFilesDefaultAmongThem) {
  for (int i = 1; i <= 22; ++i) {
    // WriteSetup saves the settings in use, so they are set before each file is written. File
    // number i gets speed 10 + i, which later tells which file was loaded.
    Use({.CwSpeed = static_cast<std::uint8_t>(10 + i)});
    const std::string name = "OP" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".SET";
    headless::Run([&] {
      TextFile f;
      f.Create(name);
      WriteSetup(f);
      f.Close();
    });
  }
  // With DEFAULT.SET there are 23 files for 20 places. It is written last and still stands first,
  // which moves the others down by one: B is OP01 and T, the twentieth, is OP19.
  Use({.CwSpeed = 40});
  ASSERT_EQ("returned", Run(SaveStartSetup).message);
  ASSERT_EQ(headless::kScriptEnded, Run(LoadSetupMenu).code);
  EXPECT_NE(std::string::npos, headless::Row(2).find(" LOAD SETUP "));
  EXPECT_EQ("A.  DEFAULT", headless::Text(58 + 5, 3, 11)) << headless::Dump();
  EXPECT_EQ("B.  OP01", headless::Text(58 + 5, 4, 8));
  EXPECT_EQ("T.  OP19", headless::Text(58 + 5, 22, 8));
  EXPECT_EQ(200, headless::Char(57, 23)) << "twenty rows, then the frame";
  // The exclusive or leaves the bits in which the two rows differ, so the check holds for
  // whichever of them has bit 40 hex set, whatever the menu's colours are.
  EXPECT_EQ(0x40, (headless::Attr(61, 3) ^ headless::Attr(61, 4)) & 0x40) << "the bar on the first entry";
  // The run above ended with the menu still open, so the pop-up state is cleared before the menu
  // is opened again.
  InitPopups();

  // The letter only moves the bar, Enter loads. OP19 was written with speed 10 + 19 = 29.
  ASSERT_EQ("returned", Run(LoadSetupMenu, {'t', key::kEnter}).message);
  EXPECT_EQ(29, CwSpeed()) << "the letter T chose OP19.SET";
  EXPECT_EQ("SETUP     :   OP19.SET    ", headless::Text(PanelColumn(5), 8, 26));
}

TEST_F(SetupFiles, EscInTheMenuChangesNothingAndLeavesThePanel) {
  Use({.CwSpeed = 40});
  ASSERT_EQ("returned", Run(SaveStartSetup).message);
  // The speed in use must differ from the 40 in the file, or a load by mistake would go unnoticed.
  Use({.CwSpeed = 30});
  headless::Run([] { DrawStatusPanel("COM1", "DEFAULT.SET"); });
  // Drawing the panel leaves it as the current window. The log window is selected and the cursor
  // placed after that, so that the menu has a window and a position to give back.
  SelectLogWindow();
  PlaceCursor(14, 1);
  const std::string screen = headless::Dump();
  ASSERT_EQ("returned", Run(LoadSetupMenu, {key::kDown, key::kEsc}).message);
  EXPECT_EQ(30, CwSpeed());
  EXPECT_EQ(screen, headless::Dump());
  EXPECT_EQ(14, CursorX());
  EXPECT_EQ(kLogWindowLeft, WindowLeft());
}

TEST_F(SetupFiles, NoSetupFileMeansCtrlLDoesNothing) {
  const std::string screen = headless::Dump();
  // No keys are queued: a menu or a message that waited for one would end the run with the script
  // and not with "returned".
  EXPECT_EQ("returned", Run(LoadSetupMenu).message);
  EXPECT_EQ(screen, headless::Dump());
  EXPECT_EQ("returned", Run(LoadStartSetup).message);
}

TEST_F(SetupFiles, OperatorSetupByNameAndRefusedNames) {
  Use({.CwSpeed = 33});
  // The name is typed in lower case and the file appears in upper case. The text has to be queued
  // before Run adds the Enter.
  headless::Type("pa3xyz");
  ASSERT_EQ("returned", Run(SaveOperatorSetup, {key::kEnter}).message);
  EXPECT_TRUE(std::filesystem::exists("PA3XYZ.SET"));
  EXPECT_EQ("33\r\n", ReadBytes("PA3XYZ.SET").substr(0, 4));
  // The names fail for a point, for being empty, for a blank, for a wildcard and for ten
  // characters where eight are allowed. The long one comes last because the message checked after
  // the loop is the one it leaves on the screen.
  for (std::string_view name : {"A.B", "", "OP 1", "X*", "ABCDEFGHIJ"}) {
    SCOPED_TRACE(name);
    headless::Type(name);
    ASSERT_EQ("returned", Run(SaveOperatorSetup, {key::kEnter}).message);
  }
  EXPECT_NE(std::string::npos, headless::Row(19).find("SETUP NOT SAVED: NAME OVER 8 CHARS"))
      << headless::Dump();
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (entry.path().extension() == ".SET") ++files;
  // The one file is PA3XYZ.SET from the first save.
  EXPECT_EQ(1, files) << "the refused names wrote nothing";
}

}  // namespace
