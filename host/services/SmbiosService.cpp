/*
 * Answers one SMBIOS request from the process-wide table: it checks the sub-code, loads the table,
 * looks up and fills the reply. The return value is the status also written into the reply, so the
 * two must change together.
 */
#include "host/services/SmbiosService.h"

#include "host/services/HostServices.h"
#include "host/services/SmbiosTable.h"

namespace {
enum { kVersion = 1, kByType = 2, kByHandle = 3 };
}  // namespace

int AnswerSmbios(const CCommandPacket& request, CCommandPacket* reply) {
  CSmbiosTable& table = CSmbiosTable::Instance();
  // Tested before Load, so an unknown sub-code gets the same answer on a machine without a table.
  if (request.status != kVersion && request.status != kByType && request.status != kByHandle) {
    FillReply(reply, ZEP_STATUS_BAD_COMMAND, 0, nullptr, 0, kMorlapexName);
    return ZEP_STATUS_BAD_COMMAND;
  }
  if (!table.Load()) {
    FillReply(reply, ZEP_STATUS_NOT_EXECUTED, 0, nullptr, 0, kMorlapexName);
    return ZEP_STATUS_NOT_EXECUTED;
  }
  uint32_t value = static_cast<uint32_t>(request.value);
  const uint8_t* structure = nullptr;
  if (request.status == kVersion) {
    // Version 3.2 is answered as 0x00030002.
    FillReply(reply, ZEP_STATUS_SUCCESS, static_cast<uintptr_t>(table.MajorVersion()) << 16 | table.MinorVersion(),
              nullptr, 0, kMorlapexName);
    return ZEP_STATUS_SUCCESS;
  }
  if (request.status == kByType) {
    // 0x00110001 asks for type 17, index 1, which is the second of that type; bits 24 to 31 are
    // dropped by the cast.
    structure = table.FindByType(static_cast<uint8_t>(value >> 16), static_cast<uint16_t>(value & 0xFFFF));
  } else {
    structure = table.FindByHandle(static_cast<uint16_t>(value & 0xFFFF));
  }
  if (structure == nullptr) {
    FillReply(reply, ZEP_STATUS_NOT_FOUND, 0, nullptr, 0, kMorlapexName);
    return ZEP_STATUS_NOT_FOUND;
  }
  // The address points into the table's own buffer, so the receiver must not free it.
  FillReply(reply, ZEP_STATUS_SUCCESS, reinterpret_cast<uintptr_t>(structure), nullptr, 0, kMorlapexName);
  return ZEP_STATUS_SUCCESS;
}
