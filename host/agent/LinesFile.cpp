/*
 * Appends a block of lines as a unit: rotates first if the block would not fit, writes and flushes
 * it, and on failure sets the file back to its former end. Each call opens the file anew and keeps
 * nothing for the next.
 */
#include "host/agent/LinesFile.h"

#include "host/agent/FileRotation.h"
#include "host/output/SystemText.h"
#include "veldrask/win32/ScopedHandle.h"
#include "veldrask/win32/WinApi.h"

namespace {

std::string Reason(const std::string& path, unsigned long code) {
  return "cannot write " + path + ": " + SystemErrorText(code);
}

bool Open(const std::string& path, CScopedHandle* file, LARGE_INTEGER* size, std::string* error) {
  // Shared for deletion: a shipper that holds it open does not keep it from being rotated.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = Reason(path, GetLastError());
    return false;
  }
  *file = CScopedHandle(handle);
  if (!GetFileSizeEx(handle, size)) {
    *error = Reason(path, GetLastError());
    return false;
  }
  return true;
}

}  // namespace

bool AppendLines(const RotatedFile& file, const std::string& bytes, std::string* error) {
  CScopedHandle handle;
  LARGE_INTEGER size;
  if (!Open(file.path, &handle, &size, error)) return false;
  // An empty file is not rotated, so a block larger than rotateBytes is still written.
  if (size.QuadPart > 0 && static_cast<uint64_t>(size.QuadPart) + bytes.size() > file.rotateBytes) {
    handle.Close();
    unsigned long code = 0;
    if (!RotateFile(file.path, file.keep, &code)) {
      *error = "cannot rotate " + file.path + ": " + SystemErrorText(code);
      return false;
    }
    if (!Open(file.path, &handle, &size, error)) return false;
  }
  // Where the block starts and where a failure cuts back to; after a rotation, the size of the
  // file just opened.
  LARGE_INTEGER end = size;
  const char* p = bytes.data();
  size_t left = bytes.size();
  bool whole = SetFilePointerEx(handle.Get(), end, nullptr, FILE_BEGIN) != FALSE;
  while (whole && left > 0) {
    // WriteFile takes a 32-bit length, so 2.5 MiB go out as 1, 1 and 0.5.
    DWORD chunk = left > (1u << 20) ? (1u << 20) : static_cast<DWORD>(left);
    DWORD written = 0;
    // Writing 0 bytes counts as failure, or the loop might not end.
    whole = WriteFile(handle.Get(), p, chunk, &written, nullptr) && written > 0;
    p += written;
    left -= written;
  }
  whole = whole && FlushFileBuffers(handle.Get());
  if (!whole) {
    // Read before the cut, whose calls may change the last error.
    unsigned long code = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
    // Cut back: a shipper must never read part of a collection.
    SetFilePointerEx(handle.Get(), end, nullptr, FILE_BEGIN);
    SetEndOfFile(handle.Get());
    *error = Reason(file.path, code);
    return false;
  }
  return true;
}
