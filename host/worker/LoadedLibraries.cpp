#include "host/worker/LoadedLibraries.h"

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

// The bytes module's image spans, from its own headers; 0 when module is no loaded module. Read
// in this process's memory: asking the system (GetModuleInformation) costs a walk of the loader's
// list through the server under Wine.
uintptr_t ImageSize(HMODULE module) {
  HMODULE holder = nullptr;
  if (module == nullptr ||
      !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(module), &holder) ||
      holder != module) {
    return 0;
  }
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
  const IMAGE_NT_HEADERS* nt =
      reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const char*>(module) + dos->e_lfanew);
  return nt->Signature == IMAGE_NT_SIGNATURE ? nt->OptionalHeader.SizeOfImage : 0;
}

}  // namespace

void NoteLoadedLibrary(WorkerCrash::Culprit kind, const std::string& name, HMODULE module) {
  uintptr_t size = ImageSize(module);
  if (size == 0) return;
  int count = g_count;
  LoadedLibrary& library = g_libraries[count % kRemembered];
  library.size = 0;  // unusable while it is rewritten
  library.base = reinterpret_cast<uintptr_t>(module);
  library.kind = kind;
  size_t n = name.size() < kMaxFrameText ? name.size() : kMaxFrameText;
  memcpy(library.name, name.data(), n);
  library.name[n] = '\0';
  library.size = size;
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
