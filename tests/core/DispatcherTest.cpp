// Routing by target, the standard commands without children, relays, the parent routes and the
// exact log lines, against a fresh copy of the module for every test.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "support/GuardedPacket.h"
#include "support/ModuleUnderTest.h"
#include "support/RecordingParent.h"

namespace {

// "システム情報取得サブシステム マネージメントモジュール" in code page 932.
const char kDescription[] =
    "\x83\x56\x83\x58\x83\x65\x83\x80\x8F\xEE\x95\xF1\x8E\xE6\x93\xBE\x83\x54\x83\x75\x83\x56"
    "\x83\x58\x83\x65\x83\x80\x20\x83\x7D\x83\x6C\x81\x5B\x83\x57\x83\x81\x83\x93\x83\x67\x83"
    "\x82\x83\x57\x83\x85\x81\x5B\x83\x8B";

// Looks at all n bytes, so leftovers behind a terminator count too, which a string comparison
// would not see. An n of 0 gives true.
bool AllZero(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

class Dispatcher : public ::testing::Test {
protected:
  // What RecordingParent holds is static and outlives a test, so it is cleared before the new
  // module can send anything to it.
  void SetUp() override {
    RecordingParent::Reset();
    module.reset(new CModuleUnderTest);
  }
  void TearDown() override { module.reset(); }

  // The second Reset drops anything recorded while the entry was set, so a test can compare
  // Lines() with an exact list. A failed ASSERT here only leaves this helper: the test itself runs
  // on and reports the failure with its own.
  void InstallParent() {
    ASSERT_EQ(module->SetParentEntry(&RecordingParent::Entry), 0);
    RecordingParent::Reset();
  }

  std::unique_ptr<CModuleUnderTest> module;
};

TEST_F(Dispatcher, MissingRecordsWriteNothing) {
  CGuardedPacket reply;
  unsigned char* fields = reinterpret_cast<unsigned char*>(reply->target);  // everything after the dispatch pointer
  // The 4 bytes left out are the dispatch pointer in front of target, so the fill ends at the last
  // byte of the record. This counts on 32-bit pointers.
  memset(fields, 0x5A, sizeof(CCommandPacket) - 4);
  CGuardedPacket request;
  EXPECT_EQ(module->Send(nullptr, reply.get()), ZEP_STATUS_NO_PACKET);
  EXPECT_EQ(module->Send(request.get(), nullptr), ZEP_STATUS_NO_REPLY);
  // ASSERT rather than EXPECT, so that the first changed byte ends the loop instead of giving one
  // failure per byte.
  for (size_t i = 0; i < sizeof(CCommandPacket) - 4; ++i) ASSERT_EQ(fields[i], 0x5A) << i;
}

TEST_F(Dispatcher, UnknownTargetsWithoutChildrenAreNotFoundAndLeaveTheReply) {
  InstallParent();
  // Names match whole and by case: the own name in lower case, the own name with a character added
  // and the broadcast name in lower case all miss, as does the empty target.
  for (const char* target : {"veldrask", "VELDRASK2", "MORLAPEX", "", "&broadcast"}) {
    SCOPED_TRACE(target);
    CCommandPacket reply;
    unsigned char before[sizeof(CCommandPacket)];
    // The reply is compared as raw bytes, so a change to any field shows, without naming the
    // fields one by one.
    memcpy(before, &reply, sizeof(before));
    EXPECT_EQ(module->Command(ZEP_CMD_GET_VERSION, &reply, target), ZEP_STATUS_NOT_FOUND);
    EXPECT_EQ(memcmp(before, &reply, sizeof(before)), 0);
  }
  // A record that finds no target is not logged either, although a parent is there to take the
  // line.
  EXPECT_TRUE(RecordingParent::Lines().empty()) << RecordingParent::Dump();
}

TEST_F(Dispatcher, VersionAnswersAlikeForOwnNameAndBroadcast) {
  InstallParent();
  for (const char* target : {"VELDRASK", "&BROADCAST"}) {
    SCOPED_TRACE(target);
    CGuardedPacket reply;
    // Filled with a visible character, so that the zeros checked below must come from the module
    // and not from a fresh record.
    memset(reply->data, '#', sizeof(reply->data));
    EXPECT_EQ(module->Command(ZEP_CMD_GET_VERSION, reply.get(), target), 0);
    EXPECT_EQ(reply->command, ZEP_CMD_REPLY);
    EXPECT_EQ(reply->status, 0);
    EXPECT_EQ(reply->value, 0x00030000u);
    EXPECT_STREQ(reply->target, "VELDRASK");
    // 53 is the length of the description without its NUL: 26 characters of two bytes and one
    // space. The NUL is the first of the zeros checked on the next line.
    EXPECT_EQ(memcmp(reply->data, kDescription, 53), 0);
    EXPECT_TRUE(AllZero(reply->data + 53, 1024 - 53));
  }
  EXPECT_EQ(RecordingParent::Lines(),
            (std::vector<std::string>{"  COMMAND : ZEP_CMD_GET_VERSION", "  COMMAND : ZEP_CMD_GET_VERSION"}));
  // The source is the module's own name for the broadcast as well, not the target the record was
  // sent to.
  for (const std::string& source : RecordingParent::Sources()) EXPECT_EQ(source, "VELDRASK");
}

TEST_F(Dispatcher, StatusIsZeroAtLoadAndZeroAfterFinWithoutInit) {
  InstallParent();
  CCommandPacket reply;
  EXPECT_EQ(module->Command(ZEP_CMD_GET_STATUS, &reply), 0);
  EXPECT_EQ(reply.status, 0);
  EXPECT_EQ(reply.value, 0u);
  CCommandPacket fin;
  // FIN without an INIT before it is refused, but still logged and answered with a filled reply,
  // unlike a record whose target is not found.
  EXPECT_EQ(module->Command(ZEP_CMD_FIN, &fin), ZEP_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(fin.status, ZEP_STATUS_NOT_INITIALIZED);
  EXPECT_STREQ(fin.target, "VELDRASK");
  EXPECT_EQ(RecordingParent::Lines(),
            (std::vector<std::string>{"  COMMAND : ZEP_CMD_GET_STATUS", "  COMMAND : ZEP_CMD_FIN"}));
}

TEST_F(Dispatcher, ChildCommandsWithoutAListAnswerNotInitialized) {
  InstallParent();
  struct Case {
    uint32_t command;
    const char* line;
    const char* data;
  } cases[] = {
      {ZEP_CMD_LOAD_ALL, "  COMMAND : ZEP_CMD_LOAD_ALL", nullptr},
      {ZEP_CMD_UNLOAD_ALL, "  COMMAND : ZEP_CMD_UNLOAD_ALL", nullptr},
      {ZEP_CMD_LOAD, "  COMMAND : ZEP_CMD_LOAD", "KID"},
      {ZEP_CMD_UNLOAD, "  COMMAND : ZEP_CMD_UNLOAD", "KID"},
      {ZEP_CMD_FIND_CHILD, "  COMMAND : ZEP_CMD_FIND_CHILD", "KID"},
      {ZEP_CMD_ENUM_CHILD, "  COMMAND : ZEP_CMD_ENUM_CHILD", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each row is compared with a list of exactly one line, so the lines of the row before must go
    // first.
    RecordingParent::Reset();
    CGuardedPacket reply;
    // Only ENUM_CHILD starts from a dirty data area, since it has to clear it. The others start
    // from zeros, so the same check afterwards shows that they put nothing there.
    memset(reply->data, c.command == ZEP_CMD_ENUM_CHILD ? '#' : 0, sizeof(reply->data));
    // The length counts the NUL, so "KID" goes out as 4 bytes; a command without a name sends no
    // data.
    int length = c.data ? static_cast<int>(strlen(c.data)) + 1 : 0;
    EXPECT_EQ(module->Command(c.command, reply.get(), "VELDRASK", 0, 0, c.data, length), 1);
    EXPECT_EQ(reply->command, ZEP_CMD_REPLY);
    EXPECT_EQ(reply->status, 1);
    EXPECT_EQ(reply->value, 0u);
    EXPECT_STREQ(reply->target, "VELDRASK");
    EXPECT_TRUE(AllZero(reply->data, sizeof(reply->data)));  // ENUM_CHILD clears its data area
    EXPECT_EQ(RecordingParent::Lines(), std::vector<std::string>{c.line});
  }
}

TEST_F(Dispatcher, FindChildOfItsOwnNameCopiesTheNameWithoutTerminator) {
  CGuardedPacket reply;
  memset(reply->data, '#', sizeof(reply->data));
  EXPECT_EQ(module->Command(ZEP_CMD_FIND_CHILD, reply.get(), "VELDRASK", 0, 0, "VELDRASK", 9), 0);
  EXPECT_EQ(reply->status, ZEP_STATUS_NAME_LIST);
  EXPECT_EQ(reply->value, 1u);
  // Nine bytes are read for a name of eight: the ninth is still the '#' of the fill, which proves
  // that no NUL was written after the name. A caller must not read this data as a terminated
  // string unless it cleared the area before.
  EXPECT_EQ(std::string(reply->data, 9), "VELDRASK#");
}

TEST_F(Dispatcher, RootCollectsTheOwnName) {
  struct Case {
    const char* label;
    const char* name;
  } cases[] = {{"own name", "VELDRASK"}, {"other name without a list", "LEAF"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CGuardedPacket request;
    // The request is built here and passed to Send, because its target is looked at after the
    // call.
    FillPacket(request.get(), ZEP_CMD_ROOT, 0, 0, c.name, static_cast<int>(strlen(c.name)) + 1, "VELDRASK");
    CGuardedPacket reply;
    EXPECT_EQ(module->Send(request.get(), reply.get()), 0);
    EXPECT_EQ(reply->status, ZEP_STATUS_NAME_LIST);
    // The names lie one after the other, each with its NUL: an empty one takes byte 0 and the own
    // name starts at byte 1, which makes two.
    EXPECT_EQ(reply->value, 2u);
    EXPECT_EQ(reply->data[0], '\0');
    EXPECT_STREQ(reply->data + 1, "VELDRASK");
    EXPECT_EQ(reply->command, ZEP_CMD_NONE);  // ROOT writes only status, value and data
    EXPECT_EQ(reply->target[0], '\0');
    // ROOT writes into the caller's request: with a name other than the module's own, the target
    // becomes "&BROADCAST". A request sent once is therefore not the same record afterwards.
    EXPECT_STREQ(request->target, strcmp(c.name, "VELDRASK") == 0 ? "VELDRASK" : "&BROADCAST");
  }
}

TEST_F(Dispatcher, RelaysAreUnwrappedWithoutLogLines) {
  InstallParent();
  CCommandPacket status;
  FillPacket(&status, ZEP_CMD_GET_STATUS, 0, 0, nullptr, 0, "VELDRASK");
  CCommandPacket inner;
  FillPacket(&inner, ZEP_CMD_RELAY, 0, reinterpret_cast<uintptr_t>(&status), nullptr, 0, "&BROADCAST");
  CCommandPacket outer;
  // A relay carries the address of the next record in its value: outer leads to inner, and inner
  // to status. The 99 and the data of the outer one must not reach the reply, and only the
  // innermost command is logged.
  FillPacket(&outer, ZEP_CMD_RELAY, 99, reinterpret_cast<uintptr_t>(&inner), "ignored", 7, "VELDRASK");
  CCommandPacket reply;
  EXPECT_EQ(module->Send(&outer, &reply), 0);
  EXPECT_EQ(reply.status, 0);
  EXPECT_EQ(reply.value, 0u);
  EXPECT_EQ(RecordingParent::Lines(), std::vector<std::string>{"  COMMAND : ZEP_CMD_GET_STATUS"});

  CCommandPacket empty;
  // A relay with the value 0 has nothing to unwrap and gives the same result as a null request.
  FillPacket(&empty, ZEP_CMD_RELAY, 0, 0, nullptr, 0, "VELDRASK");
  EXPECT_EQ(module->Send(&empty, &reply), ZEP_STATUS_NO_PACKET);
}

TEST_F(Dispatcher, ParentWrappersWithoutAParentEntryAreRefused) {
  for (const char* target : {"&PARENT", "&WRITELOG"}) {
    SCOPED_TRACE(target);
    CCommandPacket inner;
    FillPacket(&inner, ZEP_CMD_GET_VERSION, 0, 0, nullptr, 0, "MORLAPEX");
    CGuardedPacket reply;
    // No parent was installed in this test. Unlike a missing record, this refusal is also written
    // into the reply, under the module's own name.
    EXPECT_EQ(module->Command(ZEP_CMD_NONE, reply.get(), target, 0, reinterpret_cast<uintptr_t>(&inner)),
              ZEP_STATUS_NO_PARENT);
    EXPECT_EQ(reply->command, ZEP_CMD_REPLY);
    EXPECT_EQ(reply->status, ZEP_STATUS_NO_PARENT);
    EXPECT_EQ(reply->value, 0u);
    EXPECT_STREQ(reply->target, "VELDRASK");
  }
}

TEST_F(Dispatcher, ParentWrapperForAnotherModuleGoesUpUnchanged) {
  InstallParent();
  RecordingParent::SetHandler([](CCommandPacket*, CCommandPacket* reply) {
    FillReply(reply, 0, 0xCAFE, nullptr, 0, "MORLAPEX");
    // 42 is no result of the module itself, so getting it back from Send shows that the parent's
    // own result is handed through.
    return 42;
  });
  CCommandPacket inner;
  FillPacket(&inner, ZEP_CMD_MORLAPEX_SMBIOS, 1, 0, nullptr, 0, "MORLAPEX");
  CCommandPacket wrapper;
  FillPacket(&wrapper, ZEP_CMD_NONE, 0, reinterpret_cast<uintptr_t>(&inner), nullptr, 0, "&PARENT");
  CCommandPacket reply;
  EXPECT_EQ(module->Send(&wrapper, &reply), 42);
  ASSERT_EQ(RecordingParent::Upward().size(), 1u);
  // The parent gets the very record the caller sent, by address, and not a copy. The comparison of
  // bytes after it shows that the record was not altered on the way either.
  EXPECT_EQ(RecordingParent::Upward()[0].address, &wrapper);
  EXPECT_EQ(memcmp(&RecordingParent::Upward()[0].record, &wrapper, sizeof(wrapper)), 0);
  EXPECT_EQ(reply.value, 0xCAFEu);
  EXPECT_TRUE(RecordingParent::Lines().empty());
}

TEST_F(Dispatcher, ParentWrapperForTheModuleItselfStaysHere) {
  InstallParent();
  CCommandPacket status;
  FillPacket(&status, ZEP_CMD_GET_VERSION, 0, 0, nullptr, 0, "VELDRASK");
  CCommandPacket relay;  // for a relay wrapper, the record processed is the one the inner record carries
  FillPacket(&relay, ZEP_CMD_GET_VERSION, 0, reinterpret_cast<uintptr_t>(&status), nullptr, 0, "VELDRASK");
  struct Case {
    const char* label;
    uint32_t wrapperCommand;
    CCommandPacket* inner;
  } cases[] = {{"plain wrapper", ZEP_CMD_NONE, &status}, {"relay wrapper", ZEP_CMD_RELAY, &relay}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingParent::Reset();
    CCommandPacket wrapper;
    FillPacket(&wrapper, c.wrapperCommand, 0, reinterpret_cast<uintptr_t>(c.inner), nullptr, 0, "&PARENT");
    CCommandPacket reply;
    EXPECT_EQ(module->Send(&wrapper, &reply), 0);
    EXPECT_EQ(reply.value, 0x00030000u);
    EXPECT_TRUE(RecordingParent::Upward().empty());
    EXPECT_EQ(RecordingParent::Lines(), std::vector<std::string>{"  COMMAND : ZEP_CMD_GET_VERSION"});
  }
}

TEST_F(Dispatcher, WriteLogRecordsGoUpAndAnswerZero) {
  InstallParent();
  // The parent answers 5, but the module returns 0: the result of a log record is dropped, while
  // that of a "&PARENT" wrapper is passed on.
  RecordingParent::SetHandler([](CCommandPacket*, CCommandPacket*) { return 5; });
  const char* text = "a line from elsewhere";
  CCommandPacket reply;
  // The value is the address of the text, and the data names the source, here "KID" with its NUL,
  // 4 bytes.
  EXPECT_EQ(module->Command(ZEP_CMD_NONE, &reply, "&WRITELOG", 0, reinterpret_cast<uintptr_t>(text), "KID", 4), 0);
  EXPECT_EQ(RecordingParent::Lines(), std::vector<std::string>{text});
  EXPECT_EQ(RecordingParent::Sources(), std::vector<std::string>{"KID"});

  // A null entry takes the parent away again, after which log records are refused as they are
  // before one was ever set.
  ASSERT_EQ(module->SetParentEntry(nullptr), 0);
  EXPECT_EQ(module->Command(ZEP_CMD_NONE, &reply, "&WRITELOG", 0, reinterpret_cast<uintptr_t>(text)),
            ZEP_STATUS_NO_PARENT);
}

// Keeps a raw copy of every log record that reaches it.
std::vector<CCommandPacket>* g_rawLogs;
// The texts are kept apart from the records, because a record holds just the address of its text,
// which need not be valid once the call is over.
std::vector<std::string>* g_rawTexts;
// A plain function cannot capture the test's vectors, so it reaches them through the two globals.
// Both must be set before this entry is installed, or the first log line would go through a null
// pointer.
int RawLogEntry(CCommandPacket* request, CCommandPacket*) {
  g_rawLogs->emplace_back();
  memcpy(static_cast<void*>(&g_rawLogs->back()), request, sizeof(CCommandPacket));
  g_rawTexts->push_back(reinterpret_cast<const char*>(request->value));
  return 0;
}

TEST_F(Dispatcher, LogRecordsCarryTextByAddressAndTheModuleName) {
  std::vector<CCommandPacket> logs;
  std::vector<std::string> texts;
  g_rawLogs = &logs;
  g_rawTexts = &texts;
  ASSERT_EQ(module->SetParentEntry(&RawLogEntry), 0);
  EXPECT_TRUE(logs.empty());  // the SET_PENTRY line went to the entry being replaced: none

  // Besides producing the line to look at, this takes RawLogEntry out again, so no later line can
  // reach the two vectors after the test has ended and they are gone.
  ASSERT_EQ(module->SetParentEntry(&RecordingParent::Entry), 0);
  ASSERT_EQ(logs.size(), 1u);  // ... and now to the entry that was installed
  const CCommandPacket& log = logs[0];
  EXPECT_STREQ(log.target, "&WRITELOG");
  EXPECT_EQ(log.command, ZEP_CMD_NONE);
  EXPECT_EQ(log.status, 0);
  EXPECT_EQ(texts[0], "  COMMAND : ZEP_CMD_SET_PENTRY");
  // Nine bytes, so the NUL after the name is compared too; the rest of the data area must be zero.
  EXPECT_EQ(memcmp(log.data, "VELDRASK", 9), 0);
  EXPECT_TRUE(AllZero(log.data + 9, 1024 - 9));
  // The line is sent before the new entry takes over, so RecordingParent has seen nothing of its
  // own installation.
  EXPECT_TRUE(RecordingParent::Lines().empty());
}

TEST_F(Dispatcher, PrivateCodesTakeThePrivatePath) {
  InstallParent();
  // The codes lie on both sides of the sign bit, and each takes the same way: two log lines, then
  // the refusal, with the reply filled in.
  for (uint32_t code : {11u, 0x40000000u, 0x7ffffffeu, 0x7fffffffu, 0x80000004u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(code);
    RecordingParent::Reset();
    CGuardedPacket reply;
    EXPECT_EQ(module->Command(code, reply.get()), ZEP_STATUS_BAD_COMMAND);
    EXPECT_EQ(reply->status, ZEP_STATUS_BAD_COMMAND);
    EXPECT_EQ(reply->value, 0u);
    EXPECT_EQ(RecordingParent::Lines(),
              (std::vector<std::string>{"  COMMAND : PRIVATE COMMAND", "  COMMAND : UNKNOWN"}));
  }
}

// Bad input: records that nest without end, wrappers that carry nothing, names without a NUL.
TEST_F(Dispatcher, RelayLoopsAndDeepChainsAreRefused) {
  InstallParent();
  CGuardedPacket loop;
  // The record carries its own address, so unwrapping it would never end without a limit on the
  // depth.
  FillPacket(loop.get(), ZEP_CMD_RELAY, 0, reinterpret_cast<uintptr_t>(loop.get()), nullptr, 0, "VELDRASK");
  CGuardedPacket reply;
  EXPECT_EQ(module->Send(loop.get(), reply.get()), ZEP_STATUS_NOT_EXECUTED);
  EXPECT_EQ(reply->status, ZEP_STATUS_NOT_EXECUTED);
  // The error is logged once for the whole loop, not once for each level.
  EXPECT_EQ(RecordingParent::Lines(),
            std::vector<std::string>{"ERROR:Records nested deeper than 64 levels are not executed"});

  // A "&PARENT" wrapper whose inner record is a relay to the wrapper itself loops as well.
  CGuardedPacket wrapper;
  CGuardedPacket inner;
  FillPacket(inner.get(), ZEP_CMD_RELAY, 0, reinterpret_cast<uintptr_t>(wrapper.get()), nullptr, 0, "VELDRASK");
  FillPacket(wrapper.get(), ZEP_CMD_RELAY, 0, reinterpret_cast<uintptr_t>(inner.get()), nullptr, 0, "&PARENT");
  EXPECT_EQ(module->Send(wrapper.get(), reply.get()), ZEP_STATUS_NOT_EXECUTED);

  // A chain as deep as the limit still works.
  std::vector<CCommandPacket> chain(65);
  FillPacket(&chain[64], ZEP_CMD_GET_STATUS, 0, 0, nullptr, 0, "VELDRASK");
  for (int i = 63; i >= 0; --i) {
    FillPacket(&chain[i], ZEP_CMD_RELAY, 0, reinterpret_cast<uintptr_t>(&chain[i + 1]), nullptr, 0, "VELDRASK");
  }
  CCommandPacket ok;
  EXPECT_EQ(module->Send(&chain[0], &ok), 0);
  EXPECT_EQ(ok.command, ZEP_CMD_REPLY);
}

TEST_F(Dispatcher, ParentWrapperWithoutInnerRecordIsNoPacket) {
  InstallParent();
  CGuardedPacket reply;
  // A parent is installed here, so the result comes from the empty value alone. The reply stays
  // untouched, while a wrapper refused for want of a parent fills it in.
  EXPECT_EQ(module->Command(ZEP_CMD_NONE, reply.get(), "&PARENT", 0, 0), ZEP_STATUS_NO_PACKET);
  EXPECT_EQ(reply->command, ZEP_CMD_NONE);  // nothing written
  EXPECT_TRUE(RecordingParent::Upward().empty());
}

TEST_F(Dispatcher, NamesWithoutTerminatorStayInsideTheRecord) {
  InstallParent();
  for (uint32_t command : {ZEP_CMD_FIND_CHILD, ZEP_CMD_ROOT, ZEP_CMD_LOAD, ZEP_CMD_UNLOAD}) {
    SCOPED_TRACE(command);
    CGuardedPacket request;
    FillPacket(request.get(), command, 0, 0, nullptr, 0, "VELDRASK");
    // The whole data area is one run of 'V' without an end, so a search for the NUL has to stop at
    // the area's size.
    memset(request->data, 'V', sizeof(request->data));
    memset(request->target, 'X', sizeof(request->target));  // no NUL in the target either
    // This must follow the fill, which would wipe the name. The nine bytes bring a NUL with them,
    // so the target still reads as the own name and the command is carried out.
    memcpy(request->target, "VELDRASK", 9);
    CGuardedPacket reply;
    int result = module->Send(request.get(), reply.get());
    // ROOT succeeds with a name that is not the module's own, while the other three need a list of
    // children, which does not exist here.
    EXPECT_EQ(result, command == ZEP_CMD_ROOT ? 0 : 1);
  }
  // A target field without NUL matches no name.
  CGuardedPacket request;
  FillPacket(request.get(), ZEP_CMD_GET_VERSION, 0, 0, nullptr, 0, "");
  memset(request->target, 'A', sizeof(request->target));
  CGuardedPacket reply;
  EXPECT_EQ(module->Send(request.get(), reply.get()), ZEP_STATUS_NOT_FOUND);
}

TEST_F(Dispatcher, NameListRepliesThatDoNotHoldTheirCountAreLeftAlone) {
  struct Case {
    const char* label;
    uintptr_t value;
    size_t nulAt;  // where the only NUL of the data area is (1024: none)
  } cases[] = {
      {"count beyond the data", 5, 1024},
      {"name does not fit", 1, 1020},
      {"last byte NUL", 1, 1023},
  };
  // The own name needs 9 bytes with its NUL. A NUL at 1020 ends the one name there and leaves 3
  // bytes; a NUL at 1023 leaves none. Five names without a single NUL cannot be walked at all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CGuardedPacket request;
    FillPacket(request.get(), ZEP_CMD_ROOT, 0, 0, "VELDRASK", 9, "VELDRASK");
    CGuardedPacket reply;
    memset(reply->data, 'z', sizeof(reply->data));
    if (c.nulAt < 1024) reply->data[c.nulAt] = '\0';
    reply->value = c.value;
    // The result and the status are the same as when the name is added, so a caller can tell only
    // by the unchanged count that it is not in the list.
    EXPECT_EQ(module->Send(request.get(), reply.get()), 0);
    EXPECT_EQ(reply->status, ZEP_STATUS_NAME_LIST);
    EXPECT_EQ(reply->value, c.value);
    for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(reply->data[i], i == c.nulAt ? '\0' : 'z') << i;
  }
}

}  // namespace
