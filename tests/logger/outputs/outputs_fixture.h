// A contest in a fresh temporary directory on the headless machine, with
// QSOs logged through the entry line's own steps (tests/logger/entryqso.h),
// for the tests of the contest outputs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "contest/qsorecord.h"
#include "logger/app/startup.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "logger/log/qsofrequency.h"
#include "logger/rules/scoring.h"
#include "platform/headless.h"
#include "tests/logger/entryqso.h"
#include "tests/logger/tempdir.h"

namespace outputs_test {

struct Qso {
  std::string_view call;
  std::string_view date = "060626";
  std::string_view utc = "1200";
  std::string_view band = "20 ";
  std::string_view mode = "CW ";
  std::string_view rs = "599";
  std::string_view rr = "599";
  std::string_view prov = "NH";
  std::uint8_t points = 1;  // as the entry line gives it: 0 for a duplicate
};

class Outputs : public testdir::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    ResetModules();
    SetContestName("TEST");
    SetQsoCapacity(3001);
    AllocateLog();
    ContestParameters& p = Params();
    p.StationCall = "PA0ABC";
    p.ContestModeText = "CW";
    p.OperatorText = "JAN JANSEN";
    p.HomeAddress = "DORPSSTRAAT 1, ZWOLLE";
    p.PortableAddress = "";
    p.ContestClass = "SOSB";
    SelectLogWindow();
  }
  void TearDown() override {
    ReleaseLog();
    InTempDir::TearDown();
  }

  // Logs q as the next QSO, as the entry line does.
  static QsoRecord& Log(const Qso& q) {
    QsoRecord& r = entryqso::LogQso({.call = q.call,
                                     .band = BandPosition(q.band),
                                     .mode = ModePosition(q.mode),
                                     .prov = q.prov,
                                     .utc = q.utc,
                                     .date = q.date,
                                     .rs = q.rs,
                                     .rr = q.rr})
                       .record;
    EXPECT_EQ(q.points, r.Points) << q.call << " at " << q.utc;
    return r;
  }

  // The note line as shown: row 19 from column 14.
  static std::string Note(std::size_t length) { return headless::Text(14, 19, static_cast<int>(length)); }
};

// Text written with "\n" line ends, as the files have them: CR LF.
inline std::string CrLf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace outputs_test
