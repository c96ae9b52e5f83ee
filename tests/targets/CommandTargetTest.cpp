// One child's record: loading with the parent entry, sending, unloading, with the exact log lines,
// driven through ZEP_CMD_LOAD, ZEP_CMD_UNLOAD and records addressed to the child.
#include <stdio.h>
#include <string.h>

#include "ChildFixture.h"
#include "ChildTargetTest.h"

namespace {

class CommandTarget : public ChildTargetTest {};

TEST_F(CommandTarget, LoadInstallsTheModulesOwnEntryAndUnloadFreesTheLibrary) {
  Register({{"AAA", "child_aaa.dll"}});
  InitQuietly();
  const std::string path = BinPath("child_aaa.dll");

  CCommandPacket reply;
  EXPECT_EQ(Command(ZEP_CMD_LOAD, "VELDRASK", "AAA", &reply), 0);
  EXPECT_EQ(reply.status, 0);
  ASSERT_TRUE(IsLoaded("child_aaa.dll"));
  // Taken while the library is loaded, because GetModuleHandleA finds nothing after the unload.
  // The line about an already loaded child needs the same text later.
  const std::string handle = Hex(reinterpret_cast<uintptr_t>(GetModuleHandleA("child_aaa.dll")));
  // Shows the order inside one LOAD: the library is loaded, then the module sends SET_PENTRY
  // (0x40000001) with its own entry as the value. The child's line comes before "Set Success"
  // because it logs while that call is still running.
  EXPECT_TRUE(LinesMatch(RecordingParent::Lines(),
                         {"  COMMAND : ZEP_CMD_LOAD",
                          "CT:COMMAND TARGET (AAA) will be Loaded...",
                          "CT:Try to load COMMAND TARGET (AAA) is in " + path,
                          "CT:Load success",
                          "CT:AAA - HANDLE " + handle,
                          "CT:Set Parent Entry (" + Hex(ModuleEntry()) + ")",
                          "CT:SendCommand to COMMAND TARGET (AAA)",
                          "CT:Requeseted ZEP_CMD_NONE",
                          "CT:Send Command 0x40000001",
                          Received(ZEP_CMD_SET_PENTRY, 0, ModuleEntry(), "AAA"),
                          "CT:Set Success",
                          "CTLIST:1 CT(s) was loaded"}));
  EXPECT_EQ(LinesFrom("AAA"), std::vector<std::string>{Received(ZEP_CMD_SET_PENTRY, 0, ModuleEntry(), "AAA")});

  RecordingParent::Reset();
  // A second LOAD is refused without loading the library again. Another LoadLibrary call would
  // raise the reference count, and the single UNLOAD below would then leave the library in the
  // process.
  EXPECT_EQ(Command(ZEP_CMD_LOAD, "VELDRASK", "AAA", &reply), ZEP_STATUS_LOAD_FAILED);
  EXPECT_EQ(reply.status, ZEP_STATUS_LOAD_FAILED);
  EXPECT_TRUE(LinesMatch(RecordingParent::Lines(),
                         {"  COMMAND : ZEP_CMD_LOAD", "CT:COMMAND TARGET (AAA) will be Loaded...",
                          "CT:COMMAND TARGET (AAA) is already loaded(HANDEL:" + handle + ").",
                          "CTLIST:0 CT(s) was loaded"}));

  RecordingParent::Reset();
  EXPECT_EQ(Command(ZEP_CMD_UNLOAD, "VELDRASK", "AAA", &reply), 0);
  EXPECT_EQ(reply.status, 0);
  EXPECT_FALSE(IsLoaded("child_aaa.dll"));
  EXPECT_TRUE(LinesMatch(RecordingParent::Lines(),
                         {"  COMMAND : ZEP_CMD_UNLOAD", "CT:COMMAND TARGET (AAA) will unload...",
                          "CT:Requested CT is unloaded", "CTLIST:1 CT(s) was unloaded"}));

  RecordingParent::Reset();
  // The record itself outlives the unload: the name is still found, but there is nothing left to
  // free, so the command fails with a count of 0.
  EXPECT_EQ(Command(ZEP_CMD_UNLOAD, "VELDRASK", "AAA", &reply), ZEP_STATUS_UNLOAD_FAILED);
  EXPECT_EQ(reply.status, ZEP_STATUS_UNLOAD_FAILED);
  EXPECT_TRUE(LinesMatch(RecordingParent::Lines(),
                         {"  COMMAND : ZEP_CMD_UNLOAD", "CT:COMMAND TARGET (AAA) will unload...",
                          "CT:Requested CT is not loaded...", "CTLIST:0 CT(s) was unloaded"}));
}

// Children that load but do not take the parent entry stay loaded; a missing library does not.
TEST_F(CommandTarget, FailedLoadsLogTheirReason) {
  const std::string missing = BinPath("child_missing.dll");
  const std::string lead = "CT:SendCommand to COMMAND TARGET (";
  // The three children share the lines up to "Set Parent Entry" and differ in the tail. NOENTRY
  // stops before anything is sent, while REFUSE and SILENT are sent the entry and fail by the
  // status that comes back. SILENT's code 3 is the same number as the preset status of an
  // unanswered reply.
  struct Case {
    const char* name;
    const char* file;
    bool staysLoaded;
    std::vector<std::string> tail;  // the lines after "CT:Set Parent Entry (...)"
  } cases[] = {
      {"NOENTRY", "child_noentry.dll", true,
       {lead + "NOENTRY)", "CT:Requeseted ZEP_CMD_NONE", "CT:Requested CT is no entry point",
        "CT:Can not set Parent Entry ... CODE = 0x00000009"}},
      {"REFUSE", "child_refuse.dll", true,
       {lead + "REFUSE)", "CT:Requeseted ZEP_CMD_NONE", "CT:Send Command 0x40000001",
        "CT:Can not set Parent Entry ... CODE = 0x0000000C"}},
      {"SILENT", "child_silent.dll", true,
       {lead + "SILENT)", "CT:Requeseted ZEP_CMD_NONE", "CT:Send Command 0x40000001",
        "CT:Can not set Parent Entry ... CODE = 0x00000003"}},
  };
  // The REFUSE tail spells this code out as 0x0000000C, so a changed fixture constant stops the
  // test here and not in a confusing log comparison.
  ASSERT_EQ(kFixtureRefusal, 0x0C);
  std::vector<ChildEntry> children = {{"MISSING", "child_missing.dll"}};
  for (const Case& c : cases) children.push_back({c.name, c.file});
  Register(children);
  InitQuietly();

  {
    SCOPED_TRACE("MISSING");
    CCommandPacket reply;
    EXPECT_EQ(Command(ZEP_CMD_LOAD, "VELDRASK", "MISSING", &reply), ZEP_STATUS_LOAD_FAILED);
    EXPECT_EQ(reply.status, ZEP_STATUS_LOAD_FAILED);
    const std::string text = SystemText(ERROR_MOD_NOT_FOUND);
    ASSERT_GE(text.size(), 2u);
    // The system text brings its own CR LF, and the module logs it unchanged. The expected line
    // below therefore contains a line break inside one journal entry.
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_TRUE(LinesMatch(RecordingParent::Lines(),
                           {"  COMMAND : ZEP_CMD_LOAD", "CT:COMMAND TARGET (MISSING) will be Loaded...",
                            "CT:Try to load COMMAND TARGET (MISSING) is in " + missing,
                            "CT:Load fail:Code = 0x0000007E - " + text, "CTLIST:0 CT(s) was loaded"}));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingParent::Reset();
    CCommandPacket reply;
    EXPECT_EQ(Command(ZEP_CMD_LOAD, "VELDRASK", c.name, &reply), ZEP_STATUS_LOAD_FAILED);
    EXPECT_EQ(reply.status, ZEP_STATUS_LOAD_FAILED);
    // LOAD reports failure and counts 0, yet the library remains in the process. Callers cannot
    // take a failed LOAD to mean that nothing is loaded.
    EXPECT_EQ(IsLoaded(c.file), c.staysLoaded);
    std::vector<std::string> expected = {
        "  COMMAND : ZEP_CMD_LOAD",
        std::string("CT:COMMAND TARGET (") + c.name + ") will be Loaded...",
        std::string("CT:Try to load COMMAND TARGET (") + c.name + ") is in " + BinPath(c.file),
        "CT:Load success",
        std::string("CT:") + c.name + " - HANDLE " + Hex(reinterpret_cast<uintptr_t>(GetModuleHandleA(c.file))),
        "CT:Set Parent Entry (" + Hex(ModuleEntry()) + ")"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    expected.push_back("CTLIST:0 CT(s) was loaded");
    EXPECT_TRUE(LinesMatch(RecordingParent::Lines(), expected));
  }

  // The loaded ones are freed by UNLOAD.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // UNLOAD succeeds here, which shows that a record without an installed parent entry still
    // counts as loaded and must be freed by name.
    EXPECT_EQ(Command(ZEP_CMD_UNLOAD, "VELDRASK", c.name), 0);
    EXPECT_FALSE(IsLoaded(c.file));
  }
}

// Send: a loaded child answers itself; a child without entry point, or one that is not loaded and
// named by the record, is answered by its record.
TEST_F(CommandTarget, SendAnswersForChildrenThatCannotAnswer) {
  // Both children are registered with NOENTRY first, so each record reaches it before REFUSE.
  // Unloaded and not named, NOENTRY lets the record pass with one log line. Once loaded, it ends
  // the round with its missing entry point, even for a record that names REFUSE, and REFUSE is not
  // asked.
  struct Case {
    const char* label;
    const char* load;    // child loaded before the record is sent, or null
    const char* target;  // the record's target
    int result;
    std::vector<std::string> lines;  // between "CTLIST:will send ..." and "CTLIST:returned ..."
  } cases[] = {
      {"loaded child answers", "REFUSE", "REFUSE", 0,
       {"CT:SendCommand to COMMAND TARGET (NOENTRY)", "CT:SendCommand to COMMAND TARGET (REFUSE)",
        "CT:Send Command 0x00000002"}},
      {"no entry point", "NOENTRY", "REFUSE", ZEP_STATUS_NO_ENTRY_POINT,
       {"CT:SendCommand to COMMAND TARGET (NOENTRY)", "CT:Requested CT is no entry point"}},
      {"named but not loaded", nullptr, "REFUSE", ZEP_STATUS_NOT_LOADED,
       {"CT:SendCommand to COMMAND TARGET (NOENTRY)", "CT:SendCommand to COMMAND TARGET (REFUSE)",
        "CT:Requested CT is not Loaded"}},
      {"nobody's name", nullptr, "NOBODY", ZEP_STATUS_NOT_FOUND,
       {"CT:SendCommand to COMMAND TARGET (NOENTRY)", "CT:SendCommand to COMMAND TARGET (REFUSE)"}},
  };
  Register({{"NOENTRY", "child_noentry.dll"}, {"REFUSE", "child_refuse.dll"}});
  InitQuietly();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The result is not checked: both children make LOAD fail, but their libraries stay loaded,
    // and that is all the case needs.
    if (c.load != nullptr) Command(ZEP_CMD_LOAD, "VELDRASK", c.load);
    RecordingParent::Reset();
    CCommandPacket reply;
    EXPECT_EQ(Command(ZEP_CMD_GET_VERSION, c.target, "", &reply), c.result);
    EXPECT_EQ(reply.command, ZEP_CMD_REPLY);
    // Here the reply's status equals the result in all four cases, also for NOBODY. That differs
    // from a round past loaded children that all answer 2, where the reply keeps the preset status
    // 3.
    EXPECT_EQ(reply.status, c.result);
    std::vector<std::string> expected = {"CTLIST:will send command to Registerd CT(s)"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    expected.push_back("CTLIST:returned " + Hex(static_cast<uint32_t>(c.result)));
    EXPECT_TRUE(LinesMatch(RecordingParent::Lines(), expected));
    if (c.result == 0) {
      EXPECT_EQ(reply.value, 0x00010000u);
      EXPECT_STREQ(reply.target, "REFUSE");
    } else {
      EXPECT_EQ(reply.value, 0u);
      // The reply's target tells which record answered. For NOBODY it is REFUSE, the last record
      // in the list, although the command did not name it.
      EXPECT_STREQ(reply.target, c.result == ZEP_STATUS_NO_ENTRY_POINT ? "NOENTRY" : "REFUSE");
    }
    // Brings the list back to nothing loaded; the last two cases rely on that, and a NOENTRY left
    // loaded would end their rounds early.
    if (c.load != nullptr) Command(ZEP_CMD_UNLOAD, "VELDRASK", c.load);
  }
}

// A library freed behind the module's back makes FreeLibrary fail: the record stays loaded, and
// destroying the list at FIN reports it.
TEST_F(CommandTarget, FailedFreeKeepsTheRecordLoadedUntilTheListIsDestroyed) {
  Register({{"AAA", "child_aaa.dll"}});
  InitQuietly();
  ASSERT_EQ(Command(ZEP_CMD_LOAD, "VELDRASK", "AAA"), 0);
  HMODULE handle = GetModuleHandleA("child_aaa.dll");
  // Drops the module's only reference, so the library is gone while the module's record still
  // holds the old handle.
  ASSERT_TRUE(FreeLibrary(handle));
  ASSERT_FALSE(IsLoaded("child_aaa.dll"));
  // Freeing the stale handle once more yields the error that the module will meet in its own
  // FreeLibrary call. The code is measured and not written down as a constant, and the marker
  // value shows that the call really set it.
  SetLastError(0xdeadbeef);
  ASSERT_FALSE(FreeLibrary(handle));
  const DWORD code = GetLastError();
  ASSERT_NE(code, 0xdeadbeefu);
  // The longest text is 6 + 10 + 1 + 11 + 2 = 30 characters, with an eleven-character negative
  // number, so 32 bytes are enough with the NUL.
  char error[32];
  snprintf(error, sizeof(error), "ERROR:0x%08X(%d) ", static_cast<unsigned>(code), static_cast<int>(code));
  const std::string errorLine = error + SystemText(code);

  RecordingParent::Reset();
  CCommandPacket reply;
  // After the failed free the module logs the system error first and then its usual "not loaded"
  // line, and the count stays 0. The record keeps its handle, so each later pass tries again and
  // fails the same way.
  EXPECT_EQ(Command(ZEP_CMD_UNLOAD, "VELDRASK", "AAA", &reply), ZEP_STATUS_UNLOAD_FAILED);
  EXPECT_TRUE(LinesMatch(RecordingParent::Lines(),
                         {"  COMMAND : ZEP_CMD_UNLOAD", "CT:COMMAND TARGET (AAA) will unload...", errorLine,
                          "CT:Requested CT is not loaded...", "CTLIST:0 CT(s) was unloaded"}));

  RecordingParent::Reset();
  // FIN returns 0 although the child cannot be freed; the failure shows up in the log alone.
  EXPECT_EQ(Command(ZEP_CMD_FIN, "VELDRASK", "", &reply), 0);
  const std::vector<std::string>& lines = RecordingParent::Lines();
  int first = RecordingParent::Find("CTLIST:will Unload Registerd CT(s)");
  ASSERT_GE(first, 0) << RecordingParent::Dump();
  // FIN makes two unload passes over the list. The search starts behind the first hit, as it would
  // otherwise find the same line again.
  int second = RecordingParent::Find("CTLIST:will Unload Registerd CT(s)", first + 1);
  ASSERT_GE(second, 0) << RecordingParent::Dump();
  const std::vector<std::string> pass = {"CT:COMMAND TARGET (AAA) will unload...", errorLine,
                                         "CT:Requested CT is not loaded...", "CTLIST:0 CT(s) was unloaded"};
  // Takes the four lines right after the first announcement. Other lines may follow them before
  // the second pass, so this range has a fixed length, while the next one runs to the end of the
  // journal.
  EXPECT_TRUE(LinesMatch(std::vector<std::string>(lines.begin() + first + 1, lines.begin() + first + 5), pass));
  std::vector<std::string> tail = pass;
  // Logged once, after the second pass, for the record that is still marked as loaded. It names
  // the child and its path and must be the last line of FIN.
  tail.push_back("ERROR:Unloaded Command Target(AAA) in " + BinPath("child_aaa.dll"));
  EXPECT_TRUE(LinesMatch(std::vector<std::string>(lines.begin() + second + 1, lines.end()), tail));
  // Sent after the comparisons because lines refers to the live journal, which a further command
  // could extend. The list is gone by now, so the module answers that it is not initialized.
  EXPECT_EQ(Command(ZEP_CMD_ENUM_CHILD), ZEP_STATUS_NOT_INITIALIZED);
}

}  // namespace
