// The category table, and appending items to a chain of the result header.
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include "veldrask/SysInfoResult.h"

namespace {

// Walks the table by index against expected names, class ids and offsets, so reordering entries
// fails the test even if each entry stays intact.
TEST(SysInfoResult, CategoryTable) {
  const char* names[kSysInfoCategoryCount] = {"Windows", "Computer", "SystemFile", "EventLog", "Registry",
                                              "Printer", "Disk",     "Display",    "Network",  "Modem",
                                              "Application", "CfgFile", "Others"};
  // Each id is 0x80000000 with one more bit, 0x10000 shifted left by the index: index 0 gives
  // 0x80010000, index 6 gives 0x80400000 and index 12 gives 0x90000000.
  const uint32_t classIds[kSysInfoCategoryCount] = {0x80010000, 0x80020000, 0x80040000, 0x80080000, 0x80100000,
                                                    0x80200000, 0x80400000, 0x80800000, 0x81000000, 0x82000000,
                                                    0x84000000, 0x88000000, 0x90000000};
  for (int i = 0; i < kSysInfoCategoryCount; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_STREQ(kSysInfoCategories[i].name, names[i]);
    EXPECT_EQ(kSysInfoCategories[i].classId, classIds[i]);
    EXPECT_EQ(kSysInfoCategories[i].headOffset, 24u + 4u * i);
    // Agrees with the line above only while pointers take 4 bytes and the array starts at offset
    // 24; index 6 then lies at 48.
    EXPECT_EQ(offsetof(SysInfoResult, categories[0]) + sizeof(SysInfoItem*) * i, kSysInfoCategories[i].headOffset);
  }
}

TEST(SysInfoResult, AppendGoesToTheTail) {
  SysInfoResult header = {};
  SysInfoItem items[3] = {};
  // A slot with neighbours on both sides, so the loop below can catch a write to the wrong head.
  SysInfoItem** head = &header.categories[6];
  AppendSysInfoItem(head, &items[0]);
  EXPECT_EQ(*head, &items[0]);
  AppendSysInfoItem(head, &items[1]);
  AppendSysInfoItem(head, &items[2]);
  EXPECT_EQ(*head, &items[0]);
  EXPECT_EQ(items[0].next, &items[1]);
  EXPECT_EQ(items[1].next, &items[2]);
  EXPECT_EQ(items[2].next, nullptr);
  for (int i = 0; i < kSysInfoCategoryCount; ++i) {
    if (i != 6) {
      EXPECT_EQ(header.categories[i], nullptr) << i;
    }
  }
  // A null item or a null head must leave the chain as it was, still ending at items[2].
  AppendSysInfoItem(head, nullptr);
  AppendSysInfoItem(nullptr, &items[0]);
  EXPECT_EQ(items[2].next, nullptr);
}

}  // namespace
