// A file held in memory: writes grow it, reads and GetData give its bytes back.
#pragma once

#include "classlib/File.h"

class CMemFile : public CFile {
public:
  // growBytes: how much the storage grows by at least, each time it must grow.
  explicit CMemFile(unsigned int growBytes = 1024);
  ~CMemFile() override;

  // Reads from the current position, as many bytes as the file holds there.
  unsigned int Read(void* buffer, unsigned int count) override;
  // Writes at the current position and grows the file as needed. Throws
  // CFileException(diskFull) when memory runs out; then nothing is written.
  void Write(const void* buffer, unsigned int count) override;
  void Flush() override {}
  // Frees the bytes; the file is empty afterwards.
  void Close() override;
  unsigned int GetLength() const override { return m_nFileSize; }

  unsigned int GetPosition() const { return m_nPosition; }
  // Moves the position; beyond the end it stops at the end.
  void Seek(unsigned int position) { m_nPosition = position < m_nFileSize ? position : m_nFileSize; }
  void SeekToBegin() { m_nPosition = 0; }
  // The file's GetLength() bytes; null while it is empty.
  const unsigned char* GetData() const { return m_nFileSize ? m_lpBuffer : nullptr; }

private:
  unsigned int m_nGrowBytes;
  unsigned int m_nPosition;
  unsigned int m_nBufferSize;
  unsigned int m_nFileSize;
  unsigned char* m_lpBuffer;
};
