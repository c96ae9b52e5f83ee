// Exceptions of the class library's files and archives.
//
// They are thrown by value and caught by reference (catch (const CFileException& e)); nothing is
// allocated for them and nothing needs to be deleted. An exception must never leave the module
// that threw it: with a mingw-w64 build (dw2 unwinding, static libgcc) every module has its own
// unwinder, and an exception that unwinds through another module's frames ends the process. An
// object's virtual Serialize runs the code of the module that created the object, so a file that
// an object of another module writes to or reads from must not throw; otherwise the object must
// come from the file's own module.
#pragma once

class CException {
public:
  virtual ~CException() {}
};

// A file operation failed. m_cause says what, m_lOsError holds the system's error number (errno
// or a Win32 code, 0 when there is none).
class CFileException : public CException {
public:
  enum Cause { none, genericException, fileNotOpen, accessDenied, diskFull, endOfFile };

  explicit CFileException(int cause = genericException, long osError = 0) : m_cause(cause), m_lOsError(osError) {}

  int m_cause;
  long m_lOsError;
};

// An archive was used against its mode or read data that does not form a valid value.
class CArchiveException : public CException {
public:
  enum Cause { none, genericException, readOnly, writeOnly, endOfFile, badIndex };

  explicit CArchiveException(int cause = genericException) : m_cause(cause) {}

  int m_cause;
};
