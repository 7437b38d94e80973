// The label printer's own files when they fail or are shared: the label file,
// the sheet queue and the remembered labels on a full disk (a file size
// limit, which fails the same way) and as names that are no file, the queue
// shared with another label printer on the same log, the temporaries of
// interrupted rewrites, and control bytes from files kept out of the printer
// stream and off the screen's cursor.
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "labels/layouts.h"
#include "labels/logwindow.h"
#include "labels/qslmemory.h"
#include "labels/sheet.h"
#include "labels/sheetdevice.h"
#include "tests/labels/labels_fixture.h"

namespace {

using labels_test::Labels;

class SideFiles : public Labels {
 protected:
  void TearDown() override {
    sheet::ClearQueue();
    Labels::TearDown();
  }
  static std::string Queue(const std::string& labels) {
    return std::string(sheet::kQueueHeader) + labels + std::string(sheet::kQueueEnd);
  }
};

// Every file the process writes from here on may grow to at most bytes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    const rlimit limit{bytes, old_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
};

TEST_F(SideFiles, ALabelQueuedJoinsTheFileAnotherLabelPrinterFillsAndF8TakesThemAll) {
  WriteLog(3);
  const std::string other = sheet::LabelBytes({"from the other", "label printer"});
  S().LogFile = "TEST.LOG";
  S().LabelDevice = labels::kDeviceSheet;
  labels::ReadLog("TEST.LOG");
  ASSERT_EQ(0u, sheet::QueuedLabels());
  // Meanwhile the other label printer on this log queued one.
  testdir::WriteBytes("TEST.QSQ", Queue(other));
  const std::vector<std::string> mine = labels::LabelLines(labels::Qso(3), S());
  ASSERT_TRUE(labels::QueueForSheet(mine));
  EXPECT_EQ(Queue(other + sheet::LabelBytes(mine)), testdir::ReadBytes("TEST.QSQ"))
      << "one record in place of the end line; the other's label kept";
  // And one more after it; F8 (start cell 1) writes the three.
  testdir::WriteBytes("TEST.QSQ", Queue(other + sheet::LabelBytes(mine) + other));
  headless::PressKeys({key::kEnter});
  ASSERT_EQ(headless::kScriptEnded, headless::Run([] { labels::WriteSheetCommand(); }).code)
      << headless::Dump();
  EXPECT_NE(std::string::npos, headless::Dump().find("TEST.PDF: 3 labels on 1 page")) << headless::Dump();
  EXPECT_EQ(Queue(""), testdir::ReadBytes("TEST.QSQ"));
  EXPECT_EQ(0u, sheet::QueuedLabels());
}

