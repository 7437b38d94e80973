// The PDF read back by independent tools from Debian's poppler-utils:
// pdfinfo (pages, page size), pdftotext (the text inside a box of the page)
// and pdftoppm (the page as a grey picture). Without them a test is skipped
// on a developer's machine and fails in CI (CI set in the environment).
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/findtool.h"

extern char** environ;

namespace pdftools {

using testtools::FindTool;

inline constexpr const char* kFailed =
    "\x01"
    "failed";

// Runs the tool with args; its standard output, or kFailed when it did not end with 0.
inline std::string Run(const std::string& tool, const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return kFailed;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> all = {FindTool(tool)};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  if (spawned != 0) return kFailed;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : kFailed;
}

#define PDFTOOLS_REQUIRE()                                                                                \
  TESTTOOLS_REQUIRE(!pdftools::FindTool("pdfinfo").empty() && !pdftools::FindTool("pdftotext").empty() && \
                        !pdftools::FindTool("pdftoppm").empty(),                                          \
                    "pdfinfo/pdftotext/pdftoppm (poppler-utils)")

// Runs of blanks as one: pdftotext's layout guesses the width of a gap.
inline std::string Squeezed(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' || out.empty() || out.back() != ' ') out.push_back(c);
  return out;
}

// A value of pdfinfo's output ("Pages", "Page size").
inline std::string Info(const std::string& file, const std::string& key) {
  const std::string text = Run("pdfinfo", {file});
  const std::size_t at = text.find("\n" + key + ":");
  if (at == std::string::npos) return "";
  std::size_t start = text.find_first_not_of(' ', at + key.size() + 2);
  const std::size_t end = text.find('\n', start);
  return text.substr(start, end - start);
}

// The text pdftotext finds inside the box (points from the top left) of a page.
inline std::string TextIn(const std::string& file, int page, double x, double y, double w, double h) {
  const auto i = [](double v) { return std::to_string(static_cast<int>(v)); };
  return Run("pdftotext", {"-f", std::to_string(page), "-l", std::to_string(page), "-r", "72", "-x", i(x),
                           "-y", i(y), "-W", i(w), "-H", i(h), "-layout", file, "-"});
}

// A page rendered in grey at dpi: width, height and one byte per pixel (0 black, 255 white).
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  unsigned char At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
inline Picture Render(const std::string& file, int page, int dpi, const std::string& out_stem) {
  Picture p;
  if (Run("pdftoppm", {"-f", std::to_string(page), "-l", std::to_string(page), "-r", std::to_string(dpi),
                       "-gray", "-singlefile", file, out_stem})
          .starts_with(kFailed))
    return p;
  std::ifstream in(out_stem + ".pgm", std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> p.width >> p.height >> maxval;
  in.get();
  if (magic != "P5" || maxval != 255) return Picture{};
  p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
  in.read(reinterpret_cast<char*>(p.pixels.data()), static_cast<std::streamsize>(p.pixels.size()));
  return p;
}

}  // namespace pdftools
