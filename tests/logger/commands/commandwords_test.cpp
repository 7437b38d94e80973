// The command words on the headless machine: what each word changes, what it
// shows, which result it hands back, and the words that begin a call sign.
#include "logger/commands/commandwords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logger/app/startup.h"
#include "logger/keyer/keyer.h"
#include "logger/keyer/memories.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "logger/rules/scoring.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "tests/logger/contestdir.h"
#include "tests/logger/entryqso.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace {

// COM1's base 0x3F8 plus 4 gives 0x3FC, the modem control register, where bit 0 is DTR and bit 1
// RTS. The key port is this register itself, not the base, so KeyPort() compares directly with
// these values.
constexpr std::uint16_t kCom1 = 0x3F8 + 4, kCom2 = 0x2F8 + 4;
// The control register of a parallel port lies at base plus 2, so LPT1 is 0x37A. The tests below
// look at two of its bits, 0 and 3, and a set bit 3 means key up.
constexpr std::uint16_t kLpt1 = 0x378 + 2, kLpt2 = 0x278 + 2;
// Stands for a key whose value does not matter to the word waiting for it.
constexpr key::Code kAnyKey = 'X';

using R = CommandResult;

// Each test starts with serial keying on COM1 and the log window current. Keys are queued first,
// then the word runs inside headless::Run, and what it did is read back from the program state,
// the screen cells and the simulated port registers.
class Words : public testdir::InContest {
 protected:
  // Two serial and two parallel ports exist and no more; the refusal tests rely on COM3 and LPT3
  // being absent.
  Words() : InContest(40) { port_text_ = "COM1=sim\nCOM2=sim\nLPT1=sim\nLPT2=sim\n"; }
  void SetUp() override {
    InContest::SetUp();
    SetKeyPort(kCom1);
    SelectSerialFamily();
    // Setting up may already have written to the ports, so the record is emptied to hold only what
    // the test itself causes.
    ports::ClearRecorded();
    SelectLogWindow();
  }

  // Runs the word with the keys given; a word that waits for more keys than
  // the script has ends the run and fails the test.
  static R Word(std::string_view text, std::initializer_list<key::Code> keys = {}) {
    headless::PressKeys(keys);
    // Set only when the word returns. A word that runs out of keys leaves kNotCommand here, and
    // the message check below tells that apart from a text that was really refused.
    R result = R::kNotCommand;
    const platform::ProgramEnded end = headless::Run([&] { result = RunCommandWord(text); });
    EXPECT_EQ("returned", end.message) << text << " waited for a key the script did not have";
    return result;
  }

  // QSO n, the next one, logged through the entry line's own steps: CW at 12:34.
  static void LogQso(std::uint16_t n, std::string_view call, std::string_view prov) {
    // The caller's numbering must match the log's, or the row texts expected later would carry
    // other QSO numbers. A failed ASSERT leaves only this helper; the test itself goes on.
    ASSERT_EQ(n, NextQso());
    entryqso::LogQso({.call = call, .mode = entryqso::kCw, .prov = prov, .utc = "1234"});
  }

  // The status panel's cells, counted inside the panel as the words write them.
  static std::string Panel(int column, int row, int length) {
    // The panel begins one column to the right of the screen's edge: cell 46 of the panel is
    // screen column 47, while rows are the same in both.
    return headless::Text(column + 1, row, length);
  }
  // The lower area below the log window.
  static std::string Lower(int column, int row, int length) {
    // Row 1 of the area is screen row 19, so row 7 is screen row 25, the last one.
    return headless::Text(column, 18 + row, length);
  }
};

