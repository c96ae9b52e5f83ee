/*
 * Holds a byte string as one pointer to characters, with a header just before them in the same
 * block for length and capacity. A null pointer stands for the empty string. Assignment and
 * appending go through Reserve, which keeps a block that is large enough and otherwise moves to a
 * new one. Formatting fills a separate string between GetBuffer and ReleaseBuffer, then moves it
 * in.
 */
#include "classlib/String.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>

namespace {

int BoundedLength(const char* pch, int nMax) {
  // A NUL inside the range ends the text early: for the bytes a, b, NUL, c and nMax 4 the result
  // is 2.
  const void* nul = memchr(pch, 0, static_cast<size_t>(nMax));
  return nul ? static_cast<int>(static_cast<const char*>(nul) - pch) : nMax;
}

}  // namespace

CString::CString(const char* psz) : m_pchData(nullptr) {
  if (psz != nullptr) AssignCopy(psz, static_cast<int>(strlen(psz)));
}

CString::CString(const char* pch, int nLength) : m_pchData(nullptr) {
  if (pch != nullptr && nLength > 0) AssignCopy(pch, BoundedLength(pch, nLength));
}

CString::CString(const CString& other) : m_pchData(nullptr) {
  AssignCopy(other, other.GetLength());
}

// Builds the string in caller storage, which must be aligned for the header, have room for it, the
// text and a terminator, and outlive the string's use of it.
CString::CString(const char* pch, int nLength, void* storage) : m_pchData(nullptr) {
  if (pch == nullptr || nLength <= 0) return;
  int n = BoundedLength(pch, nLength);
  StringHeader* h = static_cast<StringHeader*>(storage);
  static_assert(sizeof(StringHeader) == sizeof(int) * 2, "StorageSize counts the header as two ints");
  h->nDataLength = n;
  h->nAllocLength = -1;  // not owned
  m_pchData = reinterpret_cast<char*>(h + 1);
  memcpy(m_pchData, pch, n);
  m_pchData[n] = '\0';
}

CString::~CString() { Release(); }

void CString::Release() {
  if (m_pchData && Header()->nAllocLength >= 0) free(Header());
  m_pchData = nullptr;
}

void CString::Empty() { Release(); }

// Makes room for nLength bytes and a terminator; keep: preserve the current contents.
void CString::Reserve(int nLength, bool keep) {
  // Caller storage has capacity -1 and fails this test for lengths from zero up, so the first
  // assignment or append moves to the heap.
  if (m_pchData && Header()->nAllocLength >= nLength) return;
  int nAlloc = nLength;
  // Growing a kept text to 20 bytes reserves 30, so short appends that follow need no new block.
  if (keep && m_pchData) nAlloc += nAlloc / 2;  // grow geometrically when appending
  StringHeader* h = static_cast<StringHeader*>(malloc(sizeof(StringHeader) + nAlloc + 1));
  // Throwing here leaves the string unchanged, because the old block is released only after the
  // new one is filled.
  if (h == nullptr) throw std::bad_alloc();
  h->nAllocLength = nAlloc;
  h->nDataLength = 0;
  char* pNew = reinterpret_cast<char*>(h + 1);
  pNew[0] = '\0';
  if (m_pchData) {
    if (keep) {
      h->nDataLength = Header()->nDataLength;
      memcpy(pNew, m_pchData, h->nDataLength + 1);
    }
    Release();
  }
  m_pchData = pNew;
}

void CString::AssignCopy(const char* pch, int nLength) {
  if (nLength <= 0) {
    Empty();
    return;
  }
  // Reserve could free the source before it is read, or memcpy could meet overlapping ranges; the
  // temporary secures the bytes first.
  if (m_pchData && pch >= m_pchData && pch <= m_pchData + Header()->nAllocLength) {
    CString copy(pch, nLength);  // source lies inside our own buffer
    *this = static_cast<CString&&>(copy);
    return;
  }
  Reserve(nLength, false);
  memcpy(m_pchData, pch, nLength);
  m_pchData[nLength] = '\0';
  Header()->nDataLength = nLength;
}

