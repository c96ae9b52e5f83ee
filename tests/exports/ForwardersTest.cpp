// The exported service functions: the records they send up through the parent entry, and what
// they make of the replies.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>

#include "support/ExportedForwarders.h"
#include "support/RecordingParent.h"

namespace {

// Calls the exported functions of a loaded module whose parent entry is RecordingParent, and
// checks both directions of the exchange. Going up, a function's request travels by address in the
// value field of a wrapper for "&PARENT", and RecordingParent keeps what arrives. Coming back, a
// handler set by the test fills the reply, and the test looks at the return value and the output
// arguments. The recorder's state is shared by all tests, so it is reset around each one. Without
// a parent entry the calls fail and nothing is recorded.
bool AllZero(const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

// The record that a "&PARENT" wrapper carries.
const CCommandPacket* Carried(const CCommandPacket* wrapper) {
  // Value holds an address, not a copy. The tests call this inside handlers, while the export that
  // sent the record is still running.
  return reinterpret_cast<const CCommandPacket*>(wrapper->value);
}

// The command is the one a new record starts with, but status must have been set to 0, since the
// constructor leaves 0x7ffffffe there. A nonzero value shows that a record is attached.
void ExpectParentWrapper(const CCommandPacket& wrapper) {
  EXPECT_STREQ(wrapper.target, "&PARENT");
  EXPECT_EQ(wrapper.command, 0x7ffffffeu);
  EXPECT_EQ(wrapper.status, 0);
  EXPECT_NE(wrapper.value, 0u);
  EXPECT_TRUE(AllZero(wrapper.data, ZEP_DATA_SIZE));
}

// Loads a module for each test and connects it to the recorder. Tests that need a failing or
// missing parent change that afterwards.
class Forwarders : public ::testing::Test {
protected:
  Forwarders() : exports(module) {}

  void SetUp() override {
    RecordingParent::Reset();
    // A failed assertion here keeps the test body from running, so no test calls an export that
    // was not found.
    ASSERT_TRUE(exports.AllFound());
    module.SetParentEntry(&RecordingParent::Entry);
  }
  void TearDown() override { RecordingParent::Reset(); }

  // Every upward record is answered with these reply fields (and returns status).
  static void AnswerWith(uint32_t command, int32_t status, uintptr_t value, const std::string& data = "") {
    // Captures by value, because the handler runs after AnswerWith has returned and its parameters
    // are gone.
    RecordingParent::SetHandler([=](CCommandPacket*, CCommandPacket* reply) {
      reply->command = command;
      reply->status = status;
      reply->value = value;
      // Copies by size, so zero bytes inside the text travel too. The text must not be longer than
      // ZEP_DATA_SIZE; the longest one used here is exactly that long.
      memcpy(reply->data, data.data(), data.size());
      return status;
    });
  }

  // Must stay declared before exports: members are built in this order, and exports takes the
  // module in its constructor.
  CModuleUnderTest module;
  ExportedForwarders exports;
};

// One export call and the three inner fields it must produce. Target and data are the same for
// every case and are checked in the loop.
struct RequestCase {
  const char* label;
  std::function<void(const ExportedForwarders&)> call;
  uint32_t command;
  int32_t status;
  uintptr_t value;
};

TEST_F(Forwarders, RequestsToMorlapex) {
  unsigned char major, minor;
  int v[4];
  // The command selects the SMBIOS or WMI group and status the operation within it.
  // SMBIOSGetStaticInfo packs its arguments into value: 0x1FF keeps 0xFF for bits 16 to 23 and
  // 0x12345 keeps 0x2345 below it, giving 0x00FF2345.
  const RequestCase cases[] = {
      {"SMBIOSGetStaticInfo packs 8 and 16 bits", [](const ExportedForwarders& e) { e.smbiosGetStaticInfo(0x1FF, 0x12345); },
       0x80001004, 2, 0x00FF2345},
      {"SMBIOSGetStaticInfo drops the high bits",
       [](const ExportedForwarders& e) { e.smbiosGetStaticInfo(0xFFFFFFFF, 0xFFFFFFFF); }, 0x80001004, 2, 0x00FFFFFF},
      {"SMBIOSGetStaticInfoHandle keeps 16 bits",
       [](const ExportedForwarders& e) { e.smbiosGetStaticInfoHandle(0x12345); }, 0x80001004, 3, 0x00002345},
      {"SMBIOSGetVersion", [&](const ExportedForwarders& e) { e.smbiosGetVersion(&major, &minor); }, 0x80001004, 1, 0},
      {"WMIGetVersion", [&](const ExportedForwarders& e) { e.wmiGetVersion(&v[0], &v[1], &v[2], &v[3], nullptr); },
       0x80001005, 1, 0},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Forgets the previous case, so that exactly one record is expected below.
    RecordingParent::Reset();
    c.call(exports);
    ASSERT_EQ(RecordingParent::Upward().size(), 1u);
    const RecordedPacket& sent = RecordingParent::Upward()[0];
    ExpectParentWrapper(sent.record);
    // Must hold before the inner fields are read.
    ASSERT_TRUE(sent.hasInner);
    EXPECT_STREQ(sent.inner.target, "MORLAPEX");
    EXPECT_EQ(sent.inner.command, c.command);
    EXPECT_EQ(sent.inner.status, c.status);
    EXPECT_EQ(sent.inner.value, c.value);
    EXPECT_TRUE(AllZero(sent.inner.data, ZEP_DATA_SIZE));
    EXPECT_TRUE(RecordingParent::Lines().empty()) << RecordingParent::Dump();
  }
}

TEST_F(Forwarders, SuccessfulReplies) {
  AnswerWith(ZEP_CMD_REPLY, 0, 0x12345678);
  // The reply's value comes back as the pointer itself. It is only compared here, so any number
  // will do.
  EXPECT_EQ(exports.smbiosGetStaticInfo(1, 2), reinterpret_cast<void*>(0x12345678));
  EXPECT_EQ(exports.smbiosGetStaticInfoHandle(3), reinterpret_cast<void*>(0x12345678));
  EXPECT_EQ(exports.wmiGetInfo("a", "b", nullptr), reinterpret_cast<CSysInfoData*>(0x12345678));

  struct VersionCase {
    uintptr_t value;
    // Each half of value gives up its low byte: 0x01230456 has the halves 0x0123 and 0x0456, so
    // major is 0x23 and minor 0x56.
    unsigned char major, minor;
  } versions[] = {{0x00020003, 2, 3}, {0x01230456, 0x23, 0x56}, {0xFFFFFFFF, 0xFF, 0xFF}};
  for (const VersionCase& c : versions) {
    SCOPED_TRACE(c.value);
    AnswerWith(ZEP_CMD_REPLY, 0, c.value);
    unsigned char major = 0xAA, minor = 0xAA;
    EXPECT_EQ(exports.smbiosGetVersion(&major, &minor), 1);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
  }

  // The four ints are read from the reply's data, low byte first. The explicit length 16 is needed
  // because the text contains zero bytes.
  AnswerWith(ZEP_CMD_REPLY, 0, 0, std::string("\x01\x00\x00\x00\xFE\xFF\xFF\xFF\x78\x56\x34\x12\xFF\xFF\xFF\x7F", 16));
  int v[4] = {9, 9, 9, 9};
  EXPECT_EQ(exports.wmiGetVersion(&v[0], &v[1], &v[2], &v[3], reinterpret_cast<HINSTANCE>(0x1234)), 1);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], -2);
  EXPECT_EQ(v[2], 0x12345678);
  EXPECT_EQ(v[3], 0x7FFFFFFF);

