/*
 * Frees a record tree with a heap-held list of records still to delete.
 */
#include "host/output/RecordRelease.h"

#include <vector>

#include "veldrask/SysInfoData.h"

void ReleaseRecordTree(CSysInfoData* root) {
  std::vector<CSysInfoData*> pending;
  if (root != nullptr) pending.push_back(root);
  while (!pending.empty()) {
    CSysInfoData* record = pending.back();
    pending.pop_back();
    for (POSITION pos = record->children.GetHeadPosition(); pos != nullptr;) {
      CSysInfoData* child = static_cast<CSysInfoData*>(record->children.GetNext(pos));
      if (child != nullptr) pending.push_back(child);
    }
    // Drops only the pointers; the children already wait in pending and are deleted in later
    // rounds.
    record->children.RemoveAll();
    delete record;
  }
}