TEST_F(Words, ProvinceListPagesInSevensAndWaitsAfterEachSeventh) {
  struct Row {
    int qsos;  // QSOs of GR, each followed by one of NH
    std::size_t keys_used;
    int lines_on_last_page;
    std::string first_line_shown;  // row 1 of the area at the end
    const char* why;
  };
  // GR and NH take turns, so the GR QSOs have the odd numbers: the eighth is QSO 15, which is what
  // the last row expects to find alone on the second page. Only QSO 1 ends in GR, since the
  // province is no new multiplier by QSO 15.
  const Row rows[] = {
      {0, 0, 0, "", "no QSO of GR: the area is cleared and stays empty"},
      {6, 0, 6, "   1 1234 PA1GR          20  599 599 GR   CW    1  GR", "six lines: no wait"},
      {7, 1, 0, "", "seven lines: a wait, then the area is cleared"},
      {8, 1, 1, "  15 1234 PA8GR          20  599 599 GR   CW    1  ", "the eighth on a new page"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    AllocateLog();  // an empty log
    ZeroTallies();
    std::uint16_t n = 1;
    for (int i = 1; i <= r.qsos; ++i) {
      LogQso(n++, "PA" + std::to_string(i) + "GR", "GR");
      LogQso(n++, "PA" + std::to_string(i) + "NH", "NH");
    }
    // One key is queued for every row, needed or not, so the number left afterwards shows whether
    // the word waited: 1 - 0 = 1 without a wait, 1 - 1 = 0 after one.
    headless::PressKeys({kAnyKey});
    R result = R::kNotCommand;
    headless::Run([&] { result = RunCommandWord("GR"); });
    EXPECT_EQ(R::kDone, result);
    EXPECT_EQ(1 - r.keys_used, headless::KeysLeft());
    // A key left in the queue would be taken by the next row's list and spoil its count.
    if (headless::KeysLeft() > 0) headless::Run([] { ReadKeyCode(); });  // the key left over
    EXPECT_EQ(r.first_line_shown, Lower(5, 1, static_cast<int>(r.first_line_shown.size())));
    // The rest of the line, up to column 60, must be blank. Columns 5 to 60 are 56 cells, so with
    // an empty expected line all 56 are checked, which is how a page left standing after the wait
    // would be noticed.
    EXPECT_EQ(std::string(60 - 4 - r.first_line_shown.size(), ' '),
              Lower(5 + static_cast<int>(r.first_line_shown.size()), 1,
                    56 - static_cast<int>(r.first_line_shown.size())));
    EXPECT_EQ(0x5F, headless::Attr(1, 25)) << "magenta area, white text";
    // The row below the last line must be empty too: row 2 when one line is shown, row 7 when
    // there are six.
    EXPECT_EQ(std::string(60, ' '), Lower(1, r.lines_on_last_page + 1, 60));
  }
}

// The text still counts as a command, so it is not taken for a call. No key is supplied, which
// also shows that the wait of QSO/H and QSO/M is left out for an unknown letter.
TEST_F(Words, UnknownChartLetterShowsNothing) {
  const std::string before = headless::Dump();
  EXPECT_EQ(R::kDone, Word("QSO/X"));
  EXPECT_EQ(before, headless::Dump());
}

// The word is a toggle and hands back kDoneRefill in both directions, also when it switches the
// prefix off. Slots count from 1 up to and including QsoCapacity(), so the last slot is covered as
// well.
TEST_F(Words, FixpaFillsTheFreeSlotsAndEmptiesThemAgain) {
  EXPECT_EQ(R::kDoneRefill, Word("FIXPA"));
  EXPECT_TRUE(FixPrefix());
  for (std::uint16_t n = 1; n <= QsoCapacity(); ++n) ASSERT_EQ("PA", Slot(n).Call.str()) << "slot " << n;
  EXPECT_EQ(R::kDoneRefill, Word("FIXPA"));
  EXPECT_FALSE(FixPrefix());
  for (std::uint16_t n = 1; n <= QsoCapacity(); ++n) ASSERT_EQ("", Slot(n).Call.str()) << "slot " << n;
}

// Filling starts at the next free slot: with one QSO logged, slot 1 keeps its call and slot 2 gets
// the prefix.
TEST_F(Words, FixpaLeavesLoggedQsosAlone) {
  LogQso(1, "PA0ZZZ", "NH");
  Word("FIXPA");
  EXPECT_EQ("PA0ZZZ", Slot(1).Call.str());
  EXPECT_EQ("PA", Slot(2).Call.str());
}

TEST_F(Words, WithFixpaOnSomeWordsRefillTheCallAndOthersEmptyIt) {
  struct Row {
    const char* word;
    std::initializer_list<key::Code> keys;
    R result;
  };
  // The order matters, because the words change state for those after them: RTS runs while keying
  // is on LPT1, and COM1 later moves it back. Words that wait get just the keys that let them
  // return; QUIT gets N, since a yes would end the program.
  const Row rows[] = {
      {"MULT", {}, R::kDoneRefill},
      {"ADIF", {}, R::kDone},
      {"GR", {}, R::kDone},
      {"LPT1", {}, R::kDone},
      {"RTS", {}, R::kDone},
      {"QSO/H", {kAnyKey}, R::kDone},
      {"QSO/M", {kAnyKey}, R::kDone},
      {"COM1", {}, R::kDoneRefill},
      {"ABBREV", {}, R::kDoneRefill},
      {"SOUND", {}, R::kDoneRefill},
      {"QRQ5", {}, R::kDoneRefill},
      {"CQCQ", {}, R::kDoneRefill},
      {"DBASE", {}, R::kDoneRefill},
      {"MEM", {}, R::kDoneRefill},
      {"LIST", {kAnyKey}, R::kDoneRefill},
      {"HELP", {key::kEsc}, R::kDoneRefill},
      {"TIME", {key::kEsc}, R::kDoneRefill},
      {"QUIT", {'N'}, R::kDoneRefill},
      {"PRINTLOG", {'\r', '\r', '3', '0', '\r'}, R::kDoneRefill},
      {"LOG/RES", {}, R::kDoneRefill},
      {"CABRILLO", {}, R::kDoneRefill},
  };
  Word("FIXPA");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.word);
    EXPECT_EQ(r.result, Word(r.word, r.keys));
  }
  // The refill depends on the prefix setting and not on the word alone: MULT gave kDoneRefill in
  // the table and gives kDone here. MEM, LIST and HELP show the same difference in their own
  // tests, which run with the prefix off.
  SetFixPrefix(false);
  EXPECT_EQ(R::kDone, Word("MULT")) << "R empties while FIXPA is off";
}

