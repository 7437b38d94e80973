// The main screen of the logger: the log window's frame and column header,
// the time and help labels.
//
// Callers: the start-up, and whatever drew over the whole screen. Foreground only.
#pragma once

// The log window is left selected and cleared.
void DrawMainScreen();
