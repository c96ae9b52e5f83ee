/*
 * Commits two pages, bars access to the second and builds the packet flush against that border.
 */
#include "support/GuardedPacket.h"

#include <new>
#include <stdexcept>

#include "veldrask/win32/WinApi.h"

namespace {
const size_t kPage = 4096;
}

CGuardedPacket::CGuardedPacket() {
  m_pages = VirtualAlloc(nullptr, 2 * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (m_pages == nullptr) throw std::runtime_error("VirtualAlloc failed");
  DWORD old = 0;
  VirtualProtect(static_cast<char*>(m_pages) + kPage, kPage, PAGE_NOACCESS, &old);
  // With a 1060-byte packet this is offset 3036, so its last byte is byte 4095.
  void* place = static_cast<char*>(m_pages) + kPage - sizeof(CCommandPacket);
  m_packet = new (place) CCommandPacket;
}

CGuardedPacket::~CGuardedPacket() {
  // Placement new requires an explicit destructor call, made while the pages still exist.
  m_packet->~CCommandPacket();
  VirtualFree(m_pages, 0, MEM_RELEASE);
}
