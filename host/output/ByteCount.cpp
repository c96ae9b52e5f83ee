#include "host/output/ByteCount.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>

namespace {

const char kWord[] = "bytes";
const size_t kWordLength = sizeof(kWord) - 1;

// A letter, digit or underscore, or any byte of a character beyond ASCII: what joins a word.
bool JoinsWord(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The value as an unsigned 64-bit number; false for anything but plain decimal digits.
bool ParseCount(const char* text, size_t length, uint64_t* count) {
  if (length == 0 || (text[0] == '0' && length > 1)) return false;
  uint64_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    unsigned digit = static_cast<unsigned>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *count = value;
  return true;
}

}  // namespace

bool NamesByteCount(const char* name, size_t length) {
  for (size_t at = 0; at + kWordLength <= length; ++at) {
    size_t i = 0;
    while (i < kWordLength && Lower(name[at + i]) == kWord[i]) ++i;
    if (i < kWordLength) continue;
    bool startsWord = at == 0 || !JoinsWord(static_cast<unsigned char>(name[at - 1]));
    bool endsWord = at + kWordLength == length || !JoinsWord(static_cast<unsigned char>(name[at + kWordLength]));
    if (startsWord && endsWord) return true;
  }
  return false;
}

std::string BinaryUnitsText(const char* value, size_t length) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  const int kLargest = static_cast<int>(sizeof(kUnits) / sizeof(kUnits[0])) - 1;
  uint64_t count = 0;
  if (!ParseCount(value, length, &count) || count < 1024) return std::string();
  double scaled = static_cast<double>(count) / 1024.0;
  int unit = 0;
  while (unit < kLargest && scaled >= 1024.0) {
    scaled /= 1024.0;
    ++unit;
  }
  // 1048575 bytes are 1023.999 KiB, which one decimal would show as 1024.0 KiB.
  if (unit < kLargest && round(scaled * 10.0) >= 10240.0) {
    scaled /= 1024.0;
    ++unit;
  }
  char text[32];
  snprintf(text, sizeof(text), "%.1f %s", scaled, kUnits[unit]);
  return text;
}
