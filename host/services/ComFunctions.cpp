/*
 * Finds COM and automation functions by name in two system libraries and hands them out as one
 * table. Com runs Load once, and Load passes each name to Bind, which fills one pointer. The table
 * is shared by all callers and is given out only when each pointer in it was found, so a caller
 * checks one result and not the single pointers.
 */
#include "host/services/ComFunctions.h"

#include <mutex>

namespace {

template <class Function>
bool Bind(HMODULE library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  return *function != nullptr;
}

bool Load(ComFunctions* f) {
  // Kept loaded for the rest of the process: the WMI service's threads may outlive any owner.
  HMODULE ole = LoadLibraryA("ole32.dll");
  HMODULE automation = LoadLibraryA("oleaut32.dll");
  if (ole == nullptr || automation == nullptr) return false;
  // The first name that is missing ends the chain, and the pointers after it stay null.
  return Bind(ole, "CoInitializeEx", &f->coInitializeEx) && Bind(ole, "CoInitializeSecurity", &f->coInitializeSecurity) &&
         Bind(ole, "CoCreateInstance", &f->coCreateInstance) && Bind(ole, "CoUninitialize", &f->coUninitialize) &&
         Bind(automation, "SysAllocStringLen", &f->sysAllocStringLen) &&
         Bind(automation, "SysFreeString", &f->sysFreeString) && Bind(automation, "SysStringLen", &f->sysStringLen) &&
         Bind(automation, "VariantClear", &f->variantClear) &&
         Bind(automation, "VariantChangeType", &f->variantChangeType) &&
         Bind(automation, "SafeArrayGetDim", &f->safeArrayGetDim) &&
         Bind(automation, "SafeArrayGetLBound", &f->safeArrayGetLBound) &&
         Bind(automation, "SafeArrayGetUBound", &f->safeArrayGetUBound) &&
         Bind(automation, "SafeArrayGetElement", &f->safeArrayGetElement);
}

}  // namespace

const ComFunctions* Com() {
  static ComFunctions functions;
  static bool loaded = false;
  static std::once_flag once;
  std::call_once(once, [] { loaded = Load(&functions); });
  return loaded ? &functions : nullptr;
}
