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
bool ParseCount(const std::string& text, uint64_t* count) {
  if (text.empty() || (text[0] == '0' && text.size() > 1)) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    unsigned digit = static_cast<unsigned>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  *count = value;
  return true;
}

}  // namespace

bool NamesByteCount(const std::string& name) {
  for (size_t at = 0; at + kWordLength <= name.size(); ++at) {
    size_t i = 0;
    while (i < kWordLength && Lower(name[at + i]) == kWord[i]) ++i;
    if (i < kWordLength) continue;
    bool startsWord = at == 0 || !JoinsWord(static_cast<unsigned char>(name[at - 1]));
    bool endsWord = at + kWordLength == name.size() || !JoinsWord(static_cast<unsigned char>(name[at + kWordLength]));
    if (startsWord && endsWord) return true;
  }
  return false;
}

std::string BinaryUnitsText(const std::string& value) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  const int kLargest = static_cast<int>(sizeof(kUnits) / sizeof(kUnits[0])) - 1;
  uint64_t count = 0;
  if (!ParseCount(value, &count) || count < 1024) return std::string();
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
