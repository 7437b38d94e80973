// Tests of the programs' files: each test runs in a fresh temporary directory
// (the programs' files always live in the current directory) and starts the
// headless machine with the ports given as a port file's text.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/headless.h"
#include "platform/ports.h"
#include "toolkit/window.h"

namespace testdir {

inline std::string ReadBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "morlik-test-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    headless::Start();
    InitPopups();  // a scenario that ended inside a dialog leaves its pop-up
    ports::ConfigureFromText(port_text_, (dir_ / "nodev").string());
  }
  void TearDown() override {
    ports::Release();
    headless::Stop();
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // Ports of the machine for the next SetUp (two serial, one parallel).
  std::string port_text_ = "COM1=sim\nCOM2=sim\nLPT1=sim\n";
  std::filesystem::path dir_;

 private:
  std::filesystem::path old_;
};

}  // namespace testdir
