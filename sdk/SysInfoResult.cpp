/*
 * Holds the table of system information categories and appends items to the chains whose heads lie
 * in a result. The build checks the table's ids and offsets against the category numbers.
 */
#include "veldrask/SysInfoResult.h"

#include <stddef.h>

constexpr SysInfoCategory kSysInfoCategories[kSysInfoCategoryCount] = {
    {"Windows", 0x80010000u, 24},  {"Computer", 0x80020000u, 28},    {"SystemFile", 0x80040000u, 32},
    {"EventLog", 0x80080000u, 36}, {"Registry", 0x80100000u, 40},    {"Printer", 0x80200000u, 44},
    {"Disk", 0x80400000u, 48},     {"Display", 0x80800000u, 52},     {"Network", 0x81000000u, 56},
    {"Modem", 0x82000000u, 60},    {"Application", 0x84000000u, 64}, {"CfgFile", 0x88000000u, 68},
    {"Others", 0x90000000u, 72},
};

// Category i (from 1) has bit 31 and bit 15 + i set, and its chain head at 20 + 4 * i.
constexpr bool CategoryTableIsRegular() {
  for (int i = 1; i <= kSysInfoCategoryCount; ++i) {
    const SysInfoCategory& category = kSysInfoCategories[i - 1];
    // For category 13 this is bits 31 and 28, 0x90000000, with the head at 20 + 52 = 72.
    if (category.classId != (0x80000000u | 1u << (15 + i))) return false;
    if (category.headOffset != offsetof(SysInfoResult, categories) + 4u * (i - 1)) return false;
  }
  return true;
}
static_assert(CategoryTableIsRegular(), "class ids and chain head offsets follow the category number");

// Starting at head itself covers the empty chain too. The item's own next is not cleared, so it
// must be null or lead to a chain that ends.
void AppendSysInfoItem(SysInfoItem** head, SysInfoItem* item) {
  if (head == nullptr || item == nullptr) return;
  SysInfoItem** link = head;
  while (*link != nullptr) link = &(*link)->next;
  *link = item;
}
