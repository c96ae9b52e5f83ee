// CHECK, CLEAR, SET_EXE and unknown private codes, with real add-on and child libraries, a
// second process, and the memory of repeated collections.
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/addons/FixtureProbe.h"
#include "support/GuardedPacket.h"
#include "support/HeapUsage.h"
#include "support/RecordingParent.h"
#include "sysinfo/SysInfoTestSupport.h"

namespace {
// Compared with whole log lines, so even one character more or less in the rule makes every banner
// check fail.
const char kEquals43[] = "===========================================";
// Both masks carry bit 31, so OR-ing them gives 0x80280000. The lower bit picks the chain: bit 19
// (EventLog) fills chain 3 and bit 21 (Printer) fills chain 5, the bit number less 16.
const uint32_t kPrinter = 0x80200000;
const uint32_t kEventLog = 0x80080000;
// Has to equal the class id that the child fixture reports, or no CHECK would find CHECKKID.
const uint32_t kKidClassId = 0x00C0FFEE;
const char kMutexName[] = "hVELDRASK_GETTING_INFO";

ChildTarget Kid() { return {"CHECKKID", TestBinDir() + "fx_checkchild.dll"}; }

void ExpectReply(const CCommandPacket& reply, int status, uintptr_t value) {
  EXPECT_EQ(reply.command, ZEP_CMD_REPLY);
  EXPECT_EQ(reply.status, status);
  EXPECT_EQ(reply.value, value);
  EXPECT_STREQ(reply.target, "VELDRASK");
}

// The eight lines logged before a new-style CHECK looks for its child. Status is printed as
// unsigned, so 5 reads 0x00000005, and a class id without a child leaves the target as <>.
std::vector<std::string> NewStyleBanner(int32_t status, uint32_t classId, const std::string& target) {
  return {kEquals43,
          "==== GET NEW STYLE SYSTEM INFORMATIONS ====",
          kEquals43,
          "    COMMAND  = " + Hex32(static_cast<uint32_t>(status)),
          "    CLASS ID = " + Hex32(classId),
          kEquals43,
          "    TARGET   = <" + target + ">",
          kEquals43};
}

// Only the line at index 2 names this error, since the rules occur in other banners too. Tests
// therefore search for that line and step back 2 to reach the first one.
const std::vector<std::string> kLoadTargetError = {kEquals43, "====              ERROR                ====",
                                                   "====        LOAD COMMAND TARGET        ====", kEquals43};

TEST(PrivateCommands, CheckBeforeInitIsRefused) {
  CCollectingModule module({}, false);
  CGuardedPacket reply;
  CCommandPacket request;
  // Status -1 with every mask bit set is a complete old-style request, so the refusal can come
  // only from the missing INIT.
  FillPacket(&request, ZEP_CMD_VELDRASK_CHECK, -1, 0xFFFFFFFF, nullptr, 0, "VELDRASK");
  RecordingParent::Reset();

  EXPECT_EQ(module.Module().Send(&request, reply.get()), ZEP_STATUS_NOT_INITIALIZED);
  ExpectReply(*reply, ZEP_STATUS_NOT_INITIALIZED, 0);
  // The returned index equals the number of recorded lines only if nothing was logged after these
  // three.
  EXPECT_EQ(ExpectLinesFrom(0, {"  COMMAND : PRIVATE COMMAND", "  COMMAND : ZEP_CMD_VELDRASK_CHECK",
                                "  ERROR : NO COMMAND TARGETS"}),
            RecordingParent::Lines().size());
}

// Bit 31 of status selects the old style; the header is made once and kept until CLEAR.
TEST(PrivateCommands, OldStyleCheckAnswersWithTheResultHeader) {
  CCollectingModule module;
  // In hex these are 0xFFFFFFFF, 0x80000000 and 0x80001234. They share bit 31 and differ below it,
  // so the lower bits must not affect the choice of style.
  const int32_t oldStyles[] = {-1, INT32_MIN, static_cast<int32_t>(0x80001234)};
  const SysInfoResult* header = nullptr;
  for (int32_t status : oldStyles) {
    SCOPED_TRACE(status);
    CCommandPacket reply;
    RecordingParent::Reset();
    EXPECT_EQ(module.Module().Command(ZEP_CMD_VELDRASK_CHECK, &reply, "VELDRASK", status, 0), 0);
    ASSERT_NE(reply.value, 0u);
    // The first pass stores the address and the later ones compare with it, which shows that CHECK
    // hands out the same header again instead of building another.
    if (header == nullptr) header = reinterpret_cast<const SysInfoResult*>(reply.value);
    ExpectReply(reply, 0, reinterpret_cast<uintptr_t>(header));
    LineIndex("==== GET OLD STYLE SYSTEM INFORMATIONS ====");
  }
  // A raw image of the header after CHECKs with mask 0: byte 0 holds 76, bytes 4 to 7 hold 00 00
  // 10 10, and every other byte up to 76 must be zero.
  unsigned char expected[76] = {};
  expected[0] = 76;
  // Copied by length, because a string copy would stop at the leading zero byte.
  memcpy(expected + 4, "\x00\x00\x10\x10", 4);
  EXPECT_EQ(memcmp(header, expected, sizeof(expected)), 0);

  CCommandPacket reply;
  // Ends the life of the first header, so the pointer must not be read below this line.
  EXPECT_EQ(module.Clear(), 0);
  EXPECT_EQ(module.Module().Command(ZEP_CMD_VELDRASK_CHECK, &reply, "VELDRASK", -1, 0), 0);
  // The address is not compared with the old one, because the allocator may hand out the freed
  // block again.
  EXPECT_NE(reply.value, 0u) << "a new header after CLEAR";
}

// Status 0 or positive selects the new style: the class id's child is loaded, initialised with
// the CHECK's status and value, and asked; it stays loaded until CLEAR.
TEST(PrivateCommands, NewStyleCheckAsksTheChildThatServesTheClassId) {
  CCollectingModule module({Kid()});
  std::string kidPath = Kid().path;
  // The second round shows that CLEAR leaves the module able to load the same child again. Probes
  // are cleared only when the module object is built, so the counts below grow across both rounds.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first" : "after CLEAR");
    RecordingParent::Reset();
    CCommandPacket reply;
    EXPECT_EQ(module.Module().Command(ZEP_CMD_VELDRASK_CHECK, &reply, "VELDRASK", 5, kKidClassId), 0);
    ASSERT_NE(reply.value, 0u);
    // Read before CLEAR, while the child that supplied the address is still loaded.
    EXPECT_STREQ(reinterpret_cast<const char*>(reply.value), "KID RESULT");
    // Passing the reply's own value makes that comparison trivially true. Command, status and
    // target are what this call checks.
    ExpectReply(reply, 0, reply.value);
    // Round 0 expects 2, one INIT from the enumeration and one from this CHECK. Round 1 adds one
    // more and expects 3.
    EXPECT_EQ(ProbeCount("kid", "INIT"), round + 2) << "once at INIT's enumeration, once per CHECK";
    EXPECT_EQ(ProbeText("kid", "INITArgs"), "00000005 00C0FFEE");
    EXPECT_EQ(ProbeText("kid", "CHECKArgs"), "00000005 00C0FFEE");
    ExpectLinesFrom(LineIndex(kEquals43), NewStyleBanner(5, kKidClassId, "CHECKKID"));
    ExpectLinesFrom(LineIndex("         RETURN STATUS = 0x00000000") - 1,
                    {kEquals43, "         RETURN STATUS = 0x00000000", "         RETURNED  PTR = " + Hex32(reply.value),
                     kEquals43});
    // GetModuleHandleA takes no reference, so looking the library up does not keep it loaded past
    // CLEAR.
    EXPECT_NE(GetModuleHandleA(kidPath.c_str()), nullptr);

    // The child is still loaded: a second CHECK cannot load it.
    RecordingParent::Reset();
    // Status 0 is the lowest value of the new style. The command still returns 0 when the child
    // cannot be loaded; only the zero value and the logged banner tell of the failure.
    EXPECT_EQ(module.Module().Command(ZEP_CMD_VELDRASK_CHECK, &reply, "VELDRASK", 0, kKidClassId), 0);
    ExpectReply(reply, 0, 0);
    size_t banner = LineIndex(kLoadTargetError[2]) - 2;
    ExpectLinesFrom(banner, kLoadTargetError);
    // Still one CHECK per round, so the failed second request never reached the child.
    EXPECT_EQ(ProbeCount("kid", "CHECK"), round + 1);

    EXPECT_EQ(module.Clear(7, 9), 0);
    // Round 0 expects 2: the FIN that ends INIT's enumeration and the one sent by this CLEAR.
    EXPECT_EQ(ProbeCount("kid", "FIN"), round + 2);
    // CLEAR hands its own status and value on to the child's FIN, here 7 and 9.
    EXPECT_EQ(ProbeText("kid", "FINArgs"), "00000007 00000009");
    EXPECT_EQ(GetModuleHandleA(kidPath.c_str()), nullptr);
  }
}

