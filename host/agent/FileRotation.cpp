/*
 * Moves a file's numbered older copies up by one and the file itself to number 1, oldest first, so
 * that no copy is overwritten before it has moved.
 */
#include "host/agent/FileRotation.h"

#include "veldrask/win32/WinApi.h"

namespace {

std::string Older(const std::string& path, unsigned n) { return path + "." + std::to_string(n); }

// A file that is not there counts as deleted.
bool Gone(const std::string& path, unsigned long* code) {
  if (DeleteFileA(path.c_str())) return true;
  *code = GetLastError();
  return *code == ERROR_FILE_NOT_FOUND || *code == ERROR_PATH_NOT_FOUND;
}

}  // namespace

bool RotateFile(const std::string& path, unsigned keep, unsigned long* code) {
  // Older files beyond keep, from a configuration that kept more.
  for (unsigned n = keep + 1; GetFileAttributesA(Older(path, n).c_str()) != INVALID_FILE_ATTRIBUTES; ++n) {
    if (!Gone(Older(path, n), code)) return false;
  }
  if (keep == 0) return Gone(path, code);
  // With keep 3, .2 replaces .3, then .1 becomes .2; gaps are skipped.
  for (unsigned n = keep; n > 1; --n) {
    if (GetFileAttributesA(Older(path, n - 1).c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    if (!MoveFileExA(Older(path, n - 1).c_str(), Older(path, n).c_str(), MOVEFILE_REPLACE_EXISTING)) {
      *code = GetLastError();
      return false;
    }
  }
  if (!MoveFileExA(path.c_str(), Older(path, 1).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    *code = GetLastError();
    // A missing path is no failure: there was nothing to rotate.
    return *code == ERROR_FILE_NOT_FOUND;
  }
  return true;
}