  // This export uses both parts of the reply: value becomes the result and data becomes the text.
  AnswerWith(ZEP_CMD_REPLY, 0, 0xABCD0123, std::string("OV TEXT\0", 8));
  unsigned long result = 0;
  char text[32];
  EXPECT_EQ(exports.getOVDependInfo(1, 2, &result, text, sizeof(text)), 1);
  EXPECT_EQ(result, 0xABCD0123ul);
  EXPECT_STREQ(text, "OV TEXT");
  EXPECT_TRUE(RecordingParent::Lines().empty()) << RecordingParent::Dump();
}

TEST_F(Forwarders, NullOutputPointersAreSkipped) {
  // One reply serves all three exports: the SMBIOS version is taken from value (5 and 6), the WMI
  // numbers from data (1 and 2).
  AnswerWith(ZEP_CMD_REPLY, 0, 0x00050006, std::string("\x01\x00\x00\x00\x02\x00\x00\x00", 8));
  unsigned char minor = 0;
  EXPECT_EQ(exports.smbiosGetVersion(nullptr, &minor), 1);
  EXPECT_EQ(minor, 6);
  unsigned char major = 0;
  EXPECT_EQ(exports.smbiosGetVersion(&major, nullptr), 1);
  EXPECT_EQ(major, 5);
  int v2 = 0;
  // Skipping the first output does not shift the others: the second still gets the second int.
  EXPECT_EQ(exports.wmiGetVersion(nullptr, &v2, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(v2, 2);
  char text[4];
  EXPECT_EQ(exports.getOVDependInfo(1, 2, nullptr, text, sizeof(text)), 1);
  EXPECT_STREQ(text, "\x01");
  RecordingParent::SetHandler(nullptr);
  // On failure WMIGetVersion sets its outputs to 0, so that path has to skip null pointers as
  // well.
  EXPECT_EQ(exports.wmiGetVersion(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

// A successful reply with value 0 looks the same to the caller as a failed call.
TEST_F(Forwarders, ZeroValueGivesNull) {
  AnswerWith(ZEP_CMD_REPLY, 0, 0);
  EXPECT_EQ(exports.smbiosGetStaticInfo(1, 2), nullptr);
  EXPECT_EQ(exports.smbiosGetStaticInfoHandle(3), nullptr);
  EXPECT_EQ(exports.wmiGetInfo("a", "b", nullptr), nullptr);
}

// Calls all six against the current parent entry and checks that each reports failure and
// leaves its outputs as they were (WMIGetVersion's four ints: 0).
void ExpectAllFail(const ExportedForwarders& exports) {
  EXPECT_EQ(exports.smbiosGetStaticInfo(1, 2), nullptr);
  EXPECT_EQ(exports.smbiosGetStaticInfoHandle(3), nullptr);
  // Two different markers, neither of them 0, show a write to either output.
  unsigned char major = 0xAA, minor = 0xBB;
  EXPECT_EQ(exports.smbiosGetVersion(&major, &minor), 0);
  EXPECT_EQ(major, 0xAA);
  EXPECT_EQ(minor, 0xBB);
  EXPECT_EQ(exports.wmiGetInfo("a", "b", nullptr), nullptr);
  // Starts at 7 to prove that the zeros below are written by the call, unlike the other exports'
  // outputs, which stay as they were.
  int v[4] = {7, 7, 7, 7};
  EXPECT_EQ(exports.wmiGetVersion(&v[0], &v[1], &v[2], &v[3], nullptr), 0);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 0);
  EXPECT_EQ(v[2], 0);
  EXPECT_EQ(v[3], 0);
  unsigned long result = 0x5555;
  char text[8];
  memset(text, 'C', sizeof(text));
  EXPECT_EQ(exports.getOVDependInfo(1, 2, &result, text, sizeof(text)), 0);
  EXPECT_EQ(result, 0x5555ul);
  // Compares all 8 bytes, since the untouched buffer has no terminator.
  EXPECT_EQ(std::string(text, sizeof(text)), std::string(sizeof(text), 'C'));
}

TEST_F(Forwarders, FailedReplies) {
  // None of these bytes is 0, so WMIGetVersion's outputs would differ from 0 if a failed reply's
  // data were used.
  const std::string data("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10TEXT", 20);
  struct FailureCase {
    const char* label;
    // Success needs both ZEP_CMD_REPLY and status 0, so each answered case breaks one of the two.
    // Removing the parent entry must come last, because nothing puts it back for a later case.
    std::function<void()> arrange;
  } cases[] = {
      {"unanswered", [] { RecordingParent::SetHandler(nullptr); }},
      {"reply with status 1", [&] { AnswerWith(ZEP_CMD_REPLY, 1, 0x1234, data); }},
      {"status 0 but command still ZEP_CMD_NONE", [&] { AnswerWith(ZEP_CMD_NONE, 0, 0x1234, data); }},
      {"reply with status 13", [&] { AnswerWith(ZEP_CMD_REPLY, 13, 0x1234, data); }},
      {"parent entry removed", [&] { module.SetParentEntry(nullptr); }},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    c.arrange();
    ExpectAllFail(exports);
  }
  // The only line is the dispatcher's, for removing the parent entry; the forwarders log nothing.
  EXPECT_EQ(RecordingParent::Lines(), std::vector<std::string>{"  COMMAND : ZEP_CMD_SET_PENTRY"});
}

// Does not use the fixture, whose SetUp would install the parent entry.
TEST(ForwardersWithoutParent, FailBeforeTheParentEntryIsInstalled) {
  RecordingParent::Reset();
  CModuleUnderTest module;
  ExportedForwarders exports(module);
  ASSERT_TRUE(exports.AllFound());
  ExpectAllFail(exports);
  EXPECT_TRUE(RecordingParent::Upward().empty());
}

TEST_F(Forwarders, WmiGetInfoSendsItsTexts) {
  std::vector<std::string> received;
  RecordingParent::SetHandler([&](CCommandPacket* wrapper, CCommandPacket* reply) {
    const CCommandPacket* inner = Carried(wrapper);
    EXPECT_EQ(inner->command, 0x80001005u);
    EXPECT_EQ(inner->status, 2);
    // The texts travel as the address of a string array in value, not in the data block. They are
    // copied out here, during the call.
    const CStringArray* texts = reinterpret_cast<const CStringArray*>(inner->value);
    for (int i = 0; i < texts->GetSize(); ++i) received.push_back(std::string(texts->GetAt(i)));
    // The comma fills the reply first and then returns 0 from the handler.
    return FillReply(reply, 0, 0x4321, nullptr, 0, "MORLAPEX"), 0;
  });
  CStringArray further;
  further.Add("x");
  // An empty text in the middle must arrive as an element of its own and not be dropped.
  further.Add("");
  further.Add("z");
  struct TextCase {
    const char* label;
    const char* first;
    const char* second;
    CStringArray* further;
    std::vector<std::string> sent;
  } cases[] = {
      {"two texts", "Win32_OperatingSystem", "Caption", nullptr, {"Win32_OperatingSystem", "Caption"}},
      {"null texts travel as empty", nullptr, nullptr, nullptr, {"", ""}},
      {"further texts follow in order", "a", "b", &further, {"a", "b", "x", "", "z"}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The handler appends, so texts of the previous case would otherwise stay in front.
    received.clear();
    EXPECT_EQ(exports.wmiGetInfo(c.first, c.second, c.further), reinterpret_cast<CSysInfoData*>(0x4321));
    EXPECT_EQ(received, c.sent);
  }
  EXPECT_EQ(further.GetSize(), 3) << "the caller's array is not changed";
}

TEST_F(Forwarders, GetOVDependInfoRelaysToOvspmgr) {
  // Without this flag the test could not tell whether the handler's checks ran at all.
  bool checked = false;
  RecordingParent::SetHandler([&](CCommandPacket* wrapper, CCommandPacket* reply) {
    ExpectParentWrapper(*wrapper);
    // There are three records, each holding the address of the next: the "&PARENT" wrapper, a
    // relay for MORLAPEX with command 0x7ffffffd, and the request for OVSPMGR.
    const CCommandPacket* relay = Carried(wrapper);
    EXPECT_STREQ(relay->target, "MORLAPEX");
    EXPECT_EQ(relay->command, 0x7ffffffdu);
    EXPECT_EQ(relay->status, 0);
    EXPECT_TRUE(AllZero(relay->data, ZEP_DATA_SIZE));
    const CCommandPacket* request = reinterpret_cast<const CCommandPacket*>(relay->value);
    EXPECT_STREQ(request->target, "OVSPMGR");
    EXPECT_EQ(request->command, 0x80002222u);
    // The caller's second argument is unsigned and lands in the signed status with its bits
    // unchanged, so 0xFFFFFFFE reads as -2.
    EXPECT_EQ(request->status, static_cast<int32_t>(0xFFFFFFFEu));
    EXPECT_EQ(request->value, 0u);
    EXPECT_TRUE(AllZero(request->data, ZEP_DATA_SIZE));
    checked = true;
    // The length 7 takes in the terminator of "answer", because FillReply adds none.
    return FillReply(reply, 0, 77, "answer", 7, "OVSPMGR"), 0;
  });
  unsigned long result = 0;
  char text[16];
  EXPECT_EQ(exports.getOVDependInfo(0x80002222, 0xFFFFFFFE, &result, text, sizeof(text)), 1);
  EXPECT_TRUE(checked);
  EXPECT_EQ(result, 77ul);
  EXPECT_STREQ(text, "answer");
  EXPECT_EQ(RecordingParent::Upward().size(), 1u);
}

// The text is cut to size - 1 characters plus a terminator: size 4 turns "HELLO" into "HEL". A
// size of 0 or less, or a null text, only drops the text; the call still succeeds and delivers the
// result.
TEST_F(Forwarders, GetOVDependInfoTextLimits) {
  const std::string noNul(ZEP_DATA_SIZE, 'x');
  struct TextCase {
    const char* label;
    bool nullText;
    int size;
    std::string reply;     // the reply's data
    std::string written;   // what lands at the start of the caller's buffer
  } cases[] = {
      {"size 0 writes nothing", false, 0, "HELLO", ""},
      {"negative size writes nothing", false, -5, "HELLO", ""},
      {"null text", true, 100, "HELLO", ""},
      {"size 1: just the terminator", false, 1, "HELLO", std::string("\0", 1)},
      {"size - 1 characters", false, 4, "HELLO", std::string("HEL\0", 4)},
      {"stops at the reply's NUL", false, 100, std::string("HI\0THERE", 8), std::string("HI\0", 3)},
      {"no NUL in the reply: 1024 bytes", false, 2000, noNul, noNul + std::string("\0", 1)},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.label);
    AnswerWith(ZEP_CMD_REPLY, 0, 99, c.reply);
    // Larger than the biggest size passed (2000), so a write past the expected end is still inside
    // the buffer and gets noticed.
    std::string buffer(2100, 'C');
    unsigned long result = 0;
    EXPECT_EQ(exports.getOVDependInfo(1, 1, &result, c.nullText ? nullptr : &buffer[0], c.size), 1);
    EXPECT_EQ(result, 99ul);
    EXPECT_EQ(buffer.substr(0, c.written.size()), c.written);
    // The bytes behind the terminator stay as they were: the text is not padded with zeros.
    EXPECT_EQ(buffer.substr(c.written.size()), std::string(buffer.size() - c.written.size(), 'C'));
  }
}

}  // namespace
