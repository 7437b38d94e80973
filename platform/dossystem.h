// The rest of the DOS services the programs use: the memory figure, the
// command line and the program end.
//
// Memory is ordinary allocation; only the "largest free block" figure that
// the logger sizes its QSO slots by is kept, as a constant: the slots take
// MaxAvail div 90, at most 3000, so 300000 bytes give the full 3000 slots
// with room to spare (300000 div 90 = 3333).
//
// Callers: the start-up of both programs (SetCommandLine from main, then
// ParamCount/ParamStr), the logger's capacity rule, every program end.
// Foreground only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr std::int64_t kLargestFreeBlock = 300000;
static_assert(kLargestFreeBlock / 90 >= 3000, "the full 3000 QSO slots fit");

// The size of the largest free heap block in bytes.
std::int64_t MaxAvail();

// Kept from main; argv[0] is the program's name.
void SetCommandLine(int argc, const char* const* argv);
int ParamCount();             // arguments after the program's name
std::string ParamStr(int n);  // argument n (0: the program); empty when there is none

// Ends the program with an exit code through the one exit path.
[[noreturn]] void Halt(int code, std::string_view message = {});
