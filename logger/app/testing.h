// Entry points for the tests only: what the program never calls but a test
// needs to read or set up. Foreground only.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/keycodes.h"

namespace testing_only {

enum class EditorField : std::uint8_t { kCall, kReport, kProvince };
// What the field editors' key table gives a key in one editor: the name of
// its action ("" for none) and the exit code it sets when the action takes
// place (exitcode::kEditing for none).
struct EditorKey {
  std::string_view action;
  std::uint8_t code;
};
EditorKey EditorKeyFor(EditorField field, key::Code key);

}  // namespace testing_only
