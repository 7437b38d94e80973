// The label settings: the size box and the device box of the main screen,
// the F2 menus (size, and for size F its rows and font), the F3 menus
// (device, and with two printers the port), the selection box and the rule
// that picks the printer set-up string. Settings are not saved: every run
// starts with size A, 8 rows, STANDARD, device FILE and LPT1.
//
// Callers: the start-up and the command loop. Foreground only.
#pragma once

namespace labels {

void ShowSizeList();
void ShowDeviceList();
void ChooseSize();
void ChooseDevice();
void ShowSelection();

}  // namespace labels
