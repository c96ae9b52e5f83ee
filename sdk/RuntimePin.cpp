// Keeps the shared C++ runtime loaded for the rest of the process once any library built against
// the SDK has been loaded. The runtime's DLLs would otherwise be unloaded with the last library
// that uses them, and every unload of libstdc++-6.dll leaves its exception emergency pool (about
// 19 KB) behind on the heap: a host that loads and frees add-ons for days would grow without end.
// Pinning only marks modules that are already loaded, which is safe during process attach; a
// build whose runtime is not one of these DLLs (a static one, another compiler's) pins nothing.
#include "veldrask/win32/WinApi.h"

// Asked for by the link options of every library (cmake/VeldraskRuntime.cmake), which brings this
// object, and with it the pin below, into the library although nothing refers to it.
extern "C" const int VeldraskRuntimePin = 1;

namespace {

// The shared runtime of the mingw-w64 i686 posix toolchain, as the build copies it beside the
// binaries.
const char* const kRuntimeLibraries[] = {"libstdc++-6.dll", "libgcc_s_dw2-1.dll", "libwinpthread-1.dll"};

struct CRuntimePin {
  CRuntimePin() {
    for (const char* name : kRuntimeLibraries) {
      HMODULE module = nullptr;
      GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, name, &module);
    }
  }
};

const CRuntimePin g_runtimePin;

}  // namespace
