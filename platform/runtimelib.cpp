// Loading a shared library at run time; see runtimelib.h.
#include "platform/runtimelib.h"

namespace platform {

void* OpenRuntimeLibrary(const char* soname, std::string_view what, std::string* why) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* e = dlerror();
    *why = std::string(what) + " cannot be loaded: " + (e != nullptr ? e : "unknown error");
  }
  return library;
}

}  // namespace platform
