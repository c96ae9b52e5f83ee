// Where a result goes: standard output, or the file named on the command line. A regular file is
// written to a temporary file in its own folder (TemporaryFile.h; the path made absolute when it
// is opened, so that a change of the current folder does not move it) and put in its place only when
// the result is complete, so a failed, interrupted or killed run leaves it as it was, and a file
// it replaces keeps its attributes (a read-only one is refused); a device or a pipe named as a
// file (/dev/null) is written directly. Every write is checked: the first failure is kept, later
// writes are dropped, and Commit reports it.
//
// The forms write their pieces straight into the sink's buffer, a few bytes at a time: the
// small writes below are inline and copy into the buffer, which goes out in large blocks.
#pragma once

#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>

#include "veldrask/win32/ScopedHandle.h"

class COutputSink {
public:
  // Standard output.
  COutputSink();
  // Into *memory, which Commit leaves holding what was written.
  explicit COutputSink(std::string* memory);
  // A temporary file that was not committed is removed.
  ~COutputSink();
  COutputSink(const COutputSink&) = delete;
  COutputSink& operator=(const COutputSink&) = delete;

  // Prepares path for writing ("" or "-": standard output): its folder must exist and be
  // writable now, not after a long collection; temporary files that earlier runs left beside a
  // file are removed. False with "cannot write PATH: reason".
  bool Open(const std::string& path, std::string* error);
  void Write(const char* data, size_t size) {
    if (size <= static_cast<size_t>(m_end - m_next)) {
      memcpy(m_next, data, size);
      m_next += size;
    } else {
      WriteLarge(data, size);
    }
  }
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  // A NUL-terminated text (for a constant, the compiler knows its length).
  void Write(const char* text) { Write(text, strlen(text)); }
  void Put(char c) {
    if (m_next == m_end) Drain();
    *m_next++ = c;
  }
  // The number in decimal digits.
  void WriteDecimal(uint64_t value);
  // Room for size bytes (at most kRoom) to be written at the place returned; Advance then keeps
  // the ones written.
  static const size_t kRoom = 64;
  char* Room(size_t size) {
    if (static_cast<size_t>(m_end - m_next) < size) Drain();
    return m_next;
  }
  void Advance(size_t size) { m_next += size; }
  // Hands on what is buffered and puts a temporary file into place. False with the reason of
  // the first write that failed ("cannot write PATH: reason").
  bool Commit(std::string* error);
  // Drops what was written: the temporary file is removed and the named file left alone.
  void Abandon();
  // What is being written cannot be whole (reason, for Commit): later writes are dropped.
  void Fail(const std::string& reason);

  // True when the result goes to a console (text only: it is shown as characters).
  bool ToConsole() const;
  // The place as the user named it; "standard output" for standard output.
  const std::string& Place() const { return m_place; }

private:
  // Hands on the buffer's bytes (or drops them after a failure) and makes room.
  void Drain();
  void WriteLarge(const char* data, size_t size);
  // Writes size bytes of the buffer; false with the failure recorded.
  bool Hand(const char* data, size_t size);
  void Failed(unsigned long code);

  std::string* m_memory = nullptr;  // set: written into memory, not to a place
  CScopedHandle m_file;      // the file or device; invalid: standard output
  std::string m_temporary;   // the temporary file that Commit renames, or ""
  std::string m_target;      // the named file
  unsigned long m_targetAttributes = 0xFFFFFFFFu;  // its attributes when it exists, else INVALID_FILE_ATTRIBUTES
  std::string m_place = "standard output";
  std::unique_ptr<char[]> m_buffer;
  char* m_next;  // where the next byte goes
  char* m_end;   // the buffer's end
  unsigned long m_errorCode = 0;
  std::string m_reason;  // a failure that is not the system's
  bool m_failed = false;
  bool m_committed = false;
};
