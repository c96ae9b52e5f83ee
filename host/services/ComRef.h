// Owner of one reference to a COM interface; releases it on destruction.
#pragma once

template <class T>
class CComRef {
public:
  CComRef() = default;
  ~CComRef() { Reset(); }
  CComRef(const CComRef&) = delete;
  CComRef& operator=(const CComRef&) = delete;

  T* operator->() const { return m_p; }
  T* Get() const { return m_p; }
  // Address for an out-parameter; the held reference is released first.
  T** Receive() {
    Reset();
    return &m_p;
  }
  void Reset() {
    if (m_p) m_p->Release();
    m_p = nullptr;
  }

private:
  T* m_p = nullptr;
};
