/*
 * Runs the module under test through command packets and compares the lines it logs with expected
 * ones. SetUp gives a new module the recording parent's entry, so each logged line lands in
 * RecordingParent with its source name. A test registers children, sends INIT so the module reads
 * the key, and resets the journal before the step it checks. FIN goes out in TearDown before
 * module and key are released.
 */
#include "ChildTargetTest.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "ChildFixture.h"

std::string BinPath(const std::string& file) { return TestBinDir() + file; }

std::string Hex(uintptr_t value) {
  char text[16];
  snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(value));
  return text;
}

std::string SystemText(DWORD code) {
  char* text = nullptr;
  DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
                           nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&text),
                           0, nullptr);
  // When FormatMessageA fails, text stays null and n is 0, so the result is an empty string.
  std::string result(text != nullptr ? text : "", n);
  LocalFree(text);
  return result;
}

std::string Received(uint32_t command, int32_t status, uintptr_t value, const std::string& target) {
  char line[128];
  snprintf(line, sizeof(line), FIXTURE_RECEIVED_FORMAT, static_cast<unsigned>(command), static_cast<int>(status),
           static_cast<unsigned>(value), target.c_str());
  return line;
}

bool IsLoaded(const std::string& file) { return GetModuleHandleA(file.c_str()) != nullptr; }

namespace {
bool LineMatches(const std::string& actual, const std::string& expected) {
  static const char kAnyHex[] = "0x########";
  size_t at = expected.find(kAnyHex);
  if (at == std::string::npos) return actual == expected;
  // With expected "H 0x######## end", at is 2: the first 4 characters must be equal, positions 4
  // to 11 must be hex digits, and the rest from 12 is matched recursively. The equal sizes checked
  // here keep each index inside actual.
  if (actual.size() != expected.size() || actual.compare(0, at + 2, expected, 0, at + 2) != 0) return false;
  for (size_t i = at + 2; i < at + 10; ++i) {
    if (!isxdigit(static_cast<unsigned char>(actual[i]))) return false;
  }
  return LineMatches(actual.substr(at + 10), expected.substr(at + 10));
}
}  // namespace

::testing::AssertionResult LinesMatch(const std::vector<std::string>& actual,
                                      const std::vector<std::string>& expected) {
  for (size_t i = 0; i < actual.size() || i < expected.size(); ++i) {
    const char* a = i < actual.size() ? actual[i].c_str() : "(none)";
    const char* e = i < expected.size() ? expected[i].c_str() : "(none)";
    // A missing line fails by its index, so the "(none)" text cannot match by accident.
    if (i >= actual.size() || i >= expected.size() || !LineMatches(a, e)) {
      std::string all;
      for (const std::string& line : actual) all += "  [" + line + "]\n";
      return ::testing::AssertionFailure() << "line " << i << ": got [" << a << "], expected [" << e
                                           << "]\nall lines:\n" << all;
    }
  }
  return ::testing::AssertionSuccess();
}

void ChildTargetTest::SetUp() {
  RecordingParent::Reset();
  key.reset(new CTestRegistryKey(kCommandTargetKey));
  module.reset(new CModuleUnderTest);
  ASSERT_EQ(module->SetParentEntry(&RecordingParent::Entry), 0);
  RecordingParent::Reset();
}

void ChildTargetTest::TearDown() {
  CCommandPacket reply;
  // The result is ignored because a test may have sent FIN itself.
  module->Command(ZEP_CMD_FIN, &reply);
  module.reset();
  key.reset();
}

void ChildTargetTest::Register(const std::vector<ChildEntry>& children) {
  // The old key object must go first: reset(new ...) alone would construct the new one while the
  // old still exists, and then destroy the old one over the same key.
  key.reset();
  key.reset(new CTestRegistryKey(kCommandTargetKey));
  for (const ChildEntry& child : children) key->SetString(child.name, BinPath(child.file));
}

int ChildTargetTest::Command(uint32_t command, const std::string& target, const std::string& data,
                             CCommandPacket* reply, int32_t status) {
  CCommandPacket own;
  if (reply == nullptr) reply = &own;
  return module->Command(command, reply, target.c_str(), status, 0, data.empty() ? nullptr : data.c_str(),
                         static_cast<int>(data.size()) + 1);
}

uint32_t ChildTargetTest::Status() {
  CCommandPacket reply;
  EXPECT_EQ(Command(ZEP_CMD_GET_STATUS, "VELDRASK", "", &reply), 0);
  return static_cast<uint32_t>(reply.value);
}

void ChildTargetTest::InitQuietly() {
  ASSERT_EQ(Command(ZEP_CMD_INIT), 0);
  RecordingParent::Reset();
}

std::vector<std::string> ChildTargetTest::LinesFrom(const std::string& source) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < RecordingParent::Lines().size(); ++i) {
    // Lines and Sources run in parallel: the same index gives a line and its sender.
    if (RecordingParent::Sources()[i] == source) lines.push_back(RecordingParent::Lines()[i]);
  }
  return lines;
}

uintptr_t ChildTargetTest::ModuleEntry() const { return reinterpret_cast<uintptr_t>(module->Proc("SendCommand")); }
