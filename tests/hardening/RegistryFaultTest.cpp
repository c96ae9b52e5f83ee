// Fault matrix of the child list key: whatever the registry holds, INIT reads what it can, the
// list holds one record per readable value, the records that can load do, and FIN and a later
// GET_VERSION work.
#include <functional>

#include "HardeningSupport.h"
#include "targets/ChildTargetTest.h"

namespace {

class RegistryFaults : public ChildTargetTest {};

void SetValue(const CTestRegistryKey& key, const std::string& name, DWORD type, const void* data, DWORD size) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.Path().c_str(), 0, KEY_SET_VALUE, &handle), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(handle, name.c_str(), 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  RegCloseKey(handle);
}

TEST_F(RegistryFaults, TheListHoldsWhatCanBeRead) {
  // A child that answers under any name, held loaded by the test so that a thousand loads of it
  // are cheap.
  const std::string any = BinPath("hard_child_anyname.dll");
  const std::string multi = any + std::string("\0second\0", 8);
  const std::string bigData(1025, 'p');
  HMODULE pinned = LoadLibraryA(any.c_str());
  ASSERT_NE(pinned, nullptr);
  struct Case {
    const char* label;
    bool key;                                       // the child list key exists
    std::function<void(const CTestRegistryKey&)> fill;
    unsigned records;                               // records in the list after INIT
    unsigned loaded;                                // of them, loaded by LOAD_ALL
  } cases[] = {
      {"key missing", false, [](const CTestRegistryKey&) {}, 0, 0},
      {"key empty", true, [](const CTestRegistryKey&) {}, 0, 0},
      {"value name of 1,024 characters", true,
       [&](const CTestRegistryKey& k) {
         k.SetString(std::string(1024, 'N'), any);
         k.SetString(std::string(1023, 'M'), any);
       },
       1, 1},
      {"data of 1,025 bytes", true,
       [&](const CTestRegistryKey& k) {
         k.SetBinary("BIG", bigData.data(), static_cast<DWORD>(bigData.size()));
         k.SetString("ANY", any);
       },
       1, 1},
      {"wrong types", true,
       [&](const CTestRegistryKey& k) {
         SetValue(k, "MULTI", REG_MULTI_SZ, multi.c_str(), static_cast<DWORD>(multi.size() + 1));  // loads
         SetValue(k, "EXPAND", REG_EXPAND_SZ, "%TEMP%\\hard.dll", 16);  // not expanded: missing
         SetValue(k, "BINARY", REG_BINARY, "noterminator", 12);
         SetValue(k, "NONE", REG_NONE, nullptr, 0);
         k.SetDword("DWORD", 0x41414141);
       },
       5, 1},
      {"empty name", true, [&](const CTestRegistryKey& k) { k.SetString("", any); }, 1, 0},
      {"1,000 children", true,
       [&](const CTestRegistryKey& k) {
         for (int i = 0; i < 1000; ++i) k.SetString("CH" + std::to_string(1000 + i), any);
       },
       1000, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Register({});
    if (c.key) {
      c.fill(*key);
    } else {
      key->Remove();
    }
    RecordingParent::Reset();
    ASSERT_EQ(Command(ZEP_CMD_INIT), 0);
    EXPECT_EQ(RecordingParent::Find("CTLIST:Registry Key is not exist") != -1, !c.key);
    CCommandPacket reply;
    EXPECT_EQ(Command(ZEP_CMD_ENUM_CHILD, "VELDRASK", "", &reply), 0);
    EXPECT_EQ(reply.value, c.records);
    EXPECT_EQ(reply.data[ZEP_DATA_SIZE - 1], 0);
    RecordingParent::Reset();
    EXPECT_EQ(Command(ZEP_CMD_LOAD_ALL), c.loaded ? 0 : ZEP_STATUS_LOAD_ALL_FAILED);
    EXPECT_EQ(RecordingParent::Lines().back(), "CTLIST:" + std::to_string(c.loaded) + " CT(s) was loaded");
    EXPECT_EQ(Command(ZEP_CMD_UNLOAD_ALL), c.loaded ? 0 : ZEP_STATUS_UNLOAD_ALL_FAILED);
    EXPECT_EQ(Command(ZEP_CMD_FIN), 0);
    ExpectVersionReply(*module);
    if (!c.key) {
      key.reset();  // the guard before goes first, so that it puts back what it kept
      key.reset(new CTestRegistryKey(kCommandTargetKey));
    }
  }
  FreeLibrary(pinned);
  EXPECT_FALSE(IsLoaded("hard_child_anyname.dll"));
}

}  // namespace
