// CRegistryKey::Open against the real registry: the held key changes only on success.
#include <gtest/gtest.h>

#include "veldrask/win32/RegistryKey.h"

namespace {

// Opens keys under HKEY_LOCAL_MACHINE and compares the handle from Get around a second Open, then
// asks the system whether a handle still works. The tests only read, and they rely on one path
// being present on the machine and the other absent.
const char kPresentKey[] = "Software";
const char kPresentSubkey[] = "Microsoft";
const char kMissingKey[] = "Software\\VeldraskOwnersTest\\missing";

// Querying the subkey count serves as the probe: it fails on a closed handle. The key needs query
// access, or an open one would count as closed.
bool IsOpenKey(HKEY key) {
  DWORD subkeys = 0;
  return RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr) == ERROR_SUCCESS;
}

TEST(RegistryKey, FailedOpenKeepsTheHeldKey) {
  CRegistryKey key;
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kPresentKey), ERROR_SUCCESS);
  HKEY held = key.Get();
  EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, kMissingKey), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key.Get(), held);
  EXPECT_TRUE(IsOpenKey(held));
}

TEST(RegistryKey, FailedOpenOfAnEmptyOwnerLeavesItEmpty) {
  CRegistryKey key;
  EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, kMissingKey), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(key.IsValid());
}

TEST(RegistryKey, OpenReplacesAndClosesTheHeldKey) {
  CRegistryKey parent;
  ASSERT_EQ(parent.Open(HKEY_LOCAL_MACHINE, kPresentKey), ERROR_SUCCESS);
  CRegistryKey key;
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kPresentKey), ERROR_SUCCESS);
  HKEY before = key.Get();
  ASSERT_EQ(key.Open(parent.Get(), kPresentSubkey), ERROR_SUCCESS);
  // The values are sure to differ only if the old key stays open until the new one is opened;
  // closing first would let the system reuse the number.
  EXPECT_NE(key.Get(), before);
  EXPECT_TRUE(IsOpenKey(key.Get()));
  EXPECT_FALSE(IsOpenKey(before)) << "the key held before is closed";
}

}  // namespace
