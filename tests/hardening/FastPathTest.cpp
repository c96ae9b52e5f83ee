// The fast paths keep every byte: log records and their replies as the entry receives them, the
// word-wise target comparison against strncmp, and the request texts of WMIGetInfo laid out on
// the caller's stack (and the class library's storage that makes this possible).
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "core/TargetName.h"
#include "support/ExportedForwarders.h"
#include "support/ModuleUnderTest.h"
#include "support/RecordingParent.h"

namespace {

bool AllZero(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

// The copies are taken while the entry runs. The value in a copied request is still only a
// pointer, so the text behind it gets a copy of its own.
struct CapturedLog {
  CCommandPacket request;
  CCommandPacket reply;
  void* requestType;  // dispatch pointers, the bytes at offset 0
  void* replyType;
  std::string text;
};
// The parent entry is a plain function with no context argument, so it finds its destination here.
// CapturingEntry uses it without a check: it has to be set before the module can send a log line.
std::vector<CapturedLog>* g_captured = nullptr;

int CapturingEntry(CCommandPacket* request, CCommandPacket* reply) {
  CapturedLog log;
  // Copied as raw bytes, because an assignment would leave the dispatch pointer of the destination
  // as it was.
  memcpy(static_cast<void*>(&log.request), request, sizeof(CCommandPacket));
  memcpy(static_cast<void*>(&log.reply), reply, sizeof(CCommandPacket));
  // Saved apart from the records: push_back below copy-constructs them, and a constructed copy
  // gets this program's own dispatch pointer instead of the one received.
  memcpy(&log.requestType, request, sizeof(void*));
  memcpy(&log.replyType, reply, sizeof(void*));
  log.text = reinterpret_cast<const char*>(request->value);
  g_captured->push_back(log);
  return 0;
}

TEST(FastPath, LogRecordsAndTheirRepliesKeepEveryByte) {
  CModuleUnderTest module;
  std::vector<CapturedLog> captured;
  g_captured = &captured;
  ASSERT_EQ(module.SetParentEntry(&CapturingEntry), 0);
  CCommandPacket reply;
  for (uint32_t command : {ZEP_CMD_GET_STATUS, ZEP_CMD_GET_VERSION, ZEP_CMD_ENUM_CHILD}) module.Command(command, &reply);
  // One record for each command and no more, so installing the entry writes no log line of its
  // own.
  ASSERT_EQ(captured.size(), 3u);
  const char* expected[] = {"  COMMAND : ZEP_CMD_GET_STATUS", "  COMMAND : ZEP_CMD_GET_VERSION",
                            "  COMMAND : ZEP_CMD_ENUM_CHILD"};
  for (size_t i = 0; i < captured.size(); ++i) {
    SCOPED_TRACE(expected[i]);
    const CapturedLog& log = captured[i];
    EXPECT_EQ(log.text, expected[i]);
    EXPECT_STREQ(log.request.target, "&WRITELOG");
    EXPECT_EQ(log.request.command, ZEP_CMD_NONE);
    EXPECT_EQ(log.request.status, 0);
    // Nine bytes are the 8 letters and their NUL; everything after them has to be zero.
    EXPECT_EQ(memcmp(log.request.data, "VELDRASK", 9), 0);
    EXPECT_TRUE(AllZero(log.request.data + 9, ZEP_DATA_SIZE - 9));
    // The reply is a freshly constructed record of the same type.
    EXPECT_EQ(log.reply.target[0], '\0');
    EXPECT_EQ(log.reply.command, ZEP_CMD_NONE);
    EXPECT_EQ(log.reply.status, static_cast<int32_t>(ZEP_CMD_NONE));
    EXPECT_EQ(log.reply.value, 0u);
    EXPECT_TRUE(AllZero(log.reply.data, ZEP_DATA_SIZE));
    EXPECT_NE(log.requestType, nullptr);
    EXPECT_EQ(log.requestType, log.replyType);
  }
  g_captured = nullptr;
}

// strncmp itself gives the expected answer for every pair of name and field. A name longer than
// the field counts only by its first 16 characters, so the 20-letter name matches a field holding
// just A to P.
TEST(FastPath, TargetNamesCompareAsStrncmpOverSixteenBytes) {
  const char* names[] = {"VELDRASK", "&BROADCAST", "&PARENT", "&WRITELOG", "", "A", "ABCDEFGHIJKLMNO",
                         "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOPQRST"};
  struct Field {
    const char* label;
    char bytes[ZEP_TARGET_SIZE];
  };
  std::vector<Field> fields;
  // Fills the field with rest, then lays n bytes over its start. n includes the NUL where one is
  // wanted and must not exceed ZEP_TARGET_SIZE.
  auto add = [&](const char* label, const void* bytes, size_t n, char rest) {
    Field f;
    f.label = label;
    memset(f.bytes, rest, sizeof(f.bytes));
    memcpy(f.bytes, bytes, n);
    fields.push_back(f);
  };
  for (const char* name : names) {
    // A name with room to spare is copied with its NUL, one of 16 characters or more fills the
    // field without any. "A" copies 2 bytes, and the 14 filler bytes behind them must not affect
    // the match.
    size_t n = strnlen(name, ZEP_TARGET_SIZE);
    add(name, name, n < ZEP_TARGET_SIZE ? n + 1 : n, 0);
    add("the same with bytes after the NUL", name, n < ZEP_TARGET_SIZE ? n + 1 : n, 'x');
  }
  add("veldrask", "veldrask", 9, 0);
  add("VELDRASK, one more character", "VELDRASKX", 10, 0);
  add("VELDRAS", "VELDRAS", 8, 0);
  add("16 characters, no NUL", "ABCDEFGHIJKLMNOP", 16, 0);
  // Differs from "&WRITELOG" only at index 8, a NUL where the name has its G. The G bytes that
  // follow must not make up for it.
  add("&WRITELO", "&WRITELO", 9, 'G');
  add("high bytes", "\x83\x56\x83\x58", 5, static_cast<char>(0xFF));
  for (const char* name : names) {
    CTargetName key(name);
    for (const Field& f : fields) {
      SCOPED_TRACE(std::string(name) + " against " + f.label);
      EXPECT_EQ(key.Matches(f.bytes), strncmp(f.bytes, name, ZEP_TARGET_SIZE) == 0);
    }
  }
}

class WmiTexts : public ::testing::Test {
protected:
  WmiTexts() : exports(module) {}
  void SetUp() override {
    RecordingParent::Reset();
    ASSERT_TRUE(exports.AllFound());
    ASSERT_EQ(module.SetParentEntry(&RecordingParent::Entry), 0);
  }
  void TearDown() override { RecordingParent::Reset(); }

  // Declared before exports, which is constructed from it and has to be destroyed first.
  CModuleUnderTest module;
  ExportedForwarders exports;
};

// Where the receiver found the request's array and texts, relative to the stack frames of the
// caller (above) and of the parent entry (below).
struct Seen {
  // Filled in step with textOnStack, so the same index means the same element in both.
  std::vector<std::string> texts;
  bool arrayOnStack = false;
  std::vector<bool> textOnStack;
};

TEST_F(WmiTexts, LieOnTheCallersStackAndLongOnesOnTheHeap) {
  const char* callerFrame = nullptr;
  Seen seen;
  RecordingParent::SetHandler([&](CCommandPacket* wrapper, CCommandPacket* reply) {
    char entryFrame = 0;
    // Two steps lead to the strings: the wrapper's value points to the inner record, and that
    // record's value to the array.
    const CCommandPacket* inner = reinterpret_cast<const CCommandPacket*>(wrapper->value);
    const CStringArray* array = reinterpret_cast<const CStringArray*>(inner->value);
    // The stack grows downwards, so whatever the calls between the test and this handler put there
    // lies above entryFrame and below callerFrame.
    auto onStack = [&](const void* p) {
      return static_cast<const char*>(p) > &entryFrame && static_cast<const char*>(p) < callerFrame;
    };
    seen.arrayOnStack = onStack(array) && onStack(&array->GetAt(0));
    for (int i = 0; i < array->GetSize(); ++i) {
      // Kept as copies, since texts on the stack are gone once wmiGetInfo returns.
      seen.texts.push_back(std::string(array->GetAt(i)));
      EXPECT_EQ(array->GetAt(i).GetLength(), static_cast<int>(seen.texts.back().size()));
      seen.textOnStack.push_back(onStack(static_cast<const char*>(array->GetAt(i))));
    }
    // The comma runs FillReply and then returns 0. 0x4321 is only a mark to recognise in the
    // result of wmiGetInfo and is never dereferenced.
    return FillReply(reply, 0, 0x4321, nullptr, 0, "MORLAPEX"), 0;
  });
  std::string longText(3000, 'w');
  CStringArray further;
  // The class and property names come first in the request, so element 3 here arrives as text 5,
  // and the 20 elements make 22 texts.
  for (int i = 0; i < 20; ++i) further.Add(i == 3 ? longText.c_str() : ("property" + std::to_string(i)).c_str());
  char frame = 0;
  callerFrame = &frame;
  EXPECT_EQ(exports.wmiGetInfo("Win32_Processor", "Name", &further), reinterpret_cast<CSysInfoData*>(0x4321));
  ASSERT_EQ(seen.texts.size(), 22u);
  EXPECT_EQ(seen.texts[0], "Win32_Processor");
  EXPECT_EQ(seen.texts[5], longText);
  EXPECT_EQ(seen.texts[21], "property19");
  // 22 strings outgrow the array's slots on the stack: then every element lives on the heap, and
  // the long text was never on the stack.
  EXPECT_FALSE(seen.arrayOnStack);
  EXPECT_FALSE(seen.textOnStack[5]);
  EXPECT_TRUE(seen.textOnStack[0]);

  // The handler appends, so the results of the first call have to go.
  seen = Seen();
  CStringArray few;
  few.Add("Caption");
  EXPECT_EQ(exports.wmiGetInfo("Win32_OperatingSystem", nullptr, &few), reinterpret_cast<CSysInfoData*>(0x4321));
  // The null property keeps its place as an empty text, which leaves "Caption" at index 2.
  EXPECT_EQ(seen.texts, (std::vector<std::string>{"Win32_OperatingSystem", "", "Caption"}));
  EXPECT_TRUE(seen.arrayOnStack);
  EXPECT_EQ(seen.textOnStack, (std::vector<bool>{true, false, true}));  // an empty text refers to nothing
}

// The end address itself counts as outside.
bool Inside(const void* p, const void* storage, size_t size) {
  return static_cast<const char*>(p) >= static_cast<const char*>(storage) &&
         static_cast<const char*>(p) < static_cast<const char*>(storage) + size;
}

TEST(StringStorage, AStringInCallerStorageMovesToTheHeapWhenChanged) {
  // The 4 bytes beyond StorageSize(5) are a guard area; the 0x5A fill shows whether the
  // constructor writes into it.
  alignas(int) char storage[CString::StorageSize(5) + 4];
  memset(storage, 0x5A, sizeof(storage));
  // The length decides, not the NUL: 5 characters of the longer literal are taken.
  CString text("hello, world", 5, storage);
  EXPECT_STREQ(text, "hello");
  EXPECT_EQ(text.GetLength(), 5);
  EXPECT_TRUE(Inside(static_cast<const char*>(text), storage, sizeof(storage)));
  EXPECT_EQ(storage[CString::StorageSize(5)], 0x5A) << "nothing written past StorageSize";

  // A copy may outlive the caller's storage, so it needs a text of its own, which the append to
  // the original must not change.
  CString copy(text);
  EXPECT_FALSE(Inside(static_cast<const char*>(copy), storage, sizeof(storage)));
  text += " there";
  EXPECT_STREQ(text, "hello there");
  EXPECT_FALSE(Inside(static_cast<const char*>(text), storage, sizeof(storage)));
  EXPECT_STREQ(copy, "hello");

  // The storage is free again: text left it with the append and copy was never in it.
  CString again("abc", 3, storage);
  // Source and destination overlap here, so the characters must be read before the old text is
  // given up.
  again = static_cast<const char*>(again) + 1;  // assigned from its own storage
  EXPECT_STREQ(again, "bc");
  CString moved(static_cast<CString&&>(again));
  EXPECT_STREQ(moved, "bc");
}

TEST(StringStorage, AnArrayInCallerSlotsMovesToTheHeapWhenItOutgrowsThem) {
  // Slots and storage are declared before the array, so they outlive the elements that refer to
  // them.
  alignas(CString) unsigned char slots[3 * sizeof(CString)];
  alignas(int) char storage[64];
  CStringArray array;
  array.UseStorage(slots, 3);
  // The element goes on using the caller's storage, unlike a copy-constructed string, which moves
  // to the heap.
  array.Add(CString("one", 3, storage));
  array.Add("two");
  EXPECT_TRUE(Inside(&array.GetAt(0), slots, sizeof(slots)));
  EXPECT_TRUE(Inside(static_cast<const char*>(array.GetAt(0)), storage, sizeof(storage)));
  array.Add("three");
  // The third element still fits the 3 slots; the fourth forces the move, which has to carry the
  // earlier elements along.
  array.Add("four");
  EXPECT_FALSE(Inside(&array.GetAt(0), slots, sizeof(slots)));
  ASSERT_EQ(array.GetSize(), 4);
  EXPECT_STREQ(array.GetAt(0), "one");
  EXPECT_STREQ(array.GetAt(3), "four");
  // Emptying the array does not bring it back to the slots.
  array.RemoveAll();
  array.Add("five");
  EXPECT_FALSE(Inside(&array.GetAt(0), slots, sizeof(slots)));
  EXPECT_STREQ(array.GetAt(0), "five");
}

}  // namespace
