// Byte files of the class library. CFile is a disk file over the C runtime's streams; derived
// files (CMemFile, or a caller's own) override the virtual operations. Errors are thrown as
// CFileException (see classlib/Exception.h for why they must not cross module boundaries).
#pragma once

#include <stdio.h>

#include "classlib/Object.h"

class CFile : public CObject {
public:
  enum OpenFlags {
    modeRead = 0x0000,       // existing file, reading
    modeWrite = 0x0001,      // writing (with modeCreate: created or emptied)
    modeReadWrite = 0x0002,  // reading and writing
    modeCreate = 0x1000,
  };

  CFile() : m_pStream(nullptr), m_bWritable(false) {}
  // Closes the file; errors are ignored.
  ~CFile() override;

  // Opens path with OpenFlags; false, and the file stays closed, when that fails.
  bool Open(const char* path, unsigned int flags);
  bool IsOpen() const { return m_pStream != nullptr; }

  // Reads up to count bytes from the current position; returns how many, 0 at the end.
  // Throws CFileException on a read error or when the file is not open.
  virtual unsigned int Read(void* buffer, unsigned int count);
  // Writes all count bytes at the current position or throws CFileException (accessDenied for a
  // file opened for reading only).
  virtual void Write(const void* buffer, unsigned int count);
  // Hands buffered bytes to the system; throws CFileException on failure.
  virtual void Flush();
  // Closes the file (nothing when it is not open); throws CFileException when the last bytes
  // could not be written. The file is closed either way.
  virtual void Close();
  // Length of the file in bytes; throws CFileException when it is not open.
  virtual unsigned int GetLength() const;

private:
  FILE* m_pStream;
  bool m_bWritable;
};
