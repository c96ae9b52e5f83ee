// What the C runtime heap holds: the heap that the module, its add-ons and children and the
// program that loads them share (they all allocate through msvcrt's malloc).
#pragma once

#include <malloc.h>
#include <stddef.h>

// Bytes in blocks in use, by walking the heap.
inline size_t UsedHeapBytes() {
  _HEAPINFO info = {};
  size_t used = 0;
  while (_heapwalk(&info) == _HEAPOK) {
    if (info._useflag == _USEDENTRY) used += info._size;
  }
  return used;
}
