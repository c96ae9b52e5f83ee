/*
 * Builds the path of the child list key and turns each readable value under it into a name and
 * library pair, giving an empty list when the key cannot be opened.
 */
#include "host/services/ChildRegistration.h"

#include <string.h>

#include "host/services/ModuleSession.h"
#include "veldrask/Child.h"
#include "veldrask/win32/RegistryKey.h"

namespace {
const DWORD kBufferSize = 1024;
}  // namespace

std::string ChildListKeyPath() {
  return std::string(ZEP_CMMODULE_KEY) + "\\" + kModuleName + "\\" + ZEP_COMMAND_TARGET_SUBKEY;
}

std::vector<RegisteredChild> ReadChildRegistration() {
  std::vector<RegisteredChild> children;
  CRegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, ChildListKeyPath().c_str()) != ERROR_SUCCESS) return children;
  char name[kBufferSize];
  char data[kBufferSize];
  for (DWORD index = 0;; ++index) {
    // EnumValue overwrites both sizes with the lengths it found, so they are set back to the full
    // buffer size for each value.
    DWORD nameSize = kBufferSize, dataSize = kBufferSize, type = 0;
    LONG rc = key.EnumValue(index, name, &nameSize, &type, reinterpret_cast<BYTE*>(data), &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) continue;
    const void* nul = memchr(data, '\0', dataSize);
    children.push_back({std::string(name, nameSize),
                        std::string(data, nul ? static_cast<const char*>(nul) - data : dataSize)});
  }
  return children;
}
