// The keyboard buffer: a queue of DOS key codes (see keycodes.h), filled by
// the backend from what the terminal or a test script delivers. Foreground
// only.
#pragma once

#include "platform/keycodes.h"

namespace keyboard {

void Push(key::Code code);
bool Empty();
key::Code Pop();  // the oldest code; 0 when empty
void Clear();     // also forgets the second half of an extended key

// The second step of ReadKeyChar: after an extended key gave 0, the scan code
// is still owed to the next call.
bool HasPendingScan();
void SetPendingScan(std::uint8_t scan);
std::uint8_t TakePendingScan();

}  // namespace keyboard
