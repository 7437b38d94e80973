// The station log: the QSOs of the other computers of a multi-computer
// station (up to eight, each with its station letter), kept beside the own
// log. The own log stays the only thing written to NAME.LOG; the others'
// QSOs live here and in their own side file NAME.NET, so the dupe check,
// the multipliers, the points and the statistics can count every station's
// QSOs even while the broker is away.
//
// A QSO of another station is known by (station, number) and carries a
// version that grows with every edit at its station: Merge keeps the highest
// version and counts a repeated one once, so a QSO delivered twice, or an old
// edit delivered after a new one, changes nothing.
//
// One text line is both the network payload and a line of NAME.NET:
//   1|A|7|1735790000123456|020127|1234|80 |PA0ABC|599|599|NH|CW |NH|1
// format, station, number, version, then Date Utc Band Call Rs Rr Prov Mode
// Mult Points of the record. DecodeQso is the one reader of it (fuzzed).
//
// Foreground only: the network thread hands what it received to the
// foreground, which merges it here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contest/qsorecord.h"

namespace station {

constexpr int kMaxStations = 8;  // own computer included
constexpr std::uint16_t kMaxNr = 2999;

struct StationQso {
  char station = 0;  // 'A'..'Z', '0'..'9'
  std::uint16_t nr = 0;
  std::uint64_t version = 0;
  QsoRecord record{};
};

bool ValidLetter(char c);

std::string EncodeQso(const StationQso& q);
// The QSO of a payload line (no line end); nullopt and why for anything
// else: another format, a wrong field count, a field too long for its
// record field, a control character or a byte outside printable ASCII,
// a number outside 1..kMaxNr, Points other than 0 or 1.
std::optional<StationQso> DecodeQso(std::string_view payload, std::string* why);

// This computer's letter; its QSOs are never merged here. 0: no network.
void SetOwnStation(char letter);
char OwnStation();

enum class Merged { kNew, kNewer, kSame, kOlder, kRefused };
// Takes a QSO of another station. kRefused (with why) for the own letter or
// a station beyond the eighth.
Merged Merge(const StationQso& q, std::string* why);

// Every held QSO, by station and then number.
std::vector<const StationQso*> All();
std::size_t Count();
std::size_t CountOf(char letter);
// The stations heard of (letters with a QSO or seen alive), in order.
std::string Letters();
// The operator text another computer reports (its set-up's operator field),
// for the whole station's outputs; empty while unknown.
void NoteOperator(char letter, std::string_view text);
std::string OperatorOf(char letter);

// Grows with every change of the held QSOs.
std::uint32_t Serial();

// NAME.NET: read at start (bad lines skipped, each with a note's text),
// rewritten whole and atomically when changed. A failed write is returned
// as a note's text and the content stays marked changed, for the next try.
std::vector<std::string> LoadFile(const std::string& name);
std::optional<std::string> SaveFile(const std::string& name);
bool Changed();

// Start state: nothing held, no own letter.
void Reset();

// "YYMMDDHHMM" of a record, for the station's time order; an empty text for
// a record whose Date or Utc is no date or time sorts first.
std::string TimeKey(const QsoRecord& r);

}  // namespace station
