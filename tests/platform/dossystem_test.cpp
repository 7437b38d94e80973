// Tests of the emulated DOS system: free memory, the command line, Halt.
#include "platform/dossystem.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/headless.h"

namespace {

TEST(DosSystem, LargestFreeBlockGivesTheFullLogCapacity) {
  // The logger's rule: largest free block div 90, at most 3000 slots.
  EXPECT_EQ(3000, std::min<std::int64_t>(MaxAvail() / 90, 3000));
}

TEST(DosSystem, CommandLineArguments) {
  const char* argv[] = {"morlik", "varn26", "extra"};
  SetCommandLine(3, argv);
  EXPECT_EQ(2, ParamCount());
  EXPECT_EQ("morlik", ParamStr(0));
  EXPECT_EQ("varn26", ParamStr(1));
  EXPECT_EQ("extra", ParamStr(2));
  // Indexes past the last parameter or below zero give an empty string, not an error.
  EXPECT_EQ("", ParamStr(3));
  EXPECT_EQ("", ParamStr(-1));
  const char* alone[] = {"morlik-qsl"};
  SetCommandLine(1, alone);
  EXPECT_EQ(0, ParamCount());
  EXPECT_EQ("", ParamStr(1));
}

TEST(DosSystem, HaltEndsThroughTheExitPath) {
  headless::Start();
  const auto end = headless::Run([] { Halt(0, "Program aborted by user..."); });
  headless::Stop();
  EXPECT_EQ(0, end.code);
  EXPECT_EQ("Program aborted by user...", end.message);
}

}  // namespace
