// Placeholder until the port layer lands: no ports, timer writes only.
#include "platform/ports.h"

#include "platform/timer.h"

std::uint8_t PortIn(std::uint16_t) { return 0xFF; }
void PortOut(std::uint16_t port, std::uint8_t value) {
  if (port == 0x40) timer::WriteReloadByte(value);
}

namespace bios {
namespace {
std::uint8_t g_area[256] = {};
}
std::uint8_t PeekByte(std::uint16_t offset) { return offset < 256 ? g_area[offset] : 0; }
std::uint16_t PeekWord(std::uint16_t offset) {
  return static_cast<std::uint16_t>(PeekByte(offset) | PeekByte(static_cast<std::uint16_t>(offset + 1)) << 8);
}
void PokeByte(std::uint16_t offset, std::uint8_t value) {
  if (offset < 256) g_area[offset] = value;
}
}  // namespace bios

namespace ports {
std::vector<std::string> Configure(const std::string&) { return {}; }
std::vector<std::string> ConfigureFromText(const std::string&, const std::string&) { return {}; }
void Release() {}
void AllKeyLinesUp() {}
void EmergencyKeyUp() {}
std::vector<Change> Recorded(std::uint16_t) { return {}; }
void ClearRecorded() {}
}  // namespace ports