TEST(PrivateCommands, NewStyleCheckForAnUnknownClassIdFindsNoTarget) {
  CCollectingModule module({Kid()});
  RecordingParent::Reset();
  CCommandPacket reply;
  // A class id that nobody serves is not a command error: the result is 0 with a zero value.
  EXPECT_EQ(module.Module().Command(ZEP_CMD_VELDRASK_CHECK, &reply, "VELDRASK", 0, 0x12345678), 0);
  ExpectReply(reply, 0, 0);
  ExpectLinesFrom(LineIndex(kEquals43), NewStyleBanner(0, 0x12345678, ""));
  ExpectLinesFrom(LineIndex(kLoadTargetError[2]) - 2, kLoadTargetError);
  // The child was loaded during INIT to be enumerated, but it must not be asked about a foreign
  // class id.
  EXPECT_EQ(ProbeCount("kid", "CHECK"), 0);
}

TEST(PrivateCommands, ClearReleasesAddOnsAndAnswersByTheChildList) {
  CAddOnRegistry registry;
  std::string path = AddOnPath("full");
  registry.AddLibrary("LIB", path.c_str(), {{"EventLog", "GetSingle"}});
  {
    // The inner scope ends this module before the next one starts. Its destructor sends FIN, and
    // the next constructor empties probes and recordings.
    CCollectingModule module({}, false);
    CCommandPacket reply;
    EXPECT_EQ(module.Module().Command(ZEP_CMD_VELDRASK_CLEAR, &reply), ZEP_STATUS_NOT_INITIALIZED);
    ExpectReply(reply, ZEP_STATUS_NOT_INITIALIZED, 0);
    LineIndex("Total 0 DLL(s) was unloaded!");
  }
  CCollectingModule module;
  // This collection is what loads the add-on. Without it the first CLEAR below would have nothing
  // to unload.
  ASSERT_NE(module.CheckOld(kEventLog), nullptr);
  EXPECT_NE(GetModuleHandleA(path.c_str()), nullptr);
  // The second CLEAR finds an empty list, so it reports 0 libraries and StopDLL stays at one call.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    RecordingParent::Reset();
    CCommandPacket reply;
    EXPECT_EQ(module.Module().Command(ZEP_CMD_VELDRASK_CLEAR, &reply), 0);
    ExpectReply(reply, 0, 0);
    EXPECT_EQ(RecordingParent::Lines()[1], "  COMMAND : ZEP_CMD_VELDRASK_CLEAR");
    LineIndex(round == 0 ? "Total 1 DLL(s) was unloaded!" : "Total 0 DLL(s) was unloaded!");
    EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
    EXPECT_EQ(ProbeCount("full", "StopDLL"), 1);
  }
}

