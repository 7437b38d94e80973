// ASCII letter case, as DOS compares names and the keyer reads its text:
// only a..z change, every other byte stays as it is. Any thread.
#pragma once

namespace ascii {

constexpr char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

static_assert(Upper('a') == 'A' && Upper('z') == 'Z' && Upper('A') == 'A' && Upper('{') == '{');
static_assert(Upper(static_cast<char>(0xE4)) == static_cast<char>(0xE4));

}  // namespace ascii
