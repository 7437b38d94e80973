// A wake-up that another thread gives the foreground while it waits for a
// key: work prepared elsewhere (for example what the radio reported) is then
// taken up between two keys, in the foreground, without a key being pressed.
//
// Wake() may be called from any thread. The waiting backend returns from its
// wait when the wake-up pipe becomes readable and empties it; the flag says
// whether a wake-up has been given since the last Take().
#pragma once

namespace wakeup {

void Wake();
// True once per run of Wake() calls; clears the flag.
bool Take();
// Read end of the pipe, for backends that wait in poll(); -1 when there is none.
int Fd();
// Empties the pipe (the backend, after poll() found it readable).
void Drain();

}  // namespace wakeup
