// The program's replacement of operator new and delete, which counts the allocations.
#include "records/OperatorNewCount.h"

#include <stdlib.h>

#include <atomic>
#include <new>

namespace {
std::atomic<size_t> g_calls{0};
}  // namespace

size_t OperatorNewCalls() { return g_calls; }

void* operator new(size_t size) {
  ++g_calls;
  void* block = malloc(size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void operator delete(void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
