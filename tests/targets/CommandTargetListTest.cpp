// The list of children: reading the registry at INIT, loading and unloading all or one by name,
// offering records in list order, and ENUM_CHILD.
#include <string.h>

#include <algorithm>
#include <map>

#include "ChildFixture.h"
#include "ChildTargetTest.h"
#include "support/GuardedPacket.h"

namespace {

// INIT is expected to log this line whether or not the key exists.
const char kKeyLine[] =
    "CTLIST:Find CT from Registry Key : Software\\Orvane\\Sorvelin\\CMModule\\VELDRASK\\CommandTarget";

// RegistryOrder reads the key without the module's help, so tests compare the module's order with
// what the registry really returns and not with the order in which Register wrote the values.
class CommandTargetList : public ChildTargetTest {
protected:
  // The value names of the module's key in the order the registry enumerates them.
  std::vector<std::string> RegistryOrder() {
    std::vector<std::string> names;
    HKEY handle = nullptr;
    // An empty result makes the callers' checks on the order fail, so an unreadable key does not
    // pass unnoticed.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kCommandTargetKey, 0, KEY_READ, &handle) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
      // Registry value names are limited to 16383 characters, so this buffer holds any of them,
      // including names the module is expected to skip.
      std::vector<char> name(32768);
      // RegEnumValueA overwrites size with the length of the name it found, without the NUL, so
      // the full capacity must be set again on each round.
      DWORD size = static_cast<DWORD>(name.size());
      LONG rc = RegEnumValueA(handle, i, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
      if (rc == ERROR_NO_MORE_ITEMS) break;
      if (rc == ERROR_SUCCESS) names.push_back(std::string(name.data(), size));
    }
    RegCloseKey(handle);
    return names;
  }