TEST(PrivateCommands, FinReleasesAddOnsAndTheCollection) {
  CAddOnRegistry registry;
  std::string path = AddOnPath("full");
  registry.AddLibrary("LIB", path.c_str(), {{"EventLog", "GetSingle"}});
  CCollectingModule module;
  ASSERT_NE(module.CheckOld(kEventLog), nullptr);
  RecordingParent::Reset();
  // Sent by hand so that its log can be checked. The destructor sends FIN a second time when the
  // test ends.
  EXPECT_EQ(module.Fin(), 0);
  ExpectLinesFrom(LineIndex("UnloadExDlls....."), {"UnloadExDlls.....", "Trying to unload " + path});
  LineIndex("Total 1 DLL(s) was unloaded!");
  EXPECT_EQ(GetModuleHandleA(path.c_str()), nullptr);
  EXPECT_EQ(ProbeCount("full", "StopDLL"), 1);
}

// The path is text up to its NUL; a data area without one is taken whole, and nothing past the
// record is read.
TEST(PrivateCommands, SetExeAcceptsAnyDataArea) {
  // INIT is left out: SET_EXE answers 0 without it, unlike CHECK and CLEAR.
  CCollectingModule module({}, false);
  const struct {
    const char* label;
    std::string data;
  } rows[] = {{"path", "C:\\Program Files\\host.exe"}, {"empty", ""}, {"no NUL", std::string(ZEP_DATA_SIZE, 'x')}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    CGuardedPacket request;
    CGuardedPacket reply;
    // The length passed leaves out the string's own NUL, so the row of ZEP_DATA_SIZE characters
    // fills the data area to its last byte.
    FillPacket(request.get(), ZEP_CMD_VELDRASK_SET_EXE, 0, 0, row.data.data(), static_cast<int>(row.data.size()),
               "VELDRASK");
    RecordingParent::Reset();
    EXPECT_EQ(module.Module().Send(request.get(), reply.get()), 0);
    ExpectReply(*reply, 0, 0);
    ExpectLinesFrom(0, {"  COMMAND : PRIVATE COMMAND", "  COMMAND : ZEP_CMD_VELDRASK_SET_EXE"});
  }
}