CString& CString::operator=(const char* psz) {
  AssignCopy(psz, psz ? static_cast<int>(strlen(psz)) : 0);
  return *this;
}

CString& CString::operator=(const CString& other) {
  if (this != &other) AssignCopy(other, other.GetLength());
  return *this;
}

// Only the pointer changes hands. A block in caller storage is taken over as it is, so the
// receiver then depends on that storage's lifetime.
CString& CString::operator=(CString&& other) noexcept {
  if (this != &other) {
    Release();
    m_pchData = other.m_pchData;
    other.m_pchData = nullptr;
  }
  return *this;
}

CString& CString::operator+=(const char* psz) {
  if (psz == nullptr || *psz == '\0') return *this;
  int nAdd = static_cast<int>(strlen(psz));
  if (m_pchData && psz >= m_pchData && psz <= m_pchData + Header()->nAllocLength) {
    CString copy(psz);
    return *this += (const char*)copy;
  }
  int nOld = GetLength();
  Reserve(nOld + nAdd, true);
  memcpy(m_pchData + nOld, psz, nAdd + 1);
  Header()->nDataLength = nOld + nAdd;
  return *this;
}

CString& CString::operator+=(char ch) {
  char buf[2] = {ch, '\0'};
  return *this += buf;
}

int CString::Compare(const char* psz) const { return strcmp(*this, psz ? psz : ""); }

CString CString::Left(int nCount) const {
  if (nCount < 0) nCount = 0;
  if (nCount >= GetLength()) return *this;
  return CString(m_pchData, nCount);
}

CString CString::Mid(int nFirst) const {
  if (nFirst < 0) nFirst = 0;
  if (nFirst >= GetLength()) return CString();
  return CString(m_pchData + nFirst);
}

int CString::Find(char ch) const {
  if (!m_pchData) return -1;
  // strchr counts the terminator, so searching a non-empty string for NUL gives its length.
  const char* p = strchr(m_pchData, ch);
  return p ? static_cast<int>(p - m_pchData) : -1;
}

void CString::Format(const char* pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  FormatV(pszFormat, args);
  va_end(args);
}

void CString::FormatV(const char* pszFormat, va_list args) {
  va_list probe;
  // vsnprintf uses up its va_list, so measuring runs on a copy and args stays fresh for the second
  // pass.
  va_copy(probe, args);
  int n = vsnprintf(nullptr, 0, pszFormat, probe);
  va_end(probe);
  if (n <= 0) {
    Empty();
    return;
  }
  // A separate result keeps this string's text intact while formatting, since an argument may
  // point into it.
  CString result;
  char* buf = result.GetBuffer(n);
  vsnprintf(buf, static_cast<size_t>(n) + 1, pszFormat, args);
  result.ReleaseBuffer(n);
  *this = static_cast<CString&&>(result);
}

// The pointer is good for nMinLength characters and a terminator until the string next changes its
// block; ReleaseBuffer must then record the length written.
char* CString::GetBuffer(int nMinLength) {
  if (nMinLength < GetLength()) nMinLength = GetLength();
  if (nMinLength < 1) nMinLength = 1;
  Reserve(nMinLength, true);
  return m_pchData;
}

void CString::ReleaseBuffer(int nNewLength) {
  if (!m_pchData) return;
  // A negative length asks for the text to be measured up to its first NUL, within the capacity.
  if (nNewLength < 0) nNewLength = BoundedLength(m_pchData, Header()->nAllocLength);
  if (nNewLength > Header()->nAllocLength) nNewLength = Header()->nAllocLength;
  m_pchData[nNewLength] = '\0';
  Header()->nDataLength = nNewLength;
  if (nNewLength == 0) Empty();
}

bool operator==(const CString& a, const CString& b) {
  return a.GetLength() == b.GetLength() && strcmp(a, b) == 0;
}
bool operator==(const CString& a, const char* b) { return a.Compare(b) == 0; }
bool operator==(const char* a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, const char* b) { return !(a == b); }
bool operator!=(const char* a, const CString& b) { return !(a == b); }
bool operator<(const CString& a, const CString& b) { return strcmp(a, b) < 0; }

CString operator+(const CString& a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const CString& a, const char* b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const char* a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
