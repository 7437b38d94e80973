// The one way the logger's tests log a QSO: through the entry line's own
// steps, as an operator at the keys gives them. The band and mode keys set
// the ones in use, the clock shows the QSO's date and time, the call is
// typed and checked (CheckEntryCall), the reports and the province typed,
// and Enter completes it (CompleteEntryQso): numbering, points, the
// multiplier mark, the tallies, the record in the log file, the statistics.
//
// Needs the log store allocated, the log window current and a contest name
// in a folder of the test's own (the record goes to NAME.LOG).
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

#include "contest/qsorecord.h"
#include "logger/app/entryloop.h"
#include "logger/log/entryline.h"
#include "logger/log/logstore.h"
#include "platform/dosclock.h"

namespace entryqso {

constexpr int k160 = 1, k80 = 2, k40 = 3, k20 = 4, k15 = 5, k10 = 6;
constexpr int kSsb = 1, kCw = 2;

struct Qso {
  std::string_view call = {};
  int band = k20;
  int mode = kSsb;
  std::string_view prov = "NH";             // empty: as the call database fills it
  std::string_view utc = "1200";            // HHMM
  std::string_view date = "060626";         // DDMMYY
  std::optional<std::string_view> rs = {};  // none: the mode's default report
  std::optional<std::string_view> rr = {};
};

struct Logged {
  QsoRecord& record;  // its slot
  bool duplicate;     // as the call check found it
};

inline int TwoDigits(std::string_view text, std::size_t at) {
  int value = -1;
  std::from_chars(text.data() + at, text.data() + at + 2, value);
  return value;
}

// The band and mode keys and q's call typed on a new entry line (CurQso
// must be NextQso), then the call checked; true when it is a duplicate.
inline bool EnterCall(const Qso& q) {
  EXPECT_EQ(CurQso(), NextQso()) << "the entry line is on a new QSO";
  SetBandIndex(q.band);
  SetModeIndex(q.mode);
  CurrentRecord().Call = q.call;
  CheckEntryCall();
  return EntryFlags().duplicate;
}

// The rest of q typed after its call (the reports, and the province unless
// q leaves it to the call database) and Enter pressed with the clock at q's
// date and time; the clock shows what it showed before afterwards.
inline QsoRecord& CompleteQso(const Qso& q) {
  QsoRecord& r = CurrentRecord();
  r.Rs = q.rs.value_or(DefaultRstOf(ModeIndex()));
  r.Rr = q.rr.value_or(DefaultRstOf(ModeIndex()));
  if (!q.prov.empty()) r.Prov = q.prov;
  int year = 0, month = 0, day = 0, weekday = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
  GetDate(year, month, day, weekday);
  GetTime(hour, minute, second, hundredths);
  EXPECT_TRUE(SetDate(2000 + TwoDigits(q.date, 4) - (TwoDigits(q.date, 4) >= 80 ? 100 : 0),
                      TwoDigits(q.date, 2), TwoDigits(q.date, 0)))
      << q.date;
  EXPECT_TRUE(SetTime(TwoDigits(q.utc, 0), TwoDigits(q.utc, 2), 0, 0)) << q.utc;
  const std::uint16_t n = CurQso();
  EXPECT_TRUE(CompleteEntryQso()) << "the log had no slot for " << r.Call.view();
  SetDate(year, month, day);
  SetTime(hour, minute, second, hundredths);
  return Slot(n);
}

// Logs q as a new QSO: its call entered, then the QSO completed.
inline Logged LogQso(const Qso& q) {
  const bool duplicate = EnterCall(q);
  return {CompleteQso(q), duplicate};
}

}  // namespace entryqso
