// The contest parameters, the parameter file and the set-up form of a new
// contest; see parameters.h. Foreground only.
#include "logger/log/parameters.h"

#include <array>
#include <string>
#include <string_view>

#include "logger/log/contest.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "platform/keycodes.h"
#include "platform/ports.h"
#include "platform/runerror.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace {

// The contest's parameters, and the stored keying port when it is not on
// this machine at this start.
struct ParameterState {
  ContestParameters params;
  std::uint16_t absent_port = 0;
};
ParameterState g_par;

constexpr std::uint16_t kStartKeyPort = 744;  // 2E8h + 4: COM4's modem control register
constexpr int kParameterLines = 22;

// ---- the parameter file ----

// Every line must be there: a file cut short is a read past its end.
std::string ReadTextLine(TextFile& file, int line) {
  if (file.Eof())
    platform::RunTimeErrorBecause(
        platform::dos_error::kDiskRead, "read", ParFileName(),
        "line " + std::to_string(line) + " of " + std::to_string(kParameterLines) + " is missing");
  return file.ReadLine();
}

// The flag word of line 22: only FALSE switches the database off; the word in
// small letters is the same word.
bool DbaseFlagFromText(std::string_view text) { return UpperText(text.substr(0, 6)) != "FALSE"; }

// Present: in the BIOS tables and with a keying device behind it.
bool PortPresent(long port) {
  if (port <= 0 || port > 0xFFFF || !ports::KeyingDeviceAt(static_cast<std::uint16_t>(port))) return false;
  for (int n = 1; n <= ComPortCount(); ++n)
    if (IsSerialKeyPort(port, n)) return true;
  for (int n = 1; n <= LptPortCount(); ++n)
    if (IsParallelKeyPort(port, n)) return true;
  return false;
}

}  // namespace

ContestParameters& Params() { return g_par.params; }

bool IsSerialKeyPort(long port, int n) {
  const std::uint16_t base = ComPortBase(n);
  return base != 0 && port == base + kSerialKeyRegister;
}
bool IsParallelKeyPort(long port, int n) {
  const std::uint16_t base = LptPortBase(n);
  return base != 0 && port == base + kParallelKeyRegister;
}
void ResetParameters() {
  g_par = {};
  g_par.params.KeyPort = kStartKeyPort;
}
CwMemoryText& CwMemory(int n) { return g_par.params.CwMemories[n >= 1 && n <= kCwMemoryCount ? n : 0]; }

void ReadParameters() {
  TextFile file;
  file.OpenRead(ParFileName());
  g_par.params.StationCall = ReadTextLine(file, 1);
  g_par.params.ContestModeText = ReadTextLine(file, 2);
  g_par.params.OperatorText = ReadTextLine(file, 3);
  g_par.params.HomeAddress = ReadTextLine(file, 4);
  g_par.params.PortableAddress = ReadTextLine(file, 5);
  g_par.params.ContestClass = ReadTextLine(file, 6);
  const long port = file.ReadNumber();
  for (int n = 1; n <= kCwMemoryCount; ++n) CwMemory(n) = ReadTextLine(file, 7 + n);
  g_par.params.ContestTime = file.ReadNumber();
  g_par.params.CwAccel = static_cast<std::uint8_t>(file.ReadNumber());  // a byte, as the file keeps it
  g_par.params.DbaseOn = DbaseFlagFromText(ReadTextLine(file, 22));
  file.Close();
  g_par.absent_port = 0;
  if (PortPresent(port)) {
    g_par.params.KeyPort = static_cast<std::uint16_t>(port);
  } else {
    // Kept for the next start (a USB adapter not plugged in yet), unless the operator chooses another.
    if (port > 0 && port <= 0xFFFF) g_par.absent_port = static_cast<std::uint16_t>(port);
    g_par.params.KeyPort = static_cast<std::uint16_t>(LptPortBase(1) + kParallelKeyRegister);
  }
}

std::uint16_t AbsentKeyPort() { return g_par.absent_port; }
void ForgetAbsentKeyPort() { g_par.absent_port = 0; }

std::string KeyPortText(std::uint16_t port) {
  constexpr std::array<std::uint16_t, 4> kCom = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  constexpr std::array<std::uint16_t, 3> kLpt = {0x378, 0x278, 0x3BC};
  for (std::size_t n = 0; n < kCom.size(); ++n)
    if (port == kCom[n] + kSerialKeyRegister) return "COM" + std::to_string(n + 1);
  for (std::size_t n = 0; n < kLpt.size(); ++n)
    if (port == kLpt[n] + kParallelKeyRegister) return "LPT" + std::to_string(n + 1);
  return std::to_string(port);
}

std::string AbsentKeyPortNote() {
  if (g_par.absent_port == 0) return {};
  // A port the machine has, but only for printing, keys nothing.
  bool printer_only = false;
  for (int n = 1; n <= LptPortCount(); ++n)
    printer_only = printer_only || IsParallelKeyPort(g_par.absent_port, n);
  return KeyPortText(g_par.absent_port) + (printer_only ? " keys nothing" : " missing") +
         ": kept for next start";
}

std::string WriteParameters() {
  TextFile file;
  if (const auto failed = file.TryCreate(ParFileName()))
    return ParFileName() + " not written: " + FailureText(*failed);
  for (std::string_view text : {g_par.params.StationCall.view(), g_par.params.ContestModeText.view(),
                                g_par.params.OperatorText.view(), g_par.params.HomeAddress.view(),
                                g_par.params.PortableAddress.view(), g_par.params.ContestClass.view()})
    file.WriteLine(text);
  file.WriteLine(std::to_string(g_par.absent_port != 0 ? g_par.absent_port : g_par.params.KeyPort));
  for (int n = 1; n <= kCwMemoryCount; ++n) file.WriteLine(CwMemory(n).view());
  file.WriteLine(std::to_string(g_par.params.ContestTime));
  file.WriteLine("0");  // acceleration
  file.WriteLine(g_par.params.DbaseOn ? "TRUE" : "FALSE");
  if (const auto failed = file.TryClose()) return ParFileName() + " not written: " + FailureText(*failed);
  return {};
}

void SetDefaultCwMemories() {
  const std::string call = g_par.params.StationCall.str();
  CwMemory(1) = "CQ TEST  " + call + "  " + call;
  CwMemory(3) = "TU  " + call;
  CwMemory(4) = call;
  CwMemory(6) = "QRZ ? " + call;
  CwMemory(7) = "RST?";
  CwMemory(8) = "?";
  CwMemory(9) = "SRI QSO B4 ";
  CwMemory(10) = "%1 %2 %3";
  CwMemory(11).clear();
  CwMemory(12).clear();
}
