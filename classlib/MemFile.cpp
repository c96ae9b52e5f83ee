/*
 * Keeps a file's contents in one heap block that grows as it is written, with one position shared
 * by Read and Write. Both keep m_nPosition <= m_nFileSize <= m_nBufferSize, which the subtraction
 * in Read relies on.
 */
#include "classlib/MemFile.h"

#include <stdlib.h>
#include <string.h>

#include "classlib/Exception.h"

CMemFile::CMemFile(unsigned int growBytes)
    : m_nGrowBytes(growBytes ? growBytes : 1024), m_nPosition(0), m_nBufferSize(0), m_nFileSize(0),
      m_lpBuffer(nullptr) {}

CMemFile::~CMemFile() { free(m_lpBuffer); }

unsigned int CMemFile::Read(void* buffer, unsigned int count) {
  unsigned int available = m_nFileSize - m_nPosition;
  if (count > available) count = available;
  if (count == 0) return 0;
  memcpy(buffer, m_lpBuffer + m_nPosition, count);
  m_nPosition += count;
  return count;
}

void CMemFile::Write(const void* buffer, unsigned int count) {
  if (count == 0) return;
  // Keeps end from wrapping past 32 bits.
  if (count > 0xFFFFFFFFu - m_nPosition) throw CFileException(CFileException::diskFull);
  unsigned int end = m_nPosition + count;
  if (end > m_nBufferSize) {
    // Grow by at least m_nGrowBytes and at least half again, so that many small writes stay cheap.
    unsigned int grow = m_nBufferSize / 2 > m_nGrowBytes ? m_nBufferSize / 2 : m_nGrowBytes;
    // With 1024 growth bytes, a first write of 100 allocates 1124. Near the 32-bit limit only the
    // needed size is requested.
    unsigned int size = end > 0xFFFFFFFFu - grow ? end : end + grow;
    unsigned char* grown = static_cast<unsigned char*>(realloc(m_lpBuffer, size));
    // A failed realloc leaves the old block valid, so m_lpBuffer and the contents survive the
    // exception.
    if (grown == nullptr) throw CFileException(CFileException::diskFull);
    m_lpBuffer = grown;
    m_nBufferSize = size;
  }
  memcpy(m_lpBuffer + m_nPosition, buffer, count);
  m_nPosition = end;
  // Overwriting earlier bytes does not shorten the file.
  if (end > m_nFileSize) m_nFileSize = end;
}

void CMemFile::Close() {
  free(m_lpBuffer);
  m_lpBuffer = nullptr;
  m_nBufferSize = m_nFileSize = m_nPosition = 0;
  CFile::Close();
}
