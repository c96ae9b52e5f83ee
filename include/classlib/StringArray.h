// Growable array of CString of the class library.
#pragma once

#include "classlib/Object.h"
#include "classlib/String.h"

class CStringArray : public CObject {
public:
  CStringArray() : m_pData(nullptr), m_nSize(0), m_nMaxSize(0), m_nGrowBy(0) {}
  ~CStringArray() override;
  // Storing: the element count (32-bit) and each string. Loading: replaces the contents with
  // what was stored that way.
  void Serialize(CArchive& ar) override;

  int GetSize() const { return m_nSize; }
  int GetCount() const { return m_nSize; }
  bool IsEmpty() const { return m_nSize == 0; }
  int GetUpperBound() const { return m_nSize - 1; }

  // The element at nIndex; nIndex must be within 0 .. GetSize() - 1.
  const CString& GetAt(int nIndex) const { return m_pData[nIndex]; }
  CString& ElementAt(int nIndex) { return m_pData[nIndex]; }
  void SetAt(int nIndex, const char* psz) { m_pData[nIndex] = psz; }
  const CString& operator[](int nIndex) const { return m_pData[nIndex]; }
  CString& operator[](int nIndex) { return m_pData[nIndex]; }

  // Appends a copy of the text; returns its index.
  int Add(const char* psz);
  int Add(const CString& str) { return Add((const char*)str); }
  // Grows with empty strings or shrinks to nNewSize elements.
  void SetSize(int nNewSize, int nGrowBy = -1);
  void RemoveAt(int nIndex, int nCount = 1);
  void RemoveAll() { SetSize(0); }

private:
  CString* m_pData;
  int m_nSize;
  int m_nMaxSize;
  int m_nGrowBy;
};
