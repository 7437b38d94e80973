/*
 * Checks how QSOs of other stations travel as text lines, are merged into one store and survive in
 * a side file. EncodeQso turns a QSO into a line and DecodeQso accepts only a well-formed one,
 * giving a reason otherwise. Merge keeps one entry per station letter and QSO number, the one with
 * the highest version, and LoadFile and SaveFile carry the store through the same line format. The
 * store is shared state behind free functions, so its tests reset it before and after, and set the
 * own letter before they merge.
 */
#include "logger/log/stationlog.h"

#include <gtest/gtest.h>

#include <string>

#include "logger/app/startup.h"
#include "tests/logger/tempdir.h"

namespace {

using station::Merged;
using station::StationQso;

// The record's own Nr is fixed at 7 whatever number is passed, so a byte comparison after a round
// trip needs nr 7.
StationQso Qso(char letter, std::uint16_t nr, std::uint64_t version, std::string_view call = "PA0ABC") {
  StationQso q;
  q.station = letter;
  q.nr = nr;
  q.version = version;
  q.record.Nr = "   7";
  q.record.Date = "020127";
  q.record.Utc = "1234";
  q.record.Band = "80 ";
  q.record.Call = call;
  q.record.Rs = "599";
  q.record.Rr = "579";
  q.record.Prov = "NH";
  q.record.Mode = "CW ";
  q.record.Mult = "NH";
  q.record.Points = 1;
  return q;
}

TEST(StationPayload, ALineReadsBackAsTheSameQso) {
  // This version needs more than 32 bits, so a narrower type anywhere on the way would change it.
  const StationQso q = Qso('B', 7, 1735790000123456);
  const std::string line = station::EncodeQso(q);
  // Padding blanks, as in the band and the mode, belong to the fields and must survive.
  EXPECT_EQ("1|B|7|1735790000123456|020127|1234|80 |PA0ABC|599|579|NH|CW |NH|1", line);
  std::string why;
  const auto back = station::DecodeQso(line, &why);
  ASSERT_TRUE(back.has_value()) << why;
  EXPECT_EQ('B', back->station);
  EXPECT_EQ(7, back->nr);
  EXPECT_EQ(q.version, back->version);
  // Comparing the stored bytes covers all record fields at once. The line has no separate field
  // for Nr, so it has to come back from the QSO number.
  EXPECT_EQ(RecordToBytes(q.record), RecordToBytes(back->record));
}

TEST(StationPayload, AnythingElseIsRefusedWithAReason) {
  const char* const kGood = "1|B|7|99|020127|1234|80 |PA0ABC|599|579|NH|CW |NH|1";
  std::string good_why;
  // The good line is proven first; most rows below differ from it in one place, so a refusal is
  // due to that change.
  ASSERT_TRUE(station::DecodeQso(kGood, &good_why).has_value()) << good_why;
  struct Row {
    std::string payload;
    const char* why;
  };
  // The limits follow the log's own record: the call of 15 characters is one over its 14, the date
  // has 7 for 6. The version of twenty nines exceeds what 64 bits hold, and bytes above ASCII are
  // refused with the same reason as control characters.
  const Row rows[] = {
      {"", "wrong number of fields"},
      {"garbage", "wrong number of fields"},
      {std::string(kGood) + "|1", "too many fields"},
      {"2|B|7|99|020127|1234|80 |PA0ABC|599|579|NH|CW |NH|1", "unknown format"},
      {"1|b|7|99|020127|1234|80 |PA0ABC|599|579|NH|CW |NH|1", "no station letter"},
      {"1|BC|7|99|020127|1234|80 |PA0ABC|599|579|NH|CW |NH|1", "no station letter"},
      {"1|B|0|99|020127|1234|80 |PA0ABC|599|579|NH|CW |NH|1", "QSO number outside"},
      {"1|B|3000|99|020127|1234|80 |PA0ABC|599|579|NH|CW |NH|1", "QSO number outside"},
      {"1|B|-7|99|020127|1234|80 |PA0ABC|599|579|NH|CW |NH|1", "QSO number outside"},
      {"1|B|7|0|020127|1234|80 |PA0ABC|599|579|NH|CW |NH|1", "no version"},
      {"1|B|7|99999999999999999999|020127|1234|80 |PA0ABC|599|579|NH|CW |NH|1", "no version"},
      {"1|B|7|99|020127|1234|80 |PA0\x1b[2JABC|599|579|NH|CW |NH|1", "control character"},
      {"1|B|7|99|020127|1234|80 |PA0\xc3\xa9|599|579|NH|CW |NH|1", "control character"},
      {std::string("1|B|7|99|020127|1234|80 |PA0\0BC|599|579|NH|CW |NH|1", 52), "control character"},
      {"1|B|7|99|020127|1234|80 |PA0ABCDEFGHIJKL|599|579|NH|CW |NH|1", "too long"},
      {"1|B|7|99|0201271|1234|80 |PA0ABC|599|579|NH|CW |NH|1", "too long"},
      {"1|B|7|99|020127|1234|80 |PA0ABC|599|579|NH|CW |NH|2", "points"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.payload);
    std::string why;
    EXPECT_FALSE(station::DecodeQso(r.payload, &why).has_value());
    EXPECT_NE(std::string::npos, why.find(r.why)) << why;
  }
}

class StationStore : public testdir::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    ResetModules();
    station::SetOwnStation('A');
  }
  void TearDown() override {
    ResetModules();
    InTempDir::TearDown();
  }
};

