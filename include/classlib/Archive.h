// A binary archive over a CFile, either storing (writing) or loading (reading). Values go through
// the archive's buffer: storing flushes it to the file when a value does not fit, loading fills
// it from the file. Integers are 32-bit little-endian. A string is its length L in bytes, then its
// L bytes without a terminator; L is one byte when below 255, else 0xFF and 2 bytes when below
// 0xFFFE, else 0xFF 0xFF 0xFF and 4 bytes.
#pragma once

#include <stdint.h>

#include "classlib/Exception.h"
#include "classlib/String.h"

class CFile;

class CArchive {
public:
  enum Mode { store = 0, load = 1 };
  enum { kDefaultBufferSize = 4096 };

  // The archive uses file, which must outlive it, and never closes it.
  CArchive(CFile* file, unsigned int mode, int bufferSize = kDefaultBufferSize);
  // Storing: flushes what is still buffered, ignoring errors (Close reports them).
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  bool IsStoring() const { return m_nMode == store; }
  bool IsLoading() const { return m_nMode == load; }
  CFile* GetFile() const { return m_pFile; }

  // Storing only (else CArchiveException(readOnly)): buffers count bytes, flushing first when they
  // do not fit; a value larger than the whole buffer goes to the file directly.
  void Write(const void* buffer, unsigned int count);
  // Loading only (else CArchiveException(writeOnly)): reads up to count bytes; fewer at the end.
  unsigned int Read(void* buffer, unsigned int count);
  // Storing: writes the buffered bytes to the file. The buffer is emptied before the file's Write,
  // so when that throws CFileException the bytes are lost and later values start afresh.
  // Loading: nothing.
  void Flush();
  // Flush, then the archive is detached from the file; later use throws CArchiveException.
  void Close();

  CArchive& operator<<(uint32_t value);
  CArchive& operator<<(int32_t value) { return *this << static_cast<uint32_t>(value); }
  CArchive& operator<<(const CString& text);
  // Writes length bytes of text in the string form.
  void WriteString(const char* text, uint32_t length);

  // These throw CArchiveException(endOfFile) when the file ends inside the value.
  CArchive& operator>>(uint32_t& value);
  CArchive& operator>>(int32_t& value);
  CArchive& operator>>(CString& text);

private:
  void CheckStoring() const;
  void CheckLoading() const;
  void ReadExactly(void* buffer, unsigned int count);
  // Loading: refills the buffer from the file; false at the end of the file.
  bool FillBuffer();

  CFile* m_pFile;
  unsigned int m_nMode;
  unsigned int m_nBufSize;
  unsigned char* m_lpBufStart;
  unsigned int m_nBufUsed;   // storing: bytes buffered; loading: bytes filled
  unsigned int m_nBufRead;   // loading: bytes of the filled part already taken
};