// Every one of these words flips the loop, whatever number follows, and also sets the delay, even
// when it switches the loop off. A number counts 18 ticks a second: 5 gives 90 and 12 gives 216.
// No number, or 0, gives 35, shown as 2 seconds.
TEST_F(Words, CqcqTogglesTheLoopWithItsDelay) {
  struct Row {
    const char* word;
    bool on;
    std::int32_t delay;
    const char* shown;
  };
  const Row rows[] = {
      {"CQCQ", true, 35, "ON 2 sec.  "},  {"CQCQ", false, 35, "OFF        "},
      {"CQCQ5", true, 90, "ON 5 sec.  "}, {"CQCQ0", false, 35, "OFF        "},
      {"CQCQ0", true, 35, "ON 2 sec.  "}, {"CQCQ12", false, 216, "OFF        "},
  };
  {
    // The keyer state is changed under the guard, and the inner block ends before the first word
    // runs, so the guard is not held across it. The loop is set to paused so that the first row
    // can show that switching on clears the pause.
    timer::Guard guard;
    LockedKeyer().CqLoopPaused = true;
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.word);
    EXPECT_EQ(R::kDone, Word(r.word));
    const CqLoopState s = CqLoop();
    EXPECT_EQ(r.on, s.CqLoopOn);
    EXPECT_EQ(r.delay, s.CqLoopDelay);
    // The counter starts 5 ticks short of the delay: 30 for a delay of 35, 85 for 90.
    EXPECT_EQ(r.delay - 5, s.CqLoopCounter);
    if (r.on) {
      EXPECT_FALSE(s.CqLoopPaused);
    }
    // The texts are padded to 11 cells, so OFF wipes out every letter of a longer ON text before
    // it.
    EXPECT_EQ(r.shown, Panel(46, 8, 11));
  }
}

