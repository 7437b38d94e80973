// The notebook on the headless machine: typing notes, moving between them
// with the window's scrolling, the copy into the QSO being typed, the file
// byte for byte, and the limit of the table.
#include "logger/commands/notebook.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "logger/app/startup.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "platform/headless.h"
#include "tests/logger/contestdir.h"
#include "toolkit/window.h"

namespace {

using testdir::ReadBytes;
using testdir::WriteBytes;

// Screen columns of the three fields and the screen row of a window row.
constexpr int kCallCol = 36, kProvCol = 52, kRemarksCol = 57;
// The window's top border is on screen row 2, so note row 1 is on row 3.
constexpr int ScreenRow(int row) { return row + 2; }

NoteRecord MakeNote(std::string_view call, std::string_view prov = "", std::string_view remarks = "") {
  // The record starts out as zeros, so the bytes behind each short text are known and a file built
  // from it is the same on each run.
  NoteRecord n{};
  n.NoteCall = call;
  n.NoteProv = prov;
  n.NoteRemarks = remarks;
  return n;
}

// The record's memory is the file's format: the notebook file is these bytes one after the other,
// without separators. A change to the record's layout therefore changes the files as well.
std::string Bytes(const NoteRecord& n) { return std::string(reinterpret_cast<const char*>(&n), sizeof n); }

class Notebook : public testdir::InContest {
 protected:
  Notebook() : InContest(40) {}
  void SetUp() override {
    InContest::SetUp();
    SelectLogWindow();
  }
  // Opens the notebook with the keys; the run must end by Esc or Ctrl-Enter.
  static void Open(std::initializer_list<key::Code> keys, std::string_view typed_first = {}) {
    // The typed text is queued ahead of the keys, so a test can fill a field and then leave it
    // with one call.
    headless::Type(typed_first);
    headless::PressKeys(keys);
    ASSERT_EQ("returned", headless::Run(OpenNotebook).message) << headless::Dump();
  }
  // Opens the notebook with the keys and stops when they are used up, the
  // window still on the screen.
  static void OpenAndLook(std::initializer_list<key::Code> keys) {
    headless::PressKeys(keys);
    ASSERT_EQ(headless::kScriptEnded, headless::Run(OpenNotebook).code);
  }
  static void LoadRecords(int n) {
    std::string file;
    for (int i = 1; i <= n; ++i)
      file += Bytes(MakeNote("PA" + std::to_string(i), "NH", "NOTE " + std::to_string(i)));
    // The records go through the real file and loader instead of being set in the table. Note i
    // has the call PA followed by i, so a call on the screen tells which note is there.
    WriteBytes("TEST.NOT", file);
    LoadNotebook();
  }
  static std::string CallOnRow(int row) { return headless::Text(kCallCol, ScreenRow(row), 14); }
};

TEST_F(Notebook, NewNotebookOffersOneBlankNoteAndTypingKeepsIt) {
  OpenAndLook({});
  EXPECT_NE(std::string::npos, headless::Row(2).find("CALL\xCD\xCD\xCD\xCD\xCD\xCD\xCDPROV"));
  EXPECT_NE(std::string::npos, headless::Row(18).find(" NOTEBOOK HELP "));
  EXPECT_EQ(" CTR-ENT -  COPY RECORD TO LOG", headless::Text(46, 22, 30));
  EXPECT_EQ(1, NoteRow());
  EXPECT_EQ(1, CurNote());
  // The script ended with the notebook still open; the popups are reset so that the next opening
  // does not stack on top of it.
  InitPopups();

  headless::Type("pa3abc");
  // Two Enters lead from the call past the province to the remarks. The third, after the remarks,
  // takes the note into use and moves on to a new blank one.
  headless::PressKeys({key::kEnter, key::kEnter});
  headless::Type("heard on 40");
  headless::PressKeys({key::kEnter});
  OpenAndLook({});
  // The script ends inside the second opening; look at the first one's result.
  EXPECT_EQ(2, NoteNext());
  EXPECT_EQ("PA3ABC", Note(1).NoteCall.view());
  EXPECT_EQ("HEARD ON 40", Note(1).NoteRemarks.view());
  EXPECT_EQ(2, CurNote());
  EXPECT_EQ(2, NoteRow());
  EXPECT_EQ("PA3ABC        ", CallOnRow(1));
  EXPECT_EQ("HEARD ON 40", headless::Text(kRemarksCol, ScreenRow(1), 11));
}

// The window has five rows. After six notes the blank note 7 is on row 5, so row 1 holds note 7 -
// 4 = 3.
TEST_F(Notebook, EnterOnTheLastRowScrollsTheWindow) {
  for (int i = 1; i <= 6; ++i) {
    headless::Type("PA" + std::to_string(i));
    headless::PressKeys({key::kEnter, key::kEnter, key::kEnter});
  }
  OpenAndLook({});
  EXPECT_EQ(7, NoteNext());
  EXPECT_EQ(5, NoteRow());
  EXPECT_EQ("PA3           ", CallOnRow(1)) << headless::Dump();
  EXPECT_EQ("PA6           ", CallOnRow(4));
  EXPECT_EQ(std::string(14, ' '), CallOnRow(5));
}

// An opening with many notes places the blank one on row 4, with the last three above it and row 5
// empty.
TEST_F(Notebook, TenLoadedNotesOpenWithTheLastThreeAndTheBlankNote) {
  LoadRecords(10);
  EXPECT_EQ(11, NoteNext());
  EXPECT_EQ("NOTE 10", Note(10).NoteRemarks.view());
  OpenAndLook({});
  EXPECT_EQ("PA8           ", CallOnRow(1)) << headless::Dump();
  EXPECT_EQ("PA10          ", CallOnRow(3));
  EXPECT_EQ("NH", headless::Text(kProvCol, ScreenRow(3), 2));
  EXPECT_EQ(std::string(43, ' '), headless::Text(35, ScreenRow(4), 43)) << "the blank note 11";
  EXPECT_EQ(std::string(43, ' '), headless::Text(35, ScreenRow(5), 43));
  EXPECT_EQ(4, NoteRow());
}

TEST_F(Notebook, UpAndDownMoveAndRedrawAtTheWindowEdges) {
  LoadRecords(10);
  // Three steps go from row 4 to row 1 and note 8; the fourth has no row left, so the window
  // scrolls and note 7 appears on row 1.
  OpenAndLook({key::kUp, key::kUp, key::kUp, key::kUp});  // 11 on row 4 up to 7
  EXPECT_EQ(7, CurNote());
  EXPECT_EQ(1, NoteRow());
  EXPECT_EQ("PA7           ", CallOnRow(1)) << headless::Dump();
  EXPECT_EQ("PA10          ", CallOnRow(4));
  InitPopups();

  // The notebook opens on note 11 again, wherever it was left. Six Ups reach note 5 on row 1. Of
  // the six Downs four move to row 5 and two scroll, so note 11 ends on row 5 with note 7 on top.
  OpenAndLook({key::kUp, key::kUp, key::kUp, key::kUp, key::kUp, key::kUp,  // down to 5 on row 1
               key::kDown, key::kDown, key::kDown, key::kDown, key::kDown, key::kDown});
  EXPECT_EQ(11, CurNote());
  EXPECT_EQ(5, NoteRow());
  EXPECT_EQ("PA7           ", CallOnRow(1)) << headless::Dump();
  EXPECT_EQ(std::string(14, ' '), CallOnRow(5));
  InitPopups();

  OpenAndLook({key::kDown});
  EXPECT_EQ(11, CurNote()) << "Down on NoteNext does nothing";
  EXPECT_EQ(4, NoteRow());
}

TEST_F(Notebook, UpOnTheFirstNoteDoesNothing) {
  OpenAndLook({key::kUp});
  EXPECT_EQ(1, CurNote());
  EXPECT_EQ(1, NoteRow());
}

// The province holds 2 characters: after XX and Left, y replaces the second X and z finds no room.
// The remarks hold 19, so the last of the 20 digits is dropped.
TEST_F(Notebook, FieldsTakeTheirCharactersAndWidths) {
  headless::Type("pa1abc/p%&<z");
  headless::PressKeys({key::kTab});
  headless::Type("xx");
  headless::PressKeys({key::kLeft});
  headless::Type("yz");
  headless::PressKeys({key::kTab});
  headless::Type("12345678901234567890");
  headless::PressKeys({key::kEsc});
  // The keys were all queued above, so this opening gets none of its own and uses up the queue to
  // its Esc.
  Open({});
  EXPECT_EQ("PA1ABC/P&<Z", Note(1).NoteCall.view()) << "'%' is no note character";
  EXPECT_EQ("XY", Note(1).NoteProv.view())
      << "a full province takes a character over one of its own, none behind";
  EXPECT_EQ("1234567890123456789", Note(1).NoteRemarks.view());
  EXPECT_EQ(1, NoteNext()) << "Esc keeps the text but takes no note into use";
}

TEST_F(Notebook, FullCallTakesNoMoreCharacters) {
  // Note 1 is the blank note the notebook will open on; it is filled directly with 14 characters,
  // the full width, before the first key is read.
  Note(1).NoteCall = "PA1ABCDEFGHIJK";
  headless::Type("XY");
  Open({key::kEsc});
  EXPECT_EQ("PA1ABCDEFGHIJK", Note(1).NoteCall.view());
}

TEST_F(Notebook, CtrlEnterCopiesCallAndProvinceAsTheyStand) {
  for (int i = 1; i <= 3; ++i) {
    QsoRecord& r = Slot(static_cast<std::uint16_t>(i));
    r.Call = "DL" + std::to_string(i);
    r.Prov = "GR";
  }
  SetNextQso(3);
  SetCurQso(1);  // an older QSO on the entry line: the copy still goes to NextQso
  LoadRecords(2);
  Note(2).NoteProv = "XX";
  // Two notes are loaded, so the notebook opens on blank note 3 and one Up selects note 2. The
  // copy goes to slot 3, the QSO being typed, although slot 1 is on the entry line.
  Open({key::kUp, key::kCtrlEnter});
  EXPECT_EQ("PA2", Slot(3).Call.view());
  EXPECT_EQ("XX", Slot(3).Prov.view()) << "no province check here";
  EXPECT_EQ("DL1", Slot(1).Call.view());

  Note(1).NoteCall.clear();
  // Slot 3 still has PA2 from the first copy, so an empty result shows that the empty call was
  // really copied and not skipped.
  Open({key::kUp, key::kUp, key::kCtrlEnter});
  EXPECT_EQ("", Slot(3).Call.view()) << "an empty call empties the QSO's";
  EXPECT_EQ(0, PopupDepth());
}

TEST_F(Notebook, SaveWithoutNotesGivesAnEmptyFileAndTheNote) {
  ASSERT_EQ("returned", headless::Run(SaveNotebook).message);
  ASSERT_TRUE(std::filesystem::exists("TEST.NOT"));
  EXPECT_EQ("", ReadBytes("TEST.NOT"));
  EXPECT_EQ(" NOTE-BOOK SAVED -> TEST.NOT", headless::Text(15, 19, 28)) << headless::Dump();
}

TEST_F(Notebook, FileIsWrittenAndReadByteForByte) {
  NoteRecord stale = MakeNote("PA0LONGCALL/P", "NH", "A LONG REMARK HERE");
  // A shorter call over a longer one changes the length and the first characters only. Saving must
  // return these leftover bytes unchanged, so neither loading nor saving may tidy a record.
  stale.NoteCall = "PA0X";  // the bytes behind the length stay as they were
  std::string file =
      Bytes(stale) + Bytes(MakeNote("PA1", "", "")) + std::string(20, '\x7f');  // a partial record
  WriteBytes("TEST.NOT", file);
  LoadNotebook();
  // Two whole records give a next note of 3. The 20 bytes behind them are too few for a record, so
  // they are ignored and do not appear in the saved file.
  EXPECT_EQ(3, NoteNext());
  EXPECT_EQ("PA0X", Note(1).NoteCall.view());
  ASSERT_EQ("returned", headless::Run(SaveNotebook).message);
  EXPECT_EQ(file.substr(0, 2 * kNoteRecordBytes), ReadBytes("TEST.NOT"));
}

// The next-note number can reach 301, one past the last place, but no note 301 can be edited.
// Records beyond 300 in a file are left out.
TEST_F(Notebook, TableHoldsThreeHundredNotes) {
  LoadRecords(305);
  EXPECT_EQ(301, NoteNext()) << "300 records loaded";
  EXPECT_EQ("PA300", Note(300).NoteCall.view());
  ResetNotebook();
  LoadRecords(299);
  headless::Type("PA9LAST");
  // The third Enter takes note 300 into use. No further note can follow, so the entry stays on it,
  // on row 4, and Down does not move either.
  headless::PressKeys({key::kEnter, key::kEnter, key::kEnter, key::kDown});
  OpenAndLook({});
  EXPECT_EQ(301, NoteNext()) << "note 300 is kept";
  EXPECT_EQ(300, CurNote()) << "and stays the note being edited";
  EXPECT_EQ("PA9LAST       ", CallOnRow(4));
  InitPopups();
  ASSERT_EQ("returned", headless::Run(SaveNotebook).message);
  EXPECT_EQ(300u * kNoteRecordBytes, ReadBytes("TEST.NOT").size());
}

}  // namespace
