// The terminal backend: the user's terminal as the PC's screen and keyboard.
// Output goes through ncursesw (the 80 x 25 video memory copied cell by cell
// into a pad, code page 437 drawn as Unicode, 16 colours on 8 backgrounds,
// blink); input is read from the tty byte by byte and turned into DOS key
// codes by KeyDecoder. A terminal smaller than 80 x 25 shows a message
// instead of a clipped picture until it is large enough again.
//
// Foreground only. Start installs the backend, the exit path's signal
// handlers and an async-signal-safe terminal reset for crashes; the exit path
// gives the terminal back through Backend::Restore.
#pragma once

#include <string>

namespace terminal {

// Esc alone counts as Esc once this long has passed with nothing after it.
constexpr int kEscTimeoutMs = 30;
// While waiting for a key, the screen is redrawn as soon as another thread
// (the keyer's clock) changes video memory; nothing wakes it otherwise.

// Takes over the process's terminal (stdin and stdout). program_name is shown
// in the "terminal too small" message. While the terminal is too small every
// key is dropped, except Esc in a program that keys CW (keys_cw), where it
// stops the CW. False, with nothing changed, when stdin or stdout is not a
// terminal, the terminal type is unknown, or the terminal cannot place the
// cursor (TERM=dumb and the like: its output would be a garbled stream);
// StartProblem then says which, for the one-line exit message. A terminal
// without colours still runs, in monochrome.
bool Start(const char* program_name = "MORLIK", bool keys_cw = true);
std::string StartProblem(const char* program_name);

}  // namespace terminal
