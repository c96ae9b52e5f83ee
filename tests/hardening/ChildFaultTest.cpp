// Fault matrix of child libraries: each faulty child sits in the list beside a sound one and goes
// through the whole life of the list (INIT and its class-id run, LOAD, a record for it, LOAD_ALL,
// UNLOAD_ALL, FIN). The fault shows in its own lines and results; the sound child and the module
// carry on, and nothing stays loaded.
#include <stdio.h>

#include "HardeningSupport.h"
#include "targets/ChildTargetTest.h"

namespace {

const char kCapLine[] = "    ERROR ; NO END OF CLASS IDS AFTER 65536 QUERIES";
const char kNotADll[] = "hard_not_a_dll.dll";

class ChildFaults : public ChildTargetTest {
protected:
  void SetUp() override {
    ChildTargetTest::SetUp();
    FILE* text = fopen(BinPath(kNotADll).c_str(), "wb");
    ASSERT_NE(text, nullptr);
    fputs("This is a text file, not a library.\r\n", text);
    fclose(text);
  }
  void TearDown() override {
    ChildTargetTest::TearDown();
    DeleteFileA(BinPath(kNotADll).c_str());
  }
};

// The line that ended the class-id run of the child of that name.
std::string EnumerationEnd(const std::string& name) {
  const std::vector<std::string>& lines = RecordingParent::Lines();
  int at = RecordingParent::Find("  COMMAND TARGET = " + name);
  for (size_t i = at < 0 ? lines.size() : static_cast<size_t>(at) + 2; i < lines.size(); ++i) {
    if (lines[i].compare(0, 6, "    ER") == 0) return lines[i];
  }
  return "(none)";
}

TEST_F(ChildFaults, EachFaultStaysWithItsChild) {
  SetLastError(0xdeadbeef);
  ASSERT_EQ(LoadLibraryA(BinPath(kNotADll).c_str()), nullptr);
  const DWORD notADllError = GetLastError();
  struct Case {
    const char* label;
    const char* name;  // the child's own target name
    const char* file;
    const char* enumerationEnd;  // the line that ends its class-id run at INIT
    bool loads;                  // LOAD leaves it loaded (whether or not it took the parent entry)
    std::string loadLine;        // a line that LOAD writes for it
    int recordResult;            // a GET_VERSION addressed to it, after LOAD
  } cases[] = {
      {"missing file", "MISSING", "hard_no_such_child.dll", "    ERROR ; RETURN ID = 0x0000000A", false,
       "CT:Load fail:Code = 0x0000007E - " + SystemText(ERROR_MOD_NOT_FOUND), ZEP_STATUS_NOT_LOADED},
      {"not a library", "NOTADLL", kNotADll, "    ERROR ; RETURN ID = 0x0000000A", false,
       "CT:Load fail:Code = " + Hex(notADllError) + " - " + SystemText(notADllError), ZEP_STATUS_NOT_LOADED},
      {"no entry point", "NOENTRY", "child_noentry.dll", "    ERROR ; RETURN ID = 0x00000009", true,
       "CT:Can not set Parent Entry ... CODE = 0x00000009", ZEP_STATUS_NO_ENTRY_POINT},
      {"refuses the parent entry", "REFUSE", "child_refuse.dll", "    ERROR ; RETURN ID = 0x7FFFFFFF", true,
       "CT:Can not set Parent Entry ... CODE = 0x0000000C", ZEP_STATUS_SUCCESS},
      // Returns 0 to everything: every query "succeeds", and the cap ends the run.
      {"never writes the reply", "SILENT", "child_silent.dll", kCapLine, true, "CT:Can not set Parent Entry ... CODE = 0x00000003",
       ZEP_STATUS_SUCCESS},
      {"fails INIT", "FAILINIT", "hard_child_failinit.dll", "    ERROR ; RETURN ID = 0x7FFFFFFF", true, "CT:Set Success",
       ZEP_STATUS_BAD_COMMAND},
      {"never ends its class-id list", "ENDLESS", "child_endless.dll", kCapLine, true, "CT:Set Success", ZEP_STATUS_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Register({{"AAA", "child_aaa.dll"}, {c.name, c.file}});
    RecordingParent::Reset();
    ASSERT_EQ(Command(ZEP_CMD_INIT), 0);
    EXPECT_EQ(EnumerationEnd(c.name), c.enumerationEnd);
    EXPECT_NE(RecordingParent::Find("    SUCCESS : CLASS ID = 0x00000103"), -1) << "the sound child is asked too";
    EXPECT_FALSE(IsLoaded(c.file));
    EXPECT_FALSE(IsLoaded("child_aaa.dll"));

    RecordingParent::Reset();
    EXPECT_EQ(Command(ZEP_CMD_LOAD, "VELDRASK", c.name), c.loadLine == "CT:Set Success" ? 0 : ZEP_STATUS_LOAD_FAILED);
    EXPECT_NE(RecordingParent::Find(c.loadLine), -1) << RecordingParent::Dump();
    EXPECT_EQ(IsLoaded(c.file), c.loads);
    EXPECT_EQ(Command(ZEP_CMD_GET_VERSION, c.name), c.recordResult);

    EXPECT_EQ(Command(ZEP_CMD_LOAD_ALL), 0) << "the sound child loads";
    EXPECT_TRUE(IsLoaded("child_aaa.dll"));
    EXPECT_EQ(Command(ZEP_CMD_UNLOAD_ALL), 0);
    EXPECT_FALSE(IsLoaded(c.file));
    EXPECT_FALSE(IsLoaded("child_aaa.dll"));
    EXPECT_EQ(Command(ZEP_CMD_FIN), 0);
    ExpectVersionReply(*module);
  }
}

}  // namespace