// Speed and acceleration together may not pass 60: at 40 WPM a request for 30 is cut to 20, and at
// 60 WPM nothing is left for the 5 asked for. The panel shows the acceleration, not the sum.
TEST_F(Words, QrqKeepsSpeedAndAccelerationWithinSixty) {
  struct Row {
    int speed;
    const char* word;
    int accel;
    const char* shown;
  };
  // The rows build on each other. QRQ and QRQX carry no number and keep the 10 set by QRQ10 before
  // them; moved elsewhere in the table they would give another value. QRQ0 does carry a number and
  // sets 0.
  const Row rows[] = {
      {40, "QRQ30", 20, "20 WPM "}, {22, "QRQ10", 10, "10 WPM "}, {22, "QRQ", 10, "10 WPM "},
      {22, "QRQX", 10, "10 WPM "},  {22, "QRQ0", 0, "0 WPM "},    {60, "QRQ5", 0, "0 WPM "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.word);
    SetCwSpeed(static_cast<std::uint8_t>(r.speed));
    Word(r.word);
    EXPECT_EQ(r.accel, CwAccel());
    EXPECT_EQ(r.shown, Panel(19, 6, static_cast<int>(std::string_view(r.shown).size())));
  }
}

TEST_F(Words, SoundTogglesTheSidetoneAndSetsTheTone) {
  struct Row {
    const char* word;
    bool on;
    int hz;
    const char* shown;
  };
  // The rows run in sequence: SOUND0 switches off and sets 0 Hz, a bare SOUND flips the state and
  // keeps the tone, and SOUNDX counts as bare because no number follows. Of 1234 the first three
  // digits are used, giving 123 Hz.
  const Row rows[] = {
      {"SOUND0", false, 0, "OFF   "},   {"SOUND700", true, 700, "700 Hz  "},
      {"SOUND", false, 700, "OFF   "},  {"SOUND", true, 700, "700 Hz  "},
      {"SOUNDX", false, 700, "OFF   "}, {"SOUND1234", true, 123, "123 Hz  "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.word);
    EXPECT_EQ(R::kDone, Word(r.word));
    EXPECT_EQ(r.on, SidetoneOn());
    EXPECT_EQ(r.hz, ToneHz());
    // The length comes from the expected text, so its trailing blanks are compared too; they cover
    // what a longer text left in the panel.
    EXPECT_EQ(r.shown, Panel(46, 5, static_cast<int>(std::string_view(r.shown).size())));
  }
}

// Abbreviations are on at the start, hence OFF after the first word. ON carries a blank to cover
// the third letter of OFF.
TEST_F(Words, AbbrevToggles) {
  Word("ABBREV");
  EXPECT_FALSE(CwAbbrev());
  EXPECT_EQ("OFF", Panel(46, 7, 3));
  Word("ABBREV");
  EXPECT_TRUE(CwAbbrev());
  EXPECT_EQ("ON ", Panel(46, 7, 3));
}

TEST_F(Words, ComMovesKeyingToThatSerialPort) {
  EXPECT_EQ(R::kDone, Word("COM2"));
  EXPECT_EQ(kCom2, KeyPort());
  EXPECT_EQ("COM2", KeyPortName().str());
  EXPECT_EQ(KeyFamily::kSerial, SelectedFamily());
  EXPECT_EQ("COM2", Panel(19, 7, 4));
  // The switch itself may write to both ports. The record is emptied here so that the check on
  // COM1 below concerns keying alone.
  ports::ClearRecorded();
  ReplaceCwBuffer("E");
  // E is a single dot in Morse. The sequencer is stepped by hand, twenty times, with the guard
  // taken anew for each step; that is enough for the dot to reach the port.
  for (int i = 0; i < 20; ++i) {
    timer::Guard guard;
    SequencerStep();
  }
  EXPECT_FALSE(ports::Recorded(kCom2).empty()) << "the dot keys COM2";
  EXPECT_TRUE(ports::Recorded(kCom1).empty()) << "COM1 is left alone";
}

