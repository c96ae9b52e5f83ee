/*
 * Keeps CString objects in malloc storage, where the first m_nSize slots are constructed and the
 * rest up to m_nMaxSize are raw memory. SetSize constructs elements and grows the storage, and a
 * size of zero frees it. RemoveAt closes the gap but keeps the capacity.
 */
#include "classlib/StringArray.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "classlib/Archive.h"

CStringArray::~CStringArray() { SetSize(0); }

void CStringArray::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<uint32_t>(m_nSize);
    for (int i = 0; i < m_nSize; ++i) ar << m_pData[i];
    return;
  }
  uint32_t count;
  ar >> count;
  RemoveAll();
  // Grown element by element, so that a corrupt count fails at the end of the file.
  for (uint32_t i = 0; i < count; ++i) {
    CString text;
    ar >> text;
    Add(text);
  }
}

int CStringArray::Add(const char* psz) {
  int nIndex = m_nSize;
  SetSize(m_nSize + 1);
  // Growth moves only the string pointers, not their text blocks, so psz may point into an element
  // of this array.
  m_pData[nIndex] = psz;
  return nIndex;
}

void CStringArray::SetSize(int nNewSize, int nGrowBy) {
  if (nNewSize < 0) nNewSize = 0;
  if (nGrowBy >= 0) m_nGrowBy = nGrowBy;
  if (nNewSize == 0) {
    for (int i = 0; i < m_nSize; ++i) m_pData[i].~CString();
    free(m_pData);
    m_pData = nullptr;
    m_nSize = m_nMaxSize = 0;
    return;
  }
  if (nNewSize > m_nMaxSize) {
    // Without a set step, single additions take the capacity through 4, 8 and 16.
    int nGrow = m_nGrowBy > 0 ? m_nGrowBy : (m_nSize < 4 ? 4 : m_nSize);
    int nNewMax = nNewSize < m_nMaxSize + nGrow ? m_nMaxSize + nGrow : nNewSize;
    CString* pNew = static_cast<CString*>(malloc(sizeof(CString) * nNewMax));
    if (pNew == nullptr) throw std::bad_alloc();
    // CString is a single owning pointer, so its bytes can move to the new storage as they are.
    if (m_nSize > 0) memcpy(static_cast<void*>(pNew), m_pData, sizeof(CString) * m_nSize);
    free(m_pData);
    m_pData = pNew;
    m_nMaxSize = nNewMax;
  }
  for (int i = m_nSize; i < nNewSize; ++i) new (&m_pData[i]) CString();
  for (int i = nNewSize; i < m_nSize; ++i) m_pData[i].~CString();
  m_nSize = nNewSize;
}

void CStringArray::RemoveAt(int nIndex, int nCount) {
  if (nIndex < 0 || nCount <= 0 || nIndex >= m_nSize) return;
  if (nIndex + nCount > m_nSize) nCount = m_nSize - nIndex;
  for (int i = nIndex; i < nIndex + nCount; ++i) m_pData[i].~CString();
  int nMove = m_nSize - (nIndex + nCount);
  // The tail's bytes cover the destroyed slots; the slots vacated at the end become raw memory, so
  // no destructor may run on them.
  if (nMove > 0) memmove(static_cast<void*>(&m_pData[nIndex]), &m_pData[nIndex + nCount], sizeof(CString) * nMove);
  m_nSize -= nCount;
}
