// The emulated PC as it boots, in one call: every platform module's state
// that a run changes back to its start value. A process starts with these
// values; tests reach them again through headless::Start, so no module that
// keeps state between runs can be missed by a fixture.
//
// What is not reset by value, and why: the vectors, the video memory and the
// ports' slots are read by the keyer thread (and the slots by the exit's
// signal handler), so they are emptied in place; the terminal's restore bytes
// and window-change pipe belong to a real terminal between terminal::Start
// and its end; the memory lock's note describes the process, whose pages stay
// locked. The clock, the program end and the sound output are switched by
// headless::Start itself.
//
// Callers: headless::Start. Foreground only; the keyer thread is stopped
// first, before anything it reads is reset.
#pragma once

namespace platform {

void ResetMachine();

}  // namespace platform
