/*
 * Turns a path into a file open for writing, looking at the place's attributes first so that a
 * folder or a read-only file is named as such.
 */
#include "host/output/OutputFile.h"

#include "host/output/SystemText.h"

std::string UnwritablePlaceProblem(const std::string& path) {
  DWORD attributes = GetFileAttributesA(path.c_str());
  // Unreadable attributes, as for a file that does not exist yet, are no problem here; opening the
  // file decides.
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::string();
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a folder";
  // Windows refuses to replace a read-only file; Wine would replace it and drop the attribute.
  if (attributes & FILE_ATTRIBUTE_READONLY) return "the file is read-only";
  return std::string();
}

bool CreateOutputFile(const std::string& path, CScopedHandle* file, std::string* error) {
  std::string problem = UnwritablePlaceProblem(path);
  if (!problem.empty()) {
    *error = "cannot write " + path + ": " + problem;
    return false;
  }
  // CREATE_ALWAYS empties an existing file, so the refusals above must come first.
  HANDLE handle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = "cannot write " + path + ": " + SystemErrorText(GetLastError());
    return false;
  }
  *file = CScopedHandle(handle);
  return true;
}
