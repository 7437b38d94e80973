// The program's files live in the current directory: a fuzz run works in a
// directory of its own, made once per process, and goes back to where it was
// when the object ends, so libFuzzer's relative paths stay valid.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class InFuzzDir {
 public:
  // name: a word for the directory ("morlik-NAME-XXXXXX" in the temporary folder).
  explicit InFuzzDir(const char* name) : old_(std::filesystem::current_path()) {
    static const std::string dir = [name] {
      std::string pattern =
          (std::filesystem::temp_directory_path() / ("morlik-" + std::string(name) + "-XXXXXX")).string();
      if (!mkdtemp(pattern.data())) std::abort();
      return pattern;
    }();
    std::filesystem::current_path(dir);
  }
  ~InFuzzDir() { std::filesystem::current_path(old_); }
  InFuzzDir(const InFuzzDir&) = delete;
  InFuzzDir& operator=(const InFuzzDir&) = delete;

 private:
  std::filesystem::path old_;
};
