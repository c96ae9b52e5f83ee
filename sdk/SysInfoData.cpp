#include "veldrask/SysInfoData.h"

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "classlib/Archive.h"
#include "sdk/DebugStringListener.h"
#include "sdk/RecordRelease.h"
#include "veldrask/win32/WinApi.h"

static_assert(sizeof(CSysInfoData) == 44, "CSysInfoData: vtable, name, value, attributes, children");
static_assert(offsetof(CSysInfoData, name) == 4, "name at 4");
static_assert(offsetof(CSysInfoData, value) == 8, "value at 8");
static_assert(offsetof(CSysInfoData, attributes) == 12, "attributes at 12");
static_assert(offsetof(CSysInfoData, children) == 16, "children at 16");
// The destructor keeps a parent's address in a child's attributes word while it tears it down.
static_assert(sizeof(uintptr_t) == sizeof(uint32_t), "a record's address fits its attributes word");

namespace {

// Clone copies each text through a 1024-byte buffer that keeps a terminating NUL.
const int kClonedTextMax = 1023;

const CSysInfoData* ChildAt(const CObList& list, POSITION& position) {
  return static_cast<const CSysInfoData*>(list.GetNext(position));
}

// An empty-named, empty-valued record with exactly one child stands for that child in a copy.
const CSysInfoData* SkipEmptyWrappers(const CSysInfoData* source) {
  while (source->children.GetCount() == 1 && source->name.IsEmpty() && source->value.IsEmpty() &&
         source->children.GetHead() != nullptr) {
    source = static_cast<const CSysInfoData*>(source->children.GetHead());
  }
  return source;
}

CSysInfoData* CopyFields(const CSysInfoData* source) {
  CSysInfoData* copy = new CSysInfoData;
  copy->name = CString(source->name, kClonedTextMax);
  copy->value = CString(source->value, kClonedTextMax);
  copy->attributes = source->attributes;
  return copy;
}

// Writes a record's own fields (a null child as an empty record); false when the file failed,
// which ends that record's output.
bool WriteFields(const CSysInfoData* record, CArchive& ar) {
  try {
    if (record == nullptr) {
      ar.WriteString("", 0);
      ar.WriteString("", 0);
      ar << 0u << 0u;
    } else {
      ar << record->name << record->value << record->attributes << static_cast<uint32_t>(record->children.GetCount());
    }
    return true;
  } catch (const CFileException&) {
    return false;
  }
}

// The destructor's trace around the release of one child of parent: four pieces before it and
// three after it, each its own output call.
struct CDebugStringTrace {
  static void BeforeChild(const CSysInfoData* parent) {
    OutputDebugStringA(parent->name);
    OutputDebugStringA("  ");
    OutputDebugStringA(parent->value);
    OutputDebugStringA(">");
  }
  static void AfterChild(const CSysInfoData* parent) {
    OutputDebugStringA("<");
    OutputDebugStringA(parent->name);
    OutputDebugStringA("\n");
  }
};

struct CNoTrace {
  static void BeforeChild(const CSysInfoData*) {}
  static void AfterChild(const CSysInfoData*) {}
};

// Releasing a child releases its subtree first, depth first, and the trace around each child
// names its parent. Done with a loop instead of recursion, so that no depth of tree exhausts the
// stack: a record whose children are being released holds its parent's address in its
// attributes word, which nothing reads any more.
template <class Trace>
void ReleaseChildren(CSysInfoData* root) {
  CSysInfoData* node = root;
  for (;;) {
    if (!node->children.IsEmpty()) {
      CSysInfoData* child = static_cast<CSysInfoData*>(node->children.RemoveHead());
      Trace::BeforeChild(node);
      if (child == nullptr) {
        Trace::AfterChild(node);
        continue;
      }
      child->attributes = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node));
      node = child;
      continue;
    }
    if (node == root) break;
    CSysInfoData* parent = reinterpret_cast<CSysInfoData*>(static_cast<uintptr_t>(node->attributes));
    delete node;  // no children left: its own destructor releases only its texts
    Trace::AfterChild(parent);
    node = parent;
  }
}

}  // namespace

void ReleaseRecordChildren(CSysInfoData* record, RecordTrace trace) {
  if (record->children.IsEmpty()) return;  // nothing to release, nobody to ask
  bool traced = trace == RecordTrace::kAlways || (trace == RecordTrace::kWhenHeard && CanDebugStringsBeHeard());
  if (traced) {
    ReleaseChildren<CDebugStringTrace>(record);
  } else {
    ReleaseChildren<CNoTrace>(record);
  }
}

CSysInfoData::CSysInfoData() : attributes(0) {}

// The children's records are deleted only once they have no children themselves, so whether
// anybody listens is asked once for the whole tree, by the record released first.
CSysInfoData::~CSysInfoData() { ReleaseRecordChildren(this, RecordTrace::kWhenHeard); }

void CSysInfoData::Set(const char* newName, const char* newValue) {
  name = newName;
  value = newValue;
}

CSysInfoData* CSysInfoData::Clone() const {
  struct Frame {
    const CSysInfoData* source;
    POSITION next;  // the source's next child to copy
    CSysInfoData* copy;
  };
  const CSysInfoData* source = SkipEmptyWrappers(this);
  CSysInfoData* root = CopyFields(source);
  if (source->children.IsEmpty()) return root;  // a leaf needs no work list
  try {
    std::vector<Frame> pending{{source, source->children.GetHeadPosition(), root}};
    while (!pending.empty()) {
      Frame& top = pending.back();
      if (top.next == nullptr) {
        pending.pop_back();
        continue;
      }
      const CSysInfoData* child = ChildAt(top.source->children, top.next);
      if (child == nullptr) continue;
      child = SkipEmptyWrappers(child);
      CSysInfoData* copy = CopyFields(child);
      try {
        top.copy->children.AddTail(copy);
      } catch (...) {
        delete copy;
        throw;
      }
      pending.push_back({child, child->children.GetHeadPosition(), copy});
    }
  } catch (...) {
    delete root;
    throw;
  }
  return root;
}

// Each record's output is its fields and then its children's, depth first. A file error while a
// record writes its fields ends that record (its subtree is skipped) and its parent goes on with
// the next child; that is all a file error can interrupt, since a parent writes nothing after
// its children. Iterative, so that no depth of tree exhausts the stack.
void CSysInfoData::Serialize(CArchive& ar) {
  if (!ar.IsStoring()) return;
  struct Frame {
    const CSysInfoData* record;
    POSITION next;  // the record's next child to write
  };
  std::vector<Frame> pending;
  if (WriteFields(this, ar)) pending.push_back({this, children.GetHeadPosition()});
  while (!pending.empty()) {
    Frame& top = pending.back();
    if (top.next == nullptr) {
      pending.pop_back();
      continue;
    }
    const CSysInfoData* child = ChildAt(top.record->children, top.next);
    if (WriteFields(child, ar) && child != nullptr) pending.push_back({child, child->children.GetHeadPosition()});
  }
}
