// What the rig control daemon (hamlib's rigctld) answers, read without any
// I/O: a frequency in Hz, a mode name, or an error report "RPRT n". Also the
// tables that turn them into the contest's band and mode: the amateur bands
// of the contest with their edges in Hz, and the rig's mode names by contest
// mode. Pure, so the reply reader can be fuzzed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "contest/qsorecord.h"

namespace rig {

// One band of BandCodes and the frequencies that belong to it.
struct BandEdges {
  int band;  // index into BandCodes
  std::uint32_t low_hz;
  std::uint32_t high_hz;
};
constexpr std::array<BandEdges, kBandCount> kBandEdges = {{
    {1, 1'800'000, 2'000'000},
    {2, 3'500'000, 4'000'000},
    {3, 7'000'000, 7'300'000},
    {4, 14'000'000, 14'350'000},
    {5, 21'000'000, 21'450'000},
    {6, 28'000'000, 29'700'000},
}};

constexpr bool EdgesInBandOrder() {
  for (std::size_t i = 0; i < kBandEdges.size(); ++i) {
    if (kBandEdges[i].band != static_cast<int>(i) + 1) return false;
    if (kBandEdges[i].low_hz >= kBandEdges[i].high_hz) return false;
    if (i > 0 && kBandEdges[i - 1].high_hz >= kBandEdges[i].low_hz) return false;
  }
  return true;
}
static_assert(EdgesInBandOrder(), "one row per band of BandCodes, ascending, not overlapping");

// The band a frequency lies in, 0 when it is in none of them (edges belong to the band).
constexpr int BandOfFrequency(std::uint64_t hz) {
  for (const BandEdges& e : kBandEdges)
    if (hz >= e.low_hz && hz <= e.high_hz) return e.band;
  return 0;
}
static_assert(BandOfFrequency(14'025'000) == 4 && BandOfFrequency(1'800'000) == 1 &&
              BandOfFrequency(29'700'001) == 0 && BandOfFrequency(10'120'000) == 0);

// The rig's mode names that map onto the contest's modes (index into ModeCodes).
struct RigMode {
  std::string_view name;
  int mode;
};
constexpr std::array<RigMode, 6> kRigModes = {{
    {"CW", 2},
    {"CWR", 2},
    {"USB", 1},
    {"LSB", 1},
    {"AM", 1},
    {"FM", 1},
}};

// The contest mode of a rig mode name, 0 for the others (RTTY, PKTUSB, ...).
constexpr int ModeOfRigMode(std::string_view name) {
  for (const RigMode& m : kRigModes)
    if (m.name == name) return m.mode;
  return 0;
}
static_assert(ModeOfRigMode("CWR") == 2 && ModeOfRigMode("LSB") == 1 && ModeOfRigMode("RTTY") == 0);

// One line of a reply (without its line end) is an error report.
bool IsErrorReport(std::string_view line);

// The answer to "f": whole Hz, optionally followed by a fraction ("14025000",
// "14025000.000000"). nullopt for anything else, also for 0 and for more
// than 1 THz.
std::optional<std::uint64_t> ParseFrequency(std::string_view line);

// The first line of the answer to "m": a mode name of 1..12 capital letters
// and digits. nullopt for anything else.
std::optional<std::string> ParseModeName(std::string_view line);

}  // namespace rig
