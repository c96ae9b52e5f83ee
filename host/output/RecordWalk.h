// Depth-first walk of a record tree without recursion, so that no depth exhausts the stack.
#pragma once

#include <vector>

#include "veldrask/SysInfoData.h"

// Calls enter(record, depth) for every record, parents before children and children in order,
// and leave(record, depth) once a record's children are done. Null children are skipped.
template <class Enter, class Leave>
void WalkRecords(const CSysInfoData* root, Enter enter, Leave leave) {
  if (root == nullptr) return;
  struct Frame {
    const CSysInfoData* record;
    POSITION next;
  };
  std::vector<Frame> pending;
  enter(root, 0);
  pending.push_back({root, root->children.GetHeadPosition()});
  while (!pending.empty()) {
    Frame& top = pending.back();
    if (top.next == nullptr) {
      const CSysInfoData* done = top.record;
      pending.pop_back();
      leave(done, pending.size());
      continue;
    }
    const CSysInfoData* child = static_cast<const CSysInfoData*>(top.record->children.GetNext(top.next));
    if (child == nullptr) continue;
    enter(child, pending.size());
    pending.push_back({child, child->children.GetHeadPosition()});
  }
}