TEST(PrivateCommands, UnknownCodesAreBadCommands) {
  CCollectingModule module;
  // Three codes have bit 31 set and four do not, yet all get the same two log lines and the same
  // status.
  for (uint32_t command : {0x80000004u, 0x80000000u, 0x80001001u, 0x7ffffffeu, 0x7fffffffu, 11u, 0x40000000u}) {
    SCOPED_TRACE(Hex32(command));
    RecordingParent::Reset();
    CCommandPacket reply;
    EXPECT_EQ(module.Module().Command(command, &reply), ZEP_STATUS_BAD_COMMAND);
    ExpectReply(reply, ZEP_STATUS_BAD_COMMAND, 0);
    EXPECT_EQ(ExpectLinesFrom(0, {"  COMMAND : PRIVATE COMMAND", "  COMMAND : UNKNOWN"}), RecordingParent::Lines().size());
  }
}

// A second process that sends CHECK while a collection runs gets 3 at once; the running
// collection goes on undisturbed.
TEST(PrivateCommands, OverlappingCheckInAnotherProcessIsNotExecuted) {
  CAddOnRegistry registry;
  registry.AddLibrary("LIB", AddOnPath("full").c_str(), {{"EventLog", "WaitForPeer"}});
  CCollectingModule module;
  // Both events are manual-reset, start unsignalled and exist before the thread runs. Their names
  // are the link to the add-on's entry, which signals the first and waits for the second.
  HANDLE inside = CreateEventA(nullptr, TRUE, FALSE, "VELDRASK_FX_INSIDE");
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, "VELDRASK_FX_RELEASE");
  ASSERT_NE(inside, nullptr);
  ASSERT_NE(release, nullptr);
  RecordingParent::Reset();

  CCommandPacket reply;
  int result = -1;
  std::thread collection(
      [&] { result = module.Module().Command(ZEP_CMD_VELDRASK_CHECK, &reply, "VELDRASK", -1, kEventLog); });
  bool entered = WaitForSingleObject(inside, 60000) == WAIT_OBJECT_0;
  // Stays in place if the peer cannot be started or does not end in time, so neither case can pass
  // for the expected result.
  DWORD peerResult = 0xdeadbeef;
  if (entered) {
    // With a null application name CreateProcessA takes the program from the command line, and the
    // quotes keep a folder with spaces in one piece.
    std::string command = "\"" + TestBinDir() + "check_peer.exe\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &peerResult);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
  // Set even when the peer failed or never ran, because the collection may still be waiting in the
  // add-on and join would then hang.
  SetEvent(release);
  // After join the thread no longer writes result and reply, so both can be read without a lock.
  collection.join();
  CloseHandle(inside);
  CloseHandle(release);

  // Asserted only after the join: a fatal failure returns from the test, and destroying a thread
  // that is still joinable ends the program.
  ASSERT_TRUE(entered);
  EXPECT_EQ(peerResult, static_cast<DWORD>(ZEP_STATUS_NOT_EXECUTED));
  EXPECT_EQ(ProbeCount("full", "WaitForPeer"), 1) << "the peer's CHECK ran nothing";
  ASSERT_EQ(result, 0);
  const SysInfoResult* header = reinterpret_cast<const SysInfoResult*>(reply.value);
  ASSERT_NE(header, nullptr);
  std::vector<const SysInfoItem*> items = Chain(header, 3);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_STREQ(items[0]->record->name, "after wait");
  LineIndex("====                END                ====");
  // The mutex is gone with the collection: the next CHECK runs.
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, kMutexName), nullptr);
  EXPECT_NE(module.CheckOld(0), nullptr);
}

