#include "host/worker/LoadedLibraries.h"

#include <psapi.h>
#include <string.h>

#include <atomic>

namespace {

struct LoadedLibrary {
  uintptr_t base;
  uintptr_t size;
  WorkerCrash::Culprit kind;
  char name[kMaxFrameText + 1];
};

// The libraries loaded last; a library loaded anew takes the oldest place.
const int kRemembered = 128;
LoadedLibrary g_libraries[kRemembered];
std::atomic<int> g_count{0};

}  // namespace

void NoteLoadedLibrary(WorkerCrash::Culprit kind, const std::string& name, HMODULE module) {
  MODULEINFO info = {};
  if (module == nullptr || !GetModuleInformation(GetCurrentProcess(), module, &info, sizeof(info))) return;
  int count = g_count;
  LoadedLibrary& library = g_libraries[count % kRemembered];
  library.size = 0;  // unusable while it is rewritten
  library.base = reinterpret_cast<uintptr_t>(info.lpBaseOfDll);
  library.kind = kind;
  size_t n = name.size() < kMaxFrameText ? name.size() : kMaxFrameText;
  memcpy(library.name, name.data(), n);
  library.name[n] = '\0';
  library.size = info.SizeOfImage;
  g_count = count + 1;
}

const char* LibraryAt(uintptr_t address, WorkerCrash::Culprit* kind) {
  int count = g_count;
  int oldest = count > kRemembered ? count - kRemembered : 0;
  for (int i = count - 1; i >= oldest; --i) {
    const LoadedLibrary& library = g_libraries[i % kRemembered];
    if (library.size != 0 && address >= library.base && address - library.base < library.size) {
      *kind = library.kind;
      return library.name;
    }
  }
  return nullptr;
}
