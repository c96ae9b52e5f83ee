/*
 * Wraps a C stdio stream, opened in binary mode so that bytes pass unchanged. A null m_pStream
 * means closed: Close then does nothing, while reading, writing, flushing and asking for the
 * length throw. Open reports failure by returning false, the other methods by throwing
 * CFileException.
 */
#include "classlib/File.h"

#include <errno.h>

#include "classlib/Exception.h"

CFile::~CFile() {
  if (m_pStream) fclose(m_pStream);
}

bool CFile::Open(const char* path, unsigned int flags) {
  if (m_pStream || path == nullptr) return false;
  const bool create = (flags & modeCreate) != 0;
  const char* mode = "rb";
  // Without modeCreate, "r+b" needs an existing file and keeps its contents; with it, the file is
  // created or truncated. modeReadWrite wins if both access flags are set.
  if (flags & modeReadWrite) mode = create ? "w+b" : "r+b";
  else if (flags & modeWrite) mode = create ? "wb" : "r+b";
  m_pStream = fopen(path, mode);
  m_bWritable = (flags & (modeWrite | modeReadWrite)) != 0;
  return m_pStream != nullptr;
}

unsigned int CFile::Read(void* buffer, unsigned int count) {
  if (m_pStream == nullptr) throw CFileException(CFileException::fileNotOpen);
  size_t n = fread(buffer, 1, count, m_pStream);
  // A short count at the end of the file is a normal result, not an error.
  if (n < count && ferror(m_pStream)) throw CFileException(CFileException::genericException, errno);
  return static_cast<unsigned int>(n);
}

void CFile::Write(const void* buffer, unsigned int count) {
  if (m_pStream == nullptr) throw CFileException(CFileException::fileNotOpen);
  if (!m_bWritable) throw CFileException(CFileException::accessDenied);
  if (count == 0) return;
  if (fwrite(buffer, 1, count, m_pStream) != count) throw CFileException(CFileException::diskFull, errno);
}

void CFile::Flush() {
  if (m_pStream == nullptr) throw CFileException(CFileException::fileNotOpen);
  if (fflush(m_pStream) != 0) throw CFileException(CFileException::diskFull, errno);
}

void CFile::Close() {
  if (m_pStream == nullptr) return;
  FILE* stream = m_pStream;
  // Cleared first because the stream is gone even when fclose fails, and the destructor must not
  // close it twice.
  m_pStream = nullptr;
  if (fclose(stream) != 0) throw CFileException(CFileException::diskFull, errno);
}

unsigned int CFile::GetLength() const {
  if (m_pStream == nullptr) throw CFileException(CFileException::fileNotOpen);
  long position = ftell(m_pStream);
  if (position < 0 || fseek(m_pStream, 0, SEEK_END) != 0) throw CFileException(CFileException::genericException, errno);
  long length = ftell(m_pStream);
  // Puts the position back before the length is checked, so that the caller's next read or write
  // continues where it was.
  fseek(m_pStream, position, SEEK_SET);
  if (length < 0) throw CFileException(CFileException::genericException, errno);
  return static_cast<unsigned int>(length);
}
