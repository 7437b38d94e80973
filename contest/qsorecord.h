// The QSO record: one contact, 55 bytes, the one format that crosses the two
// programs (the logger writes the log file, the label printer reads it). The
// fields follow each other without gaps; every field is a short string except
// Points, one unsigned byte. The static_asserts below prove the byte layout,
// so a record is copied to and from a file as its bytes.
//
// Also the constant tables of bands, modes and default reports, indexed from 1
// (index 0 is "none" and holds an empty text).
//
// Header only; used by the foreground, and read by the keyer thread's macros.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "contest/shortstring.h"

struct QsoRecord {
  ShortString<4> Nr;     // slot number, right-aligned in 4 ("   7")
  ShortString<6> Date;   // DDMMYY, empty until first completed
  ShortString<4> Utc;    // HHMM, empty until first completed
  ShortString<3> Band;   // one of BandCodes
  ShortString<14> Call;  // worked station
  ShortString<3> Rs;     // report sent
  ShortString<3> Rr;     // report received
  ShortString<2> Prov;   // province received
  ShortString<3> Mode;   // one of ModeCodes
  ShortString<2> Mult;   // copy of Prov when first on its band, else empty
  std::uint8_t Points;   // 1 counts, 0 duplicate
};

constexpr std::size_t kQsoRecordBytes = 55;

static_assert(std::is_standard_layout_v<QsoRecord> && std::is_trivially_copyable_v<QsoRecord>);
static_assert(sizeof(QsoRecord) == kQsoRecordBytes && alignof(QsoRecord) == 1);
static_assert(offsetof(QsoRecord, Nr) == 0);
static_assert(offsetof(QsoRecord, Date) == 5);
static_assert(offsetof(QsoRecord, Utc) == 12);
static_assert(offsetof(QsoRecord, Band) == 17);
static_assert(offsetof(QsoRecord, Call) == 21);
static_assert(offsetof(QsoRecord, Rs) == 36);
static_assert(offsetof(QsoRecord, Rr) == 40);
static_assert(offsetof(QsoRecord, Prov) == 44);
static_assert(offsetof(QsoRecord, Mode) == 47);
static_assert(offsetof(QsoRecord, Mult) == 51);
static_assert(offsetof(QsoRecord, Points) == 54);

using QsoRecordBytes = std::array<std::uint8_t, kQsoRecordBytes>;

inline QsoRecordBytes RecordToBytes(const QsoRecord& record) {
  QsoRecordBytes bytes;
  std::memcpy(bytes.data(), &record, kQsoRecordBytes);
  return bytes;
}

inline QsoRecord RecordFromBytes(std::span<const std::uint8_t, kQsoRecordBytes> bytes) {
  QsoRecord record;
  std::memcpy(&record, bytes.data(), kQsoRecordBytes);
  return record;
}

// A fresh record is all zero bytes (every text empty, Points 0); the log store
// then sets its Nr.
constexpr QsoRecord kEmptyRecord{};

// "   7": the QSO's number right-aligned in four characters, as Nr holds it.
inline ShortString<4> FormatNr(std::uint16_t n) {
  std::string digits = std::to_string(n);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), ' ');
  return ShortString<4>(digits);
}
// The record of slot n before its QSO is entered: empty but for its Nr.
inline QsoRecord FreshRecord(std::uint16_t n) {
  QsoRecord record = kEmptyRecord;
  record.Nr = FormatNr(n).view();
  return record;
}

constexpr int kBandCount = 6;
constexpr int kModeCount = 2;

constexpr std::array<std::string_view, kBandCount + 1> BandCodes = {"",    "160", "80 ", "40 ",
                                                                    "20 ", "15 ", "10 "};
constexpr std::array<std::string_view, kModeCount + 1> ModeCodes = {"", "SSB", "CW "};
constexpr std::array<std::string_view, kModeCount + 1> DefaultRst = {"", "59 ", "599"};

constexpr bool AllThreeCharacters(std::span<const std::string_view> table) {
  for (std::size_t i = 1; i < table.size(); ++i)
    if (table[i].size() != 3) return false;
  return table[0].empty();
}
static_assert(AllThreeCharacters(BandCodes) && AllThreeCharacters(ModeCodes) &&
              AllThreeCharacters(DefaultRst));

// Table entries by index; an index outside the table gives the empty "none".
constexpr std::string_view BandCode(int i) { return i >= 1 && i <= kBandCount ? BandCodes[i] : BandCodes[0]; }
constexpr std::string_view ModeCode(int i) { return i >= 1 && i <= kModeCount ? ModeCodes[i] : ModeCodes[0]; }
constexpr std::string_view DefaultRstOf(int mode) {
  return mode >= 1 && mode <= kModeCount ? DefaultRst[mode] : "";
}

// Position of a code in its table, 0 when it is none of them.
constexpr int BandPosition(std::string_view band) {
  for (int i = 1; i <= kBandCount; ++i)
    if (BandCodes[i] == band) return i;
  return 0;
}
constexpr int ModePosition(std::string_view mode) {
  for (int i = 1; i <= kModeCount; ++i)
    if (ModeCodes[i] == mode) return i;
  return 0;
}
static_assert(BandPosition("20 ") == 4 && BandPosition("20") == 0 && ModePosition("CW ") == 2);

// A call padded on the right with blanks to the 14 characters of Call: the
// call column of the printed log, the result file and the province list.
constexpr std::size_t kCallColumn = 14;
inline std::string PadCall(std::string_view call) {
  std::string padded(call.substr(0, kCallColumn));
  padded.resize(kCallColumn, ' ');
  return padded;
}
