// The call database on the headless machine: loading and saving the file
// byte for byte, look-up and learning as the entry loop uses them, and the
// database search and partial check windows with their paging.
#include "logger/rules/calldatabase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "logger/app/startup.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "platform/console.h"
#include "platform/dossystem.h"
#include "platform/headless.h"
#include "tests/logger/entryqso.h"
#include "tests/logger/tempdir.h"

namespace {

using testdir::ReadBytes;
using testdir::WriteBytes;

const std::string kFile(kCallDatabaseFile);

class CallDatabase : public testdir::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    ResetModules();
    SetContestName("TEST");
    SetQsoCapacity(50);
    AllocateLog();
    Params().DbaseOn = true;
    SetEntryRow(1);
    SelectLogWindow();
  }
  void TearDown() override {
    ReleaseLog();
    ResetCallDatabase();
    InTempDir::TearDown();
  }
  static void Load(const std::string& bytes) {
    WriteBytes(kFile, bytes);
    LoadCallDatabase();
  }
  // The entry loop's own steps for a new QSO (tests/logger/entryqso.h): the
  // call checked, which looks it up unless it is a duplicate (the province
  // an earlier call typed on this line was given is cleared first); whether
  // the look-up found it.
  static bool Enter(std::string_view call, int band = entryqso::k20) {
    CurrentRecord().Prov.clear();
    entryqso::EnterCall({.call = call, .band = band});
    return DatabaseHit();
  }
  // The QSO completed with prov, which the database learns unless its look-up found it.
  static void Complete(std::string_view prov) { entryqso::CompleteQso({.prov = prov}); }
  static void LogQso(std::string_view call, std::string_view prov) {
    entryqso::LogQso({.call = call, .mode = entryqso::kCw, .prov = prov, .utc = "1234"});
  }
};

TEST_F(CallDatabase, LoadsEntriesSkipsCommentsAndUpperCases) {
  // An entry is 16 characters: the call padded to 14, then a two-letter province. "PA0ZZZ"
  // therefore takes eight blanks before GR, and the text after UT falls outside the entry.
  Load(";  my database\r\nPA0ZZZ        GR\r\npa1yy         nh\r\nPA3ABC        UT and a remark\r\n");
  ASSERT_EQ(3, DatabaseCount());
  EXPECT_EQ("PA0ZZZ        GR", DatabaseEntryAt(1).view());
  EXPECT_EQ("PA1YY         NH", DatabaseEntryAt(2).view());
  EXPECT_EQ("PA3ABC        UT", DatabaseEntryAt(3).view()) << "the rest of a longer line is ignored";
  EXPECT_FALSE(DatabaseChanged());
}

TEST_F(CallDatabase, MissingFileGivesAnEmptyDatabaseCreatedWhenLearning) {
  LoadCallDatabase();
  EXPECT_EQ(0, DatabaseCount());
  // Saving depends on something having been learned, so a missing file is not created by a mere
  // load and save.
  SaveCallDatabase();
  EXPECT_FALSE(std::filesystem::exists(kFile)) << "nothing learned, nothing written";
  LearnCall("PA9X", "LB");
  SaveCallDatabase();
  EXPECT_EQ("PA9X          LB\r\n", ReadBytes(kFile));
}

TEST_F(CallDatabase, ReservesItsRoomAndTheLogStillGetsFullCapacity) {
  const std::int64_t before = MaxAvail();
  LoadCallDatabase();
  // Loading takes room for all 6000 entries at 17 bytes each, 102000 bytes, even though there is
  // no file here.
  EXPECT_EQ(before - 6000 * 17, MaxAvail());
  LoadCallDatabase();
  EXPECT_EQ(before - 6000 * 17, MaxAvail()) << "the room is reserved once";
  // What is left after the reservation must still be enough for 3000 QSOs.
  EXPECT_EQ(3000, ComputeQsoCapacity(static_cast<std::size_t>(MaxAvail())));
}

