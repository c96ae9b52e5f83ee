// Base of the child target tests: a fresh module with the recording parent installed, children
// listed in the module's registry key, and helpers to read what the module and the children
// logged.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/ModuleUnderTest.h"
#include "support/RecordingParent.h"
#include "support/TestRegistry.h"

// A child as the registry lists it: value name and library file in the test program's folder.
struct ChildEntry {
  std::string name;
  std::string file;
};

// Path of a file in the test program's folder.
std::string BinPath(const std::string& file);
// "0x%08X".
std::string Hex(uintptr_t value);
// The system's text for a Win32 error code, as FormatMessageA gives it (with its CR LF).
std::string SystemText(DWORD code);
// The journal line a child fixture sends for a record it received.
std::string Received(uint32_t command, int32_t status, uintptr_t value, const std::string& target);
// True while the library file is loaded in this process.
bool IsLoaded(const std::string& file);
// Compares line by line; "0x########" in an expected line stands for any 8 hex digits.
::testing::AssertionResult LinesMatch(const std::vector<std::string>& actual,
                                      const std::vector<std::string>& expected);

class ChildTargetTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Lists the children under the module's key (replacing what was there).
  void Register(const std::vector<ChildEntry>& children);
  // Sends command to target with data (a string and its NUL) and returns the result.
  int Command(uint32_t command, const std::string& target = "VELDRASK", const std::string& data = "",
              CCommandPacket* reply = nullptr, int32_t status = 0);
  // The module's status value, as ZEP_CMD_GET_STATUS reports it.
  uint32_t Status();
  // INIT, then forgets what was logged so far.
  void InitQuietly();
  // The lines logged so far from source, in order.
  static std::vector<std::string> LinesFrom(const std::string& source);
  // The module's own SendCommand, as the children get it.
  uintptr_t ModuleEntry() const;

  std::unique_ptr<CModuleUnderTest> module;
  std::unique_ptr<CTestRegistryKey> key;
};
