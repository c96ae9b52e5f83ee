// A name as the dispatcher compares it with a record's 16-byte target field, a word at a time.
#pragma once

#include <stdint.h>
#include <string.h>

#include "veldrask/CommandPacket.h"

class CTargetName {
public:
  // name: a NUL-terminated name; only its first 16 bytes (with the terminator) take part.
  constexpr explicit CTargetName(const char* name) : m_words{}, m_masks{} {
    bool ended = false;
    for (int i = 0; i < ZEP_TARGET_SIZE; ++i) {
      if (ended) break;
      uint32_t byte = static_cast<unsigned char>(name[i]);
      m_words[i / 4] |= byte << (8 * (i % 4));
      m_masks[i / 4] |= 0xFFu << (8 * (i % 4));
      ended = byte == 0;
    }
  }

  // True when field holds the name and its terminator (or the name's first 16 bytes): the result
  // of strncmp(field, name, 16) == 0. Bytes of field after the terminator do not count.
  bool Matches(const char (&field)[ZEP_TARGET_SIZE]) const {
    uint32_t w[4];
    memcpy(w, field, sizeof(w));
    return (((w[0] ^ m_words[0]) & m_masks[0]) | ((w[1] ^ m_words[1]) & m_masks[1]) |
            ((w[2] ^ m_words[2]) & m_masks[2]) | ((w[3] ^ m_words[3]) & m_masks[3])) == 0;
  }

private:
  uint32_t m_words[4];  // the name's bytes, little-endian
  uint32_t m_masks[4];  // 0xFF for every byte that takes part
};
