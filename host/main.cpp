// veldrask-host: loads VELDRASK.dll, installs a parent entry that prints each log line as it
// arrives, and sends the command named on the command line.
#include <stdio.h>
#include <string.h>

#include <string>

#include "veldrask/CommandPacket.h"
#include "win32/WinApi.h"

namespace {

const char kUsage[] =
    "usage: veldrask-host [--quiet] COMMAND\n"
    "Loads VELDRASK.dll from the program's folder and sends it one command.\n"
    "  version   report the module's version and description\n"
    "  status    report the module's status value\n"
    "  --quiet   do not print the module's log lines\n"
    "  --help    show this text\n";

bool g_showLog = true;

// Text in code page from_cp as UTF-8; bytes that do not convert become U+FFFD.
std::string ToUtf8(const char* text, UINT fromCodePage) {
  int wide = MultiByteToWideChar(fromCodePage, 0, text, -1, nullptr, 0);
  if (wide <= 0) return text;
  std::wstring w(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(fromCodePage, 0, text, -1, &w[0], wide);
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &out[0], n, nullptr, nullptr);
  out.resize(strlen(out.c_str()));
  return out;
}

int ParentEntry(CCommandPacket* request, CCommandPacket* reply) {
  if (strncmp(request->target, ZEP_TARGET_WRITELOG, ZEP_TARGET_SIZE) == 0) {
    if (g_showLog) {
      const char* text = reinterpret_cast<const char*>(request->value);
      fprintf(stderr, "[%.15s] %s\n", request->data, text ? text : "");
    }
    return 0;
  }
  FillReply(reply, ZEP_STATUS_NOT_FOUND, 0, nullptr, 0, "");
  return ZEP_STATUS_NOT_FOUND;
}

std::string ProgramFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string dir(path, n);
  return dir.substr(0, dir.find_last_of('\\') + 1);
}

}  // namespace

int main(int argc, char** argv) {
  const char* command = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      fputs(kUsage, stdout);
      return 0;
    }
    if (strcmp(argv[i], "--quiet") == 0) g_showLog = false;
    else if (command == nullptr) command = argv[i];
    else {
      fprintf(stderr, "veldrask-host: unexpected argument '%s'\n", argv[i]);
      return 2;
    }
  }
  if (command == nullptr || (strcmp(command, "version") != 0 && strcmp(command, "status") != 0)) {
    fprintf(stderr, "veldrask-host: %s\n%s", command ? "unknown command" : "no command given", kUsage);
    return 2;
  }

  std::string dllPath = ProgramFolder() + "VELDRASK.dll";
  HMODULE module = LoadLibraryA(dllPath.c_str());
  if (module == nullptr) {
    fprintf(stderr, "veldrask-host: cannot load %s (error %lu)\n", dllPath.c_str(), GetLastError());
    return 1;
  }
  ZEP_SENDCOMMAND sendCommand = reinterpret_cast<ZEP_SENDCOMMAND>(GetProcAddress(module, "SendCommand"));
  if (sendCommand == nullptr) {
    fprintf(stderr, "veldrask-host: %s exports no SendCommand\n", dllPath.c_str());
    return 1;
  }

  CCommandPacket request;
  CCommandPacket reply;
  FillPacket(&request, ZEP_CMD_SET_PENTRY, 0, reinterpret_cast<uintptr_t>(&ParentEntry), nullptr, 0, "VELDRASK");
  sendCommand(&request, &reply);

  CCommandPacket answer;
  bool version = strcmp(command, "version") == 0;
  FillPacket(&request, version ? ZEP_CMD_GET_VERSION : ZEP_CMD_GET_STATUS, 0, 0, nullptr, 0, "VELDRASK");
  int result = sendCommand(&request, &answer);
  printf("status: %d\n", answer.status);
  if (version) {
    printf("version: %u.%u\n", static_cast<unsigned>(answer.value >> 16), static_cast<unsigned>(answer.value & 0xFFFF));
    printf("description: %s\n", ToUtf8(answer.data, 932).c_str());
  } else {
    printf("value: %d\n", static_cast<int>(answer.value));
  }
  FreeLibrary(module);
  return result == ZEP_STATUS_SUCCESS ? 0 : 1;
}