TEST_F(SideFiles, ALabelAfterAQueueCutShortOrDamagedLeavesAWholeFile) {
  const std::string one = sheet::LabelBytes({"one", "label"});
  struct Row {
    const char* name;
    std::string before, kept;  // the queue then holds the labels kept and the new one
  };
  const Row rows[] = {
      {"none yet", "", ""},
      {"empty", Queue(""), ""},
      {"whole", Queue(one), one},
      {"cut in a label", Queue(one).substr(0, sheet::kQueueHeader.size() + one.size()) + "LABEL 8\r\n3 ab",
       one},
      {"cut in the header", "MORLIK-QSL", ""},
      {"damaged", "not a queue at all\r\n", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::filesystem::remove("TEST.QSQ");
    if (!r.before.empty()) testdir::WriteBytes("TEST.QSQ", r.before);
    StandardStart(3);
    headless::PressKeys({key::F(3), key::Code('C'), key::kEnter, key::kEnter, key::kEnter, key::kEnter,
                         key::kEnter, key::Code('y')});
    ASSERT_EQ(headless::kScriptEnded, RunProgram().code) << headless::Dump();
    const std::string label = sheet::LabelBytes(labels::LabelLines(labels::Qso(3), S()));
    EXPECT_EQ(Queue(r.kept + label), testdir::ReadBytes("TEST.QSQ"));
    EXPECT_TRUE(labels::HasQslMark(3));
    labels::ResetState();
    sheet::ClearQueue();
  }
}

TEST_F(SideFiles, AFullDiskKeepsEachFileWholeAndTheProgramGoesOn) {
  // The limit lets the small files grow a little; a file already at it fails.
  constexpr rlim_t kLimit = 4096;
  const std::string full(kLimit, 'x');
  struct Row {
    const char* name;
    key::Code device;  // in the device menu
    bool qsl_full, qsq_full, qsm_full;
    const char *box, *consequence;
    bool marked;  // "<--QSL" on the QSO, and the label filed
  };
  const Row rows[] = {
      {"label file", key::Code('B'), true, false, false, "TEST.QSL: the file size limit is reached",
       "The label is not filed.", false},
      {"queue", key::Code('C'), false, true, false, "TEST.QSQ: the file size limit is reached",
       "The label is not queued.", false},
      {"remembered labels", key::Code('B'), false, false, true, "TEST.QSM: the file size limit is reached",
       "The label is not remembered.", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string qsl = r.qsl_full ? full : "old\r\n";
    const std::string qsq = Queue(sheet::LabelBytes({r.qsq_full ? full : "x"}));
    const std::string qsm = r.qsm_full ? full : "";
    testdir::WriteBytes("TEST.QSL", qsl);
    testdir::WriteBytes("TEST.QSQ", qsq);
    testdir::WriteBytes("TEST.QSM", qsm);
    StandardStart(3);
    headless::PressKeys({key::F(3), r.device, key::kEnter});
    if (r.device == key::Code('C'))
      headless::PressKeys({key::kEnter, key::kEnter, key::kEnter});  // A4 3 x 7, no offset
    headless::PressKeys({key::kEnter, key::Code('y')});
    platform::ProgramEnded ended;
    {
      FileSizeLimit limit(kLimit);
      ended = RunProgram();
    }
    ASSERT_EQ(headless::kScriptEnded, ended.code) << ended.message << "\n" << headless::Dump();
    EXPECT_NE(std::string::npos, headless::Dump().find(r.box)) << headless::Dump();
    EXPECT_NE(std::string::npos, headless::Dump().find(r.consequence)) << headless::Dump();
    EXPECT_EQ(r.marked, labels::HasQslMark(3));
    EXPECT_EQ(r.marked, testdir::ReadBytes("TEST.QSL") != qsl) << "a label filed whole, or none";
    EXPECT_EQ(qsq, testdir::ReadBytes("TEST.QSQ")) << "no torn label";
    EXPECT_EQ(qsm, testdir::ReadBytes("TEST.QSM"));
    EXPECT_EQ(1u, sheet::QueuedLabels()) << "only what is on disk";
    labels::ResetState();
    sheet::ClearQueue();
  }
}

TEST_F(SideFiles, ANameThatIsNoFileIsRefusedWithABoxAndTheProgramGoesOn) {
  ASSERT_EQ(0, mkfifo("fifo", 0600));
  struct Kind {
    const char* name;
    void (*make)(const char* file);
    const char* says;
  };
  const Kind kinds[] = {
      {"folder", [](const char* f) { std::filesystem::create_directory(f); }, "it is a folder"},
      {"FIFO", [](const char* f) { std::filesystem::create_symlink("fifo", f); },
       "it is no regular file (a FIFO)"},
      {"link into no folder", [](const char* f) { std::filesystem::create_symlink("gone/x", f); },
       "it is a link to a file that does not exist"},
  };
  struct File {
    const char* name;
    std::initializer_list<key::Code> keys;  // after the start
    const char* consequence;
  };
  const File files[] = {
      {"TEST.QSL", {}, "Labels cannot be filed."},  // at the start: FILE is the device
      {"TEST.QSQ",
       {key::F(3), key::Code('C'), key::kEnter, key::kEnter, key::kEnter, key::kEnter, key::kEnter,
        key::Code('y')},
       "The label is not queued."},
      {"TEST.QSM", {key::kEnter, key::Code('y')}, "The label is not remembered."},
  };
  for (const File& f : files) {
    for (const Kind& k : kinds) {
      SCOPED_TRACE(std::string(f.name) + " as a " + k.name);
      k.make(f.name);
      StandardStart(3);
      headless::PressKeys(f.keys);
      ASSERT_EQ(headless::kScriptEnded, RunProgram().code) << headless::Dump();
      const std::string box = std::string(f.name) + ": " + k.says;
      EXPECT_NE(std::string::npos, headless::Dump().find(box)) << box << "\n" << headless::Dump();
      EXPECT_NE(std::string::npos, headless::Dump().find(f.consequence)) << headless::Dump();
      if (std::string(f.name) == "TEST.QSQ") {
        EXPECT_FALSE(labels::HasQslMark(3)) << "not queued, not marked";
      }
      std::filesystem::remove_all(f.name);
      std::filesystem::remove("TEST.QSL");
      labels::ResetState();
      sheet::ClearQueue();
    }
  }
  EXPECT_EQ(std::filesystem::file_type::fifo, std::filesystem::symlink_status("fifo").type())
      << "never replaced by a file";
}

TEST_F(SideFiles, AnOperatorFileThatCannotBeSavedGetsABoxAndTheLabelsStillCarryItsData) {
  ASSERT_EQ(0, mkfifo("fifo", 0600));
  std::filesystem::create_symlink("fifo", "SMITH.USR");
  WriteLog(3);
  headless::Type("smith\rpa0abc\rft-817\rdipole\rJan\r");
  headless::PressKeys({key::Code('y'), key::kEsc});                 // save; Esc closes the box
  headless::PressKeys({key::kEnter, key::kEnter, key::Code('y')});  // the log, a label into the file
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code) << headless::Dump();
  EXPECT_NE(std::string::npos, testdir::ReadBytes("TEST.QSL").find("Vy 73 & GL de Jan - PA0ABC"));
  EXPECT_EQ(std::filesystem::file_type::fifo, std::filesystem::status("SMITH.USR").type());
}

TEST_F(SideFiles, ALinkToAMissingFileInAFolderThatIsThereGetsTheFileAndStaysALink) {
  std::filesystem::create_directory("elsewhere");
  std::filesystem::create_symlink("elsewhere/queue", "TEST.QSQ");
  StandardStart(3);
  headless::PressKeys({key::F(3), key::Code('C'), key::kEnter, key::kEnter, key::kEnter, key::kEnter,
                       key::kEnter, key::Code('y')});
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code) << headless::Dump();
  EXPECT_TRUE(std::filesystem::is_symlink("TEST.QSQ"));
  EXPECT_EQ(Queue(sheet::LabelBytes(labels::LabelLines(labels::Qso(3), S()))),
            testdir::ReadBytes("elsewhere/queue"));
  EXPECT_TRUE(labels::HasQslMark(3));
}

