// The rest of the DOS services the programs use: the memory figure, the
// command line and the program end.
//
// Memory is ordinary allocation; only the "largest free block" figure that
// the logger sizes its QSO slots by is kept: a PC's free conventional memory,
// less what the program has reserved before (the call database's 6000
// entries of 17 bytes). The slots take MaxAvail div 90, at most 3000, so the
// full 3000 slots still fit after that reserve.
//
// Callers: the start-up of both programs (SetCommandLine from main, then
// ParamCount/ParamStr), the logger's capacity rule, every program end.
// Foreground only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr std::int64_t kLargestFreeBlock = 450000;
static_assert((kLargestFreeBlock - 6000 * 17) / 90 >= 3000,
              "the full 3000 QSO slots fit beside the database");

// The size of the largest free heap block in bytes, less what is reserved.
std::int64_t MaxAvail();
// Takes bytes out of the largest free block, or gives them back (program
// start and tests). The reserve never goes below 0 or above the block.
void ReserveMemory(std::int64_t bytes);
void ReleaseMemory(std::int64_t bytes);

// No command line and nothing reserved, as the machine boots (tests).
void ResetDos();

// Kept from main; argv[0] is the program's name.
void SetCommandLine(int argc, const char* const* argv);
int ParamCount();             // arguments after the program's name
std::string ParamStr(int n);  // argument n (0: the program); empty when there is none

// Ends the program with an exit code through the one exit path.
[[noreturn]] void Halt(int code, std::string_view message = {});
