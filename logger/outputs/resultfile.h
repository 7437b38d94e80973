// The result file: ContestName + ".RES", one fixed-layout line per logged
// QSO in log order (CR LF), nothing before or after: the date month/day/year,
// the time, the QSO number in four, band, mode, the call padded to 14 and the
// report received. An empty log gives an empty file.
//
// Callers: the command word LOG/RES (WriteResultFile). Foreground only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "contest/qsorecord.h"

// "03/15/98" from "150398": characters 3-4, 1-2 and 5-6 joined by "/".
std::string DateSlashed(std::string_view ddmmyy);
// The line of QSO q (without its line end), its number right-aligned in
// number_width characters (4 in the own file).
std::string ResultLine(std::uint16_t q, const QsoRecord& r, std::size_t number_width = 4);
// The whole file for the QSOs 1..NextQso - 1.
std::string ResultText();

// Writes the file atomically and shows "Conversion ready -> NAME.RES !", or
// "Result file not written: " and the reason (the earlier file stays).
// Returns whether it was written.
bool WriteResultFile();
