// The Cabrillo 3.0 log (see cabrillo.h).
#include "logger/outputs/cabrillo.h"

#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/log/parameters.h"
#include "logger/log/qsofrequency.h"
#include "logger/outputs/outputfile.h"
#include "logger/rules/scoring.h"
#include "platform/cp437.h"
#include "toolkit/utility.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";
// These widths are minimums: Right and Left only add blanks, so a longer value is written whole
// and pushes the later columns on.
constexpr std::size_t kFreqWidth = 5, kCallWidth = 13, kRstWidth = 3, kExchWidth = 6;

std::string Right(std::string_view text, std::size_t width) {
  std::string s(text);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string Left(std::string_view text, std::size_t width) {
  std::string s(text);
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

// Code page 437 text as UTF-8.
std::string Utf8(std::string_view text) {
  // Bytes 0x20 to 0x7F are the same in both encodings and are copied; the others go through the
  // code page table. Byte 0x82 is U+00E9 and becomes the two bytes C3 A9.
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20 && byte < 0x80) {
      out += c;
      continue;
    }
    const char32_t u = cp437::ToUnicode(byte);
    // Below 0x800 two bytes are enough, above it three. Both cases leave the low six bits to the
    // shared last append.
    if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
  return out;
}

std::string BandName(int band) { return RemoveChar(BandCode(band), ' ') + "M"; }

// Any other mode passes through unchanged as a view of the argument, so the result must be used
// while the caller's text still exists.
std::string_view CabrilloMode(std::string_view mode) {
  if (mode == ModeCodes[1]) return "PH";
  if (mode == ModeCodes[2]) return "CW";
  return mode;
}

// The number sent: at least three digits.
std::string NumberSent(std::uint16_t n) {
  // 7 gives "007"; 1090 already has more than three digits and stays.
  std::string s = std::to_string(n);
  if (s.size() < 3) s.insert(0, 3 - s.size(), '0');
  return s;
}

void Tag(std::string& text, std::string_view name, std::string_view value) {
  text.append(name).append(": ").append(value).append(kCrLf);
}

// A tag the committee does not require, left out when the set-up left its
// field empty rather than written as "NAME: " with nothing behind it.
void OptionalTag(std::string& text, std::string_view name, std::string_view value) {
  if (!value.empty()) Tag(text, name, value);
}

}  // namespace

std::uint32_t CabrilloFrequencyKhz(std::uint16_t n, const QsoRecord& r) {
  const std::uint64_t hz = QsoFrequencyHz(n);
  // Zero means that no rig frequency is known. The division drops the part below 1 kHz: 14025900
  // Hz gives 14025.
  if (hz != 0) return static_cast<std::uint32_t>(hz / 1000);
  return kBandEdgeKhz[BandPosition(r.Band.view())];
}

std::string_view CabrilloCategoryOperator(std::string_view contest_class) {
  return contest_class == "MOMB" ? "MULTI-OP" : "SINGLE-OP";
}

std::string_view CabrilloCategoryMode(std::string_view mode_text) {
  // The whole log is scanned before deciding, and a QSO in another mode sets neither flag. The
  // set-up's text is reached only when both flags are still false.
  bool cw = false, ssb = false;
  for (std::uint16_t n = 1; n < NextQso(); ++n) {
    const std::string_view mode = Slot(n).Mode.view();
    cw = cw || mode == ModeCodes[2];
    ssb = ssb || mode == ModeCodes[1];
  }
  if (cw && ssb) return "MIXED";
  if (cw) return "CW";
  if (ssb) return "SSB";
  if (mode_text == "CW") return "CW";
  if (mode_text == "SSB") return "SSB";
  return "MIXED";
}

std::string CabrilloCategoryBand() {
  if (Params().ContestClass.view() != "SOSB") return "ALL";
  // 0 stands for "no band seen yet", so the first QSO sets the band and the first one that differs
  // ends the scan with "ALL".
  int band = 0;
  for (std::uint16_t n = 1; n < NextQso(); ++n) {
    const int b = BandPosition(Slot(n).Band.view());
    if (band != 0 && b != band) return "ALL";
    band = b;
  }
  // No band came out of the log: the band in use takes its place, and "ALL" if that is none
  // either.
  if (band == 0) band = BandIndex();
  return band == 0 ? "ALL" : BandName(band);
}

std::string CabrilloQsoLine(std::uint16_t n, const QsoRecord& r, std::string_view own_call) {
  return CabrilloQsoLine(n, n, r, own_call);
}

// The two slot arguments are separate because freq_slot only looks up the rig's frequency while n
// only becomes the number sent. The shorter overload passes the same slot for both.
std::string CabrilloQsoLine(std::uint16_t freq_slot, std::uint16_t n, const QsoRecord& r,
                            std::string_view own_call) {
  std::string line = "QSO: ";
  line += Right(std::to_string(CabrilloFrequencyKhz(freq_slot, r)), kFreqWidth);
  line.append(" ").append(CabrilloMode(r.Mode.view()));
  line.append(" ").append(FullDate(r.Date.view(), "-"));
  line.append(" ").append(r.Utc.view());
  line.append(" ").append(Left(own_call, kCallWidth));
  line.append(" ").append(Right(RemoveChar(r.Rs.view(), ' '), kRstWidth));
  line.append(" ").append(Left(NumberSent(n), kExchWidth));
  // Blanks are removed before padding, so that those inside the stored call do not count towards
  // the column width.
  line.append(" ").append(Left(RemoveChar(r.Call.view(), ' '), kCallWidth));
  line.append(" ").append(Right(RemoveChar(r.Rr.view(), ' '), kRstWidth));
  // An empty province would leave the line ending in blanks, which the loop below takes off. It
  // stops at the latest at the colon of "QSO:".
  line.append(" ").append(r.Prov.view());
  while (line.ends_with(' ')) line.pop_back();
  return line;
}

std::string CabrilloText() {
  const ContestParameters& p = Params();
  // Converted once and used for the header and each QSO line, so the call is spelled the same
  // throughout.
  const std::string call = Utf8(p.StationCall.view());
  std::string text;
  Tag(text, "START-OF-LOG", "3.0");
  Tag(text, "CONTEST", "VARN");
  Tag(text, "CALLSIGN", call);
  Tag(text, "CATEGORY-OPERATOR", CabrilloCategoryOperator(p.ContestClass.view()));
  Tag(text, "CATEGORY-BAND", CabrilloCategoryBand());
  Tag(text, "CATEGORY-MODE", CabrilloCategoryMode(p.ContestModeText.view()));
  Tag(text, "CLAIMED-SCORE", std::to_string(Score()));
  Tag(text, "OPERATORS", call);
  OptionalTag(text, "NAME", Utf8(p.OperatorText.view()));
  OptionalTag(text, "ADDRESS", Utf8(p.HomeAddress.view()));
  Tag(text, "CREATED-BY", "MORLIK " + Utf8(kVersionText));
  // Slot numbers start at 1 and NextQso is the first free one, so an empty log gives a header
  // followed directly by the end tag.
  for (std::uint16_t n = 1; n < NextQso(); ++n) text.append(CabrilloQsoLine(n, Slot(n), call)).append(kCrLf);
  text.append("END-OF-LOG:").append(kCrLf);
  return text;
}

bool ExportCabrillo() { return WriteOutputFile(ContestFileName(".CBR"), CabrilloText(), "Cabrillo"); }
