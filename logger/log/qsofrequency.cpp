// The rig's frequency of each logged QSO (see qsofrequency.h).
#include "logger/log/qsofrequency.h"

#include <vector>

namespace {
std::vector<std::uint64_t> g_hz;  // indexed by slot number
}  // namespace

std::uint64_t QsoFrequencyHz(std::uint16_t n) { return n < g_hz.size() ? g_hz[n] : 0; }

void SetQsoFrequencyHz(std::uint16_t n, std::uint64_t hz) {
  if (n >= g_hz.size()) g_hz.resize(static_cast<std::size_t>(n) + 1, 0);
  g_hz[n] = hz;
}

void ClearQsoFrequencies() { g_hz.clear(); }
