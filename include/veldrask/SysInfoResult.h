// The result of an old-style collection: a 76-byte header with one chain of 28-byte items per
// category, each item pointing to an information record. Plain memory, read in place by the
// requester; the layouts are fixed byte for byte.
#pragma once

#include <stddef.h>
#include <stdint.h>

class CSysInfoData;

struct SysInfoItem {
  uint32_t size;          // 28
  uint32_t classId;       // class id of the item's category
  SysInfoItem* next;      // next item of the same chain, null in the last
  uint32_t reserved[3];   // zero
  CSysInfoData* record;   // never null
};
// Pinned wherever this header is included: the layouts are those of a 32-bit process.
static_assert(sizeof(SysInfoItem) == 28, "SysInfoItem is 28 bytes");
static_assert(offsetof(SysInfoItem, size) == 0, "size at 0");
static_assert(offsetof(SysInfoItem, classId) == 4, "classId at 4");
static_assert(offsetof(SysInfoItem, next) == 8, "next at 8");
static_assert(offsetof(SysInfoItem, reserved) == 12, "reserved at 12");
static_assert(offsetof(SysInfoItem, record) == 24, "record at 24");

enum { kSysInfoCategoryCount = 13 };

struct SysInfoResult {
  uint32_t size;          // 76
  uint32_t classId;       // 0x10100000
  SysInfoItem* next;      // null
  uint32_t reserved[3];   // zero
  SysInfoItem* categories[kSysInfoCategoryCount];  // chain heads in category table order
};
static_assert(sizeof(SysInfoResult) == 76, "SysInfoResult is 76 bytes");
static_assert(offsetof(SysInfoResult, size) == 0, "size at 0");
static_assert(offsetof(SysInfoResult, classId) == 4, "classId at 4");
static_assert(offsetof(SysInfoResult, next) == 8, "next at 8");
static_assert(offsetof(SysInfoResult, reserved) == 12, "reserved at 12");
static_assert(offsetof(SysInfoResult, categories) == 24, "categories at 24");

const uint32_t kSysInfoResultClassId = 0x10100000u;

// One category of the fixed table: the "EntryClass" name that serves it, its class id (bit 31
// and bit 15 + i) and the offset of its chain head in the header (20 + 4 * i), i from 1.
struct SysInfoCategory {
  const char* name;
  uint32_t classId;
  uint32_t headOffset;
};

// "Windows", "Computer", "SystemFile", "EventLog", "Registry", "Printer", "Disk", "Display",
// "Network", "Modem", "Application", "CfgFile", "Others", in this order.
extern const SysInfoCategory kSysInfoCategories[kSysInfoCategoryCount];

// Appends item at the end of the chain that starts at *head (walking it from the head).
void AppendSysInfoItem(SysInfoItem** head, SysInfoItem* item);
