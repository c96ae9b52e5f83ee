// SMBIOS requests to MORLAPEX (ZEP_CMD_MORLAPEX_SMBIOS; the sub-code travels in status).
#include "exports/ParentRequest.h"
#include "veldrask/AddOn.h"

namespace {

enum : int32_t { kSmbiosVersion = 1, kSmbiosBySelectors = 2, kSmbiosByHandle = 3 };

// Sends one SMBIOS request; true when MORLAPEX answered it successfully.
bool AskSmbios(int32_t subCode, uintptr_t value, CCommandPacket* reply) {
  CCommandPacket request;
  FillPacket(&request, ZEP_CMD_MORLAPEX_SMBIOS, subCode, value, nullptr, 0, kMorlapexName);
  SendThroughParent(&request, reply);
  return IsSuccessfulReply(*reply);
}

}  // namespace

extern "C" void* __cdecl SMBIOSGetStaticInfo(unsigned int selector8, unsigned int selector16) {
  CCommandPacket reply;
  uintptr_t packed = (selector8 & 0xFFu) << 16 | (selector16 & 0xFFFFu);
  if (!AskSmbios(kSmbiosBySelectors, packed, &reply)) return nullptr;
  return reinterpret_cast<void*>(reply.value);
}

extern "C" void* __cdecl SMBIOSGetStaticInfoHandle(unsigned int handle) {
  CCommandPacket reply;
  if (!AskSmbios(kSmbiosByHandle, handle & 0xFFFFu, &reply)) return nullptr;
  return reinterpret_cast<void*>(reply.value);
}

extern "C" int __cdecl SMBIOSGetVersion(unsigned char* major, unsigned char* minor) {
  CCommandPacket reply;
  if (!AskSmbios(kSmbiosVersion, 0, &reply)) return 0;
  // value: major version in bits 16 to 31, minor in bits 0 to 15; the low byte of each. A null
  // pointer is skipped rather than written through.
  if (major != nullptr) *major = static_cast<unsigned char>(reply.value >> 16);
  if (minor != nullptr) *minor = static_cast<unsigned char>(reply.value);
  return 1;
}
