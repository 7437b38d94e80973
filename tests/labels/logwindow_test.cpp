// The log window: rows, movements, search, QSL marks and the preview.
#include "labels/logwindow.h"

#include "tests/labels/labels_fixture.h"

namespace {

using labels_test::Labels;

// Runs the whole program on logs of numbered QSOs with scripted keys, then checks that the cursor
// in the state agrees with what stands on the screen. Run queues the menu answers before the
// test's own keys; Numbers reads the nine window rows back and Range builds the list they should
// equal. The state outlives a run, so a test that starts the program again on a new script calls
// ResetState first.
class LogWindow : public Labels {
 protected:
  // Runs a standard start with n QSOs and the keys; the script ends in the loop.
  void Run(int n, std::initializer_list<key::Code> keys) {
    StandardStart(n);
    headless::PressKeys(keys);
    // The script must run out while the program still waits for a key; a program that ended by
    // itself fails here. The ASSERT leaves this helper, not the test that called it.
    ASSERT_EQ(headless::kScriptEnded, RunProgram().code) << headless::Dump();
  }
  // The numbers of the QSOs in rows 1..9 ("" for an empty row).
  static std::vector<std::string> Numbers() {
    std::vector<std::string> out;
    for (int r = 1; r <= 9; ++r) {
      std::string nr = NrOnRow(r);
      // An empty row is all blanks, so the search gives npos and erase clears the whole string; "
      // 5" becomes "5".
      nr.erase(0, nr.find_first_not_of(' '));
      out.push_back(nr);
    }
    return out;
  }
  static std::vector<std::string> Range(int first, int last) {
    std::vector<std::string> out;
    // The result is filled up to the nine rows of the window: Range(1, 5) gives "1" to "5" and
    // four empty strings.
    for (int k = first; k <= last; ++k) out.push_back(std::to_string(k));
    while (out.size() < 9) out.emplace_back();
    return out;
  }
};

TEST_F(LogWindow, RowLayoutAndTheLastQsosWithTheCursorOnTheLast) {
  Run(5, {key::kDown});
  EXPECT_EQ(Range(1, 5), Numbers());
  EXPECT_EQ(5, S().CursorQso);
  EXPECT_EQ(5, S().CursorRow) << "Down on the last QSO does nothing";
  // The pieces before the call add up to 26 columns (3 + 4 + 3 + 8 + 2 + 4 + 2), so the call
  // starts in window column 27, the position the search test counts from.
  const std::string want = "   " + std::string("   5") + "   " + "06-06-26" + "  " + "1200" + "  " + "PA5XA" +
                           std::string(12, ' ') + "59 " + "  " + "59 " + "  " + "20 " + "  " + "SSB";
  EXPECT_EQ(want, WindowRow(5).substr(0, want.size()));
  // Window row 5 is screen row 6, and column 30 lies inside the call.
  EXPECT_EQ(0x2F, headless::Attr(30, 6)) << "white on green";
}

TEST_F(LogWindow, TheCursorStandsOnTheRowOfItsQsoForEveryLogLength) {
  // Lengths up to 20 cover logs that leave rows empty, that fill the nine rows exactly, and that
  // must scroll.
  for (int n = 1; n <= 20; ++n) {
    for (const bool up : {false, true}) {
      SCOPED_TRACE("a log of " + std::to_string(n) + (up ? ", then Up" : ""));
      StandardStart(n);
      if (up) headless::PressKeys({key::kUp});
      ASSERT_EQ(headless::kScriptEnded, RunProgram().code);
      // Up has nowhere to go in a log of one QSO, so the cursor is expected to stay on QSO 1
      // there.
      const int qso = up && n > 1 ? n - 1 : n;
      EXPECT_EQ(qso, S().CursorQso);
      // These bounds are asserted because CursorRow - 1 is used as an index below.
      ASSERT_GE(S().CursorRow, 1);
      ASSERT_LE(S().CursorRow, 9);
      EXPECT_EQ(std::to_string(qso), Numbers()[S().CursorRow - 1]) << headless::Dump();
      labels::ResetState();
    }
  }
}

TEST_F(LogWindow, MovementsScrollAsTheyShould) {
  struct Row {
    const char* name;
    std::vector<key::Code> keys;
    int cursor_qso, cursor_row, top;
  };
  // A page is nine steps, and the window scrolls only once the cursor is at its edge. From QSO 30
  // in row 9, PgUp takes eight steps to QSO 22 in row 1 and one scroll to 21. PgDn from QSO 12 in
  // row 1 walks to 20 in row 9 and scrolls once, so 21 stands in row 9 with 13 on top.
  const Row rows[] = {
      {"start on the last of 30", {}, 30, 9, 22},
      {"Up from row 1 scrolls", {key::kPgUp, key::kUp}, 20, 1, 20},
      {"PgUp walks to row 1, then scrolls once", {key::kPgUp}, 21, 1, 21},
      {"PgUp again, one QSO a step", {key::kPgUp, key::kPgUp}, 12, 1, 12},
      {"PgDn back", {key::kPgUp, key::kPgUp, key::kPgDn}, 21, 9, 13},
      {"Home runs to QSO 1", {key::kHome}, 1, 1, 1},
      {"End from QSO 1 runs to the last", {key::kHome, key::kEnd}, 30, 9, 22},
      {"Up on QSO 1 does nothing", {key::kHome, key::kUp}, 1, 1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    StandardStart(30);
    for (key::Code k : r.keys) headless::PressKeys({k});
    ASSERT_EQ(headless::kScriptEnded, RunProgram().code);
    EXPECT_EQ(r.cursor_qso, S().CursorQso);
    EXPECT_EQ(r.cursor_row, S().CursorRow);
    EXPECT_EQ(Range(r.top, r.top + 8), Numbers());
    labels::ResetState();
  }
}

TEST_F(LogWindow, AKeyStopsTheRunToTheEndAndIsDiscarded) {
  StandardStart(200);
  headless::PressKeys({key::kHome});
  headless::PressKeys({key::kEnd});
  headless::PressKeyAfterMs(50, key::Code('x'));  // about five steps of the run back
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code);
  // Home had brought the cursor to QSO 1, so a higher number shows that the run to the end had
  // begun.
  EXPECT_GT(S().CursorQso, 1);
  EXPECT_LT(S().CursorQso, 200) << "the run stopped on the way";
  // The x that stopped the run must not stay in the queue, where it would be read as the next
  // command.
  EXPECT_EQ(0u, headless::KeysLeft());
}

TEST_F(LogWindow, SearchBackwardsByNumberOrCall) {
  struct Row {
    const char* name;
    std::vector<key::Code> keys;
    int found;
    bool triangle;
  };
  auto search = [](const char* text) {
    std::vector<key::Code> k = {key::F(4)};
    // The cast keeps a character above 127 from becoming a negative key code.
    for (const char* c = text; *c; ++c) k.push_back(key::Code(static_cast<unsigned char>(*c)));
    k.push_back(key::kEnter);
    return k;
  };
  std::vector<key::Code> again = search("7");
  again.push_back(key::F(5));
  std::vector<key::Code> escaped = search("7");
  escaped.insert(escaped.end(), {key::F(4), key::Code('2'), key::kEsc});
  // The search starts from QSO 30 and goes to older ones. PA27XA is the first call with a 7 and
  // PA17XA the next; without a match the cursor ends on QSO 1.
  const Row rows[] = {
      {"7: QSO 27, its call holds a 7", search("7"), 27, true},
      {"F5 goes on to the next older match", again, 17, true},
      {"lower case is upper-cased", search("pa12x"), 12, true},
      {"no match leaves QSO 1 unmarked", search("ZZ"), 1, false},
      {"a match on QSO 1 is not marked", search("PA1XA"), 1, false},
      {"Esc closes the box and searches nothing", escaped, 27, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    StandardStart(30);
    for (key::Code k : r.keys) headless::PressKeys({k});
    ASSERT_EQ(headless::kScriptEnded, RunProgram().code);
    EXPECT_EQ(r.found, S().CursorQso);
    EXPECT_EQ(std::string::npos, headless::Row(15).find(" SEARCH ")) << "the box is closed";
    // Gives the cell right after the call. Window column 27 is screen column 28, so the six
    // characters of PA27XA fill 28 to 33 and the triangle belongs in 34.
    const int col = 2 + 27 - 1 + static_cast<int>(labels_test::CallOf(r.found).size());
    EXPECT_EQ(r.triangle ? 17 : ' ', headless::Char(col, 1 + S().CursorRow));
    if (r.triangle) {
      // Same green background as the cursor row's 0x2F; the foreground differs.
      EXPECT_EQ(0x2D, headless::Attr(col, 1 + S().CursorRow));
    }
    labels::ResetState();
  }
}

TEST_F(LogWindow, ANumberMatchesWithItsBlanksRemoved) {
  Run(30, {});
  // The call from the log, PA30XA, holds both "30" and "3" itself. With this one, a match on
  // digits can come from the number alone, which must match whole, while a call matches on any
  // part.
  labels::Qso(30).Call = std::string_view("DL1ABC");
  EXPECT_TRUE(labels::MatchQso(30, "30"));
  EXPECT_FALSE(labels::MatchQso(30, "3"));
  EXPECT_TRUE(labels::MatchQso(30, "L1A"));
  EXPECT_FALSE(labels::MatchQso(30, ""));
}

TEST_F(LogWindow, QslMarksSurviveRedrawsAndVanishWithTheLog) {
  StandardStart(30);
  headless::PressKeys({key::kUp, key::kEnter, key::Code('y')});  // QSO 29
  // Nine steps a page take the cursor from 29 to 20, 11, 20 and back to 29. It left from row 8 but
  // returns in row 9, where the mark is looked for.
  headless::PressKeys({key::kPgUp, key::kPgUp, key::kPgDn, key::kPgDn});
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ(29, S().CursorQso);
  EXPECT_EQ("<--QSL", Field(65, 9, 6)) << headless::Dump();
  EXPECT_EQ("      ", Field(65, 8, 6));
  EXPECT_EQ("-", labels::Qso(29).Mult.view());

  // F1 and the same log again: the log is read anew, without marks.
  headless::PressKeys({key::F(1), key::kEnter});
  // Enters the command loop directly, on the state the run above left behind, since a fresh
  // program start would not show that F1 drops the marks.
  EXPECT_EQ(0, headless::Run([] { labels::ReadCommand(labels::kCallColumn, S().CursorRow); }).code);
  EXPECT_EQ(30, S().CursorQso);
  EXPECT_EQ("      ", Field(65, 8, 6));
  // Record gives a multiplier to QSO 1 alone, so an empty field is what the log file holds for QSO
  // 29.
  EXPECT_EQ("", labels::Qso(29).Mult.view());
}

TEST_F(LogWindow, PreviewOfSizeAWaitsForAKeyAndGivesTheScreenBack) {
  Run(3, {});
  const std::string before = headless::Dump();
  labels::ResetState();
  // The script ends while the preview waits for its key, so the box is still on the screen to be
  // read.
  Run(3, {key::F(6)});
  EXPECT_NE(std::string::npos, headless::Row(5).find(" V I E W   1 X 3.5 ")) << headless::Dump();
  EXPECT_EQ(0xC9, headless::Char(16, 5));
  EXPECT_EQ(0xBC, headless::Char(64, 14));
  // The preview puts three blanks before the label's text and leaves the first row inside the
  // frame empty, so the six text lines stand in screen rows 7 to 12.
  EXPECT_EQ("   To radio :      PA3XA", headless::Text(17, 7, 24));
  EXPECT_EQ(0x70, headless::Attr(20, 7)) << "black on light grey";
  EXPECT_EQ("   06-06-26 at 1200Z on 20 m  RST 59 ", headless::Text(17, 9, 37));
  EXPECT_EQ("   Vy 73 & GL de Jan - PA0ABC", headless::Text(17, 12, 29));
  labels::ResetState();
  Run(3, {key::F(6), key::kEsc});
  EXPECT_EQ(before, headless::Dump());
}

TEST_F(LogWindow, SizeFPreviewForEightStandardRows) {
  // F2, F, the rows menu keeps 8, the font menu STANDARD, then F6.
  Run(3, {key::F(2), key::Code('F'), key::kEnter, key::kEnter, key::kEnter, key::F(6)});
  EXPECT_EQ(0xC9, headless::Char(15, 8)) << headless::Dump();
  EXPECT_EQ(0xBC, headless::Char(65, 17));
  EXPECT_NE(std::string::npos, headless::Row(8).find(" USER DEFINED "));
  // Eight rows with five lines of text leave one blank row above (9) and two below (15 and 16);
  // the inside is 49 columns wide, 16 to 64.
  EXPECT_EQ(std::string(49, ' '), headless::Text(16, 9, 49));
  EXPECT_EQ("   To radio :      PA3XA", headless::Text(16, 10, 24));
  EXPECT_EQ("   Vy 73 & GL de Jan - PA0ABC", headless::Text(16, 14, 29));
  EXPECT_EQ(std::string(49, ' '), headless::Text(16, 15, 49));
}

}  // namespace
