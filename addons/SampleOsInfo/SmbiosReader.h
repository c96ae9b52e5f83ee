// SMBIOS structures as the module's SMBIOSGetStaticInfo service returns them: the address of a
// structure's formatted area (type, length, handle, fields), followed by its string set, which
// ends with two NULs.
#pragma once

#include <stdint.h>

#include <string>

class CSmbiosStructure {
public:
  // The first structure of type (instance 0) through the service stored by SetCTEntryPoint;
  // not Found() when the service is missing or the host did not answer.
  static CSmbiosStructure Find(uint8_t type);

  bool Found() const { return m_base != nullptr; }
  // The string that the byte at offset of the formatted area numbers (1 = first string);
  // "" for string number 0, and for an offset or number outside the structure.
  std::string StringAt(uint8_t offset) const;

private:
  explicit CSmbiosStructure(const uint8_t* base) : m_base(base) {}
  const uint8_t* m_base;
};
