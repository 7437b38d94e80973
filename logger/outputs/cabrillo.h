// The Cabrillo 3.0 log for the contest committee: ContestName + ".CBR", CR
// LF lines. The header names the contest (VARN), the station, its category
// (operator, band and mode from the contest set-up), the claimed score of
// the statistics panel, the operator and the address; then one QSO line per
// logged QSO, duplicates included (the committee removes them), in the
// columns of the Cabrillo QSO template:
//
//   QSO: freq  mo date       time call          rst exch   call          rst exch
//   QSO: 14000 CW 2026-06-06 1200 PA0ABC        599 001    PA0ZZZ        599 NH
//
// The frequency is the rig's at the time of the QSO when rig control knew
// it (QsoFrequencyHz), otherwise the lower edge of the QSO's band. The number
// sent is the QSO number as the reply memory sends it, in full digits (at
// least three: "007", "1090"). A call longer than its 13 columns is written
// whole and moves the rest of its line on.
//
// Texts of the set-up (code page 437) are written as UTF-8.
//
// Callers: the command word CABRILLO (ExportCabrillo). Foreground only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "contest/qsorecord.h"

// The lower edge of each band in kHz, by band index (0 for none).
constexpr std::uint32_t kBandEdgeKhz[kBandCount + 1] = {0, 1800, 3500, 7000, 14000, 21000, 28000};

// The QSO's frequency in kHz: the rig's when known, else its band's edge.
std::uint32_t CabrilloFrequencyKhz(std::uint16_t n, const QsoRecord& r);
// "SINGLE-OP" or "MULTI-OP" for a class.
std::string_view CabrilloCategoryOperator(std::string_view contest_class);
// "CW", "SSB" or "MIXED" as the logged QSOs are (MIXED when both modes are
// there); the set-up's mode text decides only while the log is empty.
std::string_view CabrilloCategoryMode(std::string_view mode_text);
// The band of the QSOs for a single-band class ("20M"; the band in use when
// nothing is logged, ALL when the QSOs are on several bands), else "ALL".
std::string CabrilloCategoryBand();
// The QSO line of slot n (without its line end).
std::string CabrilloQsoLine(std::uint16_t n, const QsoRecord& r, std::string_view own_call);
// The same with the frequency of slot freq_slot (0: the band's edge) and the
// number sent apart, for a QSO of another computer of the station.
std::string CabrilloQsoLine(std::uint16_t freq_slot, std::uint16_t number, const QsoRecord& r,
                            std::string_view own_call);
// The whole file.
std::string CabrilloText();

// Writes the file atomically and shows "Conversion ready -> NAME.CBR !", or
// "Cabrillo not written: " and the reason (the earlier file stays). Returns
// whether it was written.
bool ExportCabrillo();
