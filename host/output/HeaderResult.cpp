/*
 * Turns live records into archived categories in one of two ways. A header is walked category by
 * category, and each chain is gathered into a list of record pointers that goes to ArchiveRecords.
 * A child's answer is first tested for being such a header and otherwise becomes one category with
 * at most one record. The first failure ends the work and is returned as false.
 */
#include "host/output/HeaderResult.h"

#include "host/output/ArchivedRecords.h"
#include "host/output/Categories.h"
#include "host/output/ResultText.h"
#include "veldrask/SysInfoResult.h"

bool ArchiveCategory(const SysInfoResult* header, int index, CollectedCategory* category, std::string* error) {
  category->name = kSysInfoCategories[index].name;
  category->classId = kSysInfoCategories[index].classId;
  category->linked = true;
  std::vector<const CSysInfoData*> records;
  // A null header gives an empty category, not a failure. Items without a record are not counted:
  // three items, one of them without, give recordCount 2.
  if (header != nullptr) {
    for (const SysInfoItem* item = header->categories[index]; item != nullptr; item = item->next) {
      if (item->record != nullptr) records.push_back(item->record);
    }
  }
  category->recordCount = static_cast<uint32_t>(records.size());
  return ArchiveRecords(records, &category->records, error);
}

bool ArchiveHeader(const SysInfoResult* header, uint32_t mask, std::vector<CollectedCategory>* categories,
                   std::string* error) {
  for (int i = 0; i < kSysInfoCategoryCount; ++i) {
    if (!IsCategorySelected(mask, i)) continue;
    categories->emplace_back();
    // Filled in place, so after a failure the unfinished category is still the last element of
    // categories.
    if (!ArchiveCategory(header, i, &categories->back(), error)) return false;
  }
  return true;
}

bool ArchiveChildAnswer(const void* address, uint32_t classId, std::vector<CollectedCategory>* categories,
                        std::string* error) {
  const uint32_t* words = static_cast<const uint32_t*>(address);
  // Both words are read before the kind is known, so a non-null address needs at least 8 readable
  // bytes.
  if (words != nullptr && words[0] == sizeof(SysInfoResult) && words[1] == kSysInfoResultClassId) {
    return ArchiveHeader(static_cast<const SysInfoResult*>(address), AllCategoriesMask(), categories, error);
  }
  CollectedCategory category;
  category.name = "class " + Hex32Text(classId);
  category.classId = classId;
  category.linked = false;
  if (address != nullptr) {
    category.recordCount = 1;
    if (!ArchiveRecords({static_cast<const CSysInfoData*>(address)}, &category.records, error)) return false;
  }
  categories->push_back(std::move(category));
  return true;
}