TEST_F(Words, LptMovesKeyingToThatParallelPortWithTheLineUp) {
  EXPECT_EQ(R::kDone, Word("LPT2"));
  EXPECT_EQ(kLpt2, KeyPort());
  EXPECT_EQ("LPT2", KeyPortName().str());
  EXPECT_EQ(KeyFamily::kParallel, SelectedFamily());
  // The mask 0x09 takes bits 0 and 3 together, so both must be set; bit 3 alone would give 0x08
  // and fail.
  EXPECT_EQ(0x09, PortIn(kLpt2) & 0x09) << "bit 0, then bit 3 set: the key line up";
  EXPECT_EQ(0, PortIn(kCom1) & 0x03) << "the serial lines of the old port released";
}

// A switch during a dash must raise the key line of the port it leaves, since nothing keys that
// port afterwards and the transmitter would stay on. Both ways out of a parallel port are tried:
// to another parallel port and to a serial one.
TEST_F(Words, ASwitchInTheMiddleOfAnElementLeavesTheOldLineUp) {
  Word("LPT1");
  PortOut(kLpt1, PortIn(kLpt1) & ~0x08);  // the key down, as in a dash
  Word("LPT2");
  EXPECT_EQ(0x08, PortIn(kLpt1) & 0x08) << "LPT1's key line is up";
  PortOut(kLpt2, PortIn(kLpt2) & ~0x08);
  Word("COM1");
  EXPECT_EQ(0x08, PortIn(kLpt2) & 0x08);
}

TEST_F(Words, APortThatIsNotThereIsRefusedAfterTheReleaseStep) {
  struct Row {
    const char* word;
    const char* note;
  };
  const Row rows[] = {
      {"COM3", "  No COM3on this machine..."}, {"COM0", "  No COM0on this machine..."},
      {"COM", "  No COMon this machine..."},   {"COM/", "  No COM/on this machine..."},
      {"COMX", "  No COMXon this machine..."}, {"LPT3", "  No LPT3on this machine..."},
  };
  // The old port is released before the new one is looked up, so a refused word still changes the
  // COM1 register. Key port, family, port name and panel must all stay as they were. Each row
  // therefore begins by setting port, family, window and lines again.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.word);
    SetKeyPort(kCom1);
    SelectSerialFamily();
    SelectLogWindow();
    // Both lines start high, so clearing and keeping can be told apart afterwards.
    PortOut(kCom1, 0x03);  // DTR and RTS on
    const std::string panel_before = Panel(19, 7, 4);
    Word(r.word);
    EXPECT_EQ(r.note, headless::Text(3, 25, static_cast<int>(std::string_view(r.note).size())));
    EXPECT_EQ(0x6F, headless::Attr(3, 25)) << "brown, white";
    EXPECT_EQ(kCom1, KeyPort());
    EXPECT_EQ(KeyFamily::kSerial, SelectedFamily());
    EXPECT_EQ("COM1", KeyPortName().str());
    EXPECT_EQ(panel_before, Panel(19, 7, 4));
    const std::uint8_t after = PortIn(kCom1);
    // The release differs with the kind of port asked for. A COM word turns 0x03 into 0x0A: bit 3
    // is added, bit 0 removed, bit 1 left. An LPT word clears bits 0 and 1.
    if (r.word[0] == 'C')
      EXPECT_EQ(0x0A, after & 0x0B) << "bit 3 set, DTR cleared, RTS kept";
    else
      EXPECT_EQ(0x00, after & 0x03) << "DTR and RTS cleared";
  }
}

