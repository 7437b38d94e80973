// The ADIF export: the whole contest log as ContestName + ".ADI", for any
// other logging program. One header line (free text up to "<eoh>"), then
// three lines per QSO: call, date, time and band; mode and both reports with
// "<eor>"; an empty line. Every logged QSO is exported, duplicates included,
// with the values held in memory; the log itself is not changed.
//
// Each field is "<name:length>" (with ":d" for the date) and the data, then
// a blank; the length counts the data exactly as written. The call keeps all
// its characters (blanks removed), so a 14-character portable call stays the
// station it is. The date gets its century: two year digits above 90 are the
// 1900s, the rest the 2000s.
//
// Callers: the command word ADIF (ExportAdif). Foreground only.
#pragma once

#include <string>
#include <string_view>

#include "contest/qsorecord.h"

// The file as it is written: header with own_call and today (DDMMYY), and
// the QSOs 1..NextQso - 1 of the log store.
std::string AdifText(std::string_view own_call, std::string_view today);
// The three lines of one QSO.
std::string AdifQso(const QsoRecord& r);
// "<name:length>data " or, with a type letter, "<name:length:type>data ".
std::string AdifField(std::string_view name, std::string_view data, std::string_view type = {});
// "160" gives "160m"; any other band code has its third character replaced
// by "m" ("80 " gives "80m").
std::string AdifBand(std::string_view band);

// Writes ContestName + ".ADI" (atomically) with the station's call and
// today's date, and shows "Conversion ready -> NAME.ADI !" on the note line,
// or "ADIF not written: " and the reason when the file could not be written
// (the earlier file then stays as it was). Returns whether it was written.
bool ExportAdif();
