// FIND_CHILD and ROOT through a tree of modules: VELDRASK, its child KID and KID's own child LEAF.
#include <string.h>

#include "ChildTargetTest.h"
#include "support/GuardedPacket.h"

namespace {

// Sends FIND_CHILD and ROOT into a three-level tree and checks the list of zero-separated names
// that comes back in the reply's data, with the number of names in its value. SetUp registers and
// initialises KID but leaves it unloaded; LoadTree then loads KID, and LEAF with it, and clears
// the log. The case tables also cover the unloaded state, so each case unloads the tree at its
// end. KID must get its FIN while it is still loaded, or LEAF would not be freed.
class NameList : public ChildTargetTest {
protected:
  void SetUp() override {
    ChildTargetTest::SetUp();
    Register({{"KID", "child_kid.dll"}});
    InitQuietly();
  }
  void TearDown() override {
    Command(ZEP_CMD_FIN, "KID");  // KID frees LEAF
    ChildTargetTest::TearDown();
    EXPECT_FALSE(IsLoaded("child_leaf.dll"));
  }
  void LoadTree() {
    ASSERT_EQ(Command(ZEP_CMD_LOAD_ALL), 0);
    ASSERT_TRUE(IsLoaded("child_kid.dll"));
    ASSERT_TRUE(IsLoaded("child_leaf.dll"));
    RecordingParent::Reset();
  }
};

// The length is given because the names are separated by zeros; a plain conversion would stop
// after the first name.
std::string Data(const CCommandPacket& reply, size_t length) { return std::string(reply.data, length); }

TEST_F(NameList, FindChildOfAGrandchildGivesThePathUpwards) {
  LoadTree();
  CGuardedPacket request;
  FillPacket(request.get(), ZEP_CMD_FIND_CHILD, 0, 0, "LEAF", 5, "VELDRASK");
  CGuardedPacket reply;
  EXPECT_EQ(module->Send(request.get(), reply.get()), 0);
  EXPECT_EQ(reply->status, ZEP_STATUS_NAME_LIST);
  EXPECT_EQ(reply->value, 3u);
  // 5 + 4 + 9 bytes for the three names with their zeros make 18; the 19th is one more zero behind
  // the last name.
  EXPECT_EQ(Data(*reply, 19), std::string("LEAF\0KID\0VELDRASK\0", 19));
  EXPECT_STREQ(reply->target, "LEAF") << "the found module wrote the reply; the others only appended";
  EXPECT_STREQ(request->target, "&BROADCAST");
  EXPECT_EQ(LinesFrom("VELDRASK"), (std::vector<std::string>{"  COMMAND : ZEP_CMD_FIND_CHILD",
                                                              "CTLIST:will send command to Registerd CT(s)",
                                                              "CT:SendCommand to COMMAND TARGET (KID)",
                                                              "CT:Send Command 0x00000005",
                                                              "CTLIST:returned 0x00000000"}));
  EXPECT_EQ(LinesFrom("LEAF").size(), 1u) << "LEAF's journal comes up through KID and VELDRASK";
}

TEST_F(NameList, FindChildCases) {
  struct Case {
    const char* label;
    const char* name;
    bool loaded;
    int32_t status;
    uintptr_t value;
    std::string data;
  } cases[] = {
      {"the child", "KID", true, ZEP_STATUS_NAME_LIST, 2, std::string("KID\0VELDRASK\0", 13)},
      {"the module itself", "VELDRASK", true, ZEP_STATUS_NAME_LIST, 1, std::string("VELDRASK\0", 9)},
      {"nobody: the list's preset stays", "NOBODY", true, ZEP_STATUS_NOT_EXECUTED, 0, std::string(9, '\0')},
      {"children not loaded: the last record's answer", "LEAF", false, ZEP_STATUS_NOT_FOUND, 0,
       std::string(9, '\0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.loaded) LoadTree();
    CCommandPacket reply;
    // The command returns 0 even when nobody has the name; only the reply's status and value tell
    // the cases apart.
    EXPECT_EQ(Command(ZEP_CMD_FIND_CHILD, "VELDRASK", c.name, &reply), 0);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.value, c.value);
    EXPECT_EQ(Data(reply, c.data.size()), c.data);
    // Same order as in TearDown: KID first, then the module's children, so the next case starts
    // with nothing loaded.
    Command(ZEP_CMD_FIN, "KID");
    Command(ZEP_CMD_UNLOAD_ALL);
  }
}

// ROOT collects names downwards; the list's preset makes the first child start afresh over
// VELDRASK's name, and every module whose children added names is listed again after them.
TEST_F(NameList, RootCases) {
  // The value counts the empty name in front: "", KID, LEAF, KID, VELDRASK make 5. For "KID" the
  // list starts afresh at offset 1, so "KID" and its zero cover the first four letters of VELDRASK
  // and "RASK" stays behind, uncounted; the value is 2.
  struct Case {
    const char* label;
    const char* name;
    bool loaded;
    uintptr_t value;
    std::string data;
    uint32_t command;    // of the reply afterwards
    const char* target;  // of the reply afterwards
  } cases[] = {
      {"the module itself", "VELDRASK", true, 2, std::string("\0VELDRASK\0", 10), ZEP_CMD_NONE, ""},
      {"the grandchild", "LEAF", true, 5, std::string("\0KID\0LEAF\0KID\0VELDRASK\0", 23), ZEP_CMD_REPLY, ""},
      {"the child", "KID", true, 2, std::string("\0KID\0RASK\0", 10), ZEP_CMD_REPLY, ""},
      {"nobody", "NOBODY", true, 5, std::string("\0KID\0LEAF\0KID\0VELDRASK\0", 23), ZEP_CMD_REPLY, ""},
      {"children not loaded", "LEAF", false, 0, std::string("\0VELDRASK\0", 10), ZEP_CMD_REPLY, "KID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.loaded) LoadTree();
    CGuardedPacket request;
    FillPacket(request.get(), ZEP_CMD_ROOT, 0, 0, c.name, static_cast<int>(strlen(c.name)) + 1, "VELDRASK");
    CGuardedPacket reply;
    EXPECT_EQ(module->Send(request.get(), reply.get()), 0);
    EXPECT_EQ(reply->value, c.value);
    EXPECT_EQ(Data(*reply, c.data.size()), c.data);
    EXPECT_EQ(reply->command, c.command);
    EXPECT_STREQ(reply->target, c.target);
    EXPECT_EQ(reply->status, c.loaded ? ZEP_STATUS_NAME_LIST : ZEP_STATUS_NOT_FOUND);
    // When the module itself is the name asked for, the request is not passed on to the children
    // and keeps its target.
    EXPECT_STREQ(request->target, c.command == ZEP_CMD_NONE ? "VELDRASK" : "&BROADCAST");
    Command(ZEP_CMD_FIN, "KID");
    Command(ZEP_CMD_UNLOAD_ALL);
  }
}

}  // namespace