// LPT3 exists for its printer, but nothing keys behind it.
TEST_F(Words, AParallelPortWithOnlyAPrinterIsRefused) {
  // The base text ends with a line break, so a further line can simply be appended. The printer
  // raises the port count to 3, which shows that the count alone does not decide whether a port
  // can key.
  ports::ConfigureFromText(port_text_ + "PRN3=file:LABELS.PRN\n", "nodev");
  ASSERT_EQ(3, LptPortCount());
  SetKeyPort(kCom1);
  SelectSerialFamily();
  SelectLogWindow();
  Word("LPT3");
  EXPECT_EQ("  No LPT3on this machine...", headless::Text(3, 25, 27));
  EXPECT_EQ(kCom1, KeyPort());
  EXPECT_EQ("COM1", KeyPortName().str());
}

// RTS is bit 1 of the register, so the mask is 0x02. While keying is on a parallel port the word
// is still accepted and gives kDone, but neither the port nor the panel changes.
TEST_F(Words, RtsTogglesOnlyASerialKeyingLine) {
  EXPECT_EQ(R::kDone, Word("RTS"));
  EXPECT_EQ(0x02, PortIn(kCom1) & 0x02);
  EXPECT_EQ("+12 V", Panel(46, 4, 5));
  Word("RTS");
  EXPECT_EQ(0, PortIn(kCom1) & 0x02);
  EXPECT_EQ("0 V  ", Panel(46, 4, 5));

  Word("LPT1");
  const std::uint8_t before = PortIn(kLpt1);
  const std::string panel = Panel(46, 4, 5);
  EXPECT_EQ(R::kDone, Word("RTS"));
  EXPECT_EQ(before, PortIn(kLpt1));
  EXPECT_EQ(panel, Panel(46, 4, 5));
}

// The note shows capacity less QSOs logged: 3000 - 2 = 2998, and 40 - 39 = 1. All rows log the
// same call, so a duplicate uses up a slot like any other QSO.
TEST_F(Words, MemShowsTheFreeSlots) {
  struct Row {
    std::uint16_t capacity;
    std::uint16_t logged;
    const char* note;
  };
  const Row rows[] = {
      {3000, 0, "  Memory available for 3000 QSO`s"},
      {3000, 2, "  Memory available for 2998 QSO`s"},
      {40, 39, "  Memory available for 1 QSO`s"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.note);
    // The capacity is set before the log is allocated and the tallies are zeroed after it, so each
    // row counts from an empty log of its own size.
    SetQsoCapacity(r.capacity);
    AllocateLog();
    ZeroTallies();
    for (std::uint16_t n = 1; n <= r.logged; ++n) LogQso(n, "PA0AA", "NH");
    EXPECT_EQ(R::kDone, Word("MEM"));
    EXPECT_EQ(r.note, headless::Text(3, 25, static_cast<int>(std::string_view(r.note).size())));
  }
}

// The database is off at the start. Size and OFF share five cells, both set to the right, so
// either one covers the other completely.
TEST_F(Words, DbaseTogglesTheDatabaseAndShowsItsSize) {
  EXPECT_EQ(R::kDone, Word("DBASE"));
  EXPECT_TRUE(Params().DbaseOn);
  EXPECT_EQ("    0", headless::Text(74, 22, 5));
  EXPECT_EQ(R::kDone, Word("DBASE"));
  EXPECT_FALSE(Params().DbaseOn);
  EXPECT_EQ("  OFF", headless::Text(74, 22, 5));
}

