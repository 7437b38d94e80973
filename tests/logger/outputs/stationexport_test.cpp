/*
 * Checks the outputs that merge the QSOs of several computers into one log: Cabrillo, ADIF, the
 * printed log and the result file. This computer is B and enters its QSOs through Log, while Other
 * merges those of the remaining letters straight into the station log. Where scores or multipliers
 * matter, RecountStation has to follow the last QSO and come before the output is made. The tests
 * log out of time order on purpose and expect the merged text sorted by time. They also compare
 * this computer's own files, which must keep to its own QSOs.
 */
#include "logger/outputs/stationexport.h"

#include <gtest/gtest.h>

#include <string>

#include "logger/log/note.h"
#include "logger/log/stationlog.h"
#include "logger/outputs/contestlog.h"
#include "logger/outputs/resultfile.h"
#include "tests/logger/outputs/outputs_fixture.h"
#include "toolkit/window.h"

namespace {

using outputs_test::Outputs;

class StationExport : public Outputs {
 protected:
  void SetUp() override {
    Outputs::SetUp();
    // These replace the class and operator that the base fixture has just set, so they must come
    // after it.
    Params().ContestClass = "MOMB";
    Params().OperatorText = "PA3BBB";
    station::SetOwnStation('B');
  }
  // Merges one QSO as if it came from the computer with this letter, on 40 m CW with UT. Merge
  // must call it new, so a letter and number should not be used twice in a test. A failed ASSERT
  // leaves this function but not the test that called it.
  static void Other(char letter, std::uint16_t nr, std::string_view utc, std::string_view call) {
    station::StationQso q;
    q.station = letter;
    q.nr = nr;
    q.version = 1;
    q.record.Date = "060626";
    q.record.Utc = utc;
    q.record.Band = "40 ";
    q.record.Call = call;
    q.record.Rs = "599";
    q.record.Rr = "579";
    q.record.Prov = "UT";
    q.record.Mode = "CW ";
    q.record.Points = 1;
    std::string why;
    ASSERT_EQ(station::Merged::kNew, station::Merge(q, &why)) << why;
  }
};

TEST_F(StationExport, CabrilloMergesEveryComputerInTimeOrderWithItsTransmitter) {
  // The own QSO of 1205 is logged before those of 1200 and 1210, so the order a, b, c below comes
  // from sorting. Each keeps its computer's number (007, 001, 001), and the last column is the
  // transmitter: A, B and C give 0, 1 and 2.
  Log({"PA1OWN", "060626", "1205"});
  Other('A', 7, "1200", "PA2AAA");
  Other('C', 1, "1210", "PA4CCC");
  station::NoteOperator('A', "PA3 AAA");
  RecountStation();
  const std::string text = StationCabrilloText();
  EXPECT_NE(std::string::npos,
            text.find("CATEGORY-OPERATOR: MULTI-OP\r\nCATEGORY-TRANSMITTER: UNLIMITED\r\n"))
      << text;
  // The blank in "PA3 AAA" is dropped, since blanks separate the operators in this list.
  EXPECT_NE(std::string::npos, text.find("OPERATORS: PA3AAA PA3BBB\r\n")) << text;
  EXPECT_NE(std::string::npos, text.find("CLAIMED-SCORE: " + std::to_string(Score()) + "\r\n")) << text;
  const std::size_t a =
      text.find("QSO:  7000 CW 2026-06-06 1200 PA0ABC        599 007    PA2AAA        579 UT 0\r\n");
  const std::size_t b =
      text.find("QSO: 14000 CW 2026-06-06 1205 PA0ABC        599 001    PA1OWN        599 NH 1\r\n");
  const std::size_t c =
      text.find("QSO:  7000 CW 2026-06-06 1210 PA0ABC        599 001    PA4CCC        579 UT 2\r\n");
  ASSERT_NE(std::string::npos, a) << text;
  ASSERT_NE(std::string::npos, b) << text;
  ASSERT_NE(std::string::npos, c) << text;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_TRUE(text.ends_with("END-OF-LOG:\r\n"));
}

// A own QSO between two of the others', as the merged outputs order them.
class StationSheets : public StationExport {
 protected:
  void SetUp() override {
    StationExport::SetUp();
    // Log returns the stored record, so its Nr can be set afterwards; the printed station log
    // shows it as 0001.
    Log({"PA1OWN", "060626", "1205"}).Nr = "0001";
    Other('A', 7, "1200", "PA2AAA");
    Other('C', 1, "1210", "PA4CCC/QRP");
    station::NoteOperator('A', "PA3 AAA");
    RecountStation();
    PrintLogSettings().LinesPerPage = 30;
  }
};

TEST_F(StationSheets, PrintedLogHasEveryComputerInTimeOrderWithItsLetterAndTheOwnLogStaysAsItWas) {
  // The own log is taken before and after the station's, so the two texts differ if making the
  // merged one changes the own log.
  std::string own_before;
  WriteContestLog(own_before);
  std::string file;
  WriteContestLog(file, StationPrintedLog());
  // The score is left open here and compared with Score() further down. The last part runs from
  // the page number to the closing dashes, so no other line can stand between the three QSOs.
  const char* const in_order[] = {
      "       OPERATOR         :  PA3AAA PA3BBB\r\n",
      "                           PAGE : 2 of 3\r\n",
      "       NR OF QSO        :  3\r\n",
      "       CLAIMED SCORE    :  ",
      "                           PAGE : 3 of 3\r\n\r\n\r\n"
      "   Nr S    DATE     UTC MODE  CALL          BAND RS  RR PR P MUL\r\n"
      " ----------------------------------------------------------------\r\n"
      " 0007 A  06-06-26  1200  CW   PA2AAA         40  599 579 UT 1 \r\n"
      " 0001 B  06-06-26  1205  CW   PA1OWN         20  599 599 NH 1 NH\r\n"
      " 0001 C  06-06-26  1210  CW   PA4CCC/QRP     40  599 579 UT 1 \r\n"
      " ----------------------------------------------------------------\r\n",
  };
  std::size_t at = 0;
  for (const char* part : in_order) {
    const std::size_t found = file.find(part, at);
    ASSERT_NE(std::string::npos, found) << "missing or out of order: " << part << "\n" << file;
    // The next search starts one character past this match, which forces the parts to begin in the
    // listed order.
    at = found + 1;
  }
  EXPECT_TRUE(file.ends_with(" ----------------------------------------------------------------\r\n"));
  EXPECT_NE(std::string::npos, file.find("       CLAIMED SCORE    :  " + std::to_string(Score()) + "\r\n"));

  std::string own_after;
  WriteContestLog(own_after);
  EXPECT_EQ(own_before, own_after);
  EXPECT_EQ(std::string::npos, own_after.find("PA2AAA")) << "the own log lists the own QSOs only";
  EXPECT_NE(std::string::npos, own_after.find("       OPERATOR         :  PA3BBB\r\n"));
}

TEST_F(StationSheets, ResultFileKeepsItsLayoutNumberedInTheStationsOrder) {
  const std::string own = ResultText();
  EXPECT_EQ(ResultLine(1, Slot(1)) + "\r\n", own) << "the own result file: the own QSO only";
  // The numbers are places in the merged order, 1 to 3, not the computers' own 7, 1 and 1; the own
  // QSO is 1 in its own file and 2 here.
  EXPECT_EQ(
      "06/06/26 1200    1 40  CW   PA2AAA         579\r\n"
      "06/06/26 1205    2 20  CW   PA1OWN         599\r\n"
      "06/06/26 1210    3 40  CW   PA4CCC/QRP     579\r\n",
      StationResultText());
}

// Above 9999 QSOs (up to eight computers of 2999) every line's number takes
// five places, so the file keeps one width; the own file keeps its four.
TEST_F(StationExport, AResultFileOfMoreThan9999QsosWidensEveryNumberAlike) {
  Log({"PA1OWN", "060626", "1200"});
  // Four computers of 2500 and the own QSO make 10001. The own one is at 1200 and the rest at
  // 1300, so it takes the first line.
  for (char letter : {'A', 'C', 'D', 'E'})
    for (std::uint16_t nr = 1; nr <= 2500; ++nr) Other(letter, nr, "1300", "PA2AAA");
  const std::string text = StationResultText();
  const std::string first = "06/06/26 1200     1 20  CW   PA1OWN         599\r\n";
  EXPECT_EQ(first, text.substr(0, first.size()));
  const std::string last = "06/06/26 1300 10001 40  CW   PA2AAA         579\r\n";
  // Without this check a shorter text would make the subtraction below wrap round.
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(last, text.substr(text.size() - last.size()));
  EXPECT_EQ(10001 * first.size(), text.size()) << "every line as wide as the first";
  EXPECT_EQ("06/06/26 1200    1 20  CW   PA1OWN         599\r\n", ResultText());
}

TEST_F(StationExport, FilesAreWrittenBesideTheOwnOnesAndOnlyWithANetwork) {
  Log({"PA1OWN"});
  Other('A', 1, "1100", "PA2AAA");
  ASSERT_TRUE(ExportStationAdif());
  ASSERT_TRUE(ExportStationCabrillo());
  ASSERT_TRUE(WriteStationResultFile());
  EXPECT_EQ(" CONVERSION READY -> TEST-ALL.RES ! ", Note(36));
  // The three entries answer the prompts for TX/RX, antenna and page length.
  headless::Type("IC-7300\rGP VERTICAL\r40\r");
  bool printed = false;
  EXPECT_EQ("returned", headless::Run([&] { printed = PrintStationLog(); }).message);
  ASSERT_TRUE(printed);
  EXPECT_EQ(" CONTEST LOG OK -> TEST-ALL.FIL ! ", Note(34));
  for (const char* name : {"TEST-ALL.ADI", "TEST-ALL.CBR", "TEST-ALL.FIL", "TEST-ALL.RES"}) {
    const std::string text = testdir::ReadBytes(name);
    // PA2AAA was logged last but has the earlier time, 1100 against the default 1200.
    EXPECT_LT(text.find("PA2AAA"), text.find("PA1OWN")) << name;
  }
  EXPECT_NE(std::string::npos, testdir::ReadBytes("TEST-ALL.FIL").find("       TX/RX    : IC-7300\r\n"));
  for (const char* name : {"TEST.ADI", "TEST.CBR", "TEST.FIL", "TEST.RES"})
    EXPECT_FALSE(testdir::ReadBytes(name).size()) << name << " is not written by the station words";

  station::Reset();
  for (bool (*word)() : {ExportStationAdif, ExportStationCabrillo, PrintStationLog, WriteStationResultFile}) {
    // Overwrites the note, so the text left by the word before cannot pass for this one's.
    ShowNote(kNoteRow, "-");
    EXPECT_FALSE(word());
    EXPECT_EQ(" NO STATION NETWORK", Note(19));
  }
  EXPECT_EQ(0, PopupDepth()) << "no dialog without a network";
}

}  // namespace
