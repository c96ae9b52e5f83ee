// Entry "GetCfgFileInfo" (class CfgFile, ENUM): one result per initialisation file of the
// Windows folder with its sections and lines, and one result that lists its log files.
#include <string.h>

#include <string>
#include <vector>

#include "common/KeptResults.h"
#include "common/RecordBuilder.h"
#include "veldrask/AddOnExports.h"
#include "veldrask/win32/FindHandle.h"
#include "veldrask/win32/WinApi.h"

namespace {

const char kNotAvailable[] = "not available";
// Bounds of what is copied: files per pattern, and the profile API's largest section buffer.
const size_t kMaxFiles = 64;
const DWORD kProfileBufferChars = 32767;

std::string WindowsFolder() {
  char folder[MAX_PATH];
  UINT n = GetWindowsDirectoryA(folder, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(folder, n) : std::string();
}

// The names of the files in folder that match pattern (such as "*.ini"), at most kMaxFiles.
std::vector<WIN32_FIND_DATAA> FindFiles(const std::string& folder, const char* pattern) {
  std::vector<WIN32_FIND_DATAA> files;
  WIN32_FIND_DATAA found;
  CFindHandle search;
  bool more = search.Open((folder + "\\" + pattern).c_str(), &found) == ERROR_SUCCESS;
  for (; more && files.size() < kMaxFiles; more = search.Next(&found)) {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) files.push_back(found);
  }
  return files;
}

// Walks a block of NUL-terminated strings that ends with an empty one, as the profile API
// returns it.
template <typename Visit>
void ForEachString(const std::vector<char>& block, DWORD length, Visit visit) {
  for (DWORD pos = 0; pos < length && block[pos] != 0;) {
    const char* text = &block[pos];
    size_t n = strnlen(text, length - pos);
    visit(std::string(text, n));
    pos += static_cast<DWORD>(n) + 1;
  }
}

void AddSection(CSysInfoData* file, const std::string& path, const std::string& section) {
  std::vector<char> lines(kProfileBufferChars + 1, 0);
  DWORD length = GetPrivateProfileSectionA(section.c_str(), lines.data(), kProfileBufferChars, path.c_str());
  CSysInfoData* record = AddChild(file, section.empty() ? "(no name)" : section.c_str(), "");
  uint64_t count = 0;
  ForEachString(lines, length, [&](const std::string& line) {
    std::string::size_type equals = line.find('=');
    if (equals == std::string::npos || equals == 0) {
      AddChild(record, line.c_str(), "");
    } else {
      AddChild(record, line.substr(0, equals).c_str(), line.substr(equals + 1));
    }
    ++count;
  });
  record->value = (NumberText(count) + " lines").c_str();
}

CSysInfoData* IniFileRecord(const std::string& folder, const WIN32_FIND_DATAA& found) {
  std::string path = folder + "\\" + found.cFileName;
  CSysInfoData* file = NewRecord(found.cFileName, path.c_str());
  std::vector<char> names(kProfileBufferChars + 1, 0);
  DWORD length = GetPrivateProfileSectionNamesA(names.data(), kProfileBufferChars, path.c_str());
  ForEachString(names, length, [&](const std::string& section) { AddSection(file, path, section); });
  return file;
}

CSysInfoData* LogFilesRecord(const std::string& folder) {
  std::vector<WIN32_FIND_DATAA> logs = FindFiles(folder, "*.log");
  CSysInfoData* record = NewRecord("Log files", NumberText(logs.size()).c_str());
  for (const WIN32_FIND_DATAA& log : logs) {
    uint64_t size = static_cast<uint64_t>(log.nFileSizeHigh) << 32 | log.nFileSizeLow;
    CSysInfoData* file = AddChild(record, log.cFileName, NumberText(size));
    AddChild(file, "Path", folder + "\\" + log.cFileName);
    AddChildNumber(file, "Size (bytes)", size);
    AddChild(file, "Modified (UTC)",
             FileTimeText(log.ftLastWriteTime.dwLowDateTime, log.ftLastWriteTime.dwHighDateTime));
  }
  return record;
}

}  // namespace

VELDRASK_ADDON_EXPORT CSysInfoData* __cdecl GetCfgFileInfo(void) {
  CSysInfoData* container = NewRecord("Setting and log files", "");
  std::string folder = WindowsFolder();
  if (folder.empty()) {
    container->children.AddTail(NewRecord("Windows folder", kNotAvailable));
    return KeepResult(container);
  }
  for (const WIN32_FIND_DATAA& ini : FindFiles(folder, "*.ini")) {
    container->children.AddTail(IniFileRecord(folder, ini));
  }
  container->children.AddTail(LogFilesRecord(folder));
  return KeepResult(container);
}
