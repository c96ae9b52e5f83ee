// Little-endian integers in bytes, as the archive, the worker's frames and the module's replies
// lay them out. Portable C++: no system header.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// The count (1 to 8) bytes at bytes as an unsigned little-endian integer.
inline uint64_t LoadLittleEndian(const void* bytes, int count) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | p[i];
  return value;
}

inline uint32_t LoadLittleEndian32(const void* bytes) { return static_cast<uint32_t>(LoadLittleEndian(bytes, 4)); }

// Writes the count low bytes of value to bytes, lowest first.
inline void StoreLittleEndian(void* bytes, uint64_t value, int count) {
  unsigned char* p = static_cast<unsigned char*>(bytes);
  for (int i = 0; i < count; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Appends the count low bytes of value to *out, lowest first.
inline void AppendLittleEndian(std::string* out, uint64_t value, int count) {
  char bytes[8];
  StoreLittleEndian(bytes, value, count);
  out->append(bytes, static_cast<size_t>(count));
}

inline void AppendLittleEndian32(std::string* out, uint32_t value) { AppendLittleEndian(out, value, 4); }
