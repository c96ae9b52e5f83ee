// Where a result goes: standard output, or the file named on the command line. A regular file is
// written to a temporary file in its own folder (TemporaryFile.h) and put in its place only when
// the result is complete, so a failed, interrupted or killed run leaves it as it was, and a file
// it replaces keeps its attributes (a read-only one is refused); a device or a pipe named as a
// file (/dev/null) is written directly. Every write is checked: the first failure is kept, later
// writes are dropped, and Commit reports it.
#pragma once

#include <string>

#include "veldrask/win32/ScopedHandle.h"

class COutputSink {
public:
  // Standard output.
  COutputSink() = default;
  // Into *memory, which Commit leaves holding what was written.
  explicit COutputSink(std::string* memory) : m_memory(memory) {}
  // A temporary file that was not committed is removed.
  ~COutputSink();
  COutputSink(const COutputSink&) = delete;
  COutputSink& operator=(const COutputSink&) = delete;

  // Prepares path for writing ("" or "-": standard output): its folder must exist and be
  // writable now, not after a long collection; temporary files that earlier runs left beside a
  // file are removed. False with "cannot write PATH: reason".
  bool Open(const std::string& path, std::string* error);
  void Write(const char* data, size_t size);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  // Hands on what is buffered and puts a temporary file into place. False with the reason of
  // the first write that failed ("cannot write PATH: reason").
  bool Commit(std::string* error);
  // Drops what was written: the temporary file is removed and the named file left alone.
  void Abandon();

  // True when the result goes to a console (text only: it is shown as characters).
  bool ToConsole() const;
  // The place as the user named it; "standard output" for standard output.
  const std::string& Place() const { return m_place; }

private:
  void FlushBuffer();
  void Failed(unsigned long code);

  std::string* m_memory = nullptr;  // set: written into memory, not to a place
  CScopedHandle m_file;      // the file or device; invalid: standard output
  std::string m_temporary;   // the temporary file that Commit renames, or ""
  std::string m_target;      // the named file
  unsigned long m_targetAttributes = 0xFFFFFFFFu;  // its attributes when it exists, else INVALID_FILE_ATTRIBUTES
  std::string m_place = "standard output";
  std::string m_buffer;
  unsigned long m_errorCode = 0;
  bool m_failed = false;
  bool m_committed = false;
};
