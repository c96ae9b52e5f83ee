// Maps class ids to the target names of the children that serve them, in the order added.
#pragma once

#include <stdint.h>

#include "classlib/ObList.h"
#include "classlib/String.h"

class CClassIdEntry : public CObject {
public:
  CClassIdEntry(uint32_t classId, const char* targetName) : m_classId(classId), m_targetName(targetName) {}

  uint32_t m_classId;
  CString m_targetName;
};

class CClassIdDirectory {
public:
  CClassIdDirectory() = default;
  ~CClassIdDirectory() { RemoveAll(); }
  CClassIdDirectory(const CClassIdDirectory&) = delete;
  CClassIdDirectory& operator=(const CClassIdDirectory&) = delete;

  // Appends an entry; duplicates are kept.
  void Add(uint32_t classId, const char* targetName);
  // Target name of the first entry with classId, or the empty string.
  CString FindTargetName(uint32_t classId) const;
  // Deletes every entry, from the front.
  void RemoveAll();
  int GetCount() const { return m_entries.GetCount(); }

private:
  CObList m_entries;
};