TEST_F(CallDatabase, FillsTheProvinceAndLearnsOnlyWhatItLacks) {
  Load(";c\r\nPA0ZZZ        GR\r\n");
  EXPECT_TRUE(Enter("PA0ZZZ"));
  EXPECT_EQ("GR", CurrentRecord().Prov.view());
  Complete("GR");
  EXPECT_EQ(1, DatabaseCount()) << "a province it found is not learned again";
  EXPECT_FALSE(DatabaseChanged());

  EXPECT_TRUE(Enter("PA0ZZZ", entryqso::k40));  // no duplicate on another band
  Complete("NH");
  ASSERT_EQ(2, DatabaseCount());
  EXPECT_EQ("PA0ZZZ        NH", DatabaseEntryAt(2).view());
  EXPECT_TRUE(DatabaseChanged());

  EXPECT_TRUE(Enter("PA0ZZZ", entryqso::k80));
  EXPECT_EQ(2, FoundCount());
  EXPECT_EQ("GR", FoundProvince(1));
  EXPECT_EQ("NH", FoundProvince(2));
  EXPECT_EQ("NH", CurrentRecord().Prov.view()) << "the last matching entry wins";
}

TEST_F(CallDatabase, KeyMatchesOnlyAWholeCallOrTheEndOfALongerOne) {
  // The call is sought with a blank after it. "PA0ZZ " is not in the first entry, where a Z
  // follows, nor in the third, where a slash follows, but it ends XPA0ZZ and gives UT. "ZZ " ends
  // both of the first two calls, and the later one wins with UT.
  Load("PA0ZZZ        GR\r\nXPA0ZZ        UT\r\nPA0ZZ/P       FR\r\n");
  struct Row {
    std::string_view call;
    bool hit;
    std::string_view prov;
  } rows[] = {
      {"PA0ZZ", true, "UT"}, {"PA0ZZZ", true, "GR"}, {"PA0Z", false, ""},
      {"ZZ", true, "UT"},    {"PA0", false, ""},     {"PA0ZZ/P", true, "FR"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(row.hit, Enter(row.call));
    EXPECT_EQ(row.prov, CurrentRecord().Prov.view());
  }
}

TEST_F(CallDatabase, FourteenCharacterCallHasNoBlankAppendedAndLongerIsCut) {
  // The call fills all 14 positions and the province follows at once. With a blank appended the
  // search would look for "K " and miss "KNH".
  Load("PA0ABCDEFGHIJKNH\r\n");
  EXPECT_TRUE(Enter("PA0ABCDEFGHIJK"));
  EXPECT_EQ("NH", CurrentRecord().Prov.view());
}

TEST_F(CallDatabase, LookUpLeavesALoggedOrFilledProvinceAlone) {
  Load("PA0ZZZ        GR\r\n");
  QsoRecord& r = CurrentRecord();
  r.Prov = "UT";
  // The result still reports the match; only the filling in is held back.
  EXPECT_TRUE(LookUpCall("PA0ZZZ", r));
  EXPECT_EQ("UT", r.Prov.view());
  LogQso("PA1A", "NH");
  // With the current QSO below the next free one, the record counts as already logged. Its
  // province then stays empty even though the database has one.
  SetCurQso(1);  // re-editing QSO 1
  Slot(1).Prov.clear();
  EXPECT_TRUE(LookUpCall("PA0ZZZ", Slot(1)));
  EXPECT_EQ("", Slot(1).Prov.view());
}

TEST_F(CallDatabase, KeepsSevenFoundProvincesAndIsKnownComparesThemOnly) {
  std::string file;
  for (const char* prov : {"GR", "FR", "DR", "OV", "GD", "UT", "FL", "NH"})
    file += "PA0ZZZ        " + std::string(prov) + "\r\n";
  // Eight entries match but only seven provinces are kept. NH, the eighth, still reaches the
  // record, yet IsKnownProvince does not know it, so completing with NH would learn it again.
  Load(file);
  EXPECT_TRUE(Enter("PA0ZZZ"));
  EXPECT_EQ(7, FoundCount());
  EXPECT_EQ("NH", CurrentRecord().Prov.view()) << "the eighth still gives the province";
  EXPECT_TRUE(IsKnownProvince("FL"));
  EXPECT_FALSE(IsKnownProvince("NH"));
  ClearFoundProvinces();
  // Clearing leaves the count at 7, so the count does not tell whether the provinces are still
  // there.
  EXPECT_EQ(7, FoundCount());
  EXPECT_FALSE(IsKnownProvince("GR"));
}

TEST_F(CallDatabase, DuplicateQsoIsLearnedAgain) {
  Load("PA0ZZZ        GR\r\n");
  Enter("PA0ZZZ");
  Complete("GR");
  ASSERT_TRUE(entryqso::EnterCall({.call = "PA0ZZZ"})) << "a duplicate, which is not looked up";
  Complete("GR");
  ASSERT_EQ(2, DatabaseCount());
  EXPECT_EQ("PA0ZZZ        GR", DatabaseEntryAt(2).view());
}

TEST_F(CallDatabase, QuitWithoutLearningLeavesTheFileByteForByte) {
  // Bare line feeds, lower case, trailing text and a final control byte would not all survive a
  // rewrite from the loaded entries. The bytes stay equal only if saving leaves the file alone
  // when nothing was learned.
  const std::string bytes = "; comment\nPA0ZZZ        GR\npa1yy         nh  extra\n\x1a";
  Load(bytes);
  Enter("PA0ZZZ");
  SaveCallDatabase();
  EXPECT_EQ(bytes, ReadBytes(kFile));
}

TEST_F(CallDatabase, LearningKeepsTheCommentLinesWhereTheyStood) {
  Load(
      "; head of the file, longer than sixteen characters\r\nPA0AAA        GR\r\n;\r\n; middle\r\n"
      "PA0BBB        FR\r\n; tail\r\n");
  // New entries go to the end in the order learned, after the closing comment, while the comments
  // between older entries keep their places.
  LearnCall("PA0CCC", "NH");
  LearnCall("PA0DDD", "ZH");
  SaveCallDatabase();
  EXPECT_EQ(
      "; head of the file, longer than sixteen characters\r\nPA0AAA        GR\r\n;\r\n; middle\r\n"
      "PA0BBB        FR\r\n; tail\r\nPA0CCC        NH\r\nPA0DDD        ZH\r\n",
      ReadBytes(kFile));
  LoadCallDatabase();
  EXPECT_EQ(4, DatabaseCount()) << "loading the saved file gives the same entries";
}

TEST_F(CallDatabase, HoldsAtMostSixThousandEntries) {
  std::string file;
  // Counting from 0 makes 6001 lines. Entries are numbered from 1, so entry 6000 is PA5999, and
  // the last line, PA6000, is dropped.
  for (int i = 0; i < 6001; ++i) file += "PA" + std::to_string(i) + "\r\n";
  Load(file);
  EXPECT_EQ(6000, DatabaseCount());
  EXPECT_EQ("PA5999", DatabaseEntryAt(6000).view());
  // A full database drops the new call without setting the changed flag.
  LearnCall("PA0NEW", "GR");
  EXPECT_EQ(6000, DatabaseCount());
  EXPECT_FALSE(DatabaseChanged());
}

// The search: the text typed, then the found window at screen columns 51..75.
class DatabaseSearch : public CallDatabase {
 protected:
  // Calls ending in ZZ and YY alternate, so a number in the list can be told from a place in the
  // database: match 22, PA22ZZ, is entry 43.
  void SetUp() override {
    CallDatabase::SetUp();
    std::string file;
    for (int i = 1; i <= 30; ++i)
      file += "PA" + std::to_string(i) + "ZZ\r\nPA" + std::to_string(i) + "YY\r\n";
    Load(file);
  }
  // All keys are queued before the run: the text, Enter, then the answers to the prompts. If they
  // run out while the search waits, the run ends with kScriptEnded and the screen can be read as
  // it stood.
  static platform::ProgramEnded Search(std::string_view text, std::initializer_list<key::Code> then) {
    headless::Type(text);
    headless::PressKeys({key::kEnter});
    headless::PressKeys(then);
    return headless::Run(SearchDatabase);
  }
};

TEST_F(DatabaseSearch, ListsMatchesNumberedTwentyTwoToAPage) {
  const platform::ProgramEnded end = Search("zz", {});  // the script ends at the page break
  ASSERT_EQ(headless::kScriptEnded, end.code) << headless::Dump();
  EXPECT_NE(std::string::npos, headless::Row(2).find(" FOUND in DBASE "));
  EXPECT_EQ("    1 PA1ZZ", headless::Text(51, 3, 11));
  EXPECT_EQ("   22 PA22ZZ", headless::Text(51, 24, 12));

  const platform::ProgramEnded second = Search("ZZ", {'x'});  // on to the second page
  ASSERT_EQ(headless::kScriptEnded, second.code);
  // The second page comes in from below instead of starting at the top: the eight remaining
  // matches, 23 to 30, stand in rows 16 to 23.
  EXPECT_EQ("   30 PA30ZZ", headless::Text(51, 23, 12)) << headless::Dump();
  EXPECT_EQ("   23 PA23ZZ", headless::Text(51, 16, 12));
}

TEST_F(DatabaseSearch, EscAtAPageBreakEndsTheListAndAKeyClosesIt) {
  const std::string before = headless::Dump();
  // Esc answers the page break and 'x' the closing prompt. No keys left over shows that both were
  // read.
  const platform::ProgramEnded end = Search("ZZ", {key::kEsc, 'x'});
  EXPECT_EQ("returned", end.message);
  EXPECT_EQ(before, headless::Dump()) << "the screen is given back";
  EXPECT_EQ(0u, headless::KeysLeft());
}

TEST_F(DatabaseSearch, NothingFoundAndEmptyText) {
  // An empty text finds nothing instead of matching every entry.
  for (std::string_view text : {"QQ", ""}) {
    SCOPED_TRACE(text);
    ASSERT_EQ(headless::kScriptEnded, Search(text, {}).code);
    EXPECT_EQ("  Nothing found...", headless::Text(51, 3, 18));
    // The script ended while the found window was open, so the pop-ups are reset before the next
    // round.
    InitPopups();
  }
}

TEST_F(CallDatabase, PartialCheckListsEarlierQsosSixToAPage) {
  for (int i = 1; i <= 8; ++i) LogQso("PA0A" + std::to_string(i), "NH");
  LogQso("DL1ABC", "GR");
  const platform::ProgramEnded end = headless::Run([] { PartialCheck("PA0"); });
  ASSERT_EQ(headless::kScriptEnded, end.code);
  const std::string pad(10, ' ');
  EXPECT_EQ("    1 1234 PA0A1" + pad + "20  CW  599 NH    MULT", headless::Text(1, 19, 48));
  EXPECT_EQ("    6 1234 PA0A6" + pad + "20  CW  599 NH" + std::string(8, ' '), headless::Text(1, 24, 48));
  EXPECT_EQ(std::string(61, ' '), headless::Text(1, 25, 61));
  EXPECT_EQ(1, headless::Attr(1, 19) >> 4) << "blue";

  headless::PressKeys({'x'});
  EXPECT_EQ("returned", headless::Run([] { PartialCheck("PA0"); }).message);
  EXPECT_EQ("    7 1234 PA0A7", headless::Text(1, 19, 16)) << headless::Dump();
  EXPECT_EQ("    8 1234 PA0A8", headless::Text(1, 20, 16));
  EXPECT_EQ(std::string(61, ' '), headless::Text(1, 21, 61)) << "DL1ABC does not contain PA0";
  EXPECT_EQ(kLogWindowLeft, WindowLeft());
}

TEST_F(CallDatabase, PartialCheckEscAtAPageBreakEndsAndTheEntryLineIsNotSearched) {
  for (int i = 1; i <= 13; ++i) LogQso("PA0A" + std::to_string(i), "NH");
  CurrentRecord().Call = "PA0XYZ";
  headless::PressKeys({key::kEsc});
  EXPECT_EQ("returned", headless::Run([] { PartialCheck("PA0"); }).message);
  EXPECT_EQ(std::string(61, ' '), headless::Text(1, 19, 61)) << "the page is cleared after the key";
  // With QSO 3 as the entry line only QSOs 1 and 2 are searched. They do not fill a page, so no
  // key is needed.
  SetCurQso(3);  // only QSOs before the entry line count
  headless::PressKeys({});
  EXPECT_EQ("returned", headless::Run([] { PartialCheck("PA0"); }).message);
  EXPECT_EQ("    2 1234 PA0A2", headless::Text(1, 20, 16));
  EXPECT_EQ(std::string(61, ' '), headless::Text(1, 21, 61));
}

}  // namespace

