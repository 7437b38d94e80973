// What the rig tests share: a contest TEST with a log of 100 QSOs in the
// test's own folder (tests/logger/contestdir.h), the rig's poll stopped
// after each test, and whether the rig reads a given frequency and mode.
#pragma once

#include <cstdint>
#include <string>

#include "logger/rig/rigfollow.h"
#include "logger/rig/rigpoll.h"
#include "tests/eventually.h"
#include "tests/logger/contestdir.h"

namespace rigtest {

using testtools::Eventually;

inline bool Reads(std::uint64_t hz, const std::string& mode) {
  const rig::RigReading r = rig::CurrentRigReading();
  return r.link == rig::Link::kUp && r.hz == hz && r.mode == mode;
}

class RigContest : public testdir::InContest {
 protected:
  RigContest() : InContest(100) {}
  void TearDown() override {
    rig::StopRig();
    rig::ResetFollow();
    InContest::TearDown();
  }
};

}  // namespace rigtest
