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
  // Releases the subtree (without recursion, whatever its depth), then the texts. Writes the
  // trace "<name>  <value>>" ... "<<name>\n" to the debug-string output for every child.
  ~CSysInfoData() override;
  // Storing archive: name, value, attributes, child count, then each child. Loading: nothing.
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
