#include "host/output/OutputFile.h"

#include "host/output/SystemText.h"

bool CreateOutputFile(const std::string& path, CScopedHandle* file, std::string* error) {
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = "cannot write " + path + ": " + SystemErrorText(GetLastError());
    return false;
  }
  *file = CScopedHandle(handle);
  return true;
}
