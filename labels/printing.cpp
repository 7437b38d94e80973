// The print command and the label devices; see printing.h. Foreground only.
#include "labels/printing.h"

#include <array>
#include <utility>

#include "labels/files.h"
#include "labels/labelstate.h"
#include "labels/layouts.h"
#include "labels/logwindow.h"
#include "labels/messagebox.h"
#include "labels/qslmemory.h"
#include "labels/sheetdevice.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "platform/keycodes.h"
#include "platform/printer.h"
#include "platform/runerror.h"
#include "platform/sharedfile.h"
#include "toolkit/colours.h"
#include "toolkit/window.h"

namespace labels {

namespace {

PrinterStatusSource g_status_source = printer::BiosPrinterStatus;

constexpr int kTries = 3;
using namespace colour;

void Beep(int hz, int ms) {
  ToneOn(hz);
  Pause(ms);
  ToneOff();
}

std::string PrinterTarget() { return "PRINTER (" + State().PortName.str() + ")"; }
std::string FileTarget() { return State().QslFile.str(); }

// With two printers the port menu; the device is then checked.
void PrinterChosen() {
  LabelState& s = State();
  // With one printer or none there is nothing to choose, and port and name stay as they are.
  if (s.PrinterCount <= 1) return;
  SetBackground(0);
  OpenPopup(59, 15, 76, 18, " PORT ", 11, 15);
  ClearWindow();
  PutHotkeyLabel(5, 1, "A.   LPT1", 15, 11);
  PutHotkeyLabel(5, 2, "B.   LPT2", 15, 11);
  const std::uint8_t port = MenuChoiceKeep(3, 1, 18, 2, s.PrinterPort, 64, "AB");
  // Number and name must change together: set-up bytes and status test go by PrinterPort, the
  // label text by PortName. Any answer other than 1 selects LPT1.
  s.PrinterPort = port == 1 ? 1 : 0;
  s.PortName = port == 1 ? "LPT2" : "LPT1";
  ClosePopup();
  OpenAndClosePrinterDevice();
}

void FileChosen() { EnsureLabelFile(); }

// The set-up bytes through the BIOS, then the text through the DOS device:
// the printer gets the label as one job.
bool PrintToPrinter(const std::vector<std::string>& lines) {
  const LabelState& s = State();
  SendSetup();
  printer::PrinterDevice device;
  if (!device.Open(s.PortName.view()))
    platform::RunTimeErrorBecause(platform::dos_error::kFileNotFound, "open", s.PortName.view(),
                                  "no such device");
  for (const std::string& line : lines) device.Write(line + "\r\n");
  std::string error;
  if (!device.Close(&error))
    platform::RunTimeErrorBecause(platform::dos_error::kDiskWrite, "write", s.PortName.view(), error);
  return true;
}

// A line with the set-up bytes, then the label, appended to the label file
// (a Ctrl-Z at its end dropped) under its lock. A failure is shown and the
// file keeps its last whole label.
bool PrintToFile(const std::vector<std::string>& lines) {
  const LabelState& s = State();
  std::string text = std::string(s.PrinterSetup.view()) + "\r\n";
  for (const std::string& line : lines) text += line + "\r\n";
  const std::string name = s.QslFile.str();
  platform::SharedFile file;
  std::optional<FileFailure> failed = file.OpenForUpdate(name);
  std::string last;
  const std::uint64_t size = file.Size();
  if (!failed && size > 0) failed = file.Read(size - 1, 1, last);
  if (!failed) failed = file.ReplaceTail(last == "\x1a" ? size - 1 : size, text);
  file.Close();
  if (failed) {
    FileErrorBox(name, *failed, "the label is not filed");
    return false;
  }
  Beep(400, 200);
  return true;
}

// The row's position is the device number kept in LabelDevice, so the order must match the kDevice
// constants.
constexpr std::array<LabelDeviceEntry, 3> kDevices = {{
    {"A.  PRINTER", PrinterTarget, PrinterChosen, true, PrintToPrinter},
    {"B.  FILE   ", FileTarget, FileChosen, false, PrintToFile},
    {"C. SHEET (PDF)", SheetTarget, SheetChosen, false, QueueForSheet},
}};
// Ties the printer row to its index. FILE and SHEET carry the same flag, so swapping those two
// would still compile.
static_assert(kDevices[kDevicePrinter].tested_for_ready && !kDevices[kDeviceFile].tested_for_ready &&
              !kDevices[kDeviceSheet].tested_for_ready);

const LabelDeviceEntry& DeviceInUse() {
  const std::uint8_t d = State().LabelDevice;
  // A device number beyond the table, 3 or more, falls back to the label file.
  return kDevices[d < kDevices.size() ? d : kDeviceFile];
}

}  // namespace

std::span<const LabelDeviceEntry> LabelDevices() { return kDevices; }

PrinterStatusSource UsePrinterStatusSource(PrinterStatusSource source) {
  return std::exchange(g_status_source, source);
}

void OpenAndClosePrinterDevice() {
  printer::PrinterDevice device;
  std::string ignored;
  // A port that cannot be opened is passed over silently here; PrintToPrinter reports it when a
  // label is due.
  if (device.Open(State().PortName.view())) device.Close(&ignored);
}

void SendSetup() {
  const LabelState& s = State();
  for (char byte : s.PrinterSetup.view())
    printer::BiosPrintChar(s.PrinterPort, static_cast<std::uint8_t>(byte));
}

bool PrinterReady() {
  const int port = State().PrinterPort;
  const std::uint8_t status = g_status_source(port);
  if (status == printer::kReady) return true;
  ErrorBox(" Printer error - ");
  return false;
}

bool PrintLabel() {
  const LabelState& s = State();
  if (s.CursorQso < 1 || s.CursorQso > s.QsoCount) return false;
  return DeviceInUse().print(LabelLines(Qso(s.CursorQso), s));
}

void PrintCommand() {
  const LabelState& s = State();
  if (s.QsoCount == 0) return;  // no QSO, no label
  SetTextColour(0);
  SetBackground(kLightGrey);
  PreviewLabel(false);
  SetBackground(kGreen);
  SetTextColour(kWhite);
  OpenPopup(23, 22, 57, 24, " PRINT ? ", 12, 14);
  ClearWindow();
  PlaceCursor(5, 1);
  WriteText("Print this label ? (Y/N)");
  PlaceCursor(25, 1);
  const std::uint8_t key = ReadKeyChar();
  ClosePopup();
  ClosePopup();
  SetBackground(0);
  if (key == 0) {
    ReadKeyChar();
    return;
  }
  if (key == ::key::kEsc) {
    FlushKeyboard();
    return;
  }
  if (key != 13 && key != 'Y' && key != 'y') return;
  SetBackground(kGreen);
  SetTextColour(kWhite);
  const bool tested = DeviceInUse().tested_for_ready;
  // A printer's label is marked before the printer is tested (a printer that
  // stays not ready ends the program); a filed or queued one only once it is
  // on disk.
  if (tested) {
    SetQslMark();
    bool ready = false;
    for (int attempt = 0; attempt < kTries && !ready; ++attempt) {
      ready = PrinterReady();
      Beep(200, 100);
    }
    if (!ready) {
      SetTextWindow(1, 1, 80, 25);
      SetTextAttribute(NormalAttribute());
      ClearWindow();
      constexpr std::string_view kEnd = "Program terminated - printer error !";
      WriteLine(kEnd);
      platform::ExitProgram(1, kEnd);
    }
  }
  if (!PrintLabel()) return;
  if (!tested) SetQslMark();
  RememberLabel(s.CursorQso, s.LabelDevice);
}

}  // namespace labels
