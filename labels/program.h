// The label printer's start-up, main screen and command loop: the start in
// its order (operator, logs, printers, the main screen with its seven boxes,
// the log), then the loop that reads one command at a time (ReadCommand) and
// carries it out, the quit dialog and the fatal end.
//
// Callers: main (RunLabels) and the tests. Foreground only.
#pragma once

#include <cstdint>
#include <string_view>

namespace labels {

constexpr std::string_view kVersion = "1.0";

// Results of ReadCommand.
enum : std::uint8_t {
  kCmdPrint = 0,
  kCmdSize = 1,
  kCmdDevice = 2,
  kCmdMoved = 3,
  kCmdSearch = 4,
  kCmdSearchAgain = 5,
  kCmdPreviewed = 6,
  kCmdOperators = 7,
  kCmdSelection = 8,
  kCmdNone = 254,
  kCmdQuit = 255,
};

// The whole program: start-up, then the command loop until the program ends.
[[noreturn]] void RunLabels();

// Every module's state back to its start value: the program's state (logs,
// settings, the log window), the sheet in use and its queue, the marks of
// earlier labels, the operator files found. The start-up begins with it, and
// so do the tests: a module with state of its own adds its reset here. (The
// printer status source is a test's seam, set before the run.)
void ResetModules();

// The main screen: the seven frames with their titles, the logo and the key help.
void DrawMainScreen();

// Reads keys until one gives a command (10 or less, or quit); movements, F1,
// F6 and Alt-M are carried out on the way. The cursor waits at (column, row)
// of the log window.
std::uint8_t ReadCommand(int column, std::uint8_t row);

// The " EXIT " question; ends the program on Y or Enter, else returns.
void ConfirmQuit();

// Ends the program with the message (and the version line) on a cleared
// screen; the message is also left on the terminal after it is given back.
[[noreturn]] void FatalExit(std::string_view message, int exit_code);

}  // namespace labels
