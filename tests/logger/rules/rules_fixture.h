// A headless machine with an empty log, and a way to log QSOs the way the
// entry loop does (dupe check, Points, band tallies, multiplier mark), for the
// contest rules' tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "contest/qsorecord.h"
#include "logger/app/startup.h"
#include "logger/log/entryline.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "logger/rules/scoring.h"
#include "logger/rules/validation.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "toolkit/window.h"

namespace rules_test {

constexpr int k160 = 1, k80 = 2, k40 = 3, k20 = 4, k15 = 5, k10 = 6;
constexpr int kSsb = 1, kCw = 2;

struct Qso {
  std::string_view call;
  int band;
  int mode;
  std::string_view prov = "NH";
  std::string_view utc = "1200";
};

class RulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Start();
    ResetModules();
    SetQsoCapacity(3001);
    AllocateLog();
    Params().DbaseOn = false;
    SetEntryRow(1);
    SelectLogWindow();
  }
  void TearDown() override {
    ReleaseLog();
    headless::Stop();
  }
};

// The record of the entry line, filled as the entry line leaves it.
inline QsoRecord& Fill(const Qso& q) {
  QsoRecord& r = CurrentRecord();
  r.Call = q.call;
  r.Band = BandCode(q.band);
  r.Mode = ModeCode(q.mode);
  r.Rs = DefaultRstOf(q.mode);
  r.Rr = DefaultRstOf(q.mode);
  r.Prov = q.prov;
  r.Utc = q.utc;
  r.Date = "060626";
  return r;
}

// Logs a new QSO as the entry loop does; returns whether it was a duplicate.
inline bool Log(const Qso& q) {
  SetBandIndex(q.band);
  SetModeIndex(q.mode);
  QsoRecord& r = Fill(q);
  const bool dupe = CheckDupe(r.Call.view(), r.Band.view(), r.Mode.view());
  r.Points = dupe ? 0 : 1;
  AddBandPoints(q.band, r.Points);
  if (CheckNewMult(CurQso())) r.Mult = r.Prov.view();
  AddBandQso(q.band);
  SetCurQso(static_cast<std::uint16_t>(CurQso() + 1));
  SetNextQso(CurQso());
  return dupe;
}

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
