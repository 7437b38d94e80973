// Shared libraries that a program loads at run time, when a feature first
// needs one, and keeps loaded: the program starts without them, and a
// missing one is a sentence saying why the feature is off (rig control
// without hamlib, the station network without libmosquitto, real-time
// priority without libsystemd).
//
// Callers: the rig, the station network, the RealtimeKit client; each loads
// its library once. Any thread.
#pragma once

#include <dlfcn.h>

#include <string>
#include <string_view>

namespace platform {

// The library, or nullptr with "<what> cannot be loaded: <the reason>" in
// *why.
void* OpenRuntimeLibrary(const char* soname, std::string_view what, std::string* why);

// Points call at the library's function of that name; false when it has none.
template <class F>
bool FindCall(void* library, const char* name, F& call) {
  call = reinterpret_cast<F>(dlsym(library, name));
  return call != nullptr;
}

}  // namespace platform
