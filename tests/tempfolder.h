// Tests that work on files: each test runs in a fresh temporary folder of
// its own, made current for the test (the programs' files always live in
// the current folder), on the headless machine; the folder is removed
// after the test. Platform tests use it as it is; tests/tempdir.h adds the
// screen's pop-ups and the ports above it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/headless.h"

namespace testdir {

inline std::string ReadBytes(const std::filesystem::path& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// Every name in the folder, hidden ones included, sorted.
inline std::vector<std::string> Names(const std::filesystem::path& folder = ".") {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every file of the folder, sorted by name: its name and its bytes, each
// followed by a line end.
inline std::string FolderBytes(const std::filesystem::path& folder = ".") {
  std::string text;
  for (const std::string& name : Names(folder)) text += name + "\n" + ReadBytes(folder / name) + "\n";
  return text;
}

// What a whole run of a program left: its end code, the screen and every
// file of the folder, for tests that run it twice and expect the same.
struct RunOutcome {
  int code;
  std::string screen;
  std::string files;
  bool operator==(const RunOutcome&) const = default;
};
inline RunOutcome OutcomeOf(int code) { return {code, headless::Dump(), FolderBytes()}; }

class InTempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "morlik-test-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    headless::Start();
  }
  void TearDown() override {
    headless::Stop();
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;

 private:
  std::filesystem::path old_;
};

}  // namespace testdir
