#include "SmbiosReader.h"

#include <string.h>

#include "common/AddOnServices.h"

namespace {
// Neither a string nor a string set of a well-formed structure comes near this; it bounds the
// scan of a damaged one.
const size_t kMaxStringSetBytes = 4096;
const uint8_t kHeaderBytes = 4;
}  // namespace

CSmbiosStructure CSmbiosStructure::Find(uint8_t type) {
  PFN_SMBIOSGetStaticInfo query = Services().smbiosGetStaticInfo;
  const uint8_t* base = query ? static_cast<const uint8_t*>(query(type, 0)) : nullptr;
  if (base != nullptr && (base[0] != type || base[1] < kHeaderBytes)) base = nullptr;
  return CSmbiosStructure(base);
}

std::string CSmbiosStructure::StringAt(uint8_t offset) const {
  if (m_base == nullptr || offset >= m_base[1]) return std::string();
  uint8_t number = m_base[offset];
  if (number == 0) return std::string();
  const char* strings = reinterpret_cast<const char*>(m_base + m_base[1]);
  size_t pos = 0;
  for (uint8_t n = 1; pos < kMaxStringSetBytes && strings[pos] != 0; ++n) {
    size_t length = strnlen(strings + pos, kMaxStringSetBytes - pos);
    if (n == number) return std::string(strings + pos, length);
    pos += length + 1;
  }
  return std::string();
}
