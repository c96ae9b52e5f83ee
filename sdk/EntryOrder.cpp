/*
 * Reads an entry order as a decimal number held within 0 to 255, ignoring leading white space and
 * whatever follows the digits.
 */
#include "veldrask/EntryOrder.h"

namespace {
const int kMaxOrder = 255;

bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

int ParseEntryOrder(const char* text) {
  const char* p = text;
  while (IsWhiteSpace(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  int value = 0;
  for (; IsDigit(*p); ++p) {
    if (value <= kMaxOrder) value = value * 10 + (*p - '0');  // stops growing once above 255
  }
  // "-5" gives 0, "300" gives 255, and text without digits gives 0.
  if (negative) return 0;
  return value > kMaxOrder ? kMaxOrder : value;
}
