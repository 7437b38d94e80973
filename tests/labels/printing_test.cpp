// The print command: the label file, the printer, the printer-ready test.
#include "labels/printing.h"

#include <array>

#include "labels/layouts.h"
#include "platform/sidetone.h"
#include "tests/labels/labels_fixture.h"
#include "tests/seam.h"

namespace {

using labels_test::Labels;

// Runs the print command with scripted keys and compares the exact bytes that reach the label file
// and the printer, then the handling of a printer that is not ready and the beeps. Run keeps the
// way the program ended in last_, and LabelOf rebuilds the expected label from the program's own
// layouts, so what is tested here is the order and framing of the output. The file gets these
// set-up bytes as a line of their own; the printer gets them without the CR LF.
constexpr std::string_view kCondensed = "\x1b@\x0f\r\n", kStandard = "\x1b@\x12\r\n";

class Printing : public Labels {
 protected:
  // Stores the result instead of checking it, because one test expects the program to end by
  // itself with code 1.
  void Run(int n, std::initializer_list<key::Code> keys) {
    StandardStart(n);
    headless::PressKeys(keys);
    last_ = RunProgram();
  }
  // The label of QSO n as the file and the printer get it.
  static std::string LabelOf(int n, std::uint8_t size) {
    // Works on a copy, so asking for another size does not change the program's state. Operator
    // data and QSO come from the finished run, so call this before ResetState.
    labels::LabelState s = labels::State();
    s.LabelSize = size;
    std::string out;
    for (const std::string& l : labels::LabelLines(labels::Qso(static_cast<std::uint16_t>(n)), s))
      out += l + "\r\n";
    return out;
  }
  platform::ProgramEnded last_;
};

TEST_F(Printing, TheLabelFileGetsTheSetUpLineBeforeEachLabel) {
  // The earlier content must still be there at the end: labels are appended to the file.
  testdir::WriteBytes("TEST.QSL", "old\r\n");
  // Size A on QSO 3, then size C (standard) on QSO 2.
  Run(3, {key::kEnter, key::Code('y'), key::F(2), key::Code('C'), key::kEnter, key::kUp, key::kEnter,
          key::kEnter});
  ASSERT_EQ(headless::kScriptEnded, last_.code) << headless::Dump();
  // The size is passed for each label because the state holds size C by now, while QSO 3 was
  // printed in size A.
  EXPECT_EQ("old\r\n" + std::string(kCondensed) + LabelOf(3, labels::kSizeA) + std::string(kStandard) +
                LabelOf(2, labels::kSizeC),
            testdir::ReadBytes("TEST.QSL"));
  EXPECT_EQ("", testdir::ReadBytes("PRINTER.OUT"));
}

TEST_F(Printing, OnlyYOrEnterPrintsAndAnExtendedAnswerIsReadWhole) {
  struct Row {
    const char* name;
    key::Code answer;
    bool prints;
  };
  const Row rows[] = {{"y", key::Code('y'), true},  {"Y", key::Code('Y'), true}, {"Enter", key::kEnter, true},
                      {"n", key::Code('n'), false}, {"Esc", key::kEsc, false},   {"Up", key::kUp, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Labels are appended, so the previous row's file would otherwise show up in this row's
    // result.
    std::remove("TEST.QSL");
    Run(3, {key::kEnter, r.answer});
    ASSERT_EQ(headless::kScriptEnded, last_.code);
    EXPECT_EQ(r.prints ? std::string(kCondensed) + LabelOf(3, labels::kSizeA) : "",
              testdir::ReadBytes("TEST.QSL"));
    // The mark has to follow the answer: a refused label leaves the QSO unmarked.
    EXPECT_EQ(r.prints, labels::Qso(3).Mult == std::string_view("-"));
    EXPECT_EQ(3, S().CursorQso) << "an arrow as the answer moves nothing";
    labels::ResetState();
  }
}

TEST_F(Printing, ThePrinterGetsTheSetUpBytesAndTheLabelAsOneJob) {
  // F3, A (PRINTER), Enter; then Enter and y on QSO 3, and a standard size D label on QSO 2.
  Run(3, {key::F(3), key::Code('A'), key::kEnter, key::kEnter, key::Code('y'), key::F(2), key::Code('D'),
          key::kEnter, key::kUp, key::kEnter, key::Code('y')});
  ASSERT_EQ(headless::kScriptEnded, last_.code) << headless::Dump();
  // No CR LF follows the set-up bytes here, since it would move the label down one line on the
  // paper.
  EXPECT_EQ(std::string("\x1b@\x0f") + LabelOf(3, labels::kSizeA) + "\x1b@\x12" + LabelOf(2, labels::kSizeD),
            testdir::ReadBytes("PRINTER.OUT"));
  EXPECT_EQ("TARGET: PRINTER (LPT1)", headless::Text(3, 22, 22));
}

// A simulated printer whose status byte the test sets.
std::array<std::uint8_t, 3> g_statuses{};
int g_asked = 0;
// Steps through the three statuses and counts the questions. The post-increment makes the first
// answer element 0, provided that g_asked was set to 0 before the run.
std::uint8_t SimulatedStatus(int) { return g_statuses[static_cast<std::size_t>(g_asked++ % 3)]; }

TEST_F(Printing, APrinterThatStaysNotReadyEndsTheProgramAfterThreeTries) {
  struct Row {
    const char* name;
    std::uint8_t status;
  };
  const Row rows[] = {
      {"off line", 0x80}, {"out of paper", 0xB0}, {"busy", 0x10}, {"time-out", 0x91}, {"error", 0x98}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    g_statuses = {r.status, r.status, r.status};
    g_asked = 0;
    const seam::Installed<labels::UsePrinterStatusSource> printer{SimulatedStatus};
    // Each error box waits for Esc; other keys do not close it.
    Run(3, {key::F(3), key::Code('A'), key::kEnter, key::kEnter, key::Code('y'), key::Code('x'), key::kEsc,
            key::kEsc, key::kEsc});
    // Three tries take three Escs, one for each error box; the x before the first neither closes a
    // box nor causes another try, as the count of 3 below confirms.
    EXPECT_EQ(1, last_.code);
    EXPECT_EQ("Program terminated - printer error !", last_.message);
    EXPECT_EQ("Program terminated - printer error !", headless::Text(1, 1, 36));
    EXPECT_EQ(3, g_asked);
    EXPECT_EQ("-", labels::Qso(3).Mult.view()) << "the QSO is marked before the printer is tested";
    EXPECT_EQ("", testdir::ReadBytes("PRINTER.OUT"));
    labels::ResetState();
  }
}

TEST_F(Printing, APrinterReadyAtTheSecondTryPrints) {
  // The first answer is the busy status of the test above and the second counts as ready. One Esc
  // therefore leads to the second try, and the third status is never asked for.
  g_statuses = {0x10, 0x90, 0x90};
  g_asked = 0;
  const seam::Installed<labels::UsePrinterStatusSource> printer{SimulatedStatus};
  Run(3, {key::F(3), key::Code('A'), key::kEnter, key::kEnter, key::Code('y'), key::kEsc});
  ASSERT_EQ(headless::kScriptEnded, last_.code) << headless::Dump();
  EXPECT_EQ(2, g_asked);
  EXPECT_EQ(std::string("\x1b@\x0f") + LabelOf(3, labels::kSizeA), testdir::ReadBytes("PRINTER.OUT"));
}

class NoPrinter : public Labels {
 protected:
  // Runs after the constructor of Labels, so this text replaces the printer line set there and the
  // machine has a serial port but no printer.
  NoPrinter() { port_text_ = "COM1=sim\n"; }
};

TEST_F(NoPrinter, ThePrinterIsNotReadyAndTheFileStillWorks) {
  StandardStart(3);
  headless::PressKeys(
      {key::kEnter, key::Code('y'), key::F(3), key::Code('A'), key::kEnter, key::kEnter, key::Code('y')});
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ(0, S().PrinterCount);
  // 26 characters are the 5 set-up bytes and the 21 of the first label line.
  EXPECT_EQ(std::string(kCondensed) + "To radio :      PA3XA", testdir::ReadBytes("TEST.QSL").substr(0, 26));
  // The script ends with the error box open, so its text is still on the screen.
  EXPECT_NE(std::string::npos, headless::Dump().find(" Printer error - Press  ESC."));
}

}  // namespace

namespace {

using labels_test::Labels;

// The tones of the run: frequency and length in ms, silences left out.
std::vector<std::pair<int, int>> Tones() {
  std::vector<std::pair<int, int>> out;
  const std::vector<sidetone::Change> changes = sidetone::Recorded();
  // A tone lasts until the next change, so the last entry has no length and is left out. 400 Hz
  // followed 200 ms later by 0 Hz gives {400, 200}. Writing i + 1 < size keeps an empty recording
  // from wrapping below zero.
  for (std::size_t i = 0; i + 1 < changes.size(); ++i)
    if (changes[i].hz != 0)
      out.emplace_back(changes[i].hz,
                       static_cast<int>((changes[i + 1].monotonic_ns - changes[i].monotonic_ns) / 1'000'000));
  return out;
}

class Beeps : public Labels {
 protected:
  void SetUp() override {
    Labels::SetUp();
    // Cleared after the base set-up, so the list starts empty when the program runs.
    sidetone::ClearRecorded();
  }
};

TEST_F(Beeps, FileGivesOneLongBeepAfterTheLabelAndAReadyPrinterOneShort) {
  StandardStart(3);
  headless::PressKeys({key::kEnter, key::Code('y')});
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ((std::vector<std::pair<int, int>>{{400, 200}}), Tones());
  // Without this the file's beep would be counted again in the printer's run.
  sidetone::ClearRecorded();
  labels::ResetState();
  StandardStart(3);
  headless::PressKeys({key::F(3), key::Code('A'), key::kEnter, key::kEnter, key::Code('y')});
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ((std::vector<std::pair<int, int>>{{200, 100}}), Tones());
}

}  // namespace
