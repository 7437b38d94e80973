// The rule for a file name typed by the operator (a contest name, an operator
// file's name): not empty, and none of its first 12 characters a blank or one
// of ( ) * + , . / : ; < = > ? [ \ ], so a typed name
// always names a plain file in the current folder. Header only.
#pragma once

#include <string_view>

constexpr std::string_view kForbiddenInName = "()*+,./:;<=>?[\\]";

constexpr bool IsValidFileName(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size() && i < 12; ++i) {
    const char c = name[i];
    if (c == ' ' || kForbiddenInName.find(c) != std::string_view::npos) return false;
  }
  return true;
}
static_assert(IsValidFileName("VARN") && !IsValidFileName("") && !IsValidFileName("A B") &&
              !IsValidFileName("../X"));
