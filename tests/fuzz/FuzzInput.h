// What the fuzzers share: how an input chooses the parts its bytes arrive in, and a check that
// stops the run where an invariant does not hold.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

// Ends the run with a finding: libFuzzer keeps the input that led here.
#define FUZZ_CHECK(condition)                                                        \
  do {                                                                               \
    if (!(condition)) {                                                              \
      fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      abort();                                                                       \
    }                                                                                \
  } while (0)

// The length of the next part of the input's bytes, from selector: 1 to 64 bytes, or the rest.
inline size_t PartLength(uint8_t selector, size_t left) {
  size_t part = selector % 65 == 0 ? left : selector % 65;
  return part < left ? part : left;
}
