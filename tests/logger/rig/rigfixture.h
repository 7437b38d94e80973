// What the rig tests share: a contest TEST with a log of 100 QSOs in the
// test's own folder, the rig's poll stopped after each test, and whether the
// rig reads a given frequency and mode.
#pragma once

#include <cstdint>
#include <string>

#include "logger/app/startup.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/rig/rigfollow.h"
#include "logger/rig/rigpoll.h"
#include "tests/eventually.h"
#include "tests/logger/tempdir.h"

namespace rigtest {

using testtools::Eventually;

inline bool Reads(std::uint64_t hz, const std::string& mode) {
  const rig::RigReading r = rig::CurrentRigReading();
  return r.link == rig::Link::kUp && r.hz == hz && r.mode == mode;
}

class RigContest : public testdir::InTempDir {
 protected:
  void SetUp() override {
    testdir::InTempDir::SetUp();
    ResetModules();
    SetContestName("TEST");
    SetQsoCapacity(100);
    AllocateLog();
  }
  void TearDown() override {
    rig::StopRig();
    rig::ResetFollow();
    ReleaseLog();
    testdir::InTempDir::TearDown();
  }
};

}  // namespace rigtest
