// Reading the log file: bare 55-byte QSO records in the order the logger
// wrote them, record n (counted from 1) at byte (n - 1) x 55, no header. A
// last partial record (a file cut short) does not count. Both programs read
// their log through here: the logger into its slots, the label printer into
// its table; only the logger writes it back.
//
// Every file failure ends the program with the run-time error report naming
// the caller's code position. Foreground only.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "contest/qsorecord.h"
#include "platform/runerror.h"

// Hands records 1..k of the named log file to take(n, record) in order, k
// being the records in the file but at most max_records; returns how many
// whole records the file holds (more than k when it did not fit).
std::uint32_t ReadLogRecords(std::string_view name, std::uint32_t max_records,
                             const std::function<void(std::uint32_t, const QsoRecord&)>& take,
                             platform::SourceLoc where = platform::SourceLoc::current());

// Whether a record holds only what the logger writes into a log: every length
// byte within its field's size, the significant characters of each field of
// the kinds the entry line produces (Nr digits and blanks; Date and Utc
// digits; Band digits and blanks; Call letters, digits and "/"; Rs and Rr
// digits and blanks; Prov and Mult letters; Mode letters and blanks) and
// Points 0 or 1. Empty fields pass, so do the bytes behind a field's length.
// A log file with a record that fails, or with bytes of a cut-off last
// record, is not a log the logger wrote whole.
bool CouldBeQso(const QsoRecord& record);
