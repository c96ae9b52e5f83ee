// 200 old-style collections of all thirteen categories over the sample add-ons, CHECK and CLEAR,
// by one module initialised once, with pauses of 0: the free TLS indexes after the last
// collection equal those after the 10th, and the heap in use is within 1 MB of it. Every
// collection loads and frees the sample libraries that are released after use, and the one that
// stays loaded is freed by each CLEAR. VELDRASK_HARDENING_COLLECTIONS sets another number of
// collections (the long run by hand: 1000).
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RuntimeUsage.h"
#include "addons/SampleRegistration.h"
#include "support/ModuleUnderTest.h"
#include "support/TestRegistry.h"
#include "veldrask/SysInfoResult.h"

namespace {

const int kDefaultCollections = 200;
const int kBaselineCollection = 10;
const size_t kHeapMargin = 1024 * 1024;
// A program of its own in the Uninstall key, so that the Application entry has one to list.
const char kUninstallTestKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VeldraskCollectionCycles";

// Takes in log lines and progress reports and answers nothing, keeping nothing.
int QuietParent(CCommandPacket*, CCommandPacket*) { return 0; }

uint32_t AllCategories() {
  uint32_t mask = 0;
  for (const SysInfoCategory& category : kSysInfoCategories) mask |= category.classId;
  return mask;
}

// One CHECK of every category and its CLEAR; "" when both answered 0, every category got at least
// one item (every sample entry reports something) and no library is left loaded, else what went
// wrong.
std::string CollectAndClear(const CModuleUnderTest& module, const std::vector<std::string>& libraries) {
  CCommandPacket reply;
  if (module.Command(ZEP_CMD_VELDRASK_CHECK, &reply, "VELDRASK", -1, AllCategories()) != 0 || reply.status != 0) {
    return "CHECK answered " + std::to_string(reply.status);
  }
  const SysInfoResult* header = reinterpret_cast<const SysInfoResult*>(reply.value);
  std::string fault = header == nullptr ? "no result header" : "";
  for (int i = 0; i < kSysInfoCategoryCount && fault.empty(); ++i) {
    if (header->categories[i] == nullptr) fault = std::string("nothing for ") + kSysInfoCategories[i].name;
  }
  if (module.Command(ZEP_CMD_VELDRASK_CLEAR, &reply) != 0) fault += " CLEAR failed";
  for (const std::string& library : libraries) {
    if (GetModuleHandleA(library.c_str()) != nullptr) fault += " " + library + " is still loaded";
  }
  return fault;
}

// The paths of the registered sample libraries, each once.
std::vector<std::string> SampleLibraries() {
  std::vector<std::string> paths;
  for (const SampleEntry& entry : RegisteredEntries()) {
    if (std::find(paths.begin(), paths.end(), entry.dllName) == paths.end()) paths.push_back(entry.dllName);
  }
  return paths;
}

TEST(CollectionCycles, RepeatedCollectionsOverTheSamplesLoseNoTlsIndexesOrHeap) {
  const int collections = CountFromEnvironment("VELDRASK_HARDENING_COLLECTIONS", kDefaultCollections);
  ASSERT_GT(collections, kBaselineCollection);
  CSampleRegistration registration;
  CTestRegistryKey program(kUninstallTestKey);
  program.SetString("DisplayName", "VELDRASK collection cycles test program");
  CModuleUnderTest module;
  ASSERT_EQ(module.SetParentEntry(&QuietParent), 0);
  CCommandPacket reply;
  ASSERT_EQ(module.Command(ZEP_CMD_INIT, &reply), 0);
  const std::vector<std::string> libraries = SampleLibraries();
  ASSERT_EQ(libraries.size(), 4u);
  CSystemLibraryHold systemLibraries(libraries);
  RuntimeUsage tenth;
  DWORD start = GetTickCount();
  for (int collection = 1; collection <= collections; ++collection) {
    ASSERT_EQ(CollectAndClear(module, libraries), "") << "collection " << collection;
    if (collection == kBaselineCollection) tenth = MeasureRuntimeUsage();
  }
  RuntimeUsage last = MeasureRuntimeUsage();
  printf("%d collections in %lu ms: free TLS indexes %lu after collection %d, %lu after the last; heap in use %lu, "
         "%lu bytes\n",
         collections, static_cast<unsigned long>(GetTickCount() - start), static_cast<unsigned long>(tenth.freeTlsIndexes),
         kBaselineCollection, static_cast<unsigned long>(last.freeTlsIndexes),
         static_cast<unsigned long>(tenth.heapBytes), static_cast<unsigned long>(last.heapBytes));
  EXPECT_EQ(last.freeTlsIndexes, tenth.freeTlsIndexes);
  EXPECT_LE(HeapDifference(last, tenth), kHeapMargin);
  EXPECT_EQ(module.Command(ZEP_CMD_FIN, &reply), 0);
}

}  // namespace
