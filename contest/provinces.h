// The twelve province codes of the home stations and the test the province
// field uses to accept one. Header only; foreground and keyer thread (reads).
#pragma once

#include <array>
#include <string_view>

constexpr int kProvinceCount = 12;
constexpr std::array<std::string_view, kProvinceCount + 1> ProvinceCodes = {
    "", "GR", "FR", "DR", "OV", "GD", "UT", "FL", "NH", "ZH", "NB", "ZL", "LB"};

// True when the first two characters of text are one of the codes.
constexpr bool IsProvinceCode(std::string_view text) {
  if (text.size() < 2) return false;
  for (int p = 1; p <= kProvinceCount; ++p)
    if (text.substr(0, 2) == ProvinceCodes[p]) return true;
  return false;
}
static_assert(IsProvinceCode("NH") && IsProvinceCode("LBX") && !IsProvinceCode("XX") && !IsProvinceCode("N"));
