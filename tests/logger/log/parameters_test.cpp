// Tests of the contest parameter file: read, written, and its odd values.
#include "logger/log/parameters.h"

#include <gtest/gtest.h>

#include <string>

#include "logger/app/startup.h"
#include "logger/keyer/keyer.h"
#include "logger/log/contest.h"
#include "platform/headless.h"
#include "platform/ports.h"
#include "tests/logger/tempdir.h"

namespace {

// The 22 lines of a parameter file, with line 7 and line 22 to choose.
std::string ParFile(std::string_view port, std::string_view line22) {
  std::string text = "PA3XYZ\r\nCW\r\nJAN\r\nHOME 1\r\nFIELD 2\r\nSOSB\r\n" + std::string(port) + "\r\n";
  for (int n = 1; n <= 12; ++n) text += "MEM" + std::to_string(n) + "\r\n";
  return text + "0\r\n0\r\n" + std::string(line22) + "\r\n";
}

// The contest name decides the file name: with TEST the parameters are read from and written to
// TEST.PAR in the temporary directory.
class Parameters : public testdir::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    ResetModules();
    SetContestName("TEST");
  }
};

TEST_F(Parameters, LineTwentyTwoSwitchesTheDatabaseOffOnlyForFalse) {
  struct Row {
    std::string_view line;
    bool on;
  };
  // Case does not matter, and whatever is not FALSE leaves the database on, an empty line
  // included. Reading six characters, one more than FALSE has, is what keeps FALSEHOOD from
  // passing as FALSE.
  const Row rows[] = {
      {"TRUE", true}, {"true", true}, {"FALSE", false},   {"false", false}, {"False", false},
      {"", true},     {"NO", true},   {"FALSEHOOD", true}};  // read as "FALSEH", its first 6 characters
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.line));
    testdir::WriteBytes("TEST.PAR", ParFile("1020", r.line));
    ReadParameters();
    EXPECT_EQ(r.on, Params().DbaseOn);
  }
}

TEST_F(Parameters, ReadsEveryLineAndCutsLongTexts) {
  std::string text = ParFile("764", "FALSE");
  // The 40 letters replace the six of PA3XYZ. The call keeps 35 of them and the other five are
  // dropped with their line; otherwise they would be read as the mode text and every later line
  // would shift.
  text.replace(0, 6, std::string(40, 'A'));
  testdir::WriteBytes("TEST.PAR", text);
  ReadParameters();
  EXPECT_EQ(std::string(35, 'A'), Params().StationCall.view());
  EXPECT_EQ("CW", Params().ContestModeText.view());
  EXPECT_EQ("FIELD 2", Params().PortableAddress.view());
  EXPECT_EQ("SOSB", Params().ContestClass.view());
  EXPECT_EQ(764, Params().KeyPort);
  EXPECT_EQ("MEM1", CwMemory(1).view());
  EXPECT_EQ("MEM12", CwMemory(12).view());
  EXPECT_EQ("COM2", DerivePortName().view());
}

TEST_F(Parameters, AStoredPortThatIsNotPresentKeysLptOneAndIsWrittenBackUnchanged) {
  struct Row {
    std::string_view stored;
    std::uint16_t key_port;
    std::string_view name;
    std::string_view written;  // line 7 at quit
    std::string_view note;
  };
  // The port in use and the port kept for the file are separate: 1004 keys on 890 during the
  // session but goes back to the file as 1004. A missing port without a name, such as 744, appears
  // in the note by its number.
  const Row rows[] = {{"1020", 1020, "COM1", "1020", ""},
                      {"890", 890, "LPT1", "890", ""},
                      {"1004", 890, "LPT1", "1004", "COM3 missing: kept for next start"},
                      {"748", 890, "LPT1", "748", "COM4 missing: kept for next start"},
                      {"634", 890, "LPT1", "634", "LPT2 missing: kept for next start"},
                      {"744", 890, "LPT1", "744", "744 missing: kept for next start"},
                      {"-1", 890, "LPT1", "890", ""},  // no port at all: nothing to keep
                      {"99999", 890, "LPT1", "890", ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.stored));
    testdir::WriteBytes("TEST.PAR", ParFile(r.stored, "FALSE"));
    ReadParameters();
    EXPECT_EQ(r.key_port, Params().KeyPort);
    EXPECT_EQ(r.name, DerivePortName().view());
    EXPECT_EQ(r.note, AbsentKeyPortNote());
    WriteParameters();
    EXPECT_NE(std::string::npos,
              testdir::ReadBytes("TEST.PAR").find("SOSB\r\n" + std::string(r.written) + "\r\n"));
  }
}

TEST_F(Parameters, AStoredParallelPortWithOnlyAPrinterBehindItIsNoted) {
  // This setup gives LPT1 a printer but nothing to key. The stored 890 is then reported as absent
  // although it equals the fallback port, so comparing the stored port with the one in use would
  // not find this case.
  ports::ConfigureFromText("COM1=sim\nPRN1=file:LABELS.PRN\n", "nodev");
  testdir::WriteBytes("TEST.PAR", ParFile("890", "FALSE"));
  ReadParameters();
  EXPECT_EQ(890, AbsentKeyPort());
  EXPECT_EQ("LPT1 keys nothing: kept for next start", AbsentKeyPortNote());
  WriteParameters();
  EXPECT_NE(std::string::npos, testdir::ReadBytes("TEST.PAR").find("SOSB\r\n890\r\n"));
}

