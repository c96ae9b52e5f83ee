// Move-only owner of a kernel object handle; closes it on destruction.
#pragma once

#include "veldrask/win32/WinApi.h"

class CScopedHandle {
public:
  CScopedHandle() = default;
  explicit CScopedHandle(HANDLE handle) : m_handle(handle) {}
  ~CScopedHandle() { Close(); }
  CScopedHandle(CScopedHandle&& other) noexcept : m_handle(other.Detach()) {}
  CScopedHandle& operator=(CScopedHandle&& other) noexcept {
    if (this != &other) {
      Close();
      m_handle = other.Detach();
    }
    return *this;
  }
  CScopedHandle(const CScopedHandle&) = delete;
  CScopedHandle& operator=(const CScopedHandle&) = delete;

  HANDLE Get() const { return m_handle; }
  bool IsValid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
  // Gives up ownership without closing.
  HANDLE Detach() {
    HANDLE h = m_handle;
    m_handle = nullptr;
    return h;
  }
  void Close() {
    if (IsValid()) CloseHandle(m_handle);
    m_handle = nullptr;
  }

private:
  HANDLE m_handle = nullptr;
};
