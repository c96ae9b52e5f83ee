// The information record: one node of a tree of named values. Add-on libraries create records,
// the module links and copies them, requesters read them in place; every module that exchanges
// them is built with this one definition (same fields, base class and virtual slot order).
#pragma once

#include <stdint.h>

#include "classlib/ObList.h"
#include "classlib/Object.h"
#include "classlib/String.h"

class CArchive;

// Virtual slots: the root class's runtime-class query, the destructor, Serialize.
class CSysInfoData : public CObject {
public:
  CSysInfoData();
  // Releases the children one at a time from the head, each with its subtree, then the texts.
  // Around each child the debug-string output gets name, "  ", value, ">" before and "<", name,
  // "\n" after (this record's texts, four and three separate outputs) when anybody can receive
  // debug strings: a debugger, a kernel debugger or a debug-string reader, looked for once for the
  // whole tree; when nobody can, nothing is written. Works without recursion, whatever the depth
  // of the tree.
  ~CSysInfoData() override;
  // Storing archive: name, value (archive strings), attributes, child count (32-bit), then each
  // child the same way, depth first. A file error (CFileException) while a record writes ends that
  // record's output; its parent goes on with the next child. Loading archive: nothing.
  void Serialize(CArchive& ar) override;

  // Assigns copies of both texts.
  void Set(const char* newName, const char* newValue);
  // A copy of the tree in the caller's module, owned by the caller. An empty-named, empty-valued
  // record with exactly one child collapses to the copy of that child; texts are cut to 1023 bytes.
  CSysInfoData* Clone() const;

  CString name;
  CString value;
  uint32_t attributes;
  CObList children;  // of CSysInfoData*, owned; blocks of 10 nodes
};
