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
