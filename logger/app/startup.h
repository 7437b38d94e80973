// The logger's assembly: StartLogger sets up the emulated PC, RunLogger runs
// the start-up of every module in its order, asks for the contest (the
// command line's name or the file-name prompt below the list of archived
// contests), loads it and ends in the entry loop. What runs at start and in
// which order is read here and nowhere else.
//
// Callers: main (StartLogger); the scenario tests (RunLogger on the headless
// machine). Foreground only.
#pragma once

#include <string>
#include <vector>

// The program: the emulated PC set up (command line, memory lock, ports,
// sound, terminal, the keyer timer's priority), then RunLogger.
[[noreturn]] void StartLogger(int argc, char** argv);

// The logger on a machine that is set up: start-up, then the entry loop;
// start_notes are what the machine's set-up refused (the port file, the
// devices), kept after the reset for the screen and the notes log.
// Ends only through the quit sequence or the exit path.
[[noreturn]] void RunLogger(std::vector<std::string> start_notes = {});

// Every module's state back to its start value: the contest parameters and
// name (its locks given back), the log store (released), the log file's load
// findings, the log window, the entry line and loop, the keyer (removed when
// installed, its WinKeyer link ended), its hooks and memories, the tallies,
// the call database, the command words' settings, the notebook, the printed
// log's answers, the rig (stopped, no readings) and its frequencies, the
// station network and the other stations' QSOs, no saving steps at exit,
// no start notes.
// The start-up begins with it, and so does every test fixture: a module with
// state of its own adds its reset here.
void ResetModules();