TEST_F(Parameters, OnlyTheOperatorsChoiceReplacesAMissingStoredPort) {
  testdir::WriteBytes("TEST.PAR", ParFile("1004", "FALSE"));
  ReadParameters();
  ASSERT_EQ(1004, AbsentKeyPort());
  // Choosing a port clears the remembered one; 0 means that none is kept. Without that, the write
  // below would put 1004 back over the operator's choice.
  SetKeyPort(1020);  // what the word COM1 does
  EXPECT_EQ(0, AbsentKeyPort());
  WriteParameters();
  EXPECT_NE(std::string::npos, testdir::ReadBytes("TEST.PAR").find("SOSB\r\n1020\r\n"));
}

TEST_F(Parameters, ParallelPortNameSetsBitsZeroAndThreeSoTheKeyLineIsUp) {
  SelectNoPortFamily();
  Params().KeyPort = 890;
  // The port starts from a known 0, and the record is cleared afterwards so that this write is not
  // counted among the changes below.
  PortOut(890, 0x00);
  ports::ClearRecorded();
  // Asking for the name also acts: it selects the parallel family and writes to the port.
  EXPECT_EQ("LPT1", DerivePortName().view());
  const auto changes = ports::Recorded(890);
  // The bits are raised one at a time, each on top of what the port already holds: 0x00 becomes
  // 0x01, then 0x01 with 0x08 becomes 0x09.
  ASSERT_EQ(2u, changes.size());
  EXPECT_EQ(0x01, changes[0].value);
  EXPECT_EQ(0x09, changes[1].value);
  EXPECT_EQ(KeyFamily::kParallel, SelectedFamily());
  SelectNoPortFamily();
}

TEST_F(Parameters, WriteThenReadGivesTheSameParameters) {
  Params().StationCall = "PA0ABC";
  Params().KeyPort = 890;
  Params().ContestTime = 5000;
  Params().CwAccel = 3;
  Params().DbaseOn = true;
  CwMemory(5) = "5NN NH";
  WriteParameters();
  const std::string bytes = testdir::ReadBytes("TEST.PAR");
  EXPECT_NE(std::string::npos, bytes.find("\r\n890\r\n"));
  EXPECT_EQ("\r\n5000\r\n0\r\nTRUE\r\n", bytes.substr(bytes.size() - 17));
  // Memory is emptied first, so the values checked below can only come from the file.
  ResetParameters();
  ReadParameters();
  EXPECT_EQ("PA0ABC", Params().StationCall.view());
  EXPECT_EQ("5NN NH", CwMemory(5).view());
  EXPECT_EQ(5000, Params().ContestTime);
  EXPECT_TRUE(Params().DbaseOn);
}

TEST_F(Parameters, ADamagedFileIsTheRunTimeErrorReport) {
  struct Row {
    std::string text;
    int error;
    const char* why;
  };
  std::string no_number = ParFile("COM1", "TRUE");
  std::string cut = ParFile("1020", "TRUE");
  cut.resize(cut.rfind("TRUE"));  // 21 lines
  const Row rows[] = {
      {no_number, 106, "line 7 is no number"},
      {ParFile("1020", "TRUE").substr(0, 40), 100, "cut after line 6: no port number"},
      {cut, 100, "line 22 missing"},
      {"", 100, "empty file"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    testdir::WriteBytes("TEST.PAR", r.text);
    const platform::ProgramEnded ended = headless::Run([] { ReadParameters(); });
    EXPECT_EQ(r.error, ended.code) << ended.message;
    EXPECT_NE(std::string::npos, ended.message.find("TEST.PAR"));
  }
}

TEST_F(Parameters, DefaultMemoriesAreBuiltFromTheStationCallAndCut) {
  // The long call forces the cut in memory 1: 9 characters of lead, 14 of call and 2 spaces make
  // 25, which leaves 10 of the 35 for the second call.
  Params().StationCall = "PA3ABCDEFGHIJK";  // 14 characters
  // A memory that already has text is left alone by the defaults.
  CwMemory(2) = "KEEP";
  SetDefaultCwMemories();
  EXPECT_EQ("CQ TEST  PA3ABCDEFGHIJK  PA3ABCDEFG", CwMemory(1).view());
  EXPECT_EQ("KEEP", CwMemory(2).view());
  EXPECT_EQ("TU  PA3ABCDEFGHIJK", CwMemory(3).view());
  EXPECT_EQ("QRZ ? PA3ABCDEFGHIJK", CwMemory(6).view());
  EXPECT_EQ("%1 %2 %3", CwMemory(10).view());
  EXPECT_TRUE(CwMemory(12).empty());
}

}  // namespace
