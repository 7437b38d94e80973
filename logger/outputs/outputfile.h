// What the contest outputs share: writing a finished output file whole, the
// note that tells the operator how it went, the program's version text and
// the four-digit dates of the exchange formats.
//
// An output is built in memory and then written in one atomic rewrite, so an
// interrupted export never leaves half a file and an earlier complete file
// stays until the new one is whole. A failed write does not end the program
// (the log itself is on disk already, QSO by QSO): the note line says what
// failed and the logger goes on.
//
// Callers: the ADIF, printed-log, result-file and Cabrillo outputs.
// Foreground only.
#pragma once

#include <string>
#include <string_view>

#include "platform/dosfile.h"

// "1.0" and code page 437's sharp s (E1h), as the program names its version.
constexpr std::string_view kVersionText = "1.0\xE1";

// Writes bytes as the file name. Then the note: "Conversion ready -> " name
// " !" (or ready_note when given) on success, what " not written: " and the
// reason on failure. Returns whether the file was written.
bool WriteOutputFile(std::string_view name, std::string_view bytes, std::string_view what,
                     std::string_view ready_note = {});

// A failure in the few words the note line has room for ("disk full"; at
// most 10 characters).
std::string FailureReason(const FileFailure& failure);

// "Conversion ready -> VARN.ADI !"
std::string ConversionReadyNote(std::string_view file_name);

// The computer's date as six digits DDMMYY, as the QSOs are stamped.
std::string TodayDdMmYy();

// The century of a two-digit year: "19" above 90, otherwise "20".
std::string_view Century(std::string_view yy);
// A Date DDMMYY as YYYYMMDD (sep empty) or YYYY-MM-DD (sep "-"). A date that
// is not six characters long is given back as it is.
std::string FullDate(std::string_view ddmmyy, std::string_view sep = {});
