// Which backend is current, and the calls that reach it; see backend.h.
#include "platform/backend.h"

namespace platform {

namespace {
class NullBackend final : public Backend {
 public:
  void Present() override {}
  void WaitInput(int) override {}
  void Restore() override {}
};

NullBackend g_null;
Backend* g_backend = &g_null;
}  // namespace

void SetBackend(Backend* backend) { g_backend = backend ? backend : &g_null; }
Backend& CurrentBackend() { return *g_backend; }

}  // namespace platform
