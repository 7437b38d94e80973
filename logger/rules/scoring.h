// Multipliers and points: the per-band tallies and the steps that keep them.
// A multiplier is a province worked on a band (twelve provinces on six bands);
// a QSO gives its Points (1, or 0 for a duplicate). Score = the sum of
// MultCount times the sum of BandPoints.
//
// The tallies are this module's state, indexed by band 1..6 (the position of
// a Band code in BandCodes). They are zeroed at start-up, built record by
// record once the log is loaded (TallyLoadedLog), grown by each new QSO
// (AddBandPoints, CheckNewMult, AddBandQso) and rebuilt whole after a
// re-edit (RecountLog).
//
// A record that the entry line cannot produce (a Band or Mode outside the
// tables) touches no tally: it is never a new multiplier and counts no QSO
// and no point. A band list never takes a thirteenth province.
//
// With a station network, the tallies count the whole station: the own log
// and the other stations' QSOs (stationlog.h) in the station's time order
// (date and time, then station letter, then number), the same order on every
// computer. A QSO counts its Points unless a QSO before it in that order has
// the same station on the same band and mode (so two computers that work
// one station each before hearing of the other agree that one of them is a
// duplicate), and a province is a multiplier once per band for the station.
// Without any other station's QSO everything is counted as above.
//
// Callers: the start-up, the entry loop, the province field editor
// (ShowNeeded), the statistics panel and the command words. Foreground only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "contest/qsorecord.h"
#include "contest/shortstring.h"

constexpr int kProvinceSlots = 12;

// All tallies empty (start-up).
void ZeroTallies();

// Readers; a band outside 1..6 or a slot outside 1..12 reads empty / 0.
const ShortString<2>& WorkedMults(int band, int slot);
int MultCount(int band);
std::uint16_t BandQsos(int band);
std::int32_t BandPoints(int band);
// MultCount of the band := its filled WorkedMults slots (the statistics panel
// does this on every drawing); returns it.
int RecountMultCount(int band);

// Totals and score over the six bands.
std::int32_t TotalMults();
std::int32_t TotalPoints();
std::int32_t Score();

// True when the record's Band and Mode are both in their tables.
bool Countable(const QsoRecord& r);

// True when slot n's province is new on its band, and then enters it;
// otherwise empties slot n's Mult.
bool CheckNewMult(std::uint16_t n);

// For record k of a loaded log: its multiplier check, one QSO and its
// Points on its band.
void TallyLoadedRecord(std::uint16_t k);
// After LoadLog: TallyLoadedRecord for every loaded record, in order.
void TallyLoadedLog();

// The new-QSO steps around CheckNewMult, for the QSO on the entry line
// (slot NextQso) once it is stamped: its Points to its band, and one QSO on
// its band. Nothing for a band outside 1..6 or an entry-line record that is
// not Countable, so the tallies always equal what RecountLog would rebuild.
void AddBandPoints(int band, int points);
void AddBandQso(int band);

// After slot n, a logged QSO, was completed again: all tallies rebuilt from
// slots 1..NextQso - 1 under the "QRX - log check.." box; only slot n's mark is
// set anew, and its multiplier column on the entry row shows it (or blanks).
void RecountLog(std::uint16_t n);
// After the other stations' QSOs changed: all tallies rebuilt, no box, no mark.
void RecountStation();

// Top row of the dupe window from column 13: the quoted province and the
// bands it is still needed on, in the colours in effect.
void ShowNeeded(std::string_view prov);
