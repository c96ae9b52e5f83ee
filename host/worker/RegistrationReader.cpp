/*
 * Lists the registered add-on libraries, their entries and the children by walking the registry
 * under HKEY_LOCAL_MACHINE. ReadRegistration opens the two top keys; ReadLibrary goes through one
 * library's entry keys and ReadChildren through the values of the child list. Keys that cannot be
 * opened are passed over, so the result holds what could be read and reports no error.
 */
#include "host/worker/RegistrationReader.h"

#include <string.h>

#include "host/services/ModuleSession.h"
#include "host/worker/RegistryMirror.h"
#include "veldrask/Child.h"
#include "veldrask/win32/RegistryKey.h"

namespace {

const DWORD kBufferSize = 1024;

// The categories whose libraries the module keeps loaded from registration until CLEAR.
const char* const kKeptCategories[] = {"SystemFile", "Registry", "EventLog", "CfgFile"};

// bytes as text up to its first NUL.
std::string TextOf(const char* bytes, DWORD size) {
  // The size bounds the search, because registry data need not end in a NUL: the five bytes
  // "ab\0cd" give "ab", and "abc" without a NUL gives "abc".
  const void* nul = memchr(bytes, '\0', size);
  return std::string(bytes, nul ? static_cast<const char*>(nul) - bytes : size);
}

std::string ReadText(const CRegistryKey& key, const char* name, const char* fallback) {
  char buffer[kBufferSize];
  DWORD size = sizeof(buffer);
  DWORD type = 0;
  // Data longer than the buffer fails here too and takes the fallback. A value that exists but is
  // empty does not: it gives an empty text.
  if (key.QueryValue(name, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) return fallback;
  // Stored without a terminator and filling the buffer: too long for the module's buffer.
  if (memchr(buffer, '\0', size) == nullptr && size == sizeof(buffer)) return fallback;
  return TextOf(buffer, size);
}

std::vector<std::string> SubkeyNames(const CRegistryKey& key) {
  std::vector<std::string> names;
  char name[kBufferSize];
  for (DWORD index = 0;; ++index) {
    DWORD size = kBufferSize;
    // Any failure ends the list, not just the end of the keys.
    if (key.EnumKey(index, name, &size) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  return names;
}

RegisteredLibrary ReadLibrary(const CRegistryKey& libraryKey, const std::string& keyName) {
  RegisteredLibrary library;
  library.key = keyName;
  library.dllName = ReadText(libraryKey, "DLLName", "");
  for (const std::string& entryKeyName : SubkeyNames(libraryKey)) {
    CRegistryKey entryKey;
    // One entry that does not open leaves the others of the library in place.
    if (entryKey.Open(libraryKey.Get(), entryKeyName.c_str()) != ERROR_SUCCESS) continue;
    RegisteredAddOnEntry entry;
    entry.key = entryKeyName;
    entry.entryClass = ReadText(entryKey, "EntryClass", "");
    entry.entryName = ReadText(entryKey, "EntryName", "");
    entry.description = ReadText(entryKey, "EntryDescription", "");
    entry.type = ReadText(entryKey, "EntryType", "");
    // The default is text like the other fields; no number is parsed here.
    entry.order = ReadText(entryKey, "EntryOrder", "128");
    for (const char* kept : kKeptCategories) {
      // One entry of a kept category is enough to keep the whole library loaded, whatever its
      // other entries are. The comparison is exact, with case.
      if (entry.entryClass == kept) library.releasedAfterUse = false;
    }
    library.entries.push_back(entry);
  }
  return library;
}

std::vector<RegisteredChild> ReadChildren(const std::string& keyPath) {
  std::vector<RegisteredChild> children;
  CRegistryKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, keyPath.c_str()) != ERROR_SUCCESS) return children;
  char name[kBufferSize];
  char data[kBufferSize];
  for (DWORD index = 0;; ++index) {
    DWORD nameSize = kBufferSize, dataSize = kBufferSize, type = 0;
    LONG rc = key.EnumValue(index, name, &nameSize, &type, reinterpret_cast<BYTE*>(data), &dataSize);
    // Only this code ends the loop; a value that fails for another reason must not hide those
    // after it.
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) continue;  // longer than the module's buffers: the module skips it too
    // The value's name is the child's target name and its data the library's path.
    children.push_back({std::string(name, nameSize), TextOf(data, dataSize)});
  }
  return children;
}

}  // namespace

Registration ReadRegistration() {
  // Both key paths are filled in even when the keys do not exist. The reading goes through
  // HKEY_LOCAL_MACHINE, so while a CRegistryMirror is applied in this process it lists the
  // mirror's view and not the machine's registration.
  Registration registration;
  registration.addOnKey = kAddOnInfoKeyPath;
  registration.childKey = std::string(ZEP_CMMODULE_KEY) + "\\" + kModuleName + "\\" + ZEP_COMMAND_TARGET_SUBKEY;
  CRegistryKey addOns;
  if (addOns.Open(HKEY_LOCAL_MACHINE, kAddOnInfoKeyPath) == ERROR_SUCCESS) {
    for (const std::string& keyName : SubkeyNames(addOns)) {
      CRegistryKey libraryKey;
      if (libraryKey.Open(addOns.Get(), keyName.c_str()) != ERROR_SUCCESS) continue;
      registration.libraries.push_back(ReadLibrary(libraryKey, keyName));
    }
  }
  registration.children = ReadChildren(registration.childKey);
  return registration;
}
