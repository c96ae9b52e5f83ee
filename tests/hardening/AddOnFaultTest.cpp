// Fault matrix of add-on information libraries: each faulty library or entry is collected by an
// old-style CHECK and released by CLEAR. The fault shows in its chain and its log lines; the
// collection completes, CLEAR leaves no library loaded, and the module answers afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "HardeningSupport.h"
#include "fixtures/HardAddOn.h"
#include "fixtures/addons/FixtureProbe.h"
#include "support/RecordingParent.h"
#include "sysinfo/SysInfoTestSupport.h"

namespace {

// EventLog keeps its library loaded (records linked as they are); Printer releases it after
// use (records copied, texts cut to 1023 bytes).
struct Category {
  const char* name;
  uint32_t mask;
  int chain;
};
const Category kKept = {"EventLog", 0x80080000, 3};
const Category kCopied = {"Printer", 0x80200000, 5};

std::string Hard() { return TestBinDir() + "hard_addon.dll"; }

// Levels of a tree of any depth, counted without recursion along its first children.
int Depth(const CSysInfoData* record) {
  int depth = 0;
  for (; record != nullptr; ++depth) {
    POSITION first = record->children.GetHeadPosition();
    record = first ? static_cast<const CSysInfoData*>(record->children.GetAt(first)) : nullptr;
  }
  return depth;
}

struct Outcome {
  std::vector<const SysInfoItem*> items;
};

struct Case {
  const char* label;
  Category category;
  const char* dllName;  // null: no "DLLName" value
  const char* entry;
  const char* type;
  bool parent;          // a parent entry is installed
  const char* line;     // a line the collection logs for the fault, or null
  std::function<void(const Outcome&)> check;
};

class AddOnFaults : public ::testing::Test {};

TEST_F(AddOnFaults, EachFaultStaysWithItsLibrary) {
  const std::string missing = TestBinDir() + "hard_no_such_addon.dll";
  const std::string hard = Hard();
  const std::string nostart = AddOnPath("nostart");
  const std::string noset = AddOnPath("noset");
  const std::string noversion = AddOnPath("noversion");
  const std::string nostop = AddOnPath("nostop");
  const std::string full = AddOnPath("full");
  auto items = [](size_t n) { return [n](const Outcome& o) { EXPECT_EQ(o.items.size(), n); }; };
  const std::string missingLine = "Load Error:System Information DLL " + missing + ". CODE = 126";
  const Case cases[] = {
      {"no DLLName", kKept, nullptr, "GetEnum3", "ENUM", true, nullptr, items(0)},
      {"missing file", kKept, missing.c_str(), "GetEnum3", "ENUM", true, missingLine.c_str(), items(0)},
      {"no StartDLL", kCopied, nostart.c_str(), "GetEnum3", "ENUM", true, "ERROR:Can not get entrypoint ; StartDLL",
       items(3)},
      {"no SetCTEntryPoint", kCopied, noset.c_str(), "GetEnum3", "ENUM", true,
       "ERROR:Can not get entrypoint ; SetCTEntryPoint", items(3)},
      {"no GetExtDLLVersion", kKept, noversion.c_str(), "GetEnum3", "ENUM", true,
       "ERROR:Can not get entrypoint ; GetExtDLLVersion", items(3)},
      {"no StopDLL", kKept, nostop.c_str(), "GetEnum3", "ENUM", true, nullptr, items(3)},
      {"no such entry procedure", kKept, hard.c_str(), "NoSuchEntry", "ENUM", true,
       "  Failure : Entry point is not found", items(0)},
      {"null result", kCopied, full.c_str(), "GetNull", "", true, "  Failure : No data", items(0)},
      {"20,000 records kept", kKept, hard.c_str(), "HugeEnum", "ENUM", true, nullptr, items(20000)},
      {"20,000 records copied", kCopied, hard.c_str(), "HugeEnum", "ENUM", true, nullptr, items(20000)},
      {"100,000 levels kept", kKept, hard.c_str(), "DeepTree", "", true, nullptr,
       [](const Outcome& o) {
         ASSERT_EQ(o.items.size(), 1u);
         EXPECT_EQ(Depth(o.items[0]->record), 100000);
       }},
      {"20,000 levels copied", kCopied, hard.c_str(), "DeepTree", "", true, nullptr,
       [](const Outcome& o) {
         ASSERT_EQ(o.items.size(), 1u);
         EXPECT_EQ(Depth(o.items[0]->record), 20000);
       }},
      {"texts of 100,000 bytes kept", kKept, hard.c_str(), "LongTexts", "", true, nullptr,
       [](const Outcome& o) {
         ASSERT_EQ(o.items.size(), 1u);
         const CSysInfoData* record = o.items[0]->record;
         EXPECT_EQ(record->name.GetLength(), kLongText);
         EXPECT_EQ(record->value.GetLength(), kLongText);
       }},
      {"texts of 100,000 bytes copied", kCopied, hard.c_str(), "LongTexts", "", true, nullptr,
       [](const Outcome& o) {
         ASSERT_EQ(o.items.size(), 1u);
         const CSysInfoData* record = o.items[0]->record;
         EXPECT_EQ(record->name, std::string(1023, 'n').c_str());
         EXPECT_EQ(record->value, std::string(1023, 'v').c_str());
         const CSysInfoData* child =
             static_cast<const CSysInfoData*>(record->children.GetAt(record->children.GetHeadPosition()));
         EXPECT_EQ(child->value.GetLength(), 1023);
       }},
      // Every service function fails cleanly: null pointers, 0 results, outputs untouched except
      // WMIGetVersion's four numbers, which become 0.
      {"service functions without a parent entry", kCopied, hard.c_str(), "CallServices", "", false, nullptr,
       [](const Outcome& o) {
         EXPECT_EQ(ProbeText("hard", "Services"), "00000000 00000000 0 170.187 00000000 0 0 0 0 0 0 21845 before");
         EXPECT_EQ(o.items.size(), 1u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CAddOnRegistry registry;
    registry.AddLibrary("LIB", c.dllName, {{c.category.name, c.entry, "hardening", c.type}});
    CCollectingModule module;  // clears the probes
    // A copied tree is released by CLEAR with a debug-string trace for every level, about 0.2 ms
    // a level here: 20,000 levels, far more than a recursive copy or release would survive.
    ProbeSetText("hard", "DeepLevels", c.category.mask == kCopied.mask ? "20000" : "100000");
    if (!c.parent) module.Module().SetParentEntry(nullptr);
    RecordingParent::Reset();
    int status = -1;
    SysInfoResult* header = module.CheckOld(c.category.mask, &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(header, nullptr);
    if (c.parent && c.line != nullptr) {
      EXPECT_NE(RecordingParent::Find(c.line), -1) << RecordingParent::Dump();
    }
    Outcome outcome{Chain(header, c.category.chain)};
    c.check(outcome);
    for (int i = 0; i < kSysInfoCategoryCount; ++i) {
      if (i != c.category.chain) {
        EXPECT_TRUE(Chain(header, i).empty()) << "chain " << i;
      }
    }
    EXPECT_EQ(module.Clear(), 0);
    if (c.dllName != nullptr) {
      EXPECT_EQ(GetModuleHandleA(c.dllName), nullptr) << "CLEAR released the library";
    }
    ExpectVersionReply(module.Module());
  }
}

// What the host program sends from inside a collection, through hard_addon.dll's CallHost.
const CModuleUnderTest* g_collecting = nullptr;
std::vector<int> g_fromInside;

}  // namespace

extern "C" __declspec(dllexport) void HardAddOnHook() {
  if (g_collecting == nullptr) return;
  for (uint32_t command : {ZEP_CMD_VELDRASK_CLEAR, ZEP_CMD_FIN, ZEP_CMD_VELDRASK_CHECK}) {
    CCommandPacket reply;
    int result = g_collecting->Command(command, &reply, "VELDRASK", -1, kKept.mask);
    EXPECT_EQ(reply.status, result);
    g_fromInside.push_back(result);
  }
}

namespace {

// CLEAR and FIN would release the library whose entry is running and the list being walked:
// sent from inside the collection they are refused, and so is a second CHECK.
TEST_F(AddOnFaults, ClearAndFinFromInsideACollectionAreRefused) {
  CAddOnRegistry registry;
  const std::string hard = Hard();
  registry.AddLibrary("LIB", hard.c_str(), {{kKept.name, "CallHost", "hardening", ""}});
  CCollectingModule module;
  g_collecting = &module.Module();
  g_fromInside.clear();
  RecordingParent::Reset();
  int status = -1;
  SysInfoResult* header = module.CheckOld(kKept.mask, &status);
  g_collecting = nullptr;
  ASSERT_EQ(status, 0);
  EXPECT_EQ(g_fromInside, (std::vector<int>{ZEP_STATUS_NOT_EXECUTED, ZEP_STATUS_NOT_EXECUTED, ZEP_STATUS_NOT_EXECUTED}));
  size_t clear = LineIndex("  COMMAND : ZEP_CMD_VELDRASK_CLEAR");
  EXPECT_EQ(RecordingParent::Lines()[clear + 1], "  ERROR : COLLECTION IN PROGRESS");
  size_t fin = LineIndex("  COMMAND : ZEP_CMD_FIN", clear);
  EXPECT_EQ(RecordingParent::Lines()[fin + 1], "  ERROR : COLLECTION IN PROGRESS");
  ASSERT_NE(header, nullptr);
  std::vector<const SysInfoItem*> items = Chain(header, kKept.chain);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_STREQ(items[0]->record->value, "yes");
  CCommandPacket reply;
  EXPECT_EQ(module.Module().Command(ZEP_CMD_GET_STATUS, &reply), 0);
  EXPECT_EQ(reply.value, 0u) << "the refused FIN left the status value alone";
  EXPECT_EQ(module.Clear(), 0) << "after the collection CLEAR works";
  EXPECT_EQ(GetModuleHandleA(hard.c_str()), nullptr);
  EXPECT_EQ(module.Fin(), 0);
}

}  // namespace
