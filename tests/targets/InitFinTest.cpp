// INIT and FIN with children: the class-id enumeration over every child, the status value, the
// list's lifetime, and the records that children send upward through the module.
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "ChildFixture.h"
#include "ChildTargetTest.h"

namespace {

// Drives the module through ZEP_CMD_INIT and ZEP_CMD_FIN with registered fixture children and
// compares the log that RecordingParent collects, line by line where the order matters. ChildTurn
// builds the lines expected for one child's pass through load, class-id queries, FIN and unload,
// while ClassIdLines picks the reported ids out of a real log. The log goes on growing through a
// test, so RecordingParent::Reset comes before a step whose output is checked alone. LOAD and
// LOAD_ALL need an INIT before them, because INIT builds the child list.
const char kEquals[] = "===========================================";
const char kHyphens[] = "-------------------------------------------";

class InitFin : public ChildTargetTest {
protected:
  // The lines of one child's turn in the class-id run. firstSend: the run's shared reply is
  // still blank, so the child's INIT send presets it.
  std::vector<std::string> ChildTurn(const std::string& name, const std::string& file,
                                     const std::vector<uint32_t>& ids, bool firstSend) {
    const std::string send = "CT:SendCommand to COMMAND TARGET (" + name + ")";
    // The parent entry is installed before the banner and before INIT is sent. The strings are
    // compared as they stand, spelling included, so a change to the module's wording has to be
    // made here too.
    std::vector<std::string> lines = {
        "CT:COMMAND TARGET (" + name + ") will be Loaded...",
        "CT:Try to load COMMAND TARGET (" + name + ") is in " + BinPath(file),
        "CT:Load success",
        "CT:" + name + " - HANDLE 0x########",
        "CT:Set Parent Entry (" + Hex(ModuleEntry()) + ")",
        send,
        "CT:Requeseted ZEP_CMD_NONE",
        "CT:Send Command 0x40000001",
        Received(ZEP_CMD_SET_PENTRY, 0, ModuleEntry(), name),
        "CT:Set Success",
        kHyphens,
        "  COMMAND TARGET = " + name,
        kHyphens,
        send};
    if (firstSend) lines.push_back("CT:Requeseted ZEP_CMD_NONE");
    lines.push_back("CT:Send Command 0x00000000");
    lines.push_back(Received(ZEP_CMD_INIT, 0, 0, name));
    // The loop runs once more than there are ids, because only the answer 0x7FFFFFFF ends a
    // child's list. For {0x101, 0x0, 0x103} it gives indexes 0 to 3: three SUCCESS lines, then the
    // ERROR line. An id of 0 is an ordinary id and does not end the run.
    for (size_t index = 0; index <= ids.size(); ++index) {
      lines.push_back("    TRY : INDEX = " + std::to_string(index));
      lines.push_back(send);
      lines.push_back("CT:Send Command 0x80000004");
      // The index goes into the second argument, a signed 32-bit number, hence the cast; the third
      // stays 0.
      lines.push_back(Received(ZEP_CMD_ENUM_CLASS_ID, static_cast<int32_t>(index), 0, name));
      lines.push_back(index < ids.size() ? "    SUCCESS : CLASS ID = " + Hex(ids[index])
                                         : "    ERROR ; RETURN ID = 0x7FFFFFFF");
    }
    for (const char* line : {kHyphens, "                    FIN", kHyphens}) lines.push_back(line);
    lines.push_back(send);
    lines.push_back("CT:Send Command 0x00000001");
    lines.push_back(Received(ZEP_CMD_FIN, 0, 0, name));
    lines.push_back("CT:COMMAND TARGET (" + name + ") will unload...");
    lines.push_back("CT:Requested CT is unloaded");
    return lines;
  }

