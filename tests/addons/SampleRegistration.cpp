#include "addons/SampleRegistration.h"

#include <stdlib.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "support/ModuleUnderTest.h"
#include "veldrask/win32/RegistryKey.h"
#include "veldrask/win32/ScopedHandle.h"

namespace {

// Runs a command line and returns its exit code; throws when it cannot be started.
DWORD RunProgram(std::string commandLine) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    throw std::runtime_error("cannot start " + commandLine);
  }
  CScopedHandle processHandle(process.hProcess);
  CScopedHandle threadHandle(process.hThread);
  WaitForSingleObject(processHandle.Get(), INFINITE);
  DWORD exitCode = 1;
  GetExitCodeProcess(processHandle.Get(), &exitCode);
  return exitCode;
}

std::string Text(const CRegistryKey& key, const char* name) {
  char text[1024] = "";
  DWORD size = sizeof(text) - 1, type = 0;
  key.QueryValue(name, &type, reinterpret_cast<BYTE*>(text), &size);
  return text;
}

std::vector<std::string> SubkeyNames(const CRegistryKey& key) {
  std::vector<std::string> names;
  char name[1024];
  DWORD size = sizeof(name);
  for (DWORD index = 0; key.EnumKey(index, name, &size) == ERROR_SUCCESS; ++index, size = sizeof(name)) {
    names.push_back(name);
  }
  return names;
}

}  // namespace

CSampleRegistration::CSampleRegistration() : m_addOns(kAddOnInfoKey), m_children(kCommandTargetKey) {
  std::string file = TestBinDir() + "..\\samples.reg";
  if (RunProgram("reg.exe import \"" + file + "\"") != 0) throw std::runtime_error("reg import failed: " + file);
}

std::vector<RegisteredEntry> RegisteredEntries() {
  std::vector<RegisteredEntry> entries;
  CRegistryKey addOns;
  if (addOns.Open(HKEY_LOCAL_MACHINE, kAddOnInfoKey) != ERROR_SUCCESS) return entries;
  for (const std::string& library : SubkeyNames(addOns)) {
    CRegistryKey libraryKey;
    if (libraryKey.Open(addOns.Get(), library.c_str()) != ERROR_SUCCESS) continue;
    std::string dllName = Text(libraryKey, "DLLName");
    for (const std::string& entry : SubkeyNames(libraryKey)) {
      CRegistryKey entryKey;
      if (entryKey.Open(libraryKey.Get(), entry.c_str()) != ERROR_SUCCESS) continue;
      entries.push_back({dllName, Text(entryKey, "EntryClass"), Text(entryKey, "EntryName"),
                         Text(entryKey, "EntryDescription"), Text(entryKey, "EntryType"),
                         atoi(Text(entryKey, "EntryOrder").c_str())});
    }
  }
  return entries;
}

RegisteredEntry EntryOfClass(const std::string& entryClass) {
  std::vector<RegisteredEntry> found;
  for (const RegisteredEntry& entry : RegisteredEntries()) {
    if (entry.entryClass == entryClass) found.push_back(entry);
  }
  EXPECT_EQ(found.size(), 1u) << "entries of class " << entryClass;
  return found.empty() ? RegisteredEntry{"", entryClass, "", "", "", -1} : found.front();
}