TEST_F(Words, MultShowsWorkedAndOpenProvincesWithTheBandMarked) {
  LogQso(1, "PA0AA", "GR");
  ASSERT_EQ("GR", Slot(1).Mult.view()) << "a new multiplier";
  SetBandIndex(4);  // 20 m
  EXPECT_EQ(R::kDone, Word("MULT"));
  EXPECT_EQ("                MULTIPLIERS WKD/REMAINING", Lower(1, 1, 41));
  // One province worked and eleven open make the twelve listed. The text starts in column 1 with
  // GR at column 6 and a province every 4 columns, so FR is at 10 and the counts begin at 54; the
  // colour checks below use these columns.
  EXPECT_EQ("20   GR  FR  DR  OV  GD  UT  FL  NH  ZH  NB  ZL  LB  <1/11>", Lower(1, 5, 59));
  EXPECT_EQ("40   GR", Lower(1, 4, 7));
  // The current band is marked by XOR with 0x50. An open province turns from 0x7B into 0x2B, but a
  // worked one would turn from 0x72 into 0x22, which cannot be read, so it gets 0x20 instead. Area
  // row 5 is screen row 23 (20 m), row 4 is 22 (40 m).
  EXPECT_EQ(0x20, headless::Attr(6, 23))
      << "GR worked on 20 m, on the marked line: black on green, where the XOR would give green on green";
  EXPECT_EQ(0x7B ^ 0x50, headless::Attr(10, 23)) << "FR open on 20 m";
  EXPECT_EQ(0x7B, headless::Attr(6, 22)) << "GR open on 40 m, not marked";
  EXPECT_EQ(0x7F, headless::Attr(1, 23)) << "band code in white, not marked";
  EXPECT_EQ(0x7F, headless::Attr(54, 23)) << "the counts are not marked";
}

TEST_F(Words, ListShowsTheProvinceNamesUntilAKey) {
  // An uncommon shape, so that a cursor put back to some default would be noticed. The shape is
  // read back with the start line in the high byte and the end line in the low one.
  BiosSetCursorShape(30, 31);
  const std::string before = headless::Dump();
  EXPECT_EQ(R::kDone, Word("LIST", {kAnyKey}));
  EXPECT_EQ(before, headless::Dump()) << "the window is gone";
  EXPECT_EQ(0u, headless::KeysLeft()) << "the key is consumed";
  EXPECT_EQ((30 << 8) | 31, BiosCursorShape()) << "the cursor of the write mode comes back";

  // A second run without keys stops at the wait and leaves the window on the screen, where its
  // contents can be read. Twelve names fill screen rows 8 to 19, from GR to LB.
  const platform::ProgramEnded waiting = headless::Run([] { RunCommandWord("LIST"); });
  EXPECT_EQ(headless::kScriptEnded, waiting.code) << "it waits for a key";
  EXPECT_NE(std::string::npos, headless::Row(7).find(" LIST OF MULT. "));
  EXPECT_EQ("  GR - GRONINGEN", headless::Text(57, 8, 16));
  EXPECT_EQ("  LB - LIMBUGR", headless::Text(57, 19, 14));
  EXPECT_FALSE(CursorVisible());
}

// COM, LPT, QRQ, CQCQ, SOUND and QSO/ match at the beginning of the text, whatever follows. GR,
// LIST, MEM and HELP must be the whole text, so GRX stays a call. A word inside a text, as in
// PA0QRQ, does not count.
TEST_F(Words, ACallThatBeginsWithAWordIsThatWord) {
  struct Row {
    const char* text;
    R result;
  };
  const Row rows[] = {
      {"COMPA", R::kDone},        {"LPT9A", R::kDone},        {"QRQ1AB", R::kDone},
      {"CQCQ2AB", R::kDone},      {"SOUND1A", R::kDone},      {"QSO/PA", R::kDone},
      {"PA0QRQ", R::kNotCommand}, {"GRX", R::kNotCommand},    {"LISTEN", R::kNotCommand},
      {"MEMO", R::kNotCommand},   {"HELPME", R::kNotCommand}, {"PA", R::kNotCommand},
      {"G", R::kNotCommand},      {"", R::kNotCommand},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(r.result, Word(r.text));
    // IsCommandWord must agree with what running the text gives, including for the empty text.
    EXPECT_EQ(r.result != R::kNotCommand, IsCommandWord(r.text));
  }
  // These look at what the table left behind. A prefix match still runs the word: what follows
  // CQCQ in CQCQ2AB is not a number, so the delay is the default 35.
  EXPECT_EQ(0, CwAccel()) << "QRQ1AB has no number: the acceleration stays";
  EXPECT_TRUE(CqLoop().CqLoopOn) << "CQCQ2AB switched the loop on";
  EXPECT_EQ(35, CqLoop().CqLoopDelay);
}

