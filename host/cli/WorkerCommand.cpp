/*
 * Reads a worker's arguments as pairs of option name and number and hands the values to
 * RunWorkerSession. An unknown name, a missing or malformed number, or an absent channel or parent
 * is refused before the session starts. A repeated option keeps its last value.
 */
#include "host/cli/Commands.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "host/worker/WorkerSession.h"

namespace {

// A number as the parent writes it: decimal digits only, at most 32 bits.
bool ReadNumber(const char* text, unsigned long* value) {
  // strtoull itself would skip leading blanks and take a sign, turning "-1" into a huge value, so
  // the first character has to be a digit.
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  unsigned long long v = strtoull(text, &end, 10);
  // 4294967296 is refused here; a number too long for 64 bits comes back as the largest value and
  // fails the same test.
  if (*end != '\0' || v > 0xFFFFFFFFull) return false;
  *value = static_cast<unsigned long>(v);
  return true;
}

}  // namespace

int RunWorkerCommand(int argc, const char* const* argv) {
  // The parent writes "worker --channel N --parent N [--step N]", nothing else: no parser is
  // built for it.
  unsigned long channel = 0, parent = 0, step = 0;
  bool hasChannel = false, hasParent = false;
  for (int i = 2; i < argc; i += 2) {
    const char* name = argv[i];
    unsigned long* value = strcmp(name, "--channel") == 0 ? &channel
                           : strcmp(name, "--parent") == 0 ? &parent
                           : strcmp(name, "--step") == 0   ? &step
                                                           : nullptr;
    if (value == nullptr) return Refuse(std::string("worker: no option '") + name + "' (the parent starts workers)");
    if (i + 1 >= argc || !ReadNumber(argv[i + 1], value)) {
      return Refuse(std::string("worker: ") + name + " needs a number" +
                    (i + 1 < argc ? std::string(", not '") + argv[i + 1] + "'" : std::string()));
    }
    // Presence is tracked apart from the values, since ReadNumber accepts 0 as a number. A step
    // left out stays 0 and becomes a null handle.
    hasChannel = hasChannel || value == &channel;
    hasParent = hasParent || value == &parent;
  }
  if (!hasChannel || !hasParent) return Refuse("worker: --channel and --parent are needed");
  try {
    return RunWorkerSession(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(channel)), parent,
                            reinterpret_cast<HANDLE>(static_cast<uintptr_t>(step)));
  } catch (const std::bad_alloc&) {
    return Fail("out of memory: the result is larger than this program can hold");
  }
}