TEST_F(StationStore, TheHighestVersionWinsAndARepeatCountsOnce) {
  std::string why;
  // Letter and number together are the key. B 7 goes from version 10 to 20, and when 10 arrives
  // again it is reported as older and changes nothing, so lines may come late or twice.
  EXPECT_EQ(Merged::kNew, station::Merge(Qso('B', 7, 10, "PA0OLD"), &why));
  EXPECT_EQ(Merged::kSame, station::Merge(Qso('B', 7, 10, "PA0OLD"), &why));
  EXPECT_EQ(Merged::kNewer, station::Merge(Qso('B', 7, 20, "PA0NEW"), &why));
  EXPECT_EQ(Merged::kOlder, station::Merge(Qso('B', 7, 10, "PA0OLD"), &why));  // a late old edit
  EXPECT_EQ(Merged::kNew, station::Merge(Qso('C', 7, 5), &why));               // same number, other station
  EXPECT_EQ(2u, station::Count());
  EXPECT_EQ(1u, station::CountOf('B'));
  EXPECT_EQ("BC", station::Letters());
  ASSERT_EQ(2u, station::All().size());
  EXPECT_EQ("PA0NEW", station::All()[0]->record.Call.view());
}

TEST_F(StationStore, TheOwnLetterAndANinthStationAreRefused) {
  std::string why;
  EXPECT_EQ(Merged::kRefused, station::Merge(Qso('A', 1, 1), &why));
  EXPECT_NE(std::string::npos, why.find("own letter")) << why;
  // The own letter A counts as a station: with B to H there are eight, which makes J the ninth.
  for (char c : std::string("BCDEFGH")) ASSERT_EQ(Merged::kNew, station::Merge(Qso(c, 1, 1), &why)) << c;
  // Cleared so that the reason of the first refusal cannot stand in for the second.
  why.clear();
  EXPECT_EQ(Merged::kRefused, station::Merge(Qso('J', 1, 1), &why));
  EXPECT_NE(std::string::npos, why.find("ninth")) << why;
  EXPECT_EQ(7u, station::Count());
}

TEST_F(StationStore, TheSideFileKeepsTheNewestOfEachQsoAndSkipsBadLines) {
  // As appends leave it: an old and a new version, a line of garbage.
  testdir::WriteBytes("VARN.NET", station::EncodeQso(Qso('B', 7, 10, "PA0OLD")) + "\r\n" +
                                      station::EncodeQso(Qso('B', 7, 20, "PA0NEW")) + "\r\n" + "1|B|zz\r\n" +
                                      station::EncodeQso(Qso('C', 2, 3)) + "\n");
  const std::vector<std::string> notes = station::LoadFile("VARN.NET");
  ASSERT_EQ(1u, notes.size());
  EXPECT_NE(std::string::npos, notes[0].find("line 3")) << notes[0];
  EXPECT_EQ(2u, station::Count());
  // Filling the store from its own file does not count as a change to be saved.
  EXPECT_FALSE(station::Changed());
  // No value means no error. The save still rewrites the file: four lines become two, without the
  // old version and the garbage, and the bare line feed becomes a full line end.
  EXPECT_EQ(std::nullopt, station::SaveFile("VARN.NET"));
  EXPECT_EQ(
      station::EncodeQso(Qso('B', 7, 20, "PA0NEW")) + "\r\n" + station::EncodeQso(Qso('C', 2, 3)) + "\r\n",
      testdir::ReadBytes("VARN.NET"));
  station::Reset();
  station::SetOwnStation('A');
  // The rewritten file loads without a note, so the bad line is reported once and not at every
  // start.
  EXPECT_TRUE(station::LoadFile("VARN.NET").empty());
  EXPECT_EQ(2u, station::Count());
}

TEST(StationOrder, TheTimeKeyOrdersByDateThenTime) {
  QsoRecord a{}, b{};
  a.Date = "311226";  // 31 December 2026
  a.Utc = "2359";
  b.Date = "010127";  // 1 January 2027
  b.Utc = "0000";
  // Compared as stored, 311226 would sort after 010127 because the day comes first; the key has to
  // put the year in front.
  EXPECT_LT(station::TimeKey(a), station::TimeKey(b));
  b.Utc = "12";  // no time
  // An unusable time gives an empty key instead of one built from half a time.
  EXPECT_EQ("", station::TimeKey(b));
}

}  // namespace
