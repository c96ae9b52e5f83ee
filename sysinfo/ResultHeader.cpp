#include "sysinfo/ResultHeader.h"

#include <stddef.h>
#include <stdlib.h>

#include "sdk/DebugStringListener.h"
#include "sdk/RecordRelease.h"
#include "veldrask/SysInfoData.h"

namespace {

// An item as the module allocates it: the 28 bytes that the requester reads, then whether the
// module owns the record (a Clone copy) or it stays the add-on's.
struct CResultLink {
  SysInfoItem item;
  bool ownsRecord;
};
static_assert(offsetof(CResultLink, item) == 0, "the item starts the link");
static_assert(sizeof(SysInfoItem) == 28, "SysInfoItem layout");
static_assert(sizeof(SysInfoResult) == 76, "SysInfoResult layout");

CResultLink* LinkOf(SysInfoItem* item) { return reinterpret_cast<CResultLink*>(item); }

// state's tail slot for a chain head of its header, or null for any other address.
SysInfoItem** TailSlot(CSysInfoState& state, SysInfoItem** head) {
  SysInfoResult* header = state.resultHeader;
  if (header == nullptr || head < header->categories || head >= header->categories + kSysInfoCategoryCount) {
    return nullptr;
  }
  return &state.resultTails[head - header->categories];
}

void ReleaseChain(SysInfoItem* item, RecordTrace trace) {
  while (item != nullptr) {
    SysInfoItem* next = item->next;
    if (LinkOf(item)->ownsRecord) {
      ReleaseRecordChildren(item->record, trace);
      delete item->record;
    }
    free(LinkOf(item));
    item = next;
  }
}

void ForgetTails(CSysInfoState& state) {
  for (SysInfoItem*& tail : state.resultTails) tail = nullptr;
}

}  // namespace

SysInfoResult* CreateResultHeader(CSysInfoState& state) {
  if (state.resultHeader != nullptr) return state.resultHeader;
  SysInfoResult* header = static_cast<SysInfoResult*>(calloc(1, sizeof(SysInfoResult)));
  if (header == nullptr) return nullptr;
  header->size = sizeof(SysInfoResult);
  header->classId = kSysInfoResultClassId;
  ForgetTails(state);
  state.resultHeader = header;
  return header;
}

int AppendResultItem(CSysInfoState& state, SysInfoItem** head, uint32_t classId, CSysInfoData* record,
                     bool ownsRecord) {
  CResultLink* link = static_cast<CResultLink*>(calloc(1, sizeof(CResultLink)));
  if (link == nullptr) {
    if (ownsRecord) delete record;
    return 0;
  }
  link->item.size = sizeof(SysInfoItem);
  link->item.classId = classId;
  link->item.record = record;
  link->ownsRecord = ownsRecord;
  SysInfoItem** tail = TailSlot(state, head);
  if (*head != nullptr && tail != nullptr && *tail != nullptr) {
    (*tail)->next = &link->item;
  } else {
    AppendSysInfoItem(head, &link->item);  // an empty chain, or one the module keeps no tail of
  }
  if (tail != nullptr) *tail = &link->item;
  return 1;
}

// The copies are this module's own records of class CSysInfoData. Whether anybody can hear their
// trace is asked once for all of them: each question is a call into the system, which costs more
// than releasing a small copy.
void ReleaseResultHeader(CSysInfoState& state) {
  if (state.resultHeader != nullptr) {
    RecordTrace trace = CanDebugStringsBeHeard() ? RecordTrace::kAlways : RecordTrace::kNever;
    for (SysInfoItem* head : state.resultHeader->categories) ReleaseChain(head, trace);
    free(state.resultHeader);
  }
  ForgetTails(state);
  state.resultHeader = nullptr;
}
