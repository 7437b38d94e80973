// The whole logger with the call database on and the notebook: what the
// entry line fills in and learns, and a note copied into the QSO being typed,
// through the real editors and entry loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "logger/commands/notebook.h"
#include "logger/log/logwindow.h"
#include "logger/rules/calldatabase.h"
#include "tests/logger/app/scenario.h"

namespace {

using scenario::Logger;

constexpr std::string_view kDatabase = "; from last year\r\nPA0ZZZ        GR\r\n";

class DatabaseRun : public Logger {
 protected:
  void SetUp() override {
    Logger::SetUp();
    ResetCallDatabase();
    ResetNotebook();
    WriteParFile();
    std::string par = testdir::ReadBytes("TEST.PAR");
    par.replace(par.rfind("FALSE"), 5, "TRUE");  // line 22: the database on
    testdir::WriteBytes("TEST.PAR", par);
    testdir::WriteBytes(std::string(kCallDatabaseFile), std::string(kDatabase));
  }
  void TearDown() override {
    ResetCallDatabase();
    Logger::TearDown();
  }
  // Leaves the start's dialogs (the help pages when they are shown, the
  // clock): a second Esc in the call field only stops CW that is not sent.
  static void Start() { headless::PressKeys({key::kEsc, key::kEsc}); }
  static void Quit() { headless::PressKeys({scenario::kAltX, 'y'}); }
  static std::string ProvOf(const std::string& record) { return record.substr(45, record[44]); }
};

TEST_F(DatabaseRun, KnownCallGetsItsProvinceOnTheEntryLine) {
  Start();
  headless::Type("PA0ZZZ");
  headless::PressKeys({key::kEnter});
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ("GR", Field(logcol::kProv, 1, 2)) << headless::Dump();
  EXPECT_TRUE(DatabaseHit());
}

TEST_F(DatabaseRun, DatabaseRoomLeavesTheLogItsFullCapacity) {
  WriteLog(2);
  Start();
  headless::Type("MEM");
  headless::PressKeys({key::kEnter});
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ(3000, QsoCapacity());
  EXPECT_NE(std::string::npos, headless::Row(25).find("Memory available for 2998 QSO`s")) << headless::Dump();
}

TEST_F(DatabaseRun, OtherProvinceAndDuplicateAreLearnedAndSavedAtQuit) {
  Start();
  headless::Type("PA0ZZZ");  // filled with GR, logged as NH
  headless::PressKeys({key::kEnter, key::kEnter, key::kEnter, key::kBackspace, key::kBackspace});
  headless::Type("NH");
  headless::PressKeys({key::kEnter});
  headless::Type("PA1AA");  // found nowhere, logged as GR
  headless::PressKeys({' '});
  headless::Type("GR");
  headless::PressKeys({key::kEnter});
  headless::Type("PA1AA");  // a duplicate: no look-up, learned again
  headless::PressKeys({' '});
  headless::Type("GR");
  headless::PressKeys({key::kEnter});
  headless::PressKeys({key::AltF(1)});  // 15 m, so PA0ZZZ is no duplicate
  headless::Type("PA0ZZZ");             // now found twice: NH, the last, is filled in and not learned
  headless::PressKeys({' ', key::kEnter});
  Quit();
  const platform::ProgramEnded end = RunProgram();
  ASSERT_EQ(0, end.code) << end.message << "\n" << headless::Dump();
  const std::vector<std::string> records = LogRecords();
  ASSERT_EQ(4u, records.size());
  EXPECT_EQ("NH", ProvOf(records[0]));
  EXPECT_EQ("NH", ProvOf(records[3]));
  EXPECT_EQ(std::string(kDatabase) +
                "PA0ZZZ        NH\r\n"
                "PA1AA         GR\r\n"
                "PA1AA         GR\r\n",
            testdir::ReadBytes(std::string(kCallDatabaseFile)));
}

TEST_F(DatabaseRun, QuitWithoutANewCallLeavesTheFileAlone) {
  Start();
  headless::Type("PA0ZZZ");
  headless::PressKeys({' ', key::kEnter});
  Quit();
  ASSERT_EQ(0, RunProgram().code);
  EXPECT_EQ(1u, LogRecords().size());
  EXPECT_EQ(kDatabase, testdir::ReadBytes(std::string(kCallDatabaseFile)));
}

// A PA_CALL.DAT that cannot be read ends nothing: the start names it, the
// contest is logged without the database, and the quit leaves it as it was.
TEST_F(DatabaseRun, AnUnreadableFileIsNamedAtStartAndNeverWritten) {
  struct Row {
    const char* why;
    void (*make)();
    bool needs_user;  // root reads a file of mode 000
  };
  const Row rows[] = {
      {"it is a folder",
       [] {
         std::filesystem::remove(kCallDatabaseFile);
         std::filesystem::create_directory(kCallDatabaseFile);
       },
       false},
      {"no access", [] { std::filesystem::permissions(kCallDatabaseFile, std::filesystem::perms::none); },
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    if (r.needs_user && geteuid() == 0) continue;
    std::filesystem::remove_all(kCallDatabaseFile);
    std::filesystem::remove("TEST.LOG");
    testdir::WriteBytes(std::string(kCallDatabaseFile), std::string(kDatabase));
    r.make();
    Start();
    EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
    EXPECT_NE(std::string::npos, headless::Dump().find(" PA_CALL.DAT cannot be read")) << headless::Dump();
    EXPECT_EQ(0, DatabaseCount());

    Start();
    headless::Type("PA0ZZZ");  // not looked up: logged as typed, learned nowhere
    headless::PressKeys({' '});
    headless::Type("NH");
    headless::PressKeys({key::kEnter});
    Quit();
    const platform::ProgramEnded end = RunProgram();
    ASSERT_EQ(0, end.code) << end.message << "\n" << headless::Dump();
    const std::vector<std::string> records = LogRecords();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("NH", ProvOf(records[0]));
    EXPECT_FALSE(std::filesystem::exists(kCallDatabaseBackup));
    std::filesystem::permissions(kCallDatabaseFile, std::filesystem::perms::owner_all);
    if (std::filesystem::is_directory(kCallDatabaseFile))
      EXPECT_TRUE(std::filesystem::is_empty(kCallDatabaseFile));
    else
      EXPECT_EQ(kDatabase, testdir::ReadBytes(std::string(kCallDatabaseFile)));
  }
}

TEST_F(DatabaseRun, NoteCopiedIntoTheEntryLineIsLogged) {
  Start();
  headless::PressKeys({key::AltLetter('N')});
  headless::Type("pa3not");
  headless::PressKeys({key::kTab});
  headless::Type("ut");
  headless::PressKeys({key::kCtrlEnter, key::kEnter, key::kEnter, key::kEnter, key::kEnter});
  Quit();
  ASSERT_EQ(0, RunProgram().code) << headless::Dump();
  const std::vector<std::string> records = LogRecords();
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ("PA3NOT", records[0].substr(22, records[0][21]));
  EXPECT_EQ("UT", ProvOf(records[0]));
}

}  // namespace

namespace {

// A call corrected on a logged QSO: the database learns the call the QSO is
// logged with, not each step of the correction.
TEST_F(DatabaseRun, AReEditedQsoIsLearnedOnlyWithTheCallItKeeps) {
  Start();
  headless::Type("PA1AB");
  headless::PressKeys({' '});
  headless::Type("GR");
  headless::PressKeys({key::kEnter});
  for (const char* call : {"PA1AC", "PA1AD"}) {  // two corrections of QSO 1
    headless::PressKeys({key::kUp});
    for (int i = 0; i < 5; ++i) headless::PressKeys({key::kBackspace});
    headless::Type(call);
    headless::PressKeys({' ', key::kEnter});
  }
  Quit();
  const platform::ProgramEnded end = RunProgram();
  ASSERT_EQ(0, end.code) << end.message << "\n" << headless::Dump();
  EXPECT_EQ(std::string(kDatabase) + "PA1AD         GR\r\n",
            testdir::ReadBytes(std::string(kCallDatabaseFile)));
}

}  // namespace
