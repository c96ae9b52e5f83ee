// Bad input on the child paths: names without terminator, name-list replies that do not hold
// what their count says, and child names longer than a record's target field. Records sit
// against a no-access page, so that a read or write past one faults.
#include <string.h>

#include "ChildTargetTest.h"
#include "support/GuardedPacket.h"

namespace {

class ChildBadInput : public ChildTargetTest {
protected:
  void LoadTree() {
    Register({{"KID", "child_kid.dll"}});
    InitQuietly();
    ASSERT_EQ(Command(ZEP_CMD_LOAD_ALL), 0);
    ASSERT_TRUE(IsLoaded("child_leaf.dll"));
    RecordingParent::Reset();
  }
  void TearDown() override {
    Command(ZEP_CMD_FIN, "KID");
    ChildTargetTest::TearDown();
  }
};

TEST_F(ChildBadInput, NamesWithoutTerminatorFindNothing) {
  LoadTree();
  struct Case {
    uint32_t command;
    int result;
    int32_t status;
    std::vector<std::string> lines;  // the module's own
  } cases[] = {
      {ZEP_CMD_LOAD, ZEP_STATUS_LOAD_FAILED, ZEP_STATUS_LOAD_FAILED,
       {"  COMMAND : ZEP_CMD_LOAD", "CTLIST:0 CT(s) was loaded"}},
      {ZEP_CMD_UNLOAD, ZEP_STATUS_UNLOAD_FAILED, ZEP_STATUS_UNLOAD_FAILED,
       {"  COMMAND : ZEP_CMD_UNLOAD", "CTLIST:0 CT(s) was unloaded"}},
      {ZEP_CMD_FIND_CHILD, 0, ZEP_STATUS_NOT_EXECUTED,
       {"  COMMAND : ZEP_CMD_FIND_CHILD", "CTLIST:will send command to Registerd CT(s)",
        "CT:SendCommand to COMMAND TARGET (KID)", "CT:Send Command 0x00000005", "CTLIST:returned 0x00000000"}},
      {ZEP_CMD_ROOT, 0, ZEP_STATUS_NAME_LIST,
       {"  COMMAND : ZEP_CMD_ROOT", "CTLIST:will send command to Registerd CT(s)",
        "CT:SendCommand to COMMAND TARGET (KID)", "CT:Send Command 0x0000000A", "CTLIST:returned 0x00000000"}},
  };
  for (const char* start : {"KID", "VELDRASK", "LEAF"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(start) + " " + std::to_string(c.command));
      RecordingParent::Reset();
      CGuardedPacket request;
      FillPacket(request.get(), c.command, 0, 0, nullptr, 0, "VELDRASK");
      memset(request->data, 'x', sizeof(request->data));  // a known name, then no NUL to the end
      memcpy(request->data, start, strlen(start));
      CGuardedPacket reply;
      EXPECT_EQ(module->Send(request.get(), reply.get()), c.result);
      EXPECT_EQ(reply->status, c.status);
      EXPECT_TRUE(LinesMatch(LinesFrom("VELDRASK"), c.lines));
      EXPECT_TRUE(IsLoaded("child_kid.dll"));
    }
  }
}

// The reply's value counts more names than its data holds, or the names do not fit: nobody on
// the way writes outside the data area or past what fits.
TEST_F(ChildBadInput, NameListRepliesThatDoNotHoldTheirCount) {
  LoadTree();
  const std::string z(1024, 'z');
  struct Case {
    const char* label;
    uint32_t command;
    uintptr_t value;
    size_t nulAt;  // the one NUL in the data area, 1024 for none
    uintptr_t valueAfter;
    std::string dataAfter;
  } cases[] = {
      {"ROOT, no NUL at all", ZEP_CMD_ROOT, 5, 1024, 5, z},
      {"FIND_CHILD, LEAF's name is never terminated", ZEP_CMD_FIND_CHILD, 0, 1024, 1, "LEAF" + z.substr(4)},
      {"ROOT, only KID fits behind the NUL", ZEP_CMD_ROOT, 1, 1015, 2,
       z.substr(0, 1015) + std::string("\0KID\0zzzz", 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CGuardedPacket request;
    FillPacket(request.get(), c.command, 0, 0, "LEAF", 5, "VELDRASK");
    CGuardedPacket reply;
    FillReply(reply.get(), 0, c.value, nullptr, 0, "HOST");  // answered already: no preset on the way
    memcpy(reply->data, z.data(), z.size());
    if (c.nulAt < 1024) reply->data[c.nulAt] = '\0';
    EXPECT_EQ(module->Send(request.get(), reply.get()), 0);
    EXPECT_EQ(reply->value, c.valueAfter);
    EXPECT_EQ(std::string(reply->data, 1024), c.dataAfter);
  }
}

// A name of 20 characters: records carry 15 of them, the list keeps all 20.
TEST_F(ChildBadInput, ChildNamesLongerThanFifteenCharacters) {
  const std::string name = "ABCDEFGHIJKLMNOPQRST";
  const std::string cut = name.substr(0, 15);
  Register({{name, "child_long.dll"}});
  EXPECT_EQ(Command(ZEP_CMD_INIT), 0);
  EXPECT_NE(RecordingParent::Find("  COMMAND TARGET = " + name), -1);
  EXPECT_NE(RecordingParent::Find(Received(ZEP_CMD_SET_PENTRY, 0, ModuleEntry(), cut)), -1)
      << "the parent entry goes to the name cut to 15 characters";
  EXPECT_NE(RecordingParent::Find(Received(ZEP_CMD_ENUM_CLASS_ID, 0, 0, cut)), -1);

  CGuardedPacket list;
  EXPECT_EQ(Command(ZEP_CMD_ENUM_CHILD, "VELDRASK", "", list.get()), 0);
  EXPECT_EQ(list->value, 1u);
  EXPECT_EQ(std::string(list->data), name);

  CCommandPacket reply;
  EXPECT_EQ(Command(ZEP_CMD_GET_VERSION, name, "", &reply), ZEP_STATUS_NOT_FOUND)
      << "an unloaded record never matches a target field";
  EXPECT_EQ(Command(ZEP_CMD_LOAD, "VELDRASK", cut), ZEP_STATUS_LOAD_FAILED);
  EXPECT_EQ(Command(ZEP_CMD_LOAD, "VELDRASK", name), 0);
  EXPECT_EQ(Command(ZEP_CMD_GET_VERSION, cut, "", &reply), 0);
  EXPECT_EQ(reply.value, 0x00010000u);
  EXPECT_EQ(std::string(reply.target), cut);
  EXPECT_EQ(Command(ZEP_CMD_UNLOAD, "VELDRASK", cut), ZEP_STATUS_UNLOAD_FAILED);
  EXPECT_EQ(Command(ZEP_CMD_UNLOAD, "VELDRASK", name), 0);
  EXPECT_FALSE(IsLoaded("child_long.dll"));
}

}  // namespace
