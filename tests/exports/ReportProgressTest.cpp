// ReportProgress, which the module does not export: this program is built with its source, and
// the SendCommand it calls passes every record on to the SendCommand of the loaded module, so its
// requests take the module's real route to the parent entry.
#include <gtest/gtest.h>

#include <string.h>

#include "core/Dispatcher.h"
#include "exports/ReportProgress.h"
#include "support/ModuleUnderTest.h"
#include "support/RecordingParent.h"

namespace {
// Checks the request ReportProgress builds and the result it draws from the reply. The fixture
// stores the loaded module's entry here before each test and clears it afterwards; ReportProgress
// can be called only in between. Most checks compare the whole data block, so stray bytes behind
// the texts show up too.
ZEP_SENDCOMMAND g_moduleEntry = nullptr;
}  // namespace

// Does not check the pointer, so the fixture must have set it before a call arrives.
extern "C" int __cdecl SendCommand(CCommandPacket* request, CCommandPacket* reply) {
  return g_moduleEntry(request, reply);
}

namespace {

class Progress : public ::testing::Test {
protected:
  void SetUp() override {
    RecordingParent::Reset();
    g_moduleEntry = module.SendCommandEntry();
    module.SetParentEntry(&RecordingParent::Entry);
  }
  void TearDown() override {
    RecordingParent::Reset();
    // Cleared because the module is destroyed with the fixture right after this.
    g_moduleEntry = nullptr;
  }

  CModuleUnderTest module;
};

// Block is given with its zero bytes, so it shows where each text ends.
struct BlockCase {
  const char* label;
  std::string text;
  std::string detail;
  std::string block;  // the start of the data block; the rest is zero
};

// The block holds the text, a zero, the detail and a zero. The text gets at most 1022 bytes so
// that both zeros fit, and the detail gets what is left: 600 + 1 + 422 + 1 = 1024.
TEST_F(Progress, DataBlock) {
  const std::string a1021(1021, 'a');
  const BlockCase cases[] = {
      {"no change", "<NOCHANGE>", "", std::string("<NOCHANGE>\0\0", 12)},
      // "終了", "処理中..."
      {"Shift-JIS texts", "\x8f\x49\x97\xb9", "\x8f\x88\x97\x9d\x92\x86...",
       std::string("\x8f\x49\x97\xb9\0\x8f\x88\x97\x9d\x92\x86...\0", 16)},
      {"1022-byte text leaves no room for the detail", std::string(1022, 't'), "xyz",
       std::string(1022, 't') + std::string(2, '\0')},
      {"longer text is cut to 1022 bytes", std::string(2000, 't'), "", std::string(1022, 't') + std::string(2, '\0')},
      {"detail gets what the text leaves", std::string(600, 't'), std::string(600, 'd'),
       std::string(600, 't') + '\0' + std::string(422, 'd') + '\0'},
      {"empty texts", "", "", std::string(2, '\0')},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingParent::Reset();
    // The third argument travels in value and the fourth in status.
    EXPECT_EQ(ReportProgress(c.text.c_str(), c.detail.c_str(), 3, 14), 0) << "nobody answers";
    ASSERT_EQ(RecordingParent::Upward().size(), 1u);
    const RecordedPacket& sent = RecordingParent::Upward()[0];
    EXPECT_STREQ(sent.record.target, "&PARENT");
    EXPECT_EQ(sent.record.command, 0x7ffffffeu);
    ASSERT_TRUE(sent.hasInner);
    EXPECT_STREQ(sent.inner.target, "MORLAPEX");
    EXPECT_EQ(sent.inner.command, 0x80001001u);
    EXPECT_EQ(sent.inner.status, 14);
    EXPECT_EQ(sent.inner.value, 3u);
    std::string expected = c.block + std::string(ZEP_DATA_SIZE - c.block.size(), '\0');
    EXPECT_EQ(std::string(sent.inner.data, ZEP_DATA_SIZE), expected);
  }
  RecordingParent::Reset();
  // Null texts give the same all-zero block as empty ones, and -1 reaches value as 0xFFFFFFFF.
  ReportProgress(nullptr, nullptr, -1, -1);
  ASSERT_EQ(RecordingParent::Upward().size(), 1u);
  EXPECT_EQ(RecordingParent::Upward()[0].inner.status, -1);
  EXPECT_EQ(RecordingParent::Upward()[0].inner.value, 0xFFFFFFFFu);
  EXPECT_EQ(std::string(RecordingParent::Upward()[0].inner.data, ZEP_DATA_SIZE), std::string(ZEP_DATA_SIZE, '\0'));
}

// This program runs with code page 932 (see CMakeLists.txt): a cut never splits a character.
TEST_F(Progress, CutsAtCharacterBoundaries) {
  // The cuts expected below hold for this code page, where the two bytes of sjis are one
  // character.
  ASSERT_EQ(GetACP(), 932u);
  const std::string sjis = "\x83\x56";  // "シ"
  // In "text", 1021 + 2 bytes would pass the limit of 1022, so the whole character goes. In
  // "detail", 500 bytes and a zero leave 522 for the detail and its 523 bytes lose the last
  // character. In the third case 1020 + 2 fits exactly.
  const BlockCase cases[] = {
      {"text", std::string(1021, 'a') + sjis, "d", std::string(1021, 'a') + '\0' + "d" + '\0'},
      {"detail", std::string(500, 'a'), std::string(521, 'b') + sjis,
       std::string(500, 'a') + '\0' + std::string(521, 'b') + '\0'},
      {"a whole character that fits stays", std::string(1020, 'a') + sjis, "",
       std::string(1020, 'a') + sjis + std::string(2, '\0')},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingParent::Reset();
    ReportProgress(c.text.c_str(), c.detail.c_str(), 1, 14);
    ASSERT_EQ(RecordingParent::Upward().size(), 1u);
    std::string expected = c.block + std::string(ZEP_DATA_SIZE - c.block.size(), '\0');
    EXPECT_EQ(std::string(RecordingParent::Upward()[0].inner.data, ZEP_DATA_SIZE), expected);
  }
}

// Unlike the exported functions, ReportProgress accepts status 0 even if the reply's command was
// never set.
TEST_F(Progress, OnlyTheStatusCounts) {
  struct ReplyCase {
    const char* label;
    uint32_t command;
    int32_t status;
    int result;
  } cases[] = {
      {"reply with status 0", ZEP_CMD_REPLY, 0, 1},
      {"status 0 with command still ZEP_CMD_NONE", ZEP_CMD_NONE, 0, 1},
      {"reply with status 1", ZEP_CMD_REPLY, 1, 0},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Captures the loop's case by reference, so the handler is replaced in each round and removed
    // after the loop.
    RecordingParent::SetHandler([&](CCommandPacket*, CCommandPacket* reply) {
      reply->command = c.command;
      reply->status = c.status;
      return c.status;
    });
    EXPECT_EQ(ReportProgress("t", "d", 1, 14), c.result);
  }
  RecordingParent::SetHandler(nullptr);
  EXPECT_EQ(ReportProgress("t", "d", 1, 14), 0) << "unanswered";
  // Here the record has no parent to go to, while above the parent was reached but gave no answer.
  module.SetParentEntry(nullptr);
  EXPECT_EQ(ReportProgress("t", "d", 1, 14), 0) << "no parent entry";
}

}  // namespace