  // The lines logged up to and including "CTLIST:Finish..." (the rest is the class-id run).
  static std::vector<std::string> ReadRegistryLines() {
    std::vector<std::string> lines = RecordingParent::Lines();
    int end = RecordingParent::Find("CTLIST:Finish...");
    // If the finish line is absent, all lines are kept and the caller's comparison shows them in
    // its failure text.
    if (end >= 0) lines.resize(static_cast<size_t>(end) + 1);
    return lines;
  }
};

TEST_F(CommandTargetList, WithoutTheKeyTheListStaysEmpty) {
  // The key goes away after SetUp but before INIT, the command that reads it. A missing key is no
  // error: INIT still returns 0 and logs the class-id banner with nothing between its rules.
  key->Remove();
  EXPECT_EQ(Command(ZEP_CMD_INIT), 0);
  EXPECT_TRUE(LinesMatch(RecordingParent::Lines(),
                         {"  COMMAND : ZEP_CMD_INIT", kKeyLine, "CTLIST:Registry Key is not exist",
                          "===========================================", "               ENUM CLASS ID",
                          "===========================================", "===========================================",
                          "                    FIN", "==========================================="}));
  // On an empty list each command returns its own failure code and repeats it in the reply's
  // status. LOAD and UNLOAD log just the count, while the two ALL commands also announce the pass.
  struct Case {
    uint32_t command;
    int result;
    std::vector<std::string> lines;
  } cases[] = {
      {ZEP_CMD_LOAD_ALL, ZEP_STATUS_LOAD_ALL_FAILED,
       {"  COMMAND : ZEP_CMD_LOAD_ALL", "CTLIST:will Load Registerd CT(s)", "CTLIST:0 CT(s) was loaded"}},
      {ZEP_CMD_UNLOAD_ALL, ZEP_STATUS_UNLOAD_ALL_FAILED,
       {"  COMMAND : ZEP_CMD_UNLOAD_ALL", "CTLIST:will Unload Registerd CT(s)", "CTLIST:0 CT(s) was unloaded"}},
      {ZEP_CMD_LOAD, ZEP_STATUS_LOAD_FAILED, {"  COMMAND : ZEP_CMD_LOAD", "CTLIST:0 CT(s) was loaded"}},
      {ZEP_CMD_UNLOAD, ZEP_STATUS_UNLOAD_FAILED, {"  COMMAND : ZEP_CMD_UNLOAD", "CTLIST:0 CT(s) was unloaded"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    RecordingParent::Reset();
    CCommandPacket reply;
    EXPECT_EQ(Command(c.command, "VELDRASK", "AAA", &reply), c.result);
    EXPECT_EQ(reply.status, c.result);
    EXPECT_STREQ(reply.target, "VELDRASK");
    EXPECT_TRUE(LinesMatch(RecordingParent::Lines(), c.lines));
  }
}

// An empty list presets a blank reply with status 3 and finds nobody.
TEST_F(CommandTargetList, AnEmptyListAnswersNotFoundWithThePreset) {
  InitQuietly();
  CGuardedPacket reply;
  // The filler makes any write to the data area visible; the loop below requires that the preset
  // leaves all of it alone.
  memset(reply->data, '#', sizeof(reply->data));
  // Result and reply status differ on purpose: the result says that nobody was found (2), while
  // the reply keeps the preset status 3, as no child filled it in.
  EXPECT_EQ(Command(ZEP_CMD_GET_VERSION, "NOBODY", "", reply.get()), ZEP_STATUS_NOT_FOUND);
  EXPECT_EQ(reply->command, ZEP_CMD_REPLY);
  EXPECT_EQ(reply->status, ZEP_STATUS_NOT_EXECUTED);
  EXPECT_EQ(reply->value, 0u);
  EXPECT_STREQ(reply->target, "");
  for (size_t i = 0; i < sizeof(reply->data); ++i) ASSERT_EQ(reply->data[i], '#') << i;
  EXPECT_TRUE(LinesMatch(RecordingParent::Lines(),
                         {"CTLIST:will send command to Registerd CT(s)", "CTLIST:returned 0x00000002"}));
  // An answered reply is not preset again.
  RecordingParent::Reset();
  // The packet now already holds an answer, so its status, value and target must survive the next
  // call, although the result is again not found.
  FillReply(reply.get(), 0x55, 0x66, nullptr, 0, "HOST");
  EXPECT_EQ(Command(ZEP_CMD_GET_VERSION, "NOBODY", "", reply.get()), ZEP_STATUS_NOT_FOUND);
  EXPECT_EQ(reply->status, 0x55);
  EXPECT_EQ(reply->value, 0x66u);
  EXPECT_STREQ(reply->target, "HOST");
}

// The registry's order is the order of the records, of loading, offering and unloading.
TEST_F(CommandTargetList, RecordsFollowTheRegistryOrder) {
  // The names are written out of alphabetical order, so the expectations must come from
  // RegistryOrder and not from this list.
  Register({{"CC", "child_cc.dll"}, {"AAA", "child_aaa.dll"}, {"BB", "child_bb.dll"}});
  const std::vector<std::string> order = RegistryOrder();
  ASSERT_EQ(order.size(), 3u);
  std::map<std::string, std::string> file = {
      {"AAA", BinPath("child_aaa.dll")}, {"BB", BinPath("child_bb.dll")}, {"CC", BinPath("child_cc.dll")}};

  EXPECT_EQ(Command(ZEP_CMD_INIT), 0);
  std::vector<std::string> expected = {"  COMMAND : ZEP_CMD_INIT", kKeyLine, " CTLIST:Enum CT in Registry..."};
  for (size_t i = 0; i < order.size(); ++i) {
    expected.push_back("CT:Set COMMAND TARGET (" + order[i] + "): Path = " + file[order[i]]);
    expected.push_back("CT:Registerd...");
    // The log counts from 1 with two digits, so i = 0 gives "CT(01)". The fixed "0" in front is
    // right for up to nine children.
    expected.push_back(" CTLIST:Find CT(0" + std::to_string(i + 1) + ") : " + file[order[i]]);
  }
  expected.push_back("CTLIST:Finish...");
  EXPECT_TRUE(LinesMatch(ReadRegistryLines(), expected));

  // Loading: each child receives its parent entry, in order.
  RecordingParent::Reset();
  CCommandPacket reply;
  EXPECT_EQ(Command(ZEP_CMD_LOAD_ALL, "VELDRASK", "", &reply), 0);
  EXPECT_EQ(reply.status, 0);
  std::vector<std::string> sources;
  for (size_t i = 0; i < RecordingParent::Lines().size(); ++i) {
    // Leaves out the module's own lines. Each child logs one line when it is loaded, so the
    // remaining sources must equal the order exactly, with no child missing or repeated.
    if (RecordingParent::Sources()[i] != "VELDRASK") sources.push_back(RecordingParent::Sources()[i]);
  }
  EXPECT_EQ(sources, order);
  EXPECT_EQ(RecordingParent::Lines().back(), "CTLIST:3 CT(s) was loaded");
  for (const std::string& name : order) {
    // The value each child receives is the module's SendCommand, not the recording parent's entry;
    // children therefore log through the module.
    EXPECT_EQ(LinesFrom(name), std::vector<std::string>{Received(ZEP_CMD_SET_PENTRY, 0, ModuleEntry(), name)});
  }

  // Offering: a record for nobody visits every loaded child in order; each answers 2.
  RecordingParent::Reset();
  CCommandPacket offered;
  // No child takes the record, so the reply keeps the preset status even though three loaded
  // children saw it. The journal holds 1 + 3 * 3 + 1 = 11 lines.
  EXPECT_EQ(Command(ZEP_CMD_GET_STATUS, "NOBODY", "", &offered), ZEP_STATUS_NOT_FOUND);
  EXPECT_EQ(offered.status, ZEP_STATUS_NOT_EXECUTED);
  expected = {"CTLIST:will send command to Registerd CT(s)"};
  for (const std::string& name : order) {
    expected.push_back("CT:SendCommand to COMMAND TARGET (" + name + ")");
    expected.push_back("CT:Send Command 0x00000003");
    expected.push_back(Received(ZEP_CMD_GET_STATUS, 0, 0, "NOBODY"));
  }
  expected.push_back("CTLIST:returned 0x00000002");
  EXPECT_TRUE(LinesMatch(RecordingParent::Lines(), expected));

  // A second LOAD_ALL loads nothing: every record is already loaded.
  RecordingParent::Reset();
  // Loading nothing counts as a failure, even though all three children are in memory and usable.
  EXPECT_EQ(Command(ZEP_CMD_LOAD_ALL, "VELDRASK", "", &reply), ZEP_STATUS_LOAD_ALL_FAILED);
  EXPECT_EQ(reply.status, ZEP_STATUS_LOAD_ALL_FAILED);
  EXPECT_EQ(RecordingParent::Lines().back(), "CTLIST:0 CT(s) was loaded");

  // Unloading, in order.
  RecordingParent::Reset();
  EXPECT_EQ(Command(ZEP_CMD_UNLOAD_ALL, "VELDRASK", "", &reply), 0);
  expected = {"  COMMAND : ZEP_CMD_UNLOAD_ALL", "CTLIST:will Unload Registerd CT(s)"};
  for (const std::string& name : order) {
    expected.push_back("CT:COMMAND TARGET (" + name + ") will unload...");
    expected.push_back("CT:Requested CT is unloaded");
  }
  expected.push_back("CTLIST:3 CT(s) was unloaded");
  EXPECT_TRUE(LinesMatch(RecordingParent::Lines(), expected));
  // Checks the process itself and not just the log: one UNLOAD_ALL must drop the last reference to
  // each library.
  for (const char* f : {"child_aaa.dll", "child_bb.dll", "child_cc.dll"}) EXPECT_FALSE(IsLoaded(f)) << f;
  EXPECT_EQ(Command(ZEP_CMD_UNLOAD_ALL, "VELDRASK", "", &reply), ZEP_STATUS_UNLOAD_ALL_FAILED);
}

// A record for the second child while the first is loaded: the first sees it first, and the
// second only because the first answers 2.
TEST_F(CommandTargetList, TheFirstLoadedChildSeesEveryRecordFirst) {
  Register({{"AAA", "child_aaa.dll"}, {"BB", "child_bb.dll"}});
  const std::vector<std::string> order = RegistryOrder();
  // The literal log lines below hold only for this order, so the test stops here if the registry
  // enumerates differently.
  ASSERT_EQ(order, (std::vector<std::string>{"AAA", "BB"}));
  InitQuietly();
  ASSERT_EQ(Command(ZEP_CMD_LOAD, "VELDRASK", "AAA"), 0);

  RecordingParent::Reset();
  CCommandPacket reply;
  // AAA is loaded and passes the record on; BB is named by it but not loaded, so BB's record
  // answers in its place. The logged result 0x0000000A is that not-loaded status, and the reply
  // carries BB as its target.
  EXPECT_EQ(Command(ZEP_CMD_GET_VERSION, "BB", "", &reply), ZEP_STATUS_NOT_LOADED);
  EXPECT_EQ(reply.status, ZEP_STATUS_NOT_LOADED);
  EXPECT_STREQ(reply.target, "BB");
  // The 0x00000002 after "Send Command" is the number of the GET_VERSION command, not a result.
  // AAA's line shows target BB, so the record reaches AAA unchanged.
  EXPECT_TRUE(LinesMatch(RecordingParent::Lines(),
                         {"CTLIST:will send command to Registerd CT(s)", "CT:SendCommand to COMMAND TARGET (AAA)",
                          "CT:Send Command 0x00000002", Received(ZEP_CMD_GET_VERSION, 0, 0, "BB"),
                          "CT:SendCommand to COMMAND TARGET (BB)", "CT:Requested CT is not Loaded",
                          "CTLIST:returned 0x0000000A"}));

  ASSERT_EQ(Command(ZEP_CMD_LOAD, "VELDRASK", "BB"), 0);
  RecordingParent::Reset();
  EXPECT_EQ(Command(ZEP_CMD_GET_VERSION, "BB", "", &reply), 0);
  EXPECT_EQ(reply.value, 0x00010000u);
  EXPECT_STREQ(reply.target, "BB");
  // AAA still comes first. Its answer 2 lets the round go on to BB, whose 0 becomes the result.
  EXPECT_TRUE(LinesMatch(RecordingParent::Lines(),
                         {"CTLIST:will send command to Registerd CT(s)", "CT:SendCommand to COMMAND TARGET (AAA)",
                          "CT:Send Command 0x00000002", Received(ZEP_CMD_GET_VERSION, 0, 0, "BB"),
                          "CT:SendCommand to COMMAND TARGET (BB)", "CT:Send Command 0x00000002",
                          Received(ZEP_CMD_GET_VERSION, 0, 0, "BB"), "CTLIST:returned 0x00000000"}));

  // UNLOAD by name frees only that child.
  EXPECT_EQ(Command(ZEP_CMD_UNLOAD, "VELDRASK", "BB", &reply), 0);
  EXPECT_FALSE(IsLoaded("child_bb.dll"));
  EXPECT_TRUE(IsLoaded("child_aaa.dll"));
  EXPECT_EQ(Command(ZEP_CMD_UNLOAD, "VELDRASK", "NOBODY", &reply), ZEP_STATUS_UNLOAD_FAILED);
}

// Values whose type is not text, whose name or data does not fit the buffers, whose data fills
// the buffer without a NUL, or whose name or path is empty.
TEST_F(CommandTargetList, OddRegistryValues) {
  Register({{"AAA", "child_aaa.dll"}, {"BB", "child_bb.dll"}});
  // Exactly 1024 bytes and no NUL: the longest data still accepted. The 1025 bytes of BIG below
  // are one too many, and that value is skipped.
  const std::string longPath(1024, 'p');
  std::map<std::string, std::string> paths = {  // what each value registers; absent: skipped
      {"AAA", BinPath("child_aaa.dll")}, {"BB", BinPath("child_bb.dll")}, {"DW", "abc"},
      {"LONGPATH", longPath}, {"", BinPath("child_cc.dll")}, {"EMPTYPATH", ""}};
  // Stored low byte first, the number is 61 62 63 00 in memory. The module does not look at the
  // value's type and so registers the path "abc".
  key->SetDword("DW", 0x00636261);  // the bytes "abc" and a NUL
  key->SetBinary("LONGPATH", longPath.data(), static_cast<DWORD>(longPath.size()));
  key->SetString("", BinPath("child_cc.dll"));  // the key's default value
  key->SetString("EMPTYPATH", "");
  key->SetString(std::string(1024, 'N'), BinPath("child_cc.dll"));
  const std::string big(1025, 'p');
  key->SetBinary("BIG", big.data(), static_cast<DWORD>(big.size()));
  const std::vector<std::string> order = RegistryOrder();
  // Two children and six odd values. Six of the eight get registered; the value with the
  // 1024-character name and BIG do not.
  ASSERT_EQ(order.size(), 8u) << "every value is in the registry";

  EXPECT_EQ(Command(ZEP_CMD_INIT), 0);
  std::vector<std::string> finds;
  for (const std::string& line : ReadRegistryLines()) {
    if (line.compare(0, 16, " CTLIST:Find CT(") == 0) finds.push_back(line);
  }
  std::vector<std::string> expected;
  for (const std::string& name : order) {
    if (paths.count(name) == 0) continue;
    // The number comes from the entries expected so far and not from the registry index, so a
    // skipped value leaves no gap in the count.
    expected.push_back(" CTLIST:Find CT(0" + std::to_string(expected.size() + 1) + ") : " + paths[name]);
  }
  EXPECT_EQ(finds, expected);
  // Proves that all six registered names really occurred in the enumeration; otherwise the
  // comparison above could pass with too few lines on both sides.
  ASSERT_EQ(expected.size(), paths.size());

  CCommandPacket reply;
  EXPECT_EQ(Command(ZEP_CMD_ENUM_CHILD, "VELDRASK", "", &reply), 0);
  EXPECT_EQ(reply.value, paths.size());

  // The test loads the long path itself to learn which error the system gives for it, instead of
  // fixing a code. The marker value is there to be overwritten by the failing call.
  SetLastError(0xdeadbeef);
  ASSERT_EQ(LoadLibraryA(longPath.c_str()), nullptr);
  const DWORD longPathError = GetLastError();
  RecordingParent::Reset();
  EXPECT_EQ(Command(ZEP_CMD_LOAD_ALL, "VELDRASK", "", &reply), 0);
  // 0x7E is 126, ERROR_MOD_NOT_FOUND, the failure for the path "abc" from DW.
  EXPECT_NE(RecordingParent::Find("CT:Load fail:Code = 0x0000007E - " + SystemText(ERROR_MOD_NOT_FOUND)), -1)
      << RecordingParent::Dump();
  EXPECT_NE(RecordingParent::Find("CT:Load fail:Code = " + Hex(longPathError) + " - " + SystemText(longPathError)),
            -1)
      << RecordingParent::Dump();
  const std::vector<std::string>& lines = RecordingParent::Lines();
  // Two records are refused for their contents: the one with the empty name and the one with the
  // empty path.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "CT:Requested CT information(TargetName/Path) is invalid"), 2);
  // AAA and BB load while the other four records fail. One failure does not stop the pass, and
  // LOAD_ALL still returns 0.
  EXPECT_EQ(lines.back(), "CTLIST:2 CT(s) was loaded");
  // Two values point to this library, but one has an empty name and the other was never
  // registered.
  EXPECT_FALSE(IsLoaded("child_cc.dll"));
  for (const char* name : {"DW", "LONGPATH", "", "EMPTYPATH"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Command(ZEP_CMD_LOAD, "VELDRASK", name, &reply), ZEP_STATUS_LOAD_FAILED);
  }
}

TEST_F(CommandTargetList, EnumChildListsTheNamesLoadedOrNot) {
  Register({{"AAA", "child_aaa.dll"}, {"BB", "child_bb.dll"}});
  InitQuietly();
  CGuardedPacket reply;
  // The filler proves that the module clears the unused rest of the data area instead of leaving
  // old bytes there.
  memset(reply->data, '#', sizeof(reply->data));
  EXPECT_EQ(Command(ZEP_CMD_ENUM_CHILD, "VELDRASK", "", reply.get()), 0);
  EXPECT_EQ(reply->command, ZEP_CMD_REPLY);
  EXPECT_EQ(reply->status, 0);
  EXPECT_EQ(reply->value, 2u);
  EXPECT_STREQ(reply->target, "VELDRASK");
  // The names stand one after another, each with its NUL: "AAA" takes bytes 0 to 3 and "BB" bytes
  // 4 to 6. The zero at byte 7 ends the list.
  EXPECT_EQ(memcmp(reply->data, "AAA\0BB\0\0", 8), 0);
  for (size_t i = 7; i < sizeof(reply->data); ++i) ASSERT_EQ(reply->data[i], 0) << i;
  EXPECT_EQ(RecordingParent::Lines(), std::vector<std::string>{"  COMMAND : ZEP_CMD_ENUM_CHILD"});
}

// value counts every child even when a name no longer fits the data area.
TEST_F(CommandTargetList, EnumChildCountsNamesThatDoNotFit) {
  struct Case {
    const char* label;
    size_t length;  // of the second child's name
    bool fits;
  } cases[] = {{"fits to the last byte", 1024 - 4 - 2, true}, {"one byte too long", 1024 - 4 - 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string second(c.length, 'n');
    Register({{"AAA", "child_aaa.dll"}, {second, "child_bb.dll"}});
    ASSERT_EQ(RegistryOrder(), (std::vector<std::string>{"AAA", second}));
    InitQuietly();
    CGuardedPacket reply;
    EXPECT_EQ(Command(ZEP_CMD_ENUM_CHILD, "VELDRASK", "", reply.get()), 0);
    EXPECT_EQ(reply->value, 2u);
    EXPECT_EQ(memcmp(reply->data, "AAA\0", 4), 0);
    if (c.fits) {
      EXPECT_EQ(std::string(reply->data + 4), second);
    } else {
      // A name that does not fit is left out whole, not cut short: the list ends right after
      // "AAA".
      EXPECT_EQ(reply->data[4], 0);
    }
    EXPECT_EQ(reply->data[1023], 0);
    // Both rounds use the same module. FIN drops this round's list so that the next INIT reads the
    // new key contents.
    ASSERT_EQ(Command(ZEP_CMD_FIN), 0);
  }
}

}  // namespace
