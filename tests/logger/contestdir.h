// A logger test in a folder of its own (tests/tempdir.h) with the contest
// TEST open: every module back at its start, a log of capacity QSOs
// allocated for the test and released after it.
#pragma once

#include <cstdint>

#include "logger/app/startup.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "tests/tempdir.h"

namespace testdir {

class InContest : public InTempDir {
 protected:
  explicit InContest(std::uint16_t capacity) : capacity_(capacity) {}
  void SetUp() override {
    InTempDir::SetUp();
    ResetModules();
    SetContestName("TEST");
    SetQsoCapacity(capacity_);
    AllocateLog();
  }
  void TearDown() override {
    ReleaseLog();
    InTempDir::TearDown();
  }

 private:
  std::uint16_t capacity_;
};

}  // namespace testdir
