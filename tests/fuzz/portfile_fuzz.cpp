// Fuzzes the port file parser: any bytes give entries and notes, never a crash,
// and every entry names a real port with a target of its family.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/portfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const portfile::Parsed p = portfile::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  int last = -1;
  for (const portfile::Entry& e : p.entries) {
    const int order = static_cast<int>(e.family) * 10 + e.number;
    if (order <= last) std::abort();  // one entry per port, in port order
    last = order;
    const bool printer = e.family == portfile::Family::kPrn;
    const bool printer_kind = e.kind == portfile::Kind::kQueue || e.kind == portfile::Kind::kFile;
    const bool sim_kind = e.kind == portfile::Kind::kSim || e.kind == portfile::Kind::kSimFile;
    if ((printer && sim_kind) || (!printer && printer_kind)) std::abort();
    if (e.kind == portfile::Kind::kQueue && !portfile::ValidQueueName(e.path)) std::abort();
    if (e.kind != portfile::Kind::kSim && e.path.empty()) std::abort();
    if (e.path.find('\0') != std::string::npos) std::abort();
  }
  return 0;
}
