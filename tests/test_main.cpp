// The main of every test program: gtest's, run with HOME and the XDG folders
// in a temporary folder of its own (removed at the end), so that no test
// reads the user's port file or writes into the user's notes log.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::filesystem::path g_home;
pid_t g_owner = 0;

// Also at an exit that does not come back to main (a test that ends the
// process); not in a child that a test forked.
void RemoveHome() {
  if (getpid() != g_owner) return;
  std::error_code ec;
  std::filesystem::remove_all(g_home, ec);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string pattern = (std::filesystem::temp_directory_path() / "morlik-home-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 2;
  g_home = pattern;
  g_owner = getpid();
  std::atexit(RemoveHome);
  const std::filesystem::path& home = g_home;
  setenv("HOME", home.c_str(), 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
    const std::filesystem::path dir = home / name;
    std::filesystem::create_directory(dir);
    setenv(name, dir.c_str(), 1);
  }
  return RUN_ALL_TESTS();
}
