// The sample child command target, first driven directly as its parent module drives it, then
// as a child of the module with a new-style CHECK for each class id that it reports.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "addons/RecordChecks.h"
#include "addons/SampleRegistration.h"
#include "support/ModuleUnderTest.h"
#include "support/RecordingParent.h"
#include "veldrask/SysInfoData.h"

namespace {

const char kName[] = "SAMPLECHILD";
// The order counts: index 0 of the class-id enumeration must give the first and index 1 the
// second, and their records must be named Memory and Clock.
const uint32_t kServedIds[] = {0x00100001u, 0x00100002u};

// The fields of every record that reaches the child's parent entry (the record itself, with the
// child's dispatch pointer, must not outlive the child).
struct UpwardRecord {
  std::string target;
  uint32_t command;
  int32_t status;
  std::string text;
  std::vector<char> data;
};
// A parent entry is a plain function without a context argument, so what CopyingParent sees has to
// be kept in a global. SetUp empties it before each test.
std::vector<UpwardRecord> g_upward;

int CopyingParent(CCommandPacket* request, CCommandPacket* reply) {
  // The target is read with a bound because a name that fills the field has no NUL behind it. The
  // text arrives as a pointer in value and is copied at once, and data is copied in full so that
  // the bytes behind the name can be compared too.
  g_upward.push_back({std::string(request->target, strnlen(request->target, ZEP_TARGET_SIZE)), request->command,
                      request->status, request->value ? reinterpret_cast<const char*>(request->value) : "<null>",
                      std::vector<char>(request->data, request->data + ZEP_DATA_SIZE)});
  return 0;
}

std::vector<std::string> UpwardTexts() {
  std::vector<std::string> texts;
  for (const UpwardRecord& record : g_upward) texts.push_back(record.text);
  return texts;
}

class SampleChild : public ::testing::Test {
protected:
  void SetUp() override {
    g_upward.clear();
    m_library = LoadLibraryA((TestBinDir() + "SampleChild.dll").c_str());
    ASSERT_NE(m_library, nullptr);
    m_entry = reinterpret_cast<ZEP_SENDCOMMAND>(GetProcAddress(m_library, "SendCommand"));
    ASSERT_NE(m_entry, nullptr);
  }
  // Runs even when an ASSERT in SetUp failed; the test body is skipped then, so the bodies can use
  // m_entry without checking it.
  void TearDown() override { FreeLibrary(m_library); }

  // Calls the library's entry directly, with no module in between, and returns the entry's own
  // result; the tests compare that apart from the status in the reply.
  int Send(uint32_t command, CCommandPacket* reply, const char* target = kName, int32_t status = 0,
           uintptr_t value = 0, const char* data = nullptr) {
    CCommandPacket request;
    // The length counts the terminating NUL, so kName as data is sent as 12 bytes; null data is
    // sent with length 0.
    FillPacket(&request, command, status, value, data, data ? static_cast<int>(strlen(data)) + 1 : 0, target);
    return m_entry(&request, reply);
  }

  HMODULE m_library = nullptr;
  ZEP_SENDCOMMAND m_entry = nullptr;
};

TEST_F(SampleChild, AnswersTheStandardCommandsOfALeafByNameAndByBroadcast) {
  struct Case {
    const char* label;
    uint32_t command;
    const char* data;
    int result;
    int32_t status;
    uintptr_t value;
  };
  const Case cases[] = {
      {"INIT", ZEP_CMD_INIT, nullptr, 0, 0, 0},
      {"GET_VERSION", ZEP_CMD_GET_VERSION, nullptr, 0, 0, 0x00010000},
      {"GET_STATUS", ZEP_CMD_GET_STATUS, nullptr, 0, 0, 0},
      {"ENUM_CHILD: no children", ZEP_CMD_ENUM_CHILD, nullptr, 0, 0, 0},
      {"FIND_CHILD itself", ZEP_CMD_FIND_CHILD, kName, 0, ZEP_STATUS_NAME_LIST, 1},
      {"unknown command", 0x12345, nullptr, ZEP_STATUS_BAD_COMMAND, ZEP_STATUS_BAD_COMMAND, 0},
      {"old-style CHECK", ZEP_CMD_VELDRASK_CHECK, nullptr, ZEP_STATUS_NOT_EXECUTED, ZEP_STATUS_NOT_EXECUTED, 0},
      {"FIN", ZEP_CMD_FIN, nullptr, 0, 0, 0},
  };
  // The whole table runs once per target, from INIT to FIN, so the second round also shows that
  // the child can be initialised again after a FIN.
  for (const char* target : {kName, "&BROADCAST"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(target) + ": " + c.label);
      CCommandPacket reply;
      // A status of -1 marks the old-style CHECK. The new style, used in the tests below, sends
      // status 0 and the class id in value.
      int32_t status = c.command == ZEP_CMD_VELDRASK_CHECK ? -1 : 0;
      EXPECT_EQ(Send(c.command, &reply, target, status, 0, c.data), c.result);
      EXPECT_EQ(reply.command, ZEP_CMD_REPLY);
      EXPECT_EQ(reply.status, c.status);
      EXPECT_EQ(reply.value, c.value);
      // The reply carries the child's own name even when the request went to the broadcast target.
      EXPECT_STREQ(reply.target, kName);
    }
  }
  CCommandPacket version;
  Send(ZEP_CMD_GET_VERSION, &version);
  EXPECT_STREQ(version.data, "Sample child command target: memory and clock");
  CCommandPacket found;
  // Filled with 'x' so that a NUL behind the name can only come from the child. The comparison
  // below covers 12 bytes, the 11 letters and that NUL.
  memset(found.data, 'x', sizeof(found.data));
  Send(ZEP_CMD_FIND_CHILD, &found, kName, 0, 0, kName);
  EXPECT_EQ(std::string(found.data, sizeof(kName)), std::string(kName, sizeof(kName)))
      << "the name ends in a NUL whatever the reply held, so that names can be appended behind it";
}

