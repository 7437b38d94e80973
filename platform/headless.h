// The headless backend: the whole emulated PC without a terminal, for tests.
// Keys come from a script, the screen is read back cell by cell, the clock is
// a fake that the test sets and that waits advance, the keyer ticks are fired
// one by one, and ports and speaker record what happened. ExitProgram throws
// platform::ProgramEnded instead of ending the process, so a test regains
// control at the program's one exit path.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/exit.h"
#include "platform/keycodes.h"

namespace headless {

// Exit code of a scenario whose key script ran out while the program waited.
constexpr int kScriptEnded = -1;

// 2026-06-06 12:00:00 UTC, the fake clock's default.
constexpr std::int64_t kDefaultUtcNs = 1'780'747'200LL * 1'000'000'000;

// Resets the machine (platform::ResetMachine, the speaker's record) and makes
// the headless backend current, with the fake clock at utc_ns, the tone only
// recorded and an end that throws ProgramEnded.
void Start(std::int64_t utc_ns = kDefaultUtcNs);
void Stop();  // back to the system's clock and end, and no backend

// The fake clock: UTC set, both clocks moved forward (as every wait does).
void SetClockUtcNs(std::int64_t utc_ns);
void AdvanceClockNs(std::int64_t ns);

// The key script. A key is handed to the program when it waits for one (one
// key per wait), so a program that polls (KeyWaiting) sees nothing; a key
// pressed "after" some time arrives once the fake clock has moved that far,
// also while the program only polls.
void PressKeys(std::initializer_list<key::Code> keys);
void Type(std::string_view text);  // one key per character
void PressKeyAfterMs(int ms, key::Code code);
std::size_t KeysLeft();

// The screen, 1-based like the callers' coordinates. Characters are code
// page 437 bytes.
std::string Row(int row);  // all 80 characters of a row
std::string Text(int col, int row, int length);
std::uint8_t Char(int col, int row);
std::uint8_t Attr(int col, int row);
std::string Dump();  // 25 rows, for failure messages

// Runs body until it reaches the exit path (or returns); the result tells
// how it ended. A body that returns gives code 0 and message "returned".
platform::ProgramEnded Run(const std::function<void()>& body);

}  // namespace headless
