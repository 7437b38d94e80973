// The one exit path of both programs. Every end — quit, a fatal error, a
// signal — goes through ExitProgram, which in this order puts every key line
// up, silences the tone, stops the keyer thread and gives the terminal back;
// then prints the message (if any) on stderr and ends with the code.
//
// A signal that ends the program (SIGTERM, SIGHUP, SIGQUIT, SIGINT) puts the
// key lines up inside the handler at once; the foreground then runs the whole
// path at its next key wait or poll, including the program's saving steps.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

using ExitStep = void (*)();

// The program's own saving steps (parameter file, log, database), run after
// the terminal is restored when a signal ends the program.
void SetSaveSteps(ExitStep steps);
// Extra restore for a crash: async-signal-safe only (the terminal backend's raw reset).
void SetEmergencyRestore(ExitStep restore);

[[noreturn]] void ExitProgram(int code, std::string_view message = {});

// The columns of the narrowest terminal both programs run in.
constexpr std::size_t kMessageColumns = 80;
// The text with every line longer than width broken between words (the
// blank at a break is dropped); a word longer than width is cut. Lines the
// text already ends stay as they are. The system's end prints its message so.
std::string FitToColumns(std::string_view text, std::size_t width = kMessageColumns);

void InstallSignalHandlers();
// Runs the exit path when a signal asked the program to end; else returns.
void CheckSignals();
// Read end of a pipe that becomes readable when a signal arrives, for
// backends that wait in poll().
int SignalWakeFd();
// Ends the program as if signo had arrived (the terminal backend, when its
// terminal is gone: end of input is a hangup; tests, to simulate a signal).
void RequestTermination(int signo);

// What ends the process once the machine is released and the file locks are
// given back: the system's end prints the message (if any) on stderr, fitted
// to the columns, and exits with the code. Another end can be installed in its place, such as the
// headless machine's, which throws ProgramEnded so that a test regains
// control. An end that returns is followed by the system's.
using ProcessEnd = void (*)(int code, std::string_view message);
[[noreturn]] void SystemEnd(int code, std::string_view message);
ProcessEnd UseProcessEnd(ProcessEnd end);  // returns the end installed before

// How a program ended, as the headless machine's end reports it.
struct ProgramEnded {
  int code;
  std::string message;
};

}  // namespace platform
