#include "host/services/MachineIdentity.h"

#include "host/output/TextCodec.h"
#include "veldrask/win32/RegistryKey.h"

namespace {

const char kCryptographyKey[] = "SOFTWARE\\Microsoft\\Cryptography";
const wchar_t kMachineGuid[] = L"MachineGuid";
// A GUID in braces is 38 characters; anything much longer is not an identity.
const DWORD kMaxIdentityCharacters = 64;

}  // namespace

std::string ReadMachineId() {
  CRegistryKey key;
  // Without KEY_WOW64_64KEY a 32-bit process on a 64-bit system reads the redirected key, which
  // holds no MachineGuid.
  if (key.Open(HKEY_LOCAL_MACHINE, kCryptographyKey, KEY_QUERY_VALUE | KEY_WOW64_64KEY) != ERROR_SUCCESS) {
    return std::string();
  }
  wchar_t text[kMaxIdentityCharacters + 1];
  DWORD type = 0;
  DWORD size = sizeof(text) - sizeof(wchar_t);
  if (RegQueryValueExW(key.Get(), kMachineGuid, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::string();
  }
  size_t length = size / sizeof(wchar_t);
  while (length > 0 && text[length - 1] == L'\0') --length;
  if (length == 0) return std::string();
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < 0x21 || text[i] > 0x7E) return std::string();
  }
  return WideToUtf8(text, length);
}
