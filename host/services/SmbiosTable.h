// The machine's SMBIOS table, read once with GetSystemFirmwareTable('RSMB') and kept until the
// process ends, so that the addresses of its structures handed out stay valid.
#pragma once

#include <stdint.h>

#include <vector>

class CSmbiosTable {
public:
  // Reads the table on first use; false when the firmware table is not available.
  bool Load();
  uint8_t MajorVersion() const { return m_major; }
  uint8_t MinorVersion() const { return m_minor; }
  // The structure (formatted area and its strings) that is the index-th of its type, or null.
  const uint8_t* FindByType(uint8_t type, uint16_t index) const;
  // The structure with the handle, or null.
  const uint8_t* FindByHandle(uint16_t handle) const;

  // The process-wide table.
  static CSmbiosTable& Instance();

private:
  struct Structure {
    const uint8_t* begin;
    uint8_t type;
    uint16_t handle;
  };
  void Parse();

  bool m_tried = false;
  bool m_loaded = false;
  uint8_t m_major = 0;
  uint8_t m_minor = 0;
  std::vector<uint8_t> m_raw;
  std::vector<Structure> m_structures;
};
