// The ADIF export: fields, lines and the whole file byte for byte.
#include "logger/outputs/adif.h"

#include <gtest/gtest.h>

#include "tests/logger/outputs/outputs_fixture.h"

namespace {

using outputs_test::CrLf;
using outputs_test::Qso;

class Adif : public outputs_test::Outputs {};

TEST_F(Adif, EachQsoIsThreeLinesWithLengthsAsWritten) {
  struct Row {
    Qso qso;
    const char* lines;
  };
  // Fields left out of a row take the defaults of Qso: 060626, 1200, 20 m, CW, 599, 599. The
  // two-digit year turns between 90 and 91: 311290 becomes 20901231 and 010191 becomes 19910101. A
  // length counts the value after its blanks are removed, so "59 " is written as <rst_sent:2>59,
  // and the blank before the next tag is not counted.
  const Row rows[] = {
      {{"PA0ZZZ", "241196", "1205", "80 ", "CW ", "599", "599"},
       "<call:6>PA0ZZZ <qso_date:8:d>19961124 <time_on:4>1205 <band:3>80m \n"
       "<mode:2>CW <rst_sent:3>599 <rst_rcvd:3>599 <eor>\n\n"},
      {{"PA3XYZ", "060626", "0001", "160", "SSB", "59 ", "57 "},
       "<call:6>PA3XYZ <qso_date:8:d>20260606 <time_on:4>0001 <band:4>160m \n"
       "<mode:3>SSB <rst_sent:2>59 <rst_rcvd:2>57 <eor>\n\n"},
      {{"PA1A", "010100", "2359", "10 "},
       "<call:4>PA1A <qso_date:8:d>20000101 <time_on:4>2359 <band:3>10m \n"
       "<mode:2>CW <rst_sent:3>599 <rst_rcvd:3>599 <eor>\n\n"},
      {{"PA1B", "311290", "1000", "40 "},
       "<call:4>PA1B <qso_date:8:d>20901231 <time_on:4>1000 <band:3>40m \n"
       "<mode:2>CW <rst_sent:3>599 <rst_rcvd:3>599 <eor>\n\n"},
      {{"PA1C", "010191", "1000", "15 "},
       "<call:4>PA1C <qso_date:8:d>19910101 <time_on:4>1000 <band:3>15m \n"
       "<mode:2>CW <rst_sent:3>599 <rst_rcvd:3>599 <eor>\n\n"},
      // Calls are exported whole: 10, 13 and 14 characters.
      {{"PA0ZZZ/QRP"},
       "<call:10>PA0ZZZ/QRP <qso_date:8:d>20260606 <time_on:4>1200 <band:3>20m \n"
       "<mode:2>CW <rst_sent:3>599 <rst_rcvd:3>599 <eor>\n\n"},
      {{"DL/PA0ZZZ/QRP"},
       "<call:13>DL/PA0ZZZ/QRP <qso_date:8:d>20260606 <time_on:4>1200 <band:3>20m \n"
       "<mode:2>CW <rst_sent:3>599 <rst_rcvd:3>599 <eor>\n\n"},
      {{"OH2/PA0ZZZ/QRP"},
       "<call:14>OH2/PA0ZZZ/QRP <qso_date:8:d>20260606 <time_on:4>1200 <band:3>20m \n"
       "<mode:2>CW <rst_sent:3>599 <rst_rcvd:3>599 <eor>\n\n"},
      // A blank inside a field (a hand-edited record) is removed and not counted.
      {{"PA0 ZZ", "060626", "1200", "20 ", "CW ", "5 9", "599"},
       "<call:5>PA0ZZ <qso_date:8:d>20260606 <time_on:4>1200 <band:3>20m \n"
       "<mode:2>CW <rst_sent:2>59 <rst_rcvd:3>599 <eor>\n\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.qso.call);
    // Each row goes into the next slot and the log is not emptied in between; the ADIF text
    // carries no QSO number, so earlier rows do not show in it.
    const QsoRecord& r = Log(row.qso);
    EXPECT_EQ(CrLf(row.lines), AdifQso(r));
  }
}

TEST_F(Adif, WholeFileHasTheHeaderAndEveryQsoDuplicatesIncluded) {
  // The byte E1 goes out unchanged, as one code page 437 character; the Cabrillo export writes the
  // same sign in UTF-8.
  EXPECT_EQ("Export from MORLIK ver 1.0\xE1 *** PA0ABC *** 060626 <eoh>\r\n", AdifText("PA0ABC", "060626"))
      << "an empty log gives the header line only";

  Log({"PA0ZZZ", "241196", "1205", "80 "});
  Log({"PA0ZZZ", "241196", "1206", "80 ", "CW ", "599", "599", "NH", 0});  // a duplicate
  ASSERT_TRUE(ExportAdif());
  // The header has 060626 although both QSOs are of 241196, so its date is not taken from the log.
  // The duplicate is exported like any other QSO, its 0 points leaving no trace in the text.
  EXPECT_EQ(CrLf("Export from MORLIK ver 1.0\xE1 *** PA0ABC *** 060626 <eoh>\n"
                 "<call:6>PA0ZZZ <qso_date:8:d>19961124 <time_on:4>1205 <band:3>80m \n"
                 "<mode:2>CW <rst_sent:3>599 <rst_rcvd:3>599 <eor>\n\n"
                 "<call:6>PA0ZZZ <qso_date:8:d>19961124 <time_on:4>1206 <band:3>80m \n"
                 "<mode:2>CW <rst_sent:3>599 <rst_rcvd:3>599 <eor>\n\n"),
            testdir::ReadBytes("TEST.ADI"));
  EXPECT_EQ(" CONVERSION READY -> TEST.ADI ! ", Note(32));
  // The high digit 5 is the background and the low digit F the text colour.
  EXPECT_EQ(0x5F, headless::Attr(15, 19)) << "white on magenta";
  // The two QSOs took slots 1 and 2, so the next free one must still be 3.
  EXPECT_EQ(3u, NextQso()) << "the log is not changed";
}

}  // namespace
