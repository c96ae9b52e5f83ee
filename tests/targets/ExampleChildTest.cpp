// The SDK's example child, listed under the module like any child.
#include <string.h>

#include "ChildTargetTest.h"

namespace {

// Registers the SDK's example child alone and checks it in two stages: first through INIT's
// class-id run, which leaves it unloaded, then loaded by LOAD_ALL and addressed by name until
// UNLOAD_ALL.
class ExampleChild : public ChildTargetTest {};

TEST_F(ExampleChild, ServesItsClassIdsAndAnswersThroughTheModule) {
  Register({{"EXAMPLE", "example_child.dll"}});
  EXPECT_EQ(Command(ZEP_CMD_INIT), 0);
  EXPECT_NE(RecordingParent::Find("    SUCCESS : CLASS ID = 0x00010001"), -1) << RecordingParent::Dump();
  int second = RecordingParent::Find("    SUCCESS : CLASS ID = 0x00010002");
  ASSERT_NE(second, -1);
  // Counted from the second SUCCESS line: TRY at +1, the two send lines at +2 and +3, the answer
  // at +4. The child writes no line of its own for a query, or the offset would be 5.
  EXPECT_EQ(RecordingParent::Lines()[second + 4], "    ERROR ; RETURN ID = 0x7FFFFFFF");
  EXPECT_EQ(LinesFrom("EXAMPLE"), (std::vector<std::string>{"EXAMPLE:parent entry installed", "EXAMPLE:initialised",
                                                             "EXAMPLE:finished"}));
  EXPECT_FALSE(IsLoaded("example_child.dll"));

  ASSERT_EQ(Command(ZEP_CMD_LOAD_ALL), 0);
  CCommandPacket reply;
  EXPECT_EQ(Command(ZEP_CMD_GET_VERSION, "EXAMPLE", "", &reply), 0);
  EXPECT_EQ(reply.value, 0x00010000u);
  EXPECT_STREQ(reply.data, "example child command target");
  EXPECT_EQ(Command(ZEP_CMD_GET_STATUS, "OTHER", "", &reply), ZEP_STATUS_NOT_FOUND);

  CCommandPacket found;
  EXPECT_EQ(Command(ZEP_CMD_FIND_CHILD, "VELDRASK", "EXAMPLE", &found), 0);
  EXPECT_EQ(found.value, 2u);
  EXPECT_EQ(std::string(found.data, 17), std::string("EXAMPLE\0VELDRASK\0", 17));
  CCommandPacket root;
  EXPECT_EQ(Command(ZEP_CMD_ROOT, "VELDRASK", "NOBODY", &root), 0);
  EXPECT_EQ(root.value, 2u) << "the list's preset starts the list afresh; EXAMPLE adds only itself";
  // Two names are counted, the empty one in front and EXAMPLE: 1 + 8 bytes, then one more zero.
  EXPECT_EQ(std::string(root.data, 10), std::string("\0EXAMPLE\0\0", 10));

  EXPECT_EQ(Command(ZEP_CMD_UNLOAD_ALL), 0);
  EXPECT_FALSE(IsLoaded("example_child.dll"));
}

}  // namespace
