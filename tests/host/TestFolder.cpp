/*
 * Gives a test its own folder under the temporary path and deletes it, contents first, when the
 * object goes.
 */
#include "TestFolder.h"

#include <stdio.h>

#include "veldrask/win32/WinApi.h"

CTestFolder::CTestFolder() {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  static int counter = 0;
  char folder[MAX_PATH + 64];
  // GetTempPathA ends its path with a backslash. The counter separates folders made by one process
  // within the same tick.
  snprintf(folder, sizeof(folder), "%sveldrask-test-%lu-%lu-%d", base, GetCurrentProcessId(), GetTickCount(),
           ++counter);
  m_path = folder;
  CreateDirectoryA(m_path.c_str(), nullptr);
}

CTestFolder::~CTestFolder() { RemoveFolder(m_path); }

void RemoveFolder(const std::string& path) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      std::string inner = path + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveFolder(inner);
      } else {
        // DeleteFileA refuses a read-only file.
        SetFileAttributesA(inner.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(inner.c_str());
      }
    } while (FindNextFileA(search, &found));
    // An open search handle could keep the folder from being removed.
    FindClose(search);
  }
  RemoveDirectoryA(path.c_str());
}
