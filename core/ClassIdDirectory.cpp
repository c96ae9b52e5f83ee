/*
 * Keeps a list that owns its heap-allocated entries and is searched from the front, so the
 * earliest match wins.
 */
#include "core/ClassIdDirectory.h"

void CClassIdDirectory::Add(uint32_t classId, const char* targetName) {
  m_entries.AddTail(new CClassIdEntry(classId, targetName));
}

CString CClassIdDirectory::FindTargetName(uint32_t classId) const {
  for (POSITION pos = m_entries.GetHeadPosition(); pos != nullptr;) {
    // GetNext also advances pos, so the loop header has no step.
    const CClassIdEntry* entry = static_cast<const CClassIdEntry*>(m_entries.GetNext(pos));
    if (entry->m_classId == classId) return entry->m_targetName;
  }
  return CString();
}

void CClassIdDirectory::RemoveAll() {
  while (!m_entries.IsEmpty()) delete m_entries.RemoveHead();
}
