// Tests of the parser of rigctld's answers.
#include "logger/rig/rigreply.h"

#include <gtest/gtest.h>

namespace {

TEST(RigReply, FrequencyLines) {
  struct Row {
    const char* line;
    std::uint64_t hz;  // 0: not a frequency
  };
  // A point needs digits on both sides, so "7020000." and ".5" give no value, and a fraction is
  // left out of the result: 1838150.5 reads as 1838150. A sign, an exponent or a trailing blank
  // refuses the whole line.
  const Row rows[] = {
      {"14025000", 14'025'000},
      {"7020000.000000", 7'020'000},
      {"1838150.5", 1'838'150},
      {"0", 0},
      {"", 0},
      {"RPRT -1", 0},
      {"14025000 ", 0},
      {"-7020000", 0},
      {"7020000.", 0},
      {".5", 0},
      {"14.025.000", 0},
      {"1e7", 0},
      {"99999999999999", 0},
      {"hello", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    const std::optional<std::uint64_t> hz = rig::ParseFrequency(r.line);
    // Zero hertz itself counts as no frequency, so the row "0" expects an empty optional rather
    // than a value of 0.
    if (r.hz == 0) {
      EXPECT_FALSE(hz.has_value());
    } else {
      ASSERT_TRUE(hz.has_value());
      EXPECT_EQ(r.hz, *hz);
    }
  }
}

TEST(RigReply, ModeNamesAndWhatTheyMeanForTheContest) {
  struct Row {
    const char* line;
    bool valid;
    int mode;  // ModeCodes index
  };
  // In a row with valid false the mode is a filler that is not compared. Upper case matters: "CW"
  // is a name, "cw" is not.
  const Row rows[] = {
      {"CW", true, 2},
      {"CWR", true, 2},
      {"USB", true, 1},
      {"LSB", true, 1},
      {"AM", true, 1},
      {"FM", true, 1},
      {"RTTY", true, 0},
      {"PKTUSB", true, 0},
      {"cw", false, 0},
      {"", false, 0},
      {"RPRT -11", false, 0},
      {"C W", false, 0},
      {"ABCDEFGHIJKLM", false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    const std::optional<std::string> name = rig::ParseModeName(r.line);
    EXPECT_EQ(r.valid, name.has_value());
    if (name) {
      EXPECT_EQ(r.mode, rig::ModeOfRigMode(*name));
    }
  }
}

TEST(RigReply, EveryBandEdgeBelongsToItsBand) {
  for (const rig::BandEdges& e : rig::kBandEdges) {
    SCOPED_TRACE(std::string(BandCode(e.band)));
    EXPECT_EQ(e.band, rig::BandOfFrequency(e.low_hz));
    EXPECT_EQ(e.band, rig::BandOfFrequency(e.high_hz));
    // One hertz outside either edge must give 0, no band, so both edges are inclusive and no two
    // bands may touch.
    EXPECT_EQ(0, rig::BandOfFrequency(e.low_hz - 1));
    EXPECT_EQ(0, rig::BandOfFrequency(e.high_hz + 1));
  }
}

}  // namespace
