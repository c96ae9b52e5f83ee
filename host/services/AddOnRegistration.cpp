/*
 * Reads the registered add-on libraries from the registry and checks entry classes against the
 * table of category names. ReadAddOnRegistration goes down two levels, listing the subkeys at each
 * with SubkeyNames and fetching values with Text; a key that cannot be opened is left out and the
 * rest is still read, while a missing value only yields its fallback. IsCategoryName and
 * NearestCategory work on plain strings and need no earlier registry read.
 */
#include "host/services/AddOnRegistration.h"

#include <string.h>

#include <algorithm>

#include "veldrask/SysInfoResult.h"
#include "veldrask/win32/RegistryKey.h"

const char kAddOnInfoKeyPath[] = "SOFTWARE\\ORVANE\\Sorvelin\\AddOnInfo";

namespace {

// The module reads every registry text into buffers of this size.
const DWORD kBufferSize = 1024;
const char* const kKeptCategories[] = {"SystemFile", "Registry", "EventLog", "CfgFile"};

// The value as text up to its first NUL; fallback when it is missing or does not fit.
std::string Text(const CRegistryKey& key, const char* name, const char* fallback) {
  char buffer[kBufferSize];
  DWORD size = sizeof(buffer);
  DWORD type = 0;
  if (key.QueryValue(name, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS) return fallback;
  const void* nul = memchr(buffer, '\0', size);
  // A buffer filled to its last byte without a NUL is treated as not fitting; a shorter value
  // without one is taken whole.
  if (nul == nullptr && size >= sizeof(buffer)) return fallback;
  return std::string(buffer, nul ? static_cast<const char*>(nul) - buffer : size);
}

std::vector<std::string> SubkeyNames(const CRegistryKey& key) {
  std::vector<std::string> names;
  char name[kBufferSize];
  for (DWORD index = 0;; ++index) {
    DWORD size = kBufferSize;
    if (key.EnumKey(index, name, &size) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  return names;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Edits (insert, delete, replace; letter case free) between a and b, stopping above limit.
size_t Distance(const std::string& a, const std::string& b, size_t limit) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Only one row of the edit table is kept. diagonal holds the previous row's value at j - 1,
    // which row[j - 1] has already overwritten.
    size_t diagonal = row[0];
    row[0] = i;
    size_t best = row[0];
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1)});
      diagonal = above;
      best = std::min(best, row[j]);
    }
    // Later rows cannot have a smaller minimum than this one, so the final distance would exceed
    // limit too.
    if (best > limit) return limit + 1;
  }
  return row[b.size()];
}

}  // namespace

std::vector<RegisteredLibrary> ReadAddOnRegistration() {
  std::vector<RegisteredLibrary> libraries;
  CRegistryKey root;
  if (root.Open(HKEY_LOCAL_MACHINE, kAddOnInfoKeyPath) != ERROR_SUCCESS) return libraries;
  for (const std::string& libraryKey : SubkeyNames(root)) {
    CRegistryKey key;
    if (key.Open(root.Get(), libraryKey.c_str()) != ERROR_SUCCESS) continue;
    RegisteredLibrary library;
    library.key = libraryKey;
    library.dllName = Text(key, "DLLName", "");
    for (const std::string& entryKey : SubkeyNames(key)) {
      CRegistryKey entry;
      if (entry.Open(key.Get(), entryKey.c_str()) != ERROR_SUCCESS) continue;
      RegisteredEntry e{entryKey,
                        Text(entry, "EntryClass", ""),
                        Text(entry, "EntryName", ""),
                        Text(entry, "EntryDescription", ""),
                        Text(entry, "EntryType", ""),
                        Text(entry, "EntryOrder", "128")};
      // One entry of a kept category is enough for the whole library; the comparison is exact, so
      // "registry" does not count.
      for (const char* kept : kKeptCategories) library.keptLoaded = library.keptLoaded || e.entryClass == kept;
      library.entries.push_back(e);
    }
    libraries.push_back(library);
  }
  return libraries;
}

bool IsCategoryName(const std::string& entryClass) {
  for (const SysInfoCategory& category : kSysInfoCategories) {
    if (entryClass == category.name) return true;
  }
  return false;
}

std::string NearestCategory(const std::string& entryClass) {
  const size_t kMostEdits = 2;
  std::string nearest;
  size_t best = kMostEdits + 1;
  for (const SysInfoCategory& category : kSysInfoCategories) {
    size_t d = Distance(entryClass, category.name, kMostEdits);
    // best starts at 3, so at most 2 edits qualify: "Printr" is one insertion away from "Printer".
    // On a tie the earlier category stays.
    if (d < best) {
      best = d;
      nearest = category.name;
    }
  }
  return nearest;
}