namespace {

// Every byte of the file is kept through a rewrite that adds an entry; the
// entry goes at the end of its text, where the next start reads it; the file
// as it was is kept as PA_CALL.OLD.
TEST_F(CallDatabase, ARewriteKeepsEveryByteOfTheFile) {
  std::string binary;
  for (int i = 0; i < 256; ++i)
    if (i != 0x1A) binary += static_cast<char>(i);
  struct Row {
    const char* why;
    std::string file, saved;
  };
  const Row rows[] = {
      {"a remark after the province", "PA0ZZZ        GR  Jan de Vries, QSL via bureau\r\n",
       "PA0ZZZ        GR  Jan de Vries, QSL via bureau\r\nPA9X          LB\r\n"},
      {"lower case and lines ending in LF", "pa1yy         nh\n; note\n",
       "pa1yy         nh\n; note\nPA9X          LB\r\n"},
      {"no line end at the end", "PA0ZZZ        GR", "PA0ZZZ        GR\r\nPA9X          LB\r\n"},
      {"a Ctrl-Z and bytes behind it", "PA0ZZZ        GR\r\n\x1a junk",
       "PA0ZZZ        GR\r\nPA9X          LB\r\n\x1a junk"},
      {"bytes that are no entries", binary, binary + "\r\nPA9X          LB\r\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Load(r.file);
    LearnCall("PA9X", "LB");
    EXPECT_EQ("", SaveCallDatabase());
    EXPECT_EQ(r.saved, ReadBytes(kFile));
    EXPECT_EQ(r.file, ReadBytes(std::string(kCallDatabaseBackup)));
    const std::uint16_t count = DatabaseCount();
    LoadCallDatabase();
    EXPECT_EQ(count, DatabaseCount()) << "the learned entry is read at the next start";
  }
}

// Edited (or made) outside while the logger runs: the learned entries go into
// the file as it is now, never an older copy over it.
TEST_F(CallDatabase, AnEditMadeWhileTheLoggerRunsIsKept) {
  for (const bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "edited" : "made");
    std::filesystem::remove(kFile);
    std::filesystem::remove(std::string(kCallDatabaseBackup));
    if (existed) WriteBytes(kFile, "PA0ZZZ        GR\r\n");
    LoadCallDatabase();
    LearnCall("PA9X", "LB");
    const std::string edited = "PA0ZZZ        GR\r\nPA7NEW        FR  typed in an editor\r\n";
    WriteBytes(kFile, edited);
    EXPECT_EQ("", SaveCallDatabase());
    EXPECT_EQ(edited + "PA9X          LB\r\n", ReadBytes(kFile));
    EXPECT_EQ(edited, ReadBytes(std::string(kCallDatabaseBackup)));
  }
}

// A file that cannot be read at start is a line for the operator then; the
// run learns nothing, and the quit leaves what is there as it was.
TEST_F(CallDatabase, AFileUnreadableAtStartIsToldAndNeverWritten) {
  ASSERT_EQ(0, mkfifo("elsewhere", 0666));
  std::filesystem::create_symlink("elsewhere", kFile);
  LoadCallDatabase();
  EXPECT_EQ(
      "PA_CALL.DAT cannot be read (it is no regular file (a FIFO)): no call database this run, the file is "
      "left as it is",
      CallDatabaseNote());
  LearnCall("PA9X", "LB");
  EXPECT_EQ(0, DatabaseCount());
  EXPECT_EQ("", SaveCallDatabase());
  EXPECT_TRUE(std::filesystem::is_fifo("elsewhere"));
  EXPECT_FALSE(std::filesystem::exists(kCallDatabaseBackup));
}

// The file turned unreadable while the logger runs (a folder or a FIFO in its
// place, a read that fails, its read access taken away): a line for the operator, nothing ends,
// and what is there now is left as it is.
TEST_F(CallDatabase, AFileThatTurnsUnreadableIsToldAndLeftAlone) {
  struct Row {
    const char* why;
    std::function<void()> spoil;
    std::string told;
  };
  std::vector<Row> rows = {
      {"a folder", [] { std::filesystem::create_directory(kFile); }, "it is a folder"},
      {"a FIFO", [] { ASSERT_EQ(0, mkfifo(kFile.c_str(), 0666)); }, "it is no regular file (a FIFO)"},
      // A file whose reads fail (this process's memory at address 0): a stick that failed.
      {"a read error", [] { std::filesystem::create_symlink("/proc/self/mem", kFile); },
       "the device is gone (Input/output error)"},
  };
  if (geteuid() != 0)  // access rights do not hold for root
    rows.push_back({"no read access",
                    [] {
                      WriteBytes(kFile, "PA0ZZZ        GR\r\n");
                      std::filesystem::permissions(kFile, std::filesystem::perms::owner_write);
                    },
                    "no access (Permission denied)"});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Load("PA0ZZZ        GR\r\n");
    LearnCall("PA9X", "LB");
    std::filesystem::remove(kFile);
    r.spoil();
    const auto before = std::filesystem::status(kFile).type();
    EXPECT_EQ("PA_CALL.DAT not written: it cannot be read (" + r.told + ")", SaveCallDatabase());
    EXPECT_EQ(before, std::filesystem::status(kFile).type()) << "what is in its place is left alone";
    std::filesystem::remove_all(kFile);
  }
}

}  // namespace
