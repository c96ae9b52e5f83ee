/*
 * Registers the samples by running reg.exe on the built file, and reads the registration back as
 * flat entries. RegisteredEntries joins the entries of all libraries into one list, from which
 * EntryOfClass picks by category. A failed import throws, while a wrong number of entries is
 * reported as a test failure.
 */
#include "addons/SampleRegistration.h"

#include <stdlib.h>

#include <stdexcept>

#include <gtest/gtest.h>

#include "host/services/AddOnRegistration.h"
#include "support/ModuleUnderTest.h"
#include "veldrask/win32/ScopedHandle.h"

namespace {

// Runs a command line and returns its exit code; throws when it cannot be started.
DWORD RunProgram(std::string commandLine) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  // With no application name given, Windows takes the program from the first word of the command
  // line and searches for it.
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    throw std::runtime_error("cannot start " + commandLine);
  }
  CScopedHandle processHandle(process.hProcess);
  CScopedHandle threadHandle(process.hThread);
  WaitForSingleObject(processHandle.Get(), INFINITE);
  // Stays 1 if the exit code cannot be read, so that counts as a failed run.
  DWORD exitCode = 1;
  GetExitCodeProcess(processHandle.Get(), &exitCode);
  return exitCode;
}

}  // namespace

// Both keys are set up before the body runs, so the import lands in emptied lists; if it throws,
// the two members are still destroyed.
CSampleRegistration::CSampleRegistration() : m_addOns(kAddOnInfoKey), m_children(kCommandTargetKey) {
  std::string file = TestBinDir() + "..\\samples.reg";
  if (RunProgram("reg.exe import \"" + file + "\"") != 0) throw std::runtime_error("reg import failed: " + file);
}

std::vector<SampleEntry> RegisteredEntries() {
  std::vector<SampleEntry> entries;
  for (const RegisteredLibrary& library : ReadAddOnRegistration()) {
    for (const RegisteredEntry& entry : library.entries) {
      entries.push_back({library.dllName, entry.entryClass, entry.name, entry.description, entry.type,
                         atoi(entry.order.c_str())});
    }
  }
  return entries;
}

SampleEntry EntryOfClass(const std::string& entryClass) {
  std::vector<SampleEntry> found;
  for (const SampleEntry& entry : RegisteredEntries()) {
    if (entry.entryClass == entryClass) found.push_back(entry);
  }
  EXPECT_EQ(found.size(), 1u) << "entries of class " << entryClass;
  // With no match the result is a placeholder of order -1, so the caller can go on after the
  // reported failure.
  return found.empty() ? SampleEntry{"", entryClass, "", "", "", -1} : found.front();
}
