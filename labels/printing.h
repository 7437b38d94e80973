// Printing one label: the print command of Enter (preview, question, QSL
// mark, printer test, printing), the set-up bytes through the BIOS printer
// service, the printer-ready test over its status byte, and the devices a
// label can go to, kept as a table: each device's menu entry, its target
// text, what choosing it does, whether it is tested for ready, and its print
// step.
//
// Callers: the command loop (PrintCommand) and the settings (the device
// table). Foreground only; a printer that fails ends the program with the
// run-time error report, a file that fails gets a box and the program goes
// on. A QSO is marked only once its label went out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace labels {

struct LabelDeviceEntry {
  std::string_view menu_text;                            // in the device box
  std::string (*target)();                               // the selection box's "TARGET: " line
  void (*chosen)();                                      // after the device menu picked it
  bool tested_for_ready;                                 // the print command asks PrinterReady first
  bool (*print)(const std::vector<std::string>& lines);  // false: not out, the failure shown
};
std::span<const LabelDeviceEntry> LabelDevices();

// The DOS device named by PortName opened for output and closed again.
void OpenAndClosePrinterDevice();

void PrintCommand();
// The current QSO's label to the device in use; false when it did not go out.
bool PrintLabel();
void SendSetup();
// Ready only when the status byte is exactly 0x90; else the error box.
bool PrinterReady();

// Where PrinterReady reads the status byte: the platform's printers (BIOS 17h
// function 02h) unless another source is installed, such as a test's
// simulated printer. Returns the source installed before.
using PrinterStatusSource = std::uint8_t (*)(int printer);
PrinterStatusSource UsePrinterStatusSource(PrinterStatusSource source);

}  // namespace labels
