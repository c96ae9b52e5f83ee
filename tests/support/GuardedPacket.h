// A CCommandPacket placed so that the byte after its 1060 bytes is a no-access page: a read or
// write past the record faults instead of passing silently.
#pragma once

#include "veldrask/CommandPacket.h"

class CGuardedPacket {
public:
  CGuardedPacket();
  ~CGuardedPacket();
  CGuardedPacket(const CGuardedPacket&) = delete;
  CGuardedPacket& operator=(const CGuardedPacket&) = delete;

  CCommandPacket* get() const { return m_packet; }
  CCommandPacket* operator->() const { return m_packet; }
  CCommandPacket& operator*() const { return *m_packet; }

private:
  void* m_pages;
  CCommandPacket* m_packet;
};