TEST_F(SideFiles, TheTemporariesOfInterruptedRewritesGoAtTheStart) {
  for (const char* name :
       {".~TEST.QSQ.A1B2C3", ".~TEST.PDF.X9Y8Z7", ".~OTHER.PDF.A1B2C3", ".~TEST.LOG.A1B2C3"})
    testdir::WriteBytes(name, "half");
  StandardStart(3);
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code) << headless::Dump();
  EXPECT_FALSE(std::filesystem::exists(".~TEST.QSQ.A1B2C3"));
  EXPECT_FALSE(std::filesystem::exists(".~TEST.PDF.X9Y8Z7"));
  EXPECT_TRUE(std::filesystem::exists(".~OTHER.PDF.A1B2C3")) << "another log's";
  EXPECT_TRUE(std::filesystem::exists(".~TEST.LOG.A1B2C3")) << "the logger's own";
}

TEST_F(SideFiles, ControlBytesFromFilesNeverReachThePrinterStreamOrMoveTheCursor) {
  WriteUsr("SMITH.USR", "PA0ABC\r\nFT\x1b@817\r\nDI\x0cPOLE\r\nJ\x07n\r\n");
  std::vector<QsoRecord> records = {labels_test::Record(1, "PA1XA"),
                                    labels_test::Record(2, "PA\x1b\x0c\r\n\bX")};
  testdir::WriteBytes("TEST.LOG", labels_test::Bytes(records));
  headless::PressKeys({key::kEnter, key::kEnter, key::kEnter, key::Code('y')});
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code) << headless::Dump();
  const std::string qsl = testdir::ReadBytes("TEST.QSL");
  const std::string setup = std::string(S().PrinterSetup.view()) + "\r\n";
  ASSERT_EQ(setup, qsl.substr(0, setup.size()));
  std::string label = qsl.substr(setup.size());
  EXPECT_NE(std::string::npos, label.find("To radio :      PA     X")) << label;
  EXPECT_NE(std::string::npos, label.find("RIG :  FT @817")) << label;
  for (std::size_t at = label.find("\r\n"); at != std::string::npos; at = label.find("\r\n"))
    label.erase(at, 2);
  for (char c : label) EXPECT_GE(static_cast<unsigned char>(c), 32) << "in\n" << label;
  // On screen each byte is one cell, its glyph; the row and the user box stay in place.
  EXPECT_EQ("PA\x1b\x0c\r\n\bX      ", Field(27, 2, 14)) << headless::Dump();
  EXPECT_EQ("   2", NrOnRow(2));
  EXPECT_EQ("59  ", Field(44, 2, 4));
  EXPECT_EQ("TX   :  FT\x1b@817", headless::Text(31, 22, 15)) << headless::Dump();
  EXPECT_EQ("ANT  :  DI\x0cPOLE", headless::Text(31, 23, 15)) << headless::Dump();
}

}  // namespace
