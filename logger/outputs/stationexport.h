// The outputs of the whole station: with a station network, ADIF, Cabrillo,
// the printed log and the result file of every computer's QSOs together,
// merged in the station's time order (date and time, then letter, then
// number), as ContestName + "-ALL.ADI", "-ALL.CBR", "-ALL.FIL" and
// "-ALL.RES" beside the own log's outputs (command words ADIF/ALL,
// CABRILLO/ALL, PRINTLOG/ALL and LOG/RES/ALL).
//
// The printed log is the own one's layout with the computer's letter in a
// column after each QSO's number (the number its computer gave it), the
// operators of every computer on the summary sheet, and the station's
// tallies. The result file keeps its fixed layout, numbered 1.. in the
// station's order.
//
// The Cabrillo header says MULTI-OP, TRANSMITTER UNLIMITED, the claimed
// score of the statistics panel (the station's) and OPERATORS: the operator
// field of every computer's set-up (blanks inside one removed), the
// station's call when none is known. Each QSO line ends with its computer's
// transmitter ID, 0..7 in the order of the letters; the number sent is the
// one its computer sent (each computer numbers its own QSOs). The frequency
// is the rig's for own QSOs when rig control knew it, else the band's edge.
//
// Callers: the command words. Foreground only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contest/qsorecord.h"
#include "logger/outputs/contestlog.h"

struct StationExportQso {
  char letter;
  std::uint16_t nr;
  const QsoRecord* record;
  bool own;
};

// The own QSOs and the other computers' in the station's time order.
std::vector<StationExportQso> StationQsosInOrder();
// The letters of the station, in order: the transmitter IDs are their places.
std::string StationLetters();

std::string StationAdifText(std::string_view own_call, std::string_view today);
std::string StationCabrilloText();
PrintedLog StationPrintedLog();
std::string StationResultText();

// Write the files as ExportAdif and ExportCabrillo do; without a station
// network a note says so and nothing is written.
bool ExportStationAdif();
bool ExportStationCabrillo();
// PRINTLOG's dialog, then the file; the result file. Without a station
// network the note says so, before any dialog, and nothing is written.
bool PrintStationLog();
bool WriteStationResultFile();
