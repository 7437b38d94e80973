// A headless machine with an empty log in a folder of the test's own, for
// the contest rules' tests: QSOs are logged through the entry line's own
// steps (tests/logger/entryqso.h), and records a log file not written by the
// entry line may hold are put in as its loading tallies them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "contest/qsorecord.h"
#include "logger/app/startup.h"
#include "logger/log/contest.h"
#include "logger/log/entryline.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "logger/rules/scoring.h"
#include "logger/rules/validation.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "tests/logger/entryqso.h"
#include "tests/logger/tempdir.h"
#include "toolkit/window.h"

namespace rules_test {

using entryqso::k10;
using entryqso::k15;
using entryqso::k160;
using entryqso::k20;
using entryqso::k40;
using entryqso::k80;
using entryqso::kCw;
using entryqso::kSsb;
using entryqso::Qso;

class RulesTest : public testdir::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    StartEmptyLog();
  }
  void TearDown() override {
    ReleaseLog();
    InTempDir::TearDown();
  }
  // Every module at its start, an empty log of contest TEST on entry row 1.
  static void StartEmptyLog() {
    ResetModules();
    SetContestName("TEST");
    SetQsoCapacity(3001);
    AllocateLog();
    Params().DbaseOn = false;
    SetEntryRow(1);
    SelectLogWindow();
  }
};

// Logs a new QSO as the entry loop does; returns whether it was a duplicate.
inline bool Log(const Qso& q) { return entryqso::LogQso(q).duplicate; }

// A record as a log file not written by the entry line may hold it, in the
// next slot, tallied as LoadLog does.
inline void LoadRaw(std::string_view band, std::string_view mode, std::string_view prov,
                    std::string_view utc = "1200", std::uint8_t points = 1) {
  const std::uint16_t k = NextQso();
  QsoRecord& r = Slot(k);
  r.Call = "PA0RAW";
  r.Band = band;
  r.Mode = mode;
  r.Prov = prov;
  r.Mult = prov;
  r.Utc = utc;
  r.Points = points;
  TallyLoadedRecord(k);
  SetNextQso(static_cast<std::uint16_t>(k + 1));
  SetCurQso(NextQso());
}

}  // namespace rules_test
