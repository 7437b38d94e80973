// The size and device menus and the selection box.
#include "labels/settings.h"

#include <filesystem>

#include "tests/labels/labels_fixture.h"

namespace {

using labels_test::Labels;

// Fixture that drives the menus through the whole program. A test then checks both the stored
// setting and what the selection box shows for it.
class Settings : public Labels {
 protected:
  // The ASSERT needs a function that returns void. When it fails it leaves only Run, and the
  // calling test goes on with its own checks.
  void Run(const std::vector<key::Code>& keys) {
    StandardStart(3);
    for (key::Code k : keys) headless::PressKeys({k});
    ASSERT_EQ(headless::kScriptEnded, RunProgram().code) << headless::Dump();
  }
  // Box row 1 is screen row 21, so the target is read with Selection(2) from row 22 and the label
  // size with Selection(3) from row 23.
  static std::string Selection(int row) { return headless::Text(3, 20 + row, 23); }
};

TEST_F(Settings, SizeMenuCases) {
  struct Row {
    const char* name;
    std::vector<key::Code> keys;
    int size, rows, font;
    std::string label_line, font_line;
    std::string_view setup;
  };
  // The size is the letter's place in the menu, A being 0 and F being 5. The letter only moves the
  // highlight and Enter takes it, which is why C followed by Esc leaves size 0. Sizes A and B give
  // 0x0F. For F the font decides, and 255, left by Esc in the font menu, prints like STANDARD. The
  // last row shows that CONDENSED chosen for F also changes size C from 0x12 to 0x0F.
  const Row rows[] = {
      {"Esc keeps the size",
       {key::F(2), key::Code('C'), key::kEsc},
       0,
       8,
       0,
       "LABEL : 1 \" x 3.5 \"",
       "",
       "\x1b@\x0f"},
      {"C is standard",
       {key::F(2), key::Code('C'), key::kEnter},
       2,
       8,
       0,
       "LABEL : 1 \" x 4 \"",
       "",
       "\x1b@\x12"},
      {"B is condensed",
       {key::F(2), key::kDown, key::kEnter},
       1,
       8,
       0,
       "LABEL : 1.5\" x 3.5\"",
       "",
       "\x1b@\x0f"},
      {"F: rows start on 8, font STANDARD",
       {key::F(2), key::Code('F'), key::kEnter, key::kEnter, key::kEnter},
       5,
       8,
       0,
       "LABEL : 8 ROW`s",
       " FONT  : STANDARD",
       "\x1b@\x12"},
      {"F: P gives 20 rows, B CONDENSED",
       {key::F(2), key::Code('F'), key::kEnter, key::Code('P'), key::kEnter, key::Code('B'), key::kEnter},
       5,
       20,
       1,
       "LABEL : 20 ROW`s",
       " FONT  : CONDENSED",
       "\x1b@\x0f"},
      {"F: Esc in the font menu is STANDARD",
       {key::F(2), key::Code('F'), key::kEnter, key::kEnter, key::kEsc},
       5,
       8,
       255,
       "LABEL : 8 ROW`s",
       " FONT  : STANDARD",
       "\x1b@\x12"},
      {"C after CONDENSED for F prints condensed",
       {key::F(2), key::Code('F'), key::kEnter, key::kEnter, key::Code('B'), key::kEnter, key::F(2),
        key::Code('C'), key::kEnter},
       2,
       8,
       1,
       "LABEL : 1 \" x 4 \"",
       "",
       "\x1b@\x0f"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Run(r.keys);
    EXPECT_EQ(r.size, S().LabelSize);
    EXPECT_EQ(r.rows, S().LabelRows);
    EXPECT_EQ(r.font, S().LabelFont);
    // Only the beginning is compared, since the box row is read at its full width of 23
    // characters.
    EXPECT_EQ(r.label_line, Selection(3).substr(0, r.label_line.size()));
    // An empty font_line means that the row makes no claim about the font line, as with the sizes
    // other than F.
    if (!r.font_line.empty()) {
      EXPECT_EQ(r.font_line, headless::Text(2, 24, static_cast<int>(r.font_line.size())));
    }
    EXPECT_EQ(r.setup, S().PrinterSetup.view());
    // The font outlives a change of size, as the last row shows, so without a reset one row's
    // choice would alter the next.
    labels::ResetState();
  }
}

TEST_F(Settings, TheRowsMenuStartsOnTheCurrentRows) {
  Run({key::F(2), key::Code('F'), key::kEnter});
  EXPECT_NE(std::string::npos, headless::Row(3).find(" ROW`s "));
  // The menu opens on the 8 rows in use, which is entry D, and not on its first entry.
  EXPECT_EQ("D.  8", headless::Text(7, 7, 5));
  EXPECT_EQ(0x4F, headless::Attr(8, 7)) << "the highlight is on row D";
}

TEST_F(Settings, ChoosingFileCreatesTheLabelFileOfTheLog) {
  Run({key::F(3), key::Code('A'), key::kEnter});
  // Removes the label file that may already be there, so that its existence below can only come
  // from choosing the device.
  std::filesystem::remove("TEST.QSL");
  headless::PressKeys({key::F(3), key::Code('B'), key::kEnter});
  // Calls the menu directly instead of running the whole program. It returns by itself, so the
  // code is 0 and not kScriptEnded.
  EXPECT_EQ(0, headless::Run([] {
                 labels::ChooseDevice();
                 labels::ShowSelection();
               }).code);
  // Choosing FILE is enough to create the file; no label has been printed to it.
  EXPECT_TRUE(std::filesystem::exists("TEST.QSL"));
  EXPECT_EQ("TARGET: TEST.QSL", Selection(2).substr(0, 16));
}

class TwoPrinters : public Settings {
 protected:
  // Set in the constructor so that both ports are known before SetUp and the program's start.
  TwoPrinters() { port_text_ = "PRN1=file:PRINTER.OUT\nPRN2=file:SECOND.OUT\n"; }
};

TEST_F(TwoPrinters, PrinterThenBSelectsLpt2) {
  // The first B and Enter answer the port menu, which comes up because there are two printers; the
  // next Enter and y print QSO 3.
  Run({key::F(3), key::Code('A'), key::kEnter, key::Code('B'), key::kEnter, key::kEnter, key::Code('y')});
  EXPECT_EQ(2, S().PrinterCount);
  EXPECT_EQ("LPT2", S().PortName.view());
  // PrinterPort counts from 0, so LPT2 is 1.
  EXPECT_EQ(1, S().PrinterPort);
  EXPECT_EQ("TARGET: PRINTER (LPT2)", Selection(2).substr(0, 22));
  // 24 characters are the 3 set-up bytes and the 21 of the first label line.
  EXPECT_EQ("\x1b@\x0fTo radio :      PA3XA", testdir::ReadBytes("SECOND.OUT").substr(0, 24));
  EXPECT_EQ("", testdir::ReadBytes("PRINTER.OUT"));
}

TEST_F(Settings, WithOnePrinterNoPortIsAsked) {
  Run({key::F(3), key::Code('A'), key::kEnter});
  EXPECT_EQ(1, S().PrinterCount);
  EXPECT_EQ("LPT1", S().PortName.view());
  // The port menu would show " PORT ", so its absence proves that the single printer was taken
  // without a question.
  EXPECT_EQ(std::string::npos, headless::Dump().find(" PORT "));
}

}  // namespace
