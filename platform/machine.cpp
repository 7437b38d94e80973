// The emulated PC back to its start values; see machine.h.
#include "platform/machine.h"

#include "platform/console.h"
#include "platform/dosclock.h"
#include "platform/dossystem.h"
#include "platform/keyboard.h"
#include "platform/notes.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "platform/video.h"

namespace platform {

void ResetMachine() {
  timer::Reset();  // first: the keyer thread is joined before what it reads is reset
  ports::Reset();
  dosclock::Reset();
  video::Reset();
  console::Reset();
  keyboard::Clear();
  ResetDos();
  notes::Reset();
}

}  // namespace platform
