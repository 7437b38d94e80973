// The rig control daemon's replies; see rigreply.h. Pure.
#include "logger/rig/rigreply.h"

#include <algorithm>

namespace rig {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsErrorReport(std::string_view line) { return line.starts_with("RPRT"); }

std::optional<std::uint64_t> ParseFrequency(std::string_view line) {
  constexpr std::uint64_t kMaxHz = 1'000'000'000'000;
  const std::size_t dot = line.find('.');
  const std::string_view whole = line.substr(0, dot);
  // Thirteen digits are the length of kMaxHz, so the number built below stays under 10^13 and
  // cannot overflow 64 bits. Without a dot, whole is the entire line.
  if (whole.empty() || whole.size() > 13 || !std::all_of(whole.begin(), whole.end(), IsDigit))
    return std::nullopt;
  if (dot != std::string_view::npos) {
    const std::string_view fraction = line.substr(dot + 1);
    if (fraction.empty() || fraction.size() > 9 || !std::all_of(fraction.begin(), fraction.end(), IsDigit))
      return std::nullopt;
  }
  std::uint64_t hz = 0;
  // The fraction was checked but is dropped: "14025000.900000" gives 14025000.
  for (char c : whole) hz = hz * 10 + static_cast<std::uint64_t>(c - '0');
  if (hz == 0 || hz > kMaxHz) return std::nullopt;
  return hz;
}

std::optional<std::string> ParseModeName(std::string_view line) {
  constexpr std::size_t kMaxName = 12;
  // "RPRT" by itself consists of capital letters and would pass the test below as a mode name.
  if (line.empty() || line.size() > kMaxName || IsErrorReport(line)) return std::nullopt;
  const bool ok =
      std::all_of(line.begin(), line.end(), [](char c) { return (c >= 'A' && c <= 'Z') || IsDigit(c); });
  if (!ok) return std::nullopt;
  return std::string(line);
}

}  // namespace rig
