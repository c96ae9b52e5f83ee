// 8-bit multibyte string of the class library. Its only member is a pointer to the characters
// (null while the string is empty), so the layout is one pointer in every module and an empty
// string refers to no shared object.
#pragma once

#include <stdarg.h>

class CString {
public:
  CString() : m_pchData(nullptr) {}
  CString(const char* psz);
  // Copies at most nLength bytes of pch (fewer when a NUL comes first).
  CString(const char* pch, int nLength);
  CString(const CString& other);
  CString(CString&& other) noexcept : m_pchData(other.m_pchData) { other.m_pchData = nullptr; }
  // Lays a copy of at most nLength bytes of pch (fewer when a NUL comes first) out in storage,
  // StorageSize(nLength) bytes aligned for an int, without taking the storage: the string never
  // frees it, and the first change moves the text to the heap. For strings that live only during
  // one call, so that building them takes nothing from the heap.
  CString(const char* pch, int nLength, void* storage);
  ~CString();

  // Bytes of storage that a string of nLength bytes takes in the constructor above.
  static constexpr int StorageSize(int nLength) {
    return (static_cast<int>(sizeof(int) * 2) + nLength + 1 + 3) & ~3;
  }

  CString& operator=(const char* psz);
  CString& operator=(const CString& other);
  CString& operator=(CString&& other) noexcept;
  CString& operator+=(const char* psz);
  CString& operator+=(const CString& other) { return *this += (const char*)other; }
  CString& operator+=(char ch);

  int GetLength() const { return m_pchData ? Header()->nDataLength : 0; }
  bool IsEmpty() const { return GetLength() == 0; }
  void Empty();
  // The byte at nIndex; NUL for any index outside the string, so also for every index of an
  // empty string (which holds no characters at all).
  char GetAt(int nIndex) const { return nIndex >= 0 && nIndex < GetLength() ? m_pchData[nIndex] : '\0'; }
  operator const char*() const { return m_pchData ? m_pchData : ""; }

  // Byte-wise comparison: <0, 0 or >0.
  int Compare(const char* psz) const;

  // First nCount bytes, or the whole string when it is shorter.
  CString Left(int nCount) const;
  // Bytes from nFirst to the end.
  CString Mid(int nFirst) const;
  // Position of the first ch, or -1.
  int Find(char ch) const;

  // Replaces the contents with printf-style formatted text.
  void Format(const char* pszFormat, ...);
  void FormatV(const char* pszFormat, va_list args);

  // A writable buffer of at least nMinLength bytes plus a terminator; ReleaseBuffer sets the
  // length (-1: up to the first NUL).
  char* GetBuffer(int nMinLength);
  void ReleaseBuffer(int nNewLength = -1);

private:
  struct StringHeader {
    int nDataLength;
    int nAllocLength;
  };
  StringHeader* Header() const { return reinterpret_cast<StringHeader*>(m_pchData) - 1; }
  // Frees the characters unless they lie in storage that the string does not own (nAllocLength -1).
  void Release();
  void AssignCopy(const char* pch, int nLength);
  void Reserve(int nLength, bool keep);

  char* m_pchData;
};

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, const char* b);
bool operator==(const char* a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, const char* b);
bool operator!=(const char* a, const CString& b);
bool operator<(const CString& a, const CString& b);
CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, const char* b);
CString operator+(const char* a, const CString& b);
