// Entry "GetOthersInfo" (class Others, ENUM): a container with two results, the process's
// environment (the values of names that look secret hidden) and the running processes.
#include <string.h>

#include <string>

#include "common/KeptResults.h"
#include "common/RecordBuilder.h"
#include "veldrask/AddOnExports.h"
#include "veldrask/win32/ScopedHandle.h"
#include "veldrask/win32/ScopedResource.h"
#include "veldrask/win32/WinApi.h"

#include <tlhelp32.h>

namespace {

// A variable whose name contains one of these parts, or ends in kSecretNameEnd, compared without
// letter case, is shown with kHiddenValue in place of its value.
const char* const kSecretNameParts[] = {"TOKEN", "SECRET", "PASSWORD", "PASSWD", "CREDENTIAL", "APIKEY", "API_KEY"};
const char kSecretNameEnd[] = "_KEY";
const char kHiddenValue[] = "(hidden)";

// Letters a to z in capitals, every other byte as it is: only the ASCII parts above are looked for.
std::string UpperAscii(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool LooksSecret(const std::string& name) {
  std::string upper = UpperAscii(name);
  for (const char* part : kSecretNameParts) {
    if (upper.find(part) != std::string::npos) return true;
  }
  size_t endLength = sizeof(kSecretNameEnd) - 1;
  return upper.size() >= endLength && upper.compare(upper.size() - endLength, endLength, kSecretNameEnd) == 0;
}

// The environment block of GetEnvironmentStringsA, freed with FreeEnvironmentStringsA.
struct EnvironmentBlockTraits {
  using Type = char*;
  static Type Null() { return nullptr; }
  static bool IsValid(Type block) { return block != nullptr; }
  static void Free(Type block) { FreeEnvironmentStringsA(block); }
};
using CEnvironmentBlock = CScopedResource<EnvironmentBlockTraits>;

CSysInfoData* EnvironmentRecord() {
  CSysInfoData* environment = NewRecord("Environment", "");
  CEnvironmentBlock block(GetEnvironmentStringsA());
  uint64_t count = 0;
  for (const char* entry = block.Get(); entry != nullptr && *entry != 0; entry += strlen(entry) + 1) {
    // Entries such as "=C:=C:\dir" hold the drives' current folders: the name separator is the
    // first '=' after the first character.
    const char* equals = strchr(entry + 1, '=');
    if (equals == nullptr) continue;
    std::string name(entry, equals);
    AddChild(environment, name.c_str(), LooksSecret(name) ? kHiddenValue : equals + 1);
    ++count;
  }
  environment->value = NumberText(count).c_str();
  return environment;
}

CSysInfoData* ProcessesRecord() {
  CSysInfoData* processes = NewRecord("Processes", "");
  CScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsValid()) {
    processes->value = "not available";
    return processes;
  }
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  uint64_t count = 0;
  for (BOOL more = Process32First(snapshot.Get(), &entry); more; more = Process32Next(snapshot.Get(), &entry)) {
    CSysInfoData* process = AddChild(processes, entry.szExeFile, NumberText(entry.th32ProcessID));
    AddChildNumber(process, "Process id", entry.th32ProcessID);
    AddChildNumber(process, "Parent process id", entry.th32ParentProcessID);
    AddChildNumber(process, "Threads", entry.cntThreads);
    AddChild(process, "Base priority", std::to_string(entry.pcPriClassBase));
    ++count;
  }
  processes->value = NumberText(count).c_str();
  return processes;
}

}  // namespace

VELDRASK_ADDON_EXPORT CSysInfoData* __cdecl GetOthersInfo(void) {
  CSysInfoData* container = NewRecord("Others", "");
  container->children.AddTail(EnvironmentRecord());
  container->children.AddTail(ProcessesRecord());
  return KeepResult(container);
}
