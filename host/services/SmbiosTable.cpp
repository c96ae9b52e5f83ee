#include "host/services/SmbiosTable.h"

#include "host/output/LittleEndian.h"
#include "veldrask/win32/WinApi.h"

namespace {

const DWORD kRsmb = 0x52534D42;  // 'RSMB'
// RawSMBIOSData: calling method, major, minor, DMI revision, table length, then the table.
const size_t kRawHeaderSize = 8;
const uint8_t kEndOfTable = 127;

}  // namespace

CSmbiosTable& CSmbiosTable::Instance() {
  static CSmbiosTable table;
  return table;
}

bool CSmbiosTable::Load() {
  if (m_tried) return m_loaded;
  m_tried = true;
  UINT size = GetSystemFirmwareTable(kRsmb, 0, nullptr, 0);
  if (size <= kRawHeaderSize) return false;
  m_raw.resize(size);
  if (GetSystemFirmwareTable(kRsmb, 0, m_raw.data(), size) != size) return false;
  m_major = m_raw[1];
  m_minor = m_raw[2];
  Parse();
  m_loaded = true;
  return true;
}

// Splits the table into its structures; a structure that does not fit ends the table.
void CSmbiosTable::Parse() {
  uint32_t length = LoadLittleEndian32(&m_raw[4]);
  size_t end = kRawHeaderSize + length;
  if (end > m_raw.size() || end < kRawHeaderSize) end = m_raw.size();
  size_t pos = kRawHeaderSize;
  while (pos + 4 <= end) {
    const uint8_t* s = &m_raw[pos];
    uint8_t formatted = s[1];
    if (formatted < 4 || pos + formatted > end) break;
    // The strings follow the formatted area and end with two NULs.
    size_t next = pos + formatted;
    while (next + 1 < end && !(m_raw[next] == 0 && m_raw[next + 1] == 0)) ++next;
    if (next + 1 >= end) break;
    m_structures.push_back({s, s[0], static_cast<uint16_t>(LoadLittleEndian(s + 2, 2))});
    if (s[0] == kEndOfTable) break;
    pos = next + 2;
  }
}

const uint8_t* CSmbiosTable::FindByType(uint8_t type, uint16_t index) const {
  uint16_t seen = 0;
  for (const Structure& s : m_structures) {
    if (s.type != type) continue;
    if (seen == index) return s.begin;
    ++seen;
  }
  return nullptr;
}

const uint8_t* CSmbiosTable::FindByHandle(uint16_t handle) const {
  for (const Structure& s : m_structures) {
    if (s.handle == handle) return s.begin;
  }
  return nullptr;
}
