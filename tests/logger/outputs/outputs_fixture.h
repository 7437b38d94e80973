// A contest in a fresh temporary directory on the headless machine, with a
// way to put logged QSOs into the log store as a loaded log file would
// (tallies built record by record), for the tests of the contest outputs.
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
  std::uint8_t points = 1;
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

  // Logs q in the next slot, tallied as the log file's loading does.
  static QsoRecord& Log(const Qso& q) {
    const std::uint16_t k = NextQso();
    QsoRecord& r = Slot(k);
    r.Date = q.date;
    r.Utc = q.utc;
    r.Band = q.band;
    r.Call = q.call;
    r.Rs = q.rs;
    r.Rr = q.rr;
    r.Prov = q.prov;
    r.Mode = q.mode;
    r.Mult = q.prov;
    r.Points = q.points;
    TallyLoadedRecord(k);
    SetNextQso(static_cast<std::uint16_t>(k + 1));
    SetCurQso(NextQso());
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