  std::vector<std::string> ClassIdLines() {
    std::vector<std::string> lines;
    for (const std::string& line : RecordingParent::Lines()) {
      // 14 is the length of the prefix: four spaces, the seven letters of SUCCESS, and " : ".
      if (line.compare(0, 14, "    SUCCESS : ") == 0) lines.push_back(line);
    }
    return lines;
  }
};

// Every child is loaded, initialised, asked index after index, finished and unloaded in turn.
TEST_F(InitFin, InitAsksEveryChildForItsClassIdsAndLeavesNoneLoaded) {
  Register({{"AAA", "child_aaa.dll"}, {"BB", "child_bb.dll"}});
  CCommandPacket reply;
  EXPECT_EQ(Command(ZEP_CMD_INIT, "VELDRASK", "", &reply), 0);
  EXPECT_EQ(reply.status, 0);
  EXPECT_STREQ(reply.target, "VELDRASK");

  // The list is filled from the registry first, with both children numbered 01 and 02; only after
  // "CTLIST:Finish..." does the class-id run begin.
  std::vector<std::string> expected = {"  COMMAND : ZEP_CMD_INIT",
                                       "CTLIST:Find CT from Registry Key : Software\\Orvane\\Sorvelin\\CMModule\\"
                                       "VELDRASK\\CommandTarget",
                                       " CTLIST:Enum CT in Registry...",
                                       "CT:Set COMMAND TARGET (AAA): Path = " + BinPath("child_aaa.dll"),
                                       "CT:Registerd...",
                                       " CTLIST:Find CT(01) : " + BinPath("child_aaa.dll"),
                                       "CT:Set COMMAND TARGET (BB): Path = " + BinPath("child_bb.dll"),
                                       "CT:Registerd...",
                                       " CTLIST:Find CT(02) : " + BinPath("child_bb.dll"),
                                       "CTLIST:Finish...",
                                       kEquals,
                                       "               ENUM CLASS ID",
                                       kEquals};
  // AAA reports three ids, one of them 0; BB four, one of them AAA's first.
  for (const std::string& line : ChildTurn("AAA", "child_aaa.dll", {0x101, 0x0, 0x103}, true)) expected.push_back(line);
  // AAA's turn has already used the run's reply, so BB's INIT send logs no preset line. BB's
  // second id, 0x101, is also AAA's first and is still expected: ids are not made unique across
  // children.
  for (const std::string& line : ChildTurn("BB", "child_bb.dll", {0x201, 0x101, 0x203, 0x204}, false)) {
    expected.push_back(line);
  }
  for (const char* line : {kEquals, "                    FIN", kEquals}) expected.push_back(line);
  // The HANDLE lines carry # marks where the real log has a number that cannot be known
  // beforehand, so the comparison goes through LinesMatch and not through ==.
  EXPECT_TRUE(LinesMatch(RecordingParent::Lines(), expected));
  for (size_t i = 0; i < RecordingParent::Lines().size(); ++i) {
    const std::string& line = RecordingParent::Lines()[i];
    const std::string& source = RecordingParent::Sources()[i];
    // Lines and Sources run in parallel, one source for each line. The lines starting with "got "
    // are the children's own journal and must keep the child's name as source; the rest must come
    // from the module.
    if (line.compare(0, 4, "got ") == 0) {
      EXPECT_TRUE(source == "AAA" || source == "BB") << line;
    } else {
      EXPECT_EQ(source, "VELDRASK") << line;
    }
  }

  EXPECT_FALSE(IsLoaded("child_aaa.dll"));
  EXPECT_FALSE(IsLoaded("child_bb.dll"));
  EXPECT_EQ(Status(), 0u);
  // INIT unloads the children but keeps the list, so ENUM_CHILD still succeeds.
  EXPECT_EQ(Command(ZEP_CMD_ENUM_CHILD), 0);
}

TEST_F(InitFin, AnEmptyKeyGivesOnlyTheBanners) {
  EXPECT_EQ(Command(ZEP_CMD_INIT), 0);
  // With no child between them, the closing rule of the ENUM CLASS ID heading and the opening rule
  // of the FIN heading stand next to each other.
  EXPECT_EQ(RecordingParent::Lines(),
            (std::vector<std::string>{"  COMMAND : ZEP_CMD_INIT",
                                      "CTLIST:Find CT from Registry Key : Software\\Orvane\\Sorvelin\\CMModule\\"
                                      "VELDRASK\\CommandTarget",
                                      " CTLIST:Enum CT in Registry...", "CTLIST:Finish...", kEquals,
                                      "               ENUM CLASS ID", kEquals, kEquals, "                    FIN",
                                      kEquals}));
  EXPECT_EQ(Status(), 0u);
}

// The status value through INIT, a refused INIT, FIN and INIT again; each INIT after a FIN runs
// the class-id enumeration again.
TEST_F(InitFin, StatusValueAndReinitialisation) {
  Register({{"AAA", "child_aaa.dll"}});
  const std::vector<std::string> ids = {"    SUCCESS : CLASS ID = 0x00000101", "    SUCCESS : CLASS ID = 0x00000000",
                                        "    SUCCESS : CLASS ID = 0x00000103"};
  EXPECT_EQ(Status(), 0u);
  EXPECT_EQ(Command(ZEP_CMD_INIT), 0);
  EXPECT_EQ(ClassIdLines(), ids);
  EXPECT_EQ(Status(), 0u);

  RecordingParent::Reset();
  CCommandPacket reply;
  EXPECT_EQ(Command(ZEP_CMD_INIT, "VELDRASK", "", &reply), ZEP_STATUS_ALREADY_INITIALIZED);
  EXPECT_EQ(reply.status, ZEP_STATUS_ALREADY_INITIALIZED);
  // The refusal comes before any work: after the command line there is no registry scan and no
  // class-id run in the log.
  EXPECT_EQ(RecordingParent::Lines(), std::vector<std::string>{"  COMMAND : ZEP_CMD_INIT"});
  // A refused INIT changes the status value even though the first INIT still holds. Reading the
  // value does not clear it, which the second query shows; the FIN below brings it back to 0.
  EXPECT_EQ(Status(), 0xFFFFFFFFu);
  EXPECT_EQ(Status(), 0xFFFFFFFFu) << "until FIN";
  EXPECT_EQ(Command(ZEP_CMD_ENUM_CHILD), 0) << "the list is still there";

  EXPECT_EQ(Command(ZEP_CMD_FIN, "VELDRASK", "", &reply), 0);
  EXPECT_EQ(reply.status, 0);
  EXPECT_EQ(Status(), 0u);
  // The first FIN released the list, so a second one has nothing to finish. The code arrives both
  // as the result and in the reply's status.
  EXPECT_EQ(Command(ZEP_CMD_FIN, "VELDRASK", "", &reply), ZEP_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(reply.status, ZEP_STATUS_NOT_INITIALIZED);

  RecordingParent::Reset();
  EXPECT_EQ(Command(ZEP_CMD_INIT), 0);
  // ClassIdLines reads the entire log, so without the Reset above the ids of the first INIT would
  // be counted as well.
  EXPECT_EQ(ClassIdLines(), ids);
  EXPECT_EQ(Status(), 0u);
  EXPECT_FALSE(IsLoaded("child_aaa.dll"));
}

// FIN unloads the loaded children, twice over, and keeps the parent entry.
TEST_F(InitFin, FinUnloadsTheChildrenAndReleasesTheList) {
  Register({{"AAA", "child_aaa.dll"}, {"BB", "child_bb.dll"}});
  InitQuietly();
  // INIT leaves the children unloaded, so they have to be loaded again for FIN to have something
  // to unload.
  ASSERT_EQ(Command(ZEP_CMD_LOAD_ALL), 0);
  ASSERT_TRUE(IsLoaded("child_aaa.dll") && IsLoaded("child_bb.dll"));

  RecordingParent::Reset();
  EXPECT_EQ(Command(ZEP_CMD_FIN), 0);
  EXPECT_FALSE(IsLoaded("child_aaa.dll"));
  EXPECT_FALSE(IsLoaded("child_bb.dll"));
  int first = RecordingParent::Find("CTLIST:2 CT(s) was unloaded");
  ASSERT_GE(first, 0) << RecordingParent::Dump();
  // The search starts at the first pass's count line, because the same heading may stand earlier
  // in the log and only the second pass is wanted.
  int second = RecordingParent::Find("CTLIST:will Unload Registerd CT(s)", first);
  ASSERT_GE(second, 0) << RecordingParent::Dump();
  const std::vector<std::string>& lines = RecordingParent::Lines();
  // The slice reaches the end of the log, so it also shows that FIN writes nothing after the
  // second pass. That pass still visits both children, finds neither loaded and counts 0.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + second, lines.end()),
            (std::vector<std::string>{"CTLIST:will Unload Registerd CT(s)", "CT:COMMAND TARGET (AAA) will unload...",
                                      "CT:Requested CT is not loaded...", "CT:COMMAND TARGET (BB) will unload...",
                                      "CT:Requested CT is not loaded...", "CTLIST:0 CT(s) was unloaded"}));
  EXPECT_EQ(Command(ZEP_CMD_ENUM_CHILD), ZEP_STATUS_NOT_INITIALIZED);
  EXPECT_EQ(Command(ZEP_CMD_LOAD_ALL), ZEP_STATUS_NOT_INITIALIZED);
  RecordingParent::Reset();
  // The command line still arrives at the host after FIN, which is how the kept parent entry
  // shows. The Reset before it rules out a line left from earlier.
  EXPECT_EQ(Command(ZEP_CMD_GET_STATUS), 0);
  EXPECT_EQ(RecordingParent::Lines(), std::vector<std::string>{"  COMMAND : ZEP_CMD_GET_STATUS"});
}

// A child asking for the module's status while INIT runs gets -1.
TEST_F(InitFin, StatusIsMinusOneWhileInitRuns) {
  Register({{"CC", "child_cc.dll"}});
  EXPECT_EQ(Command(ZEP_CMD_INIT), 0);
  std::vector<std::string> lines = LinesFrom("CC");
  // The child writes the status it was given into its journal during INIT, so the value can be
  // checked after INIT has returned; 0xFFFFFFFF is -1 as 32 bits. By then the module's own status
  // is 0 again.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "status 0xFFFFFFFF"), lines.end()) << RecordingParent::Dump();
  EXPECT_EQ(Status(), 0u);
}

// A child's "&WRITELOG" and "&PARENT" records pass the module unchanged on their way to the host.
TEST_F(InitFin, ChildRecordsReachTheHostUnchanged) {
  Register({{"AAA", "child_aaa.dll"}});
  InitQuietly();
  ASSERT_EQ(Command(ZEP_CMD_LOAD, "VELDRASK", "AAA"), 0);

  RecordingParent::Reset();
  EXPECT_EQ(Command(FIXTURE_CMD_WRITELOG, "AAA", "a line from AAA"), 0);
  EXPECT_EQ(LinesFrom("AAA"), (std::vector<std::string>{Received(FIXTURE_CMD_WRITELOG, 0, 0, "AAA"), "a line from AAA"}));
  // A "&WRITELOG" record ends up among the log lines and not among the upward records, so Upward
  // stays empty here and holds exactly one entry after the "&PARENT" record below.
  EXPECT_TRUE(RecordingParent::Upward().empty());

  RecordingParent::Reset();
  CCommandPacket* seenReply = nullptr;
  // The handler stands in for the host's answer. It returns 0x55 but writes status 0 and value
  // 0x77 into the reply, so the result and the reply's fields cannot be mistaken for each other.
  // It captures seenReply by reference, which therefore has to outlive the Command call below.
  RecordingParent::SetHandler([&seenReply](CCommandPacket*, CCommandPacket* reply) {
    seenReply = reply;
    FillReply(reply, 0, 0x77, "ok", 3, "MORLAPEX");
    return 0x55;
  });
  CCommandPacket reply;
  EXPECT_EQ(Command(FIXTURE_CMD_PARENT, "AAA", "", &reply), 0x55) << "the parent entry's result comes back";
  EXPECT_EQ(seenReply, &reply) << "the host's own reply record travels with the wrapper";
  EXPECT_EQ(reply.value, 0x77u);
  EXPECT_STREQ(reply.target, "MORLAPEX");

  ASSERT_EQ(RecordingParent::Upward().size(), 1u);
  const RecordedPacket& up = RecordingParent::Upward()[0];
  std::vector<std::string> lines = LinesFrom("AAA");
  // One line for the command received and one with the addresses the child wrote down before the
  // comparison.
  ASSERT_EQ(lines.size(), 2u);
  char addresses[64];
  // The child's line is rebuilt from what the host saw: the address of the wrapper and its value,
  // which is the address of the inner record. Equal text means the module passed on the same
  // wrapper, since a copy would have another address.
  snprintf(addresses, sizeof(addresses), FIXTURE_WRAPPER_FORMAT,
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(up.address)), static_cast<unsigned>(up.record.value));
  EXPECT_EQ(lines[1], addresses) << "the host gets the child's own wrapper, pointing to the child's inner record";
  EXPECT_STREQ(up.record.target, "&PARENT");
  EXPECT_EQ(up.record.command, ZEP_CMD_NONE);
  EXPECT_EQ(up.record.status, 0);
  ASSERT_TRUE(up.hasInner);
  EXPECT_STREQ(up.inner.target, "MORLAPEX");
  EXPECT_EQ(up.inner.command, kFixtureInnerRecord.command);
  EXPECT_EQ(up.inner.status, kFixtureInnerRecord.status);
  EXPECT_EQ(up.inner.value, kFixtureInnerRecord.value);
  EXPECT_STREQ(up.inner.data, kFixtureInnerRecord.data);
}

