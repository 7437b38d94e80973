// Tests of the tallies: QSOs, points and multipliers per band.
#include "logger/rules/scoring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logger/rules/validation.h"
#include "platform/console.h"
#include "tests/logger/rules/rules_fixture.h"

namespace {

using namespace rules_test;

using Scoring = RulesTest;

// The provinces worked on a band in slot order, with empty slots skipped. The slots fill in the
// order the provinces were first counted, so the tests compare the order as well as the contents.
std::vector<std::string> Worked(int band) {
  std::vector<std::string> codes;
  for (int i = 1; i <= kProvinceSlots; ++i)
    if (!WorkedMults(band, i).empty()) codes.push_back(WorkedMults(band, i).str());
  return codes;
}

// Log window column 56 of entry row r on the screen.
constexpr int kMultCol = kLogWindowLeft + logcol::kMult - 1;
// Window rows count from 1, so row 1 lies on kLogWindowTop itself.
constexpr int MultRow(int r) { return kLogWindowTop + r - 1; }

TEST_F(Scoring, NewMultipliersPerBandAndDuplicates) {
  struct Step {
    Qso qso;
    std::string_view mult;         // the mark the QSO gets
    int mult_count, qsos, points;  // its band's tallies afterwards
    const char* why;
  };
  // The steps build on each other in one log, so their order matters. The tallies are those of the
  // step's own band: after two QSOs on 20 m, the first on 40 m starts again at 1, 1, 1.
  const Step steps[] = {
      {{"PA1AA", k20, kSsb, "GR"}, "GR", 1, 1, 1, "first GR on 20 m"},
      {{"PA2BB", k20, kSsb, "GR"}, "", 1, 2, 2, "second GR on 20 m"},
      {{"PA1AA", k40, kSsb, "GR"}, "GR", 1, 1, 1, "GR on 40 m after 20 m"},
      {{"PA2BB", k20, kSsb, "GR"}, "", 1, 3, 2, "a duplicate: a QSO, no point"},
      {{"PA2BB/P", k20, kSsb, "FR"}, "FR", 2, 4, 2, "a duplicate with a new province is still new"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.why);
    Log(s.qso);
    // Logging moves NextQso on to the free slot, so the QSO just logged is one before it.
    const QsoRecord& r = Slot(static_cast<std::uint16_t>(NextQso() - 1));
    EXPECT_EQ(s.mult, r.Mult.view());
    EXPECT_EQ(s.mult_count, MultCount(s.qso.band));
    EXPECT_EQ(s.qsos, BandQsos(s.qso.band));
    EXPECT_EQ(s.points, BandPoints(s.qso.band));
  }
  EXPECT_EQ((std::vector<std::string>{"GR", "FR"}), Worked(k20));
}

// QSO 1 goes from GR to FR while QSOs 2 to 4 hold NH and QSO 5 holds GR. The recount runs through
// the log in order, so the slots become FR, NH, GR and the count rises from 2 to 3.
TEST_F(Scoring, ReEditIntoNewProvinceMarksOnlyTheEditedQso) {
  Log({"PA1AA", k20, kSsb, "GR"});
  for (const char* call : {"PA2BB", "PA3CC", "PA4DD"}) Log({call, k20, kCw, "NH"});
  Log({"PA5EE", k20, kSsb, "GR"});
  ASSERT_TRUE(Slot(5).Mult.empty());
  SetCurQso(1);  // the entry line back on QSO 1, in the window's first row
  SetEntryRow(1);
  // Writing the province straight into the slot changes no tally; the band still counts GR for QSO
  // 1 until RecountLog rebuilds it.
  Slot(1).Prov = "FR";
  RecountLog(1);
  EXPECT_EQ((std::vector<std::string>{"FR", "NH", "GR"}), Worked(k20));
  EXPECT_EQ(3, MultCount(k20));
  EXPECT_EQ("FR", Slot(1).Mult.view());
  EXPECT_TRUE(Slot(5).Mult.empty());  // first GR now, but its mark is left as it was
  EXPECT_EQ("FR", headless::Text(kMultCol, MultRow(1), 2));
  EXPECT_EQ(5, BandQsos(k20));
  EXPECT_EQ(0, PopupDepth());  // the "QRX - log check.." box is closed
}

TEST_F(Scoring, ReEditThatIsNoLongerNewBlanksItsMark) {
  Log({"PA1AA", k20, kSsb, "GR"});
  Log({"PA2BB", k20, kSsb, "NH"});
  ASSERT_EQ("NH", headless::Text(kMultCol, MultRow(2), 2)) << "completed as a new multiplier";
  SetCurQso(2);  // the entry line back on QSO 2, in the window's second row
  SetEntryRow(2);
  // QSO 1 already holds GR, so QSO 2 brings nothing new any more: the count falls from 2 to 1, and
  // the NH drawn earlier must go from the screen as well as from the record.
  Slot(2).Prov = "GR";
  RecountLog(2);
  EXPECT_TRUE(Slot(2).Mult.empty());
  EXPECT_EQ("  ", headless::Text(kMultCol, MultRow(2), 2));
  EXPECT_EQ(1, MultCount(k20));
}

TEST_F(Scoring, RecountOfADuplicateTakesItsPoint) {
  Log({"PA1AA", k20, kSsb, "GR"});
  Log({"PA2BB", k20, kSsb, "GR"});
  SetCurQso(2);
  // The two calls differ, so the recount gets the duplicate from this flag of the entry line and
  // not from the log. The point goes, 2 to 1, but the QSO still counts.
  EntryFlags().duplicate = true;
  RecountLog(2);
  EXPECT_EQ(0, Slot(2).Points);
  EXPECT_EQ(1, BandPoints(k20));
  EXPECT_EQ(2, BandQsos(k20));
}

TEST_F(Scoring, LoadingRecordByRecordEqualsARecount) {
  // The third QSO repeats the first on the same band and mode, so the log holds a duplicate with
  // no point and no mark.
  const Qso qsos[] = {{"PA1AA", k20, kSsb, "GR"},
                      {"PA2BB", k40, kCw, "FR"},
                      {"PA1AA", k20, kSsb, "GR"},
                      {"PA3CC", k20, kCw, "FR"},
                      {"PA4DD", k10, kSsb, "LB"}};
  for (const Qso& q : qsos) Log(q);
  std::vector<QsoRecord> file;
  // The records are copied out first, because they are stored back into the same slots below.
  for (std::uint16_t k = 1; k < NextQso(); ++k) file.push_back(Slot(k));
  file[2].Mult = "GR";  // a stale mark in the file
  // QSOs, points and multipliers of all six bands in one list, so that a single comparison covers
  // every band.
  auto tallies = [] {
    std::vector<long> t;
    for (int b = 1; b <= 6; ++b) t.insert(t.end(), {MultCount(b), BandQsos(b), BandPoints(b)});
    return t;
  };
  const std::vector<long> logged = tallies();

  // TallyLoadedRecord adds to what is there, so without this the logged QSOs would count twice.
  ZeroTallies();
  for (std::uint16_t k = 1; k <= file.size(); ++k) {
    StoreRecord(k, file[k - 1]);
    TallyLoadedRecord(k);
  }
  EXPECT_EQ(logged, tallies());
  // Loading works the marks out anew: the GR put in slot 3 is cleared, since slot 1 had it first.
  EXPECT_TRUE(Slot(3).Mult.empty());
  EXPECT_EQ("GR", Slot(1).Mult.view());

  SetCurQso(5);
  RecountLog(5);
  EXPECT_EQ(logged, tallies());
}

// An unknown band, an unknown mode on a known band, and an empty band: each keeps the record out
// of every tally. LoadRaw sets the mark to GR, so the empty marks below show that tallying cleared
// it.
TEST_F(Scoring, RecordsOutsideTheTablesTouchNoTally) {
  LoadRaw("30 ", "SSB", "GR");
  LoadRaw("20 ", "RTY", "GR");
  LoadRaw("", "CW ", "GR");
  for (int b = 1; b <= 6; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(0, MultCount(b));
    EXPECT_EQ(0, BandQsos(b));
    EXPECT_EQ(0, BandPoints(b));
  }
  for (std::uint16_t k = 1; k <= 3; ++k) EXPECT_TRUE(Slot(k).Mult.empty()) << k;
  SetCurQso(1);
  RecountLog(1);
  EXPECT_EQ(0, TotalPoints() + TotalMults());
  // Bands run from 1 to 6; adding to an index outside that range does nothing, and reading one
  // gives 0.
  AddBandPoints(0, 5);
  AddBandPoints(7, 5);
  AddBandQso(0);
  EXPECT_EQ(0, TotalPoints());
  EXPECT_EQ(0, BandQsos(0) + BandPoints(7) + MultCount(-1));
}

// Twelve codes fill the band's slots, so XX finds no room and loses its mark. Both it and the
// record without a province still count as QSOs: 12 + 2 = 14.
TEST_F(Scoring, ABandTakesNoThirteenthProvince) {
  const char* codes[] = {"GR", "FR", "DR", "OV", "GD", "UT", "FL", "NH", "ZH", "NB", "ZL", "LB"};
  for (const char* c : codes) LoadRaw("20 ", "SSB", c);
  LoadRaw("20 ", "SSB", "XX");  // only a foreign file holds this
  LoadRaw("20 ", "SSB", "");
  EXPECT_EQ(12, MultCount(k20));
  EXPECT_EQ("LB", WorkedMults(k20, 12).view());
  EXPECT_TRUE(Slot(13).Mult.empty());
  EXPECT_EQ(14, BandQsos(k20));
}

TEST_F(Scoring, EmptyProvinceIsNeverNewWhileTheBandHasRoom) {
  LoadRaw("20 ", "SSB", "");
  EXPECT_EQ(0, MultCount(k20));
  EXPECT_EQ(1, BandQsos(k20));
}

// GR is worked on 40 and 20, so the line leaves those two out and closes up. It is then shorter
// than the header beneath it, which the six blanks at the end cover.
TEST_F(Scoring, ShowNeededListsTheBandsStillToWork) {
  Log({"PA1AA", k40, kSsb, "GR"});
  Log({"PA2BB", k20, kSsb, "GR"});
  CheckDupe("PA3CC", "20 ", "SSB");  // draws the dupe window's header under the text
  SelectLogWindow();
  // A cursor position of its own, to show that ShowNeeded puts back both the cursor and the
  // current window.
  PlaceCursor(43, 1);
  ShowNeeded("GR");
  EXPECT_EQ(" \"GR\" needed -> 160 80  15  10  " + std::string(6, ' '), headless::Text(13, 19, 38))
      << "no letter of the header is left behind";
  EXPECT_EQ(43, CursorX());
  EXPECT_EQ(1, CursorY());
  EXPECT_EQ(kLogWindowLeft, WindowLeft());
  ShowNeeded("FR");
  EXPECT_EQ(" \"FR\" needed -> 160 80  40  20  15  10  ", headless::Text(13, 19, 40));
}

TEST_F(Scoring, MessageBoxIsCentredAndFramed) {
  // The box is centred on column 32: the 17 letters take columns 24 to 40, and the frame runs from
  // 21 to 43 over rows 20 to 22. The columns just outside, 20 and 44, must hold no corner.
  ShowMessageBox(32, 20, "QRX - log check..", 11);
  EXPECT_EQ(201, headless::Char(21, 20));  // double frame: the top pop-up
  EXPECT_EQ(188, headless::Char(43, 22));
  EXPECT_NE(201, headless::Char(20, 20));
  EXPECT_NE(187, headless::Char(44, 20));
  EXPECT_EQ("QRX - log check..", headless::Text(24, 21, 17));
  EXPECT_EQ(11, headless::Attr(24, 21));
  ClosePopup();
  EXPECT_EQ(' ', headless::Char(24, 21));
}

}  // namespace