// Stores nothing, whereas RecordingParent keeps each line and its growth would show up in the heap
// figures.
int SilentParent(CCommandPacket*, CCommandPacket*) { return 0; }

// Holds a reference to each library for the scope: the module's loads and frees then only count
// references, and its own memory is what is measured.
class CHeldLibraries {
public:
  explicit CHeldLibraries(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) m_modules.push_back(LoadLibraryA(path.c_str()));
  }
  ~CHeldLibraries() {
    // Gives back just the reference taken in the constructor; references held by the module are
    // its own to release.
    for (HMODULE module : m_modules) FreeLibrary(module);
  }

private:
  std::vector<HMODULE> m_modules;
};

// CHECK and CLEAR a thousand times: items, copies, records and library records are all
// released, so the heap holds after the last cycle what it held after the first.
TEST(PrivateCommands, CheckClearCyclesReturnTheMemoryOfTheFirstCycle) {
  // Declared first and so destroyed last, which keeps the libraries mapped until the module is
  // gone.
  CHeldLibraries held({AddOnPath("full"), AddOnPath("other")});
  CAddOnRegistry registry;
  registry.AddLibrary("A", AddOnPath("full").c_str(),
                      {{"EventLog", "GetSingle"}, {"Printer", "GetEnum3", "", "ENUM"}});
  registry.AddLibrary("B", AddOnPath("other").c_str(),
                      {{"Printer", "GetEnum3", "", "ENUM"}, {"Printer", "GetWrapper"}});
  CTestRegistryKey children(kCommandTargetKey);
  // Done by hand because CCollectingModule, which normally does it, would install the recording
  // parent.
  ClearProbes();
  CModuleUnderTest module;
  module.SetParentEntry(SilentParent);
  CCommandPacket reply;
  module.Command(ZEP_CMD_INIT, &reply);
  auto cycle = [&] {
    module.Command(ZEP_CMD_VELDRASK_CHECK, &reply, "VELDRASK", -1, kEventLog | kPrinter);
    const SysInfoResult* header = reinterpret_cast<const SysInfoResult*>(reply.value);
    // One item comes from the EventLog entry and seven from the three Printer entries together.
    // They are counted before CLEAR, which frees the chains.
    bool complete = header != nullptr && Chain(header, 3).size() == 1 && Chain(header, 5).size() == 7;
    module.Command(ZEP_CMD_VELDRASK_CLEAR, &reply);
    return complete;
  };
  ASSERT_TRUE(cycle());
  // The first cycle serves as warm-up: whatever is allocated once and kept is already in this
  // figure.
  size_t afterFirst = UsedHeapBytes();
  // Starts at 1 for the cycle above. The loop adds up to 999, so 1000 means that none came back
  // incomplete.
  int complete = 1;
  for (int k = 1; k < 1000; ++k) complete += cycle() ? 1 : 0;
  // Measured before FIN, which would release more than a cycle does, and before the expectations
  // below can allocate.
  size_t afterLast = UsedHeapBytes();
  module.Command(ZEP_CMD_FIN, &reply);

  // Guards the memory check, since cycles that collected nothing would also leave the heap
  // unchanged.
  EXPECT_EQ(complete, 1000);
  EXPECT_EQ(afterLast, afterFirst);
  ::testing::Test::RecordProperty("heap_bytes_after_first_cycle", static_cast<int>(afterFirst));
}

}  // namespace
