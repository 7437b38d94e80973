// The other stations' QSOs and their payload lines; see stationlog.h.
// Foreground only.
#include "logger/log/stationlog.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>

#include "platform/dosfile.h"

namespace station {

namespace {

// Holds the other stations' QSOs in one shared store and converts them to and from payload lines.
// A line goes through DecodeQso, which checks every field, and then Merge, which files the QSO
// under its station letter and number if its version is higher than the held one. LoadFile takes
// that path for each line that is not empty; SaveFile goes back through All and EncodeQso. Merge
// raises serial and changed together, and a successful load or save clears only changed.
// SetOwnStation has to come before merging, since Merge refuses the own letter and counts it as a
// station.
struct Store {
  char own = 0;
  // Per station letter, slot nr - 1 of each held QSO (version 0: none).
  std::map<char, std::vector<StationQso>> by_station;
  std::map<char, std::string> operators;
  std::size_t count = 0;
  std::uint32_t serial = 0;
  bool changed = false;
};

Store g;

constexpr std::string_view kFormat = "1";
constexpr char kSeparator = '|';
constexpr std::size_t kFieldCount = 14;

// Printable ASCII without the separator.
bool CleanField(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7F && c != kSeparator;
  });
}

template <typename T>
bool Number(std::string_view s, T* out) {
  // Digits only, so a sign or a blank fails; 20 digits are enough for the largest 64-bit version.
  if (s.empty() || s.size() > 20 ||
      !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  // from_chars reports a value too big for T, so 70000 fails for a 16-bit number instead of
  // wrapping.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size();
}

template <std::size_t N>
bool TakeField(std::string_view text, ShortString<N>* field) {
  // Refuses a long text rather than storing a shortened one.
  if (text.size() > N) return false;
  *field = text;
  return true;
}

}  // namespace

bool ValidLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The order of the add calls is the field order DecodeQso expects; change both together, with
// kFormat and kFieldCount. The record's Nr is not sent, as DecodeQso rebuilds it from nr.
std::string EncodeQso(const StationQso& q) {
  const QsoRecord& r = q.record;
  std::string line(kFormat);
  auto add = [&line](std::string_view field) {
    line += kSeparator;
    line += field;
  };
  add(std::string(1, q.station));
  add(std::to_string(q.nr));
  add(std::to_string(q.version));
  for (std::string_view f : {r.Date.view(), r.Utc.view(), r.Band.view(), r.Call.view(), r.Rs.view(),
                             r.Rr.view(), r.Prov.view(), r.Mode.view(), r.Mult.view()})
    add(f);
  add(std::to_string(r.Points));
  return line;
}

std::optional<StationQso> DecodeQso(std::string_view payload, std::string* why) {
  std::array<std::string_view, kFieldCount> f{};
  std::size_t n = 0;
  for (;;) {
    const std::size_t bar = payload.find(kSeparator);
    // Tested before the store below, so a fifteenth field is refused and never written past the
    // array.
    if (n == kFieldCount) {
      *why = "too many fields";
      return std::nullopt;
    }
    f[n++] = payload.substr(0, bar);
    if (bar == std::string_view::npos) break;
    payload.remove_prefix(bar + 1);
  }
  if (n != kFieldCount) {
    *why = "wrong number of fields";
    return std::nullopt;
  }
  if (f[0] != kFormat) {
    *why = "unknown format";
    return std::nullopt;
  }
  StationQso q;
  if (f[1].size() != 1 || !ValidLetter(f[1][0])) {
    *why = "no station letter";
    return std::nullopt;
  }
  q.station = f[1][0];
  if (!Number(f[2], &q.nr) || q.nr < 1 || q.nr > kMaxNr) {
    *why = "QSO number outside 1.." + std::to_string(kMaxNr);
    return std::nullopt;
  }
  // Version 0 marks an empty slot in the store, so no QSO may carry it.
  if (!Number(f[3], &q.version) || q.version == 0) {
    *why = "no version";
    return std::nullopt;
  }
  // Starts at 4 because the format, letter, number and version have already passed stricter tests.
  for (std::size_t i = 4; i < kFieldCount; ++i) {
    if (!CleanField(f[i])) {
      *why = "control character or non-ASCII byte in a field";
      return std::nullopt;
    }
  }
  QsoRecord& r = q.record;
  const bool fits = TakeField(f[4], &r.Date) && TakeField(f[5], &r.Utc) && TakeField(f[6], &r.Band) &&
                    TakeField(f[7], &r.Call) && TakeField(f[8], &r.Rs) && TakeField(f[9], &r.Rr) &&
                    TakeField(f[10], &r.Prov) && TakeField(f[11], &r.Mode) && TakeField(f[12], &r.Mult);
  if (!fits) {
    *why = "a field too long";
    return std::nullopt;
  }
  // Compares the whole field, so "01" and an empty field fail and the single digit can be
  // converted directly below.
  if (f[13] != "0" && f[13] != "1") {
    *why = "points not 0 or 1";
    return std::nullopt;
  }
  r.Points = static_cast<std::uint8_t>(f[13][0] - '0');
  std::string nr = std::to_string(q.nr);
  // Right-aligned in four places: 7 becomes three blanks and "7". The kMaxNr check above keeps the
  // number to four digits, so the subtraction cannot go below zero.
  r.Nr = std::string(4 - nr.size(), ' ') + nr;
  return q;
}

