// The main of every test program: gtest's, run with HOME and the XDG folders
// in a temporary folder of its own (removed at the end), so that no test
// reads the user's port file or writes into the user's notes log.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string pattern = (std::filesystem::temp_directory_path() / "morlik-home-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  const std::filesystem::path home = pattern;
  setenv("HOME", home.c_str(), 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
    const std::filesystem::path dir = home / name;
    std::filesystem::create_directory(dir);
    setenv(name, dir.c_str(), 1);
  }
  const int result = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return result;
}
