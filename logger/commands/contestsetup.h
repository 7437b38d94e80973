// The full-screen form that asks for the contest parameters when a contest
// is new: the station call, mode, operator, addresses, class and keying port.
//
// Callers: the start-up, when the contest's parameter file does not exist.
// Foreground only.
#pragma once

// Returns after writing the parameter file (Ctrl-Enter); Esc ends the program
// with "Program aborted by user..." and exit code 0, writing nothing.
void RunContestSetup();