// A child whose class-id list never ends is asked 65536 times and then left.
TEST_F(InitFin, ClassIdQueriesStopAtTheCap) {
  Register({{"ENDLESS", "child_endless.dll"}, {"AAA", "child_aaa.dll"}});
  EXPECT_EQ(Command(ZEP_CMD_INIT), 0);
  const std::vector<std::string>& lines = RecordingParent::Lines();
  // Indexes start at 0, so 65535 belongs to the 65536th query. This child answers it with the id
  // 0x0000FFFF, the index itself.
  int last = RecordingParent::Find("    TRY : INDEX = 65535");
  ASSERT_GE(last, 0);
  EXPECT_TRUE(LinesMatch(std::vector<std::string>(lines.begin() + last, lines.begin() + last + 8),
                         {"    TRY : INDEX = 65535", "CT:SendCommand to COMMAND TARGET (ENDLESS)",
                          "CT:Send Command 0x80000004", "    SUCCESS : CLASS ID = 0x0000FFFF",
                          "    ERROR ; NO END OF CLASS IDS AFTER 65536 QUERIES", kHyphens, "                    FIN",
                          kHyphens}));
  EXPECT_EQ(RecordingParent::Find("    TRY : INDEX = 65536"), -1);
  EXPECT_NE(RecordingParent::Find("    SUCCESS : CLASS ID = 0x00000103"), -1) << "the other child is asked too";
  // The closing rule is still the last line, so reaching the cap ends only that child's queries
  // and not the run.
  EXPECT_EQ(lines.back(), kEquals);
  EXPECT_FALSE(IsLoaded("child_endless.dll"));
  EXPECT_EQ(Status(), 0u);
}

}  // namespace
