// WMI requests to MORLAPEX (ZEP_CMD_MORLAPEX_WMI; the sub-code travels in status).
#include <new>

#include "exports/ParentRequest.h"
#include "veldrask/AddOn.h"

namespace {

enum : int32_t { kWmiVersion = 1, kWmiQuery = 2 };

bool AskWmi(int32_t subCode, uintptr_t value, CCommandPacket* reply) {
  CCommandPacket request;
  FillPacket(&request, ZEP_CMD_MORLAPEX_WMI, subCode, value, nullptr, 0, kMorlapexName);
  SendThroughParent(&request, reply);
  return IsSuccessfulReply(*reply);
}

// Stores the 32-bit little-endian integer at bytes into *out; a null out is skipped.
void StoreLittleEndianInt(int* out, const char* bytes) {
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
  if (out != nullptr) *out = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
}

}  // namespace

CSysInfoData* __cdecl WMIGetInfo(const char* first, const char* second, CStringArray* further) {
  // The texts travel as one string array that exists only during the call.
  CStringArray texts;
  CCommandPacket reply;
  try {
    texts.Add(first);
    texts.Add(second);
    if (further != nullptr) {
      for (int i = 0; i < further->GetSize(); ++i) texts.Add(further->GetAt(i));
    }
  } catch (const std::bad_alloc&) {
    return nullptr;  // nothing is thrown across the export
  }
  bool answered = AskWmi(kWmiQuery, reinterpret_cast<uintptr_t>(&texts), &reply);
  texts.RemoveAll();
  if (!answered) return nullptr;
  return reinterpret_cast<CSysInfoData*>(reply.value);
}

int __cdecl WMIGetVersion(int* v1, int* v2, int* v3, int* v4, HINSTANCE) {
  int* const versions[4] = {v1, v2, v3, v4};
  for (int* version : versions) {
    if (version != nullptr) *version = 0;
  }
  CCommandPacket reply;
  if (!AskWmi(kWmiVersion, 0, &reply)) return 0;
  for (int i = 0; i < 4; ++i) StoreLittleEndianInt(versions[i], reply.data + 4 * i);
  return 1;
}