TEST_F(SampleChild, LeavesRecordsForOtherModulesToTheNextChild) {
  struct Case {
    const char* target;
    uint32_t command;
    const char* data;
  };
  // Near misses of the child's name: another module, the same name in lower case, a longer name
  // that begins with it, and a broadcast search for someone else. Matching must therefore be exact
  // and case-sensitive.
  const Case cases[] = {
      {"VELDRASK", ZEP_CMD_GET_VERSION, nullptr},
      {"samplechild", ZEP_CMD_INIT, nullptr},
      {"SAMPLECHILDREN", ZEP_CMD_INIT, nullptr},
      {"&BROADCAST", ZEP_CMD_FIND_CHILD, "OTHER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    CCommandPacket reply;
    EXPECT_EQ(Send(c.command, &reply, c.target, 0, 0, c.data), ZEP_STATUS_NOT_FOUND);
    EXPECT_EQ(reply.command, ZEP_CMD_NONE) << "the reply stays unwritten";
  }
  CCommandPacket reply;
  EXPECT_EQ(m_entry(nullptr, &reply), ZEP_STATUS_NO_PACKET);
  CCommandPacket request;
  EXPECT_EQ(m_entry(&request, nullptr), ZEP_STATUS_NO_REPLY);
}

TEST_F(SampleChild, AddsItsNameToARootList) {
  CCommandPacket reply;
  EXPECT_EQ(Send(ZEP_CMD_ROOT, &reply, "&BROADCAST", 0, 0, "NOBODY"), 0);
  EXPECT_EQ(reply.status, ZEP_STATUS_NAME_LIST);
  EXPECT_EQ(reply.value, 2u);
  // Two names are counted: an empty one, then SAMPLECHILD. That makes 13 bytes, the leading NUL,
  // 11 letters and the closing NUL; the explicit length is needed because a string built from the
  // literal alone would end at its first byte.
  EXPECT_EQ(std::string(reply.data, sizeof(kName) + 1), std::string("\0SAMPLECHILD", sizeof(kName) + 1));
}

TEST_F(SampleChild, ReportsTwoClassIdsAndEndsThereafter) {
  const struct {
    int32_t index;
    int result;
    uintptr_t value;
  } cases[] = {{0, 0, kServedIds[0]}, {1, 0, kServedIds[1]}, {2, ZEP_STATUS_NOT_FOUND, 0},
               {-1, ZEP_STATUS_NOT_FOUND, 0}, {0x7fffffff, ZEP_STATUS_NOT_FOUND, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    CCommandPacket reply;
    // The index travels in the status field, which is signed, so the table tries -1 as well as 2,
    // the first index past the end, and the largest positive value.
    EXPECT_EQ(Send(ZEP_CMD_ENUM_CLASS_ID, &reply, kName, c.index), c.result);
    EXPECT_EQ(reply.status, c.result);
    EXPECT_EQ(reply.value, c.value);
  }
}

TEST_F(SampleChild, AnswersANewStyleCheckWithARecordThatLastsUntilFin) {
  CCommandPacket reply;
  std::vector<const CSysInfoData*> records;
  for (uint32_t id : kServedIds) {
    SCOPED_TRACE(::testing::Message() << "class id 0x" << std::hex << id);
    ASSERT_EQ(Send(ZEP_CMD_VELDRASK_CHECK, &reply, kName, 0, id), 0);
    EXPECT_EQ(reply.status, 0);
    ASSERT_NE(reply.value, 0u);
    // Only the pointer is kept. Both records are read after the second CHECK, so answering one
    // class id must not invalidate the record given for another.
    records.push_back(reinterpret_cast<const CSysInfoData*>(reply.value));
  }
  EXPECT_EQ(std::string(records[0]->name), "Memory");
  EXPECT_EQ(std::string(records[1]->name), "Clock");
  for (const CSysInfoData* record : records) EXPECT_EQ(TreeFault(record), "");
  EXPECT_EQ(Send(ZEP_CMD_VELDRASK_CHECK, &reply, kName, 0, 0x80010000u), ZEP_STATUS_NOT_EXECUTED);
  // The reply is reused and still held the Clock record's address, so a 0 here shows that the
  // child overwrote it.
  EXPECT_EQ(reply.value, 0u);
  // Sent after the last look at the records, because their pointers may not be used once the child
  // has had its FIN.
  EXPECT_EQ(Send(ZEP_CMD_FIN, &reply), 0);
}

TEST_F(SampleChild, LogsThroughTheParentEntryItWasGiven) {
  CCommandPacket reply;
  Send(ZEP_CMD_INIT, &reply);
  EXPECT_TRUE(g_upward.empty()) << "no parent entry yet: the line is dropped";

  // The function's address is passed as an integer in value. Setting it is itself logged, through
  // the entry just given, which is why that line comes first in the expected list.
  ASSERT_EQ(Send(ZEP_CMD_SET_PENTRY, &reply, kName, 0, reinterpret_cast<uintptr_t>(CopyingParent)), 0);
  EXPECT_EQ(reply.status, 0);
  Send(ZEP_CMD_INIT, &reply);
  Send(ZEP_CMD_VELDRASK_CHECK, &reply, kName, 0, 0x12345678u);
  EXPECT_EQ(UpwardTexts(), (std::vector<std::string>{"SAMPLECHILD:PARENT ENTRY SET", "SAMPLECHILD:INIT",
                                               "SAMPLECHILD:CHECK CLASS ID = 0x12345678",
                                               "SAMPLECHILD:CLASS ID 0x12345678 IS NOT SERVED HERE"}));
  // The full field is expected, so leftover bytes behind the name would fail the comparison.
  std::vector<char> expectedData(ZEP_DATA_SIZE, 0);
  memcpy(expectedData.data(), kName, sizeof(kName));
  for (const UpwardRecord& record : g_upward) {
    EXPECT_EQ(record.target, "&WRITELOG");
    EXPECT_EQ(record.command, ZEP_CMD_NONE);
    EXPECT_EQ(record.status, 0);
    EXPECT_EQ(record.data, expectedData) << "data: the child's name, then zeros";
  }
  // A value of 0 replaces the entry before TearDown frees the library, so the child no longer
  // holds CopyingParent's address by then.
  Send(ZEP_CMD_SET_PENTRY, &reply, kName, 0, 0);
}

// As a child of the module: the class-id run at INIT, then a new-style CHECK per class id.
TEST(SampleChildUnderTheModule, AnswersANewStyleCheckForEachClassIdItReports) {
  // Declared before the module so that the samples are registered when INIT runs and stay
  // registered until the module is destroyed, as locals go in reverse order.
  CSampleRegistration registration;
  RecordingParent::Reset();
  CModuleUnderTest module;
  module.SetParentEntry(RecordingParent::Entry);
  CCommandPacket reply;
  ASSERT_EQ(module.Command(ZEP_CMD_INIT, &reply), 0);
  for (uint32_t id : kServedIds) {
    char line[64];
    snprintf(line, sizeof(line), "    SUCCESS : CLASS ID = 0x%08X", id);
    EXPECT_NE(RecordingParent::Find(line), -1) << RecordingParent::Dump();
  }
  for (uint32_t id : kServedIds) {
    SCOPED_TRACE(::testing::Message() << "class id 0x" << std::hex << id);
    CCommandPacket check;
    EXPECT_EQ(module.Command(ZEP_CMD_VELDRASK_CHECK, &check, "VELDRASK", 0, id), 0);
    EXPECT_EQ(check.status, 0);
    ASSERT_NE(check.value, 0u) << RecordingParent::Dump();
    // The record is read before the CLEAR below, which ends the use of this CHECK's result.
    EXPECT_EQ(TreeFault(reinterpret_cast<const CSysInfoData*>(check.value)), "");
    CCommandPacket clear;
    EXPECT_EQ(module.Command(ZEP_CMD_VELDRASK_CLEAR, &clear), 0);
  }
  // Asked before FIN, so it shows that the child library is already unloaded after the last CLEAR
  // and not only at shutdown.
  EXPECT_EQ(GetModuleHandleA("SampleChild.dll"), nullptr);
  module.Command(ZEP_CMD_FIN, &reply);
}

}  // namespace
