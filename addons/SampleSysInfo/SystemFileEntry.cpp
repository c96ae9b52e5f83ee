// Entry "GetSystemFileInfo" (class SystemFile, ENUM): one result per main system DLL with the
// versions of its version resource, its size and its time stamp.
#include <stdio.h>

#include <string>
#include <vector>

#include "common/KeptResults.h"
#include "common/RecordBuilder.h"
#include "veldrask/AddOnExports.h"
#include "veldrask/win32/WinApi.h"

namespace {

// Bare names, because FileRecord puts the system folder in front; the results appear in this
// order.
const char* const kSystemFiles[] = {
    "ntdll.dll",   "kernel32.dll", "user32.dll", "gdi32.dll",  "advapi32.dll", "shell32.dll",
    "ole32.dll",   "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "ws2_32.dll", "msvcrt.dll",
    "version.dll", "winspool.drv",
};
const char kNotAvailable[] = "not available";

// Returns "" on failure or when the path does not fit, which GetSystemFileInfo answers with a
// single "System folder" record instead of the file list.
std::string SystemFolder() {
  char folder[MAX_PATH];
  UINT n = GetSystemDirectoryA(folder, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(folder, n) : std::string();
}

// Each DWORD packs two 16-bit parts, the upper one first: high 0x000A0000 and low 0x4A610001 give
// "10.0.19041.1". The longest result, four times 65535 with three dots, takes 24 bytes with its
// NUL.
std::string VersionText(DWORD high, DWORD low) {
  char text[48];
  snprintf(text, sizeof(text), "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(high)),
           static_cast<unsigned long>(LOWORD(high)), static_cast<unsigned long>(HIWORD(low)),
           static_cast<unsigned long>(LOWORD(low)));
  return text;
}

// The file's description from the first language of its string table, or "".
std::string Description(const std::vector<BYTE>& resource) {
  // Mirrors one entry of the Translation array in the resource, so the order and the width of the
  // two fields must stay as they are.
  struct Translation {
    WORD language;
    WORD codePage;
  };
  void* block = nullptr;
  UINT size = 0;
  if (!VerQueryValueA(resource.data(), "\\VarFileInfo\\Translation", &block, &size) || size < sizeof(Translation)) {
    return std::string();
  }
  const Translation* first = static_cast<const Translation*>(block);
  char path[64];
  // String tables are named by language and code page as eight hex digits: 0x0409 and 0x04b0 give
  // "\StringFileInfo\040904b0\FileDescription". The zero padding is part of the name.
  snprintf(path, sizeof(path), "\\StringFileInfo\\%04x%04x\\FileDescription", first->language, first->codePage);
  if (!VerQueryValueA(resource.data(), path, &block, &size) || size == 0) return std::string();
  // block points into resource, so the text is copied out before the caller's buffer goes away.
  return std::string(static_cast<const char*>(block));
}

void AddVersionResource(CSysInfoData* file, const std::string& path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  std::vector<BYTE> resource(size);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  // The order matters: size 0 leaves resource empty, and the root block "\" can be queried only
  // after the data is loaded. fixed then points into resource, which must stay alive and unchanged
  // while fixed is used.
  if (size == 0 || !GetFileVersionInfoA(path.c_str(), 0, size, resource.data()) ||
      !VerQueryValueA(resource.data(), "\\", reinterpret_cast<void**>(&fixed), &fixedSize) ||
      fixedSize < sizeof(VS_FIXEDFILEINFO)) {
    file->value = "no version resource";
    return;
  }
  std::string fileVersion = VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  file->value = fileVersion.c_str();
  AddChild(file, "File version", fileVersion);
  AddChild(file, "Product version", VersionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS));
  std::string description = Description(resource);
  AddChild(file, "Description", description.empty() ? "none" : description);
}

CSysInfoData* FileRecord(const std::string& folder, const char* name) {
  std::string path = folder + "\\" + name;
  CSysInfoData* file = NewRecord(name, "");
  AddChild(file, "Path", path);
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  // Checked before the version resource, so that a missing file reads "not found" and not "no
  // version resource". A file that merely lacks the resource still gets its size and time below.
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &attributes)) {
    file->value = "not found";
    return file;
  }
  AddVersionResource(file, path);
  // The cast comes before the shift because moving a 32-bit DWORD by 32 bits is undefined. High 1
  // and low 0 give 4294967296.
  AddChildNumber(file, "Size (bytes)",
                 static_cast<uint64_t>(attributes.nFileSizeHigh) << 32 | attributes.nFileSizeLow);
  AddChild(file, "Modified (UTC)",
           FileTimeText(attributes.ftLastWriteTime.dwLowDateTime, attributes.ftLastWriteTime.dwHighDateTime));
  return file;
}

}  // namespace

VELDRASK_ADDON_EXPORT CSysInfoData* __cdecl GetSystemFileInfo(void) {
  CSysInfoData* container = NewRecord("System files", "");
  std::string folder = SystemFolder();
  if (folder.empty()) {
    container->children.AddTail(NewRecord("System folder", kNotAvailable));
    return KeepResult(container);
  }
  for (const char* name : kSystemFiles) container->children.AddTail(FileRecord(folder, name));
  return KeepResult(container);
}
