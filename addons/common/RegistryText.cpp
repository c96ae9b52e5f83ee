/*
 * Turns registry values into display text. ReadValueText fetches the data and its type, and
 * ValueText picks a converter by type, falling back to hexadecimal when the type is another one or
 * a number is too short. ValueTextOr puts a default in place of a failed read.
 */
#include "common/RegistryText.h"

#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

const DWORD kMaxHexBytes = 64;

// A string value's bytes up to its first NUL (stored strings need not end in one).
std::string StringData(const BYTE* data, DWORD size) {
  const char* text = reinterpret_cast<const char*>(data);
  return std::string(text, strnlen(text, size));
}

// Stops at the empty string that ends the list or at the end of the data, whichever comes first:
// "a", NUL, "b", NUL, NUL gives "a; b".
std::string MultiStringData(const BYTE* data, DWORD size) {
  std::string joined;
  DWORD pos = 0;
  while (pos < size && data[pos] != 0) {
    std::string part = StringData(data + pos, size - pos);
    if (!joined.empty()) joined += "; ";
    joined += part;
    pos += static_cast<DWORD>(part.size()) + 1;
  }
  return joined;
}

std::string HexData(const BYTE* data, DWORD size) {
  std::string hex;
  for (DWORD i = 0; i < size && i < kMaxHexBytes; ++i) {
    // Room for a space, two digits and the NUL.
    char byte[4];
    snprintf(byte, sizeof(byte), i == 0 ? "%02X" : " %02X", data[i]);
    hex += byte;
  }
  if (size > kMaxHexBytes) hex += " ...";
  return hex;
}

}  // namespace

std::string ValueText(DWORD type, const BYTE* data, DWORD size) {
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return StringData(data, size);
    case REG_MULTI_SZ:
      return MultiStringData(data, size);
    case REG_DWORD:
      // Little-endian: 2C 01 00 00 gives 300. The cast keeps a top byte of 80 or more out of the
      // sign bit.
      if (size >= 4) return std::to_string(data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24);
      break;
    case REG_QWORD:
      if (size >= 8) {
        unsigned long long number = 0;
        for (int i = 7; i >= 0; --i) number = number << 8 | data[i];
        return std::to_string(number);
      }
      break;
    default:
      break;
  }
  return HexData(data, size);
}

bool ReadValueText(const CRegistryKey& key, const char* name, std::string* text) {
  DWORD type = 0;
  DWORD size = 0;
  if (key.QueryValue(name, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  // One spare byte: a string stored without its NUL still ends in one here.
  std::vector<BYTE> data(size + 1, 0);
  // size goes in without the spare byte, and type is taken afresh with the data.
  if (key.QueryValue(name, &type, data.data(), &size) != ERROR_SUCCESS) return false;
  *text = ValueText(type, data.data(), size);
  return true;
}

std::string ValueTextOr(const CRegistryKey& key, const char* name, const char* fallback) {
  std::string text;
  // A value that exists but is empty gives "", not fallback.
  return ReadValueText(key, name, &text) ? text : fallback;
}
