/*
 * Writes an output through a temporary file that stays marked for deletion until it is complete.
 * CreateTemporaryFile hands the caller an open handle and a path; after the writing,
 * PutTemporaryFileInPlace takes both, clears the mark, closes the handle and swaps the file into
 * the target's place. The process id in the name lets RemoveStaleTemporaryFiles tell a leftover
 * from a file whose writer still runs.
 */
#include "host/output/TemporaryFile.h"

#include <stdio.h>
#include <stdlib.h>

#include "host/output/FilePlaces.h"
#include "veldrask/win32/FindHandle.h"

namespace {

const char kSuffix[] = ".tmp";

// The mark takes effect when the last handle closes, and setting it needs a handle with DELETE
// access.
bool MarkForDeletion(HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
}

// The output's name and the process id of a temporary file's name "NAME.PID.tmp"; 0 for any
// other name.
unsigned long ProcessOfName(const std::string& name, std::string* output) {
  size_t suffix = sizeof(kSuffix) - 1;
  if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, kSuffix) != 0) return 0;
  // For "a.txt.123.tmp" the search starts at the 3, finds the dot at index 5 and gives the digits
  // "123" and the output "a.txt".
  size_t dot = name.rfind('.', name.size() - suffix - 1);
  if (dot == std::string::npos || dot == 0) return 0;
  std::string digits = name.substr(dot + 1, name.size() - suffix - dot - 1);
  // Ten digits are enough for the largest 32-bit id, 4294967295.
  if (digits.empty() || digits.size() > 10) return 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
  }
  *output = name.substr(0, dot);
  return strtoul(digits.c_str(), nullptr, 10);
}

bool ProcessRuns(unsigned long pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  // Access denied means that a process with this id exists; any other error counts as not running.
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  CScopedHandle held(process);
  // A process handle is signalled once the process has ended, so a zero wait that times out means
  // it still runs.
  return WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

// Puts the closed file at path in target's place; false with the system's error code.
bool Replace(const std::string& path, const std::string& target, unsigned long targetAttributes,
             unsigned long* code) {
  const DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  if (targetAttributes != INVALID_FILE_ATTRIBUTES) {
    DWORD kept = targetAttributes & kKept;
    // A target with none of the kept attributes gives 0, for which FILE_ATTRIBUTE_NORMAL is
    // passed.
    if (!SetFileAttributesA(path.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL)) {
      *code = GetLastError();
      return false;
    }
    // Wine's ReplaceFileW takes only full paths.
    if (ReplaceFileW(FullWidePath(target).c_str(), FullWidePath(path).c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
      return true;
    }
    *code = GetLastError();
    // A target that went meanwhile is no longer replaced but created.
    if (*code != ERROR_FILE_NOT_FOUND) return false;
  }
  // Also replaces a target that appeared after its attributes were read.
  if (!MoveFileExA(path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    *code = GetLastError();
    return false;
  }
  return true;
}

}  // namespace

bool CreateTemporaryFile(const std::string& target, CScopedHandle* file, std::string* path, unsigned long* code) {
  char middle[32];
  snprintf(middle, sizeof(middle), ".%lu", static_cast<unsigned long>(GetCurrentProcessId()));
  std::string temporary = target + middle + kSuffix;
  // CREATE_ALWAYS takes over a leftover of an earlier process with the same id, which the stale
  // sweep skips.
  HANDLE created = CreateFileA(temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (created == INVALID_HANDLE_VALUE) {
    *code = GetLastError();
    return false;
  }
  CScopedHandle held(created);
  if (!MarkForDeletion(created, true)) {
    *code = GetLastError();
    held.Close();
    DeleteFileA(temporary.c_str());
    return false;
  }
  *file = std::move(held);
  *path = temporary;
  return true;
}

bool PutTemporaryFileInPlace(CScopedHandle* file, const std::string& path, const std::string& target,
                             unsigned long targetAttributes, unsigned long* code) {
  // If the mark cannot be cleared, closing the handle deletes the file, so this path needs no
  // DeleteFileA.
  if (!MarkForDeletion(file->Get(), false)) {
    *code = GetLastError();
    file->Close();
    return false;
  }
  // Closed only after the mark is cleared, else the file would vanish; from here on a failure must
  // delete it by name.
  file->Close();
  if (!Replace(path, target, targetAttributes, code)) {
    DeleteFileA(path.c_str());
    return false;
  }
  return true;
}

void RemoveStaleTemporaryFiles(const std::string& target) {
  size_t slash = target.find_last_of("\\/");
  std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
  std::string targetName = slash == std::string::npos ? target : target.substr(slash + 1);
  RemoveStaleTemporaryFiles(folder, [&targetName](const std::string& name) { return name == targetName; });
}

void RemoveStaleTemporaryFiles(const std::string& folder, const std::function<bool(const std::string&)>& isOutput) {
  WIN32_FIND_DATAA found;
  CFindHandle search;
  if (search.Open((folder + "\\*" + kSuffix).c_str(), &found) != ERROR_SUCCESS) return;
  do {
    std::string output;
    unsigned long pid = ProcessOfName(found.cFileName, &output);
    // A reused process id makes a leftover look live, so it stays until a later run.
    if (pid == 0 || !isOutput(output) || pid == GetCurrentProcessId() || ProcessRuns(pid)) continue;
    // Opened without sharing: a file that some process still writes is left alone.
    HANDLE stale = CreateFileA((folder + "\\" + found.cFileName).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // With FILE_FLAG_DELETE_ON_CLOSE it is this close that deletes the file.
    if (stale != INVALID_HANDLE_VALUE) CloseHandle(stale);
  } while (search.Next(&found));
}
