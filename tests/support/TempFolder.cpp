/*
 * Creates a uniquely named folder for a test and deletes it recursively when the guard goes out of
 * scope. RemoveTree and FilesIn can also be used on their own with any path.
 */
#include "support/TempFolder.h"

#include <stdio.h>

#include <stdexcept>

#include "veldrask/win32/WinApi.h"

const char kTestFolderPrefix[] = "veldrask-test-";

CTempFolder::CTempFolder() {
  static unsigned counter = 0;
  char base[MAX_PATH];
  DWORD length = GetTempPathA(MAX_PATH, base);
  // A result of MAX_PATH or more is the size needed, meaning that the buffer was not filled.
  if (length == 0 || length >= MAX_PATH) throw std::runtime_error("no temporary folder");
  // The tick count keeps folders of a process id that Wine hands out again apart.
  char name[MAX_PATH + 64];
  snprintf(name, sizeof(name), "%s%s%lu-%lu-%u", base, kTestFolderPrefix, GetCurrentProcessId(), GetTickCount(),
           ++counter);
  // Creation also fails if the name already exists, so a folder is never shared.
  if (!CreateDirectoryA(name, nullptr)) throw std::runtime_error(std::string("cannot create ") + name);
  m_path = name;
}

CTempFolder::~CTempFolder() { RemoveTree(m_path); }

bool RemoveTree(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  // A path whose attributes cannot be read counts as already gone.
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  // Windows refuses to delete read-only files, so the attribute is cleared first.
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  // A link is removed itself and not entered, which spares the files it points to.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // DeleteFileA handles files; a link to a directory needs RemoveDirectoryA.
    return DeleteFileA(path.c_str()) || RemoveDirectoryA(path.c_str());
  }
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name != "." && name != "..") RemoveTree(path + "\\" + name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  // Results for the children need no checking: anything left behind keeps the folder non-empty, so
  // this call fails and returns false.
  return RemoveDirectoryA(path.c_str()) != 0;
}

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  // A missing folder gives an empty set, the same as an empty one.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = found.cFileName;
    if (name != "." && name != "..") names.insert(name);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}
