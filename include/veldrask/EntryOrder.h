// The order value of an add-on entry, as the module reads the text of its registration's
// EntryOrder value, carried in the top byte of its records' attributes.
#pragma once

#include <stdint.h>

// text read as a decimal number: leading white space and one sign are accepted, reading stops
// at the first character that is not a digit, no digits give 0; clamped into 0 to 255.
int ParseEntryOrder(const char* text);

// The order shifted into bits 24 to 31.
inline uint32_t EntryOrderBits(int order) { return static_cast<uint32_t>(order) << 24; }