void SetOwnStation(char letter) { g.own = letter; }
char OwnStation() { return g.own; }

// Needs nr in 1..kMaxNr and a version other than 0, as DecodeQso delivers them, because nr - 1
// indexes the slots unchecked. Only a refusal sets why.
Merged Merge(const StationQso& q, std::string* why) {
  if (q.station == g.own) {
    *why = "a QSO under this computer's own letter " + std::string(1, q.station);
    return Merged::kRefused;
  }
  auto it = g.by_station.find(q.station);
  if (it == g.by_station.end()) {
    // The own letter takes one of the eight places: with it set, seven other stations fit, without
    // it eight.
    const std::size_t others = g.by_station.size() + (g.own != 0 ? 1 : 0);
    if (others >= kMaxStations) {
      *why = "station " + std::string(1, q.station) + " would be the ninth";
      return Merged::kRefused;
    }
    // All slots are made at once and the vector is never resized, so pointers to them last until
    // Reset.
    it = g.by_station.emplace(q.station, std::vector<StationQso>(kMaxNr)).first;
  }
  StationQso& held = it->second[q.nr - 1u];
  Merged result = Merged::kNew;
  if (held.version != 0) {
    if (q.version == held.version) return Merged::kSame;
    if (q.version < held.version) return Merged::kOlder;
    result = Merged::kNewer;
  } else {
    // Only a slot filled for the first time counts; a newer version replaces the old one and
    // leaves the count alone.
    ++g.count;
  }
  held = q;
  ++g.serial;
  g.changed = true;
  return result;
}

// The pointers lead into the store itself: a later Merge can change what they show, and Reset ends
// them.
std::vector<const StationQso*> All() {
  std::vector<const StationQso*> out;
  out.reserve(g.count);
  for (const auto& [letter, slots] : g.by_station)
    for (const StationQso& q : slots)
      if (q.version != 0) out.push_back(&q);
  return out;
}

std::size_t Count() { return g.count; }

std::size_t CountOf(char letter) {
  const auto it = g.by_station.find(letter);
  if (it == g.by_station.end()) return 0;
  return static_cast<std::size_t>(std::count_if(it->second.begin(), it->second.end(),
                                                [](const StationQso& q) { return q.version != 0; }));
}

std::string Letters() {
  std::string out;
  for (const auto& [letter, slots] : g.by_station) out += letter;
  return out;
}

void NoteOperator(char letter, std::string_view text) { g.operators[letter] = std::string(text); }
// Uses find, so asking about an unknown letter adds no entry.
std::string OperatorOf(char letter) {
  const auto it = g.operators.find(letter);
  return it == g.operators.end() ? "" : it->second;
}

std::uint32_t Serial() { return g.serial; }
bool Changed() { return g.changed; }

std::vector<std::string> LoadFile(const std::string& name) {
  std::vector<std::string> notes;
  if (!FileExists(name)) return notes;
  TextFile file;
  file.OpenRead(name);
  int line = 0;
  while (!file.Eof()) {
    ++line;
    const std::string text = file.ReadLine();
    if (text.empty()) continue;
    std::string why;
    const std::optional<StationQso> q = DecodeQso(text, &why);
    if (q) Merge(*q, &why);
    // A repeated or older version leaves why empty, so it passes without a note.
    if (!q || !why.empty()) notes.push_back(name + " line " + std::to_string(line) + " skipped: " + why);
  }
  file.Close();
  // Merge set the flag for lines that came from the file itself, which need no rewrite.
  g.changed = false;
  return notes;
}

std::optional<std::string> SaveFile(const std::string& name) {
  std::string bytes;
  for (const StationQso* q : All()) {
    bytes += EncodeQso(*q);
    bytes += "\r\n";
  }
  if (const auto failed = TryReplaceFile(name, bytes))
    return name + ": " + failed->operation + " failed (error " + std::to_string(failed->dos_error) + ")";
  // Reached only after the replacement succeeded; on failure the flag stays as it was for the next
  // try.
  g.changed = false;
  return std::nullopt;
}

void Reset() { g = Store{}; }

// Turns DDMMYY into YYMMDD so that plain text order is time order: 020127 at 1234 gives
// "2701021234". Only the lengths are checked.
std::string TimeKey(const QsoRecord& r) {
  const std::string_view d = r.Date.view(), t = r.Utc.view();
  if (d.size() != 6 || t.size() != 4) return "";
  std::string key;
  key += d.substr(4, 2);
  key += d.substr(2, 2);
  key += d.substr(0, 2);
  key += t;
  return key;
}

}  // namespace station
