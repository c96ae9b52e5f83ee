/*
 * Turns a result header's item chains, or a lone record tree wrapped as one group, into groups of
 * borrowed record pointers, so the source must outlive the view.
 */
#include "host/output/ResultView.h"

#include <stdio.h>

#include "host/output/Categories.h"
#include "veldrask/SysInfoResult.h"

ResultView ViewOfHeader(const SysInfoResult* header, uint32_t mask) {
  ResultView view;
  for (int i = 0; i < kSysInfoCategoryCount; ++i) {
    if (!IsCategorySelected(mask, i)) continue;
    RecordGroup group;
    group.name = kSysInfoCategories[i].name;
    group.classId = kSysInfoCategories[i].classId;
    // Without a header each selected category still gets its group, with no records in it.
    if (header != nullptr) {
      for (const SysInfoItem* item = header->categories[i]; item != nullptr; item = item->next) {
        if (item->record != nullptr) group.records.push_back(item->record);
      }
    }
    view.push_back(group);
  }
  return view;
}

ResultView ViewOfChildAnswer(const void* address, uint32_t classId) {
  const uint32_t* words = static_cast<const uint32_t*>(address);
  // Two words are read before the type is known, so an address that is not null needs at least
  // eight readable bytes.
  if (words != nullptr && words[0] == sizeof(SysInfoResult) && words[1] == kSysInfoResultClassId) {
    return ViewOfHeader(static_cast<const SysInfoResult*>(address), AllCategoriesMask());
  }
  RecordGroup group;
  char name[32];
  snprintf(name, sizeof(name), "class 0x%08X", static_cast<unsigned>(classId));
  group.name = name;
  group.classId = classId;
  group.linked = false;
  // A null address still yields the group, empty.
  if (address != nullptr) group.records.push_back(static_cast<const CSysInfoData*>(address));
  return ResultView{group};
}

long CountRecords(const ResultView& view) {
  long n = 0;
  for (const RecordGroup& group : view) n += static_cast<long>(group.records.size());
  return n;
}
