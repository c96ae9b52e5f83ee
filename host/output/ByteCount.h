// Byte counts in the tree form: a value that a record's name says is a number of bytes is also
// shown in binary units, "25270337536 (23.5 GiB)".
#pragma once

#include <string>

// True when a record's name (UTF-8) holds the word "bytes" in any letter case, standing on its
// own: "Size (bytes)", "Free bytes", "BYTES SENT"; not "kilobytes" or "BytesPerSector".
bool NamesByteCount(const char* name, size_t length);
inline bool NamesByteCount(const std::string& name) { return NamesByteCount(name.data(), name.size()); }
// The count in the largest binary unit that keeps it at 1 or more, with one decimal: "23.5 GiB".
// Empty for a value that is not a plain decimal count (digits only, no sign, blank or leading
// zero, at most 2^64 - 1) and for counts below 1024, which say it best as they are.
std::string BinaryUnitsText(const char* value, size_t length);
inline std::string BinaryUnitsText(const std::string& value) { return BinaryUnitsText(value.data(), value.size()); }
