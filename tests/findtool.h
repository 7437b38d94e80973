// Where a program of the system is, for tests that drive a real tool
// (rigctld, pdftotext, ...): the first executable of that name on PATH, or
// "" when there is none.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace testtools {

inline std::string FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string full = (dir.empty() ? "." : dir) + "/" + name;
    if (access(full.c_str(), X_OK) == 0) return full;
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

}  // namespace testtools

// For a test that needs a tool of the system: when present is false, the
// test fails under CI (CI set in the environment, where every tool is
// installed) and is skipped elsewhere, naming what is missing.
#define TESTTOOLS_REQUIRE(present, what)                                 \
  do {                                                                   \
    if (!(present)) {                                                    \
      if (std::getenv("CI") != nullptr) FAIL() << what << " missing";    \
      GTEST_SKIP() << what << " missing (bash scripts/install-deps.sh)"; \
    }                                                                    \
  } while (false)