TEST_F(Words, OutputWordsWriteTheirFilesAndSaySo) {
  struct Row {
    const char* word;
    std::initializer_list<key::Code> keys;
    const char* file;
    const char* note;
  };
  // The files take the contest's name, TEST, with an ending for each word. PRINTLOG asks questions
  // first, and the keys answer them in order; the other three run without any input.
  const Row rows[] = {
      {"ADIF", {}, "TEST.ADI", " CONVERSION READY -> TEST.ADI ! "},
      {"PRINTLOG", {'\r', '\r', '3', '0', '\r'}, "TEST.FIL", " CONTEST LOG OK -> TEST.FIL ! "},
      {"LOG/RES", {}, "TEST.RES", " CONVERSION READY -> TEST.RES ! "},
      {"CABRILLO", {}, "TEST.CBR", " CONVERSION READY -> TEST.CBR ! "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.word);
    Word(r.word, r.keys);
    EXPECT_TRUE(std::filesystem::exists(r.file));
    const std::string note = r.note;
    EXPECT_EQ(note, headless::Text(14, 19, static_cast<int>(note.size())));
    EXPECT_EQ(0x5F, headless::Attr(14, 19));
  }
}

TEST_F(Words, ShowNoteCutsAndUpperCases) {
  // A blank is put in front of the text, making 31 cells here from column 14 to 44. Column 46 lies
  // outside the window and must keep its old colour.
  ShowNote(19, "Conversion ready -> test.ADI !");
  EXPECT_EQ(" CONVERSION READY -> TEST.ADI !", headless::Text(14, 19, 31));
  EXPECT_EQ(0x5F, headless::Attr(44, 19)) << "the window is one cell wider than the text";
  EXPECT_NE(0x5F, headless::Attr(46, 19));
  // At most 35 characters of the text are shown; with the leading blank that fills 36 cells.
  ShowNote(19, std::string(40, 'a'));
  EXPECT_EQ(" " + std::string(35, 'A'), headless::Text(14, 19, 36));
  // The note opens its own window, so the log window and its colour must be current again
  // afterwards, or the next output would land in the note.
  EXPECT_EQ(kLogWindowLeft, WindowLeft()) << "the log window is current again";
  EXPECT_EQ(0x2F, TextAttribute());
}

TEST_F(Words, AShorterNoteLeavesNoTailOfTheLongerOneBeforeIt) {
  ShowNote(19, "Rig control: answer not understood");
  ShowNote(19, "Rig control: connected");
  // The second note takes 23 cells and the first took 35, up to column 48. Column 40 belonged only
  // to the first, so its blue shows that the old window was removed and not merely written over.
  EXPECT_EQ(" RIG CONTROL: CONNECTED" + std::string(13, ' '), headless::Text(14, 19, 36));
  EXPECT_EQ(0x1F, headless::Attr(40, 19)) << "the old note's place is the lower area's blue again";
  EXPECT_EQ(0x5F, headless::Attr(37, 19));
}

// The result is 14 characters long for any input: shorter calls are filled with blanks behind, and
// of the 16 letters in the last case the first 14 remain.
TEST_F(Words, PadCallFillsToFourteen) {
  EXPECT_EQ("PA0ZZZ        ", PadCall("PA0ZZZ"));
  EXPECT_EQ("", PadCall("").substr(0, 0));
  EXPECT_EQ(std::string(14, ' '), PadCall(""));
  EXPECT_EQ("ABCDEFGHIJKLMN", PadCall("ABCDEFGHIJKLMNOP"));
}

TEST_F(Words, HelpOpensThePagesAndComesBackToTheLogWindow) {
  EXPECT_EQ(R::kDone, Word("HELP", {key::kEsc}));
  EXPECT_EQ(kLogWindowLeft, WindowLeft());
  EXPECT_EQ(0x2F, TextAttribute());
}

}  // namespace
