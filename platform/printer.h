// The printers behind BIOS 17h and the DOS devices LPT1..LPT3.
//
// Printer n (0 = LPT1) is the port file's PRN(n+1) line: a raw device
// (/dev/lpN, /dev/usb/lpN), a print queue of the system's print service
// (`queue:NAME`, sent as a raw job with `lp -d NAME -o raw`), or `file:PATH`
// (appends, always ready). Bytes for a printer — from BiosPrintChar and from a
// PrinterDevice — are collected and sent as ONE write or ONE job when the job
// ends: when a PrinterDevice is closed, or by EndPrintJob. A label is the set-up
// bytes through the BIOS followed by the text through the device, so it
// reaches the printer whole. Closing a device with nothing collected sends
// nothing (the programs open and close LPT1 just to check it).
//
// Status byte (BIOS 17h function 02h), 0x90 = ready: a parallel device's
// status register r gives (r & 0xF8) ^ 0x48; a USB printer's
// 0x80 | (r & 0x30) | (r & 0x08 ? 0 : 0x08); a queue 0x90 when it is enabled
// and accepts jobs, else 0x08, plus 0x20 when it reports no paper. A printer
// that is not configured, a device that cannot be opened and a status that
// cannot be read give 0x08, never 0x90.
//
// Foreground only (the label printer's command loop, the logger's outputs).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/portfile.h"

namespace printer {

constexpr std::uint8_t kReady = 0x90;
constexpr std::uint8_t kError = 0x08;
constexpr std::uint8_t kNoPaper = 0x20;
constexpr int kMaxPrinters = portfile::kMaxPrn;

// Takes the PRN entries of a port file (others are ignored); forgets what
// was collected before. Notes for entries that cannot work.
void Configure(const std::vector<portfile::Entry>& entries, std::vector<std::string>* notes);
// Sends what is still collected, then forgets the printers.
void Release();
// 1-based number of the highest configured printer, 0 for none.
int HighestConfigured();

std::uint8_t BiosPrinterStatus(int printer);       // BIOS 17h function 02h
void BiosPrintChar(int printer, std::uint8_t ch);  // BIOS 17h function 00h: collected

// Sends what printer has collected as one write or one job. Returns false with
// a one-line *error when it could not be sent (nothing collected: true).
bool EndPrintJob(int printer, std::string* error);

// The DOS device "LPT1".."LPT3" (also "PRN" for LPT1) opened as text output.
class PrinterDevice {
 public:
  bool Open(std::string_view name);  // false: no such device name
  void Write(std::string_view text);
  // Ends the job (EndPrintJob); false with *error when it could not be sent.
  bool Close(std::string* error);
  bool IsOpen() const { return printer_ >= 0; }

 private:
  int printer_ = -1;
  bool unconfigured_written_ = false;  // text for a printer that is not configured
};

// The print queue behind printer n (`queue:NAME`), empty when it is none.
std::string QueueName(int printer);
// Sends a document (a PDF) to printer n's print queue as a normal job, which
// the print service turns into what its printer takes (not raw); false with
// a one-line *error, also when printer n is no print queue.
bool PrintDocument(int printer, std::string_view document, std::string* error);

// How the print service's commands (lp, lpstat) are run: the system's runner
// starts the named program from PATH without a shell, hands it input on
// stdin, collects its output and ends it after timeout_ms. Another runner,
// such as a test's own print service, can be installed in its place.
struct CommandResult {
  bool ran = false;  // started and ended by itself within the time
  int exit_code = -1;
  std::string out;
  std::string err;
};
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  virtual CommandResult Run(const std::vector<std::string>& args, std::string_view input, int timeout_ms) = 0;
};
CommandRunner& SystemCommands();
// Returns the runner installed before.
CommandRunner* UseCommandRunner(CommandRunner* runner);

}  // namespace printer
